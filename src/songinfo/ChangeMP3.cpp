#include "ChangeMP3.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QTimer>

#include <functional>

#include "SongPlayer.h"
#include "controls/input/MusicStyleList.h"
#include "controls/input/NewNumberBox.h"
#include "controls/input/NewTextbox.h"
#include "controls/lists/DarkGrid.h"
#include "platform/ui/Units.h"
#include "services/CommonRoutines.h"
#include "services/OutsideCommands.h"
#include "uiservices/CommonGeometry.h"
#include "uiservices/SystemFacts.h"
#include "uiservices/WindowServices.h"
#include "widgets/PushButton.h"
#include "widgets/TwipsGeometry.h"

namespace {

QPointer<ChangeMP3> s_instance;

// The layouts of the player (PlayAudio::LargeSize).
constexpr int kSmallPlaylist = 1;
constexpr int kSingleSong = 2;
constexpr int kLargePlaylist = 3;
constexpr int kStopped = 0;
constexpr int kPaused = 1;
constexpr int kPlaying = 2;
constexpr int kStartSettleMs = 2000;
constexpr int kStartPollMs = 20;

// Field rows, twips.
constexpr int kLabelLeft = 120;
constexpr int kFieldLeft = 780;
constexpr int kFieldWidth = 3315;
constexpr int kRowTops[] = {180, 540, 900, 1260, 1620};
constexpr int kNumberWidth = 585;
constexpr int kTrackLabelLeft = 1800;
constexpr int kTrackLeft = 2370;
constexpr int kButtonTop = 2145;
constexpr int kButtonWidth = 1095;
constexpr int kButtonHeight = 315;
constexpr int kSaveLeft = 870;
constexpr int kCancelLeft = 2310;

// What the save remembers of the playing player before it closes it for the write.
struct PlayerRestart {
    int largeSize = kLargePlaylist;
    int row = 0;
    int playState = kStopped;
    int slider = 0;
};

void letEventsRun()
{
    OutsideCommands::DoEvents();
}

// Lets events run while `busy` holds, at most a moment.
void waitWhile(const std::function<bool()>& busy)
{
    QElapsedTimer waited;
    waited.start();
    while (busy() && waited.elapsed() < kStartSettleMs) {
        const OutsideCommands::Wait outsideCommandsWait;
        QEventLoop wait;
        QTimer::singleShot(kStartPollMs, &wait, &QEventLoop::quit);
        wait.exec();
    }
}

// Lets events run once, and on while the restarted player is still settling (at most a moment):
// its first row still starting, or the program not yet the active application again.
void letPlaylistStart(const SongPlayer& player)
{
    letEventsRun();
    waitWhile([&player] {
        const QWidget* window = player.window();
        if (!window)
            return false;
        // The player's window coming up makes the program the active application again, and
        // the shell's activation handler resets the pending command line, which a row's load
        // in progress reads after letting events run.
        const bool activating = window->isVisible() && QGuiApplication::applicationState() != Qt::ApplicationActive;
        return activating || player.playState() > kPlaying;
    });
}

// Starts the player again as it was. Every step asks the player afresh, so a player closed
// meanwhile is left alone; the window is not needed here at all.
void restartPlayer(const PlayerRestart& was, const QString& fileName)
{
    SongPlayer& player = SongPlayer::current();
    const auto restoreRow = [&player, &was] {
        DarkGrid* grid = player.grid();
        if (grid && was.row >= 1 && was.row <= grid->Rows() && grid->Row() != was.row) {
            grid->setRow(was.row);
            // The position below is set on this row's file, once the player knows its length.
            letPlaylistStart(player);
        }
    };
    switch (was.largeSize) {
    case kSmallPlaylist:
        player.startAudioPlaylist();
        letPlaylistStart(player);
        restoreRow();
        player.setSmall(true, false);
        break;
    case kSingleSong:
        player.processCommand(fileName);
        break;
    default:
        player.startAudioPlaylist();
        letPlaylistStart(player);
        restoreRow();
        break;
    }
    if (was.largeSize == kSmallPlaylist || was.largeSize == kSingleSong)
        CommonRoutines::WaitSeconds(1);
    if (was.playState != kStopped)
        player.setSliderValue(was.slider);
    letEventsRun();
    if (was.playState == kStopped) {
        player.setPressedStop(true);
        player.stopPlay();
        letEventsRun();
        player.setPressedStop(false);
    } else if (was.playState == kPaused) {
        player.pause();
    }
}

NewNumberBox* makeNumberField(QWidget* parent, const char* name, const QString& format, int left, int top)
{
    auto* box = new NewNumberBox(parent);
    box->setObjectName(QLatin1String(name));
    box->setFormat(format);
    box->setPositiveOnly(true);
    controls::MoveTwips(box, left, top, kNumberWidth, SongWindow::kFieldHeight);
    return box;
}

} // namespace

