#include "CommonGeometry.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include <QAbstractItemModel>
#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include "BoxWait.h"
#include "PersistentImage.h"
#include "platform/windowhints/ActivateWindow.h"

namespace CommonRoutines {

using platform::ui::OleColor;
using platform::ui::PixelsToTwips;
using platform::ui::TwipsPerPixel;
using platform::ui::TwipsToPixels;

namespace {

// How long, and how often, a window brought to the front is watched for another window over it.
constexpr qint64 kFrontWatchMs = 5000;
constexpr int kFrontLookMs = 100;
const QLatin1String kFrontWatchName("frontWatch");

// Virtual-key codes of the arrow keys.
constexpr int kKeyLeft = 37;
constexpr int kKeyUp = 38;
constexpr int kKeyRight = 39;
constexpr int kKeyDown = 40;

// The bevel: eight rings, each one pixel (15 twips at 96 DPI) in from the last; the light edges
// go from white down by 13 per ring, the dark ones from black up by 21.
constexpr int kFrameRings = 8;
constexpr int kFrameStep = 15;
constexpr int kLightStart = 255;
constexpr int kLightStep = 13;
constexpr int kDarkStep = 21;

// Border style 2 is a sizable window; the audio player's small layout is LargeSize 1.
constexpr int kSizableBorder = 2;
constexpr int kSmallLayout = 1;

// Keeps a window brought to the front there for a while. The window manager acts on the requests
// when it gets to them: on a busy machine after the window's mapping, or after a change of its
// stay-on-top state that sets it back under the window that had the focus; and a window of the
// program opened a moment before may take the focus by itself. So the stack is looked at again
// every little while, and the requests repeated while another window stands over it.
//
// What the user does is theirs: a press or a key in another window of the program, or the focus
// given to a window of another program once this window had the focus (the window manager gives
// it on a click there), leaves that window in front.
// Qt's own record of the active window is not the sign: it keeps a window that lost the focus
// active for a moment in case the focus comes back, and a raise in that moment took the user's
// click back. The X server's focus is read instead.
class FrontWatch : public QObject {
public:
    explicit FrontWatch(QWidget* top)
        : QObject(top)
        , m_top(top)
        , m_startTime(platform::windowhints::serverTime())
    {
        setObjectName(QString(kFrontWatchName));
        m_timer.setInterval(kFrontLookMs);
        QObject::connect(&m_timer, &QTimer::timeout, this, &FrontWatch::look);
    }
    ~FrontWatch() override { stop(); }
    FrontWatch(const FrontWatch&) = delete;
    FrontWatch& operator=(const FrontWatch&) = delete;

    static FrontWatch* of(QWidget* top)
    {
        return dynamic_cast<FrontWatch*>(
            top->findChild<QObject*>(QString(kFrontWatchName), Qt::FindDirectChildrenOnly));
    }

    // What a further request to come to the front should do, from one look at the focus now.
    enum class Next {
        LeaveToUser, // the user has turned to another window since the watch began
        Watch, // no request now: the window holds the focus in front, where a request would only
               // race the user's next click elsewhere, or another program's window waits for a sign
        Ask,
    };
    Next next()
    {
        using platform::windowhints::FocusHolder;
        QWindow* handle = m_top->windowHandle();
        if (m_leftToUser)
            return Next::LeaveToUser;
        if (!handle)
            return Next::Ask;
        const FocusHolder holder = platform::windowhints::focusHolder(handle);
        if (lookAtTheFocus(holder))
            return Next::LeaveToUser;
        if (holder.kind == FocusHolder::ThisWindow && !platform::windowhints::coveredByAnother(handle))
            return Next::Watch;
        return waitedForASign(holder) ? Next::Ask : Next::Watch;
    }

    // The X server's time when the watch began, the time each of its requests stands for: a
    // window manager that weighs it against the user's input then leaves a later click elsewhere
    // its focus. 0 when unknown.
    uint32_t startTime() const { return m_startTime; }

    // Watches for the next few seconds.
    void start()
    {
        if (m_leftToUser)
            return;
        m_since.start();
        if (!m_timer.isActive()) {
            qApp->installEventFilter(this);
            m_timer.start();
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::WindowActivate:
            m_hadFocus = m_hadFocus || watched == m_top;
            break;
        case QEvent::MouseButtonPress:
        case QEvent::KeyPress:
        case QEvent::TouchBegin:
        case QEvent::Wheel:
            if (event->spontaneous() && madeSinceTheStart(static_cast<const QInputEvent*>(event))) {
                const auto* widget = qobject_cast<const QWidget*>(watched);
                if (widget && widget->window() != m_top)
                    leave();
            }
            break;
        default:
            break;
        }
        return false;
    }

private:
    // Whether the user made the input after the watch began: on a busy machine a click made
    // before the ring may reach the program after it.
    bool madeSinceTheStart(const QInputEvent* input) const
    {
        return m_startTime == 0 || qint32(uint32_t(input->timestamp()) - m_startTime) >= 0;
    }

