// The audio player's commands: the transport and eject buttons, the volume row, the key table
// and the window-menu commands.

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cmath>

#include "PlayAudio.h"
#include "controls/chrome/NewHeader.h"
#include "controls/chrome/TransCheck.h"
#include "controls/chrome/TransSlider.h"
#include "controls/lists/DarkGrid.h"
#include "engine/AudioVideoPlayer.h"
#include "engine/MixerModule.h"
#include "engine/modCDAudio.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/Units.h"
#include "services/CdDrives.h"
#include "services/OutsideCommands.h"
#include "services/Settings.h"
#include "uiservices/WindowServices.h"
#include "widgets/PushButton.h"

namespace {

using OrvalenModule::TransportAction;

// Key codes and shift states of the key table.
enum Key : int {
    VkSpace = 32,
    VkPageUp = 33,
    VkPageDown = 34,
    VkHome = 36,
    VkLeft = 37,
    VkUp = 38,
    VkRight = 39,
    VkDown = 40,
    VkF2 = 113,
    VkF12 = 123,
};
constexpr int kShiftKey = 1;
constexpr int kCtrlKey = 2;
constexpr int kAltKey = 4;

// The jumps of the arrow keys, seconds.
constexpr int kShiftJump = 5;
constexpr int kCtrlJump = 30;
constexpr int kAltJump = 60;

// Alt + letter presses a button while it is enabled.
struct AltKey {
    int key;
    const char* button;
};
constexpr AltKey kAltKeys[] = {
    {'Y', "playButton"},
    {'P', "pauseButton"},
    {'S', "stopButton"},
    {'R', "restartButton"},
    {'B', "fbButton"},
    {'F', "ffButton"},
    {'N', "nextButton"},
    {'T', "modifyButton"},
};

// The mute button's two pictures: a speaker, and a speaker struck out.
const QString kSpeaker = QStringLiteral("\u266B");
const QString kSpeakerMuted = QStringLiteral("\u266B\u2715");

// The restart button goes to the previous row within the first three seconds of a file.
bool nearTheStart(const QString& currentTime)
{
    return currentTime == QLatin1String("00:00") || currentTime == QLatin1String("00:01")
        || currentTime == QLatin1String("00:02");
}

QString percentText(int value)
{
    return QString::number(value) + QLatin1Char('%');
}

} // namespace

void PlayAudio::connectCommands()
{
    const std::pair<const char*, void (PlayAudio::*)()> clicks[] = {
        {"playButton", &PlayAudio::playButton_Click},
        {"pauseButton", &PlayAudio::pauseButton_Click},
        {"stopButton", &PlayAudio::stopButton_Click},
        {"restartButton", &PlayAudio::restartButton_Click},
        {"fbButton", &PlayAudio::fbButton_Click},
        {"ffButton", &PlayAudio::ffButton_Click},
        {"nextButton", &PlayAudio::nextButton_Click},
        {"ejectButton", &PlayAudio::ejectButton_Click},
        {"muteButton", &PlayAudio::muteButton_Click},
        {"selectButton", &PlayAudio::selectButton_Click},
        {"deselectButton", &PlayAudio::deselectButton_Click},
        {"switchButton", &PlayAudio::switchButton_Click},
        {"searchButton", &PlayAudio::searchButton_Click},
        {"modifyButton", &PlayAudio::modifyButton_Click},
        {"pOptionButton", &PlayAudio::pOptionButton_Click},
    };
    for (const auto& [name, handler] : clicks)
        connect(button(QLatin1String(name)), &PushButton::Click, this, handler);

    // The volume slider's drag, keys and release set the mixer; its Changed (also raised by the
    // follower's own writes) does not.
    const auto fromSlider = [this](qint32 value) {
        if (!m_volumeFollowing)
            SetVolumeFromSlider(value);
    };
    connect(m_slider2, &TransSlider::Scroll, this, fromSlider);
    connect(m_slider2, &TransSlider::Click, this, fromSlider);
    connect(Timer(2), &QTimer::timeout, this, &PlayAudio::Timer2_Timer);

    connect(m_playList, &DarkGrid::SelectionChanged, this, &PlayAudio::PlayList_SelectionChanged);
    connect(m_playList, &DarkGrid::RowSelected, this, [this](int) { m_deselectButton->setEnabled(true); });
    connect(m_playList, &DarkGrid::RowDeselected, this, [this](int) { m_selectButton->setEnabled(true); });
    connect(m_playList, &DarkGrid::RowsDeselected, this, [this] {
        m_selectButton->setEnabled(true);
        m_deselectButton->setEnabled(false);
    });

    m_pOption->setFocusPolicy(Qt::StrongFocus);
    m_pOption->installEventFilter(this);
    m_pOptionText->installEventFilter(this);
}

// ---- transport ----

void PlayAudio::runShellAction(OrvalenModule::TransportAction action)
{
    if (services().transportAction)
        services().transportAction(action);
    else
        RunTransportAction(action);
}

void PlayAudio::playButton_Click()
{
    runShellAction(TransportAction::Play);
}

