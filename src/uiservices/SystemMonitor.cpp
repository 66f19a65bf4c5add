/*
 * Connects the main window and the file system to the rest of the program through three
 * replaceable hooks: application activated, transport command, folder changed. An event filter on
 * the main window turns menu command events into transport actions, and an inotify watch on the
 * desktop folder turns subfolder changes into shell notices that end in the folder hook. It also
 * builds the menu entries whose ids HandleTaskbarMenuCommand maps back to actions. Start and stop
 * calls come in pairs, guarded by a window property and by ShellNotifyId.
 */
#include "SystemMonitor.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPointer>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QWidget>

#include <cerrno>
#include <sys/inotify.h>
#include <unistd.h>

#include "MsgBoxEnhanced.h"
#include "StartupTables.h"
#include "services/RegistryModule.h"
#include "services/Settings.h"

namespace {

constexpr char kSubclassProperty[] = "OldWndProc";

// A hook stays empty until its setter is called, so the callers test it first.
struct Hooks {
    std::function<void()> activated;
    std::function<void(OrvalenModule::TransportAction)> transport;
    std::function<void()> folderChanged;
};

Hooks& hooks()
{
    static Hooks h;
    return h;
}

// Passes window messages of the main window to the routines that want them and lets every
// message go on to the window itself.
class MainWindowFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The handler's result is dropped, so the event reaches the window even when a command has
        // run.
        if (event->type() == SystemMonitor::SystemCommandEvent::eventType())
            OrvalenModule::HandleTaskbarMenuCommand(
                static_cast<SystemMonitor::SystemCommandEvent*>(event)->commandId());
        return QObject::eventFilter(watched, event);
    }
};

// What UnsubclassMainWindow needs to undo the hooking. The window owns the filter, so both
// pointers turn null by themselves if the window is destroyed first.
struct Watch {
    QPointer<QWidget> window;
    QPointer<MainWindowFilter> filter;
    QMetaObject::Connection activation;
};

Watch& watch()
{
    static Watch w;
    return w;
}

// Folders made, removed or renamed directly in one folder, and nothing else: the notice asks
// for no more, and a watch on every change there (the home folder stands in when there is no
// desktop folder, and programs write files in it all the time) would wake the program at each
// file written.
class SubfolderWatch : public QObject {
public:
    SubfolderWatch(const QString& folder, QObject* parent)
        : QObject(parent)
    {
        // Non-blocking, because readNotices reads until nothing is left and would otherwise hang
        // on its last read.
        m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_fd < 0)
            return;
        const QByteArray path = QFile::encodeName(folder);
        if (inotify_add_watch(m_fd, path.constData(), IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ONLYDIR)
            < 0) {
            ::close(m_fd);
            // -1 marks the watch as failed for ok() and keeps the destructor from closing the
            // descriptor a second time.
            m_fd = -1;
            return;
        }
        m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, &SubfolderWatch::readNotices);
    }
    ~SubfolderWatch() override
    {
        // The notifier goes before its descriptor is closed. Left to QObject, which deletes
        // children after this body, it would still be watching a closed descriptor.
        delete m_notifier;
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool ok() const { return m_fd >= 0; }

private:
    // One batch of notices is one shell notice: a folder that appears and one that goes in the
    // same batch are a rename (the two halves of a move arrive together).
    void readNotices()
    {
        bool created = false;
        bool removed = false;
        // Room for 16 notices with names of the greatest length, aligned so that the bytes can be
        // read as inotify_event.
        alignas(inotify_event) char buffer[16 * (sizeof(inotify_event) + NAME_MAX + 1)];
        for (;;) {
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            if (n <= 0) {
                // A read cut short by a signal is tried again; any other failure, such as an empty
                // queue, ends the batch.
                if (n < 0 && errno == EINTR)
                    continue;
                break;
            }
            for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
                // Notices about plain files are passed over here, as the watch mask cannot leave
                // them out.
                if (e->mask & IN_ISDIR) {
                    created = created || (e->mask & (IN_CREATE | IN_MOVED_TO));
                    removed = removed || (e->mask & (IN_DELETE | IN_MOVED_FROM));
                }
                // Notices vary in length: the 16-byte header is followed by len bytes of padded
                // name, so a len of 16 moves on by 32 bytes.
                at += ssize_t(sizeof(inotify_event)) + e->len;
            }
        }
        // Making one folder and removing an unrelated one in the same batch also counts as a
        // rename. That changes nothing further on, since OnShellNotify treats the three notices
        // alike.
        if (created && removed)
            SystemMonitor::OnShellNotify(0, SystemMonitor::kShellNoticeFolderRenamed);
        else if (created)
            SystemMonitor::OnShellNotify(0, SystemMonitor::kShellNoticeFolderCreated);
        else if (removed)
            SystemMonitor::OnShellNotify(0, SystemMonitor::kShellNoticeFolderRemoved);
    }

    int m_fd = -1;
    QSocketNotifier* m_notifier = nullptr;
};

