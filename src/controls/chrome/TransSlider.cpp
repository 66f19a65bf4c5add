/*
 * Draws and drives a horizontal slider whose value and thumb position are worked out from each
 * other through one scale, in twips per unit. Code and keys go through setValue, which limits the
 * value and places the thumb with PositionThumb. The mouse goes the other way: SnapToTrack turns
 * the pointer into a thumb position and ValueFromThumb reads the value back from it. Both
 * directions rest on m_scale and m_trackEnd, so after a new width or range UpdateScale must run
 * before PositionThumb.
 */
#include "TransSlider.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/ui/KeyCodes.h"
#include "uiservices/MsgBoxEnhanced.h"
#include "widgets/PropertyBag.h"

namespace {

using platform::ui::OleColor;

// With the high bit set the low part is a system colour index; otherwise the bytes are blue,
// green, red from high to low.
constexpr OleColor kWindowText = 0x80000008u;
constexpr OleColor kDarkGrey = 0x404040u;
constexpr OleColor kGrey = 0x808080u;
constexpr OleColor kLightGrey = 0xC0C0C0u;

// The groove, from top to bottom: Y and colour of each line.
struct GrooveLine {
    int y;
    OleColor colour;
};
// The lines lie 15 twips apart, so at 15 twips to a pixel they form one solid band from 105 to
// 180, the same span as the outer end marks.
constexpr GrooveLine kGroove[]
    = {{105, kGrey}, {120, kDarkGrey}, {135, kWindowText}, {150, kLightGrey}, {165, kLightGrey}};

constexpr int kMarkTop = 105;
constexpr int kMarkBottom = 180;
constexpr int kInnerMarkTop = 120;
constexpr int kInnerMarkBottom = 150;
constexpr int kOuterMarkInset = 105;
// Serves both ends: as X from the left edge and as the distance from the right edge.
constexpr int kInnerMarkInset = 120;
// Equals kTrackStart, so the track keeps the same margin on both sides; UpdateScale relies on this
// when it subtracts it twice.
constexpr int kTrackInset = 90;
// Half of kThumbWidth, turning the thumb's centre into its left edge; the two must change
// together.
constexpr int kHalfThumb = 45;
// The focus frame's dashes start 30 twips in and stop 45 twips before the right and bottom edges.
constexpr int kFrameStart = 30;
constexpr int kFrameEndInset = 45;

constexpr int kMsgCritical = 16;
const QString kTitle = QStringLiteral(" TransSlider");

// Windows virtual key codes, compared with what VirtualKeyCode returns.
constexpr int kKeyPageUp = 33;
constexpr int kKeyPageDown = 34;
constexpr int kKeyLeft = 37;
constexpr int kKeyUp = 38;
constexpr int kKeyRight = 39;
constexpr int kKeyDown = 40;

int px(double twips)
{
    return platform::ui::TwipsToPixels(twips);
}

float twips(qreal pixels)
{
    return float(platform::ui::PixelsToTwips(pixels));
}

QColor colour(OleColor c)
{
    return platform::ui::ToQColor(c);
}

// A line drawn from its start up to, not including, its end, `thickness` pixels wide.
void horizontalLine(QPainter& p, int x1, int x2, int y, OleColor c)
{
    // The ends may come swapped: on a control 120 twips wide the track ends at 30, left of its
    // start at 90.
    const int a = px(std::min(x1, x2));
    const int b = px(std::max(x1, x2));
    if (b > a)
        p.fillRect(QRect(a, px(y), b - a, 1), colour(c));
}

void verticalLine(QPainter& p, int x, int y1, int y2, OleColor c, int thickness = 1)
{
    p.fillRect(QRect(px(x), px(y1), thickness, px(y2) - px(y1)), colour(c));
}

// A plain conversion would wrap: 2147483647 + 5 would turn negative, and setValue would then go to
// Min instead of Max.
qint32 clampToLong(qint64 v)
{
    return qint32(std::clamp<qint64>(v, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()));
}

// The names under which the properties are saved in the property bag and announced by
// PropertyChanged.
const QString kValueKey = QStringLiteral("Value");
const QString kMaxKey = QStringLiteral("Max");
const QString kMinKey = QStringLiteral("Min");
const QString kSmallChangeKey = QStringLiteral("SmallChange");
const QString kLargeChangeKey = QStringLiteral("LargeChange");
const QString kSliderShapeKey = QStringLiteral("SliderShape");
const QString kEnabledKey = QStringLiteral("Enabled");
const QString kBackStyleKey = QStringLiteral("BackStyle");
const QString kBackColorKey = QStringLiteral("BackColor");
const QString kSliderColorKey = QStringLiteral("SliderColor");
const QString kBorderStyleKey = QStringLiteral("BorderStyle");
const QString kSkipAutoRefreshKey = QStringLiteral("SkipAutoRefresh");
// The thumb shape is saved under this name but announced by PropertyChanged as SliderShape.
const QString kShapeKey = QStringLiteral("Shape");
const QString kMouseIconKey = QStringLiteral("MouseIcon");
const QString kMousePointerKey = QStringLiteral("MousePointer");

} // namespace

