/*
 * Turns text into a bare number and back into the mask. Text passes through UnformatNumeric into
 * m_work, with its sign in m_notNegative, then through ApplyFormat to setInnerText; detectChange
 * takes the inner box's reports of new text and rewrites m_work. Three states must be kept apart:
 * Value reads the inner text, m_value holds what was last set or loaded, and m_remembered is what
 * the next change is measured against. Typing does not touch m_value, which clamping and saving
 * use.
 */
#include "NumberBoxCore.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QPointer>

#include "services/OutsideCommands.h"
#include "widgets/PropertyBag.h"
#include "widgets/TwipsGeometry.h"

namespace {

using NumberFormatting::NumberText;
using NumberFormatting::NumericReading;

constexpr int kBackspace = 8;
constexpr int kCtrl = 2;
constexpr int kKeyC = 67;
constexpr int kKeyV = 86;
constexpr int kKeyX = 88;

// Going through text lets strings, numbers and booleans compare alike: an empty value reads as 0
// and true as -1.
double reading(const QVariant& value)
{
    return NumericReading(NumberText(value));
}

bool isDigit(int c)
{
    return c >= '0' && c <= '9';
}

// Bounds may be stored as text or as numbers; what counts is the number they read as.
void writeNumber(QVariantMap& bag, const QString& name, const QVariant& value, double defaultValue)
{
    // A bound held as the text "0.00" reads as 0, so it counts as a default of 0 and an older
    // entry leaves the bag.
    if (reading(value) == defaultValue)
        bag.remove(name);
    else
        bag.insert(name, value);
}

} // namespace

NumberBoxCore::NumberBoxCore(QWidget* parent)
    : QWidget(parent)
{
}

double NumberBoxCore::Value() const
{
    // A local flag, because m_notNegative belongs to m_work and a query must not disturb it.
    bool notNegative = true;
    const QString bare = NumberFormatting::UnformatNumeric(innerText(), m_positiveOnly, notNegative);
    return bare.isEmpty() ? 0 : NumericReading(bare);
}

void NumberBoxCore::setValue(const QVariant& value)
{
    m_work = NumberText(value);
    UnformatNumeric();
    // Integer digits beyond the mask widen it rather than being lost: 12345 under #,##0.00 is
    // shown as 12,345.00.
    m_work = NumberFormatting::ApplyFormat(m_work, m_format, m_positiveOnly, m_notNegative, &m_section);
    m_remembered = m_work;
    setInnerText(m_work);
    Q_EMIT Change();
    // Kept as given, not as shown: 12.345 under #,##0.00 appears as 12.34, while m_value stays
    // 12.345.
    m_value = value;
    Q_EMIT PropertyChanged(QStringLiteral("Value"));
}

double NumberBoxCore::MaxValue() const
{
    return reading(m_maxValue);
}

void NumberBoxCore::setMaxValue(const QVariant& value)
{
    bool notNegative = true;
    m_maxValue = NumberFormatting::UnformatNumeric(NumberText(value), m_positiveOnly, notNegative);
    // A maximum below the minimum is not moved to the minimum but replaced by the default: with a
    // minimum of 10, setting 5 gives 999999.99.
    if (reading(m_minValue) > reading(m_maxValue))
        m_maxValue = kDefaultMaxValue;
    Q_EMIT PropertyChanged(QStringLiteral("MaxValue"));
    if (m_useMaxMinValues)
        clamp();
}

double NumberBoxCore::MinValue() const
{
    return reading(m_minValue);
}

void NumberBoxCore::setMinValue(const QVariant& value)
{
    bool notNegative = true;
    m_minValue = NumberFormatting::UnformatNumeric(NumberText(value), m_positiveOnly, notNegative);
    // Here the new bound gives way to the other one: with a maximum of 100, setting 150 stores
    // 100.
    if (reading(m_maxValue) < reading(m_minValue))
        m_minValue = m_maxValue;
    // Listeners hear of the bound before the clamp moves the value.
    Q_EMIT PropertyChanged(QStringLiteral("MinValue"));
    if (m_useMaxMinValues)
        clamp();
}

void NumberBoxCore::setUseMaxMinValues(bool on)
{
    m_useMaxMinValues = on;
    Q_EMIT PropertyChanged(QStringLiteral("UseMaxMinValues"));
    if (on)
        clamp();
}

void NumberBoxCore::clamp()
{
    // An empty value takes part as 0, so a minimum of 10 turns it into 10.
    if (NumberText(m_value).isEmpty())
        m_value = 0;
    if (reading(m_minValue) > reading(m_value))
        setValue(m_minValue);
    // Tested last and against the value the line above may have set, so the maximum wins if loaded
    // bounds cross: minimum 50, maximum 20 and value 10 end at 20.
    if (reading(m_maxValue) < reading(m_value))
        setValue(m_maxValue);
}

