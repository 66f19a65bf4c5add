#include "PlayAudio.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <cmath>

#include "MenuPopup.h"
#include "PlayerFigures.h"
#include "PlaylistRows.h"
#include "Playlists.h"
#include "PlaylistsPopup.h"
#include "SequenceOptions.h"
#include "controls/chrome/NewHeader.h"
#include "controls/chrome/TransCheck.h"
#include "controls/chrome/TransSlider.h"
#include "controls/chrome/Translucent.h"
#include "controls/lists/DarkGrid.h"
#include "engine/AudioVideoPlayer.h"
#include "engine/MixerModule.h"
#include "library/CurrentPlaylist.h"
#include "library/DatabaseOperations.h"
#include "platform/memory/ResidentMemory.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/Units.h"
#include "services/CommonPaths.h"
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
#include "widgets/BalloonHelp.h"
#include "widgets/KeyPreview.h"
#include "widgets/PushButton.h"
#include "widgets/TwipsGeometry.h"

namespace {

QPointer<PlayAudio> s_instance;
// Made by Prepare(), until a load takes it.
QPointer<PlayAudio> s_prepared;

// The window's key preview, for every key of the program: the window runs its key table for
// the keys of its own controls and its own.
class KeyWatch : public QObject {
public:
    explicit KeyWatch(PlayAudio* host)
        : QObject(host)
        , m_host(host)
    {
    }
    bool eventFilter(QObject* watched, QEvent* event) override { return m_host->PreviewKey(watched, event); }

private:
    PlayAudio* m_host;
};
int s_loadedRowCount = 0;
// The fill of a long playlist: a slice of this many milliseconds a turn of the event loop, its
// clock read after every read of so many rows (a read of a few rows costs nearly as much as one
// of many: the data file is locked and looked at for each).
constexpr qint64 kSliceMs = 2;
constexpr int kRowsPerRead = 32;

// The large layout's height less the caption height of a sizable frame, twips.
constexpr Settings::Setting kAudioHeight {"AudioHeight", Settings::Form::Decimal, "7110", false};

// Places of the controls, twips (the client area is 4470 wide at design).
constexpr int kPlayerLeft = 180;
constexpr int kPlayerTopLarge = 780;
constexpr int kPlayerTopSmall = 510;
constexpr int kHeaderInset = 120;
constexpr int kPlayerHeightLarge = 1425; // the media control's height with its tags panel
constexpr int kButtonWidth = 495;
constexpr int kButtonHeight = 360;
constexpr std::array<int, 8> kTransportLefts = {240, 735, 1230, 1725, 2220, 2715, 3210, 3705};
constexpr int kSmallButtonWidth = 420;
constexpr int kSmallButtonHeight = 315;
constexpr int kMuteLeft = 3255;
constexpr int kSizeLeft = 3780;
constexpr int kGridLeft = 180;
constexpr int kGridTop = 4080;
constexpr int kGridWidth = 4110;
constexpr int kTitleColumnWidth = 3630;
// The window's rows below the grid and the grid's least height, as the layout's height counts
// them: Height = grid height + MinLargeHeight - 2490.
constexpr int kGridToWindow = 2490;
constexpr int kBelowGrid = 30;
constexpr int kPlaylistButtonHeight = 345;
// The four buttons under the grid, left to right: select, deselect, search, tag.
constexpr std::array<int, 4> kListButtonLefts = {150, 1050, 2130, 2880};
constexpr std::array<int, 4> kListButtonWidths = {870, 1050, 720, 1440};
// The captions of the playlist buttons and the play-order name are set a size smaller, so that
// "Sequential order, continuous play" fits its selector.
constexpr double kSmallFontPoints = 7.0;

// Timer 2 is the volume row's hold after the user's own change (the follow-up itself comes from
// the mixer's change notices); the saved top (6) follows the window's moves and the pointer watch
// (7) its enter and leave, so neither ticks while nothing happens.
constexpr int kTimerIntervals[7] = {10, 500, 1000, 100, 10, 1000, 100};

// The transport buttons in tab order, with their pictures.
struct TransportDef {
    const char* name;
    const char16_t* picture;
};
constexpr TransportDef kTransport[8] = {
    {"playButton", u"\u25B6"},
    {"pauseButton", u"\u2016"},
    {"stopButton", u"\u25A0"},
    {"restartButton", u"|\u25C0"},
    {"fbButton", u"\u25C0\u25C0"},
    {"ffButton", u"\u25B6\u25B6"},
    {"nextButton", u"\u25B6|"},
    {"ejectButton", u"\u25B2"},
};
constexpr const char16_t* kArrowDown = u"\u25BC";
constexpr const char16_t* kArrowUp = u"\u25B2";

// The help balloons in the order they are attached.
constexpr BalloonHelp::NamedBalloon kBalloons[] = {
    {"playButton", "Play", "Click here to start the current audio file playing"},
    {"pauseButton", "Pause", "Click here to pause the current audio file from playing"},
    {"stopButton", "Stop", "Click here to stop the current audio file from playing"},
    {"restartButton", "Restart/Previous Song",
        "Click here to return to the beginning of the current audio file\r\nor to move to the previous song in a "
        "playlist"},
    {"fbButton", "Jump Backwards", "Click here to jump backwards in the current audio file"},
    {"ffButton", "Jump Forwards", "Click here to jump forwards in the current audio file"},
    {"nextButton", "Skip to End/Next Song",
        "Click here to skip to the end of the current audio file\r\nor to move to the next song in a playlist"},
    {"Slider1", "Audio Position", "Monitors/changes the current audio's position"},
    {"Check1", "Continuous Play",
        "Check this option to cause the player to restart\r\nautomatically when it reaches the end"},
    {"ejectButton", "Open CD Door", "Click here to open the CD door"},
    {"muteButton", "Mute", "Click here to mute or unmute the computer's speakers"},
    {"Slider2", "Volume", "Use this control to change the computer's sound volume"},
    {"sizeButton", "Playlist", "Click here to display or hide the audio playlist"},
    {"switchButton", "Switch", "Click here to switch to a different playlist"},
    {"pOption", "Play Sequence Options", "Determines the sequence for the playlist"},
    {"pOptionButton", "Play Sequence Options", "Click here to switch to a different play sequence"},
    {"PlayList", "Song List",
        "Displays all songs on your playlist.\r\nClick on a song name to play that song.\r\nClick on the left column "
        "to select individual songs\r\nfor play with the fourth 'Play Sequence' option."},
    {"selectButton", "Select All", "Click here to select all playlist files"},
    {"deselectButton", "Deselect All",
        "Click here to unselect any previously selected playlist files, so\r\nthey won't be played as part of the "
        "fourth 'Play Sequence' option"},
    {"searchButton", "Search",
        "Click here to search for songs in your playlist\r\nusing words and other criteria you enter."},
    {"modifyButton", "Change MP3 'Tag'",
        "Click here to change 'Tag' information on the current MP3 file.\r\nThis includes the song title, artist, "
        "etc. displayed on the player."},
};

double twips(int pixels)
{
    return platform::ui::PixelsToTwips(pixels);
}

QRect workAreaTwips()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect();
    return QRect(int(twips(area.x())), int(twips(area.y())), int(twips(area.width())), int(twips(area.height())));
}

QLabel* makeLabel(QWidget* parent, const char* name, const QString& text)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::PlainText);
    return label;
}

PushButton* makeButton(QWidget* parent, const char* name, const QString& caption)
{
    auto* button = new PushButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    return button;
}

// A path shown as a tooltip, whatever characters it holds: always rich text, escaped, so that
// a name that looks like markup is shown as it is.
QString pathTooltip(const QString& path)
{
    return QStringLiteral("<p style='white-space:pre'>") + path.toHtmlEscaped() + QStringLiteral("</p>");
}

} // namespace

PlayAudio* PlayAudio::instance()
{
    if (!s_instance) {
        s_instance = s_prepared ? s_prepared.get() : new PlayAudio();
        s_prepared = nullptr;
        s_instance->Form_Load();
    }
    return s_instance;
}

void PlayAudio::Prepare()
{
    if (s_instance || s_prepared)
        return;
    s_prepared = new PlayAudio();
    s_prepared->m_audioPlayer1->PrepareWindows();
    // The load shows the wait cursor: the first one shown in the process is read from the
    // cursor theme's files (milliseconds), so that happens now.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QApplication::restoreOverrideCursor();
}

void PlayAudio::DropPrepared()
{
    delete s_prepared.get();
}

PlayAudio* PlayAudio::existing()
{
    return s_instance;
}

PlayAudioServices& PlayAudio::services()
{
    static PlayAudioServices svc;
    return svc;
}

