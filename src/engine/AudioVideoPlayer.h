#pragma once

#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <memory>

#include "TagDisplay.h"

class Mp3TagReader;
class PanelLine;
class QLabel;
class QTimer;
class QWindow;

// The media player control: plays one media file at a time through the media control command
// strings (VideoModule), shows a status text, the elapsed and total time, and either the tags
// and lyrics of an audio file or the picture of a video file.
//
// The host learns of every change through the five events, raised synchronously from inside the
// operation that causes them; a handler may load another file (set FileName) and the operation
// goes on with the state the handler left.
class AudioVideoPlayer : public QWidget {
    Q_OBJECT

public:
    explicit AudioVideoPlayer(QWidget* parent = nullptr);
    ~AudioVideoPlayer() override;

    void Refresh();
    // Makes the display's windows of the picture panel (and of the window holding it) without
    // showing them, which the first open would otherwise make first.
    void PrepareWindows() { panelWindow(); }
    void setSkipClose(bool value);
    void Play();
    void ShowStart();
    void Pause();
    void SkipForward();
    void SkipBackward();
    void StopPlay();
    void VidSize(qint64 width, qint64 height);
    QString FileName() const { return m_fileName; }
    // Loads the file at once: the open holds this thread until it is over.
    void setFileName(const QString& value);
    // Loads the file with its open away from this thread: the control shows "Loading" and
    // LoadFinished(false) follows from the event loop once the file is loaded or failed, as
    // setFileName would have left it. A newer load, a stop or a close gives the open up (its
    // device closed unseen); a stop or a close then tells LoadFinished(true), a newer load nothing.
    // An empty name leaves the control idle at once, with nothing to follow.
    void beginFileName(const QString& value);
    bool LoadPending() const { return m_openTicket != 0; }
    // Every open of this control runs away from this thread: a Play that must load the file
    // first (after a load given up) begins it so, and plays once it is loaded.
    void setOpensAway(bool value) { m_opensAway = value; }
    QString Title() const;
    QString Artist() const;
    QString Length() const;
    qint64 PlayerType() const { return m_playerType; }
    void setPlayerType(qint64 value);
    qint64 CurrentPosition() const;
    void setCurrentPosition(qint64 seconds);
    void setCurrentPosition2(qint64 seconds);
    int FastForwardBySec() const { return m_fastForwardBySec; }
    void setFastForwardBySec(int value);
    int FastRewindBySec() const { return m_fastRewindBySec; }
    void setFastRewindBySec(int value);
    bool Repeat() const { return m_repeat; }
    void setRepeat(bool value);
    double ChildNo() const { return m_childNo; }
    void setChildNo(double value);
    // Twips. Deliberately hides QWidget's pixel minimum: this is the control's own property.
    qint64 MinimumWidth() const { return m_minimumWidth; }
    void setMinimumWidth(qint64 twips);
    int PlayState() const;
    qint64 Duration() const { return m_duration; }
    // The elapsed time shown. Out of sight, where the clock waits, it is asked of the device as
    // it is read, so a reader (the song notice, Rewind's rule) never gets a time left behind.
    QString CurrentTime();
    qint64 MovieSizer() const { return m_movieSizer; }
    void setMovieSizer(qint64 value);
    void setScrolling(bool value);
    bool ShowSmall() const { return m_showSmall; }
    void setShowSmall(bool value);
    quintptr hWnd();
    void ClosePlayer();

    // The property bag, with the names, order and defaults the control stores.
    void ReadProperties(const QVariantMap& bag);
    void WriteProperties(QVariantMap& bag) const;

    // Seconds as mm:ss, or h:mm:ss from one hour on.
    static QString FormatTime(qint64 seconds);
    // The error number reported with OnPlayerError: the number in the three characters of the
    // last result that begin at its ninth.
    int GetMciErrorNumber() const;

    // The host window's display mode (1 small, 2 small for a single song, 3 large), read at the
    // end of a file; installed by the audio player window.
    std::function<int()> HostLargeSize;

