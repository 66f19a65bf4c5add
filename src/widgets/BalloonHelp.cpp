/*
 * Shows balloons by filtering the events of registered controls: a tool-tip event opens one, and
 * leaving, hiding, a press, a key or the wheel closes it. One window, created at first need,
 * serves all controls; m_shownFor remembers whose balloon it holds, and a single-shot timer limits
 * its time. Entry, event filter and destroyed connection belong together, so code that adds or
 * removes one must handle the others.
 */
#include "BalloonHelp.h"

#include <QCursor>
#include <QEvent>
#include <QHelpEvent>
#include <QTimer>
#include <QWidget>

#include "BalloonWindow.h"

BalloonHelp::BalloonHelp(QObject* parent)
    : QObject(parent)
    , m_hideTimer(new QTimer(this))
{
    m_hideTimer->setSingleShot(true);
    connect(m_hideTimer, &QTimer::timeout, this, &BalloonHelp::hideBalloon);
}

BalloonHelp::~BalloonHelp()
{
    ClearBalloons();
    // The balloon is created without a parent, so nothing else deletes it.
    delete m_balloon;
}

void BalloonHelp::AddInfoBalloon(QWidget* control, const QString& title, const QString& text)
{
    AddBalloon(control, text, kBalloonStyle, title, kInfoIcon, kLongestShowMs, 0);
}

void BalloonHelp::AddInfoBalloons(const QWidget* window, std::span<const NamedBalloon> balloons)
{
    for (const NamedBalloon& balloon : balloons) {
        if (auto* control = window->findChild<QWidget*>(QString::fromUtf8(balloon.control)))
            AddInfoBalloon(control, QString::fromUtf8(balloon.title), QString::fromUtf8(balloon.text));
    }
}

void BalloonHelp::AddBalloon(
    QWidget* control, const QString& text, int /*style*/, const QString& title, int icon, int showMs, int /*flags*/)
{
    if (!control)
        return;
    // Registering a control again only replaces its entry; a second connection would run the
    // cleanup twice.
    if (!m_entries.contains(control)) {
        control->installEventFilter(this);
        connect(control, &QObject::destroyed, this, [this, control] {
            m_entries.remove(control);
            // The guarded pointer is already null when a control announces its destruction, so
            // null must count as a match too. If no balloon was showing, hiding changes nothing.
            if (!m_shownFor || m_shownFor.data() == control)
                hideBalloon();
        });
    }
    m_entries.insert(control, Entry {text, title, icon, showMs});
}

void BalloonHelp::ClearBalloons()
{
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it) {
        it.key()->removeEventFilter(this);
        disconnect(it.key(), &QObject::destroyed, this, nullptr);
    }
    m_entries.clear();
    hideBalloon();
}

QWidget* BalloonHelp::ShownBalloon() const
{
    return m_balloon && m_balloon->isVisible() ? m_balloon.data() : nullptr;
}

bool BalloonHelp::eventFilter(QObject* watched, QEvent* event)
{
    auto* control = qobject_cast<QWidget*>(watched);
    if (!control || !m_entries.contains(control))
        return false;
    switch (event->type()) {
    case QEvent::ToolTip:
        showFor(control, static_cast<QHelpEvent*>(event)->globalPos());
        // Consuming the event keeps the control's ordinary tool tip from appearing as well.
        return true;
    case QEvent::Leave:
    case QEvent::Hide:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::Wheel:
        // The event still travels on, so the click or key that closes the balloon also does its
        // work.
        if (m_shownFor == control)
            hideBalloon();
        break;
    default:
        break;
    }
    return false;
}

void BalloonHelp::showFor(QWidget* control, const QPoint& globalPos)
{
    const Entry& entry = m_entries[control];
    if (entry.text.isEmpty() && entry.title.isEmpty())
        return;
    if (!m_balloon)
        m_balloon = new BalloonWindow;
    // Font and content come before pointAt, which measures the balloon with them.
    m_balloon->setFont(control->font());
    m_balloon->setContent(entry.title, entry.text, entry.icon == kInfoIcon);
    m_balloon->pointAt(globalPos);
    m_balloon->show();
    m_balloon->raise();
    m_shownFor = control;
    // Starting a running timer restarts it, so a new balloon gets its full time; with 0, a timer
    // left from the previous balloon must be stopped.
    if (entry.showMs > 0)
        m_hideTimer->start(entry.showMs);
    else
        m_hideTimer->stop();
}

void BalloonHelp::hideBalloon()
{
    m_hideTimer->stop();
    m_shownFor = nullptr;
    if (m_balloon)
        m_balloon->hide();
}
