#include "DrawnPopup.h"

#include <QApplication>
#include <QCursor>
#include <QDateTime>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QStringList>
#include <QTimer>

#include <cmath>

#include "controls/lists/NewMenu.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/Units.h"
#include "services/OrvalenModule.h"
#include "uiservices/BoxWait.h"
#include "uiservices/ColorThemes.h"
#include "uiservices/CommonGeometry.h"

namespace {

constexpr int kKeyEscape = 27;
// A window manager that never activates the pop-up (or has none) must not leave it open for
// good: after this long without the activation it counts as lost. It is long enough for a busy
// window manager to get round to the activation.
constexpr qint64 kActivationGraceMs = 3000;

qint64 toTwips(int pixels)
{
    return std::llround(platform::ui::PixelsToTwips(pixels));
}

} // namespace

QPoint DrawnPopup::KeepInside(const QRect& workArea, QPoint topLeft, QSize size)
{
    // The right and bottom edges are the work area's own (left + width, top + height), so a
    // panel on the left or the top does not push the pop-up past the far edge.
    int left = topLeft.x();
    int top = topLeft.y();
    if (left < workArea.left())
        left = workArea.left();
    const int right = workArea.left() + workArea.width();
    if (left + size.width() + kEdgeMargin > right)
        left = right - size.width() - kEdgeMargin;
    if (top < workArea.top())
        top = workArea.top();
    const int bottom = workArea.top() + workArea.height();
    if (top + size.height() + kEdgeMargin > bottom)
        top = bottom - size.height() - kEdgeMargin;
    return QPoint(left, top);
}

QRect DrawnPopup::WorkAreaTwips()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect();
    return QRect(
        int(toTwips(area.x())), int(toTwips(area.y())), int(toTwips(area.width())), int(toTwips(area.height())));
}

QPoint DrawnPopup::PointerTwips()
{
    const QPoint p = QCursor::pos();
    return QPoint(int(toTwips(p.x())), int(toTwips(p.y())));
}

DrawnPopup::DrawnPopup(const QString& name, int closeTimerMs)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint)
    , m_menu(new NewMenu(this))
    , m_timer1(new QTimer(this))
{
    setObjectName(name);
    setAttribute(Qt::WA_DeleteOnClose, false);
    m_menu->setObjectName(QStringLiteral("NewMenu1"));
    m_menu->move(0, 0);
    m_menu->setAlignment(0);
    m_menu->installEventFilter(this);
    m_timer1->setObjectName(QStringLiteral("Timer1"));
    m_timer1->setInterval(closeTimerMs);
    if (closeTimerMs > 0)
        connect(m_timer1, &QTimer::timeout, this, [this] { Timer1_Timer(); });
}

qint64 DrawnPopup::Left() const
{
    return toTwips(x());
}

qint64 DrawnPopup::Top() const
{
    return toTwips(y());
}

void DrawnPopup::setLeft(qint64 twips)
{
    move(platform::ui::TwipsToPixels(double(twips)), y());
}

void DrawnPopup::setTop(qint64 twips)
{
    move(x(), platform::ui::TwipsToPixels(double(twips)));
}

void DrawnPopup::takeMenuSize()
{
    resize(platform::ui::TwipsToPixels(m_menu->Width()), platform::ui::TwipsToPixels(m_menu->Height()));
}

void DrawnPopup::applyBackColor()
{
    m_menu->setBackColor(
        OrvalenModule::ThemeEntry(OrvalenModule::ThemeBaseColors, OrvalenModule::ColorTheme).value_or(0xC0C0C0));
}

void DrawnPopup::keepInsideWorkArea()
{
    const QPoint place = KeepInside(
        WorkAreaTwips(), QPoint(int(Left()), int(Top())), QSize(int(toTwips(width())), int(toTwips(height()))));
    move(platform::ui::TwipsToPixels(double(place.x())), platform::ui::TwipsToPixels(double(place.y())));
}

void DrawnPopup::showActivated(bool onTop)
{
    m_onTop = onTop;
    m_wasActive = false;
    m_shownAtMs = QDateTime::currentMSecsSinceEpoch();
    updateReport();
    // A box that a choice here brings speaks for the window the pop-up was opened over.
    CommonRoutines::SetBoxesSpeakFor(this, QApplication::activeWindow());
    show();
    if (onTop)
        CommonRoutines::SetTopMost(this, true);
    raise();
    activateWindow();
    m_menu->setFocus();
    if (m_timer1->interval() > 0)
        m_timer1->start();
}

void DrawnPopup::updateReport()
{
    QStringList rows;
    for (int r = 0; r < m_menu->Rows(); ++r) {
        if (!m_menu->RowIsItem(r))
            rows << QStringLiteral("-");
        else
            rows << m_menu->RowCaption(r).trimmed() + (m_menu->RowChecked(r) ? QStringLiteral(" [x]") : QString());
    }
    m_menu->setProperty("Caption", rows.join(QLatin1Char('\n')));
    m_menu->setProperty("Value", m_menu->CurrentRow());
}

bool DrawnPopup::lostActivation() const
{
    if (QApplication::activeWindow() == this)
        return false;
    return m_wasActive || QDateTime::currentMSecsSinceEpoch() - m_shownAtMs >= kActivationGraceMs;
}

void DrawnPopup::Timer1_Timer()
{
    if (lostActivation()) {
        m_timer1->stop();
        Unload();
    }
}

void DrawnPopup::Unload()
{
    if (m_unloading)
        return;
    m_unloading = true;
    m_timer1->stop();
    Form_Unload();
    CommonRoutines::SetTopMost(this, false);
    hide();
    m_menu->Hide();
    Q_EMIT Unloaded();
}

void DrawnPopup::Reload()
{
    m_unloading = false;
    m_onTop = false;
    m_wasActive = false;
    m_menu->setFreeze(false);
    Form_Load();
}

bool DrawnPopup::event(QEvent* event)
{
    if (event->type() == QEvent::WindowActivate)
        m_wasActive = true;
    else if (event->type() == QEvent::WindowDeactivate && m_timer1->interval() == 0 && !m_unloading)
        // Without a close timer, any click elsewhere closes the pop-up at once.
        QTimer::singleShot(0, this, &DrawnPopup::Unload);
    else if (event->type() == QEvent::Close && !m_unloading) {
        // The window manager's close is an unload like any other.
        event->ignore();
        Unload();
        return true;
    }
    return QWidget::event(event);
}

bool DrawnPopup::eventFilter(QObject* watched, QEvent* event)
{
    // A click into the pop-up makes it the active window, also where the window manager does
    // not activate a utility window on a click.
    if (watched == m_menu && event->type() == QEvent::MouseButtonPress && QApplication::activeWindow() != this)
        activateWindow();
    // The window sees Esc before its menu does (the menu would only hide itself).
    if (watched == m_menu && event->type() == QEvent::KeyRelease) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (!key->isAutoRepeat() && platform::ui::VirtualKeyCode(*key) == kKeyEscape) {
            escapePressed();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
