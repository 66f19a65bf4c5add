#include "FindFiles.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <QToolTip>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <utility>

#include "FileSearchRules.h"
#include "controls/folders/FolderTree.h"
#include "editor/EditorPlaylist.h"
#include "editor/SearchCriteria.h"
#include "engine/modCDAudio.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/Units.h"
#include "services/CdDrives.h"
#include "services/CommonPaths.h"
#include "services/CommonRoutines.h"
#include "services/FolderSearch.h"
#include "services/OrvalenModule.h"
#include "services/OutsideCommands.h"
#include "services/Settings.h"
#include "uiservices/ColorThemes.h"
#include "uiservices/CommonGeometry.h"
#include "widgets/BalloonHelp.h"
#include "widgets/KeyPreview.h"
#include "widgets/PushButton.h"

namespace {

using platform::ui::OleColor;
using platform::ui::PixelsToTwips;
using platform::ui::TwipsToPixels;

constexpr int kMessageExclamation = 48;
const QString kMissingFile = QStringLiteral("The selected file is missing or invalid");
const QString kMessageTitle = QStringLiteral("File Search");

// The status strip is the base colour lightened by this much.
constexpr int kStripLighten = 30;
// Shown paths are fitted into the result list's width less this much (its scroll bar).
constexpr int kListTextMargin = 300;
constexpr int kFittedPrefix = 2;
constexpr int kFolderNamePrefix = 3;
constexpr int kLabelLeft = 150;
constexpr int kLabelWidth = 915;
// The audio player opens a moment after its file was handed on; the window waits this long for
// it before it gives up moving aside, checking every kPlayerPollMs.
constexpr int kPlayerWaitMs = 5000;
constexpr int kPlayerPollMs = 100;

constexpr int kKeyHome = 36;
constexpr int kKeyF2 = 113;

const OleColor kWhite = 0x00FFFFFF;
const OleColor kBlack = 0;

QPointer<FindFiles>& slot()
{
    static QPointer<FindFiles> window;
    return window;
}

void place(QWidget* widget, int left, int top, int width, int height)
{
    widget->setGeometry(TwipsToPixels(QRect(left, top, width, height)));
}

void setColours(QWidget* widget, OleColor text, std::optional<OleColor> background)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, platform::ui::ToQColor(text));
    palette.setColor(QPalette::Text, platform::ui::ToQColor(text));
    if (background) {
        palette.setColor(QPalette::Window, platform::ui::ToQColor(*background));
        palette.setColor(QPalette::Base, platform::ui::ToQColor(*background));
    }
    widget->setPalette(palette);
    widget->setAutoFillBackground(background.has_value());
}

QLabel* makeLabel(QWidget* parent, const char* name, const QString& text, QRect twips, Qt::Alignment align = {})
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(align | Qt::AlignVCenter);
    setColours(label, kWhite, std::nullopt);
    label->setGeometry(TwipsToPixels(twips));
    return label;
}

// A label that shows data: black on white in a single border.
QLabel* makeBox(QWidget* parent, const char* name, QRect twips, Qt::Alignment align)
{
    QLabel* box = makeLabel(parent, name, QString(), twips, align);
    box->setFrameShape(QFrame::Box);
    setColours(box, kBlack, kWhite);
    return box;
}

QRectF outerTwips(const QWidget* window)
{
    const QRect frame = window->frameGeometry();
    return {PixelsToTwips(frame.x()), PixelsToTwips(frame.y()), PixelsToTwips(frame.width()),
        PixelsToTwips(frame.height())};
}

QRect workArea(const QWidget* window)
{
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

// The CD drive that holds `folder` (its root or anything below it); empty for a disk folder.
QString cdDriveOf(const QString& folder)
{
    for (int i = 0; i < CommonRoutines::CdDriveCount; ++i) {
        const QString& drive = CommonRoutines::CdDriveList.at(i);
        if (folder == drive || folder.startsWith(drive + QLatin1Char('/')))
            return drive;
    }
    return {};
}

bool fileExists(const QString& path)
{
    if (CommonRoutines::GetFileExtension(path) == QLatin1String("cda"))
        return CommonRoutines::CdTrackFileExists(path);
    return QFileInfo(path).isFile();
}

} // namespace

