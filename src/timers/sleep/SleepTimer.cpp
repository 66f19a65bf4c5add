/*
 * Runs the sleep timer window: the user picks minutes, a music source and whether the computer
 * shuts down, and turning it on starts the countdown and the music. Four timers drive it, for the
 * clock, the scrolling message, the countdown and the hover check behind the translucency. The
 * countdown compares a stored end time with the clock and, in the last minute, hands over to
 * SleepExecute and unloads. Choices go to Settings as they are made. Unload does its work once,
 * and handlers that pump events check afterwards whether it has run.
 */
#include "SleepTimer.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTimer>

#include "SleepCountdown.h"
#include "SleepExecute.h"
#include "SleepServices.h"
#include "controls/chrome/NewHeader.h"
#include "controls/chrome/TransCheck.h"
#include "controls/chrome/TransRadio.h"
#include "controls/chrome/Translucent.h"
#include "controls/input/NumberBox.h"
#include "controls/input/UpDown.h"
#include "library/CurrentPlaylist.h"
#include "library/DatabaseOperations.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/Units.h"
#include "services/CdDrives.h"
#include "services/CommonRoutines.h"
#include "services/OrvalenModule.h"
#include "services/OutsideCommands.h"
#include "services/Settings.h"
#include "uiservices/ColorThemes.h"
#include "uiservices/CommonGeometry.h"
#include "uiservices/SystemMonitor.h"
#include "widgets/BalloonHelp.h"
#include "widgets/ControlArray.h"
#include "widgets/KeyPreview.h"
#include "widgets/PushButton.h"
#include "widgets/TwipsGeometry.h"

namespace {

// Virtual key codes, as Form_KeyUp receives them from VirtualKeyCode; Qt's own Qt::Key values are
// different numbers and would not match.
constexpr int kKeyHome = 36;
constexpr int kKeyUp = 38;
constexpr int kKeyDown = 40;
constexpr int kKeyF2 = 113;
// The default top sits this far above the centre of the work area.
constexpr double kTopAboveCentre = 600;
// The playlist chooser: its height limit, how much narrower than the window it stays, and how
// far its right edge reaches past the Open button's.
constexpr int kChooserMaxHeight = 990;
constexpr int kChooserNarrower = 360;
constexpr double kChooserRightOverhang = 60;

// Appended straight to the formatted number, hence the leading space.
const QString kMinutesRemaining = QStringLiteral(" minutes remaining");

// The one window, or null. QPointer clears itself when the widget is deleted, so a window
// destroyed without Unload leaves no dangling pointer here.
QPointer<SleepTimer>& slot()
{
    static QPointer<SleepTimer> window;
    return window;
}

double twips(int pixels)
{
    return platform::ui::PixelsToTwips(pixels);
}

QRectF workAreaTwips()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a primary screen a 1024 by 768 area stands in, so that centre() still has a size to
    // work with.
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    return {twips(area.x()), twips(area.y()), twips(area.width()), twips(area.height())};
}

// The clock's text: the locale's long time form without a time-zone name.
QString clockText(const QTime& time)
{
    QString format = QLocale().timeFormat(QLocale::LongFormat);
    // In a Qt time format "t" is the time zone: "h:mm:ss AP t" becomes "h:mm:ss AP " here, and the
    // trim below takes off the space left at the end.
    format.remove(QLatin1Char('t'));
    return QLocale().toString(time, format.trimmed());
}

QLabel* plainLabel(QWidget* parent, const char* name, const QString& text)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    // Plain text keeps Qt from reading markup into a caption that happens to look like HTML.
    label->setTextFormat(Qt::PlainText);
    return label;
}

// The state picture: a crescent moon, grey while off, golden with a "z" while on.
QPixmap statePicture(bool on, int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath moon;
    moon.addEllipse(QRectF(size * 0.08, size * 0.08, size * 0.84, size * 0.84));
    QPainterPath bite;
    // The second circle is cut out of the first and leaves the crescent. At size 100 the disc
    // spans 8 to 92 both ways and the bite 34 to 104 across and 0 to 70 down, so the moon opens to
    // the upper right and its thick part lies at the lower left.
    bite.addEllipse(QRectF(size * 0.34, size * 0.0, size * 0.7, size * 0.7));
    const QColor fill = on ? QColor(250, 205, 60) : QColor(170, 170, 175);
    p.setPen(QPen(fill.darker(160), 1));
    p.setBrush(fill);
    p.drawPath(moon.subtracted(bite));
    if (on) {
        QFont font = p.font();
        font.setBold(true);
        // A pixel size, not a point size, keeps the letter in proportion to the picture on any
        // screen: 12 pixels high in a picture of 36.
        font.setPixelSize(size / 3);
        p.setFont(font);
        p.setPen(QColor(40, 40, 120));
        p.drawText(QRectF(size * 0.55, size * 0.45, size * 0.45, size * 0.5), Qt::AlignCenter, QStringLiteral("z"));
    }
    return pixmap;
}

} // namespace

