/*
 * Draws a check box by hand and turns mouse and key input into its signals. Places are kept in
 * twips; painting turns them into pixels, and mouse points are converted the other way. arrange
 * sets the horizontal places and layoutParts the vertical ones, while CaptionRect measures the
 * caption from the current font on each call. A mouse click and a released Space both end in
 * toggle and so in setValue, the one place where the state changes and Click is raised.
 * ReadProperties and WriteProperties carry the settings to and from a property bag.
 */
#include "TransCheck.h"

#include <QFontDatabase>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

#include "platform/ui/KeyCodes.h"
#include "widgets/PropertyBag.h"

namespace {

using platform::ui::OleColor;

// In twips, like the box: 195 for the box leaves a gap of 75 before a caption at 270.
constexpr int kCaptionLeftOfBox = 270; // Alignment 0
constexpr int kCaptionLeftAlone = 30; // Alignment 1: box at the right
// Serves as both tolerance and offset in layoutParts: in a control 195 twips high, a caption 224
// high stays at 0 and one 225 high starts at 30.
constexpr int kCaptionDrop = 30;
constexpr int kSpaceKey = 32;

// In an OLE colour a set top bit, as in 0x8000000F, makes the low byte an index into the system
// colours instead of a colour value.
constexpr OleColor kWhite = 0xFFFFFFu;
constexpr OleColor kGrey = 0x808080u;
constexpr OleColor kDarkGrey = 0x404040u;
constexpr OleColor kLightGrey = 0xC0C0C0u;
constexpr OleColor kButtonFace = 0x8000000Fu;
constexpr OleColor kWindowText = 0x80000008u;

int px(double twips)
{
    return platform::ui::TwipsToPixels(twips);
}

double twips(double pixels)
{
    return platform::ui::PixelsToTwips(pixels);
}

QColor colour(OleColor c)
{
    return platform::ui::ToQColor(c);
}

// The names under which the properties are saved in the property bag and announced by
// PropertyChanged.
const QString kValueKey = QStringLiteral("Value");
const QString kEnabledKey = QStringLiteral("Enabled");
const QString kCaptionKey = QStringLiteral("Caption");
const QString kBackStyleKey = QStringLiteral("BackStyle");
const QString kAppearanceKey = QStringLiteral("Appearance");
const QString kAlignmentKey = QStringLiteral("Alignment");
const QString kBackColorKey = QStringLiteral("BackColor");
const QString kForeColorKey = QStringLiteral("ForeColor");
const QString kFontKey = QStringLiteral("Font");
const QString kFontUnderlineKey = QStringLiteral("FontUnderline");
const QString kFontTransparentKey = QStringLiteral("FontTransparent");
const QString kFontStrikethruKey = QStringLiteral("FontStrikethru");
const QString kFontSizeKey = QStringLiteral("FontSize");
const QString kFontNameKey = QStringLiteral("FontName");
const QString kFontItalicKey = QStringLiteral("FontItalic");
const QString kFontBoldKey = QStringLiteral("FontBold");
const QString kMouseIconKey = QStringLiteral("MouseIcon");
const QString kMousePointerKey = QStringLiteral("MousePointer");
const QString kSkipAutoRefreshKey = QStringLiteral("SkipAutoRefresh");
// The check state is saved as "value", in lower case; reading matches names in any case.
const QString kValueSaved = QStringLiteral("value");

} // namespace

TransCheck::TransCheck(QWidget* parent)
    : TransparentControl(parent)
{
    // Focus comes by Tab or by click; without it no key events would arrive and Space could not
    // toggle the box.
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, Qt reports moves only while a button is held, and MouseMove would stay
    // silent on plain hovering.
    setMouseTracking(true);
    // Only the vertical places need working out here, as the fields start with the horizontal ones
    // for Alignment 0.
    layoutParts();
}

QRectF TransCheck::BoxRect() const
{
    return QRectF(m_boxLeft, m_boxTop, kBoxSize, kBoxSize);
}

QRectF TransCheck::CaptionRect() const
{
    const QFontMetrics metrics(font());
    return QRectF(m_captionLeft, m_captionTop, twips(metrics.horizontalAdvance(m_caption)), twips(metrics.height()));
}

void TransCheck::setValue(int value)
{
    // PropertyChanged goes out for each call, even for an unchanged state, and before the new
    // state is stored. Assigning 5 to a checked box gives state 1 again, so it stops after that
    // signal, with no repaint and no Click.
    const int state = value != 0 ? 1 : 0;
    Q_EMIT PropertyChanged(kValueKey);
    if (state == m_value)
        return;
    m_value = state;
    update();
    Q_EMIT Click();
}

void TransCheck::toggle()
{
    setValue(m_value != 0 ? 0 : 1);
}

