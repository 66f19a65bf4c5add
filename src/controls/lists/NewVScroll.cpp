/*
 * Turns presses, drags, wheel turns and host calls into a whole number held against Max, and draws
 * the arrows, track and thumb that show it. Presses reach arrowPress, pageStep or the drag code,
 * and the timers repeat the same step functions while the button is held. A step changes m_value,
 * calls PositionThumb and then raises Change; a drag raises Scroll on the way and Change at the
 * release. Layout derives the track length and thumb height from the control's height and Max, so
 * it must run before the thumb is positioned. Measures are twips until something is painted.
 */
#include "NewVScroll.h"

#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>

#include "controls/chrome/NewImage.h"
#include "platform/ui/KeyCodes.h"
#include "uiservices/CommonGeometry.h"
#include "widgets/MouseWheel.h"
#include "widgets/PropertyBag.h"
#include "widgets/TwipsGeometry.h"

namespace {

using platform::ui::OleColor;

constexpr int kMaxLargeChange = 999;
constexpr int kThumbShade = -20;
constexpr int kBoxHeight = 225; // each arrow box, bevel included
// The image's place inside its box: 30 twips in from the left and top leave room for the two bevel
// lines at 0 and 15.
constexpr int kArrowLeft = 30;
constexpr int kArrowTop = 30;
constexpr int kArrowWidth = 195;
constexpr int kArrowHeight = 165;

// All four are greys with three equal bytes, so the order of red and blue makes no difference.
constexpr OleColor kBevelLight = 0xE0E0E0;
constexpr OleColor kBevelWhite = 0xFFFFFF;
constexpr OleColor kBevelDark = 0x404040;
constexpr OleColor kBevelGrey = 0x808080;

// The same strings serve as keys in the property bag and as names in PropertyChanged, so renaming
// one affects both.
const QString kMaxKey = QStringLiteral("Max");
const QString kLargeChangeKey = QStringLiteral("LargeChange");
const QString kValueKey = QStringLiteral("Value");
const QString kMouseWheelKey = QStringLiteral("MouseWheel");
const QString kBackColorKey = QStringLiteral("BackColor");

// The nearest whole twip, halves to the even neighbour.
int nearest(double twips)
{
    // std::nearbyint follows the current rounding mode, to-even by default: 22.5 gives 22 and 23.5
    // gives 24.
    return int(std::nearbyint(twips));
}

int px(double twips)
{
    return platform::ui::TwipsToPixels(twips);
}

// The arrow glyph: a 32 x 32 picture whose visible part is a black triangle 9 pixels wide and
// 5 high, placed to sit in the middle of the 13 x 11 pixel arrow image.
QPixmap arrowPicture(bool up)
{
    QImage image(32, 32, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, so it must be cleared before the triangle is drawn.
    image.fill(Qt::transparent);
    for (int row = 0; row < 5; ++row) {
        // The half-width grows by one a row for the up arrow and shrinks for the down arrow. Half
        // 0 sets only x = 6; half 4 sets 2 to 10, the full 9 pixels.
        const int half = up ? row : 4 - row;
        for (int x = 6 - half; x <= 6 + half; ++x)
            image.setPixel(x, 3 + row, qRgb(0, 0, 0));
    }
    return QPixmap::fromImage(image);
}

// A bevel line from the table: vertical at x from y1 to y2, or horizontal at y from x1 to x2,
// the end point left out as a line control leaves it out.
void vline(QPainter& p, int x, int y1, int y2, OleColor color)
{
    // At 15 twips to the pixel, a line from 0 to 210 covers pixels 0 to 13: 210 converts to 14,
    // and the end is left out.
    const int top = px(y1);
    const int bottom = px(y2) - 1;
    // A line that rounds to less than one pixel draws nothing.
    if (bottom < top)
        return;
    p.fillRect(QRect(px(x), top, 1, bottom - top + 1), platform::ui::ToQColor(color));
}

void hline(QPainter& p, int y, int x1, int x2, OleColor color)
{
    const int left = px(x1);
    const int right = px(x2) - 1;
    if (right < left)
        return;
    p.fillRect(QRect(left, px(y), right - left + 1, 1), platform::ui::ToQColor(color));
}

} // namespace

NewVScroll::NewVScroll(QWidget* parent)
    : QWidget(parent)
    , m_arrowUp(new NewImage(this))
    , m_arrowDown(new NewImage(this))
    , m_mouseWheel1(new ::MouseWheel(this))
    , m_timerUp(new QTimer(this))
    , m_timerDown(new QTimer(this))
    , m_timerScrollUp(new QTimer(this))
    , m_timerScrollDn(new QTimer(this))
{
    setFocusPolicy(Qt::StrongFocus);
    // Moves with no button held must arrive too, since MouseMove is raised for them as well.
    setMouseTracking(true);
    // Qt no longer clears the background, so paintEvent has to fill the whole rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);

    m_arrowUp->setObjectName(QStringLiteral("ArrowUp"));
    m_arrowDown->setObjectName(QStringLiteral("ArrowDown"));
    m_mouseWheel1->setObjectName(QStringLiteral("MouseWheel1"));
    m_arrowUp->setPicture(arrowPicture(true));
    m_arrowDown->setPicture(arrowPicture(false));
    // Only the up arrow has a fixed place; the down arrow depends on the height and is placed by
    // Layout.
    controls::MoveTwips(m_arrowUp, kArrowLeft, kArrowTop, kArrowWidth, kArrowHeight);

    const std::pair<QTimer*, const char*> timers[] = {{m_timerUp, "TimerUp"}, {m_timerDown, "TimerDown"},
        {m_timerScrollUp, "TimerScrollUp"}, {m_timerScrollDn, "TimerScrollDn"}};
    for (const auto& [timer, name] : timers) {
        timer->setObjectName(QLatin1String(name));
        timer->setInterval(kRestInterval);
    }
    // A repeat runs the same function as the first press, so the pointer position and the limits
    // are checked again on every tick.
    connect(m_timerUp, &QTimer::timeout, this, [this] { arrowStep(UpArrow); });
    connect(m_timerDown, &QTimer::timeout, this, [this] { arrowStep(DownArrow); });
    connect(m_timerScrollUp, &QTimer::timeout, this, [this] { pageStep(true); });
    connect(m_timerScrollDn, &QTimer::timeout, this, [this] { pageStep(false); });

    // The images are child widgets lying over the middle of the boxes. Presses on them arrive
    // through these signals, while presses on the surrounding bevel arrive in mousePressEvent;
    // both end in arrowPress.
    connect(m_arrowUp, &NewImage::MouseDown, this, [this](int button, int, float, float) {
        if (button == 1)
            arrowPress(UpArrow);
    });
    connect(m_arrowDown, &NewImage::MouseDown, this, [this](int button, int, float, float) {
        if (button == 1)
            arrowPress(DownArrow);
    });
    connect(m_arrowUp, &NewImage::MouseUp, this, [this](int button, int, float, float) {
        if (button == 1)
            arrowRelease(UpArrow);
    });
    connect(m_arrowDown, &NewImage::MouseUp, this, [this](int button, int, float, float) {
        if (button == 1)
            arrowRelease(DownArrow);
    });
    connect(m_arrowUp, &NewImage::MouseMove, this,
        [this](int button, int shift, float x, float y) { arrowMove(UpArrow, button, shift, x, y); });
    connect(m_arrowDown, &NewImage::MouseMove, this,
        [this](int button, int shift, float x, float y) { arrowMove(DownArrow, button, shift, x, y); });
    connect(m_mouseWheel1, &::MouseWheel::WheelMoved, this, &NewVScroll::wheelMoved);

    // A new instance keeps its defaults in its fields only; the host colours it.
    m_thumbColor = CommonRoutines::AdjustColor(m_backColor, kThumbShade);
    controls::SetWidthTwips(this, kWidth);
    Layout();
}

NewVScroll::~NewVScroll() = default;

// ---- properties

void NewVScroll::setMax(int max)
{
    // Max + 1 divides the track: a negative Max would divide by zero or turn the thumb inside out.
    m_max = std::max(0, max);
    Layout();
    Q_EMIT PropertyChanged(kMaxKey);
}

void NewVScroll::setLargeChange(int largeChange)
{
    m_largeChange = std::clamp(largeChange, 1, kMaxLargeChange);
    Layout();
    Q_EMIT PropertyChanged(kLargeChangeKey);
}

void NewVScroll::setValue(int value)
{
    // Both comparisons are needed. With Max 10 and value 10, a call with 50 passes this one, is
    // limited to 10 and stops at the second, so no Change is raised for a value that stayed put.
    if (value == m_value)
        return;
    const int old = m_value;
    m_value = std::min(std::max(value, 0), m_max);
    if (m_value == old)
        return;
    // The thumb is moved before the signals, so a handler already finds the value and the drawing
    // in agreement.
    PositionThumb();
    Q_EMIT Change(m_value);
    Q_EMIT PropertyChanged(kValueKey);
}

void NewVScroll::setBackColor(OleColor color)
{
    m_backColor = color;
    // Thumb and arrows share this derived shade; the unshaded colour fills the track.
    m_thumbColor = CommonRoutines::AdjustColor(color, kThumbShade);
    m_arrowUp->setBackColor(m_thumbColor);
    m_arrowDown->setBackColor(m_thumbColor);
    update();
    Q_EMIT PropertyChanged(kBackColorKey);
}

void NewVScroll::setMouseWheel(bool on)
{
    m_mouseWheel = on;
    // The helper is switched along with the flag, and wheelMoved tests the flag again for itself.
    m_mouseWheel1->setEnabled(on);
    Q_EMIT PropertyChanged(kMouseWheelKey);
}

// Fields are written directly, so loading raises no Change, and PropertyChanged only for
// BackColor.
void NewVScroll::ReadProperties(const QVariantMap& bag)
{
    m_max = std::max(0, controls::BagRead(bag, kMaxKey, 0).toInt());
    // PositionThumb below uses the thumb height that Layout works out from the new Max, so this
    // cannot move after it.
    Layout();
    m_largeChange = controls::BagRead(bag, kLargeChangeKey, 1).toInt();
    m_value = controls::BagRead(bag, kValueKey, 0).toInt();
    PositionThumb();
    m_mouseWheel = controls::BagRead(bag, kMouseWheelKey, false).toBool();
    m_mouseWheel1->setEnabled(m_mouseWheel);
    // Goes through the setter because the thumb shade and the arrows' colour have to follow.
    setBackColor(OleColor(controls::BagRead(bag, kBackColorKey, kDefaultBackColor).toUInt()));
}

// Each default here equals the one ReadProperties passes for the same key; change them in pairs.
void NewVScroll::WriteProperties(QVariantMap& bag) const
{
    controls::BagWrite(bag, kMaxKey, m_max, 0);
    controls::BagWrite(bag, kLargeChangeKey, m_largeChange, 1);
    controls::BagWrite(bag, kValueKey, m_value, 0);
    controls::BagWrite(bag, kMouseWheelKey, m_mouseWheel, false);
    controls::BagWrite(bag, kBackColorKey, m_backColor, kDefaultBackColor);
}

// ---- geometry

int NewVScroll::heightTwips() const
{
    return nearest(controls::HeightTwips(this));
}

int NewVScroll::lowestThumbTop() const
{
    // The 15 twips keep one pixel free for the thumb's bottom line, which paintThumb draws at top
    // plus height, just above the down box.
    return m_downBoxTop - m_thumbHeight - 15;
}

void NewVScroll::Layout()
{
    // The width is fixed. Setting it can cause a resize and so another Layout; the test ends that
    // recursion once the width is right.
    if (width() != px(kWidth))
        controls::SetWidthTwips(this, kWidth);
    const int h = heightTwips();
    // For a height of 3000 the image starts at 3000 - 195 = 2805 and its box at 2775, which is 225
    // above the bottom edge.
    const int arrowDownTop = h - (kBoxHeight - kArrowTop);
    controls::MoveTwips(m_arrowDown, kArrowLeft, arrowDownTop, kArrowWidth, kArrowHeight);
    m_downBoxTop = arrowDownTop - kArrowTop;
    m_trackLength = m_downBoxTop - kTrackTop;
    SetThumbHeight();
    SizeThumb();
}

void NewVScroll::SetThumbHeight()
{
    // One equal share for each value from 0 to Max: a track of 2400 with Max 9 gives 240, and Max
    // 0 gives the full track.
    m_thumbHeight = m_trackLength / (m_max + 1);
}

void NewVScroll::SizeThumb()
{
    // This minimum can make the thumb taller than its share of the track; PositionThumb and
    // ValueFromThumb both allow for that.
    if (m_thumbHeight < kMinThumbHeight)
        m_thumbHeight = kMinThumbHeight;
    update();
}

void NewVScroll::PositionThumb()
{
    // The travel left beside the thumb is divided over Max steps: track 2400, thumb 240 and Max 9
    // give 240 a step, so value 3 lies 720 below the track's top. With Max 0 the fixed 15 avoids a
    // division by zero.
    const double step = m_max < 1 ? 15.0 : double(m_trackLength - m_thumbHeight) / m_max;
    const int lowest = nearest(m_downBoxTop - m_thumbHeight - 15);
    // Both ends are set outright so that rounding cannot leave a gap. Zero is tested first, so
    // with Max 0 the thumb rests at the top.
    if (m_value == 0)
        m_thumbTop = kTrackTop;
    else if (m_value == m_max)
        m_thumbTop = lowest;
    else
        m_thumbTop = std::min(nearest(step * m_value + kTrackTop), lowest);
    SizeThumb();
}

// Sets m_value from the pointer's height, not the thumb's top, and raises no signal: callers
// compare with m_valueAtPress and announce the change themselves.
void NewVScroll::ValueFromThumb(double y)
{
    const int step = m_trackLength / (m_max + 1);
    y = std::max(y, double(kTrackTop));
    // Within the last thumb height of the track the value is Max at once, without a search.
    if (y > heightTwips() - kTrackTop - m_thumbHeight) {
        m_value = m_max;
        PositionThumb();
        return;
    }
    // A thumb taller than a step makes the windows overlap: the current value's window is passed
    // over, so the next window holding y wins.
    for (int i = 0; i <= m_max; ++i) {
        // With a step and thumb of 240, a pointer 500 below the track's top falls in the window
        // from 480 to 720 and gives value 2. If the value is 2 already, no window matches and the
        // thumb stays where the drag left it.
        const int place = nearest(double(i) * step + kTrackTop);
        if (place <= y && y < place + m_thumbHeight && i != m_value) {
            m_value = i;
            PositionThumb();
            return;
        }
    }
}

void NewVScroll::resizeEvent(QResizeEvent*)
{
    Layout();
}

// ---- pointer

QPointF NewVScroll::cursorTwips(const QWidget* widget) const
{
    // Timer ticks carry no position, so the pointer is read from the screen.
    const QPoint local = widget->mapFromGlobal(QCursor::pos());
    return QPointF(platform::ui::PixelsToTwips(local.x()), platform::ui::PixelsToTwips(local.y()));
}

bool NewVScroll::IsPointerOutside() const
{
    const QPointF p = cursorTwips(this);
    // The comparisons are strict: a point exactly on an edge still counts as inside.
    return p.x() < 0 || p.y() < 0 || p.x() > controls::WidthTwips(this) || p.y() > controls::HeightTwips(this);
}

bool NewVScroll::IsPointerOffArrow(const NewImage* arrow) const
{
    const QPointF p = cursorTwips(arrow);
    return p.x() < 0 || p.y() < 0 || p.x() > controls::WidthTwips(arrow) || p.y() > controls::HeightTwips(arrow);
}

void NewVScroll::mousePressEvent(QMouseEvent* event)
{
    // A left press while another button is held down is ignored.
    if (event->button() != Qt::LeftButton || event->buttons() != Qt::LeftButton)
        return;
    pressAt(1, platform::ui::PixelsToTwips(event->position().y()));
}

void NewVScroll::pressAt(int button, double y)
{
    if (button != 1)
        return;
    // The arrow boxes are tested before the thumb, and whatever remains is bare track.
    if (y <= kTrackTop) {
        arrowPress(UpArrow);
    } else if (y >= heightTwips() - kBoxHeight) {
        arrowPress(DownArrow);
    } else if (m_thumbTop <= y && y <= m_thumbTop + m_thumbHeight) {
        m_dragging = true;
        m_valueAtPress = m_value;
        m_lastDragY = nearest(y);
        // Pressing the thumb can already change the value; the host learns of it by Scroll or at
        // the release.
        ValueFromThumb(y);
    } else {
        // Must be set before pageStep, which compares the thumb's middle with it to decide whether
        // to repeat.
        m_pressY = nearest(y);
        pageStep(y < m_thumbTop);
    }
}

void NewVScroll::mouseMoveEvent(QMouseEvent* event)
{
    // A drag pauses while the pointer is outside and resumes on its return, since m_dragging stays
    // set.
    if (IsPointerOutside())
        return;
    const int button = platform::ui::MouseButtonCode(event->buttons());
    const int shift = platform::ui::ShiftState(event->modifiers());
    const double x = platform::ui::PixelsToTwips(event->position().x());
    const double y = platform::ui::PixelsToTwips(event->position().y());
    if (button == 1 && m_dragging && y != m_lastDragY) {
        // Between value changes the thumb follows the pointer freely; a value change snaps it.
        const int moved = nearest(m_thumbTop + (y - m_lastDragY));
        m_thumbTop = std::min(std::max(moved, kTrackTop), nearest(lowestThumbTop()));
        SizeThumb();
        m_lastDragY = nearest(y);
        ValueFromThumb(y);
        // Compared with the value at the press, not the previous one, so Scroll can be raised
        // repeatedly for the same value.
        if (m_value != m_valueAtPress)
            Q_EMIT Scroll();
    }
    Q_EMIT MouseMove(button, shift, float(x), float(y));
}

void NewVScroll::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    releaseAt(1, platform::ui::PixelsToTwips(event->position().y()));
}