// Returns the open window or loads a new one without showing it. The pointer is stored before
// Form_Load runs, so code called during loading that asks for the window gets this one instead of
// building a second.
SleepTimer* SleepTimer::instance()
{
    if (!slot()) {
        slot() = new SleepTimer;
        slot()->Form_Load();
    }
    return slot();
}

SleepTimer* SleepTimer::existing()
{
    return slot();
}

// Only builds the controls and their connections. Saved settings, position and the running clock
// come from Form_Load, which instance() calls right after.
SleepTimer::SleepTimer()
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("SleepTimer"));
    setWindowTitle(kCaption);
    buildControls();
}

void SleepTimer::buildControls()
{
    using controls::MoveTwips;
    controls::SetGeometryNow(
        this, QRect(0, 0, platform::ui::TwipsToPixels(kWidth), platform::ui::TwipsToPixels(kHeight)));

    Header = new NewHeader(this);
    Header->setObjectName(QStringLiteral("Header"));
    Header->setCaption(kTitle);
    // 120 twips in from the edges, inside the drawn frame: at the very top the bar's round glyphs
    // would stand on the frame, above the bar.
    MoveTwips(Header, 120, 120, kWidth - 240, NewHeader::kHeight);
    connect(Header, &NewHeader::FormMinimize, this, &SleepTimer::Header_FormMinimize);
    connect(Header, &NewHeader::FormClose, this, &SleepTimer::Header_FormClose);

    // The window's icon sits on the caption bar's icon square and opens the window menu.
    IconImage = plainLabel(this, "IconImage", QString());
    IconImage->setPixmap(QPixmap(QStringLiteral(":/icons/orvalen-16.png")));
    IconImage->setAlignment(Qt::AlignCenter);
    MoveTwips(IconImage, 135, 135, 240, 240);

    SleepImage = plainLabel(this, "SleepImage", QString());
    MoveTwips(SleepImage, 300, 555, 540, 540);

    MoveTwips(plainLabel(this, "lblStart", QStringLiteral("Start timer:")), 1080, 630, 1500, 300);
    sleepButton = new PushButton(kTurnOn, this);
    sleepButton->setObjectName(QStringLiteral("sleepButton"));
    MoveTwips(sleepButton, 3300, 570, 1200, 375);

    MoveTwips(plainLabel(this, "lblMinutes", QStringLiteral("Sleep minutes:")), 1080, 1110, 1500, 300);
    SleepTime = new NumberBox(this);
    SleepTime->setObjectName(QStringLiteral("SleepTime"));
    SleepTime->setFormat(QStringLiteral("##0"));
    SleepTime->setPositiveOnly(true);
    SleepTime->setMinValue(SleepCountdown::kMinMinutes);
    SleepTime->setMaxValue(SleepCountdown::kMaxMinutes);
    SleepTime->setUseMaxMinValues(true);
    MoveTwips(SleepTime, 2340, 1080, 660, 315);
    UpDown1 = new UpDown(this);
    UpDown1->setObjectName(QStringLiteral("UpDown1"));
    // The arrows only raise their events: the window computes the steps from the box's value.
    UpDown1->setMin(0);
    UpDown1->setMax(2);
    UpDown1->setValue(1);
    MoveTwips(UpDown1, 3000, 1080, 240, 315);

    resetButton = new PushButton(QStringLiteral("&Reset"), this);
    resetButton->setObjectName(QStringLiteral("resetButton"));
    MoveTwips(resetButton, 3300, 1050, 1200, 375);

    MoveTwips(plainLabel(this, "lblPlay", QStringLiteral("Play:")), 1080, 1575, 600, 300);
    const QString optionCaptions[] = {QStringLiteral("Audio playlist"), QStringLiteral("Compact disk (CD)")};
    // The index counts from 1 because the same number is the control array index, the click
    // handler's argument and the value stored under SleepPlayOption.
    for (int index = 1; index <= 2; ++index) {
        auto* option = new TransRadio(this);
        option->setObjectName(QStringLiteral("playOption"));
        controls::SetArrayIndex(option, index);
        option->setCaption(optionCaptions[index - 1]);
        MoveTwips(option, 1680, index == 1 ? 1575 : 1950, index == 1 ? 1560 : 1860, 285);
        connect(option, &TransRadio::Click, this, [this, index] { playOption_Click(index); });
        playOption[size_t(index)] = option;
    }
    playlistButton = new PushButton(QStringLiteral("O&pen"), this);
    playlistButton->setObjectName(QStringLiteral("playlistButton"));
    playlistButton->setTabStop(false);
    MoveTwips(playlistButton, 3300, 1530, 1200, 375);

    Check1 = new TransCheck(this);
    Check1->setObjectName(QStringLiteral("Check1"));
    Check1->setCaption(QStringLiteral("Shutdown computer?"));
    MoveTwips(Check1, 1080, 2340, 2700, 285);

    Picture2 = new QFrame(this);
    Picture2->setObjectName(QStringLiteral("Picture2"));
    Picture2->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Picture2->setAutoFillBackground(true);
    QPalette boxPalette = Picture2->palette();
    boxPalette.setColor(QPalette::Window, QColor(16, 24, 48));
    boxPalette.setColor(QPalette::WindowText, QColor(255, 214, 90));
    Picture2->setPalette(boxPalette);
    MoveTwips(Picture2, 300, 2760, 4200, 345);
    lblMessage = plainLabel(Picture2, "lblMessage", QString());
    lblMessage->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The width starts at 0 because showMarqueeText sets it for each text. As a child of Picture2
    // the label is clipped by that box, so text scrolled past its edges disappears.
    MoveTwips(lblMessage, 0, 15, 0, 315);

    lblTime = plainLabel(this, "lblTime", QString());
    lblTime->setAlignment(Qt::AlignCenter);
    MoveTwips(lblTime, 300, 3180, 4200, 285);

    // The Open button follows the playlist option it belongs to. Its tab stop is on only while
    // that option is chosen; otherwise Tab goes from the first option to the second.
    setTabOrder(sleepButton, SleepTime);
    setTabOrder(SleepTime, resetButton);
    setTabOrder(resetButton, playOption[1]);
    setTabOrder(playOption[1], playlistButton);
    setTabOrder(playlistButton, playOption[2]);
    setTabOrder(playOption[2], Check1);

    connect(sleepButton, &PushButton::Click, this, &SleepTimer::sleepButton_Click);
    connect(resetButton, &PushButton::Click, this, &SleepTimer::resetButton_Click);
    connect(playlistButton, &PushButton::Click, this, &SleepTimer::playlistButton_Click);
    for (PushButton* button : {sleepButton, resetButton, playlistButton})
        connect(
            button, &PushButton::KeyDown, this, [](int keyCode, int) { CommonRoutines::TabToNextControl(keyCode); });
    connect(UpDown1, &UpDown::UpClick, this, &SleepTimer::UpDown1_UpClick);
    connect(UpDown1, &UpDown::DownClick, this, &SleepTimer::UpDown1_DownClick);
    connect(SleepTime, &NumberBoxCore::Change, this, &SleepTimer::SleepTime_Change);
    // The up and down keys in the box take the same steps as the arrows beside it.
    connect(SleepTime, &NumberBoxCore::KeyDown, this, [this](int& keyCode, int&) {
        if (keyCode == kKeyUp)
            UpDown1_UpClick();
        else if (keyCode == kKeyDown)
            UpDown1_DownClick();
    });
    connect(Check1, &TransCheck::Click, this, &SleepTimer::Check1_Click);

    // All four timers are created stopped. Form_Load starts the clock and the marquee, and Timer7
    // when translucency applies; Timer3 runs only while the sleep timer is on, and other methods
    // rely on its active state to tell that.
    Timer1 = new QTimer(this);
    Timer1->setInterval(kClockMs);
    connect(Timer1, &QTimer::timeout, this, &SleepTimer::Timer1_Timer);
    Timer2 = new QTimer(this);
    Timer2->setInterval(kMarqueeMs);
    connect(Timer2, &QTimer::timeout, this, &SleepTimer::Timer2_Timer);
    Timer3 = new QTimer(this);
    Timer3->setInterval(SleepCountdown::ScaledInterval(kCountdownMs));
    connect(Timer3, &QTimer::timeout, this, [this] { Timer3_Timer(); });
    Timer7 = new QTimer(this);
    Timer7->setInterval(kHoverMs);
    connect(Timer7, &QTimer::timeout, this, &SleepTimer::Timer7_Timer);

    m_balloons = new BalloonHelp(this);
    // Key preview: the window sees the keys typed into its controls, and its own.
    installEventFilter(this);
    // This must follow the creation of the controls: findChildren covers what exists now, at every
    // depth, and a control added later would need its own filter for the window to see its keys.
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);
}

