#include "PlayCD.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDebug>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTimer>

#include "CdLookup.h"
#include "CdTitles.h"
#include "controls/chrome/NewHeader.h"
#include "controls/chrome/TransCheck.h"
#include "controls/chrome/TransSlider.h"
#include "controls/chrome/Translucent.h"
#include "controls/lists/DarkGrid.h"
#include "engine/MixerModule.h"
#include "engine/PanelLine.h"
#include "engine/modCDAudio.h"
#include "platform/mci/Mci.h"
#include "platform/memory/ResidentMemory.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/Units.h"
#include "services/CdDrives.h"
#include "services/CommonRoutines.h"
#include "services/OrvalenModule.h"
#include "services/OutsideCommands.h"
#include "services/Settings.h"
#include "uiservices/ColorThemes.h"
#include "uiservices/CommonGeometry.h"
#include "uiservices/MsgBoxEnhanced.h"
#include "uiservices/MsgDefs.h"
#include "uiservices/StartupTables.h"
#include "uiservices/SystemFacts.h"
#include "uiservices/SystemMonitor.h"
#include "uiservices/WindowServices.h"
#include "widgets/BalloonHelp.h"
#include "widgets/KeyPreview.h"
#include "widgets/PushButton.h"
#include "widgets/TwipsGeometry.h"

using CdPlayRules::PollerStep;
using OrvalenModule::TransportAction;
using platform::ui::OleColor;

namespace {

const QString kTitle = QStringLiteral("CD Player");
const QString kCaption = QStringLiteral(" CD Player");
const QString kPlaying = QStringLiteral("Playing");
const QString kPaused = QStringLiteral("Paused");
const QString kStopped = QStringLiteral("Stopped");
const QString kUnknown = QStringLiteral("Unknown");
const QString kZeroTime = QStringLiteral("00:00");

// Virtual-key codes and shift states of the key tables.
enum Key {
    VkSpace = 32,
    VkPageUp = 33,
    VkPageDown = 34,
    VkHome = 36,
    VkLeft = 37,
    VkUp = 38,
    VkRight = 39,
    VkDown = 40,
    VkF2 = 113,
    VkF12 = 123
};
constexpr int kShift = 1;
constexpr int kCtrl = 2;
constexpr int kAlt = 4;

// Jumps of the arrow keys, seconds.
constexpr int kShiftJump = 5;
constexpr int kCtrlJump = 30;
constexpr int kAltJump = 60;

// Status row tops in the two layouts, inside the info panel.
constexpr int kStatusTopLarge = 1110;
constexpr int kStatusTopCompact = 240;
constexpr int kPanelTop = 495;
constexpr int kPanelHeightLarge = 1425;
constexpr int kPanelHeightCompact = 585;
// The frame of the play-order row: 60 twips below the volume row, 60 above the track list.
constexpr int kOrderFrameLeft = 120;
constexpr int kOrderFrameRight = 4335;
constexpr int kOrderFrameTop = 2985;
constexpr int kOrderFrameBottom = 3450;

// The play-order pop-up's greatest height, and the message box's information icon with OK.
constexpr int kSequencePopupMaxHeight = 3040;
constexpr int kInformationOk = 64;

QPointer<PlayCD>& slot()
{
    static QPointer<PlayCD> window;
    return window;
}

// The transport buttons' names with their pictures and Alt letters, in table order.
struct TransportDef {
    const char* name;
    CdPictureButton::Glyph glyph;
    int left;
    int altKey;
};
constexpr TransportDef kTransport[] = {
    {"playButton", CdPictureButton::Glyph::Play, 240, 'Y'},
    {"pauseButton", CdPictureButton::Glyph::Pause, 735, 'P'},
    {"stopButton", CdPictureButton::Glyph::Stop, 1230, 'S'},
    {"restartButton", CdPictureButton::Glyph::Restart, 1725, 'R'},
    {"fbButton", CdPictureButton::Glyph::FastBack, 2220, 'B'},
    {"ffButton", CdPictureButton::Glyph::FastForward, 2715, 'F'},
    {"nextButton", CdPictureButton::Glyph::Next, 3210, 'N'},
    {"ejectButton", CdPictureButton::Glyph::Eject, 3705, 0},
};
constexpr int kNextIndex = 6;
constexpr int kEjectIndex = 7;

// The system-menu commands: text before the key, in the order of their identifiers.
constexpr OrvalenModule::TransportCommandNames kSystemMenuTexts
    = {"Play", "Pause", "Stop", "Rewind/Previous Track", "Jump Backward", "Jump Forward", "Next Track"};

// clang-format off
const BalloonHelp::NamedBalloon kBalloons[] = {
    {"playButton", "Play", "Click here to start the current CD song playing"},
    {"pauseButton", "Pause", "Click here to pause the current CD song from playing"},
    {"stopButton", "Stop", "Click here to stop the current CD song from playing"},
    {"restartButton", "Restart/Previous Song", "Click here to return to the beginning of the current CD song\r\nor to move to the previous song"},
    {"fbButton", "Jump Backwards", "Click here to jump backwards in the current CD song"},
    {"ffButton", "Jump Forwards", "Click here to jump forwards in the current CD song"},
    {"nextButton", "Next", "Click here to skip to the next CD song"},
    {"Slider1", "Audio Position", "Monitors/changes the current audio's position"},
    {"Check1", "Continuous Play", "Check this option to cause the player to\r\nrestart the current CD track\r\nautomatically when it reaches the end"},
    {"ejectButton", "Open CD Door", "Click here to open the CD door"},
    {"muteButton", "Mute", "Click here to mute or unmute the computer's speakers"},
    {"Slider2", "Volume", "Use this control to change the computer's sound volume"},
    {"sizeButton", "Playlist", "Click here to display or hide the CD song list"},
    {"pOption", "Play Sequence Options", "Determines the sequence for song play"},
    {"pOptionButton", "Play Sequence Options", "Click here to switch to a different play sequence"},
    {"SongList", "Song List", "Displays all songs on your CD.\r\nClick on a song name to play that song.\r\nClick on the left column to select individual songs\r\nfor play with the fourth 'Play Sequence' option."},
    {"selectButton", "Select All", "Click here to select all CD songs,\r\nwhich can be played as part of the\r\nfourth 'Play Sequence' option"},
    {"deselectButton", "Deselect All", "Click here to unselect any previously selected CD songs, so\r\nthey won't be played as part of the fourth 'Play Sequence' option"},
    {"titleButton", "Change Titles", "Click here to change the song titles\r\nthat display on the CD list"},
};
// clang-format on

QLabel* makeLabel(QWidget* parent, const char* name, const QString& text, double left, double top, double width,
    Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    // Titles and paths come from discs and servers: never read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(align);
    controls::MoveTwips(label, left, top, width, 195);
    return label;
}

void setTextColour(QWidget* w, const QColor& colour)
{
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, colour);
    w->setPalette(p);
}

// The work area in twips: the primary screen's available geometry.
QRect workAreaTwips()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect();
    return {qRound(platform::ui::PixelsToTwips(area.x())), qRound(platform::ui::PixelsToTwips(area.y())),
        qRound(platform::ui::PixelsToTwips(area.width())), qRound(platform::ui::PixelsToTwips(area.height()))};
}

