/*
 * Draws a title bar inside a window and makes it act as one: it drags the host window, offers two
 * menus and shows by its shade whether the host is active. Positions are worked out in twips and
 * turned into pixels for drawing and moving. A press records where it landed and how far the host
 * lies from the pointer; moves use that offset, and the release acts on the glyphs or opens the
 * icon's menu. An event filter on the host ends drags and refreshes the shade. The glyphs and the
 * icon's menu only emit signals, while the context menu works on the host itself.
 */
#include "NewHeader.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

#include <cmath>

#include "platform/ui/KeyCodes.h"
#include "services/OutsideCommands.h"
#include "uiservices/CommonGeometry.h"
#include "uiservices/SystemMonitor.h"
#include "widgets/PropertyBag.h"

namespace {

using platform::ui::OleColor;

// Red is in the low byte: 0xFF is red, and 0xFFFF is red with green, which makes yellow.
constexpr OleColor kLight = 0xC0C0C0u;
constexpr OleColor kGrey = 0x808080u;
constexpr OleColor kWindowText = 0x80000008u;
constexpr OleColor kYellow = 0xFFFFu;
constexpr OleColor kRed = 0xFFu;
constexpr OleColor kWhite = 0xFFFFFFu;
constexpr OleColor kMinusOne = 0xFFFFFFFFu;

// Row i lies at 30 + 15 * i twips, so row 20, the last, is at 330.
constexpr int kRowTop = 30;
constexpr int kRowStep = 15;
constexpr int kRowDarken = -10;
constexpr int kFirstRowLighten = 2;

// Left end and right inset of each gradient row: rows 0..16 form the tab, 17..20 the strip.
constexpr std::array<std::pair<int, int>, NewHeader::kRows> kRowExtents = {{{435, 420}, {420, 420}, {420, 405},
    {405, 390}, {390, 390}, {390, 375}, {375, 360}, {360, 360}, {360, 345}, {345, 345}, {330, 330}, {330, 315},
    {315, 315}, {300, 300}, {300, 285}, {285, 285}, {270, 270}, {30, 30}, {30, 30}, {30, 30}, {30, 30}}};

constexpr int kGlyphTop = 30;
constexpr int kGlyphSize = 120;
constexpr int kGlyphGap = 30;
// A release counts for a glyph up to this far outside it; the tool tips use the glyph's exact
// bounds.
constexpr int kReleaseSlack = 15;
constexpr int kCaptionLeft = 450;
constexpr int kCaptionTop = 75;
constexpr int kCaptionHeight = 255;
constexpr QRectF kIconSquare(15, 15, 240, 240);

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

bool within(double v, double low, double high)
{
    return v >= low && v <= high;
}

} // namespace

NewHeader::NewHeader(QWidget* parent)
    : QWidget(parent)
    , m_headerMenu(new QMenu(this))
    , m_systemMenu(new QMenu(this))
{
    // Without tracking, moves would arrive only while a button is held, and the glyphs' tool tips
    // would not follow the pointer.
    setMouseTracking(true);
    resize(width(), px(kHeight));

    QAction* minimize = m_headerMenu->addAction(QStringLiteral("Minimize"));
    minimize->setObjectName(QStringLiteral("mnuMinimize"));
    // Signal to signal: the entry does what a click on the minimise glyph does, and the host
    // decides what follows.
    connect(minimize, &QAction::triggered, this, &NewHeader::FormMinimize);
    QAction* close = m_headerMenu->addAction(QStringLiteral("Close"));
    close->setObjectName(QStringLiteral("mnuClose"));
    connect(close, &QAction::triggered, this, &NewHeader::FormClose);

    const std::pair<const char*, int> entries[] = {{"&Restore", SC_RESTORE}, {"&Move", SC_MOVE}, {"&Size", SC_SIZE},
        {"Mi&nimize", SC_MINIMIZE}, {"Ma&ximize", SC_MAXIMIZE}, {nullptr, 0}, {"&Close\tAlt+F4", SC_CLOSE}};
    // The command id travels as the action's data for contextMenuEvent to read back; a null text
    // stands for a separator, which gets no id.
    for (const auto& [text, id] : entries) {
        if (!text) {
            m_systemMenu->addSeparator();
            continue;
        }
        m_systemMenu->addAction(QString::fromLatin1(text))->setData(id);
    }

    setBackColor(kDefaultBackColor);
}