// Fills the built window from Settings and starts its timers. It expects the connections from
// buildControls to be in place and runs once per window.
void SleepTimer::Form_Load()
{
    // Opening the window in the last minute cancels the end without its end actions.
    if (SleepExecute* execute = SleepExecute::existing())
        execute->Unload();
    // Centring first supplies the defaults for both reads below: a position that was never saved,
    // or does not parse as a number, leaves that axis centred. Nothing is saved, so the default
    // stays a default.
    centre(false);
    const QString top = Settings::Read(Settings::SleepTimerTop, QString::number(controls::TopTwips(this)));
    const QString left = Settings::Read(Settings::SleepTimerLeft, QString::number(controls::LeftTwips(this)));
    bool topOk = false;
    bool leftOk = false;
    const double topValue = top.toDouble(&topOk);
    const double leftValue = left.toDouble(&leftOk);
    if (topOk)
        controls::SetTopTwips(this, topValue);
    if (leftOk)
        controls::SetLeftTwips(this, leftValue);
    OrvalenModule::ApplyFormColors(this);

    m_executePending = false;
    lblTime->setText(clockText(SleepCountdown::Now().time()));
    ShowSleepTitle();
    showStatePicture(false);

    SleepTime->setValue(Settings::Read(Settings::SleepMinutes));
    Check1->setValue(Settings::Read(Settings::SleepWindowsShutdown).trimmed().toInt());
    // Text that is not a number turns into 0, and like any value other than 1 or 2 it selects
    // neither option.
    const int option = Settings::Read(Settings::SleepPlayOption).trimmed().toInt();
    if (option == 1 || option == 2)
        playOption[size_t(option)]->setValue(true);
    playlistButton->setTabStop(option == 1);

    // Gives Unload a value to put back even if the timer is never turned on. StartSleepMusic reads
    // the mute again, since it may change before then.
    OrvalenModule::SavedMasterMute = sleepServices().getMasterMute();

    if (CommonRoutines::TranslucentOther && CommonRoutines::LayeredWindowsSupported) {
        // The opposite of the truth, so that the first hover tick applies the state.
        m_cursorOver = CommonRoutines::IsCursorOutsideForm(this);
        Timer7->start();
    }
    if (QMenu* systemMenu = Header->SystemMenu())
        OrvalenModule::TrimSystemMenu(systemMenu);
    Timer1->start();
    Timer2->start();
}

