#pragma once

#include <QVariantMap>
#include <QWidget>

#include "platform/ui/Units.h"

class MouseWheel;
class NewImage;
class QPainter;
class QTimer;

// The drawn vertical scroll bar every list and grid stands on. Its Value runs 0..Max; the host
// maps it to a row. Arrow boxes at both ends step by one (repeating every 50 ms while held), a
// press on the track pages by LargeChange towards the press point, the thumb can be dragged,
// and with MouseWheel on every wheel notch over the program steps by one.
//
// Change(ScrollValue) is raised after every change of Value, at once and before the call that
// caused it returns; a thumb drag raises Scroll at each move and one Change at the release.
// Positions are twips from the control's top-left corner; the control is always 255 wide.
class NewVScroll : public QWidget {
    Q_OBJECT

public:
    using OleColor = platform::ui::OleColor;

    static constexpr OleColor kDefaultBackColor = 0x8000000Fu; // the system button face
    static constexpr int kWidth = 255;
    static constexpr int kTrackTop = 225; // the up box's bottom line at 210, plus 15
    static constexpr int kMinThumbHeight = 120;
    static constexpr int kRestInterval = 200;
    static constexpr int kRepeatInterval = 50;

    explicit NewVScroll(QWidget* parent = nullptr);
    ~NewVScroll() override;

    // A negative Max is taken as 0. Writing Max neither clamps Value nor moves the thumb.
    int Max() const { return m_max; }
    void setMax(int max);
    // Held within 1..999.
    int LargeChange() const { return m_largeChange; }
    void setLargeChange(int largeChange);
    // Held within 0..Max; Change is raised when the value moved.
    int Value() const { return m_value; }
    void setValue(int value);
    QWidget* hWnd() { return this; }
    OleColor BackColor() const { return m_backColor; }
    void setBackColor(OleColor color);
    bool MouseWheel() const { return m_mouseWheel; }
    void setMouseWheel(bool on);

    void ReadProperties(const QVariantMap& bag);
    void WriteProperties(QVariantMap& bag) const;

    // The drawn state, for hosts and tests.
    int ThumbTop() const { return m_thumbTop; }
    int ThumbHeight() const { return m_thumbHeight; }
    int TrackLength() const { return m_trackLength; }
    OleColor ThumbColor() const { return m_thumbColor; }
    int PressedArrow() const { return m_pressedArrow; }
    bool Dragging() const { return m_dragging; }
    NewImage* ArrowUp() const { return m_arrowUp; }
    NewImage* ArrowDown() const { return m_arrowDown; }
    ::MouseWheel* MouseWheel1() const { return m_mouseWheel1; }

Q_SIGNALS:
    void Change(int ScrollValue);
    void Scroll();
    void MouseMove(int Button, int Shift, float X, float Y);
    void KeyUp(int KeyCode, int Shift);
    void KeyDown(int KeyCode, int Shift);
    void PropertyChanged(const QString& name);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    enum Arrow { NoArrow = 0, UpArrow = 1, DownArrow = 2 };

    int heightTwips() const;
    int downBoxTop() const { return m_downBoxTop; }
    int lowestThumbTop() const;

    void Layout();
    void SetThumbHeight();
    void SizeThumb();
    void PositionThumb();
    void ValueFromThumb(double y);

    void pressAt(int button, double y);
    void releaseAt(int button, double y);
    void arrowPress(Arrow arrow);
    void arrowRelease(Arrow arrow);
    void arrowMove(Arrow arrow, int button, int shift, float x, float y);
    void arrowStep(Arrow arrow);
    void pageStep(bool up);
    void wheelMoved(int direction);
    void SetRepeatTimer(QTimer* timer, bool on);
    void setBoxPressed(Arrow arrow, bool pressed);

    // Pointer tests read the cursor, as a held button gives no events of its own.
    QPointF cursorTwips(const QWidget* widget) const;
    bool IsPointerOutside() const;
    bool IsPointerOffArrow(const NewImage* arrow) const;

    void paintBox(QPainter& p, int top, bool pressed, bool innerShown, bool isDownBox) const;
    void paintThumb(QPainter& p) const;

    int m_max = 0;
    int m_largeChange = 1;
    int m_value = 0;
    OleColor m_backColor = kDefaultBackColor;
    bool m_mouseWheel = false;

    int m_trackLength = 0;
    int m_downBoxTop = 0;
    int m_thumbTop = kTrackTop;
    int m_thumbHeight = kMinThumbHeight;
    OleColor m_thumbColor = 0;
    bool m_dragging = false;
    int m_valueAtPress = 0;
    int m_lastDragY = 0;
    int m_pressY = 0;
    int m_pressedArrow = NoArrow;

    bool m_upPressed = false;
    bool m_downPressed = false;
    // The innermost bevel lines of a box appear after its first release.
    bool m_upInnerShown = false;
    bool m_downInnerShown = false;

    NewImage* m_arrowUp;
    NewImage* m_arrowDown;
    ::MouseWheel* m_mouseWheel1;
    QTimer* m_timerUp;
    QTimer* m_timerDown;
    QTimer* m_timerScrollUp;
    QTimer* m_timerScrollDn;
};
