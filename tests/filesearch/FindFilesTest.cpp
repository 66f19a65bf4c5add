/*
 * Drives the real music search window on temporary settings, data and music folders, and checks
 * what it lists, says, plays and saves. The fixture replaces the window's services with lambdas
 * that record into its own members, so a test calls the window's handlers and then reads those
 * records. A search runs on while events are handled, so results are read only after the helper
 * has seen the walk end. There is one window at a time and closing only hides it, which is why
 * each test ends by unloading it through the exit path. The later tests put a disc image in the
 * place of a CD drive.
 */
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "CdImageFixture.h"
#include "FileModeRights.h"
#include "ReferenceImage.h"
#include "TestSupport.h"
#include "controls/folders/FolderModel.h"
#include "controls/folders/FolderTree.h"
#include "engine/modCDAudio.h"
#include "filesearch/FindFiles.h"
#include "library/DatabaseOperations.h"
#include "platform/cdrom/CdDrive.h"
#include "platform/ui/Units.h"
#include "players/cd/CdTitles.h"
#include "services/CdDrives.h"
#include "services/CommonPaths.h"
#include "services/CommonRoutines.h"
#include "services/FolderSearch.h"
#include "services/Settings.h"
#include "uiservices/MsgDefs.h"
#include "widgets/PushButton.h"

namespace {

// One message as the window gave it, kept in order of arrival so that a test can check both the
// wording and how many there were.
struct Message {
    QString prompt;
    int flags = 0;
    QString title;
};

// A private settings store, data file and music folder; the players are stand-ins that record
// what they were asked to play.
class FindFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_previousDataDir = qgetenv("ORVALEN_DATA_DIR");
        // The variable has to be set before the database is opened, so that the data file is the
        // one in the temporary folder.
        qputenv("ORVALEN_DATA_DIR", m_data.path().toUtf8());
        ASSERT_TRUE(DatabaseOperations::OpenDatabase());
        // Answers each message at once with 1, so no box waits for a click and a test can run
        // unattended.
        MsgDefs::SetTestResponder([this](const QString& prompt, int flags, const QString& title) {
            messages.push_back({prompt, flags, title});
            return 1;
        });
        CommonRoutines::ExitInProgress = false;
        CommonRoutines::CommandLine.clear();
        QDir().mkpath(music());
        FindFilesServices& s = FindFiles::services();
        // Starting from default services drops any hook set before, so a test has only the ones
        // named below. These capture the fixture itself, and TearDown must therefore take them out
        // again before it is destroyed.
        s = FindFilesServices();
        s.testCommandLine = [this] { played.push_back(CommonRoutines::CommandLine); };
        // Files and disc tracks are played through different services, but both take the path from
        // the shared CommandLine. Two lists show which of the two was called.
        s.playCdTrack = [this] { playedTracks.push_back(CommonRoutines::CommandLine); };
        s.enableSearchEntry = [this](bool enabled) { entryEnabled = enabled; };
        // Gives null until a test makes a player, and then there is no window to move aside for.
        s.audioPlayerWindow = [this] { return player.get(); };
        s.loadCdInfo = &modCDAudio::LoadCDInfo;
    }

    void TearDown() override
    {
        // The window goes first, while the services, the settings and the database it may use on
        // its way out are still there. Only then are the hooks removed and the database closed;
        // the temporary folders go last, with the members.
        unloadWindow();
        FindFiles::services() = FindFilesServices();
        MsgDefs::SetTestResponder(nullptr);
        modCDAudio::MciCloseAll();
        DatabaseOperations::DbConnection.close();
        qputenv("ORVALEN_DATA_DIR", m_previousDataDir);
        CommonRoutines::CommandLine.clear();
        CommonRoutines::DriveItem = {};
    }

    static void unloadWindow()
    {
        if (FindFiles* window = FindFiles::existing()) {
            // With this flag set, Form_QueryUnload unloads the window instead of hiding it. It is
            // a global, so it is cleared straight after the call, or a later close in the same
            // process would count as an exit.
            CommonRoutines::ExitInProgress = true;
            window->Form_QueryUnload();
            CommonRoutines::ExitInProgress = false;
            // A walk still under way deletes the window once it has unwound.
            searchEnded(window);
        }
        // A deletion asked for with deleteLater waits for an event loop to take it up. None is
        // sure to run between tests, so the posted deletions are delivered here.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    static bool searchEnded(FindFiles* window) { return testsupport::searchEnded(window); }

    // Start pressed, and its walk let run to its end.
    static void search(FindFiles* window)
    {
        // The same button searches or plays, depending on its caption. After a search that found
        // something it reads "&Play", and the next press plays rather than walks. A test that
        // wants another search has to put "&Start" back, or change the type or folder first; some
        // tests below call this helper a second time just to play.
        window->startButton_Click();
        EXPECT_TRUE(searchEnded(window));
    }

    QString music() const { return m_music.path() + QStringLiteral("/music"); }

    // Makes the folders on the way as well and returns the full path in the form HoldList is
    // expected to give. The check is an EXPECT because an ASSERT can only stand in a function
    // returning void.
    QString makeFile(const QString& relative) const
    {
        QString path = music() + QLatin1Char('/') + relative;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
        file.write("x");
        return path;
    }

    // The window loaded on the music folder and activated, its first folder shown.
    FindFiles* openWindow()
    {
        // The window takes its first folder from this setting while it loads, so it must be
        // written before Open.
        Settings::Write(Settings::LastSearchFolder, music());
        EXPECT_TRUE(FindFiles::Open());
        FindFiles* window = FindFiles::existing();
        window->Form_Activate();
        // Activation may leave work queued or a walk under way. Both are let finish, so that a
        // test starts on an idle window and its counts come from its own search.
        QCoreApplication::processEvents();
        searchEnded(window);
        return window;
    }

    // The texts as displayed, which can be shortened paths or track titles; HoldList has the full
    // paths behind them.
    static QStringList rows(const PathList* list)
    {
        QStringList texts;
        for (int i = 0; i < list->count(); ++i)
            texts << list->rowText(i);
        return texts;
    }

    std::vector<Message> messages;
    QStringList played;
    QStringList playedTracks;
    bool entryEnabled = false;
    std::unique_ptr<QWidget> player;
    // Members are built before SetUp and destroyed after TearDown, so the private settings and
    // folders outlast the window and the database that use them.
    testsupport::ScopedConfigDir m_config;
    QTemporaryDir m_data;
    QTemporaryDir m_music;
    QByteArray m_previousDataDir;
};

