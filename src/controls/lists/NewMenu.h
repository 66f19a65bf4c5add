#pragma once

#include <QPointer>
#include <QRect>
#include <QString>
#include <QVariantMap>
#include <QWidget>

#include <vector>

#include "GridText.h"
#include "platform/ui/Units.h"

class NewVScroll;
class QPainter;
class QTimer;

// The program's own drop-down and pop-up menu: a column of rows, each an item (a caption,
// optionally with a tick) or a separator line, inside a raised three-line border in the host's
// theme colour. The row under the pointer, or the one reached with the arrow keys, is shown in
// a darker shade with white text. When more rows are added than fit MaxHeight, the embedded
// scroll bar shows at the right and the rows scroll by whole rows.
//
// A host reuses one menu for every showing: Clear, AddItem / AddLine, Show, then reacts to
// Click(Text, Row, Button). A left release or Enter hides the menu before Click is raised; a
// right or middle release keeps it open and highlights that row. Click is the last thing the
// menu does, so a host may delete the menu (or its window) in its handler.
//
// All measures are twips in the control's own client area; pixels are rounded only when
// painting. Rows are numbered from 0, separators included.
class NewMenu : public QWidget {
    Q_OBJECT
    // The colour themes recolour the program's own controls through this property.
    Q_PROPERTY(quint32 BackColor READ BackColor WRITE setBackColor)

public:
    using OleColor = platform::ui::OleColor;

    static constexpr OleColor kDefaultBackColor = 0x8000000Fu; // the system button face
    static constexpr int kDefaultAlignment = 2; // centred
    static constexpr int kRowHeight = 225;
    // The three border lines, 15 twips apart, take 45 twips on each side.
    static constexpr int kBorder = 45;
    static constexpr int kCheckIndent = 180;
    static constexpr int kWheelInterval = 100;
    static constexpr int kAutoScrollInterval = 200;

    // The looks of a row's tick: black, white, grey, none.
    enum CheckLook { CheckBlack = 0, CheckWhite = 1, CheckDisabled = 2, CheckBlank = 3 };

    explicit NewMenu(QWidget* parent = nullptr);
    ~NewMenu() override;

    // 0 left, 1 right, 2 centre; applies to every row, also those added later.
    int Alignment() const { return m_alignment; }
    void setAlignment(int alignment);
    OleColor BackColor() const { return m_backColor; }
    void setBackColor(OleColor color);
    // Rounded down to whole rows plus the border; a limit below one row becomes one row (315).
    // 0 is no limit. Sizes follow at the next added row.
    int MaxHeight() const { return m_maxHeight; }
    void setMaxHeight(int maxHeight);
    // Caps the control's width at the next added row; 0 is no limit.
    int MaxWidth() const { return m_maxWidth; }
    void setMaxWidth(int maxWidth);
    // While on, the highlight does not move.
    bool Freeze() const { return m_freeze; }
    void setFreeze(bool freeze);
    // The first visible row, through the scroll bar (which keeps it within 0..its Max).
    void setValue(int value);
    int Rows() const { return static_cast<int>(m_rows.size()); }
    bool RowEnabled(int row) const;
    void setRowEnabled(int row, bool enabled);
    // Only checkable rows take a tick.
    void setChecked(int row, bool checked);
    QWidget* hWnd() { return this; }

    void Show();
    void Hide();
    void Clear();
    // An empty caption adds nothing. The caption is shown as given (no mnemonics, no markup).
    void AddItem(const QString& lCaption, bool lCheckable = false);
    void AddLine();
    // -1, a separator or a row out of range leaves no row highlighted.
    void HighlightLine(int whichLine);

    void ReadProperties(const QVariantMap& bag);
    void WriteProperties(QVariantMap& bag) const;

    // The control's size in twips, which the host window takes as its own.
    int Width() const { return m_width; }
    int Height() const { return m_height; }

