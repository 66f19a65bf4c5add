#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>
#include <vector>

#include "PlayAudioServices.h"
#include "PlayOrder.h"
#include "PlaylistRows.h"
#include "uiservices/SystemMonitor.h"
#include "widgets/CaptionOwner.h"
#include "widgets/ElidedLabel.h"
#include "widgets/ListHost.h"

class AudioVideoPlayer;
class BalloonHelp;
class DarkGrid;
class NewHeader;
class PushButton;
class QFrame;
class QLabel;
class QTimer;
class TransCheck;
class TransSlider;

// The audio player window: plays audio files one at a time through its media player control,
// either a single file (small layout) or the current playlist (a short layout, and the large
// one with the playlist grid), advancing from row to row by the playlist's play order.
//
// One window for the whole run, made and loaded by instance(), unloaded by its close glyph or
// by the shell. Positions and sizes are twips. The window draws its own caption bar and has no
// frame of the window manager's: Height() and Width() count the frame that a framed window of
// its kind would have, as the stored settings do, so the client area is what is on screen.
class PlayAudio : public QWidget, public ListHost, public CaptionOwner {
    Q_OBJECT
    // The theme's recolouring clears it by this name once it has applied the colours.
    Q_PROPERTY(bool ColorsChanged MEMBER ColorsChanged)

public:
    // The window, made and loaded when there is none.
    static PlayAudio* instance();
    // The window when it is loaded, else null.
    static PlayAudio* existing();
    // Makes the window's controls and its display windows ahead, hidden and not loaded, for a
    // load expected soon (the file of the command line waits for its timer): that load then runs
    // only its loading steps.
    static void Prepare();
    // Lets go of controls made ahead that no load took.
    static void DropPrepared();
    static PlayAudioServices& services();
    // Playlist rows the last read put into the grid; kept between openings of the window.
    static int LoadedRowCount();

    // Layouts.
    static constexpr int kSmallPlaylist = 1;
    static constexpr int kSingleSong = 2;
    static constexpr int kLargePlaylist = 3;
    // Twips.
    static constexpr int kDesignWidth = 4470;
    static constexpr int kSmallWidth = 4560;
    static constexpr int kDefaultLargeClient = 7110;
    static constexpr int kRowHeight = 210;
    static constexpr int kLeastGridHeight = 2520;
    static constexpr int kSmallLayoutThreshold = 6000;
    inline static const QString kCaption = QStringLiteral(" Audio Player");
    inline static const QString kMessageTitle = QStringLiteral("Audio Player");

    ~PlayAudio() override;

    // Public state other windows read and write.
    QString SaveCmdLine;
    qint64 CurrentPlaylist = 0;
    int LargeSize = kLargePlaylist;
    int PlaySequence = 0;
    bool PressedStop = false;
    bool AudioPlaylistMode = false;
    bool PlaylistsVisible = false;
    bool CalledFromAlarm = false;
    bool UpdatingTag = false;
    bool ColorsChanged = true;
    bool ItsOnTop = false;
    bool TransparentNow = false;
    qint64 SaveTop = 0;
    qint64 SaveLeft = 0;
    bool ItsActivated() const override { return m_itsActivated; }

    void Form_Activate();
    void Form_Deactivate();
    void SetTranslucency();
    // The window and its play-order box in the current theme's colours (the options window's
    // Apply); that clears ColorsChanged.
    void ApplyThemeColors() { applyColours(); }
    void Header_FormClose() override;
    void Header_FormMinimize() override;
    void SetSmall(bool DirectSize, bool SingleSong);
    void SetLarge(bool DirectSize);
    // The playlist editor stored playlist `playlistId` anew: when it is this window's, the large
    // layout shows the stored rows at once (the small layouts read them when they grow). The
    // file playing plays on, its row marked again wherever it now stands.
    void PlaylistSaved(qint64 playlistId);
    // Loads the file of the pending command line and plays it. The file's open runs away from the
    // window's thread: the load goes on from the event loop once it is over, and `whenLoaded` is
    // then told whether the song plays. A newer load, a stop or the window's close gives it up
    // (`whenLoaded` is then dropped). False when the load could not begin (the window is going,
    // or the file is missing and nothing else took its place).
    bool LoadAudio(std::function<void(bool loaded)> whenLoaded = {});
    // A load's open is under way, or its end is being acted on (a message about the file waits).
    bool LoadPending() const { return m_loadPending || m_finishingLoad; }
    void DisplayBalloon();
    void DisplayBalloon2();
    void SequenceChanged();
    void GetPrevItem();
    void GetNextItem(bool SkipPlay);
    void sizeButton_Click();
    void Check1_Click();