int NewHeader::widthTwips() const
{
    return int(twips(width()));
}

QRectF NewHeader::captionRect() const
{
    // The width is the bar's less 900 twips, so it is zero or negative on a narrow bar;
    // overCaption and paintEvent test for that.
    return QRectF(kCaptionLeft, kCaptionTop, widthTwips() - 2 * kCaptionLeft, kCaptionHeight);
}

QRectF NewHeader::closeGlyph() const
{
    // On a bar 3000 twips wide this spans 2850 to 2970, and the minimise glyph, 30 twips to its
    // left, 2700 to 2820.
    return QRectF(widthTwips() - kGlyphTop - kGlyphSize, kGlyphTop, kGlyphSize, kGlyphSize);
}

QRectF NewHeader::minimizeGlyph() const
{
    const QRectF close = closeGlyph();
    return QRectF(close.left() - kGlyphSize - kGlyphGap, kGlyphTop, kGlyphSize, kGlyphSize);
}

bool NewHeader::overCaption(const QPointF& t) const
{
    const QRectF r = captionRect();
    return r.width() > 0 && within(t.x(), r.left(), r.right()) && within(t.y(), r.top(), r.bottom());
}

QPointF NewHeader::pointerTwips() const
{
    // Screen position, not the widget's own: during a drag the bar moves along with the host, so
    // positions relative to it would shift under the pointer.
    const QPoint p = QCursor::pos();
    return QPointF(twips(p.x()), twips(p.y()));
}

void NewHeader::setCaption(const QString& caption)
{
    m_caption = caption;
    update();
}

void NewHeader::setMoveable(bool moveable)
{
    m_moveable = moveable;
}

void NewHeader::setBackColor(OleColor color)
{
    // The all-ones value, -1 as a signed number, asks for the default colour.
    m_backColor = color == kMinusOne ? kDefaultBackColor : color;
    // The inactive shade comes first, as there may be no host yet to ask; checkActivity corrects
    // it on a visible one.
    PaintHeaderLines(CommonRoutines::AdjustColor(m_backColor, kInactiveLighten));
    // On a host on the screen the new colour takes the host's activity at once.
    if (m_myParent && m_myParent->isVisible())
        checkActivity();
}

void NewHeader::PaintHeaderLines(OleColor base)
{
    std::array<OleColor, kRows> rows {};
    OleColor c = CommonRoutines::AdjustColor(base, kFirstRowLighten);
    // Each row is derived from the one above it, so row 20 has been darkened twenty times from row
    // 0.
    for (OleColor& row : rows) {
        row = c;
        c = CommonRoutines::AdjustColor(c, kRowDarken);
    }
    // Only a change of shade needs a repaint.
    if (rows != m_rowColors) {
        m_rowColors = rows;
        update();
    }
}

void NewHeader::checkActivity()
{
    QWidget* host = window();
    // With no active window in the application this compares null with the host, and the bar takes
    // the inactive shade.
    const bool active = QApplication::activeWindow() == host;
    PaintHeaderLines(active ? m_backColor : CommonRoutines::AdjustColor(m_backColor, kInactiveLighten));
}

void NewHeader::connectToHost()
{
    QWidget* host = window();
    // A bar that is its own window has no host to watch. When the host has changed, the filter
    // leaves the old one first, so that its events no longer affect this bar.
    if (host != this && host != m_myParent) {
        if (m_myParent)
            m_myParent->removeEventFilter(this);
        m_myParent = host;
        host->installEventFilter(this);
    }
    checkActivity();
}