// Lets pending events run once, as the disc routines do between their steps.
void yieldOnce()
{
    OutsideCommands::DoEvents();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The window's life

PlayCD* PlayCD::instance()
{
    if (!slot() || slot()->m_closing)
        slot() = new PlayCD;
    return slot();
}

PlayCD* PlayCD::existing()
{
    PlayCD* window = slot();
    return window && !window->m_closing ? window : nullptr;
}

PlayCDServices& PlayCD::services()
{
    static PlayCDServices s;
    return s;
}

PlayCD::PlayCD()
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("PlayCD"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowTitle(kCaption);
    buildControls();
    Form_Load();
}

PlayCD::~PlayCD()
{
    MixerModule::UnwatchMixer(this);
    if (qApp)
        qApp->removeEventFilter(this);
}

void PlayCD::buildControls()
{
    controls::SetGeometryNow(
        this, QRect(0, 0, platform::ui::TwipsToPixels(kClientWidth), platform::ui::TwipsToPixels(kLargeHeight)));

    m_header = new NewHeader(this);
    m_header->setObjectName(QStringLiteral("Header"));
    m_header->setCaption(kTitle);
    controls::MoveTwips(m_header, 120, 120, 4215, NewHeader::kHeight);
    connect(m_header, &NewHeader::FormMinimize, this, &PlayCD::Header_FormMinimize);
    connect(m_header, &NewHeader::FormClose, this, &PlayCD::Header_FormClose);

    m_iconImage = new QLabel(this);
    m_iconImage->setObjectName(QStringLiteral("IconImage"));
    controls::MoveTwips(m_iconImage, 135, 135, 240, 240);
    m_iconImage->setPixmap(QApplication::windowIcon().pixmap(m_iconImage->size()));

    // The info panel: white and grey text on black, framed.
    m_mediaDisplay = new QWidget(this);
    m_mediaDisplay->setObjectName(QStringLiteral("MediaDisplay"));
    m_mediaDisplay->setAutoFillBackground(true);
    {
        QPalette p = m_mediaDisplay->palette();
        p.setColor(QPalette::Window, Qt::black);
        p.setColor(QPalette::WindowText, Qt::white);
        m_mediaDisplay->setPalette(p);
    }
    controls::MoveTwips(m_mediaDisplay, 180, kPanelTop, 4095, kPanelHeightLarge);
    const char* names[] = {"Label4", "Label3", "Label2", "Label5", "Label6"};
    const char* captions[] = {"Title:", "Artist:", "Album:", "Year:", "Style:"};
    const char* values[] = {"CDSongLabel", "CDArtistLabel", "CDTitleLabel", "CDYearLabel", "CDStyleLabel"};
    const int tops[] = {45, 240, 435, 630, 825};
    for (int i = 0; i < 5; ++i) {
        QLabel* name = makeLabel(m_mediaDisplay, names[i], QLatin1String(captions[i]), 30, tops[i], 570);
        setTextColour(name, QColor(160, 200, 255));
        m_infoNames << name;
        m_infoValues << makeLabel(m_mediaDisplay, values[i], kUnknown, 600, tops[i], 3435);
    }
    m_cdSongLabel = m_infoValues[0];
    m_cdArtistLabel = m_infoValues[1];
    m_cdTitleLabel = m_infoValues[2];
    m_cdYearLabel = m_infoValues[3];
    m_cdStyleLabel = m_infoValues[4];
    m_statusLabel = makeLabel(m_mediaDisplay, "StatusLabel", QStringLiteral("Idle"), 60, kStatusTopLarge, 900);
    m_titleLabel = makeLabel(m_mediaDisplay, "TitleLabel", QString(), 1020, kStatusTopLarge, 1200);
    m_cTimeLabel = makeLabel(
        m_mediaDisplay, "cTimeLabel", kZeroTime, 2700, kStatusTopLarge, 600, Qt::AlignRight | Qt::AlignVCenter);
    m_tTimeLabel = makeLabel(m_mediaDisplay, "tTimeLabel", QStringLiteral("/ 00:00"), 3330, kStatusTopLarge, 720);
    for (QLabel* l : {m_statusLabel, m_titleLabel, m_cTimeLabel, m_tTimeLabel})
        setTextColour(l, QColor(120, 255, 120));

    m_slider1 = new TransSlider(this);
    m_slider1->setObjectName(QStringLiteral("Slider1"));
    controls::MoveTwips(m_slider1, 210, 1920, 2460, TransSlider::kHeight);
    connect(m_slider1, &TransSlider::Click, this, [this](qint32) { Slider1_Click(); });
    // The drag display runs from a press on the slider until its drag has ended (Timer4_Timer).
    connect(m_slider1, &TransSlider::MouseDown, this, [this](int button, int, float, float) {
        if (button == 1 && isVisible() && !minimized())
            m_timer4->start();
    });

    m_check1 = new TransCheck(this);
    m_check1->setObjectName(QStringLiteral("Check1"));
    m_check1->setCaption(QStringLiteral("Continuous play"));
    controls::MoveTwips(m_check1, 2775, 1935, 1620, 255);

    for (const TransportDef& def : kTransport) {
        auto* b = new CdPictureButton(def.glyph, this);
        b->setObjectName(QLatin1String(def.name));
        controls::MoveTwips(b, def.left, 2205, 495, 360);
        m_transport << b;
    }
    const TransportAction actions[] = {TransportAction::Play, TransportAction::Pause, TransportAction::Stop,
        TransportAction::Rewind, TransportAction::FastBack, TransportAction::FastForward, TransportAction::Next};
    for (int i = 0; i <= kNextIndex; ++i)
        connect(m_transport[i], &QAbstractButton::clicked, this, [this, a = actions[i]] { transport(a); });
    connect(m_transport[kEjectIndex], &QAbstractButton::clicked, this, &PlayCD::ejectButton_Click);

    m_label1 = makeLabel(this, "Label1", QStringLiteral("Volume:"), 240, 2655, 720);
    m_slider2 = new TransSlider(this);
    m_slider2->setObjectName(QStringLiteral("Slider2"));
    controls::MoveTwips(m_slider2, 975, 2610, 1680, TransSlider::kHeight);
    connect(m_slider2, &TransSlider::Click, this, &PlayCD::SetVolumeFromSlider);
    connect(m_slider2, &TransSlider::Scroll, this, &PlayCD::SetVolumeFromSlider);
    m_volume = makeLabel(this, "Volume", QStringLiteral("100%"), 2700, 2655, 525);
    m_muteButton = new CdPictureButton(CdPictureButton::Glyph::Speaker, this);
    m_muteButton->setObjectName(QStringLiteral("muteButton"));
    controls::MoveTwips(m_muteButton, 3255, 2610, 405, 315);
    connect(m_muteButton, &QAbstractButton::clicked, this, &PlayCD::muteButton_Click);
    m_sizeButton = new CdPictureButton(CdPictureButton::Glyph::ArrowUp, this);
    m_sizeButton->setObjectName(QStringLiteral("sizeButton"));
    controls::MoveTwips(m_sizeButton, 3780, 2610, 420, 315);
    connect(m_sizeButton, &QAbstractButton::clicked, this, &PlayCD::sizeButton_Click);

    m_label7 = makeLabel(this, "Label7", QStringLiteral("Play Sequence:"), 180, 3150, 1180);
    m_pOption = new QWidget(this);
    m_pOption->setObjectName(QStringLiteral("pOption"));
    m_pOption->setAutoFillBackground(true);
    controls::MoveTwips(m_pOption, 1380, 3105, 2880, 285);
    m_pOptionText = makeLabel(m_pOption, "pOptionText", QString(), 45, 45, 2490);
    m_pOption->setFocusPolicy(Qt::StrongFocus);
    // Its focus, clicks and keys reach the window's application-wide filter (key preview).
    m_pOptionButton = new CdPictureButton(CdPictureButton::Glyph::ArrowDown, m_pOption);
    m_pOptionButton->setObjectName(QStringLiteral("pOptionButton"));
    m_pOptionButton->setFocusPolicy(Qt::NoFocus);
    controls::MoveTwips(m_pOptionButton, 2565, 0, 255, 225);
    connect(m_pOptionButton, &QAbstractButton::clicked, this, &PlayCD::pOptionButton_Click);
    // The play-order row's frame: left, top, bottom and right, from under the volume row to above
    // the track list, as the audio player frames its own play-order panel.
    const QColor frame(Qt::white);
    m_orderFrame = {
        new PanelLine(this, "Line12", kOrderFrameLeft, kOrderFrameTop, kOrderFrameLeft, kOrderFrameBottom, frame),
        new PanelLine(this, "Line13", kOrderFrameLeft, kOrderFrameTop, kOrderFrameRight, kOrderFrameTop, frame),
        new PanelLine(this, "Line14", kOrderFrameLeft, kOrderFrameBottom, kOrderFrameRight, kOrderFrameBottom, frame),
        new PanelLine(
            this, "Line15", kOrderFrameRight, kOrderFrameTop, kOrderFrameRight, kOrderFrameBottom + 15, frame)};

    m_songList = new DarkGrid(this);
    m_songList->setObjectName(QStringLiteral("SongList"));
    controls::MoveTwips(m_songList, 180, 3510, 4080, 2730);
    m_songList->setMyParent(this);
    connect(m_songList, &DarkGrid::RowChange, this, &PlayCD::SongList_RowChange);
    connect(m_songList, &DarkGrid::RowsDeselected, this, [this] {
        m_selectButton->setEnabled(true);
        m_deselectButton->setEnabled(false);
    });
    connect(m_songList, &DarkGrid::RowSelected, this, [this](int) { m_deselectButton->setEnabled(true); });
    connect(m_songList, &DarkGrid::RowDeselected, this, [this](int) { m_selectButton->setEnabled(true); });
    connect(m_songList, &DarkGrid::SelectionChanged, this, &PlayCD::SongList_SelectionChanged);

    m_selectButton = new PushButton(QStringLiteral("Select &All"), this);
    m_selectButton->setObjectName(QStringLiteral("selectButton"));
    controls::MoveTwips(m_selectButton, 180, 6270, 1110, 330);
    connect(m_selectButton, &PushButton::Click, this, &PlayCD::selectButton_Click);
    m_deselectButton = new PushButton(QStringLiteral("&Deselect All"), this);
    m_deselectButton->setObjectName(QStringLiteral("deselectButton"));
    controls::MoveTwips(m_deselectButton, 1350, 6270, 1155, 330);
    connect(m_deselectButton, &PushButton::Click, this, &PlayCD::deselectButton_Click);
    m_titleButton = new PushButton(QStringLiteral("&Change Titles"), this);
    m_titleButton->setObjectName(QStringLiteral("titleButton"));
    controls::MoveTwips(m_titleButton, 2565, 6270, 1710, 330);
    connect(m_titleButton, &PushButton::Click, this, &PlayCD::titleButton_Click);
    for (PushButton* b : {m_selectButton, m_deselectButton, m_titleButton})
        connect(b, &PushButton::KeyDown, this, [](int key, int) { CommonRoutines::TabToNextControl(key); });

    m_status1 = makeLabel(this, "Status1", QString(), 180, 6615, 1500);
    m_status2 = makeLabel(this, "Status2", QString(), 1695, 6615, 2565, Qt::AlignRight | Qt::AlignVCenter);
    for (QLabel* l : {m_status1, m_status2}) {
        l->setAutoFillBackground(true);
        setTextColour(l, Qt::white);
    }

    m_balloons = new BalloonHelp(this);

    m_timer1 = new QTimer(this);
    m_timer1->setObjectName(QStringLiteral("Timer1"));
    m_timer1->setInterval(1000);
    connect(m_timer1, &QTimer::timeout, this, &PlayCD::Timer1_Timer);
    m_timer2 = new QTimer(this);
    m_timer2->setObjectName(QStringLiteral("Timer2"));
    m_timer2->setInterval(500);
    // The volume row follows the sound server's change notices; Timer2 is only the hold after
    // the user's own change, at whose end the row is brought up to date once.
    m_timer2->setSingleShot(true);
    connect(m_timer2, &QTimer::timeout, this, &PlayCD::Timer2_Timer);
    m_timer3 = new QTimer(this);
    m_timer3->setObjectName(QStringLiteral("Timer3"));
    m_timer3->setInterval(1000);
    connect(m_timer3, &QTimer::timeout, this, &PlayCD::Timer3_Timer);
    m_timer4 = new QTimer(this);
    m_timer4->setObjectName(QStringLiteral("Timer4"));
    m_timer4->setInterval(100);
    connect(m_timer4, &QTimer::timeout, this, &PlayCD::Timer4_Timer);
    m_timer7 = new QTimer(this);
    m_timer7->setObjectName(QStringLiteral("Timer7"));
    m_timer7->setInterval(100);
    // Only while the pointer is inside the window's rectangle with another window over it (see
    // pointerCrossed), until it is out of the rectangle.
    connect(m_timer7, &QTimer::timeout, this, [this] { pointerCrossed(false); });

    // Key preview: the window sees every key before its controls.
    qApp->installEventFilter(this);
}

void PlayCD::Form_Load()
{
    // Placement: the client area's default and smallest place is the work area's top-left.
    const QRect work = workAreaTwips();
    m_minTop = work.top() - CommonRoutines::GetFormCaptionHeight(this);
    m_minLeft = work.left() - CommonRoutines::GetFormBorderWidth(this);
    const int top = CdPlayRules::StoredPosition(Settings::Read(Settings::CDTop, QString::number(m_minTop)), m_minTop);
    const int left
        = CdPlayRules::StoredPosition(Settings::Read(Settings::CDLeft, QString::number(m_minLeft)), m_minLeft);
    move(platform::ui::TwipsToPixels(left), platform::ui::TwipsToPixels(top));
    setLayout(true);

    SaveDriveLetter.clear();
    m_firstActivation = true;
    ColorsChanged = true;
    m_random.Reset();

    m_songList->setCols(2);
    m_songList->setColWidth(0, 3015);
    m_songList->setCellData(0, 0, QStringLiteral("Title"));
    m_songList->setColWidth(1, 600);
    m_songList->setColAlignment(1, DarkGrid::AlignCentre);
    m_songList->setCellData(1, 0, QStringLiteral("Time"));

    CDInitialized = false;
    m_requestedTrack = 0;
    PreviousTrack = 0;
    Timer2_Timer();
    buildSystemMenu();

    if (CommonRoutines::ExitInProgress) {
        Unload();
        return;
    }
    if (!CommonRoutines::TranslucentPlayers || !CommonRoutines::LayeredWindowsSupported) {
        Translucent::RemoveTranslucency(this);
        TransparentNow = false;
    } else {
        m_cursorOver = CommonRoutines::IsCursorOutsideForm(this);
        m_hoverTranslucency = true;
        Timer7_Timer();
    }
    m_volumeFollowing = true;
    updateScreenTimers();
}

QStringList PlayCD::SystemMenuTexts() const
{
    // The hotkey window's letter while it is loaded; else the stored letter, so that opening the
    // player never registers a hotkey.
    return OrvalenModule::TransportMenuTexts(kSystemMenuTexts, services().loadedHotkeyLetter);
}

void PlayCD::buildSystemMenu()
{
    OrvalenModule::AddTransportCommands(
        m_header->SystemMenu(), OrvalenModule::kCdPlayerSystemMenuFirstId, SystemMenuTexts());
}

void PlayCD::Unload()
{
    if (m_closing)
        return;
    m_closing = true;
    // A look-up waiting for its answer now writes nothing.
    modCDAudio::AbandonCDLookup();
    services().unloadTitleEditor();
    CommonRoutines::CdPlayerActive = false;
    services().closePopups();
    CDInitialized = false;
    for (QTimer* t : {m_timer1, m_timer2, m_timer3, m_timer4, m_timer7})
        t->stop();
    MixerModule::UnwatchMixer(this);
    if (modCDAudio::CDIsPlaying())
        modCDAudio::CDStop();
    modCDAudio::MciCloseAll();
    services().unloadSequenceOptions();
    CommonRoutines::SetTopMost(this, false);
    ItsOnTop = false;
    SavePosition();
    m_balloons->ClearBalloons();
    services().stopSleepTimerForCd();
    CalledFromAlarm = false;
    Translucent::RemoveTranslucency(this);
    qApp->removeEventFilter(this);
    hide();
    Q_EMIT Unloaded();
    deleteLater();
}

void PlayCD::closeEvent(QCloseEvent* event)
{
    // The window manager's close (Alt+F4) runs the same unload as the caption bar's.
    event->ignore();
    Unload();
}

void PlayCD::Header_FormClose()
{
    Unload();
}

void PlayCD::Header_FormMinimize()
{
    SavePosition();
    showMinimized();
}

bool PlayCD::minimized() const
{
    return isMinimized();
}

int PlayCD::HeightTwips() const
{
    return qRound(platform::ui::PixelsToTwips(height())) + CommonRoutines::SizeForm1CaptionHeight;
}

bool PlayCD::event(QEvent* event)
{
    if (const auto entered = CommonRoutines::PointerCrossing(this, event))
        pointerCrossed(*entered);
    switch (event->type()) {
    case QEvent::WindowActivate:
        Form_Activate();
        break;
    case QEvent::WindowDeactivate:
        m_activated = false;
        break;
    default:
        if (event->type() == SystemMonitor::SystemCommandEvent::eventType()) {
            OrvalenModule::HandleTaskbarMenuCommand(
                static_cast<SystemMonitor::SystemCommandEvent*>(event)->commandId());
            return true;
        }
        break;
    }
    return QWidget::event(event);
}

void PlayCD::Form_Activate()
{
    if (m_closing)
        return;
    CommonRoutines::CdPlayerActive = true;
    m_activated = true;
    if (m_firstActivation || ColorsChanged) {
        m_firstActivation = false;
        // Recolouring clears ColorsChanged: the next activation recolours only after the colours
        // changed once more.
        if (ColorsChanged)
            ApplyColors();
    }
    m_header->setFormHandle(this);
    if (CommonRoutines::ShowPopupHelp != m_helpBalloonsOn) {
        if (CommonRoutines::ShowPopupHelp)
            SetToolTips();
        else
            m_balloons->ClearBalloons();
        m_helpBalloonsOn = CommonRoutines::ShowPopupHelp;
    }
    ItsOnTop = services().keepOnTop();
    CommonRoutines::SetTopMost(this, ItsOnTop);
    if (CommonRoutines::ExitInProgress)
        Unload();
}

void PlayCD::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && !m_closing) {
        QTimer::singleShot(0, this, &PlayCD::Form_Resize);
        // Minimised, as the audio player: the memory its drawing and the start held goes.
        if (minimized()) {
            QTimer::singleShot(platform::kTrimAfterMinimiseMs, this, [this] {
                if (minimized())
                    platform::trimResidentMemory();
            });
        }
    }
}

