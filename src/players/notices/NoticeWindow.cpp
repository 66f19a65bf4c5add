/*
 * Builds, paints and places small topmost notices that appear beside the system tray without
 * taking the focus. The constructor makes the client pane with its header, close box and strips,
 * but PlaceBesideTray gives them their sizes, so it has to run before ShowNoActivate. Layout is
 * reckoned in twips and turned into pixels at the end, while the outer frame is counted in pixels.
 * MoveAndKeep then holds the window at the chosen place through an event filter. The close box and
 * a deactivation both end in Unload, which takes effect once.
 */
#include "NoticeWindow.h"

#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>

#include <cmath>
#include <optional>

#include "controls/chrome/TranslucentForm.h"
#include "services/CommonRoutines.h"
#include "services/OrvalenModule.h"
#include "services/OutsideCommands.h"
#include "uiservices/ColorThemes.h"
#include "uiservices/CommonGeometry.h"
#include "uiservices/IconLocator.h"
#include "uiservices/MenuModule.h"

namespace notices {

namespace {

using platform::ui::OleColor;
using platform::ui::Rgb;

constexpr OleColor kLineLight = Rgb(0xC0, 0xC0, 0xC0);
constexpr OleColor kLineGrey = Rgb(0x80, 0x80, 0x80);
constexpr OleColor kLineDark = Rgb(0x40, 0x40, 0x40);
// The strips are the theme's background made darker by this much.
constexpr int kStripShade = -60;
// The distances from here to kTitleTop are twips: at 15 per pixel a strip is 4 pixels wide and the
// close box starts 23 pixels from the right edge. Only the close box's own size is in pixels.
constexpr int kStripWidth = 60;
constexpr int kRightStripFromEdge = 150;
constexpr int kCloseBoxFromEdge = 345;
constexpr int kCloseBoxTop = 75;
constexpr int kTitleLeft = 75;
constexpr int kTitleTop = 60;
constexpr int kCloseBoxPixels = 14;

// The raised dialog frame, outermost ring first: top/left colour, bottom/right colour.
struct FrameRing {
    QColor topLeft;
    QColor bottomRight;
};
// One ring for each pixel of the frame, so a larger kFramePixels needs further rings here; entries
// left out would hold invalid colours.
const FrameRing kFrameRings[kFramePixels] = {
    {QColor(0xD4, 0xD0, 0xC8), QColor(0x40, 0x40, 0x40)},
    {QColor(0xFF, 0xFF, 0xFF), QColor(0x80, 0x80, 0x80)},
    {QColor(0xD4, 0xD0, 0xC8), QColor(0xD4, 0xD0, 0xC8)},
};

int px(double twips)
{
    return platform::ui::TwipsToPixels(twips);
}

QColor themeBase()
{
    // ThemeEntry can come back empty, in which case the first theme's base colour is used.
    const auto base = OrvalenModule::ThemeEntry(OrvalenModule::ThemeBaseColors, OrvalenModule::ColorTheme);
    return platform::ui::ToQColor(base.value_or(OrvalenModule::ThemeBaseColors[0]));
}

platform::ui::OleColor stripOleColour()
{
    // Kept in the OleColor form because both the strips and the choice of a readable title colour
    // start from it.
    const auto base = OrvalenModule::ThemeEntry(OrvalenModule::ThemeBaseColors, OrvalenModule::ColorTheme);
    return CommonRoutines::AdjustColor(base.value_or(OrvalenModule::ThemeBaseColors[0]), kStripShade);
}

QColor stripColour()
{
    return platform::ui::ToQColor(stripOleColour());
}

// The title is white on the strip, as long as the strip is dark enough for white to read on it
// (the light themes' strips are not): then black.
QColor titleColour()
{
    return platform::ui::ToQColor(platform::ui::ReadableOn(stripOleColour(), 0x00FFFFFFu));
}

void fill(QWidget* w, const QColor& colour)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, colour);
    w->setPalette(pal);
    // Without this a plain child widget would leave its background unpainted and the palette
    // colour would not show.
    w->setAutoFillBackground(true);
}