// The walk's view of the window: the hidden list of full paths, the count label and the status
// strip.
class FindFiles::SearchView : public CommonRoutines::PacedFolderSearchView {
public:
    explicit SearchView(FindFiles& window)
        : m_window(window)
    {
    }

    // The walk fills a list of its own on its thread, handed over at its end.
    CommonRoutines::FoundPaths& HoldList() override { return m_unused; }
    void SetListRedraw(bool) override { }
    double ProgressWidth() const override { return PixelsToTwips(m_window.m_picture1->width()); }
    QFont FormFont() const override { return m_window.font(); }

protected:
    void SetCountText(const QString& caption) override { m_window.m_count3->setText(caption); }
    void PaintCount() override { m_window.m_count3->repaint(); }
    void SetProgressText(const QString& text) override { m_window.m_picture1->setText(text); }
    void PaintProgress() override { m_window.m_picture1->repaint(); }

private:
    FindFiles& m_window;
    CommonRoutines::FoundPaths m_unused;
};

FindFiles* FindFiles::instance()
{
    if (!slot()) {
        slot() = new FindFiles;
        slot()->Form_Load();
    }
    return slot();
}

FindFiles* FindFiles::existing()
{
    return slot();
}

FindFilesServices& FindFiles::services()
{
    static FindFilesServices s;
    return s;
}

bool FindFiles::Open()
{
    if (CommonRoutines::ExitInProgress)
        return false;
    FindFiles* window = instance();
    if (!window->isVisible() && window->internalWinId()) {
        // A window that was minimised and then given back by the window manager still carries
        // the iconic start state on its native window, and would come back minimised, out of
        // sight: the hidden window gets a new native window.
        window->destroy();
    }
    if (window->isMinimized())
        window->showNormal();
    else
        window->show();
    window->raise();
    window->activateWindow();
    window->m_fileList->clear();
    return true;
}

FindFiles::FindFiles()
    : QWidget(nullptr,
        Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
            | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("FindFiles"));
    setWindowTitle(kCaption);
    setFixedSize(TwipsToPixels(kClientWidth), TwipsToPixels(kClientHeight));
    m_balloons = new BalloonHelp(this);
    buildControls();
    connectControls();
    // The exit leaves the event loop without closing windows; the close steps that belong to
    // the exit (the folder and the position saved) run as it leaves.
    // A termination request leaves the loop before the main form marks the exit, so leaving the
    // loop counts as the exit here.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
        m_exiting = true;
        if (!m_unloaded)
            Form_QueryUnload();
    });
}

FindFiles::~FindFiles()
{
    if (slot() == this)
        slot() = nullptr;
}

