#pragma once

#include <QSize>
#include <QVariant>
#include <QVariantMap>
#include <QWidget>

#include <array>
#include <functional>
#include <vector>

#include "GridText.h"
#include "platform/ui/Units.h"

class ListHost;
class NewVScroll;
class PushButton;
class QTimer;

// The read-only grid, white text on black, on which the players show their playlists: up to
// three text columns under a heading row, a narrow mark column on the left, a count line at the
// bottom and the scroll bar on the right. Data rows are numbered from 1 and row 0 addresses the
// headings; columns from 0; numbers outside the grid are clamped into it.
//
// Only as many row slots exist as fit the height: scrolling repaints the same slots from
// another first row, and the texts live in one array per column. The height snaps to
// 630 + 210 k twips; a host that changes it calls AdjustRows2 so that the slots follow.
//
// The grid moves nothing by keys: every key pressed or released while the focus is in it is
// passed on as KeyDown / KeyUp, and the hosts page it through PageUp, PageDown, LineUp and
// LineDown. Events reach the host before the call that raised them returns.
class DarkGrid : public QWidget {
    Q_OBJECT
    // The colour themes recolour the program's own controls through this property.
    Q_PROPERTY(quint32 BackColor READ BackColor WRITE setBackColor)

public:
    using OleColor = platform::ui::OleColor;

    static constexpr OleColor kDefaultBackColor = 0xC0C0C0;
    static constexpr int kMaxCols = 3;

    // Text alignment of a column's data cells.
    enum Alignment { AlignLeft = 0, AlignRight = 1, AlignCentre = 2 };

    explicit DarkGrid(QWidget* parent = nullptr);
    ~DarkGrid() override;

    int Cols() const { return m_cols; }
    void setCols(int cols);
    // A negative count is taken as 0.
    int Rows() const { return m_rows; }
    void setRows(int rows);
    int RowsSelected() const { return m_rowsSelected; }
    int Col() const { return m_col; }
    void setCol(int col);
    // Writing Row brings the row into view and highlights it; RowChange follows when the value
    // written differs from the previous Row. Row2 does the same without the event.
    int Row() const { return m_row; }
    void setRow(int row);
    void setRow2(int row);
    void setColWidth(int ColumnNumber, int width);
    void setColAlignment(int ColumnNumber, int alignment);
    bool RowSel(int RowNumber) const;
    void setRowSel(int RowNumber, bool value);
    // A data row's text is asked of the row fill (below) first.
    QString CellData(int ColumnNumber, int RowNumber) const;
    // A value with no text form (a null) stores the empty text.
    void setCellData(int ColumnNumber, int RowNumber, const QVariant& value);
    // Writing Enabled is QWidget::setEnabled: no mouse or key input reaches a disabled grid.
    bool Enabled() const { return isEnabled(); }
    // The highlight and mark colour; -1 (0xFFFFFFFF) stands for the default grey.
    OleColor BackColor() const { return m_backColor; }
    void setBackColor(OleColor color);
    bool HideTotalCount() const { return m_hideTotalCount; }
    void setHideTotalCount(bool hide);
    bool MouseWheel() const { return m_mouseWheel; }
    void setMouseWheel(bool on);
    QWidget* hWnd() { return this; }

    // A host that sets the row count first and a long list's texts later names here how to fill
    // one row: the grid asks for a data row before any text of it is read (CellData) or shown, so
    // every reader sees the rows whole. The host fills it with setCellData, or leaves it as it is.
    using RowFill = std::function<void(int row)>;
    void setRowFill(RowFill fill) { m_rowFill = std::move(fill); }

    void AdjustRows2();
    void HighlightCurrentRow();
    void ResetSelectedRows();
    void PageUp();
    void PageDown();
    void LineUp();
    void LineDown();

    void ReadProperties(const QVariantMap& bag);
    void WriteProperties(QVariantMap& bag) const;

    // The host window whose ItsActivated allows the wheel; by default the window the grid is
    // on, when it implements ListHost.
    ListHost* MyParent() const;
    void setMyParent(ListHost* host);

