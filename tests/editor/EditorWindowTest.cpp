// The editor window offscreen: its search pane, the playlist pane's editing, a walk interrupted
// by a change or a close, and its picture.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QResizeEvent>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSemaphore>
#include <QSet>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QUrl>

#include <atomic>

#include "EditorFixture.h"
#include "ReferenceImage.h"
#include "controls/chrome/Button.h"
#include "controls/chrome/Headings.h"
#include "controls/folders/FolderTree.h"
#include "editor/EditorList.h"
#include "platform/ui/Units.h"
#include "services/CommonPaths.h"
#include "services/FolderSearch.h"
#include "uiservices/ColorThemes.h"
#include "uiservices/CommonGeometry.h"
#include "widgets/BalloonHelp.h"
#include "widgets/PushButton.h"

namespace editortest {
namespace {

class EditorWindowTest : public EditorTest { };

TEST_F(EditorWindowTest, AllAudiosFindsEveryAudioExtensionSortedByPath)
{
    QStringList expected;
    for (const char* name : {"k.mp3", "j.mp1", "i.mp2", "h.mpa", "g.wav", "f.wma", "e.asf", "d.mid", "c.midi", "b.rmi"})
        expected << makeFile(QString::fromLatin1(name));
    makeFile(QStringLiteral("a.mp3x"));
    makeFile(QStringLiteral("a.mpeg"));
    makeFile(QStringLiteral(".hidden/z.mp3"));
    expected << makeFile(QStringLiteral("Sub/A.mp3"));
    expected.sort(Qt::CaseInsensitive);

    PlayListEditor* editor = openEditor();
    EXPECT_EQ(editor->ResultPaths(), expected);
    EXPECT_EQ(editor->Count3()->text(), QStringLiteral("11 "));
    EXPECT_TRUE(editor->startButton()->isEnabled());
    EXPECT_TRUE(editor->startButton()->Default());
    EXPECT_FALSE(editor->stopButton()->isEnabled());
    EXPECT_FALSE(editor->Searching());
}

// A search takes the help button away while it walks and gives it back at its end; a button the
// opener took away before the first activation (the first-run guide shows the help beside the
// window) stays away through every search.
TEST_F(EditorWindowTest, ASearchGivesBackOnlyTheHelpButtonItTookAway)
{
    makeFile(QStringLiteral("a.mp3"));
    for (const bool openerHidIt : {false, true}) {
        SCOPED_TRACE(openerHidIt ? "hidden by the opener" : "shown");
        Settings::Write(Settings::LastAudioFolder, musicDir());
        OrvalenModule::PlaylistToEdit = 0;
        PlayListEditor* editor = PlayListEditor::instance();
        if (openerHidIt) {
            editor->HelpButton()->setEnabled(false);
            editor->HelpButton()->setVisible(false);
        }
        editor->Form_Activate();
        EXPECT_TRUE(editor->HelpButton()->isHidden()) << "during the first activation's search";
        ASSERT_TRUE(searchEnded(editor));
        EXPECT_EQ(editor->HelpButton()->isHidden(), openerHidIt) << "after the first activation's search";
        editor->startButton_Click();
        EXPECT_TRUE(editor->HelpButton()->isHidden()) << "during a search of the user's";
        ASSERT_TRUE(searchEnded(editor));
        EXPECT_EQ(editor->HelpButton()->isHidden(), openerHidIt) << "after a search of the user's";
        editor->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_EQ(PlayListEditor::existing(), nullptr);
    }
}

TEST_F(EditorWindowTest, NamePatternAndTypeNarrowTheSearch)
{
    makeFile(QStringLiteral("live.mp3"));
    const QString liveWav = makeFile(QStringLiteral("live.wav"));
    makeFile(QStringLiteral("alive.wav"));
    PlayListEditor* editor = openEditor();
    editor->FileName()->setText(QStringLiteral("live"));
    editor->FileType()->setCurrentIndex(2);
    ASSERT_TRUE(searchEnded(editor));
    EXPECT_EQ(editor->ResultPaths(), QStringList {liveWav});

    // A typed or pasted extension or separator does not reach the pattern.
    editor->FileName()->setFocus();
    editor->FileName()->selectAll();
    editor->FileName()->insert(QStringLiteral("li/ve.wav"));
    Q_EMIT editor->FileName()->textEdited(editor->FileName()->text());
    EXPECT_EQ(editor->FileName()->text(), QStringLiteral("livewav"));
}

TEST_F(EditorWindowTest, NoResultsLeavesAddDisabled)
{
    PlayListEditor* editor = openEditor();
    EXPECT_EQ(editor->FileList()->count(), 0);
    EXPECT_EQ(editor->Count3()->text(), QStringLiteral("0 "));
    EXPECT_FALSE(editor->copyButton()->isEnabled());
}

TEST_F(EditorWindowTest, AddHonoursDuplicatesAndSelectAll)
{
    makeFile(QStringLiteral("cover.jpg"));
    const QString a = makeFile(QStringLiteral("one/a.mp3"));
    const QString upper = makeFile(QStringLiteral("two/A.MP3"));
    const QString b = makeFile(QStringLiteral("two/b.mp3"));
    Settings::Write(Settings::SelectAll, QStringLiteral("False"));
    PlayListEditor* editor = openEditor();
    ASSERT_EQ(editor->ResultPaths().size(), 3);
    editor->FileList()->selectAll();
    editor->copyButton_Click();
    // "A.MP3" has the name of "a.mp3": refused, and it stays selected; the others are not.
    EXPECT_EQ(editor->Playlist().PlaylistPaths(), (QStringList {a, b}));
    ASSERT_EQ(editor->FileList()->SelectedRows().size(), 1);
    EXPECT_EQ(editor->ResultPaths().at(editor->FileList()->SelectedRows().at(0)), upper);
    EXPECT_FALSE(editor->copyButton()->isEnabled());

    editor->Check3()->setChecked(false);
    ASSERT_TRUE(searchEnded(editor));
    editor->FileList()->selectAll();
    editor->copyButton_Click();
    EXPECT_EQ(editor->Playlist().EntryCount(), 5);

    // Ticking the box again keeps the first entry of every name.
    editor->Check3()->setChecked(true);
    EXPECT_EQ(editor->Playlist().PlaylistPaths(), (QStringList {a, b}));
    EXPECT_EQ(editor->PlayList()->count(), 2);
    EXPECT_EQ(editor->Label12()->text(), QStringLiteral("2 record(s) included"));
}

TEST_F(EditorWindowTest, OnlyAShortenedResultShowsItsFullPathAsToolTip)
{
    const QString fits = makeFile(QStringLiteral("a.mp3"));
    const QString shortened
        = makeFile(QStringLiteral("A folder name far too long for the list/Another long folder name/b song.mp3"));
    PlayListEditor* editor = openEditor();
    editor->show();
    QCoreApplication::processEvents();
    QWidget* viewport = editor->FileList()->viewport();
    const auto restOn = [&](const QPoint& at) {
        QHelpEvent help(QEvent::ToolTip, at, viewport->mapToGlobal(at));
        QApplication::sendEvent(viewport, &help);
    };
    const auto rowCentre = [&](const QString& path) {
        const int row = int(editor->ResultPaths().indexOf(path));
        EXPECT_GE(row, 0) << path.toStdString();
        return editor->FileList()->rowRect(row).center();
    };
    ASSERT_NE(editor->FileList()->rowText(int(editor->ResultPaths().indexOf(shortened))), shortened);

    // A row shown whole, and the space below the last row: no tip.
    restOn(rowCentre(fits));
    EXPECT_FALSE(QToolTip::isVisible());
    restOn(QPoint(2, viewport->height() - 2));
    EXPECT_FALSE(QToolTip::isVisible());

    restOn(rowCentre(shortened));
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), shortened);

