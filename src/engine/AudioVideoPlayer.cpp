#include "AudioVideoPlayer.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QRandomGenerator>
#include <QResizeEvent>
#include <QTimer>
#include <QWindow>

#include <cmath>
#include <memory>
#include <utility>

#include "Mp3TagReader.h"
#include "PanelLine.h"
#include "PlayerText.h"
#include "VideoModule.h"
#include "platform/ui/Units.h"
#include "services/CommonPaths.h"
#include "widgets/ElidedLabel.h"

namespace {

using platform::ui::PixelsToTwips;
using platform::ui::TwipsToPixels;

// Status texts; the play state is read back from them.
const QString kIdle = QStringLiteral("Idle");
const QString kLoading = QStringLiteral("Loading");
const QString kLoaded = QStringLiteral("Loaded successfully");
const QString kNotLoaded = QStringLiteral("File not loaded");
const QString kPlaying = QStringLiteral("Playing");
const QString kPaused = QStringLiteral("Paused");
const QString kStopped = QStringLiteral("Stopped");
const QString kUnknown = QStringLiteral("Unknown");
const QString kNoLyrics = QStringLiteral("No lyrics found");
const QString kZeroTime = QStringLiteral("00:00");
const QString kZeroTotal = QStringLiteral("/ 00:00");

// Transport states.
const QString kPlay = QStringLiteral("Play");
const QString kPause = QStringLiteral("Pause");

constexpr int kEndWatchMs = 100;
constexpr int kClockMs = 1000;

// Sizes in twips.
constexpr qint64 kLeastWidth = 3000;
constexpr qint64 kLeastHeight = 1500;
constexpr qint64 kAudioHeight = 1425;
constexpr qint64 kAudioLeastWidth = 3705;
constexpr qint64 kCompactHeight = 585;
constexpr qint64 kApplyLeastWidth = 2400;
constexpr qint64 kPanelHeight = 1485;
// The strip's heights and the margins below it.
constexpr double kVideoStripHeight = 345;
// The video type's strip holds the lyric row under the status row: the lyric label (top 240,
// 195 high) needs 435 twips, where a strip of 345 cut its lower half.
constexpr double kVideoLyricStripHeight = 435;
constexpr double kAudioStripHeight = 225;
constexpr double kLargeStripHeight = 525;

// The tag readers by lower-case extension; any other extension shows the defaults.
const QStringList kMp3Extensions = {QStringLiteral("mp1"), QStringLiteral("mp2"), QStringLiteral("mp3")};
const QStringList kMidiExtensions = {QStringLiteral("mid"), QStringLiteral("midi"), QStringLiteral("rmi")};

void placeTwips(QWidget* w, double left, double top, double width, double height)
{
    w->setGeometry(TwipsToPixels(left), TwipsToPixels(top), TwipsToPixels(width), TwipsToPixels(height));
}

// How far before the panel's right edge its texts end: clear of the double bevel there (its inner
// line stands 90 twips in), where a longer text would run under the bevel and be cut.
constexpr double kPanelTextMargin = 120;

QLabel* setUpLabel(QLabel* label, const char* name, QColor colour, double l, double t, double w, double h, bool visible)
{
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::PlainText);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, colour);
    label->setPalette(p);
    placeTwips(label, l, t, w, h);
    label->setVisible(visible);
    return label;
}

QLabel* makeLabel(QWidget* parent, const char* name, const QString& text, QColor colour, double l, double t, double w,
    double h, bool visible = true)
{
    return setUpLabel(new QLabel(text, parent), name, colour, l, t, w, h, visible);
}

// A label of the tag panel showing a text of the file (a tag, its title): one too long for the
// panel ends in "…" before the panel's bevel, as the playlist's rows do.
QLabel* makeValueLabel(QWidget* parent, const char* name, const QString& text, QColor colour, double l, double t,
    double w, double h, bool visible = true)
{
    return setUpLabel(new ElidedLabel(text, parent), name, colour, l, t, w, h, visible);
}

QWidget* makePanel(QWidget* parent, const char* name, double l, double t, double w, double h)
{
    auto* panel = new QWidget(parent);
    panel->setObjectName(QLatin1String(name));
    QPalette p = panel->palette();
    p.setColor(QPalette::Window, Qt::black);
    panel->setPalette(p);
    panel->setAutoFillBackground(true);
    placeTwips(panel, l, t, w, h);
    return panel;
}

qint64 roundHalfEven(double v)
{
    return qint64(std::nearbyint(v));
}

double twipsOf(int pixels)
{
    return PixelsToTwips(pixels);
}

// Until the program installs the library's tag object: no ID3v2 values.
class NoMp3Tags : public Mp3TagReader {
public:
    void setMP3File(const QString&) override { }
    QString Title() const override { return {}; }
    QString Artist() const override { return {}; }
    QString Album() const override { return {}; }
    QString Year() const override { return {}; }
    QString Track() const override { return {}; }
    int Genre() const override { return NoGenre; }
};

} // namespace

