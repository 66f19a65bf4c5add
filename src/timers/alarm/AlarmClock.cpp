#include "AlarmClock.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTimeEdit>
#include <QTimer>

#include <algorithm>

#include "AlarmServices.h"
#include "AlarmSettings.h"
#include "controls/chrome/NewHeader.h"
#include "controls/chrome/TransCheck.h"
#include "controls/chrome/TransRadio.h"
#include "controls/chrome/Translucent.h"
#include "engine/MixerModule.h"
#include "library/CurrentPlaylist.h"
#include "library/DatabaseOperations.h"
#include "platform/clock/WallClockWatch.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/Units.h"
#include "services/CdDrives.h"
#include "services/CommonPaths.h"
#include "services/CommonRoutines.h"
#include "services/OrvalenModule.h"
#include "services/OutsideCommands.h"
#include "services/Settings.h"
#include "timers/sleep/SleepCountdown.h"
#include "uiservices/BoxWait.h"
#include "uiservices/ColorThemes.h"
#include "uiservices/CommonGeometry.h"
#include "uiservices/InkRule.h"
#include "uiservices/SystemMonitor.h"
#include "uiservices/WindowServices.h"
#include "widgets/BalloonHelp.h"
#include "widgets/ControlArray.h"
#include "widgets/KeyPreview.h"
#include "widgets/PushButton.h"
#include "widgets/TwipsGeometry.h"

namespace {

using controls::MoveTwips;
using platform::ui::PixelsToTwips;

QPointer<AlarmClock>& slot()
{
    static QPointer<AlarmClock> window;
    return window;
}

// The alarm time box as a time picker lets the user type the time: a click takes the whole field
// under the pointer (the hour, the minutes or AM/PM), so that the digits typed replace it, and
// the box moves on to the next field after two digits. A click that only placed the caret inside
// "08" would make every digit typed there an invalid time, and the box would refuse them all.
class TimePicker : public QTimeEdit {
public:
    TimePicker(QTime time, QWidget* parent)
        : QTimeEdit(time, parent)
    {
        lineEdit()->installEventFilter(this);
    }

protected:
    // A letter typed into the half-day field names its half at once ("P" makes PM), as in the
    // picker of the desktop; the toolkit would keep the lone letter and, as the box is left,
    // take the time back to its old half.
    void keyPressEvent(QKeyEvent* event) override
    {
        if (currentSection() == QDateTimeEdit::AmPmSection && event->text().size() == 1) {
            const QChar letter = event->text().front();
            const QTime t = time();
            for (const bool pm : {false, true}) {
                const QString half = pm ? locale().pmText() : locale().amText();
                if (half.startsWith(letter, Qt::CaseInsensitive)) {
                    setTime(QTime(t.hour() % 12 + (pm ? 12 : 0), t.minute(), t.second()));
                    setSelectedSection(QDateTimeEdit::AmPmSection);
                    return;
                }
            }
        }
        QTimeEdit::keyPressEvent(event);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Once the click has placed the caret, which names the field.
        if (watched == lineEdit() && event->type() == QEvent::MouseButtonRelease)
            QTimer::singleShot(0, this, [this] { setSelectedSection(currentSection()); });
        return QTimeEdit::eventFilter(watched, event);
    }
};

const QString kCaption = QStringLiteral(" Alarm Clock");
const QString kHeaderCaption = QStringLiteral("Alarm Clock");
const QString kMarqueeText = QStringLiteral("Orvalen alarm clock");
const QString kTurnOn = QStringLiteral("Turn &On");
const QString kTurnOff = QStringLiteral("Turn &Off");
const QString kTrayTurnOn = QStringLiteral("Turn On Alarm Clock");
const QString kTrayTurnOff = QStringLiteral("Turn Off Alarm Clock");
const QString kSoundResource = QStringLiteral(":/alarm/AlarmSound.wav");

// Qt separates the patterns of a filter with spaces.
const QString kAudioFilter = QStringLiteral("Audio Files (*.mp3 *.mpa *.wav *.wma *.asf *.midi *.mid *.rmi)");

// Virtual-key codes of the window's own keys.
constexpr int kKeyHome = 36;
constexpr int kKeyF2 = 113;

struct DayBox {
    const char* caption;
    int left;
    int top;
};
// Index 1 = Sunday .. 7 = Saturday, as the weekday numbers run.
constexpr std::array<DayBox, 8> kDayBoxes
    = {{{"", 0, 0}, {"Sunday", 2505, 2700}, {"Monday", 1470, 1935}, {"Tuesday", 2505, 1935}, {"Wednesday", 1470, 2190},
        {"Thursday", 1470, 2445}, {"Friday", 2505, 2445}, {"Saturday", 1470, 2700}}};
// DejaVu Sans is wider than the old sans serif: the right column reaches to the frame, and
// Wednesday, alone in its row, takes the room beside it.
int dayWidth(int day)
{
    const int left = kDayBoxes[size_t(day)].left;
    if (left > 2000)
        return 1245;
    return day == 4 ? 2200 : 1035;
}
constexpr int kOptionHeight = 255;
// How long the window waits for an audio-file ring's file to reach the player: 40 ticks of 50 ms.
constexpr int kHandOverTicks = 40;

struct OptionDef {
    const char* caption;
    int top;
    int width;
    const char* tip;
};
constexpr std::array<OptionDef, 4> kOptions = {{
    {"Alarm", 3300, 1500, "Click to set the alarm to play a standard alarm-clock sound"},
    {"Audio playlist", 3600, 1560, "Click to set the alarm to start playing from your audio playlist"},
    {"Compact disk (CD)", 3900, 2100, "Click to set the alarm to start playing from a music CD"},
    {"Audio file", 4200, 1150, "Click to set the alarm to play a selected audio file"},
}};
constexpr int kOptionLeft = 840;

// The on and off pictures of AlarmImage: a bell, golden and ringing while the alarm is on, grey
// while it is off.
QPixmap bellPicture(bool on)
{
    QPixmap picture(28, 28);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor body = on ? QColor(235, 180, 30) : QColor(150, 150, 150);
    const QColor edge = on ? QColor(130, 80, 0) : QColor(80, 80, 80);
    QPainterPath bell;
    bell.moveTo(5, 21);
    bell.cubicTo(8, 18, 7, 6, 14, 5);
    bell.cubicTo(21, 6, 20, 18, 23, 21);
    bell.closeSubpath();
    p.setPen(QPen(edge, 1.2));
    p.setBrush(body);
    p.drawPath(bell);
    p.drawEllipse(QPointF(14, 23), 2.2, 2.2);
    p.drawEllipse(QPointF(14, 4), 1.5, 1.5);
    if (on) {
        p.setPen(QPen(edge, 1.4));
        p.drawArc(QRectF(1, 6, 6, 10), 110 * 16, 140 * 16);
        p.drawArc(QRectF(21, 6, 6, 10), -70 * 16, 140 * 16);
    }
    return picture;
}

// A whole number from a setting; `fallback` when the text is none.
int settingNumber(const Settings::Setting& setting, int fallback)
{
    bool ok = false;
    const int value = Settings::Read(setting).trimmed().toInt(&ok);
    return ok ? value : fallback;
}

QLabel* makeLabel(QWidget* parent, const char* name, const QString& text, int left, int top, int width)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::PlainText);
    MoveTwips(label, left, top, width, 255);
    return label;
}

