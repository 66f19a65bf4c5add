#include "PlayListEditor.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QTreeView>
#include <QUrl>

#include <algorithm>

#include "CopyMessage.h"
#include "EditorList.h"
#include "PlaylistStorage.h"
#include "SearchCriteria.h"
#include "controls/chrome/Button.h"
#include "controls/chrome/Headings.h"
#include "controls/folders/FolderTree.h"
#include "library/CurrentPlaylist.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/Units.h"
#include "services/CommonPaths.h"
#include "services/CommonRoutines.h"
#include "services/FolderSearch.h"
#include "services/OrvalenModule.h"
#include "services/OutsideCommands.h"
#include "services/Settings.h"
#include "uiservices/ColorThemes.h"
#include "uiservices/CommonGeometry.h"
#include "uiservices/MsgBoxEnhanced.h"
#include "uiservices/StartupTables.h"
#include "uiservices/WindowServices.h"
#include "widgets/BalloonHelp.h"
#include "widgets/KeyPreview.h"
#include "widgets/PushButton.h"

namespace {

using platform::ui::TwipsToPixels;

// Message-box flag values.
constexpr int kOkOnly = 0;
constexpr int kCritical = 16;
constexpr int kYesNoQuestion = 36;
constexpr int kYesNoCancelQuestion = 35;
constexpr int kYesNoQuestionNoDefault = 292;
constexpr int kExclamation = 48;
constexpr int kOkCancelExclamation = 49;
constexpr int kOk = 1;
constexpr int kYes = 6;
constexpr int kNo = 7;
// The title of the search pane's messages: the pane's heading.
const QString kSearchTitle = QStringLiteral("File Search");

// A number of files as the messages write it: "32,767".
QString countText(int count)
{
    return QLocale(QLocale::English).toString(count);
}

// The window's client area and its panes, twips.
constexpr int kClientWidth = 9135;
constexpr int kClientHeight = 5805;
constexpr int kFrameTop = 45;
constexpr int kFrameHeight = 5700;
constexpr int kFrame1Left = 255;
constexpr int kFrame1Width = 4665;
constexpr int kFrame2Left = kFrame1Left + kFrame1Width;
constexpr int kFrame2Width = 4200;
// The heading bars inside their frames: inset 60 on both sides, 375 high.
constexpr int kHeadingInset = 60;
constexpr int kHeadingTop = 90;
constexpr int kHeadingHeight = 375;
// The window sits on the work area's bottom, this far above it.
constexpr int kAboveWorkAreaBottom = 30;
// Shown texts are fitted into the list's width less this much (its scroll bar and margins).
constexpr int kListTextMargin = 300;
constexpr int kFittedPrefix = 2;
constexpr int kFolderNamePrefix = 3;
// The labels before the search pane's controls: this font writes wider than the one the pane
// was drawn for, so they use the room up to the controls.
constexpr int kLabelWidth = 885;

// Above these numbers of selected results an addition shows the notice: comparing names costs
// more when duplicates are refused.
constexpr int kNoticeAboveWithDuplicateCheck = 750;
constexpr int kNoticeAboveWithoutDuplicateCheck = 2000;
constexpr int kNoticeAboveForDuplicateScan = 1000;
// The count lines are repainted at most this often while a long list fills: as often as the
// search's own count and folder lines.
constexpr int kCountRepaintMs = CommonRoutines::PacedFolderSearchView::kIntervalMs;

const QString kPlaceholderRow = QStringLiteral(" ");
const QString kSearchingRow = QString(26, QLatin1Char(' ')) + QStringLiteral("... Searching ...");

QPointer<PlayListEditor>& slot()
{
    static QPointer<PlayListEditor> editor;
    return editor;
}

QRect frameRect(int left, int top, int width, int height)
{
    return TwipsToPixels(QRect(left, top, width, height));
}

void place(QWidget* widget, int left, int top, int width, int height)
{
    widget->setGeometry(frameRect(left, top, width, height));
}

QLabel* makeLabel(QWidget* parent, const char* name, const QString& text, int left, int top, int width, int height)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    place(label, left, top, width, height);
    return label;
}

void setBackground(QWidget* widget, platform::ui::OleColor color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, platform::ui::ToQColor(color));
    palette.setColor(QPalette::Button, platform::ui::ToQColor(color));
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

// The ink of a label, check box or drop-down list standing on `back`: black, where it reads there.
void setInk(QWidget* widget, platform::ui::OleColor back)
{
    const QColor ink = platform::ui::ToQColor(platform::ui::ReadableOn(back, 0));
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, ink);
    palette.setColor(QPalette::ButtonText, ink);
    widget->setPalette(palette);
}

// Several balloons' texts are given in lines.
QString lines(std::initializer_list<const char*> parts)
{
    QStringList list;
    for (const char* part : parts)
        list << QString::fromUtf8(part);
    return list.join(QStringLiteral("\r\n"));
}

} // namespace

// The search's view of the window: its hidden list of raw results, its count label and its
// status line.
class PlayListEditor::SearchView : public CommonRoutines::PacedFolderSearchView {
public:
    explicit SearchView(PlayListEditor& editor)
        : m_editor(editor)
    {
    }

    // The walk fills a list of its own on its thread, handed over at its end.
    CommonRoutines::FoundPaths& HoldList() override { return m_unused; }
    void SetListRedraw(bool) override { }
    double ProgressWidth() const override { return platform::ui::PixelsToTwips(m_editor.m_picture2->width()); }
    QFont FormFont() const override { return m_editor.font(); }

protected:
    void SetCountText(const QString& caption) override { m_editor.m_count3->setText(caption); }
    void PaintCount() override { m_editor.m_count3->repaint(); }
    void SetProgressText(const QString& text) override { m_editor.m_picture2->setText(text); }
    void PaintProgress() override { m_editor.m_picture2->repaint(); }

private:
    PlayListEditor& m_editor;
    CommonRoutines::FoundPaths m_unused;
};

PlayListEditor* PlayListEditor::instance()
{
    if (!slot()) {
        slot() = new PlayListEditor;
        slot()->Form_Load();
    }
    return slot();
}

PlayListEditor* PlayListEditor::existing()
{
    return slot();
}

PlaylistEditorHooks& PlayListEditor::hooks()
{
    static PlaylistEditorHooks h;
    return h;
}

void PlayListEditor::Open(qint64 playlistToEdit, bool calledFromAlarm)
{
    if (CommonRoutines::ExitInProgress)
        return;
    OrvalenModule::PlaylistToEdit = playlistToEdit;
    QPointer<PlayListEditor> editor = instance();
    editor->show();
    editor->raise();
    editor->activateWindow();
    OutsideCommands::DoEvents();
    if (!editor)
        return;
    editor->CalledFromAlarm = calledFromAlarm;
    editor->setFocus();
}

QString PlayListEditor::PlaylistHelpText()
{
    static const QStringList paragraphs = {
        QStringLiteral(
            "One major advantage of the Orvalen program is the power and flexibility of its playlists.  Simply "
            "put, a playlist is a list of songs which can be played together as a group.  To achieve that end "
            "of organizing your music into useful lists, the playlist editor is divided into two separate "
            "parts:"),
        QStringLiteral(
            "The left portion of the editor is used to find those music files on your computer that you want "
            "to include in your playlist.  Searching for music files is accomplished by selecting a folder to "
            "search, a file type (e.g., MP3, WAV, MIDI, etc.), a file name or partial name (optional), then "
            "clicking on the \"Search\" button.  Any files found will be listed in the \"Results\" area "
            "below."),
        QStringLiteral(
            "Once you've found music files to be added to a playlist, highlight them and either click on the "
            "\"Add\" button or drag them to the playlist files' window on the right side of the display.  In "
            "addition, applicable files can be dragged to the right side of the display from any file "
            "manager display."),
        QStringLiteral("After files have been added to the playlist file list, you may have Orvalen prevent duplicate "
                       "files from being included in the list.  You also have the option to let Orvalen sort the files "
                       "alphabetically, or to arrange the play order manually by selecting individual files and then "
                       "moving them up or down in the list using the arrow buttons.  One final step is required before "
                       "saving your playlist, and that is to give the playlist a name.  This should be a unique name "
                       "that will meaningfully identify the playlist to you."),
        QStringLiteral("When playing from your playlist, additional options will become available that allow you to "
                       "select subsets of playlist songs that you can change as many times as desired.  In this way, "
                       "you aren't required to listen to every song on the playlist every time you open it for play."),
    };
    return paragraphs.join(QStringLiteral("\r\n\r\n"));
}

