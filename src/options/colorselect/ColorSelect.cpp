/*
 * Lets the user pick a colour from a hue bar and a square of that hue's shades, and hands it over
 * through the installed services. A drag on the bar moves a marker; its release redraws m_square
 * in the row's hue and takes a new colour, either the hue itself or the pixel under the cursor.
 * Drags on the square go through MoveColorCursor, which reads m_square, so the square must be
 * redrawn before the cursor is applied again. A caller sets the colours before SetPosition, which
 * prints them and parks the cursor. Closing merely hides the window unless the program is exiting.
 */
#include "ColorSelect.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>

#include <algorithm>
#include <cmath>

#include "platform/ui/KeyCodes.h"
#include "services/CommonRoutines.h"
#include "uiservices/CommonGeometry.h"
#include "uiservices/StartupTables.h"
#include "uiservices/WindowServices.h"
#include "widgets/KeyPreview.h"
#include "widgets/PushButton.h"
#include "widgets/TwipsGeometry.h"

using platform::ui::OleColor;
using platform::ui::Rgb;
using platform::ui::ToQColor;
using platform::ui::TwipsToPixels;

namespace {

QPointer<ColorSelect>& slot()
{
    static QPointer<ColorSelect> window;
    return window;
}

// Halves go to the even neighbour, as the colour arithmetic rounds everywhere here.
int roundEven(double value)
{
    // std::nearbyint follows the current rounding mode, by default half to even: 126.5 gives 126
    // and 127.5 gives 128.
    return int(std::nearbyint(value));
}

int part(double value)
{
    // In a bar 256 rows high s is 42.67 and the last step 43, where 255 / s * 43 rounds to 257;
    // the clamp makes it 255, and its counterpart -2 becomes 0.
    return std::clamp(roundEven(value), 0, 255);
}

// The greys the picker keeps whatever the theme (until start-up sets the shared ones).
OleColor windowGrey()
{
    // Zero counts as not set yet, so a shared colour of pure black would give the fallback too.
    return CommonRoutines::DefaultCustomColor1 ? CommonRoutines::DefaultCustomColor1 : Rgb(150, 150, 150);
}

OleColor buttonGrey()
{
    return CommonRoutines::DefaultCustomColor3 ? CommonRoutines::DefaultCustomColor3 : Rgb(192, 192, 192);
}

// A picture box showing an image, with what its owner draws over it.
class Surface : public QWidget {
public:
    // Keeps a pointer to the image, not a copy: the owner can redraw or reassign its QImage and
    // the next paint shows it. Qt does not clear the background of an opaque widget, so the image
    // must cover it all.
    Surface(QWidget* parent, const QImage* image, std::function<void(QPainter&)> overlay)
        : QWidget(parent)
        , m_image(image)
        , m_overlay(std::move(overlay))
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.drawImage(0, 0, *m_image);
        m_overlay(painter);
    }

private:
    const QImage* m_image;
    std::function<void(QPainter&)> m_overlay;
};

// Changes the Window role alone, which shows in widgets that fill their background automatically.
void setPatch(QWidget* patch, OleColor colour)
{
    QPalette pal = patch->palette();
    pal.setColor(QPalette::Window, ToQColor(colour));
    patch->setPalette(pal);
}

constexpr int kValueTops[3] = {1080, 1380, 1680};
// Each caption stands 60 twips below the top of its value box, 1140 against 1080.
constexpr int kLabelTops[3] = {1140, 1440, 1740};
const char* const kLabels[3] = {"Red:", "Green:", "Blue:"};

} // namespace