    // From there onto the row shown whole: the tip goes (after the tip's own short delay).
    restOn(rowCentre(fits));
    QElapsedTimer waited;
    waited.start();
    while (QToolTip::isVisible() && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_FALSE(QToolTip::isVisible());
}

// Results taken out by Delete take their rows and their paths with them, whichever rows were
// selected: each row left still shows the path beside it, fitted. A search on another file type
// empties the list and fills it anew, and one back on every type finds all that are left on disk.
TEST_F(EditorWindowTest, DeletedResultsAndNewSearchesKeepRowsAndPathsTogether)
{
    const QString deep = QStringLiteral("A folder name far too long for the list/Another long folder name/");
    QStringList songs;
    for (const char* name : {"a.mp3", "B \u00e9t\u00e9.mp3", "c.wav", "d.mid", "e.mp3", "f.wav"})
        songs << makeFile(QString::fromUtf8(name));
    for (const char* name : {"g.mp3", "h.wav"})
        songs << makeFile(deep + QString::fromLatin1(name));
    songs.sort(Qt::CaseInsensitive);
    Settings::Write(Settings::SelectAll, QStringLiteral("False"));
    PlayListEditor* editor = openEditor();
    editor->show();
    QCoreApplication::processEvents();
    EditorList* list = editor->FileList();
    const auto expectTogether = [&](const QStringList& expected) {
        ASSERT_EQ(editor->ResultPaths(), expected);
        ASSERT_EQ(list->count(), expected.size());
        for (int row = 0; row < list->count(); ++row)
            EXPECT_EQ(list->rowText(row), list->FittedPath(expected.at(row))) << "row " << row;
    };
    expectTogether(songs);
    ASSERT_NE(list->rowText(0), songs.first()) << "the deep folder's rows come first, shortened";

    struct Case {
        const char* what;
        QList<int> selected; // -1: every row
    };
    const Case cases[] = {
        {"the first and the last", {0, 7}},
        {"two side by side, one shown shortened", {0, 1}},
        {"none", {}},
        {"every row left", {-1}},
    };
    QStringList left = songs;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        list->clearSelection();
        for (const int row : c.selected) {
            if (row < 0)
                list->selectAll();
            else
                list->setRowSelected(row, true);
        }
        for (int row = list->count() - 1; row >= 0; --row) {
            if (list->isRowSelected(row))
                left.removeAt(row);
        }
        Q_EMIT list->KeyUp(46, 0);
        expectTogether(left);
    }

