#pragma once

#include <QSize>
#include <QVariant>
#include <QVariantMap>
#include <QWidget>

#include <array>
#include <vector>

#include "GridText.h"
#include "platform/ui/Units.h"

class NewVScroll;
class QLineEdit;

// A small editable grid: a heading row and up to three columns of bordered cells, one of which
// may be a column of check boxes, with the scroll bar on the right. Data rows are numbered from
// 1 and row 0 addresses the headings; columns from 0; numbers outside the grid are clamped.
//
// The scroll bar's value is the current row (Row - 1) and the view follows it. A click on a
// cell of an editable column opens an in-place editor of at most 50 characters on it; every
// change typed there is stored at once, so a host can read the texts back with CellData
// without following any event. Only the visible rows are drawn; the texts and the per-cell
// colours live in one array per column. The height snaps to 330 + 225 k twips.
class Grid2 : public QWidget {
    Q_OBJECT

public:
    using OleColor = platform::ui::OleColor;

    static constexpr int kMaxCols = 3;
    static constexpr int kMaxEditLength = 50;

    enum Alignment { AlignLeft = 0, AlignRight = 1, AlignCentre = 2 };
    enum ColumnType { TextColumn = 0, CheckColumn = 1 };

    explicit Grid2(QWidget* parent = nullptr);
    ~Grid2() override;

    int Cols() const { return m_cols; }
    void setCols(int cols);
    // A negative count is taken as 0. Row is not adjusted.
    int Rows() const { return m_rows; }
    void setRows(int rows);
    int Col() const { return m_col; }
    void setCol(int col);
    int Row() const { return m_row; }
    void setRow(int row);
    void setColWidth(int ColumnNumber, int width);
    void setColAlignment(int ColumnNumber, int alignment);
    int ColType(int ColumnNumber) const;
    void setColType(int ColumnNumber, int type);
    bool ColAllowEdit(int ColumnNumber) const;
    void setColAllowEdit(int ColumnNumber, bool allow);
    QString CellData(int ColumnNumber, int RowNumber);
    // A value with no text form (a null) stores the empty text.
    void setCellData(int ColumnNumber, int RowNumber, const QVariant& value);
    // Colours as number text ("&H00FFFFFF", decimal). False when the cell is on screen and the
    // text is not a number: the text is kept, the cell keeps its colour.
    bool setCellBackColor(int ColumnNumber, int RowNumber, const QString& color);
    bool setCellForeColor(int ColumnNumber, int RowNumber, const QString& color);
    // -1 (0xFFFFFFFF) takes the current highlight colour.
    OleColor BackColor() const { return m_backColor; }
    void setBackColor(OleColor color);
    int RowsPerPage() const { return m_rowsPerPage; }
    // Writing Enabled is QWidget::setEnabled: no mouse or key input reaches a disabled grid.
    bool Enabled() const { return isEnabled(); }
    bool ShowRowHighlight() const { return m_showRowHighlight; }
    void setShowRowHighlight(bool show);

    void HighlightCurrentRow();
    void RemoveItem(int row);

    void ReadProperties(const QVariantMap& bag);
    void WriteProperties(QVariantMap& bag) const;