TransSlider::TransSlider(QWidget* parent)
    : TransparentControl(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    resize(width(), px(kHeight));
    // Qt holds back the resize event of a hidden widget until it is shown, so the track is laid
    // out here as well.
    layoutTrack();
}

int TransSlider::widthTwips() const
{
    return int(std::nearbyint(platform::ui::PixelsToTwips(width())));
}

// Spreads the range over the width less both margins. With a width of 2180 and a range of 0 to 100
// the scale is (2180 - 180) / 100 = 20 and the track ends at 2000 + 90 = 2090.
void TransSlider::UpdateScale()
{
    // Max = Min leaves the scale and the track as they were.
    const qint64 range = qint64(m_max) - m_min;
    if (range == 0)
        return;
    const int w = widthTwips();
    const float s = float(double(w - 2 * kTrackInset) / double(range));
    // Happens when the control is no wider than its two margins, or when a loaded Max lies below
    // Min. The scale stays above zero because ValueFromThumb divides by it.
    if (s <= 0) {
        m_scale = 1.0f;
        m_trackEnd = w - kTrackInset;
    } else {
        m_scale = s;
        m_trackEnd = int(std::floor(double(s) * double(range))) + kTrackStart;
    }
    update();
}

// Centres the thumb on its value. At a scale of 20 and Min 0, value 50 gives a left edge of 50 *
// 20 + 45 = 1045 and so a centre of 1090; a value below Min is drawn at the start.
void TransSlider::PositionThumb()
{
    m_thumbLeft = m_scale * float(std::max<qint64>(0, qint64(m_value) - m_min)) + kHalfThumb;
    update();
}

// Takes the pointer's X and returns the thumb's left edge. Within one unit of either end it snaps
// to that end, so Min and Max are easy to hit: with a scale of 20 and the track ending at 2090, X
// from 2070 gives 2045 and X up to 110 gives 45. The right end is tested first and wins on a track
// too short for both.
qint32 TransSlider::SnapToTrack(float x) const
{
    const float x1 = kTrackStart;
    const float x2 = float(m_trackEnd);
    if (x >= x2 - m_scale)
        return qint32(x2 - kHalfThumb);
    if (x <= x1 + m_scale)
        return qint32(x1 - kHalfThumb);
    return qint32(std::nearbyint(x - kHalfThumb));
}

// Inverse of PositionThumb, rounded to the nearest unit: a left edge of 1050 at a scale of 20
// gives 1005 / 20 = 50.25, so 50. The thumb is left under the pointer, not moved to the exact
// place of the value, and Changed is not raised.
void TransSlider::ValueFromThumb()
{
    const qint64 v = qint64(m_min) + qint64(std::nearbyint((m_thumbLeft - kHalfThumb) / m_scale));
    m_value = qint32(std::clamp<qint64>(v, m_min, m_max));
    Q_EMIT PropertyChanged(kValueKey);
}