void TransCheck::setEnabled(bool enabled)
{
    // The qualified name matters: a plain setEnabled would call this method again without end.
    QWidget::setEnabled(enabled);
    update();
    Q_EMIT PropertyChanged(kEnabledKey);
}

void TransCheck::changeEvent(QEvent* event)
{
    // Qt sends this event also when a parent is enabled or disabled, which never passes through
    // setEnabled; the box and tick colours depend on it.
    if (event->type() == QEvent::EnabledChange)
        update();
    TransparentControl::changeEvent(event);
}

void TransCheck::setCaption(const QString& caption)
{
    m_caption = caption;
    layoutParts();
    Q_EMIT PropertyChanged(kCaptionKey);
}

void TransCheck::setBackStyle(int style)
{
    m_backStyle = style;
    Refresh();
    Q_EMIT PropertyChanged(kBackStyleKey);
}

void TransCheck::setAppearance(int appearance)
{
    m_appearance = appearance;
    update();
    Q_EMIT PropertyChanged(kAppearanceKey);
}

void TransCheck::setAlignment(qint32 alignment)
{
    m_alignment = alignment;
    arrange();
    Q_EMIT PropertyChanged(kAlignmentKey);
}

void TransCheck::setBackColor(OleColor color)
{
    m_backColor = color;
    update();
    Q_EMIT PropertyChanged(kBackColorKey);
}

void TransCheck::setForeColor(OleColor color)
{
    m_foreColor = color;
    update();
    Q_EMIT PropertyChanged(kForeColorKey);
}

// Common path of the font setters, which each hand in a changed copy of the font and the property
// name to announce. Relayout is asked for where the text height may change, since the caption's
// top depends on it. The call to QWidget::setFont must stay qualified, because this class's own
// setFont leads back here.
void TransCheck::changeFont(const QFont& f, const QString& name, bool relayout)
{
    QWidget::setFont(f);
    if (relayout)
        layoutParts();
    update();
    Q_EMIT PropertyChanged(name);
}

void TransCheck::setFont(const QFont& f)
{
    changeFont(f, kFontKey, true);
}

void TransCheck::setFontUnderline(bool on)
{
    QFont f = font();
    f.setUnderline(on);
    changeFont(f, kFontUnderlineKey, false);
}

void TransCheck::setFontTransparent(bool on)
{
    m_fontTransparent = on;
    Q_EMIT PropertyChanged(kFontTransparentKey);
}

void TransCheck::setFontStrikethru(bool on)
{
    QFont f = font();
    f.setStrikeOut(on);
    changeFont(f, kFontStrikethruKey, false);
}

void TransCheck::setFontSize(float size)
{
    // Written as a negation so that NaN is refused along with zero and negative sizes. That covers
    // the 0 that ReadProperties passes when no size is saved, and the -1 Qt reports for a font
    // sized in pixels.
    if (!(size > 0))
        return;
    QFont f = font();
    f.setPointSizeF(size);
    changeFont(f, kFontSizeKey, true);
}

void TransCheck::setFontName(const QString& name)
{
    const QString known = KnownFontFamily(name);
    // An unknown family leaves the font alone and announces nothing.
    if (known.isEmpty())
        return;
    QFont f = font();
    f.setFamily(known);
    changeFont(f, kFontNameKey, true);
}

void TransCheck::setFontItalic(bool on)
{
    QFont f = font();
    f.setItalic(on);
    changeFont(f, kFontItalicKey, false);
}

void TransCheck::setFontBold(bool on)
{
    QFont f = font();
    f.setBold(on);
    changeFont(f, kFontBoldKey, true);
}

// Loads through the setters, so PropertyChanged is raised along the way, and a saved checked state
// raises Click on a box that was unchecked. The defaults must match those in WriteProperties. The
// caption falls back to the object name, so that name has to be set before loading.
void TransCheck::ReadProperties(const QVariantMap& bag)
{
    using controls::BagRead;
    setEnabled(BagRead(bag, kEnabledKey, true).toBool());
    setCaption(BagRead(bag, kCaptionKey, objectName()).toString());
    setValue(BagRead(bag, kValueKey, 0).toInt());
    setAppearance(BagRead(bag, kAppearanceKey, 1).toInt());
    setAlignment(BagRead(bag, kAlignmentKey, 0).toInt());
    setBackStyle(BagRead(bag, kBackStyleKey, 0).toInt());
    setBackColor(BagRead(bag, kBackColorKey, kDefaultBackColor).toUInt());
    setForeColor(BagRead(bag, kForeColorKey, kDefaultForeColor).toUInt());
    setFontUnderline(BagRead(bag, kFontUnderlineKey, false).toBool());
    setFontTransparent(BagRead(bag, kFontTransparentKey, true).toBool());
    setFontStrikethru(BagRead(bag, kFontStrikethruKey, false).toBool());
    setFontSize(BagRead(bag, kFontSizeKey, 0).toFloat());
    setFontName(BagRead(bag, kFontNameKey, QString()).toString());
    setFontItalic(BagRead(bag, kFontItalicKey, false).toBool());
    setFontBold(BagRead(bag, kFontBoldKey, false).toBool());
    setMouseIcon(BagRead(bag, kMouseIconKey, QPixmap()).value<QPixmap>());
    setMousePointer(BagRead(bag, kMousePointerKey, 0).toInt());
    // Stored as it is, not through its setter.
    TransparentControl::setSkipAutoRefresh(BagRead(bag, kSkipAutoRefreshKey, false).toBool());
    connectToHost();
}

