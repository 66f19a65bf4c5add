/*
 * Shows a caption inside a drawn frame and passes mouse and key input on as signals. A child
 * QLabel holds the text and its alignment, so the getters and WriteProperties read them back from
 * it; the background colour is kept here and pushed into both palettes. Mouse events go to the
 * label and are caught in eventFilter, while keys reach the control itself, which takes the focus.
 * Each resize lays the label out again, and each paint works out the frame from the current size.
 */
#include "NewLabel2.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include "platform/ui/KeyCodes.h"
#include "widgets/PropertyBag.h"
#include "widgets/TwipsGeometry.h"

using platform::ui::ToQColor;

namespace {

// The label's place in twips. A control 1200 wide gets a label from 15 to 1155, which leaves 45
// free at the right.
constexpr int kLabelLeft = 15;
constexpr int kLabelTop = 30;
constexpr int kLabelWidthLess = 60;
constexpr int kCursorSize = 32;

// The caller passes the buttons because presses and releases name a single one in button(), while
// moves need the held set from buttons(). The position is relative to the label, the widget the
// event was sent to.
void emitMouse(
    NewLabel2* self, void (NewLabel2::*signal)(int, int, float, float), const QMouseEvent* e, Qt::MouseButtons buttons)
{
    const QPointF t = e->position() * platform::ui::TwipsPerPixel();
    Q_EMIT(self->*signal)
    (platform::ui::MouseButtonCode(buttons), platform::ui::ShiftState(e->modifiers()), float(t.x()), float(t.y()));
}

} // namespace

NewLabel2::NewLabel2(QWidget* parent)
    : QWidget(parent)
    , m_label1(new QLabel(this))
{
    setObjectName(QStringLiteral("NewLabel2"));
    m_label1->setObjectName(QStringLiteral("Label1"));
    m_label1->setTextFormat(Qt::PlainText);
    m_label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The filter is what makes the label's mouse events visible to this class; without it no mouse
    // signal would be emitted.
    m_label1->installEventFilter(this);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(LabelCursor());
    m_label1->setCursor(LabelCursor());
    applyBackColor();
    controls::SetGeometryNow(
        this, QRect(0, 0, platform::ui::TwipsToPixels(kDesignWidth), platform::ui::TwipsToPixels(kDesignHeight)));
}

QCursor NewLabel2::LabelCursor()
{
    // A hand with a pointing finger, black on white, the tip at the hot spot.
    QPixmap pixmap(kCursorSize, kCursorSize);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath hand;
    hand.moveTo(8, 1);
    hand.lineTo(11, 1);
    hand.lineTo(11, 11);
    hand.lineTo(21, 12);
    hand.lineTo(23, 15);
    hand.lineTo(22, 24);
    hand.lineTo(18, 29);
    hand.lineTo(9, 29);
    hand.lineTo(3, 19);
    hand.lineTo(5, 17);
    hand.lineTo(8, 19);
    hand.closeSubpath();
    p.setPen(QPen(Qt::black, 1.2));
    p.setBrush(Qt::white);
    p.drawPath(hand);
    // Painting has to end before the pixmap is handed to the cursor.
    p.end();
    return QCursor(pixmap, 9, 1);
}

void NewLabel2::setCaption(const QString& caption)
{
    m_label1->setText(caption);
}

QString NewLabel2::Caption() const
{
    return m_label1->text();
}

void NewLabel2::setBackColor(OleColor color)
{
    m_backColor = color;
    applyBackColor();
}

void NewLabel2::applyBackColor()
{
    // The label takes the colour too but paints no background of its own: the frame lines under
    // its lower part stay visible.
    for (QWidget* w : {static_cast<QWidget*>(this), static_cast<QWidget*>(m_label1)}) {
        QPalette pal = w->palette();
        pal.setColor(QPalette::Window, ToQColor(m_backColor));
        w->setPalette(pal);
    }
    setAutoFillBackground(true);
    update();
}

bool NewLabel2::RightAdjust() const
{
    return m_label1->alignment() & Qt::AlignRight;
}