void NewVScroll::releaseAt(int button, double y)
{
    if (button != 1)
        return;
    // A drag that ends over an arrow box must still be finished as a drag, hence the test of
    // m_dragging.
    if (!m_dragging && y <= kTrackTop) {
        arrowRelease(UpArrow);
        return;
    }
    if (!m_dragging && y >= heightTwips() - kBoxHeight) {
        arrowRelease(DownArrow);
        return;
    }
    for (QTimer* timer : {m_timerUp, m_timerDown, m_timerScrollUp, m_timerScrollDn})
        SetRepeatTimer(timer, false);
    m_pressY = 0;
    if (m_dragging) {
        m_dragging = false;
        ValueFromThumb(y);
        // Dragging away and back to the starting value raises no Change.
        if (m_value != m_valueAtPress)
            Q_EMIT Change(m_value);
    }
}

// ---- arrows

void NewVScroll::setBoxPressed(Arrow arrow, bool pressed)
{
    if (arrow == UpArrow) {
        m_upPressed = pressed;
        m_upInnerShown = !pressed;
    } else {
        m_downPressed = pressed;
        m_downInnerShown = !pressed;
    }
    update();
}

void NewVScroll::arrowPress(Arrow arrow)
{
    m_pressedArrow = arrow;
    // Recorded before the first step, so that the release can tell whether the press changed
    // anything.
    m_valueAtPress = m_value;
    m_dragging = false;
    setBoxPressed(arrow, true);
    arrowStep(arrow);
}