// The button's caption is the on/off state itself, so changing it switches what Timer3_Timer and
// the reset button do.
bool SleepTimer::IsOn() const
{
    return sleepButton->Caption() == kTurnOff;
}

// Runs each time the window becomes active, which is when changes made in other windows are picked
// up: the selected playlist's contents, the colours and the pop-up help setting.
void SleepTimer::Form_Activate()
{
    if (m_unloaded)
        return;
    CheckSleepPlaylist();
    if (!m_minimised && m_colorsChanged)
        OrvalenModule::ApplyFormColors(this);
    // Marks the window as open, not the countdown as running: it is set here whether the timer is
    // on or off, and cleared by Unload.
    OrvalenModule::SleepTimerRunning = true;
    Header->setFormHandle(this);
    // The balloons are rebuilt only when the setting differs from what was last applied, not on
    // each activation.
    if (CommonRoutines::ShowPopupHelp != m_tipsShown) {
        SetControlTips(CommonRoutines::ShowPopupHelp);
        m_tipsShown = CommonRoutines::ShowPopupHelp;
    }
}

// Clears before adding, so a repeated call does not attach second balloons. With false it stops
// after the clearing, which is how the tips are turned off.
void SleepTimer::SetControlTips(bool on)
{
    m_balloons->ClearBalloons();
    if (!on)
        return;
    const auto add = [this](QWidget* control, const QString& title, const QString& text) {
        m_balloons->AddInfoBalloon(control, title, text);
    };
    const QString minutesTitle = QStringLiteral("Sleep Minutes");
    const QString minutesText = QStringLiteral("Sets the sleep timer minutes");
    const QString optionTitle = QStringLiteral("Sleep Timer Play Option");
    add(sleepButton, QStringLiteral("Turn On/Off"), QStringLiteral("Click here to turn the sleep timer on or off"));
    add(SleepTime, minutesTitle, minutesText);
    add(UpDown1, minutesTitle, minutesText);
    add(playOption[1], optionTitle, QStringLiteral("Click to set the sleep timer to play from your audio playlist"));
    add(playOption[2], optionTitle, QStringLiteral("Click to set the sleep timer to play from a music CD"));
    add(playlistButton, QStringLiteral("Open Playlist"), QStringLiteral("Click here to open/set your audio playlist"));
    add(resetButton, QStringLiteral("Reset"),
        QStringLiteral(
            "Click here to reset your sleep timer\r\nto the number of minutes entered\r\nin 'Sleep minutes'"));
    add(Check1, QStringLiteral("Shutdown Computer?"),
        QStringLiteral("Select this option to shutdown your computer after the sleep timer has expired"));
}

void SleepTimer::SetTranslucency()
{
    // The switch can be turned off while the window is open (its hover watch keeps running and a
    // resize after a colour change comes here too): then the window stays opaque.
    if (m_cursorOver || !CommonRoutines::TranslucentOther)
        Translucent::RemoveTranslucency(this);
    else
        Translucent::MakeWindowTranslucent(this, quint8(CommonRoutines::TranslucentAlpha));
}

void SleepTimer::showStatePicture(bool on)
{
    SleepImage->setPixmap(statePicture(on, SleepImage->width()));
}