    const QStringList wavs = songs.filter(QStringLiteral(".wav"));
    editor->FileType()->setCurrentIndex(2);
    ASSERT_TRUE(searchEnded(editor));
    expectTogether(wavs);
    editor->FileType()->setCurrentIndex(0);
    ASSERT_TRUE(searchEnded(editor));
    expectTogether(songs);
}

// Both lists fit a row's path to their width when the row is painted or read, not as rows are
// added: each row still reads, and is painted, as the path fitted to the list's width less the
// margin, at every width the list is given, also back at the first one.
TEST_F(EditorWindowTest, RowsShowTheirPathsFittedToTheListAtEveryWidth)
{
    const QString deep = QStringLiteral("An artist with a long name/An album with an even longer name/");
    for (const char* name : {"a.mp3", "b, a song with a rather long title.mp3", "c.wav"})
        makeFile(deep + QString::fromLatin1(name));
    makeFile(QStringLiteral("short.mp3"));
    Settings::Write(Settings::SelectAll, QStringLiteral("True"));
    PlayListEditor* editor = openEditor();
    editor->copyButton_Click();
    editor->show();
    QCoreApplication::processEvents();
    const CommonRoutines::TextWidthMeasure measure = CommonRoutines::FontTextWidth(editor->font());

    for (EditorList* list : {editor->FileList(), editor->PlayList()}) {
        const QStringList paths
            = list == editor->FileList() ? editor->ResultPaths() : editor->Playlist().PlaylistPaths();
        ASSERT_EQ(list->count(), 4);
        const int first = list->width();
        for (const int width : {first, 120, 1000, first}) {
            SCOPED_TRACE(list->objectName().toStdString() + " " + std::to_string(width));
            list->resize(width, list->height());
            QCoreApplication::processEvents();
            const QImage painted = list->grab().toImage();
            const int room = int(platform::ui::PixelsToTwips(width)) - 300;
            QStringList fitted;
            for (const QString& path : paths)
                fitted << CommonRoutines::FitPathToWidthEx(measure, path, room, 2);
            for (int i = 0; i < list->count(); ++i) {
                EXPECT_EQ(list->rowText(i), fitted[i]);
                EXPECT_EQ(list->model()->index(i, 0).data().toString(), fitted[i]);
            }
            // The narrow list shortens every row and the wide one none, so both ways are seen.
            if (width == 120) {
                EXPECT_NE(fitted, paths);
            } else if (width == 1000) {
                EXPECT_EQ(fitted, paths);
            }
            // The rows given those texts to show paint the same picture.
            for (int i = 0; i < list->count(); ++i)
                list->showTextInstead(i, fitted[i]);
            EXPECT_EQ(list->grab().toImage(), painted);
            for (int i = 0; i < list->count(); ++i)
                list->showTextInstead(i, QString());
        }
    }
}

