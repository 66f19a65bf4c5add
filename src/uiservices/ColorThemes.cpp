#include "ColorThemes.h"

#include <algorithm>
#include <cmath>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMetaProperty>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTextEdit>
#include <QWidget>

#include "CommonGeometry.h"
#include "InkRule.h"
#include "PersistentImage.h"
#include "services/OrvalenModule.h"
#include "widgets/PushButton.h"

namespace OrvalenModule {

using platform::ui::OleColor;

namespace {

// Black captions from this button colour up (compared as a signed number).
constexpr qint32 kBlackCaptionFrom = 10000000;
constexpr OleColor kBlack = 0x000000;
constexpr OleColor kWhite = 0xFFFFFF;

// Combo and text boxes of dialogs show the base colour this much lighter.
constexpr int kDialogBoxLighten = 60;

constexpr int kBands = 85;
constexpr int kBandDarken = 3;
constexpr int kPatternPen = 12;
constexpr int kFirstCircle = 5;
constexpr int kLastCircle = 14;
constexpr int kDiamondScale = 256;
constexpr int kDiamondPasses = 511;

int roundEven(double x)
{
    return int(std::nearbyint(x));
}

// The three channels of a colour, a system colour at its current value.
struct Channels {
    int red = 0;
    int green = 0;
    int blue = 0;