void NewLabel2::setRightAdjust(bool right)
{
    // setAlignment replaces all flags, so AlignTop has to be given again with either side.
    m_label1->setAlignment((right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop);
}

void NewLabel2::Refresh()
{
    m_label1->repaint();
}

QRectF NewLabel2::LineLeft() const
{
    // The rectangle only carries two end points: its top left is the start of the line, its bottom
    // right the end.
    return QRectF(QPointF(0, 0), QPointF(0, controls::HeightTwips(this)));
}

QRectF NewLabel2::LineRight() const
{
    const double w = controls::WidthTwips(this);
    // The line starts 15 twips inside the edge, so that it falls on a visible column. At 15 twips
    // to the pixel, a width of 1200 gives 1185, which is pixel 79, the last of 80.
    return QRectF(QPointF(w - 15, 0), QPointF(w - 15, controls::HeightTwips(this)));
}

QRectF NewLabel2::LineTop() const
{
    return QRectF(QPointF(0, 0), QPointF(controls::WidthTwips(this), 0));
}

QRectF NewLabel2::LineBottom() const
{
    const double h = controls::HeightTwips(this);
    return QRectF(QPointF(0, h - 15), QPointF(controls::WidthTwips(this), h - 15));
}

void NewLabel2::resizeEvent(QResizeEvent*)
{
    // The inner size is the control's own: it has no border of its own.
    const double sw = controls::WidthTwips(this);
    const double sh = controls::HeightTwips(this);
    // The width stops at 0 for controls narrower than 60 twips. The label gets the full height
    // although it starts 30 twips down, so its lower end is clipped by the control and its area
    // covers the bottom frame line.
    controls::MoveTwips(m_label1, kLabelLeft, kLabelTop, std::max(0.0, sw - kLabelWidthLess), sh);
}

void NewLabel2::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setPen(QPen(ToQColor(kFrameColor), 1));
    for (const QRectF& l : {LineLeft(), LineRight(), LineTop(), LineBottom()}) {
        // QRectF's bottomRight is the exact corner, unlike QRect's, which lies one less in each
        // direction, so the end points come back unchanged.
        const QPoint a = platform::ui::TwipsToPixels(l.topLeft().toPoint());
        const QPoint b = platform::ui::TwipsToPixels(l.bottomRight().toPoint());
        p.drawLine(a, b);
    }
}

void NewLabel2::keyPressEvent(QKeyEvent* e)
{
    const int shift = platform::ui::ShiftState(e->modifiers());
    Q_EMIT KeyDown(platform::ui::VirtualKeyCode(*e), shift);
    // Keys without text, such as the arrows, give KeyDown alone. Otherwise the first UTF-16 unit
    // is sent, so "a" gives 97.
    if (!e->text().isEmpty())
        Q_EMIT KeyPress(e->text().at(0).unicode());
}

void NewLabel2::keyReleaseEvent(QKeyEvent* e)
{
    // Auto-repeat sends a release before each repeated press. Dropping those gives a held key
    // several KeyDowns but one KeyUp.
    if (e->isAutoRepeat())
        return;
    Q_EMIT KeyUp(platform::ui::VirtualKeyCode(*e), platform::ui::ShiftState(e->modifiers()));
}

bool NewLabel2::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_label1)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        // Set by a press of any button, so Click is not limited to the left one.
        m_pressedOnLabel = true;
        emitMouse(this, &NewLabel2::MouseDown, e, e->button());
        break;
    }
    case QEvent::MouseMove: {
        auto* e = static_cast<QMouseEvent*>(event);
        emitMouse(this, &NewLabel2::MouseMove, e, e->buttons());
        break;
    }
    case QEvent::MouseButtonRelease: {
        auto* e = static_cast<QMouseEvent*>(event);
        emitMouse(this, &NewLabel2::MouseUp, e, e->button());
        // Qt keeps sending events to the label while a button is held, even with the pointer
        // elsewhere, so a release outside arrives here too and must be ruled out by position.
        if (m_pressedOnLabel && m_label1->rect().contains(e->position().toPoint()))
            Q_EMIT Click();
        m_pressedOnLabel = false;
        break;
    }
    // Qt sends this event in place of a second press, and another release follows. With the flag
    // cleared the order is MouseDown, MouseUp, Click, MouseDown, DblClick, MouseUp, without a
    // second Click.
    case QEvent::MouseButtonDblClick: {
        auto* e = static_cast<QMouseEvent*>(event);
        // The second press of a double click: MouseDown, then DblClick.
        m_pressedOnLabel = false;
        emitMouse(this, &NewLabel2::MouseDown, e, e->button());
        Q_EMIT DblClick();
        break;
    }
    default:
        break;
    }
    // The base filter returns false, so the label still handles the event after the signals have
    // gone out.
    return QWidget::eventFilter(watched, event);
}

void NewLabel2::ReadProperties(const QVariantMap& bag)
{
    using controls::BagRead;
    m_label1->setText(BagRead(bag, QStringLiteral("Caption"), QString()).toString());
    // Going through the setter also updates both palettes. The colour is read unsigned because
    // system colours such as 0x8000000F have the top bit set.
    setBackColor(BagRead(bag, QStringLiteral("BackColor"), kDefaultBackColor).toUInt());
    setRightAdjust(BagRead(bag, QStringLiteral("RightAdjust"), false).toBool());
}

void NewLabel2::WriteProperties(QVariantMap& bag) const
{
    using controls::BagWrite;
    BagWrite(bag, QStringLiteral("Caption"), Caption(), QString());
    // Always stored, also when False.
    bag.insert(QStringLiteral("RightAdjust"), RightAdjust());
    BagWrite(bag, QStringLiteral("BackColor"), m_backColor, kDefaultBackColor);
}