TEST_F(EditorWindowTest, InternalDragActsAsAdd)
{
    const QString a = makeFile(QStringLiteral("a.mp3"));
    Settings::Write(Settings::SelectAll, QStringLiteral("True"));
    PlayListEditor* editor = openEditor();
    QMimeData internal;
    internal.setData(EditorList::kInternalMime, QByteArrayLiteral("internal"));
    editor->PlayList_OLEDragDrop(&internal);
    EXPECT_EQ(editor->Playlist().PlaylistPaths(), QStringList {a});
    EXPECT_TRUE(editor->replaceButton()->isEnabled());
}

// Rows added in a batch reach the view when the batch ends, also when the view laid out the rows
// it had meanwhile: every row can then be scrolled to, found under the pointer and selected.
TEST_F(EditorWindowTest, RowsAddedInABatchAreAllInTheViewWhenItEnds)
{
    EditorList list;
    list.resize(300, 120);
    list.show();
    list.addPath(QStringLiteral("/music/first.mp3"));
    QCoreApplication::processEvents();
    constexpr int kRows = 200;
    {
        const EditorList::Batch batch(list);
        for (int i = 1; i < kRows; ++i) {
            list.addPath(QStringLiteral("/music/%1.mp3").arg(i, 3, 10, QLatin1Char('0')));
            // The event loop runs during the batch, as during a search's fill.
            if (i % 50 == 0)
                QCoreApplication::processEvents();
        }
    }
    QCoreApplication::processEvents();
    ASSERT_EQ(list.count(), kRows);
    const int last = kRows - 1;
    list.scrollToRow(last);
    QCoreApplication::processEvents();
    const QRect shown = list.rowRect(last);
    ASSERT_TRUE(shown.isValid());
    EXPECT_TRUE(list.viewport()->rect().contains(shown.center()));
    EXPECT_EQ(list.rowAt(shown.center()), last);
    EXPECT_EQ(list.rowText(last), QStringLiteral("/music/199.mp3"));
    list.selectAll();
    EXPECT_EQ(list.SelectedRows().size(), kRows);
    EXPECT_EQ(list.verticalScrollBar()->value(), list.verticalScrollBar()->maximum());
}

TEST_F(EditorWindowTest, RemoveTakesSelectedRowsAndMovesTheCurrentRow)
{
    QStringList paths;
    for (const char* name : {"1.mp3", "2.mp3", "3.mp3", "4.mp3", "5.mp3"})
        paths << makeFile(QString::fromLatin1(name));
    Settings::Write(Settings::SelectAll, QStringLiteral("True"));
    PlayListEditor* editor = openEditor();
    editor->copyButton_Click();
    ASSERT_EQ(editor->PlayList()->count(), 5);

    editor->PlayList()->clearSelection();
    editor->PlayList()->setRowSelected(1, true);
    editor->PlayList()->setRowSelected(3, true);
    answers = {MsgBoxEnhanced::IDYES};
    editor->removeButton_Click();
    EXPECT_EQ(editor->Playlist().PlaylistPaths(), (QStringList {paths[0], paths[2], paths[4]}));
    EXPECT_EQ(editor->PlayList()->currentRow(), 1);
    EXPECT_TRUE(editor->PlayList()->isRowSelected(1));

    // Yes with nothing selected removes nothing, and still counts as a change.
    editor->PlayList()->clearSelection();
    answers = {MsgBoxEnhanced::IDYES};
    editor->removeButton_Click();
    EXPECT_EQ(editor->Playlist().EntryCount(), 3);
    EXPECT_TRUE(editor->replaceButton()->isEnabled());

    // The arrows act on the current row; sorting switches them off.
    editor->PlayList()->setCurrentRow(0);
    editor->PlayList_Click();
    EXPECT_FALSE(editor->upButton()->isEnabled());
    EXPECT_TRUE(editor->downButton()->isEnabled());
    editor->downButton_Click();
    EXPECT_EQ(editor->Playlist().PlaylistPaths(), (QStringList {paths[2], paths[0], paths[4]}));
    EXPECT_EQ(editor->PlayList()->currentRow(), 1);
    editor->Check4()->setChecked(true);
    EXPECT_EQ(editor->Playlist().PlaylistPaths(), (QStringList {paths[0], paths[2], paths[4]}));
    EXPECT_FALSE(editor->upButton()->isEnabled());
    EXPECT_FALSE(editor->downButton()->isEnabled());

    // Clear asks with No as the default and empties the pane.
    messages.clear();
    answers = {MsgBoxEnhanced::IDYES};
    editor->clearButton_Click();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].flags, 292);
    EXPECT_EQ(messages[0].title, QStringLiteral("Remove All Playlist Files"));
    EXPECT_EQ(editor->Label12()->text(), QStringLiteral("0 records included"));
    EXPECT_FALSE(editor->removeButton()->isEnabled());
}