// Toggles the sleep timer. Turning on fixes the end time, does one countdown check at once, then
// starts Timer3 and the music. Turning off stops the countdown and restores the idle texts, but
// leaves any music playing.
void SleepTimer::sleepButton_Click()
{
    if (m_unloaded)
        return;
    // Hiding the box, starting the music and DoEvents can all run other handlers, which may unload
    // or delete this window. The guard is tested before members are touched again; m_unloaded
    // covers a window that is closed but not yet deleted.
    QPointer<SleepTimer> self(this);
    SleepServices& svc = sleepServices();
    // Hiding the box ends any typing in it: its focus exit clamps the value before it is read.
    SleepTime->hide();
    if (!self)
        return;
    if (!IsOn()) {
        svc.setStartStopCaption(kTrayTurnOff);
        // The caption has to change before the Timer3_Timer call below, which asks IsOn() before
        // it writes the remaining minutes into the window title.
        sleepButton->setCaption(kTurnOff);
        showStatePicture(true);
        SetSleepEnd();
        ShowSleepMessage();
        // A tick that hands over unloads the window: the toggle ends there and the end
        // countdown runs on.
        if (!Timer3_Timer())
            return;
        Timer3->start();
        StartSleepMusic();
        if (!self || m_unloaded)
            return;
    } else {
        Timer3->stop();
        svc.setStartStopCaption(kTrayTurnOn);
        sleepButton->setCaption(kTurnOn);
        showStatePicture(false);
        ShowSleepTitle();
        setWindowTitle(kCaption);
    }
    OutsideCommands::DoEvents();
    if (!self || m_unloaded)
        return;
    // The box comes back in both states, so the minutes can be edited during a countdown; a new
    // value counts from the next reset or start.
    SleepTime->show();
}

// Starts the countdown again from the minutes now in the box; the music is not touched. While the
// timer is off there is nothing to reset, and the focus moves to the start button instead.
void SleepTimer::resetButton_Click()
{
    if (!IsOn()) {
        sleepButton->setFocus();
        return;
    }
    // Stopping and starting gives the next tick a full interval after the new end time is set.
    Timer3->stop();
    SetSleepEnd();
    ShowSleepMessage();
    Timer3->start();
}

// Stores a point in time, not a number of ticks. Each tick measures the distance to it from the
// clock, so late or missed ticks do not lengthen the sleep period.
void SleepTimer::SetSleepEnd()
{
    m_sleepEnd = SleepCountdown::SleepEnd(SleepCountdown::Now(), SleepTime->Value());
}

// Updates only the scrolling text. Unlike Timer3_Timer it neither changes the title nor hands
// over, however little time is left.
void SleepTimer::ShowSleepMessage()
{
    const qint64 left = SleepCountdown::MinutesLeft(m_sleepEnd, SleepCountdown::Now());
    showMarqueeText(SleepCountdown::FormatMinutes(left) + kMinutesRemaining);
}

void SleepTimer::ShowSleepTitle()
{
    showMarqueeText(kIdleMessage);
}

// The width is measured in the label's own font and kept in m_messageWidth, because the label must
// be wide enough for the text and Timer2_Timer needs the same width to know when it has scrolled
// out. The position is not reset, so a new minute count appears without a jump in the scrolling.
void SleepTimer::showMarqueeText(const QString& text)
{
    m_messageWidth = twips(lblMessage->fontMetrics().horizontalAdvance(text));
    controls::SetWidthTwips(lblMessage, m_messageWidth);
    lblMessage->setText(text);
}

// One countdown check, run by Timer3, by turning on and by Form_Resize. Returns false when the
// window is unloaded or has just handed over, and the caller must then not carry on as if the
// timer were running.
bool SleepTimer::Timer3_Timer()
{
    if (m_unloaded)
        return false;
    const qint64 left = SleepCountdown::MinutesLeft(m_sleepEnd, SleepCountdown::Now());
    // The last minute belongs to the end countdown. With 2 minutes left the texts are updated and
    // the result is true; with 1, or with an end time already passed, the handover happens.
    if (left <= 1) {
        StartSleepExecute();
        return false;
    }
    if (IsOn()) {
        const QString minutes = SleepCountdown::FormatMinutes(left);
        showMarqueeText(minutes + kMinutesRemaining);
        setWindowTitle(QStringLiteral("Sleep in ") + minutes + QStringLiteral(" minutes"));
    }
    return true;
}

// Hands the last minute to SleepExecute. The check box is read here and not when the timer is
// turned on, so it can be changed up to this moment. Unload comes last, when the end countdown is
// already running and visible.
void SleepTimer::StartSleepExecute()
{
    // Tells Unload to leave the master mute alone: the end countdown puts SavedMasterMute back
    // after it has closed the players. Restoring it now could silence the music a minute early.
    m_executePending = true;
    SleepExecute* execute = SleepExecute::instance();
    // The compact layout hides the shut-down line, and that line's visibility is what decides at
    // the end whether a power-off is requested. This is therefore more than a matter of looks and
    // must come before the countdown runs out.
    if (Check1->Value() <= 0)
        execute->setCompactLayout();
    execute->Timer1->start();
    execute->show();
    Unload();
}