void TransSlider::setValue(qint32 value)
{
    m_value = value < m_min ? m_min : value;
    if (m_value > m_max)
        m_value = m_max;
    // The thumb is placed before the signals, so a handler finds value and position in agreement.
    PositionThumb();
    Q_EMIT Changed(m_value);
    Q_EMIT PropertyChanged(kValueKey);
}

void TransSlider::setMax(qint32 max)
{
    if (max < m_min) {
        MsgDefs::AppMessageBox().MsgBox(
            QStringLiteral("The Max property cannot be less than the Min property"), kMsgCritical, kTitle);
        return;
    }
    m_max = max;
    // Scale first, since the thumb's position is computed from it. Max equal to Min is accepted,
    // and the old scale then stays.
    UpdateScale();
    PositionThumb();
    Q_EMIT PropertyChanged(kMaxKey);
}

void TransSlider::setMin(qint32 min)
{
    if (min > m_max) {
        MsgDefs::AppMessageBox().MsgBox(
            QStringLiteral("The Min property cannot be greater than the Max property"), kMsgCritical, kTitle);
        return;
    }
    m_min = min;
    UpdateScale();
    PositionThumb();
    Q_EMIT PropertyChanged(kMinKey);
}

void TransSlider::setSmallChange(qint32 change)
{
    m_smallChange = change;
    Q_EMIT PropertyChanged(kSmallChangeKey);
}

void TransSlider::setLargeChange(qint32 change)
{
    m_largeChange = change;
    Q_EMIT PropertyChanged(kLargeChangeKey);
}

void TransSlider::setSliderShape(qint32 shape)
{
    m_sliderShape = shape;
    if (shape == 0 || shape == 1) {
        m_ovalThumb = shape == 1;
        update();
    }
    Q_EMIT PropertyChanged(kSliderShapeKey);
}

void TransSlider::setEnabled(bool enabled)
{
    QWidget::setEnabled(enabled);
    update();
    Q_EMIT PropertyChanged(kEnabledKey);
}

void TransSlider::changeEvent(QEvent* event)
{
    // Also reached when a parent widget is enabled or disabled, which bypasses setEnabled but
    // still changes the thumb's colour.
    if (event->type() == QEvent::EnabledChange)
        update();
    TransparentControl::changeEvent(event);
}

void TransSlider::setBackStyle(qint32 style)
{
    m_backStyle = style;
    Refresh();
    Q_EMIT PropertyChanged(kBackStyleKey);
}

void TransSlider::setBackColor(OleColor color)
{
    m_backColor = color;
    update();
    Q_EMIT PropertyChanged(kBackColorKey);
}

void TransSlider::setSliderColor(OleColor color)
{
    m_sliderColor = color;
    update();
    Q_EMIT PropertyChanged(kSliderColorKey);
}

void TransSlider::ReadProperties(const QVariantMap& bag)
{
    using controls::BagRead;
    setBackStyle(BagRead(bag, kBackStyleKey, 0).toInt());
    setEnabled(BagRead(bag, kEnabledKey, true).toBool());
    setBackColor(BagRead(bag, kBackColorKey, kDefaultBackColor).toUInt());
    setSliderColor(BagRead(bag, kSliderColorKey, kDefaultSliderColor).toUInt());
    m_borderStyle = BagRead(bag, kBorderStyleKey, 0).toInt();
    setSkipAutoRefresh(BagRead(bag, kSkipAutoRefreshKey, false).toBool());
    // The range and value are taken as stored, without the setters' checks.
    m_max = BagRead(bag, kMaxKey, 100).toInt();
    m_min = BagRead(bag, kMinKey, 0).toInt();
    m_value = BagRead(bag, kValueKey, 0).toInt();
    // Runs only once the whole range and the value are loaded. Through setMax, a stored range of
    // -50 to -10 would be refused against a current Min of 0.
    UpdateScale();
    PositionThumb();
    m_smallChange = BagRead(bag, kSmallChangeKey, 1).toInt();
    m_largeChange = BagRead(bag, kLargeChangeKey, 5).toInt();
    setSliderShape(BagRead(bag, kShapeKey, 0).toInt());
    setMouseIcon(BagRead(bag, kMouseIconKey, QPixmap()).value<QPixmap>());
    setMousePointer(BagRead(bag, kMousePointerKey, 0).toInt());
    connectToHost();
}