// A tree big enough that the walk lets events run many times before it ends.
void makeTree(EditorTest& test, int files, const QString& extension)
{
    test.makeFile(QStringLiteral("cover.jpg"));
    for (int i = 0; i < files; ++i)
        test.makeFile(QStringLiteral("d%1/f%2.%3").arg(i % 20).arg(i).arg(extension));
}

class EditorWalkTest : public EditorTest { };

TEST_F(EditorWalkTest, TypeChangeDuringWalkRunsOneSearchAfterIt)
{
    makeTree(*this, 400, QStringLiteral("mp3"));
    const QString wav = makeFile(QStringLiteral("only.wav"));
    PlayListEditor* editor = openEditor();
    ASSERT_EQ(editor->ResultPaths().size(), 401);

    int searchesStarted = 0;
    QTimer::singleShot(0, editor, [&] {
        ASSERT_TRUE(editor->Searching());
        editor->FileType()->setCurrentIndex(2);
        ++searchesStarted;
    });
    search(editor);
    EXPECT_EQ(searchesStarted, 1);
    EXPECT_FALSE(editor->Searching());
    EXPECT_EQ(editor->ResultPaths(), QStringList {wav});
    EXPECT_TRUE(editor->startButton()->isEnabled());
}

// What a search stopped in the middle of its walk lists: some but not all of the `whole` files,
// sorted, one row for each path, and counted; the search is over.
void expectStoppedSearchListed(PlayListEditor* editor, int whole)
{
    const QStringList found = editor->ResultPaths();
    EXPECT_GT(found.size(), 0);
    EXPECT_LT(found.size(), whole);
    QStringList sorted = found;
    EditorPlaylist::SortTexts(sorted);
    EXPECT_EQ(found, sorted);
    EXPECT_EQ(QSet<QString>(found.cbegin(), found.cend()).size(), found.size());
    ASSERT_EQ(editor->FileList()->count(), found.size());
    for (const int row : {0, int(found.size()) - 1})
        EXPECT_EQ(editor->FileList()->rowText(row), editor->FileList()->FittedPath(found.at(row)));
    EXPECT_EQ(editor->Count3()->text(), CommonRoutines::FormatFileCount(int(found.size())));
    EXPECT_FALSE(editor->Searching());
    EXPECT_TRUE(editor->startButton()->isEnabled());
}

// Stop in the middle of a walk: what was found until then is listed, sorted, one row for each
// path, and counted; the list is not what the earlier whole search found.
TEST_F(EditorWalkTest, StopMidWalkListsWhatWasFoundSortedAndCounted)
{
    constexpr int kFolders = 400;
    constexpr int kPerFolder = 50;
    makeFile(QStringLiteral("cover.jpg"));
    for (int folder = 0; folder < kFolders; ++folder) {
        const QString dir = musicDir() + QStringLiteral("/Artist %1/Album").arg(folder);
        ASSERT_TRUE(QDir().mkpath(dir));
        for (int i = 0; i < kPerFolder; ++i)
            ASSERT_TRUE(QFile(dir + QStringLiteral("/%1 Song.mp3").arg(i)).open(QIODevice::WriteOnly));
    }
    PlayListEditor* editor = openEditor();
    ASSERT_EQ(editor->ResultPaths().size(), kFolders * kPerFolder);

    // The walk is held as it begins its tenth album, nine albums' songs on; Stop is pressed
    // then, and the walk let go.
    std::atomic<bool> held = false;
    QSemaphore stopped;
    int albums = 0;
    CommonRoutines::SetFolderWalkHook([&](const QString& folder) {
        if (folder.endsWith(QStringLiteral("/Album/")) && ++albums == 10) {
            held = true;
            stopped.acquire();
        }
    });
    const auto unhook = qScopeGuard([] { CommonRoutines::SetFolderWalkHook({}); });
    editor->startButton_Click();
    ASSERT_TRUE(testsupport::waitUntil([&] { return held.load(); }));
    EXPECT_TRUE(editor->Searching());
    EXPECT_TRUE(editor->stopButton()->isEnabled());
    editor->stopButton_Click();
    stopped.release();
    ASSERT_TRUE(searchEnded(editor));
    expectStoppedSearchListed(editor, kFolders * kPerFolder);
}

