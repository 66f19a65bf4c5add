/*
 * Wraps a line edit and stands between it and the user. An event filter sees focus, key and mouse
 * events first, raises the host's signals and decides whether the line edit gets the event too.
 * Entering shows the bare number, leaving shows it in the mask. When text set here differs from
 * the old, textChanged runs detectChange before setText returns, and that rewrites m_work to the
 * bare number. Focus handling lets pending events run, which may destroy the box: after a false
 * result no member may be touched.
 */
#include "NumberBox.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>

#include "InputKeys.h"
#include "platform/ui/KeyCodes.h"
#include "widgets/PropertyBag.h"
#include "widgets/TwipsGeometry.h"

namespace {

constexpr int kBackspace = 8;
constexpr int kEnter = 13;
constexpr int kEscape = 27;

} // namespace

NumberBox::NumberBox(QWidget* parent)
    : NumberBoxCore(parent)
{
    m_txt = new QLineEdit(this);
    m_txt->setObjectName(QStringLiteral("txtNumber"));
    m_txt->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Text reaches the box only through its keys and its own paste, which drop what cannot
    // belong to a number: no context menu, no drops, no middle-button paste.
    m_txt->setContextMenuPolicy(Qt::NoContextMenu);
    m_txt->setAcceptDrops(false);
    m_txt->installEventFilter(this);
    setFocusPolicy(Qt::StrongFocus);
    setFocusProxy(m_txt);
    // This fires for setText as well as for typing, so code that must not raise Change has to
    // bring m_remembered up to date before it sets the text.
    connect(m_txt, &QLineEdit::textChanged, this, [this](const QString& text) { detectChange(text); });
    // The colour setters reach into the palette of m_txt, so they can run only once the line edit
    // exists.
    setBackColor(kDefaultBackColor);
    setForeColor(kDefaultForeColor);
    controls::MoveTwips(this, 0, 0, 1200, kMinHeight);
}

QString NumberBox::innerText() const
{
    return m_txt->text();
}

void NumberBox::setInnerText(const QString& text)
{
    m_txt->setText(text);
}

void NumberBox::applyBackColor(platform::ui::OleColor color)
{
    // Changing a copy of the current palette keeps the text colour that setForeColor put there.
    QPalette palette = m_txt->palette();
    palette.setColor(QPalette::Base, platform::ui::ToQColor(color));
    m_txt->setPalette(palette);
}

void NumberBox::applyEnabled(bool enabled)
{
    m_txt->setEnabled(enabled);
}

bool NumberBox::setForeColor(const QString& color)
{
    // Parsing comes first, so a refused text changes nothing. An accepted one is kept in its own
    // spelling, which is what WriteProperties saves.
    platform::ui::OleColor value = 0;
    if (!ParseColorText(color, value))
        return false;
    m_foreColorText = color;
    QPalette palette = m_txt->palette();
    palette.setColor(QPalette::Text, platform::ui::ToQColor(value));
    m_txt->setPalette(palette);
    Q_EMIT PropertyChanged(QStringLiteral("ForeColor"));
    return true;
}

void NumberBox::setLocked(bool on)
{
    // Both are needed: m_locked stops the character filter and the clipboard keys, while read-only
    // covers editing keys that give no character and so go straight to the line edit.
    m_locked = on;
    m_txt->setReadOnly(on);
    Q_EMIT PropertyChanged(QStringLiteral("Locked"));
}

void NumberBox::Refresh()
{
    m_txt->update();
}

void NumberBox::selectAllFromStart()
{
    const int length = int(m_txt->text().size());
    // A negative length selects backwards: for "1234" the call is (4, -4), which leaves the caret
    // at 0.
    m_txt->setSelection(length, -length);
}

void NumberBox::Highlight()
{
    m_work = m_txt->text();
    UnformatNumeric();
    m_txt->setText(m_work);
    selectAllFromStart();
    // Raised whether or not the number differs, unlike the Change that comes from detectChange.
    Q_EMIT Change();
}

bool NumberBox::focusEntry()
{
    m_gotFocus = true;
    if (m_locked || !isEnabled()) {
        m_txt->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return true;
    }
    m_txt->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Remembering the bare number first keeps the switch from "1,234.50" to "1234.50" from
    // counting as an edit: detectChange finds the text it remembers and raises nothing.
    rememberUnformatted();
    m_txt->setText(m_work);
    selectAllFromStart();
    if (!yield())
        return false;
    m_txt->setFrame(true);
    return true;
}

bool NumberBox::focusExit()
{
    m_gotFocus = false;
    if (m_locked)
        return true;
    if (!leaveFocus())
        return false;
    // Reached only while the box still exists, since leaveFocus has let pending events run.
    m_txt->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return true;
}

QWidget* NumberBox::innerWidget() const
{
    return m_txt;
}

void NumberBox::pasteText(const QString& clip)
{
    m_txt->setText(clip);
    m_work = clip; // as the change detection left it, also when the text was the same
    UnformatNumeric();
    // Under the mask #,##0.00 a pasted "1234.5" becomes "1,234.50", which reads the same, so the
    // second setText raises no further Change. "1.239" is cut to "1.23" and does raise one.
    m_work = NumberFormatting::ApplyFormat(m_work, Format(), PositiveOnly(), m_notNegative, &m_section);
    m_txt->setText(m_work);
    selectAllFromStart();
}