AudioVideoPlayer::AudioVideoPlayer(QWidget* parent)
    : QWidget(parent)
{
    VideoModule::VerifyMciDrivers();

    const QColor yellow(255, 255, 0);
    const QColor white(255, 255, 255);
    FrameVideo = makePanel(this, "FrameVideo", 0, 0, 3900, 1830);
    FrameVideo->setEnabled(false);
    FrameVideo->installEventFilter(this);
    m_captionLabels = {
        makeLabel(FrameVideo, "Label1", QStringLiteral("Title:"), yellow, 60, 45, 375, 195),
        makeLabel(FrameVideo, "Label2", QStringLiteral("Artist:"), yellow, 60, 240, 495, 195),
        makeLabel(FrameVideo, "Label4", QStringLiteral("Album:"), yellow, 60, 435, 495, 195),
        makeLabel(FrameVideo, "Label6", QStringLiteral("Year:"), yellow, 60, 630, 495, 195, false),
        makeLabel(FrameVideo, "Label3", QStringLiteral("Style:"), yellow, 60, 825, 405, 195),
    };
    // The captions were sized for a narrower font than ours: never cut one short.
    for (QLabel* caption : std::as_const(m_captionLabels))
        caption->resize(std::max(caption->width(), caption->sizeHint().width()), caption->height());
    TitleLabel = makeValueLabel(FrameVideo, "TitleLabel", kUnknown, yellow, 600, 45, 690, 195);
    TitleLabel->adjustSize();
    AuthorLabel = makeValueLabel(FrameVideo, "AuthorLabel", kUnknown, yellow, 600, 240, 6000, 195);
    AlbumLabel = makeValueLabel(FrameVideo, "AlbumLabel", kUnknown, yellow, 600, 435, 6000, 195);
    YearLabel = makeLabel(FrameVideo, "YearLabel", kUnknown, yellow, 600, 630, 6000, 195, false);
    CategoryLabel = makeValueLabel(FrameVideo, "CategoryLabel", kUnknown, yellow, 600, 825, 6000, 195);
    TitleLabel2 = makeValueLabel(FrameVideo, "TitleLabel2", QString(), yellow, 1560, 45, 45, 195, false);
    // A widened caption would run under its value: the values start after the widest caption.
    int captionRight = 0;
    for (QLabel* caption : std::as_const(m_captionLabels))
        captionRight = std::max(captionRight, caption->geometry().right() + 2);
    for (QLabel* value : {TitleLabel, AuthorLabel, AlbumLabel, YearLabel, CategoryLabel}) {
        if (value->x() < captionRight)
            value->move(captionRight, value->y());
    }
    const QColor grey(128, 128, 128);
    const QColor paleGrey(224, 224, 224);
    const QColor silver(192, 192, 192);
    m_frameLines = {
        new PanelLine(FrameVideo, "Line1", 0, 0, 0, 1335, white),
        new PanelLine(FrameVideo, "Line2", 15, 0, 15, 1320, paleGrey),
        new PanelLine(FrameVideo, "Line3", 0, 1335, 4080, 1335, grey),
        new PanelLine(FrameVideo, "Line4", 15, 1320, 4080, 1320, silver),
        new PanelLine(FrameVideo, "Line5", 0, 1350, 4080, 1350, grey),
        new PanelLine(FrameVideo, "Line6", 0, 0, 4080, 0, white),
        new PanelLine(FrameVideo, "Line7", 15, 15, 3990, 15, paleGrey),
        new PanelLine(FrameVideo, "Line8", 4005, 0, 4005, 1410, grey),
        new PanelLine(FrameVideo, "Line9", 3990, 15, 3990, 1410, grey),
        new PanelLine(FrameVideo, "Line10", 3975, 15, 3975, 1320, silver),
    };

    StatusDisplay = makePanel(this, "StatusDisplay", 0, 1830, 3690, 525);
    Status = makeLabel(StatusDisplay, "Status", kIdle, white, 60, 45, 1470, 195);
    TrackLabel = makeLabel(StatusDisplay, "TrackLabel", QString(), yellow, 1560, 45, 660, 195);
    TrackLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    cTimeLabel = makeLabel(StatusDisplay, "cTimeLabel", kZeroTime, white, 2475, 45, 450, 195, false);
    tTimeLabel = makeLabel(StatusDisplay, "tTimeLabel", kZeroTotal, white, 2925, 45, 570, 195, false);
    TimeLabel = makeLabel(StatusDisplay, "TimeLabel", QStringLiteral("0:00:00 / 0:00:00"), white, 1770, 45, 1245, 195);
    TimeLabel->setAlignment(Qt::AlignRight | Qt::AlignTop);
    LyricLabel = makeLabel(StatusDisplay, "LyricLabel", kNoLyrics, QColor(255, 0, 0), 30, 240, 1050, 195);
    LyricLabel->adjustSize();
    LyricLabel->setAutoFillBackground(true);
    QPalette lp = LyricLabel->palette();
    lp.setColor(QPalette::Window, Qt::black);
    LyricLabel->setPalette(lp);
    SeparatorLine = new PanelLine(StatusDisplay, "SeparatorLine", 0, 0, 3705, 0, QColor(192, 192, 192));

    TimerAtEndFile = new QTimer(this);
    TimerAtEndFile->setInterval(kEndWatchMs);
    connect(TimerAtEndFile, &QTimer::timeout, this, &AudioVideoPlayer::TimerAtEndFile_Timer);
    TimerMisc = new QTimer(this);
    TimerMisc->setInterval(kClockMs);
    connect(TimerMisc, &QTimer::timeout, this, &AudioVideoPlayer::TimerMisc_Timer);

    m_childNo = QRandomGenerator::global()->bounded(1000.0);
    m_layoutBusy = true;
    resizeTwips(3900, 2355);
    m_layoutBusy = false;
}

AudioVideoPlayer::~AudioVideoPlayer()
{
    CancelPendingOpen();
    if (!m_skipClose)
        ClosePlayer();
    m_skipClose = false;
}

// ---- public members -------------------------------------------------------------------------

void AudioVideoPlayer::Refresh()
{
    FrameVideo->update();
}

void AudioVideoPlayer::setSkipClose(bool value)
{
    m_skipClose = value;
    markChanged(QStringLiteral("SkipClose"));
}

void AudioVideoPlayer::Play()
{
    // The load under way plays once it is over, if its host wants it.
    if (m_openTicket != 0)
        return;
    QPointer<AudioVideoPlayer> self(this);
    if (!m_loaded && m_opensAway && !m_fileName.isEmpty()) {
        beginFileName(m_fileName);
        if (self)
            m_playWhenLoaded = m_openTicket != 0;
        return;
    }
    if (!m_loaded) {
        LoadFile();
        if (!self)
            return;
        if (!m_loaded) {
            setStatus(kNotLoaded);
            Q_EMIT OnPlayerError(m_lastResult, GetMciErrorNumber());
            return;
        }
    }
    const QString& alias = VideoModule::CurrentAlias;
    if (m_transport.isEmpty() && !m_started) {
        m_lastResult = VideoModule::MciPlayMedia(alias, QString(), QString());
        if (StatusText() == kLoaded) {
            Q_EMIT OnPlayStart();
            if (!self)
                return;
        }
        if (m_lastResult == VideoModule::kSuccess) {
            setStatus(kPlaying);
            Q_EMIT PlayStateChange(2);
            if (!self)
                return;
            ShowStart();
            m_started = true;
        }
    } else if (m_transport == kPause && m_started) {
        m_lastResult = VideoModule::MciResumeMedia(alias);
        // A device that cannot resume (closed under us) must not pretend to play.
        if (m_lastResult != VideoModule::kSuccess) {
            Q_EMIT OnPlayerError(m_lastResult, GetMciErrorNumber());
            return;
        }
        setStatus(kPlaying);
        Q_EMIT PlayStateChange(2);
        if (!self)
            return;
        ShowStart();
    }
}

void AudioVideoPlayer::ShowStart()
{
    startEndWatch();
    startClock();
    m_transport = kPlay;
}