// A close with changes pending stops the walk and asks whether to save them; the walk's end comes
// while a box of that close is open (the question, or the save's own). What it found waits for
// the answer: when the editor stays open it is listed and counted as a stopped search's results
// are; when the editor closes it goes with the window.
TEST_F(EditorWalkTest, AWalkEndingUnderTheClosesBoxIsListedWhenTheEditorStaysOpen)
{
    constexpr int kFolders = 20;
    constexpr int kPerFolder = 30;
    // A file of its own keeps the folder the editor's folder (one with subfolders only is not).
    makeFile(QStringLiteral("cover.jpg"));
    for (int folder = 0; folder < kFolders; ++folder) {
        for (int i = 0; i < kPerFolder; ++i)
            makeFile(QStringLiteral("d%1/f%2.mp3").arg(folder).arg(i));
    }
    const QString saveQuestion
        = QStringLiteral("Your playlist selections have changed.\r\nDo you wish to save the changes?");
    const QString nameRefused = QStringLiteral("A playlist name must be entered.");
    struct Case {
        const char* name;
        std::deque<int> answers;
        QString walkEndsUnder; // the prompt of the box under which the walk's end comes
        bool staysOpen;
    };
    const Case cases[] = {
        {"Cancel", {MsgBoxEnhanced::IDCANCEL}, saveQuestion, true},
        {"Yes, and the save refused for want of a name", {MsgBoxEnhanced::IDYES, MsgBoxEnhanced::IDOK}, nameRefused,
            true},
        {"No", {MsgBoxEnhanced::IDNO}, saveQuestion, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Settings::Write(Settings::SelectAll, QStringLiteral("True"));
        PlayListEditor* editor = openEditor();
        ASSERT_EQ(editor->ResultPaths().size(), kFolders * kPerFolder);
        editor->copyButton_Click();
        ASSERT_TRUE(editor->HasUnsavedChanges());

        // The walk is held as it begins its fourth folder.
        std::atomic<bool> held = false;
        QSemaphore letGo;
        std::atomic<int> folders = 0;
        CommonRoutines::SetFolderWalkHook([&](const QString&) {
            if (++folders == 4) {
                held = true;
                letGo.acquire();
            }
        });
        const auto unhook = qScopeGuard([&] {
            letGo.release();
            CommonRoutines::SetFolderWalkHook({});
        });
        editor->startButton_Click();
        ASSERT_TRUE(testsupport::waitUntil([&] { return held.load(); }));

        // Under the chosen box the walk is let go and its end is let reach the window, as the
        // box's own wait lets it.
        const QPointer<PlayListEditor> watched(editor);
        bool walkEndedUnderTheBox = false;
        MsgDefs::SetTestResponder([&](const QString& prompt, int flags, const QString& title) {
            if (prompt == c.walkEndsUnder && !walkEndedUnderTheBox) {
                letGo.release();
                walkEndedUnderTheBox = testsupport::waitUntil([&] { return !watched || !watched->WalkUnderWay(); });
            }
            return respond(prompt, flags, title);
        });
        const auto usualResponder = qScopeGuard([this] {
            MsgDefs::SetTestResponder([this](const QString& prompt, int flags, const QString& title) {
                return respond(prompt, flags, title);
            });
        });
        messages.clear();
        answers = c.answers;
        editor->close();
        EXPECT_TRUE(walkEndedUnderTheBox);
        EXPECT_TRUE(answers.empty());

        if (c.staysOpen) {
            ASSERT_EQ(PlayListEditor::existing(), editor);
            EXPECT_TRUE(editor->HasUnsavedChanges());
            expectStoppedSearchListed(editor, kFolders * kPerFolder);
            closeEditor();
        } else {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_TRUE(watched.isNull());
        }
        ASSERT_EQ(PlayListEditor::existing(), nullptr);
    }
}

TEST_F(EditorWalkTest, CloseDuringWalkEndsItSafely)
{
    makeTree(*this, 400, QStringLiteral("mp3"));
    PlayListEditor* editor = openEditor();
    QPointer<PlayListEditor> watch(editor);
    QTimer::singleShot(0, editor, [&] { editor->close(); });
    search(editor);
    EXPECT_EQ(PlayListEditor::existing(), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watch.isNull());
    EXPECT_EQ(Settings::Read(Settings::LastAudioFolder), musicDir());
}

TEST_F(EditorWindowTest, FilledEditorLooksAsReference)
{
    // A fixed folder name, so that the picture does not depend on the temporary folder.
    for (const char* name : {"Blue Train.mp3", "Kind of Blue.wav", "Night Walk.mid", "Sunrise.wma"})
        makeFile(QString::fromLatin1(name));
    Settings::Write(Settings::SelectAll, QStringLiteral("True"));
    PlayListEditor* editor = openEditor();
    editor->copyButton_Click();
    editor->PlaylistName()->lineEdit()->setText(QStringLiteral("Evening"));
    editor->PlaylistName_Change(QStringLiteral("Evening"));
    // Paths shown as the user would see them in a music folder.
    for (int i = 0; i < editor->PlayList()->count(); ++i) {
        const QString name = QFileInfo(editor->Playlist().PlaylistPaths().at(i)).fileName();
        editor->PlayList()->showTextInstead(i, QStringLiteral("/home/user/Music/") + name);
        editor->FileList()->showTextInstead(i, QStringLiteral("/home/user/Music/") + name);
    }
    editor->Folders()->hide();
    editor->findChild<QLabel*>(QStringLiteral("dName"))->setText(QStringLiteral("/home/user/Music "));
    editor->show();
    QCoreApplication::processEvents();
    testsupport::expectMatchesReference(editor, QStringLiteral("tests/editor"), QStringLiteral("editor-filled"));
}

} // namespace
} // namespace editortest