    void look()
    {
        QWindow* handle = m_top->windowHandle();
        if (!m_top->isVisible() || !handle || m_since.elapsed() > kFrontWatchMs) {
            stop();
            return;
        }
        // The stack first, then the focus: a window the user raised with a click has the focus by
        // then.
        const bool covered = platform::windowhints::coveredByAnother(handle);
        const platform::windowhints::FocusHolder holder = platform::windowhints::focusHolder(handle);
        if (lookAtTheFocus(holder))
            return;
        const bool waited = waitedForASign(holder);
        if (covered && waited)
            platform::windowhints::bringToTop(handle, m_startTime);
    }

    // Whether the window may be brought over the one that holds the focus now. Another program's
    // window that holds it with no sign of the user's input there is brought under only when the
    // look after this one still finds it so: its program records a click once it has read it,
    // which is after the window manager moved the focus there, and a request sent in between took
    // that click's focus back.
    bool waitedForASign(const platform::windowhints::FocusHolder& holder)
    {
        if (holder.kind != platform::windowhints::FocusHolder::AnotherClient) {
            m_withoutSign = 0;
            return true;
        }
        const bool waited = m_withoutSign == holder.window;
        m_withoutSign = holder.window;
        return waited;
    }

    // Leaves the stack to the user when the focus shows they turned to another program's window;
    // true then.
    bool lookAtTheFocus(const platform::windowhints::FocusHolder& holder)
    {
        using platform::windowhints::FocusHolder;
        m_hadFocus = m_hadFocus || holder.kind == FocusHolder::ThisWindow || m_top->isActiveWindow();
        if (holder.kind != FocusHolder::AnotherClient)
            return false;
        // Before the window had the focus, the window manager may still hand the focus on by
        // itself (from a window of the program that closed, to another program's): there the
        // user's own input in that window since the start tells, where its program records it. A
        // click there may also come before the window manager gave this window the focus.
        const bool inputThereSince
            = holder.userTime != 0 && m_startTime != 0 && qint32(holder.userTime - m_startTime) > 0;
        if (!m_hadFocus && !inputThereSince)
            return false;
        leave();
        return true;
    }

    void leave()
    {
        m_leftToUser = true;
        stop();
    }

    void stop()
    {
        m_timer.stop();
        if (qApp)
            qApp->removeEventFilter(this);
    }

    QWidget* m_top;
    // The X server's time when the watch began; 0 when unknown.
    const uint32_t m_startTime;
    QTimer m_timer;
    QElapsedTimer m_since;
    bool m_hadFocus = false;
    bool m_leftToUser = false;
    // Another program's window seen holding the focus at the last look with no sign of the
    // user's input there; 0 for none.
    uint32_t m_withoutSign = 0;
};

QSize outerSize(const QWidget* form)
{
    return form->isWindow() ? form->frameGeometry().size() : form->size();
}

// Horizontal and vertical lines in twips, drawn as the old run time drew them: the end point
// itself is left out.
void horizontalLine(QImage& image, double x1, double x2, double y, const QColor& colour)
{
    const int from = TwipsToPixels(x1);
    const int to = TwipsToPixels(x2) - 1;
    const int row = TwipsToPixels(y);
    if (row < 0 || row >= image.height())
        return;
    for (int x = std::max(0, from); x <= std::min(to, image.width() - 1); ++x)
        image.setPixelColor(x, row, colour);
}

void verticalLine(QImage& image, double x, double y1, double y2, const QColor& colour)
{
    const int column = TwipsToPixels(x);
    const int from = TwipsToPixels(y1);
    const int to = TwipsToPixels(y2) - 1;
    if (column < 0 || column >= image.width())
        return;
    for (int y = std::max(0, from); y <= std::min(to, image.height() - 1); ++y)
        image.setPixelColor(column, y, colour);
}

// Changing a window's flags hides it; a shown window is shown again, keeping its place.
void setWindowFlagKeepingShown(QWidget* window, Qt::WindowType flag, bool on)
{
    if (window->windowFlags().testFlag(flag) == on)
        return;
    const bool shown = window->isVisible();
    window->setWindowFlag(flag, on);
    if (shown)
        window->show();
}

// Moves a window with the mouse until the button is released, where the platform cannot move
// it for us.
class ManualDrag : public QObject {
public:
    explicit ManualDrag(QWidget* form)
        : QObject(form)
        , m_form(form)
        , m_offset(QCursor::pos() - form->frameGeometry().topLeft())
    {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (!m_form) {
            deleteLater();
            return false;
        }
        if (event->type() == QEvent::MouseMove) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            m_form->move(mouse->globalPosition().toPoint() - m_offset);
            return true;
        }
        if (event->type() == QEvent::MouseButtonRelease) {
            qApp->removeEventFilter(this);
            deleteLater();
        }
        return false;
    }

private:
    QPointer<QWidget> m_form;
    QPoint m_offset;
};

} // namespace