void FindFiles::buildControls()
{
    m_fileName = new QLineEdit(this);
    m_fileName->setObjectName(QStringLiteral("FileName"));
    place(m_fileName, 1080, 240, 3165, 285);
    m_fileType = new QComboBox(this);
    m_fileType->setObjectName(QStringLiteral("FileType"));
    place(m_fileType, 1080, 600, 3165, 315);
    m_folderTree = new FolderTree(this);
    place(m_folderTree, 1080, 1260, 4230, 1740);
    m_check1 = new QCheckBox(this);
    m_check1->setObjectName(QStringLiteral("Check1"));
    place(m_check1, 510, 2310, 195, 195);
    m_fileList = new PathList(this);
    m_fileList->setObjectName(QStringLiteral("FileList"));
    m_fileList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_fileList->setUniformItemSizes(true);
    m_fileList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_fileList->viewport()->setMouseTracking(true);
    place(m_fileList, 1080, 3570, 4230, 2010);
    m_startButton = new PushButton(kStartCaption, this);
    m_startButton->setObjectName(QStringLiteral("startButton"));
    place(m_startButton, 4440, 225, 855, 375);
    m_stopButton = new PushButton(QStringLiteral("Sto&p"), this);
    m_stopButton->setObjectName(QStringLiteral("stopButton"));
    m_stopButton->setEnabled(false);
    place(m_stopButton, 4440, 705, 855, 375);
    for (QWidget* box : std::initializer_list<QWidget*> {m_fileName, m_fileType, m_fileList})
        setColours(box, kBlack, kWhite);

    m_dName = makeBox(this, "dName", {1080, 3090, 4230, 255}, Qt::AlignLeft);
    // The line only shows the folder: a click on it takes the focus, so that keys typed after
    // it change nothing rather than land in the field that had the focus.
    m_dName->setFocusPolicy(Qt::ClickFocus);
    // This font writes wider than the one the window was laid out for: the labels take the room
    // up to the controls, and the two above the check box stay centred over it.
    makeLabel(this, "Label1", QStringLiteral("File name:"), {kLabelLeft, 255, kLabelWidth, 255});
    makeLabel(this, "Label2", QStringLiteral("File type:"), {kLabelLeft, 600, kLabelWidth, 255});
    makeLabel(this, "Label3", QStringLiteral("Search in:"), {kLabelLeft, 1260, kLabelWidth, 255});
    makeLabel(this, "Label5", QStringLiteral("Search"), {kLabelLeft, 1920, kLabelWidth, 195}, Qt::AlignHCenter);
    makeLabel(this, "Label6", QStringLiteral("subfolders"), {kLabelLeft, 2100, kLabelWidth, 195}, Qt::AlignHCenter);
    makeLabel(this, "Label4", QStringLiteral("Results:"), {kLabelLeft, 3600, kLabelWidth, 255});
    makeLabel(this, "Count1", QStringLiteral("Files"), {180, 4965, 735, 195}, Qt::AlignHCenter);
    makeLabel(this, "Count2", QStringLiteral("found:"), {180, 5145, 735, 195}, Qt::AlignHCenter);
    m_count3 = makeBox(this, "Count3", {180, 5385, 735, 210}, Qt::AlignRight);
    m_picture1 = makeLabel(this, "Picture1", QString(), {30, 5670, 5490, 255});
    setColours(m_picture1, kBlack, kWhite);
    m_picture1->setFocusPolicy(Qt::TabFocus);

    QWidget::setTabOrder(m_fileName, m_fileType);
    QWidget::setTabOrder(m_fileType, m_folderTree);
    QWidget::setTabOrder(m_folderTree, m_check1);
    QWidget::setTabOrder(m_check1, m_fileList);
    QWidget::setTabOrder(m_fileList, m_startButton);
    QWidget::setTabOrder(m_startButton, m_stopButton);
    QWidget::setTabOrder(m_stopButton, m_picture1);

    // Key preview: the window sees every key its controls get.
    installEventFilter(this);
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);
}

void FindFiles::connectControls()
{
    connect(m_startButton, &PushButton::Click, this, &FindFiles::startButton_Click);
    connect(m_stopButton, &PushButton::Click, this, &FindFiles::stopButton_Click);
    for (PushButton* button : {m_startButton, m_stopButton})
        connect(button, &PushButton::KeyDown, this, [](int key, int) { CommonRoutines::TabToNextControl(key); });
    connect(m_fileType, &QComboBox::currentIndexChanged, this, &FindFiles::FileType_Click);
    connect(m_check1, &QCheckBox::clicked, this, &FindFiles::Check1_Click);
    connect(m_folderTree, &FolderTree::Initialized, this, [this] {
        QPointer<FindFiles> self(this);
        m_folderTree->setPath(m_searchFolder);
        OutsideCommands::DoEvents();
        if (self)
            showFolder();
    });
    connect(m_folderTree, &FolderTree::PathChange, this, &FindFiles::FolderTree_PathChange);
    connect(m_folderTree, &FolderTree::PathGone, this, &FindFiles::FolderTree_PathGone);
    connect(m_folderTree, &FolderTree::DblClick, this, &FindFiles::FolderTree_DblClick);
    connect(m_folderTree, &FolderTree::GotFocus, this, [this] { m_startButton->setCaption(kStartCaption); });
    connect(m_fileName, &QLineEdit::textChanged, this, [this] { m_startButton->setCaption(kStartCaption); });
    // A paste types no keys: what a key would be refused for is taken out of it as well.
    connect(m_fileName, &QLineEdit::textEdited, this, [this](const QString& text) {
        const QString kept = SearchCriteria::WithoutRefusedCharacters(text);
        if (kept == text)
            return;
        const int cursor = m_fileName->cursorPosition() - int(text.size() - kept.size());
        m_fileName->setText(kept);
        m_fileName->setCursorPosition(std::max(0, cursor));
    });
    connect(m_fileList, &PathList::rowDoubleClicked, this, [this] { PlaySelectedFile(); });
}

// ---------------------------------------------------------------------------------------------
// Load, activation, colours, balloons.

