#include "KeyPreview.h"

#include <QCoreApplication>
#include <QHash>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

namespace KeyPreview {

namespace {

// The key the preview is delivering itself: it passes every filter untouched. Set only for the
// length of that delivery, so no later event can be taken for it.
const QEvent* s_delivering = nullptr;

// A key's identity from its press to its release: the key's place on the keyboard, as the
// character it gives can change with Shift in between; the key code where no place is known.
int keyIdentity(const QKeyEvent& key)
{
    return key.nativeScanCode() != 0 ? int(key.nativeScanCode()) : -key.key();
}

// The window each key was last pressed in, whichever window it was: a drop-down list or a message
// box gets its keys without any preview of ours.
QHash<int, QPointer<QWidget>>& pressedIn()
{
    static QHash<int, QPointer<QWidget>> windows;
    return windows;
}

// Notes every key press of the program, before any window or control sees it.
class PressWatch : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress && watched->isWidgetType())
            pressedIn().insert(keyIdentity(static_cast<QKeyEvent&>(*event)), static_cast<QWidget*>(watched)->window());
        return false;
    }
};

void watchPresses()
{
    QCoreApplication* app = QCoreApplication::instance();
    app->installEventFilter(new PressWatch(app));
}

} // namespace

// From the application's start, so that the first key of its life is known too.
Q_COREAPP_STARTUP_FUNCTION(watchPresses)

namespace {

// Whether a release reaching `window` belongs to a press there; forgets the press either way.
bool pressedHere(QWidget* window, const QKeyEvent& release)
{
    const QPointer<QWidget> pressed = pressedIn().take(keyIdentity(release));
    return pressed == window;
}

} // namespace

bool Preview(QWidget* window, QObject* watched, QEvent* event, const std::function<bool(QKeyEvent& key)>& handler)
{
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
        return false;
    if (event == s_delivering || !watched->isWidgetType())
        return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (widget->window() != window)
        return false;
    auto& key = static_cast<QKeyEvent&>(*event);
    QPointer<QWidget> target(widget);
    // A release whose press went elsewhere (to an open drop-down list or a message box that
    // closed on it, to the window that had the focus before) is no key of this window's: Esc
    // that closed a list must not close the window under it as well.
    const bool own = key.type() == QEvent::KeyPress || pressedHere(window, key);
    const bool usedUp = own && handler(key);
    // The handler may have closed the window, or the control with it.
    if (!usedUp && target) {
        const QEvent* outer = s_delivering;
        s_delivering = event;
        // As the event loop delivers it: a key sent anew would lose its "from the user" mark and
        // reach the shortcuts a second time.
        QCoreApplication::instance()->notify(target, event);
        s_delivering = outer;
    }
    // Taken: the key travels no further than the delivery above did.
    event->accept();
    return true;
}

} // namespace KeyPreview