void NumberBoxCore::setFormat(const QString& format)
{
    m_format = format;
    // Kept in step with the mask, whose shorter section counts: "#,##0.00;(#,##0.00)" gives 8. The
    // text already shown keeps its form until it is next formatted.
    m_typingLimit = NumberFormatting::ComputeMaxLength(format);
    Q_EMIT PropertyChanged(QStringLiteral("Format"));
}

void NumberBoxCore::setEnabled(bool enabled)
{
    // QWidget::setEnabled is not virtual, so a call through a QWidget pointer skips applyEnabled
    // and the signal.
    QWidget::setEnabled(enabled);
    applyEnabled(enabled);
    Q_EMIT PropertyChanged(QStringLiteral("Enabled"));
}

void NumberBoxCore::setPositiveOnly(bool on)
{
    // The text shown stays, but Value drops the sign at once: a displayed "-5" now reads as 5.
    m_positiveOnly = on;
    Q_EMIT PropertyChanged(QStringLiteral("PositiveOnly"));
}

bool NumberBoxCore::ParseColorText(const QString& text, platform::ui::OleColor& color)
{
    QString s = text.trimmed();
    if (s.endsWith(QLatin1Char('&')))
        s.chop(1);
    bool ok = false;
    if (s.startsWith(QLatin1String("&H"), Qt::CaseInsensitive)) {
        const QString hex = s.mid(2);
        // Eight hex digits are the most that 32 bits hold.
        if (hex.isEmpty() || hex.size() > 8)
            return false;
        const uint value = hex.toUInt(&ok, 16);
        if (ok)
            color = platform::ui::OleColor(value);
        return ok;
    }
    // Read in 64 bits so that both signed and unsigned spellings fit: -1 and 4294967295 give the
    // same 32 bits.
    const qlonglong value = s.toLongLong(&ok);
    if (!ok || value < qlonglong(INT32_MIN) || value > qlonglong(UINT32_MAX))
        return false;
    color = platform::ui::OleColor(quint32(value));
    return true;
}

bool NumberBoxCore::setBackColor(const QString& color)
{
    platform::ui::OleColor value = 0;
    if (!ParseColorText(color, value))
        return false;
    m_backColorText = color;
    // Pure virtual in this class, so a derived constructor calls this setter itself once its inner
    // box exists.
    applyBackColor(value);
    Q_EMIT PropertyChanged(QStringLiteral("BackColor"));
    return true;
}

void NumberBoxCore::UnformatNumeric()
{
    m_work = NumberFormatting::UnformatNumeric(m_work, m_positiveOnly, m_notNegative);
}

void NumberBoxCore::FormatNumeric()
{
    UnformatNumeric();
    m_work = NumberFormatting::ApplyFormat(m_work, m_format, m_positiveOnly, m_notNegative, &m_section);
    // A box that reports the new text to detectChange gets m_work back as the bare number, so do
    // not count on the formatted text being there afterwards.
    setInnerText(m_work);
}

void NumberBoxCore::detectChange(const QString& text)
{
    // The inner box's own design-time text is no number the user typed.
    if (text == QLatin1String("txtNumber"))
        return;
    m_work = text;
    UnformatNumeric();
    if (m_work == m_remembered)
        return;
    // From "1234.5" to "1234.50" the spelling differs but the reading does not, so only
    // m_remembered moves on. It is updated before the signal, so a handler that sets the text
    // again is measured against the new number.
    const bool numberChanged = NumericReading(m_work) != NumericReading(m_remembered);
    m_remembered = m_work;
    if (numberChanged)
        Q_EMIT Change();
}

void NumberBoxCore::rememberUnformatted()
{
    m_work = innerText();
    UnformatNumeric();
    m_remembered = m_work;
}

bool NumberBoxCore::yield()
{
    // Lives on the stack and turns null when the widget is destroyed, so it can still be tested
    // when the members are gone.
    const QPointer<NumberBoxCore> self(this);
    // The focus moves on a mouse press before the press reaches the control clicked: a release
    // taken from the queue here would reach that control ahead of its own press, and the click
    // would be lost. The user's input waits for the event loop, in its order.
    OutsideCommands::DoEvents(QEventLoop::ExcludeUserInputEvents);
    return !self.isNull();
}

bool NumberBoxCore::leaveFocus()
{
    m_work = innerText();
    if (m_useMaxMinValues) {
        // An emptied box counts as 0 before the bounds are applied.
        if (m_work.isEmpty())
            m_work = QStringLiteral("0");
        if (reading(m_minValue) > NumericReading(m_work))
            m_work = NumberText(m_minValue);
        if (reading(m_maxValue) < NumericReading(m_work))
            m_work = NumberText(m_maxValue);
    }
    // With a maximum of 20, a typed 25 is shown as 20 in the mask. This must come before yield,
    // after which the box may no longer exist.
    FormatNumeric();
    return yield();
}

