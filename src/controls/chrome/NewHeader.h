#pragma once

#include <QPointer>
#include <QVariantMap>
#include <QWidget>

#include <array>

#include "platform/ui/Units.h"

class QMenu;

// The drawn caption bar of the program's borderless windows, 375 twips high: a tab-shaped
// gradient with a bevelled outline, the caption centred on the tab, and two round glyphs at the
// right end (minimise in yellow, close in red). The gradient is lighter while the host window is
// not the active one (checked every 100 ms). Dragging the bar moves the host, which can never be
// pushed wholly past the screen's left or top edge.
//
// The bar never minimises or closes its host itself: a release on a glyph, or the small menu that
// a click on the bar's top-left square (where the host shows its icon) opens, raises FormMinimize
// or FormClose and the host acts. A right click on the bar opens the window's system menu, which
// hosts fill with their own commands; a chosen command goes to the host window as a
// SystemMonitor::SystemCommandEvent, and the standard commands the host leaves alone act on it
// as a window manager's menu would.
//
// Mouse events carry the button (1 left, 2 right, 4 middle), the shift state and X, Y in twips,
// relative to the caption when the pointer is over it.
class NewHeader : public QWidget {
    Q_OBJECT
    Q_PROPERTY(quint32 BackColor READ BackColor WRITE setBackColor)

public:
    using OleColor = platform::ui::OleColor;

    static constexpr int kHeight = 375;
    static constexpr int kRows = 21;
    static constexpr OleColor kDefaultBackColor = platform::ui::Rgb(210, 210, 210);
    static constexpr int kInactiveLighten = 70;

    // The standard entries of a window's system menu, by command id.
    static constexpr int SC_SIZE = 0xF000;
    static constexpr int SC_MOVE = 0xF010;
    static constexpr int SC_MINIMIZE = 0xF020;
    static constexpr int SC_MAXIMIZE = 0xF030;
    static constexpr int SC_CLOSE = 0xF060;
    static constexpr int SC_RESTORE = 0xF120;

    explicit NewHeader(QWidget* parent = nullptr);

    QString Caption() const { return m_caption; }
    void setCaption(const QString& caption);
    // False: the bar ignores pointer movement (no tooltips, no dragging, no MouseMove).
    bool Moveable() const { return m_moveable; }
    void setMoveable(bool moveable);
    QWidget* hWnd() { return this; }
    // The host's window; only stored.
    void setFormHandle(QWidget* form) { m_formHandle = form; }
    // The gradient's base colour; 0xFFFFFFFF (-1) stands for RGB(210, 210, 210). Setting it
    // paints the lighter, inactive shade at once; the next activity check corrects it.
    OleColor BackColor() const { return m_backColor; }
    void setBackColor(OleColor color);

    void ReadProperties(const QVariantMap& bag);
    void WriteProperties(QVariantMap& bag) const;

    // The colour of gradient row 0..20 as painted now.
    OleColor RowColor(int row) const { return m_rowColors[size_t(row)]; }
    bool Dragging() const { return m_dragging; }
    QMenu* HeaderMenu() const { return m_headerMenu; }
    // The stand-in for the window's system menu: Restore, Move, Size, Minimize, Maximize, a
    // separator and Close, each action holding its command id; hosts trim and extend it.
    QMenu* SystemMenu() const { return m_systemMenu; }

    // Paints the 21 rows from `base` + 2, each row 10 darker than the one above.
    void PaintHeaderLines(OleColor base);

Q_SIGNALS:
    void FormMinimize();
    void FormClose();
    void MouseDown(int Button, int Shift, float X, float Y);
    void MouseMove(int Button, int Shift, float X, float Y);
    void MouseUp(int Button, int Shift, float X, float Y);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void connectToHost();
    void checkActivity();
    int widthTwips() const;
    QRectF captionRect() const;
    QRectF closeGlyph() const;
    QRectF minimizeGlyph() const;
    bool overCaption(const QPointF& twips) const;
    QPointF pointerTwips() const;
    void runSystemCommand(int id);

    QString m_caption = QStringLiteral("NewHeader");
    bool m_moveable = true;
    QPointer<QWidget> m_formHandle;
    OleColor m_backColor = kDefaultBackColor;
    std::array<OleColor, kRows> m_rowColors {};
    QPointer<QWidget> m_myParent;
    QMenu* m_headerMenu;
    QMenu* m_systemMenu;
    bool m_dragging = false;
    bool m_pressOnCaption = false;
    bool m_pressOnIcon = false;
    QPointF m_dragOffset;
};