void PlayCD::updateScreenTimers()
{
    // The pointer, the drag and the volume row serve a window on the screen only; back on it,
    // each is brought up to date at once with what changed while it was away. A player in the
    // tray then wakes only for the disc.
    const bool onScreen = isVisible() && !minimized() && !m_closing;
    if (!onScreen) {
        m_timer4->stop();
        m_timer7->stop();
        // The CD and wave lines are the master line's own sink here, so they follow it without
        // the follower; what is left of its work is the volume row nobody sees.
        followMixer(false);
        return;
    }
    followMixer(m_volumeFollowing);
    // A look already under way (the pointer under another window) goes on.
    if (m_hoverTranslucency && !m_timer7->isActive())
        pointerCrossed(!CommonRoutines::IsCursorOutsideForm(this));
}

void PlayCD::followMixer(bool on)
{
    MixerModule::FollowMixer(this, on && !m_closing, m_timer2, [this] { Timer2_Timer(); });
}

void PlayCD::pointerCrossed(bool entered)
{
    if (m_hoverTranslucency && !m_closing)
        CommonRoutines::FollowPointerCrossing(m_timer7, entered, isVisible() && !minimized(), [this] {
            Timer7_Timer();
            return m_cursorOver;
        });
}

void PlayCD::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    updateScreenTimers();
}