int NumberBoxCore::filterCharacter(int keyAscii, bool withinLimit, bool pointAllowed, bool minusAllowed) const
{
    if (m_locked)
        return 0;
    if (isDigit(keyAscii))
        return withinLimit ? keyAscii : 0;
    // Passes even at the typing limit, so a full box can still be shortened.
    if (keyAscii == kBackspace)
        return keyAscii;
    if (keyAscii == '.')
        return withinLimit && m_format.contains(QLatin1Char('.')) && pointAllowed ? keyAscii : 0;
    if (keyAscii == '-')
        return withinLimit && !m_positiveOnly && minusAllowed ? keyAscii : 0;
    // Enter and Esc end here as well; NumberBox::keyDown lets those two through itself.
    return 0;
}

void NumberBoxCore::clipboardKey(int keyCode, int shift)
{
    if (shift != kCtrl)
        return;
    QClipboard* clipboard = QGuiApplication::clipboard();
    const bool cut = keyCode == kKeyX && !m_locked;
    if (keyCode == kKeyC || cut) {
        // Takes the whole text whatever is selected, and must come before the cut empties it.
        clipboard->clear();
        clipboard->setText(innerText());
    }
    if (cut)
        setInnerText(QString());
    if (keyCode == kKeyV && !m_locked) {
        const QString clip = clipboard->text();
        bool notNegative = true;
        const QString bare = NumberFormatting::UnformatNumeric(clip, m_positiveOnly, notNegative);
        // Only integer digits count: #,##0.00 has four places, so "12,345" is refused while
        // "1,234.567" passes and loses its last decimal when formatted.
        if (NumberFormatting::FitsFormat(bare, m_format, m_positiveOnly, notNegative))
            pasteText(clip);
    }
}

bool NumberBoxCore::isWindowFocusChange(const QFocusEvent* event)
{
    return event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason;
}

void NumberBoxCore::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (controls::HeightTwips(this) < kMinHeight) {
        controls::SetHeightTwips(this, kMinHeight);
        // The new height brings a resize of its own, and that one lays out the inner box.
        return;
    }
    controls::SetGeometryNow(innerWidget(), rect());
}

void NumberBoxCore::raiseKeyDown(int keyCode, int shift)
{
    // The arguments are this method's own copies, so what a handler writes into them goes no
    // further; KeyDown cannot cancel a key as KeyPress can.
    Q_EMIT KeyDown(keyCode, shift);
}

void NumberBoxCore::readCommonProperties(const QVariantMap& bag, const std::function<void()>& colours)
{
    using controls::BagRead;
    setFormat(BagRead(bag, QStringLiteral("Format"), NumberFormatting::kDefaultFormat).toString());
    setEnabled(BagRead(bag, QStringLiteral("Enabled"), true).toBool());
    setPositiveOnly(BagRead(bag, QStringLiteral("PositiveOnly"), false).toBool());
    // A colour that is no number keeps the one before.
    setBackColor(BagRead(bag, QStringLiteral("BackColor"), kDefaultBackColor).toString());
    if (colours)
        colours();
    // Loading neither clamps nor checks the range: the fields are taken as saved.
    m_value = BagRead(bag, QStringLiteral("Value"), QString());
    m_maxValue = BagRead(bag, QStringLiteral("MaxValue"), kDefaultMaxValue);
    m_minValue = BagRead(bag, QStringLiteral("MinValue"), kDefaultMinValue);
    m_useMaxMinValues = BagRead(bag, QStringLiteral("UseMaxMinValues"), false).toBool();
    // Only the field is set, and Value is not yet shown: the derived box must pass the lock to its
    // inner box and format the value afterwards.
    m_locked = BagRead(bag, QStringLiteral("Locked"), false).toBool();
}

void NumberBoxCore::writeCommonProperties(QVariantMap& bag, const std::function<void()>& colours) const
{
    using controls::BagWrite;
    // Tests the text, not the number: a value of 0 is saved, while an empty one removes any older
    // entry.
    if (NumberText(m_value).isEmpty())
        bag.remove(QStringLiteral("Value"));
    else
        bag.insert(QStringLiteral("Value"), m_value);
    writeNumber(bag, QStringLiteral("MaxValue"), m_maxValue, kDefaultMaxValue);
    writeNumber(bag, QStringLiteral("MinValue"), m_minValue, kDefaultMinValue);
    BagWrite(bag, QStringLiteral("UseMaxMinValues"), m_useMaxMinValues, false);
    BagWrite(bag, QStringLiteral("Format"), m_format, NumberFormatting::kDefaultFormat);
    BagWrite(bag, QStringLiteral("Enabled"), isEnabled(), true);
    BagWrite(bag, QStringLiteral("PositiveOnly"), m_positiveOnly, false);
    BagWrite(bag, QStringLiteral("BackColor"), m_backColorText, kDefaultBackColor);
    // Calling an empty std::function would throw, hence the test.
    if (colours)
        colours();
    BagWrite(bag, QStringLiteral("Locked"), m_locked, false);
}
