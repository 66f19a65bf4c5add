#pragma once

#include <QObject>

#include <memory>

namespace platform {

// Tells when an XEmbed tray host comes and goes: the owner of the manager selection
// _NET_SYSTEM_TRAY_S<screen> of the default X screen. It listens to the X server on a connection
// of its own, so nothing polls: a new host announces itself with a MANAGER client message on the
// root window, and a host that ends destroys the window that owns the selection.
//
// At the usual order at login the program starts before the panel, and a panel can restart at
// any time; an icon that was docked only once would be lost either way.
//
// Where there is no X display (another platform, or the X server is unreachable) it watches
// nothing and never signals.
class TrayHostWatch : public QObject {
    Q_OBJECT
public:
    explicit TrayHostWatch(QObject* parent = nullptr);
    ~TrayHostWatch() override;

    bool isWatching() const;
    // Whether a host owns the selection now, as far as the notices that arrived tell.
    bool hostPresent() const;

Q_SIGNALS:
    // A host took the selection: the first one, or a new one in place of another.
    void hostArrived();
    // The host ended and no other took its place.
    void hostGone();

private:
    void readEvents();
    bool followOwner();

    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace platform