QPointer<SubfolderWatch>& shellNotice()
{
    static QPointer<SubfolderWatch> watch;
    return watch;
}

} // namespace

namespace SystemMonitor {

QEvent::Type SystemCommandEvent::eventType()
{
    // Static because registerEventType hands out a new number on each call, while sender and
    // filter must agree on one.
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

SystemCommandEvent::SystemCommandEvent(int commandId)
    : QEvent(eventType())
    , m_commandId(commandId)
{
}

bool IsSubclassed(QWidget* window)
{
    return window && window->property(kSubclassProperty).isValid();
}

// Hooks the window once. A second call without UnsubclassMainWindow in between shows the error box
// and returns false.
bool SubclassMainWindow(QWidget* window)
{
    if (!window)
        return false;
    if (!IsSubclassed(window)) {
        Watch& w = watch();
        w.window = window;
        w.filter = new MainWindowFilter(window);
        window->installEventFilter(w.filter);
        // The program becoming the active application is what the running copy acts on.
        w.activation
            = QObject::connect(qApp, &QGuiApplication::applicationStateChanged, w.filter, [](Qt::ApplicationState s) {
                  if (s == Qt::ApplicationActive && hooks().activated)
                      hooks().activated();
              });
        window->setProperty(kSubclassProperty, true);
        return true;
    }
    const QString handle = QString::number(window->winId(), 16).toUpper();
    MsgDefs::AppMessageBox().MsgBox(QStringLiteral("Unable to successfully subclass &H") + handle, 16, QString());
    return false;
}

bool UnsubclassMainWindow(QWidget* window)
{
    if (!IsSubclassed(window))
        return false;
    // An invalid QVariant removes the dynamic property, so IsSubclassed is false again and the
    // window can be hooked anew.
    window->setProperty(kSubclassProperty, QVariant());
    Watch& w = watch();
    if (w.window == window) {
        QObject::disconnect(w.activation);
        delete w.filter;
        w = Watch {};
    }
    return true;
}

bool StartShellNotify(QWidget* window)
{
    // A nonzero id means a watch was started and not yet stopped, so there is at most one at a
    // time.
    if (ShellNotifyId != 0)
        return false;
    QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (desktop.isEmpty() || !QDir(desktop).exists())
        desktop = QDir::homePath();
    // The window owns the watch, and destroying the window deletes it, but ShellNotifyId stays 1
    // until StopShellNotify runs. The QPointer is null by then, which makes the delete there
    // harmless.
    auto* watch = new SubfolderWatch(desktop, window);
    if (!watch->ok()) {
        delete watch;
        return false;
    }
    shellNotice() = watch;
    ShellNotifyId = 1;
    return true;
}

bool StopShellNotify()
{
    if (ShellNotifyId == 0)
        return false;
    delete shellNotice();
    ShellNotifyId = 0;
    return true;
}

void OnShellNotify(qint64, qint64 lParam)
{
    if (lParam == kShellNoticeFolderCreated || lParam == kShellNoticeFolderRemoved
        || lParam == kShellNoticeFolderRenamed)
        OrvalenModule::OnFolderChanged();
}

} // namespace SystemMonitor

namespace OrvalenModule {

void SetApplicationActivatedHook(std::function<void()> hook)
{
    hooks().activated = std::move(hook);
}

void SetTransportActionHook(std::function<void(TransportAction)> hook)
{
    hooks().transport = std::move(hook);
}

void SetFolderChangedHook(std::function<void()> hook)
{
    hooks().folderChanged = std::move(hook);
}

bool HandleTaskbarMenuCommand(int commandId)
{
    // Both players number their commands in the same order from their own first id, so the offset
    // is the TransportAction: first id plus 2 gives action 2 for either player. The result is true
    // for a known id even when no hook is set.
    int index = -1;
    if (commandId >= kAudioPlayerSystemMenuFirstId
        && commandId < kAudioPlayerSystemMenuFirstId + kSystemMenuCommandCount)
        index = commandId - kAudioPlayerSystemMenuFirstId;
    else if (commandId >= kCdPlayerSystemMenuFirstId
        && commandId < kCdPlayerSystemMenuFirstId + kSystemMenuCommandCount)
        index = commandId - kCdPlayerSystemMenuFirstId;
    if (index < 0)
        return false;
    if (hooks().transport)
        hooks().transport(static_cast<TransportAction>(index));
    return true;
}

void TrimSystemMenu(QMenu* menu)
{
    if (!menu)
        return;
    const QList<QAction*> entries = menu->actions();
    const int n = int(entries.size());
    if (n < 1)
        return;
    // Positions count from the end and index the list copied above, so one removal does not shift
    // the next. Of 7 entries, 5, 4, 1 and 0 go and 2, 3 and 6 stay; of 3 entries, 1 and 0 go and
    // the negative positions are skipped.
    for (int position : {n - 2, n - 3, n - 6, n - 7}) {
        if (position >= 0 && position < n)
            menu->removeAction(entries[position]);
    }
}

// Builds one menu text per command. The letter comes from loadedLetter if it gives one, otherwise
// from the settings, with the built-in letter passed along as the standard. FillHotkeyLetters must
// have run before, or that standard is empty. Command 0 uses hotkey 3, whose built-in letter is Y
// at index 2.
QStringList TransportMenuTexts(
    const TransportCommandNames& commands, const std::function<QString(int command)>& loadedLetter)
{
    // The hotkey (setting HotkeyNN) that runs each command: the hotkeys are numbered in another
    // order than the menu lists the commands (Next is 6, Rewind 7, Jump Forward 8, Jump Backward 9).
    static constexpr int kCommandHotkeys[kSystemMenuCommandCount] = {3, 4, 5, 7, 9, 8, 6};
    QStringList texts;
    for (int i = 0; i < kSystemMenuCommandCount; ++i) {
        // Reading the stored letter never grabs a key, so opening a player grabs none.
        QString letter = loadedLetter ? loadedLetter(i) : QString();
        if (letter.isEmpty()) {
            const int number = kCommandHotkeys[i];
            const QString standard = number - 1 < HotkeyLetters.size() ? HotkeyLetters.at(number - 1) : QString();
            letter = RegistryModule::GetRegistrySetting(
                QStringLiteral("Orvalen"), QStringLiteral("Settings"), Settings::HotkeyName(number), standard, false);
        }
        texts << QLatin1String(commands[i]) + QStringLiteral(" (Ctrl+Alt+") + letter.left(1) + QLatin1Char(')');
    }
    return texts;
}

void AddTransportCommands(QMenu* menu, int firstId, const QStringList& texts)
{
    if (!menu)
        return;
    // Trimming comes first because it may remove the very entry the new ones are to be placed
    // before. It runs on every call, so a second call on the same menu would take out further
    // entries.
    TrimSystemMenu(menu);
    const QList<QAction*> kept = menu->actions();
    QAction* first = kept.isEmpty() ? nullptr : kept.first();
    for (int i = 0; i < texts.size(); ++i) {
        auto* entry = new QAction(texts.at(i), menu);
        // The id is the first id plus the position in texts, so texts must keep the order of
        // TransportAction.
        entry->setData(firstId + i);
        entry->setObjectName(QStringLiteral("SystemCommand%1").arg(firstId + i));
        // Inserting each entry before the same old one keeps their order: A and B added to a menu
        // holding X give A, B, separator, X. With no entry left, first is null and they are
        // appended.
        menu->insertAction(first, entry);
    }
    menu->insertSeparator(first);
}

void OnFolderChanged()
{
    if (hooks().folderChanged)
        hooks().folderChanged();
}

} // namespace OrvalenModule
