#pragma once

// Drives a control with the pointer as a user would: the cursor is moved first (the controls
// read it for their hover and hold tests), then the event goes to the child under the point.

#include <QCursor>
#include <QMetaObject>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>

#include "platform/ui/Units.h"

namespace testsupport {

inline QPoint pixelsOf(double xTwips, double yTwips)
{
    return QPoint(platform::ui::TwipsToPixels(xTwips), platform::ui::TwipsToPixels(yTwips));
}

// The widget that would receive a press at `local` (pixels in `control`), and the point in it.
inline std::pair<QWidget*, QPoint> targetAt(QWidget* control, QPoint local)
{
    QWidget* child = control->childAt(local);
    QWidget* target = child ? child : control;
    return {target, target->mapFrom(control, local)};
}

inline void moveCursorTo(QWidget* control, QPoint local)
{
    QCursor::setPos(control->mapToGlobal(local));
}

inline QWidget* pressAt(QWidget* control, QPoint local)
{
    moveCursorTo(control, local);
    auto [target, at] = targetAt(control, local);
    QTest::mousePress(target, Qt::LeftButton, {}, at);
    return target;
}

// Moves with the left button held (a drag) or with no button (hover) over `grabber`, the widget
// that took the press, as the pointer stays grabbed by it.
inline void moveTo(QWidget* control, QPoint local, QWidget* grabber = nullptr, bool held = true)
{
    moveCursorTo(control, local);
    QWidget* target = grabber ? grabber : targetAt(control, local).first;
    const QPoint at = target->mapFrom(control, local);
    QMouseEvent move(QEvent::MouseMove, at, target->mapToGlobal(at), Qt::NoButton, held ? Qt::LeftButton : Qt::NoButton,
        Qt::NoModifier);
    QApplication::sendEvent(target, &move);
}

inline void releaseAt(QWidget* control, QPoint local, QWidget* grabber)
{
    moveCursorTo(control, local);
    QTest::mouseRelease(grabber, Qt::LeftButton, {}, grabber->mapFrom(control, local));
}

// One wheel notch (delta 120 away from the user, -120 towards) over `widget`.
inline void wheel(QWidget* widget, int delta)
{
    const QPoint at(2, 2);
    QWheelEvent event(at, widget->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
        Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &event);
}

// One tick of a control's timer, without waiting for it.
inline void tick(QTimer* timer)
{
    QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection);
}

} // namespace testsupport