void AudioVideoPlayer::Pause()
{
    QPointer<AudioVideoPlayer> self(this);
    if (!m_loaded) {
        setStatus(kNotLoaded);
        Q_EMIT OnPlayerError(m_lastResult, GetMciErrorNumber());
        return;
    }
    const QString& alias = VideoModule::CurrentAlias;
    if (m_transport == kPlay && m_started) {
        m_lastResult = VideoModule::MciPauseMedia(alias);
        setStatus(kPaused);
        Q_EMIT PlayStateChange(1);
        if (!self)
            return;
        if (m_lastResult == VideoModule::kSuccess) {
            stopEndWatch();
            stopClock();
            m_transport = kPause;
        }
    } else if (m_transport == kPause && m_started) {
        m_lastResult = VideoModule::MciResumeMedia(alias);
        if (m_lastResult != VideoModule::kSuccess) {
            Q_EMIT OnPlayerError(m_lastResult, GetMciErrorNumber());
            return;
        }
        setStatus(kPlaying);
        Q_EMIT PlayStateChange(2);
        if (!self)
            return;
        startEndWatch();
        startClock();
        m_transport = kPlay;
    } else {
        setStatus(kPaused);
    }
}

void AudioVideoPlayer::SkipForward()
{
    Skip(1);
}

void AudioVideoPlayer::SkipBackward()
{
    Skip(-1);
}

void AudioVideoPlayer::Skip(int direction)
{
    if (m_frameRate <= 0)
        return;
    QPointer<AudioVideoPlayer> self(this);
    const QString remembered = m_transport;
    if (remembered == kPause) {
        Play();
        if (!self)
            return;
    }
    if (m_transport == kPlay && m_started) {
        const QString& alias = VideoModule::CurrentAlias;
        m_position = VideoModule::MciGetPosition(alias);
        const int seconds = direction > 0 ? m_fastForwardBySec : m_fastRewindBySec;
        qint64 target = m_position + direction * qint64(seconds) * m_frameRate;
        QString result = VideoModule::MciPlayFrom(alias, target);
        if (result != VideoModule::kSuccess) {
            qint64 fallback = direction > 0 ? m_length : 1;
            result = VideoModule::MciPlayFrom(alias, fallback);
        }
        if (result == VideoModule::kSuccess) {
            m_position = VideoModule::MciGetPosition(alias);
            ShowElapsed(m_position);
        }
    }
    if (remembered == kPause)
        Pause();
}

void AudioVideoPlayer::StopPlay()
{
    if (CancelPendingOpen()) {
        QPointer<AudioVideoPlayer> self(this);
        Q_EMIT LoadFinished(true);
        if (!self)
            return;
    }
    m_transport.clear();
    m_outputHeld = false;
    stopClock();
    m_lastResult = VideoModule::MciStopMedia(VideoModule::CurrentAlias);
    setStatus(kStopped);
    if (m_started) {
        m_started = false;
        Q_EMIT PlayStateChange(0);
    }
}

void AudioVideoPlayer::VidSize(qint64 width, qint64 height)
{
    m_layoutBusy = true;
    const qint64 oldWidth = widthTwips();
    const qint64 oldHeight = heightTwips();
    const qint64 w = width < kLeastWidth ? kLeastWidth : width < m_minimumWidth ? m_minimumWidth : width;
    const qint64 h = height < kLeastHeight ? kLeastHeight : height;
    resizeTwips(w, h);
    if (w != oldWidth || h != oldHeight)
        ArrangeControls();
    m_layoutBusy = false;
}

void AudioVideoPlayer::setFileName(const QString& value)
{
    m_fileName = value;
    QPointer<AudioVideoPlayer> self(this);
    LoadFile();
    if (self)
        markChanged(QStringLiteral("FileName"));
}

void AudioVideoPlayer::beginFileName(const QString& value)
{
    m_fileName = value;
    markChanged(QStringLiteral("FileName"));
    if (BeginLoad())
        BeginOpenAttempt(FirstOpenType(), 1);
}

QString AudioVideoPlayer::Title() const
{
    return TitleLabel->text() == kUnknown ? QString() : TitleLabel->text();
}

QString AudioVideoPlayer::Artist() const
{
    return AuthorLabel->text() == kUnknown ? QString() : AuthorLabel->text();
}

QString AudioVideoPlayer::Length() const
{
    QString last = tTimeLabel->text().right(5);
    if (last.startsWith(QLatin1Char('0')))
        last.remove(0, 1);
    return last;
}

void AudioVideoPlayer::setPlayerType(qint64 value)
{
    m_playerType = value;
    ApplyPlayerType();
    markChanged(QStringLiteral("PlayerType"));
}

qint64 AudioVideoPlayer::CurrentPosition() const
{
    if (m_frameRate == 0)
        return 0;
    return roundHalfEven(double(m_position) / double(m_frameRate));
}

void AudioVideoPlayer::setCurrentPosition(qint64 seconds)
{
    if (m_frameRate <= 0)
        return;
    QPointer<AudioVideoPlayer> self(this);
    if (seconds > 0 && seconds < m_duration)
        m_position = m_frameRate * seconds;
    else if (seconds >= m_duration)
        m_position = m_length;
    else
        m_position = 1;
    const QString remembered = m_transport;
    if (remembered == kPause) {
        Play();
        if (!self)
            return;
    }
    if (m_transport == kPlay && m_started) {
        if (VideoModule::MciPlayFrom(VideoModule::CurrentAlias, m_position) == VideoModule::kSuccess)
            ShowElapsed(m_position);
    }
    if (remembered == kPause) {
        Pause();
        if (!self)
            return;
    }
    markChanged(QStringLiteral("CurrentPosition"));
}

void AudioVideoPlayer::setCurrentPosition2(qint64 seconds)
{
    if (!m_scrolling || m_frameRate <= 0 || seconds < 0 || seconds >= m_duration)
        return;
    cTimeLabel->setText(FormatTime(seconds));
    UpdateTimeLabel();
    markChanged(QStringLiteral("CurrentPosition2"));
}

void AudioVideoPlayer::setFastForwardBySec(int value)
{
    m_fastForwardBySec = value;
    markChanged(QStringLiteral("FastForwardBySec"));
}

void AudioVideoPlayer::setFastRewindBySec(int value)
{
    m_fastRewindBySec = value;
    markChanged(QStringLiteral("FastRewindBySec"));
}

void AudioVideoPlayer::setRepeat(bool value)
{
    m_repeat = value;
    markChanged(QStringLiteral("Repeat"));
}

void AudioVideoPlayer::setChildNo(double value)
{
    m_childNo = value;
    markChanged(QStringLiteral("Child"));
}

void AudioVideoPlayer::setMinimumWidth(qint64 twips)
{
    m_minimumWidth = std::max(twips, kLeastWidth);
    ArrangeControls();
    markChanged(QStringLiteral("MinimumWidth"));
}

int AudioVideoPlayer::PlayState() const
{
    const QString s = StatusText();
    if (s == kStopped)
        return 0;
    if (s == kPaused)
        return 1;
    if (s == kPlaying)
        return 2;
    if (s == kIdle)
        return 3;
    return 4;
}