int PlayAudio::LoadedRowCount()
{
    return s_loadedRowCount;
}

PlayAudio::PlayAudio()
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("PlayAudio"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowTitle(kCaption);
    createControls();
}

PlayAudio::~PlayAudio()
{
    MixerModule::UnwatchMixer(this);
    if (s_instance == this)
        s_instance = nullptr;
}

void PlayAudio::createControls()
{
    m_header = new NewHeader(this);
    m_header->setObjectName(QStringLiteral("Header"));
    m_header->setCaption(QStringLiteral("Audio Player"));
    connect(m_header, &NewHeader::FormClose, this, &PlayAudio::Header_FormClose);
    connect(m_header, &NewHeader::FormMinimize, this, &PlayAudio::Header_FormMinimize);

    m_iconImage = makeLabel(this, "IconImage", QString());
    m_iconImage->setPixmap(QPixmap(QStringLiteral(":/icons/orvalen-16.png")));
    m_iconImage->installEventFilter(this);
    setMouseTracking(true);

    m_descriptionLabel = new ElidedLabel(QString(), this);
    m_descriptionLabel->setObjectName(QStringLiteral("DescriptionLabel"));
    m_descriptionLabel->setStyleSheet(QStringLiteral("color: white; font-weight: bold;"));

    m_audioPlayer1 = new AudioVideoPlayer(this);
    m_audioPlayer1->setObjectName(QStringLiteral("AudioPlayer1"));
    m_audioPlayer1->setPlayerType(0);
    m_audioPlayer1->setMinimumWidth(4095);
    m_audioPlayer1->HostLargeSize = [this] { return LargeSize; };
    connect(m_audioPlayer1, &AudioVideoPlayer::PlayStateChange, this, &PlayAudio::AudioPlayer1_PlayStateChange);
    connect(m_audioPlayer1, &AudioVideoPlayer::OnPlayFinish, this, &PlayAudio::AudioPlayer1_OnPlayFinish);
    connect(m_audioPlayer1, &AudioVideoPlayer::LoadFinished, this, &PlayAudio::AudioPlayer1_LoadFinished);
    m_audioPlayer1->setOpensAway(true);

    m_slider1 = new TransSlider(this);
    m_slider1->setObjectName(QStringLiteral("Slider1"));
    connect(m_slider1, &TransSlider::Changed, this, &PlayAudio::Slider1_Changed);
    connect(m_slider1, &TransSlider::Click, this, &PlayAudio::SeekToSlider);
    // The slider's watch runs from a press on it until its drag has ended (Timer4_Timer).
    connect(m_slider1, &TransSlider::MouseDown, this, [this](int button, int, float, float) {
        if (button == 1 && isVisible() && !Minimised())
            Timer(4)->start();
    });

    m_check1 = new TransCheck(this);
    m_check1->setObjectName(QStringLiteral("Check1"));
    m_check1->setCaption(QStringLiteral("Continuous play"));
    m_check1->setForeColor(0xFFFFFF);
    connect(m_check1, &TransCheck::Click, this, &PlayAudio::Check1_Click);

    for (size_t i = 0; i < m_transport.size(); ++i) {
        m_transport[i] = makeButton(this, kTransport[i].name, QString::fromUtf16(kTransport[i].picture));
        controls::MoveTwips(m_transport[i], kTransportLefts[i], 0, kButtonWidth, kButtonHeight);
    }

    m_label1 = makeLabel(this, "Label1", QStringLiteral("Volume:"));
    m_label1->setStyleSheet(QStringLiteral("color: white;"));
    m_volume = makeLabel(this, "Volume", QStringLiteral("100%"));
    m_slider2 = new TransSlider(this);
    m_slider2->setObjectName(QStringLiteral("Slider2"));
    m_muteButton = makeButton(this, "muteButton", QStringLiteral("\u266A"));
    m_sizeButton = makeButton(this, "sizeButton", QString::fromUtf16(kArrowDown));
    connect(m_sizeButton, &PushButton::Click, this, &PlayAudio::sizeButton_Click);

    m_label2 = makeLabel(this, "Label2", QStringLiteral("Play Sequence:"));
    m_pOption = new QWidget(this);
    m_pOption->setObjectName(QStringLiteral("pOption"));
    m_pOption->setAutoFillBackground(true);
    m_pOptionText = makeLabel(m_pOption, "pOptionText", QString());
    m_pOptionButton = makeButton(m_pOption, "pOptionButton", QString::fromUtf16(kArrowDown));
    m_label3 = makeLabel(this, "Label3", QStringLiteral("Playlist:"));
    m_playlistName = makeLabel(this, "PlaylistName", QStringLiteral("(Default)"));
    for (size_t i = 0; i < m_lineB.size(); ++i) {
        m_lineB[i] = new QFrame(this);
        m_lineB[i]->setObjectName(QStringLiteral("LineB%1").arg(i));
        m_lineB[i]->setFrameShape(QFrame::Box);
        m_lineB[i]->setStyleSheet(QStringLiteral("color: white;"));
    }

    m_playList = new DarkGrid(this);
    m_playList->setObjectName(QStringLiteral("PlayList"));
    connect(m_playList, &DarkGrid::RowChange, this, &PlayAudio::PlayList_RowChange);

    m_switchButton = makeButton(this, "switchButton", QStringLiteral("S&witch"));
    m_selectButton = makeButton(this, "selectButton", QStringLiteral("Select &All"));
    m_deselectButton = makeButton(this, "deselectButton", QStringLiteral("&Deselect All"));
    m_searchButton = makeButton(this, "searchButton", QStringLiteral("Searc&h"));
    m_modifyButton = makeButton(this, "modifyButton", QStringLiteral("Change Song \"&Tag\""));
    // The tag editor works on the loaded file: until LoadAudio has loaded an MP3 or WAV file (a
    // playlist without rows loads none), the button, Alt+T and Ctrl+T have nothing to open.
    m_modifyButton->setEnabled(false);
    QFont small = font();
    small.setPointSizeF(kSmallFontPoints);
    m_pOptionText->setFont(small);
    for (PushButton* b : {m_switchButton, m_selectButton, m_deselectButton, m_searchButton, m_modifyButton}) {
        b->setFont(small);
        connect(b, &PushButton::KeyDown, this, [](int keyCode, int) { CommonRoutines::TabToNextControl(keyCode); });
    }

    m_balloons = new BalloonHelp(this);

    for (size_t i = 0; i < m_timers.size(); ++i) {
        m_timers[i] = new QTimer(this);
        m_timers[i]->setObjectName(QStringLiteral("Timer%1").arg(i + 1));
        m_timers[i]->setInterval(kTimerIntervals[i]);
    }
    Timer(2)->setSingleShot(true);
    connect(Timer(1), &QTimer::timeout, this, &PlayAudio::Timer1_Timer);
    connect(Timer(3), &QTimer::timeout, this, &PlayAudio::Timer3_Timer);
    connect(Timer(4), &QTimer::timeout, this, &PlayAudio::Timer4_Timer);
    connect(Timer(5), &QTimer::timeout, this, &PlayAudio::Timer5_Timer);
    // Only while the pointer is inside the window's rectangle with another window over it: no
    // leave will come from the window then (see pointerCrossed).
    connect(Timer(7), &QTimer::timeout, this, [this] { pointerCrossed(false); });
    m_rowFill = new QTimer(this);
    m_rowFill->setObjectName(QStringLiteral("RowFill"));
    // A slice every few milliseconds: the fill takes at most about a third of the thread, and the
    // first song's start (the sound output's set-up answers here) keeps the rest.
    m_rowFill->setInterval(int(3 * kSliceMs));
    connect(m_rowFill, &QTimer::timeout, this, &PlayAudio::fillRowsSlice);
    m_playList->setRowFill([this](int row) { fillRow(row); });
    connectCommands();
}

PushButton* PlayAudio::button(const QString& name) const
{
    return findChild<PushButton*>(name);
}

// ---- loading, activation, layouts ----

