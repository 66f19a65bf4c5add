// The editor's plain objects: the playlist in memory and the search criteria.

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "FileModeRights.h"
#include "TestSupport.h"
#include "editor/EditorPlaylist.h"
#include "editor/SearchCriteria.h"

namespace {

// Checks the in-memory playlist and the search criteria directly, with no window and no data file.
// Playlist tests fill a list through this helper, which appends with the duplicate check off so
// that repeated names can get in, then query or change it by zero-based position. The criteria
// tests call static functions on patterns and folders. The two folder tests need real folders,
// made under a temporary directory, and the last one also changes folder modes, which must be
// restored before that directory is removed.
EditorPlaylist playlistOf(const QStringList& paths)
{
    EditorPlaylist list;
    for (const QString& path : paths)
        list.Append(path, false);
    return list;
}

TEST(EditorPlaylistTest, DuplicatesAreByFileNameInAnyCaseAndFolder)
{
    EditorPlaylist list = playlistOf({QStringLiteral("/x/a.mp3"), QStringLiteral("/y/b.mp3"),
        QStringLiteral("/z/B.MP3"), QStringLiteral("/w/A.mp3")});
    // Ignoring folder and case, the names at 0 to 3 are a, b, b, a. The first of each name counts
    // as the original, so only the later positions 2 and 3 are reported.
    EXPECT_EQ(list.DuplicatePositions(), (QList<int> {2, 3}));
    // With true a name already held is refused and nothing is added; with false the same path goes
    // in, making five entries.
    EXPECT_EQ(list.Append(QStringLiteral("/q/a.MP3"), true), EditorPlaylist::Appended::Duplicate);
    EXPECT_EQ(list.Append(QStringLiteral("/q/a.MP3"), false), EditorPlaylist::Appended::Added);

    // The keys follow removals: once every "b" is gone, a "b" may be added again.
    list.RemoveEntry(2);
    // The higher position was removed first, so position 1 still means "/y/b.mp3" here. In the
    // other order the second removal would hit a different entry.
    list.RemoveEntry(1);
    EXPECT_FALSE(list.HasDuplicateOf(QStringLiteral("/n/b.mp3")));
    // A position past the end is ignored: five entries less the two removed leaves three.
    list.RemoveEntry(99);
    EXPECT_EQ(list.EntryCount(), 3);

    // Letters beyond ASCII are made small as well, and only the file name counts.
    EditorPlaylist wide = playlistOf({QStringLiteral("/x/\u00c9t\u00e9.mp3"), QStringLiteral("/\u00c4/Song.mp3")});
    EXPECT_TRUE(wide.HasDuplicateOf(QStringLiteral("/y/\u00e9t\u00e9.MP3")));
    EXPECT_TRUE(wide.HasDuplicateOf(QStringLiteral("/z/song.mp3")));
    // Only case is folded, accents are kept, so "ete" is a different name from "été".
    EXPECT_FALSE(wide.HasDuplicateOf(QStringLiteral("/x/ete.mp3")));
    // Nothing follows the last slash, so the file name is empty and "Song.mp3" counts as a folder
    // here.
    EXPECT_FALSE(wide.HasDuplicateOf(QStringLiteral("/\u00c4/Song.mp3/")));
}

TEST(EditorPlaylistTest, SortsByFileNameThenPathKeepingPathsWhole)
{
    EditorPlaylist list = playlistOf({QStringLiteral("/one/C.mp3"), QStringLiteral("/two/b.mp3"),
        QStringLiteral("/b/x;y.mp3"), QStringLiteral("/a/x;y.mp3"), QStringLiteral("/z/b.mp3")});
    list.Sort();
    // Case is ignored, so b comes before C. The two b.mp3 tie and are ordered by path, "/two"
    // before "/z", as are the two "x;y.mp3". The semicolon must not split a path.
    EXPECT_EQ(list.PlaylistPaths(),
        (QStringList {QStringLiteral("/two/b.mp3"), QStringLiteral("/z/b.mp3"), QStringLiteral("/one/C.mp3"),
            QStringLiteral("/a/x;y.mp3"), QStringLiteral("/b/x;y.mp3")}));

    // A long text beyond ASCII before short plain ones: each is sorted by its own letters only.
    QStringList texts {
        QStringLiteral("/\u00fc/a long folder name/x.mp3"), QStringLiteral("/B.mp3"), QStringLiteral("/a.mp3")};
    EditorPlaylist::SortTexts(texts);
    EXPECT_EQ(texts,
        (QStringList {
            QStringLiteral("/a.mp3"), QStringLiteral("/B.mp3"), QStringLiteral("/\u00fc/a long folder name/x.mp3")}));
}

TEST(EditorPlaylistTest, TicksMatchExactPathsOnly)
{
    EditorPlaylist list;
    // The list has no entries: selected paths are remembered apart from them.
    list.SetSelectedPaths({QStringLiteral("/m/Song.mp3")});
    EXPECT_TRUE(list.WasSelected(QStringLiteral("/m/Song.mp3")));
    // Unlike the duplicate check, this comparison respects case, and a trailing space also makes a
    // different path.
    EXPECT_FALSE(list.WasSelected(QStringLiteral("/m/song.mp3")));
    EXPECT_FALSE(list.WasSelected(QStringLiteral("/m/Song.mp3 ")));
}

TEST(EditorPlaylistTest, HoldsAtMostTheRowLimit)
{
    EditorPlaylist list;
    for (int i = 0; i < EditorPlaylist::kMaxEntries; ++i)
        ASSERT_EQ(list.Append(QStringLiteral("/m/%1.mp3").arg(i), true), EditorPlaylist::Appended::Added);
    // The duplicate check is off and the name is new, so only the limit can cause this refusal.
    EXPECT_EQ(list.Append(QStringLiteral("/m/one-more.mp3"), false), EditorPlaylist::Appended::Full);
    EXPECT_EQ(list.EntryCount(), EditorPlaylist::kMaxEntries);
}

TEST(EditorPlaylistTest, MovesSwapInsideTheListOnly)
{
    EditorPlaylist list = playlistOf({QStringLiteral("/a.mp3"), QStringLiteral("/b.mp3")});
    // Two entries have positions 0 and 1, so 2 is one past the end. A refused swap must leave the
    // order alone, which the final comparison would reveal.
    EXPECT_FALSE(list.Swap(1, 2));
    EXPECT_FALSE(list.Swap(-1, 0));
    EXPECT_TRUE(list.Swap(0, 1));
    EXPECT_EQ(list.PlaylistPaths(), (QStringList {QStringLiteral("/b.mp3"), QStringLiteral("/a.mp3")}));
}

TEST(SearchCriteriaTest, PatternLists)
{
    struct Case {
        const char* name;
        int type;
        QString pattern;
        QString expected;
    };
    const Case cases[] = {
        {"MP3 with an empty name", 1, QString(), QStringLiteral("*.mp3;*.mp1;*.mp2;*.mpa;")},
        {"WAV with a name", 2, QStringLiteral("live*"), QStringLiteral("live*.wav;")},
        {"Windows audio", 3, QString(), QStringLiteral("*.wma;*.asf;")},
        {"MIDI", 4, QString(), QStringLiteral("*.mid;*.midi;*.rmi;")},
        {"all audios in order", 0, QString(),
            QStringLiteral("*.mp3;*.mp1;*.mp2;*.mpa;*.wav;*.wma;*.asf;*.mid;*.midi;*.rmi;")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty name becomes "*", and every extension is followed by a semicolon, the last
        // included. Type 0 joins the lists of types 1 to 4 in that order.
        EXPECT_EQ(SearchCriteria::ExtensionList(c.type, c.pattern), c.expected);
    }
    EXPECT_EQ(SearchCriteria::FileTypeNames().value(1), QStringLiteral("MP3 files (*.mp3;*.mp1;*.mp2;*.mpa)"));
}

TEST(SearchCriteriaTest, NamePatternsLoseSeparatorsAndExtensions)
{
    for (const char c : {'"', '.', '/', ':', '<', '>', '?', '\\', '|'}) {
        SCOPED_TRACE(std::string(1, c));
        EXPECT_TRUE(SearchCriteria::IsRefusedNameCharacter(QLatin1Char(c)));
    }
    // The star stays allowed because it is the wildcard in name patterns.
    EXPECT_FALSE(SearchCriteria::IsRefusedNameCharacter(QLatin1Char('*')));
    // Slash, dot and bar are dropped one by one; the letters of the extension stay, giving
    // "abmp3*Ü".
    EXPECT_EQ(SearchCriteria::WithoutRefusedCharacters(QStringLiteral("a/b.mp3*|Ü")), QStringLiteral("abmp3*Ü"));
}

TEST(SearchCriteriaTest, UnusableFoldersBecomeHome)
{
    QTemporaryDir dir;
    const QString withFile = dir.path() + QStringLiteral("/withfile");
    const QString onlySubfolders = dir.path() + QStringLiteral("/onlysub");
    QDir().mkpath(withFile);
    QDir().mkpath(onlySubfolders + QStringLiteral("/inner"));
    // The file has no audio extension, showing that any file directly in the folder makes it
    // usable.
    QFile f(withFile + QStringLiteral("/noextension"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    struct Case {
        const char* name;
        QString folder;
        QString expected;
    };
    const Case cases[] = {
        {"a folder with any file", withFile, withFile},
        {"subfolders only", onlySubfolders, QDir::homePath()},
        {"missing", dir.path() + QStringLiteral("/gone"), QDir::homePath()},
        {"empty setting", QString(), QDir::homePath()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SearchCriteria::UsableSearchFolder(c.folder), c.expected);
    }
}

// Run as a user runs it, without the power to pass over file modes: a folder that is there but
// cannot be read stays the folder, for its search to say why, rather than another one searched
// in its place.
TEST(SearchCriteriaTest, FoldersThatCannotBeReadStay)
{
    QTemporaryDir dir;
    const QString locked = dir.path() + QStringLiteral("/locked");
    const QString inner = locked + QStringLiteral("/inner");
    QDir().mkpath(inner);
    // Both folders hold a file of their own, so neither could be replaced by home merely for
    // having none.
    for (const QString& folder : {locked, inner}) {
        QFile f(folder + QStringLiteral("/song.mp3"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const QByteArray lockedName = QFile::encodeName(locked);
    // Declared after the temporary directory, so it runs before that directory's removal, which
    // needs the folder accessible, even when an assertion returns early.
    const auto unlock = qScopeGuard([&] { ::chmod(lockedName.constData(), 0700); });
    // Mode 0100 lets the owner enter but not list the folder, 0400 list but not enter it. The mode
    // is always set on the outer folder, also when the inner one is asked for.
    const struct {
        const char* name;
        QString folder;
        mode_t mode; // of `locked`
    } cases[] = {
        {"at mode 000", locked, 0},
        {"at mode 0100", locked, 0100},
        {"at mode 0400", locked, 0400},
        {"under a folder at mode 000", inner, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(::chmod(lockedName.constData(), c.mode), 0);
        QString usable;
        bool modesBind = false;
        {
            testsupport::WithoutFileModeOverride asAUser;
            // The added "/." makes opening need the right to enter as well as to read, so this one
            // probe fails at all three modes, 0400 included.
            modesBind = !testsupport::canOpenFolder(lockedName + "/.");
            usable = SearchCriteria::UsableSearchFolder(c.folder);
        }
        ::chmod(lockedName.constData(), 0700);
        // If the folder could still be opened, the modes had no effect and a pass would prove
        // nothing.
        if (!modesBind)
            GTEST_SKIP() << "this process keeps its power over file modes";
        EXPECT_EQ(usable, c.folder);
    }
}

} // namespace