PushButton* makeButton(QWidget* parent, const char* name, const QString& caption, const QRect& twips)
{
    auto* button = new PushButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    MoveTwips(button, twips.x(), twips.y(), twips.width(), twips.height());
    return button;
}

// A picture box: a dark panel that clips the label on it.
QWidget* makePanel(QWidget* parent, const char* name, const QRect& twips)
{
    auto* panel = new QWidget(parent);
    panel->setObjectName(QLatin1String(name));
    panel->setAutoFillBackground(true);
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, QColor(20, 32, 20));
    palette.setColor(QPalette::WindowText, QColor(120, 255, 120));
    panel->setPalette(palette);
    MoveTwips(panel, twips.x(), twips.y(), twips.width(), twips.height());
    return panel;
}

} // namespace

AlarmServices& alarmServices()
{
    static AlarmServices services;
    return services;
}

QByteArray AlarmClock::AlarmSoundImage()
{
    QFile file(kSoundResource);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

AlarmClock* AlarmClock::Load()
{
    if (!slot()) {
        slot() = new AlarmClock;
        slot()->Form_Load();
    }
    return slot();
}

AlarmClock* AlarmClock::existing()
{
    return slot();
}

void AlarmClock::Unload()
{
    if (AlarmClock* window = slot())
        window->Form_QueryUnload();
}

void AlarmClock::ShowFromTray()
{
    if (CommonRoutines::ExitInProgress)
        return;
    AlarmClock* window = Load();
    if (!window)
        return;
    window->m_minimized = false;
    window->showNormal();
    window->raise();
    window->activateWindow();
    window->setDaysAndOptionsVisible();
}

AlarmClock::AlarmClock()
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("AlarmClock"));
    setWindowTitle(kCaption);
    setAttribute(Qt::WA_DeleteOnClose, false);
    // Its ring may come while any box is open: Snooze and Reset must answer under it.
    CommonRoutines::SetAnswersUnderBoxes(this);
    buildControls();
    // The program may end without unloading the window: the sound's threads stop first.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { m_sound.Stop(); });
}

AlarmClock::~AlarmClock()
{
    m_sound.Stop();
}