    // Transport: each button runs the shell's action of the same meaning, which runs this
    // window's part (RunTransportAction) while it is the active player.
    void playButton_Click();
    void pauseButton_Click();
    void stopButton_Click();
    void restartButton_Click();
    void fbButton_Click();
    void ffButton_Click();
    void nextButton_Click();
    void ejectButton_Click();
    void muteButton_Click();
    void RunTransportAction(OrvalenModule::TransportAction action);
    // The shell's jumps by seconds, this window's part: nothing while it is minimised.
    void JumpBackward(int seconds);
    void JumpForward(int seconds);
    // The volume row follows the mixer (every 500 ms, and once at load).
    void Timer2_Timer();
    // The key table; the window sees every key before its focused control does.
    void Form_KeyDown(int KeyCode, int Shift);
    void Form_KeyUp(int KeyCode, int Shift);
    // The key preview's part: runs the key table for a key of this window's focused control;
    // true when the key closed the window.
    bool PreviewKey(QObject* watched, QEvent* event);
    // The captions of window-menu commands 1011 to 1017, in order.
    QStringList SystemMenuTexts() const;

    // The playlist's side buttons and middle panel.
    void selectButton_Click();
    void deselectButton_Click();
    // While one lives, the ticks that change are not stored one by one: when the outermost ends,
    // every row whose tick then differs from before is stored, all in one transaction, and a
    // row that could not be stored takes its former tick back. Select All on a long list and the
    // song search's ticks store thousands of rows with one write of the file.
    class TickBatch {
    public:
        explicit TickBatch(PlayAudio* player);
        ~TickBatch();
        TickBatch(const TickBatch&) = delete;
        TickBatch& operator=(const TickBatch&) = delete;

    private:
        QPointer<PlayAudio> m_player;
    };
    // How many stores of ticks the data file has refused in this window's life, a row or more
    // each: a batch that raised it was not stored whole, and its rows show what is stored.
    int TickStoresRefused() const { return m_tickStoresRefused; }
    void switchButton_Click();
    void searchButton_Click();
    void modifyButton_Click();
    void pOptionButton_Click();
    void HideMiddle();
    void ShowMiddle();
    bool OptionHasFocus() const { return m_optionHasFocus; }
    // The stored PlaylistRow of a grid row; 0 outside the grid.
    qint64 StoredRow(int gridRow) const;
    // The shell's Stop for this window: the position timer off, the slider at 0, and a stop that
    // does not advance, with one turn of the event loop inside it.
    void StopFromShell();
    // Unloads the window (the shell's close, an exit); false when the tag editor refused.
    bool Unload();

    // The Part's window size in twips, frame included as a framed window would have it.
    qint64 Height() const;
    qint64 Width() const;
    // Sets the height as a resize by the user would (the large layout snaps it).
    void setHeight(qint64 twips);
    qint64 MinTop() const { return m_minTop; }
    qint64 MinLeft() const { return m_minLeft; }
    qint64 MinLargeHeight() const { return m_minLargeHeight; }
    qint64 LargeHeight() const { return m_largeHeight; }
    int InvalidFileCount() const { return m_invalidFileCount; }
    // Grid rows whose path and padded title are in the grid. Reading a playlist puts every row,
    // with its tick, into the grid at once (a long list once the window shows, or when its rows
    // are asked for first), and the paths and titles of its first rows; the rest are read while
    // the list plays, and any row a reader asks for (a row played, shown or read by another
    // window) at once.
    int RowsFilled() const { return m_rowsFilled; }
    static constexpr int kRowsFilledAtOnce = 128;
    const PlayOrder& Order() const { return m_order; }
    bool Busy() const { return m_busy; }
    // The text of the current-song notice for the playing file.
    QString BuildStatusText() const;

