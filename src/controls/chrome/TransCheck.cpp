#include "TransCheck.h"

#include <QFontDatabase>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

#include "widgets/PropertyBag.h"
#include "platform/ui/KeyCodes.h"

namespace {

using platform::ui::OleColor;

constexpr int kCaptionLeftOfBox = 270; // Alignment 0
constexpr int kCaptionLeftAlone = 30; // Alignment 1: box at the right
constexpr int kCaptionDrop = 30;
constexpr int kFrameMargin = 30;
constexpr int kFrameInset = 15;
constexpr int kSpaceKey = 32;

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

} // namespace

TransCheck::TransCheck(QWidget* parent)
    : TransparentControl(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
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
    const int state = value != 0 ? 1 : 0;
    emit PropertyChanged(QStringLiteral("Value"));
    if (state == m_value)
        return;
    m_value = state;
    update();
    emit Click();
}

void TransCheck::toggle()
{
    setValue(m_value != 0 ? 0 : 1);
}

void TransCheck::setEnabled(bool enabled)
{
    QWidget::setEnabled(enabled);
    update();
    emit PropertyChanged(QStringLiteral("Enabled"));
}

void TransCheck::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange)
        update();
    TransparentControl::changeEvent(event);
}

void TransCheck::setCaption(const QString& caption)
{
    m_caption = caption;
    layoutParts();
    emit PropertyChanged(QStringLiteral("Caption"));
}

void TransCheck::setBackStyle(int style)
{
    m_backStyle = style;
    Refresh();
    emit PropertyChanged(QStringLiteral("BackStyle"));
}

void TransCheck::setAppearance(int appearance)
{
    m_appearance = appearance;
    update();
    emit PropertyChanged(QStringLiteral("Appearance"));
}

void TransCheck::setAlignment(qint32 alignment)
{
    m_alignment = alignment;
    arrange();
    emit PropertyChanged(QStringLiteral("Alignment"));
}

void TransCheck::setBackColor(OleColor color)
{
    m_backColor = color;
    update();
    emit PropertyChanged(QStringLiteral("BackColor"));
}

void TransCheck::setForeColor(OleColor color)
{
    m_foreColor = color;
    update();
    emit PropertyChanged(QStringLiteral("ForeColor"));
}

void TransCheck::changeFont(const QFont& f, const char* name, bool relayout)
{
    QWidget::setFont(f);
    if (relayout)
        layoutParts();
    update();
    emit PropertyChanged(QString::fromLatin1(name));
}

void TransCheck::setFont(const QFont& f)
{
    changeFont(f, "Font", true);
}

void TransCheck::setFontUnderline(bool on)
{
    QFont f = font();
    f.setUnderline(on);
    changeFont(f, "FontUnderline", false);
}

void TransCheck::setFontTransparent(bool on)
{
    m_fontTransparent = on;
    emit PropertyChanged(QStringLiteral("FontTransparent"));
}

void TransCheck::setFontStrikethru(bool on)
{
    QFont f = font();
    f.setStrikeOut(on);
    changeFont(f, "FontStrikethru", false);
}

void TransCheck::setFontSize(float size)
{
    if (!(size > 0))
        return;
    QFont f = font();
    f.setPointSizeF(size);
    changeFont(f, "FontSize", true);
}

void TransCheck::setFontName(const QString& name)
{
    const QStringList families = QFontDatabase::families();
    const auto known = std::find_if(families.cbegin(), families.cend(),
        [&](const QString& family) { return family.compare(name, Qt::CaseInsensitive) == 0; });
    if (name.isEmpty() || known == families.cend())
        return;
    QFont f = font();
    f.setFamily(*known);
    changeFont(f, "FontName", true);
}

void TransCheck::setFontItalic(bool on)
{
    QFont f = font();
    f.setItalic(on);
    changeFont(f, "FontItalic", false);
}

void TransCheck::setFontBold(bool on)
{
    QFont f = font();
    f.setBold(on);
    changeFont(f, "FontBold", true);
}

void TransCheck::ReadProperties(const QVariantMap& bag)
{
    using controls::BagRead;
    setEnabled(BagRead(bag, "Enabled", true).toBool());
    setCaption(BagRead(bag, "Caption", objectName()).toString());
    setValue(BagRead(bag, "Value", 0).toInt());
    setAppearance(BagRead(bag, "Appearance", 1).toInt());
    setAlignment(BagRead(bag, "Alignment", 0).toInt());
    setBackStyle(BagRead(bag, "BackStyle", 0).toInt());
    setBackColor(BagRead(bag, "BackColor", kDefaultBackColor).toUInt());
    setForeColor(BagRead(bag, "ForeColor", kDefaultForeColor).toUInt());
    setFontUnderline(BagRead(bag, "FontUnderline", false).toBool());
    setFontTransparent(BagRead(bag, "FontTransparent", true).toBool());
    setFontStrikethru(BagRead(bag, "FontStrikethru", false).toBool());
    setFontSize(BagRead(bag, "FontSize", 0).toFloat());
    setFontName(BagRead(bag, "FontName", QString()).toString());
    setFontItalic(BagRead(bag, "FontItalic", false).toBool());
    setFontBold(BagRead(bag, "FontBold", false).toBool());
    setMouseIcon(BagRead(bag, "MouseIcon", QPixmap()).value<QPixmap>());
    setMousePointer(BagRead(bag, "MousePointer", 0).toInt());
    // Stored as it is, not through its setter.
    TransparentControl::setSkipAutoRefresh(BagRead(bag, "SkipAutoRefresh", false).toBool());
    connectToHost();
}

