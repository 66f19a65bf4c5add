#include "TransparentControl.h"

#include <QApplication>
#include <QEventLoop>
#include <QFocusEvent>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <array>

#include "AboutBoxHook.h"
#include "TransparentModule.h"
#include "platform/ui/KeyCodes.h"
#include "services/CommonRoutines.h"
#include "services/OutsideCommands.h"

namespace {

constexpr int kDashLength = 15;
constexpr int kDashStep = 30;
constexpr int kCustomPointer = 99;

// The mouse pointer shapes by number; 0 is the control's default, 99 the MouseIcon picture.
Qt::CursorShape cursorShape(int pointer)
{
    static constexpr std::array<Qt::CursorShape, 16> shapes
        = {Qt::ArrowCursor, Qt::ArrowCursor, Qt::CrossCursor, Qt::IBeamCursor, Qt::ArrowCursor, Qt::SizeAllCursor,
            Qt::SizeBDiagCursor, Qt::SizeVerCursor, Qt::SizeFDiagCursor, Qt::SizeHorCursor, Qt::UpArrowCursor,
            Qt::WaitCursor, Qt::ForbiddenCursor, Qt::BusyCursor, Qt::WhatsThisCursor, Qt::SizeAllCursor};
    return pointer >= 0 && pointer < int(shapes.size()) ? shapes[size_t(pointer)] : Qt::ArrowCursor;
}

int px(double twips)
{
    return platform::ui::TwipsToPixels(twips);
}

} // namespace

TransparentControl::TransparentControl(QWidget* parent)
    : QWidget(parent)
    , m_timer1(new QTimer(this))
    , m_timer2(new QTimer(this))
{
    m_timer1->setInterval(kRecaptureDelayMs);
    m_timer1->setSingleShot(true);
    m_timer2->setInterval(kFocusDelayMs);
    m_timer2->setSingleShot(true);
    connect(m_timer1, &QTimer::timeout, this, [this] {
        QPointer<TransparentControl> self(this);
        Refresh();
        if (self)
            afterRecapture();
    });
    connect(m_timer2, &QTimer::timeout, this, [this] { setFocus(Qt::OtherFocusReason); });
}

void TransparentControl::afterRecapture()
{
    if (TabIndexOf(this) == 0)
        m_timer2->start();
}

void TransparentControl::connectToHost()
{
    QWidget* host = window();
    if (host == this || host == m_myParent)
        return;
    if (m_myParent)
        m_myParent->removeEventFilter(this);
    m_myParent = host;
    host->installEventFilter(this);
}

void TransparentControl::showEvent(QShowEvent* event)
{
    // Hosts that build the control in code without saved properties connect here.
    if (!m_myParent)
        connectToHost();
    QWidget::showEvent(event);
}

bool TransparentControl::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_myParent) {
        QPointer<TransparentControl> self(this);
        if (event->type() == QEvent::WindowActivate)
            RefreshOnActivate();
        else if (event->type() == QEvent::Resize && !m_myParent->isMinimized() && !m_skipAutoRefresh)
            Refresh();
        if (!self)
            return false;
    }
    return QWidget::eventFilter(watched, event);
}

void TransparentControl::RefreshOnActivate()
{
    if (m_inRefreshOnActivate)
        return;
    m_inRefreshOnActivate = true;
    QPointer<TransparentControl> self(this);
    setBackgroundCaptured(true);
    if (!self)
        return;
    m_inRefreshOnActivate = false;
    m_timer1->start();
}

void TransparentControl::setBackgroundCaptured(bool captured)
{
    // No copy is taken while the program ends (see Refresh): an end called off takes it later.
    if (captured && CommonRoutines::ExitInProgress)
        return;
    if (captured && !m_backgroundCaptured && !m_inFirstCapture) {
        m_inFirstCapture = true;
        QPointer<TransparentControl> self(this);
        Refresh();
        if (!self)
            return;
        m_inFirstCapture = false;
    }
    m_backgroundCaptured = captured || m_backgroundCaptured;
}

QPixmap TransparentControl::CaptureBackground()
{
    return TransparentModule::CaptureWindow(this, false, 0, 0, width(), height());
}