void TransCheck::WriteProperties(QVariantMap& bag) const
{
    using controls::BagWrite;
    BagWrite(bag, kEnabledKey, isEnabled(), true);
    BagWrite(bag, kCaptionKey, m_caption, objectName());
    BagWrite(bag, kValueSaved, m_value, 0);
    BagWrite(bag, kAppearanceKey, m_appearance, 1);
    BagWrite(bag, kAlignmentKey, m_alignment, 0);
    BagWrite(bag, kBackStyleKey, m_backStyle, 0);
    BagWrite(bag, kBackColorKey, m_backColor, kDefaultBackColor);
    BagWrite(bag, kForeColorKey, m_foreColor, kDefaultForeColor);
    BagWrite(bag, kFontUnderlineKey, FontUnderline(), false);
    BagWrite(bag, kFontTransparentKey, m_fontTransparent, true);
    BagWrite(bag, kFontStrikethruKey, FontStrikethru(), false);
    BagWrite(bag, kFontSizeKey, FontSize(), 0.0f);
    BagWrite(bag, kFontNameKey, FontName(), QString());
    BagWrite(bag, kFontItalicKey, FontItalic(), false);
    BagWrite(bag, kFontBoldKey, FontBold(), false);
    // Removing the entry keeps an icon from an earlier save out of a bag that is used again.
    if (MouseIcon().isNull())
        bag.remove(kMouseIconKey);
    else
        bag.insert(kMouseIconKey, MouseIcon());
    BagWrite(bag, kMousePointerKey, MousePointer(), 0);
    BagWrite(bag, kSkipAutoRefreshKey, SkipAutoRefresh(), false);
}

void TransCheck::arrange()
{
    if (m_alignment == 0) {
        m_boxLeft = 0;
        m_captionLeft = kCaptionLeftOfBox;
    } else {
        // In a control 1500 twips wide the box starts at 1305 and ends flush with the right edge.
        m_boxLeft = twips(width()) - kBoxSize;
        m_captionLeft = kCaptionLeftAlone;
    }
    update();
}

void TransCheck::layoutParts()
{
    const double h = twips(height());
    if (h < kBoxSize) {
        // The resize that follows lays out again.
        resize(width(), px(kBoxSize));
        if (!isVisible())
            layoutParts();
        // Here h still holds the height from before the resize; going on with it would give the
        // box a negative top.
        return;
    }
    // At a height of 375 twips the box starts at 90, with another 90 free below it.
    m_boxTop = (h - kBoxSize) / 2;
    // The caption is top-aligned unless it is much taller than the control.
    m_captionTop = CaptionRect().height() - kCaptionDrop < h ? 0 : kCaptionDrop;
    update();
}

void TransCheck::resizeEvent(QResizeEvent* event)
{
    layoutParts();
    TransparentControl::resizeEvent(event);
}

QPointF TransCheck::elementPoint(const QPointF& pixels) const
{
    // Coordinates are those of the element under the mouse: the box, the caption or the control.
    const QPointF t(twips(pixels.x()), twips(pixels.y()));
    // The box is tried first, so a point lying in both rectangles counts as the box's. With the
    // caption at 270, 0, a point at 300, 20 is reported as 30, 20.
    for (const QRectF& element : {BoxRect(), CaptionRect()}) {
        if (element.contains(t))
            return t - element.topLeft();
    }
    return t;
}

void TransCheck::mousePressEvent(QMouseEvent* event)
{
    const MouseArgs a = MouseEventArgs(*event, elementPoint(event->position()));
    // Pressing another button while the left one is held clears the flag, so the later left
    // release no longer counts as a click.
    m_mouseDown = event->button() == Qt::LeftButton;
    Q_EMIT MouseDown(a.button, a.shift, a.x, a.y);
}

void TransCheck::mouseMoveEvent(QMouseEvent* event)
{
    const MouseArgs a = MouseEventArgs(*event, elementPoint(event->position()));
    Q_EMIT MouseMove(a.button, a.shift, a.x, a.y);
}

