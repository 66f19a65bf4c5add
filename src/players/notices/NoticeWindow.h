#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>

#include "platform/ui/Units.h"

class QLabel;
class QPainter;
class TranslucentForm;

namespace notices {

// The fixed dialog frame of the notices and the reminder: three pixels on each side, raised.
inline constexpr int kFramePixels = 3;

// Draws the raised three-pixel dialog frame just inside `outer`.
void PaintDialogFrame(QPainter& p, const QRect& outer);

// The work area (the screen without its panels) of the primary screen, in twips.
QRect WorkAreaTwips();

// Whole-number division of a twips value by the twips per pixel, as windows are moved.
int TwipsToWholePixels(int twips);

// Where a notice at `notice` (pixels) goes so that it never lies over the tray icon `icon`: where
// it is when the two do not meet; otherwise moved the least way off the icon (above, below, left
// or right of it) that keeps it whole on `screen`. A panel that reserves no room leaves the
// icon inside the work area, where the notice's corner would cover it and take its clicks.
QPoint PlaceOffIcon(const QRect& notice, const QRect& icon, const QRect& screen);

// Moves `window` to `place` (pixels) and keeps it there: a window manager that places a new
// window by its own rule (at the screen's top left while the screen is empty) is moved back.
// The notices have no caption to drag, so no move of the user's is undone.
void MoveAndKeep(QWidget* window, const QPoint& place);

// The close box of a notice: a 14 x 14 pixel light grey square with a black cross, raised while
// up and sunken while the button is held; releasing it over the box reports `released`.
class NoticeCloseBox : public QWidget {
    Q_OBJECT
public:
    explicit NoticeCloseBox(QWidget* parent);
    bool Pressed() const { return m_pressed; }

    // The picture of the box, up or pressed.
    static QImage Picture(bool pressed);

Q_SIGNALS:
    void released();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool m_pressed = false;
};

// The frame every notice beside the tray shares: a caption strip with its title and close box,
// a strip left, right and below, an inner bevel of twelve lines around the text area, all in
// the current theme. The notice is shown without taking the focus, kept above other windows,
// not activated by clicks, made translucent when translucent pop-ups are on, and placed at the
// bottom-right corner of the work area. Sizes are twips; W is the window's outer width.
class NoticeWindow : public QWidget {
    Q_OBJECT
public:
    // Outer width, twips.
    int OuterWidthTwips() const { return m_outerWidth; }
    // The top of the bottom strip (B), twips.
    int StripBottom() const { return m_stripBottom; }

    QWidget* Header() const { return m_header; }
    QLabel* Label1() const { return m_label1; }
    NoticeCloseBox* ControlBoxUp() const { return m_closeBox; }
    TranslucentForm* Translucency() const { return m_translucent.get(); }

    // Hides and unloads the notice (another window of the program became active).
    void Form_Deactivate();
    // Hides the notice, releases what it holds and lets it go; the one place a notice ends.
    void Unload();
    bool Unloaded() const { return m_unloaded; }

    // The x of the outer right frame line: W - 165.
    int RightLine() const { return m_outerWidth - kRightLineFromEdge; }

    static constexpr int kHeaderHeight = 330;
    static constexpr int kRightLineFromEdge = 165;

protected:
    NoticeWindow(const QString& name, const QString& title, int clientHeight, int stripBottom);
    ~NoticeWindow() override;

    // The notice's own part of unloading, before it goes.
    virtual void Form_Unload() = 0;

    // Sizes the frame to the outer width W (twips) and moves the window to the bottom-right
    // corner of the work area, off the tray icon.
    void PlaceBesideTray(int outerWidth);
    // Shows without activation and above other windows, then the pop-up translucency.
    void ShowNoActivate();
    // Hides a shown notice and lets pending events run; false when the notice was unloaded
    // meanwhile.
    bool HideForNewText();

    QWidget* ClientArea() const;

private:
    class ClientPane;

    QString m_name;
    int m_clientHeight;
    int m_stripBottom;
    int m_outerWidth = 0;
    bool m_unloaded = false;
    ClientPane* m_client = nullptr;
    QWidget* m_header = nullptr;
    QLabel* m_label1 = nullptr;
    NoticeCloseBox* m_closeBox = nullptr;
    QLabel* m_label2 = nullptr;
    QLabel* m_label3 = nullptr;
    QLabel* m_label4 = nullptr;
    std::unique_ptr<TranslucentForm> m_translucent;

    void paintEvent(QPaintEvent* event) override;
};

} // namespace notices