void AlarmClock::buildControls()
{
    MoveTwips(this, 0, 0, kClientWidth + CommonRoutines::SizeForm1BorderWidth,
        kDesignedClientHeight + CommonRoutines::SizeForm1CaptionHeight);

    m_header = new NewHeader(this);
    m_header->setObjectName(QStringLiteral("Header"));
    m_header->setCaption(kHeaderCaption);
    MoveTwips(m_header, 120, 120, 3510, NewHeader::kHeight);
    connect(m_header, &NewHeader::FormClose, this, &AlarmClock::Header_FormClose);
    connect(m_header, &NewHeader::FormMinimize, this, &AlarmClock::Header_FormMinimize);

    // The window's icon sits on the caption bar's icon square and opens the window menu.
    m_iconImage = new QLabel(this);
    m_iconImage->setObjectName(QStringLiteral("IconImage"));
    m_iconImage->setPixmap(QPixmap(QStringLiteral(":/icons/orvalen-16.png")));
    m_iconImage->setAlignment(Qt::AlignCenter);
    MoveTwips(m_iconImage, 135, 135, 240, 240);
    m_iconImage->installEventFilter(this);

    m_picture1 = makePanel(this, "Picture1", QRect(240, 600, 1140, 330));
    m_lblTime = new QLabel(m_picture1);
    m_lblTime->setObjectName(QStringLiteral("lblTime"));
    m_lblTime->setAlignment(Qt::AlignCenter);
    MoveTwips(m_lblTime, 0, 0, 1140, 330);
    m_picture2 = makePanel(this, "Picture2", QRect(1455, 600, 2070, 330));
    m_lblMessage = new QLabel(kMarqueeText, m_picture2);
    m_lblMessage->setObjectName(QStringLiteral("lblMessage"));
    m_lblMessage->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
    MoveTwips(m_lblMessage, 0, 0, 2640, 330);

    makeLabel(this, "Label4", QStringLiteral("Alarm set:"), 330, 1110, 1080);
    m_alarmButton = makeButton(this, "alarmButton", kTurnOn, QRect(1470, 1095, 930, 300));
    m_alarmImage = new QLabel(this);
    m_alarmImage->setObjectName(QStringLiteral("AlarmImage"));
    m_alarmImage->setAlignment(Qt::AlignCenter);
    m_alarmImage->setPixmap(bellPicture(false));
    MoveTwips(m_alarmImage, 2580, 1035, 450, 420);

    makeLabel(this, "Label6", QStringLiteral("Alarm time:"), 330, 1590, 1080);
    m_alarmTime = new TimePicker(QTime(8, 0), this);
    m_alarmTime->setObjectName(QStringLiteral("AlarmTime"));
    m_alarmTime->setDisplayFormat(QStringLiteral("hh:mm AP"));
    MoveTwips(m_alarmTime, 1470, 1575, 1140, 285);

    makeLabel(this, "Label7", QStringLiteral("Alarm days:"), 330, 1950, 1080);
    // Tab order: Monday .. Saturday, then Sunday.
    for (int day : {2, 3, 4, 5, 6, 7, 1}) {
        auto* box = new TransCheck(this);
        box->setObjectName(QStringLiteral("Days"));
        controls::SetArrayIndex(box, day);
        box->setCaption(QLatin1String(kDayBoxes[size_t(day)].caption));
        MoveTwips(box, kDayBoxes[size_t(day)].left, kDayBoxes[size_t(day)].top, dayWidth(day), kOptionHeight);
        connect(box, &TransCheck::Click, this, [this, day] { Days_Click(day); });
        m_days[size_t(day)] = box;
    }

    makeLabel(this, "Label5", QStringLiteral("Play:"), 330, 3300, 480);
    for (int i = 0; i < 4; ++i) {
        auto* option = new TransRadio(this);
        option->setObjectName(QStringLiteral("playOption"));
        controls::SetArrayIndex(option, i);
        option->setCaption(QLatin1String(kOptions[size_t(i)].caption));
        MoveTwips(option, kOptionLeft, kOptions[size_t(i)].top, kOptions[size_t(i)].width, kOptionHeight);
        // Small text on the window's fade: it must read at the figure small text needs.
        InkRule::SetLeastContrast(option, InkRule::kSmallText);
        connect(option, &TransRadio::Click, this, [this, i] { playOption_Click(i); });
        m_playOption[size_t(i)] = option;
        if (i == 1) {
            m_playlistButton = makeButton(this, "playlistButton", QStringLiteral("O&pen"), QRect(2460, 3585, 900, 285));
            m_playlistButton->setTabStop(false);
        }
    }
    m_fileButton = makeButton(this, "fileButton", QStringLiteral("..."), QRect(2040, 4200, 300, 255));
    m_fileButton->setTabStop(false);
    m_lblFileName = makeLabel(this, "lblFileName", QString(), 1110, 4470, 2295);

    m_snoozeButton
        = makeButton(this, "snoozeButton", QStringLiteral("Snooze"), QRect(210, kButtonsHiddenTop, 1965, 375));
    m_resetButton = makeButton(this, "resetButton", QStringLiteral("Reset"), QRect(2250, kButtonsHiddenTop, 1290, 375));
    setRingButtons(false);

    connect(m_alarmButton, &PushButton::Click, this, &AlarmClock::alarmButton_Click);
    connect(m_playlistButton, &PushButton::Click, this, &AlarmClock::playlistButton_Click);
    connect(m_fileButton, &PushButton::Click, this, &AlarmClock::fileButton_Click);
    connect(m_snoozeButton, &PushButton::Click, this, &AlarmClock::snoozeButton_Click);
    connect(m_resetButton, &PushButton::Click, this, &AlarmClock::resetButton_Click);
    for (PushButton* button : {m_alarmButton, m_playlistButton, m_fileButton, m_snoozeButton, m_resetButton})
        connect(
            button, &PushButton::KeyDown, this, [](int keyCode, int) { CommonRoutines::TabToNextControl(keyCode); });
    connect(m_alarmTime, &QTimeEdit::timeChanged, this, &AlarmClock::AlarmTime_Change);

    m_balloons = new BalloonHelp(this);

    const auto makeTimer = [this](int interval, bool singleShot, void (AlarmClock::*slotFn)()) {
        auto* timer = new QTimer(this);
        timer->setInterval(interval);
        timer->setSingleShot(singleShot);
        connect(timer, &QTimer::timeout, this, slotFn);
        return timer;
    };
    m_timer1 = makeTimer(1000, false, &AlarmClock::Timer1_Timer);
    m_timer2 = makeTimer(kMarqueeIntervalMs, false, &AlarmClock::Timer2_Timer);
    m_timer2->setTimerType(Qt::PreciseTimer);
    m_timer3 = makeTimer(1000, false, &AlarmClock::Timer3_Timer);
    // A long sleep must not end seconds late.
    m_timer3->setTimerType(Qt::PreciseTimer);
    m_timer4 = makeTimer(kAfterRingMs, true, &AlarmClock::Timer4_Timer);
    m_timer5 = makeTimer(kPlaylistCheckMs, false, &AlarmClock::Timer5_Timer);
    m_timer6 = makeTimer(1000, false, &AlarmClock::Timer6_Timer);
    m_timer7 = makeTimer(kHoverIntervalMs, false, &AlarmClock::Timer7_Timer);
    // The hidden check's long sleep is measured on the steady clock: a wall clock set past the
    // alarm's minute would leave it ringing that much late.
    connect(&platform::WallClockWatch::instance(), &platform::WallClockWatch::clockSet, this, &AlarmClock::ClockWasSet);

    // Key preview: the window sees the keys typed into its controls.
    installEventFilter(this);
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);
}

int AlarmClock::workAreaWidth() const
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? int(PixelsToTwips(screen->availableGeometry().width())) : 0;
}

int AlarmClock::workAreaHeight() const
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? int(PixelsToTwips(screen->availableGeometry().height())) : 0;
}

double AlarmClock::defaultTop() const
{
    return (workAreaHeight() - kRingingHeight) / 2.0 - 600;
}

double AlarmClock::defaultLeft() const
{
    return (workAreaWidth() - controls::WidthTwips(this)) / 2.0;
}

void AlarmClock::placeAtDefault()
{
    controls::SetTopTwips(this, defaultTop());
    controls::SetLeftTwips(this, defaultLeft());
}

void AlarmClock::storePlace()
{
    Settings::Write(Settings::AlarmClockTop, QString::number(qRound(controls::TopTwips(this))));
    Settings::Write(Settings::AlarmClockLeft, QString::number(qRound(controls::LeftTwips(this))));
}

void AlarmClock::setHeightTwips(int height)
{
    controls::SetHeightTwips(this, height);
}