void FindFiles::Form_Load()
{
    setBusy(true);
    ChangeColors();

    const QRect work = workArea(this);
    const QRect frame = frameGeometry();
    double top = (PixelsToTwips(work.height()) - PixelsToTwips(frame.height())) / 2;
    double left = (PixelsToTwips(work.width()) - PixelsToTwips(frame.width())) / 2;
    bool ok = false;
    if (const double stored = Settings::Read(Settings::SearchTop).toDouble(&ok); ok)
        top = stored;
    if (const double stored = Settings::Read(Settings::SearchLeft).toDouble(&ok); ok)
        left = stored;
    move(TwipsToPixels(left), TwipsToPixels(top));

    m_fileType->addItems(FileSearchRules::FileTypeNames());
    m_fileType->setCurrentIndex(0);
    FileType_Click();

    m_searchFolder
        = SearchCriteria::UsableSearchFolder(Settings::Read(Settings::LastSearchFolder, OrvalenModule::MyMusicFolder));
    // It stays the window's folder; the window opens without a search, so the user hears now,
    // not at a search that finds nothing, why it shows no songs.
    m_unreadableTold = CommonRoutines::UnreadableFolderMessage(m_searchFolder);
    m_check1->setChecked(Settings::IsOn(Settings::Read(Settings::SearchSubfolders)));

    CommonRoutines::GetCdDrives();
    m_folderTree->setDriveRoots(CommonRoutines::CdDriveList.mid(0, CommonRoutines::CdDriveCount));
    setBusy(false);
}

void FindFiles::Form_Activate()
{
    if (m_unloaded)
        return;
    setBusy(true);
    OrvalenModule::FindFilesOpen = true;
    if (CommonRoutines::FolderGone(m_searchFolder) && cdDriveOf(m_searchFolder).isEmpty())
        goHomeFromGoneFolder();
    setBusy(false);
    if (!m_unreadableTold.isEmpty()) {
        // After the activation has been handled: the box waits for its answer.
        QTimer::singleShot(0, this, [this, told = std::exchange(m_unreadableTold, QString())] {
            if (!m_unloaded)
                OrvalenModule::ShowFormMessage(this, told, kMessageExclamation, kMessageTitle);
        });
    }
    if (CommonRoutines::ShowPopupHelp != m_helpBalloonState) {
        if (CommonRoutines::ShowPopupHelp)
            SetHelpTexts();
        else
            m_balloons->ClearBalloons();
        m_helpBalloonState = CommonRoutines::ShowPopupHelp;
    }
}

void FindFiles::ChangeColors()
{
    ColorsChanged = false;
    OrvalenModule::ApplyDialogColors(this);
    const int theme = std::clamp(OrvalenModule::ColorTheme, 0, OrvalenModule::kThemeCount - 1);
    const OleColor base = OrvalenModule::ThemeBaseColors[size_t(theme)];
    setColours(m_picture1, kBlack, CommonRoutines::AdjustColor(base, kStripLighten));
}

void FindFiles::SetHelpTexts()
{
    static constexpr BalloonHelp::NamedBalloon kBalloons[] = {
        {"FileName", "File Name",
            "Enter a file name (or a partial name) for searching.\r\nYou may enter the wildcard character (*), but "
            "do\r\nnot enter the file extension."},
        {"FileType", "File Type", "Select the type of music file(s) for\r\nwhich the program should search"},
        {"startButton", "Search", "Click here to start a search"},
        {"stopButton", "Search", "Click here to stop a running search"},
        {"FolderTree", "Search In", "Select the drive and folder\r\nyou wish to search for files"},
        {"Check1", "Search Subfolders", "Check this option to search in all\r\nsubfolders of the selected folder"},
        {"FileList", "Search Results",
            "Displays the results of a search.\r\nFiles can be viewed/played by\r\n(1) double clicking or\r\n(2) "
            "highlighting the file and\r\n      clicking on the 'Play' button."},
        {"Count3", "Files Found", "Displays the number of files found in a search"},
        {"Picture1", "Search Status", "Displays the current action of a file search"},
    };
    m_balloons->AddInfoBalloons(this, kBalloons);
}

