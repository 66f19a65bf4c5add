#include "BoxWait.h"

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QHash>
#include <QPointer>
#include <QWindow>

#include <memory>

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

// The boxes waiting for an answer, oldest first: the next one takes the focus when one is
// answered, and all come back to the front when a window that stood over them gives up the top.
QList<QPointer<QDialog>>& waiting()
{
    static QList<QPointer<QDialog>> boxes;
    return boxes;
}

// The open boxes by the request that opened them.
QHash<QString, QPointer<QDialog>>& keyed()
{
    static QHash<QString, QPointer<QDialog>> boxes;
    return boxes;
}

void startWaiting(QDialog* box)
{
    box->setProperty(kWaitingBox, true);
    waiting().removeAll(nullptr);
    waiting().append(box);
}

// Drops `box` (null: the boxes gone) from the lists.
void forget(const QDialog* box)
{
    waiting().removeAll(nullptr);
    if (box)
        waiting().removeAll(box);
    for (auto it = keyed().begin(); it != keyed().end();) {
        if (!*it || *it == box)
            it = keyed().erase(it);
        else
            ++it;
    }
}

void endWaiting(QDialog* box)
{
    box->setProperty(kWaitingBox, false);
    forget(box);
}

// The latest box still waiting for its answer and shown; null when none.
QDialog* latestWaitingBox()
{
    for (qsizetype i = waiting().size() - 1; i >= 0; --i) {
        QDialog* box = waiting().at(i);
        if (box && box->isVisible())
            return box;
    }
    return nullptr;
}

void toFront(QWidget* window)
{
    window->raise();
    window->activateWindow();
}

// Where the focus goes once a box that held it was answered: back to the window active at its
// call when that still shows, otherwise to the next box still open, so that Return reaches a
// window and not nothing.
void focusAfterAnswer(QWidget* back, bool heldFocus)
{
    if (!heldFocus)
        return;
    if (back && back->isVisible() && !back->isMinimized() && back->windowType() != Qt::Popup) {
        toFront(back);
        return;
    }
    if (QDialog* next = latestWaitingBox())
        toFront(next);
}

// While a box modal to a window waits, that window activated (the pop-up that brought the box
// hands the activation back to its opener as it goes) gives the box the top and the focus back:
// the window manager raises the activated window over the box, out of the user's reach.
class BoxOverItsWindow : public QObject {
public:
    BoxOverItsWindow(QDialog* box, QWidget* window)
        : QObject(box)
        , m_box(box)
        , m_window(window)
    {
        window->installEventFilter(this);
    }
    ~BoxOverItsWindow() override
    {
        if (m_window)
            m_window->removeEventFilter(this);
    }
    BoxOverItsWindow(const BoxOverItsWindow&) = delete;
    BoxOverItsWindow& operator=(const BoxOverItsWindow&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_window && event->type() == QEvent::WindowActivate && m_box->isVisible())
            QMetaObject::invokeMethod(
                m_box,
                [box = m_box] {
                    if (box->isVisible())
                        toFront(box);
                },
                Qt::QueuedConnection);
        return false;
    }

private:
    QDialog* m_box;
    QPointer<QWidget> m_window;
};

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
    // A box a pop-up's choice brings is modal to the window that opened the pop-up, never to the
    // whole program: the ringing alarm must answer under it.
    QWidget* window = speakingWindow(activeWindow->window());
    if (!window)
        return nullptr;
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
    startWaiting(box);

    // Whether the box held the focus when it ended: the X server tells its loss only after the
    // box is gone, so the last word before the end is the one that counts.
    bool heldFocus = false;
    const QMetaObject::Connection focusWatch = QObject::connect(qGuiApp, &QGuiApplication::focusWindowChanged, box,
        [box, &heldFocus](QWindow* now) { heldFocus = now && now == box->windowHandle(); });

    int result = 0;
    const QPointer<QDialog> guard(box);
    // A hotkey, a hand-over or a tray entry acts once the box is answered, not inside its wait.
    const OutsideCommands::Wait outsideCommandsWait;
    if (modalTo) {
        // The box's child: it goes with a box its window's end deleted during the wait.
        const QPointer<BoxOverItsWindow> overItsWindow = new BoxOverItsWindow(box, modalTo->window());
        result = box->exec();
        delete overItsWindow.data();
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
        endWaiting(guard);
        // A box the program's end (or its own window's) left open goes with the wait.
        if (guard->isVisible())
            guard->hide();
    }
    forget(nullptr);
    focusAfterAnswer(back, heldFocus);
    return result;
}

bool RaiseBox(const QString& key)
{
    QDialog* box = key.isEmpty() ? nullptr : keyed().value(key);
    if (!box || !box->isVisible())
        return false;
    toFront(box);
    return true;
}

bool OpenBox(QDialog* box, QWidget* focusBack, const QString& key, std::function<void(int)> answered)
{
    if (RaiseBox(key)) {
        delete box;
        return false;
    }
    const QPointer<QWidget> back(focusBack ? speakingWindow(focusBack->window()) : nullptr);
    box->setWindowModality(Qt::NonModal);
    startWaiting(box);
    if (!key.isEmpty())
        keyed().insert(key, box);

    // Whether the box held the focus when it ended, as in WaitForBox; the box's own connection,
    // so the watch goes with it.
    auto heldFocus = std::make_shared<bool>(false);
    QObject::connect(qGuiApp, &QGuiApplication::focusWindowChanged, box,
        [box, heldFocus](QWindow* now) { *heldFocus = now && now == box->windowHandle(); });
    QObject::connect(
        box, &QDialog::finished, box, [box, back, heldFocus, answered = std::move(answered)](int code) mutable {
            // Once only: a box ended twice (its button, then the program's end) answers once.
            if (!box->property(kWaitingBox).toBool())
                return;
            endWaiting(box);
            box->deleteLater();
            focusAfterAnswer(back, *heldFocus);
            const std::function<void(int)> call = std::move(answered);
            if (call)
                call(code);
        });
    QObject::connect(box, &QObject::destroyed, [] { forget(nullptr); });
    box->show();
    toFront(box);
    return true;
}

void CloseWaitingBoxes()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QDialog*>(widget);
        if (box && box->isVisible() && box->property(kWaitingBox).toBool())
            box->close();
    }
}

bool BringWaitingBoxesForward(BoxesForward how)
{
    const auto restore = [](QWidget* window) {
        if (window->isMinimized())
            window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
        window->show();
        window->raise();
    };
    waiting().removeAll(nullptr);
    const QList<QPointer<QDialog>> boxes = waiting();
    for (const QPointer<QDialog>& box : boxes) {
        if (!box || !box->isVisible())
            continue;
        if (how == BoxesForward::Alone) {
            box->raise();
            continue;
        }
        // The window manager minimises a box with the window it is modal to.
        if (QWidget* owner = box->parentWidget() ? box->parentWidget()->window() : nullptr)
            restore(owner);
        restore(box);
    }
    QDialog* latest = latestWaitingBox();
    if (latest)
        toFront(latest);
    return latest != nullptr;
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