void PlayAudio::pauseButton_Click()
{
    runShellAction(TransportAction::Pause);
}

void PlayAudio::stopButton_Click()
{
    runShellAction(TransportAction::Stop);
}

void PlayAudio::restartButton_Click()
{
    runShellAction(TransportAction::Rewind);
}

void PlayAudio::fbButton_Click()
{
    runShellAction(TransportAction::FastBack);
}

void PlayAudio::ffButton_Click()
{
    runShellAction(TransportAction::FastForward);
}

void PlayAudio::nextButton_Click()
{
    runShellAction(TransportAction::Next);
}

void PlayAudio::RunTransportAction(OrvalenModule::TransportAction action)
{
    if (m_unloaded)
        return;
    switch (action) {
    case TransportAction::Play:
        m_audioPlayer1->Play();
        setPositionTimer(true);
        break;
    case TransportAction::Pause:
        if (m_audioPlayer1->PlayState() == 1) {
            RunTransportAction(TransportAction::Play);
        } else {
            setPositionTimer(false);
            m_audioPlayer1->Pause();
        }
        break;
    case TransportAction::Stop:
        StopFromShell();
        break;
    case TransportAction::Rewind:
        if (nearTheStart(m_audioPlayer1->CurrentTime()))
            GetPrevItem();
        else
            m_slider1->setValue(0);
        break;
    case TransportAction::FastBack:
    case TransportAction::FastForward: {
        const int step = m_slider1->LargeChange();
        const int value = m_slider1->Value();
        const int target = action == TransportAction::FastBack ? std::max(value - step, 0)
                                                               : std::min(value + step, m_slider1->Max());
        const bool busy = m_busy;
        m_busy = true;
        m_slider1->setValue(target);
        m_busy = busy;
        m_audioPlayer1->setCurrentPosition(m_slider1->Value());
        break;
    }
    case TransportAction::Next:
        services().unloadSongPopup();
        if (AudioPlaylistMode)
            GetNextItem(false);
        else
            m_slider1->setValue(m_slider1->Max());
        break;
    }
}

void PlayAudio::JumpBackward(int seconds)
{
    if (!Minimised())
        jump(seconds, false);
}

void PlayAudio::JumpForward(int seconds)
{
    if (!Minimised())
        jump(seconds, true);
}

void PlayAudio::jump(int seconds, bool forward)
{
    const int value = m_slider1->Value();
    const int target
        = forward ? std::min(value + seconds, m_slider1->Max()) : (value - seconds < 1 ? 0 : value - seconds);
    const bool busy = m_busy;
    m_busy = true;
    m_slider1->setValue(target);
    m_busy = busy;
    m_audioPlayer1->setCurrentPosition(m_slider1->Value());
}

void PlayAudio::ejectButton_Click()
{
    // The file stops as the stop button stops it, before the devices close: closing it under
    // the player would end it as if it had played out, and the playlist would move on.
    QPointer<PlayAudio> self(this);
    setPositionTimer(false);
    PressedStop = true;
    m_audioPlayer1->StopPlay();
    CommonRoutines::GetCdDrives();
    if (CommonRoutines::CdDriveCount > 0) {
        CommonRoutines::DriveItem = CommonRoutines::DriveObject::forPath(CommonRoutines::CdDriveList.at(0));
        modCDAudio::CDReopen();
        modCDAudio::CDOpenDoor();
    }
    modCDAudio::MciCloseAll();
    OutsideCommands::DoEvents();
    if (self)
        PressedStop = false;
}

// ---- volume ----

void PlayAudio::showMuteState(bool muted)
{
    m_muteButton->setCaption(muted ? kSpeakerMuted : kSpeaker);
}

void PlayAudio::muteButton_Click()
{
    const bool muted = MixerModule::GetMixerSwitch(MixerModule::MasterMute);
    showMuteState(!muted);
    MixerModule::SetMixerSwitch(MixerModule::MasterMute, !muted);
}

void PlayAudio::SetVolumeFromSlider(int Value)
{
    Timer(2)->stop();
    m_volume->setText(percentText(Value));
    for (int line : {MixerModule::MasterVolume, MixerModule::CdVolume, MixerModule::WaveVolume})
        MixerModule::SetMixerValue(line, Value);
    // The next follow-up comes a full period after the user's change.
    if (!m_unloaded)
        Timer(2)->start();
}

void PlayAudio::Timer2_Timer()
{
    // Without a sound server the row keeps what it showed last.
    if (!MixerModule::CurrentMixer())
        return;
    showMuteState(MixerModule::GetMixerSwitch(MixerModule::MasterMute));
    const int v = MixerModule::GetMixerValue(MixerModule::MasterVolume);
    m_volumeFollowing = true;
    if (!m_slider2->Scrolling())
        m_slider2->setValue(v);
    m_volumeFollowing = false;
    m_volume->setText(percentText(v));
    // The CD and wave lines are held at the master volume. Where they are the master's own
    // line (one sink here), they never differ and nothing is written: writing the master's
    // rounded value back would let it creep at every tick.
    for (int line : {MixerModule::CdVolume, MixerModule::WaveVolume}) {
        if (MixerModule::GetMixerValue(line) != v)
            MixerModule::SetMixerValue(line, v);
    }
}