void NewVScroll::arrowRelease(Arrow arrow)
{
    // A release without a matching press of this arrow does nothing.
    if (m_pressedArrow != arrow)
        return;
    SetRepeatTimer(arrow == UpArrow ? m_timerUp : m_timerDown, false);
    m_pressedArrow = NoArrow;
    setBoxPressed(arrow, false);
    // Each step has raised Change already, so a press that goes from 3 to 6 raises it for 4, 5, 6
    // and once more for 6. Handlers must accept the repeated value.
    if (m_value != m_valueAtPress)
        Q_EMIT Change(m_value);
}

void NewVScroll::arrowMove(Arrow arrow, int button, int shift, float x, float y)
{
    m_dragging = false;
    SetRepeatTimer(arrow == UpArrow ? m_timerDown : m_timerUp, false);
    Q_EMIT MouseMove(button, shift, x, y);
}

void NewVScroll::arrowStep(Arrow arrow)
{
    const bool up = arrow == UpArrow;
    QTimer* own = up ? m_timerUp : m_timerDown;
    SetRepeatTimer(up ? m_timerDown : m_timerUp, false);
    // A step that ends here leaves a running timer running; the release stops it.
    if (IsPointerOutside() || IsPointerOffArrow(up ? m_arrowUp : m_arrowDown))
        return;
    if (up ? m_value < 1 : m_value >= m_max) {
        SetRepeatTimer(own, false);
        return;
    }
    // The first step starts the repeat; later ticks find the timer already running.
    SetRepeatTimer(own, true);
    m_value += up ? -1 : 1;
    PositionThumb();
    Q_EMIT Change(m_value);
}

