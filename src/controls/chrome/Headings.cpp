/*
 * Draws a heading bar afresh from its fields at each paint. The setters store a value and repaint
 * at once through Refresh; paintEvent then works out the inner size, fills the bar, lays the bevel
 * lines over the fill and puts the caption on top. ReadProperties and WriteProperties carry the
 * colours, caption and font from and to a property bag.
 */
#include "Headings.h"

#include <QPainter>

#include "CentredCaption.h"
#include "uiservices/StartupTables.h"
#include "widgets/PropertyBag.h"
#include "widgets/TwipsGeometry.h"

using platform::ui::ToQColor;

Headings::Headings(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("Headings"));
}

void Headings::setForeColor(OleColor color)
{
    m_foreColor = color;
    Refresh();
}

void Headings::setBackColor(OleColor color)
{
    m_backColor = color;
    Refresh();
}

QString Headings::Caption() const
{
    return m_captionSet ? m_caption : objectName();
}

void Headings::setCaption(const QString& caption)
{
    m_caption = caption;
    // From here on an empty caption stays empty and draws nothing; the object name no longer
    // stands in.
    m_captionSet = true;
    Refresh();
}

void Headings::setHeadingFont(const QFont& font)
{
    setFont(font);
    Refresh();
}

QString Headings::hWnd() const
{
    // effectiveWinId gives the id of the nearest native ancestor when this widget has no native
    // window; winId would create one.
    return QString::number(quint64(effectiveWinId()));
}

void Headings::Refresh()
{
    repaint();
}

QPointF Headings::CaptionPosition() const
{
    return controls::CentredCaption(this, font(), Caption(), kCaptionMargin);
}

void Headings::paintEvent(QPaintEvent*)
{
    // Set only while painting, in whole twips: a control 1500 wide has an inner width of 1490, and
    // before the first paint both sizes are 0.
    m_innerHeight = int(controls::HeightTwips(this)) - kStrip;
    m_innerWidth = int(controls::WidthTwips(this)) - kStrip;
    QPainter p(this);
    // The strips outside the bar are the host's own background, whatever colour it has now.
    const QWidget* host = parentWidget();
    p.fillRect(rect(), host ? host->palette().color(host->backgroundRole()) : palette().color(QPalette::Window));
    if (m_innerWidth < 0 || m_innerHeight < 0)
        return;

    auto px = [](double twips) { return platform::ui::TwipsToPixels(twips); };
    const int iw = m_innerWidth;
    const int ih = m_innerHeight;
    // The extra pixel carries the fill up to and including the one where the black edges at iw and
    // ih lie.
    p.fillRect(QRect(0, 0, px(iw) + 1, px(ih) + 1), ToQColor(m_backColor));
    auto line = [&](OleColor color, double x1, double y1, double x2, double y2) {
        p.setPen(QPen(ToQColor(color), 1));
        // A line leaves out its last point, as the old run time drew it.
        const QPoint a(px(x1), px(y1));
        const QPoint b(px(x2), px(y2));
        if (a == b)
            return;
        // One pixel back towards the start on each axis, so a line from pixel 0 to 20 ends at 19.
        const QPoint step((b.x() > a.x()) - (b.x() < a.x()), (b.y() > a.y()) - (b.y() < a.y()));
        p.drawLine(a, b - step);
    };
    line(0x000000, 0, ih, iw + 15, ih);
    line(0x000000, iw, 0, iw, ih);
    line(0x808080, 15, ih - 15, iw - 5, ih - 15);
    line(0x808080, iw - 15, 15, iw - 15, ih - 5);
    line(CommonRoutines::DefaultCustomColor3, 30, ih - 30, iw - 20, ih - 30);
    line(CommonRoutines::DefaultCustomColor3, iw - 30, 30, iw - 30, ih - 20);
    line(0xFFFFFF, 0, 0, iw, 0);
    line(0xFFFFFF, 0, 0, 0, ih);
    line(k3DLight, 15, 15, iw - 15, 15);
    line(k3DLight, 15, 15, 15, ih - 15);

    const QString text = Caption();
    if (text.isEmpty())
        return;
    const QPointF at = CaptionPosition();
    p.setPen(ToQColor(m_foreColor));
    p.setFont(font());
    const QFontMetrics fm(font());
    // Drawn literally: no "&" mnemonics, no markup.
    p.drawText(QPoint(px(at.x()), px(at.y()) + fm.ascent()), text);
}

void Headings::ReadProperties(const QVariantMap& bag)
{
    using controls::BagRead;
    // The invalid default tells a bag without a caption from one with an empty caption, so the
    // object name can go on standing in.
    const QVariant caption = BagRead(bag, QStringLiteral("Caption"), QVariant());
    if (caption.isValid()) {
        m_caption = caption.toString();
        m_captionSet = true;
    }
    m_foreColor = BagRead(bag, QStringLiteral("ForeColor"), kDefaultForeColor).toUInt();
    m_backColor = BagRead(bag, QStringLiteral("BackColor"), kDefaultBackColor).toUInt();
    const QVariant f = BagRead(bag, QStringLiteral("Font"), QVariant());
    if (f.canConvert<QFont>())
        setFont(f.value<QFont>());
    update();
}

void Headings::WriteProperties(QVariantMap& bag) const
{
    using controls::BagWrite;
    BagWrite(bag, QStringLiteral("Caption"), Caption(), objectName());
    BagWrite(bag, QStringLiteral("ForeColor"), m_foreColor, kDefaultForeColor);
    BagWrite(bag, QStringLiteral("BackColor"), m_backColor, kDefaultBackColor);
    // Only a font set on this widget itself is saved; for an inherited one a leftover entry is
    // removed, so that loading the bag does not pin it.
    if (testAttribute(Qt::WA_SetFont))
        bag.insert(QStringLiteral("Font"), font());
    else
        bag.remove(QStringLiteral("Font"));
}