TEST_F(FindFilesTest, LoadsWithTheWindowsLayoutAndAStartButton)
{
    makeFile(QStringLiteral("a.mp3"));
    FindFiles* window = openWindow();
    EXPECT_EQ(window->windowTitle(), QStringLiteral(" Music Search"));
    EXPECT_EQ(window->size(), QSize(370, 397));
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(window->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_EQ(window->startButton()->Caption(), QStringLiteral("&Start"));
    EXPECT_FALSE(window->stopButton()->isEnabled());
    // As many entries as FileSearchRules::FileTypeNames gives. Index 0 is the one for all audio
    // files, so a fresh window leaves no type out.
    EXPECT_EQ(window->FileType()->count(), 6);
    EXPECT_EQ(window->FileType()->currentIndex(), 0);
    EXPECT_EQ(window->SearchFolder(), music());
    EXPECT_TRUE(OrvalenModule::FindFilesOpen);
}

TEST_F(FindFilesTest, UnusableSavedFolderBecomesTheHomeFolder)
{
    struct Case {
        const char* name;
        QString folder;
    };
    // This folder exists but holds nothing except another folder. A saved folder is thus turned
    // down not only when it is missing, but also when there is no file directly in it.
    QDir().mkpath(music() + QStringLiteral("/only/sub"));
    const Case cases[] = {
        {"gone", music() + QStringLiteral("/gone")},
        {"only subfolders", music() + QStringLiteral("/only")},
        {"a CD drive that is no longer there", QStringLiteral("/nowhere/disc.cue")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Settings::Write(Settings::LastSearchFolder, c.folder);
        // The saved folder is read while the window loads, so each case needs a new window; the
        // unload at the end of the turn provides for that.
        FindFiles* window = FindFiles::instance();
        EXPECT_EQ(window->SearchFolder(), QDir::homePath());
        unloadWindow();
    }
}

// Three songs in the music folder and two in the folder chosen below it, which is then removed:
// F5 and Start, or Start at once (which says the folder is gone, and then searches the folder the
// tree shows when asked again), or the window activated again (which goes to the home folder).
// Each time the tree, "Search in" and the search name the same folder.
TEST_F(FindFilesTest, TheSearchAndSearchInNameTheFolderTheTreeShowsOnceTheChosenFolderIsGone)
{
    struct Case {
        const char* name;
        std::function<void(FindFiles*)> step;
        QString told; // the message, with %1 for the folder removed
        QString shown; // the folder then searched
    };
    const QString gone = QStringLiteral("The folder \"%1\" no longer exists.");
    const Case cases[] = {
        {"F5, then Start", [](FindFiles* w) { w->Form_KeyUp(116, 0); }, QString(), music()},
        {"Start without F5", [](FindFiles* w) { w->startButton_Click(); }, gone, music()},
        {"the window activated again", [](FindFiles* w) { w->Form_Activate(); }, QString(), QDir::homePath()},
    };
    const QString chosen = music() + QStringLiteral("/chosen");
    auto tree = [](const FindFiles* w) { return w->findChild<FolderTree*>(); };
    auto shownRow = [&](const FindFiles* w) { return tree(w)->view()->currentIndex().data().toString(); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made again in each turn, since the end of the turn removes the whole music folder.
        for (const char* name : {"one.mp3", "two.mp3", "three.mp3", "chosen/four.mp3", "chosen/five.mp3"})
            makeFile(QLatin1String(name));
        FindFiles* window = openWindow();
        // Without subfolders the counts tell the folders apart: two files can only come from the
        // chosen folder and three only from the music folder.
        window->Check1()->setChecked(false);
        // The user clicks the folder in the tree.
        const auto* model = qobject_cast<const FolderModel*>(tree(window)->view()->model());
        // The tree's rows may arrive only after events have been handled, so the row is awaited.
        // Going on with an invalid index would clear the current row instead of choosing the
        // folder.
        ASSERT_TRUE(QTest::qWaitFor([&] { return model->folderIndex(chosen).isValid(); }, 30000));
        tree(window)->view()->setCurrentIndex(model->folderIndex(chosen));
        ASSERT_EQ(window->SearchFolder(), chosen);
        ASSERT_EQ(shownRow(window), QStringLiteral("chosen"));
        search(window);
        ASSERT_EQ(window->HoldList().size(), 2);
        // The search above found two files and left the button on "&Play". Without this, the step
        // that presses Start would try to play instead of searching the missing folder.
        window->startButton()->setCaption(QStringLiteral("&Start"));

        ASSERT_TRUE(QDir(chosen).removeRecursively());
        messages.clear();
        c.step(window);
        const QString shownName = QFileInfo(c.shown).fileName();
        // The tree may follow a little later than the step itself, hence the wait. Only the last
        // part of the path is compared, as a row shows a folder's own name.
        EXPECT_TRUE(QTest::qWaitFor([&] { return shownRow(window) == shownName; }, 30000))
            << shownRow(window).toStdString();
        EXPECT_EQ(window->dName()->text().trimmed(), c.shown);
        if (c.told.isEmpty()) {
            EXPECT_TRUE(messages.empty());
        } else {
            // An ASSERT, because the lines below read the first message and must not run on an
            // empty list.
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0].prompt, c.told.arg(chosen));
            EXPECT_EQ(messages[0].title, QStringLiteral("File Search"));
        }
        messages.clear();
        window->startButton()->setCaption(QStringLiteral("&Start"));
        search(window);
        EXPECT_TRUE(messages.empty());
        EXPECT_EQ(window->SearchFolder(), c.shown);
        // What lies in the home folder depends on the machine, so the counts are checked only
        // where the test made the files.
        if (c.shown == music()) {
            EXPECT_EQ(window->HoldList().size(), 3);
            EXPECT_EQ(window->Count3()->text(), QStringLiteral("3 "));
        }
        unloadWindow();
        ASSERT_TRUE(QDir(music()).removeRecursively());
    }
}