// ---- track

void NewVScroll::pageStep(bool up)
{
    QTimer* own = up ? m_timerScrollUp : m_timerScrollDn;
    SetRepeatTimer(up ? m_timerScrollDn : m_timerScrollUp, false);
    // Paging needs the pointer inside the control and off both arrow images.
    if (IsPointerOutside() || !IsPointerOffArrow(m_arrowUp) || !IsPointerOffArrow(m_arrowDown))
        return;
    // A pointer resting on the thumb pauses the repeat.
    const double y = cursorTwips(this).y();
    if (up ? !(y < m_thumbTop) : !(y > m_thumbTop + m_thumbHeight))
        return;
    if (up ? m_value < 1 : m_value >= m_max) {
        SetRepeatTimer(own, false);
        return;
    }
    // The last page is cut short at the limit: from 3 with a LargeChange of 5, paging up gives 0.
    m_value = up ? std::max(m_value - m_largeChange, 0) : std::min(m_value + m_largeChange, m_max);
    PositionThumb();
    // The repeat ends when the thumb's middle reaches the point pressed.
    const double middle = m_thumbTop + m_thumbHeight / 2.0;
    // Paging down with the thumb at 1000 and 240 high puts the middle at 1120; a press at 1500
    // keeps the repeat going until the middle is at 1500 or beyond.
    SetRepeatTimer(own, up ? middle > m_pressY : middle < m_pressY);
    Q_EMIT Change(m_value);
}