QString PlayListEditor::CountLine(int rows)
{
    return QLocale(QLocale::English).toString(rows) + QStringLiteral(" record(s) included");
}

PlayListEditor::PlayListEditor()
    : QWidget(nullptr)
{
    setObjectName(QStringLiteral("PlayListEditor"));
    setWindowTitle(kCaption);
    setAttribute(Qt::WA_DeleteOnClose, false);
    setFixedSize(TwipsToPixels(QSize(kClientWidth, kClientHeight)));
    // A row's path is judged by its width as the row draws it, letter pairs kerned: the sum of the
    // letters' own widths is wider by a pixel or more, which would shorten a path that fits while
    // a path of the same folder drawn no narrower stays whole. Only the rows in sight are fitted.
    m_textWidth = CommonRoutines::FontTextWidth(font());
    buildControls();
    m_fileList->setPathFitting(m_textWidth, kListTextMargin, kFittedPrefix);
    m_playList->setPathFitting(m_textWidth, kListTextMargin, kFittedPrefix);
    connectControls();
}

PlayListEditor::~PlayListEditor()
{
    if (m_copyMessage)
        delete m_copyMessage;
}

void PlayListEditor::buildControls()
{
    m_balloons = new BalloonHelp(this);

    m_frame1 = new QFrame(this);
    m_frame1->setObjectName(QStringLiteral("Frame1"));
    m_frame1->setFrameShape(QFrame::Box);
    place(m_frame1, kFrame1Left, kFrameTop, kFrame1Width, kFrameHeight);
    m_frame2 = new QFrame(this);
    m_frame2->setObjectName(QStringLiteral("Frame2"));
    m_frame2->setFrameShape(QFrame::Box);
    place(m_frame2, kFrame2Left, kFrameTop, kFrame2Width, kFrameHeight);

    m_headings1 = new Headings(m_frame1);
    m_headings1->setObjectName(QStringLiteral("Headings1"));
    m_headings1->setCaption(QStringLiteral("File Search"));
    place(m_headings1, kHeadingInset, kHeadingTop, kFrame1Width - 2 * kHeadingInset, kHeadingHeight);
    m_headings2 = new Headings(m_frame2);
    m_headings2->setObjectName(QStringLiteral("Headings2"));
    m_headings2->setCaption(QStringLiteral("Playlist"));
    place(m_headings2, kHeadingInset, kHeadingTop, kFrame2Width - 2 * kHeadingInset, kHeadingHeight);

    // The search pane.
    QWidget* f1 = m_frame1;
    makeLabel(f1, "Label7", QStringLiteral("File name:"), 60, 630, kLabelWidth, 255);
    m_fileName = new QLineEdit(f1);
    m_fileName->setObjectName(QStringLiteral("FileName"));
    place(m_fileName, 960, 615, 2505, 285);
    m_startButton = new PushButton(QStringLiteral("Searc&h"), f1);
    m_startButton->setObjectName(QStringLiteral("startButton"));
    place(m_startButton, 3660, 615, 855, 375);
    makeLabel(f1, "Label8", QStringLiteral("File type:"), 60, 1005, kLabelWidth, 255);
    m_fileType = new QComboBox(f1);
    m_fileType->setObjectName(QStringLiteral("FileType"));
    place(m_fileType, 960, 990, 2505, 315);
    m_stopButton = new PushButton(QStringLiteral("Sto&p"), f1);
    m_stopButton->setObjectName(QStringLiteral("stopButton"));
    m_stopButton->setEnabled(false);
    place(m_stopButton, 3660, 1050, 855, 375);
    makeLabel(f1, "Label1", QStringLiteral("Search in:"), 60, 1530, kLabelWidth, 255);
    m_folderTree = new FolderTree(f1);
    place(m_folderTree, 960, 1530, 3570, 1740);
    // The tree hands its focus to the file-name box, which lies before it: reached with Tab, it
    // would send the focus back round and no control after it could be reached with the keyboard.
    m_folderTree->view()->setFocusPolicy(Qt::ClickFocus);
    makeLabel(f1, "Label2", QStringLiteral("Search"), 60, 2190, kLabelWidth, 195);
    makeLabel(f1, "Label3", QStringLiteral("subfolders"), 60, 2370, kLabelWidth, 195);
    m_check1 = new QCheckBox(f1);
    m_check1->setObjectName(QStringLiteral("Check1"));
    place(m_check1, 390, 2580, 195, 195);
    m_dName = makeLabel(f1, "dName", QString(), 960, 3345, 3570, 255);
    m_dName->setFrameShape(QFrame::Panel);
    m_dName->setFrameShadow(QFrame::Sunken);
    m_dName->setTextFormat(Qt::PlainText);
    // The line only shows the folder: a click on it takes the focus, so that keys typed after
    // it change nothing rather than land in the field that had the focus.
    m_dName->setFocusPolicy(Qt::ClickFocus);
    makeLabel(f1, "Label5", QStringLiteral("Results:"), 60, 3840, kLabelWidth, 255);
    m_fileList = new EditorList(f1);
    m_fileList->setObjectName(QStringLiteral("FileList"));
    m_fileList->setDragSource(true);
    place(m_fileList, 960, 3840, 3570, 1425);
    makeLabel(f1, "Label9", QStringLiteral("Select All"), 60, 4140, kLabelWidth, 195);
    m_check2 = new QCheckBox(f1);
    m_check2->setObjectName(QStringLiteral("Check2"));
    place(m_check2, 390, 4350, 195, 195);
    makeLabel(f1, "Label4", QStringLiteral("Files"), 60, 4635, kLabelWidth, 195);
    makeLabel(f1, "Label6", QStringLiteral("found"), 60, 4815, kLabelWidth, 195);
    m_count3 = makeLabel(f1, "Count3", QStringLiteral("0 "), 120, 5025, 735, 210);
    m_count3->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_count3->setFrameShape(QFrame::Panel);
    m_count3->setFrameShadow(QFrame::Sunken);
    m_picture2 = makeLabel(f1, "Picture2", QString(), 45, 5400, 4575, 255);
    m_picture2->setTextFormat(Qt::PlainText);

    // The playlist pane.
    QWidget* f2 = m_frame2;
    makeLabel(f2, "Label11", QStringLiteral("Playlist name:"), 15, 645, 1170, 255);
    m_playlistName = new QComboBox(f2);
    m_playlistName->setObjectName(QStringLiteral("PlaylistName"));
    m_playlistName->setEditable(true);
    m_playlistName->setInsertPolicy(QComboBox::NoInsert);
    place(m_playlistName, 1185, 615, 2880, 315);
    m_check5 = new QCheckBox(QStringLiteral("Set playlist as \"current\"?"), f2);
    m_check5->setObjectName(QStringLiteral("Check5"));
    place(m_check5, 1185, 960, 2880, 255);
    m_check5->setEnabled(false);
    m_check5->hide();
    m_deleteButton = new QPushButton(QStringLiteral("&Delete"), f2);
    m_deleteButton->setObjectName(QStringLiteral("deleteButton"));
    place(m_deleteButton, 3450, 960, 615, 255);
    m_deleteButton->setEnabled(false);
    m_deleteButton->hide();
    makeLabel(f2, "Label10", QStringLiteral("Playlist file list:"), 120, 1200, 2400, 255);
    m_playList = new EditorList(f2);
    m_playList->setObjectName(QStringLiteral("PlayList"));
    m_playList->setDropTarget(true);
    place(m_playList, 495, 1440, 3570, 2985);
    m_upButton = new QToolButton(f2);
    m_upButton->setObjectName(QStringLiteral("upButton"));
    m_upButton->setArrowType(Qt::UpArrow);
    place(m_upButton, 120, 2235, 330, 510);
    m_downButton = new QToolButton(f2);
    m_downButton->setObjectName(QStringLiteral("downButton"));
    m_downButton->setArrowType(Qt::DownArrow);
    place(m_downButton, 120, 3135, 330, 510);
    m_upButton->setEnabled(false);
    m_downButton->setEnabled(false);
    m_label12 = makeLabel(f2, "Label12", QStringLiteral("0 records included"), 555, 4440, 3450, 195);
    m_label12->setAlignment(Qt::AlignCenter);
    m_copyButton = new PushButton(QStringLiteral("&Add"), f2);
    m_copyButton->setObjectName(QStringLiteral("copyButton"));
    place(m_copyButton, 510, 4650, 855, 375);
    m_removeButton = new PushButton(QStringLiteral("&Remove"), f2);
    m_removeButton->setObjectName(QStringLiteral("removeButton"));
    place(m_removeButton, 1410, 4650, 855, 375);
    m_clearButton = new PushButton(QStringLiteral("&Clear"), f2);
    m_clearButton->setObjectName(QStringLiteral("clearButton"));
    place(m_clearButton, 2310, 4650, 855, 375);
    m_replaceButton = new PushButton(QStringLiteral("&Save"), f2);
    m_replaceButton->setObjectName(QStringLiteral("replaceButton"));
    place(m_replaceButton, 3210, 4650, 855, 375);
    for (PushButton* b : {m_copyButton, m_removeButton, m_clearButton, m_replaceButton})
        b->setEnabled(false);
    m_check3 = new QCheckBox(QStringLiteral("Prevent duplicate entries?"), f2);
    m_check3->setObjectName(QStringLiteral("Check3"));
    place(m_check3, 1230, 5145, 2850, 195);
    m_check4 = new QCheckBox(QStringLiteral("Sort alphabetically?"), f2);
    m_check4->setObjectName(QStringLiteral("Check4"));
    place(m_check4, 1230, 5340, 2850, 195);

    m_helpButton = new Button(this);
    m_helpButton->setObjectName(QStringLiteral("HelpButton"));
    m_helpButton->setCaption(QStringLiteral("?"));
    m_helpButton->setToolTip(QStringLiteral("View Help"));
    // A pixel in from the window's edge, as in the options window: at the edge itself the round
    // button's rim stands against the window's border and looks cut off.
    place(m_helpButton, 15, 5535, 255, 255);

    m_menuFile = new QMenu(this);
    m_menuFile->setObjectName(QStringLiteral("MenuFile"));
    m_mnuCopy = m_menuFile->addAction(QStringLiteral("Add"));
    m_mnuCopy->setObjectName(QStringLiteral("mnuCopy"));
    m_mnuDelete = m_menuFile->addAction(QStringLiteral("Delete"));
    m_mnuDelete->setObjectName(QStringLiteral("mnuDelete"));

    // The window sees every key release before the control with the focus.
    installEventFilter(this);
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);
}