bool NumberBox::keyDown(QKeyEvent* event)
{
    const int keyCode = platform::ui::VirtualKeyCode(*event);
    const int shift = platform::ui::ShiftState(event->modifiers());
    // The clipboard keys act before KeyDown goes out, so a handler already finds the text as the
    // cut or paste left it.
    clipboardKey(keyCode, shift);
    if (keyCode != 0)
        raiseKeyDown(keyCode, shift);

    const int typed = InputKeys::KeyAscii(*event);
    if (typed == 0) {
        // The line edit's own clipboard keys (Shift+Insert, Shift+Delete) would bypass the filter.
        return event->matches(QKeySequence::Paste) || event->matches(QKeySequence::Cut);
    }
    const QString text = m_txt->text();
    const int length = int(text.size());
    const int selected = int(m_txt->selectedText().size());
    // Also true for an empty box (0 >= 0). With a limit of 8 and eight characters present, another
    // digit is refused unless all eight are selected and so replaced.
    const bool wholeSelected = selected >= length;
    const bool withinLimit = TypingLimit() == 0 || wholeSelected || length < TypingLimit();
    // A typed character lands at the start of the selection, whichever end the caret is on; a
    // minus is accepted only at position 0.
    const int start = m_txt->hasSelectedText() ? m_txt->selectionStart() : m_txt->cursorPosition();
    const bool pointAllowed = !text.contains(QLatin1Char('.')) || wholeSelected;
    int keyAscii = filterCharacter(typed, withinLimit, pointAllowed, start == 0);
    // Raised only for characters that passed the filter. The host gets this very variable, and the
    // lines below act on what it leaves there.
    if (keyAscii != 0)
        Q_EMIT KeyPress(keyAscii);
    if (keyAscii == 0) {
        // A refused Enter or Esc still reaches the window (its default and cancel buttons);
        // the line edit passes them on.
        return typed != kEnter && typed != kEscape;
    }
    if (keyAscii == typed)
        return false;
    // The host put another character in place of the typed one.
    if (keyAscii == kBackspace)
        m_txt->backspace();
    else
        m_txt->insert(QString(QChar(char16_t(keyAscii))));
    // The line edit must not see the original key, or it would type that character as well.
    return true;
}

bool NumberBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_txt)
        return NumberBoxCore::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::FocusIn:
        // A box destroyed while pending events ran takes the event with it.
        if (!isWindowFocusChange(static_cast<QFocusEvent*>(event)) && !focusEntry())
            return true;
        break;
    case QEvent::FocusOut:
        if (!isWindowFocusChange(static_cast<QFocusEvent*>(event)) && !focusExit())
            return true;
        break;
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        // Tab and Shift+Tab move the focus on, which the line edit does once this filter lets
        // them by: the box types neither.
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)
            && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
            return false;
        return keyDown(key);
    }
    case QEvent::KeyRelease: {
        auto* key = static_cast<QKeyEvent*>(event);
        // A held key sends repeated releases; only the real one raises KeyUp, whereas KeyDown is
        // raised for repeats too.
        if (!key->isAutoRepeat()) {
            // Named variables, because the signal takes its arguments by reference.
            int keyCode = platform::ui::VirtualKeyCode(*key);
            int shift = platform::ui::ShiftState(key->modifiers());
            if (keyCode != 0)
                Q_EMIT KeyUp(keyCode, shift);
        }
        break;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // In a move button() is NoButton, so this stops presses only; buttons() below is the set
        // held down, which also serves dragging.
        if (mouse->button() == Qt::MiddleButton)
            return true; // the X selection would paste unchecked text
        int button = platform::ui::MouseButtonCode(mouse->buttons());
        int shift = platform::ui::ShiftState(mouse->modifiers());
        float x = float(platform::ui::PixelsToTwips(mouse->position().x()));
        float y = float(platform::ui::PixelsToTwips(mouse->position().y()));
        if (event->type() == QEvent::MouseButtonPress)
            Q_EMIT MouseDown(button, shift, x, y);
        else
            Q_EMIT MouseMove(button, shift, x, y);
        break;
    }
    default:
        break;
    }
    return false;
}

void NumberBox::ReadProperties(const QVariantMap& bag)
{
    readCommonProperties(
        bag, [&] { setForeColor(controls::BagRead(bag, QStringLiteral("ForeColor"), kDefaultForeColor).toString()); });
    // readCommonProperties sets only the field; this passes it on to the line edit.
    setLocked(m_locked);
    // Needs the mask and PositiveOnly loaded already. Change comes only from detectChange here:
    // loading 5 into a fresh box raises it, loading 0 does not.
    m_work = NumberFormatting::NumberText(controls::BagRead(bag, QStringLiteral("Value"), QString()));
    FormatNumeric();
}

void NumberBox::WriteProperties(QVariantMap& bag) const
{
    writeCommonProperties(
        bag, [&] { controls::BagWrite(bag, QStringLiteral("ForeColor"), m_foreColorText, kDefaultForeColor); });
}
