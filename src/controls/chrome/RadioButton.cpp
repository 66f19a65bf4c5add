#include "RadioButton.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <array>

#include "TransparentControl.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/Units.h"
#include "widgets/PropertyBag.h"

using namespace Qt::StringLiterals;

namespace {

constexpr QRgb kBlack = 0xFF000000u;
constexpr QRgb kGrey = 0xFF808080u;
constexpr QRgb kLightGrey = 0xFFC0C0C0u;
constexpr QRgb kWhite = 0xFFFFFFFFu;

using Rows = std::array<const char*, RadioButton::kImageSize>;

// The two 3D pictures of an enabled button, drawn cell by cell: K black, G grey, L light grey,
// W white.
constexpr Rows kTrue3D = {"GGGGGGGGGGGGG", "GGGGGKKKGGGGW", "GGGKKKKKKKGWW", "GGKKWWWWWKKWW", "GGKWWWWWWWLWW",
    "GKKWWKKKWWLLW", "GKKWWKKKWWLLW", "GKKWWKKKWWLLW", "GGKWWWWWWWLWW", "GGKKWWWWWLLWW", "GGGLLLLLLLWWW",
    "GGWWWLLLWWWWW", "GWWWWWWWWWWWW"};
constexpr Rows kFalse3D = {"GGGGGGGGGGGGG", "GGGGGGGGGGGGW", "GGGKKKKKKKGWW", "GGKKWWWWWKKWW", "GGKWWWWWWWLWW",
    "GGKWWWWWWWLWW", "GGKWWWWWWWLWW", "GGKWWWWWWWLWW", "GGKWWWWWWWLWW", "GGKKWWWWWLLWW", "GGGLLLLLLLWWW",
    "GGWWWWWWWWWWW", "GWWWWWWWWWWWW"};

QImage fromRows(const Rows& rows)
{
    QImage image(RadioButton::kImageSize, RadioButton::kImageSize, QImage::Format_RGB32);
    for (int y = 0; y < RadioButton::kImageSize; ++y) {
        for (int x = 0; x < RadioButton::kImageSize; ++x) {
            const char cell = rows[size_t(y)][x];
            image.setPixel(x, y, cell == 'K' ? kBlack : cell == 'G' ? kGrey : cell == 'L' ? kLightGrey : kWhite);
        }
    }
    return image;
}

// The face of the other six pictures: rows 3 and 9 span columns 4 to 8, rows 4 to 8 columns 3 to 9.
bool inDisc(int x, int y)
{
    if (y == 3 || y == 9)
        return x >= 4 && x <= 8;
    return y >= 4 && y <= 8 && x >= 3 && x <= 9;
}

bool inDot(int x, int y)
{
    return x >= 5 && x <= 7 && y >= 5 && y <= 7;
}

// The lower right of the disabled 3D square is white: the first white column of each row.
bool inWhiteCorner(int x, int y, bool value)
{
    static constexpr std::array<int, RadioButton::kImageSize> firstWhite
        = {13, 12, 11, 11, 10, 10, 10, 10, 10, 9, 4, 2, 1};
    const int first = y == 12 && !value ? 0 : firstWhite[size_t(y)];
    return x >= first;
}

QImage fromRules(bool value, QRgb outside, QRgb disc, QRgb dot, bool whiteCorner)
{
    QImage image(RadioButton::kImageSize, RadioButton::kImageSize, QImage::Format_RGB32);
    for (int y = 0; y < RadioButton::kImageSize; ++y) {
        for (int x = 0; x < RadioButton::kImageSize; ++x) {
            QRgb cell = whiteCorner && inWhiteCorner(x, y, value) ? kWhite : outside;
            if (inDisc(x, y))
                cell = value && inDot(x, y) ? dot : disc;
            image.setPixel(x, y, cell);
        }
    }
    return image;
}

int px(double twips)
{
    return platform::ui::TwipsToPixels(twips);
}

QPointF twipsOf(const QPointF& pixels)
{
    return QPointF(platform::ui::PixelsToTwips(pixels.x()), platform::ui::PixelsToTwips(pixels.y()));
}

} // namespace

QImage RadioButton::StateImage(bool enabled, bool value, qint32 appearance)
{
    // Built once: the eight pictures never change.
    static const std::array<QImage, 8> images = {
        fromRules(false, kBlack, kWhite, kBlack, false), // FalseFlat
        fromRules(true, kBlack, kWhite, kBlack, false), // TrueFlat
        fromRows(kFalse3D), // False3D
        fromRows(kTrue3D), // True3D
        fromRules(false, kGrey, kLightGrey, kGrey, false), // FalseFlatDisabled
        fromRules(true, kGrey, kLightGrey, kGrey, false), // TrueFlatDisabled
        fromRules(false, kGrey, kLightGrey, kGrey, true), // False3DDisabled
        fromRules(true, kGrey, kLightGrey, kGrey, true), // True3DDisabled
    };
    const size_t index = (enabled ? 0u : 4u) + (appearance != 0 ? 2u : 0u) + (value ? 1u : 0u);
    return images[index];
}

