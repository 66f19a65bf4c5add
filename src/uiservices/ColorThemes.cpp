#include "ColorThemes.h"

#include <algorithm>
#include <cmath>

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QMetaProperty>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QWidget>

#include "CommonGeometry.h"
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
    form->setProperty("ColorsChanged", false);
}

void ApplyDialogColors(QWidget* form)
{
    if (!form)
        return;
    paintThemeBackground(form);
    recolourControls(form, true);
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
            to = from + step;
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