    // The drawn state, for hosts and tests. A label row is one row position on screen.
    int TopRow() const { return m_topRow; }
    int BottomRow() const { return m_bottomRow; }
    int LabelRows() const { return m_labelRows; }
    OleColor HighlightColor() const { return m_highlightColor; }
    bool CellShown(int col, int labelRow) const;
    QString CellCaption(int col, int labelRow) const;
    int CellLeft(int col, int labelRow) const;
    int CellWidth(int col, int labelRow) const;
    OleColor CellBack(int col, int labelRow) const;
    OleColor CellFore(int col, int labelRow) const;
    bool CheckShown(int labelRow) const;
    bool CheckValue(int labelRow) const;
    // The cells' texts as drawn, for the window report.
    controls::gridtext::ShownTexts ShownTexts() const;
    QString HeadingCaption(int col) const;
    bool HeadingShown(int col) const;
    bool EditorOpen() const { return m_editorOpen; }
    QLineEdit* InputBox() const { return m_inputBox; }
    NewVScroll* VScroll() const { return m_vscroll; }
    // Pixel centre of a cell or check box on screen, for pointer tests.
    QPoint CellCentre(int col, int labelRow) const;
    QPoint CheckCentre(int labelRow) const;

Q_SIGNALS:
    void Click();
    void DblClick();
    void KeyUp(int KeyCode, int Shift);
    void MouseMove(int Button, int Shift, float X, float Y);
    void RowColChange();
    void CheckBoxChanged(int Row, bool Value);
    // A handler may replace NewText: the replacement is what is stored and shown.
    void TextBoxChanged(int Col, int Row, const QString& OldText, QString& NewText);
    // A handler may move the current cell: the editor opens where Col and Row then point.
    void EnterCell(int& Col, int& Row);
    void ExitCell(int Col, int Row);
    void PropertyChanged(const QString& name);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Cell {
        bool exists = false;
        bool shown = false;
        QString caption;
        OleColor back = 0xFFFFFF;
        OleColor fore = 0x000000;
        int left = 0;
        int width = 1200;
        int alignment = AlignLeft;
    };
    struct CheckBox {
        bool exists = false;
        bool shown = false;
        bool enabled = true;
        bool checked = false;
        int left = 30;
    };
    struct LabelRow {
        std::array<Cell, kMaxCols> cells;
        CheckBox check;
    };
    struct Heading {
        bool exists = false;
        bool shown = false;
        bool threeD = false;
        QString caption;
        int left = 0;
        int width = 1200;
        OleColor back = 0xC0C0C0;
        OleColor fore = 0x000000;
    };
    struct Hit {
        enum Kind { Nothing, Cell, Check, Heading, Background } kind = Nothing;
        int col = -1;
        int labelRow = -1;
        QRect pixels;
    };

    void ensureLayout();
    void runLayout();

    void BuildHeadings();
    void ResizeRows();
    void LoadCellLabel(int col, int labelRow);
    void UnloadCellLabel(int col, int labelRow);
    void HideFirstRow();
    void LayoutColumns();
    LabelRow* labelRowAt(int k);
    const LabelRow* labelRowAt(int k) const;
    Cell* cellAt(int col, int k);
    const Cell* cellAt(int col, int k) const;

    int ClampCol(int col) const;
    int ClampRow(int row) const;
    void UpdateBottomRow();
    int checkColumn() const;
    QString FitCaption(const QString& text, int widthTwips) const;
    int labelZeroWidth(int col) const;
    void StoreCell(int col, int row, QString text);
    void DefaultCellColors(int dataIndex);
    void PaintRows();
    void PaintHighlight(int labelRow, bool highlighted);
    int ScrollToRow(int dataIndex);
    void ClickRow(int labelRow);
    void InitColRow(int col, int row);
    bool setCellColor(int col, int row, QString color, bool back);
    void setCheck(int labelRow, bool checked, bool guarded);

    void OnScroll();
    void BeginCellEdit(int labelRow);
    void EndCellEdit();
    void closeEditor();
    void CheckCellClick(int labelRow);

    Hit hitAt(const QPoint& pixel) const;
    int heightTwips() const;
    int widthTwips() const;

    int m_cols = 1;
    int m_rows = 0;
    int m_col = 0;
    int m_row = 1;
    int m_topRow = 0;
    int m_bottomRow = 0;
    int m_rowsPerPage = 0;
    int m_labelRows = 0;
    int m_builtCols = 0;
    int m_previousRows = 0;
    std::array<int, kMaxCols + 1> m_colWidths {1200, 1200, 1200, 1200};
    std::array<int, 6> m_colAlignments {};
    std::array<int, kMaxCols + 1> m_colTypes {};
    std::array<bool, kMaxCols + 1> m_colAllowEdits {};
    std::array<std::vector<QString>, kMaxCols> m_columnText;
    std::array<std::vector<QString>, kMaxCols> m_cellBackColors;
    std::array<std::vector<QString>, kMaxCols> m_cellForeColors;
    OleColor m_backColor = 0;
    OleColor m_surfaceColor;
    OleColor m_highlightColor = 0;
    bool m_showRowHighlight = true;
    bool m_scrollSync = false;
    bool m_settingCheck = false;
    bool m_editorLoading = false;
    bool m_editorOpen = false;
    int m_editCol = 0;
    int m_editRow = 1;

    std::array<Heading, kMaxCols> m_headings;
    bool m_checkPictureShown = false;
    int m_checkPictureLeft = 0;
    std::vector<LabelRow> m_labels;
    QSize m_laidOutSize;
    Hit m_pressed;
    bool m_swallowRelease = false;

    NewVScroll* m_vscroll;
    QLineEdit* m_inputBox;
};
