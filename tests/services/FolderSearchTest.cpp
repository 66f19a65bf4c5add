#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>

#include <dirent.h>
#include <fcntl.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include "FileModeRights.h"
#include "TestSupport.h"
#include "services/CommonRoutines.h"
#include "services/FolderSearch.h"

using CommonRoutines::FormatFileCount;
using CommonRoutines::PassedOver;
using CommonRoutines::PassedOverMessage;
using CommonRoutines::SearchForFiles;

namespace {

// The calling window's controls, recorded, with hooks that act in the middle of a search.
class RecordingView : public CommonRoutines::FolderSearchView {
public:
    CommonRoutines::FoundPaths& HoldList() override { return hold; }
    QStringList items() const { return hold.toStringList(); }
    void SetListRedraw(bool on) override { redraw = on; }
    void SetCountCaption(const QString& text) override
    {
        noteThread();
        caption = text;
    }
    void RefreshCount() override
    {
        noteThread();
        ++countRefreshes;
    }
    void ShowProgress(const QString& text) override
    {
        noteThread();
        progress.append(text);
        if (onProgress)
            onProgress(text);
    }
    void RefreshProgress() override
    {
        noteThread();
        ++progressRefreshes;
    }
    double ProgressWidth() const override { return progressWidth; }
    QFont FormFont() const override { return QApplication::font(); }

    CommonRoutines::FoundPaths hold;
    QStringList progress;
    QString caption = QStringLiteral("unchanged");
    bool redraw = true;
    int countRefreshes = 0;
    int progressRefreshes = 0;
    double progressWidth = 60000; // wide enough for any line unshortened
    std::function<void(const QString&)> onProgress;
    // Whether any call came on another thread than the program's first.
    bool offThread = false;

private:
    void noteThread() { offThread = offThread || QThread::currentThread() != QCoreApplication::instance()->thread(); }
};

// While it lives, file access is checked as for the user "nobody" when the tests run as root.
class ActAsNobody {
public:
    ActAsNobody()
        : m_active(::geteuid() == 0)
    {
        if (m_active)
            ::setfsuid(65534);
    }
    ~ActAsNobody()
    {
        if (m_active)
            ::setfsuid(0);
    }

private:
    bool m_active;
};

void touch(const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
}

void makeSymlink(const QString& target, const QString& path)
{
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(path).constData()), 0);
}

// A small music folder with the awkward cases: letter case, near misses, a folder named like a
// song, a dot-folder, links to a file, to nowhere and back up the tree.
class FolderSearch : public ::testing::Test {
protected:
    void SetUp() override
    {
        CommonRoutines::SearchCancelled = false;
        CommonRoutines::ExitInProgress = false;
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        root = m_dir.path();
        for (const char* file : {"a.mp3", "B.MP3", "Track.Mp3", "c.wav", "d.mp3x", "e.txt", "mp3",
                 "Album.mp3/inner.mp3", ".cache/hidden.mp3", "Sub1/s1.mp3", "Sub1/Deep/deep.mp3",
                 "Sub1/Deep/Deeper/deepest.mp3", "Sub2/s2.mp3", "Sub2/s2.wav", "Sub3/Inner/i.mp3"})
            touch(root + u'/' + QString::fromLatin1(file));
        makeSymlink(root + QStringLiteral("/a.mp3"), root + QStringLiteral("/link.mp3"));
        makeSymlink(root + QStringLiteral("/gone.wav"), root + QStringLiteral("/dangling.mp3"));
        makeSymlink(root, root + QStringLiteral("/Sub2/loop"));
        makeSymlink(root + QStringLiteral("/Sub1"), root + QStringLiteral("/Sub3/again.mp3"));
    }

    void TearDown() override
    {
        CommonRoutines::SearchCancelled = false;
        CommonRoutines::ExitInProgress = false;
        QLocale::setDefault(QLocale::c());
    }

    // The found paths below the root, without its prefix, in the order found.
    QStringList found(const RecordingView& view) const
    {
        QStringList names;
        for (const QString& item : view.items())
            names.append(item.startsWith(root + u'/') ? item.mid(root.size() + 1) : QStringLiteral("?") + item);
        return names;
    }

    QString root;

private:
    QTemporaryDir m_dir;
};

QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

} // namespace

TEST_F(FolderSearch, PatternListsInOneFolder)
{
    const QStringList songs {"B.MP3", "Track.Mp3", "a.mp3", "link.mp3"};
    const struct {
        const char* patterns;
        QStringList expected; // in pattern order; within a pattern as listed, so compared sorted
        int firstPatternCount;
    } cases[] = {
        {"*.mp3", songs, 4}, {"*.mp3;*.wav", songs + QStringList {"c.wav"}, 4}, {"*.WAV", {"c.wav"}, 1},
        {"?.mp3", {"B.MP3", "a.mp3"}, 2}, {";*.mp3", {}, 0}, // an empty entry ends the list at once
        {"*.mp3;;*.wav", songs, 4}, // ... and keeps what came before it
        {"*.*", {}, 0}, // no extension is "*"
        {"", {}, 0}, {"*.mp3;*.mp3", songs + songs, 4}, // each pattern is searched
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - &cases[0]) << ": " << c.patterns);
        RecordingView view;
        SearchForFiles(root, QString::fromLatin1(c.patterns), false, view);
        const QStringList names = found(view);
        ASSERT_EQ(names.size(), c.expected.size()) << c.patterns << ": " << names.join(u',').toStdString();
        EXPECT_EQ(sorted(names.mid(0, c.firstPatternCount)), sorted(c.expected.mid(0, c.firstPatternCount)))
            << c.patterns;
        EXPECT_EQ(sorted(names.mid(c.firstPatternCount)), sorted(c.expected.mid(c.firstPatternCount))) << c.patterns;
        EXPECT_EQ(view.caption, names.isEmpty() ? QStringLiteral("unchanged") : FormatFileCount(int(names.size())));
        EXPECT_FALSE(view.redraw);
        EXPECT_EQ(view.countRefreshes, 1);
        // Without subfolders no folder is shown; the progress box is cleared at the end.
        EXPECT_EQ(view.progress, QStringList {QString()});
    }
}

