#include "SystemMonitor.h"

#include <QApplication>
#include <QDir>
#include <QFileSystemWatcher>
#include <QMenu>
#include <QPointer>
#include <QSet>
#include <QStandardPaths>
#include <QWidget>

#include "MsgBoxEnhanced.h"

namespace {

constexpr char kSubclassProperty[] = "OldWndProc";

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
        if (event->type() == SystemMonitor::SystemCommandEvent::eventType())
            OrvalenModule::HandleTaskbarMenuCommand(static_cast<SystemMonitor::SystemCommandEvent*>(event)->commandId());
        return QObject::eventFilter(watched, event);
    }
};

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

struct ShellNotice {
    QPointer<QFileSystemWatcher> watcher;
    QString folder;
    QSet<QString> subfolders;
};

ShellNotice& shellNotice()
{
    static ShellNotice n;
    return n;
}

QSet<QString> subfoldersOf(const QString& folder)
{
    const QStringList names = QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    return QSet<QString>(names.begin(), names.end());
}

} // namespace

namespace SystemMonitor {

QEvent::Type SystemCommandEvent::eventType()
{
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
        w.activation = QObject::connect(qApp, &QGuiApplication::applicationStateChanged, w.filter,
                                        [](Qt::ApplicationState s) {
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
    window->setProperty(kSubclassProperty, QVariant());
    Watch& w = watch();
    if (w.window == window) {
        QObject::disconnect(w.activation);
        delete w.filter;
        w = Watch{};
    }
    return true;
}

bool StartShellNotify(QWidget* window)
{
    if (ShellNotifyId != 0)
        return false;
    QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (desktop.isEmpty() || !QDir(desktop).exists())
        desktop = QDir::homePath();
    ShellNotice& n = shellNotice();
    n.watcher = new QFileSystemWatcher(window);
    if (!n.watcher->addPath(desktop)) {
        delete n.watcher;
        return false;
    }
    n.folder = desktop;
    n.subfolders = subfoldersOf(desktop);
    QObject::connect(n.watcher, &QFileSystemWatcher::directoryChanged, n.watcher, [](const QString&) {
        ShellNotice& s = shellNotice();
        const QSet<QString> now = subfoldersOf(s.folder);
        const bool created = !(now - s.subfolders).isEmpty();
        const bool removed = !(s.subfolders - now).isEmpty();
        s.subfolders = now;
        if (created && removed)
            OnShellNotify(0, kShellNoticeFolderRenamed);
        else if (created)
            OnShellNotify(0, kShellNoticeFolderCreated);
        else if (removed)
            OnShellNotify(0, kShellNoticeFolderRemoved);
    });
    ShellNotifyId = 1;
    return true;
}

bool StopShellNotify()
{
    if (ShellNotifyId == 0)
        return false;
    delete shellNotice().watcher;
    shellNotice() = ShellNotice{};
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
    int index = -1;
    if (commandId >= kAudioPlayerSystemMenuFirstId && commandId < kAudioPlayerSystemMenuFirstId + kSystemMenuCommandCount)
        index = commandId - kAudioPlayerSystemMenuFirstId;
    else if (commandId >= kCdPlayerSystemMenuFirstId && commandId < kCdPlayerSystemMenuFirstId + kSystemMenuCommandCount)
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
    for (int position : {n - 2, n - 3, n - 6, n - 7}) {
        if (position >= 0 && position < n)
            menu->removeAction(entries[position]);
    }
}

void OnFolderChanged()
{
    if (hooks().folderChanged)
        hooks().folderChanged();
}

} // namespace OrvalenModule