void TransparentControl::Refresh()
{
    // While the program ends its windows are being closed one after the other, and the events
    // run below would be those closings: a window deleted there while Qt still delivers an
    // activation to the windows is then used after it is gone. A window about to close needs no
    // copy of what is behind it.
    if (CommonRoutines::ExitInProgress)
        return;
    ++TransparentModule::CaptureInProgress;
    // The control leaves itself out of the copy by painting nothing meanwhile, so it keeps its
    // visibility and the focus.
    m_capturing = true;
    update();
    // Events run here, so that the window paints without the control before the copy. Keys and
    // clicks wait until the copy is taken: a refresh runs while the window's activation is
    // being delivered, and a key that closed the window here (Esc right after an activation)
    // had it deleted under that delivery, which then went on into the deleted window. Other
    // events may still close it, and then nothing of the control may be touched.
    QPointer<TransparentControl> self(this);
    OutsideCommands::DoEvents(QEventLoop::ExcludeUserInputEvents);
    if (self) {
        m_background = CaptureBackground();
        m_capturing = false;
        OutsideCommands::DoEvents(QEventLoop::ExcludeUserInputEvents);
    }
    if (self)
        update();
    --TransparentModule::CaptureInProgress;
}

void TransparentControl::setSkipAutoRefresh(bool skip)
{
    m_skipAutoRefresh = skip;
    Q_EMIT PropertyChanged(QStringLiteral("SkipAutoRefresh"));
}

void TransparentControl::setMouseIcon(const QPixmap& icon)
{
    m_mouseIcon = icon;
    applyMousePointer();
    Q_EMIT PropertyChanged(QStringLiteral("MouseIcon"));
}

void TransparentControl::setMousePointer(int pointer)
{
    m_mousePointer = pointer;
    applyMousePointer();
    Q_EMIT PropertyChanged(QStringLiteral("MousePointer"));
}

void TransparentControl::applyMousePointer()
{
    ApplyMousePointer(this, m_mousePointer, m_mouseIcon);
}

void TransparentControl::ApplyMousePointer(QWidget* widget, int pointer, const QPixmap& icon)
{
    if (pointer == kCustomPointer && !icon.isNull())
        widget->setCursor(QCursor(icon));
    else if (pointer == 0 || pointer == kCustomPointer)
        widget->unsetCursor();
    else
        widget->setCursor(cursorShape(pointer));
}

TransparentControl::MouseArgs TransparentControl::MouseEventArgs(const QMouseEvent& event, const QPointF& twips)
{
    const Qt::MouseButtons buttons = event.type() == QEvent::MouseMove ? event.buttons() : event.button();
    return {platform::ui::MouseButtonCode(buttons), platform::ui::ShiftState(event.modifiers()), float(twips.x()),
        float(twips.y())};
}

int TransparentControl::KeyAscii(const QKeyEvent& event)
{
    if (event.text().isEmpty() || event.text().at(0).unicode() >= 256)
        return -1;
    return event.text().at(0).unicode();
}

QString TransparentControl::KnownFontFamily(const QString& name)
{
    if (name.isEmpty())
        return QString();
    const QStringList families = QFontDatabase::families();
    const auto known = std::find_if(families.cbegin(), families.cend(),
        [&](const QString& family) { return family.compare(name, Qt::CaseInsensitive) == 0; });
    return known == families.cend() ? QString() : *known;
}

void TransparentControl::DisplayAboutBox()
{
    controls::ShowAboutBox();
}

int TransparentControl::TabIndexOf(const QWidget* control)
{
    if (!control)
        return -1;
    const QWidget* window = control->window();
    int index = 0;
    for (const QWidget* w = window->nextInFocusChain(); w && w != window; w = w->nextInFocusChain()) {
        if (w == control)
            return index;
        if (w->focusPolicy() != Qt::NoFocus && !qobject_cast<const TransparentControl*>(w->parentWidget()))
            ++index;
    }
    return -1;
}

void TransparentControl::FocusNextControl()
{
    focusWalk(true);
}

void TransparentControl::FocusPreviousControl()
{
    focusWalk(false);
}