void PlayCD::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    updateScreenTimers();
}

void PlayCD::Form_Resize()
{
    if (m_closing)
        return;
    updateScreenTimers();
    if (!minimized()) {
        CommonRoutines::HideFromTaskList(false);
        services().unloadSongPopup();
        yieldOnce();
        if (m_closing)
            return;
        ItsOnTop = services().keepOnTop();
        CommonRoutines::SetTopMost(this, ItsOnTop);
    } else {
        CommonRoutines::SetTopMost(this, false);
        ItsOnTop = false;
        if (services().minimizeToTray()) {
            hide();
            services().enableCdEntry(true);
            CommonRoutines::HideFromTaskList(true);
        }
    }
    UpdateCaption();
}

void PlayCD::ApplyColors()
{
    OrvalenModule::ApplyFormColors(this);
    if (const auto base = OrvalenModule::ThemeEntry(OrvalenModule::ThemeBaseColors, OrvalenModule::ColorTheme)) {
        const QColor dark = platform::ui::ToQColor(CommonRoutines::AdjustColor(*base, -60));
        // White reads on the dark themes' row; on a light theme's it turns black.
        const QColor text = OrvalenModule::ReadableTextColour(Qt::white, dark);
        for (QLabel* l : {m_status1, m_status2}) {
            QPalette p = l->palette();
            p.setColor(QPalette::Window, dark);
            p.setColor(QPalette::WindowText, text);
            l->setPalette(p);
        }
    }
    ApplyOptionColors();
    // The see-through controls show a copy of the background they stand on: copy it anew.
    m_slider1->Refresh();
    m_slider2->Refresh();
    m_check1->Refresh();
}

void PlayCD::SetToolTips()
{
    m_balloons->AddInfoBalloons(this, kBalloons);
}

void PlayCD::UpdateCaption()
{
    if (minimized()) {
        const QString song = m_cdSongLabel->text();
        // A song label with a title of its own names the window; a default or unknown title
        // gives way to the disc title, and then to the track heading.
        if (song.left(5) != QLatin1String("Track") && song != kUnknown)
            setWindowTitle(QLatin1Char(' ') + song);
        else if (!modCDAudio::DiscTitle.isEmpty())
            setWindowTitle(QLatin1Char(' ') + modCDAudio::DiscTitle);
        else
            setWindowTitle(m_titleLabel->text());
        return;
    }
    if (CommonRoutines::CdDriveCount > 1)
        setWindowTitle(kCaption + QStringLiteral(" (") + CommonRoutines::DriveItem.Path + QLatin1Char(')'));
    else
        setWindowTitle(kCaption);
}

void PlayCD::SavePosition()
{
    if (minimized())
        return;
    const int top = qRound(platform::ui::PixelsToTwips(y()));
    const int left = qRound(platform::ui::PixelsToTwips(x()));
    Settings::Write(Settings::CDTop, QString::number(std::max(top, m_minTop)));
    Settings::Write(Settings::CDLeft, QString::number(std::max(left, m_minLeft)));
}

void PlayCD::SetTranslucency()
{
    // The players' switch can be turned off while the window is open, its hover watch still
    // running: then the window stays opaque.
    if (m_cursorOver || !CommonRoutines::TranslucentPlayers) {
        Translucent::RemoveTranslucency(this);
        TransparentNow = false;
    } else {
        Translucent::MakeWindowTranslucent(this, quint8(std::clamp(CommonRoutines::TranslucentAlpha, 0, 255)));
        TransparentNow = true;
    }
}

void PlayCD::Timer7_Timer()
{
    const bool outside = CommonRoutines::IsCursorOutsideForm(this);
    if (outside && m_cursorOver) {
        m_cursorOver = false;
        SetTranslucency();
    } else if (!outside && !m_cursorOver) {
        m_cursorOver = true;
        SetTranslucency();
    }
}

// ---------------------------------------------------------------------------------------------
// Layouts

void PlayCD::SetSkipAutoRefresh(bool flag)
{
    m_slider1->setSkipAutoRefresh(flag);
    m_slider2->setSkipAutoRefresh(flag);
    m_check1->setSkipAutoRefresh(flag);
}

void PlayCD::placeStatusRow(int top)
{
    for (QLabel* l : {m_statusLabel, m_titleLabel, m_cTimeLabel, m_tTimeLabel})
        controls::SetTopTwips(l, top);
}

void PlayCD::setLayout(bool large)
{
    m_large = large;
    SetSkipAutoRefresh(true);
    const int clientHeight = large ? kLargeHeight : kCompactHeight;
    resize(width(), platform::ui::TwipsToPixels(clientHeight));
    SetSkipAutoRefresh(false);
    m_sizeButton->setPicture(large ? CdPictureButton::Glyph::ArrowUp : CdPictureButton::Glyph::ArrowDown);
    m_label7->setVisible(large);
    if (!large) {
        setTextColour(m_label1, Qt::white);
        m_check1->setForeColor(0xFFFFFFu);
    }
    for (QWidget* w : {static_cast<QWidget*>(m_songList), static_cast<QWidget*>(m_selectButton),
             static_cast<QWidget*>(m_deselectButton), static_cast<QWidget*>(m_titleButton)})
        w->setFocusPolicy(large ? Qt::StrongFocus : Qt::NoFocus);
    m_pOption->setEnabled(large);
    m_pOption->setVisible(large);
    for (PanelLine* line : std::as_const(m_orderFrame))
        line->setVisible(large);
    if (large && PlaySequence >= 0 && PlaySequence < OrvalenModule::PlayOrderNames.size())
        m_pOptionText->setText(OrvalenModule::PlayOrderNames[PlaySequence]);
    for (int i = 1; i < 5; ++i) {
        m_infoNames[i]->setVisible(large);
        m_infoValues[i]->setVisible(large);
    }
    placeStatusRow(large ? kStatusTopLarge : kStatusTopCompact);
    const int h = large ? kPanelHeightLarge : kPanelHeightCompact;
    controls::SetHeightTwips(m_mediaDisplay, h);
    controls::SetTopTwips(m_sizeButton, large ? controls::TopTwips(m_muteButton) : kPanelTop + h + 330);
    m_slider2->setEnabled(large);
    m_muteButton->setEnabled(large);
    m_transport[kEjectIndex]->setVisible(large);

    const int t = kPanelTop + h;
    controls::SetTopTwips(m_slider1, t);
    controls::SetTopTwips(m_check1, t + 15);
    for (int i = 0; i <= kNextIndex; ++i)
        controls::SetTopTwips(m_transport[i], t + 285);
    m_transport[kEjectIndex]->setEnabled(m_transport[kEjectIndex]->isVisibleTo(this));
    // The colours last, once every control stands in its new place: the see-through slider and
    // check box copy the background at their place, and a caption's ink is chosen from what lies
    // there. Taken before the move, the compact layout showed them on a copy of the room below
    // the window's new edge, a near-white strip under a white "Continuous play".
    if (!m_firstActivation)
        ApplyColors();
}

void PlayCD::sizeButton_Click()
{
    if (modCDAudio::CDIsPlaying())
        button("pauseButton")->setFocus();
    else
        button("playButton")->setFocus();
    setLayout(HeightTwips() <= kLayoutSwitchHeight);
    services().focusMainForm();
    activateWindow();
}

void PlayCD::HideMiddle()
{
    setMiddleVisible(false);
}

void PlayCD::ShowMiddle()
{
    setMiddleVisible(true);
}

void PlayCD::setMiddleVisible(bool visible)
{
    for (QWidget* w :
        QList<QWidget*> {m_slider1, m_slider2, m_check1, m_volume, m_label1, m_label7, m_pOption, m_muteButton,
            m_sizeButton, m_songList, m_selectButton, m_deselectButton, m_titleButton, m_status1, m_status2})
        w->setVisible(visible);
    for (PanelLine* line : std::as_const(m_orderFrame))
        line->setVisible(visible);
    for (CdPictureButton* b : m_transport)
        b->setVisible(visible);
}

CdPictureButton* PlayCD::button(const char* name) const
{
    return findChild<CdPictureButton*>(QLatin1String(name));
}

PushButton* PlayCD::listButton(const char* name) const
{
    return findChild<PushButton*>(QLatin1String(name));
}

// ---------------------------------------------------------------------------------------------
// Keys