void PlayListEditor::connectControls()
{
    // The search pane.
    connect(m_startButton, &PushButton::Click, this, &PlayListEditor::startButton_Click);
    connect(m_stopButton, &PushButton::Click, this, &PlayListEditor::stopButton_Click);
    connect(m_fileType, &QComboBox::currentIndexChanged, this, [this] { FileType_Click(); });
    connect(m_folderTree, &FolderTree::Initialized, this, [this] {
        m_folderTree->setPath(m_searchFolder);
        m_dName->setText(CommonRoutines::FitPathToWidth(font(), m_searchFolder + QLatin1Char(' '),
            int(platform::ui::PixelsToTwips(m_dName->width())), kFolderNamePrefix));
    });
    connect(m_folderTree, &FolderTree::PathChange, this, [this] { FolderTree_PathChange(); });
    connect(m_folderTree, &FolderTree::PathGone, this, [this] { FolderTree_PathGone(); });
    connect(m_folderTree, &FolderTree::GotFocus, this, [this] { m_fileName->setFocus(); });
    connect(m_fileName, &QLineEdit::textEdited, this, [this](const QString& text) {
        // Typed keys and pastes alike: a pattern holds no extension and no separator.
        const QString kept = SearchCriteria::WithoutRefusedCharacters(text);
        if (kept != text) {
            const int cursor = m_fileName->cursorPosition() - int(text.size() - kept.size());
            m_fileName->setText(kept);
            m_fileName->setCursorPosition(std::max(0, cursor));
        }
    });
    connect(m_check1, &QCheckBox::toggled, this, [](bool on) {
        Settings::Write(Settings::SearchSubfolders, on ? QStringLiteral("True") : QStringLiteral("False"));
    });
    connect(m_check2, &QCheckBox::toggled, this, &PlayListEditor::Check2_Click);
    connect(m_fileList, &EditorList::rowClicked, this, [this] {
        if (!QApplication::overrideCursor())
            m_copyButton->setEnabled(true);
    });
    connect(m_fileList, &EditorList::rowDoubleClicked, this, [this](int row) {
        m_entriesAdded = false;
        m_fullReported = false;
        if (AddSearchResult(row))
            RebuildPlaylistList();
    });
    connect(m_fileList, &EditorList::RightMouseDown, this, [this](const QPoint& at) {
        if (const int row = m_fileList->rowAt(at); row >= 0) {
            m_fileList->setCurrentRow(row, QItemSelectionModel::NoUpdate);
            m_fileList->setRowSelected(row, true);
        }
        m_mnuDelete->setEnabled(m_fileList->count() > 0 && m_fileList->currentRow() >= 0);
        m_mnuCopy->setEnabled(true);
        m_menuSource = QStringLiteral("F");
        m_menuFile->popup(m_fileList->viewport()->mapToGlobal(at));
    });
    connect(m_fileList, &EditorList::KeyUp, this,
        [this](int key, int shift) { listKeyUp(m_fileList, QStringLiteral("F"), key, shift); });

    // The playlist pane.
    connect(m_playlistName, &QComboBox::activated, this, [this] { PlaylistName_Click(); });
    connect(m_playlistName->lineEdit(), &QLineEdit::textEdited, this, [this](const QString& text) {
        QString kept = text;
        if (kept.contains(QLatin1Char('"'))) {
            QApplication::beep();
            kept.remove(QLatin1Char('"'));
            m_playlistName->lineEdit()->setText(kept);
        }
        PlaylistName_Change(kept);
    });
    connect(m_playList, &EditorList::Dropped, this, &PlayListEditor::PlayList_OLEDragDrop);
    connect(m_playList, &EditorList::rowSelectionChanged, this, &PlayListEditor::PlayList_Click);
    connect(m_playList, &EditorList::RightMouseDown, this, [this](const QPoint& at) {
        m_playList->clearSelection();
        if (const int row = m_playList->rowAt(at); row >= 0) {
            m_playList->setCurrentRow(row, QItemSelectionModel::NoUpdate);
            m_playList->setRowSelected(row, true);
        }
        if (m_playList->count() > 0 && m_playList->currentRow() >= 0) {
            m_mnuDelete->setEnabled(true);
            m_mnuCopy->setEnabled(false);
            m_menuSource = QStringLiteral("P");
            m_menuFile->popup(m_playList->viewport()->mapToGlobal(at));
        }
    });
    connect(m_playList, &EditorList::KeyUp, this,
        [this](int key, int shift) { listKeyUp(m_playList, QStringLiteral("P"), key, shift); });
    connect(m_copyButton, &PushButton::Click, this, &PlayListEditor::copyButton_Click);
    connect(m_removeButton, &PushButton::Click, this, &PlayListEditor::removeButton_Click);
    connect(m_clearButton, &PushButton::Click, this, &PlayListEditor::clearButton_Click);
    connect(m_replaceButton, &PushButton::Click, this, [this] { replaceButton_Click(); });
    connect(m_deleteButton, &QPushButton::clicked, this, &PlayListEditor::deleteButton_Click);
    connect(m_upButton, &QToolButton::clicked, this, &PlayListEditor::upButton_Click);
    connect(m_downButton, &QToolButton::clicked, this, &PlayListEditor::downButton_Click);
    connect(m_check3, &QCheckBox::toggled, this, &PlayListEditor::Check3_Click);
    connect(m_check4, &QCheckBox::toggled, this, &PlayListEditor::Check4_Click);
    connect(m_mnuCopy, &QAction::triggered, this, &PlayListEditor::mnuCopy_Click);
    connect(m_mnuDelete, &QAction::triggered, this, &PlayListEditor::mnuDelete_Click);
    connect(m_helpButton, &Button::Click, this, &PlayListEditor::HelpButton_Click);

    // The arrow keys on the push buttons walk the tab order.
    for (PushButton* b : {m_startButton, m_stopButton, m_copyButton, m_removeButton, m_clearButton, m_replaceButton}) {
        connect(b, &PushButton::KeyDown, this, [](int key, int) { CommonRoutines::TabToNextControl(key); });
    }
}

void PlayListEditor::listKeyUp(EditorList* list, const QString& source, int keyCode, int shift)
{
    if (list->count() == 0)
        return;
    if (keyCode == 46) {
        m_menuSource = source;
        mnuDelete_Click();
    } else if (keyCode == 65 && shift == 2) {
        list->selectAll();
    }
}