    explicit Channels(OleColor c)
    {
        const QColor q = platform::ui::ToQColor(c);
        red = q.red();
        green = q.green();
        blue = q.blue();
    }
    void darken(int amount)
    {
        red = std::max(0, red - amount);
        green = std::max(0, green - amount);
        blue = std::max(0, blue - amount);
    }
    QColor color() const
    {
        return QColor(std::clamp(red, 0, 255), std::clamp(green, 0, 255), std::clamp(blue, 0, 255));
    }
};

// The outer size of the surface in twips: a window's frame counts, a picture box is its size.
QSizeF outerTwips(const QWidget* surface)
{
    const QSize px = surface->isWindow() ? surface->frameGeometry().size() : surface->size();
    return QSizeF(platform::ui::PixelsToTwips(px.width()), platform::ui::PixelsToTwips(px.height()));
}

QPen patternPen(const QColor& colour)
{
    QPen pen(colour, kPatternPen);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

// Sets a control's colour property by name where it has one: the program's own drawn controls
// (caption bar, dark grid, list box, ...) publish BackColor and ForeColor as Qt properties.
bool setColorProperty(QWidget* control, const char* name, OleColor colour)
{
    const QMetaObject* meta = control->metaObject();
    const int index = meta->indexOfProperty(name);
    if (index < 0 || !meta->property(index).isWritable())
        return false;
    return control->setProperty(name, QVariant::fromValue(quint32(colour)));
}

void setPaletteColor(QWidget* control, std::initializer_list<QPalette::ColorRole> roles, OleColor colour)
{
    QPalette palette = control->palette();
    for (QPalette::ColorRole role : roles)
        palette.setColor(role, platform::ui::ToQColor(colour));
    control->setPalette(palette);
}

void setBackColor(QWidget* control, OleColor colour)
{
    if (auto* button = qobject_cast<PushButton*>(control)) {
        button->setBackColor(colour);
        return;
    }
    if (setColorProperty(control, "BackColor", colour))
        return;
    if (qobject_cast<QComboBox*>(control))
        setPaletteColor(control, {QPalette::Base, QPalette::Button}, colour);
    else if (qobject_cast<QAbstractButton*>(control))
        setPaletteColor(control, {QPalette::Button}, colour);
    else
        setPaletteColor(control, {QPalette::Base}, colour);
}

void setForeColor(QWidget* control, OleColor colour)
{
    if (auto* button = qobject_cast<PushButton*>(control)) {
        button->setForeColor(colour);
        return;
    }
    if (setColorProperty(control, "ForeColor", colour))
        return;
    setPaletteColor(control, {QPalette::ButtonText}, colour);
}

// The kinds of control the recolouring tells apart.
enum class Kind {
    PushButton,
    CaptionBar, // NewHeader
    DarkGrid,
    HelpButton, // the round help button
    OwnListBox, // NewListBox
    IntrinsicCombo,
    OwnInputBox, // MusicStyleList, NewComboBox, NewTextbox, NewNumberBox
    IntrinsicText, // text boxes and NumberBox
    Other,
};

Kind kindOf(const QWidget* w)
{
    if (qobject_cast<const PushButton*>(w) || qobject_cast<const QPushButton*>(w))
        return Kind::PushButton;
    if (w->inherits("NewHeader"))
        return Kind::CaptionBar;
    if (w->inherits("DarkGrid"))
        return Kind::DarkGrid;
    if (w->inherits("Button"))
        return Kind::HelpButton;
    if (w->inherits("NewListBox"))
        return Kind::OwnListBox;
    if (w->inherits("MusicStyleList") || w->inherits("NewComboBox") || w->inherits("NewTextbox")
        || w->inherits("NewNumberBox"))
        return Kind::OwnInputBox;
    if (w->inherits("NumberBox"))
        return Kind::IntrinsicText;
    if (qobject_cast<const QComboBox*>(w))
        return Kind::IntrinsicCombo;
    // The line edit inside a combo box or a spin box belongs to that control.
    if (qobject_cast<const QLineEdit*>(w) && !qobject_cast<const QComboBox*>(w->parentWidget())
        && !w->parentWidget()->inherits("QAbstractSpinBox"))
        return Kind::IntrinsicText;
    if (qobject_cast<const QTextEdit*>(w) || qobject_cast<const QPlainTextEdit*>(w))
        return Kind::IntrinsicText;
    return Kind::Other;
}

void recolourControls(QWidget* form, bool dialog)
{
    const auto base = ThemeEntry(ThemeBaseColors, ColorTheme);
    const auto caption = ThemeEntry(ThemeGradientColors, ColorTheme);
    const auto button = ThemeEntry(ThemeButtonColors, ColorTheme);
    const auto lighter = [&] { return CommonRoutines::AdjustColor(*base, kDialogBoxLighten); };

    const QList<QWidget*> controls = form->findChildren<QWidget*>();
    for (QWidget* control : controls) {
        switch (kindOf(control)) {
        case Kind::PushButton:
            // A theme out of range leaves the face as it is and gives white captions.
            if (button)
                setBackColor(control, *button);
            setForeColor(control, button ? ButtonCaptionColor(*button) : kWhite);
            break;
        case Kind::CaptionBar:
            if (!dialog && caption)
                setBackColor(control, *caption);
            break;
        case Kind::DarkGrid:
        case Kind::HelpButton:
            if (!dialog && base)
                setBackColor(control, *base);
            break;
        case Kind::OwnListBox:
            if (base)
                setBackColor(control, *base);
            break;
        case Kind::IntrinsicCombo:
            if (base)
                setBackColor(control, dialog ? lighter() : *base);
            break;
        case Kind::OwnInputBox:
            if (dialog && base)
                setBackColor(control, *base);
            break;
        case Kind::IntrinsicText:
            if (dialog && base)
                setBackColor(control, lighter());
            break;
        case Kind::Other:
            break;
        }
    }
}

// WCAG's relative luminance and the contrast of two luminances: a caption must reach its least
// contrast (InkRule::LeastContrast) on what is behind it.
double luminance(const QColor& c)
{
    auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double contrast(double a, double b)
{
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

// The colour a caption is drawn in, for the kinds of caption that stand on a window's pattern:
// labels (a style sheet's colour first), check boxes and options, and the drawn transparent
// ones with a ForeColor.
std::optional<QColor> captionColour(const QWidget* w)
{
    static const QRegularExpression sheetColour(QStringLiteral("(^|[;\\s])color:\\s*([^;]+)"));
    if (w->inherits("TransCheck") || w->inherits("TransRadio"))
        return platform::ui::ToQColor(OleColor(w->property("ForeColor").toUInt()));
    if (!qobject_cast<const QLabel*>(w) && !qobject_cast<const QCheckBox*>(w) && !qobject_cast<const QRadioButton*>(w))
        return std::nullopt;
    if (const auto m = sheetColour.match(w->styleSheet()); m.hasMatch())
        return QColor(m.captured(2).trimmed());
    return w->palette().color(w->foregroundRole());
}

void setCaptionColour(QWidget* w, const QColor& colour)
{
    if (w->inherits("TransCheck") || w->inherits("TransRadio")) {
        w->setProperty(
            "ForeColor", QVariant::fromValue(quint32(platform::ui::Rgb(colour.red(), colour.green(), colour.blue()))));
        return;
    }
    static const QRegularExpression sheetColour(QStringLiteral("(^|[;\\s])color:\\s*[^;]+"));
    if (sheetColour.match(w->styleSheet()).hasMatch()) {
        QString sheet = w->styleSheet();
        sheet.replace(sheetColour, QStringLiteral("\\1color: ") + colour.name());
        w->setStyleSheet(sheet);
        return;
    }
    QPalette palette = w->palette();
    palette.setColor(w->foregroundRole(), colour);
    w->setPalette(palette);
}

// The part of a caption control its text covers, in the control's pixels: from the side it is
// aligned to, as wide as the text (and a check box's box before it).
QRect captionExtent(const QWidget* w)
{
    QString text;
    Qt::Alignment align = Qt::AlignLeft;
    int before = 0;
    if (const auto* label = qobject_cast<const QLabel*>(w)) {
        text = label->text();
        align = label->alignment();
    } else if (const auto* button = qobject_cast<const QAbstractButton*>(w)) {
        text = button->text();
        before = w->height();
    } else {
        text = w->property("Caption").toString();
        before = w->height();
    }
    // A caption still empty gets its text later: all of its room counts.
    if (text.isEmpty())
        return w->rect();
    const QFontMetrics metrics(w->font());
    int width = before;
    for (const QString& line : text.split(QLatin1Char('\n')))
        width = std::max(width, before + metrics.horizontalAdvance(line));
    width = std::min(width, w->width());
    int left = 0;
    if (align & Qt::AlignRight)
        left = w->width() - width;
    else if (align & Qt::AlignHCenter)
        left = (w->width() - width) / 2;
    return QRect(left, 0, width, w->height());
}

bool ownBackground(const QWidget* w)
{
    return w->autoFillBackground() || w->styleSheet().contains(QLatin1String("background"));
}

// Whether `w` stands on `form`'s pattern: nothing between them paints a background of its own.
bool standsOnPattern(const QWidget* w, const QWidget* form)
{
    if (ownBackground(w))
        return false;
    for (const QWidget* p = w->parentWidget(); p && p != form; p = p->parentWidget()) {
        if (ownBackground(p) || p->isWindow())
            return false;
    }
    return true;
}

// Whether a sibling stacked under `w` with a background of its own covers part of it: then that
// sibling, not the pattern, is behind its text.
bool overSibling(const QWidget* w)
{
    const QWidget* parent = w->parentWidget();
    if (!parent)
        return false;
    for (const QObject* o : parent->children()) {
        if (o == w)
            return false;
        const auto* sibling = qobject_cast<const QWidget*>(o);
        if (sibling && sibling->isVisibleTo(parent) && ownBackground(sibling)
            && sibling->geometry().intersects(w->geometry()))
            return true;
    }
    return false;
}

} // namespace

QColor ReadableTextColour(const QColor& text, const QColor& background)
{
    const OleColor wanted = platform::ui::FromQColor(text);
    const OleColor chosen = platform::ui::ReadableOn(platform::ui::FromQColor(background), wanted);
    return chosen == wanted ? text : platform::ui::ToQColor(chosen);
}

void KeepCaptionsReadable(QWidget* form)
{
    const QImage pattern = PersistentImage::image(form);
    if (pattern.isNull())
        return;
    for (QWidget* w : form->findChildren<QWidget*>()) {
        // Only black, white and greys are changed: a coloured caption (a red warning, a yellow
        // value) says something by its colour.
        const std::optional<QColor> colour = captionColour(w);
        if (!colour || colour->hsvSaturation() > 0 || !standsOnPattern(w, form) || overSibling(w))
            continue;
        const QRect area = captionExtent(w).translated(w->mapTo(form, QPoint(0, 0))).intersected(pattern.rect());
        if (area.isEmpty())
            continue;
        // How much of the pattern behind the text each colour reads on.
        int pixels = 0;
        int own = 0;
        int black = 0;
        int white = 0;
        const double l = luminance(*colour);
        const double least = InkRule::LeastContrast(w);
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                const double back = luminance(pattern.pixelColor(x, y));
                ++pixels;
                own += contrast(l, back) >= least;
                black += contrast(0, back) >= least;
                white += contrast(1, back) >= least;
            }
        }
        if (own == pixels || (own >= black && own >= white))
            continue;
        setCaptionColour(w, black >= white ? QColor(Qt::black) : QColor(Qt::white));
    }
}

namespace {

void paintThemeBackground(QWidget* form)
{
    if (const auto base = ThemeEntry(ThemeBaseColors, ColorTheme))
        PaintGradient(form, *base, ColorPattern + 1);
}

} // namespace

std::optional<OleColor> ThemeEntry(const ThemeTable& table, int theme)
{
    if (theme < 0 || theme >= kThemeCount)
        return std::nullopt;
    return table[size_t(theme)];
}

OleColor ButtonCaptionColor(OleColor face)
{
    return qint32(face) >= kBlackCaptionFrom ? kBlack : kWhite;
}

QStringList PatternNames()
{
    return {QStringLiteral("Top to Bottom"), QStringLiteral("Bottom to Top"), QStringLiteral("Left to Right"),
        QStringLiteral("Right to Left"), QStringLiteral("Circle, Center, Fade Out"),
        QStringLiteral("Circle, Center, Fade In"), QStringLiteral("Circle, Top Left, Fade Out"),
        QStringLiteral("Circle, Top Left, Fade In"), QStringLiteral("Circle, Top Right, Fade Out"),
        QStringLiteral("Circle, Top Right, Fade In"), QStringLiteral("Circle, Bottom Left, Fade Out"),
        QStringLiteral("Circle, Bottom Left, Fade In"), QStringLiteral("Circle, Bottom Right, Fade Out"),
        QStringLiteral("Circle, Bottom Right, Fade In"), QStringLiteral("Diamond, Center, Fade Out")};
}

void ApplyFormColors(QWidget* form)
{
    if (!form)
        return;
    paintThemeBackground(form);
    CommonRoutines::DrawFormFrame(form);
    recolourControls(form, false);
    KeepCaptionsReadable(form);
    form->setProperty("ColorsChanged", false);
}

void ApplyDialogColors(QWidget* form)
{
    if (!form)
        return;
    paintThemeBackground(form);
    recolourControls(form, true);
    KeepCaptionsReadable(form);
}

void PaintGradient(QWidget* surface, OleColor color, int pattern)
{
    if (pattern >= 1 && pattern <= 4)
        PaintGradientVertical(surface, color, pattern);
    else if (pattern == 15 || pattern == 16)
        PaintGradientPattern2(surface, color, pattern);
    else
        PaintGradientPattern3(surface, color, pattern);
}

void PaintGradientVertical(QWidget* surface, OleColor color, int pattern)
{
    if (!surface || color == kNoColor)
        return;
    QImage image = PersistentImage::canvas(surface, true);
    if (pattern < 1 || pattern > 4)
        pattern = 1;
    Channels c(color);
    // Twips positions are kept wide: a tall window must not wrap them round.
    const QSizeF outer = outerTwips(surface);
    const double w = std::floor(outer.width());
    const double h = std::floor(outer.height());
    const bool down = pattern <= 2;
    const double length = down ? h : w;
    const int step = roundEven(length / kBands);
    const bool fromFarEdge = pattern == 2 || pattern == 4;
    for (int k = 1; k <= kBands; ++k) {
        double from = 0;
        double to = 0;
        if (fromFarEdge) {
            to = length - double(k - 1) * step;
            from = k == kBands ? 0 : to - step;
        } else {
            from = double(k - 1) * step;
            // The bands are whole twips steps: the last one reaches to the far edge, as the
            // first one from the far edge reaches to the near one, so no strip of the window's
            // own colour is left beside it.
            to = k == kBands ? length : from + step;
        }
        if (down)
            PersistentImage::fillTwips(image, 0, from, w, to, c.color());
        else
            PersistentImage::fillTwips(image, from, 0, to, h, c.color());
        c.darken(kBandDarken);
    }
    PersistentImage::set(surface, image);
}

void PaintGradientPattern3(QWidget* surface, OleColor color, int pattern)
{
    if (!surface || color == kNoColor)
        return;
    QImage image = PersistentImage::canvas(surface, true);
    const QSize client = PersistentImage::surfaceSize(surface);
    const int sw = client.width();
    const int sh = client.height();
    const int d = roundEven(std::sqrt(double(sw) * sw + double(sh) * sh));

    QPainter painter(&image);
    painter.fillRect(QRect(0, 0, sw + 1, sh + 1), Qt::black);
    if (pattern < kFirstCircle || pattern > kLastCircle)
        pattern = kFirstCircle;
    Channels c(color);

    QPoint centre;
    switch (pattern) {
    case 5:
    case 6:
        centre = QPoint(roundEven(sw / 2.0), roundEven(sh / 2.0));
        break;
    case 7:
    case 8:
        centre = QPoint(0, 0);
        break;
    case 9:
    case 10:
        centre = QPoint(sw, 0);
        break;
    case 11:
    case 12:
        centre = QPoint(0, sh);
        break;
    default:
        centre = QPoint(sw, sh);
        break;
    }
    const bool centred = pattern <= 6;
    const int largest = centred ? roundEven(d / 2.0) : d;
    const int interval = std::max(1, roundEven(d / (centred ? 300.0 : 225.0)));
    const bool growing = pattern % 2 == 1;

    for (int i = 0; i < largest; ++i) {
        const int r = growing ? i + 1 : largest - i;
        painter.setPen(patternPen(c.color()));
        painter.drawEllipse(centre, r, r);
        if (r % interval == 0)
            c.darken(1);
    }
    painter.end();
    PersistentImage::set(surface, image);
}

void PaintGradientPattern2(QWidget* surface, OleColor color, int pattern)
{
    if (!surface || color == kNoColor)
        return;
    QImage image = PersistentImage::canvas(surface, true);
    const QSize client = PersistentImage::surfaceSize(surface);
    Channels c(color);
    const double sx = client.width() / double(kDiamondScale);
    const double sy = client.height() / double(kDiamondScale);
    const double hw = roundEven(kDiamondScale / 2.0);
    const double hh = roundEven(kDiamondScale / 2.0);

    QPainter painter(&image);
    const bool fadeOut = pattern != 16;
    painter.fillRect(
        QRectF(0, 0, kDiamondScale * sx + 1, kDiamondScale * sy + 1), fadeOut ? QColor(Qt::black) : c.color());
    int k = fadeOut ? 0 : 255;
    for (int pass = 0; pass < kDiamondPasses; ++pass) {
        const int i = fadeOut ? kDiamondPasses - 1 - pass : pass;
        const float f = float(k) / 255.0f;
        const double a = 1.0 - f;
        const double b = 1.0 + f;
        const QPointF corners[4] = {
            QPointF(a * hw * sx, hh * sy),
            QPointF(hw * sx, a * hh * sy),
            QPointF(b * hw * sx, hh * sy),
            QPointF(hw * sx, b * hh * sy),
        };
        painter.setPen(patternPen(c.color()));
        painter.setBrush(Qt::NoBrush);
        painter.drawPolygon(corners, 4);
        --k;
        if (i % 2 == 0)
            c.darken(1);
    }
    painter.end();
    PersistentImage::set(surface, image);
}

} // namespace OrvalenModule
