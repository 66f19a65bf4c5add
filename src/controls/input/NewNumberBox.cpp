/*
 * Puts the number rules around an inner drawn text box: its keys pass through here, and so do its
 * focus changes, while formatted or emptied text goes back through setText(). Key arguments travel
 * by reference, so a zero left in keyAscii by innerKeyPress() stops the inner box from typing that
 * key. The event filter brackets an edit: it shows m_work when the focus arrives and calls
 * leaveFocus() when it goes, unless the box is locked or only the window changed.
 */
#include "NewNumberBox.h"

#include <QApplication>
#include <QFocusEvent>

#include "NewTextbox.h"
#include "widgets/PropertyBag.h"
#include "widgets/TwipsGeometry.h"

NewNumberBox::NewNumberBox(QWidget* parent)
    : NumberBoxCore(parent)
{
    m_txt = new NewTextbox(this);
    m_txt->setObjectName(QStringLiteral("txtNumber"));
    m_txt->setText(QString());
    m_txt->setRightOnLostFocus(true);
    m_txt->setFont(QApplication::font());
    m_txt->installEventFilter(this);
    setFocusPolicy(Qt::StrongFocus);
    setFocusProxy(m_txt);
    // setText() does not raise Change, so only edits made inside the text box reach detectChange()
    // by this route.
    connect(m_txt, &NewTextbox::Change, this, [this] { detectChange(m_txt->Text()); });
    connect(m_txt, &NewTextbox::KeyPress, this, &NewNumberBox::innerKeyPress);
    connect(m_txt, &NewTextbox::KeyDown, this, &NewNumberBox::innerKeyDown);
    connect(m_txt, &NewTextbox::KeyUp, this, &NewNumberBox::KeyUp);
    connect(m_txt, &NewTextbox::MouseDown, this, &NewNumberBox::MouseDown);
    connect(m_txt, &NewTextbox::MouseMove, this, &NewNumberBox::MouseMove);
    setBackColor(kDefaultBackColor);
    controls::MoveTwips(this, 0, 0, 1200, kMinHeight);
}

QString NewNumberBox::innerText() const
{
    return m_txt->Text();
}

void NewNumberBox::setInnerText(const QString& text)
{
    m_txt->setText(text);
}

void NewNumberBox::applyBackColor(platform::ui::OleColor color)
{
    m_txt->setBackColor(color);
}

void NewNumberBox::applyEnabled(bool enabled)
{
    m_txt->setEnabled(enabled);
}

void NewNumberBox::innerKeyPress(int& keyAscii)
{
    const bool digit = keyAscii >= '0' && keyAscii <= '9';
    // The clearing has to come before the text is read below, so that the limit and the decimal
    // point are judged on the empty box: 7 typed over 12.5 starts a new number. ResetWidth makes
    // the text box add its label margin again after this key.
    if (digit && m_firstDigit && !m_locked) {
        m_txt->setText(QString());
        m_txt->ResetWidth = true;
        m_firstDigit = false;
    }
    const QString text = m_txt->Text();
    const bool withinLimit = TypingLimit() == 0 || text.size() < TypingLimit();
    keyAscii = filterCharacter(keyAscii, withinLimit, !text.contains(QLatin1Char('.')), true);
    if (keyAscii != 0)
        Q_EMIT KeyPress(keyAscii);
}

void NewNumberBox::innerKeyDown(int& keyCode, int& shift)
{
    // After the inner box has handled the key; its own clipboard characters were refused.
    clipboardKey(keyCode, shift);
    Q_EMIT KeyDown(keyCode, shift);
}

bool NewNumberBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_txt || (event->type() != QEvent::FocusIn && event->type() != QEvent::FocusOut))
        return NumberBoxCore::eventFilter(watched, event);
    const bool windowChange = isWindowFocusChange(static_cast<QFocusEvent*>(event));
    if (event->type() == QEvent::FocusIn) {
        m_firstDigit = true;
        // When only the window regains the focus the text stays as it is, yet the first digit is
        // armed again above.
        if (!windowChange) {
            m_gotFocus = true;
            if (!m_locked) {
                rememberUnformatted();
                m_txt->setText(QString());
                m_txt->setText(m_work);
            }
        }
    } else {
        m_firstDigit = false;
        if (!windowChange) {
            m_gotFocus = false;
            // A box destroyed while pending events ran takes the event with it.
            if (!m_locked && !leaveFocus())
                return true;
        }
    }
    // False lets the event go on to the text box, whose focusInEvent() arms its own clearing.
    return false;
}

QWidget* NewNumberBox::innerWidget() const
{
    return m_txt;
}

void NewNumberBox::pasteText(const QString& clip)
{
    m_work = clip;
    FormatNumeric();
}

void NewNumberBox::ReadProperties(const QVariantMap& bag)
{
    readCommonProperties(bag, nullptr);
    m_work = NumberFormatting::NumberText(controls::BagRead(bag, QStringLiteral("Value"), QString()));
    FormatNumeric();
}

void NewNumberBox::WriteProperties(QVariantMap& bag) const
{
    writeCommonProperties(bag, nullptr);
}
