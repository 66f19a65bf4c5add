#pragma once

#include <QImage>
#include <QPixmap>
#include <QVariantMap>
#include <QWidget>

// The small round button of the option control: one of eight 13 × 13 pixel pictures chosen by
// the selected state, the look (Appearance 0 flat, anything else 3D) and whether it is enabled,
// in a window cut to a circle so that what lies behind shows at the corners. It passes its mouse
// and key events on to its host unchanged and raises nothing when a property changes. It keeps
// itself 195 twips square.
class RadioButton : public QWidget {
    Q_OBJECT

public:
    static constexpr int kSizeTwips = 195;
    static constexpr int kImageSize = 13;

    // The stored state pictures, by name: TrueFlat, True3D, FalseFlat, False3D, TrueFlatDisabled,
    // True3DDisabled, FalseFlatDisabled, False3DDisabled.
    static QImage StateImage(bool enabled, bool value, qint32 appearance);

    explicit RadioButton(QWidget* parent = nullptr);

    bool Enabled() const { return isEnabled(); }
    void setEnabled(bool enabled);
    bool Value() const { return m_value; }
    void setValue(bool value);
    qint32 Appearance() const { return m_appearance; }
    void setAppearance(qint32 appearance);
    QPixmap MouseIcon() const { return m_mouseIcon; }
    void setMouseIcon(const QPixmap& icon);
    int MousePointer() const { return m_mousePointer; }
    void setMousePointer(int pointer);
    // Repaints at once.
    void Refresh();

    // The picture showing now.
    QImage CurrentImage() const { return StateImage(isEnabled(), m_value, m_appearance); }

    void ReadProperties(const QVariantMap& bag);
    void WriteProperties(QVariantMap& bag) const;

Q_SIGNALS:
    void Click();
    void DblClick();
    void KeyDown(int KeyCode, int Shift);
    void KeyPress(int KeyAscii);
    void KeyUp(int KeyCode, int Shift);
    // X, Y in twips.
    void MouseDown(int Button, int Shift, float X, float Y);
    void MouseMove(int Button, int Shift, float X, float Y);
    void MouseUp(int Button, int Shift, float X, float Y);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    void applyRegion();
    void applyMousePointer();

    bool m_value = false;
    qint32 m_appearance = 1;
    QPixmap m_mouseIcon;
    int m_mousePointer = 0;
    bool m_mouseDown = false;
};