void TransSlider::WriteProperties(QVariantMap& bag) const
{
    using controls::BagWrite;
    // The defaults given here are the ones ReadProperties falls back on; change them in both
    // places.
    BagWrite(bag, kBackStyleKey, m_backStyle, 0);
    BagWrite(bag, kEnabledKey, isEnabled(), true);
    BagWrite(bag, kBackColorKey, m_backColor, kDefaultBackColor);
    BagWrite(bag, kSliderColorKey, m_sliderColor, kDefaultSliderColor);
    BagWrite(bag, kSkipAutoRefreshKey, SkipAutoRefresh(), false);
    BagWrite(bag, kValueKey, m_value, 0);
    BagWrite(bag, kMaxKey, m_max, 100);
    BagWrite(bag, kMinKey, m_min, 0);
    BagWrite(bag, kSmallChangeKey, m_smallChange, 1);
    BagWrite(bag, kLargeChangeKey, m_largeChange, 5);
    BagWrite(bag, kShapeKey, m_sliderShape, 0);
    // A missing key reads back as a null pixmap, so an icon left in the bag from an earlier save
    // has to be removed.
    if (MouseIcon().isNull())
        bag.remove(kMouseIconKey);
    else
        bag.insert(kMouseIconKey, MouseIcon());
    BagWrite(bag, kMousePointerKey, MousePointer(), 0);
}

void TransSlider::resizeEvent(QResizeEvent* event)
{
    // The nested resize arrives here again with the right height, so it does not repeat.
    if (height() != px(kHeight))
        resize(width(), px(kHeight));
    layoutTrack();
    TransparentControl::resizeEvent(event);
}

void TransSlider::layoutTrack()
{
    const int w = widthTwips();
    // Set before UpdateScale, which returns early when Max equals Min; the track then still
    // follows the width.
    m_trackEnd = w - kTrackInset;
    m_rightMarks = w;
    UpdateScale();
    PositionThumb();
}

void TransSlider::mousePressEvent(QMouseEvent* event)
{
    const int button = platform::ui::MouseButtonCode(event->button());
    const float x = twips(event->position().x());
    const float y = twips(event->position().y());
    // A drag starts only when the left button is the only one held. The thumb jumps to the pointer
    // at once, before MouseDown is raised, and no Scroll is raised until the mouse moves.
    if (button == 1 && event->buttons() == Qt::LeftButton) {
        m_scrolling = true;
        m_thumbLeft = float(SnapToTrack(x));
        ValueFromThumb();
        update();
    }
    Q_EMIT MouseDown(button, platform::ui::ShiftState(event->modifiers()), x, y);
}

void TransSlider::mouseMoveEvent(QMouseEvent* event)
{
    const float x = twips(event->position().x());
    const float y = twips(event->position().y());
    // Outside the control's rectangle the thumb stays where it was.
    if (m_scrolling && x >= 0 && x <= twips(width()) && y >= 0 && y <= twips(height())) {
        m_thumbLeft = float(SnapToTrack(x));
        ValueFromThumb();
        update();
        Q_EMIT Scroll(m_value);
    }
    Q_EMIT MouseMove(
        platform::ui::MouseButtonCode(event->buttons()), platform::ui::ShiftState(event->modifiers()), x, y);
}

void TransSlider::mouseReleaseEvent(QMouseEvent* event)
{
    const int button = platform::ui::MouseButtonCode(event->button());
    // Releasing any button ends the drag, and it ends before Click, so a handler already reads
    // Scrolling as false.
    m_scrolling = false;
    if (button == 1)
        Q_EMIT Click(m_value);
    Q_EMIT MouseUp(button, platform::ui::ShiftState(event->modifiers()), twips(event->position().x()),
        twips(event->position().y()));
}