void NewVScroll::SetRepeatTimer(QTimer* timer, bool on)
{
    if (on) {
        timer->setInterval(kRepeatInterval);
        if (!timer->isActive())
            timer->start();
    } else {
        timer->stop();
        timer->setInterval(kRestInterval);
    }
}

// ---- wheel and keys

void NewVScroll::wheelMoved(int direction)
{
    if (!m_mouseWheel)
        return;
    const int before = m_value;
    // Zero or a positive direction raises the value. Each call moves by one, whatever LargeChange
    // is.
    if (direction >= 0) {
        if (m_value < m_max) {
            ++m_value;
            PositionThumb();
        }
    } else if (m_value >= 1) {
        --m_value;
        PositionThumb();
    }
    if (m_value != before)
        Q_EMIT Change(m_value);
}

void NewVScroll::keyPressEvent(QKeyEvent* event)
{
    // Keys do not move the bar; they are only passed to the host as codes. The event stays
    // accepted, so Qt does not hand it on to the parent widget.
    Q_EMIT KeyDown(platform::ui::VirtualKeyCode(*event), platform::ui::ShiftState(event->modifiers()));
}

void NewVScroll::keyReleaseEvent(QKeyEvent* event)
{
    Q_EMIT KeyUp(platform::ui::VirtualKeyCode(*event), platform::ui::ShiftState(event->modifiers()));
}