    // Controls, for the shell and the tests.
    NewHeader* Header() const { return m_header; }
    AudioVideoPlayer* AudioPlayer1() const { return m_audioPlayer1; }
    // The grid, with every row of the playlist in it: a long list not read yet is read first.
    DarkGrid* PlayList() const;
    TransSlider* Slider1() const { return m_slider1; }
    TransSlider* Slider2() const { return m_slider2; }
    TransCheck* Check1() const { return m_check1; }
    QLabel* DescriptionLabel() const { return m_descriptionLabel; }
    QLabel* PlaylistName() const { return m_playlistName; }
    QLabel* pOptionText() const { return m_pOptionText; }
    QWidget* pOption() const { return m_pOption; }
    PushButton* pOptionButton() const { return m_pOptionButton; }
    QLabel* Volume() const { return m_volume; }
    PushButton* button(const QString& name) const;
    BalloonHelp* BalloonOCX() const { return m_balloons; }
    QTimer* Timer(int number) const { return m_timers.at(size_t(number - 1)); }

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    PlayAudio();
    void Form_Load();
    void createControls();
    void Form_Resize();
    void ResizePlaylistArea();
    void SaveWindowPosition();
    void SetSkipAutoRefresh(bool value);
    void SetToolTips();
    void SetOptionColors();
    void ReadPlaylist();
    void takeRows(PlaylistRows::Keys keys);
    void finishRead();
    // Reads the rows of a long list that waits for the window to show.
    void ensureRowsRead();
    void startRowFill();
    void fillRowsSlice();
    // Fills up to `limit` rows from the fill's place on, in one read; the rows filled.
    int fillNextRows(int limit);
    // Fills grid row `row` when it is not yet (the grid's row fill).
    void fillRow(int row);
    void setRowTexts(int row, const QString& path);
    void PlayCurrentRow();
    void PlayList_RowChange();
    void AudioPlayer1_PlayStateChange(int NewState);
    void AudioPlayer1_OnPlayFinish();
    void AudioPlayer1_LoadFinished(bool givenUp);
    // The rest of a load once its open is over: true when the song plays.
    bool FinishLoad();
    // The wait cursor while a load's open is under way; held once however often asked.
    void holdLoadCursor(bool hold);
    void Slider1_Changed();
    void SeekToSlider();
    void Timer1_Timer();
    void Timer3_Timer();
    void Timer4_Timer();
    void Timer6_Timer();
    void Timer7_Timer();
    void offerNewPlaylist();
    PlayOrder::Ticked tickedRows() const;
    void setPositionTimer(bool on);
    void setOnScreenTimers(bool onScreen);
    void pointerCrossed(bool entered);
    // The volume row follows the sound server's change notices while on.
    void followMixer(bool on);
    // A row that could not be played: passed over in the large layout, the message otherwise.
    bool RowNotPlayed();
    bool LoadFailed();
    bool Minimised() const;
    bool menuChecked(const char* entry) const;
    void setMenuAudioEnabled(bool enabled);
    void setSliderPosition(int value);
    void placeControls(int playerTop, bool small);
    void setClientHeight(qint64 twips);
    void placeHeader(int windowWidth);
    qint64 frameHeight() const;
    qint64 frameWidth() const;
    void applyColours();
    // The see-through controls copy the window behind them again; false when the window was
    // closed and deleted meanwhile (events run during each copy).
    bool recaptureBackgrounds();
    void showPlaylistControls(bool shown);
    void updatePlaylistReport();
    void connectCommands();
    void buildSystemMenu();
    void SetVolumeFromSlider(int Value);
    void showMuteState(bool muted);
    void runIfEnabled(const char* buttonName);
    void runShellAction(OrvalenModule::TransportAction action);
    // Space, Home, F2 and F12 without modifiers; false for any other key.
    bool runUnshiftedKey(int KeyCode);
    void jump(int seconds, bool forward);
    void PlayList_SelectionChanged(int Row);
    void selectAll(bool ticked);
    // A grid row whose tick changed, and its tick before.
    struct TickChange {
        int row = 0;
        bool before = false;
    };
    // Stores the ticks the grid shows for the rows; a row that could not be stored takes its
    // former tick back (without storing that), and the buttons follow; the user is told why.
    void storeTicks(const std::vector<TickChange>& changes);
    // Tells the user, once the click is handled, that the data file refused its ticks and why.
    void tellTicksRefused(const QString& why);
    void storeBatchTicks();
    void pOption_GotFocus();
    void pOption_LostFocus();
    void pOption_KeyUp(int KeyCode, int Shift);
    void Timer5_Timer();
    void setMiddleVisible(bool shown);