// The chosen folder is there, but the folder above it may not be entered (mode 000), and the
// program runs without the power to pass over file modes, as a user runs it: Start tells that
// the folder cannot be read and why, never that it is gone, and the window activated again keeps
// it rather than going home.
TEST_F(FindFilesTest, AChosenFolderUnderAFolderThatCannotBeEnteredIsToldAsUnreadableNotGone)
{
    const QString parent = music() + QStringLiteral("/par");
    const QString chosen = parent + QStringLiteral("/child");
    for (const char* name : {"one.mp3", "par/child/two.mp3", "par/child/three.mp3"})
        makeFile(QLatin1String(name));
    FindFiles* window = openWindow();
    window->Check1()->setChecked(false);
    auto* tree = window->findChild<FolderTree*>();
    const auto* model = qobject_cast<const FolderModel*>(tree->view()->model());
    // The tree opened at the folder above, the user clicks the folder in it.
    tree->setPath(parent);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->folderIndex(chosen).isValid(); }, 30000));
    tree->view()->setCurrentIndex(model->folderIndex(chosen));
    ASSERT_EQ(window->SearchFolder(), chosen);

    const QByteArray locked = QFile::encodeName(parent);
    // The mode is taken from the parent and not from the chosen folder: the chosen one still
    // exists, but looking it up fails for lack of permission, which is not the same answer as "no
    // such folder".
    ASSERT_EQ(::chmod(locked.constData(), 0), 0);
    // Gives the mode back however the test ends, by a failed ASSERT or a skip as well; otherwise
    // the temporary folder could not be emptied.
    const auto unlock = qScopeGuard([&] { ::chmod(locked.constData(), 0700); });
    messages.clear();
    {
        testsupport::WithoutFileModeOverride asAUser;
        // If the folder can still be opened, the mode has no effect on this process and the checks
        // below would prove nothing, so the test is skipped. The block around this limits the
        // lowered rights to the two steps under test.
        if (testsupport::canOpenFolder(QFile::encodeName(chosen)))
            GTEST_SKIP() << "this process keeps its power over file modes";
        window->Form_Activate();
        search(window);
    }
    // One message for the activation and the search together, as the list was emptied before both.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].prompt, QStringLiteral("The folder \"%1\" cannot be read: permission denied.").arg(chosen));
    EXPECT_EQ(messages[0].title, QStringLiteral("File Search"));
    EXPECT_EQ(window->SearchFolder(), chosen);
    EXPECT_EQ(window->dName()->text().trimmed(), chosen);
    EXPECT_TRUE(window->HoldList().isEmpty());
    unloadWindow();
}

TEST_F(FindFilesTest, NameBoxRefusesTypedAndPastedCharacters)
{
    FindFiles* window = openWindow();
    window->FileName()->setFocus();
    // Only the asterisk stays of the special characters typed here. The dot goes too, since the
    // extension comes from the chosen type: "beat*" with the MP3 type already becomes "beat*.mp3"
    // and the rest.
    QTest::keyClicks(window->FileName(), QStringLiteral("a.b:c?d*e\"f/g<h>i\\j|k"));
    EXPECT_EQ(window->FileName()->text(), QStringLiteral("abcd*efghijk"));
    window->FileName()->clear();
    // A paste is not refused as a whole: the dot and the bar are taken out and the other
    // characters stay.
    QApplication::clipboard()->setText(QStringLiteral("x.mp3|y"));
    window->FileName()->paste();
    EXPECT_EQ(window->FileName()->text(), QStringLiteral("xmp3y"));
}