void TransCheck::mouseReleaseEvent(QMouseEvent* event)
{
    const MouseArgs a = MouseEventArgs(*event, elementPoint(event->position()));
    // MouseUp comes before the toggle, so listeners get it ahead of Click and still read the old
    // Value.
    Q_EMIT MouseUp(a.button, a.shift, a.x, a.y);
    // A click is a left press and release on the control.
    const bool click = m_mouseDown && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    // Cleared before toggling, so that code run by Click finds no press pending.
    m_mouseDown = false;
    if (click)
        toggle();
}

// Qt sends this event in place of the second press. Passing it on sets m_mouseDown again and
// raises MouseDown, and the release that follows does the toggling.
void TransCheck::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The second click of a double click toggles again, as a single click does.
    mousePressEvent(event);
}

void TransCheck::keyPressEvent(QKeyEvent* event)
{
    const int key = platform::ui::VirtualKeyCode(*event);
    // A repeat does not arm the toggle, so a Space already held down when the focus arrives has no
    // effect. KeyDown is still raised for repeats.
    if (key == kSpaceKey && !event->isAutoRepeat())
        m_spaceDown = true;
    Q_EMIT KeyDown(key, platform::ui::ShiftState(event->modifiers()));
    // A negative result stands for a key without a character, which raises KeyDown alone.
    if (const int ascii = KeyAscii(*event); ascii >= 0)
        Q_EMIT KeyPress(ascii);
}

void TransCheck::keyReleaseEvent(QKeyEvent* event)
{
    // Holding a key makes Qt send repeated releases as well; dropping them leaves one KeyUp per
    // key and keeps a held Space from flipping the box.
    if (event->isAutoRepeat())
        return;
    const int key = platform::ui::VirtualKeyCode(*event);
    Q_EMIT KeyUp(key, platform::ui::ShiftState(event->modifiers()));
    // The box toggles when Space comes up, after the key's own events.
    if (key == kSpaceKey && m_spaceDown) {
        m_spaceDown = false;
        toggle();
    }
}

void TransCheck::paintBox(QPainter& p) const
{
    const QRect box(px(m_boxLeft), px(m_boxTop), px(kBoxSize), px(kBoxSize));
    const bool enabled = isEnabled();
    const QColor face = colour(enabled ? kWhite : kButtonFace);
    if (m_appearance == 0) {
        // The inner fill leaves one pixel of this colour showing as the border.
        p.fillRect(box, colour(kWindowText));
        p.fillRect(box.adjusted(1, 1, -1, -1), face);
    } else {
        // Sunken: dark top and left edges, light bottom and right ones, two pixels deep.
        p.fillRect(box, colour(kWhite));
        // Each fill leaves a strip of the one before it. In a box 13 pixels wide, counted from 0,
        // grey keeps column 0, dark grey column 1, the face columns 2 to 10, light grey column 11
        // and white column 12; the rows go likewise. Changing the order would cover the edges.
        p.fillRect(box.adjusted(0, 0, -1, -1), colour(kGrey));
        p.fillRect(box.adjusted(1, 1, -1, -1), colour(kLightGrey));
        p.fillRect(box.adjusted(1, 1, -2, -2), colour(kDarkGrey));
        p.fillRect(box.adjusted(2, 2, -2, -2), face);
    }
    if (m_value == 0)
        return;
    // The tick: three pixels thick, down two steps and up four.
    const QColor mark = colour(enabled ? kWindowText : kGrey);
    // The tick is 7 pixels wide and high. In a 13 pixel box it starts 3 pixels in, and its first
    // column starts at row 5, since the last column reaches two rows higher.
    const int x = box.left() + (box.width() - 7) / 2;
    const int y = box.top() + (box.height() - 7) / 2 + 2;
    for (int i = 0; i < 7; ++i) {
        // Column tops run y, y+1, y+2, y+1, y, y-1, y-2, so the lowest point is the third column.
        const int top = i < 3 ? y + i : y + 4 - i;
        p.fillRect(QRect(x + i, top, 1, 3), mark);
    }
}

void TransCheck::paintContent(QPainter& p)
{
    const QRectF caption = CaptionRect();
    // The extra pixel of width leaves room for what rounding from twips may take off, as drawText
    // clips to this rectangle.
    const QRect captionPx(px(caption.left()), px(caption.top()), px(caption.width()) + 1, px(caption.height()));
    // Only the caption's rectangle is filled; the rest of the control keeps the background behind
    // it.
    if (m_backStyle == 1)
        p.fillRect(captionPx, colour(m_backColor));
    p.setPen(colour(m_foreColor));
    p.setFont(font());
    // Without a mnemonic flag an "&" in the caption is drawn as a plain character.
    p.drawText(captionPx, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, m_caption);
    paintBox(p);

    // Drawn last, so that neither the caption's fill nor the box can cover the frame.
    if (focusFrameShown())
        drawCaptionFocusFrame(p, caption, m_boxLeft, m_alignment, colour(m_foreColor));
}