void PlayAudio::Form_Load()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const QRect area = workAreaTwips();
    m_minTop = area.top() - CommonRoutines::GetFormCaptionHeight(this);
    m_minLeft = area.left() - CommonRoutines::GetFormBorderWidth(this);

    SaveTop = PlayerFigures::StoredPosition(Settings::Read(Settings::AudioTop, QString::number(m_minTop)), m_minTop);
    SaveLeft
        = PlayerFigures::StoredPosition(Settings::Read(Settings::AudioLeft, QString::number(m_minLeft)), m_minLeft);
    move(platform::ui::TwipsToPixels(double(SaveLeft)), platform::ui::TwipsToPixels(double(SaveTop)));

    m_minLargeHeight
        = CommonRoutines::SizeForm1CaptionHeight + kDefaultLargeClient + CommonRoutines::SizeForm1BorderWidth;
    bool ok = false;
    const qint64 stored = Settings::Read(kAudioHeight).trimmed().toLongLong(&ok);
    m_largeHeight = (ok ? stored : kDefaultLargeClient) + CommonRoutines::SizeForm1CaptionHeight;

    OrvalenModule::CurrentPlaylistID = OrvalenModule::GetSelectedAudioPlaylist();
    CurrentPlaylist = OrvalenModule::CurrentPlaylistID;

    m_order.ResetFirstItem();
    m_order.DiscardRandomOrder();
    ColorsChanged = true;
    m_firstActivation = true;
    LargeSize = kLargePlaylist;
    m_resizing = false;
    m_invalidFileCount = 0;

    m_playList->setCols(2);
    m_playList->setColWidth(0, kTitleColumnWidth);
    m_playList->setColWidth(1, 0);
    m_playList->setCellData(0, 0, QStringLiteral("Title"));
    m_playList->setCellData(1, 0, QStringLiteral("Path"));

    m_busy = false;
    m_check1->setValue(Settings::IsOn(Settings::Read(Settings::ContinuousPlayAudio)) ? 1 : 0);
    m_closingWindow = false;
    PressedStop = false;
    UpdatingTag = false;

    QApplication::restoreOverrideCursor();
    if (CommonRoutines::ExitInProgress) {
        Unload();
        return;
    }
    if (!CommonRoutines::TranslucentPlayers || !CommonRoutines::LayeredWindowsSupported) {
        Translucent::RemoveTranslucency(this);
        TransparentNow = false;
    } else {
        m_pointerOverWindow = CommonRoutines::IsCursorOutsideForm(this);
        m_pointerWatched = true;
        Timer7_Timer();
    }
    Timer(4)->start();
    buildSystemMenu();
    // The window sees every key before its focused control does.
    m_keyPreview = new KeyWatch(this);
    qApp->installEventFilter(m_keyPreview);
    // The volume row is read now, and again whenever the sound server tells of a change.
    followMixer(true);
    Timer(5)->start();
}

void PlayAudio::Form_Activate()
{
    m_itsActivated = true;
    if (m_firstActivation || ColorsChanged) {
        m_firstActivation = false;
        if (!Minimised()) {
            if (ColorsChanged)
                applyColours();
            if (!recaptureBackgrounds())
                return;
        }
    }
    m_header->setFormHandle(this);
    if (CommonRoutines::ShowPopupHelp != m_helpBalloonsShown) {
        if (CommonRoutines::ShowPopupHelp)
            SetToolTips();
        else
            m_balloons->ClearBalloons();
        m_helpBalloonsShown = CommonRoutines::ShowPopupHelp;
    }
    ItsOnTop = menuChecked("mnuOntop");
    CommonRoutines::SetTopMost(this, ItsOnTop);
    if (CommonRoutines::ExitInProgress)
        Unload();
    else
        Timer(5)->start();
}

void PlayAudio::Form_Deactivate()
{
    m_itsActivated = false;
}

bool PlayAudio::recaptureBackgrounds()
{
    QPointer<PlayAudio> self(this);
    for (TransparentControl* control : std::initializer_list<TransparentControl*> {m_slider1, m_slider2, m_check1}) {
        control->Refresh();
        if (!self)
            return false;
    }
    return true;
}

void PlayAudio::applyColours()
{
    // Clears ColorsChanged: an activation recolours the window again only after the colours
    // changed once more while it was minimised.
    OrvalenModule::ApplyFormColors(this);
    SetOptionColors();
}

qint64 PlayAudio::frameHeight() const
{
    return LargeSize == kLargePlaylist ? CommonRoutines::SizeForm1CaptionHeight + CommonRoutines::SizeForm1BorderWidth
                                       : CommonRoutines::SizeForm2CaptionHeight;
}

qint64 PlayAudio::frameWidth() const
{
    return LargeSize == kLargePlaylist ? 2 * CommonRoutines::SizeForm1BorderWidth : kSmallWidth - kDesignWidth;
}

qint64 PlayAudio::Height() const
{
    return m_height;
}

qint64 PlayAudio::Width() const
{
    return kDesignWidth + frameWidth();
}

void PlayAudio::setClientHeight(qint64 twips)
{
    const int w = platform::ui::TwipsToPixels(kDesignWidth);
    const int h = platform::ui::TwipsToPixels(double(std::max<qint64>(twips, 0)));
    controls::SetGeometryNow(this, QRect(pos(), QSize(w, h)));
    placeHeader(w);
}

// The caption bar lies 120 twips in from the window's left, top and right edges, inside the
// drawn frame: at the very top its round glyphs would stand on the frame, above the bar.
void PlayAudio::placeHeader(int windowWidth)
{
    const int inset = platform::ui::TwipsToPixels(kHeaderInset);
    m_header->setGeometry(inset, inset, windowWidth - 2 * inset, platform::ui::TwipsToPixels(NewHeader::kHeight));
}

void PlayAudio::setHeight(qint64 twips)
{
    m_height = twips;
    m_resizing = true;
    setClientHeight(twips - frameHeight());
    m_resizing = false;
    Form_Resize();
}

bool PlayAudio::Minimised() const
{
    return windowState().testFlag(Qt::WindowMinimized);
}

bool PlayAudio::menuChecked(const char* entry) const
{
    return services().menuChecked(QLatin1String(entry));
}

void PlayAudio::setMenuAudioEnabled(bool enabled)
{
    services().setMenuEnabled(QStringLiteral("mnuAudio"), enabled);
}

void PlayAudio::Form_Resize()
{
    if (!Minimised()) {
        CommonRoutines::HideFromTaskList(false);
        services().unloadSongPopup();
        if (m_resizing)
            return;
        setWindowTitle(kCaption);
        if (LargeSize == kLargePlaylist) {
            if (m_height < m_minLargeHeight)
                m_height = m_minLargeHeight;
            if (m_height != m_largeHeight) {
                ResizePlaylistArea();
                m_largeHeight = m_height;
                Settings::Write(kAudioHeight, QString::number(m_height - CommonRoutines::SizeForm1CaptionHeight));
            }
            applyColours();
            if (SaveTop < m_minTop)
                SaveTop = m_minTop;
            move(x(), platform::ui::TwipsToPixels(double(SaveTop)));
        }
        ItsOnTop = menuChecked("mnuOntop");
        CommonRoutines::SetTopMost(this, ItsOnTop);
        return;
    }
    setWindowTitle(m_descriptionLabel->text());
    services().unloadTagEditor();
    CommonRoutines::SetTopMost(this, false);
    ItsOnTop = false;
    if (LargeSize != kSingleSong && menuChecked("mnuMinToTray")) {
        hide();
        setMenuAudioEnabled(true);
        CommonRoutines::HideFromTaskList(true);
    }
}

void PlayAudio::ResizePlaylistArea()
{
    m_resizing = true;
    const qint64 n = (m_height - m_minLargeHeight) / kRowHeight;
    const qint64 gridHeight = kLeastGridHeight + kRowHeight * n;
    controls::MoveTwips(m_playList, kGridLeft, kGridTop, kGridWidth, double(gridHeight));
    const double y = kGridTop + double(gridHeight) + kBelowGrid;
    size_t i = 0;
    for (PushButton* b : {m_selectButton, m_deselectButton, m_searchButton, m_modifyButton}) {
        controls::MoveTwips(b, kListButtonLefts[i], y, kListButtonWidths[i], kPlaylistButtonHeight);
        ++i;
    }
    m_height = gridHeight + m_minLargeHeight - kGridToWindow;
    setClientHeight(m_height - frameHeight());
    m_playList->AdjustRows2();
    m_resizing = false;
}

void PlayAudio::SaveWindowPosition()
{
    if (Minimised())
        return;
    const qint64 top = qint64(std::llround(twips(y())));
    const qint64 left = qint64(std::llround(twips(x())));
    Settings::Write(Settings::AudioTop, QString::number(top >= m_minTop ? top : m_minTop));
    Settings::Write(Settings::AudioLeft, QString::number(left >= m_minLeft ? left : m_minLeft));
}

void PlayAudio::SetSkipAutoRefresh(bool value)
{
    m_slider1->setSkipAutoRefresh(value);
    m_slider2->setSkipAutoRefresh(value);
    m_check1->setSkipAutoRefresh(value);
}