void PlayListEditor::PlaceWindow()
{
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect work = screen->availableGeometry();
    // The whole frame, the window manager's caption and borders too, ends 30 twips above the
    // work area's bottom. A window not yet shown has no frame to measure.
    const int frameHeight = frameGeometry().height();
    m_placeWhenFramed = frameHeight <= height();
    move(work.left(), work.top() + work.height() - frameHeight - TwipsToPixels(kAboveWorkAreaBottom));
}

void PlayListEditor::Form_Load()
{
    setBusy(true);
    PlaceWindow();
    CommonRoutines::PlaylistEditorWait = true;
    m_editedPlaylistId = OrvalenModule::PlaylistToEdit;
    m_loadedNameIndex = -1;
    m_typedName.clear();
    ChangeColors();

    m_formLoading = true;
    m_fileType->addItems(SearchCriteria::FileTypeNames());
    m_fileType->setCurrentIndex(0);

    const QString lastFolder = Settings::Read(Settings::LastAudioFolder, OrvalenModule::MyMusicFolder);
    m_searchFolder = SearchCriteria::UsableSearchFolder(lastFolder);

    m_check1->setChecked(Settings::IsOn(Settings::Read(Settings::SearchSubfolders)));
    m_check2->setChecked(Settings::IsOn(Settings::Read(Settings::SelectAll)));
    m_check3->setChecked(true);
    m_check4->setChecked(false);

    if (m_editedPlaylistId != 0) {
        m_deleteButton->setEnabled(true);
        m_deleteButton->show();
    } else {
        m_check5->setEnabled(true);
        m_check5->show();
    }
    m_firstActivation = true;
    m_searchRefresh = false;
    m_playlistSaved = false;
    m_playlist.Reset();
    setBusy(false);
    if (CommonRoutines::ExitInProgress)
        QTimer::singleShot(0, this, [this] { Unload(); });
}

void PlayListEditor::Form_Activate()
{
    if (m_unloaded)
        return;
    OrvalenModule::PlaylistEditorOpen = true;
    if (m_firstActivation) {
        m_firstActivation = false;
        LoadPlaylistNames();
        m_firstSearch = true;
        startButton_Click();
        // A search that did not start leaves the rest to be done now.
        if (!m_searching && m_firstSearch)
            finishFirstActivation();
        if (m_unloaded)
            return;
    }
    if (CommonRoutines::ShowPopupHelp != m_helpBalloonState) {
        if (CommonRoutines::ShowPopupHelp)
            SetHelpTexts();
        else
            m_balloons->ClearBalloons();
        m_helpBalloonState = CommonRoutines::ShowPopupHelp;
    }
    if (CommonRoutines::ExitInProgress)
        QTimer::singleShot(0, this, [this] { Unload(); });
}

void PlayListEditor::finishFirstActivation()
{
    m_firstSearch = false;
    if (m_unloaded)
        return;
    if (m_editedPlaylistId == 0)
        m_playlistName->setFocus();
    m_formLoading = false;
}

void PlayListEditor::ChangeColors()
{
    ColorsChanged = false;
    const int theme = std::clamp(OrvalenModule::ColorTheme, 0, OrvalenModule::kThemeCount - 1);
    const OleColor base = OrvalenModule::ThemeBaseColors[size_t(theme)];
    const OleColor button = OrvalenModule::ThemeButtonColors[size_t(theme)];
    const OleColor frame = CommonRoutines::AdjustColor(base, -50);
    const OleColor heading = CommonRoutines::AdjustColor(base, -100);

    setBackground(this, base);
    setBackground(m_picture2, base);
    m_helpButton->setBackColor(base);
    // The headings' bar is darker than the window by 100 in each colour: on the darker themes
    // their button-text ink would no longer read on it.
    const OleColor headingText = platform::ui::ReadableOn(heading, Headings::kDefaultForeColor);
    for (Headings* h : {m_headings1, m_headings2}) {
        h->setBackColor(heading);
        h->setForeColor(headingText);
    }
    for (QWidget* w : std::initializer_list<QWidget*> {m_frame1, m_frame2, m_check3, m_check4, m_check5})
        setBackground(w, frame);
    // The panes' labels, check boxes and file-type list keep their black, unless a dark colour
    // of the user's own theme leaves it unreadable (the tree and the lists have their own ground).
    for (QFrame* pane : {m_frame1, m_frame2}) {
        for (QWidget* w : pane->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (qobject_cast<QLabel*>(w) || qobject_cast<QCheckBox*>(w) || w == m_fileType)
                setInk(w, frame);
        }
    }
    setInk(m_picture2, base);
    for (QWidget* w : std::initializer_list<QWidget*> {m_deleteButton, m_upButton, m_downButton})
        setBackground(w, button);
    for (PushButton* b : {m_startButton, m_stopButton, m_copyButton, m_removeButton, m_clearButton, m_replaceButton})
        b->setBackColor(button);
}

void PlayListEditor::SetHelpTexts()
{
    struct Balloon {
        QWidget* control;
        const char* title;
        QString text;
    };
    const Balloon balloons[] = {
        {m_fileName, "File Name",
            lines({"Enter a file name (or a partial name) for searching.",
                "You may enter the wildcard character (*), but do", "not enter the file extension."})},
        {m_fileType, "File Type", lines({"Select the type of audio file(s) for", "which the program should search"})},
        {m_startButton, "Search", QStringLiteral("Click here to start a search")},
        {m_stopButton, "Search", QStringLiteral("Click here to stop a running search")},
        {m_folderTree, "Search In", lines({"Select the drive and folder you", "wish to search for new files."})},
        {m_check1, "Search Subfolders",
            lines({"Check this option to search in all", "subfolders of the selected folder"})},
        {m_fileList, "Search Results",
            lines({"Displays the results of a search.", "Files can be copied from the search list to the playlist by",
                "(1) selecting a file(s) and clicking on the copy button,",
                "(2) selecting a file(s), right-clicking on the file(s), and",
                "      selecting the copy option in the pop-up window, or",
                "(3) dragging a single file to the playlist."})},
        {m_check2, "Select All Files",
            lines({"Check this option to automatically", "select all files found in a search"})},
        {m_count3, "Files Found", QStringLiteral("Displays the number of files found in a search")},
        {m_picture2, "Search Status", QStringLiteral("Displays the current action of a file search")},
        {m_playlistName, "Playlist Name", lines({"Enter a unique name to", "identify this playlist"})},
        {m_playList, "Playlist File List",
            lines({"Displays files selected for your playlist.  New files can be added",
                "to this list by either dragging/copying files from the search list, or",
                "by dragging files from file manager (or a similar search display).",
                "Files can be deleted from the playlist by",
                "(1) selecting a file(s) and clicking on the delete button or",
                "(2) selecting a file(s), right-clicking on the file(s), and selecting the",
                "      delete option in the pop-up window."})},
        {m_upButton, "Up Arrow", lines({"Click here to move a playlist", "file further up in the list"})},
        {m_downButton, "Down Arrow", lines({"Click here to move a playlist", "file further down in the list"})},
        {m_check3, "Prevent Duplicate Entries?",
            lines(
                {"Check this option to not allow a file to be added", "to the playlist more than once (note: selecting",
                    "this option may significantly increase the time", "required to add large numbers of files)"})},
        {m_copyButton, "Add",
            lines({"Click here to create shortcuts", "from your selected audio files", "onto the playlist"})},
        {m_removeButton, "Delete", lines({"Click here to remove a", "selected file shortcut(s)", "from the playlist"})},
        {m_clearButton, "Clear", lines({"Click here to remove all file", "shortcuts from the playlist"})},
        {m_replaceButton, "Save", lines({"Click here to permanently", "save the playlist"})},
        {m_check4, "Sort Alphabetically?", lines({"Check this option to keep the", "files in alphabetical order"})},
    };
    for (const Balloon& b : balloons) {
        m_balloons->AddInfoBalloon(b.control, QString::fromUtf8(b.title), b.text);
    }
}

int PlayListEditor::showMessage(const QString& prompt, int flags, const QString& title)
{
    return OrvalenModule::ShowFormMessage(this, prompt, flags, title);
}

