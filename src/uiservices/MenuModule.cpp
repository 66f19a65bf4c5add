#include "MenuModule.h"

#include <QGuiApplication>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace MenuModule {

namespace {

const char* const kProcName = "VBTMenuProc";

// The pop-up's window procedure: it remembers the window's own flags so that unsubclassing
// puts them back, and watches which window of the program is active.
class PopupWindowProc : public QObject {
public:
    PopupWindowProc(QWidget* popup, std::function<void()> deactivate)
        : QObject(popup)
        , m_popup(popup)
        , m_deactivate(std::move(deactivate))
        , m_savedShowWithoutActivating(popup->testAttribute(Qt::WA_ShowWithoutActivating))
        , m_savedNoFocus(popup->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus))
        , m_previous(QGuiApplication::focusWindow())
    {
        setObjectName(QLatin1String(kProcName));
        popup->setAttribute(Qt::WA_ShowWithoutActivating, true);
        setNoFocus(true);
        m_connection = QObject::connect(
            qGuiApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* now) { focusWindowChanged(now); });
    }

    void restore()
    {
        QObject::disconnect(m_connection);
        if (!m_popup)
            return;
        m_popup->setAttribute(Qt::WA_ShowWithoutActivating, m_savedShowWithoutActivating);
        setNoFocus(m_savedNoFocus);
    }

private:
    void setNoFocus(bool on)
    {
        if (m_popup->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus) == on)
            return;
        const bool shown = m_popup->isVisible();
        m_popup->setWindowFlag(Qt::WindowDoesNotAcceptFocus, on);
        if (shown)
            m_popup->show();
    }

    // Another window became active, or the program lost activation: the pop-up closes. Its
    // handler unloads it, which unsubclasses it (and deletes this object) before it returns.
    void focusWindowChanged(QWindow* now)
    {
        if (!m_popup)
            return;
        if (now && now == m_popup->windowHandle()) {
            // A platform that activated the pop-up anyway: the window that was active gets the
            // activation back, and that change does not close the pop-up.
            if (m_previous && m_previous != now && m_previous->isVisible()) {
                m_restoring = true;
                m_previous->requestActivate();
            }
            return;
        }
        if (m_restoring && now == m_previous) {
            m_restoring = false;
            return;
        }
        m_restoring = false;
        m_previous = now;
        if (!m_popup->isVisible())
            return;
        if (m_deactivate) {
            const auto deactivate = m_deactivate; // may outlive this object
            deactivate();
        }
    }

    QPointer<QWidget> m_popup;
    std::function<void()> m_deactivate;
    bool m_savedShowWithoutActivating;
    bool m_savedNoFocus;
    QPointer<QWindow> m_previous;
    bool m_restoring = false;
    QMetaObject::Connection m_connection;
};

PopupWindowProc* procOf(const QWidget* popup)
{
    return popup ? popup->findChild<PopupWindowProc*>(QLatin1String(kProcName), Qt::FindDirectChildrenOnly) : nullptr;
}

} // namespace

void SubclassPopupForm(QWidget* popup, std::function<void()> deactivate)
{
    if (!popup)
        return;
    UnsubclassPopupForm(popup);
    new PopupWindowProc(popup, std::move(deactivate));
}

void UnsubclassPopupForm(QWidget* popup)
{
    PopupWindowProc* proc = procOf(popup);
    if (!proc)
        return;
    proc->restore();
    proc->setParent(nullptr);
    proc->deleteLater();
}

bool IsPopupSubclassed(const QWidget* popup)
{
    return procOf(popup) != nullptr;
}

} // namespace MenuModule