namespace editortest {
namespace {

class EditorFrameTest : public EditorTest { };

// A key pressed and released on `target`, as the user types it: the window acts on the release
// of a key pressed in it.
void typeKey(QWidget* target, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers);
    QApplication::sendEvent(target, &release);
}

TEST_F(EditorFrameTest, InsertEmptiesThePaneWithoutAskingAndTheCloseDoesNotAsk)
{
    PlayListEditor* editor = openEditor();
    editor->show();
    editor->FileName()->setFocus();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(makeFile(QStringLiteral("a.mp3")))});
    editor->PlayList_OLEDragDrop(&data);
    ASSERT_TRUE(editor->replaceButton()->isEnabled());
    messages.clear();
    typeKey(QApplication::focusWidget() ? QApplication::focusWidget() : editor, Qt::Key_Insert);
    EXPECT_EQ(editor->Playlist().EntryCount(), 0);
    EXPECT_EQ(editor->Label12()->text(), QStringLiteral("0 records included"));
    EXPECT_FALSE(editor->replaceButton()->isEnabled());
    editor->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(PlayListEditor::existing(), nullptr);
}

TEST_F(EditorFrameTest, DeleteKeyInThePlaylistRemovesOnceWhileElsewhereItRunsRemove)
{
    Settings::Write(Settings::SelectAll, QStringLiteral("True"));
    for (const char* name : {"1.mp3", "2.mp3", "3.mp3"})
        makeFile(QString::fromLatin1(name));
    PlayListEditor* editor = openEditor();
    editor->copyButton_Click();
    editor->show();
    QApplication::setActiveWindow(editor);
    editor->PlayList()->setFocus();
    editor->PlayList()->setCurrentRow(0);
    ASSERT_TRUE(editor->removeButton()->isEnabled());
    ASSERT_EQ(QApplication::focusWidget(), editor->PlayList());
    messages.clear();
    answers = {MsgBoxEnhanced::IDYES, MsgBoxEnhanced::IDYES};
    typeKey(editor->PlayList(), Qt::Key_Delete);
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_EQ(editor->Playlist().EntryCount(), 2);

    // In the name box the window's Delete runs Remove on the playlist's selection.
    editor->PlaylistName()->setFocus();
    messages.clear();
    answers = {MsgBoxEnhanced::IDYES};
    typeKey(QApplication::focusWidget(), Qt::Key_Delete);
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_EQ(editor->Playlist().EntryCount(), 1);
}

