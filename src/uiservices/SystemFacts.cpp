/*
 * Answers the system version questions with constants, pauses without freezing the windows, and
 * keeps the whole program in or out of the task list. One flag holds the task list state:
 * HideFromTaskList applies it to the existing windows, and an application-wide event filter
 * applies it to windows as they are shown.
 */
#include "SystemFacts.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <chrono>
#include <thread>

#include "platform/windowhints/SkipTaskbar.h"
#include "services/OutsideCommands.h"

namespace CommonRoutines {

namespace {

bool taskListHidden = false;

bool isTaskListWindow(const QWidget* w)
{
    if (!w->isWindow())
        return false;
    const Qt::WindowType type = w->windowType();
    return type != Qt::Popup && type != Qt::ToolTip && type != Qt::SplashScreen && type != Qt::Desktop;
}

void applyTo(QWidget* w)
{
    // A widget that has not been shown may have no native window yet; it is skipped here and
    // handled at its Show event.
    if (isTaskListWindow(w) && w->windowHandle())
        platform::windowhints::setSkipTaskbar(w->windowHandle(), taskListHidden);
}

// Windows shown after the switch follow it too: the state is the application's, not a window's.
class TaskListFilter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType())
            applyTo(static_cast<QWidget*>(watched));
        return false;
    }
};

} // namespace

bool IsWindowsNT()
{
    OsIsXPOrLater = true;
    return true;
}

bool IsWindows2000OrLater()
{
    return true;
}

bool IsWindowsVistaOrLater()
{
    return false;
}

bool IsWow64()
{
    return false;
}

void WaitSeconds(short seconds)
{
    if (seconds <= 0)
        return;
    // Without an application object there is no event loop to run, so the thread simply sleeps.
    if (!QCoreApplication::instance()) {
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        return;
    }
    // Commands from outside wait for the end of the pause, as they do for a box.
    const OutsideCommands::Wait wait;
    QEventLoop loop;
    QTimer::singleShot(std::chrono::seconds(seconds), &loop, &QEventLoop::quit);
    loop.exec();
}

void HideFromTaskList(bool hide)
{
    // Stored before the check, so the flag is kept even without a QApplication; the filter is
    // installed by the first call made with one.
    taskListHidden = hide;
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    // The application owns the filter. The QPointer turns null when it is destroyed, so a later
    // application gets a new filter instead of a dangling pointer.
    static QPointer<TaskListFilter> filter;
    if (!filter) {
        filter = new TaskListFilter(qApp);
        qApp->installEventFilter(filter);
    }
    for (QWidget* w : QApplication::topLevelWidgets())
        applyTo(w);
}

bool HiddenFromTaskList()
{
    return taskListHidden;
}

} // namespace CommonRoutines