void PlayListEditor::setBusy(bool busy)
{
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else if (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}

// ---------------------------------------------------------------------------------------------
// The playlist's storage.

int PlayListEditor::fillNameList()
{
    // Each entry carries its playlist's id, so that a pick never depends on the entry's place.
    m_playlistName->clear();
    int edited = -1;
    for (int i = 1; i <= OrvalenModule::PlaylistCount && i < OrvalenModule::PlaylistNames.size(); ++i) {
        const qint64 id = i < OrvalenModule::PlaylistIDs.size() ? OrvalenModule::PlaylistIDs.at(i) : 0;
        m_playlistName->addItem(OrvalenModule::PlaylistNames.at(i).trimmed(), id);
        if (id == m_editedPlaylistId && edited < 0)
            edited = i - 1;
    }
    m_playlistName->addItem(kAddNewEntry, qint64(0));
    return edited;
}

void PlayListEditor::LoadPlaylistNames()
{
    const QSignalBlocker blocker(m_playlistName);
    const int select = std::max(0, fillNameList());
    m_replaceButton->setEnabled(false);
    if (m_editedPlaylistId >= 1) {
        m_playlistName->setCurrentIndex(select);
        PlaylistName_Click();
    } else {
        m_playlistName->setCurrentIndex(-1);
        m_playlistName->setEditText(QString());
    }
}

void PlayListEditor::PlaylistsChanged()
{
    if (m_suppressNameClick || m_unloaded)
        return;
    // Everything the user sees stays: the text in the box, the playlist edited and whether it
    // has unsaved changes; only the list of names under it follows the data file.
    const QString shown = m_playlistName->currentText();
    const bool pending = m_replaceButton->isEnabled();
    const QSignalBlocker blocker(m_playlistName);
    const int select = m_editedPlaylistId != 0 ? fillNameList() : -1;
    m_playlistName->setCurrentIndex(select);
    m_playlistName->setEditText(shown);
    if (select >= 0)
        m_loadedNameIndex = select;
    m_replaceButton->setEnabled(pending);
}

void PlayListEditor::PlaylistName_Change(const QString& text)
{
    m_replaceButton->setEnabled(true);
    m_typedName = text;
}

void PlayListEditor::emptyPane()
{
    m_playList->clear();
    m_label12->setText(QStringLiteral("0 records included"));
    m_label12->repaint();
    m_playlist.ClearEntries();
}

void PlayListEditor::PlaylistName_Click()
{
    if (m_suppressNameClick)
        return;
    const int picked = m_playlistName->currentIndex();
    const qint64 pickedId = picked >= 0 ? m_playlistName->itemData(picked).toLongLong() : 0;
    const bool pickedNew = picked >= 0 && m_playlistName->itemText(picked) == kAddNewEntry && pickedId == 0;
    if (m_replaceButton->isEnabled()) {
        const int answer = showMessage(QStringLiteral("Your playlist selections have changed.\r\nDo you wish to save "
                                                      "the changes?"),
            kYesNoQuestion, kEditTitle);
        if (answer == kYes)
            Save();
    }
    // A save refills the box: the pick is found again by its playlist, not by its place.
    int position = -1;
    for (int i = 0; i < m_playlistName->count(); ++i) {
        const qint64 id = m_playlistName->itemData(i).toLongLong();
        if ((pickedNew && id == 0) || (!pickedNew && id == pickedId && id != 0)) {
            position = i;
            break;
        }
    }
    {
        const QSignalBlocker blocker(m_playlistName);
        m_playlistName->setCurrentIndex(position);
    }

    if (pickedNew || position < 0) {
        m_playlist.SetSelectedPaths({});
        NewPlaylist();
    } else {
        m_editedPlaylistId = pickedId;
        emptyPane();
        m_playlist.SetSelectedPaths({});
        if (const auto header = PlaylistStorage::ReadHeader(m_editedPlaylistId)) {
            m_check3->setChecked(header->preventDuplicates);
            m_check4->setChecked(header->sortAlphabetically);
            m_clearButton->setEnabled(true);
        }
        const PlaylistStorage::Rows rows = PlaylistStorage::ReadRows(m_editedPlaylistId);
        for (const QString& path : rows.paths) {
            if (m_playlist.Append(path, false) != EditorPlaylist::Appended::Added)
                break;
            appendPlaylistRow(path);
        }
        refreshCountLine(true);
        m_playlist.SetSelectedPaths(rows.selectedPaths);
        m_loadedNameIndex = m_playlistName->currentIndex();
        m_typedName = m_playlistName->currentText();
        // A longer playlist (from an older data file or another program) keeps its further rows
        // until the user agrees to a save that drops them.
        m_storedEntryCount = int(rows.paths.size());
        if (m_storedEntryCount > EditorPlaylist::kMaxEntries)
            showMessage(QStringLiteral("This playlist holds %1 files.\r\nThe editor shows the first %2 of them.")
                            .arg(countText(m_storedEntryCount), countText(EditorPlaylist::kMaxEntries)),
                kOkOnly | kExclamation, kEditTitle);
    }

    {
        const QSignalBlocker blocker(m_playList);
        m_playList->setCurrentRow(-1, QItemSelectionModel::Clear);
    }
    m_upButton->setEnabled(false);
    m_downButton->setEnabled(false);
    m_removeButton->setEnabled(false);
    m_replaceButton->setEnabled(false);
    const bool stored = m_editedPlaylistId != 0;
    m_check5->setEnabled(!stored);
    m_check5->setVisible(!stored);
    m_deleteButton->setEnabled(stored);
    m_deleteButton->setVisible(stored);
}

void PlayListEditor::NewPlaylist()
{
    m_playList->clear();
    m_label12->setText(QStringLiteral("0 records included"));
    m_label12->repaint();
    m_playlist.Reset();
    m_editedPlaylistId = 0;
    m_storedEntryCount = 0;
    m_typedName.clear();
    {
        const QSignalBlocker blocker(m_playlistName);
        m_playlistName->setCurrentIndex(-1);
        m_playlistName->setEditText(QString());
    }
    m_playlistName->setFocus();
    m_replaceButton->setEnabled(false);
}

bool PlayListEditor::replaceButton_Click()
{
    return Save() == SaveOutcome::Saved;
}

PlayListEditor::SaveOutcome PlayListEditor::Save()
{
    // A name of blanks only would be stored empty, and the playlist lists leave such a name out.
    if (m_typedName.trimmed().isEmpty()) {
        showMessage(QStringLiteral("A playlist name must be entered."), kOkOnly, kEditTitle);
        {
            const QSignalBlocker blocker(m_playlistName);
            m_playlistName->setCurrentIndex(m_loadedNameIndex);
        }
        m_playlistName->setFocus();
        return SaveOutcome::Failed;
    }
    if (m_playlist.EntryCount() == 0) {
        const int answer = showMessage(QStringLiteral("Warning: No files have been added to your playlist.\r\nDo you "
                                                      "wish to save the list anyway?"),
            kYesNoQuestion, kEditTitle);
        if (answer != kYes)
            return SaveOutcome::Declined;
    }
    if (m_storedEntryCount > EditorPlaylist::kMaxEntries) {
        const int answer = showMessage(
            QStringLiteral("Warning: This playlist holds %1 files, of which the editor shows the first %2.\r\nSaving "
                           "it removes the other %3 files from the playlist.")
                .arg(countText(m_storedEntryCount), countText(EditorPlaylist::kMaxEntries),
                    countText(m_storedEntryCount - EditorPlaylist::kMaxEntries)),
            kOkCancelExclamation, kEditTitle);
        if (answer != kOk)
            return SaveOutcome::Cancelled;
    }

    PlaylistStorage::SaveRequest request;
    request.playlistId = m_editedPlaylistId;
    request.name = m_typedName;
    request.preventDuplicates = m_check3->isChecked();
    request.sortAlphabetically = m_check4->isChecked();
    request.paths = m_playlist.PlaylistPaths();
    request.wasSelected = [this](const QString& path) { return m_playlist.WasSelected(path); };
    const PlaylistStorage::SaveResult result = PlaylistStorage::Save(request);
    if (!result.ok) {
        showMessage(QStringLiteral("The playlist could not be saved; nothing was changed.\r\n") + result.error,
            kCritical, kEditTitle);
        m_replaceButton->setEnabled(true);
        return SaveOutcome::Failed;
    }
    m_editedPlaylistId = result.playlistId;
    m_storedEntryCount = m_playlist.EntryCount();

    if (m_check5->isEnabled() && m_check5->isChecked())
        OrvalenModule::SetSelectedAudioPlaylist(m_editedPlaylistId);
    OrvalenModule::LoadedPlaylistID = 0;
    m_playlistSaved = true;
    hooks().playlistSaved(m_editedPlaylistId);

    m_suppressNameClick = true;
    if (OrvalenModule::LoadPlaylistsHook)
        OrvalenModule::LoadPlaylistsHook();
    LoadPlaylistNames();
    m_loadedNameIndex = m_playlistName->currentIndex();
    m_typedName = m_playlistName->currentText();
    m_suppressNameClick = false;

    m_replaceButton->setEnabled(false);
    // The first-run guide's editor closes once its playlist is stored; a save asked by the
    // close's own prompt leaves the close to go on by itself.
    if (CloseOnSave && !m_closing)
        close();
    return SaveOutcome::Saved;
}

void PlayListEditor::deleteButton_Click()
{
    OrvalenModule::DeletePlaylist(m_editedPlaylistId, m_playlistName->currentText());
    if (OrvalenModule::PlaylistDeleting) {
        m_replaceButton->setEnabled(false);
        close();
    }
}

// ---------------------------------------------------------------------------------------------
// The playlist pane.

void PlayListEditor::appendPlaylistRow(const QString& path)
{
    if (!m_collectRows) {
        m_playList->addPath(path);
        refreshCountLine(false);
        return;
    }
    m_pendingRows.append(path);
    if (!m_countRepaint.isValid() || m_countRepaint.elapsed() >= kCountRepaintMs) {
        addPendingPlaylistRows();
        refreshCountLine(false);
    }
}

void PlayListEditor::addPendingPlaylistRows()
{
    for (const QString& path : std::as_const(m_pendingRows))
        m_playList->addPath(path);
    m_pendingRows.clear();
}

void PlayListEditor::refreshCountLine(bool force)
{
    m_label12->setText(CountLine(m_playList->count()));
    // Painted as it runs, so that a long list shows its progress, but not more often than the
    // eye follows: a paint per row would cost more than the rows themselves.
    if (force || !m_countRepaint.isValid() || m_countRepaint.elapsed() >= kCountRepaintMs) {
        m_label12->repaint();
        m_countRepaint.start();
    }
}

void PlayListEditor::refillPlaylistRows()
{
    const QSignalBlocker blocker(m_playList);
    m_playList->clear();
    m_label12->setText(QStringLiteral("0 records included"));
    for (const QString& path : m_playlist.PlaylistPaths())
        appendPlaylistRow(path);
    refreshCountLine(true);
}

void PlayListEditor::reportFull()
{
    if (m_fullReported)
        return;
    m_fullReported = true;
    // The pane shows every row added before the message does.
    addPendingPlaylistRows();
    refreshCountLine(true);
    showMessage(QStringLiteral("A playlist holds at most %1 files.\r\nThe remaining files were not added.")
                    .arg(countText(EditorPlaylist::kMaxEntries)),
        kOkOnly, kEditTitle);
}

void PlayListEditor::copyButton_Click()
{
    setBusy(true);
    const QList<int> rows = m_fileList->SelectedRows();
    const int selected = int(rows.size());
    const int noticeAbove = m_check3->isChecked() ? kNoticeAboveWithDuplicateCheck : kNoticeAboveWithoutDuplicateCheck;
    if (selected > noticeAbove) {
        m_copyMessage = new CopyMessage(this);
        m_copyMessage->ShowNow();
    }
    m_entriesAdded = false;
    m_fullReported = false;
    m_playlist.Reserve(selected);
    m_pendingRows.reserve(selected);
    m_collectRows = true;
    // Taking a result out of the selection (Select All off) leaves the later rows' selection as
    // it was, so the rows selected at the start are those to add.
    for (const int row : rows) {
        if (m_fullReported)
            break;
        AddSearchResult(row);
    }
    m_collectRows = false;
    addPendingPlaylistRows();
    if (m_entriesAdded)
        RebuildPlaylistList();
    refreshCountLine(true);
    if (m_copyMessage)
        delete m_copyMessage;
    setBusy(false);
}

bool PlayListEditor::AddSearchResult(int row)
{
    const QString path = m_fileList->rowPath(row);
    if (path.isEmpty())
        return false;
    switch (m_playlist.Append(path, m_check3->isChecked())) {
    case EditorPlaylist::Appended::Duplicate:
        return false;
    case EditorPlaylist::Appended::Full:
        reportFull();
        return false;
    case EditorPlaylist::Appended::Added:
        break;
    }
    if (!m_check2->isChecked()) {
        m_fileList->setRowSelected(row, false);
    }
    m_entriesAdded = true;
    if (!m_check4->isChecked())
        appendPlaylistRow(path);
    return true;
}

void PlayListEditor::RebuildPlaylistList()
{
    if (m_check4->isChecked()) {
        m_playlist.Sort();
        refillPlaylistRows();
    }
    if (!m_check2->isChecked())
        m_copyButton->setEnabled(false);
    m_clearButton->setEnabled(true);
    m_replaceButton->setEnabled(true);
    EnableMoveButtons();
}

void PlayListEditor::PlayList_OLEDragDrop(const QMimeData* dropped)
{
    if (!dropped)
        return;
    if (dropped->hasFormat(EditorList::kInternalMime)) {
        copyButton_Click();
        return;
    }
    // Only files: a text, a link to the web or anything else dropped here is not ours to add.
    if (!dropped->hasUrls())
        return;
    m_fullReported = false;
    bool appended = false;
    for (const QUrl& url : dropped->urls()) {
        if (!url.isLocalFile())
            continue;
        const QString path = url.toLocalFile();
        if (!EditorPlaylist::AcceptsDroppedFile(path))
            continue;
        if (m_check3->isChecked() && m_playlist.HasDuplicateOf(path))
            continue;
        if (m_playlist.EntryCount() >= EditorPlaylist::kMaxEntries) {
            reportFull();
            break;
        }
        m_playlist.Append(path, false);
        appended = true;
        if (!m_check4->isChecked()) {
            appendPlaylistRow(path);
            EnableMoveButtons();
        }
        m_clearButton->setEnabled(true);
        m_replaceButton->setEnabled(true);
    }
    // Sorted once for the whole drop: the order is the same as sorting after every file.
    if (appended && m_check4->isChecked()) {
        m_playlist.Sort();
        refillPlaylistRows();
    }
    refreshCountLine(true);
}

void PlayListEditor::removeButton_Click()
{
    if (m_playList->count() == 0)
        return;
    const int answer = showMessage(QStringLiteral("Are you sure you wish to delete the selected entry/entries?"),
        kYesNoQuestion, QStringLiteral("Delete Playlist File"));
    if (answer != kYes)
        return;
    m_replaceButton->setEnabled(true);
    int lowest = -1;
    {
        const QSignalBlocker blocker(m_playList);
        for (int i = m_playList->count() - 1; i >= 0; --i) {
            if (!m_playList->isRowSelected(i))
                continue;
            lowest = i;
            m_playlist.RemoveEntry(i);
            m_playList->removeRow(i);
            refreshCountLine(false);
        }
    }
    refreshCountLine(true);
    if (m_playList->count() > 0 && lowest >= 0) {
        const int row = std::min(lowest, m_playList->count() - 1);
        const QSignalBlocker blocker(m_playList);
        m_playList->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
    } else if (m_playList->count() == 0) {
        m_removeButton->setEnabled(false);
        m_clearButton->setEnabled(false);
    }
    EnableMoveButtons();
}

void PlayListEditor::clearButton_Click()
{
    if (m_playList->count() == 0)
        return;
    const int answer = showMessage(QStringLiteral("Are you sure you wish to remove all entries?"),
        kYesNoQuestionNoDefault, QStringLiteral("Remove All Playlist Files"));
    if (answer != kYes)
        return;
    m_replaceButton->setEnabled(true);
    {
        const QSignalBlocker blocker(m_playList);
        m_playList->clear();
    }
    m_label12->setText(QStringLiteral("0 records included"));
    m_label12->repaint();
    m_playlist.ClearEntries();
    m_removeButton->setEnabled(false);
    m_clearButton->setEnabled(false);
    EnableMoveButtons();
}

void PlayListEditor::moveEntry(int delta)
{
    const int from = m_playList->currentRow();
    const int to = from + delta;
    if (!m_playlist.Swap(from, to))
        return;
    refillPlaylistRows();
    m_replaceButton->setEnabled(true);
    {
        const QSignalBlocker blocker(m_playList);
        m_playList->setCurrentRow(to, QItemSelectionModel::ClearAndSelect);
    }
    PlayList_Click();
    QToolButton* same = delta < 0 ? m_upButton : m_downButton;
    QToolButton* other = delta < 0 ? m_downButton : m_upButton;
    (same->isEnabled() ? same : other)->setFocus();
}

void PlayListEditor::upButton_Click()
{
    moveEntry(-1);
}

void PlayListEditor::downButton_Click()
{
    moveEntry(1);
}

void PlayListEditor::EnableMoveButtons()
{
    m_upButton->setEnabled(false);
    m_downButton->setEnabled(false);
    const int row = m_playList->currentRow();
    const int rows = m_playList->count();
    if (m_check4->isChecked() || row < 0 || rows <= 1)
        return;
    m_upButton->setEnabled(row > 0);
    m_downButton->setEnabled(row < rows - 1);
}

void PlayListEditor::PlayList_Click()
{
    EnableMoveButtons();
    if (m_playList->count() > 0)
        m_removeButton->setEnabled(true);
}

void PlayListEditor::mnuCopy_Click()
{
    if (m_copyButton->isEnabled())
        copyButton_Click();
}

void PlayListEditor::mnuDelete_Click()
{
    if (m_menuSource == QLatin1String("F")) {
        m_fileList->removeRows(m_fileList->SelectedRows());
        return;
    }
    removeButton_Click();
}

void PlayListEditor::Check2_Click()
{
    // Every search ends here: a setting that already holds the box's state is not written again,
    // which would lock and look into the settings file each time.
    const QString selectAll = m_check2->isChecked() ? QStringLiteral("True") : QStringLiteral("False");
    if (Settings::Read(Settings::SelectAll, QString()) != selectAll)
        Settings::Write(Settings::SelectAll, selectAll);
    if (m_fileList->count() == 0 || m_fileList->rowPath(0).isEmpty())
        return;
    setBusy(true);
    if (m_check2->isChecked()) {
        m_fileList->selectAll();
        m_copyButton->setEnabled(true);
    } else {
        m_fileList->clearSelection();
        m_copyButton->setEnabled(false);
    }
    m_fileList->setCurrentRow(0, QItemSelectionModel::NoUpdate);
    setBusy(false);
}

void PlayListEditor::Check3_Click()
{
    m_replaceButton->setEnabled(true);
    if (!m_check3->isChecked()) {
        if (m_fileList->count() == 0 && !m_formLoading) {
            if (m_searching) {
                requestResearch();
            } else {
                m_searchRefresh = true;
                startButton_Click();
                m_searchRefresh = false;
            }
        }
        return;
    }
    if (m_formLoading)
        return;
    setBusy(true);
    if (m_playlist.EntryCount() >= 2) {
        if (m_playList->count() > kNoticeAboveForDuplicateScan) {
            m_copyMessage = new CopyMessage(this);
            m_copyMessage->ShowNow();
        }
        // One pass with the keys in a hash: the later entry of every file name goes, the first
        // stays, whatever the letter case.
        const QList<int> duplicates = m_playlist.DuplicatePositions();
        {
            const QSignalBlocker blocker(m_playList);
            for (qsizetype i = duplicates.size() - 1; i >= 0; --i) {
                const int position = duplicates.at(i);
                m_playList->removeRow(position);
                refreshCountLine(false);
                m_playlist.RemoveEntry(position);
            }
            m_playList->setCurrentRow(-1, QItemSelectionModel::Clear);
        }
        refreshCountLine(true);
        m_replaceButton->setEnabled(true);
        if (m_copyMessage)
            delete m_copyMessage;
    }
    setBusy(false);
}

void PlayListEditor::Check4_Click()
{
    m_replaceButton->setEnabled(true);
    EnableMoveButtons();
    if (m_playlist.EntryCount() > 0 && m_check4->isChecked()) {
        m_playlist.Sort();
        refillPlaylistRows();
    } else if (!m_check4->isChecked() && m_playList->count() > 0 && !m_playList->hasSelectedRows()) {
        m_playList->setCurrentRow(0, QItemSelectionModel::ClearAndSelect);
        m_playList->setFocus();
    }
}

void PlayListEditor::HelpButton_Click()
{
    hooks().showHelp(PlaylistHelpText(), frameGeometry());
}

// ---------------------------------------------------------------------------------------------
// The search pane.

void PlayListEditor::setSearchFolder(const QString& folder)
{
    m_searchFolder = folder;
    m_folderTree->setPath(folder);
}

void PlayListEditor::FileType_Click()
{
    if (m_formLoading)
        return;
    if (m_searching) {
        requestResearch();
        return;
    }
    m_searchRefresh = true;
    startButton_Click();
    m_searchRefresh = false;
}

void PlayListEditor::FolderTree_PathChange()
{
    m_searchFolder = m_folderTree->Path();
    m_dName->setText(CommonRoutines::FitPathToWidth(font(), m_searchFolder + QLatin1Char(' '),
        int(platform::ui::PixelsToTwips(m_dName->width())), kFolderNamePrefix));
    FileType_Click();
}

void PlayListEditor::FolderTree_PathGone()
{
    // The folder searched is the one the tree shows and "Search in" names; the user searches it
    // when he asks.
    m_searchFolder = m_folderTree->Path();
    m_dName->setText(CommonRoutines::FitPathToWidth(font(), m_searchFolder + QLatin1Char(' '),
        int(platform::ui::PixelsToTwips(m_dName->width())), kFolderNamePrefix));
}

bool PlayListEditor::searchFolderGone()
{
    // A folder that is there but cannot be reached is not gone: its search says why it cannot be
    // read.
    if (m_searchFolder.isEmpty() || !CommonRoutines::FolderGone(m_searchFolder))
        return false;
    // A search of it would find nothing and say only "0". The tree reads its folders again, so
    // that it shows, and "Search in" names, the nearest folder above that is still there.
    m_folderTree->Refresh();
    showMessage(QStringLiteral("The folder \"%1\" no longer exists.").arg(m_searchFolder), kOkOnly | kExclamation,
        kSearchTitle);
    return true;
}

void PlayListEditor::requestResearch()
{
    // The running walk shares the list and the counters: it is stopped and left to unwind, and
    // one new search starts after it, on the criteria as they are then.
    m_researchPending = true;
    CommonRoutines::SearchCancelled = true;
}

void PlayListEditor::stopButton_Click()
{
    CommonRoutines::SearchCancelled = true;
    m_stopButton->setEnabled(false);
}

void PlayListEditor::startButton_Click()
{
    if (m_searching || m_unloaded || searchFolderGone())
        return;
    m_runRefresh = m_searchRefresh || m_researchPending;
    m_researchPending = false;
    runSearch();
}

void PlayListEditor::runSearch()
{
    m_searching = true;
    setBusy(true);
    m_helpHiddenBySearch = !m_helpButton->isHidden();
    m_helpButton->hide();
    // The last results' paths are taken back emptied, and the walk writes into their memory: a
    // search finds its room made by the one before, instead of new memory faulted in page by page.
    CommonRoutines::FoundPaths holdList = m_fileList->takeFoundPaths();
    m_fileList->addItems({kPlaceholderRow, kPlaceholderRow, kPlaceholderRow, kSearchingRow});
    m_count3->setText(QStringLiteral("0 "));
    const QString pattern = m_fileName->text();
    CommonRoutines::SearchCancelled = false;
    m_stopButton->setEnabled(true);
    m_stopButton->setDefault(true);
    m_startButton->setDefault(false);
    m_stopButton->SetFocus();
    m_startButton->setEnabled(false);
    if (CommonRoutines::ExitInProgress)
        CommonRoutines::SearchCancelled = true;
    const QString extensions = SearchCriteria::ExtensionList(m_fileType->currentIndex(), pattern);

    if (CommonRoutines::SearchCancelled) {
        searchDone(std::move(holdList), {});
        return;
    }
    QString folder = m_searchFolder;
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    if (!m_search)
        m_search = std::make_unique<CommonRoutines::BackgroundFolderSearch>();
    m_searchView = std::make_unique<SearchView>(*this);
    m_search->start(folder, extensions, m_check1->isChecked(), std::move(holdList), *m_searchView,
        [this](CommonRoutines::FoundPaths&& found, const CommonRoutines::PassedOver& passedOver) {
            searchDone(std::move(found), passedOver);
        });
}

void PlayListEditor::searchDone(CommonRoutines::FoundPaths&& holdList, const CommonRoutines::PassedOver& passedOver)
{
    if (m_closeUndecided) {
        m_searchEndHeldByClose = HeldSearchEnd {std::move(holdList), passedOver};
        return;
    }
    // A close or a changed criterion meanwhile: this search's results are of no use.
    const bool abandoned = m_closing || m_unloaded || m_researchPending;

    m_fileList->clear();
    if (!abandoned) {
        m_picture2->setText(QStringLiteral(" Loading file list"));
        m_picture2->repaint();
        EditorPlaylist::SortPaths(holdList);
        // The rows read their paths from the block the walk wrote: each row fits its path to the
        // list when it is painted or read, so a long list makes nothing for a row and measures
        // only the rows in sight. A shortened row's full path is shown as its tool tip when the
        // pointer rests on it (fileListToolTip).
        m_fileList->setFoundPaths(std::move(holdList));
        if (CommonRoutines::ExitInProgress && !m_unloaded)
            Unload();
    }

    if (!m_unloaded && !m_closing) {
        if (m_fileList->count() == 0) {
            if (!m_runRefresh && !abandoned)
                m_fileName->setFocus();
        } else {
            m_fileList->setCurrentRow(0, QItemSelectionModel::NoUpdate);
            if (!m_runRefresh)
                m_fileList->setFocus();
        }
        m_picture2->clear();
        if (m_runRefresh)
            m_fileName->setFocus();
        m_copyButton->setEnabled(false);
        if (m_fileList->count() > 0)
            Check2_Click();
    }
    finishSearchState();
    // Told once the list shows what was found: a search that passed names over does not leave
    // the user with fewer songs, or none, without a word.
    if (!abandoned && !m_unloaded && !m_closing && !m_researchPending) {
        if (const QString told = CommonRoutines::PassedOverMessage(passedOver); !told.isEmpty())
            showMessage(told, kOkOnly | kExclamation, kEditTitle);
    }
    // A criterion changed during the walk: one new search, on the criteria as they are now.
    if (m_researchPending && !m_closing && !m_unloaded && !CommonRoutines::ExitInProgress) {
        m_researchPending = false;
        m_runRefresh = true;
        runSearch();
        return;
    }
    m_researchPending = false;
    if (m_firstSearch)
        finishFirstActivation();
    if (m_unloadPending) {
        m_unloadPending = false;
        deleteLater();
    }
}

void PlayListEditor::takeSearchEndHeldByClose()
{
    if (!m_searchEndHeldByClose)
        return;
    HeldSearchEnd held = std::move(*m_searchEndHeldByClose);
    m_searchEndHeldByClose.reset();
    searchDone(std::move(held.found), held.passedOver);
}

void PlayListEditor::finishSearchState()
{
    m_startButton->setEnabled(true);
    m_startButton->setDefault(true);
    m_stopButton->setDefault(false);
    m_stopButton->setEnabled(false);
    if (m_helpHiddenBySearch)
        m_helpButton->show();
    m_helpHiddenBySearch = false;
    setBusy(false);
    m_searching = false;
}

// ---------------------------------------------------------------------------------------------
// Window events, keys and the close.

bool PlayListEditor::event(QEvent* event)
{
    if (m_placeWhenFramed && (event->type() == QEvent::Move || event->type() == QEvent::WindowActivate)
        && frameGeometry().height() > height()) {
        // The window manager's frame has come, and moved the bottom below the place.
        QTimer::singleShot(0, this, [this] {
            if (m_placeWhenFramed)
                PlaceWindow();
        });
    }
    if (event->type() == QEvent::WindowActivate) {
        const bool handled = QWidget::event(event);
        // After the event: the first activation runs a search that lets events run.
        QTimer::singleShot(0, this, [this] { Form_Activate(); });
        return handled;
    }
    return QWidget::event(event);
}

void PlayListEditor::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (!isMinimized() && ColorsChanged)
        ChangeColors();
}