void PlayAudio::placeControls(int playerTop, bool small)
{
    // On the caption bar's top-left square, where a click opens the window menu.
    controls::MoveTwips(m_iconImage, kHeaderInset + 15, kHeaderInset + 15, 240, 240);
    controls::MoveTwips(m_descriptionLabel, 180, 540, 4080, 225);
    m_audioPlayer1->move(platform::ui::TwipsToPixels(kPlayerLeft), platform::ui::TwipsToPixels(playerTop));
    const double y = playerTop + controls::HeightTwips(m_audioPlayer1);
    controls::MoveTwips(m_slider1, kPlayerLeft, y, 2250, TransSlider::kHeight);
    controls::MoveTwips(m_check1, 2490, y + 15, 1800, 255);
    // The box lays its caption out for its width when its alignment is set.
    m_check1->setAlignment(m_check1->Alignment());
    for (size_t i = 0; i < 7; ++i)
        controls::SetTopTwips(m_transport[i], y + 285);
    // The short playlist layout has no volume row: the row keeps its place of the other layouts,
    // under the large media panel, which lies below this layout's bottom edge.
    const double volumeTop = (small ? kPlayerTopLarge + kPlayerHeightLarge : y) + 690;
    controls::MoveTwips(m_label1, 240, volumeTop + 45, 780, 225);
    controls::MoveTwips(m_volume, 1020, volumeTop + 45, 540, 225);
    controls::MoveTwips(m_slider2, 1560, volumeTop + 15, 1635, TransSlider::kHeight);
    controls::MoveTwips(m_muteButton, kMuteLeft, volumeTop, kSmallButtonWidth, kSmallButtonHeight);
    controls::MoveTwips(m_sizeButton, kSizeLeft, small ? y + 300 : volumeTop, kSmallButtonWidth, kSmallButtonHeight);
    controls::SetTopTwips(m_transport[7], y + 285);

    // The middle panel: the play order and the playlist's name, framed.
    const double panelTop = volumeTop + kSmallButtonHeight + 60;
    const double panelBottom = kGridTop - 60;
    controls::MoveTwips(m_label2, 240, panelTop + 105, 1245, 225);
    controls::MoveTwips(m_pOption, 1485, panelTop + 60, 2820, 300);
    controls::MoveTwips(m_pOptionText, 45, 0, 2520, 300);
    controls::MoveTwips(m_pOptionButton, 2565, 0, 255, 300);
    controls::MoveTwips(m_label3, 240, panelTop + 465, 1245, 225);
    controls::MoveTwips(m_playlistName, 1485, panelTop + 465, 1800, 225);
    controls::MoveTwips(m_switchButton, 3330, panelTop + 420, 900, kSmallButtonHeight);
    controls::MoveTwips(m_lineB[0], 120, panelTop, 4230, 15);
    controls::MoveTwips(m_lineB[1], 120, panelBottom, 4230, 15);
    controls::MoveTwips(m_lineB[2], 120, panelTop, 15, panelBottom - panelTop);
    controls::MoveTwips(m_lineB[3], 4335, panelTop, 15, panelBottom - panelTop + 15);
}

void PlayAudio::showPlaylistControls(bool shown)
{
    for (QFrame* line : m_lineB)
        line->setVisible(shown);
    for (QWidget* w : std::initializer_list<QWidget*> {
             m_label3, m_label2, m_selectButton, m_deselectButton, m_searchButton, m_playList, m_playlistName})
        w->setVisible(shown);
    m_switchButton->setVisible(shown);
    m_switchButton->setEnabled(shown);
    const Qt::FocusPolicy policy = shown ? Qt::StrongFocus : Qt::NoFocus;
    m_playList->setFocusPolicy(policy);
    for (PushButton* b : {m_selectButton, m_deselectButton, m_searchButton})
        b->setTabStop(shown);
}

void PlayAudio::SetSmall(bool, bool SingleSong)
{
    const int h = SingleSong ? (m_modifyButton->isEnabled() ? 3825 : 3465) : 1980;
    m_slider2->setEnabled(SingleSong);
    m_muteButton->setEnabled(SingleSong);
    m_modifyButton->setTabStop(SingleSong);
    if (Minimised())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    m_pOption->setEnabled(false);
    m_pOption->setVisible(false);

    SetSkipAutoRefresh(true);
    m_resizing = true;
    LargeSize = SingleSong ? kSingleSong : kSmallPlaylist;
    m_height = h + CommonRoutines::SizeForm2CaptionHeight;
    setClientHeight(h);
    m_resizing = false;
    setWindowTitle(kCaption);
    m_sizeButton->setCaption(QString::fromUtf16(kArrowDown));
    SetSkipAutoRefresh(false);

    m_label1->setStyleSheet(QStringLiteral("color: white;"));
    m_check1->setForeColor(0xFFFFFF);
    showPlaylistControls(false);
    m_modifyButton->setVisible(false);

    int playerTop = kPlayerTopLarge;
    if (SingleSong) {
        AudioPlaylistMode = false;
        setMenuAudioEnabled(true);
        m_descriptionLabel->setVisible(true);
        m_audioPlayer1->setShowSmall(false);
        m_transport[7]->setVisible(true);
    } else {
        AudioPlaylistMode = true;
        setMenuAudioEnabled(false);
        m_audioPlayer1->setShowSmall(true);
        m_descriptionLabel->setVisible(false);
        playerTop = kPlayerTopSmall;
        m_transport[7]->setVisible(false);
    }
    placeControls(playerTop, !SingleSong);
    if (SingleSong)
        controls::SetTopTwips(m_sizeButton, controls::TopTwips(m_muteButton));
    controls::MoveTwips(m_modifyButton, kSizeLeft - 1500,
        controls::TopTwips(m_muteButton) + controls::HeightTwips(m_muteButton) + 30, 1920, kPlaylistButtonHeight);
    m_modifyButton->setVisible(SingleSong && m_modifyButton->isEnabled());
    m_transport[7]->setEnabled(m_transport[7]->isVisibleTo(this));

    applyColours();
    if (!recaptureBackgrounds())
        return;
    if (CommonRoutines::ExitInProgress)
        Unload();
}

void PlayAudio::SetLarge(bool)
{
    if (Minimised())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    LargeSize = kLargePlaylist;
    AudioPlaylistMode = true;
    setMenuAudioEnabled(false);

    SetSkipAutoRefresh(true);
    m_resizing = true;
    m_height = std::max(m_largeHeight, m_minLargeHeight);
    ResizePlaylistArea();
    m_resizing = false;
    setWindowTitle(kCaption);
    m_sizeButton->setCaption(QString::fromUtf16(kArrowUp));
    SetSkipAutoRefresh(false);

    ReadPlaylist();

    showPlaylistControls(true);
    // A long list not read yet shows no grid (nor its count) until its rows are in.
    if (m_rowsPending)
        m_playList->setVisible(false);
    m_modifyButton->setVisible(true);
    m_modifyButton->setTabStop(true);
    m_pOption->setVisible(true);

    m_slider2->setEnabled(true);
    m_muteButton->setEnabled(true);
    m_audioPlayer1->setShowSmall(false);
    m_descriptionLabel->setVisible(true);
    placeControls(kPlayerTopLarge, false);
    m_transport[7]->setVisible(true);
    m_transport[7]->setEnabled(true);
    controls::MoveTwips(m_modifyButton, kListButtonLefts[3], controls::TopTwips(m_selectButton), kListButtonWidths[3],
        kPlaylistButtonHeight);

    applyColours();
    const bool stays = recaptureBackgrounds();
    QApplication::restoreOverrideCursor();
    if (!stays)
        return;
    if (CommonRoutines::ExitInProgress)
        Unload();
}

void PlayAudio::ReadPlaylist()
{
    if (CurrentPlaylist >= 1 && CurrentPlaylist != OrvalenModule::LoadedPlaylistID) {
        m_rowFill->stop();
        m_rowsPending = false;
        m_playList->setVisible(false);
        s_loadedRowCount = 0;
        m_playList->setRows(0);
        m_storedRows.clear();
        m_rowIds.clear();
        m_rowFilled.clear();
        m_rowsFilled = 0;
        m_fillPlace = 1;
        m_loadingPlaylist = true;
        OrvalenModule::LoadedPlaylistID = CurrentPlaylist;
        m_fillPlaylist = CurrentPlaylist;
        PlaySequence = 0;

        auto& db = DatabaseOperations::DbConnection;
        const PlaylistRows::Header header = PlaylistRows::ReadHeader(db, CurrentPlaylist);
        if (header.found) {
            m_playlistName->setText(header.name);
            PlaySequence = header.sequence;
        }
        PlaylistRows::Keys keys
            = header.ok ? PlaylistRows::ReadKeys(db, CurrentPlaylist, kRowsFilledAtOnce + 1) : PlaylistRows::Keys();
        if (int(keys.rowIds.size()) > kRowsFilledAtOnce) {
            // A long list is read once the window is shown, or at once when anything asks for
            // its rows first (PlayList, Next, an order change): the window and its first song do
            // not wait for a read that grows with the list. Until then the grid stays hidden, as
            // it is while any list is read.
            m_rowsPending = true;
            m_loadingPlaylist = false;
            m_selectButton->setEnabled(false);
            m_deselectButton->setEnabled(false);
            m_pOption->setEnabled(false);
            startRowFill();
            return;
        }
        takeRows(std::move(keys));
    } else if (m_rowsPending) {
        return;
    }
    finishRead();
}

