#pragma once

#include <QString>

#include <functional>

class DarkGrid;
class QWidget;

// What the song information and song search windows use of the audio player window and of the
// main form. The program installs the audio player's own (AudioPlayerLink); tests put a double
// in its place. Every call is safe while the player is not loaded: it then does nothing or
// answers "none".
class SongPlayer {
public:
    virtual ~SongPlayer() = default;

    // The one in use; never null.
    static SongPlayer& current();
    // Replaces it (null puts the audio player's own back); the caller keeps ownership.
    static void install(SongPlayer* player);

    // The player window.
    virtual QWidget* window() const = 0;
    virtual bool active() const = 0; // OrvalenModule::AudioPlayerActive
    virtual bool minimised() const = 0;
    virtual qint64 height() const = 0; // twips, frame included
    virtual void hideMiddle() = 0;
    virtual void showMiddle() = 0;
    // Shows (and so activates) the window.
    virtual void show() = 0;
    virtual bool transparentNow() const = 0;
    // Whether the player's 100 ms hover timer runs.
    virtual bool hoverTimerRunning() const = 0;

    // The playing file and the layout (1 small over a playlist, 2 single file, 3 large).
    virtual QString playingFile() const = 0;
    virtual int largeSize() const = 0;
    virtual DarkGrid* grid() const = 0;
    virtual int playState() const = 0;
    virtual int sliderValue() const = 0;
    virtual void setSliderValue(int value) = 0;
    virtual void stopPlay() = 0;
    virtual void pause() = 0;
    virtual void setPressedStop(bool pressed) = 0;
    virtual void setUpdatingTag(bool updating) = 0;
    virtual void unload() = 0;
    virtual void setSmall(bool directSize, bool singleSong) = 0;
    // The player's Deselect All.
    virtual void deselectAll() = 0;
    // Marks a row selected and enables Deselect All.
    virtual void selectRow(int row) = 0;
    // Runs `ticks` (calls of the two above) with every tick it changes stored together when it
    // ends, in one write of the data file; false when the data file refused any of them (the
    // rows then show what it holds, and the user is told).
    virtual bool storeTicksTogether(const std::function<void()>& ticks)
    {
        ticks();
        return true;
    }
    virtual void setPlaySequence(int sequence) = 0;

    // The main form: the audio player started on the current playlist without playing the
    // next row or offering a new playlist; a file opened in its player; the keep-on-top mark.
    virtual void startAudioPlaylist() = 0;
    virtual void processCommand(const QString& file) = 0;
    virtual bool keepOnTop() const = 0;
};

// The audio player window's side of SongPlayer, over PlayAudio. What the player or the main form
// do not offer yet comes through these hooks, which the shell installs at start-up; until then
// each does the least.
struct AudioPlayerLinkHooks {
    std::function<void()> hideMiddle = [] {};
    std::function<void()> showMiddle = [] {};
    std::function<void()> startAudioPlaylist = [] {};
    std::function<void(const QString& file)> processCommand = [](const QString&) {};
    std::function<bool()> keepOnTop = [] { return false; };
};

class AudioPlayerLink : public SongPlayer {
public:
    static AudioPlayerLinkHooks& hooks();

    QWidget* window() const override;
    bool active() const override;
    bool minimised() const override;
    qint64 height() const override;
    void hideMiddle() override;
    void showMiddle() override;
    void show() override;
    bool transparentNow() const override;
    bool hoverTimerRunning() const override;
    QString playingFile() const override;
    int largeSize() const override;
    DarkGrid* grid() const override;
    int playState() const override;
    int sliderValue() const override;
    void setSliderValue(int value) override;
    void stopPlay() override;
    void pause() override;
    void setPressedStop(bool pressed) override;
    void setUpdatingTag(bool updating) override;
    void unload() override;
    void setSmall(bool directSize, bool singleSong) override;
    void deselectAll() override;
    void selectRow(int row) override;
    bool storeTicksTogether(const std::function<void()>& ticks) override;
    void setPlaySequence(int sequence) override;
    void startAudioPlaylist() override;
    void processCommand(const QString& file) override;
    bool keepOnTop() const override;
};