TEST_F(FolderSearch, StartFolderWithOrWithoutSeparators)
{
    for (const QString& start : {root, root + u'/', root + QStringLiteral("//")}) {
        RecordingView view;
        SearchForFiles(start, QStringLiteral("*.wav"), false, view);
        EXPECT_EQ(view.items(), QStringList {root + QStringLiteral("/c.wav")}) << start.toStdString();
    }
}

TEST_F(FolderSearch, OwnFilesFirstThenEachSubfolderWhole)
{
    RecordingView view;
    SearchForFiles(root, QStringLiteral("*.mp3"), true, view);
    const QStringList names = found(view);
    // Not the dot-folder, the folder named like a song (as a file), a link to a folder (the loop
    // and "again.mp3"), nor the dangling link; but the folder "Album.mp3" is entered as a folder.
    const QStringList expected {"B.MP3", "Track.Mp3", "a.mp3", "link.mp3", "Album.mp3/inner.mp3", "Sub1/s1.mp3",
        "Sub1/Deep/deep.mp3", "Sub1/Deep/Deeper/deepest.mp3", "Sub2/s2.mp3", "Sub3/Inner/i.mp3"};
    EXPECT_EQ(sorted(names), sorted(expected)) << names.join(u',').toStdString();
    EXPECT_EQ(view.caption, QStringLiteral("10 "));

    // The root's own four files come first; then each top folder's files form one block, its own
    // files before those of its subfolders.
    EXPECT_EQ(sorted(names.mid(0, 4)), sorted(expected.mid(0, 4)));
    QStringList topFolders;
    for (const QString& name : names.mid(4)) {
        const QString top = name.section(u'/', 0, 0);
        if (topFolders.isEmpty() || topFolders.last() != top) {
            EXPECT_FALSE(topFolders.contains(top)) << top.toStdString() << " was left and came back";
            topFolders.append(top);
        }
    }
    const qsizetype s1 = names.indexOf(QStringLiteral("Sub1/s1.mp3"));
    EXPECT_EQ(names.at(s1 + 1), QStringLiteral("Sub1/Deep/deep.mp3"));
    EXPECT_EQ(names.at(s1 + 2), QStringLiteral("Sub1/Deep/Deeper/deepest.mp3"));

    // One progress line per folder entered (root, Album.mp3, Sub1, Deep, Deeper, Sub2, Sub3,
    // Inner), then the clearing.
    EXPECT_EQ(view.progress.size(), 9);
    EXPECT_EQ(view.progress.last(), QString());
    EXPECT_EQ(view.progressRefreshes, 1);
}

TEST_F(FolderSearch, ProgressShowsTheFolderFittedToTheBox)
{
    RecordingView view;
    view.progressWidth = 2250; // 150 pixels
    SearchForFiles(root, QStringLiteral("*.mp3"), true, view);
    const QString deeper = view.progress.filter(QStringLiteral("Deeper")).value(0);
    ASSERT_FALSE(deeper.isEmpty()) << view.progress.join(u'|').toStdString();
    // A blank and the first two characters stay in front of the marker.
    EXPECT_TRUE(deeper.startsWith(QStringLiteral(" ") + root.left(2) + QStringLiteral("/ .../")))
        << deeper.toStdString();
    EXPECT_TRUE(deeper.endsWith(QStringLiteral("/Deeper"))) << deeper.toStdString();

    RecordingView wide;
    wide.progressWidth = 30000;
    SearchForFiles(root, QStringLiteral("*.mp3"), true, wide);
    EXPECT_EQ(wide.progress.first(), QLatin1Char(' ') + root);
    EXPECT_TRUE(wide.progress.contains(QLatin1Char(' ') + root + QStringLiteral("/Sub1/Deep/Deeper")));
}

TEST_F(FolderSearch, CancellingMidWalkKeepsWhatWasFound)
{
    RecordingView view;
    qsizetype foundBeforeCancel = -1;
    view.onProgress = [&](const QString& line) {
        if (line.endsWith(QStringLiteral("/Deep"))) {
            foundBeforeCancel = view.items().size();
            CommonRoutines::SearchCancelled = true;
        }
    };
    SearchForFiles(root, QStringLiteral("*.mp3"), true, view);
    const QStringList names = found(view);
    ASSERT_GE(foundBeforeCancel, 5); // the root's four files and Sub1's own
    EXPECT_EQ(names.size(), foundBeforeCancel) << "noticed before Deep's first file";
    EXPECT_TRUE(names.contains(QStringLiteral("Sub1/s1.mp3")));
    EXPECT_EQ(view.caption, FormatFileCount(int(names.size())));
    EXPECT_TRUE(CommonRoutines::SearchCancelled); // stays set for the caller's own steps
    EXPECT_EQ(view.progress.last(), QString());
    EXPECT_EQ(view.countRefreshes, 1);

    // The next search clears it again.
    RecordingView again;
    SearchForFiles(root, QStringLiteral("*.wav"), false, again);
    EXPECT_FALSE(CommonRoutines::SearchCancelled);
    EXPECT_EQ(again.items().size(), 1);
}