namespace colorselect {

QImage DrawHueBar(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    // Pixels that no line reaches stay black, such as the columns from 17 on in a wider bar.
    image.fill(Qt::black);
    const double s = height / 6.0;
    const int last = roundEven(s);
    auto line = [&](double y1, double y2, QRgb colour) {
        // From (0, y1) towards (17, y2), the end point left out as a drawn line leaves it.
        for (int x = 0; x < ColorSelect::kMarkerLength && x < width; ++x) {
            const int y = roundEven(y1 + (y2 - y1) * x / ColorSelect::kMarkerLength);
            // The last steps of the sixth band, and the slant of its lines, run past the bottom
            // row.
            if (y >= 0 && y < height)
                image.setPixel(x, y, colour);
        }
    };
    // With 240 rows s is 40, so step 20 gives c = 127.5, rounded to 128, and the first band gets
    // (255, 0, 128) at row 20. At step 40 each band meets the start of the next in the same
    // colour, and the sixth falls on row 240, outside the image.
    for (int i = 0; i <= last; ++i) {
        const int c = part(255 / s * i);
        const int d = part(255 - 255 / s * i);
        line(i, i, qRgb(255, 0, c));
        line(s + i, s + i + 2, qRgb(d, 0, 255));
        line(2 * s + i, 2 * s + i + 2, qRgb(0, c, 255));
        line(3 * s + i, 3 * s + i + 2, qRgb(0, 255, d));
        line(4 * s + i, 4 * s + i + 2, qRgb(c, 255, 0));
        line(5 * s + i, 5 * s + i + 2, qRgb(255, d, 0));
    }
    return image;
}

// Each column starts at its top-row colour, which goes from white to the hue in w - 1 equal steps,
// and falls to black in h - 1. For pure red in a 256 by 256 image dG is 1, so column 128 starts at
// (255, 127, 127) and has reached (127, 63, 63) at row 128. The image must have 32-bit pixels, as
// it is written through a QRgb pointer.
void DrawColorSquareInto(QImage& image, OleColor hue)
{
    const int w = image.width();
    const int h = image.height();
    const double hueR = hue & 0xFF;
    const double hueG = (hue >> 8) & 0xFF;
    const double hueB = (hue >> 16) & 0xFF;
    const double dR = (255 - hueR) / (w - 1);
    const double dG = (255 - hueG) / (w - 1);
    const double dB = (255 - hueB) / (w - 1);
    double r = 255;
    double g = 255;
    double b = 255;
    // bytesPerLine counts bytes while p moves in pixels, so one row down is that count divided by
    // four.
    const qsizetype stride = image.bytesPerLine() / qsizetype(sizeof(QRgb));
    // The non-const bits() detaches an image whose data is shared, so copies taken earlier keep
    // their pixels.
    auto* pixels = reinterpret_cast<QRgb*>(image.bits());
    for (int x = 0; x < w; ++x) {
        const double stepR = r / (h - 1);
        const double stepG = g / (h - 1);
        const double stepB = b / (h - 1);
        double cr = r;
        double cg = g;
        double cb = b;
        QRgb* p = pixels + x;
        for (int y = 0; y < h; ++y, p += stride) {
            *p = qRgb(part(cr), part(cg), part(cb));
            cr -= stepR;
            cg -= stepG;
            cb -= stepB;
        }
        r -= dR;
        g -= dG;
        b -= dB;
    }
}

QImage DrawColorSquare(OleColor hue, int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    DrawColorSquareInto(image, hue);
    return image;
}

// QRgb holds red in its third byte, not the lowest, so the parts are taken out and packed again.
// The position must lie inside the image.
OleColor PixelColor(const QImage& image, int x, int y)
{
    const QRgb p = image.pixel(x, y);
    return Rgb(qRed(p), qGreen(p), qBlue(p));
}

} // namespace colorselect

// One set for the whole program, with do-nothing defaults, so the buttons can be used before the
// options window installs its own.
ColorSelectServices& ColorSelect::services()
{
    static ColorSelectServices s;
    return s;
}

ColorSelect* ColorSelect::Load()
{
    if (!slot())
        slot() = new ColorSelect;
    return slot();
}

ColorSelect* ColorSelect::existing()
{
    return slot();
}

