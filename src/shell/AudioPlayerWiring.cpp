/*
 * Joins the audio player window and the main form through tables of callable entries, filled once
 * at start-up. One set lets the main form load, unload, size and play the window. The other lets
 * the window's buttons and menus reach the main form, the tray entries, the hotkeys and the CD
 * player. The entries look their target up when they are called and hold no window pointer, so the
 * wiring stays valid while windows come and go. The transport actions go through an adapter made
 * afresh for each request.
 */
#include "AudioPlayerWiring.h"

#include <QAction>
#include <QTimer>

#include "Menu.h"
#include "PlayerServices.h"
#include "controls/chrome/TransCheck.h"
#include "controls/chrome/TransSlider.h"
#include "controls/lists/DarkGrid.h"
#include "engine/AudioVideoPlayer.h"
#include "library/CurrentPlaylist.h"
#include "players/audio/MenuPopup.h"
#include "players/audio/PlayAudio.h"
#include "players/cd/PlayCD.h"
#include "services/OrvalenModule.h"
#include "timers/hotkeys/Hotkeys.h"
#include "uiservices/SystemMonitor.h"
#include "widgets/PushButton.h"

namespace {

// Gives null while there is no main form, so callers have to test the result.
QAction* trayEntry(const QString& name)
{
    Menu* menu = Menu::existing();
    return menu ? menu->entry(name) : nullptr;
}

// A missing main form or entry reads as unchecked, so the window needs no test of its own before
// it asks.
bool entryChecked(const QString& name)
{
    const QAction* entry = trayEntry(name);
    return entry && entry->isChecked();
}

void setEntryEnabled(const QString& name, bool enabled)
{
    if (QAction* entry = trayEntry(name))
        entry->setEnabled(enabled);
}

// Shared by the main form's unload entry and the library's hook, so both close the window through
// the same Unload. Does nothing when the window is not loaded.
void unloadAudioPlayer()
{
    if (PlayAudio* player = PlayAudio::existing())
        player->Unload();
}

// The audio player's members as the main form's transport actions use them.
class PlayAudioTransport final : public AudioTransport {
public:
    explicit PlayAudioTransport(PlayAudio* player)
        : m_player(player)
    {
    }
    int PlayState() const override { return m_player->AudioPlayer1()->PlayState(); }
    void Play() override { m_player->AudioPlayer1()->Play(); }
    void Pause() override { m_player->AudioPlayer1()->Pause(); }
    void Stop() override { m_player->StopFromShell(); }
    void SetPositionTimer(bool on) override
    {
        // Starting a QTimer that already runs begins its interval again, so a repeated "on" delays
        // the next tick and does not add one.
        QTimer* timer = m_player->Timer(1);
        if (on)
            timer->start();
        else
            timer->stop();
    }
    QString CurrentTime() const override { return m_player->AudioPlayer1()->CurrentTime(); }
    int Value() const override { return m_player->Slider1()->Value(); }
    int Max() const override { return m_player->Slider1()->Max(); }
    int LargeChange() const override { return m_player->Slider1()->LargeChange(); }
    void SetValue(int seconds) override { m_player->Slider1()->setValue(seconds); }
    void SetCurrentPosition(int seconds) override { m_player->AudioPlayer1()->setCurrentPosition(seconds); }
    int Row() const override { return m_player->PlayList()->Row(); }
    int Rows() const override { return m_player->PlayList()->Rows(); }
    void SetRow(int row) override { m_player->PlayList()->setRow(row); }
    bool AudioPlaylistMode() const override { return m_player->AudioPlaylistMode; }
    void GetPrevItem() override { m_player->GetPrevItem(); }
    // The argument is the skipPlay flag that audio.getNextItem passes through further down; the
    // transport action always leaves it off.
    void GetNextItem() override { m_player->GetNextItem(false); }
    bool Minimized() const override { return m_player->windowState().testFlag(Qt::WindowMinimized); }

private:
    // Not owned, and not tested by the methods above: the adapter may be used only while this
    // window exists.
    PlayAudio* m_player;
};

// The pointer handed out is good for immediate use only: the next call that finds a player
// destroys the adapter and builds another. Callers ask again each time and do not keep it, least
// of all across anything that may unload the window. Without a player the answer is null, even if
// an adapter from an earlier window is still held here.
AudioTransport* audioTransport()
{
    static std::unique_ptr<PlayAudioTransport> adapter;
    PlayAudio* player = PlayAudio::existing();
    if (!player)
        return nullptr;
    adapter = std::make_unique<PlayAudioTransport>(player);
    return adapter.get();
}

void installAudioActions()
{
    ActionServices& actions = Menu::actions();
    actions.audio = &audioTransport;
    // Without a window this gives 0, the same answer as the default entry it replaces.
    actions.audioLargeSize = [] {
        const PlayAudio* p = PlayAudio::existing();
        return p ? p->LargeSize : 0;
    };
    actions.minimizeAudio = [] {
        if (PlayAudio* p = PlayAudio::existing())
            p->Header_FormMinimize();
    };
    // The service table is read at each call, not copied here, so entries set in it after this
    // wiring are used too.
    actions.unloadSearch = [] {
        if (PlayAudio::services().findSongOpen())
            PlayAudio::services().unloadFindSong();
    };
    actions.unloadTagEditor = [] { PlayAudio::services().unloadTagEditor(); };
    actions.audioSearchButton = [] {
        if (PlayAudio* p = PlayAudio::existing()) {
            if (PushButton* search = p->button(QStringLiteral("searchButton")))
                search->Click();
        }
    };
    // The window's transport buttons and jump keys run the main form's actions.
    PlayAudioServices& player = PlayAudio::services();
    // A button press in the window goes to the main form first, which works on the player through
    // actions.audio; the window does not act on its own here.
    player.transportAction = [](OrvalenModule::TransportAction action) {
        if (Menu* menu = Menu::existing())
            menu->RunTransportAction(action);
    };
    // The direction travels in the flag, not in the sign: jump(5, false) becomes JumpBackward(5).
    // Without a main form neither branch runs.
    player.jump = [](int seconds, bool forward) {
        Menu* menu = Menu::existing();
        if (menu && forward)
            menu->JumpForward(seconds);
        else if (menu)
            menu->JumpBackward(seconds);
    };
}

} // namespace