TEST_F(FolderSearch, ExitingStopsAtTheNextFolder)
{
    RecordingView view;
    // Set as Sub1 begins: its own files are still searched.
    view.onProgress = [](const QString& line) {
        if (line.endsWith(QStringLiteral("/Sub1")))
            CommonRoutines::ExitInProgress = true;
    };
    SearchForFiles(root, QStringLiteral("*.mp3"), true, view);
    EXPECT_TRUE(CommonRoutines::SearchCancelled);
    EXPECT_TRUE(view.items().last().endsWith(QStringLiteral("/Sub1/s1.mp3")));
}

namespace {

// A search on a thread of its own, as the windows run it, and what its end hands back.
struct BackgroundRun {
    CommonRoutines::BackgroundFolderSearch search;
    RecordingView window;
    bool done = false;
    bool doneOnWindowThread = false;
    CommonRoutines::FoundPaths found;
    PassedOver passedOver;

    bool start(const QString& folder, const QString& patterns)
    {
        return search.start(folder, patterns, true, CommonRoutines::FoundPaths(), window,
            [this](CommonRoutines::FoundPaths&& paths, const PassedOver& passed) {
                doneOnWindowThread = QThread::currentThread() == QCoreApplication::instance()->thread();
                found = std::move(paths);
                passedOver = passed;
                done = true;
            });
    }
};

// Many folders of one song each: a walk long enough to be caught in the middle.
void makeWideTree(const QString& top, int folders)
{
    for (int i = 0; i < folders; ++i)
        touch(top + QStringLiteral("/Folder %1/song.mp3").arg(i));
}

} // namespace