    // The drawn state, for hosts and tests.
    int VisibleRows() const { return m_visibleRows; }
    int CurrentRow() const { return m_currentRow; }
    int LastHoverRow() const { return m_lastHoverRow; }
    bool SuppressHover() const { return m_suppressHover; }
    int WidestItem() const { return m_widestItem; }
    OleColor HighlightColor() const { return m_highlightColor; }
    // The row strip's top inside the frame: -(first visible row x 225).
    int StripTop() const { return m_stripTop; }
    // Width of every row panel: the frame less the scroll bar while it shows.
    int RowWidth() const;
    // The rows' captions as drawn, for the window report.
    controls::gridtext::ShownTexts ShownTexts() const;
    bool RowIsItem(int row) const;
    bool RowCheckable(int row) const;
    bool RowChecked(int row) const;
    // The shown caption, padded with two blanks on each side.
    QString RowCaption(int row) const;
    OleColor RowPanelColor(int row) const;
    OleColor RowTextColor(int row) const;
    bool RowHandPointer(int row) const;
    int RowCheckLook(int row) const;
    OleColor RowCheckColor(int row) const;
    // The caption's left edge inside its row: 0, or 180 on a checkable row.
    int CaptionLeft(int row) const;
    // Where a row's caption is drawn, in the control's pixels, at the rows' present scroll.
    QRect CaptionRect(int row) const;
    // The part of the control the rows are drawn in, inside the border, in its pixels.
    QRect RowsArea() const;
    // The row under a point in the control's pixels, or -1 (border, scroll bar, no row).
    int RowAt(QPoint pixels) const;
    NewVScroll* VScroll1() const { return m_vscroll; }
    QTimer* Timer2() const { return m_timer2; }
    QTimer* TimerUp() const { return m_timerUp; }
    QTimer* TimerDn() const { return m_timerDn; }

Q_SIGNALS:
    void Click(const QString& Text, int Row, int Button);
    void PropertyChanged(const QString& name);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    struct Row {
        QString caption; // padded; empty on a separator
        bool isItem = false;
        bool checkable = false;
        bool checked = false;
        bool enabled = true;
        OleColor panel = 0;
        OleColor text = 0;
        bool hand = false;
        int look = CheckBlank;
        OleColor lookColor = 0;
    };

    bool validRow(int row) const { return row >= 0 && row < Rows(); }
    bool barShown() const;
    void setSize(int width, int height);
    void LayoutMenu();
    void placeBar();
    void appendRow(Row row);
    void SetRowCheckImage(int row, int look, OleColor color);
    void ResetLooks();
    void paintRowHighlighted(int row);
    OleColor highlightText() const;
    int highlightTick() const;

    void HoverRow(int row);
    void ChooseRow(int row, int button);
    void MenuKeyDown(int keyCode);
    void MenuKeyUp(int keyCode);
    void VScroll1_Change(int scrollValue);
    void Timer2_Timer();
    void TimerUp_Timer();
    void TimerDn_Timer();
    void BorderMove(double x, double y);
    // The pointer in the control's twips, read from the screen.
    QPointF cursorTwips() const;
    void updatePointer();
    void watchHost();

    void paintBorder(QPainter& p) const;
    void paintRow(QPainter& p, int row, int top) const;

    std::vector<Row> m_rows;
    int m_width = 1200;
    int m_height = kRowHeight + 2 * kBorder;
    int m_visibleRows = 0;
    int m_currentRow = -1;
    int m_lastHoverRow = -1;
    bool m_suppressHover = false;
    bool m_freeze = false;
    int m_maxHeight = 0;
    int m_maxWidth = 0;
    int m_widestItem = 0;
    OleColor m_backColor = kDefaultBackColor;
    OleColor m_highlightColor = 0;
    int m_alignment = kDefaultAlignment;
    int m_stripTop = 0;

    NewVScroll* m_vscroll;
    QTimer* m_timer2;
    QTimer* m_timerUp;
    QTimer* m_timerDn;
    QPointer<QWidget> m_host;
};