RadioButton::RadioButton(QWidget* parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    resize(px(kSizeTwips), px(kSizeTwips));
    applyRegion();
}

void RadioButton::setEnabled(bool enabled)
{
    // A disabled button receives no mouse and no keys; Qt withholds them from disabled widgets.
    QWidget::setEnabled(enabled);
    update();
}

void RadioButton::setValue(bool value)
{
    m_value = value;
    update();
}

void RadioButton::setAppearance(qint32 appearance)
{
    m_appearance = appearance;
    update();
}

void RadioButton::setMouseIcon(const QPixmap& icon)
{
    m_mouseIcon = icon;
    applyMousePointer();
}

void RadioButton::setMousePointer(int pointer)
{
    m_mousePointer = pointer;
    applyMousePointer();
}

void RadioButton::applyMousePointer()
{
    TransparentControl::ApplyMousePointer(this, m_mousePointer, m_mouseIcon);
}

void RadioButton::Refresh()
{
    repaint();
}

void RadioButton::ReadProperties(const QVariantMap& bag)
{
    using controls::BagRead;
    setEnabled(BagRead(bag, u"Enabled"_s, true).toBool());
    setValue(BagRead(bag, u"Value"_s, false).toBool());
    setAppearance(BagRead(bag, u"Appearance"_s, 1).toInt());
    setMouseIcon(BagRead(bag, u"MouseIcon"_s, QPixmap()).value<QPixmap>());
    setMousePointer(BagRead(bag, u"MousePointer"_s, 0).toInt());
}

void RadioButton::WriteProperties(QVariantMap& bag) const
{
    using controls::BagWrite;
    BagWrite(bag, u"Enabled"_s, isEnabled(), true);
    BagWrite(bag, u"Value"_s, m_value, false);
    BagWrite(bag, u"Appearance"_s, m_appearance, 1);
    if (m_mouseIcon.isNull())
        bag.remove(u"MouseIcon"_s);
    else
        bag.insert(u"MouseIcon"_s, m_mouseIcon);
    BagWrite(bag, u"MousePointer"_s, m_mousePointer, 0);
}

void RadioButton::applyRegion()
{
    // One pixel wider and taller than the picture, so that the whole round face stays and only
    // the corners are cut.
    const double tpp = platform::ui::TwipsPerPixel();
    const int right = int(std::lround((platform::ui::PixelsToTwips(width()) + 15) / tpp));
    const int bottom = int(std::lround((platform::ui::PixelsToTwips(height()) + 15) / tpp));
    setMask(QRegion(QRect(0, 0, right, bottom), QRegion::Ellipse));
}

void RadioButton::resizeEvent(QResizeEvent* event)
{
    // Always the size of the picture.
    const int side = px(kSizeTwips);
    if (width() != side || height() != side) {
        resize(side, side);
        return;
    }
    applyRegion();
    QWidget::resizeEvent(event);
}

void RadioButton::paintEvent(QPaintEvent*)
{
    // Drawn also while the host takes its copy of the background: the face covers its copy there.
    // A face left unpainted then was not always painted again afterwards, and showed as a black
    // disc (the alarm's "Audio file" while the alarm rang).
    QPainter painter(this);
    painter.drawImage(0, 0, CurrentImage());
}

void RadioButton::mousePressEvent(QMouseEvent* event)
{
    const TransparentControl::MouseArgs a = TransparentControl::MouseEventArgs(*event, twipsOf(event->position()));
    m_mouseDown = event->button() == Qt::LeftButton;
    Q_EMIT MouseDown(a.button, a.shift, a.x, a.y);
}

void RadioButton::mouseMoveEvent(QMouseEvent* event)
{
    const TransparentControl::MouseArgs a = TransparentControl::MouseEventArgs(*event, twipsOf(event->position()));
    Q_EMIT MouseMove(a.button, a.shift, a.x, a.y);
}

void RadioButton::mouseReleaseEvent(QMouseEvent* event)
{
    const TransparentControl::MouseArgs a = TransparentControl::MouseEventArgs(*event, twipsOf(event->position()));
    Q_EMIT MouseUp(a.button, a.shift, a.x, a.y);
    const bool click = m_mouseDown && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_mouseDown = false;
    if (click)
        Q_EMIT Click();
}

void RadioButton::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The release that follows a double click is no second click.
    mousePressEvent(event);
    m_mouseDown = false;
    if (event->button() == Qt::LeftButton)
        Q_EMIT DblClick();
}

void RadioButton::keyPressEvent(QKeyEvent* event)
{
    Q_EMIT KeyDown(platform::ui::VirtualKeyCode(*event), platform::ui::ShiftState(event->modifiers()));
    if (const int ascii = TransparentControl::KeyAscii(*event); ascii >= 0)
        Q_EMIT KeyPress(ascii);
}

void RadioButton::keyReleaseEvent(QKeyEvent* event)
{
    if (event->isAutoRepeat())
        return;
    Q_EMIT KeyUp(platform::ui::VirtualKeyCode(*event), platform::ui::ShiftState(event->modifiers()));
}