// Steps from the number in the box, with the box's own maximum as the limit. The focus passes over
// the arrows and ends in the box, so typing can continue there after a step.
void SleepTimer::UpDown1_UpClick()
{
    SleepTime->setValue(SleepCountdown::StepUp(SleepTime->Value(), int(SleepTime->MaxValue())));
    UpDown1->setFocus();
    SleepTime->setFocus();
}

void SleepTimer::UpDown1_DownClick()
{
    SleepTime->setValue(SleepCountdown::StepDown(SleepTime->Value(), int(SleepTime->MinValue())));
    UpDown1->setFocus();
    SleepTime->setFocus();
}

// Saved on each change, so Unload has no minutes to store. A running countdown keeps its end time.
void SleepTimer::SleepTime_Change()
{
    Settings::Write(Settings::SleepMinutes, QString::number(SleepTime->Value()));
}

// Remembers the mute and lifts it if it is on, so that the music can be heard. The remembered
// value is shared through OrvalenModule: Unload or the end countdown puts it back. With neither
// option chosen nothing is played.
void SleepTimer::StartSleepMusic()
{
    SleepServices& svc = sleepServices();
    OrvalenModule::SavedMasterMute = svc.getMasterMute();
    if (OrvalenModule::SavedMasterMute)
        svc.setMasterMute(false);
    if (playOption[1]->Value())
        PlaySleepPlaylist();
    else if (playOption[2]->Value())
        PlaySleepCD();
}

// Chooses the playlist, checks that it has a file and asks the tray's audio entry to open it. An
// audio player that is showing a single file is left as it is.
void SleepTimer::PlaySleepPlaylist()
{
    SleepServices& svc = sleepServices();
    if (OrvalenModule::AudioPlayerActive && svc.audioPlayerShowsSingleFile())
        return;
    // Playlist 1 is the fallback. The selected one replaces it only if it is found among the audio
    // playlists with a name: with 7 selected the result is 7, but if 7 has since been deleted it
    // stays 1.
    OrvalenModule::CurrentPlaylistID = 1;
    const qint64 selected = OrvalenModule::GetSelectedAudioPlaylist();
    DbAccess::Connection& db = DatabaseOperations::DbConnection;
    {
        DbAccess::Rows rows = db.rows(QStringLiteral(
            "SELECT PlaylistID, PlaylistName FROM PlaylistHeader WHERE PlaylistType = 'A' ORDER BY PlaylistName"));
        while (rows.next()) {
            if (!rows.text(1).isEmpty() && rows.int64(0) == selected)
                OrvalenModule::CurrentPlaylistID = selected;
        }
    }
    // The first row decides: no row, or one with an empty file name, leads to the message instead
    // of the player. The inner block ends the query before the player opens or the message box
    // waits.
    bool playable = false;
    {
        DbAccess::Rows rows = db.rows(QStringLiteral("SELECT PlaylistFile FROM PlaylistFiles WHERE PlaylistID = ?"),
            {OrvalenModule::CurrentPlaylistID});
        playable = rows.next() && !rows.text(0).isEmpty();
    }
    if (playable)
        svc.openAudioPlaylist();
    else
        showSleepMessage(QStringLiteral("No playlists are available"));
}

// Takes the first CD drive that is ready and has a first track, then loads the CD player on it. A
// CD player that is already active keeps playing.
void SleepTimer::PlaySleepCD()
{
    SleepServices& svc = sleepServices();
    if (CommonRoutines::CdPlayerActive)
        return;
    // Two flags because the message depends on the reason: with one empty CD drive found is true
    // and taken false, giving "not ready"; with no CD drive both are false. If the first of two
    // drives is empty and the second holds an audio disc, the loop goes on and takes the second.
    bool found = false;
    bool taken = false;
    for (const QString& drive : svc.cdDrives()) {
        // DriveItem is shared with the CD player, which reads its disc from there. The break below
        // therefore matters beyond saving time: going on would overwrite the chosen drive with a
        // later one.
        CommonRoutines::DriveItem = CommonRoutines::DriveObject::forPath(drive);
        if (CommonRoutines::DriveItem.DriveType != CommonRoutines::kDriveTypeCdRom)
            continue;
        found = true;
        if (!CommonRoutines::DriveItem.IsReady())
            continue;
        CommonRoutines::CommandLine = CommonRoutines::CdTrackFilePath(drive, 1);
        if (CommonRoutines::CdTrackFileExists(CommonRoutines::CommandLine)) {
            taken = true;
            break;
        }
    }
    if (!taken) {
        // A track path left behind by a drive that was not taken would make the next start of
        // the CD player try that drive again.
        CommonRoutines::CommandLine.clear();
        showSleepMessage(
            found ? QStringLiteral("The CD drive is not ready") : QStringLiteral("No CD drives are available"));
        return;
    }
    svc.unloadAudioPlayer();
    // The path served only for the track test. Left in place it would count as a pending command,
    // and the CD player would not go by DriveItem.
    CommonRoutines::CommandLine.clear();
    svc.loadCdPlayer(false);
}

