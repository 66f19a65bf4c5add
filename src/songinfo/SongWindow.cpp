#include "SongWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>

#include "SongPlayer.h"
#include "controls/chrome/TranslucentForm.h"
#include "controls/input/NewTextbox.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/Units.h"
#include "services/CommonRoutines.h"
#include "uiservices/CommonGeometry.h"
#include "uiservices/WindowServices.h"
#include "widgets/KeyPreview.h"
#include "widgets/TwipsGeometry.h"

namespace {

constexpr int kLabelTextDrop = 30; // a label's text sits level with the text in the box beside it
constexpr quint8 kOpaque = 255;
constexpr int kDeactivationSettleMs = 150;

} // namespace

SongWindow::SongWindow(const char* name, const QString& title, bool translucentWhenMinimised)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint)
    , m_translucentWhenMinimised(translucentWhenMinimised)
{
    setObjectName(QLatin1String(name));
    setWindowTitle(title);
    for (size_t i = 0; i < m_lines.size(); ++i) {
        auto* line = new QFrame(this);
        line->setObjectName(QStringLiteral("Line%1").arg(i + 1));
        line->setFrameShape(QFrame::NoFrame);
        line->setAutoFillBackground(true);
        line->setStyleSheet(QStringLiteral("background: black"));
        line->hide();
        m_lines[i] = line;
    }
    m_timer7 = new QTimer(this);
    m_timer7->setInterval(kTimerMs);
    connect(m_timer7, &QTimer::timeout, this, &SongWindow::Timer7_Timer);
    setMinimumSize(1, 1);
}

SongWindow::~SongWindow() = default;

void SongWindow::beginLoad()
{
    move(x(), platform::ui::TwipsToPixels(double(kOutOfSightTop)));
    OrvalenModule::ClosePopups();
}

void SongWindow::endLoad()
{
    m_translucent = std::make_unique<TranslucentForm>();
    m_translucent->setHWnd(this);
    m_timer7->start();
    // The controls are all made by now: the window sees every key release first.
    if (!m_keysWatched) {
        m_keysWatched = true;
        installEventFilter(this);
        for (QWidget* child : findChildren<QWidget*>())
            child->installEventFilter(this);
    }
}

void SongWindow::Timer7_Timer()
{
    const SongPlayer& player = SongPlayer::current();
    const bool translucent = player.transparentNow() && (m_translucentWhenMinimised || !player.minimised());
    if (m_translucent)
        m_translucent->setAlpha(translucent ? quint8(CommonRoutines::TranslucentAlpha) : kOpaque);
    if (!player.hoverTimerRunning())
        m_timer7->stop();
}

void SongWindow::releaseOverPlayer(bool strictlyTaller)
{
    m_timer7->stop();
    CommonRoutines::SetTopMost(this, false);
    m_translucent.reset();
    SongPlayer& player = SongPlayer::current();
    const qint64 height = player.window() ? player.height() : 0;
    if (player.window() && !player.minimised()
        && (strictlyTaller ? height > kLargePlayerHeight : height >= kLargePlayerHeight))
        player.showMiddle();
    hide();
    if (player.active())
        player.show();
    deleteLater();
}

void SongWindow::MakeBorderVisible()
{
    const int w = width();
    const int h = height();
    // Left, top, bottom, right: one pixel along each edge.
    m_lines[0]->setGeometry(0, 0, 1, h);
    m_lines[1]->setGeometry(0, 0, w, 1);
    m_lines[2]->setGeometry(0, h - 1, w, 1);
    m_lines[3]->setGeometry(w - 1, 0, 1, h);
    for (QFrame* line : m_lines) {
        line->raise();
        line->show();
    }
}

void SongWindow::MakeBorderInvisible()
{
    for (QFrame* line : m_lines)
        line->hide();
}

bool SongWindow::BorderVisible() const
{
    return m_lines[0]->isVisibleTo(this);
}

QLabel* SongWindow::makeLabel(const char* name, const QString& text, int left, int top, int width)
{
    auto* label = new QLabel(text, this);
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::PlainText);
    controls::MoveTwips(label, left, top + kLabelTextDrop, width, kFieldHeight - kLabelTextDrop);
    return label;
}

NewTextbox* SongWindow::makeTextField(const char* name, int left, int top, int width)
{
    auto* box = new NewTextbox(this);
    box->setObjectName(QLatin1String(name));
    controls::MoveTwips(box, left, top, width, kFieldHeight);
    return box;
}

bool SongWindow::event(QEvent* event)
{
    if (event->type() == QEvent::WindowActivate) {
        const bool handled = QWidget::event(event);
        if (!m_unloaded)
            Form_Activate();
        return handled;
    }
    if (event->type() == QEvent::WindowDeactivate) {
        const bool handled = QWidget::event(event);
        // Only when the activation really went: a window manager passes the focus through no
        // window at all while it maps or raises a window, and comes back within a moment. After
        // the event has been delivered, too, as the handler may unload the window.
        QTimer::singleShot(kDeactivationSettleMs, this, [this] {
            if (!isActiveWindow() && !m_unloaded)
                Form_Deactivate();
        });
        return handled;
    }
    return QWidget::event(event);
}

bool SongWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyRelease && !m_unloaded) {
        // The window handles each key once, before the control with the focus does.
        return KeyPreview::Preview(this, watched, event, [this](QKeyEvent& key) {
            if (!key.isAutoRepeat())
                Form_KeyUp(platform::ui::VirtualKeyCode(key), platform::ui::ShiftState(key.modifiers()));
            return false;
        });
    } else if (watched == m_dragHandle && event->type() == QEvent::MouseButtonPress
        && static_cast<const QMouseEvent*>(event)->button() == Qt::LeftButton) {
        startDrag();
    }
    return QWidget::eventFilter(watched, event);
}

void SongWindow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        startDrag();
    QWidget::mousePressEvent(event);
}

void SongWindow::startDrag()
{
    // The window manager moves the window after DragForm returns: the move itself tells.
    m_dragStarted = true;
    CommonRoutines::DragForm(this);
}

void SongWindow::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    if (m_dragStarted && !m_unloaded && pos() != m_savedPosition && !BorderVisible())
        MakeBorderVisible();
}

void SongWindow::closeEvent(QCloseEvent* event)
{
    // Esc and the window manager's close go through the window's own unload.
    event->ignore();
    Unload();
}