void PlayAudio::takeRows(PlaylistRows::Keys keys)
{
    // Every row with its tick goes into the grid at once, so that the row count, the play orders
    // and Next see the whole list from the first moment; the paths and titles (text, and text
    // shaping to pad a title: most of what a row costs) follow while the list plays.
    const int rows = int(std::min<size_t>(keys.rowIds.size(), size_t(std::numeric_limits<int>::max())));
    keys.rowIds.resize(size_t(rows));
    keys.storedRows.resize(size_t(rows));
    m_rowIds = std::move(keys.rowIds);
    m_storedRows = std::move(keys.storedRows);
    m_rowFilled.assign(size_t(rows), 0);
    m_padding.emplace(font(), controls::WidthTwips(m_playList));
    m_playList->setRows(rows);
    for (int r = 1; r <= rows; ++r) {
        if (keys.ticked[size_t(r - 1)])
            m_playList->setRowSel(r, true);
    }
    s_loadedRowCount = rows;
    fillNextRows(kRowsFilledAtOnce);
    startRowFill();
}

void PlayAudio::finishRead()
{
    m_selectButton->setEnabled(m_playList->RowsSelected() < m_playList->Rows());
    m_deselectButton->setEnabled(m_playList->RowsSelected() > 0);
    m_playList->setVisible(true);
    m_loadingPlaylist = false;
    if (s_loadedRowCount == 0) {
        m_pOption->setEnabled(false);
    } else {
        m_pOption->setEnabled(true);
        if (PlaySequence >= 0 && PlaySequence < OrvalenModule::PlayOrderNames.size())
            m_pOptionText->setText(OrvalenModule::PlayOrderNames.at(PlaySequence));
    }
    if (PlaySequence == 2)
        m_order.BuildRandomOrder(m_playList->Rows());
    m_playList->HighlightCurrentRow();
    updatePlaylistReport();
}

void PlayAudio::ensureRowsRead()
{
    if (!m_rowsPending || m_unloaded)
        return;
    m_rowsPending = false;
    m_loadingPlaylist = true;
    takeRows(PlaylistRows::ReadKeys(DatabaseOperations::DbConnection, m_fillPlaylist));
    finishRead();
}

DarkGrid* PlayAudio::PlayList() const
{
    // Reading the rows is not a change a caller of a const window sees: the grid is the list.
    const_cast<PlayAudio*>(this)->ensureRowsRead();
    return m_playList;
}

void PlayAudio::startRowFill()
{
    // The window and its first song come first: the fill starts once the window is shown (it
    // uses the waits for the display and the sound output that follow).
    if (!m_unloaded && (m_rowsPending || m_rowsFilled < int(m_rowFilled.size())) && isVisible())
        m_rowFill->start();
}

void PlayAudio::fillRowsSlice()
{
    if (m_rowsPending) {
        ensureRowsRead();
        return;
    }
    // A slice of a few milliseconds a turn of the event loop: the window answers and the playing
    // file goes on while a long list is read.
    QElapsedTimer slice;
    slice.start();
    while (!m_unloaded && !CommonRoutines::TerminationRequested && m_rowsFilled < int(m_rowFilled.size())
        && slice.elapsed() < kSliceMs) {
        if (fillNextRows(kRowsPerRead) == 0)
            break;
    }
    if (m_unloaded || CommonRoutines::TerminationRequested || m_rowsFilled >= int(m_rowFilled.size()))
        m_rowFill->stop();
}

int PlayAudio::fillNextRows(int limit)
{
    const int rows = int(m_rowFilled.size());
    while (m_fillPlace <= rows && m_rowFilled[size_t(m_fillPlace - 1)])
        ++m_fillPlace;
    if (m_fillPlace > rows || limit < 1)
        return 0;
    const int before = m_rowsFilled;
    const size_t first = size_t(m_fillPlace - 1);
    const std::vector<PlaylistRows::Path> paths = PlaylistRows::ReadPaths(
        DatabaseOperations::DbConnection, m_fillPlaylist, m_storedRows[first], m_rowIds[first], limit);
    for (const PlaylistRows::Path& path : paths) {
        if (m_fillPlace > rows || path.rowId != m_rowIds[size_t(m_fillPlace - 1)])
            break;
        if (!m_rowFilled[size_t(m_fillPlace - 1)])
            setRowTexts(m_fillPlace, path.path);
        ++m_fillPlace;
    }
    // The stored rows changed since they were counted (another window's write): this row is read
    // by itself, so that the fill goes on.
    if (m_rowsFilled == before && m_fillPlace <= rows)
        fillRow(m_fillPlace);
    return m_rowsFilled - before;
}

void PlayAudio::fillRow(int row)
{
    if (row < 1 || row > int(m_rowFilled.size()) || m_rowFilled[size_t(row - 1)])
        return;
    setRowTexts(row, PlaylistRows::ReadPath(DatabaseOperations::DbConnection, m_rowIds[size_t(row - 1)]));
}

void PlayAudio::setRowTexts(int row, const QString& path)
{
    // Marked first, so that nothing run while its texts are set reads the row again.
    m_rowFilled[size_t(row - 1)] = 1;
    ++m_rowsFilled;
    // A row gone from the data file meanwhile stays empty, as a row without a path: nothing plays.
    if (path.isEmpty())
        return;
    m_playList->setCellData(1, row, path);
    m_playList->setCellData(0, row, (*m_padding)(CommonRoutines::GetFileTitle(path)));
}

void PlayAudio::PlaylistSaved(qint64 playlistId)
{
    if (m_unloaded || playlistId != CurrentPlaylist || LargeSize != kLargePlaylist)
        return;
    ensureRowsRead();
    const int oldRow = m_playList->Row();
    const QString current = oldRow >= 1 && oldRow <= m_playList->Rows() ? m_playList->CellData(1, oldRow) : QString();
    // The save left no playlist loaded, so the read takes the stored rows.
    ReadPlaylist();
    ensureRowsRead();
    if (current.isEmpty() || m_playList->CellData(1, oldRow) == current)
        return;
    for (int r = 1; r <= m_playList->Rows(); ++r) {
        if (m_playList->CellData(1, r) == current) {
            // Moved without RowChange, which would play the row from its start.
            m_playList->setRow2(r);
            return;
        }
    }
}

void PlayAudio::updatePlaylistReport()
{
    // The window report reads a control's text from its Caption: for the grid, its titles.
    QStringList titles;
    const int rows = std::min(m_playList->Rows(), 50);
    for (int r = 1; r <= rows; ++r)
        titles << m_playList->CellData(0, r).trimmed();
    m_playList->setProperty("Caption", titles.join(QLatin1Char('\n')));
}

void PlayAudio::sizeButton_Click()
{
    if (Height() <= kSmallLayoutThreshold) {
        if (CurrentPlaylist == 0)
            CurrentPlaylist = 1;
        SetLarge(true);
        if (!s_instance)
            return;
        if (m_audioPlayer1->PlayState() <= 0)
            GetNextItem(false);
    } else {
        SetSmall(true, false);
    }
    if (!s_instance)
        return;
    services().focusMainWindow();
    activateWindow();
    PushButton* target
        = button(m_audioPlayer1->PlayState() == 2 ? QStringLiteral("pauseButton") : QStringLiteral("playButton"));
    if (target)
        target->SetFocus();
}

void PlayAudio::Timer6_Timer()
{
    SaveTop = qint64(std::llround(twips(y())));
}

void PlayAudio::Timer7_Timer()
{
    const bool outside = CommonRoutines::IsCursorOutsideForm(this);
    if (outside && m_pointerOverWindow) {
        m_pointerOverWindow = false;
        SetTranslucency();
    } else if (!outside && !m_pointerOverWindow) {
        m_pointerOverWindow = true;
        SetTranslucency();
    }
}

void PlayAudio::pointerCrossed(bool entered)
{
    if (m_pointerWatched && !m_unloaded)
        CommonRoutines::FollowPointerCrossing(Timer(7), entered, isVisible() && !Minimised(), [this] {
            Timer7_Timer();
            return m_pointerOverWindow;
        });
}