int GetFormBorderWidth(const QWidget* form)
{
    if (!form)
        return 0;
    const QSize outer = outerSize(form);
    return int(std::nearbyint(PixelsToTwips(outer.width() - form->width()) / 2.0));
}

int GetFormCaptionHeight(const QWidget* form)
{
    if (!form)
        return 0;
    const QSize outer = outerSize(form);
    const double border = PixelsToTwips(outer.width() - form->width()) / 2.0;
    return int(std::nearbyint(PixelsToTwips(outer.height() - form->height()) - border));
}

void SetFormRegion(QWidget* form, int captionHeight, int borderWidth)
{
    if (!form)
        return;
    const QWidget* window = form->window();
    if (window == form)
        setWindowFlagKeepingShown(form, Qt::FramelessWindowHint, true);

    // The region in window pixels of a window with a system frame of the given metrics; the
    // frame itself is gone, so the window's outer size is its client size plus that frame.
    const double tpp = TwipsPerPixel();
    const double outerWidth = PixelsToTwips(form->width()) + 2.0 * borderWidth;
    const double outerHeight = PixelsToTwips(form->height()) + captionHeight + borderWidth;
    const int left = int(std::nearbyint(borderWidth / tpp));
    const int top = int(std::nearbyint(captionHeight / tpp));
    int right = int(std::nearbyint((outerWidth - borderWidth) / tpp));
    int bottom = int(std::nearbyint((outerHeight - borderWidth) / tpp));

    if (form->objectName() == QLatin1String("PlayAudio")) {
        if (form->property("BorderStyle").toInt() == kSizableBorder)
            bottom += 2;
        if (form->property("LargeSize").toInt() == kSmallLayout)
            right -= 2;
    }
    const QRect region(0, 0, right - left, bottom - top);
    if (region.contains(form->rect()))
        form->clearMask();
    else
        form->setMask(region);
    form->update();
}

void DrawFormFrame(QWidget* form)
{
    if (!form)
        return;
    const bool sizable = form->property("BorderStyle").toInt() == kSizableBorder;
    const int caption = sizable ? SizeForm1CaptionHeight : SizeForm2CaptionHeight;
    const int border = sizable ? SizeForm1BorderWidth : SizeForm2BorderWidth;
    SetFormRegion(form, caption, border);

    // Outer width less both borders and outer height less caption and bottom border is the
    // client size, whichever metrics the window had.
    double o = 0;
    double right = PixelsToTwips(form->width());
    double bottom = PixelsToTwips(form->height());
    QImage image = PersistentImage::canvas(form, false);
    for (int k = 0; k < kFrameRings; ++k) {
        const int light = kLightStart - kLightStep * k;
        const int dark = kDarkStep * k;
        const QColor lightGrey(light, light, light);
        const QColor darkGrey(dark, dark, dark);
        horizontalLine(image, o, right + kFrameStep, o, lightGrey);
        verticalLine(image, o, o, bottom, lightGrey);
        horizontalLine(image, o, right + kFrameStep, bottom, darkGrey);
        verticalLine(image, right, o, bottom, darkGrey);
        o += kFrameStep;
        right -= kFrameStep;
        bottom -= kFrameStep;
    }
    PersistentImage::set(form, image);
}

void DragForm(QWidget* form)
{
    if (!form)
        return;
    QWidget* window = form->window();
    if (QWidget* grabber = QWidget::mouseGrabber())
        grabber->releaseMouse();
    QWindow* handle = window->windowHandle();
    if (handle && handle->startSystemMove())
        return;
    if (QApplication::mouseButtons() & Qt::LeftButton)
        new ManualDrag(window);
}

void CentreInWorkArea(QWidget* window)
{
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        window->move(screen->availableGeometry().center() - window->rect().center());
}

