#pragma once

#include <QVariant>
#include <QVariantMap>
#include <QWidget>

#include <functional>

#include "NumberFormatting.h"
#include "platform/ui/Units.h"

// What the two number boxes share: the value, the range and its cross-rules, the mask, the
// change detection and the focus exit. Each box wraps its own inner text box (a standard line
// edit in NumberBox, the drawn NewTextbox in NewNumberBox) and says how its text is read and
// shown.
//
// Every comparison reads numbers the way NumberFormatting::NumericReading does. Change reports
// changes of the number, not of its spelling: an edit that only regroups the digits raises
// nothing. Setting Value never clamps; the range is applied when UseMaxMinValues is switched
// on, when a bound is set while it is on, and when the box is left.
//
// Events pass their arguments by reference on direct connections: a host that sets KeyAscii
// to 0 in KeyPress cancels the key.
class QFocusEvent;

class NumberBoxCore : public QWidget {
    Q_OBJECT

public:
    static constexpr double kDefaultMaxValue = 999999.99;
    static constexpr double kDefaultMinValue = 0;
    static constexpr int kMinHeight = 285;
    inline static const QString kDefaultBackColor = QStringLiteral("&H00FFFFFF&");

    explicit NumberBoxCore(QWidget* parent = nullptr);

    // The number shown: the reading of the unformatted text, 0 when empty.
    double Value() const;
    // Shows the value formatted and raises Change; keeps the value as given for the clamp.
    void setValue(const QVariant& value);
    double MaxValue() const;
    void setMaxValue(const QVariant& value);
    double MinValue() const;
    void setMinValue(const QVariant& value);
    bool UseMaxMinValues() const { return m_useMaxMinValues; }
    void setUseMaxMinValues(bool on);
    QString Format() const { return m_format; }
    void setFormat(const QString& format);
    bool Enabled() const { return isEnabled(); }
    void setEnabled(bool enabled);
    bool PositiveOnly() const { return m_positiveOnly; }
    void setPositiveOnly(bool on);
    // A colour as text, "&H00FFFFFF&" or decimal; a trailing "&" is dropped. A text that is no
    // number returns false and keeps the colour.
    QString BackColor() const { return m_backColorText; }
    bool setBackColor(const QString& color);
    bool GotFocus() const { return m_gotFocus; }
    // The typing limit the mask gives; 0 means none.
    qint16 TypingLimit() const { return m_typingLimit; }

    // On the work text: the bare number; then the formatted text shown in the box.
    void UnformatNumeric();
    void FormatNumeric();

    static bool ParseColorText(const QString& text, platform::ui::OleColor& color);

Q_SIGNALS:
    void Change();
    void KeyDown(int& KeyCode, int& Shift);
    void KeyPress(int& KeyAscii);
    void KeyUp(int& KeyCode, int& Shift);
    void MouseDown(int& Button, int& Shift, float& X, float& Y);
    void MouseMove(int& Button, int& Shift, float& X, float& Y);
    void PropertyChanged(const QString& name);

protected:
    virtual QString innerText() const = 0;
    virtual void setInnerText(const QString& text) = 0;
    virtual void applyBackColor(platform::ui::OleColor color) = 0;
    virtual void applyEnabled(bool enabled) = 0;
    virtual QWidget* innerWidget() const = 0;
    // Ctrl+V with the clipboard's text, once it is known to fit the mask.
    virtual void pasteText(const QString& text) = 0;

    void resizeEvent(QResizeEvent* event) override;
    // Focus that moves with the active window, or to a menu, is no entry to or exit from a box:
    // leaving the window and coming back keeps the box as it was.
    static bool isWindowFocusChange(const QFocusEvent* event);
    // Ctrl+C, Ctrl+X and Ctrl+V with Shift exactly Ctrl; while Locked only copying works, and a
    // pasted number with more integer digits than the mask has places is refused.
    void clipboardKey(int keyCode, int shift);

    // Run on every change of the inner text the box reports.
    void detectChange(const QString& text);
    // Range check, formatting, pending events; the caller does what its inner box needs
    // afterwards, unless this returns false: the box was destroyed meanwhile.
    [[nodiscard]] bool leaveFocus();
    // Lets pending events other than the user's input run; false when the box did not survive
    // them.
    [[nodiscard]] bool yield();
    void rememberUnformatted();
    // The key filter shared by both boxes; returns the character or 0 when refused.
    int filterCharacter(int keyAscii, bool withinLimit, bool pointAllowed, bool minusAllowed) const;
    void raiseKeyDown(int keyCode, int shift);

    void readCommonProperties(const QVariantMap& bag, const std::function<void()>& colours);
    void writeCommonProperties(QVariantMap& bag, const std::function<void()>& colours) const;

    bool m_locked = false;
    bool m_gotFocus = false;
    QString m_work;
    bool m_notNegative = true;
    QString m_section;
    QString m_remembered;

private:
    void clamp();

    QVariant m_value = QString();
    QVariant m_maxValue = kDefaultMaxValue;
    QVariant m_minValue = kDefaultMinValue;
    bool m_useMaxMinValues = false;
    QString m_format = NumberFormatting::kDefaultFormat;
    bool m_positiveOnly = false;
    QString m_backColorText = kDefaultBackColor;
    qint16 m_typingLimit = NumberFormatting::kDefaultTypingLimit;
};