void AlarmClock::Form_Load()
{
    // 1. Place.
    bool ok = false;
    double top = Settings::Read(Settings::AlarmClockTop, QString::number(defaultTop())).trimmed().toDouble(&ok);
    if (!ok)
        top = defaultTop();
    double left = Settings::Read(Settings::AlarmClockLeft, QString::number(defaultLeft())).trimmed().toDouble(&ok);
    if (!ok)
        left = defaultLeft();
    controls::SetTopTwips(this, top);
    controls::SetLeftTwips(this, left);

    // 2.
    m_firstActivation = true;
    OrvalenModule::ApplyFormColors(this);
    m_reminderShown = false;

    // 3.
    m_lblTime->setText(AlarmNow().time().toString(QStringLiteral("h:mm:ss AP")));
    m_lblMessage->setText(kMarqueeText);
    m_lblMessage->adjustSize();
    m_lblMessage->resize(m_lblMessage->width(), m_picture2->height());

    // 4. "HH:MM:SS"; a text that does not read as a time leaves the picker at its 08:00.
    {
        const QString t = Settings::Read(AlarmSettings::AlarmTime);
        bool hOk = false, mOk = false, sOk = false;
        const int h = t.left(2).toInt(&hOk);
        const int m = t.mid(3, 2).toInt(&mOk);
        const int s = t.right(2).toInt(&sOk);
        const QTime time(h, m, s);
        if (hOk && mOk && sOk && t.size() >= 5 && time.isValid()) {
            const QSignalBlocker block(m_alarmTime);
            m_alarmTime->setTime(time);
        }
    }
    m_schedule.setAlarmTime(m_alarmTime->time());

    // 5. Each "0" or "1" sets its box; a short text or another character leaves the box as it is.
    m_daysText = Settings::Read(AlarmSettings::AlarmDays);
    m_daysLoading = true;
    for (int i = 1; i <= 7 && i <= m_daysText.size(); ++i) {
        const QChar c = m_daysText.at(i - 1);
        if (c == QLatin1Char('0') || c == QLatin1Char('1'))
            m_days[size_t(i)]->setValue(c == QLatin1Char('1') ? 1 : 0);
    }
    m_daysLoading = false;

    // 6.
    const int option = settingNumber(AlarmSettings::AlarmPlayOption, 0);
    if (option >= 0 && option <= 3)
        m_playOption[size_t(option)]->setValue(true);
    ShowOptionButtons(option);

    // 7.
    m_alarmFilePath = Settings::Read(AlarmSettings::AlarmFile);
    if (!m_alarmFilePath.isEmpty() && QFileInfo(m_alarmFilePath).isFile()) {
        m_lblFileName->setText(
            QStringLiteral("(") + CommonRoutines::GetFileName(m_alarmFilePath) + QStringLiteral(")"));
        m_lblFileName->setToolTip(m_alarmFilePath);
    }

    // 8.
    OrvalenModule::TrimSystemMenu(m_header->SystemMenu());

    // 9. The schedule.
    SetNextAlarm();
    if (Settings::Read(Settings::AlarmStatus) != QLatin1String("Off")) {
        switchOnDisplay(true);
        if (CommonRoutines::CommandLine.isEmpty() && !m_reminderShown)
            showReminder();
    } else {
        m_timer3->stop();
    }

    // 10.
    if (CommonRoutines::ExitInProgress) {
        Form_QueryUnload();
        return;
    }
    if (CommonRoutines::TranslucentOther && CommonRoutines::LayeredWindowsSupported) {
        // The opposite of the pointer's state, so that the first tick applies the right one.
        m_cursorOver = CommonRoutines::IsCursorOutsideForm(this);
        if (isVisible())
            m_timer7->start();
    }
}

void AlarmClock::switchOnDisplay(bool on)
{
    m_alarmButton->setCaption(on ? kTurnOff : kTurnOn);
    m_alarmImage->setPixmap(bellPicture(on));
    if (on)
        startCheck();
    else
        m_timer3->stop();
}

void AlarmClock::showReminder()
{
    m_reminderShown = true;
    alarmServices().showVolumeMessage();
}

bool AlarmClock::alarmOn() const
{
    return m_alarmButton->Caption() != kTurnOn;
}

void AlarmClock::Form_Activate()
{
    CheckAlarmPlaylist();
    if (m_firstActivation) {
        setHeightTwips(CommonRoutines::SizeForm1CaptionHeight + kNormalHeight);
        m_firstActivation = false;
    }
    if (!m_minimized && m_colorsChanged) {
        OrvalenModule::ApplyFormColors(this);
        RefreshOptionControls();
        // The options window clears it; the colours were only brought up to date here.
        m_colorsChanged = true;
    }
    if (CommonRoutines::ShowPopupHelp != m_tipsShown) {
        if (CommonRoutines::ShowPopupHelp)
            SetControlTips();
        else
            m_balloons->ClearBalloons();
    }
    m_tipsShown = CommonRoutines::ShowPopupHelp;
    m_timer1->start();
    m_timer2->start();
    m_timer5->start();
    if (CommonRoutines::ExitInProgress)
        Form_QueryUnload();
}

void AlarmClock::SetTranslucency()
{
    // The switch can be turned off while the window is open (its hover watch keeps running and a
    // resize after a colour change comes here too): then the window stays opaque.
    if (m_cursorOver || !CommonRoutines::TranslucentOther)
        Translucent::RemoveTranslucency(this);
    else
        Translucent::MakeWindowTranslucent(this, quint8(CommonRoutines::TranslucentAlpha));
}

void AlarmClock::SetNextAlarm()
{
    m_timer3->stop();
    m_schedule.setAlarmTime(m_alarmTime->time());
    m_schedule.SetNextAlarm(AlarmNow());
    if (Settings::Read(Settings::AlarmStatus) != QLatin1String("Off"))
        startCheck();
}

void AlarmClock::startCheck()
{
    // The ring will want sound: GStreamer's start, minutes long on a new account on a busy
    // machine, is begun now so that it is done by then, and never holds the ring.
    platform::media::startGStreamerAhead();
    m_timer3->start();
    paceCheck();
}