QString AudioVideoPlayer::CurrentTime()
{
    if (m_clockWaiting && !m_scrolling)
        ShowElapsed(VideoModule::MciGetPosition(VideoModule::CurrentAlias));
    return cTimeLabel->text();
}

void AudioVideoPlayer::setMovieSizer(qint64 value)
{
    if (m_playerType != 1)
        return;
    m_movieSizer = value;
    if (value == 0) {
        const QSize oldSize = FrameVideo->size();
        const bool oldPicture = FrameVideo->isEnabled();
        const double w = m_videoWidth < 0 ? 0 : double(m_videoWidth) * platform::ui::TwipsPerPixel();
        const double h = m_videoHeight < 0 ? 0 : double(m_videoHeight) * platform::ui::TwipsPerPixel();
        FrameVideo->resize(TwipsToPixels(w), TwipsToPixels(h));
        FrameVideo->setEnabled(m_videoWidth >= 0 && m_videoHeight >= 0 && m_loaded);
        if (FrameVideo->isEnabled() != oldPicture || FrameVideo->size() != oldSize)
            ArrangeControls();
    }
    markChanged(QStringLiteral("MovieSizer"));
}

void AudioVideoPlayer::setScrolling(bool value)
{
    m_scrolling = value;
    markChanged(QStringLiteral("Scrolling"));
}

void AudioVideoPlayer::setShowSmall(bool value)
{
    m_showSmall = value;
    if (m_playerType == 0)
        ApplyPlayerType();
    markChanged(QStringLiteral("ShowSmall"));
}

quintptr AudioVideoPlayer::hWnd()
{
    return quintptr(winId());
}

void AudioVideoPlayer::ClosePlayer()
{
    if (CancelPendingOpen()) {
        QPointer<AudioVideoPlayer> self(this);
        Q_EMIT LoadFinished(true);
        if (!self)
            return;
    }
    stopClock();
    stopEndWatch();
    if (m_loaded) {
        // The file stays counted as loaded: the host loads a new one to go on.
        VideoModule::CurrentAlias = aliasFromChildNo();
        QString result = VideoModule::MciCloseMedia(VideoModule::CurrentAlias);
        if (result != VideoModule::kSuccess)
            result = VideoModule::MciCloseMedia(VideoModule::CurrentAlias);
        m_lastResult = result;
    }
    for (QLabel* l : {TitleLabel, AuthorLabel, AlbumLabel, TrackLabel, YearLabel, CategoryLabel})
        l->hide();
    setStatus(kIdle);
    cTimeLabel->setText(kZeroTime);
    tTimeLabel->setText(kZeroTotal);
    UpdateTimeLabel();
}

void AudioVideoPlayer::ReadProperties(const QVariantMap& bag)
{
    // A stored control is read with the type its creation leaves, 0; only a newly placed one is
    // of the video type. So the properties read before "Type" do not size a video picture.
    m_playerType = 0;
    const QString file = bag.value(QStringLiteral("FileName"), QString()).toString();
    if (!file.isEmpty())
        setFileName(file);
    setCurrentPosition(bag.value(QStringLiteral("CurrentPosition"), 0).toLongLong());
    setChildNo(bag.value(QStringLiteral("ChildNo"), QRandomGenerator::global()->bounded(1000.0)).toDouble());
    setMovieSizer(bag.value(QStringLiteral("MovieSizer"), 0).toLongLong());
    m_minimumWidth = bag.value(QStringLiteral("MinimumWidth"), kLeastWidth).toLongLong();
    setRepeat(bag.value(QStringLiteral("Repeat"), false).toBool());
    setFastForwardBySec(bag.value(QStringLiteral("FastForwardBySec"), 3).toInt());
    setFastRewindBySec(bag.value(QStringLiteral("FastRewindBySec"), 3).toInt());
    m_playerType = bag.value(QStringLiteral("Type"), 1).toLongLong();
    ApplyPlayerType();
}

void AudioVideoPlayer::WriteProperties(QVariantMap& bag) const
{
    auto write = [&bag](const char* name, const QVariant& value, const QVariant& defaultValue) {
        if (value != defaultValue)
            bag.insert(QLatin1String(name), value);
    };
    write("FileName", m_fileName, QString());
    bag.insert(QStringLiteral("CurrentPosition"), m_position); // its default is an empty text: always stored
    bag.insert(QStringLiteral("ChildNo"), m_childNo); // its default is random: stored
    write("MovieSizer", m_movieSizer, qint64(0));
    write("MinimumWidth", m_minimumWidth, kLeastWidth);
    write("Repeat", m_repeat, false);
    write("FastForwardBySec", m_fastForwardBySec, 3);
    write("FastRewindBySec", m_fastRewindBySec, 3);
    write("Type", m_playerType, qint64(1));
}

QString AudioVideoPlayer::FormatTime(qint64 seconds)
{
    return PlayerText::FormatTime(seconds);
}

int AudioVideoPlayer::GetMciErrorNumber() const
{
    return int(std::nearbyint(VideoModule::leadingNumber(m_lastResult.mid(8, 3))));
}

QString AudioVideoPlayer::StatusText() const
{
    return Status->text();
}

QString AudioVideoPlayer::TimeLabelText() const
{
    return TimeLabel->text();
}

QString AudioVideoPlayer::TotalTimeText() const
{
    return tTimeLabel->text();
}

QString AudioVideoPlayer::LyricText() const
{
    return LyricLabel->text();
}

bool AudioVideoPlayer::PicturePresent() const
{
    return FrameVideo->isEnabled();
}

bool AudioVideoPlayer::Playing() const
{
    return m_started && m_transport == kPlay && !m_outputHeld;
}

bool AudioVideoPlayer::EndWatchActive() const
{
    return m_endWatch;
}

void AudioVideoPlayer::startClock()
{
    // Out of sight the clock shows nothing, and each tick asks the device for its position
    // (the sound server's lock): it waits for the control to be seen again. Timed lyrics need
    // their ticks, as a line missed would stay missed.
    if (m_outOfSight && m_lyricCount == 0) {
        m_clockWaiting = true;
        return;
    }
    TimerMisc->start();
}

void AudioVideoPlayer::stopClock()
{
    m_clockWaiting = false;
    TimerMisc->stop();
}

void AudioVideoPlayer::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_outOfSight = true;
    if (TimerMisc->isActive() && m_lyricCount == 0) {
        TimerMisc->stop();
        m_clockWaiting = true;
    }
}

void AudioVideoPlayer::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_outOfSight = false;
    if (std::exchange(m_clockWaiting, false)) {
        TimerMisc_Timer(); // the time is right at once, not a second later
        TimerMisc->start();
    }
}

bool AudioVideoPlayer::ClockActive() const
{
    return TimerMisc->isActive();
}