// Stores the chosen source and, during a countdown, switches the music to it at once. While the
// timer is off the choice only waits for the next start.
void SleepTimer::playOption_Click(int index)
{
    if (m_unloaded)
        return;
    QPointer<SleepTimer> self(this);
    playlistButton->setTabStop(index == 1);
    if (index == 1)
        playlistButton->setFocus();
    Settings::Write(Settings::SleepPlayOption, QString::number(index));
    if (!Timer3->isActive())
        return;
    SleepServices& svc = sleepServices();
    // Both players go, whichever was playing. PlaySleepCD returns without doing anything while the
    // CD player is active, and DoEvents gives pending closing work a chance to finish first.
    svc.unloadAudioPlayer();
    svc.unloadCdPlayer();
    OutsideCommands::DoEvents();
    if (!self || m_unloaded)
        return;
    if (index == 1)
        PlaySleepPlaylist();
    else
        PlaySleepCD();
}

void SleepTimer::Check1_Click()
{
    Settings::Write(Settings::SleepWindowsShutdown, QString::number(Check1->Value()));
}

// Places the chooser under the button in screen twips. With the button at 3300 and 1200 wide, the
// right edge lies 3300 + 1200 + 60 = 4560 from the window's left; the top is the button's lower
// edge, 1530 + 375 = 1905 below the window's top, plus the caption height.
void SleepTimer::playlistButton_Click()
{
    const double top = controls::TopTwips(this) + controls::TopTwips(playlistButton)
        + controls::HeightTwips(playlistButton) + CommonRoutines::SizeForm1CaptionHeight;
    const double rightEdge = controls::LeftTwips(this) + controls::LeftTwips(playlistButton)
        + controls::WidthTwips(playlistButton) + kChooserRightOverhang;
    sleepServices().showPlaylistChooser(
        top, rightEdge, kChooserMaxHeight, int(controls::WidthTwips(this)) - kChooserNarrower);
}

// Offers the playlist option only when the selected playlist has at least one file entry. A
// selection of 0 means no playlist and needs no query.
void SleepTimer::CheckSleepPlaylist()
{
    const qint64 selected = OrvalenModule::GetSelectedAudioPlaylist();
    bool hasRows = false;
    if (selected != 0) {
        DbAccess::Rows rows = DatabaseOperations::DbConnection.rows(
            QStringLiteral("SELECT PlaylistID FROM PlaylistFiles WHERE PlaylistID = ?"), {selected});
        hasRows = rows.next();
    }
    playOption[1]->setEnabled(hasRows);
}

void SleepTimer::Timer1_Timer()
{
    lblTime->setText(clockText(SleepCountdown::Now().time()));
}

void SleepTimer::Timer2_Timer()
{
    // The position is kept in twips and turned into pixels only for the move, so rounding to whole
    // pixels does not add up from step to step.
    m_messageLeft = SleepCountdown::MarqueeNext(m_messageLeft, m_messageWidth, controls::WidthTwips(Picture2));
    lblMessage->move(platform::ui::TwipsToPixels(m_messageLeft), lblMessage->y());
}

// Acts only when the pointer has crossed the window's edge since the last tick. Form_Load stores
// the opposite state: with the pointer outside, m_cursorOver starts true, so the first tick takes
// the first branch and makes the window translucent; with it inside, the second branch makes it
// opaque.
void SleepTimer::Timer7_Timer()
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

// Runs at the first showing and whenever the window is minimised or restored. Minimising stops the
// clock and the marquee, which nobody can see, while Timer3 keeps counting.
void SleepTimer::Form_Resize()
{
    if (m_unloaded)
        return;
    if (!m_minimised) {
        if (m_colorsChanged) {
            if (CommonRoutines::LayeredWindowsSupported)
                SetTranslucency();
            OrvalenModule::ApplyFormColors(this);
        }
        // The clock stood still while minimised, so it is set at once instead of showing the old
        // time until the next tick.
        lblTime->setText(clockText(SleepCountdown::Now().time()));
        Timer1->start();
        Timer2->start();
        Check1->Refresh();
        playOption[1]->Refresh();
        playOption[2]->Refresh();
    } else {
        Timer1->stop();
        Timer2->stop();
    }
    // Brings the title up to date, which is the part still visible when minimised. This check can
    // also hand over and unload the window, so it stays the last step.
    if (Timer3->isActive())
        Timer3_Timer();
    else
        setWindowTitle(kCaption);
}

// Skips a coordinate that puts the window wholly beyond the top or left edge, so that it does not
// reopen out of sight. For a width of 4800, a left of -4800 is not saved but -4785 is. Each axis
// is judged alone, and a skipped one keeps its earlier setting.
void SleepTimer::savePosition()
{
    const double top = controls::TopTwips(this);
    const double left = controls::LeftTwips(this);
    if (top > -controls::HeightTwips(this))
        Settings::Write(Settings::SleepTimerTop, QString::number(float(top)));
    if (left > -controls::WidthTwips(this))
        Settings::Write(Settings::SleepTimerLeft, QString::number(float(left)));
}