ChangeMP3* ChangeMP3::Load()
{
    if (s_instance)
        s_instance->Unload();
    auto* window = new ChangeMP3();
    s_instance = window;
    window->Form_Load();
    return window;
}

ChangeMP3* ChangeMP3::existing()
{
    return s_instance;
}

bool ChangeMP3::UnloadExisting()
{
    if (!s_instance)
        return true;
    if (s_instance->m_saving)
        return false;
    s_instance->Unload();
    return true;
}

ChangeMP3::ChangeMP3()
    : SongWindow("ChangeMP3", QStringLiteral("Change Song Information"), true)
{
    createControls();
}

ChangeMP3::~ChangeMP3()
{
    if (s_instance == this)
        s_instance = nullptr;
}

void ChangeMP3::createControls()
{
    const int labelWidth = kFieldLeft - kLabelLeft;
    makeLabel("Label1", QStringLiteral("Title:"), kLabelLeft, kRowTops[0], labelWidth);
    makeLabel("Label2", QStringLiteral("Artist:"), kLabelLeft, kRowTops[1], labelWidth);
    makeLabel("Label4", QStringLiteral("Album:"), kLabelLeft, kRowTops[2], labelWidth);
    makeLabel("Label3", QStringLiteral("Style:"), kLabelLeft, kRowTops[3], labelWidth);
    makeLabel("Label5", QStringLiteral("Year:"), kLabelLeft, kRowTops[4], labelWidth);
    makeLabel("Label6", QStringLiteral("Track:"), kTrackLabelLeft, kRowTops[4], kTrackLeft - kTrackLabelLeft);

    m_title = makeTextField("TitleLabel", kFieldLeft, kRowTops[0], kFieldWidth);
    m_author = makeTextField("AuthorLabel", kFieldLeft, kRowTops[1], kFieldWidth);
    m_album = makeTextField("AlbumLabel", kFieldLeft, kRowTops[2], kFieldWidth);
    for (NewTextbox* box : {m_title, m_author, m_album})
        box->setMaxLength(kMaxTextLength);
    m_category = new MusicStyleList(this);
    m_category->setObjectName(QStringLiteral("CategoryLabel"));
    m_category->setBackColor(kStyleBackColor);
    controls::MoveTwips(m_category, kFieldLeft, kRowTops[3], kFieldWidth, kFieldHeight);
    m_year = makeNumberField(this, "YearLabel", QStringLiteral("####"), kFieldLeft, kRowTops[4]);
    m_track = makeNumberField(this, "TrackLabel", QStringLiteral("##"), kTrackLeft, kRowTops[4]);

    m_saveButton = new PushButton(kSaveCaption, this);
    m_saveButton->setObjectName(QStringLiteral("saveButton"));
    m_saveButton->setEnabled(false);
    controls::MoveTwips(m_saveButton, kSaveLeft, kButtonTop, kButtonWidth, kButtonHeight);
    m_cancelButton = new PushButton(kCloseCaption, this);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    m_cancelButton->setDefault(true);
    controls::MoveTwips(m_cancelButton, kCancelLeft, kButtonTop, kButtonWidth, kButtonHeight);

    resize(platform::ui::TwipsToPixels(double(kDesignWidth)), platform::ui::TwipsToPixels(double(kWindowHeight)));

    for (NewTextbox* box : {m_title, m_author, m_album})
        connect(box, &NewTextbox::Change, this, &ChangeMP3::MarkSongChanged);
    connect(m_year, &NumberBoxCore::Change, this, &ChangeMP3::MarkSongChanged);
    connect(m_track, &NumberBoxCore::Change, this, &ChangeMP3::MarkSongChanged);
    connect(m_category, &DropDownBox::Change, this, &ChangeMP3::MarkSongChanged);
    connect(m_saveButton, &PushButton::Click, this, &ChangeMP3::saveButton_Click);
    connect(m_cancelButton, &PushButton::Click, this, &ChangeMP3::cancelButton_Click);
    for (PushButton* button : {m_saveButton, m_cancelButton})
        connect(
            button, &PushButton::KeyDown, this, [](int keyCode, int) { CommonRoutines::TabToNextControl(keyCode); });
}