// ---- loading --------------------------------------------------------------------------------

bool AudioVideoPlayer::CancelPendingOpen()
{
    m_playWhenLoaded = false;
    if (m_openTicket == 0)
        return false;
    VideoModule::MciCancelOpen(std::exchange(m_openTicket, 0));
    return true;
}

void AudioVideoPlayer::LoadFile()
{
    if (!BeginLoad())
        return;
    QString type = FirstOpenType();
    for (int attempt = 1;; ++attempt) {
        if (!OpenAttempt(type))
            return;
        // A handler of the failure may have loaded another file: go on with what is current.
        if (m_loaded || attempt == 2 || m_fileName.right(4) != QLatin1String(".avi"))
            return;
        type = QStringLiteral("AviVideo");
    }
}

QString AudioVideoPlayer::FirstOpenType() const
{
    // The type comes from the exact last four characters: ".AVI" or ".RMI" in capitals go to
    // the general device and get no second attempt.
    return m_fileName.right(4) == QLatin1String(".rmi") ? QStringLiteral("sequencer") : QStringLiteral("MPEGVideo");
}

void AudioVideoPlayer::BeginOpenAttempt(const QString& deviceType, int attempt)
{
    VideoModule::CurrentAlias = aliasFromChildNo();
    const QString alias = VideoModule::CurrentAlias;
    m_deviceType = deviceType;
    const QPointer<AudioVideoPlayer> self(this);
    // The ticket is known only once the call returns; the answer comes later, from the event loop.
    auto ticket = std::make_shared<quint64>(0);
    *ticket = VideoModule::MciOpenMediaAsync(
        panelWindow(), alias, m_fileName, deviceType, [self, ticket, alias, attempt](const QString& result) {
            if (self)
                self->OpenAnswered(*ticket, alias, attempt, result);
        });
    m_openTicket = *ticket;
}

void AudioVideoPlayer::OpenAnswered(quint64 ticket, const QString& alias, int attempt, const QString& result)
{
    if (ticket != m_openTicket)
        return;
    m_openTicket = 0;
    // Another control may have opened meanwhile: the commands that follow go to this one's device.
    VideoModule::CurrentAlias = alias;
    m_lastResult = result;
    QPointer<AudioVideoPlayer> self(this);
    if (!AfterOpen(alias) || m_openTicket != 0)
        return; // gone, or a handler of the failure began another load
    if (!m_loaded && attempt == 1 && m_fileName.right(4) == QLatin1String(".avi")) {
        BeginOpenAttempt(QStringLiteral("AviVideo"), 2);
        return;
    }
    if (std::exchange(m_playWhenLoaded, false)) {
        if (m_loaded) {
            Play();
        } else {
            setStatus(kNotLoaded);
            Q_EMIT OnPlayerError(m_lastResult, GetMciErrorNumber());
        }
        if (!self || m_openTicket != 0)
            return;
    }
    Q_EMIT LoadFinished(false);
}

bool AudioVideoPlayer::BeginLoad()
{
    CancelPendingOpen();
    ClosePlayer();
    stopClock();
    stopEndWatch();
    m_started = false;
    m_transport.clear();
    cTimeLabel->setText(kZeroTime);
    tTimeLabel->setText(kZeroTotal);
    UpdateTimeLabel();
    m_loaded = false;
    m_holdsNoSound = false;
    if (m_fileName.isEmpty()) {
        setStatus(kIdle);
        FrameVideo->setEnabled(false);
        return false;
    }
    QPointer<AudioVideoPlayer> self(this);
    setStatus(kLoading);
    Q_EMIT PlayStateChange(3);
    return bool(self);
}

bool AudioVideoPlayer::OpenAttempt(const QString& deviceType)
{
    VideoModule::CurrentAlias = aliasFromChildNo();
    const QString alias = VideoModule::CurrentAlias;
    m_deviceType = deviceType;
    m_lastResult = VideoModule::MciOpenMedia(panelWindow(), alias, m_fileName, deviceType);
    return AfterOpen(alias);
}

bool AudioVideoPlayer::AfterOpen(const QString& alias)
{
    QPointer<AudioVideoPlayer> self(this);
    if (m_lastResult != VideoModule::kSuccess) {
        HandleLoadFailure(false);
        return bool(self);
    }

    m_videoWidth = VideoModule::MciGetVideoSize(alias, QStringLiteral("cx"));
    m_videoHeight = VideoModule::MciGetVideoSize(alias, QStringLiteral("cy"));
    if (m_movieSizer == 0 && m_playerType == 1) {
        const double tpp = platform::ui::TwipsPerPixel();
        if (m_videoWidth > -1)
            FrameVideo->resize(TwipsToPixels(double(m_videoWidth) * tpp), FrameVideo->height());
        if (m_videoHeight > -1)
            FrameVideo->resize(FrameVideo->width(), TwipsToPixels(double(m_videoHeight) * tpp));
    }
    FrameVideo->setEnabled(m_playerType == 0 || (m_videoWidth > -1 && m_videoHeight > -1));

    // These leave the device in the milliseconds time format.
    m_frameRate = VideoModule::MciGetFrameRate(alias);
    m_length = VideoModule::MciGetLengthFrames(alias);
    const qint64 lengthMs = VideoModule::MciGetLengthMs(alias);
    m_duration = roundHalfEven(double(lengthMs) / 1000.0);

    // An MP3 file of sound alone (counted in milliseconds) plays from 180 ms on: one that ends
    // before (a download cut off after its first frame) has nothing the play could play, and a
    // play that fails changes no state, so it would read "Loaded successfully" for good while
    // nothing plays and the list waits.
    const bool endsBeforeItsStart = VideoModule::Mp3Flag == QLatin1String("True") && m_length == lengthMs
        && lengthMs < VideoModule::kMinimumPlayFrom;
    if (m_length <= 0 || endsBeforeItsStart) {
        m_holdsNoSound = true;
        HandleLoadFailure(true);
        return bool(self);
    }
    setStatus(kLoaded);
    m_loaded = true;
    tTimeLabel->setText(QStringLiteral("/ ") + FormatTime(m_duration));
    UpdateTimeLabel();
    ArrangeControls();
    if (m_playerType == 0) {
        ShowTags(m_fileName);
        m_lyricKeys.clear();
        m_lyricTexts.clear();
        m_lyricCount = 0;
        setLyricLine(QString());
        const QString lyrics = PlayerText::LyricsFileFor(m_fileName);
        if (QFileInfo::exists(lyrics))
            LoadLyrics(lyrics);
        else
            setLyricLine(kNoLyrics);
    }
    return true;
}

