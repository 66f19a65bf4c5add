/*
 * Connects the song windows to the player in use: one that was installed, or else a link to the
 * audio player's window. The link keeps no pointer to that window but looks it up through
 * PlayAudio::existing() when a call needs it, so a window closed between two calls is simply not
 * found. Queries then give a fallback value and commands on the window do nothing. Steps such as
 * starting the playlist go through one shared hooks object instead.
 */
#include "SongPlayer.h"

#include <QLabel>
#include <QPointer>
#include <QTimer>

#include "controls/chrome/TransSlider.h"
#include "controls/lists/DarkGrid.h"
#include "engine/AudioVideoPlayer.h"
#include "players/audio/PlayAudio.h"
#include "services/OrvalenModule.h"
#include "uiservices/StartupTables.h"
#include "widgets/PushButton.h"

namespace {

SongPlayer* s_current = nullptr;

// Built at the first call, so it does not depend on the order in which static objects of other
// files are made.
AudioPlayerLink& audioPlayerLink()
{
    static AudioPlayerLink link;
    return link;
}

PlayAudio* player()
{
    return PlayAudio::existing();
}

} // namespace

SongPlayer& SongPlayer::current()
{
    return s_current ? *s_current : audioPlayerLink();
}

// Null brings the audio player's link back. Only the pointer is kept, so an installed player must
// stay alive until it is replaced.
void SongPlayer::install(SongPlayer* songPlayer)
{
    s_current = songPlayer;
}

AudioPlayerLinkHooks& AudioPlayerLink::hooks()
{
    static AudioPlayerLinkHooks h;
    return h;
}

QWidget* AudioPlayerLink::window() const
{
    return player();
}

bool AudioPlayerLink::active() const
{
    // A program-wide flag, read without looking for a window; the save in ChangeMP3 therefore asks
    // window() as well.
    return OrvalenModule::AudioPlayerActive;
}

bool AudioPlayerLink::minimised() const
{
    const PlayAudio* p = player();
    return p && p->isMinimized();
}

qint64 AudioPlayerLink::height() const
{
    const PlayAudio* p = player();
    return p ? p->Height() : 0;
}

void AudioPlayerLink::hideMiddle()
{
    if (player())
        hooks().hideMiddle();
}

void AudioPlayerLink::showMiddle()
{
    if (player())
        hooks().showMiddle();
}

void AudioPlayerLink::show()
{
    if (PlayAudio* p = player()) {
        p->show();
        p->raise();
        p->activateWindow();
    }
}

bool AudioPlayerLink::transparentNow() const
{
    const PlayAudio* p = player();
    return p && p->TransparentNow;
}

bool AudioPlayerLink::hoverTimerRunning() const
{
    const PlayAudio* p = player();
    return p && p->Timer(7)->isActive();
}

QString AudioPlayerLink::playingFile() const
{
    const PlayAudio* p = player();
    return p ? p->SaveCmdLine : QString();
}

int AudioPlayerLink::largeSize() const
{
    const PlayAudio* p = player();
    return p ? p->LargeSize : PlayAudio::kLargePlaylist;
}

DarkGrid* AudioPlayerLink::grid() const
{
    const PlayAudio* p = player();
    return p ? p->PlayList() : nullptr;
}

int AudioPlayerLink::playState() const
{
    const PlayAudio* p = player();
    // Without a window the answer is 0, which ChangeMP3 reads as stopped.
    return p ? p->AudioPlayer1()->PlayState() : 0;
}

int AudioPlayerLink::sliderValue() const
{
    const PlayAudio* p = player();
    return p ? p->Slider1()->Value() : 0;
}

void AudioPlayerLink::setSliderValue(int value)
{
    if (PlayAudio* p = player())
        p->Slider1()->setValue(value);
}

void AudioPlayerLink::stopPlay()
{
    if (PlayAudio* p = player())
        p->AudioPlayer1()->StopPlay();
}

void AudioPlayerLink::pause()
{
    if (PlayAudio* p = player())
        p->AudioPlayer1()->Pause();
}

void AudioPlayerLink::setPressedStop(bool pressed)
{
    if (PlayAudio* p = player())
        p->PressedStop = pressed;
}

void AudioPlayerLink::setUpdatingTag(bool updating)
{
    if (PlayAudio* p = player())
        p->UpdatingTag = updating;
}

void AudioPlayerLink::unload()
{
    if (PlayAudio* p = player())
        p->Unload();
}

void AudioPlayerLink::setSmall(bool directSize, bool singleSong)
{
    if (PlayAudio* p = player())
        p->SetSmall(directSize, singleSong);
}

void AudioPlayerLink::deselectAll()
{
    if (PlayAudio* p = player())
        p->deselectButton_Click();
}

void AudioPlayerLink::selectRow(int row)
{
    PlayAudio* p = player();
    if (!p)
        return;
    p->PlayList()->setRowSel(row, true);
    if (PushButton* deselect = p->button(QStringLiteral("deselectButton")))
        deselect->setEnabled(true);
}

bool AudioPlayerLink::storeTicksTogether(const std::function<void()>& ticks)
{
    // The ticks may close the player, so the pointer is a guarded one and is tested again
    // afterwards.
    const QPointer<PlayAudio> p = player();
    const int refused = p ? p->TickStoresRefused() : 0;
    {
        const PlayAudio::TickBatch batch(p);
        ticks();
    }
    // Compared only after the batch has ended. With 2 refusals before and 3 now the answer is
    // false; with no player left it is true.
    return !p || p->TickStoresRefused() == refused;
}

void AudioPlayerLink::setPlaySequence(int sequence)
{
    PlayAudio* p = player();
    if (!p)
        return;
    p->PlaySequence = sequence;
    // A number outside the names is still stored and announced; only the shown text stays as it
    // was.
    if (sequence >= 0 && sequence < OrvalenModule::PlayOrderNames.size())
        p->pOptionText()->setText(OrvalenModule::PlayOrderNames.at(sequence));
    p->SequenceChanged();
}

void AudioPlayerLink::startAudioPlaylist()
{
    // Needs no window: a save calls this after unloading the player.
    hooks().startAudioPlaylist();
}

void AudioPlayerLink::processCommand(const QString& file)
{
    hooks().processCommand(file);
}

bool AudioPlayerLink::keepOnTop() const
{
    return hooks().keepOnTop();
}