// ---- keys ----

// Every key of the window, its own and its controls', reaches the table through the preview
// (PreviewKey).

void PlayAudio::Form_KeyDown(int KeyCode, int Shift)
{
    // The grid's paging keys belong to the large layout only (exactly 6000 is not large).
    if (m_unloaded || Height() <= kSmallLayoutThreshold)
        return;
    struct PagingKey {
        int key;
        bool altOnly;
        void (DarkGrid::*move)();
    };
    static constexpr PagingKey kPaging[] = {
        {VkPageUp, false, &DarkGrid::PageUp},
        {VkPageDown, false, &DarkGrid::PageDown},
        {VkUp, true, &DarkGrid::LineUp},
        {VkDown, true, &DarkGrid::LineDown},
    };
    for (const PagingKey& k : kPaging) {
        if (k.key == KeyCode && (!k.altOnly || Shift == kAltKey)) {
            (m_playList->*k.move)();
            return;
        }
    }
}

void PlayAudio::runIfEnabled(const char* buttonName)
{
    PushButton* b = button(QLatin1String(buttonName));
    // A disabled button does nothing, and the key goes no further.
    if (b && b->isEnabled())
        Q_EMIT b->Click();
}

// The arrow keys' jump for a shift state, seconds; 0 where the arrows do not jump.
static int jumpSeconds(int shift)
{
    switch (shift) {
    case kAltKey:
        return kAltJump;
    case kCtrlKey:
        return kCtrlJump;
    case kShiftKey:
        return kShiftJump;
    default:
        return 0;
    }
}

void PlayAudio::Form_KeyUp(int KeyCode, int Shift)
{
    if (m_unloaded)
        return;
    const bool arrow = KeyCode == VkLeft || KeyCode == VkRight;
    if (const int seconds = jumpSeconds(Shift); arrow && seconds > 0) {
        const bool forward = KeyCode == VkRight;
        if (services().jump)
            services().jump(seconds, forward);
        else if (forward)
            JumpForward(seconds);
        else
            JumpBackward(seconds);
        return;
    }
    if (Shift == kAltKey) {
        const auto* hit = std::find_if(
            std::begin(kAltKeys), std::end(kAltKeys), [KeyCode](const AltKey& k) { return k.key == KeyCode; });
        if (hit != std::end(kAltKeys)) {
            runIfEnabled(hit->button);
            return;
        }
    } else if (Shift == kCtrlKey && KeyCode == 'T') {
        runIfEnabled("modifyButton");
        return;
    } else if (Shift == kShiftKey || (Shift == 0 && runUnshiftedKey(KeyCode))) {
        // Shift with any other key does nothing, not even the shared keys.
        return;
    }
    // Esc closes, F1 help, F6/F7 the volume, F8 mute, Ctrl+F the file search.
    OrvalenModule::HandleFormKeyDown(this, KeyCode, Shift, false, false);
}

bool PlayAudio::runUnshiftedKey(int KeyCode)
{
    if (KeyCode == VkSpace) {
        const int row = m_playList->Row();
        if (row >= 1 && row <= m_playList->Rows()) {
            const bool tick = !m_playList->RowSel(row);
            m_playList->setRowSel(row, tick);
            // A written tick raises none of the grid's click events that keep the two buttons:
            // they follow it here as they follow a click on the tick.
            (tick ? m_deselectButton : m_selectButton)->setEnabled(true);
        }
    } else if (KeyCode == VkHome) {
        // Back to the work area's corner, stored at once.
        move(platform::ui::TwipsToPixels(double(m_minLeft)), platform::ui::TwipsToPixels(double(m_minTop)));
        SaveTop = m_minTop;
        SaveLeft = m_minLeft;
        Settings::Write(Settings::AudioTop, QString::number(m_minTop));
        Settings::Write(Settings::AudioLeft, QString::number(m_minLeft));
    } else if (KeyCode == VkF2) {
        Header_FormMinimize();
    } else if (KeyCode == VkF12) {
        m_check1->setValue(m_check1->Value() == 1 ? 0 : 1);
    } else {
        return false;
    }
    return true;
}

// ---- window menu ----

QStringList PlayAudio::SystemMenuTexts() const
{
    static constexpr OrvalenModule::TransportCommandNames kCommands
        = {"Play", "Pause", "Stop", "Rewind/Previous Song", "Jump Backward", "Jump Forward", "Skip to End/Next Song"};
    return OrvalenModule::TransportMenuTexts(kCommands, services().loadedHotkeyLetter);
}

void PlayAudio::buildSystemMenu()
{
    OrvalenModule::AddTransportCommands(
        m_header->SystemMenu(), OrvalenModule::kAudioPlayerSystemMenuFirstId, SystemMenuTexts());
}