void AudioVideoPlayer::HandleLoadFailure(bool deviceOpen)
{
    QPointer<AudioVideoPlayer> self(this);
    StopPlay();
    if (!self)
        return;
    // An open that succeeded without a usable length would otherwise stay open for the rest of
    // the run; the stop's result stays the one reported.
    if (deviceOpen)
        VideoModule::MciCloseMedia(VideoModule::CurrentAlias);
    ClosePlayer();
    setStatus(kStopped);
    m_childNo += 1;
    Q_EMIT PlayStateChange(0);
    if (!self)
        return;
    Q_EMIT OnPlayFinish();
}

quintptr AudioVideoPlayer::panelWindow()
{
    const auto panel = quintptr(FrameVideo->winId());
    // The display draws a control without a window of its own into its parent's window, under
    // every child window there: the strip, which lies above the panel where they overlap, would
    // sit under the panel's window and never be seen to change. So it gets one too, on top.
    if (!StatusDisplay->testAttribute(Qt::WA_NativeWindow)) {
        StatusDisplay->setAttribute(Qt::WA_NativeWindow);
        StatusDisplay->raise();
    }
    if (QWindow* top = window()->windowHandle()) {
        if (top != m_ownWindowsTop) {
            if (m_ownWindowsTop)
                m_ownWindowsTop->removeEventFilter(this);
            m_ownWindowsTop = top;
            top->installEventFilter(this);
        }
        m_ownWindowsParent = quintptr(top->winId());
    }
    return panel;
}

void AudioVideoPlayer::remakeOwnWindows()
{
    m_ownWindowsParent = quintptr(m_ownWindowsTop->winId());
    // The display took the old windows away with their parent; the toolkit still draws into
    // them. They are let go and made again in the new one, in the same order as at first.
    destroy(true, true);
    FrameVideo->winId();
    StatusDisplay->winId();
    StatusDisplay->raise();
}

QString AudioVideoPlayer::aliasFromChildNo() const
{
    return QString::number(m_childNo, 'g', 15) + QStringLiteral("movie");
}

// ---- timers and time texts ------------------------------------------------------------------

void AudioVideoPlayer::UpdateTimeLabel()
{
    TimeLabel->setText(cTimeLabel->text() + QLatin1Char(' ') + tTimeLabel->text());
    TimeLabel_Change();
}

void AudioVideoPlayer::TimeLabel_Change()
{
    TimeLabel->adjustSize();
    const double margin = m_playerType != 1 ? 30 : 90;
    const double left = twipsOf(StatusDisplay->width()) - twipsOf(TimeLabel->width()) - margin;
    TimeLabel->move(TwipsToPixels(left), TimeLabel->y());
}

// The elapsed time from a position in frames. Without a usable frame rate, or before the
// device answers, it reads 00:00.
void AudioVideoPlayer::ShowElapsed(qint64 positionFrames)
{
    qint64 seconds = 0;
    if (m_frameRate > 0 && positionFrames > 0)
        seconds = roundHalfEven(double(positionFrames) / double(m_frameRate));
    cTimeLabel->setText(FormatTime(seconds));
    UpdateTimeLabel();
}

void AudioVideoPlayer::TimerMisc_Timer()
{
    if (!m_started) {
        setStatus(kIdle);
        return;
    }
    if (m_scrolling)
        return;
    m_position = VideoModule::MciGetPosition(VideoModule::CurrentAlias);
    // Played past the length it gave at the open: the file is longer than its headers said.
    if (m_position > m_length)
        TakeDeviceLength();
    ShowElapsed(m_position);
    if (m_playerType == 0 && m_lyricCount > 0) {
        const QString now = cTimeLabel->text();
        for (int i = 0; i < m_lyricCount && i < m_lyricKeys.size(); ++i) {
            if (m_lyricKeys[i] == now) {
                setLyricLine(m_lyricTexts.value(i));
                break;
            }
        }
    }
}

void AudioVideoPlayer::startEndWatch()
{
    m_endWatch = true;
    const quint64 generation = ++m_endWatchGeneration;
    QPointer<AudioVideoPlayer> self(this);
    // Polling the position ten times a second would take the sound server's lock each time,
    // also with the window out of sight; the device's own notice costs nothing until the end.
    const bool told = VideoModule::MciWatchEnd(VideoModule::CurrentAlias, [self, generation] {
        if (self && self->m_endWatch && self->m_endWatchGeneration == generation)
            self->DeviceNotice();
    });
    if (told)
        TimerAtEndFile->stop();
    else
        TimerAtEndFile->start();
}

void AudioVideoPlayer::stopEndWatch()
{
    m_endWatch = false;
    m_outputHeld = false;
    TimerAtEndFile->stop();
}

void AudioVideoPlayer::DeviceNotice()
{
    QPointer<AudioVideoPlayer> self(this);
    TakeDeviceLength();
    FollowSoundOutput();
    if (self && m_endWatch)
        TimerAtEndFile_Timer();
}

void AudioVideoPlayer::TakeDeviceLength()
{
    // The length in the time format of the play (frames where there is a picture).
    const qint64 length = VideoModule::MciGetLengthFrames(VideoModule::CurrentAlias);
    if (length <= 0 || length == m_length || m_frameRate <= 0)
        return;
    m_length = length;
    m_duration = roundHalfEven(double(length) / double(m_frameRate));
    tTimeLabel->setText(QStringLiteral("/ ") + FormatTime(m_duration));
    UpdateTimeLabel();
}

void AudioVideoPlayer::FollowSoundOutput()
{
    if (m_transport != kPlay || !m_started)
        return;
    const QString mode = VideoModule::MciGetMode(VideoModule::CurrentAlias);
    if (mode == QLatin1String("not ready") && !m_outputHeld) {
        // Nothing is heard: the clock stops and the player says so, but the play stays under
        // way (no end, no next song) and goes on when the device tells it is back.
        m_outputHeld = true;
        stopClock();
        setStatus(kPaused);
        Q_EMIT PlayStateChange(1);
    } else if (mode == QLatin1String("playing") && m_outputHeld) {
        m_outputHeld = false;
        setStatus(kPlaying);
        startClock();
        Q_EMIT PlayStateChange(2);
    }
}

void AudioVideoPlayer::TimerAtEndFile_Timer()
{
    QPointer<AudioVideoPlayer> self(this);
    bool queryFailed = false;
    if (!VideoModule::MciIsAtEnd(VideoModule::CurrentAlias, m_length, &queryFailed)) {
        // The device went away under the control (every device closed at once): say so once
        // instead of showing "Playing" for ever.
        if (queryFailed && m_loaded && m_started) {
            m_transport.clear();
            m_started = false;
            stopClock();
            stopEndWatch();
            setStatus(kStopped);
            Q_EMIT PlayStateChange(0);
        }
        return;
    }
    m_transport.clear();
    m_started = false;
    stopClock();
    stopEndWatch();
    cTimeLabel->setText(tTimeLabel->text().right(5));
    if (m_repeat) {
        Play();
        return;
    }
    setStatus(kStopped);
    Q_EMIT PlayStateChange(0);
    if (!self)
        return;
    Q_EMIT OnPlayFinish();
    if (!self)
        return;
    if (HostLargeSize && HostLargeSize() == 2) {
        const QString total = TimeLabel->text().right(5);
        TimeLabel->setText(total + QStringLiteral(" / ") + total);
        TimeLabel_Change();
    }
}