    // The drawn state, for hosts and tests. A slot is one row position on screen.
    enum class MarkLook { Hidden, Unmarked, Marked };
    int TopRow() const { return m_topRow; }
    int BottomRow() const;
    int PageRows() const { return m_pageRows; }
    int LabelRows() const { return m_labelRows; }
    int SlotsCreated() const;
    bool SlotCellShown(int col, int slot) const;
    QString SlotCaption(int col, int slot) const;
    OleColor SlotBackColor(int col, int slot) const;
    OleColor SlotForeColor(int col, int slot) const;
    MarkLook SlotMark(int slot) const;
    // The cells' texts as drawn, for the window report.
    controls::gridtext::ShownTexts ShownTexts() const;
    OleColor HeadingColor() const { return m_headingColor; }
    bool HeadingShown(int col) const;
    QString CountCaption() const { return m_countCaption; }
    NewVScroll* VScroll() const { return m_vscroll; }
    PushButton* Key() const { return m_key; }
    QTimer* Timer1() const { return m_timer1; }

Q_SIGNALS:
    void Click();
    void DblClick();
    void KeyUp(int KeyCode, int Shift);
    void KeyDown(int KeyCode, int Shift);
    void RowSelected(int Row);
    void RowDeselected(int Row);
    void RowsDeselected();
    void RowChange();
    void SelectionChanged(int Row);
    void PropertyChanged(const QString& name);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Cell {
        bool exists = false;
        bool shown = false;
        QString caption;
        QString drawn; // the caption as painted: cut with an ellipsis where the text goes on
        OleColor back = 0x000000;
        OleColor fore = 0xFFFFFF;
        int left = 0;
        int width = 0;
        int alignment = AlignLeft;
    };
    struct Slot {
        std::array<Cell, kMaxCols> cells;
        bool marksExist = false;
        bool labelShown = false; // the empty bordered cell of an unmarked row
        bool pictureShown = false; // the triangle of a marked row
        OleColor labelBack = kDefaultBackColor;
        OleColor pictureBack = kDefaultBackColor;
    };
    struct Heading {
        bool exists = false;
        bool shown = false;
        bool threeD = false;
        QString caption;
        int left = 0;
        int width = 0;
        OleColor back = kDefaultBackColor;
    };
    // What a pointer position lands on.
    struct Hit {
        enum Kind { Nothing, DataCell, MarkCell } kind = Nothing;
        int slot = -1;
    };

    void ensureLayout();
    void runLayout();
    void askRowFill(int row) const;

    void BuildHeadings();
    void ResizeRows();
    void HideFirstRow();
    void LoadCellLabel(int col, int slot);
    void UnloadCellLabel(int col, int slot);
    void createMarkCells(int slot);
    void removeSlot(int slot);
    Slot* slotAt(int slot);
    const Slot* slotAt(int slot) const;

    // The row slots that show data rows: min(Rows, PageRows), none without rows.
    int slotsInUse() const;
    int ClampCol(int col) const;
    int ClampRow(int row) const;
    void UpdateBottomRow();
    QString FitCaption(const QString& text, int col) const;
    void setCellText(Cell& cell, const QString& text, int col) const;
    void RepaintRows();
    void PaintHighlight(int slot, bool on);
    void showMark(int slot, bool marked);
    void writeRow(int row, bool raiseEvent);
    void moveScrollBarToTop();
    void OnScroll();
    void UpdateSelectionCount();
    void layoutColumnLefts();

    void ToggleRowSelection(int slot);
    void ClickRow(int slot);
    Hit hitAt(const QPoint& pixel) const;
    void HoverCheck();

    int heightTwips() const;
    int widthTwips() const;

    int m_cols = 1;
    int m_rows = 0;
    int m_col = 0;
    int m_row = 1;
    int m_rowsSelected = 0;
    OleColor m_backColor = kDefaultBackColor;
    OleColor m_headingColor = kDefaultBackColor;
    bool m_hideTotalCount = false;
    bool m_mouseWheel = false;

    std::array<std::vector<QString>, kMaxCols> m_columnText;
    std::vector<char> m_rowMarks;
    std::array<int, kMaxCols + 1> m_colWidths {};
    std::array<int, kMaxCols + 1> m_colAlignments {};
    int m_topRow = 0;
    int m_pageRows = 0;
    int m_previousPageRows = 0;
    int m_previousRows = 0;
    int m_labelRows = 0;
    int m_builtCols = 0;
    bool m_scrollSync = false;

    std::array<Heading, kMaxCols> m_headings;
    std::vector<Slot> m_slots;
    QString m_countCaption;
    // The count line's width as last laid out: the line names the total only where it is wide
    // enough.
    int m_countWidth = 0;
    QSize m_laidOutSize;
    Hit m_pressed;
    bool m_swallowRelease = false;
    ListHost* m_host = nullptr;
    RowFill m_rowFill;
    // A host reading its own rows while it fills one is not asked again.
    mutable bool m_inRowFill = false;

    NewVScroll* m_vscroll;
    PushButton* m_key;
    QTimer* m_timer1;
};
