#pragma once

#include <QVariantMap>

#include "TransparentControl.h"

// The horizontal slider of the player windows: a grooved track and a coloured thumb over a copy
// of the host's background. The user drags the thumb or clicks the track with the left button,
// or moves it with Left/Right (SmallChange) and Page Up/Page Down (LargeChange); Up and Down
// walk the focus. Positions are twips in the control's own coordinates; the control is always
// 285 twips high.
//
// Events: Changed(value) on every assignment of Value, also when it did not change; Scroll(value)
// while the thumb is dragged and after a key moved it; Click(value) at the release of the left
// button. Scrolling is true from a left-button press until the next release, so a host that
// moves the thumb from a timer can leave it alone meanwhile. The keyboard and mouse events are
// passed on with their arguments (button 1 left, 2 right, 4 middle; X, Y in twips).
class TransSlider : public TransparentControl {
    Q_OBJECT

public:
    static constexpr int kHeight = 285;
    static constexpr OleColor kDefaultBackColor = 0x8000000Fu; // the system button face
    static constexpr OleColor kDefaultSliderColor = 0x80FFu; // orange
    static constexpr OleColor kDisabledThumbColor = 0x808080u;
    static constexpr int kTrackStart = 90;
    static constexpr int kThumbWidth = 90;
    static constexpr int kThumbHeight = 195;
    static constexpr int kThumbTop = 45;

    explicit TransSlider(QWidget* parent = nullptr);

    qint32 Value() const { return m_value; }
    void setValue(qint32 value);
    qint32 Max() const { return m_max; }
    // Refused with a message when below Min.
    void setMax(qint32 max);
    qint32 Min() const { return m_min; }
    // Refused with a message when above Max.
    void setMin(qint32 min);
    qint32 SmallChange() const { return m_smallChange; }
    void setSmallChange(qint32 change);
    qint32 LargeChange() const { return m_largeChange; }
    void setLargeChange(qint32 change);
    // 0 rectangle, 1 oval; other values are kept and leave the thumb as it is.
    qint32 SliderShape() const { return m_sliderShape; }
    void setSliderShape(qint32 shape);
    bool Enabled() const { return isEnabled(); }
    void setEnabled(bool enabled);
    qint32 BackStyle() const { return m_backStyle; }
    void setBackStyle(qint32 style);
    OleColor BackColor() const { return m_backColor; }
    void setBackColor(OleColor color);
    OleColor SliderColor() const { return m_sliderColor; }
    void setSliderColor(OleColor color);
    bool Scrolling() const { return m_scrolling; }

    void ReadProperties(const QVariantMap& bag);
    void WriteProperties(QVariantMap& bag) const;

    // The drawn state, twips: the thumb's left edge, the track's right end, twips per unit.
    float ThumbLeft() const { return m_thumbLeft; }
    int TrackEnd() const { return m_trackEnd; }
    float Scale() const { return m_scale; }

Q_SIGNALS:
    void Scroll(qint32 SliderValue);
    void Changed(qint32 SliderValue);
    void Click(qint32 SliderValue);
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
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void layoutTrack();
    void PositionThumb();
    void UpdateScale();
    qint32 SnapToTrack(float x) const;
    void ValueFromThumb();
    void stepValue(qint64 step);
    int widthTwips() const;

    qint32 m_value = 0;
    qint32 m_max = 100;
    qint32 m_min = 0;
    qint32 m_smallChange = 1;
    qint32 m_largeChange = 5;
    qint32 m_sliderShape = 0;
    qint32 m_backStyle = 0;
    int m_borderStyle = 0;
    bool m_ovalThumb = false;
    OleColor m_backColor = kDefaultBackColor;
    OleColor m_sliderColor = kDefaultSliderColor;
    float m_scale = 1.0f;
    bool m_scrolling = false;
    float m_thumbLeft = kThumbTop;
    int m_trackEnd = 0;
    int m_rightMarks = 0; // the width the right end marks were placed for
};