void TransCheck::WriteProperties(QVariantMap& bag) const
{
    using controls::BagWrite;
    BagWrite(bag, "Enabled", isEnabled(), true);
    BagWrite(bag, "Caption", m_caption, objectName());
    BagWrite(bag, "value", m_value, 0);
    BagWrite(bag, "Appearance", m_appearance, 1);
    BagWrite(bag, "Alignment", m_alignment, 0);
    BagWrite(bag, "BackStyle", m_backStyle, 0);
    BagWrite(bag, "BackColor", m_backColor, kDefaultBackColor);
    BagWrite(bag, "ForeColor", m_foreColor, kDefaultForeColor);
    BagWrite(bag, "FontUnderline", FontUnderline(), false);
    BagWrite(bag, "FontTransparent", m_fontTransparent, true);
    BagWrite(bag, "FontStrikethru", FontStrikethru(), false);
    BagWrite(bag, "FontSize", FontSize(), 0.0f);
    BagWrite(bag, "FontName", FontName(), QString());
    BagWrite(bag, "FontItalic", FontItalic(), false);
    BagWrite(bag, "FontBold", FontBold(), false);
    if (MouseIcon().isNull())
        bag.remove("MouseIcon");
    else
        bag.insert("MouseIcon", MouseIcon());
    BagWrite(bag, "MousePointer", MousePointer(), 0);
    BagWrite(bag, "SkipAutoRefresh", SkipAutoRefresh(), false);
}

void TransCheck::arrange()
{
    if (m_alignment == 0) {
        m_boxLeft = 0;
        m_captionLeft = kCaptionLeftOfBox;
    } else {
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
        return;
    }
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
    for (const QRectF& element : {BoxRect(), CaptionRect()}) {
        if (element.contains(t))
            return t - element.topLeft();
    }
    return t;
}

void TransCheck::mousePressEvent(QMouseEvent* event)
{
    const QPointF p = elementPoint(event->position());
    m_mouseDown = event->button() == Qt::LeftButton;
    emit MouseDown(platform::ui::MouseButtonCode(event->button()), platform::ui::ShiftState(event->modifiers()),
        float(p.x()), float(p.y()));
}

void TransCheck::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF p = elementPoint(event->position());
    emit MouseMove(platform::ui::MouseButtonCode(event->buttons()), platform::ui::ShiftState(event->modifiers()),
        float(p.x()), float(p.y()));
}

void TransCheck::mouseReleaseEvent(QMouseEvent* event)
{
    const QPointF p = elementPoint(event->position());
    emit MouseUp(platform::ui::MouseButtonCode(event->button()), platform::ui::ShiftState(event->modifiers()),
        float(p.x()), float(p.y()));
    // A click is a left press and release on the control.
    const bool click = m_mouseDown && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_mouseDown = false;
    if (click)
        toggle();
}

void TransCheck::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The second click of a double click toggles again, as a single click does.
    mousePressEvent(event);
}

void TransCheck::keyPressEvent(QKeyEvent* event)
{
    const int key = platform::ui::VirtualKeyCode(*event);
    if (key == kSpaceKey && !event->isAutoRepeat())
        m_spaceDown = true;
    emit KeyDown(key, platform::ui::ShiftState(event->modifiers()));
    if (!event->text().isEmpty() && event->text().at(0).unicode() < 256)
        emit KeyPress(event->text().at(0).unicode());
}

void TransCheck::keyReleaseEvent(QKeyEvent* event)
{
    if (event->isAutoRepeat())
        return;
    const int key = platform::ui::VirtualKeyCode(*event);
    emit KeyUp(key, platform::ui::ShiftState(event->modifiers()));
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
        p.fillRect(box, colour(kWindowText));
        p.fillRect(box.adjusted(1, 1, -1, -1), face);
    } else {
        // Sunken: dark top and left edges, light bottom and right ones, two pixels deep.
        p.fillRect(box, colour(kWhite));
        p.fillRect(box.adjusted(0, 0, -1, -1), colour(kGrey));
        p.fillRect(box.adjusted(1, 1, -1, -1), colour(kLightGrey));
        p.fillRect(box.adjusted(1, 1, -2, -2), colour(kDarkGrey));
        p.fillRect(box.adjusted(2, 2, -2, -2), face);
    }
    if (m_value == 0)
        return;
    // The tick: three pixels thick, down two steps and up four.
    const QColor mark = colour(enabled ? kWindowText : kGrey);
    const int x = box.left() + (box.width() - 7) / 2;
    const int y = box.top() + (box.height() - 7) / 2 + 2;
    for (int i = 0; i < 7; ++i) {
        const int top = i < 3 ? y + i : y + 4 - i;
        p.fillRect(QRect(x + i, top, 1, 3), mark);
    }
}

void TransCheck::paintContent(QPainter& p)
{
    const QRectF caption = CaptionRect();
    const QRect captionPx(px(caption.left()), px(caption.top()), px(caption.width()) + 1, px(caption.height()));
    if (m_backStyle == 1)
        p.fillRect(captionPx, colour(m_backColor));
    p.setPen(colour(m_foreColor));
    p.setFont(font());
    p.drawText(captionPx, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, m_caption);
    paintBox(p);

    if (!focusFrameShown())
        return;
    const double w = twips(width());
    const double h = twips(height());
    double x2 = std::min(caption.left() + caption.width() + kFrameMargin, w - kFrameInset);
    if (m_alignment == 1 && m_boxLeft < x2)
        x2 = m_boxLeft - kFrameMargin;
    const double y1 = std::max(caption.top() - kFrameInset, 0.0);
    const double y2 = std::min(caption.top() + caption.height(), h - kFrameInset);
    drawFocusDashes(p, int(caption.left() - kFrameMargin), int(y1), int(x2), int(y2), colour(m_foreColor));
}