bool PlayCD::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_iconImage && event->type() == QEvent::MouseButtonRelease) {
        services().showIconMenu(this, ItsOnTop);
        return true;
    }
    if (watched == m_pOption) {
        // pOption_GotFocus and pOption_Click share their handling.
        const QEvent::Type type = event->type();
        if (type == QEvent::FocusIn || type == QEvent::MouseButtonPress)
            pOption_GotFocus();
        else if (type == QEvent::FocusOut)
            pOption_LostFocus();
    }
    if (watched == m_pOptionText && event->type() == QEvent::MouseButtonPress) {
        m_pOption->setFocus(Qt::MouseFocusReason);
        pOption_GotFocus();
    }
    if (watched == m_slider1 && event->type() == QEvent::FocusIn) {
        QTimer::singleShot(0, this, &PlayCD::Slider1_GotFocus);
        return false;
    }
    if (!m_closing && (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)) {
        // Key preview: the tables run once for every key of the window, its own and its
        // controls', before the control with the focus gets the key as well.
        return KeyPreview::Preview(this, watched, event, [this, watched](QKeyEvent& key) {
            if (key.isAutoRepeat() && key.type() == QEvent::KeyRelease)
                return false;
            const int code = platform::ui::VirtualKeyCode(key);
            const int shift = platform::ui::ShiftState(key.modifiers());
            if (key.type() == QEvent::KeyPress) {
                Form_KeyDown(code, shift);
            } else {
                Form_KeyUp(code, shift);
                if (watched == m_pOption && !m_closing)
                    pOption_KeyUp(code, shift);
            }
            return false;
        });
    }
    return QWidget::eventFilter(watched, event);
}

void PlayCD::Form_KeyDown(int keyCode, int shift)
{
    if (m_closing || HeightTwips() <= kLayoutSwitchHeight)
        return;
    if (keyCode == VkPageUp)
        m_songList->PageUp();
    else if (keyCode == VkPageDown)
        m_songList->PageDown();
    else if (shift == kAlt && keyCode == VkUp)
        m_songList->LineUp();
    else if (shift == kAlt && keyCode == VkDown)
        m_songList->LineDown();
}

void PlayCD::Form_KeyUp(int keyCode, int shift)
{
    if (m_closing)
        return;
    auto jumpBy = [this](int seconds, bool forward) { jump(seconds, forward); };
    switch (shift) {
    case kAlt:
        for (int i = 0; i <= kNextIndex; ++i) {
            if (keyCode == kTransport[i].altKey) {
                if (m_transport[i]->isEnabled())
                    m_transport[i]->click();
                return;
            }
        }
        if (keyCode == 'C') {
            if (HeightTwips() < kLayoutSwitchHeight)
                titleButton_Click();
            return;
        }
        if (keyCode == VkLeft || keyCode == VkRight) {
            jumpBy(kAltJump, keyCode == VkRight);
            return;
        }
        break;
    case kCtrl:
        if (keyCode == 'C') {
            titleButton_Click();
            return;
        }
        if (keyCode == VkLeft || keyCode == VkRight) {
            jumpBy(kCtrlJump, keyCode == VkRight);
            return;
        }
        break;
    case kShift:
        if (keyCode == VkLeft || keyCode == VkRight)
            jumpBy(kShiftJump, keyCode == VkRight);
        return;
    case 0:
        switch (keyCode) {
        case VkSpace: {
            const int row = m_songList->Row();
            if (row >= 1 && row <= m_songList->Rows()) {
                const bool mark = !m_songList->RowSel(row);
                m_songList->setRowSel(row, mark);
                // A written mark raises none of the list's click events that keep the two
                // buttons: they follow it here as they follow a click on the mark.
                (mark ? m_deselectButton : m_selectButton)->setEnabled(true);
            }
            return;
        }
        case VkHome:
            move(platform::ui::TwipsToPixels(m_minLeft), platform::ui::TwipsToPixels(m_minTop));
            SavePosition();
            return;
        case VkF2:
            Header_FormMinimize();
            return;
        case VkF12:
            m_check1->setValue(m_check1->Value() == 0 ? 1 : 0);
            return;
        default:
            break;
        }
        break;
    default:
        break;
    }
    // The program-wide keys: Esc closes, F1 help, F6/F7/F8 volume and mute, Ctrl+F the search.
    OrvalenModule::HandleFormKeyDown(this, keyCode, shift, false, false);
}

// ---------------------------------------------------------------------------------------------
// Loading the disc

void PlayCD::closeWithMessage(const QString& text)
{
    // The box waits for the user, and a command handed over meanwhile (the audio player, an
    // exit) may have closed this window and deleted it.
    const QPointer<PlayCD> self(this);
    MsgDefs::AppMessageBox().MsgBox(text, 0, kTitle);
    if (self)
        Unload();
}

void PlayCD::LoadAudio(bool KeepListShown)
{
    if (m_closing || m_loading)
        return;
    if (CommonRoutines::ExitInProgress) {
        Unload();
        return;
    }
    // A second load arriving while a message box or a yield of this one runs waits for it.
    m_loading = true;
    // The window may be gone when the load ends: events run while it shows (ShowBeforeLoading).
    struct Done {
        QPointer<PlayCD> window;
        ~Done()
        {
            if (window)
                window->m_loading = false;
        }
    } done {this};

    SaveCmdLine = CommonRoutines::CommandLine.trimmed();
    services().unloadAudioPlayer();
    if (!KeepListShown)
        m_songList->setVisible(false);

    QString root = CommonRoutines::DriveItem.Path;
    if (!SaveCmdLine.isEmpty()) {
        CommonRoutines::GetCdDrives();
        root = CdPlayRules::DriveForPath(SaveCmdLine, CommonRoutines::CdDriveList);
        if (root.isEmpty())
            root = SaveCmdLine;
    }
    if (root != SaveDriveLetter) {
        SaveDriveLetter = root;
        modCDAudio::CDStop();
        modCDAudio::MciCloseAll();
        CDInitialized = false;
    }
    if (!CDInitialized) {
        LoadCD();
        if (m_closing || !CDInitialized)
            return;
    }

    // The window is on the screen before the first track starts: the sound output's start is the
    // slow part of a first open, and the user sees the window answer at once.
    m_songList->setVisible(true);
    QApplication::restoreOverrideCursor();
    OrvalenModule::ShowBeforeLoading(this);
    if (!done.window || m_closing)
        return;
    if (CommonRoutines::ExitInProgress) {
        Unload();
        return;
    }

    m_requestedTrack = CdPlayRules::RequestedTrack(SaveCmdLine);
    if (m_requestedTrack > 0) {
        CurrentTrack = m_requestedTrack;
    } else {
        CurrentTrack = 1;
        if (PlaySequence == CdPlayRules::SelectedContinuous)
            StartSelectedTrack();
        else if (PlaySequence == CdPlayRules::RandomContinuous)
            StartRandomTrack();
    }
    if (m_closing)
        return;
    if (m_requestedTrack > 0 || PlaySequence == CdPlayRules::SequentialSingle
        || PlaySequence == CdPlayRules::SequentialContinuous)
        setListRow(CurrentTrack);
    if (m_closing)
        return;

    m_requestedTrack = 0;
    m_songList->setVisible(true);
    show();
    if (!minimized())
        button("pauseButton")->setFocus();
}

