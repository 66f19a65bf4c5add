#include "PushButton.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QShortcutEvent>

#include "platform/ui/KeyCodes.h"
#include "platform/ui/Units.h"

namespace {

// 1095 x 375 twips: the size the windows give most of their buttons.
constexpr int kHintWidthTwips = 1095;
constexpr int kHintHeightTwips = 375;
constexpr qreal kCornerRadius = 3.0;

bool isEnterKey(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

QColor mix(const QColor& a, const QColor& b, qreal t)
{
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
        a.blueF() + (b.blueF() - a.blueF()) * t);
}

// While a drop-down list is open its keys are its own. Qt's list takes Enter to choose its row
// without taking the key from the window's shortcuts, so the same Enter pressed the window's
// default button too (a page turned, a question answered, behind the list), and an access key
// pressed a button the user could not see. Claiming every key for the open list keeps the
// buttons' Enter and access keys from it.
class DropDownKeys : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::ShortcutOverride && watched->isWidgetType()) {
            QWidget* popup = QApplication::activePopupWidget();
            if (popup && static_cast<QWidget*>(watched)->window() == popup
                && qobject_cast<QComboBox*>(popup->parentWidget()))
                event->accept();
        }
        return false;
    }
};

void claimDropDownKeys()
{
    QCoreApplication* app = QCoreApplication::instance();
    app->installEventFilter(new DropDownKeys(app));
}

} // namespace

// From the application's start, as the program's other watch of every key (the key preview's).
Q_COREAPP_STARTUP_FUNCTION(claimDropDownKeys)

PushButton::PushButton(QWidget* parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

PushButton::PushButton(const QString& caption, QWidget* parent)
    : PushButton(parent)
{
    setCaption(caption);
}

PushButton::~PushButton() = default;

void PushButton::setCaption(const QString& caption)
{
    if (m_mnemonicId) {
        releaseShortcut(m_mnemonicId);
        m_mnemonicId = 0;
    }
    m_caption = caption;
    const QKeySequence mnemonic = QKeySequence::mnemonic(caption);
    if (!mnemonic.isEmpty())
        m_mnemonicId = grabShortcut(mnemonic);
    setAccessibleName(QString(caption).remove(QLatin1Char('&')));
    update();
}

void PushButton::setBackColor(OleColor color)
{
    m_backColor = color;
    update();
}

void PushButton::setForeColor(OleColor color)
{
    m_foreColor = color;
    update();
}

void PushButton::setDefault(bool isDefault)
{
    if (isDefault) {
        // One default button per window.
        QWidget* top = window();
        if (top != this) {
            for (PushButton* other : top->findChildren<PushButton*>()) {
                if (other != this && other->m_default)
                    other->setDefault(false);
            }
        }
    }
    if (m_default == isDefault)
        return;
    m_default = isDefault;
    grabEnterKeys(isDefault);
    update();
}

void PushButton::grabEnterKeys(bool grab)
{
    if (grab) {
        m_returnId = grabShortcut(QKeySequence(Qt::Key_Return));
        m_enterId = grabShortcut(QKeySequence(Qt::Key_Enter));
        return;
    }
    for (int* id : {&m_returnId, &m_enterId}) {
        if (*id)
            releaseShortcut(*id);
        *id = 0;
    }
}

bool PushButton::TabStop() const
{
    return focusPolicy() == Qt::StrongFocus;
}

void PushButton::setTabStop(bool tabStop)
{
    setFocusPolicy(tabStop ? Qt::StrongFocus : Qt::ClickFocus);
}

void PushButton::SetFocus()
{
    setFocus(Qt::OtherFocusReason);
}

QSize PushButton::sizeHint() const
{
    return platform::ui::TwipsToPixels(QSize(kHintWidthTwips, kHintHeightTwips));
}

bool PushButton::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::Shortcut: {
        auto* shortcut = static_cast<QShortcutEvent*>(event);
        if (!isEnabled() || !isVisible())
            return true;
        if (shortcut->shortcutId() == m_mnemonicId) {
            SetFocus();
            // Two buttons sharing an access key: the key only moves the focus between them.
            if (!shortcut->isAmbiguous())
                Q_EMIT Click();
        } else if (shortcut->shortcutId() == m_returnId || shortcut->shortcutId() == m_enterId) {
            Q_EMIT Click();
        }
        return true;
    }
    case QEvent::ShortcutOverride: {
        // A focused button takes Enter for itself rather than letting the default button have it.
        auto* key = static_cast<QKeyEvent*>(event);
        if (isEnterKey(key->key()) && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            event->accept();
            return true;
        }
        break;
    }
    case QEvent::HoverEnter:
    case QEvent::HoverLeave:
        update();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void PushButton::keyPressEvent(QKeyEvent* event)
{
    Q_EMIT KeyDown(platform::ui::VirtualKeyCode(*event), platform::ui::ShiftState(event->modifiers()));
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (event->key() == Qt::Key_Space && plain) {
        if (!event->isAutoRepeat()) {
            m_spaceDown = true;
            setPressedLook(true);
        }
        return;
    }
    if (isEnterKey(event->key()) && plain) {
        Q_EMIT Click();
        return;
    }
    event->ignore();
}

void PushButton::keyReleaseEvent(QKeyEvent* event)
{
    Q_EMIT KeyUp(platform::ui::VirtualKeyCode(*event), platform::ui::ShiftState(event->modifiers()));
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat() && m_spaceDown) {
        m_spaceDown = false;
        setPressedLook(false);
        Q_EMIT Click();
        return;
    }
    event->ignore();
}

void PushButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_mouseDown = true;
    setPressedLook(true);
}

void PushButton::mouseMoveEvent(QMouseEvent* event)
{
    if (m_mouseDown)
        setPressedLook(rect().contains(event->position().toPoint()));
}

void PushButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_mouseDown) {
        event->ignore();
        return;
    }
    m_mouseDown = false;
    setPressedLook(false);
    if (rect().contains(event->position().toPoint()))
        Q_EMIT Click();
}

void PushButton::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    update();
    Q_EMIT GotFocus();
}

void PushButton::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    if (m_spaceDown) {
        m_spaceDown = false;
        setPressedLook(m_mouseDown);
    }
    update();
}

void PushButton::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange && !isEnabled()) {
        m_mouseDown = m_spaceDown = false;
        m_pressedLook = false;
    }
    if (event->type() == QEvent::ParentChange && m_default) {
        // The Enter keys belong to the window the button is on now.
        grabEnterKeys(false);
        grabEnterKeys(true);
    }
    QWidget::changeEvent(event);
    update();
}

void PushButton::setPressedLook(bool pressed)
{
    if (m_pressedLook == pressed)
        return;
    m_pressedLook = pressed;
    update();
}

void PushButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);

    const bool enabled = isEnabled();
    const bool hovered = enabled && underMouse();
    QColor face = platform::ui::ToQColor(m_backColor);
    QColor text = platform::ui::ToQColor(m_foreColor);
    if (!enabled) {
        const int grey = qGray(face.rgb());
        face = mix(face, QColor(grey, grey, grey), 0.6);
        text = mix(text, face, 0.55);
    }

    const QRectF outer = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QRectF inner = outer.adjusted(1, 1, -1, -1);

    // Face: a soft vertical gradient, lit from above; pressed turns it over.
    QLinearGradient gradient(outer.topLeft(), outer.bottomLeft());
    const QColor light = face.lighter(hovered ? 128 : 118);
    const QColor dark = face.darker(m_pressedLook ? 118 : 108);
    gradient.setColorAt(0.0, m_pressedLook ? dark : light);
    gradient.setColorAt(0.5, m_pressedLook ? face.darker(110) : face);
    gradient.setColorAt(1.0, m_pressedLook ? face : dark);

    QPainterPath path;
    path.addRoundedRect(outer, kCornerRadius, kCornerRadius);
    p.fillPath(path, gradient);

    // Gloss along the upper edge, absent while pressed.
    if (!m_pressedLook) {
        QColor white(255, 255, 255, enabled ? 110 : 60);
        p.setPen(QPen(white, 1));
        p.setBrush(Qt::NoBrush);
        p.drawLine(
            QPointF(inner.left() + kCornerRadius, inner.top()), QPointF(inner.right() - kCornerRadius, inner.top()));
    }

    // Rim: darker for the default button.
    const QColor rim = face.darker(m_default && enabled ? 260 : 175);
    p.setPen(QPen(rim, m_default && enabled ? 1.6 : 1.0));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);

    // Focus: a ring of the highlight colour inside the rim.
    if (hasFocus() && enabled) {
        QColor ring = palette().color(QPalette::Highlight);
        ring.setAlpha(170);
        p.setPen(QPen(ring, 1.0));
        p.drawRoundedRect(outer.adjusted(2, 2, -2, -2), kCornerRadius - 1, kCornerRadius - 1);
    }

    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(text);
    p.setFont(font());
    QRect textRect = rect().adjusted(3, 1, -3, -1);
    if (m_pressedLook)
        textRect.translate(1, 1);
    p.drawText(textRect, Qt::AlignCenter | Qt::TextShowMnemonic | Qt::TextSingleLine, m_caption);
}