void PlayAudio::followMixer(bool on)
{
    MixerModule::FollowMixer(this, on && !m_unloaded, Timer(2), [this] { Timer2_Timer(); });
}

void PlayAudio::SetTranslucency()
{
    // The players' switch can be turned off while the window is open, its hover watch still
    // running: then the window stays opaque.
    if (m_pointerOverWindow || !CommonRoutines::TranslucentPlayers) {
        Translucent::RemoveTranslucency(this);
        TransparentNow = false;
    } else {
        Translucent::MakeWindowTranslucent(this, quint8(CommonRoutines::TranslucentAlpha));
        TransparentNow = true;
    }
}

void PlayAudio::SetToolTips()
{
    m_balloons->AddInfoBalloons(this, kBalloons);
}

void PlayAudio::Header_FormClose()
{
    Unload();
}

void PlayAudio::Header_FormMinimize()
{
    SaveWindowPosition();
    setWindowState(windowState() | Qt::WindowMinimized);
    // A window that is not shown gets no state-change event: its minimised handling runs here.
    if (!isVisible())
        Form_Resize();
}

bool PlayAudio::Unload()
{
    if (m_unloaded)
        return true;
    CommonRoutines::UnloadCancelled = false;
    if (!UpdatingTag && !services().unloadTagEditor())
        CommonRoutines::UnloadCancelled = true;
    if (CommonRoutines::UnloadCancelled) {
        m_playList->setFocus();
        return false;
    }
    m_unloaded = true;
    if (services().findSongOpen())
        services().unloadFindSong();
    for (DrawnPopup* popup : std::initializer_list<DrawnPopup*> {
             SequenceOptions::existing(), PlaylistsPopup::existing(), Playlists::existing(), MenuPopup::existing()}) {
        if (popup)
            popup->Unload();
    }
    PlaylistsVisible = false;
    if (m_keyPreview)
        qApp->removeEventFilter(m_keyPreview);
    CommonRoutines::SetTopMost(this, false);
    ItsOnTop = false;
    services().closePopups();
    Timer(1)->stop();
    followMixer(false);
    m_closingWindow = true;
    m_audioPlayer1->StopPlay();
    m_audioPlayer1->ClosePlayer();
    // Its file is closed now. The window object goes later, from the event loop, when a window
    // opened again may already play: closing once more then would make the media control's
    // current device this closed one, and the new window's end watch would take the failed
    // query for the end of its song and move on one row.
    m_audioPlayer1->setSkipClose(true);
    m_descriptionLabel->clear();
    setMenuAudioEnabled(true);
    SaveWindowPosition();
    if (!Minimised()) {
        Settings::Write(Settings::AudioTop, QString::number(std::llround(twips(y()))));
        Settings::Write(Settings::AudioLeft, QString::number(std::llround(twips(x()))));
    }
    m_invalidFileCount = 0;
    m_order.ResetFirstItem();
    OrvalenModule::AudioPlayerActive = false;
    LargeSize = kLargePlaylist;
    m_balloons->ClearBalloons();
    services().stopSleepTimerForAudio();
    CalledFromAlarm = false;
    Translucent::RemoveTranslucency(this);
    OrvalenModule::LoadedPlaylistID = 0;
    for (QTimer* timer : m_timers)
        timer->stop();
    m_rowFill->stop();
    m_rowsPending = false;
    hide();
    if (s_instance == this)
        s_instance = nullptr;
    deleteLater();
    return true;
}

// ---- playlist loading and playback ----

bool PlayAudio::LoadAudio(std::function<void(bool loaded)> whenLoaded)
{
    // The file asked for is taken before events run: the program's activation among them sets the
    // pending command line anew from the hand-over setting (mostly empty), which would make the
    // row look missing and move the list on one row.
    const QString path = CommonRoutines::CommandLine;
    m_descriptionLabel->setToolTip(QString());
    if (m_unloaded)
        return false;
    // A load that takes the place of one under way: the older one's follow-up goes with it.
    m_whenLoaded = nullptr;
    const QFileInfo file(path);
    if (path.isEmpty() || !file.exists() || file.isDir())
        return RowNotPlayed();
    setPositionTimer(false);
    m_closingWindow = false;
    m_busy = true;
    m_slider1->setValue(0);
    m_busy = false;
    SaveCmdLine = path;
    if (Minimised())
        setWindowTitle(QLatin1Char(' ') + CommonRoutines::GetFileTitle(SaveCmdLine));
    services().unloadCdPlayer();
    const QString title = CommonRoutines::GetFileTitle(SaveCmdLine);
    m_descriptionLabel->setText(CommonRoutines::FitPathToWidth(
        m_descriptionLabel->font(), title, int(controls::WidthTwips(m_descriptionLabel)), 0));
    // The caption is the title cut to the label; the label draws the title ending in "…" where
    // it was cut, so that a reader sees it goes on.
    m_descriptionLabel->setWholeText(title);
    m_descriptionLabel->setToolTip(pathTooltip(SaveCmdLine));
    // The title's length decides which part of the pattern is behind it.
    OrvalenModule::KeepCaptionsReadable(this);

    // The stop, and the open that follows, are the program's own: neither may advance the list
    // (an open that fails reports a stop too; m_loadPending holds that until the open is over).
    PressedStop = true;
    m_audioPlayer1->StopPlay();
    PressedStop = false;
    if (m_unloaded)
        return false;
    m_whenLoaded = std::move(whenLoaded);
    m_loadPending = true;
    holdLoadCursor(true);
    m_audioPlayer1->beginFileName(SaveCmdLine);
    return !m_unloaded;
}