void NewHeader::showEvent(QShowEvent* event)
{
    // Hosts that build the bar in code without saved properties connect here.
    if (!m_myParent)
        connectToHost();
    QWidget::showEvent(event);
}

bool NewHeader::eventFilter(QObject* watched, QEvent* event)
{
    // A drag never survives the host's unload, minimise, restore or resize.
    if (watched == m_myParent
        && (event->type() == QEvent::Resize || event->type() == QEvent::Close || event->type() == QEvent::Hide))
        m_dragging = false;
    // The shade follows the host's activation as the host hears of it: nothing runs while
    // nothing changes.
    if (watched == m_myParent
        && (event->type() == QEvent::Show || event->type() == QEvent::WindowActivate
            || event->type() == QEvent::WindowDeactivate || event->type() == QEvent::ActivationChange))
        checkActivity();
    // The base class returns false, so the host still receives the events watched here.
    return QWidget::eventFilter(watched, event);
}

void NewHeader::ReadProperties(const QVariantMap& bag)
{
    setCaption(controls::BagRead(
        bag, QStringLiteral("Caption"), objectName().isEmpty() ? QStringLiteral("NewHeader") : objectName())
                   .toString());
    setMoveable(controls::BagRead(bag, QStringLiteral("Moveable"), true).toBool());
    connectToHost();
}

void NewHeader::WriteProperties(QVariantMap& bag) const
{
    controls::BagWrite(
        bag, QStringLiteral("Caption"), m_caption, objectName().isEmpty() ? QStringLiteral("NewHeader") : objectName());
    controls::BagWrite(bag, QStringLiteral("Moveable"), m_moveable, true);
}

void NewHeader::resizeEvent(QResizeEvent* event)
{
    // The height is fixed. The inner resize brings another resize event, which finds the height
    // right and goes no further.
    if (height() != px(kHeight))
        resize(width(), px(kHeight));
    QWidget::resizeEvent(event);
}

void NewHeader::mousePressEvent(QMouseEvent* event)
{
    const QPointF t(twips(event->position().x()), twips(event->position().y()));
    // A press on the icon starts no drag and emits no MouseDown; the release decides whether its
    // menu opens.
    m_pressOnIcon = kIconSquare.contains(t);
    if (m_pressOnIcon)
        return;
    m_pressOnCaption = overCaption(t);
    const QPointF pointer = pointerTwips();
    QWidget* host = window();
    // Host position minus pointer position, held for the whole drag: host at 1500 and pointer at
    // 1800 give -300, so a pointer at 2100 puts the host at 1800.
    m_dragOffset = QPointF(twips(host->x()) - pointer.x(), twips(host->y()) - pointer.y());
    m_dragging = true;
    // Over the caption, positions are reported from the caption's own corner: a press at (500,
    // 100) is sent as (50, 25).
    const QPointF at = m_pressOnCaption ? t - captionRect().topLeft() : t;
    Q_EMIT MouseDown(platform::ui::MouseButtonCode(event->button()), platform::ui::ShiftState(event->modifiers()),
        float(at.x()), float(at.y()));
}

