#pragma once

#include <QVariantMap>

#include "TransparentControl.h"

// The check box of the player, sleep and alarm windows: a box with a caption beside it over a
// copy of the host's background. A click anywhere on it (box, caption or free area) or Space
// toggles the box; every change of state, also one assigned from code, raises Click once, with
// Value already holding the new state. Positions are twips in the control's own coordinates.
//
// The box is 195 twips square. Alignment 0 puts it at the left with the caption at 270; any
// other value puts it at the right edge with the caption at 30 (arranged when Alignment is set,
// not again when the width changes). The box is centred vertically; the caption sits at the top.
class TransCheck : public TransparentControl {
    Q_OBJECT
    // Published for the recolouring, which keeps a caption readable on the pattern behind it.
    Q_PROPERTY(quint32 ForeColor READ ForeColor WRITE setForeColor)

public:
    static constexpr int kBoxSize = 195;
    static constexpr OleColor kDefaultBackColor = 0x8000000Fu; // the system button face
    static constexpr OleColor kDefaultForeColor = 0x80000012u; // the system button text

    explicit TransCheck(QWidget* parent = nullptr);

    // 0 unchecked, 1 checked; any other value is stored as 1.
    int Value() const { return m_value; }
    void setValue(int value);
    bool Enabled() const { return isEnabled(); }
    void setEnabled(bool enabled);
    QString Caption() const { return m_caption; }
    void setCaption(const QString& caption);
    // 0 transparent caption, 1 the caption on a box of BackColor.
    int BackStyle() const { return m_backStyle; }
    void setBackStyle(int style);
    // 0 flat box, 1 sunken 3D box.
    int Appearance() const { return m_appearance; }
    void setAppearance(int appearance);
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

    void ReadProperties(const QVariantMap& bag);
    void WriteProperties(QVariantMap& bag) const;

    // The drawn arrangement, twips.
    QRectF BoxRect() const;
    QRectF CaptionRect() const;

Q_SIGNALS:
    void Click();
    void KeyDown(int KeyCode, int Shift);
    void KeyPress(int KeyAscii);
    void KeyUp(int KeyCode, int Shift);
    void MouseDown(int Button, int Shift, float X, float Y);
    void MouseMove(int Button, int Shift, float X, float Y);
    void MouseUp(int Button, int Shift, float X, float Y);

protected:
    void paintContent(QPainter& painter) override;
    OleColor backColorForPaint() const override { return m_backColor; }
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void arrange();
    void layoutParts();
    void toggle();
    void changeFont(const QFont& font, const QString& name, bool relayout);
    QPointF elementPoint(const QPointF& pixels) const;
    void paintBox(QPainter& painter) const;

    int m_value = 0;
    QString m_caption;
    int m_backStyle = 0;
    int m_appearance = 1;
    qint32 m_alignment = 0;
    OleColor m_backColor = kDefaultBackColor;
    OleColor m_foreColor = kDefaultForeColor;
    bool m_fontTransparent = true;
    double m_boxLeft = 0;
    double m_boxTop = 0;
    double m_captionLeft = 270;
    double m_captionTop = 0;
    bool m_spaceDown = false;
    bool m_mouseDown = false;
};