QLabel* strip(QWidget* parent, const char* name)
{
    // A label without text serves as a coloured bar. It has no useful geometry until
    // PlaceBesideTray sets it.
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    fill(label, stripColour());
    return label;
}

void setTwipsGeometry(QWidget* w, int left, int top, int width, int height)
{
    w->setGeometry(px(left), px(top), px(width), px(height));
}

// Watches a window's moves and puts it back at its place, a few times at most, so that it never
// argues with a window manager that insists.
class PlaceKeeper : public QObject {
public:
    // As a child of the window the keeper is deleted with it, and MoveAndKeep can find it again by
    // its object name.
    explicit PlaceKeeper(QWidget* window)
        : QObject(window)
        , m_window(window)
    {
        setObjectName(QStringLiteral("placeKeeper"));
        window->installEventFilter(this);
    }
    void keep(const QPoint& place)
    {
        m_place = place;
        // Each new placement gets its full number of corrections again.
        m_corrections = 0;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A correction is counted when it is queued. The keeper's own move raises a Move event
        // too, but by then the position equals m_place, so it does not set off another.
        if (watched == m_window && (event->type() == QEvent::Move || event->type() == QEvent::Show)
            && m_window->isVisible() && m_window->pos() != m_place && m_corrections < kMaxCorrections) {
            ++m_corrections;
            // The move waits until the current event has been delivered. The position is compared
            // again at that point, and with the m_place of that moment, so a newer call of keep
            // wins over an older correction.
            QTimer::singleShot(0, this, [this] {
                if (m_window->pos() != m_place)
                    m_window->move(m_place);
            });
        }
        return false;
    }

private:
    static constexpr int kMaxCorrections = 3;
    QWidget* m_window;
    QPoint m_place;
    int m_corrections = 0;
};

} // namespace

void MoveAndKeep(QWidget* window, const QPoint& place)
{
    // An existing keeper is reused, since a second one would be another filter pulling the same
    // window to an older place.
    auto* keeper = window->findChild<PlaceKeeper*>(QStringLiteral("placeKeeper"), Qt::FindDirectChildrenOnly);
    if (!keeper)
        keeper = new PlaceKeeper(window);
    // The new place must be known before the move, so that the Move event is measured against it
    // and not against the previous place.
    keeper->keep(place);
    window->move(place);
}

QPoint PlaceOffIcon(const QRect& notice, const QRect& icon, const QRect& screen)
{
    // An invalid rectangle means there is no icon to avoid, and a notice that doesn't touch the
    // icon stays where it is.
    if (!icon.isValid() || !notice.intersects(icon))
        return notice.topLeft();
    // Up, down, left and right, each just far enough to clear the icon. QRect edges are inclusive,
    // hence the 1: with the notice's bottom at 699 and the icon's top at 690 the shift is 690 - 1
    // - 699 = -10, and the last row becomes 689, directly above the icon.
    const QRect moves[] = {
        notice.translated(0, icon.top() - 1 - notice.bottom()),
        notice.translated(0, icon.bottom() + 1 - notice.top()),
        notice.translated(icon.left() - 1 - notice.right(), 0),
        notice.translated(icon.right() + 1 - notice.left(), 0),
    };
    std::optional<QRect> best;
    const auto distance = [&](const QRect& r) { return (r.topLeft() - notice.topLeft()).manhattanLength(); };
    for (const QRect& r : moves) {
        // Only moves that stay wholly on the screen compete. On equal distance the earlier one
        // wins, so up goes before left. If none fits, the notice keeps its first place and
        // overlaps the icon.
        if (screen.contains(r) && (!best || distance(r) < distance(*best)))
            best = r;
    }
    return best ? best->topLeft() : notice.topLeft();
}