ColorSelect::ColorSelect()
    : QWidget(nullptr, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("ColorSelect"));
    setWindowTitle(QStringLiteral(" Color Selection"));
    setFixedSize(TwipsToPixels(QSize(kClientWidth, kClientHeight)));
    // 1. The fixed greys.
    setAutoFillBackground(true);
    setPatch(this, windowGrey());

    const int side = TwipsToPixels(kSquareTwips);
    m_square = QImage(side, side, QImage::Format_RGB32);
    m_colorSel = new Surface(this, &m_square, [this](QPainter& painter) {
        // A parked cursor means that no spot is picked, so there are no rings to draw.
        if (!Picked())
            return;
        painter.setBrush(Qt::NoBrush);
        painter.setPen(Qt::black);
        // Qt's one-pixel outline reaches one pixel beyond the rectangle at the right and bottom,
        // hence the -1: a ring 13 across needs a rectangle 12 wide. The white ring starts one
        // pixel further in and so lies just inside the black one.
        painter.drawEllipse(QRect(m_cursor, QSize(kOuterRing, kOuterRing)).adjusted(0, 0, -1, -1));
        painter.setPen(Qt::white);
        painter.drawEllipse(QRect(m_cursor + QPoint(1, 1), QSize(kInnerRing, kInnerRing)).adjusted(0, 0, -1, -1));
    });
    m_colorSel->setObjectName(QStringLiteral("ColorSel"));
    m_colorSel->setGeometry(TwipsToPixels(60), TwipsToPixels(60), side, side);
    m_colorSel->setCursor(Qt::CrossCursor);

    // m_bar is still empty here; the surface keeps only its address, and the bar is drawn at the
    // end of the constructor, before any paint.
    m_colorMap = new Surface(this, &m_bar, [this](QPainter& painter) {
        painter.setPen(Qt::black);
        painter.drawLine(0, m_markerRow, kMarkerLength - 1, m_markerRow);
    });
    m_colorMap->setObjectName(QStringLiteral("ColorMap"));
    m_colorMap->setGeometry(TwipsToPixels(4080), TwipsToPixels(60), TwipsToPixels(kBarWidthTwips), side);

    auto* picture1 = new QWidget(this);
    picture1->setObjectName(QStringLiteral("Picture1"));
    controls::MoveTwips(picture1, 4440, 60, 1035, 915);
    m_newPatch = new QWidget(picture1);
    m_newPatch->setObjectName(QStringLiteral("NewColor"));
    m_oldPatch = new QWidget(picture1);
    m_oldPatch->setObjectName(QStringLiteral("OldColor"));
    controls::MoveTwips(m_newPatch, 30, 0, 975, 435);
    controls::MoveTwips(m_oldPatch, 30, 450, 975, 435);
    for (QWidget* patch : {m_newPatch, m_oldPatch})
        patch->setAutoFillBackground(true);

    for (int i = 0; i < 3; ++i) {
        auto* label = new QLabel(QString::fromLatin1(kLabels[i]), this);
        label->setObjectName(QStringLiteral("Label1"));
        controls::MoveTwips(label, 4440, kLabelTops[i], 675, 255);
        auto* value = new QLabel(QStringLiteral("0"), this);
        value->setObjectName(QStringLiteral("lblRGB"));
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        value->setFrameShape(QFrame::Box);
        value->setAutoFillBackground(true);
        setPatch(value, Rgb(255, 255, 255));
        value->setMargin(0);
        value->setIndent(1);
        QFont small = value->font();
        small.setPointSizeF(7.5);
        value->setFont(small);
        controls::MoveTwips(value, 5130, kValueTops[i], 375, 285);
        m_rgb[size_t(i)] = value;
    }

    m_saveButton = new PushButton(QStringLiteral("&OK"), this);
    m_saveButton->setObjectName(QStringLiteral("saveButton"));
    controls::MoveTwips(m_saveButton, 4440, 3120, 1035, 345);
    m_cancelButton = new PushButton(QStringLiteral("Cancel"), this);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    controls::MoveTwips(m_cancelButton, 4440, 3600, 1035, 345);
    for (PushButton* b : {m_saveButton, m_cancelButton}) {
        b->setBackColor(buttonGrey());
        connect(b, &PushButton::KeyDown, this, [](int key, int) { CommonRoutines::TabToNextControl(key); });
    }
    connect(m_saveButton, &PushButton::Click, this, &ColorSelect::saveButton_Click);
    connect(m_cancelButton, &PushButton::Click, this, &ColorSelect::cancelButton_Click);

    installEventFilter(this);
    for (QWidget* w : findChildren<QWidget*>())
        w->installEventFilter(this);

    // 2-4. The bar, the marker on row 0, the square of that row's hue.
    m_bar = colorselect::DrawHueBar(TwipsToPixels(kBarWidthTwips), side);
    m_markerRow = 0;
    // Column 1 of row 0 holds the pure red of step 0, so the first square is red.
    colorselect::DrawColorSquareInto(m_square, colorselect::PixelColor(m_bar, 1, 0));
}

// Old and new start equal, so OK without a pick changes nothing. The printed numbers are not
// refreshed here; SetPosition does that, so it comes after this call.
void ColorSelect::setColors(OleColor color)
{
    m_oldColor = color;
    setPatch(m_oldPatch, color);
    setNewColor(color);
}