// Installs the entries only; no player window is asked for here.
void installAudioPlayer()
{
    AudioPlayerServices& audio = Menu::players().audio;
    audio.window = [] { return static_cast<QWidget*>(PlayAudio::existing()); };
    audio.load = [] { return static_cast<QWidget*>(PlayAudio::instance()); };
    audio.unload = &unloadAudioPlayer;
    audio.prepare = &PlayAudio::Prepare;
    audio.dropPrepared = &PlayAudio::DropPrepared;
    audio.currentPlaylist = [] {
        const PlayAudio* p = PlayAudio::existing();
        return p ? p->CurrentPlaylist : qint64(0);
    };
    // Writing goes through instance(), the call audio.load makes, while reading above uses
    // existing() and settles for 0. A query for the current playlist therefore does not ask for
    // the window to be loaded.
    audio.setCurrentPlaylist = [](qint64 id) {
        if (PlayAudio* p = PlayAudio::instance())
            p->CurrentPlaylist = id;
    };
    audio.setLarge = [](bool directSize) {
        if (PlayAudio* p = PlayAudio::instance())
            p->SetLarge(directSize);
    };
    audio.setSmall = [](bool directSize, bool singleSong) {
        if (PlayAudio* p = PlayAudio::instance())
            p->SetSmall(directSize, singleSong);
    };
    audio.setLargeSize = [](int size) {
        if (PlayAudio* p = PlayAudio::instance())
            p->LargeSize = size;
    };
    audio.getNextItem = [](bool skipPlay) {
        if (PlayAudio* p = PlayAudio::existing())
            p->GetNextItem(skipPlay);
    };
    // The returned flag and the callback's own `loaded` are separate answers. If there is no
    // window the result is false and whenLoaded is dropped without being called, so a caller must
    // not count on the callback alone.
    audio.loadAudio = [](std::function<void(bool loaded)> whenLoaded) {
        PlayAudio* p = PlayAudio::instance();
        return p && p->LoadAudio(std::move(whenLoaded));
    };
    audio.showControls = [] {
        if (PlayAudio* p = PlayAudio::existing()) {
            p->Check1()->setVisible(true);
            p->Slider1()->setVisible(true);
            p->Slider2()->setVisible(true);
        }
    };
    audio.focusPauseButton = [] {
        if (PlayAudio* p = PlayAudio::existing()) {
            if (PushButton* pause = p->button(QStringLiteral("pauseButton")))
                pause->SetFocus();
        }
    };
    audio.playIfCalledFromAlarm = [] {
        PlayAudio* p = PlayAudio::existing();
        if (!p || !p->CalledFromAlarm)
            return;
        // Cleared before the click, so the request is used up once: a second call, even one that
        // comes while the click is still being handled, finds the flag off and returns.
        p->CalledFromAlarm = false;
        p->playButton_Click();
    };
    // Takes the same StopFromShell path as the transport adapter's Stop, so a change there affects
    // both.
    audio.stopPlaying = [] {
        if (PlayAudio* p = PlayAudio::existing())
            p->StopFromShell();
    };
    audio.displayBalloon = [] {
        if (PlayAudio* p = PlayAudio::existing())
            p->DisplayBalloon();
    };
    installAudioActions();

    PlayAudioServices& player = PlayAudio::services();
    // A command's song is under way until its load is over: what is handed over meanwhile waits.
    player.loadEnded = [] {
        if (Menu* menu = Menu::existing())
            Q_EMIT menu->CommandFinished();
    };
    player.menuChecked = &entryChecked;
    player.setMenuEnabled = &setEntryEnabled;
    player.editPlaylist = [](qint64 playlistId, bool calledFromAlarm) {
        Menu::players().open.openPlaylistEditor(playlistId, calledFromAlarm);
    };
    player.openAudioPlayer = [] {
        if (Menu* menu = Menu::existing())
            menu->mnuAudio_Click();
    };
    player.loadedHotkeyLetter = &Hotkeys::LoadedLetter;
    // One player sounds at a time: a file loaded into this one closes the CD player first.
    player.unloadCdPlayer = [] { Menu::players().cd.unload(); };
    // The caption-bar icon's small menu of the CD player is the players' shared one.
    PlayCD::services().showIconMenu = [](QWidget* owner, bool onTop) { MenuPopup::instance()->Display(owner, onTop); };

    // The library learns the window's playlist through this hook, with the same fallback to 0 as
    // audio.currentPlaylist.
    OrvalenModule::AudioPlayerPlaylistHook = [] {
        const PlayAudio* p = PlayAudio::existing();
        return p ? p->CurrentPlaylist : qint64(0);
    };
    OrvalenModule::UnloadAudioPlayerHook = &unloadAudioPlayer;
}
