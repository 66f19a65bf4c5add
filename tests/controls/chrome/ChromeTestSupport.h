#pragma once

// Helpers of the chrome tests: an event log that records what a control raises, and mouse events
// at fractional pixel positions (the controls work in twips, 15 to a pixel).

#include <QApplication>
#include <QMouseEvent>
#include <QStringList>
#include <QWheelEvent>
#include <QWidget>

namespace chrometest {

inline QString f(float v)
{
    return QString::number(double(v));
}

inline void sendMouse(QWidget* w, QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held,
    Qt::KeyboardModifiers modifiers = {})
{
    QMouseEvent event(type, at, w->mapToGlobal(at), button, held, modifiers);
    QApplication::sendEvent(w, &event);
}

inline void press(QWidget* w, QPointF at, Qt::MouseButton button = Qt::LeftButton)
{
    sendMouse(w, QEvent::MouseButtonPress, at, button, button);
}

inline void move(QWidget* w, QPointF at, Qt::MouseButtons held = Qt::LeftButton)
{
    sendMouse(w, QEvent::MouseMove, at, Qt::NoButton, held);
}

inline void release(QWidget* w, QPointF at, Qt::MouseButton button = Qt::LeftButton, Qt::MouseButtons still = {})
{
    sendMouse(w, QEvent::MouseButtonRelease, at, button, still);
}

inline void click(QWidget* w, QPointF at)
{
    press(w, at);
    release(w, at);
}

inline void wheel(QWidget* w, QPointF at, int delta)
{
    QWheelEvent event(
        at, w->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &event);
}

} // namespace chrometest