// Works in twips. On a work area 15600 high, a window 3600 high gets a top of (15600 - 3600) / 2 -
// 600 = 5400. Form_Load passes false to get a default only; the Home key passes true to replace
// the saved position.
void SleepTimer::centre(bool save)
{
    const QRectF area = workAreaTwips();
    const double top = (area.height() - controls::HeightTwips(this)) / 2 - kTopAboveCentre;
    const double left = (area.width() - controls::WidthTwips(this)) / 2;
    controls::SetTopTwips(this, top);
    controls::SetLeftTwips(this, left);
    if (save) {
        Settings::Write(Settings::SleepTimerTop, QString::number(float(top)));
        Settings::Write(Settings::SleepTimerLeft, QString::number(float(left)));
    }
}

void SleepTimer::Header_FormMinimize()
{
    // Has to come before minimising: Unload does not save a minimised window's position, so this
    // is the one that lasts if it is closed from the taskbar.
    savePosition();
    showMinimized();
}

void SleepTimer::Header_FormClose()
{
    Unload();
}

void SleepTimer::IconImage_Click()
{
    sleepServices().showWindowMenu(this);
}

// Home centres the window, F2 minimises it, and other keys go to the shared handler. That handler
// closes the window on Esc, so nothing should use the window's state after the call.
void SleepTimer::Form_KeyUp(int keyCode, int shift)
{
    if (keyCode == kKeyHome)
        centre(true);
    else if (keyCode == kKeyF2)
        Header_FormMinimize();
    else
        sleepServices().handleFormKeyDown(this, keyCode, shift);
}

// The single way out, for the close button, the system's close and the handover. It ends a running
// countdown without its end actions. The flag is set first, so a call that comes back here from
// one of the steps below returns at once.
void SleepTimer::Unload()
{
    if (m_unloaded)
        return;
    m_unloaded = true;
    SleepServices& svc = sleepServices();
    Timer1->stop();
    Timer2->stop();
    Timer3->stop();
    Timer7->stop();
    // A minimised window's coordinates are not its real place; Header_FormMinimize has already
    // stored that.
    if (!m_minimised)
        savePosition();
    svc.unloadPlaylistPopups();
    m_balloons->ClearBalloons();
    // The mute goes back only if nothing else depends on it now: not during a handover, not while
    // the CD player is active, and not while the tray's audio entry is disabled.
    if (svc.audioEntryEnabled() && !m_executePending && !CommonRoutines::CdPlayerActive)
        svc.setMasterMute(OrvalenModule::SavedMasterMute);
    Translucent::RemoveTranslucency(this);
    OrvalenModule::SleepTimerRunning = false;
    svc.setSleepEntryEnabled(true);
    // Clearing the pointer now lets instance() build a new window while this one still waits for
    // deletion. The comparison keeps an old window from clearing a newer one's entry.
    if (slot() == this)
        slot() = nullptr;
    hide();
    // Unload can run inside this window's own button, timer or key handlers, so the object must
    // outlive them. Deletion waits for the event loop, and until then m_unloaded turns late events
    // away.
    deleteLater();
}

void SleepTimer::closeEvent(QCloseEvent* event)
{
    Unload();
    event->accept();
}

void SleepTimer::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // ActivationChange is sent on losing the focus too, so isActiveWindow() picks out the gain.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        Form_Activate();
    } else if (event->type() == QEvent::WindowStateChange) {
        const bool minimised = windowState().testFlag(Qt::WindowMinimized);
        // Window state changes also arrive for other reasons, such as maximising. Only a real
        // switch in or out of the minimised state counts, and the flag is updated first because
        // Form_Resize reads it.
        if (minimised != m_minimised) {
            m_minimised = minimised;
            Form_Resize();
        }
    }
}

void SleepTimer::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The first showing is the window's first resize: the check box and the options take their
    // copies of the painted background now that it is there.
    if (!m_shownOnce) {
        m_shownOnce = true;
        Form_Resize();
    }
}

// Sees the events of the window and its controls before they do. A button released on the icon
// opens the window menu and goes no further; key releases are previewed; everything else passes
// through.
bool SleepTimer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == IconImage && event->type() == QEvent::MouseButtonRelease && !m_unloaded) {
        IconImage_Click();
        return true;
    }
    if (event->type() == QEvent::KeyRelease && !m_unloaded) {
        // The window handles each key once, before the control with the focus does.
        return KeyPreview::Preview(this, watched, event, [this](QKeyEvent& key) {
            // A held key sends repeated releases on some platforms; skipping them makes Home or F2
            // act once, at the real release. Returning false lets the focused control have the key
            // as well.
            if (!key.isAutoRepeat())
                Form_KeyUp(platform::ui::VirtualKeyCode(key), platform::ui::ShiftState(key.modifiers()));
            return false;
        });
    }
    return QWidget::eventFilter(watched, event);
}
