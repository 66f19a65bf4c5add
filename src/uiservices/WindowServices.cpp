#include "WindowServices.h"

#include <QAction>
#include <QCursor>
#include <QEventLoop>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include "IconLocator.h"
#include "MsgBoxEnhanced.h"
#include "MsgDefs.h"
#include "StartupTables.h"
#include "platform/ui/KeyCodes.h"
#include "services/OutsideCommands.h"

namespace OrvalenModule {

namespace {

// The current-song notice until the audio player's notice window is installed: no window, only
// the notice's flag and its close timer. At each tick the notice stays while the pointer rests
// on the icon (when the icon's place is known); otherwise it stops the hover timers and goes.
class StandInSongNotice : public QObject {
public:
    StandInSongNotice()
    {
        m_timer3.setInterval(kSongPopupCloseMs);
        QObject::connect(&m_timer3, &QTimer::timeout, this, [this] { tick(); });
    }
    void popup(const QString& text)
    {
        m_text = text;
        m_loaded = true;
        // Starting a running timer begins its interval again: with 5000 ms, a second text after 3
        // s moves the next tick from 5 s to 8 s.
        m_timer3.start();
    }
    void unload()
    {
        if (!m_loaded)
            return;
        m_loaded = false;
        m_timer3.stop();
        // closeTimer() hands out the timer itself, so an interval changed through it must not
        // carry over to the next notice.
        m_timer3.setInterval(kSongPopupCloseMs);
        SongPopupVisible = false;
    }
    QTimer* closeTimer() { return m_loaded ? &m_timer3 : nullptr; }

private:
    void tick()
    {
        if (HoverWatchedByIconPlace()) {
            IconLocator::IsCursorOnTrayIcon();
            // Returning leaves the repeating timer running, so the pointer is tested again one
            // interval later.
            if (IconLocator::TrayIconRect.Contains(QCursor::pos()))
                return;
        }
        WindowHooks().stopHoverTimers();
        unload();
    }

    QTimer m_timer3;
    QString m_text;
    bool m_loaded = false;
};

StandInSongNotice& standIn()
{
    // Made at first use and never deleted, so its timer is not destroyed among the statics at
    // exit, when the application object may be gone.
    static StandInSongNotice* notice = new StandInSongNotice;
    return *notice;
}

WindowServiceHooks makeHooks()
{
    // The entries not assigned here keep the do-nothing defaults of the struct, so they can be
    // called without a test for an empty function.
    WindowServiceHooks h;
    h.songPopup = [](const QString& text) { standIn().popup(text); };
    h.unloadSongPopup = [] { standIn().unload(); };
    h.songCloseTimer = [] { return standIn().closeTimer(); };
    return h;
}

void triggerEntryIfEnabled(const QString& name)
{
    QPointer<QAction> entry = WindowHooks().trayEntry(name);
    if (entry && entry->isEnabled())
        entry->trigger();
}

} // namespace

WindowServiceHooks& WindowHooks()
{
    static WindowServiceHooks hooks = makeHooks();
    return hooks;
}

bool HoverWatchedByIconPlace()
{
    return !OsIsVistaOrWow64 && IconLocator::IconPlaceKnown();
}

void RestartTimer(QTimer* timer)
{
    if (!timer)
        return;
    timer->stop();
    timer->start();
}

void EnableTimer(QTimer* timer)
{
    // Starting an active timer would reset its countdown, hence the test.
    if (timer && !timer->isActive())
        timer->start();
}

void HandleFormKeyDown(QWidget* form, int keyCode, int shift, bool, bool hasFolderTree)
{
    WindowServiceHooks& hooks = WindowHooks();
    // The shift state is compared whole, not bit by bit, so Ctrl+Shift+F matches neither test; the
    // return also keeps Ctrl+F5 from refreshing.
    if (shift == kShiftCtrl) {
        if (keyCode == kKeyF)
            triggerEntryIfEnabled(QStringLiteral("mnuSearch"));
        return;
    }
    if (shift != kShiftNone)
        return;
    switch (keyCode) {
    case kKeyEscape:
        // The window's own close runs, so a window that refuses to close stays.
        if (form)
            form->close();
        break;
    case kKeyF1:
        triggerEntryIfEnabled(QStringLiteral("mnuShowHelp"));
        break;
    case kKeyF5:
        if (hasFolderTree) {
            // A null form, or one that does not implement FolderTreeHost, gives null here and the
            // key does nothing, whatever the flag says.
            if (auto* host = dynamic_cast<FolderTreeHost*>(form))
                host->RefreshFolderTree();
        }
        break;
    case kKeyF6:
        hooks.stepVolume(-1);
        break;
    case kKeyF7:
        hooks.stepVolume(1);
        break;
    case kKeyF8:
        hooks.toggleMute();
        break;
    default:
        break;
    }
}

void HandleFormKeyDown(QWidget* form, const QKeyEvent& event, bool unusedFlag, bool hasFolderTree)
{
    HandleFormKeyDown(form, platform::ui::VirtualKeyCode(event), platform::ui::ShiftState(event.modifiers()),
        unusedFlag, hasFolderTree);
}

int ShowFormMessage(QWidget* form, const QString& prompt, int buttons, const QString& title)
{
    MsgBoxEnhanced& box = MsgDefs::AppMessageBox();
    if (form && !form->isMinimized())
        box.setStartUpPosition(1);
    const int answer = box.MsgBox(prompt, buttons, title);
    // Reset only after the answer, or a later question without a usable form would still be placed
    // by position 1.
    box.setStartUpPosition(2);
    return answer;
}

void CloseSongPopup(const QString& text)
{
    WindowServiceHooks& hooks = WindowHooks();
    hooks.unloadVolumePopup();
    // The flag still tells of the previous notice here, so this must come before it is set; a
    // first notice gets its timer started by the songPopup hook.
    if (SongPopupVisible)
        RestartTimer(hooks.songCloseTimer());
    SongPopupVisible = true;
    hooks.songPopup(text);
}

void ClosePopups()
{
    WindowServiceHooks& hooks = WindowHooks();
    hooks.unloadSongPopup();
    hooks.stopHoverDelay();
}

void ShowBeforeLoading(QWidget* window)
{
    if (!window)
        return;
    window->show();
    QWindow* handle = window->windowHandle();
    if (!handle || handle->isExposed() || window->isMinimized())
        return;
    QEventLoop loop;
    // The loop ends once the exposure has been handled (painted), not as it arrives; a window
    // hidden meanwhile ends it too.
    struct ExposeWatch : QObject {
        explicit ExposeWatch(QEventLoop& l)
            : loop(l)
        {
        }
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            // The cast holds because the filter is installed on the window handle alone. A filter
            // runs before the window's own handling, so a direct quit would come before the paint;
            // the queued one is delivered afterwards.
            const bool shown = event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed();
            if (shown || event->type() == QEvent::Hide)
                QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
            return false;
        }
        QEventLoop& loop;
    } watch(loop);
    handle->installEventFilter(&watch);
    // Caps the wait if no exposure comes. With the loop as context, a timeout still pending when
    // this function returns is dropped with it.
    QTimer::singleShot(kShowFirstWaitMs, &loop, &QEventLoop::quit);
    // The window's load goes on after this: commands from outside wait for it.
    const OutsideCommands::Wait wait;
    // Clicks and keys stay queued until a later event loop takes them. The handle is not used
    // after this, as the window may be gone by then.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

} // namespace OrvalenModule
