#pragma once

#include <QTimer>
#include <QVariantMap>
#include <QWidget>

#include "platform/ui/Units.h"

// A one-line text box that draws its own text so that it can take the colour themes. The text
// is the caption of a drawn label, InputText, that fits its width to the text (plus a 45-twip
// margin) and slides sideways to keep the caret in view; the caret, Cursor, is a vertical line
// that blinks every 600 ms while the box has the focus. There is no selection: the clipboard
// keys act on the whole text. One step of undo brings back the text as it stood after the last
// typed character. With ClearFirst the first edit after the box receives the focus replaces the
// whole text; with RightOnLostFocus the text is right-aligned while the box is unfocused.
//
// The box learns whether it is focused by polling every 100 ms (Timer2): it is focused while
// its window is the active window and it is that window's focus widget (a number box that holds
// it gives it the focus through its focus proxy). Positions are twips.
//
// Events pass their arguments by reference on direct connections: a host that sets KeyAscii
// to 0 in KeyPress cancels the key.
class NewTextbox : public QWidget {
    Q_OBJECT
    // What a user reads on the box, for the window report.
    Q_PROPERTY(QString Caption READ Text STORED false)

public:
    static constexpr platform::ui::OleColor kDefaultBackColor = 0x00FFFFFFu;
    static constexpr int kMinHeight = 285;
    static constexpr int kMinWidth = 300;
    static constexpr int kLabelTop = 15;
    static constexpr int kLabelMargin = 45; // follows the text inside the label
    static constexpr int kCaretInset = 90; // from the right edge when the text is wider
    static constexpr int kShade = 60;
    static constexpr int kBlinkMs = 600;
    static constexpr int kFocusPollMs = 100;

    explicit NewTextbox(QWidget* parent = nullptr);

    // Set by a host after replacing the text: the next typed key refits the label's margin.
    bool ResetWidth = false;

    QString Text() const { return m_text; }
    // Never raises Change.
    void setText(const QString& text);
    bool Enabled() const { return isEnabled(); }
    void setEnabled(bool enabled);
    // -1 stands for &H00C0C0C0; the box shows the colour lightened by 60 per channel, and the
    // text while focused on the colour darkened by 60.
    qint64 BackColor() const { return m_backColor; }
    void setBackColor(qint64 color);
    qint16 MaxLength() const { return m_maxLength; }
    // A negative length is stored as 0 (no limit).
    void setMaxLength(qint16 length);
    QFont Font() const { return font(); }
    void setFont(const QFont& font);
    bool FontUnderline() const { return font().underline(); }
    void setFontUnderline(bool on);
    bool FontTransparent() const { return m_fontTransparent; }
    void setFontTransparent(bool on);
    bool FontStrikethru() const { return font().strikeOut(); }
    void setFontStrikethru(bool on);
    // A size or name the font cannot take leaves the font as it was.
    float FontSize() const { return float(font().pointSizeF()); }
    void setFontSize(float size);
    QString FontName() const { return font().family(); }
    void setFontName(const QString& name);
    bool FontItalic() const { return font().italic(); }
    void setFontItalic(bool on);
    bool FontBold() const { return font().bold(); }
    void setFontBold(bool on);
    bool RightOnLostFocus() const { return m_rightOnLostFocus; }
    void setRightOnLostFocus(bool on);
    bool ClearFirst() const { return m_clearFirst; }
    void setClearFirst(bool on);
    QWidget* hWnd() { return this; }

    // The focused and unfocused states; run by the focus poll.
    void GotFocus();
    void LostFocus();

    void ReadProperties(const QVariantMap& bag);
    void WriteProperties(QVariantMap& bag) const;

    // The drawn state, twips, for hosts and tests.
    double LabelLeft() const { return m_labelLeft; }
    double LabelWidth() const { return m_labelWidth; }
    double CursorX() const { return m_cursorX; }
    bool CursorVisible() const { return m_cursorVisible; }
    bool HasFocus() const { return m_hasFocus; }
    int CaretPosition() const { return m_caret; }
    bool BlinkRunning() const { return m_timer1.isActive(); }
    platform::ui::OleColor LabelBackColor() const { return m_labelBack; }

Q_SIGNALS:
    void Click();
    void DblClick();
    void Change();
    void KeyUp(int& KeyCode, int& Shift);
    void KeyDown(int& KeyCode, int& Shift);
    void KeyPress(int& KeyAscii);
    void MouseMove(int& Button, int& Shift, float& X, float& Y);
    void MouseUp(int& Button, int& Shift, float& X, float& Y);
    void MouseDown(int& Button, int& Shift, float& X, float& Y);
    void PropertyChanged(const QString& name);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    platform::ui::OleColor focusedFore() const;
    void handleKeyPress(int& keyAscii);
    void handleKeyDown(int& keyCode, int& shift);
    void handleKeyUp(int& keyCode, int& shift);
    void beginKey();
    void endKey(double widthBefore);
    void setCaption(const QString& caption);
    void PlaceCaret();
    void ClearText();
    QString InsertAtCaret(const QString& text, const QString& piece);
    void copyToClipboard() const;
    void pasteFromClipboard();
    void pollFocus();
    void blink();
    int textWidth(const QString& text) const;
    bool onLabel(const QPointF& twips) const;
    int caretFromLabelX(double x) const;
    void raiseMouse(QMouseEvent* event, int kind);
    void changeFont(const QFont& font, const char* name);
    void setFontFlag(void (QFont::*set)(bool), bool on, const char* name);

    QString m_text;
    QString m_undoText;
    qint64 m_backColor = kDefaultBackColor;
    platform::ui::OleColor m_lightShade = kDefaultBackColor;
    platform::ui::OleColor m_darkShade = kDefaultBackColor;
    platform::ui::OleColor m_labelBack = kDefaultBackColor;
    platform::ui::OleColor m_labelFore = 0;
    qint16 m_maxLength = 0;
    bool m_fontTransparent = true;
    bool m_rightOnLostFocus = false;
    bool m_clearFirst = true;
    bool m_clearPending = false;
    bool m_hasFocus = false;
    int m_caret = 0;
    double m_labelLeft = kLabelTop;
    double m_labelWidth = 0;
    double m_savedLabelLeft = kLabelTop;
    double m_cursorX = 0;
    bool m_cursorVisible = false;
    QTimer m_timer1;
    QTimer m_timer2;
};