void AlarmClock::paceCheck()
{
    // Every second while the window shows; hidden, a wake-up a second would be the program's
    // only activity in the tray, so the check sleeps until a second before the alarm is due.
    if (!m_timer3->isActive())
        return;
    qint64 seconds = 1;
    if (!isVisible()) {
        const qint64 left = m_schedule.NextAlarmSecsSinceEpoch() - AlarmNowSecsSinceEpoch();
        seconds = std::clamp<qint64>(left - 1, 1, kHiddenCheckLongestSeconds);
    }
    const int interval = SleepCountdown::ScaledInterval(int(seconds * 1000));
    if (m_timer3->interval() != interval)
        m_timer3->setInterval(interval);
}

void AlarmClock::ClockWasSet()
{
    if (m_timer3->isActive())
        m_timer3->start(0);
}

void AlarmClock::Timer3_Timer()
{
    if (m_unloading)
        return;
    if (CommonRoutines::ExitInProgress) {
        Form_QueryUnload();
        return;
    }
    if (!alarmOn()) {
        m_timer3->stop();
        return;
    }
    if (m_schedule.IsDue(AlarmNowSecsSinceEpoch())) {
        AlarmSchedule::Days days {};
        for (int i = 1; i <= 7; ++i)
            days[size_t(i)] = m_days[size_t(i)]->Value() == 1;
        m_schedule.setAlarmTime(m_alarmTime->time());
        const AlarmSchedule::Tick tick = m_schedule.Check(AlarmNow(), days);
        if (tick != AlarmSchedule::Tick::NotDue) {
            m_timer6->stop();
            if (tick == AlarmSchedule::Tick::Ring)
                Ring();
        }
    }
    // The tick yields by leaving the rest of its steps to the event loop, behind the events that
    // wait: a yield inside the tick would run them inside it, and a message box or a menu opened
    // by one of them then held this tick, and every later one, until it closed.
    QMetaObject::invokeMethod(this, &AlarmClock::afterCheck, Qt::QueuedConnection);
}

void AlarmClock::afterCheck()
{
    if (m_unloading)
        return;
    setDaysAndOptionsVisible();
    paceCheck();
}

void AlarmClock::setDaysAndOptionsVisible()
{
    // Runs every second: only a control that was hidden is touched, so an armed alarm costs a
    // wake-up and nothing more.
    for (int i = 1; i <= 7; ++i) {
        if (m_days[size_t(i)]->isHidden())
            m_days[size_t(i)]->setVisible(true);
    }
    for (TransRadio* option : m_playOption) {
        if (option->isHidden())
            option->setVisible(true);
    }
}

void AlarmClock::Ring()
{
    AlarmServices& svc = alarmServices();
    m_ringing = true;
    // The buttons answer only once the ring is complete.
    m_snoozeButton->setEnabled(false);
    m_resetButton->setEnabled(false);
    m_haveSavedContinuousPlay = false;
    m_handOverTicks = 0;

    // 1, 2. Sound on, at the alarm volume.
    if (MixerModule::GetMixerSwitch(MixerModule::MasterMute))
        MixerModule::SetMixerSwitch(MixerModule::MasterMute, false);
    const int volume = settingNumber(Settings::AlarmVolume, 100);
    for (int line : {MixerModule::MasterVolume, MixerModule::CdVolume, MixerModule::WaveVolume})
        MixerModule::SetMixerValue(line, volume);

    // 3, 4. Under a box or a window's yield the players are left alone (ringPlay).
    if (!OutsideCommands::Waiting()) {
        svc.unloadPlayCD();
        svc.unloadPlayListEditor();
        svc.unloadPlayAudio();
    }
    // Each yield of the ring leaves its next steps to the event loop, as the check's does: none
    // of them waits for a message box or a menu that an event in between opens.
    QMetaObject::invokeMethod(this, &AlarmClock::ringPlay, Qt::QueuedConnection);
}

void AlarmClock::ringPlay()
{
    if (m_unloading)
        return;
    // 5. The first selected option. A ring that comes while a box waits, or while a window
    // yields in its work, rings all the same, with the built-in sound: closing or starting a
    // player then would run in the middle of that work, under the code that waits.
    if (OutsideCommands::Waiting()) {
        PlayAlarmSound();
        QMetaObject::invokeMethod(this, &AlarmClock::ringShow, Qt::QueuedConnection);
        return;
    }
    int selected = -1;
    for (int i = 0; i < 4 && selected < 0; ++i) {
        if (m_playOption[size_t(i)]->Value())
            selected = i;
    }
    switch (selected) {
    case 0:
        PlayAlarmSound();
        break;
    case 1:
        CheckAlarmPlaylist();
        if (m_playOption[1]->Enabled())
            PlayAlarmPlaylist();
        else
            PlayAlarmSound();
        break;
    case 2:
        CommonRoutines::GetCdDrives();
        if (CommonRoutines::CdDriveCount != 0)
            PlayAlarmCD();
        else
            PlayAlarmSound();
        break;
    case 3:
        if (m_alarmFilePath.isEmpty() || !QFileInfo(m_alarmFilePath).isFile())
            PlayAlarmSound();
        else
            startAudioFile();
        break;
    default:
        break;
    }
    QMetaObject::invokeMethod(this, &AlarmClock::ringShow, Qt::QueuedConnection);
}

void AlarmClock::ringShow()
{
    if (m_unloading)
        return;
    // 7. The window, enlarged and in front.
    m_minimized = false;
    showNormal();
    show();
    setHeightTwips(CommonRoutines::SizeForm1CaptionHeight + kRingingHeight);
    CommonRoutines::SetTopMost(this, true);
    // In front and with the focus also over the window the user works in: kept on top only
    // for a moment, a window the window manager refused the focus falls back behind that one.
    // Each ring starts afresh, whatever the user did during the one before.
    CommonRoutines::EndFrontWatch(this);
    CommonRoutines::BringToFront(this);
    OrvalenModule::ApplyFormColors(this);
    m_timer4->start();

    // 8.
    m_snoozeButton->setCaption(QStringLiteral("Snooze"));
    setRingButtons(true);
    m_snoozeButton->setDefault(true);
    m_snoozeButton->SetFocus();
}

