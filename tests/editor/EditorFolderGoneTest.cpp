// The editor's search pane once the folder chosen in its tree is removed, or cannot be read: the
// tree, "Search in" and the search name the same folder, or the search says that the folder is
// gone, or why it cannot be read; no search of a folder it cannot read reports "0" without a word.

#include <QLabel>
#include <QTest>
#include <QTreeView>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

#include "EditorFixture.h"
#include "FileModeRights.h"
#include "MediaFixtures.h"
#include "controls/folders/FolderTree.h"

namespace editortest {
namespace {

class EditorFolderGoneTest : public EditorTest {
protected:
    // The editor opened on `folder`, after its first search.
    PlayListEditor* openOn(const QString& folder)
    {
        Settings::Write(Settings::LastAudioFolder, folder);
        PlayListEditor* editor = PlayListEditor::instance();
        editor->Form_Activate();
        searchEnded(editor);
        return editor;
    }
    static FolderTree* tree(const PlayListEditor* editor) { return editor->findChild<FolderTree*>(); }
    // The name on the tree's current row.
    static QString shownRow(const PlayListEditor* editor)
    {
        return tree(editor)->view()->currentIndex().data().toString();
    }
    static bool waitUntil(const std::function<bool()>& done)
    {
        return QTest::qWaitFor(done, int(testsupport::wallBound(10000)));
    }
    static QString searchIn(const PlayListEditor* editor)
    {
        return editor->findChild<QLabel*>(QStringLiteral("dName"))->text().trimmed();
    }
};

// Three songs in the music folder and two in the folder chosen below it, which is then removed:
// F5 and Search, or Search at once (which says the folder is gone, and then searches the folder
// the tree shows when asked again).
TEST_F(EditorFolderGoneTest, TheSearchAndSearchInNameTheFolderTheTreeShowsOnceTheChosenFolderIsGone)
{
    struct Case {
        const char* name;
        bool refreshFirst; // F5 before Search
    };
    const Case cases[] = {{"F5, then Search", true}, {"Search without F5", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString chosen = musicDir() + QStringLiteral("/chosen");
        for (const char* name : {"one.mp3", "two.mp3", "three.mp3"})
            makeFile(QLatin1String(name));
        for (const char* name : {"chosen/four.mp3", "chosen/five.mp3"})
            makeFile(QLatin1String(name));
        PlayListEditor* editor = openOn(chosen);
        ASSERT_TRUE(waitUntil([&] { return shownRow(editor) == QStringLiteral("chosen"); }));
        ASSERT_EQ(editor->ResultPaths().size(), 2);
        EXPECT_EQ(searchIn(editor), chosen);

        ASSERT_TRUE(QDir(chosen).removeRecursively());
        messages.clear();
        if (c.refreshFirst) {
            QTest::keyClick(editor, Qt::Key_F5);
            EXPECT_TRUE(waitUntil([&] { return shownRow(editor) == QStringLiteral("music"); }))
                << shownRow(editor).toStdString();
            EXPECT_EQ(searchIn(editor), musicDir());
            EXPECT_TRUE(messages.empty());
        } else {
            editor->startButton_Click();
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0].prompt, QStringLiteral("The folder \"%1\" no longer exists.").arg(chosen));
            EXPECT_EQ(messages[0].title, QStringLiteral("File Search"));
            // The tree has moved up to the folder that is there, and "Search in" with it.
            EXPECT_TRUE(waitUntil([&] { return shownRow(editor) == QStringLiteral("music"); }))
                << shownRow(editor).toStdString();
            EXPECT_EQ(searchIn(editor), musicDir());
            messages.clear();
        }
        search(editor);
        EXPECT_TRUE(messages.empty());
        EXPECT_EQ(editor->SearchFolder(), musicDir());
        EXPECT_EQ(editor->ResultPaths().size(), 3);
        EXPECT_EQ(editor->Count3()->text(), QStringLiteral("3 "));
        EXPECT_EQ(shownRow(editor), QStringLiteral("music"));
        closeEditor();
        ASSERT_TRUE(QDir(musicDir()).removeRecursively());
        ASSERT_TRUE(QDir().mkpath(musicDir()));
    }
}

} // namespace
} // namespace editortest

namespace editortest {
namespace {

// The chosen folder is there, but the folder above it may not be entered (mode 000), and the
// program runs without the power to pass over file modes, as a user runs it: Search tells that
// the folder cannot be read and why, never that it is gone, and "Search in" keeps naming it. The
// same with the chosen folder itself at mode 000.
TEST_F(EditorFolderGoneTest, AChosenFolderThatCannotBeReadIsToldAsSuchNotAsGone)
{
    const QString parent = musicDir() + QStringLiteral("/par");
    const QString chosen = parent + QStringLiteral("/child");
    const struct {
        const char* what;
        QString locked;
    } cases[] = {{"the folder above it at mode 000", parent}, {"the folder itself at mode 000", chosen}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* name : {"one.mp3", "par/child/two.mp3", "par/child/three.mp3"})
            makeFile(QLatin1String(name));
        PlayListEditor* editor = openOn(chosen);
        ASSERT_TRUE(waitUntil([&] { return shownRow(editor) == QStringLiteral("child"); }));
        ASSERT_EQ(editor->ResultPaths().size(), 2);

        const QByteArray locked = QFile::encodeName(c.locked);
        ASSERT_EQ(::chmod(locked.constData(), 0), 0);
        messages.clear();
        bool modesBind = false;
        {
            testsupport::WithoutFileModeOverride asAUser;
            modesBind = !testsupport::canOpenFolder(QFile::encodeName(chosen));
            // The walk's thread is made with this thread's powers, and ends before they return.
            search(editor);
        }
        ::chmod(locked.constData(), 0700);
        if (!modesBind)
            GTEST_SKIP() << "this process keeps its power over file modes";
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(
            messages[0].prompt, QStringLiteral("The folder \"%1\" cannot be read: permission denied.").arg(chosen));
        EXPECT_EQ(editor->SearchFolder(), chosen);
        EXPECT_EQ(searchIn(editor), chosen);
        EXPECT_TRUE(editor->ResultPaths().isEmpty());
        EXPECT_EQ(editor->Count3()->text(), QStringLiteral("0 "));

        // Readable again, the same folder is searched.
        messages.clear();
        search(editor);
        EXPECT_TRUE(messages.empty());
        EXPECT_EQ(editor->ResultPaths().size(), 2);
        closeEditor();
        ASSERT_TRUE(QDir(musicDir()).removeRecursively());
        ASSERT_TRUE(QDir().mkpath(musicDir()));
    }
}

} // namespace
} // namespace editortest