void SetTopMost(QWidget* window, bool onTop)
{
    if (!window)
        return;
    QWidget* top = window->window();
    // A window that has its native window keeps it: the stay-on-top state is a window-manager
    // state that changes in place. Setting the flag on the widget would destroy and recreate the
    // native window, and on a busy desktop the window manager's answer about the old one can then
    // come after a later resize or move: the alarm's ringing window was seen at the screen's
    // corner at its old height.
    if (QWindow* native = top->windowHandle(); native && top->testAttribute(Qt::WA_WState_Created)) {
        if (top->windowFlags().testFlag(Qt::WindowStaysOnTopHint) == onTop)
            return;
        Qt::WindowFlags flags = top->windowFlags();
        flags.setFlag(Qt::WindowStaysOnTopHint, onTop);
        top->overrideWindowFlags(flags);
        native->setFlags(flags);
        return;
    }
    setWindowFlagKeepingShown(top, Qt::WindowStaysOnTopHint, onTop);
}

void BringToFront(QWidget* window)
{
    if (!window)
        return;
    QWidget* top = window->window();
    // A box kept above the other windows would stand over the window the user wants in front.
    LowerWaitingBoxes(top);
    auto* watch = FrontWatch::of(top);
    if (!watch)
        watch = new FrontWatch(top);
    else if (const FrontWatch::Next next = watch->next(); next != FrontWatch::Next::Ask) {
        if (next == FrontWatch::Next::Watch)
            watch->start();
        return;
    }
    top->raise();
    top->activateWindow();
    if (platform::windowhints::bringToTop(top->windowHandle(), watch->startTime()))
        watch->start();
}

void EndFrontWatch(QWidget* window)
{
    if (window)
        delete FrontWatch::of(window->window());
}

bool IsCursorOutsideForm(const QWidget* form)
{
    if (!form)
        return true;
    const QPoint client = form->mapFromGlobal(QCursor::pos());
    const double x = PixelsToTwips(client.x());
    const double y = PixelsToTwips(client.y());
    const QSize outer = outerSize(form);
    return x < 0 || y < 0 || x > PixelsToTwips(outer.width()) || y > PixelsToTwips(outer.height());
}

void FollowPointerCrossing(QTimer* poll, bool entered, bool onScreen, const std::function<bool()>& look)
{
    if (look() && !entered && onScreen) {
        if (!poll->isActive())
            poll->start();
    } else {
        poll->stop();
    }
}

std::optional<bool> PointerCrossing(const QWidget* window, const QEvent* event)
{
    switch (event->type()) {
    case QEvent::Enter:
        return true;
    case QEvent::Leave:
        return false;
    case QEvent::MouseButtonRelease:
        return !IsCursorOutsideForm(window);
    default:
        return std::nullopt;
    }
}

int ListItemFromPoint(const QWidget* control, double x, double y)
{
    const auto* list = qobject_cast<const QListView*>(control);
    if (!list || !list->model())
        return -1;
    const int tpp = int(std::nearbyint(TwipsPerPixel()));
    if (tpp <= 0)
        return -1;
    const QPoint inControl(int(std::nearbyint(x)) / tpp, int(std::nearbyint(y)) / tpp);
    const QPoint p = list->viewport()->mapFrom(control, inControl);
    const QAbstractItemModel* model = list->model();
    const int count = model->rowCount(list->rootIndex());
    for (int i = 0; i < count; ++i) {
        const QRect r = list->visualRect(model->index(i, list->modelColumn(), list->rootIndex()));
        if (r.isEmpty())
            continue;
        // The item's rectangle with its right and bottom edges, as the list reports it.
        if (p.x() >= r.x() && p.x() <= r.x() + r.width() && p.y() >= r.y() && p.y() <= r.y() + r.height())
            return i;
    }
    return -1;
}

void TabToNextControl(int keyCode)
{
    int key = 0;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    switch (keyCode) {
    case kKeyUp:
    case kKeyLeft:
        key = Qt::Key_Backtab;
        modifiers = Qt::ShiftModifier;
        break;
    case kKeyDown:
    case kKeyRight:
        key = Qt::Key_Tab;
        break;
    default:
        return;
    }
    QWidget* target = QApplication::focusWidget();
    if (!target)
        target = QApplication::activeWindow();
    if (!target)
        return;
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(target, &press);
    if (QWidget* now = QApplication::focusWidget())
        target = now;
    QKeyEvent release(QEvent::KeyRelease, key, modifiers);
    QApplication::sendEvent(target, &release);
}

OleColor AdjustColor(OleColor color, int amount)
{
    if (color & platform::ui::kSystemColorFlag)
        color = platform::ui::FromQColor(platform::ui::ToQColor(color));
    // Split as the number it is: bits above the blue byte count into blue and are clamped away.
    const qint64 blue = qint64(color) / 65536;
    const qint64 green = (qint64(color) - blue * 65536) / 256;
    const qint64 red = qint64(color) - blue * 65536 - green * 256;
    const auto shade = [amount](qint64 channel) { return int(std::clamp<qint64>(channel + amount, 0, 255)); };
    return platform::ui::Rgb(shade(red), shade(green), shade(blue));
}

} // namespace CommonRoutines