void PaintDialogFrame(QPainter& p, const QRect& outer)
{
    QRect r = outer;
    // The top and left lines stop one pixel short and the bottom and right lines run the full
    // length, so the top-right and bottom-left corners take the darker side's colour. Each pass
    // then moves one pixel inwards.
    for (const FrameRing& ring : kFrameRings) {
        p.setPen(ring.topLeft);
        p.drawLine(r.left(), r.top(), r.right() - 1, r.top());
        p.drawLine(r.left(), r.top(), r.left(), r.bottom() - 1);
        p.setPen(ring.bottomRight);
        p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
        p.drawLine(r.right(), r.top(), r.right(), r.bottom());
        r.adjust(1, 1, -1, -1);
    }
}

QRect WorkAreaTwips()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a primary screen a fixed area stands in, so that the callers still get a usable
    // rectangle.
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    const auto tw = [](int pixels) { return int(platform::ui::PixelsToTwips(pixels)); };
    return QRect(tw(area.x()), tw(area.y()), tw(area.width()), tw(area.height()));
}

int TwipsToWholePixels(int twips)
{
    // The result is cut, not rounded: at 15 twips per pixel, 100 twips give 6 pixels. The lower
    // limit of 1 keeps the division from failing on a scale that rounds to 0.
    const int perPixel = std::max(1, int(std::lround(platform::ui::TwipsPerPixel())));
    return twips / perPixel;
}

// --- the close box ---------------------------------------------------------------------------

NoticeCloseBox::NoticeCloseBox(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("ControlBoxUp"));
    setFixedSize(kCloseBoxPixels, kCloseBoxPixels);
}

QImage NoticeCloseBox::Picture(bool pressed)
{
    QImage image(kCloseBoxPixels, kCloseBoxPixels, QImage::Format_RGB32);
    image.fill(QColor(0xBE, 0xBE, 0xBE));
    QPainter p(&image);
    const QColor light(0xFF, 0xFF, 0xFF);
    const QColor dark(0x6E, 0x6E, 0x6E);
    const int last = kCloseBoxPixels - 1;
    // Swapping the two edge colours makes the box look pushed in.
    p.setPen(pressed ? dark : light);
    p.drawLine(0, 0, last, 0);
    p.drawLine(0, 0, 0, last);
    p.setPen(pressed ? light : dark);
    p.drawLine(0, last, last, last);
    p.drawLine(last, 0, last, last);
    // The cross: two pixels thick, inside the edges.
    p.setPen(Qt::black);
    constexpr int kInset = 4;
    // With last at 13, the falling stroke runs from (4,4) to (9,9) and again one column to the
    // right. The rising one runs from (10,4) to (5,9) and again one column to the left, so both
    // cover columns 4 to 10 and rows 4 to 9.
    for (int d = 0; d <= 1; ++d) {
        p.drawLine(kInset + d, kInset, last - kInset + d, last - kInset);
        p.drawLine(last - kInset - d + 1, kInset, kInset - d + 1, last - kInset);
    }
    return image;
}

void NoticeCloseBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.drawImage(0, 0, Picture(m_pressed));
}

void NoticeCloseBox::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_pressed = true;
    update();
}

void NoticeCloseBox::mouseReleaseEvent(QMouseEvent* event)
{
    // Answers only a left press that began on this box; m_pressed carries that from
    // mousePressEvent.
    if (!m_pressed || event->button() != Qt::LeftButton)
        return;
    m_pressed = false;
    update();
    // Emitted last, after the box has its raised state back, because the notice answers this
    // signal by unloading itself.
    Q_EMIT released();
}

// --- the client area with its bevel ----------------------------------------------------------