TEST_F(FindFilesTest, SearchListsMatchingFilesSortedWithTheirCount)
{
    makeFile(QStringLiteral("song.midi"));
    makeFile(QStringLiteral("SONG.MP3"));
    makeFile(QStringLiteral("b.wav"));
    makeFile(QStringLiteral("notes.txt"));
    makeFile(QStringLiteral("sub/a.mp3"));
    makeFile(QStringLiteral("sub/beat1.mp2"));
    FindFiles* window = openWindow();
    struct Case {
        const char* name;
        int type;
        QString pattern;
        bool subfolders;
        QStringList found;
    };
    // The expected order ignores case. "song.midi" comes before "SONG.MP3" because "mi" sorts
    // before "mp", whereas an order by character code would put the capitals first. The text file
    // matches no type and so must appear in no case.
    const QString m = music() + QLatin1Char('/');
    const Case cases[] = {
        {"every type below the folder", 0, QString(), true,
            {m + QStringLiteral("b.wav"), m + QStringLiteral("song.midi"), m + QStringLiteral("SONG.MP3"),
                m + QStringLiteral("sub/a.mp3"), m + QStringLiteral("sub/beat1.mp2")}},
        {"MP3 files, extensions without case", 1, QString(), false, {m + QStringLiteral("SONG.MP3")}},
        {"MIDI files find .midi", 5, QString(), true, {m + QStringLiteral("song.midi")}},
        {"a name pattern", 1, QStringLiteral("beat*"), true, {m + QStringLiteral("sub/beat1.mp2")}},
        {"part of a name, any case", 0, QStringLiteral("ON"), true,
            {m + QStringLiteral("song.midi"), m + QStringLiteral("SONG.MP3")}},
        {"nothing found", 3, QString(), true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window->FileType()->setCurrentIndex(c.type);
        window->FileName()->setText(c.pattern);
        window->Check1()->setChecked(c.subfolders);
        search(window);
        EXPECT_EQ(window->HoldList(), c.found);
        EXPECT_EQ(window->FileList()->count(), c.found.size());
        // The count is followed by a blank, and a search without results shows "0 " rather than an
        // empty field.
        EXPECT_EQ(window->Count3()->text(),
            c.found.isEmpty() ? QStringLiteral("0 ") : QStringLiteral("%1 ").arg(c.found.size()));
        EXPECT_TRUE(window->startButton()->isEnabled());
        EXPECT_FALSE(window->stopButton()->isEnabled());
        EXPECT_EQ(
            window->startButton()->Caption(), c.found.isEmpty() ? QStringLiteral("&Start") : QStringLiteral("&Play"));
        // Puts the button back to searching, so that the next case walks again instead of playing
        // a row of this one.
        window->startButton()->setCaption(QStringLiteral("&Start"));
    }
}

// A row shows its path shortened to the list (its width less 300 twips, the first two
// characters kept) and, only when it is shortened, the full path as its tooltip; the texts
// follow the list's width.
TEST_F(FindFilesTest, RowsShowTheirPathsFittedAndAShortenedOneTipsItsPath)
{
    const QString whole = makeFile(QStringLiteral("a.mp3"));
    const QString deep = makeFile(
        QStringLiteral("An artist with a long name/An album with an even longer name/b, a song with a long title.mp3"));
    FindFiles* window = openWindow();
    window->Check1()->setChecked(true);
    search(window);
    PathList* list = window->FileList();
    ASSERT_EQ(window->HoldList(), (QStringList {whole, deep}));
    // Measured with the window's own font, so the test fits the paths by the same widths as the
    // list.
    const CommonRoutines::TextWidthMeasure measure = CommonRoutines::CharAdvanceTextWidth(window->font());
    const int first = list->width();
    // The first width comes back at the end to show that the texts are made anew from the full
    // path each time. Were a shortened text shortened again, or a long one kept, the third round
    // would differ from the first.
    for (const int width : {first, 2000, first}) {
        SCOPED_TRACE(width);
        list->resize(width, list->height());
        // A pixel is 15 twips, so a list 2000 pixels wide leaves 30000 - 300 = 29700 twips for the
        // text.
        const int room = int(platform::ui::PixelsToTwips(width)) - 300;
        for (int row = 0; row < 2; ++row) {
            const QString path = window->HoldList().at(row);
            const QString fitted = CommonRoutines::FitPathToWidthEx(measure, path, room, 2);
            EXPECT_EQ(list->rowText(row), fitted);
            // The tooltip is set when the mouse moves over a row, so each row is pointed at before
            // its tooltip is read.
            window->FileList_MouseMove(list->rowRect(row).center());
            EXPECT_EQ(list->toolTip(), fitted == path ? QString() : path);
        }
        if (width == first) {
            // Makes sure the long path really is shortened at the starting width; otherwise the
            // tooltip check above would only ever meet whole paths.
            EXPECT_NE(list->rowText(1), deep);
        }
    }
}

TEST_F(FindFilesTest, ChangedTypeEmptiesTheListAndNothingPlays)
{
    makeFile(QStringLiteral("a.mp3"));
    FindFiles* window = openWindow();
    search(window);
    ASSERT_EQ(window->FileList()->count(), 1);
    window->FileType()->setCurrentIndex(2);
    EXPECT_EQ(window->FileList()->count(), 0);
    EXPECT_EQ(window->startButton()->Caption(), QStringLiteral("&Start"));
    // With the list empty there is no row to play, and the file found for the earlier type must
    // not be played in its place.
    window->PlaySelectedFile();
    EXPECT_TRUE(played.isEmpty());
}

// More than 32,767 results are all listed and counted.
TEST_F(FindFilesTest, ListsMoreResultsThanSixteenBitsCount)
{
    constexpr int kFiles = 33000;
    for (int i = 0; i < kFiles; ++i) {
        // Five digits with leading zeros make the order by name the same as the order by number,
        // so the last row is sure to be f32999.wav.
        QFile file(music() + QStringLiteral("/f%1.wav").arg(i, 5, 10, QLatin1Char('0')));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    FindFiles* window = openWindow();
    search(window);
    EXPECT_EQ(window->HoldList().size(), kFiles);
    EXPECT_EQ(window->FileList()->count(), kFiles);
    EXPECT_EQ(window->Count3()->text(), QStringLiteral("33,000 "));
    window->FileList()->setCurrentRow(kFiles - 1);
    window->PlaySelectedFile();
    EXPECT_EQ(played, QStringList {music() + QStringLiteral("/f32999.wav")});
}

// A folder chosen or a double click in the tree while the walk runs stops the walk and waits
// for it to unwind; the walk is never entered twice and the new folder's search is whole.
TEST_F(FindFilesTest, FolderChangeDuringAWalkWaitsForItToUnwind)
{
    // A thousand folders with one song each give the walk enough to do and a count that cannot be
    // taken for that of the other folder.
    for (int i = 0; i < 1000; ++i)
        makeFile(QStringLiteral("big/d%1/s.mp3").arg(i));
    makeFile(QStringLiteral("other/one.mp3"));
    makeFile(QStringLiteral("other/two.mp3"));
    FindFiles* window = openWindow();
    window->Check1()->setChecked(true);

    struct Case {
        const char* name;
        std::function<void(FindFiles*)> during;
        QString folderAfter;
        // Rows expected once everything has ended. It is 0 after choosing another folder, because
        // that empties the list without starting a search; -1 leads to the separate check for the
        // press that changes nothing.
        int rowsAfter;
    };
    const Case cases[] = {
        {"another folder chosen",
            [this](FindFiles* w) { w->FolderTree_PathChange(music() + QStringLiteral("/other")); },
            music() + QStringLiteral("/other"), 0},
        {"a double click in the tree", [](FindFiles* w) { w->FolderTree_DblClick(); }, music() + QStringLiteral("/big"),
            1000},
        {"the start button pressed again", [](FindFiles* w) { w->startButton_Click(); },
            music() + QStringLiteral("/big"), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the big folder with no walk under way, whatever the case before
        // has left.
        window->FolderTree_PathChange(music() + QStringLiteral("/big"));
        ASSERT_TRUE(searchEnded(window));
        bool sawNotice = false;
        bool acted = false;
        // Queued before the walk starts, so it runs before the walk's end can be taken up: the
        // walk is under way then, however quick it is.
        QTimer::singleShot(0, window, [&] {
            // If no walk is running, nothing is done and acted stays false, so the test fails
            // instead of passing without having tried the case.
            if (!window->Searching())
                return;
            // The notice is the five rows of FileSearchRules::SearchingRows, with the words in the
            // last one after leading blanks; hence index 4 and a look at the end of the text only.
            sawNotice = window->FileList()->count() == 5
                && window->FileList()->rowText(4).endsWith(QStringLiteral("... Searching ..."));
            acted = true;
            c.during(window);
        });
        // Returns only when no walk is left, including the one a double click starts. The lambda
        // above refers to variables of this turn, so it has to have run before the turn ends.
        search(window);
        EXPECT_TRUE(acted);
        EXPECT_TRUE(sawNotice);
        EXPECT_FALSE(window->Searching());
        EXPECT_EQ(window->SearchFolder(), c.folderAfter);
        if (c.rowsAfter >= 0) {
            EXPECT_EQ(window->FileList()->count(), c.rowsAfter);
            EXPECT_EQ(window->HoldList().size(), c.rowsAfter == 0 ? 0 : c.rowsAfter);
        } else {
            // The second press did nothing: the one walk listed what it had found.
            EXPECT_EQ(window->FileList()->count(), window->HoldList().size());
            EXPECT_EQ(window->FileList()->count(), 1000);
        }
        if (c.folderAfter.endsWith(QStringLiteral("/other"))) {
            search(window);
            // Exactly the two files of the other folder: nothing of the stopped walk may have got
            // into the new results.
            EXPECT_EQ(window->HoldList().size(), 2);
        }
    }
}

TEST_F(FindFilesTest, MissingFileIsReportedAndNothingPlays)
{
    const QString path = makeFile(QStringLiteral("gone.mp3"));
    FindFiles* window = openWindow();
    search(window);
    ASSERT_EQ(window->FileList()->count(), 1);
    // The file goes after it has been listed, so it is the check at the moment of playing that has
    // to notice. CommandLine must stay empty as well, as the players take their path from it.
    QFile::remove(path);
    window->PlaySelectedFile();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].prompt, QStringLiteral("The selected file is missing or invalid"));
    EXPECT_EQ(messages[0].flags, 48);
    EXPECT_EQ(messages[0].title, QStringLiteral("File Search"));
    EXPECT_TRUE(CommonRoutines::CommandLine.isEmpty());
    EXPECT_TRUE(played.isEmpty());
}

// Odd names are handed on exactly; the window moves beside the player the first time only.
TEST_F(FindFilesTest, PlaysTheExactPathAndMovesAsideOnce)
{
    // Quotes, a line break and letters outside Latin in one name: the player has to get the path
    // unchanged, with nothing quoted, escaped or cut.
    const QString odd = makeFile(QStringLiteral("it's \"q\"\nñé 曲.mp3"));
    FindFiles* window = openWindow();
    window->move(100, 100);
    player = std::make_unique<QWidget>();
    // Placed so that it overlaps the window both across and down, which is the condition for
    // moving aside.
    player->setGeometry(120, 120, 300, 200);
    player->show();
    search(window);
    ASSERT_EQ(window->HoldList(), QStringList {odd});
    EXPECT_EQ(window->FileList()->rowText(0).contains(QLatin1Char('\n')), odd.contains(QLatin1Char('\n')));
    EXPECT_EQ(window->startButton()->Caption(), QStringLiteral("&Play"));
    // The button reads "&Play" now, so this press plays the row found by the first one.
    search(window);
    EXPECT_EQ(played, QStringList {odd});
    EXPECT_TRUE(window->MovedAside());
    // QRect::right() is the last column inside the rectangle, left + width - 1, so the column next
    // to the player is one further.
    EXPECT_EQ(window->frameGeometry().left(), player->frameGeometry().right() + 1);
    // Back over the player on purpose: the second play finds the same overlap, yet the window must
    // stay where the user has put it.
    window->move(100, 100);
    window->PlaySelectedFile();
    EXPECT_EQ(played.size(), 2);
    EXPECT_EQ(window->frameGeometry().left(), 100);
}

// A song or folder whose name is not UTF-8 text is not listed, as no path names it, and the
// user is told of it once; every row listed plays the file it names.
TEST_F(FindFilesTest, NamesThatAreNotUtf8AreToldOfAndEveryRowNamesItsFile)
{
    const QString kept = makeFile(QStringLiteral("Zo\u00eb.mp3"));
    const QByteArray root = QFile::encodeName(music());
    // The names that are no text are beyond the temporary folder's own clean-up.
    const auto removeMusic = qScopeGuard([&root] { testsupport::removeTree(root); });
    ASSERT_EQ(::mkdir((root + "/Beyonc\xe9").constData(), 0700), 0);
    // The byte E9 on its own is not valid UTF-8, and a QString path could not carry it to the disk
    // unchanged. The files are therefore made by system calls on raw bytes.
    for (const QByteArray& name : {root + "/caf\xe9.mp3", root + "/Beyonc\xe9/Halo.mp3"}) {
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    FindFiles* window = openWindow();
    search(window);
    EXPECT_EQ(window->HoldList(), QStringList {kept});
    EXPECT_EQ(window->Count3()->text(), QStringLiteral("1 "));
    std::vector<Message> told;
    for (const Message& m : messages) {
        // Counts only the messages on this matter, so that another one would not upset the check
        // that it is told once.
        if (m.prompt.contains(QStringLiteral("not UTF-8")))
            told.push_back(m);
    }
    ASSERT_EQ(told.size(), 1u);
    // The song inside the badly named folder is not counted: the folder is passed over as one item
    // and not entered. The byte that is no text is written out as \xE9 in the example name.
    EXPECT_EQ(told[0].prompt,
        QStringLiteral("1 file and 1 folder were passed over: their names are not UTF-8 text, as \"%1/caf\\xE9.mp3\"."
                       "\r\nRename them to play them.")
            .arg(music()));
    search(window);
    EXPECT_EQ(played, QStringList {kept});
}

TEST_F(FindFilesTest, CloseHidesClearsAndSavesThePositionOnly)
{
    makeFile(QStringLiteral("a.mp3"));
    FindFiles* window = openWindow();
    window->move(150, 90);
    search(window);
    // A marker value: if closing saved the folder, it would be overwritten. Further down, the exit
    // does replace it with the music folder.
    Settings::Write(Settings::LastSearchFolder, QStringLiteral("unchanged"));
    // No walk of this window runs: the flag shared with the editor's search stays as it is.
    CommonRoutines::SearchCancelled = false;
    window->close();
    EXPECT_FALSE(CommonRoutines::SearchCancelled);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(FindFiles::existing(), window);
    EXPECT_EQ(window->FileList()->count(), 0);
    EXPECT_TRUE(window->HoldList().isEmpty());
    EXPECT_EQ(window->Count3()->text(), QString());
    EXPECT_TRUE(entryEnabled);
    EXPECT_FALSE(OrvalenModule::FindFilesOpen);
    // Positions are saved in twips, 15 to the pixel: 150 * 15 = 2250 and 90 * 15 = 1350.
    EXPECT_EQ(Settings::Read(Settings::SearchLeft), QStringLiteral("2250"));
    EXPECT_EQ(Settings::Read(Settings::SearchTop), QStringLiteral("1350"));
    EXPECT_EQ(Settings::Read(Settings::LastSearchFolder), QStringLiteral("unchanged"));

    // Minimised: no position; the exit saves the folder and unloads.
    FindFiles::Open();
    window->showMinimized();
    // Another marker. A minimised window has no useful position, so the exit must leave this value
    // alone while it still saves the folder.
    Settings::Write(Settings::SearchLeft, QStringLiteral("7"));
    CommonRoutines::ExitInProgress = true;
    window->Form_QueryUnload();
    CommonRoutines::ExitInProgress = false;
    EXPECT_EQ(Settings::Read(Settings::SearchLeft), QStringLiteral("7"));
    EXPECT_EQ(Settings::Read(Settings::LastSearchFolder), music());
    EXPECT_EQ(FindFiles::existing(), nullptr);
}

TEST_F(FindFilesTest, HomeCentresAndF2Minimises)
{
    FindFiles* window = openWindow();
    window->move(0, 0);
    Settings::Write(Settings::SearchLeft, QStringLiteral("5"));
    window->Form_KeyUp(36, 0);
    const QRect work = window->screen()->availableGeometry();
    // An odd difference in width puts the true middle between two pixels. Halving both values lets
    // neighbours such as 958 and 959 count as equal.
    EXPECT_EQ(window->frameGeometry().center().x() / 2, work.center().x() / 2);
    // Centring moves the window but does not save the new place; that is left to closing.
    EXPECT_EQ(Settings::Read(Settings::SearchLeft), QStringLiteral("5"));
    window->Form_KeyUp(113, 0);
    EXPECT_TRUE(window->isMinimized());
    window->showNormal();
    // The key is sent to the name box, not to the window, so this also shows that Escape works
    // while the box has the focus. The window is hidden and not deleted.
    QTest::keyClick(window->FileName(), Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(FindFiles::existing(), window);
}

// The root of the disk stays "/": nothing of it is cut as a drive root would be.
TEST_F(FindFilesTest, DiskRootStaysWhole)
{
    FindFiles* window = openWindow();
    window->FolderTree_PathChange(QStringLiteral("/"));
    ASSERT_TRUE(searchEnded(window));
    EXPECT_EQ(window->SearchFolder(), QStringLiteral("/"));
    // The label puts one blank after the path, which other tests trim away.
    EXPECT_EQ(window->dName()->text(), QStringLiteral("/ "));
    EXPECT_FALSE(window->CdListing());
}

TEST_F(FindFilesTest, WindowWithResultsLooksAsReference)
{
    for (const char* name : {"Blue Train.mp3", "Kind of Blue.wav", "Night Walk.mid", "Sunrise.wma"})
        makeFile(QString::fromLatin1(name));
    FindFiles* window = openWindow();
    window->FileName()->setText(QStringLiteral("*"));
    search(window);
    ASSERT_EQ(window->FileList()->count(), 4);
    // Paths as the user would see them in a music folder, whatever the temporary folder is; the
    // tree, which shows this machine's folders, is left out.
    for (int i = 0; i < window->FileList()->count(); ++i) {
        // The name is taken from the full path and not from the row, whose text may have been
        // shortened.
        const QString name = QFileInfo(window->HoldList().at(i)).fileName();
        window->FileList()->showTextInstead(i, QStringLiteral("/home/user/Music/") + name);
    }
    window->Folders()->hide();
    window->dName()->setText(QStringLiteral("/home/user/Music "));
    window->Picture1()->setText(QStringLiteral(" /home/user/Music"));
    // Lets the changed texts and the hidden tree take effect before the picture is compared.
    QCoreApplication::processEvents();
    testsupport::expectMatchesReference(window, QStringLiteral("tests/filesearch"), QStringLiteral("search-results"));
}

// A CD drive is a root of the tree; a disc with song rows lists its titles at once.
class FindFilesCdTest : public FindFilesTest {
protected:
    static void SetUpTestSuite()
    {
        // The image is made once for all tests of the suite. If that fails, cue stays empty and
        // SetUp skips each test.
        images = new testsupport::CdImageFixture;
        cue = images->makeAudio(QStringLiteral("five"),
            {QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("1")});
    }
    static void TearDownTestSuite()
    {
        delete images;
        images = nullptr;
    }
    void SetUp() override
    {
        if (cue.isEmpty())
            GTEST_SKIP() << "the CD image could not be made (is sox installed?)";
        if (!platform::cdrom::hardwareDrives().isEmpty())
            GTEST_SKIP() << "this machine has CD drives of its own";
        // The drive has to be there before the window is first loaded, and TearDown removes it
        // only after the window is gone.
        m_drives = std::make_unique<testsupport::ScopedCdDevices>(QStringList {cue});
        FindFilesTest::SetUp();
    }
    void TearDown() override
    {
        FindFilesTest::TearDown();
        m_drives.reset();
    }

    // Song rows for the disc: looked up once to make its row, then titled.
    void titleDisc(const QStringList& titles)
    {
        // LoadCDInfo looks up the disc named by DriveItem and leaves its number in CurrentMediaID,
        // which the rows below need. The devices are closed again so that the window's own look-up
        // starts afresh. A failed ASSERT ends only this helper, not the test that called it.
        CommonRoutines::DriveItem = CommonRoutines::DriveObject::forPath(cue);
        modCDAudio::LoadCDInfo();
        modCDAudio::MciCloseAll();
        ASSERT_GT(modCDAudio::CurrentMediaID, 0);
        for (int track = 1; track <= titles.size(); ++track) {
            ASSERT_TRUE(DatabaseOperations::DbConnection.execute(
                QStringLiteral(
                    "INSERT INTO CD_Songs (MediaID, SongTrack, SongSelected, SongTitle) VALUES (?, ?, ?, ?)"),
                {modCDAudio::CurrentMediaID, track, 0, titles.at(track - 1)}));
        }
    }

    static inline testsupport::CdImageFixture* images = nullptr;
    static inline QString cue;
    std::unique_ptr<testsupport::ScopedCdDevices> m_drives;
};

TEST_F(FindFilesCdTest, DiscWithTitlesListsThemAndLocksTheNameBox)
{
    titleDisc({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D"), QString()});
    FindFiles* window = openWindow();
    // Text is put in first, to show that listing a titled disc empties the box as well as locking
    // it.
    window->FileName()->setText(QStringLiteral("*"));
    window->Folders()->setPath(cue);
    EXPECT_EQ(window->Folders()->Path(), cue);
    window->FolderTree_PathChange(cue);
    ASSERT_TRUE(searchEnded(window));
    EXPECT_TRUE(window->CdListing());
    // The fifth title is empty, so its row falls back to the track number, as in
    // FileSearchRules::CdTitleRows.
    EXPECT_EQ(rows(window->FileList()),
        QStringList({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D"),
            QStringLiteral("Track05")}));
    EXPECT_EQ(window->HoldList().size(), 5);
    window->FileList_MouseMove(window->FileList()->rowRect(1).center());
    // Rows count from 0 and tracks from 1, so row 1 is Track02. The row shows only a title, and
    // the tooltip gives the path held behind it.
    EXPECT_EQ(window->FileList()->toolTip(), cue + QStringLiteral("/Track02.cda"));
    // A point just above the lower edge of the list, below its five rows: the tooltip of the last
    // row pointed at must go away.
    window->FileList_MouseMove(QPoint(5, window->FileList()->viewport()->height() - 2));
    EXPECT_EQ(window->FileList()->toolTip(), QString());
    EXPECT_TRUE(window->FileName()->text().isEmpty());
    EXPECT_TRUE(window->FileName()->isReadOnly());
    EXPECT_EQ(window->FileName()->focusPolicy(), Qt::NoFocus);
    // The titles are listed already, so there is nothing to search for.
    EXPECT_FALSE(window->startButton()->isEnabled());
    EXPECT_EQ(CommonRoutines::DriveItem.Path, cue);

    window->FileList()->setCurrentRow(1);
    window->PlaySelectedFile();
    EXPECT_EQ(playedTracks, QStringList {cue + QStringLiteral("/Track02.cda")});

    // Another folder unlocks the name box again.
    window->FolderTree_PathChange(music());
    ASSERT_TRUE(searchEnded(window));
    EXPECT_FALSE(window->CdListing());
    EXPECT_FALSE(window->FileName()->isReadOnly());
    EXPECT_TRUE(window->startButton()->isEnabled());
}

// The CD player on another drive is unloaded and every device closed before the look-up; on
// this drive it stays.
TEST_F(FindFilesCdTest, CdPlayerOnAnotherDriveIsUnloaded)
{
    struct Case {
        const char* name;
        bool playerActive;
        QString playerDrive;
        bool unloaded;
    };
    const Case cases[] = {
        {"active on another drive", true, QStringLiteral("/dev/sr9"), true},
        {"active on this drive", true, cue, false},
        {"not the active player", false, QStringLiteral("/dev/sr9"), false},
    };
    FindFiles* window = openWindow();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool unloaded = false;
        CommonRoutines::CdPlayerActive = c.playerActive;
        // The services are set before the disc is chosen, as it is that choice which makes the
        // window ask for the player's drive and perhaps unload it.
        FindFiles::services().cdPlayerDrive = [&c] { return c.playerDrive; };
        FindFiles::services().unloadCdPlayer = [&unloaded] { unloaded = true; };
        // Leaves the disc first, so that choosing it below is a real change of folder in each
        // case.
        window->FolderTree_PathChange(music());
        ASSERT_TRUE(searchEnded(window));
        window->FolderTree_PathChange(cue);
        ASSERT_TRUE(searchEnded(window));
        EXPECT_EQ(unloaded, c.unloaded);
    }
    // TearDown does not reset this global, so it is done here for the tests that follow.
    CommonRoutines::CdPlayerActive = false;
}

TEST_F(FindFilesCdTest, DiscWithoutTitlesIsSearchedLikeAFolder)
{
    FindFiles* window = openWindow();
    window->FolderTree_PathChange(cue);
    ASSERT_TRUE(searchEnded(window));
    EXPECT_FALSE(window->CdListing());
    EXPECT_EQ(window->FileList()->count(), 0);
    EXPECT_TRUE(window->startButton()->isEnabled());
    EXPECT_FALSE(window->FileName()->isReadOnly());
    // The tracks of a disc count as files ending in .cda, so type 4 finds all five, while the MP3
    // type further down finds none.
    window->FileType()->setCurrentIndex(4);
    search(window);
    ASSERT_EQ(window->HoldList().size(), 5);
    EXPECT_EQ(window->HoldList().first(), cue + QStringLiteral("/Track01.cda"));
    window->FileType()->setCurrentIndex(1);
    search(window);
    EXPECT_TRUE(window->HoldList().isEmpty());
}

TEST_F(FindFilesCdTest, DiscNotReadyGivesNoListing)
{
    FindFiles* window = openWindow();
    // Only the file with the disc's data is moved away; the cue file stays, so the drive is still
    // there but its disc cannot be read. chopped(4) takes the suffix off the cue file's name.
    QFile::rename(cue.chopped(4) + QStringLiteral(".bin"), cue.chopped(4) + QStringLiteral(".moved"));
    window->FolderTree_PathChange(cue);
    ASSERT_TRUE(searchEnded(window));
    search(window);
    // The image is shared by the whole suite, so it is put back before the results are checked.
    QFile::rename(cue.chopped(4) + QStringLiteral(".moved"), cue.chopped(4) + QStringLiteral(".bin"));
    EXPECT_FALSE(window->CdListing());
    EXPECT_TRUE(window->HoldList().isEmpty());
    EXPECT_EQ(window->Count3()->text(), QStringLiteral("0 "));
}

} // namespace
