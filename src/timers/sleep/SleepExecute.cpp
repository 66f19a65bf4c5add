#include "SleepExecute.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QTimer>

#include <cstdio>

#include "SleepServices.h"
#include "SleepTimer.h"
#include "platform/shutdown/SystemShutdown.h"
#include "services/OrvalenModule.h"
#include "services/OutsideCommands.h"
#include "uiservices/BoxWait.h"
#include "uiservices/ColorThemes.h"
#include "uiservices/CommonGeometry.h"
#include "uiservices/InkLabel.h"
#include "uiservices/InkRule.h"
#include "widgets/PushButton.h"
#include "widgets/TwipsGeometry.h"

namespace {

QPointer<SleepExecute>& slot()
{
    static QPointer<SleepExecute> window;
    return window;
}

QLabel* centredLabel(QWidget* parent, const char* name, const QString& text, double pointSize, bool bold)
{
    // Each letter in the ink that reads on the part of the fade behind it.
    auto* label = new InkLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setAlignment(Qt::AlignCenter);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    label->setFont(font);
    return label;
}

} // namespace

SleepExecute* SleepExecute::instance()
{
    if (!slot())
        slot() = new SleepExecute;
    return slot();
}

SleepExecute* SleepExecute::existing()
{
    return slot();
}

bool SleepExecute::ShutdownSystem(qint32 flags)
{
    return platform::shutdown::ShutdownSystem(flags);
}

bool SleepExecute::IsNT()
{
    return platform::shutdown::IsNT();
}

SleepExecute::SleepExecute()
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("SleepExecute"));
    setWindowTitle(SleepTimer::kCaption);
    setAttribute(Qt::WA_DeleteOnClose, false);
    controls::SetGeometryNow(
        this, QRect(0, 0, platform::ui::TwipsToPixels(kWidth), platform::ui::TwipsToPixels(kHeight)));

    Label1 = centredLabel(this, "Label1", QStringLiteral("Sleep Timer"), 12, true);
    controls::MoveTwips(Label1, 0, 240, kWidth, 420);
    CounterDisplay = centredLabel(this, "CounterDisplay", QStringLiteral("60"), 30, true);
    controls::MoveTwips(CounterDisplay, 0, 720, kWidth, 840);
    Label2 = centredLabel(this, "Label2", QStringLiteral("seconds remaining"), 9, false);
    controls::MoveTwips(Label2, 0, 1560, kWidth, 330);
    // The two lines of small text must read at the figure small text needs.
    InkRule::SetLeastContrast(Label1, InkRule::kSmallText);
    InkRule::SetLeastContrast(Label2, InkRule::kSmallText);
    ShutdownMessage = centredLabel(this, "ShutdownMessage", kShutdownText, 8, false);
    controls::MoveTwips(ShutdownMessage, 0, 2100, kWidth, 300);

    cancelButton = new PushButton(QStringLiteral("Cancel"), this);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    controls::MoveTwips(cancelButton, 1470, kCancelTop, 1845, 495);
    connect(cancelButton, &PushButton::Click, this, &SleepExecute::cancelButton_Click);
    connect(
        cancelButton, &PushButton::KeyDown, this, [](int keyCode, int) { CommonRoutines::TabToNextControl(keyCode); });

    Timer1 = new QTimer(this);
    Timer1->setInterval(SleepCountdown::ScaledInterval(kTickMs));
    connect(Timer1, &QTimer::timeout, this, &SleepExecute::Timer1_Timer);

    // Form_Load
    OrvalenModule::ApplyDialogColors(this);
    ShowCountdown();
    // It has no place of its own: in the middle of the work area, as the other small windows,
    // not over the player's caption in the screen's corner.
    CommonRoutines::CentreInWorkArea(this);
}

void SleepExecute::setCompactLayout()
{
    ShutdownMessage->hide();
    controls::SetTopTwips(cancelButton, kCompactCancelTop);
    controls::SetHeightTwips(this, kCompactHeight);
    OrvalenModule::ApplyDialogColors(this);
    CommonRoutines::CentreInWorkArea(this);
}

void SleepExecute::ShowCountdown()
{
    CounterDisplay->setText(m_counter.Step());
    if (m_counter.Expired())
        cancelButton->setEnabled(false);
}

void SleepExecute::Timer1_Timer()
{
    if (m_unloaded || m_ending)
        return;
    ShowCountdown();
    if (!m_counter.Expired())
        return;
    m_ending = true;
    Timer1->stop();
    // The end does not wait for a box left open, nor runs inside its wait, where the players
    // it closes may be in the middle of their work: the boxes go as cancelled, as at the
    // program's end, and the end runs once their waits are over.
    if (OutsideCommands::Waiting())
        CommonRoutines::CloseWaitingBoxes();
    OutsideCommands::Run([self = QPointer<SleepExecute>(this)] {
        if (self)
            self->runEndActions();
    });
}

void SleepExecute::runEndActions()
{
    QPointer<SleepExecute> self(this);
    SleepServices& svc = sleepServices();
    svc.unloadCdPlayer();
    svc.unloadPlaylistEditor();
    svc.unloadAudioPlayer();
    svc.setMasterMute(OrvalenModule::SavedMasterMute);
    OutsideCommands::DoEvents();
    if (!self)
        return;
    const bool shutdownWanted = !ShutdownMessage->isHidden();
    if (shutdownWanted)
        shutDown();
    else
        Unload();
}

void SleepExecute::shutDown()
{
    SleepServices& svc = sleepServices();
    QString failure;
    try {
        if (ShutdownSystem(kEndFlags)) {
            svc.exitProgram();
            return;
        }
    } catch (const platform::shutdown::ShutdownError& error) {
        failure = error.Description;
        std::fprintf(stderr, "orvalen: %s (0x%08X, %s)\n", qPrintable(error.Description), error.Number,
            qPrintable(error.Source));
    }
    Unload();
    // The end came from the timer, not from a window the user works in.
    showSleepMessageFromTimer(failure);
}

void SleepExecute::cancelButton_Click()
{
    if (m_unloaded || m_counter.Expired())
        return;
    Unload();
    OutsideCommands::DoEvents();
    SleepServices& svc = sleepServices();
    svc.setSleepEntryEnabled(false);
    SleepTimer* timer = SleepTimer::instance();
    timer->show();
    QPointer<SleepTimer> shown(timer);
    OutsideCommands::DoEvents();
    if (shown && shown->sleepButton)
        shown->sleepButton->setFocus();
}

void SleepExecute::Unload()
{
    if (m_unloaded)
        return;
    m_unloaded = true;
    Timer1->stop();
    if (slot() == this)
        slot() = nullptr;
    hide();
    deleteLater();
}

void SleepExecute::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        CommonRoutines::SetTopMost(this, true);
}

void SleepExecute::closeEvent(QCloseEvent* event)
{
    Unload();
    event->accept();
}