class NoticeWindow::ClientPane : public QWidget {
public:
    explicit ClientPane(NoticeWindow* owner)
        : QWidget(owner)
        , m_owner(owner)
    {
        setObjectName(QStringLiteral("client"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), themeBase());
        // Read from the owner at each paint, so the bevel follows a notice that has been laid out
        // with a new width.
        const int r = m_owner->RightLine();
        const int b = m_owner->StripBottom();
        const int top = NoticeWindow::kHeaderHeight;
        struct Line {
            OleColor colour;
            int x1, y1, x2, y2;
        };
        // The inner bevel: light outside, grey, dark inside, at the top and left; mirrored at
        // the bottom and right.
        const Line lines[] = {
            {kLineLight, 60, top, r, top},
            {kLineGrey, 75, top + 15, r - 15, top + 15},
            {kLineDark, 90, top + 30, r - 30, top + 30},
            {kLineLight, 60, top, 60, b},
            {kLineGrey, 75, top + 15, 75, b - 15},
            {kLineDark, 90, top + 30, 90, b - 30},
            {kLineDark, 90, b - 45, r - 30, b - 45},
            {kLineGrey, 75, b - 30, r - 15, b - 30},
            {kLineLight, 60, b - 15, r, b - 15},
            {kLineDark, r - 30, top + 30, r - 30, b - 30},
            {kLineGrey, r - 15, top + 15, r - 15, b - 15},
            {kLineLight, r, top, r, b},
        };
        // Neighbouring lines lie 15 twips apart, one pixel at the usual scale, so the three shades
        // touch: 60, 75 and 90 become pixels 4, 5 and 6. Where lines cross, the later entry in the
        // table covers the earlier one.
        for (const Line& line : lines) {
            p.setPen(platform::ui::ToQColor(line.colour));
            p.drawLine(px(line.x1), px(line.y1), px(line.x2), px(line.y2));
        }
    }

private:
    NoticeWindow* m_owner;
};

// --- the notice ------------------------------------------------------------------------------

NoticeWindow::NoticeWindow(const QString& name, const QString& title, int clientHeight, int stripBottom)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus)
    , m_name(name)
    , m_clientHeight(clientHeight)
    , m_stripBottom(stripBottom)
{
    setObjectName(name);
    setWindowTitle(title);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);

    m_client = new ClientPane(this);
    m_header = new QWidget(m_client);
    m_header->setObjectName(QStringLiteral("Header"));
    fill(m_header, stripColour());
    m_label1 = new QLabel(title, m_header);
    m_label1->setObjectName(QStringLiteral("Label1"));
    m_label1->setTextFormat(Qt::PlainText);
    QPalette titlePalette = m_label1->palette();
    titlePalette.setColor(QPalette::WindowText, titleColour());
    m_label1->setPalette(titlePalette);
    // The label is in no layout, so it has to take the size of its text by itself.
    m_label1->adjustSize();
    m_label1->move(px(kTitleLeft), px(kTitleTop));
    m_closeBox = new NoticeCloseBox(m_header);
    connect(m_closeBox, &NoticeCloseBox::released, this, &NoticeWindow::Unload);
    m_label2 = strip(m_client, "Label2");
    m_label3 = strip(m_client, "Label3");
    m_label4 = strip(m_client, "Label4");

    // A click neither activates the notice nor takes the focus. Only a window that held the
    // activation can lose it, and a notice never holds it: another window of the program
    // becoming active (the player showing just after its first notice) leaves it in place.
    MenuModule::SubclassPopupForm(this, {});
    // Lives until Unload resets it.
    m_translucent = std::make_unique<TranslucentForm>();
    m_translucent->setHWnd(this);
}

// Defined here because destroying the unique_ptr needs the complete TranslucentForm type, which
// this file includes.
NoticeWindow::~NoticeWindow() = default;

QWidget* NoticeWindow::ClientArea() const
{
    return m_client;
}