TEST_F(FolderSearch, AWalkOnItsOwnThreadHandsBackWhatTheWalkFindsOnTheWindowsThread)
{
    // A file and a folder that cannot be named, a folder that cannot be read: what was passed
    // over comes back with the results.
    const QByteArray native = QFile::encodeName(root);
    const int file = ::open((native + "/bad\xff.mp3").constData(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(file, 0);
    ::close(file);
    ASSERT_EQ(::mkdir((native + "/Locked").constData(), 0), 0);
    RecordingView direct;
    const PassedOver expected = SearchForFiles(root, QStringLiteral("*.mp3;*.wav"), true, direct);
    ASSERT_EQ(expected.files, 1);

    BackgroundRun run;
    ASSERT_TRUE(run.start(root, QStringLiteral("*.mp3;*.wav")));
    EXPECT_TRUE(run.search.running());
    EXPECT_FALSE(run.start(root, QStringLiteral("*.wav"))) << "one walk at a time";
    ASSERT_TRUE(testsupport::waitUntil([&] { return run.done; }));
    EXPECT_TRUE(run.doneOnWindowThread);
    EXPECT_FALSE(run.search.running());
    EXPECT_EQ(run.found.toStringList(), direct.items()) << "the same paths in the same order";
    EXPECT_EQ(run.passedOver.files, expected.files);
    EXPECT_EQ(run.passedOver.first, expected.first);
    EXPECT_EQ(run.passedOver.unreadable, expected.unreadable);
    EXPECT_EQ(PassedOverMessage(run.passedOver), PassedOverMessage(expected));
    // The window's view: its list's redrawing off, the whole count, an empty box, each painted
    // once, and every call on the window's thread.
    EXPECT_FALSE(run.window.redraw);
    EXPECT_EQ(run.window.caption, direct.caption);
    EXPECT_EQ(run.window.progress.value(run.window.progress.size() - 1, QStringLiteral("none")), QString());
    EXPECT_EQ(run.window.countRefreshes, 1);
    EXPECT_EQ(run.window.progressRefreshes, 1);
    EXPECT_FALSE(run.window.offThread);
    EXPECT_TRUE(run.window.items().isEmpty()) << "the walk fills a list of its own";
    ::chmod((native + "/Locked").constData(), 0755);

    // The search serves the next walk once this one has ended.
    BackgroundRun again;
    ASSERT_TRUE(again.start(root + QStringLiteral("/Sub2"), QStringLiteral("*.wav")));
    ASSERT_TRUE(testsupport::waitUntil([&] { return again.done; }));
    EXPECT_EQ(again.found.toStringList(), QStringList {root + QStringLiteral("/Sub2/s2.wav")});
}

TEST_F(FolderSearch, CancelStopsAWalkOnItsOwnThreadAndItsEndStillComes)
{
    constexpr int kFolders = 400;
    makeWideTree(root + QStringLiteral("/Wide"), kFolders);
    // The walk is held as it begins its hundredth folder, the window's thread running meanwhile.
    std::atomic<bool> held = false;
    QSemaphore cancelled;
    int folders = 0;
    CommonRoutines::SetFolderWalkHook([&](const QString&) {
        if (++folders == 100) {
            held = true;
            cancelled.acquire();
        }
    });
    const auto unhook = qScopeGuard([] { CommonRoutines::SetFolderWalkHook({}); });
    BackgroundRun run;
    ASSERT_TRUE(run.start(root + QStringLiteral("/Wide"), QStringLiteral("*.mp3")));
    ASSERT_TRUE(testsupport::waitUntil([&] { return held.load(); }));
    EXPECT_TRUE(run.search.running());
    EXPECT_FALSE(run.done);
    CommonRoutines::SearchCancelled = true;
    QElapsedTimer answered;
    answered.start();
    cancelled.release();
    ASSERT_TRUE(testsupport::waitUntil([&] { return run.done; }));
    std::printf("the walk's end came %lld ms after Cancel\n", static_cast<long long>(answered.elapsed()));
    EXPECT_EQ(run.found.size(), 99) << "nothing of the folder begun after Cancel";
    EXPECT_EQ(run.window.caption, FormatFileCount(99));
    EXPECT_EQ(run.window.progress.last(), QString());
    EXPECT_TRUE(CommonRoutines::SearchCancelled); // stays set for the window's own steps
}

TEST_F(FolderSearch, DestroyingARunningSearchStopsItsWalkAndWaitsForIt)
{
    makeWideTree(root + QStringLiteral("/Wide"), 2000);
    bool done = false;
    {
        RecordingView window;
        CommonRoutines::BackgroundFolderSearch search;
        ASSERT_TRUE(
            search.start(root + QStringLiteral("/Wide"), QStringLiteral("*.mp3"), true, CommonRoutines::FoundPaths(),
                window, [&](CommonRoutines::FoundPaths&&, const PassedOver&) { done = true; }));
    }
    EXPECT_TRUE(CommonRoutines::SearchCancelled);
    // The end the walk posted is not delivered to the search that is gone.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(done);
    // Nor does the walk hold the shared state: the next search runs.
    CommonRoutines::SearchCancelled = false;
    RecordingView next;
    SearchForFiles(root + QStringLiteral("/Sub2"), QStringLiteral("*.wav"), false, next);
    EXPECT_EQ(next.items(), QStringList {root + QStringLiteral("/Sub2/s2.wav")});
}

TEST_F(FolderSearch, SecondSearchDuringASearchDoesNothing)
{
    RecordingView inner;
    RecordingView view;
    view.onProgress = [&](const QString&) { SearchForFiles(root, QStringLiteral("*.wav"), false, inner); };
    SearchForFiles(root, QStringLiteral("*.mp3"), true, view);
    EXPECT_EQ(view.items().size(), 10);
    EXPECT_TRUE(inner.items().isEmpty());
    EXPECT_TRUE(inner.progress.isEmpty());
}

TEST_F(FolderSearch, FolderThatCannotBeListedIsPassedOver)
{
    // A folder that vanishes between being listed and being searched.
    RecordingView view;
    view.onProgress = [&](const QString& line) {
        if (line.endsWith(QStringLiteral("/Sub1/Deep")))
            QDir(root + QStringLiteral("/Sub1/Deep")).removeRecursively();
    };
    SearchForFiles(root, QStringLiteral("*.mp3"), true, view);
    const QStringList names = found(view);
    EXPECT_FALSE(names.contains(QStringLiteral("Sub1/Deep/deep.mp3")));
    EXPECT_TRUE(names.contains(QStringLiteral("Sub2/s2.mp3")));
    EXPECT_TRUE(names.contains(QStringLiteral("Sub3/Inner/i.mp3")));
    EXPECT_FALSE(CommonRoutines::SearchCancelled);

    RecordingView missing;
    SearchForFiles(root + QStringLiteral("/no such folder"), QStringLiteral("*.mp3"), true, missing);
    EXPECT_TRUE(missing.items().isEmpty());
    EXPECT_EQ(missing.progress.last(), QString());
}

TEST_F(FolderSearch, UnreadableFolderIsPassedOver)
{
    const QByteArray locked = QFile::encodeName(root + QStringLiteral("/Sub2"));
    ASSERT_EQ(::chmod(QFile::encodeName(root).constData(), 0755), 0);
    ASSERT_EQ(::chmod(locked.constData(), 0), 0);
    RecordingView view;
    {
        // Permissions do not keep root out: search with another user's file-system rights.
        ActAsNobody nobody;
        if (::access(QFile::encodeName(root).constData(), R_OK | X_OK) != 0) {
            ::chmod(locked.constData(), 0700);
            GTEST_SKIP() << "the test folder is not reachable for another user";
        }
        SearchForFiles(root, QStringLiteral("*.mp3"), true, view);
    }
    ::chmod(locked.constData(), 0700);
    const QStringList names = found(view);
    EXPECT_FALSE(names.contains(QStringLiteral("Sub2/s2.mp3")));
    EXPECT_TRUE(names.contains(QStringLiteral("Sub3/Inner/i.mp3")));
    EXPECT_TRUE(names.contains(QStringLiteral("Sub1/Deep/Deeper/deepest.mp3")));
    EXPECT_EQ(names.size(), 9);
}

TEST_F(FolderSearch, DeepTreesAndLongPaths)
{
    // 300 levels: a path far beyond 260 characters, and no recursion to run out of.
    QString folder = root + QStringLiteral("/Deep");
    for (int level = 0; level < 300; ++level)
        folder += QStringLiteral("/level%1").arg(level);
    touch(folder + QStringLiteral("/bottom.mp3"));
    RecordingView view;
    SearchForFiles(root + QStringLiteral("/Deep"), QStringLiteral("*.mp3"), true, view);
    EXPECT_EQ(view.items(), QStringList {folder + QStringLiteral("/bottom.mp3")});
    EXPECT_EQ(view.progress.size(), 302);
}

TEST_F(FolderSearch, CountsPastSixteenBits)
{
    const QString many = root + QStringLiteral("/Many");
    QDir().mkpath(many);
    constexpr int kFiles = 33000;
    for (int i = 0; i < kFiles; ++i) {
        QFile file(many + QStringLiteral("/%1.mp3").arg(i));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    RecordingView view;
    SearchForFiles(many, QStringLiteral("*.mp3"), false, view);
    EXPECT_EQ(view.items().size(), kFiles);
    EXPECT_EQ(view.caption, QStringLiteral("33,000 "));
}

// The texts a paced view hands on to its label and box, and their paints.
class PacedView : public CommonRoutines::PacedFolderSearchView {
public:
    using PacedFolderSearchView::PacedFolderSearchView;
    CommonRoutines::FoundPaths& HoldList() override { return hold; }
    void SetListRedraw(bool) override { }
    double ProgressWidth() const override { return 60000; }
    QFont FormFont() const override { return QApplication::font(); }

    CommonRoutines::FoundPaths hold;
    QStringList counts;
    QStringList lines;
    int countPaints = 0;
    int linePaints = 0;

protected:
    void SetCountText(const QString& caption) override { counts << caption; }
    void PaintCount() override { ++countPaints; }
    void SetProgressText(const QString& text) override { lines << text; }
    void PaintProgress() override { ++linePaints; }
};

// Within the interval only the first text is handed on; the end of a walk clears the box at
// once, and the refreshes hand on the last texts given and paint them. With no interval every
// text is handed on.
TEST(PacedFolderSearchView, HandsOnTheFirstTextOfAnIntervalAndTheLastAtTheEnd)
{
    const auto feed = [](PacedView& view) {
        for (const char* caption : {"1 ", "2 ", "3 "})
            view.SetCountCaption(QString::fromLatin1(caption));
        for (const char* line : {" /m", " /m/a", " /m/b", ""})
            view.ShowProgress(QString::fromLatin1(line));
        view.RefreshCount();
        view.RefreshProgress();
    };
    // An interval no run outlasts.
    PacedView paced(std::numeric_limits<int>::max());
    feed(paced);
    EXPECT_EQ(paced.counts, (QStringList {QStringLiteral("1 "), QStringLiteral("3 ")}));
    EXPECT_EQ(paced.lines, (QStringList {QStringLiteral(" /m"), QString(), QString()}));
    EXPECT_EQ(paced.countPaints, 1);
    EXPECT_EQ(paced.linePaints, 1);

    PacedView every(0);
    feed(every);
    EXPECT_EQ(every.counts,
        (QStringList {QStringLiteral("1 "), QStringLiteral("2 "), QStringLiteral("3 "), QStringLiteral("3 ")}));
    EXPECT_EQ(every.lines,
        (QStringList {QStringLiteral(" /m"), QStringLiteral(" /m/a"), QStringLiteral(" /m/b"), QString(), QString()}));

    // A search that found nothing gave no caption: the label keeps the window's own, and is
    // painted.
    PacedView none;
    none.RefreshCount();
    EXPECT_TRUE(none.counts.isEmpty());
    EXPECT_EQ(none.countPaints, 1);
}

TEST_F(FolderSearch, APacedViewEndsWithTheWholeCountAndAnEmptyBox)
{
    PacedView view(std::numeric_limits<int>::max());
    SearchForFiles(root, QStringLiteral("*.mp3"), true, view);
    ASSERT_FALSE(view.lines.isEmpty());
    EXPECT_EQ(view.lines.first(), QLatin1Char(' ') + root);
    EXPECT_EQ(view.lines.last(), QString());
    RecordingView recorded;
    SearchForFiles(root, QStringLiteral("*.mp3"), true, recorded);
    ASSERT_FALSE(view.counts.isEmpty());
    EXPECT_EQ(view.counts.last(), recorded.caption);
}

TEST(FormatFileCount, ThousandsSeparatorsAndATrailingBlank)
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const struct {
        int count;
        const char* caption;
    } cases[] = {
        {0, " "},
        {1, "1 "},
        {999, "999 "},
        {1000, "1,000 "},
        {32768, "32,768 "},
        {1234567, "1,234,567 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - &cases[0]) << ": " << c.count);
        EXPECT_EQ(FormatFileCount(c.count), QString::fromLatin1(c.caption)) << c.count;
    }
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(FormatFileCount(1234567), QStringLiteral("1.234.567 "));
    QLocale::setDefault(QLocale::c());
}

TEST_F(FolderSearch, NamesThatAreNotAsciiAreComparedAsText)
{
    // Most names are told apart on their bytes; a name or an extension that is not ASCII, and a
    // name without a dot (whose whole name is its extension, letter case kept), must come out as
    // the comparison of texts has it. A name that is only the extension has no ".mp3" to end in.
    const QTemporaryDir dir;
    const QString folder = dir.path();
    const QByteArray invalid = QByteArrayLiteral("bad\xff name.mp3");
    for (const QString& name : {QStringLiteral("\u00c4rger.mp3"), QStringLiteral("Tune.MP\u00b3"),
             QStringLiteral("tune.mp\u00b3"), QStringLiteral("Readme"), QStringLiteral("README"),
             QStringLiteral("\u00c9t\u00e9.WAV"), QStringLiteral("mp3")})
        touch(folder + u'/' + name);
    // Made with the bytes as they are: Qt would write the name's text.
    std::FILE* bad = std::fopen((QFile::encodeName(folder) + '/' + invalid).constData(), "w");
    ASSERT_NE(bad, nullptr);
    std::fclose(bad);
    const struct {
        QString patterns;
        QStringList expected;
        int passedOver = 0; // the name that is no text, which no path can name
    } cases[] = {
        {QStringLiteral("*.mp3"), {QStringLiteral("\u00c4rger.mp3")}, 1}, {QStringLiteral("bad*.mp3"), {}, 1},
        {QStringLiteral("*.mp\u00b3"), {QStringLiteral("Tune.MP\u00b3"), QStringLiteral("tune.mp\u00b3")}},
        {QStringLiteral("*.wav"), {QStringLiteral("\u00c9t\u00e9.WAV")}},
        {QStringLiteral("Readme"), {QStringLiteral("Readme")}},
        {QStringLiteral("R*"), {}}, // the extension "R*" is no file's
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.patterns.toStdString());
        RecordingView view;
        EXPECT_EQ(SearchForFiles(folder, c.patterns, false, view).files, c.passedOver);
        QStringList names;
        for (const QString& item : view.items())
            names.append(item.mid(folder.size() + 1));
        EXPECT_EQ(sorted(names), sorted(c.expected)) << names.join(u',').toStdString();
    }
    // A name that is no text is beyond the temporary folder's own clean-up.
    ::unlink((QFile::encodeName(folder) + '/' + invalid).constData());
}

// A name that is UTF-8 text comes out as it reads, also in a folder deeper than the longest path
// the system's calls take whole; one that is not names no file in
// any text, so it is passed over and counted instead, a file as a file and a folder holding a
// song (read by its bytes) as a folder.
TEST_F(FolderSearch, NamesOfAnyBytesComeOutAsTheirNamesOrArePassedOverAndCounted)
{
    const QByteArray top = QFile::encodeName(root) + "/long";
    ASSERT_EQ(::mkdir(top.constData(), 0700), 0);
    int fd = ::open(top.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // 25 folders of 200 bytes each, accented: more than 4,096 bytes from the root down.
    QByteArray level;
    while (level.size() < 196)
        level += "\xc3\xa9";
    level += "dir";
    QByteArray folder = top;
    for (int depth = 0; depth < 25; ++depth) {
        ASSERT_EQ(::mkdirat(fd, level.constData(), 0700), 0);
        const int below = ::openat(fd, level.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        fd = below;
        ASSERT_GE(fd, 0);
        folder += '/' + level;
    }
    ASSERT_GT(folder.size(), 4096);
    QByteArray longest;
    while (longest.size() < 250)
        longest += "\xc3\xa9";
    longest += "x.mp3";
    const struct {
        const char* what;
        QByteArray name;
        bool text;
    } cases[] = {
        {"two-byte characters", QByteArrayLiteral("\xc3\xa9t\xc3\xa9.mp3"), true},
        {"a three-byte character", QByteArrayLiteral("\xe2\x82\xac 5.mp3"), true},
        {"a character outside the first plane", QByteArrayLiteral("\xf0\x9f\x98\x80.mp3"), true},
        {"characters after many ASCII letters", QByteArrayLiteral("a long name for \xc3\xa9t\xc3\xa9.mp3"), true},
        {"the longest name", longest, true},
        {"Latin-1", QByteArrayLiteral("caf\xe9.mp3"), false},
        {"Latin-1 after many ASCII letters", QByteArrayLiteral("a long name for a caf\xe9.mp3"), false},
        {"a byte no character begins with", QByteArrayLiteral("bad\xff.mp3"), false},
        {"a character cut short", QByteArrayLiteral("cut\xc3.mp3"), false},
        {"an overlong form", QByteArrayLiteral("\xc0\xaf.mp3"), false},
        {"an encoded surrogate", QByteArrayLiteral("\xed\xa0\x80.mp3"), false},
        {"past the last character", QByteArrayLiteral("\xf4\x90\x80\x80.mp3"), false},
    };
    for (const auto& c : cases) {
        const int file = ::openat(fd, c.name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        ASSERT_GE(file, 0) << c.what;
        ::close(file);
    }
    // A folder named in Latin-1 beside them, holding a song, and a file of another type named so.
    ASSERT_EQ(::mkdirat(fd, "Beyonc\xe9", 0700), 0);
    ::close(::openat(fd, "Beyonc\xe9/song.mp3", O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    ::close(::openat(fd, "cover\xe9.jpg", O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    ::close(fd);

    RecordingView view;
    const PassedOver passed = SearchForFiles(QFile::decodeName(top), QStringLiteral("*.mp3"), true, view);
    const QStringList items = view.items();
    int texts = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.text) {
            ++texts;
            EXPECT_TRUE(items.contains(QFile::decodeName(folder + '/' + c.name)));
        }
    }
    EXPECT_EQ(items.size(), texts) << items.join(u'\n').toStdString();
    for (const QString& item : items)
        EXPECT_FALSE(item.contains(QChar::ReplacementCharacter)) << item.toStdString();
    EXPECT_EQ(passed.files, qsizetype(std::size(cases)) - texts);
    EXPECT_EQ(passed.folders, 1);
    EXPECT_TRUE(passed.first.startsWith(folder + '/')) << passed.first.toStdString();
    const QString told = PassedOverMessage(passed);
    EXPECT_TRUE(told.startsWith(QStringLiteral("%1 files and 1 folder were passed over: their names are not UTF-8 "
                                               "text, as \"")
                                    .arg(passed.files)))
        << told.toStdString();
    EXPECT_TRUE(told.endsWith(QStringLiteral("Rename them to play them."))) << told.toStdString();

    // A name pattern typed by the user is matched on what the name reads as: the file it finds is
    // passed over and told of, the others are not counted, nor is the folder, whose song it does
    // not find.
    RecordingView typed;
    const PassedOver byName = SearchForFiles(QFile::decodeName(top), QStringLiteral("caf*.mp3"), true, typed);
    EXPECT_TRUE(typed.items().isEmpty());
    EXPECT_EQ(byName.files, 1);
    EXPECT_EQ(byName.folders, 0);
    EXPECT_EQ(PassedOverMessage({}), QString());
    testsupport::removeTree(top);
}

namespace {

// A folder and the files in it, made by their bytes below `top` (paths relative to it).
void makeFiles(const QByteArray& top, const QList<QByteArray>& files)
{
    for (const QByteArray& file : files) {
        const QByteArray path = top + '/' + file;
        // Each folder on the way made by its bytes: a name that is not UTF-8 has no text.
        ::mkdir(top.constData(), 0700);
        for (qsizetype at = top.size() + 1; (at = path.indexOf('/', at)) > 0; ++at)
            ::mkdir(path.left(at).constData(), 0700);
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0) << path.toStdString();
        ::close(fd);
    }
}

} // namespace

// A folder whose name is not UTF-8 text is told of only when the search loses files of its type
// there: it is read by its bytes, down through the folders below it that a walk would enter. A
// folder of pictures or notes so named is no song lost and brings no word.
TEST_F(FolderSearch, AFolderNamedInNoTextIsToldOfOnlyWhenItHoldsFilesOfTheSearchedType)
{
    const struct {
        const char* what;
        QList<QByteArray> inside; // below the folder "photos\xE9"
        const char* patterns;
        int folders;
    } cases[] = {
        {"a picture alone", {"img.jpg"}, "*.mp3;*.wav", 0},
        {"a text file alone", {"notes.txt"}, "*.mp3", 0},
        {"nothing", {}, "*.mp3", 0},
        {"a song of another type", {"song.wav", "img.jpg"}, "*.mp3", 0},
        {"a file named like a song by a name pattern it misses", {"song.mp3"}, "x*.mp3", 0},
        {"a song in a dot-folder, which no walk enters", {".cache/song.mp3"}, "*.mp3", 0},
        {"a song", {"img.jpg", "Song.MP3"}, "*.mp3", 1},
        {"a song two folders down", {"img.jpg", "a/b/song.wav"}, "*.mp3;*.wav", 1},
        {"a song down a folder named in no text either", {"img.jpg", "old\xff/song.mp3"}, "*.mp3", 1},
        {"a song named in no text", {"caf\xe9.mp3"}, "*.mp3", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray top = QFile::encodeName(root) + "/case" + QByteArray::number(&c - &cases[0]);
        const QByteArray folder = top + "/photos\xe9";
        ASSERT_EQ(::mkdir(top.constData(), 0700), 0);
        ASSERT_EQ(::mkdir(folder.constData(), 0700), 0);
        makeFiles(top, {"one.mp3", "two.wav", "xtra.mp3"});
        QList<QByteArray> inside;
        for (const QByteArray& file : c.inside)
            inside.append("photos\xe9/" + file);
        makeFiles(top, inside);
        RecordingView view;
        const PassedOver passed = SearchForFiles(QFile::decodeName(top), QString::fromLatin1(c.patterns), true, view);
        EXPECT_EQ(passed.folders, c.folders);
        EXPECT_EQ(passed.files, 0);
        const QString told = PassedOverMessage(passed);
        if (c.folders == 0) {
            EXPECT_EQ(told, QString());
        } else {
            EXPECT_EQ(told,
                QStringLiteral("The folder \"%1/photos\\xE9\" was passed over: its name is not UTF-8 text.\r\n"
                               "Rename it to play the songs in it.")
                    .arg(QFile::decodeName(top)));
        }
        EXPECT_FALSE(view.items().isEmpty());
        testsupport::removeTree(top);
    }

    // Beside one of pictures and one of notes, the one holding a song is the only one told of.
    const QByteArray top = QFile::encodeName(root) + "/three";
    makeFiles(top, {"photos\xe9/img.jpg", "notes\xe9/read.txt", "live\xe9/set.mp3"});
    RecordingView view;
    const PassedOver passed = SearchForFiles(QFile::decodeName(top), QStringLiteral("*.mp3"), true, view);
    EXPECT_EQ(passed.folders, 1);
    EXPECT_EQ(passed.first, top + "/live\xe9");
    testsupport::removeTree(top);
}

// Run without the power to pass over file modes, as a user runs the program: a folder the walk
// cannot read, the searched one itself or one below it, is counted and told once with why,
// beside the names passed over; a folder that is simply not there is not. A folder whose names
// can be read but whose files cannot be opened is one that cannot be read: none of its files is
// listed. The searched folder that cannot be read is told of as such before any search.
TEST_F(FolderSearch, FoldersThatCannotBeReadAreCountedAndToldOnceWithWhy)
{
    const QString latin = QStringLiteral("Sub1/Beyonc\\xE9");
    makeFiles(QFile::encodeName(root), {"Sub1/Beyonc\xe9/song.mp3"});
    const struct {
        const char* what;
        QStringList locked; // at `mode` for the search
        mode_t mode;
        const char* searched; // below the root
        bool subfolders;
        int unreadable;
        QStringList first; // the folder that may be named, below the root (the walk takes
                           // subfolders in the order the file system lists them)
        int songs;
    } cases[] = {
        {"a subfolder", {"Sub2"}, 0, "", true, 1, {"Sub2"}, 9},
        {"a subfolder that can be listed but not entered", {"Sub2"}, 0400, "", true, 1, {"Sub2"}, 9},
        {"two subfolders, one deep", {"Sub2", "Sub1/Deep"}, 0, "", true, 2, {"Sub1/Deep", "Sub2"}, 7},
        {"the searched folder", {"Sub2"}, 0, "Sub2", true, 1, {"Sub2"}, 0},
        {"the searched folder, without its subfolders", {"Sub2"}, 0, "Sub2", false, 1, {"Sub2"}, 0},
        {"the searched folder, listed but not entered", {"Sub2"}, 0400, "Sub2", false, 1, {"Sub2"}, 0},
        {"the searched folder, entered but not listed", {"Sub2"}, 0100, "Sub2", true, 1, {"Sub2"}, 0},
        {"a folder above the searched one", {"Sub1"}, 0, "Sub1/Deep", true, 1, {"Sub1/Deep"}, 0},
        {"none", {}, 0, "Sub1/Deep", true, 0, {}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QList<QByteArray> locked;
        for (const QString& folder : c.locked) {
            locked.append(QFile::encodeName(root + u'/' + folder));
            ASSERT_EQ(::chmod(locked.last().constData(), c.mode), 0);
        }
        RecordingView view;
        PassedOver passed;
        QString toldBefore;
        bool modesBind = false;
        const QString searched = root + u'/' + QLatin1String(c.searched);
        {
            testsupport::WithoutFileModeOverride asAUser;
            // Opening "." inside it needs the right to enter it, which every mode here lacks.
            modesBind = locked.isEmpty() || !testsupport::canOpenFolder(locked.first() + "/.");
            EXPECT_FALSE(CommonRoutines::FolderGone(searched));
            toldBefore = CommonRoutines::UnreadableFolderMessage(searched);
            passed = SearchForFiles(searched, QStringLiteral("*.mp3"), c.subfolders, view);
        }
        for (const QByteArray& folder : locked)
            ::chmod(folder.constData(), 0700);
        if (!modesBind)
            GTEST_SKIP() << "this process keeps its power over file modes";
        EXPECT_EQ(view.items().size(), c.songs) << view.items().join(u'\n').toStdString();
        EXPECT_EQ(passed.unreadable, c.unreadable);
        const QString first = QFile::decodeName(passed.firstUnreadable);
        if (c.unreadable > 0) {
            EXPECT_TRUE(c.first.contains(first.mid(root.size() + 1))) << first.toStdString();
        }
        const bool pastLatin = c.subfolders && QByteArray(c.searched).isEmpty();
        const QString names = pastLatin ? QStringLiteral("The folder \"%1/%2\" was passed over: its name is not "
                                                         "UTF-8 text.\r\nRename it to play the songs in it.")
                                              .arg(root, latin)
                                        : QString();
        QString unread;
        if (c.unreadable == 1)
            unread = QStringLiteral("The folder \"%1\" cannot be read: permission denied.").arg(first);
        else if (c.unreadable > 1)
            unread = QStringLiteral("%1 folders cannot be read, as \"%2\": permission denied.")
                         .arg(c.unreadable)
                         .arg(first);
        QStringList told;
        for (const QString& part : {names, unread}) {
            if (!part.isEmpty())
                told.append(part);
        }
        EXPECT_EQ(PassedOverMessage(passed), told.join(QStringLiteral("\r\n")));
        EXPECT_EQ(toldBefore, first == searched ? unread : QString());
    }

    // Gone is only what is not there as a folder.
    EXPECT_TRUE(CommonRoutines::FolderGone(root + QStringLiteral("/no such folder")));
    EXPECT_TRUE(CommonRoutines::FolderGone(root + QStringLiteral("/a.mp3")));
    EXPECT_TRUE(CommonRoutines::FolderGone(root + QStringLiteral("/a.mp3/below")));
    EXPECT_FALSE(CommonRoutines::FolderGone(root + QStringLiteral("/Sub1")));
    RecordingView missing;
    EXPECT_EQ(
        SearchForFiles(root + QStringLiteral("/no such folder"), QStringLiteral("*.mp3"), true, missing).unreadable, 0);
}