void PlayCD::LoadCD()
{
    if (CommonRoutines::ExitInProgress) {
        Unload();
        return;
    }
    if (!CommonRoutines::CommandLine.isEmpty() || CommonRoutines::CdDriveCount == 0)
        CommonRoutines::GetCdDrives();
    if (CommonRoutines::CdDriveCount == 0) {
        closeWithMessage(QStringLiteral("No CD drives are available"));
        return;
    }
    if (!SaveCmdLine.isEmpty()) {
        const QString root = CdPlayRules::DriveForPath(SaveCmdLine, CommonRoutines::CdDriveList);
        // A pending path that names none of the listed drives is refused like a drive that is
        // no CD drive, rather than playing whichever drive was current.
        if (root.isEmpty()) {
            closeWithMessage(QStringLiteral("The drive selected is not a CD drive"));
            return;
        }
        CommonRoutines::DriveItem = CommonRoutines::DriveObject::forPath(root);
        if (CommonRoutines::DriveItem.DriveType != CommonRoutines::kDriveTypeCdRom) {
            closeWithMessage(QStringLiteral("The drive selected is not a CD drive"));
            return;
        }
    }
    if (!CommonRoutines::DriveItem.IsReady()) {
        closeWithMessage(QStringLiteral("The CD drive is not ready"));
        return;
    }
    if (platform::mci::sendString(QStringLiteral("open \"") + CommonRoutines::DriveItem.Path
            + QStringLiteral("/\" type cdaudio alias cd wait shareable"))
        != platform::mci::kOk) {
        closeWithMessage(QStringLiteral("The CD drive is already in use"));
        return;
    }
    const QStringList files = CommonRoutines::GetCdTrackFiles(CommonRoutines::DriveItem.Path);
    yieldOnce();
    if (m_closing)
        return;
    if (files.isEmpty()) {
        // A disc without audio tracks: nothing to play, and nothing to say.
        Unload();
        return;
    }

    QApplication::setOverrideCursor(Qt::WaitCursor);
    CDInitialized = true;
    LookupDisc();
    if (m_closing)
        return;

    m_titleButton->setEnabled(!modCDAudio::DiscIdentity.isEmpty());
    UpdateCaption();
    auto orUnknown = [](const QString& text) { return text.isEmpty() ? kUnknown : text; };
    m_cdTitleLabel->setText(orUnknown(modCDAudio::DiscTitle));
    m_cdArtistLabel->setText(orUnknown(modCDAudio::DiscArtist));
    m_cdStyleLabel->setText(orUnknown(modCDAudio::DiscStyle));
    m_cdYearLabel->setText(modCDAudio::DiscYear == 0 ? kUnknown : QString::number(modCDAudio::DiscYear));
    m_cdSongLabel->setText(kUnknown);

    CdTitles::EnsureSongRows(modCDAudio::CurrentMediaID, int(files.size()));
    m_songList->ResetSelectedRows();
    for (int i = 1; i <= files.size(); ++i) {
        m_songList->setRows(i);
        const QString name = files[i - 1].mid(files[i - 1].lastIndexOf(QLatin1Char('/')) + 1);
        QString title = name.left(name.lastIndexOf(QLatin1Char('.')));
        bool marked = false;
        if (modCDAudio::CurrentMediaID > 0) {
            if (const std::optional<CdTitles::Song> song = CdTitles::ReadSong(modCDAudio::CurrentMediaID, i)) {
                title = song->title;
                marked = song->selected;
            }
        }
        if (marked)
            m_songList->setRowSel(i, true);
        m_songList->setCellData(0, i, title);
        m_songList->setCellData(1, i, modCDAudio::CDGetTrackLength(i).left(5));
    }

    if (PlaySequence == CdPlayRules::RandomContinuous)
        m_random.Restart(m_songList->Rows());
    else
        m_random.Reset();
    if (PlaySequence >= 0 && PlaySequence < OrvalenModule::PlayOrderNames.size())
        m_pOptionText->setText(OrvalenModule::PlayOrderNames[PlaySequence]);
    m_selectButton->setEnabled(m_songList->RowsSelected() < m_songList->Rows());
    m_deselectButton->setEnabled(m_songList->RowsSelected() > 0);

    modCDAudio::CDReopen();
    NmbrTracks = modCDAudio::CDGetTrackCount().value_or(0);
    if (NmbrTracks == 0)
        m_titleButton->setEnabled(false);
    m_status1->setText(CdPlayRules::TrackCountText(NmbrTracks));
    m_status2->setText(CdPlayRules::TotalTimeText(modCDAudio::CDGetLength()));
    yieldOnce();
    if (m_closing)
        return;
    CdTitles::UpdateTrackCount(modCDAudio::DiscIdentity, NmbrTracks);
}

void PlayCD::LookupDisc()
{
    if (CommonRoutines::ExitInProgress) {
        Unload();
        return;
    }
    PlaySequence = 0;
    const QString identity = CdTitles::DeviceIdentity();
    const int tracks = int(CommonRoutines::GetCdTrackFiles(CommonRoutines::DriveItem.Path).size());
    const CdTitles::DiscRow row = CdTitles::LookupDisc(identity, tracks);
    PlaySequence = row.playSequence;
}

void PlayCD::ShowTrackInfo()
{
    m_titleLabel->setText(QStringLiteral("Track %1").arg(CurrentTrack, 2, 10, QLatin1Char('0')));
    const QString length = modCDAudio::CDGetTrackLength(CurrentTrack);
    m_tTimeLabel->setText(QStringLiteral("/ ") + length.left(5));
    m_trackSeconds = CdPlayRules::SecondsOfLength(length);
    setStatus(QStringLiteral("Loading"));
    m_slider1->setMax(m_trackSeconds);
    m_slider1->setLargeChange(CdPlayRules::LargeChangeFor(m_trackSeconds));
    m_slider1->setValue(0);
}

// ---------------------------------------------------------------------------------------------
// Playing

void PlayCD::setListRow(int row)
{
    // Assigning the row plays it, also when the list stands on that row already.
    if (m_songList->Row() == row)
        SongList_RowChange();
    else
        m_songList->setRow(row);
}

void PlayCD::SongList_RowChange()
{
    if (!m_followingTrack)
        PlayCurrentTrack();
}

void PlayCD::showSongTitle()
{
    m_cdSongLabel->setText(CdPlayRules::SongLabelText(m_songList->CellData(0, CurrentTrack), CurrentTrack));
}

void PlayCD::PlayCurrentTrack()
{
    m_timer1->stop();
    if (CommonRoutines::ExitInProgress) {
        Unload();
        return;
    }
    if (m_closing)
        return;
    CurrentTrack = m_songList->Row();
    // The disc moves into the next track by itself: starting that track must not jump back to
    // its start.
    const bool reposition = !(PreviousTrack != 0 && CurrentTrack == PreviousTrack + 1);
    if (reposition)
        modCDAudio::CDPlayFrom(CurrentTrack);
    PreviousTrack = CurrentTrack;
    ShowTrackInfo();
    setStatus(kPlaying);
    m_cTimeLabel->setText(QStringLiteral("00.00"));
    if (!reposition)
        modCDAudio::CDPlay();
    yieldOnce();
    if (m_closing)
        return;
    showSongTitle();
    UpdateCaption();
    m_timer1->start();
    if (minimized() || (!services().keepOnTop() && !isActiveWindow()))
        DisplayBalloon();
}

void PlayCD::readPositionIntoLabels()
{
    const std::optional<CdPlayRules::Position> position = CdPlayRules::ParsePosition(modCDAudio::CDGetPosition());
    if (!position) {
        m_cTimeLabel->clear();
        return;
    }
    m_positionTrack = position->track;
    CurrentTrackTime = position->seconds;
    m_cTimeLabel->setText(position->elapsed);
}

void PlayCD::Timer1_Timer()
{
    if (CommonRoutines::ExitInProgress) {
        Unload();
        return;
    }
    if (m_closing)
        return;
    const QString mode = modCDAudio::CDGetMode();
    if (mode != kStopped) {
        const std::optional<CdPlayRules::Position> position = CdPlayRules::ParsePosition(modCDAudio::CDGetPosition());
        if (position) {
            m_positionTrack = position->track;
            CurrentTrackTime = position->seconds;
        }
        if (m_slider1->Scrolling())
            return;
        if (!position) {
            // No position: the disc is gone (or the device with it).
            m_cTimeLabel->clear();
            m_timer1->stop();
            Unload();
            return;
        }
        m_slider1->setValue(CurrentTrackTime);
        m_cTimeLabel->setText(position->elapsed);
        if (m_positionTrack >= 1 && m_positionTrack != CurrentTrack) {
            switch (CdPlayRules::PollerDecision(
                CdPlayRules::DiscEvent::MovedIntoTrack, m_check1->Value() == 1, PlaySequence)) {
            case PollerStep::RestartCurrent:
                PlayCurrentTrack();
                break;
            case PollerStep::FollowDisc:
                m_followingTrack = true;
                CurrentTrack = m_positionTrack;
                ShowTrackInfo();
                m_songList->setRow(CurrentTrack);
                showSongTitle();
                setStatus(kPlaying);
                m_followingTrack = false;
                break;
            case PollerStep::NextRandom:
                StartRandomTrack();
                break;
            default:
                StartSelectedTrack();
                break;
            }
        }
        return;
    }
    if (!CommonRoutines::DriveItem.IsReady()) {
        m_timer1->stop();
        Unload();
        return;
    }
    if (m_positionTrack == 0)
        m_positionTrack = NmbrTracks;
    if (m_positionTrack != NmbrTracks)
        return;
    switch (CdPlayRules::PollerDecision(CdPlayRules::DiscEvent::StoppedAtEnd, m_check1->Value() == 1, PlaySequence)) {
    case PollerStep::RestartCurrent:
        PlayCurrentTrack();
        break;
    case PollerStep::StopAtTrackOne:
        m_timer1->stop();
        setStatus(kStopped);
        modCDAudio::CDSeekTo(1);
        if (!minimized())
            button("playButton")->setFocus();
        break;
    case PollerStep::PlayTrackOne:
        CurrentTrack = 1;
        setListRow(1);
        break;
    case PollerStep::NextRandom:
        StartRandomTrack();
        break;
    default:
        StartSelectedTrack();
        break;
    }
}

void PlayCD::ChangeCDPosition()
{
    if (m_followingTrack || m_closing)
        return;
    m_timer1->stop();
    const bool wasPlaying = modCDAudio::CDIsPlaying();
    const std::optional<CdPlayRules::Position> position = CdPlayRules::ParsePosition(modCDAudio::CDGetPosition());
    if (position) {
        const qint64 elapsed = qint64(position->seconds) * 1000;
        const qint64 target = qint64(m_slider1->Value()) * 1000;
        if (target == 0) {
            modCDAudio::CDSkipBackward(elapsed);
        } else if (elapsed < target) {
            if (m_slider1->Value() < m_slider1->Max()) {
                modCDAudio::CDSkipForward(target - elapsed);
            } else {
                transport(TransportAction::Next);
                return;
            }
        } else if (elapsed > target) {
            modCDAudio::CDSkipBackward(elapsed - target);
        }
        readPositionIntoLabels();
    }
    if (wasPlaying && !m_closing)
        m_timer1->start();
}

