#pragma once

// Input helpers shared by the grid tests.

#include <QApplication>
#include <QMouseEvent>
#include <QStringList>
#include <QTest>
#include <QWidget>

namespace testsupport {

// A double click as the platform delivers it: press, release, then the second press arrives
// as a double-click event, then its release.
inline void doubleClick(QWidget* widget, QPoint at)
{
    QTest::mouseClick(widget, Qt::LeftButton, {}, at);
    const QPointF global = widget->mapToGlobal(QPointF(at));
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(at), global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &dbl);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

// Recorded key events without those of the modifier keys themselves (Shift 16, Ctrl 17, Alt 18).
inline QStringList withoutModifierKeys(const QStringList& events)
{
    QStringList kept;
    for (const QString& e : events) {
        if (!e.contains(QLatin1String("(16,")) && !e.contains(QLatin1String("(17,"))
            && !e.contains(QLatin1String("(18,")))
            kept << e;
    }
    return kept;
}

} // namespace testsupport