void PlayAudio::holdLoadCursor(bool hold)
{
    if (hold == m_loadCursorHeld)
        return;
    m_loadCursorHeld = hold;
    if (hold)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void PlayAudio::AudioPlayer1_LoadFinished(bool givenUp)
{
    const bool pending = std::exchange(m_loadPending, false);
    holdLoadCursor(false);
    std::function<void(bool)> whenLoaded = std::exchange(m_whenLoaded, nullptr);
    if (givenUp || !pending || m_unloaded) {
        services().loadEnded();
        return;
    }
    const QPointer<PlayAudio> self(this);
    m_finishingLoad = true;
    const bool loaded = FinishLoad();
    if (whenLoaded && self && !m_loadPending)
        whenLoaded(loaded);
    if (self)
        m_finishingLoad = false;
    services().loadEnded();
}

bool PlayAudio::FinishLoad()
{
    // A file that cannot be opened gets the message; one that opens but holds no sound is passed
    // over in the list as a missing file is, since the message would stop the list at it.
    if (!m_audioPlayer1->Loaded())
        return m_audioPlayer1->holdsNoSound() ? RowNotPlayed() : LoadFailed();
    // Counted only now: a file that is there but holds nothing to play counts as invalid too.
    m_invalidFileCount = 0;
    m_audioPlayer1->setShowSmall(LargeSize == kSmallPlaylist);
    m_modifyButton->setEnabled(PlayerFigures::IsTagEditable(SaveCmdLine));

    const PlayerFigures::SliderRange range = PlayerFigures::SliderRangeFor(double(m_audioPlayer1->Duration()));
    m_slider1->setMax(range.max);
    m_slider1->setLargeChange(range.largeChange);

    m_audioPlayer1->Play();
    setPositionTimer(true);
    // The notice when the window is out of sight: minimised, or behind another window and not
    // kept on top.
    if (Minimised() || (!menuChecked("mnuOntop") && QApplication::activeWindow() != this))
        DisplayBalloon();
    if (CommonRoutines::ExitInProgress)
        Unload();
    return true;
}

bool PlayAudio::RowNotPlayed()
{
    // A file whose open was given up because the program ends is no bad file: the list is not
    // walked on.
    if (Height() <= kSmallLayoutThreshold || CommonRoutines::TerminationRequested)
        return LoadFailed();
    // In the list the row is passed over, a missing file or one without sound alike: a list would
    // otherwise stop at a file that holds no sound. After a whole round of such rows it says so once.
    ++m_invalidFileCount;
    if (m_invalidFileCount >= m_playList->Rows()) {
        const QPointer<PlayAudio> self(this);
        MsgDefs::AppMessageBox().MsgBox(
            QStringLiteral("All the files in your playlist are invalid"), 0, kMessageTitle, this);
        // The box waits for the user, and a command handed over meanwhile (the CD
        // player, an exit) may have closed this window and deleted it.
        if (!self || m_unloaded)
            return false;
        const bool busy = m_busy;
        m_busy = true;
        m_playList->setRow(1);
        m_busy = busy;
    } else if (m_advancing > 0) {
        // The advance that asked for this file goes on to the next one.
        m_skipPending = true;
    } else {
        GetNextItem(false);
    }
    return false;
}

bool PlayAudio::LoadFailed()
{
    // The open was given up because the program ends, or failed while it does: nobody is told.
    if (CommonRoutines::ExitInProgress || CommonRoutines::TerminationRequested) {
        Unload();
        return false;
    }
    // The message goes with the player when the player is closed meanwhile (the sleep timer's end).
    MsgDefs::AppMessageBox().MsgBox(QStringLiteral("An invalid audio file was selected"), 0, kMessageTitle, this);
    return false;
}

void PlayAudio::AudioPlayer1_PlayStateChange(int NewState)
{
    if (NewState == 3 || NewState == 4) {
        setSliderPosition(0);
    } else if (NewState == 2) {
        // Every play follows its position, also one the window did not start itself (a file
        // played again by the continuous-play box, the sound output back).
        setPositionTimer(true);
    } else if (NewState == 0) {
        if (AudioPlaylistMode && !m_closingWindow && !PressedStop && !m_loadPending)
            GetNextItem(false);
    }
    if (!s_instance || m_unloaded)
        return;
    if (services().songPopupVisible())
        DisplayBalloon2();
    if (CommonRoutines::ExitInProgress)
        Unload();
}

void PlayAudio::setSliderPosition(int value)
{
    m_slider1->setValue(value);
}

void PlayAudio::AudioPlayer1_OnPlayFinish()
{
    if (LargeSize != kSingleSong)
        return;
    setPositionTimer(false);
    m_slider1->setValue(m_slider1->Max());
}

void PlayAudio::Slider1_Changed()
{
    SeekToSlider();
}

void PlayAudio::SeekToSlider()
{
    if (!m_busy)
        m_audioPlayer1->setCurrentPosition(m_slider1->Value());
}

void PlayAudio::setPositionTimer(bool on)
{
    m_positionWanted = on;
    // A window that is not on screen has no slider to move.
    if (on && isVisible() && !Minimised())
        Timer(1)->start();
    else
        Timer(1)->stop();
}

// The volume row's follow-up and the pointer watch of a translucent window serve a window on
// screen only: stopped while it is minimised or hidden, and brought up to date at once when it
// comes back.
void PlayAudio::setOnScreenTimers(bool onScreen)
{
    followMixer(onScreen);
    if (!onScreen || m_unloaded) {
        Timer(7)->stop();
        return;
    }
    Timer6_Timer();
    if (m_pointerWatched)
        pointerCrossed(!CommonRoutines::IsCursorOutsideForm(this));
}

void PlayAudio::Timer1_Timer()
{
    // The position moves only while a song plays. Once it has ended in any way (played out, an
    // error, a play that did not start), this look is the last: the slider keeps what it shows,
    // and the next play starts the follow-up again (see AudioPlayer1_PlayStateChange).
    if (!m_audioPlayer1->Playing())
        setPositionTimer(false);
    if (m_slider1->Scrolling())
        return;
    const int position = int(std::min<qint64>(m_audioPlayer1->CurrentPosition(), std::numeric_limits<int>::max()));
    // The position moves once a second: the other ticks would write the same value, which only
    // repaints the slider.
    if (position == m_slider1->Value())
        return;
    m_busy = true;
    m_slider1->setValue(position);
    m_busy = false;
}

void PlayAudio::Timer3_Timer()
{
    if (!services().songPopupVisible()) {
        Timer(3)->stop();
        return;
    }
    services().setSongPopupText(BuildStatusText());
}

void PlayAudio::Timer4_Timer()
{
    m_audioPlayer1->setScrolling(m_slider1->Scrolling());
    if (m_slider1->Scrolling())
        m_audioPlayer1->setCurrentPosition2(m_slider1->Value());
    else
        // Nothing to follow until the next press on the slider starts the watch again: a watch
        // every 10 ms all the time the window is open woke the program a hundred times a second.
        Timer(4)->stop();
}

void PlayAudio::DisplayBalloon()
{
    PlayAudioServices& svc = services();
    if (svc.songPopupVisible())
        svc.restartSongPopupTimer(0);
    if (LargeSize == kSingleSong || menuChecked("mnuSongChange")) {
        svc.showSongPopup(BuildStatusText());
        Timer(3)->start();
    }
}

void PlayAudio::DisplayBalloon2()
{
    PlayAudioServices& svc = services();
    if (svc.songPopupVisible())
        svc.restartSongPopupTimer(5000);
    if (LargeSize != kSingleSong && menuChecked("mnuSongChange"))
        svc.setSongPopupText(BuildStatusText());
}

QString PlayAudio::BuildStatusText() const
{
    PlayerFigures::StatusInput input;
    input.artist = m_audioPlayer1->Artist();
    input.title = m_audioPlayer1->Title();
    input.path = SaveCmdLine;
    input.length = m_audioPlayer1->Length();
    input.currentTime = m_audioPlayer1->CurrentTime();
    input.playState = m_audioPlayer1->PlayState();
    input.muted = MixerModule::GetMixerSwitch(7);
    return PlayerFigures::BuildStatusText(input);
}

// ---- play order ----

void PlayAudio::GetNextItem(bool SkipPlay)
{
    if (CommonRoutines::ExitInProgress) {
        Unload();
        return;
    }
    ensureRowsRead();
    if (m_playList->Rows() == 0) {
        if (!SkipPlay)
            offerNewPlaylist();
        return;
    }
    QPointer<PlayAudio> self(this);
    const bool busy = m_busy;
    ++m_advancing;
    // A missing file asks for the next row instead of calling back in here, so a run of missing
    // files is walked in this loop, bounded by the invalid-file count, and left when the
    // program is ending: a walk past thousands of missing files would hold the end back.
    do {
        m_skipPending = false;
        m_busy = true;
        const PlayOrder::Choice choice
            = m_order.Next(m_playList->Row(), m_playList->Rows(), PlaySequence, tickedRows());
        if (choice.found)
            m_playList->setRow(choice.row);
        if (choice.found && !SkipPlay)
            PlayCurrentRow();
        if (!self)
            return;
    } while (m_skipPending && !m_unloaded && !CommonRoutines::ExitInProgress);
    --m_advancing;
    m_busy = busy && m_advancing > 0;
}

PlayOrder::Ticked PlayAudio::tickedRows() const
{
    return [grid = m_playList](int row) { return grid->RowSel(row); };
}

void PlayAudio::GetPrevItem()
{
    if (CommonRoutines::ExitInProgress) {
        Unload();
        return;
    }
    ensureRowsRead();
    if (m_playList->Rows() == 0) {
        offerNewPlaylist();
        return;
    }
    QPointer<PlayAudio> self(this);
    m_busy = true;
    const PlayOrder::Choice choice
        = m_order.Previous(m_playList->Row(), m_playList->Rows(), PlaySequence, tickedRows());
    if (choice.restart)
        m_slider1->setValue(0);
    if (choice.found) {
        if (choice.row >= 1)
            m_playList->setRow(choice.row);
        ++m_advancing;
        do {
            m_skipPending = false;
            PlayCurrentRow();
            if (!self)
                return;
            if (m_skipPending) {
                const PlayOrder::Choice next
                    = m_order.Next(m_playList->Row(), m_playList->Rows(), PlaySequence, tickedRows());
                if (!next.found)
                    break;
                m_playList->setRow(next.row);
            }
        } while (m_skipPending && !m_unloaded && !CommonRoutines::ExitInProgress);
        --m_advancing;
    }
    m_busy = false;
}

void PlayAudio::offerNewPlaylist()
{
    const int answer = MsgDefs::AppMessageBox().MsgBox(
        QStringLiteral("You do not have any playlists defined.\r\nDo you wish to create one now?"), 36,
        QStringLiteral("Create New Playlist"));
    if (answer == MsgBoxEnhanced::IDYES)
        services().editPlaylist(OrvalenModule::CurrentPlaylistID, false);
}

void PlayAudio::PlayCurrentRow()
{
    setPositionTimer(false);
    const int row = m_playList->Row();
    CommonRoutines::CommandLine = row >= 1 ? m_playList->CellData(1, row) : QString();
    if (CommonRoutines::CommandLine.isEmpty())
        return;
    CommonRoutines::CommandFileName = CommonRoutines::GetFileName(CommonRoutines::CommandLine);
    CommonRoutines::CommandFolder = CommonRoutines::GetFilePath(CommonRoutines::CommandLine);
    QPointer<PlayAudio> self(this);
    LoadAudio();
    if (self)
        CommonRoutines::CommandLine.clear();
}

void PlayAudio::PlayList_RowChange()
{
    if (!m_busy) {
        PressedStop = true;
        PlayCurrentRow();
        if (!s_instance)
            return;
        PressedStop = false;
    }
    Timer(5)->start();
}

void PlayAudio::SequenceChanged()
{
    ensureRowsRead();
    PlaySequence = PlayOrder::ClampSequence(PlaySequence);
    if (PlaySequence < OrvalenModule::PlayOrderNames.size())
        m_pOptionText->setText(OrvalenModule::PlayOrderNames.at(PlaySequence));
    m_order.DiscardRandomOrder();
    if (!PlaylistRows::StoreSequence(DatabaseOperations::DbConnection, CurrentPlaylist, PlaySequence)
        && !m_sequenceStoreFailed) {
        // The order stays in use for this window; the failure is told once.
        m_sequenceStoreFailed = true;
        qWarning("audio player: the play order of playlist %lld could not be stored: %s",
            static_cast<long long>(CurrentPlaylist), qUtf8Printable(DatabaseOperations::DbConnection.lastError().text));
    }
    if (PlaySequence == 2)
        m_order.BuildRandomOrder(m_playList->Rows());
    if (PlaySequence != 3) {
        if (m_audioPlayer1->PlayState() == 3)
            nextButton_Click();
        return;
    }
    if (m_playList->RowsSelected() == 0) {
        MsgBoxEnhanced& box = MsgDefs::AppMessageBox();
        box.setStartUpPosition(0);
        box.setTop(int(std::llround(twips(y()) + CommonRoutines::SizeForm1CaptionHeight + controls::TopTwips(m_pOption)
            + controls::HeightTwips(m_pOption))));
        box.setLeft(int(std::llround(twips(x()) + CommonRoutines::GetFormBorderWidth(this) + 165)));
        box.MsgBox(QStringLiteral("Warning:  No songs have been selected\r\nClick the left column of the song list "
                                  "to select"),
            64, QStringLiteral("Song Selection"));
        box.setStartUpPosition(2);
    } else {
        nextButton_Click();
    }
}

void PlayAudio::Check1_Click()
{
    if (m_check1->Value() == 1) {
        m_audioPlayer1->setRepeat(true);
        if (m_audioPlayer1->PlayState() == 0)
            m_audioPlayer1->Play();
    } else {
        m_audioPlayer1->setRepeat(false);
    }
    Settings::Write(Settings::ContinuousPlayAudio, Settings::TrueFalseText(m_check1->Value() > 0));
}

// ---- transport ----

void PlayAudio::StopFromShell()
{
    QPointer<PlayAudio> self(this);
    setPositionTimer(false);
    m_slider1->setValue(0);
    PressedStop = true;
    m_audioPlayer1->StopPlay();
    OutsideCommands::DoEvents();
    if (self)
        PressedStop = false;
}

// ---- window events ----

bool PlayAudio::event(QEvent* event)
{
    if (const auto entered = CommonRoutines::PointerCrossing(this, event))
        pointerCrossed(*entered);
    switch (event->type()) {
    case QEvent::WindowActivate:
        Form_Activate();
        break;
    case QEvent::WindowDeactivate:
        Form_Deactivate();
        break;
    case QEvent::Show:
        startRowFill();
        Timer(4)->start();
        setPositionTimer(m_positionWanted);
        setOnScreenTimers(!Minimised());
        break;
    case QEvent::Move:
        // The saved top is the window's top wherever it has been moved to, as it is on screen.
        if (isVisible() && !Minimised())
            Timer6_Timer();
        break;
    case QEvent::Hide:
        // A window out of sight needs no ticks: the slider follows again when it comes back. The
        // notice's text goes on (its timer stops itself with the notice): a player out of sight is
        // just when the notice is looked at.
        Timer(1)->stop();
        Timer(4)->stop();
        setOnScreenTimers(false);
        break;
    default:
        if (event->type() == SystemMonitor::SystemCommandEvent::eventType()) {
            // Commands 1011 to 1017 run the shell's transport actions; any other passes on.
            const int id = static_cast<SystemMonitor::SystemCommandEvent*>(event)->commandId();
            if (id >= OrvalenModule::kAudioPlayerSystemMenuFirstId
                && id < OrvalenModule::kAudioPlayerSystemMenuFirstId + OrvalenModule::kSystemMenuCommandCount) {
                OrvalenModule::HandleTaskbarMenuCommand(id);
                return true;
            }
        }
        break;
    }
    return QWidget::event(event);
}

void PlayAudio::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeHeader(width());
    // Only a change of size is a resize: a size reported again (a window laid out while hidden
    // and then shown) would otherwise close the song notice its first song just asked for.
    const bool sizeChanged = event->size() != m_reportedSize;
    m_reportedSize = event->size();
    if (!sizeChanged || m_unloaded)
        return;
    if (m_resizing) {
        // A layout routine changes the height: the resize's first steps still run.
        Form_Resize();
        return;
    }
    // A resize from outside (the user's drag of the bottom edge): the width stays.
    m_height = qint64(std::llround(twips(height()))) + frameHeight();
    if (width() != platform::ui::TwipsToPixels(kDesignWidth)) {
        m_resizing = true;
        setClientHeight(m_height - frameHeight());
        m_resizing = false;
    }
    Form_Resize();
}

