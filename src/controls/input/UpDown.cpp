/*
 * Keeps a whole number between two bounds and steps it from a pair of auto-repeating arrows. Both
 * arrows go through step, which first takes over the number in the buddy box; setValue then clamps
 * the result, writes it to the box and raises Change, and the click signal follows last. A changed
 * bound sends the value through setValue again.
 */
#include "UpDown.h"

#include <QPointer>
#include <QToolButton>

#include <algorithm>
#include <cmath>

#include "NumberBoxCore.h"
#include "widgets/TwipsGeometry.h"

namespace {

QToolButton* makeArrow(QWidget* parent, Qt::ArrowType arrow, const QString& name)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setArrowType(arrow);
    button->setAutoRepeat(true);
    button->setAutoRepeatDelay(UpDown::kRepeatDelayMs);
    button->setAutoRepeatInterval(UpDown::kRepeatIntervalMs);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

UpDown::UpDown(QWidget* parent)
    : QWidget(parent)
    , m_up(makeArrow(this, Qt::UpArrow, QStringLiteral("upButton")))
    , m_down(makeArrow(this, Qt::DownArrow, QStringLiteral("downButton")))
{
    connect(m_up, &QToolButton::clicked, this, [this] { step(1); });
    connect(m_down, &QToolButton::clicked, this, [this] { step(-1); });
    controls::MoveTwips(this, 0, 0, 255, 285);
}

int UpDown::held(int value) const
{
    // The bounds are sorted first, because std::clamp needs the low one before the high one and a
    // host may set Min above Max: with Min 20 and Max 10, 25 becomes 20.
    return std::clamp(value, std::min(m_min, m_max), std::max(m_min, m_max));
}

int UpDown::Value() const
{
    return m_buddy ? held(int(std::nearbyint(m_buddy->Value()))) : m_value;
}

void UpDown::setValue(int value)
{
    const int inRange = held(value);
    const bool changed = inRange != m_value;
    m_value = inRange;
    // Also written when the value stayed the same but the box differs, such as 15 typed with Max
    // 10.
    if (m_buddy && (changed || m_buddy->Value() != inRange))
        m_buddy->setValue(inRange);
    if (changed)
        Q_EMIT Change();
}

void UpDown::setMin(int min)
{
    m_min = min;
    setValue(m_value);
}

void UpDown::setMax(int max)
{
    m_max = max;
    setValue(m_value);
}

void UpDown::setIncrement(int increment)
{
    // Zero would stall the arrows and a negative step would reverse them.
    m_increment = std::max(increment, 1);
}

void UpDown::setBuddy(NumberBoxCore* buddy)
{
    m_buddy = buddy;
}

void UpDown::step(int direction)
{
    QPointer<UpDown> self(this);
    // Typed into the box, then spun: the step starts from the typed number.
    m_value = Value();
    setValue(m_value + direction * m_increment);
    // A host's Change handler may have closed the window.
    if (!self)
        return;
    if (direction > 0)
        Q_EMIT UpClick();
    else
        Q_EMIT DownClick();
}

void UpDown::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int half = height() / 2;
    m_up->setGeometry(0, 0, width(), half);
    m_down->setGeometry(0, half, width(), height() - half);
}