void AlarmClock::setRingButtons(bool shown)
{
    for (PushButton* button : {m_snoozeButton, m_resetButton}) {
        button->setEnabled(shown);
        button->setTabStop(shown);
        controls::SetTopTwips(button, shown ? kButtonsShownTop : kButtonsHiddenTop);
    }
    if (!shown)
        m_snoozeButton->setDefault(false);
}

void AlarmClock::PlayAlarmSound()
{
    m_soundImage = AlarmSoundImage();
    // Without a sound server the sound goes nowhere and the window still rings.
    m_sound.Play(m_soundImage);
}

void AlarmClock::PlayAlarmPlaylist()
{
    DbAccess::Reader reader = DatabaseOperations::DbConnection.read(
        QStringLiteral("SELECT PlaylistFile FROM PlaylistFiles WHERE PlaylistID = ?"),
        {QVariant::fromValue(OrvalenModule::CurrentPlaylistID)});
    const bool playable = reader.ok() && !reader.eof() && !reader.text(QStringLiteral("PlaylistFile")).isEmpty();
    if (!playable) {
        PlayAlarmSound();
        return;
    }
    AlarmServices& svc = alarmServices();
    svc.unloadPlayListEditor();
    svc.unloadPlayCD();
    svc.unloadPlayAudio();
    svc.playAudioPlaylist();
}

void AlarmClock::PlayAlarmCD()
{
    // The first CD drive that holds a first track; the drive list was just refreshed.
    QString found;
    for (qint16 i = 0; i < CommonRoutines::CdDriveCount && i < CommonRoutines::CdDriveList.size(); ++i) {
        const QString& drive = CommonRoutines::CdDriveList.at(i);
        if (CommonRoutines::CdTrackFileExists(CommonRoutines::CdTrackFilePath(drive, 1))) {
            found = drive;
            break;
        }
    }
    CommonRoutines::CommandLine.clear();
    CommonRoutines::CommandFileName.clear();
    CommonRoutines::CommandFolder.clear();
    if (found.isEmpty()) {
        PlayAlarmSound();
        return;
    }
    CommonRoutines::DriveItem = CommonRoutines::DriveObject::forPath(found);
    alarmServices().playCD();
}

void AlarmClock::startAudioFile()
{
    m_savedContinuousPlay = Settings::IsOn(Settings::Read(Settings::ContinuousPlayAudio));
    m_haveSavedContinuousPlay = true;
    CommonRoutines::CommandLine = m_alarmFilePath;
    CommonRoutines::CommandFileName = CommonRoutines::GetFileName(m_alarmFilePath);
    CommonRoutines::CommandFolder = CommonRoutines::GetFilePath(m_alarmFilePath);
    AlarmServices& svc = alarmServices();
    if (svc.startAudioFileContinuous)
        svc.startAudioFileContinuous();
    else
        Settings::Write(Settings::ContinuousPlayAudio, Settings::TrueFalseText(true));
    svc.testCommandLine();
}

void AlarmClock::restoreContinuousPlay()
{
    if (m_haveSavedContinuousPlay)
        Settings::Write(Settings::ContinuousPlayAudio, Settings::TrueFalseText(m_savedContinuousPlay));
}

void AlarmClock::CheckAlarmPlaylist()
{
    const qint64 id = OrvalenModule::GetSelectedAudioPlaylist();
    if (id == 0) {
        m_playOption[1]->setEnabled(false);
        return;
    }
    DbAccess::Reader reader = DatabaseOperations::DbConnection.read(
        QStringLiteral("SELECT PlaylistID FROM PlaylistFiles WHERE PlaylistID = ?"), {QVariant::fromValue(id)});
    // A failing read changes nothing.
    if (!reader.ok())
        return;
    m_playOption[1]->setEnabled(!reader.eof());
}

void AlarmClock::Timer4_Timer()
{
    // An audio-file ring's file opens in the audio player a moment after the ring, and the player
    // takes the focus: the ringing window waits for it and then takes the focus back, so that
    // Snooze, its default button, is what Return presses.
    const bool fileRing = m_haveSavedContinuousPlay;
    if (fileRing && !CommonRoutines::CommandLine.isEmpty() && ++m_handOverTicks < kHandOverTicks) {
        // A single shot: the next tick has to be asked for, or the window would stay above
        // every other after the ring.
        m_timer4->start();
        return;
    }
    leaveTheTop();
    // Out of the stay-on-top layer, the window manager may set the window back under the one
    // that had the focus when it gets to the change late, on a busy machine: it is brought to the
    // front again (after an audio-file ring, also over the player that took the focus), unless
    // the user has turned to another window since the ring.
    CommonRoutines::BringToFront(this);
    m_snoozeButton->SetFocus();
}

void AlarmClock::leaveTheTop()
{
    m_handOverTicks = 0;
    m_timer4->stop();
    RefreshOptionControls();
    CommonRoutines::SetTopMost(this, false);
}

void AlarmClock::endRingOnTop()
{
    // Answered before the ring's moment on top was over: the window leaves the top now, and the
    // bringing to the front that ends that moment is not done, as it would take the focus from
    // the boxes the answer gives back.
    if (m_timer4->isActive())
        leaveTheTop();
}

void AlarmClock::snoozeButton_Click()
{
    CommonRoutines::EndFrontWatch(this);
    endRingOnTop();
    m_sound.Stop();
    m_timer6->stop();
    const int minutes = settingNumber(Settings::AlarmSnoozeMinutes, 10);
    m_snoozeButton->setCaption(AlarmSchedule::SnoozeCaption(minutes, 0));
    m_timer6->start();
    m_schedule.Snooze(AlarmNow(), minutes);
    unloadPlayersAfterWaits();
    restoreContinuousPlay();
    // The ring stood over the boxes that wait for an answer: they come back within reach.
    CommonRoutines::BringWaitingBoxesForward(CommonRoutines::BoxesForward::Alone);
}

void AlarmClock::unloadPlayersAfterWaits()
{
    // The ring answers under a box, and the player that plays it may be what the box waits in:
    // the sound stops at once, the players close once the wait is over.
    OutsideCommands::Run([] {
        AlarmServices& svc = alarmServices();
        svc.unloadPlayCD();
        svc.unloadPlayAudio();
    });
}

