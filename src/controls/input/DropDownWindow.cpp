#include "DropDownWindow.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>

#include "controls/lists/NewListBox.h"
#include "platform/ui/KeyCodes.h"
#include "uiservices/CommonGeometry.h"
#include "widgets/TwipsGeometry.h"

namespace {

constexpr int kKeyEnter = 13;
constexpr int kKeyEscape = 27;
constexpr int kCentred = -1;

} // namespace

DropDownWindow::DropDownWindow(bool& shown, int& index, int designHeight, const QString& listName, ListLook look)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint)
    , m_shown(shown)
    , m_index(index)
    , m_list(new NewListBox(this))
{
    m_list->setObjectName(listName);
    m_list->setMyParent(this);
    // The look first: the list fits its height to whole rows of it.
    m_list->setShow3D(look == ListLook::Sunken);
    controls::MoveTwips(this, 0, 0, kDesignWidth, designHeight);
    controls::MoveTwips(m_list, 0, 0, kDesignWidth, designHeight);
    m_timer1.setObjectName(QStringLiteral("Timer1"));
    m_timer1.setInterval(kActivePollMs);
    connect(&m_timer1, &QTimer::timeout, this, &DropDownWindow::checkActiveWindow);
    connect(m_list, &NewListBox::Click, this, &DropDownWindow::takeCurrentRow);
    // An open list must not outlive the program's windows at exit.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &DropDownWindow::Form_Deactivate);
}

DropDownWindow::~DropDownWindow()
{
    // Destroyed while open (never through Form_Deactivate): the control waiting for it must
    // still learn that it is gone.
    if (!m_unloaded) {
        m_unloaded = true;
        m_timer1.stop();
        m_shown = false;
        m_itsActivated = false;
        Q_EMIT Closed();
    }
}

void DropDownWindow::showAt(int x, int y, int width)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const double windowWidth = controls::WidthTwips(this);
    const double windowHeight = controls::HeightTwips(this);
    const double left = x == kCentred ? (platform::ui::PixelsToTwips(screen.width()) - windowWidth) / 2 : x;
    const double top = y == kCentred ? (platform::ui::PixelsToTwips(screen.height()) - windowHeight) / 2 : y;
    controls::MoveTwips(this, left, top, width, windowHeight);
    controls::MoveTwips(m_list, 0, 0, width, windowHeight);
    // Topmost before the window is first shown: changing the flag of a shown window would
    // hide and show it again.
    CommonRoutines::SetTopMost(this, true);
    show();
    activateWindow();
    m_list->setFocus(Qt::OtherFocusReason);
    m_itsActivated = true;
    m_shown = true;
}

void DropDownWindow::Form_Deactivate()
{
    if (m_unloaded)
        return;
    m_unloaded = true;
    m_timer1.stop();
    hide();
    CommonRoutines::SetTopMost(this, false);
    m_shown = false;
    m_itsActivated = false;
    deleteLater();
    Q_EMIT Closed();
}

void DropDownWindow::takeCurrentRow()
{
    if (m_unloaded)
        return;
    m_index = m_list->ListIndex();
    Form_Deactivate();
}

void DropDownWindow::checkActiveWindow()
{
    if (QApplication::activeWindow() != this)
        Form_Deactivate();
}

bool DropDownWindow::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::WindowActivate && !m_unloaded) {
        // The activation handler lets events run: it runs once Qt has delivered the activation,
        // which holds the program's windows as they were and would go on into one deleted there.
        QTimer::singleShot(0, this, [this] {
            if (m_unloaded)
                return;
            const QPointer<DropDownWindow> self(this);
            activated();
            // The window may have closed meanwhile.
            if (self && !m_unloaded)
                m_timer1.start();
        });
    }
    return handled;
}

// The list passes on the keys it has no use for, so the window sees Escape and Enter.
void DropDownWindow::keyReleaseEvent(QKeyEvent* event)
{
    switch (platform::ui::VirtualKeyCode(*event)) {
    case kKeyEscape:
        Form_Deactivate();
        break;
    case kKeyEnter:
        takeCurrentRow();
        break;
    default:
        QWidget::keyReleaseEvent(event);
        break;
    }
}

void DropDownWindow::paintEvent(QPaintEvent*)
{
    // Below the list's last whole row the window shows the list's own colour.
    QPainter(this).fillRect(rect(), platform::ui::ToQColor(m_list->ListColor()));
}
