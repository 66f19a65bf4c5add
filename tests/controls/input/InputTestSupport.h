#pragma once

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "Slowdown.h"

// An active window holding the box under test and a line edit to move the focus to, on the
// offscreen platform.
namespace inputtest {

using testsupport::slowdown;

inline bool waitFor(const std::function<bool()>& condition, int timeoutMs = 2000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs * slowdown())
            return false;
        QTest::qWait(10);
    }
    return true;
}

template <typename Box>
struct Host {
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    Box* box = new Box(window.get());
    QLineEdit* other = new QLineEdit(window.get());

    Host()
    {
        window->resize(300, 120);
        box->setGeometry(10, 10, 120, 19);
        other->setGeometry(10, 60, 120, 22);
        window->show();
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        other->setFocus(Qt::TabFocusReason);
    }
    void enter() { box->setFocus(Qt::TabFocusReason); }
    void leave() { other->setFocus(Qt::TabFocusReason); }
};

inline void setClipboard(const QString& text)
{
    QGuiApplication::clipboard()->setText(text);
}

inline QString clipboard()
{
    return QGuiApplication::clipboard()->text();
}

} // namespace inputtest

namespace inputtest {

// Counts the key presses of one key that reach a widget (the window behind a box).
struct KeyArrivals : QObject {
    Qt::Key key;
    int count = 0;
    KeyArrivals(QWidget* target, Qt::Key k)
        : key(k)
    {
        target->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == key)
            ++count;
        return false;
    }
};

} // namespace inputtest