void FindFiles::setBusy(bool busy)
{
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else if (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}

void FindFiles::showFolder()
{
    m_dName->setText(CommonRoutines::FitPathToWidth(
        font(), m_searchFolder + QLatin1Char(' '), int(PixelsToTwips(m_dName->width())), kFolderNamePrefix));
}

void FindFiles::centre()
{
    const QRect work = workArea(this);
    const QRect frame = frameGeometry();
    move(work.x() + (work.width() - frame.width()) / 2, work.y() + (work.height() - frame.height()) / 2);
}

// ---------------------------------------------------------------------------------------------
// Controls.

void FindFiles::FileType_Click()
{
    m_startButton->setCaption(kStartCaption);
    m_fileList->clear();
}

void FindFiles::Check1_Click()
{
    m_startButton->setCaption(kStartCaption);
    Settings::Write(
        Settings::SearchSubfolders, m_check1->isChecked() ? QStringLiteral("True") : QStringLiteral("False"));
}

void FindFiles::stopButton_Click()
{
    CommonRoutines::SearchCancelled = true;
    m_stopButton->setEnabled(false);
}

void FindFiles::FileList_GotFocus(bool backwards)
{
    // During a walk the list holds only the notice: nothing to play, and the walk's buttons stay.
    if (m_searching)
        return;
    m_startButton->setEnabled(true);
    if (m_fileList->count() > 0)
        m_startButton->setCaption(kPlayCaption);
    else if (backwards)
        focusPreviousChild();
    else
        m_startButton->SetFocus();
}

void FindFiles::FolderTree_DblClick()
{
    if (m_searching) {
        // The walk in progress is stopped; a new one starts once it has unwound.
        m_searchPending = true;
        CommonRoutines::SearchCancelled = true;
        return;
    }
    startButton_Click();
}

void FindFiles::FolderTree_PathChange(const QString& folder)
{
    if (m_searching || m_choosingFolder) {
        // The walk (or the disc look-up) still works on the lists: the choice is taken up when
        // it has unwound, with the tree's folder as it is then.
        m_folderPending = true;
        m_pendingFolder = folder;
        CommonRoutines::SearchCancelled = true;
        return;
    }
    chooseFolder(folder);
}

void FindFiles::FolderTree_PathGone()
{
    // The folder searched is the one the tree shows and "Search in" names; the user searches it
    // when he asks. A walk under way goes on with the folder it was given.
    if (!cdDriveOf(m_searchFolder).isEmpty())
        return;
    m_searchFolder = m_folderTree->Path();
    showFolder();
}

void FindFiles::goHomeFromGoneFolder()
{
    // The tree and "Search in" go there too: they name the folder the next search walks.
    m_searchFolder = QDir::homePath();
    m_folderTree->setPath(m_searchFolder);
    showFolder();
}

bool FindFiles::searchFolderGone()
{
    // A folder that is there but cannot be reached is not gone: its search says why it cannot be
    // read.
    if (m_searchFolder.isEmpty() || !CommonRoutines::FolderGone(m_searchFolder) || !cdDriveOf(m_searchFolder).isEmpty())
        return false;
    // A search of it would find nothing and say only "0". The tree reads its folders again, so
    // that it shows, and "Search in" names, the nearest folder above that is still there.
    m_folderTree->Refresh();
    OrvalenModule::ShowFormMessage(this, QStringLiteral("The folder \"%1\" no longer exists.").arg(m_searchFolder),
        kMessageExclamation, kMessageTitle);
    return true;
}

void FindFiles::chooseFolder(const QString& folder)
{
    QPointer<FindFiles> self(this);
    m_choosingFolder = true;
    m_searchFolder = folder;
    showFolder();
    m_startButton->setCaption(kStartCaption);
    m_count3->clear();
    m_holdList.clear();
    m_fileList->clear();
    m_cdListing = false;

    const QString drive = cdDriveOf(folder);
    if (!drive.isEmpty()) {
        m_startButton->setEnabled(false);
        FindFilesServices& s = services();
        if (CommonRoutines::CdPlayerActive && s.cdPlayerDrive() != drive) {
            s.unloadCdPlayer();
            modCDAudio::MciCloseAll();
            OutsideCommands::DoEvents();
            if (!self)
                return;
        }
        CommonRoutines::DriveItem = CommonRoutines::DriveObject::forPath(drive);
        m_cdListing = s.loadCdInfo();
        OutsideCommands::DoEvents();
        if (!self)
            return;
    }
    m_choosingFolder = false;
    if (m_unloaded)
        return;
    if (m_folderPending) {
        m_folderPending = false;
        chooseFolder(m_pendingFolder);
        return;
    }
    if (m_cdListing) {
        startButton_Click();
        if (!self || m_unloaded)
            return;
        // The disc's walk ends later: the box is locked then, as after any listing of it.
        if (m_searching) {
            m_lockAfterSearch = true;
            return;
        }
    }
    lockNameBox(m_cdListing);
}

void FindFiles::lockNameBox(bool locked)
{
    if (locked)
        m_fileName->clear();
    m_fileName->setReadOnly(locked);
    m_fileName->setFocusPolicy(locked ? Qt::NoFocus : Qt::StrongFocus);
    m_startButton->setEnabled(!locked);
}

// ---------------------------------------------------------------------------------------------
// Searching.

void FindFiles::startButton_Click()
{
    if (m_startButton->Caption() == kPlayCaption) {
        m_fileList->setFocus();
        PlaySelectedFile();
        return;
    }
    // One walk at a time: its state and the lists it fills are the window's.
    if (m_searching || m_unloaded || searchFolderGone())
        return;
    m_searchPending = false;
    runSearch();
}

void FindFiles::runSearch()
{
    setBusy(true);
    // The last results' paths are taken back emptied, and the walk writes into their memory.
    m_found = m_fileList->takeFoundPaths();
    m_fileList->addItems(FileSearchRules::SearchingRows());
    m_count3->setText(QStringLiteral("0 "));
    m_holdList.clear();
    const QString pattern = m_fileName->text();

    CommonRoutines::SearchCancelled = false;
    m_stopButton->setEnabled(true);
    m_stopButton->setDefault(true);
    m_startButton->setDefault(false);
    m_stopButton->SetFocus();
    m_startButton->setEnabled(false);

    m_extensionList = FileSearchRules::ExtensionList(m_fileType->currentIndex(), pattern);
    m_closesAtStart = m_closeCount;
    m_searching = true;
    if (!m_search)
        m_search = std::make_unique<CommonRoutines::BackgroundFolderSearch>();
    m_searchView = std::make_unique<SearchView>(*this);
    m_search->start(m_searchFolder + QLatin1Char('/'), m_extensionList, m_check1->isChecked(), std::move(m_found),
        *m_searchView, [this](CommonRoutines::FoundPaths&& found, const CommonRoutines::PassedOver& passedOver) {
            m_found = std::move(found);
            searchDone(passedOver);
        });
}

void FindFiles::searchDone(const CommonRoutines::PassedOver& passedOver)
{
    m_searching = false;
    if (m_unloaded) {
        // The exit came during the walk; the window goes now that the walk has returned.
        setBusy(false);
        deleteLater();
        return;
    }
    // A close, a folder change or a new search arrived meanwhile: these results are of no use.
    const bool abandoned = m_closesAtStart != m_closeCount || m_folderPending || m_searchPending || m_unloaded;
    if (abandoned) {
        if (m_closesAtStart != m_closeCount)
            m_holdList.clear();
    } else {
        listResults();
    }
    m_found.clear();
    if (m_unloaded)
        return;
    m_startButton->setEnabled(true);
    m_startButton->setDefault(true);
    m_stopButton->setDefault(false);
    m_stopButton->setEnabled(false);
    setBusy(false);
    // Told once the list shows what was found: a search that passed names over does not leave
    // the user with fewer songs, or none, without a word.
    if (!abandoned) {
        if (const QString told = CommonRoutines::PassedOverMessage(passedOver); !told.isEmpty())
            OrvalenModule::ShowFormMessage(this, told, kMessageExclamation, kMessageTitle);
    }
    if (m_unloaded)
        return;
    // What arrived during the walk is taken up now that it has unwound.
    if (m_folderPending) {
        m_folderPending = false;
        m_searchPending = false;
        chooseFolder(m_pendingFolder);
        return;
    }
    if (m_searchPending && !CommonRoutines::ExitInProgress) {
        m_searchPending = false;
        runSearch();
        return;
    }
    if (std::exchange(m_lockAfterSearch, false))
        lockNameBox(m_cdListing);
}

void FindFiles::listResults()
{
    m_fileList->clear();
    EditorPlaylist::SortPaths(m_found);
    if (m_cdListing && modCDAudio::SongTitleCount >= 1) {
        m_fileList->addItems(FileSearchRules::CdTitleRows(modCDAudio::CdSongTitles, modCDAudio::SongTitleCount));
        // The walk found the track files in the order of their names, which is track order.
        m_holdList = m_found.toStringList();
    } else if (!m_found.isEmpty()) {
        // The rows read their paths from the block the walk wrote: each row fits its path to the
        // list when it is painted or read, so a long list makes nothing for a row and measures
        // only the rows in sight.
        m_fileList->setPathFitting(CommonRoutines::CharAdvanceTextWidth(font()), kListTextMargin, kFittedPrefix);
        m_fileList->setFoundPaths(std::move(m_found));
        m_found.clear();
    } else {
        m_fileName->setFocus();
        return;
    }
    m_fileList->setCurrentRow(0);
    m_fileList->setFocus();
    // Offscreen or while another window is active the list gets no focus event.
    if (!m_fileList->hasFocus())
        FileList_GotFocus();
}

// ---------------------------------------------------------------------------------------------
// Playing and moving aside.

void FindFiles::PlaySelectedFile()
{
    const int row = m_fileList->currentRow();
    const QString path = m_fileList->isRowSelected(row) ? pathAt(row) : QString();
    if (path.isEmpty())
        return;
    CommonRoutines::CommandLine = path;
    if (!fileExists(path)) {
        OrvalenModule::ShowFormMessage(this, kMissingFile, kMessageExclamation, kMessageTitle);
        CommonRoutines::CommandLine.clear();
        return;
    }
    QPointer<FindFiles> self(this);
    const bool track = CommonRoutines::GetFileExtension(path) == QLatin1String("cda");
    FindFilesServices& s = services();
    if (track)
        s.playCdTrack();
    else
        s.testCommandLine();
    if (!self || m_movedAside)
        return;
    // The audio player opens a moment after its file was handed on: the move waits for it.
    const std::function<QWidget*()> player = track ? s.cdPlayerWindow : s.audioPlayerWindow;
    auto* wait = new QTimer(this);
    wait->setInterval(kPlayerPollMs);
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    const auto tryMove = [this, wait, player, started] {
        QWidget* window = player();
        if (window && window->isVisible()) {
            MoveAsideFromPlayer(window);
        } else if (started->elapsed() < kPlayerWaitMs) {
            return;
        }
        wait->deleteLater();
    };
    connect(wait, &QTimer::timeout, this, tryMove);
    if (QWidget* window = player(); window && window->isVisible()) {
        MoveAsideFromPlayer(window);
        wait->deleteLater();
    } else {
        wait->start();
    }
}

void FindFiles::FileList_MouseMove(const QPoint& at)
{
    // Worked out where the pointer is rather than kept per row: a long result list is filled
    // faster without a tooltip of its own on every row.
    QString tip;
    const int row = m_fileList->rowAt(at);
    if (const QString path = pathAt(row); !path.isEmpty())
        tip = FileSearchRules::RowToolTip(m_fileList->rowText(row), path);
    m_fileList->setToolTip(tip);
}

void FindFiles::MoveAsideFromPlayer(QWidget* player)
{
    if (m_movedAside || !player)
        return;
    const std::optional<double> left
        = FileSearchRules::MoveAsideLeft(outerTwips(this), outerTwips(player), PixelsToTwips(workArea(this).width()));
    if (!left)
        return;
    move(TwipsToPixels(*left), frameGeometry().y());
    m_movedAside = true;
}

// ---------------------------------------------------------------------------------------------
// Keys, events and the close.

void FindFiles::Form_KeyUp(int keyCode, int shift)
{
    switch (keyCode) {
    case kKeyHome:
        centre();
        break;
    case kKeyF2:
        showMinimized();
        break;
    default:
        OrvalenModule::HandleFormKeyDown(this, keyCode, shift, false, true);
        break;
    }
}

void FindFiles::RefreshFolderTree()
{
    // A drive added or taken away since the window loaded shows up or goes as well.
    CommonRoutines::GetCdDrives();
    m_folderTree->setDriveRoots(CommonRoutines::CdDriveList.mid(0, CommonRoutines::CdDriveCount));
    m_folderTree->Refresh();
}

bool FindFiles::event(QEvent* event)
{
    if (event->type() == QEvent::WindowActivate) {
        const bool handled = QWidget::event(event);
        Form_Activate();
        return handled;
    }
    return QWidget::event(event);
}

bool FindFiles::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        if (watched == m_fileName) {
            const QString text = static_cast<QKeyEvent*>(event)->text();
            if (text.size() == 1 && SearchCriteria::IsRefusedNameCharacter(text.front()))
                return true;
        }
        break;
    case QEvent::KeyRelease:
        // The window handles each key once, before the control with the focus does.
        return KeyPreview::Preview(this, watched, event, [this](QKeyEvent& key) {
            if (!key.isAutoRepeat())
                Form_KeyUp(platform::ui::VirtualKeyCode(key), platform::ui::ShiftState(key.modifiers()));
            return false;
        });
    case QEvent::MouseMove:
        if (watched == m_fileList->viewport())
            FileList_MouseMove(static_cast<QMouseEvent*>(event)->position().toPoint());
        break;
    case QEvent::ToolTip:
        if (watched == m_fileList->viewport()) {
            const QString tip = m_fileList->toolTip();
            if (tip.isEmpty())
                QToolTip::hideText();
            else
                QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), tip, m_fileList->viewport());
            return true;
        }
        break;
    case QEvent::FocusIn: {
        // The list with no rows and the status strip hand the focus on forwards; reached with
        // Shift+Tab they hand it on backwards, or it would go back to where it came from and
        // Shift+Tab could never leave the name box or the start button.
        const bool backwards = static_cast<QFocusEvent*>(event)->reason() == Qt::BacktabFocusReason;
        if (watched == m_fileList)
            FileList_GotFocus(backwards);
        else if (watched == m_picture1 && backwards)
            focusPreviousChild();
        else if (watched == m_picture1)
            m_fileName->setFocus();
        else if (watched == m_fileName) {
            CommonRoutines::SelectAllText(m_fileName);
            m_startButton->setCaption(kStartCaption);
        } else if (watched == m_check1 || watched == m_fileType)
            m_startButton->setCaption(kStartCaption);
        break;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void FindFiles::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (!isMinimized() && ColorsChanged)
        ChangeColors();
}