    // State the host and the tests read.
    QString StatusText() const;
    QString LastResult() const { return m_lastResult; }
    qint64 FrameRate() const { return m_frameRate; }
    qint64 LengthFrames() const { return m_length; }
    qint64 PositionFrames() const { return m_position; }
    qint64 VideoWidth() const { return m_videoWidth; }
    qint64 VideoHeight() const { return m_videoHeight; }
    QString DeviceType() const { return m_deviceType; }
    bool Loaded() const { return m_loaded; }
    // The last load failed on a file that opened but holds nothing to play (no length, or an MP3
    // that ends before its play would start), unlike a file that cannot be opened at all.
    bool holdsNoSound() const { return m_holdsNoSound; }
    bool Started() const { return m_started; }
    // A play is under way and its position moves: started, not paused, its sound output not
    // held. At every end of a song (played out, failed, stopped) this turns false.
    bool Playing() const;
    QString TransportState() const { return m_transport; }
    QString TimeLabelText() const;
    QString TotalTimeText() const;
    QString LyricText() const;
    QStringList LyricKeys() const { return m_lyricKeys.mid(0, m_lyricCount); }
    QStringList LyricTexts() const { return m_lyricTexts.mid(0, m_lyricCount); }
    bool PicturePresent() const;
    bool EndWatchActive() const;
    bool ClockActive() const;
    // Names of the properties marked changed since creation.
    const QSet<QString>& ChangedProperties() const { return m_changed; }

Q_SIGNALS:
    // 0 stopped, finished or load failed; 1 paused; 2 playing; 3 loading.
    void PlayStateChange(int newState);
    void OnPlayerError(const QString& errorText, int errorNumber);
    void OnSelfResize(qint64 height, qint64 width);
    void OnPlayStart();
    void OnPlayFinish();
    // The end of a load begun by beginFileName(); `givenUp` when a stop or a close ended it.
    void LoadFinished(bool givenUp);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void LoadFile();
    // What every load does before its open; false when there is nothing to open or the control
    // went away.
    bool BeginLoad();
    // The device type of a file's first open.
    QString FirstOpenType() const;
    // One open of the current file with a device type; false when the control went away.
    bool OpenAttempt(const QString& deviceType);
    // What follows an open whose result is in m_lastResult; false when the control went away.
    bool AfterOpen(const QString& alias);
    void BeginOpenAttempt(const QString& deviceType, int attempt);
    void OpenAnswered(quint64 ticket, const QString& alias, int attempt, const QString& result);
    // Gives up the open under way; true when there was one.
    bool CancelPendingOpen();
    // `deviceOpen`: the open succeeded but the file has no usable length.
    void HandleLoadFailure(bool deviceOpen);
    void Skip(int direction);
    void UpdateTimeLabel();
    void TimeLabel_Change();
    void TimerMisc_Timer();
    void TimerAtEndFile_Timer();
    // The end watch: armed while a play is under way. The device tells of the end itself where
    // it can; only one that cannot is polled (TimerAtEndFile).
    void startEndWatch();
    void stopEndWatch();
    // What the device's notice may mean besides an end: a length the decoder corrected, and
    // the sound output gone (the play is held, shown paused) or back (it plays on).
    void DeviceNotice();
    void TakeDeviceLength();
    void FollowSoundOutput();
    // The one-second clock (TimerMisc), held back while the control is out of sight.
    void startClock();
    void stopClock();
    void ShowElapsed(qint64 positionFrames);
    void ApplyPlayerType();
    void LayoutStatusDisplay();
    void ArrangeControls();
    void ShowTags(const QString& fileName);
    void ShowMp3Tags(const QString& fileName);
    void ShowWmaTags(const QString& fileName);
    void ShowMidiInfo(const QString& fileName);
    void ShowWavTags(const QString& fileName);
    void applyTagTexts(const TagDisplay::PanelTexts& texts);
    void LoadLyrics(const QString& lyricsFile);
    void setStatus(const QString& text);
    void setLyricLine(const QString& text);
    void markChanged(const QString& name) { m_changed.insert(name); }
    QString aliasFromChildNo() const;
    // The panel's window of the display's own, the parent of the device's picture.
    quintptr panelWindow();
    // Makes the control's own windows anew inside its top-level's window when the display's
    // window of that one was made anew (see the filter).
    void remakeOwnWindows();
    void resizeTwips(qint64 width, qint64 height);
    qint64 widthTwips() const;
    qint64 heightTwips() const;

    // Children.
    QWidget* FrameVideo = nullptr;
    QWidget* StatusDisplay = nullptr;
    QLabel* Status = nullptr;
    QLabel* cTimeLabel = nullptr;
    QLabel* tTimeLabel = nullptr;
    QLabel* TimeLabel = nullptr;
    QLabel* LyricLabel = nullptr;
    QLabel* TrackLabel = nullptr;
    QLabel* TitleLabel = nullptr;
    QLabel* TitleLabel2 = nullptr;
    QLabel* AuthorLabel = nullptr;
    QLabel* AlbumLabel = nullptr;
    QLabel* YearLabel = nullptr;
    QLabel* CategoryLabel = nullptr;
    QList<QLabel*> m_captionLabels; // "Title:", "Artist:", "Album:", "Year:", "Style:"
    QList<PanelLine*> m_frameLines; // Line1 .. Line10
    PanelLine* SeparatorLine = nullptr;
    QTimer* TimerAtEndFile = nullptr;
    QTimer* TimerMisc = nullptr;

    // Instance state.
    double m_childNo = 0;
    QString m_fileName;
    qint64 m_videoWidth = -1;
    qint64 m_videoHeight = -1;
    qint64 m_frameRate = 0;
    qint64 m_position = 0;
    qint64 m_length = 0;
    qint64 m_duration = 0;
    qint64 m_minimumWidth = 3000;
    QString m_deviceType;
    QString m_lastResult;
    QString m_transport;
    QStringList m_lyricTexts;
    QStringList m_lyricKeys;
    int m_lyricCount = 0;
    int m_fastForwardBySec = 3;
    int m_fastRewindBySec = 3;
    bool m_loaded = false;
    bool m_holdsNoSound = false;
    bool m_repeat = false;
    bool m_layoutBusy = false;
    bool m_started = false;
    bool m_scrolling = false;
    bool m_skipClose = false;
    bool m_endWatch = false;
    // A play under way waits for the sound output to come back.
    bool m_outputHeld = false;
    bool m_outOfSight = false; // hidden, or its window minimised
    // The top-level window the control's own windows were made in, and its display window then.
    QPointer<QWindow> m_ownWindowsTop;
    quintptr m_ownWindowsParent = 0;
    bool m_clockWaiting = false; // the clock would run but the control is out of sight
    // Tells a notice of the current watch from one queued before the watch was armed again.
    quint64 m_endWatchGeneration = 0;
    bool m_showSmall = false;
    // The open under way (beginFileName), 0 when none.
    quint64 m_openTicket = 0;
    bool m_opensAway = false;
    // A Play began the open under way: it plays once the file is loaded.
    bool m_playWhenLoaded = false;
    qint64 m_movieSizer = 0;
    qint64 m_playerType = 1;
    QSet<QString> m_changed;
    // The ID3v2 reader, created the first time an MPEG audio file is shown.
    std::unique_ptr<Mp3TagReader> m_tagReader;
};