// ---- layout ---------------------------------------------------------------------------------

qint64 AudioVideoPlayer::widthTwips() const
{
    return roundHalfEven(twipsOf(width()));
}

qint64 AudioVideoPlayer::heightTwips() const
{
    return roundHalfEven(twipsOf(height()));
}

void AudioVideoPlayer::resizeTwips(qint64 width, qint64 height)
{
    resize(TwipsToPixels(double(width)), TwipsToPixels(double(height)));
}

void AudioVideoPlayer::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_layoutBusy)
        return;
    if (m_playerType != 0) {
        ArrangeControls();
        return;
    }
    m_layoutBusy = true;
    resizeTwips(std::max(widthTwips(), kAudioLeastWidth), kAudioHeight);
    LayoutStatusDisplay();
    m_layoutBusy = false;
}

// The video device draws into the panel's own window, so every repaint of the panel covers the
// picture with the black background: once the repaint is on the screen, the device draws its
// last picture again (which matters while paused or before the first play).
bool AudioVideoPlayer::eventFilter(QObject* watched, QEvent* event)
{
    // The toolkit makes a shown top-level's display window anew when its stay-on-top state
    // changed while it was out of sight (before it was first shown, or while in the tray), with
    // no word to the windows inside: the panel's clock and captions would stand still on the
    // screen. The new window is first seen when it is exposed.
    if (watched == m_ownWindowsTop && event->type() == QEvent::Expose && m_ownWindowsTop->handle()
        && quintptr(m_ownWindowsTop->winId()) != m_ownWindowsParent)
        remakeOwnWindows();
    if (watched == FrameVideo && event->type() == QEvent::Paint && m_playerType != 0 && m_loaded
        && FrameVideo->isEnabled()) {
        QTimer::singleShot(0, this, [this] {
            if (m_loaded)
                VideoModule::MciPutWindow(FrameVideo, VideoModule::CurrentAlias, 0, 0, 0, 0);
        });
    }
    return QWidget::eventFilter(watched, event);
}

void AudioVideoPlayer::ApplyPlayerType()
{
    m_layoutBusy = true;
    if (m_playerType == 0) {
        TrackLabel->show();
        const bool large = !m_showSmall;
        for (QLabel* l : {m_captionLabels[0], m_captionLabels[1], m_captionLabels[2], m_captionLabels[4], TitleLabel,
                 AuthorLabel, AlbumLabel, CategoryLabel})
            l->setVisible(large);
        if (!large) {
            m_captionLabels[3]->hide();
            YearLabel->hide();
            TitleLabel2->move(TwipsToPixels(60), TitleLabel2->y());
        }
        TitleLabel2->setVisible(!large);
        SeparatorLine->setVisible(large);
        // The bottom bevel closes the panel above the strip.
        m_frameLines[2]->setY(large ? 1335 : 495);
        m_frameLines[3]->setY(large ? 1320 : 480);
        m_frameLines[4]->setY(large ? 1350 : 510);
        resizeTwips(std::max(widthTwips(), kApplyLeastWidth), large ? kAudioHeight : kCompactHeight);
        // The audio type's panel sits at the top left, also after the video layout parked it.
        FrameVideo->setGeometry(0, 0, width(), TwipsToPixels(kPanelHeight));
        LayoutStatusDisplay();
    } else {
        for (QLabel* l : m_captionLabels)
            l->hide();
        for (QLabel* l : {TitleLabel, AuthorLabel, AlbumLabel, TrackLabel, YearLabel, CategoryLabel})
            l->hide();
        ArrangeControls();
    }
    m_layoutBusy = false;
}

void AudioVideoPlayer::LayoutStatusDisplay()
{
    const double h = double(heightTwips());
    const double w = double(widthTwips());
    if (m_playerType == 1) {
        placeTwips(StatusDisplay, 0, h - kVideoLyricStripHeight, w, kVideoLyricStripHeight);
        SeparatorLine->setX2(w);
        Status->move(TwipsToPixels(60), TwipsToPixels(45));
        for (PanelLine* line : std::as_const(m_frameLines))
            line->hide();
    } else {
        // The audio strip is inset; the large layout's lyric row reaches the bottom.
        const double stripWidth = w - 135;
        if (m_showSmall) {
            placeTwips(StatusDisplay, 30, h - kVideoStripHeight, stripWidth, kAudioStripHeight);
        } else {
            placeTwips(StatusDisplay, 30, h - kLargeStripHeight, stripWidth, kLargeStripHeight);
            LyricLabel->move(TwipsToPixels(30), LyricLabel->y());
        }
        SeparatorLine->setX2(stripWidth);
        Status->move(TwipsToPixels(30), TwipsToPixels(30));
        // The frame follows the right edge: a double bevel, light on the top and left, grey on
        // the bottom and right.
        for (int i : {2, 3, 4, 5})
            m_frameLines[i]->setX2(w - 75);
        m_frameLines[6]->setX2(w - 90);
        m_frameLines[7]->setX(w - 75);
        m_frameLines[8]->setX(w - 90);
        m_frameLines[9]->setX(w - 105);
        for (int i = 0; i < m_frameLines.size(); ++i)
            m_frameLines[i]->setVisible(i != 3 && i != 9);
        for (QLabel* value : {TitleLabel, TitleLabel2, AuthorLabel, AlbumLabel, CategoryLabel}) {
            if (auto* elided = qobject_cast<ElidedLabel*>(value))
                elided->setRoomRight(TwipsToPixels(w - kPanelTextMargin));
        }
    }
    // The style row takes the place of the hidden year row.
    m_captionLabels[4]->move(m_captionLabels[4]->x(), m_captionLabels[3]->y());
    CategoryLabel->move(CategoryLabel->x(), YearLabel->y());
    cTimeLabel->move(TwipsToPixels(-3000), cTimeLabel->y());
    tTimeLabel->move(TwipsToPixels(-3000), tTimeLabel->y());
    TimeLabel->show();
    TimeLabel_Change();
    StatusDisplay->hide();
    StatusDisplay->show();
    StatusDisplay->raise();
}