void FindFiles::closeEvent(QCloseEvent* event)
{
    event->ignore();
    if (!m_unloaded)
        Form_QueryUnload();
}

void FindFiles::Form_QueryUnload()
{
    OrvalenModule::FindFilesOpen = false;
    // The cancel flag is shared with the playlist editor's search: only a walk of this window
    // is stopped, so that closing this window does not end a search in the editor.
    if (m_searching)
        stopButton_Click();
    else
        m_stopButton->setEnabled(false);
    if (!isMinimized()) {
        const QRect frame = frameGeometry();
        Settings::Write(Settings::SearchTop, QString::number(std::nearbyint(PixelsToTwips(frame.y()))));
        Settings::Write(Settings::SearchLeft, QString::number(std::nearbyint(PixelsToTwips(frame.x()))));
    }
    if (CommonRoutines::ExitInProgress || m_exiting) {
        Settings::Write(Settings::LastSearchFolder, m_searchFolder);
        m_balloons->ClearBalloons();
        unload();
        return;
    }
    ++m_closeCount;
    m_fileName->setFocus();
    hide();
    m_fileList->clear();
    m_startButton->setCaption(kStartCaption);
    m_count3->clear();
    m_holdList.clear();
    services().enableSearchEntry(true);
}

void FindFiles::unload()
{
    if (m_unloaded)
        return;
    m_unloaded = true;
    CommonRoutines::SearchCancelled = m_searching || CommonRoutines::SearchCancelled;
    hide();
    if (slot() == this)
        slot() = nullptr;
    // A walk on the stack returns into this object: it deletes the window once it has unwound.
    if (!m_searching)
        deleteLater();
}

QString FindFiles::pathAt(int row) const
{
    if (row < 0 || row >= m_fileList->count())
        return {};
    // A CD's rows show its titles; their track files are kept beside them.
    if (!m_holdList.isEmpty())
        return m_holdList.value(row);
    return m_fileList->rowPath(row);
}

QStringList FindFiles::HoldList() const
{
    return m_holdList.isEmpty() ? m_fileList->paths() : m_holdList;
}