void PlayAudio::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && !m_unloaded) {
        setPositionTimer(m_positionWanted);
        if (Minimised())
            Timer(4)->stop();
        else if (isVisible())
            Timer(4)->start();
        setOnScreenTimers(isVisible() && !Minimised());
        Form_Resize();
        // Minimised, the window's drawing is over until it comes back: what the start and the
        // drawing left in memory goes, once the minimising has been handled.
        if (Minimised()) {
            QTimer::singleShot(platform::kTrimAfterMinimiseMs, this, [this] {
                if (Minimised())
                    platform::trimResidentMemory();
            });
        }
    }
}

void PlayAudio::closeEvent(QCloseEvent* event)
{
    if (!m_unloaded && !Unload())
        event->ignore();
}

void PlayAudio::mousePressEvent(QMouseEvent* event)
{
    // Only the large layout's bottom edge resizes the window.
    const int grip = 6;
    if (event->button() == Qt::LeftButton && LargeSize == kLargePlaylist && event->position().y() >= height() - grip
        && windowHandle()) {
        windowHandle()->startSystemResize(Qt::BottomEdge);
        return;
    }
    if (event->button() == Qt::LeftButton)
        CommonRoutines::DragForm(this);
    QWidget::mousePressEvent(event);
}

void PlayAudio::mouseMoveEvent(QMouseEvent* event)
{
    const bool onEdge = LargeSize == kLargePlaylist && event->position().y() >= height() - 6;
    setCursor(onEdge ? Qt::SizeVerCursor : Qt::ArrowCursor);
    QWidget::mouseMoveEvent(event);
}

bool PlayAudio::PreviewKey(QObject* watched, QEvent* event)
{
    if (m_unloaded)
        return false;
    // Key preview: the table runs once for every key of the window, before the control with the
    // focus gets the key as well.
    return KeyPreview::Preview(this, watched, event, [this, watched](QKeyEvent& key) {
        if (key.type() == QEvent::KeyRelease && key.isAutoRepeat())
            return false;
        const int code = platform::ui::VirtualKeyCode(key);
        const int shift = platform::ui::ShiftState(key.modifiers());
        QPointer<PlayAudio> self(this);
        if (key.type() == QEvent::KeyPress) {
            Form_KeyDown(code, shift);
        } else {
            Form_KeyUp(code, shift);
            if (self && !m_unloaded && watched == m_pOption)
                pOption_KeyUp(code, shift);
        }
        // The key may have closed the window (Esc).
        return !self || m_unloaded;
    });
}

bool PlayAudio::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_iconImage && event->type() == QEvent::MouseButtonRelease) {
        MenuPopup::instance()->Display(this, ItsOnTop);
        return true;
    }
    // The press on the icon is the menu's, not the start of a drag of the window (which the
    // window manager would go on with after the release).
    if (watched == m_iconImage && event->type() == QEvent::MouseButtonPress)
        return true;
    if (watched == m_pOption || watched == m_pOptionText) {
        if (event->type() == QEvent::FocusIn && watched == m_pOption)
            pOption_GotFocus();
        else if (event->type() == QEvent::FocusOut && watched == m_pOption)
            pOption_LostFocus();
        else if (event->type() == QEvent::MouseButtonPress) {
            m_pOption->setFocus();
            pOption_GotFocus();
        }
    }
    return QWidget::eventFilter(watched, event);
}