void AlarmClock::Timer6_Timer()
{
    m_snoozeButton->setCaption(m_schedule.SnoozeCountdownCaption(AlarmNow()));
}

void AlarmClock::resetButton_Click()
{
    CommonRoutines::EndFrontWatch(this);
    endRingOnTop();
    m_sound.Stop();
    m_timer6->stop();
    m_ringing = false;
    m_schedule.setAlarmTime(m_alarmTime->time());
    m_schedule.SetNextAlarm(AlarmNow());
    unloadPlayersAfterWaits();
    setHeightTwips(CommonRoutines::SizeForm1CaptionHeight + kNormalHeight);
    setRingButtons(false);
    m_snoozeButton->setCaption(QStringLiteral("Snooze"));
    OrvalenModule::ApplyFormColors(this);
    RefreshOptionControls();
    m_alarmTime->setFocus();
    restoreContinuousPlay();
    CommonRoutines::BringWaitingBoxesForward(CommonRoutines::BoxesForward::Alone);
}

void AlarmClock::alarmButton_Click()
{
    AlarmServices& svc = alarmServices();
    if (!alarmOn()) {
        m_schedule.setAlarmTime(m_alarmTime->time());
        m_schedule.SetNextAlarm(AlarmNow());
        switchOnDisplay(true);
        if (!m_reminderShown)
            showReminder();
        svc.setTrayAlarmCaption(kTrayTurnOff);
        Settings::Write(Settings::AlarmStatus, QStringLiteral("On"));
    } else {
        m_timer3->stop();
        svc.unloadVolumeMessage();
        switchOnDisplay(false);
        svc.setTrayAlarmCaption(kTrayTurnOn);
        Settings::Write(Settings::AlarmStatus, QStringLiteral("Off"));
        if (m_resetButton->isEnabled())
            resetButton_Click();
    }
}

void AlarmClock::AlarmTime_Change()
{
    SetNextAlarm();
    Settings::Write(AlarmSettings::AlarmTime, m_alarmTime->time().toString(QStringLiteral("HH:mm:ss")));
}

void AlarmClock::Days_Click(int)
{
    if (m_daysLoading)
        return;
    m_daysText.clear();
    for (int i = 1; i <= 7; ++i)
        m_daysText += m_days[size_t(i)]->Value() == 1 ? QLatin1Char('1') : QLatin1Char('0');
    Settings::Write(AlarmSettings::AlarmDays, m_daysText);
}

void AlarmClock::ShowOptionButtons(int index)
{
    if (index < 0 || index > 3)
        return;
    m_playlistButton->setTabStop(index == 1);
    m_fileButton->setTabStop(index == 3);
}

void AlarmClock::playOption_Click(int index)
{
    ShowOptionButtons(index);
    if (index == 0 || index == 1 || index == 2)
        ClearAlarmFile();
    if (index == 1)
        m_playlistButton->SetFocus();
    else if (index == 3)
        m_fileButton->SetFocus();
    int first = 4;
    for (int i = 0; i < 4; ++i) {
        if (m_playOption[size_t(i)]->Value()) {
            first = i;
            break;
        }
    }
    Settings::Write(AlarmSettings::AlarmPlayOption, QString::number(first));
}

void AlarmClock::ClearAlarmFile()
{
    m_lblFileName->clear();
    m_lblFileName->setToolTip(QString());
    m_alarmFilePath.clear();
    Settings::Write(AlarmSettings::AlarmFile, QString());
}

void AlarmClock::playlistButton_Click()
{
    const int top = int(controls::TopTwips(m_playlistButton) + controls::TopTwips(this)
        + controls::HeightTwips(m_playlistButton) + CommonRoutines::SizeForm1CaptionHeight);
    const int rightEdge = int(
        controls::LeftTwips(this) + controls::LeftTwips(m_playlistButton) + controls::WidthTwips(m_playlistButton));
    alarmServices().showPlaylists(top, 1215, int(controls::WidthTwips(this)) - 360, rightEdge);
}