void NewHeader::mouseMoveEvent(QMouseEvent* event)
{
    QWidget* host = window();
    if (host->isMinimized()) {
        m_dragging = false;
        return;
    }
    if (!m_moveable)
        return;
    QPointF t(twips(event->position().x()), twips(event->position().y()));
    // While a button is held, the place of the press decides, so the origin of the reported
    // position does not jump when a drag crosses the caption's edge.
    const bool onCaption = event->buttons() != Qt::NoButton ? m_pressOnCaption : overCaption(t);
    if (onCaption)
        t -= captionRect().topLeft();

    const QRectF close = closeGlyph();
    const QRectF minimize = minimizeGlyph();
    if (within(t.y(), close.top(), close.bottom())) {
        if (within(t.x(), close.left(), close.right()))
            setToolTip(QStringLiteral("Close"));
        else if (within(t.x(), minimize.left(), minimize.right()))
            setToolTip(QStringLiteral("Minimize"));
        else
            setToolTip(QString());
    }

    if (m_dragging) {
        const QPointF pointer = pointerTwips();
        const double left = pointer.x() + m_dragOffset.x();
        const double top = pointer.y() + m_dragOffset.y();
        QPoint to = host->pos();
        // Each axis is checked alone, and one that would put the host wholly off the left or top
        // of the screen keeps its old value. A host 3000 twips wide may go to -2900 but not to
        // -3000. The right and bottom are not limited.
        if (left > -twips(host->width()))
            to.setX(px(left));
        if (top > -twips(host->height()))
            to.setY(px(top));
        if (to != host->pos())
            host->move(to);
    }
    Q_EMIT MouseMove(platform::ui::MouseButtonCode(event->buttons()), platform::ui::ShiftState(event->modifiers()),
        float(t.x()), float(t.y()));
}

void NewHeader::mouseReleaseEvent(QMouseEvent* event)
{
    QPointF t(twips(event->position().x()), twips(event->position().y()));
    if (m_pressOnIcon) {
        // Cleared before the menu opens, because exec runs an event loop of its own in which
        // further mouse events can arrive.
        m_pressOnIcon = false;
        if (event->button() == Qt::LeftButton && kIconSquare.contains(t)) {
            // The menu's own loop: commands from outside act once it has closed.
            const OutsideCommands::Wait wait;
            m_headerMenu->exec(QCursor::pos());
        }
        return;
    }
    // A press that began on the caption cannot close or minimise, even when the drag ends with the
    // pointer over a glyph.
    if (m_pressOnCaption) {
        t -= captionRect().topLeft();
    } else {
        const QRectF close = closeGlyph();
        const QRectF minimize = minimizeGlyph();
        if (within(t.y(), close.top() - kReleaseSlack, close.bottom() + kReleaseSlack)) {
            // With the slack the two glyphs' ranges meet: on a bar 3000 wide both include 2835,
            // and close wins because it is tested first.
            if (within(t.x(), close.left() - kReleaseSlack, close.right() + kReleaseSlack))
                Q_EMIT FormClose();
            else if (within(t.x(), minimize.left() - kReleaseSlack, minimize.right() + kReleaseSlack))
                Q_EMIT FormMinimize();
        }
    }
    m_dragging = false;
    m_pressOnCaption = false;
    Q_EMIT MouseUp(platform::ui::MouseButtonCode(event->button()), platform::ui::ShiftState(event->modifiers()),
        float(t.x()), float(t.y()));
}

void NewHeader::contextMenuEvent(QContextMenuEvent* event)
{
    QAction* chosen = nullptr;
    {
        // The inner block ends this wait before the chosen command runs.
        const OutsideCommands::Wait wait;
        chosen = m_systemMenu->exec(event->globalPos());
    }
    // The menu took the release that would have ended the drag.
    m_dragging = false;
    m_pressOnCaption = false;
    // Leaving the menu without a choice gives null, and then nothing is run.
    if (chosen && chosen->data().isValid())
        runSystemCommand(chosen->data().toInt());
}

void NewHeader::runSystemCommand(int id)
{
    QWidget* host = window();
    SystemMonitor::SystemCommandEvent command(id);
    // The host hears of the command first; when its handler returns true, the default action below
    // is skipped. sendEvent is synchronous, so the event can live on the stack.
    if (QCoreApplication::sendEvent(host, &command))
        return;
    switch (id) {
    case SC_MINIMIZE:
        host->showMinimized();
        break;
    case SC_MAXIMIZE:
        host->showMaximized();
        break;
    case SC_RESTORE:
        host->showNormal();
        break;
    case SC_CLOSE:
        host->close();
        break;
    case SC_MOVE:
        // windowHandle is null while the host has no native window. The move itself is handed over
        // to the window system and does not use m_dragging.
        if (host->windowHandle())
            host->windowHandle()->startSystemMove();
        break;
    case SC_SIZE:
        if (host->windowHandle())
            host->windowHandle()->startSystemResize(Qt::BottomEdge | Qt::RightEdge);
        break;
    default:
        break;
    }
}