void ChangeMP3::Form_Load()
{
    beginLoad();
    SongPlayer& player = SongPlayer::current();
    if (!player.minimised()) {
        controls::SetHeightTwips(this, kWindowHeight);
        if (player.height() >= kLargePlayerHeight)
            player.hideMiddle();
    }
    endLoad();
}

void ChangeMP3::fillFields()
{
    m_title->setText(Song.Title);
    m_author->setText(Song.Artist);
    m_album->setText(Song.Album);
    m_category->setListIndex(Song.Genre);
    m_year->setValue(Song.Year);
    m_track->setValue(Song.Track);
}

void ChangeMP3::readFields()
{
    Song.Title = m_title->Text();
    Song.Artist = m_author->Text();
    Song.Album = m_album->Text();
    Song.Genre = m_category->ListIndex();
    Song.Year = int(m_year->Value());
    Song.Track = int(m_track->Value());
}

void ChangeMP3::Form_Activate()
{
    if (unloaded())
        return;
    if (m_firstActivation) {
        m_firstActivation = false;
        LoadSongInfo(FileName);
        fillFields();
        // The fields as the boxes hold them (a title cut to the box's length) are what a save
        // compares with to find the user's edits.
        readFields();
        SongShown();
        // After the filling, so that the changes it raised do not count as edits.
        m_saveButton->setEnabled(false);
        m_cancelButton->setCaption(kCloseCaption);
        m_cancelButton->setDefault(true);
        rememberPosition();
        CommonRoutines::SetTopMost(this, SongPlayer::current().keepOnTop());
    }
    m_updatingTag = false;
}

void ChangeMP3::Form_Deactivate()
{
    if (!m_updatingTag)
        Unload();
}

void ChangeMP3::MarkSongChanged()
{
    m_saveButton->setEnabled(true);
    m_saveButton->setDefault(true);
    m_cancelButton->setCaption(kCancelCaption);
}

void ChangeMP3::saveButton_Click()
{
    if (m_saving || unloaded())
        return;
    if (m_saveButton->isEnabled()) {
        m_saving = true;
        m_updatingTag = true;
        hide();
        readFields();
        QPointer<ChangeMP3> self(this);
        const QString fileName = FileName;
        SongPlayer& player = SongPlayer::current();
        // Here the same path is the same file: letter case tells files apart.
        const bool playing = player.window() && player.active() && player.playingFile() == fileName;
        PlayerRestart was;
        if (playing) {
            was.largeSize = player.largeSize();
            if (was.largeSize != kSingleSong && player.grid())
                was.row = player.grid()->Row();
            was.playState = player.playState();
            was.slider = player.sliderValue();
            // The program's own stop: the player must not move on to the next song for the
            // moment before it goes.
            player.setPressedStop(true);
            player.stopPlay();
            player.setPressedStop(false);
            player.setUpdatingTag(true);
            player.unload();
            letEventsRun();
        }
        if (self) {
            if (fileName.endsWith(QStringLiteral("wav"), Qt::CaseInsensitive))
                SaveWavTitle(fileName);
            else
                SaveMp3Info(fileName);
        }
        letEventsRun();
        // A failed write still brings the player back: it was closed for the write.
        if (playing)
            restartPlayer(was, fileName);
        if (!self)
            return;
        m_saving = false;
    }
    m_updatingTag = false;
    Unload();
}

void ChangeMP3::cancelButton_Click()
{
    Unload();
}

void ChangeMP3::Unload()
{
    // The save ends by unloading the window; it must not go from under the save.
    if (unloaded() || m_saving)
        return;
    setUnloaded();
    if (s_instance == this)
        s_instance = nullptr;
    releaseOverPlayer(false);
}

void ChangeMP3::Form_KeyUp(int keyCode, int shift)
{
    OrvalenModule::HandleFormKeyDown(this, keyCode, shift, false, false);
}
