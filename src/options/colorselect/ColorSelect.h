#pragma once

#include <QImage>
#include <QWidget>

#include <functional>

#include "platform/ui/Units.h"

class PushButton;
class QLabel;

namespace colorselect {

// The hue bar, `width` × `height` pixels: six bands of s = height / 6 rows (s unrounded), red,
// magenta, blue, cyan, green, yellow and back to red. Each band's step i draws one line from
// (0, k s + i) to (17, k s + i + 2) (the first band level); all six lines of one step before the
// next; c = 255 i / s and d = 255 - c, rounded halves to even.
QImage DrawHueBar(int width, int height);

// The saturation and brightness square for `hue` (red in the low byte): white at the top left,
// the hue at the top right, black along the bottom. The running colour is kept in doubles and
// stepped by subtraction, each part rounded halves to even when the pixel is set.
QImage DrawColorSquare(platform::ui::OleColor hue, int width, int height);
// The same into an existing image of the right size (no allocation).
void DrawColorSquareInto(QImage& image, platform::ui::OleColor hue);

// The colour of an image pixel as a 32-bit colour value (red in the low byte).
platform::ui::OleColor PixelColor(const QImage& image, int x, int y);

} // namespace colorselect

// What the picker hands back and where it stands; the options window installs these.
struct ColorSelectServices {
    // The edited custom colour (OptionsEntry.SetCustomColor), then the theme rule run again.
    std::function<void(platform::ui::OleColor)> setCustomColor = [](platform::ui::OleColor) {};
    std::function<void()> colorThemeClick = [] {};
    // The options window takes the focus after OK.
    std::function<void()> focusOptions = [] {};
    // The unclamped place (twips, screen) beside the row of custom colour `index`: x beside the
    // rows, y the row's top less 15. Only x counts for an index outside 1..3.
    std::function<QPointF(int index)> anchor = [](int) { return QPointF(); };
};

// The colour picker: one instance, loaded hidden at start-up (after the first run) and then only
// shown and hidden; it keeps its hue and square between uses.
class ColorSelect : public QWidget {
    Q_OBJECT
public:
    static ColorSelectServices& services();
    // Loads the one instance (hidden) when there is none.
    static ColorSelect* Load();
    static ColorSelect* existing();

    static constexpr int kClientWidth = 5535;
    static constexpr int kClientHeight = 4020;
    static constexpr int kSquareTwips = 3885;
    static constexpr int kBarWidthTwips = 255;
    // The marker line runs from x 0 to this; the bar lines too.
    static constexpr int kMarkerLength = 17;
    // The pick cursor's rings, pixels across, and where a parked cursor stands.
    static constexpr int kOuterRing = 13;
    static constexpr int kInnerRing = 11;
    static constexpr int kParked = -20;

    bool DraggingHue = false;
    bool PickingColor = false;

    platform::ui::OleColor NewColor() const { return m_newColor; }
    platform::ui::OleColor OldColor() const { return m_oldColor; }
    // The caller's start: both patches show `color`.
    void setColors(platform::ui::OleColor color);
    int MarkerRow() const { return m_markerRow; }
    // The outer ring's top-left corner (parked: x = -20).
    QPoint CursorTopLeft() const { return m_cursor; }
    bool Picked() const { return m_cursor.x() > kParked; }
    const QImage& SquareImage() const { return m_square; }
    const QImage& HueBarImage() const { return m_bar; }
    QWidget* ColorSel() const { return m_colorSel; }
    QWidget* ColorMap() const { return m_colorMap; }
    QLabel* lblRGB(int i) const { return m_rgb[size_t(i)]; }
    PushButton* saveButton() const { return m_saveButton; }
    PushButton* cancelButton() const { return m_cancelButton; }
    // Called while the square is redrawn (tests see the window disabled then).
    std::function<void()> onRedraw;

    void SetPosition(int index);
    // The mouse on the bar and the square, in pixels of each; the positions are clamped.
    void ColorMap_MouseDown();
    void ColorMap_MouseMove(int y);
    void ColorMap_MouseUp(int y);
    void ColorSel_MouseDown(int x, int y);
    void ColorSel_MouseMove(int x, int y);
    void ColorSel_MouseUp(int x, int y);
    void MoveColorCursor(int& x, int& y);
    void ShowRGB();
    void saveButton_Click();
    void cancelButton_Click();
    void Form_KeyUp(int keyCode, int shift);

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ColorSelect();
    void redrawSquare(platform::ui::OleColor hue);
    void setNewColor(platform::ui::OleColor color);
    QPoint clampToSquare(int x, int y) const;
    int clampToBar(int y) const;

    QImage m_bar;
    QImage m_square;
    QWidget* m_colorSel = nullptr;
    QWidget* m_colorMap = nullptr;
    QWidget* m_newPatch = nullptr;
    QWidget* m_oldPatch = nullptr;
    std::array<QLabel*, 3> m_rgb {};
    PushButton* m_saveButton = nullptr;
    PushButton* m_cancelButton = nullptr;
    platform::ui::OleColor m_newColor = 0;
    platform::ui::OleColor m_oldColor = 0;
    int m_markerRow = 0;
    QPoint m_cursor {kParked, kParked};
};
