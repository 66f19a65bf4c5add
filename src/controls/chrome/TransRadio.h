#pragma once

#include <QVariantMap>

#include "TransparentControl.h"

class RadioButton;

// The option button of the alarm and sleep windows: a round button (RadioButton1) with a caption
// beside it over a copy of the host's background. Positions are twips in the control's own
// coordinates.
//
// Option controls and standard option buttons whose containers bear the same name form a group:
// selecting one clears the others and leaves only the selected one a tab stop, without raising
// Click. The option that receives the keyboard focus becomes selected, except in the 50 ms after
// the host's activation (Timer1) and while any background capture is in progress; the arrow keys
// walk through every focusable control of the same container in tab order, wrapping, including
// the other elements of the control's own array. Elements of an array share an object name and
// carry their index (controls::ArrayIndex).
//
// Alignment 0 puts the button at the left with the caption at 270; any other value puts it at the
// right edge with the caption at 30 (arranged when Alignment is set, not again when the width
// changes). A disabled control shows its caption engraved: grey with a white copy one pixel to
// the right and below.
class TransRadio : public TransparentControl {
    Q_OBJECT
    // Published for the recolouring, which keeps a caption readable on the pattern behind it.
    Q_PROPERTY(quint32 ForeColor READ ForeColor WRITE setForeColor)

public:
    static constexpr int kButtonSize = 195;
    static constexpr OleColor kDefaultBackColor = 0x8000000Fu; // the system button face
    static constexpr OleColor kDefaultForeColor = 0x80000012u; // the system button text

    explicit TransRadio(QWidget* parent = nullptr);

    QString Caption() const { return m_caption; }
    void setCaption(const QString& caption);
    // 0 transparent caption, 1 the caption on a box of BackColor.
    int BackStyle() const { return m_backStyle; }
    void setBackStyle(int style);
    // 0 flat button, anything else 3D.
    qint32 Appearance() const { return m_appearance; }
    void setAppearance(qint32 appearance);
    qint32 Alignment() const { return m_alignment; }
    void setAlignment(qint32 alignment);
    OleColor BackColor() const { return m_backColor; }
    void setBackColor(OleColor color);
    OleColor ForeColor() const { return m_foreColor; }
    void setForeColor(OleColor color);
    QFont Font() const { return font(); }
    void setFont(const QFont& font);
    bool FontUnderline() const { return font().underline(); }
    void setFontUnderline(bool on);
    bool FontTransparent() const { return m_fontTransparent; }
    void setFontTransparent(bool on);
    bool FontStrikethru() const { return font().strikeOut(); }
    void setFontStrikethru(bool on);
    // A size or name the font cannot take leaves it as it was.
    float FontSize() const { return float(font().pointSizeF()); }
    void setFontSize(float size);
    QString FontName() const { return font().family(); }
    void setFontName(const QString& name);
    bool FontItalic() const { return font().italic(); }
    void setFontItalic(bool on);
    bool FontBold() const { return font().bold(); }
    void setFontBold(bool on);
    void setMouseIcon(const QPixmap& icon);
    void setMousePointer(int pointer);
    bool Enabled() const { return isEnabled(); }
    void setEnabled(bool enabled);
    bool Value() const;
    // True also clears the rest of the group. Raises nothing.
    void setValue(bool value);
    // Whether Tab stops here; the group gives it only to its selected option.
    bool TabStop() const;
    void setTabStop(bool tabStop);

    void ReadProperties(const QVariantMap& bag);
    void WriteProperties(QVariantMap& bag) const;

    // The drawn arrangement, twips.
    QRectF ButtonRect() const;
    QRectF CaptionRect() const;
    RadioButton* RadioButton1() const { return m_button; }

Q_SIGNALS:
    void Click();
    void DblClick();
    void KeyDown(int KeyCode, int Shift);
    void KeyPress(int KeyAscii);
    void KeyUp(int KeyCode, int Shift);
    void MouseDown(int Button, int Shift, float X, float Y);
    void MouseMove(int Button, int Shift, float X, float Y);
    void MouseUp(int Button, int Shift, float X, float Y);

protected:
    void paintContent(QPainter& painter) override;
    OleColor backColorForPaint() const override { return m_backColor; }
    void afterRecapture() override;
    bool walkSkipsOwnName() const override { return false; }
    void resizeEvent(QResizeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    void arrange();
    void layoutParts();
    void clearGroup();
    bool inSameContainer(const QWidget* control) const;
    void runInitialFocus();
    void initialFocus();
    void takeFocus();
    void selectOnPress(int button);
    void changeFont(const QFont& font, const QString& name, bool relayout);
    QPointF elementPoint(const QPointF& pixels) const;

    RadioButton* m_button;
    QString m_caption;
    int m_backStyle = 0;
    qint32 m_appearance = 1;
    qint32 m_alignment = 0;
    OleColor m_backColor = kDefaultBackColor;
    OleColor m_foreColor = kDefaultForeColor;
    bool m_fontTransparent = true;
    double m_buttonLeft = 0;
    double m_buttonTop = 0;
    double m_captionLeft = 270;
    double m_captionTop = 30;
    bool m_initialFocusDone = false;
    bool m_mouseDown = false;
};