void ColorSelect::setNewColor(OleColor color)
{
    m_newColor = color;
    setPatch(m_newPatch, color);
}

// Splits the value by division from blue down: 33023 gives blue 0, green 33023 / 256 = 128 and red
// 33023 - 32768 = 255. The top byte must be clear, since blue is not masked.
void ColorSelect::ShowRGB()
{
    const OleColor c = m_newColor;
    const OleColor blue = c / 65536;
    const OleColor green = (c - blue * 65536) / 256;
    const OleColor red = c - blue * 65536 - green * 256;
    m_rgb[0]->setText(QString::number(red));
    m_rgb[1]->setText(QString::number(green));
    m_rgb[2]->setText(QString::number(blue));
}

void ColorSelect::SetPosition(int index)
{
    ShowRGB();
    // x alone decides Picked(), so parking leaves y as it was.
    m_cursor.setX(kParked);
    m_colorSel->update();
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect();
    const double areaWidth = platform::ui::PixelsToTwips(area.width());
    const double areaHeight = platform::ui::PixelsToTwips(area.height());
    const double pickerWidth = kClientWidth + 2 * CommonRoutines::SizeForm2BorderWidth;
    const double pickerHeight
        = kClientHeight + CommonRoutines::SizeForm2CaptionHeight + CommonRoutines::SizeForm2BorderWidth;
    const QPointF anchor = services().anchor(index);
    double x = roundEven(anchor.x());
    // Past the right edge the picker moves in until 30 twips stay free: with 28800 available, a
    // width of 5625 and x = 25000, it goes to 28800 - 5625 - 30 = 23145. The bottom edge works the
    // same way.
    if (areaWidth < x + pickerWidth)
        x = areaWidth - pickerWidth - 30;
    double y = (index >= 1 && index <= 3) ? roundEven(anchor.y()) : 0;
    if (areaHeight < y + pickerHeight)
        y = areaHeight - pickerHeight - 30;
    move(TwipsToPixels(x), TwipsToPixels(y));
}

int ColorSelect::clampToBar(int y) const
{
    return std::clamp(y, 0, m_bar.height() - 1);
}

QPoint ColorSelect::clampToSquare(int x, int y) const
{
    return {std::clamp(x, 0, m_square.width() - 1), std::clamp(y, 0, m_square.height() - 1)};
}

void ColorSelect::ColorMap_MouseDown()
{
    DraggingHue = true;
}

// During the drag only the marker moves; the square waits for the release, so it is not computed
// again for each row.
void ColorSelect::ColorMap_MouseMove(int y)
{
    if (!DraggingHue)
        return;
    m_markerRow = clampToBar(y);
    m_colorMap->update();
}

// The square is redrawn first, since MoveColorCursor reads the colour from it. With a spot picked
// the rings stay put: adding 6 undoes the 6 taken off in MoveColorCursor, and the same spot is
// sampled in the new hue. Without one the hue itself becomes the new colour.
void ColorSelect::ColorMap_MouseUp(int y)
{
    m_markerRow = clampToBar(y);
    m_colorMap->update();
    DraggingHue = false;
    const OleColor hue = colorselect::PixelColor(m_bar, 1, m_markerRow);
    redrawSquare(hue);
    if (!Picked()) {
        setNewColor(hue);
        ShowRGB();
    } else {
        int x = m_cursor.x() + 6;
        int cy = m_cursor.y() + 6;
        MoveColorCursor(x, cy);
    }
}

// Disabled, the window and its parts take no input while onRedraw and the paint run. repaint()
// paints at once, where update() would wait for the event loop and so come after the parts are
// enabled again.
void ColorSelect::redrawSquare(OleColor hue)
{
    QWidget* const parts[] = {this, m_colorMap, m_colorSel, m_saveButton, m_cancelButton};
    for (QWidget* w : parts)
        w->setEnabled(false);
    colorselect::DrawColorSquareInto(m_square, hue);
    if (onRedraw)
        onRedraw();
    m_colorSel->repaint();
    // A child disabled by its own call stays disabled when its parent is enabled, so each part is
    // enabled by name.
    for (QWidget* w : parts)
        w->setEnabled(true);
}