void PlayCD::Slider1_Click()
{
    if (m_slider1->Value() != m_slider1->Max()) {
        ChangeCDPosition();
        return;
    }
    if (CurrentTrack == NmbrTracks && PlaySequence == CdPlayRules::SequentialSingle) {
        m_timer1->stop();
        setStatus(kStopped);
        m_cTimeLabel->setText(m_tTimeLabel->text().right(5));
        m_mediaDisplay->update();
        yieldOnce();
        if (m_closing)
            return;
        modCDAudio::CDStop();
        modCDAudio::CDSeekTo(1);
        yieldOnce();
        if (m_closing)
            return;
        if (!minimized())
            button("playButton")->setFocus();
        return;
    }
    transport(TransportAction::Next);
}

void PlayCD::Slider1_GotFocus()
{
    if (m_closing || minimized() || !m_slider1->hasFocus())
        return;
    button(modCDAudio::CDIsPlaying() ? "pauseButton" : "playButton")->setFocus();
}

void PlayCD::Timer4_Timer()
{
    if (m_slider1->Scrolling())
        m_cTimeLabel->setText(CdPlayRules::FormatTime(m_slider1->Value()));
    else
        // Nothing to show until the next press on the slider starts the display again.
        m_timer4->stop();
}

void PlayCD::StartRandomTrack()
{
    if (const std::optional<int> row = m_random.Next(m_songList->Rows()))
        setListRow(*row);
}

void PlayCD::StartRandomPrev()
{
    if (const std::optional<int> row = m_random.Previous()) {
        setListRow(*row);
        return;
    }
    m_slider1->setValue(0);
    ChangeCDPosition();
}

void PlayCD::StartSelectedTrack()
{
    const std::optional<int> track
        = CdPlayRules::NextSelectedTrack(CurrentTrack, NmbrTracks, [this](int t) { return m_songList->RowSel(t); });
    if (!track)
        return;
    CurrentTrack = *track;
    setListRow(*track);
}

void PlayCD::StartSelectedPrev()
{
    const std::optional<int> track
        = CdPlayRules::PrevSelectedTrack(CurrentTrack, NmbrTracks, [this](int t) { return m_songList->RowSel(t); });
    if (!track)
        return;
    CurrentTrack = *track;
    setListRow(*track);
}

// ---------------------------------------------------------------------------------------------
// Transport, volume, marks

void PlayCD::transport(TransportAction action)
{
    if (services().transportAction)
        services().transportAction(action);
    else
        RunTransportAction(action);
}

void PlayCD::jump(int seconds, bool forward)
{
    const auto& hook = forward ? services().jumpForward : services().jumpBackward;
    if (hook)
        hook(seconds);
    else if (forward)
        JumpForward(seconds);
    else
        JumpBackward(seconds);
}

void PlayCD::RunTransportAction(TransportAction action)
{
    switch (action) {
    case TransportAction::Play:
        HotkeyPlay();
        break;
    case TransportAction::Pause:
        HotkeyPause();
        break;
    case TransportAction::Stop:
        HotkeyStop();
        break;
    case TransportAction::Rewind:
        HotkeyRewind();
        break;
    case TransportAction::FastBack:
        HotkeyFastBack();
        break;
    case TransportAction::FastForward:
        HotkeyFastForward();
        break;
    case TransportAction::Next:
        HotkeyNext();
        break;
    }
}

void PlayCD::HotkeyPlay()
{
    setStatus(kPlaying);
    modCDAudio::CDPlay();
    yieldOnce();
    if (!m_closing)
        m_timer1->start();
}

void PlayCD::HotkeyPause()
{
    if (m_statusLabel->text() == kPaused) {
        HotkeyPlay();
        return;
    }
    m_timer1->stop();
    setStatus(kPaused);
    modCDAudio::CDPause();
}

void PlayCD::HotkeyStop()
{
    m_timer1->stop();
    setStatus(kStopped);
    m_slider1->setValue(0);
    m_cTimeLabel->setText(kZeroTime);
    modCDAudio::CDStop();
    modCDAudio::CDSeekTo(CurrentTrack);
    yieldOnce();
}

void PlayCD::HotkeyRewind()
{
    const QString elapsed = m_cTimeLabel->text();
    const bool justStarted
        = elapsed == QLatin1String("00:00") || elapsed == QLatin1String("00:01") || elapsed == QLatin1String("00:02");
    if (CurrentTrackTime > 1 && !justStarted) {
        m_slider1->setValue(0);
        ChangeCDPosition();
        return;
    }
    PreviousTrack = 0;
    switch (PlaySequence) {
    case CdPlayRules::SequentialSingle:
        if (CurrentTrack < 2) {
            m_slider1->setValue(0);
            ChangeCDPosition();
        } else {
            setListRow(CurrentTrack - 1);
        }
        break;
    case CdPlayRules::SequentialContinuous:
        previousRowWrapping();
        break;
    case CdPlayRules::RandomContinuous:
        StartRandomPrev();
        break;
    default:
        StartSelectedPrev();
        break;
    }
}

void PlayCD::previousRowWrapping()
{
    setListRow(CurrentTrack <= 1 ? NmbrTracks : CurrentTrack - 1);
}

void PlayCD::HotkeyFastBack()
{
    const int v = m_slider1->Value();
    const int s = m_slider1->LargeChange();
    if (v - s > 0) {
        modCDAudio::CDSkipBackward(qint64(s) * 1000);
    } else if (CurrentTrackTime <= 1 || m_cTimeLabel->text() == kZeroTime) {
        previousRowWrapping();
    } else {
        m_slider1->setValue(0);
        ChangeCDPosition();
    }
}

void PlayCD::HotkeyFastForward()
{
    const int v = m_slider1->Value();
    const int s = m_slider1->LargeChange();
    if (v + s < m_slider1->Max())
        modCDAudio::CDSkipForward(qint64(s) * 1000);
    else
        nextTrackByOrder();
}

void PlayCD::HotkeyNext()
{
    services().unloadSongPopup();
    PreviousTrack = 0;
    nextTrackByOrder();
}

void PlayCD::nextTrackByOrder()
{
    switch (PlaySequence) {
    case CdPlayRules::SequentialSingle:
        if (CurrentTrack < NmbrTracks)
            setListRow(CurrentTrack + 1);
        break;
    case CdPlayRules::SequentialContinuous:
        setListRow(CurrentTrack >= NmbrTracks ? 1 : CurrentTrack + 1);
        break;
    case CdPlayRules::RandomContinuous:
        StartRandomTrack();
        break;
    default:
        StartSelectedTrack();
        break;
    }
}

void PlayCD::JumpBackward(int seconds)
{
    if (minimized())
        return;
    const int v = m_slider1->Value();
    m_slider1->setValue(v - seconds < 1 ? 0 : v - seconds);
    ChangeCDPosition();
}

void PlayCD::JumpForward(int seconds)
{
    if (minimized())
        return;
    const int v = m_slider1->Value();
    const int m = m_slider1->Max();
    m_slider1->setValue(v + seconds < m ? v + seconds : m);
    ChangeCDPosition();
}

void PlayCD::ejectButton_Click()
{
    m_timer1->stop();
    if (modCDAudio::CDIsPlaying())
        modCDAudio::CDStop();
    m_slider1->setValue(0);
    yieldOnce();
    if (m_closing)
        return;
    setStatus(kStopped);
    m_titleLabel->clear();
    if (minimized())
        setWindowTitle(kCaption);
    m_cTimeLabel->setText(kZeroTime);
    m_tTimeLabel->setText(QStringLiteral("/ 00:00"));
    modCDAudio::CDOpenDoor();
    Unload();
}

void PlayCD::showMuteState(bool muted)
{
    m_muteButton->setPicture(muted ? CdPictureButton::Glyph::Muted : CdPictureButton::Glyph::Speaker);
}

void PlayCD::muteButton_Click()
{
    const bool muted = MixerModule::GetMixerSwitch(MixerModule::MasterMute);
    showMuteState(!muted);
    MixerModule::SetMixerSwitch(MixerModule::MasterMute, !muted);
}

void PlayCD::SetVolumeFromSlider(int value)
{
    m_timer2->stop();
    m_volume->setText(QString::number(value) + QLatin1Char('%'));
    for (int line : {MixerModule::MasterVolume, MixerModule::CdVolume, MixerModule::WaveVolume})
        MixerModule::SetMixerValue(line, value);
    m_followedVolume = value;
    // The row is brought up to date a full period after the user's change.
    if (!m_closing && MixerModule::MixerWatched(this))
        m_timer2->start();
}

void PlayCD::Timer2_Timer()
{
    // Without a mixer the slider and label keep what they showed last.
    if (!MixerModule::CurrentMixer())
        return;
    showMuteState(MixerModule::GetMixerSwitch(MixerModule::MasterMute));
    const int v = MixerModule::GetMixerValue(MixerModule::MasterVolume);
    // Writing Value raises only Changed, never Click or Scroll: the follower's value is not
    // written back through SetVolumeFromSlider.
    if (!m_slider2->Scrolling())
        m_slider2->setValue(v);
    m_volume->setText(QString::number(v) + QLatin1Char('%'));
    // The CD and wave lines were given this value at an earlier tick (or by the slider) and
    // follow the master line, so only a new value is written.
    if (v != m_followedVolume) {
        MixerModule::SetMixerValue(MixerModule::CdVolume, v);
        MixerModule::SetMixerValue(MixerModule::WaveVolume, v);
        m_followedVolume = v;
    }
}