void NoticeWindow::PlaceBesideTray(int outerWidth)
{
    m_outerWidth = outerWidth;
    const int w = outerWidth;
    // The frame is turned into twips so that it can be taken off the outer width and added to the
    // client height in the same unit.
    const int frame = int(platform::ui::PixelsToTwips(kFramePixels));
    const int clientWidth = w - 2 * frame;
    const int stripHeight = m_stripBottom - kHeaderHeight;
    // The header, the bottom strip and the right strip are measured on the outer width. The client
    // pane is narrower by both frame sides and clips what reaches past it.
    setTwipsGeometry(m_header, 0, 0, w, kHeaderHeight);
    setTwipsGeometry(m_label2, 0, kHeaderHeight, kStripWidth, stripHeight);
    setTwipsGeometry(m_label4, w - kRightStripFromEdge, kHeaderHeight, kStripWidth, stripHeight);
    setTwipsGeometry(m_label3, 0, m_stripBottom, w, kStripWidth);
    m_label1->move(px(kTitleLeft), px(kTitleTop));
    m_closeBox->move(px(w - kCloseBoxFromEdge), px(kCloseBoxTop));

    // The bottom-right corner of the work area. The panel is taken as never hiding itself, so
    // the notice never rides on it. The right and bottom edges are the work area's own, so a
    // panel on the left or top, or a second screen, does not push the notice off it.
    const int h = m_clientHeight + 2 * frame;
    const QRect area = WorkAreaTwips();
    const int left = area.x() + area.width() - w;
    const int top = area.y() + area.height() - h;
    const int pw = TwipsToWholePixels(w);
    const int ph = TwipsToWholePixels(h);
    // The height comes from the whole-pixel outer height and not from m_clientHeight, so rounding
    // can't change the frame's thickness at the bottom.
    m_client->setGeometry(kFramePixels, kFramePixels, TwipsToWholePixels(clientWidth), ph - 2 * kFramePixels);
    setFixedSize(pw, ph);
    // The answer itself is not used; what counts here is TrayIconRect, which is read right after
    // the call.
    IconLocator::IsCursorOnTrayIcon();
    const IconLocator::Rect& icon = IconLocator::TrayIconRect;
    const QRect iconPixels(QPoint(icon.left, icon.top), QPoint(icon.right, icon.bottom));
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect corner(TwipsToWholePixels(left), TwipsToWholePixels(top), pw, ph);
    // The bounds are the whole screen and not the work area, so a notice avoiding the icon may lie
    // over the panel. Without a screen the corner rectangle is its own bound; no shifted copy fits
    // inside it and the notice stays put.
    MoveAndKeep(this, PlaceOffIcon(corner, iconPixels, screen ? screen->geometry() : corner));
}

void NoticeWindow::ShowNoActivate()
{
    show();
    raise();
    if (CommonRoutines::LayeredWindowsSupported) {
        // Must come before Unload, which releases m_translucent. An alpha of 255 makes the notice
        // opaque when translucent pop-ups are turned off.
        m_translucent->setAlpha(
            CommonRoutines::TranslucentPopups ? quint8(CommonRoutines::TranslucentAlpha) : quint8(255));
    }
}

bool NoticeWindow::HideForNewText()
{
    if (!isVisible())
        return true;
    QPointer<NoticeWindow> self(this);
    hide();
    // Lets the hiding take effect before the text changes. Pending events can also unload or even
    // delete the notice, so the caller must stop using it when this method returns false.
    OutsideCommands::DoEvents();
    // The pointer is tested first, since m_unloaded can't be read from a deleted notice.
    return self && !m_unloaded;
}

void NoticeWindow::Form_Deactivate()
{
    hide();
    Unload();
}

void NoticeWindow::Unload()
{
    if (m_unloaded)
        return;
    // Set before hiding, so that a deactivation arriving during the steps below finds the work
    // already claimed and returns.
    m_unloaded = true;
    hide();
    MenuModule::UnsubclassPopupForm(this);
    Form_Unload();
    // Releasing the translucency drops the layered style.
    m_translucent.reset();
    deleteLater();
}

void NoticeWindow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The client pane covers everything inside the frame, so only the rings have to be painted
    // here.
    PaintDialogFrame(p, rect());
}

} // namespace notices