void NewHeader::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const int w = widthTwips();
    // A line runs from its start up to, not including, its end, as the old drawing did.
    const auto line = [&](OleColor c, double x1, double y1, double x2, double y2) {
        const QColor q = colour(c);
        // Level and upright lines are filled as rectangles one pixel thick, which makes the
        // left-out end exact; min and max let the ends come in either order. Only the slanted
        // sides of the tab go through drawLine.
        if (y1 == y2) {
            const int a = px(std::min(x1, x2));
            const int b = px(std::max(x1, x2));
            if (b > a)
                p.fillRect(QRect(a, px(y1), b - a, 1), q);
        } else if (x1 == x2) {
            const int a = px(std::min(y1, y2));
            const int b = px(std::max(y1, y2));
            if (b > a)
                p.fillRect(QRect(px(x1), a, 1, b - a), q);
        } else {
            p.setPen(QPen(q, 0));
            p.drawLine(QPointF(px(x1), px(y1)), QPointF(px(x2), px(y2)));
        }
    };

    for (int i = 0; i < kRows; ++i) {
        // On a bar 3000 twips wide, row 0 runs from 435 to 2580 and row 20 from 30 to 2970, so the
        // tab widens downwards into the strip.
        const auto [left, inset] = kRowExtents[size_t(i)];
        line(m_rowColors[size_t(i)], left, kRowTop + kRowStep * i, w - inset, kRowTop + kRowStep * i);
    }

    // The outline comes after the gradient rows, so that its light and grey edges lie on top of
    // them.
    line(kLight, 420, 0, w - 420, 0); // Line13
    line(kGrey, 420, 15, w - 420, 15); // Line14
    line(kLight, 255, 255, 420, 0); // Line1
    line(kGrey, 270, 255, 435, 15); // Line2
    line(kLight, w - 420, 0, w - 255, 255); // Line7
    line(kGrey, w - 435, 15, w - 270, 270); // Line8
    line(kLight, 0, 255, 270, 255); // Line3
    line(kGrey, 15, 270, 285, 270); // Line4
    line(kLight, w - 270, 255, w, 255); // Line5
    line(kGrey, w - 315, 270, w - 15, 270); // Line6
    line(kLight, 0, 255, 0, 360); // Line9
    line(kGrey, 15, 270, 15, 345); // Line10
    line(kGrey, w - 30, 270, w - 30, 345); // Line11
    line(kLight, w - 15, 255, w - 15, 360); // Line12
    line(kLight, 15, 345, w - 30, 345); // LineBottom(1)
    line(kGrey, 0, 360, w, 360); // LineBottom(2)

    p.setPen(QPen(colour(kWindowText), 0));
    for (const auto& [glyph, fill] : {std::pair {minimizeGlyph(), kYellow}, std::pair {closeGlyph(), kRed}}) {
        p.setBrush(colour(fill));
        // An ellipse drawn with a one-pixel pen covers one pixel more than its rectangle: at 15
        // twips to the pixel a glyph is 8 pixels, drawn as 7 plus the pen.
        p.drawEllipse(QRect(px(glyph.left()), px(glyph.top()), px(glyph.width()) - 1, px(glyph.height()) - 1));
    }

    const QRectF caption = captionRect();
    if (caption.width() > 0) {
        p.setPen(colour(kWhite));
        p.setFont(font());
        p.drawText(QRect(px(caption.left()), px(caption.top()), px(caption.width()), px(caption.height())),
            Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, m_caption);
    }
}