void AlarmClock::fileButton_Click()
{
    if (m_fileDialogFolder.isEmpty()) {
        m_fileDialogFolder
            = m_alarmFilePath.isEmpty() ? OrvalenModule::MyMusicFolder : CommonRoutines::GetFilePath(m_alarmFilePath);
    }
    QFileDialog dialog(this, QString(), m_fileDialogFolder, kAudioFilter);
    dialog.setObjectName(QStringLiteral("CommonDialog1"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // Our own dialog, the same on every desktop, and one the tests can drive.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    const QPointer<AlarmClock> self(this);
    bool accepted = false;
    {
        // The window's own modal wait: commands from outside act once it is answered.
        const OutsideCommands::Wait wait;
        accepted = dialog.exec() == QDialog::Accepted;
    }
    if (!self || !accepted || dialog.selectedFiles().isEmpty())
        return; // a cancelled dialog changes nothing
    const QString path = dialog.selectedFiles().constFirst();
    if (path.isEmpty())
        return;
    m_alarmFilePath = path;
    m_fileDialogFolder = CommonRoutines::GetFilePath(path);
    m_lblFileName->setText(QStringLiteral("(") + CommonRoutines::GetFileName(path) + QStringLiteral(")"));
    m_lblFileName->setToolTip(path);
    m_playOption[3]->setFocus();
    Settings::Write(AlarmSettings::AlarmFile, path);
}

void AlarmClock::IconImage_Click()
{
    AlarmServices& svc = alarmServices();
    if (svc.showMenuPopup)
        svc.showMenuPopup(this);
    else
        m_header->HeaderMenu()->popup(QCursor::pos());
}

void AlarmClock::SetControlTips()
{
    const auto add = [this](QWidget* control, const QString& title, const QString& text) {
        m_balloons->AddInfoBalloon(control, title, text);
    };
    add(m_alarmButton, QStringLiteral("Turn On/Off"), QStringLiteral("Click here to turn the alarm on or off"));
    add(m_alarmTime, QStringLiteral("Alarm Time"), QStringLiteral("Sets the alarm time"));
    for (int i = 1; i <= 7; ++i) {
        add(m_days[size_t(i)], QStringLiteral("Alarm Days"),
            QStringLiteral("Select the days you want the alarm to play"));
    }
    for (int i = 0; i < 4; ++i)
        add(m_playOption[size_t(i)], QStringLiteral("Alarm Play Option"), QLatin1String(kOptions[size_t(i)].tip));
    add(m_playlistButton, QStringLiteral("Open Playlist"),
        QStringLiteral("Click here to open/set your audio playlist"));
    add(m_fileButton, QStringLiteral("Audio File Selection"),
        QStringLiteral("Click here to find/select an audio file"));
    add(m_snoozeButton, QStringLiteral("Snooze"),
        QStringLiteral("Click here to stop your alarm.  The alarm will restart after\r\n"
                       "the number of 'snooze' minutes you select (see Options)."));
    add(m_resetButton, QStringLiteral("Reset"),
        QStringLiteral("Click here to stop your alarm.  The alarm\r\nwill restart on the next alarm day."));
}

void AlarmClock::RefreshOptionControls()
{
    for (int i = 1; i <= 7; ++i)
        m_days[size_t(i)]->Refresh();
    for (TransRadio* option : m_playOption)
        option->Refresh();
}

void AlarmClock::Timer1_Timer()
{
    m_lblTime->setText(AlarmNow().time().toString(QStringLiteral("h:mm:ss AP")));
}

void AlarmClock::Timer2_Timer()
{
    // The label moves in twips and is drawn at whole pixels.
    if (m_marqueeLeft < -controls::WidthTwips(m_lblMessage))
        m_marqueeLeft = controls::WidthTwips(m_picture2) - 1;
    m_marqueeLeft -= kMarqueeStepTwips;
    controls::SetLeftTwips(m_lblMessage, m_marqueeLeft);
}

void AlarmClock::Timer5_Timer()
{
    if (!m_minimized)
        CheckAlarmPlaylist();
}

void AlarmClock::Timer7_Timer()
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

void AlarmClock::Header_FormClose()
{
    Form_QueryUnload();
}

void AlarmClock::Header_FormMinimize()
{
    if (controls::TopTwips(this) > -controls::HeightTwips(this))
        Settings::Write(Settings::AlarmClockTop, QString::number(qRound(controls::TopTwips(this))));
    if (controls::LeftTwips(this) > -controls::WidthTwips(this))
        Settings::Write(Settings::AlarmClockLeft, QString::number(qRound(controls::LeftTwips(this))));
    hide();
    m_minimized = true;
    m_timer1->stop();
    m_timer2->stop();
}

bool AlarmClock::Form_QueryUnload()
{
    if (m_unloading)
        return true;
    AlarmServices& svc = alarmServices();
    const bool exiting = CommonRoutines::ExitInProgress;
    if (exiting) {
        // The steps below yield (the controls recapture their background): no tick and no second
        // close may run them again meanwhile, or the window would be deleted under them.
        m_unloading = true;
        for (QTimer* timer : {m_timer3, m_timer4, m_timer6, m_timer7})
            timer->stop();
    }
    m_timer1->stop();
    m_timer2->stop();
    m_timer5->stop();
    svc.unloadVolumeMessage();
    if (m_resetButton->isEnabled())
        resetButton_Click();
    if (!exiting) {
        if (!m_minimized)
            storePlace();
        svc.unloadPlaylists();
        hide();
        m_minimized = true;
        return false;
    }
    // Really unloading: the schedule ends with the window.
    m_sound.Stop();
    m_balloons->ClearBalloons();
    Translucent::RemoveTranslucency(this);
    if (slot() == this)
        slot() = nullptr;
    hide();
    deleteLater();
    return true;
}

void AlarmClock::Form_KeyUp(int keyCode, int shift)
{
    switch (keyCode) {
    case kKeyHome:
        placeAtDefault();
        storePlace();
        return;
    case kKeyF2:
        Header_FormMinimize();
        return;
    default:
        // Esc (through the window's own close), F1, F6, F7, F8 and Ctrl+F.
        OrvalenModule::HandleFormKeyDown(this, keyCode, shift, false, false);
        return;
    }
}

bool AlarmClock::event(QEvent* event)
{
    if (event->type() == QEvent::WindowActivate && !m_activatedSinceShow && isVisible()) {
        m_activatedSinceShow = true;
        Form_Activate();
    } else if (event->type() == QEvent::WindowDeactivate) {
        m_activatedSinceShow = false;
    }
    return QWidget::event(event);
}

void AlarmClock::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_minimized = false;
    // Without a window manager a shown window is never activated; its activation steps run now.
    if (!m_activatedSinceShow) {
        m_activatedSinceShow = true;
        Form_Activate();
    }
    if (CommonRoutines::TranslucentOther && CommonRoutines::LayeredWindowsSupported)
        m_timer7->start();
    paceCheck();
}

void AlarmClock::hideEvent(QHideEvent* event)
{
    // Nothing watches the pointer while the window is away, so an armed alarm costs one tick a
    // second and no more.
    m_timer7->stop();
    m_activatedSinceShow = false;
    QWidget::hideEvent(event);
    paceCheck();
}

void AlarmClock::closeEvent(QCloseEvent* event)
{
    if (Form_QueryUnload())
        event->accept();
    else
        event->ignore();
}

void AlarmClock::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (!m_minimized && m_colorsChanged) {
        if (CommonRoutines::LayeredWindowsSupported)
            SetTranslucency();
        RefreshOptionControls();
    }
}

bool AlarmClock::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_iconImage && event->type() == QEvent::MouseButtonRelease) {
        IconImage_Click();
        return true;
    }
    if (event->type() == QEvent::KeyRelease) {
        // The window handles each key once, before the control with the focus does.
        return KeyPreview::Preview(this, watched, event, [this](QKeyEvent& key) {
            if (!key.isAutoRepeat())
                Form_KeyUp(platform::ui::VirtualKeyCode(key), platform::ui::ShiftState(key.modifiers()));
            return false;
        });
    }
    return QWidget::eventFilter(watched, event);
}