void PlayCD::SongList_SelectionChanged(int row)
{
    CdTitles::SaveMark(modCDAudio::CurrentMediaID, row, m_songList->RowSel(row));
}

void PlayCD::markAll(bool marked)
{
    if (m_songList->Rows() <= 0)
        return;
    // Every row is written, each through the list's events, which store the mark.
    for (int row = 1; row <= m_songList->Rows() && !m_closing; ++row)
        m_songList->setRowSel(row, marked);
    if (m_closing)
        return;
    m_selectButton->setEnabled(!marked);
    m_deselectButton->setEnabled(marked);
    m_songList->setFocus();
}

void PlayCD::selectButton_Click()
{
    markAll(true);
}

void PlayCD::deselectButton_Click()
{
    markAll(false);
}

void PlayCD::titleButton_Click()
{
    if (!m_titleButton->isEnabled())
        return;
    // Just below the info panel, over the list. The window draws its caption inside what it
    // shows, so the panel's own place on the screen already counts the caption: adding a system
    // caption's height as well left the editor hanging below the player.
    const QPoint under = m_mediaDisplay->mapToGlobal(QPoint(0, m_mediaDisplay->height()));
    const int left = qRound(platform::ui::PixelsToTwips(under.x())) - 15;
    const int top = qRound(platform::ui::PixelsToTwips(under.y()));
    services().openTitleEditor(left, top);
}

// ---------------------------------------------------------------------------------------------
// The song notice

QString PlayCD::BuildStatusText() const
{
    CdPlayRules::StatusInput input;
    input.artist = m_cdArtistLabel->text();
    input.song = m_cdSongLabel->text();
    input.heading = m_titleLabel->text();
    input.length = m_tTimeLabel->text();
    input.elapsed = m_cTimeLabel->text();
    input.status = m_statusLabel->text();
    input.currentTrack = CurrentTrack;
    // Without a mixer the switch reads off: no "(Muted)".
    input.muted = MixerModule::GetMixerSwitch(MixerModule::MasterMute);
    return CdPlayRules::BuildStatusText(input);
}

void PlayCD::DisplayBalloon()
{
    if (m_closing)
        return;
    PlayCDServices& svc = services();
    if (svc.songPopupVisible())
        svc.restartSongPopupTimer(OrvalenModule::kSongPopupCloseMs);
    else
        svc.clearSongPopupFromHover();
    if (svc.menuChecked(QStringLiteral("mnuSongChange"))) {
        svc.showSongPopup(BuildStatusText());
        m_timer3->start();
    }
}

void PlayCD::RefreshSongPopup()
{
    PlayCDServices& svc = services();
    if (svc.songPopupVisible())
        svc.restartSongPopupTimer(OrvalenModule::kSongPopupCloseMs);
    else
        svc.clearSongPopupFromHover();
    if (svc.menuChecked(QStringLiteral("mnuSongChange")))
        svc.setSongPopupText(BuildStatusText());
}

void PlayCD::Timer3_Timer()
{
    // Only the text moves on: the notice's own countdown is left as it runs. Once the notice has
    // gone there is nothing to write until the next one starts the timer again.
    if (m_closing || !services().songPopupVisible()) {
        m_timer3->stop();
        return;
    }
    services().setSongPopupText(BuildStatusText());
}

void PlayCD::setStatus(const QString& text)
{
    if (m_statusLabel->text() == text)
        return;
    m_statusLabel->setText(text);
    // StatusLabel_Change: a new play state rewrites a notice on screen and keeps it longer.
    if (!m_closing && services().songPopupVisible())
        RefreshSongPopup();
}

// ---------------------------------------------------------------------------------------------
// The play-order box

void PlayCD::ApplyOptionColors()
{
    const std::optional<OleColor> base
        = OrvalenModule::ThemeEntry(OrvalenModule::ThemeBaseColors, OrvalenModule::ColorTheme);
    if (!base)
        return;
    const QColor back = platform::ui::ToQColor(OrderBoxFocused ? CommonRoutines::AdjustColor(*base, -40) : *base);
    QPalette p = m_pOption->palette();
    p.setColor(QPalette::Window, back);
    m_pOption->setPalette(p);
    m_pOptionButton->setFaceColor(back);
    // White on the focus's shade where it reads; on a light theme's grey, black.
    setTextColour(m_pOptionText, OrderBoxFocused ? OrvalenModule::ReadableTextColour(Qt::white, back) : Qt::black);
}

void PlayCD::pOption_GotFocus()
{
    OrderBoxFocused = true;
    ApplyOptionColors();
}

void PlayCD::pOption_LostFocus()
{
    OrderBoxFocused = false;
    ApplyOptionColors();
}

void PlayCD::pOption_KeyUp(int keyCode, int shift)
{
    // Alt with the arrows scrolls the list (the window's own keys), never the order.
    if (shift == kAlt)
        return;
    const int last = int(OrvalenModule::PlayOrderNames.size()) - 1;
    if (keyCode == VkUp && PlaySequence > 0) {
        // A stored order above the names' range steps down into it, never below 0.
        PlaySequence = std::min(PlaySequence, last + 1) - 1;
        SequenceChanged();
    } else if (keyCode == VkDown && PlaySequence < last) {
        PlaySequence = std::max(PlaySequence, -1) + 1;
        SequenceChanged();
    }
}

void PlayCD::pOptionButton_Click()
{
    PlayCDServices& svc = services();
    if (svc.sequenceOptionsOpen()) {
        svc.unloadSequenceOptions();
        yieldOnce();
        if (m_closing)
            return;
        m_pOption->setFocus();
        OrderBoxFocused = true;
        ApplyOptionColors();
        return;
    }
    // The next activation puts the window on top again.
    CommonRoutines::SetTopMost(this, false);
    PlayCDServices::SequenceRequest request;
    request.top
        = qRound(controls::TopTwips(m_pOption) + controls::HeightTwips(m_pOption) + platform::ui::PixelsToTwips(y())
            + CommonRoutines::SizeForm1CaptionHeight - CommonRoutines::SizeForm2BorderWidth + 30);
    request.left = qRound(controls::LeftTwips(m_pOption) + platform::ui::PixelsToTwips(x()) + 45);
    request.maxHeight = kSequencePopupMaxHeight;
    request.maxWidth = qRound(controls::WidthTwips(m_pOption) - controls::WidthTwips(m_pOptionButton));
    request.onTop = svc.menuChecked(QStringLiteral("mnuOntop"));
    request.current = PlaySequence;
    request.picked = [window = QPointer<PlayCD>(this)](int order) {
        if (!window || window->m_closing || order < 0 || order >= OrvalenModule::PlayOrderNames.size())
            return;
        window->PlaySequence = order;
        window->SequenceChanged();
    };
    svc.openSequenceOptions(request);
}

void PlayCD::SequenceChanged()
{
    if (m_closing)
        return;
    // An order outside the names keeps the label as it was.
    if (PlaySequence >= 0 && PlaySequence < OrvalenModule::PlayOrderNames.size())
        m_pOptionText->setText(OrvalenModule::PlayOrderNames[PlaySequence]);
    // With no disc the identity is empty and no row changes.
    CdTitles::StoreSequence(modCDAudio::DiscIdentity, PlaySequence);
    if (PlaySequence == CdPlayRules::RandomContinuous)
        m_random.Rebuild(m_songList->Rows());
    if (PlaySequence >= CdPlayRules::SequentialSingle && PlaySequence <= CdPlayRules::RandomContinuous) {
        if (m_statusLabel->text() != QLatin1String("Idle"))
            return;
        if (PlaySequence == CdPlayRules::RandomContinuous) {
            transport(TransportAction::Next);
        } else {
            setListRow(1);
            yieldOnce();
        }
        return;
    }
    if (PlaySequence != CdPlayRules::SelectedContinuous)
        return;
    if (m_songList->RowsSelected() == 0)
        placeSelectionWarning();
    else
        transport(TransportAction::Next);
}

void PlayCD::placeSelectionWarning()
{
    MsgBoxEnhanced& box = MsgDefs::AppMessageBox();
    box.setStartUpPosition(0);
    box.setTop(qRound(platform::ui::PixelsToTwips(y()) + CommonRoutines::SizeForm1CaptionHeight
        + controls::TopTwips(m_pOption) + controls::HeightTwips(m_pOption)));
    box.setLeft(qRound(platform::ui::PixelsToTwips(x()) + CommonRoutines::GetFormBorderWidth(this) + 150));
    box.MsgBox(QStringLiteral("Warning:  No tracks have been selected\r\nClick the left column of the track list to "
                              "select"),
        kInformationOk, QStringLiteral("Track Selection"));
    box.setStartUpPosition(2);
}