// Qt delivers the second press of a double click here instead of to mousePressEvent, so it neither
// moves the thumb nor starts a drag; its release still raises Click.
void TransSlider::mouseDoubleClickEvent(QMouseEvent*)
{
    Q_EMIT DblClick();
}

// Goes through setValue, so a step past the end stops there: 98 + 5 with Max 100 gives 100.
// Changed is raised first, then Scroll with the limited value.
void TransSlider::stepValue(qint64 step)
{
    // A sum beyond the Long range counts as beyond the end.
    setValue(clampToLong(qint64(m_value) + step));
    Q_EMIT Scroll(m_value);
}

void TransSlider::keyPressEvent(QKeyEvent* event)
{
    const int key = platform::ui::VirtualKeyCode(*event);
    switch (key) {
    case kKeyRight:
        // At the end of the range no step is made, so neither Changed nor Scroll is raised;
        // KeyDown still follows.
        if (m_value < m_max)
            stepValue(m_smallChange);
        break;
    case kKeyLeft:
        if (m_value > m_min)
            stepValue(-qint64(m_smallChange));
        break;
    case kKeyPageUp:
        if (m_value < m_max)
            stepValue(m_largeChange);
        break;
    case kKeyPageDown:
        if (m_value > m_min)
            stepValue(-qint64(m_largeChange));
        break;
    case kKeyDown:
        FocusNextControl();
        break;
    case kKeyUp:
        FocusPreviousControl();
        break;
    default:
        break;
    }
    Q_EMIT KeyDown(key, platform::ui::ShiftState(event->modifiers()));
    // Keys that produce no text, such as the arrows, and characters above 255 raise KeyDown only.
    if (!event->text().isEmpty() && event->text().at(0).unicode() < 256)
        Q_EMIT KeyPress(event->text().at(0).unicode());
}

void TransSlider::keyReleaseEvent(QKeyEvent* event)
{
    Q_EMIT KeyUp(platform::ui::VirtualKeyCode(*event), platform::ui::ShiftState(event->modifiers()));
}

void TransSlider::paintContent(QPainter& p)
{
    for (const GrooveLine& line : kGroove)
        horizontalLine(p, kTrackStart, m_trackEnd, line.y, line.colour);
    verticalLine(p, kTrackStart, kMarkTop, kMarkBottom, kDarkGrey);
    verticalLine(p, kInnerMarkInset, kInnerMarkTop, kInnerMarkBottom, kGrey, 2);
    verticalLine(p, m_rightMarks - kOuterMarkInset, kMarkTop, kMarkBottom, kDarkGrey);
    verticalLine(p, m_rightMarks - kInnerMarkInset, kInnerMarkTop, kInnerMarkBottom, kGrey, 2);

    // The outline pen adds one pixel to the right and below, so the rectangle is made one pixel
    // smaller to fill the thumb's size exactly. It is drawn after the groove and marks to cover
    // them.
    const QRect thumb(px(m_thumbLeft), px(kThumbTop), px(kThumbWidth) - 1, px(kThumbHeight) - 1);
    p.save();
    p.setPen(QPen(colour(kWindowText), 0));
    p.setBrush(colour(isEnabled() ? m_sliderColor : kDisabledThumbColor));
    if (m_ovalThumb) {
        p.setRenderHint(QPainter::Antialiasing, false);
        p.drawEllipse(thumb);
    } else {
        p.drawRect(thumb);
    }
    p.restore();

    if (m_borderStyle == 1) {
        p.save();
        p.setPen(QPen(colour(kWindowText), 0));
        p.setBrush(Qt::NoBrush);
        p.drawRect(rect().adjusted(0, 0, -1, -1));
        p.restore();
    }
    if (focusFrameShown()) {
        const int w = widthTwips();
        const int h = int(std::nearbyint(platform::ui::PixelsToTwips(height())));
        drawFocusDashes(p, kFrameStart, kFrameStart, w - kFrameEndInset, h - kFrameEndInset, Qt::black);
    }
}