void AudioVideoPlayer::ArrangeControls()
{
    if (m_playerType == 0)
        return;
    const bool wasBusy = m_layoutBusy;
    m_layoutBusy = true;
    if (m_playerType == 1) {
        if (widthTwips() < m_minimumWidth || heightTwips() < kLeastHeight)
            resizeTwips(std::max(widthTwips(), m_minimumWidth), std::max(heightTwips(), kLeastHeight));
    } else if (widthTwips() < kAudioLeastWidth) {
        resizeTwips(kAudioLeastWidth, heightTwips());
    }
    const double strip = twipsOf(StatusDisplay->height());
    if (!FrameVideo->isEnabled()) {
        if (m_playerType == 1 && m_movieSizer == 0)
            resizeTwips(m_minimumWidth, kLeastHeight);
        StatusDisplay->move(StatusDisplay->x(), TwipsToPixels(double(heightTwips()) - strip));
        LayoutStatusDisplay();
        FrameVideo->move(FrameVideo->x(), TwipsToPixels(double(heightTwips()) + 1000));
        m_layoutBusy = wasBusy;
        return;
    }
    bool changed = false;
    double panelW = twipsOf(FrameVideo->width());
    double panelH = twipsOf(FrameVideo->height());
    const double spaceH = double(heightTwips()) - strip;
    const double spaceW = double(widthTwips());
    if (m_movieSizer == 0) {
        const qint64 wantH = std::max(roundHalfEven(panelH + strip), kLeastHeight);
        const qint64 wantW = std::max(roundHalfEven(panelW), m_minimumWidth);
        if (wantH != heightTwips()) {
            resizeTwips(widthTwips(), wantH);
            changed = true;
        }
        if (m_playerType == 1 && wantW != widthTwips()) {
            resizeTwips(wantW, heightTwips());
            changed = true;
        }
    } else if (m_movieSizer == 1 && m_videoWidth > 0 && spaceW > 0) {
        const double aspect = double(m_videoHeight) / double(m_videoWidth);
        const double spaceAspect = spaceH / spaceW;
        if (aspect > spaceAspect) {
            panelH = spaceH;
            panelW = panelH / aspect;
        } else if (aspect < spaceAspect) {
            panelW = spaceW;
            panelH = panelW * aspect;
        } else {
            panelW = spaceW;
            panelH = spaceH;
        }
        FrameVideo->resize(TwipsToPixels(panelW), TwipsToPixels(panelH));
        changed = true;
    }
    const double h = double(heightTwips());
    const double w = double(widthTwips());
    double top = h > panelH + strip ? double(roundHalfEven((h - strip - panelH) / 2)) : 0;
    double left = w > panelW ? double(roundHalfEven((w - panelW) / 2)) : 0;
    FrameVideo->move(TwipsToPixels(left < 1 ? 0 : left), TwipsToPixels(top < 1 ? 0 : top));
    m_lastResult = VideoModule::MciPutWindow(FrameVideo, VideoModule::CurrentAlias, 0, 0, 0, 0);
    if (changed) {
        LayoutStatusDisplay();
        Refresh();
        Q_EMIT OnSelfResize(heightTwips(), widthTwips());
    }
    m_layoutBusy = wasBusy;
}

void AudioVideoPlayer::ShowTags(const QString& fileName)
{
    for (QLabel* l : {TitleLabel, AuthorLabel, AlbumLabel, TrackLabel, YearLabel, CategoryLabel})
        l->hide();
    for (QLabel* l : {TitleLabel, AuthorLabel, AlbumLabel, YearLabel, CategoryLabel})
        l->setText(kUnknown);
    TitleLabel->adjustSize();
    TrackLabel->clear();

    const QString extension = CommonRoutines::GetFileExtension(fileName);
    if (kMp3Extensions.contains(extension))
        ShowMp3Tags(fileName);
    else if (kMidiExtensions.contains(extension))
        ShowMidiInfo(fileName);
    else if (extension == QLatin1String("wma"))
        ShowWmaTags(fileName);
    else if (extension == QLatin1String("wav"))
        ShowWavTags(fileName);

    TitleLabel2->setText(CommonRoutines::GetFileTitle(fileName));
    TitleLabel2->adjustSize();
    // The large layout's rows come back; a host in the compact layout sets ShowSmall again.
    for (int i : {0, 1, 2, 4})
        m_captionLabels[i]->show();
    for (QLabel* l : {TitleLabel, AuthorLabel, AlbumLabel, TrackLabel, CategoryLabel})
        l->show();
}

void AudioVideoPlayer::ShowMp3Tags(const QString& fileName)
{
    if (!m_tagReader) {
        if (CreateMp3TagReader)
            m_tagReader = CreateMp3TagReader();
        if (!m_tagReader)
            m_tagReader = std::make_unique<NoMp3Tags>();
    }
    applyTagTexts(TagDisplay::ReadMp3(fileName, *m_tagReader));
}

void AudioVideoPlayer::ShowWmaTags(const QString& fileName)
{
    applyTagTexts(TagDisplay::ReadWma(fileName));
}

void AudioVideoPlayer::ShowMidiInfo(const QString& fileName)
{
    applyTagTexts(TagDisplay::ReadMidi(fileName));
}

void AudioVideoPlayer::ShowWavTags(const QString& fileName)
{
    applyTagTexts(TagDisplay::ReadWav(fileName));
}

void AudioVideoPlayer::applyTagTexts(const TagDisplay::PanelTexts& texts)
{
    const std::pair<QLabel*, const std::optional<QString>*> fields[]
        = {{TitleLabel, &texts.title}, {AuthorLabel, &texts.author}, {AlbumLabel, &texts.album},
            {YearLabel, &texts.year}, {TrackLabel, &texts.track}, {CategoryLabel, &texts.category}};
    for (const auto& [label, text] : fields) {
        if (text->has_value())
            label->setText(**text);
    }
    TitleLabel->adjustSize(); // the title label fits its text
}

void AudioVideoPlayer::LoadLyrics(const QString& lyricsFile)
{
    const PlayerText::LyricTable table = PlayerText::ReadLyricsFile(lyricsFile);
    // The entries read before a failure stay in the table, as the clock goes by them.
    m_lyricKeys = table.keys;
    m_lyricTexts = table.texts;
    m_lyricCount = int(table.keys.size());
    if (!table.complete || m_lyricCount == 0) {
        setLyricLine(kNoLyrics);
        return;
    }
    // The first one-second tick may come too late for a line at the very start.
    if (m_lyricKeys.first() == QLatin1String("00:00") || m_lyricKeys.first() == QLatin1String("00:01"))
        setLyricLine(m_lyricTexts.first());
}

void AudioVideoPlayer::setLyricLine(const QString& text)
{
    LyricLabel->setText(text);
    LyricLabel->adjustSize(); // the lyric label fits its text
}

void AudioVideoPlayer::setStatus(const QString& text)
{
    Status->setText(text);
}
