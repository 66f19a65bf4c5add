#include "BoxWait.h"

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QHash>
#include <QPointer>
#include <QWindow>

#include "CommonGeometry.h"
#include "services/OutsideCommands.h"

namespace {

const char* const kAnswersUnderBoxes = "orvalenAnswersUnderBoxes";
const char* const kWaitingBox = "orvalenWaitingBox";

int& outsideDepth()
{
    static int depth = 0;
    return depth;
}

// The windows that opened the pop-ups now known, by pop-up.
QHash<const QWidget*, QPointer<QWidget>>& openers()
{
    static QHash<const QWidget*, QPointer<QWidget>> known;
    return known;
}

// The window a box called while `window` is active speaks for: the opener of a pop-up, as the
// pop-up itself goes (hidden) once the box shows.
QWidget* speakingWindow(QWidget* window)
{
    const auto opener = openers().constFind(window);
    if (opener == openers().constEnd())
        return window;
    return *opener ? (*opener)->window() : nullptr;
}

bool isPopup(const QWidget* window)
{
    return window && openers().contains(window);
}

} // namespace

namespace CommonRoutines {

void SetBoxesSpeakFor(QWidget* popup, QWidget* opener)
{
    if (!popup)
        return;
    if (!openers().contains(popup))
        QObject::connect(popup, &QObject::destroyed, [popup] { openers().remove(popup); });
    openers().insert(popup, opener && opener->window() != popup ? opener->window() : nullptr);
}

void SetAnswersUnderBoxes(QWidget* window)
{
    if (window)
        window->setProperty(kAnswersUnderBoxes, true);
}

BoxesFromOutsideWindows::BoxesFromOutsideWindows()
{
    ++outsideDepth();
}

BoxesFromOutsideWindows::~BoxesFromOutsideWindows()
{
    --outsideDepth();
}

bool BoxesFromOutsideWindows::active()
{
    return outsideDepth() > 0;
}

QWidget* BoxOwner(QWidget* activeWindow)
{
    if (!activeWindow || BoxesFromOutsideWindows::active())
        return nullptr;
    // A box a pop-up's choice brings waits as a box of the whole program (WaitForBox): modal to
    // the opener, the box stood under it once the opener took the top back at its activation.
    if (isPopup(activeWindow->window()))
        return nullptr;
    QWidget* window = activeWindow->window();
    if (window->windowType() == Qt::Popup || window->property(kAnswersUnderBoxes).toBool())
        return nullptr;
    return window;
}

int WaitForBox(QDialog* box, QWidget* modalTo, QWidget* focusBack)
{
    const QPointer<QWidget> back(focusBack ? speakingWindow(focusBack->window()) : nullptr);
    if (modalTo) {
        box->setParent(modalTo->window(), box->windowFlags());
        box->setWindowModality(Qt::WindowModal);
    } else {
        box->setWindowModality(Qt::NonModal);
    }
    box->setProperty(kWaitingBox, true);

    // Whether the box held the focus when it ended: the X server tells its loss only after the
    // box is gone, so the last word before the end is the one that counts.
    bool heldFocus = false;
    const QMetaObject::Connection focusWatch = QObject::connect(qGuiApp, &QGuiApplication::focusWindowChanged, box,
        [box, &heldFocus](QWindow* now) { heldFocus = now && now == box->windowHandle(); });

    int result = 0;
    const QPointer<QDialog> guard(box);
    // A hotkey, a hand-over or a tray entry acts once the box is answered, not inside its wait.
    const OutsideCommands::Wait outsideCommandsWait;
    if (!modalTo && focusBack && isPopup(focusBack->window()) && !BoxesFromOutsideWindows::active()) {
        box->setWindowModality(Qt::ApplicationModal);
        result = box->exec();
    } else if (modalTo) {
        result = box->exec();
    } else {
        // A wait of its own: exec() would make the box modal to the whole program.
        QEventLoop loop;
        QObject::connect(box, &QDialog::finished, &loop, [&loop, &result](int code) {
            result = code;
            loop.quit();
        });
        QObject::connect(box, &QObject::destroyed, &loop, &QEventLoop::quit);
        box->show();
        box->activateWindow();
        if (box->isVisible())
            loop.exec(QEventLoop::DialogExec);
    }
    QObject::disconnect(focusWatch);
    if (guard) {
        guard->setProperty(kWaitingBox, false);
        // A box the program's end (or its own window's) left open goes with the wait.
        if (guard->isVisible())
            guard->hide();
    }
    if (heldFocus && back && back->isVisible() && !back->isMinimized()) {
        back->raise();
        back->activateWindow();
    }
    return result;
}

void CloseWaitingBoxes()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QDialog*>(widget);
        if (box && box->isVisible() && box->property(kWaitingBox).toBool())
            box->close();
    }
}

bool ShowWaitingBoxes()
{
    const auto restore = [](QWidget* window) {
        if (window->isMinimized())
            window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
        window->show();
        window->raise();
    };
    QWidget* last = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (!widget->property(kWaitingBox).toBool() || !widget->isVisible())
            continue;
        // The window manager minimises a box with the window it is modal to.
        if (QWidget* owner = widget->parentWidget() ? widget->parentWidget()->window() : nullptr)
            restore(owner);
        restore(widget);
        last = widget;
    }
    if (last)
        last->activateWindow();
    return last != nullptr;
}

void LowerWaitingBoxes(const QWidget* window)
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget != window && widget->isVisible() && widget->property(kWaitingBox).toBool()
            && widget->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
            SetTopMost(widget, false);
    }
}

} // namespace CommonRoutines