// ---- drawing

void NewVScroll::paintBox(QPainter& p, int b, bool pressed, bool innerShown, bool isDownBox) const
{
    // Pressing swaps the light and dark sides, which makes the raised box look sunken.
    const OleColor left1 = pressed ? kBevelGrey : kBevelLight;
    const OleColor left2 = pressed ? kBevelDark : kBevelWhite;
    const OleColor right1 = pressed ? kBevelWhite : kBevelDark;
    const OleColor right2 = pressed ? kBevelLight : kBevelGrey;
    vline(p, 0, b, b + 210, left1);
    vline(p, 15, isDownBox ? b + 15 : b, b + 195, left2);
    hline(p, b, 0, 255, left1);
    hline(p, b + 15, 0, 225, left2);
    vline(p, 240, b, b + 210, right1);
    vline(p, 225, b + 15, b + 195, right2);
    // The extra grey line thickens the shadow of a raised box and is left out when it is pressed.
    if (innerShown && !pressed)
        vline(p, 210, b + 30, b + 180, kBevelGrey);
    hline(p, b + 210, 0, 255, right1);
    hline(p, b + 195, 15, 240, right2);
    if (innerShown && !pressed)
        hline(p, b + 180, 30, 225, kBevelGrey);
}

void NewVScroll::paintThumb(QPainter& p) const
{
    const int t = m_thumbTop;
    const int h = m_thumbHeight;
    // The height is the difference of two rounded edges, so the fill ends exactly where the bottom
    // line at t + h begins.
    p.fillRect(QRect(0, px(t), px(kWidth), px(t + h) - px(t)), platform::ui::ToQColor(m_thumbColor));
    vline(p, 0, t, t + h, kBevelLight);
    vline(p, 15, t, t + h - 15, kBevelWhite);
    hline(p, t, 0, 255, kBevelLight);
    hline(p, t + 15, 0, 240, kBevelWhite);
    vline(p, 240, t, t + h, kBevelDark);
    vline(p, 225, t + 15, t + h - 15, kBevelGrey);
    vline(p, 210, t + 30, t + h - 30, kBevelGrey);
    hline(p, t + h, 0, 255, kBevelDark);
    hline(p, t + h - 15, 15, 240, kBevelGrey);
    hline(p, t + h - 30, 30, 225, kBevelGrey);
}

void NewVScroll::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QColor back = platform::ui::ToQColor(m_backColor);
    const QColor thumb = platform::ui::ToQColor(m_thumbColor);
    p.fillRect(rect(), back);

    // The track, outlined in the thumb colour with a 2-pixel pen inside its edge.
    const QRect track(px(30), 0, px(225), height());
    p.fillRect(track, back);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::NoBrush);
    // QRect's right and bottom name the last pixel inside, so strips starting one pixel before
    // them are 2 wide and stay within the track.
    for (const QRect& edge :
        {QRect(track.left(), track.top(), track.width(), 2), QRect(track.left(), track.bottom() - 1, track.width(), 2),
            QRect(track.left(), track.top(), 2, track.height()),
            QRect(track.right() - 1, track.top(), 2, track.height())})
        p.fillRect(edge, thumb);

    // Boxes and thumb come after the track because they cover parts of its outline. The arrow
    // images are child widgets and Qt paints them on top afterwards.
    paintBox(p, 0, m_upPressed, m_upInnerShown, false);
    paintThumb(p);
    paintBox(p, m_downBoxTop, m_downPressed, m_downInnerShown, true);
}