QString PlayListEditor::fileListToolTip(const QPoint& at) const
{
    const int row = m_fileList->rowAt(at);
    QString path = m_fileList->rowPath(row);
    if (path.isEmpty() || m_fileList->rowText(row) == path)
        return {};
    return path;
}

bool PlayListEditor::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ToolTip && watched == m_fileList->viewport()) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const QString tip = fileListToolTip(help->pos());
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, m_fileList->viewport());
        return true;
    }
    if (event->type() == QEvent::KeyRelease) {
        // The window handles each key once, before the control with the focus does.
        return KeyPreview::Preview(this, watched, event, [this](QKeyEvent& key) {
            if (!key.isAutoRepeat())
                Form_KeyUp(platform::ui::VirtualKeyCode(key), platform::ui::ShiftState(key.modifiers()));
            return false;
        });
    }
    return QWidget::eventFilter(watched, event);
}

void PlayListEditor::Form_KeyUp(int keyCode, int shift)
{
    switch (keyCode) {
    case 36: // Home
        PlaceWindow();
        break;
    case 113: // F2
        showMinimized();
        break;
    case 45: // Insert
        NewPlaylist();
        break;
    case 46: // Delete
        // In the playlist itself, the list's own Delete removes the selection; running Remove
        // here too would ask twice and take a second row.
        if (m_removeButton->isEnabled() && !m_playList->isAncestorOf(QApplication::focusWidget())
            && QApplication::focusWidget() != m_playList)
            removeButton_Click();
        break;
    case 112: // F1
        HelpButton_Click();
        break;
    case 27: // Esc
        if (shift == 0)
            close();
        break;
    case 116: // F5
        if (shift == 0)
            m_folderTree->Refresh();
        break;
    default:
        // F5 is the editor's own (above): the shared handler is told there is no folder tree.
        OrvalenModule::HandleFormKeyDown(this, keyCode, shift, false, false);
        break;
    }
}