    // Controls.
    NewHeader* m_header = nullptr;
    QLabel* m_iconImage = nullptr;
    ElidedLabel* m_descriptionLabel = nullptr;
    AudioVideoPlayer* m_audioPlayer1 = nullptr;
    TransSlider* m_slider1 = nullptr;
    TransCheck* m_check1 = nullptr;
    std::array<PushButton*, 8> m_transport {};
    QLabel* m_label1 = nullptr;
    QLabel* m_volume = nullptr;
    TransSlider* m_slider2 = nullptr;
    PushButton* m_muteButton = nullptr;
    PushButton* m_sizeButton = nullptr;
    QLabel* m_label2 = nullptr;
    QWidget* m_pOption = nullptr;
    QLabel* m_pOptionText = nullptr;
    PushButton* m_pOptionButton = nullptr;
    QLabel* m_label3 = nullptr;
    QLabel* m_playlistName = nullptr;
    std::array<QFrame*, 4> m_lineB {};
    DarkGrid* m_playList = nullptr;
    PushButton* m_switchButton = nullptr;
    PushButton* m_selectButton = nullptr;
    PushButton* m_deselectButton = nullptr;
    PushButton* m_searchButton = nullptr;
    PushButton* m_modifyButton = nullptr;
    BalloonHelp* m_balloons = nullptr;
    std::array<QTimer*, 7> m_timers {};

    // Private state.
    qint64 m_minTop = 0;
    qint64 m_minLeft = 0;
    qint64 m_largeHeight = 0;
    qint64 m_minLargeHeight = 0;
    qint64 m_height = 0;
    bool m_resizing = false;
    // The size the last resize event reported: Qt reports a size again without a change (when a
    // window laid out while hidden is shown, or before its background is captured).
    QSize m_reportedSize;
    bool m_firstActivation = true;
    bool m_helpBalloonsShown = false;
    bool m_pointerOverWindow = false;
    bool m_closingWindow = false;
    bool m_busy = false;
    bool m_loadingPlaylist = false;
    bool m_itsActivated = false;
    bool m_unloaded = false;
    bool m_sequenceStoreFailed = false;
    // The position timer should run while the window is on screen.
    bool m_positionWanted = false;
    // The window follows the pointer to show itself opaque under it (translucent players).
    bool m_pointerWatched = false;
    // Advances in progress, and a missing file's request to go on to the next row.
    int m_advancing = 0;
    bool m_skipPending = false;
    int m_invalidFileCount = 0;
    // A load's open is under way: the control's stop and failure while it ends are the load's own
    // and move the list on only as the load decides.
    bool m_loadPending = false;
    bool m_loadCursorHeld = false;
    bool m_finishingLoad = false;
    std::function<void(bool loaded)> m_whenLoaded;
    PlayOrder m_order;
    // True only while Timer2 moves the volume slider; the value the CD and wave lines were last
    // given (they are written only when the master differs).
    bool m_volumeFollowing = false;
    int m_followedVolume = -1;
    bool m_optionHasFocus = false;
    // PlaylistRow of each grid row (index 0 is grid row 1).
    std::vector<qint64> m_storedRows;
    // The data file's identity of each grid row's record (index 0 is grid row 1), and whether
    // the row's texts are in the grid.
    std::vector<qint64> m_rowIds;
    std::vector<char> m_rowFilled;
    int m_rowsFilled = 0;
    // A long list whose rows are read once the window shows.
    bool m_rowsPending = false;
    // The next row the fill reads, and the playlist it reads.
    int m_fillPlace = 1;
    qint64 m_fillPlaylist = 0;
    // Fills the rows of a long playlist a slice at a time while it plays.
    QTimer* m_rowFill = nullptr;
    std::optional<PlaylistRows::TitlePadding> m_padding;
    bool m_tickStoreFailed = false;
    int m_tickStoresRefused = 0;
    // Tick batches open, and what the grid held when the first began.
    int m_tickBatches = 0;
    std::vector<char> m_ticksBefore;
    qint64 m_ticksBeforePlaylist = 0;
    QObject* m_keyPreview = nullptr;
};