// The press itself already picks. The copies px and py are there because MoveColorCursor takes
// references and writes the limited position back.
void ColorSelect::ColorSel_MouseDown(int x, int y)
{
    PickingColor = true;
    const QPoint p = clampToSquare(x, y);
    int px = p.x();
    int py = p.y();
    MoveColorCursor(px, py);
}

void ColorSelect::ColorSel_MouseMove(int x, int y)
{
    if (!PickingColor)
        return;
    const QPoint p = clampToSquare(x, y);
    int px = p.x();
    int py = p.y();
    MoveColorCursor(px, py);
}

void ColorSelect::ColorSel_MouseUp(int x, int y)
{
    // The drag ends first; the release point is then picked once more, as it may differ from the
    // last move.
    PickingColor = false;
    const QPoint p = clampToSquare(x, y);
    int px = p.x();
    int py = p.y();
    MoveColorCursor(px, py);
}

// Stores the outer ring's corner, 6 pixels left of and above the point, which centres the 13-pixel
// ring on it. A click at x = 0 gives -6, still greater than kParked, so it counts as picked.
void ColorSelect::MoveColorCursor(int& x, int& y)
{
    m_cursor = QPoint(x - 6, y - 6);
    x = std::max(x, 0);
    y = std::max(y, 0);
    setNewColor(
        colorselect::PixelColor(m_square, std::min(x, m_square.width() - 1), std::min(y, m_square.height() - 1)));
    ShowRGB();
    m_colorSel->update();
}

void ColorSelect::saveButton_Click()
{
    hide();
    // An unchanged colour skips both services. The colour is handed over before the theme rule
    // runs, so the rule comes after the change.
    if (m_newColor != m_oldColor) {
        services().setCustomColor(m_newColor);
        services().colorThemeClick();
    }
    services().focusOptions();
}

// The unsaved pick stays in m_newColor until the next setColors overwrites it.
void ColorSelect::cancelButton_Click()
{
    hide();
}

void ColorSelect::Form_KeyUp(int keyCode, int shift)
{
    OrvalenModule::HandleFormKeyDown(this, keyCode, shift, false, false);
}

bool ColorSelect::event(QEvent* e)
{
    // A popup: losing the activation closes it, which only hides it.
    if (e->type() == QEvent::WindowDeactivate && isVisible())
        close();
    return QWidget::event(e);
}

void ColorSelect::closeEvent(QCloseEvent* e)
{
    // At exit the window really goes; the slot is emptied now because deleteLater acts only later.
    if (CommonRoutines::ExitInProgress) {
        e->accept();
        if (slot() == this)
            slot() = nullptr;
        deleteLater();
        return;
    }
    hide();
    // An ignored close event leaves the window alive, so the bar, the square and the marker last
    // until the next use.
    e->ignore();
}

bool ColorSelect::eventFilter(QObject* watched, QEvent* e)
{
    switch (e->type()) {
    case QEvent::KeyRelease:
        // The window handles each key once, before the control with the focus does.
        return KeyPreview::Preview(this, watched, e, [this](QKeyEvent& key) {
            if (!key.isAutoRepeat())
                Form_KeyUp(platform::ui::VirtualKeyCode(key), platform::ui::ShiftState(key.modifiers()));
            return false;
        });
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease: {
        if (watched != m_colorMap && watched != m_colorSel)
            break;
        auto* mouse = static_cast<QMouseEvent*>(e);
        // Relative to the watched surface. The pressed surface goes on getting moves from outside
        // its edges, so the values can be negative or too large; the handlers clamp them.
        const QPoint p = mouse->position().toPoint();
        // Only the left button starts a drag; moves and releases are then judged by the drag
        // flags.
        if (e->type() == QEvent::MouseButtonPress && mouse->button() != Qt::LeftButton)
            break;
        if (watched == m_colorMap) {
            if (e->type() == QEvent::MouseButtonPress)
                ColorMap_MouseDown();
            else if (e->type() == QEvent::MouseMove)
                ColorMap_MouseMove(p.y());
            else if (DraggingHue)
                ColorMap_MouseUp(p.y());
        } else {
            if (e->type() == QEvent::MouseButtonPress)
                ColorSel_MouseDown(p.x(), p.y());
            else if (e->type() == QEvent::MouseMove)
                ColorSel_MouseMove(p.x(), p.y());
            else if (PickingColor)
                ColorSel_MouseUp(p.x(), p.y());
        }
        // Ends the event here, so the surface's own mouse handlers do not see it.
        return true;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, e);
}
