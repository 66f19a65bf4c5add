#pragma once

#include <QVariantMap>
#include <QWidget>

#include "platform/ui/Units.h"

// The round help button ("?"): an ellipse in ButtonColor with a three-step bevelled rim that
// looks raised, and sunken while a mouse button is held on it, and a bold caption in the middle.
// A press repaints sunken before MouseDown reaches the host, a release raised before MouseUp.
// Enter clicks it only while it has the focus; the focus itself is not drawn.
//
// Mouse events carry the button (1 left, 2 right, 4 middle), the shift state and X, Y in twips.
class Button : public QWidget {
    Q_OBJECT

public:
    using OleColor = platform::ui::OleColor;

    static constexpr OleColor kDefaultForeColor = 0x80000012u;
    static constexpr OleColor kDefaultButtonColor = 0x8000000Fu;
    static constexpr OleColor kDefaultBackColor = 0x8000000Fu;
    static constexpr OleColor kDisabledText = 0x808080u;
    static constexpr OleColor k3DLight = 0x80000016u;
    static constexpr double kCaptionMargin = 5;

    explicit Button(QWidget* parent = nullptr);

    bool Enabled() const { return m_enabled; }
    void setEnabledState(bool enabled);
    OleColor ForeColor() const { return m_foreColor; }
    void setForeColor(OleColor color);
    OleColor ButtonColor() const { return m_buttonColor; }
    void setButtonColor(OleColor color);
    OleColor BackColor() const { return m_backColor; }
    void setBackColor(OleColor color);
    QString Caption() const { return m_caption; }
    void setCaption(const QString& caption);

    bool Pressed() const { return m_pressed; }
    bool HasFocus() const { return m_hasFocus; }

    // The face's geometry, twips: W and H, the radius r, and the caption's place.
    double FaceWidth() const;
    double FaceHeight() const;
    int Radius() const;
    QPointF CaptionPosition() const;

    void ReadProperties(const QVariantMap& bag);
    void WriteProperties(QVariantMap& bag) const;

Q_SIGNALS:
    void Click();
    void MouseDown(int MouseButton, int Shift, float X, float Y);
    void MouseMove(int MouseButton, int Shift, float X, float Y);
    void MouseUp(int MouseButton, int Shift, float X, float Y);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void applyBackground();

    OleColor m_foreColor = kDefaultForeColor;
    OleColor m_buttonColor = kDefaultButtonColor;
    OleColor m_backColor = kDefaultBackColor;
    QString m_caption = QStringLiteral("Button");
    bool m_pressed = false;
    bool m_enabled = true;
    bool m_hasFocus = false;
};