void PlayListEditor::closeEvent(QCloseEvent* event)
{
    event->ignore();
    if (m_unloaded || m_closing)
        return;
    if (!Form_QueryUnload())
        return;
    Unload();
}

bool PlayListEditor::HasUnsavedChanges() const
{
    return m_replaceButton->isEnabled();
}

bool PlayListEditor::Form_QueryUnload()
{
    m_closing = true;
    OrvalenModule::PlaylistEditorOpen = false;
    if (m_searching)
        stopButton_Click();
    if (m_replaceButton->isEnabled()) {
        if (isMinimized())
            showNormal();
        activateWindow();
        m_closeUndecided = true;
        const int answer = showMessage(QStringLiteral("Your playlist selections have changed.\r\nDo you wish to save "
                                                      "the changes?"),
            kYesNoCancelQuestion, QStringLiteral("Exit Playlist Selection"));
        bool goOn = answer == kNo;
        // A save that stored nothing the user asked for (a refused name, a failure, Cancel at
        // dropping the rows past the limit) keeps the window open with the changes; only a
        // declined empty list still closes.
        if (answer == kYes) {
            const SaveOutcome saved = Save();
            goOn = saved == SaveOutcome::Saved || saved == SaveOutcome::Declined;
        }
        m_closeUndecided = false;
        if (!goOn) {
            CommonRoutines::UnloadCancelled = true;
            m_closing = false;
            OrvalenModule::PlaylistEditorOpen = true;
            // The stopped walk's results are listed, as after Stop.
            takeSearchEndHeldByClose();
            return false;
        }
        // Of no use to a window that closes: dropped as a walk's end during the close is.
        takeSearchEndHeldByClose();
    }
    m_balloons->ClearBalloons();
    if (hooks().helpShowsText(PlaylistHelpText()))
        hooks().closeHelp();
    Settings::Write(Settings::LastAudioFolder, m_searchFolder);
    CommonRoutines::PlaylistEditorWait = false;

    if (m_editedPlaylistId >= 1 && !CommonRoutines::ExitInProgress) {
        const qint64 id = m_editedPlaylistId;
        if (!CalledFromAlarm) {
            Settings::Write(Settings::AudioPlaylistSelected, QString::number(id));
            OrvalenModule::SetSelectedAudioPlaylist(id);
            if (m_playlistSaved || !OrvalenModule::AudioPlayerActive) {
                OrvalenModule::CurrentPlaylistID = id;
                hooks().openAudioPlayer();
            }
        } else if (m_playlistSaved && PlaylistStorage::SelectedPlaylist() == 0) {
            Settings::Write(Settings::AudioPlaylistSelected, QString::number(id));
            OrvalenModule::SetSelectedAudioPlaylist(id);
            OrvalenModule::CurrentPlaylistID = id;
        }
    }
    return true;
}

void PlayListEditor::Unload()
{
    if (m_unloaded)
        return;
    m_unloaded = true;
    CommonRoutines::SearchCancelled = m_searching || CommonRoutines::SearchCancelled;
    if (m_copyMessage)
        delete m_copyMessage;
    hide();
    if (slot() == this)
        slot() = nullptr;
    // A walk or a fill still on the stack returns into this object: it is deleted once that
    // has unwound.
    if (m_searching)
        m_unloadPending = true;
    else
        deleteLater();
}

QStringList PlayListEditor::ResultPaths() const
{
    return m_fileList->paths();
}
