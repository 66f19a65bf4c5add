#pragma once

#include <QVariantMap>
#include <QWidget>

#include "platform/ui/Units.h"

class QLabel;

// A framed text label: Label1 inside four one-pixel lines in the window-text colour, its text
// aligned left or right. Clicks and mouse actions on the label and keys on the control reach
// the host unchanged; the control and its label show the program's own pointer.
//
// Mouse events carry the button (1 left, 2 right, 4 middle), the shift state and X, Y in twips
// relative to the label.
class NewLabel2 : public QWidget {
    Q_OBJECT

public:
    using OleColor = platform::ui::OleColor;

    static constexpr OleColor kDefaultBackColor = 0x8000000Fu;
    static constexpr OleColor kFrameColor = 0x80000008u; // window text
    static constexpr int kDesignWidth = 1200;
    static constexpr int kDesignHeight = 255;

    explicit NewLabel2(QWidget* parent = nullptr);

    void setCaption(const QString& caption);
    QString Caption() const;
    QWidget* hWnd() { return this; }
    OleColor BackColor() const { return m_backColor; }
    void setBackColor(OleColor color);
    bool RightAdjust() const;
    void setRightAdjust(bool right);
    void Refresh();

    QLabel* Label1() const { return m_label1; }
    // The frame lines in twips, as (x1, y1, x2, y2): left, right, top, bottom.
    QRectF LineLeft() const;
    QRectF LineRight() const;
    QRectF LineTop() const;
    QRectF LineBottom() const;

    void ReadProperties(const QVariantMap& bag);
    void WriteProperties(QVariantMap& bag) const;

    // The pointer over the control: 32 x 32, drawn here.
    static QCursor LabelCursor();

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
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyBackColor();

    QLabel* m_label1;
    OleColor m_backColor = kDefaultBackColor;
    bool m_pressedOnLabel = false;
};
