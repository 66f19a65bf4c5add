#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QTimer>

class QEvent;
class QSystemTrayIcon;

// The pointer over the tray icon, taken from the icon's own embedded window: the window gets
// the pointer's enter, move and leave like any other, so nothing runs while the pointer is
// elsewhere. Only from a hover until the pointer leaves is the cursor also checked against the
// icon's place, because a tray host may take the pointer away (a grab, the host's window
// unmapped) without the icon ever hearing of a leave.
//
// A host that does not embed the icon (a status-notifier host) tells nothing of hover; the
// icon then simply never reports one.
class TrayHover : public QObject {
    Q_OBJECT
public:
    explicit TrayHover(QSystemTrayIcon* icon, QObject* parent = nullptr);
    ~TrayHover() override;

    bool isInside() const { return m_inside; }
    // The icon was hidden: a hover in progress ends here.
    void end();

    // How often the cursor is checked while it is over the icon.
    static constexpr int kLeaveCheckMs = 200;

Q_SIGNALS:
    void entered();
    // Every new pointer position over the icon, the first one included.
    void moved();
    void left();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool isIconWindow(QObject* watched) const;
    void pointerAt(const QPoint& globalPos);
    void checkStillInside();

    QPointer<QSystemTrayIcon> m_icon;
    QTimer m_leaveCheck;
    QPoint m_lastPos {-1, -1};
    bool m_inside = false;
};
