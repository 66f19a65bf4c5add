#include "KeyPreview.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

namespace KeyPreview {

namespace {

// The key the preview is delivering itself: it passes every filter untouched. Set only for the
// length of that delivery, so no later event can be taken for it.
const QEvent* s_delivering = nullptr;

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
    const bool usedUp = handler(key);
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