void TransparentControl::focusWalk(bool forward)
{
    QWidget* container = parentWidget();
    if (!container)
        return;
    const int own = TabIndexOf(this);
    const bool onWindow = container->isWindow();
    // Forward: the smallest index above our own, else the smallest below (wrap). Backward: the
    // largest below, else the largest above.
    QWidget* best = nullptr;
    QWidget* wrap = nullptr;
    int bestIndex = 0;
    int wrapIndex = 0;
    const QList<QWidget*> controls = window()->findChildren<QWidget*>();
    for (QWidget* c : controls) {
        if (c == this || isAncestorOf(c))
            continue;
        if (walkSkipsOwnName() && !objectName().isEmpty() && c->objectName() == objectName())
            continue;
        if (c->focusPolicy() == Qt::NoFocus || !c->parentWidget())
            continue;
        const bool sameContainer = onWindow
            ? c->parentWidget() == container
            : !c->parentWidget()->isWindow() && c->parentWidget()->objectName() == container->objectName();
        if (!sameContainer)
            continue;
        const int index = TabIndexOf(c);
        const bool ahead = forward ? index > own : index < own;
        const bool behind = forward ? index < own : index > own;
        const auto better = [forward](int a, int b) { return forward ? a < b : a > b; };
        if (ahead && (!best || better(index, bestIndex))) {
            best = c;
            bestIndex = index;
        }
        if (behind && (!wrap || better(index, wrapIndex))) {
            wrap = c;
            wrapIndex = index;
        }
    }
    // A control that cannot take the focus (hidden, disabled) simply does not get it.
    QWidget* target = best ? best : wrap;
    if (target && target->isVisible() && target->isEnabled())
        target->setFocus(Qt::TabFocusReason);
}

void TransparentControl::drawFocusDashes(QPainter& painter, int x1, int y1, int x2, int y2, const QColor& colour)
{
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    // A dash runs from its start up to, not including, its end: one pixel at 15 twips a pixel.
    const auto dash = [&](int xa, int ya, int xb, int yb) {
        const QPoint a(px(xa), px(ya));
        const QPoint b(px(xb), px(yb));
        const QRect r = QRect(a, b).normalized();
        painter.drawRect(QRect(r.topLeft(), QSize(std::max(1, r.width() - 1), std::max(1, r.height() - 1))));
    };
    for (int x = x1; x <= x2; x += kDashStep) {
        dash(x, y1, x + kDashLength, y1);
        dash(x, y2, x + kDashLength, y2);
    }
    for (int y = y1; y <= y2; y += kDashStep) {
        dash(x1, y, x1, y + kDashLength);
        dash(x2, y, x2, y + kDashLength);
    }
    painter.restore();
}

void TransparentControl::drawCaptionFocusFrame(
    QPainter& painter, const QRectF& caption, double buttonLeft, qint32 alignment, const QColor& colour) const
{
    constexpr double kFrameMargin = 30;
    constexpr double kFrameInset = 15;
    const double w = platform::ui::PixelsToTwips(width());
    const double h = platform::ui::PixelsToTwips(height());
    double x2 = std::min(caption.left() + caption.width() + kFrameMargin, w - kFrameInset);
    if (alignment == 1 && buttonLeft < x2)
        x2 = buttonLeft - kFrameMargin;
    const double y1 = std::max(caption.top() - kFrameInset, 0.0);
    const double y2 = std::min(caption.top() + caption.height(), h - kFrameInset);
    drawFocusDashes(painter, int(caption.left() - kFrameMargin), int(y1), int(x2), int(y2), colour);
}

void TransparentControl::paintEvent(QPaintEvent*)
{
    if (m_capturing)
        return;
    QPainter painter(this);
    if (!m_background.isNull())
        painter.drawPixmap(0, 0, m_background);
    else
        painter.fillRect(rect(), platform::ui::ToQColor(backColorForPaint()));
    paintContent(painter);
}

void TransparentControl::focusInEvent(QFocusEvent* event)
{
    if (TransparentModule::CaptureInProgress <= 0) {
        m_focusFrame = true;
        update();
    }
    QWidget::focusInEvent(event);
}

void TransparentControl::setFocusFrameShown(bool shown)
{
    m_focusFrame = shown;
    update();
}

void TransparentControl::focusOutEvent(QFocusEvent* event)
{
    m_focusFrame = false;
    update();
    QWidget::focusOutEvent(event);
}