TEST_F(EditorFrameTest, HelpBalloonsFollowTheSetting)
{
    PlayListEditor* editor = openEditor();
    CommonRoutines::ShowPopupHelp = true;
    editor->Form_Activate();
    EXPECT_EQ(editor->BalloonOCX()->BalloonCount(), 20);
    CommonRoutines::ShowPopupHelp = false;
    editor->Form_Activate();
    EXPECT_EQ(editor->BalloonOCX()->BalloonCount(), 0);
}

TEST_F(EditorFrameTest, ColoursFollowTheTheme)
{
    OrvalenModule::ColorTheme = 2;
    PlayListEditor* editor = openEditor();
    const auto base = OrvalenModule::ThemeBaseColors[2];
    EXPECT_EQ(editor->Headings1()->BackColor(), CommonRoutines::AdjustColor(base, -100));
    EXPECT_EQ(editor->HelpButton()->BackColor(), base);
    EXPECT_EQ(editor->replaceButton()->BackColor(), OrvalenModule::ThemeButtonColors[2]);
    OrvalenModule::ColorTheme = 0;
    editor->ColorsChanged = true;
    QResizeEvent resized(editor->size(), editor->size());
    QApplication::sendEvent(editor, &resized);
    EXPECT_FALSE(editor->ColorsChanged);
    EXPECT_EQ(editor->Headings2()->BackColor(), CommonRoutines::AdjustColor(OrvalenModule::ThemeBaseColors[0], -100));
}

TEST_F(EditorFrameTest, CloseMakesTheEditedPlaylistCurrentAsItsOpenerAsked)
{
    struct Case {
        const char* name;
        bool calledFromAlarm;
        bool save;
        bool playerActive;
        bool alreadySelected;
        bool expectWritten;
        bool expectCurrent;
        bool expectPlayerOpened;
    };
    const Case cases[] = {
        {"from the player, saved", false, true, true, true, true, true, true},
        {"from the player, unsaved, player active", false, false, true, true, true, false, false},
        {"from the player, unsaved, player idle", false, false, false, true, true, true, true},
        {"from an alarm, saved, nothing selected", true, true, false, false, true, true, false},
        {"from an alarm, saved, one selected", true, true, false, true, false, false, false},
        {"from an alarm, unsaved", true, false, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto& db = DatabaseOperations::DbConnection;
        ASSERT_TRUE(db.execute(QStringLiteral("DELETE FROM ControlRecord")));
        ASSERT_TRUE(db.execute(QStringLiteral("DELETE FROM PlaylistHeader")));
        ASSERT_TRUE(db.execute(QStringLiteral("INSERT INTO PlaylistHeader (PlaylistName) VALUES ('Edited')")));
        const qint64 id = db.lastInsertId();
        ASSERT_TRUE(db.execute(QStringLiteral("INSERT INTO ControlRecord VALUES (?)"),
            {c.alreadySelected ? QVariant(id + 100) : QVariant(0)}));
        loadPlaylists();
        Settings::Write(Settings::AudioPlaylistSelected, QStringLiteral("7"));
        OrvalenModule::CurrentPlaylistID = 0;
        OrvalenModule::AudioPlayerActive = c.playerActive;
        bool opened = false;
        PlayListEditor::hooks().openAudioPlayer = [&] { opened = true; };

        PlayListEditor* editor = openEditor(id);
        editor->CalledFromAlarm = c.calledFromAlarm;
        if (c.save) {
            editor->PlaylistName_Change(QStringLiteral("Edited"));
            ASSERT_TRUE(editor->replaceButton_Click());
        }
        OrvalenModule::CurrentPlaylistID = 0;
        editor->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_EQ(PlayListEditor::existing(), nullptr);

        EXPECT_EQ(Settings::Read(Settings::AudioPlaylistSelected) == QString::number(id), c.expectWritten);
        EXPECT_EQ(sql(QStringLiteral("SELECT AudioPlaylistSelected FROM ControlRecord")) == QString::number(id),
            c.expectWritten);
        EXPECT_EQ(OrvalenModule::CurrentPlaylistID == id, c.expectCurrent);
        EXPECT_EQ(opened, c.expectPlayerOpened);
    }
    OrvalenModule::AudioPlayerActive = false;
}

} // namespace
} // namespace editortest
