/*
 * Draws a small editable grid in twips geometry: a heading row, a page of label rows and a scroll
 * bar, with at most one check box column and one line editor shared by the editable cells. Texts
 * and colours live in per-column arrays indexed from 0 (Row minus 1); the label rows hold just
 * what is on screen and are refilled from m_topRow by PaintRows. The scroll bar's value is the
 * data index of the current row, so clicks, arrow keys and the bar itself all meet in OnScroll,
 * which moves the view, sets m_row and reopens an open editor. m_scrollSync keeps the grid's own
 * writes to the bar from coming back as scrolling. The page size must be known before rows are
 * loaded, so setRows and setRow run the layout first.
 */
#include "Grid2.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "GridText.h"
#include "NewVScroll.h"
#include "platform/ui/KeyCodes.h"
#include "services/OutsideCommands.h"
#include "uiservices/ColorThemes.h"
#include "uiservices/CommonGeometry.h"
#include "widgets/PropertyBag.h"
#include "widgets/TwipsGeometry.h"

namespace {

using platform::ui::OleColor;
using platform::ui::ToQColor;
using platform::ui::TwipsToPixels;

constexpr int kHeadingHeight = 255;
constexpr int kCellHeight = 240;
constexpr int kFirstRowTop = kHeadingHeight;
// Neighbouring cells overlap by this much, so that two adjoining borders fall on one line. It is
// one pixel at 96 dpi, where a pixel is 15 twips.
constexpr int kBorderOverlap = 15;
constexpr int kRowPitch = kCellHeight - kBorderOverlap;
constexpr int kDesignWidth = 1200;
constexpr int kCheckColumnWidth = 240;
constexpr int kCheckSize = 195;
// With the 195 twip box this leaves room for the cell border: 30 + 195 = 225 of the 240 twips of
// the check column.
constexpr int kCheckInset = 30;
constexpr int kCheckPictureHeight = 255;

// Heights live on 330 + 225 k twips: the last row ends 60 twips above the bottom edge.
constexpr int kHeightBase = 330;
constexpr int kMinHeight = 1110;
constexpr int kScrollFromRight = 315;
// The bar starts at the top edge, so with this taken off it ends level with the last label row, 60
// twips above the bottom.
constexpr int kScrollHeightLess = 60;
constexpr int kHighlightShade = -60;

// The editor lies inside the cell's border. In a cell from 0 to 1200 it runs from 60 to 1185, and
// its 15 + 210 = 225 twips down leave the last 15 of the cell's 240 free.
constexpr int kEditorHeight = 210;
constexpr int kEditorTopInset = 15;
constexpr int kEditorLeftInset = 60;
constexpr int kEditorWidthLess = 75;

constexpr OleColor kWhite = 0xFFFFFF;
constexpr OleColor kBlack = 0x000000;
constexpr OleColor kHeadingGrey = 0xC0C0C0;
constexpr OleColor kDesignSurface = 0x8000000Fu; // the system button face until a host colours it
constexpr OleColor kUseHighlightMarker = 0xFFFFFFFFu; // -1
// The colour arrays hold text, not numbers; ParseColorText turns an entry into a colour when a
// label is painted.
const QString kWhiteText = QStringLiteral("&H00FFFFFF");
// A check cell is stored as one of these two texts. The comparison is exact, so a box shows as
// checked for "True" and for no other spelling.
const QString kTrue = QStringLiteral("True");
const QString kFalse = QStringLiteral("False");

const QString kColsKey = QStringLiteral("Cols");
const QString kRowsKey = QStringLiteral("Rows");
const QString kColKey = QStringLiteral("Col");
const QString kRowKey = QStringLiteral("Row");
const QString kEnabledKey = QStringLiteral("Enabled");
const QString kShowRowHighlightKey = QStringLiteral("ShowRowHighlight");

// Takes the index of a label row on screen, not a data index: label row 0 starts at 255 under the
// headings, label row 2 at 255 + 450 = 705.
int rowTop(int labelRow)
{
    return kFirstRowTop + kRowPitch * labelRow;
}

// Converts the edges rather than the width and height, so that two rectangles sharing an edge in
// twips share it in pixels too. Converting the sizes on their own could open or double a line
// through rounding.
QRect pixelRect(int left, int top, int width, int height)
{
    const int x = TwipsToPixels(left);
    const int y = TwipsToPixels(top);
    return QRect(x, y, TwipsToPixels(left + width) - x, TwipsToPixels(top + height) - y);
}

// A number that is no known alignment is drawn to the left. StoreCell pads for AlignLeft itself
// and for no other value.
Qt::Alignment textAlignment(int alignment)
{
    switch (alignment) {
    case Grid2::AlignRight:
        return Qt::AlignRight | Qt::AlignVCenter;
    case Grid2::AlignCentre:
        return Qt::AlignHCenter | Qt::AlignVCenter;
    default:
        return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

void paintCheckMark(QPainter& p, const QRect& box)
{
    // A 7 x 7 pixel tick, two pixels thick, centred in the box.
    const QPoint o = box.center() - QPoint(3, 2);
    p.setPen(QPen(Qt::black, 1));
    for (int t = 0; t < 2; ++t) {
        p.drawLine(o + QPoint(0, 2 + t), o + QPoint(2, 4 + t));
        p.drawLine(o + QPoint(2, 4 + t), o + QPoint(6, t));
    }
}

} // namespace

Grid2::Grid2(QWidget* parent)
    : QWidget(parent)
    , m_surfaceColor(kDesignSurface)
    , m_vscroll(new NewVScroll(this))
    , m_inputBox(new QLineEdit(this))
{
    // Qt does not clear the background under this attribute, so paintEvent has to fill the whole
    // widget before it draws.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking, Qt reports moves only while a button is down, and MouseMove would not
    // reach the host for plain hovering.
    setMouseTracking(true);
    // Cells take no focus: a click on one leaves an open editor open.
    setFocusPolicy(Qt::TabFocus);

    m_inputBox->setMaxLength(kMaxEditLength);
    m_inputBox->setFrame(false);
    QPalette palette = m_inputBox->palette();
    palette.setColor(QPalette::Base, ToQColor(kWhite));
    palette.setColor(QPalette::Text, ToQColor(kBlack));
    m_inputBox->setPalette(palette);
    m_inputBox->hide();
    m_inputBox->setEnabled(false);
    m_inputBox->setFocusPolicy(Qt::NoFocus);
    m_inputBox->installEventFilter(this);
    // Every change of the text by the user is stored at once through EndCellEdit, which leaves the
    // editor open. m_editorLoading marks the grid's own filling of the editor in BeginCellEdit,
    // which must not count as an edit.
    connect(m_inputBox, &QLineEdit::textChanged, this, [this] {
        if (!m_editorLoading)
            EndCellEdit();
    });

    // The bar has no keys of its own and shows no focus: it takes the focus only when clicked,
    // never by Tab.
    m_vscroll->setFocusPolicy(Qt::ClickFocus);
    connect(m_vscroll, &NewVScroll::Change, this, [this](int) { OnScroll(); });
    connect(m_vscroll, &NewVScroll::Scroll, this, [this] { OnScroll(); });
    m_vscroll->installEventFilter(this);

    // The design-time elements: heading 0, the first label of each column and the first check box.
    Heading& h0 = m_headings[0];
    h0.exists = true;
    h0.shown = true;
    h0.caption = QStringLiteral("Heading1");
    h0.back = kHeadingGrey;
    h0.fore = kBlack;
    // Label row 0 exists from here on: unloading hides it but does not remove it. runLayout and
    // HideFirstRow index m_labels[0] without a test and depend on this.
    m_labels.resize(1);
    for (Cell& cell : m_labels[0].cells)
        cell.exists = true;
    m_labels[0].cells[0].shown = true;
    m_labels[0].check.exists = true;
    // One entry per column even with no rows; ResizeRows keeps the same spare entry by sizing each
    // array to Rows + 1.
    for (auto* columns : {&m_columnText, &m_cellBackColors, &m_cellForeColors}) {
        for (auto& column : *columns)
            column.resize(1);
    }

    // An empty bag yields the defaults and builds the first column through the same path as a
    // stored bag.
    ReadProperties(QVariantMap());
}

Grid2::~Grid2() = default;

int Grid2::heightTwips() const
{
    return int(std::lround(controls::HeightTwips(this)));
}

int Grid2::widthTwips() const
{
    return int(std::lround(controls::WidthTwips(this)));
}

// ---------------------------------------------------------------------------------------------
// Resize

void Grid2::ensureLayout()
{
    if (!testAttribute(Qt::WA_Resized) && !isVisible())
        return;
    if (size() != m_laidOutSize)
        runLayout();
}

void Grid2::resizeEvent(QResizeEvent*)
{
    ensureLayout();
}

void Grid2::runLayout()
{
    const int h = controls::gridtext::SnapToStableHeight(this, kMinHeight, kHeightBase, kRowPitch);
    // Read after the snap, so that a height changed by it is the one remembered and ensureLayout
    // finds no difference next time.
    m_laidOutSize = size();
    // For a height of 2130 twips this gives (2130 - 330) / 225 = 8 rows. Label rows are not loaded
    // here; ResizeRows does that from this number.
    m_rowsPerPage = int(std::nearbyint(double(h - kHeightBase) / kRowPitch));
    controls::MoveTwips(m_vscroll, widthTwips() - kScrollFromRight, 0, NewVScroll::kWidth, h - kScrollHeightLess);
    // One less than a page: with 8 rows a large step of 7 takes the current row from the top of
    // the page to its bottom.
    m_vscroll->setLargeChange(m_rowsPerPage - 1);
    m_labels[0].cells[0].width = kDesignWidth;
    update();
}

// ---------------------------------------------------------------------------------------------
// Label rows and headings

Grid2::LabelRow* Grid2::labelRowAt(int k)
{
    return k >= 0 && k < int(m_labels.size()) ? &m_labels[size_t(k)] : nullptr;
}

const Grid2::LabelRow* Grid2::labelRowAt(int k) const
{
    return k >= 0 && k < int(m_labels.size()) ? &m_labels[size_t(k)] : nullptr;
}

// The one way to reach a cell by column and label row. It returns null for a cell outside the grid
// or not loaded, so callers test the pointer instead of checking ranges.
Grid2::Cell* Grid2::cellAt(int col, int k)
{
    LabelRow* row = labelRowAt(k);
    if (!row || col < 0 || col >= kMaxCols || !row->cells[size_t(col)].exists)
        return nullptr;
    return &row->cells[size_t(col)];
}

const Grid2::Cell* Grid2::cellAt(int col, int k) const
{
    return const_cast<Grid2*>(this)->cellAt(col, k);
}

// The column of the check boxes, or -1 when there is none. The first match is enough because
// setColType turns all other columns back to text.
int Grid2::checkColumn() const
{
    for (int c = 0; c < kMaxCols; ++c) {
        if (m_colTypes[size_t(c)] == CheckColumn)
            return c;
    }
    return -1;
}

// Brings headings and cells from m_builtCols to m_cols columns. The texts, widths and types of a
// dropped column stay in their arrays, so a column added again takes its old width and, at the
// next PaintRows, its old texts.
void Grid2::BuildHeadings()
{
    if (m_cols < 1 || m_cols > kMaxCols) {
        // setCols calls back here with the clamped count, which is in range, so this goes one
        // level deep. A count of 0 becomes 1. ReadProperties writes m_cols unchecked and relies on
        // it.
        setCols(std::clamp(m_cols, 1, kMaxCols));
        return;
    }
    // Label row 0 exists even without data rows, so the loops below must reach it for the new
    // columns as well.
    if (m_labelRows == 0)
        m_labelRows = 1;
    if (m_cols > m_builtCols) {
        if (m_builtCols == 0) {
            m_headings[0].width = kDesignWidth;
            m_headings[0].shown = true;
            m_colWidths[0] = kDesignWidth;
            m_builtCols = 1;
        }
        for (int i = m_builtCols; i < m_cols; ++i) {
            const Heading& before = m_headings[size_t(i - 1)];
            Heading& h = m_headings[size_t(i)];
            h.exists = true;
            // With the first column at 0 and 1200 wide, the second starts at 1185, its left border
            // over the first one's right border.
            h.left = before.left + before.width - kBorderOverlap;
            h.width = m_colWidths[size_t(i)];
            h.caption = QStringLiteral("Heading") + QString::number(i);
            // A column whose width was not set has width 0 and stays hidden until setColWidth
            // gives it one.
            h.shown = h.width != 0;
            h.threeD = h.shown;
            h.back = kHeadingGrey;
            h.fore = kWhite;
            for (int k = 0; k < m_labelRows; ++k)
                LoadCellLabel(i, k);
        }
    } else if (m_cols < m_builtCols) {
        for (int i = m_cols; i < m_builtCols; ++i) {
            m_headings[size_t(i)] = Heading();
            for (int k = 0; k < m_labelRows; ++k)
                UnloadCellLabel(i, k);
        }
    }
    m_builtCols = m_cols;
    update();
}

// Creates a cell, or resets an existing one, from the column's stored left, width, alignment and
// type. The caption starts empty and the colours white; the stored ones arrive with the next
// painting or store. The heading's left must be set before the call, since the cell copies it.
void Grid2::LoadCellLabel(int col, int labelRow)
{
    if (col < 0 || col >= kMaxCols || labelRow < 0)
        return;
    if (labelRow >= int(m_labels.size()))
        m_labels.resize(size_t(labelRow) + 1);
    LabelRow& row = m_labels[size_t(labelRow)];
    Cell& cell = row.cells[size_t(col)];
    cell.exists = true;
    cell.caption.clear();
    cell.left = m_headings[size_t(col)].left;
    cell.width = m_colWidths[size_t(col)];
    cell.alignment = m_colAlignments[size_t(col)];
    cell.back = kWhite;
    cell.fore = kWhite;
    cell.shown = true;
    if (m_colTypes[size_t(col)] == CheckColumn) {
        row.check.exists = true;
        row.check.enabled = true;
        row.check.left = cell.left + kCheckInset;
        row.check.shown = true;
    }
    update();
}

// The counterpart of LoadCellLabel. In label row 0 the cell is hidden and kept, and that of column
// 0 is left untouched; HideFirstRow deals with it. The column's type is read here, so it must
// still be the one the cell was loaded with.
void Grid2::UnloadCellLabel(int col, int labelRow)
{
    LabelRow* row = labelRowAt(labelRow);
    if (!row || col < 0 || col >= kMaxCols || (col == 0 && labelRow == 0))
        return;
    const bool checkCol = m_colTypes[size_t(col)] == CheckColumn;
    if (labelRow > 0) {
        row->cells[size_t(col)] = Cell();
        if (checkCol)
            row->check = CheckBox();
        // Only empty rows at the end are dropped, because a label row is addressed by its
        // position. When rows 3 to 7 are unloaded in ascending order, all five go at once with the
        // last one; labelRowAt returns null for them afterwards.
        while (m_labels.size() > 1) {
            const LabelRow& last = m_labels.back();
            if (last.check.exists
                || std::any_of(last.cells.begin(), last.cells.end(), [](const Cell& c) { return c.exists; }))
                break;
            m_labels.pop_back();
        }
    } else {
        row->cells[size_t(col)].shown = false;
        // The tick in the heading belongs to the column, so it goes when the column's first label
        // does, not when other rows are unloaded.
        if (checkCol)
            m_checkPictureShown = false;
    }
    update();
}

// Stands in for unloading label row 0. It also sets the row count to 0, which RemoveItem depends
// on when the last row goes.
void Grid2::HideFirstRow()
{
    LabelRow& row = m_labels[0];
    row.check.shown = false;
    for (Cell& cell : row.cells)
        cell.shown = false;
    m_rows = 0;
    update();
}

// Adapts the arrays and label rows to m_rows, comparing it with m_previousRows, the count at the
// last call. m_rowsPerPage must be up to date. Existing texts stay, and new entries start empty.
void Grid2::ResizeRows()
{
    UpdateBottomRow();
    for (auto* columns : {&m_columnText, &m_cellBackColors, &m_cellForeColors}) {
        for (auto& column : *columns)
            column.resize(size_t(m_rows) + 1);
    }
    if (m_rows > m_previousRows) {
        // Here m_bottomRow serves as the last label row to load, counted from 0 on screen. Going
        // from 2 to 10 rows with 8 to a page loads label rows 2 to 7; from 8 to 20 rows it loads
        // none. The next UpdateBottomRow works it out again from m_topRow.
        m_bottomRow = std::min(m_rows, m_rowsPerPage) - 1;
        for (int r = m_previousRows; r <= m_bottomRow; ++r) {
            for (int c = 0; c < m_cols; ++c)
                LoadCellLabel(c, r);
        }
    } else if (m_rows < m_previousRows && m_rows <= m_rowsPerPage) {
        for (int r = m_rows; r < m_rowsPerPage; ++r) {
            if (r == 0) {
                HideFirstRow();
                continue;
            }
            for (int c = 0; c < m_cols; ++c)
                UnloadCellLabel(c, r);
        }
        m_bottomRow = std::min(m_previousRows, m_rowsPerPage) - 1;
    }
    m_previousRows = m_rows;
    m_labelRows = std::min(m_rows, m_rowsPerPage);
    // Covers the cases in which the loop above did not meet row 0, such as a count that was 0
    // before.
    if (m_rows == 0) {
        m_labelRows = 0;
        HideFirstRow();
    }
}

// Lines up the columns from left to right after a width changed; column 0 keeps its place. Each
// left depends on the heading before it, so the order matters: widths 1200 and 600 give lefts of
// 0, 1185 and 1770.
void Grid2::LayoutColumns()
{
    if (m_cols < 2)
        return;
    for (int i = 1; i < m_cols; ++i) {
        const Heading& before = m_headings[size_t(i - 1)];
        Heading& h = m_headings[size_t(i)];
        if (!before.exists || !h.exists)
            return;
        h.left = before.left + before.width - kBorderOverlap;
        const bool checkCol = m_colTypes[size_t(i)] == CheckColumn;
        if (checkCol)
            m_checkPictureLeft = h.left;
        for (int k = 0; k < m_labelRows; ++k) {
            if (Cell* cell = cellAt(i, k))
                cell->left = h.left;
            if (checkCol && labelRowAt(k))
                m_labels[size_t(k)].check.left = h.left + kCheckInset;
        }
    }
    update();
}

// ---------------------------------------------------------------------------------------------
// Small routines

int Grid2::ClampCol(int col) const
{
    // The inner maximum keeps the upper bound from falling below 0, for which std::clamp is
    // undefined.
    return std::clamp(col, 0, std::max(0, m_cols - 1));
}

int Grid2::ClampRow(int row) const
{
    // Row 0 is allowed because it addresses the headings. On a grid without rows every row number
    // therefore lands on the heading.
    return std::clamp(row, 0, m_rows);
}

// Sets m_bottomRow to the data index of the last row on screen. It counts from 0 while Row counts
// from 1, so the rows shown are m_topRow + 1 to m_bottomRow + 1. With 5 rows and 8 to a page it is
// 4; without rows it stays at the page's full length, so loops test m_rows as well.
void Grid2::UpdateBottomRow()
{
    if (m_topRow < 0)
        m_topRow = 0;
    m_bottomRow = m_topRow + m_rowsPerPage - 1;
    if (m_rows - 1 < m_bottomRow && m_rows != 0)
        m_bottomRow = m_rows - 1;
}

// Captions may be cut to fit, so a cell's full text is read from m_columnText and not from its
// label.
QString Grid2::FitCaption(const QString& text, int widthTwips) const
{
    return controls::gridtext::FitToRoom(text, font(), controls::gridtext::CaptionRoom(widthTwips));
}

// The cells of a column share one width, so label row 0 speaks for all of them.
int Grid2::labelZeroWidth(int col) const
{
    const Cell* cell = cellAt(col, 0);
    return cell ? cell->width : m_colWidths[size_t(col)];
}

void Grid2::InitColRow(int col, int row)
{
    setCol(ClampCol(col));
    setRow(ClampRow(row));
}

// ---------------------------------------------------------------------------------------------
// Cells

void Grid2::StoreCell(int col, int row, QString text)
{
    const int c = ClampCol(col);
    const int r = ClampRow(row);
    UpdateBottomRow();
    if (r == 0) {
        m_headings[size_t(c)].caption = text;
        update();
        return;
    }
    const bool checkCol = m_colTypes[size_t(c)] == CheckColumn;
    if (!checkCol) {
        // The blank keeps the text off the border of a left-aligned cell; CellData and the editor
        // take it off again. Alignment and width are looked at now, so a host should set them
        // before the texts. "abc" is stored as " abc", and the empty text as a single blank.
        if (m_colAlignments[size_t(c)] == AlignLeft && m_colWidths[size_t(c)] >= 1
            && !text.startsWith(QLatin1Char(' ')))
            text.prepend(QLatin1Char(' '));
    } else if (text == QLatin1String("1")) {
        text = kTrue;
    } else if (text == QLatin1String("0")) {
        text = kFalse;
    }
    m_columnText[size_t(c)][size_t(r - 1)] = text;
    // Row numbers against data indexes: with m_topRow 10 and m_bottomRow 17, rows 11 to 18 are on
    // screen, and row 13 is label row 2.
    if (r > m_bottomRow + 1 || r <= m_topRow)
        return;
    const int k = r - 1 - m_topRow;
    if (!checkCol) {
        if (Cell* cell = cellAt(c, k)) {
            cell->caption = FitCaption(text, labelZeroWidth(c));
            cell->shown = true;
        }
    } else if (LabelRow* labelRow = labelRowAt(k); labelRow && labelRow->check.exists) {
        setCheck(k, text == kTrue, true);
        labelRow->check.shown = true;
    }
    update();
}

// Changes a box and, unless guarded, passes the change on to CheckCellClick, which stores it and
// tells the host. Clicks, the space key and setColType call it unguarded; StoreCell and PaintRows
// write what is already stored and guard it. Setting the state a box already has does nothing.
void Grid2::setCheck(int labelRow, bool checked, bool guarded)
{
    LabelRow* row = labelRowAt(labelRow);
    if (!row || !row->check.exists || row->check.checked == checked)
        return;
    row->check.checked = checked;
    update();
    // A check box reports every change of its state as a click; the grid's own writes are
    // guarded so that they are not stored again.
    if (!guarded)
        CheckCellClick(labelRow);
}

QString Grid2::CellData(int ColumnNumber, int RowNumber)
{
    const int c = ClampCol(ColumnNumber);
    const int r = ClampRow(RowNumber);
    if (r == 0)
        return m_headings[size_t(c)].caption;
    QString& stored = m_columnText[size_t(c)][size_t(r - 1)];
    // A check cell that was not written reads as "False", and that is stored too, which is why
    // this reader is not const.
    if (m_colTypes[size_t(c)] == CheckColumn && stored.isEmpty())
        stored = kFalse;
    // Undoes the padding of StoreCell. Exactly one leading blank is taken off, so " abc" is read
    // as "abc" and further blanks stay.
    QString text = stored;
    if (m_colTypes[size_t(c)] == TextColumn && m_colAlignments[size_t(c)] == AlignLeft && m_colWidths[size_t(c)] >= 1
        && text.startsWith(QLatin1Char(' ')))
        text.remove(0, 1);
    return text;
}

void Grid2::setCellData(int ColumnNumber, int RowNumber, const QVariant& value)
{
    StoreCell(ColumnNumber, RowNumber, value.isNull() || !value.canConvert<QString>() ? QString() : value.toString());
    Q_EMIT PropertyChanged(QStringLiteral("CellData"));
}

// Shared by both colour setters. The text is stored for any data row, but it is parsed here only
// for a cell on screen; false then means that it is no colour, the label keeps its old one and no
// PropertyChanged follows. Row 0 is accepted without effect.
bool Grid2::setCellColor(int col, int row, QString color, bool back)
{
    if (color.endsWith(QLatin1Char('&')))
        color.chop(1);
    UpdateBottomRow();
    const int c = ClampCol(col);
    const int r = ClampRow(row);
    if (r == 0)
        return true;
    (back ? m_cellBackColors : m_cellForeColors)[size_t(c)][size_t(r - 1)] = color;
    if (m_topRow < r && r <= m_bottomRow + 1) {
        if (Cell* cell = cellAt(c, r - 1 - m_topRow)) {
            const auto value = controls::gridtext::ParseColorText(color);
            if (!value)
                return false;
            (back ? cell->back : cell->fore) = *value;
            update();
        }
    }
    Q_EMIT PropertyChanged(back ? QStringLiteral("CellBackColor") : QStringLiteral("CellForeColor"));
    return true;
}

bool Grid2::setCellBackColor(int ColumnNumber, int RowNumber, const QString& color)
{
    return setCellColor(ColumnNumber, RowNumber, color, true);
}

bool Grid2::setCellForeColor(int ColumnNumber, int RowNumber, const QString& color)
{
    return setCellColor(ColumnNumber, RowNumber, color, false);
}

// Gives a row white for each colour not set yet, in all columns, so that painting finds something
// to parse. White text on white still shows, because paintEvent picks a readable text colour.
void Grid2::DefaultCellColors(int dataIndex)
{
    if (dataIndex < 0 || dataIndex > m_rows - 1)
        return;
    for (auto* colours : {&m_cellBackColors, &m_cellForeColors}) {
        for (auto& column : *colours) {
            QString& text = column[size_t(dataIndex)];
            if (text.isEmpty())
                text = kWhiteText;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Painting the label rows

void Grid2::PaintRows()
{
    UpdateBottomRow();
    for (int c = 0; c < m_cols; ++c) {
        const bool checkCol = m_colTypes[size_t(c)] == CheckColumn;
        // The second test is needed for a grid without rows, where m_bottomRow still spans a whole
        // page.
        for (int d = m_topRow; d <= m_bottomRow && d < m_rows; ++d) {
            const int k = d - m_topRow;
            DefaultCellColors(d);
            if (Cell* cell = cellAt(c, k)) {
                if (const auto back = controls::gridtext::ParseColorText(m_cellBackColors[size_t(c)][size_t(d)]))
                    cell->back = *back;
                if (const auto fore = controls::gridtext::ParseColorText(m_cellForeColors[size_t(c)][size_t(d)]))
                    cell->fore = *fore;
                if (!checkCol)
                    cell->caption = FitCaption(m_columnText[size_t(c)][size_t(d)], labelZeroWidth(c));
            }
            if (checkCol) {
                if (LabelRow* row = labelRowAt(k); row && row->check.exists) {
                    row->check.enabled = true;
                    setCheck(k, m_columnText[size_t(c)][size_t(d)] == kTrue, true);
                }
            }
        }
    }
    update();
}

// Takes a label row. Without the highlight the stored colours come back; with it the whole row
// gets the highlight colour, unless ShowRowHighlight is off, when the row stays as it is. A label
// row without data behind it is ignored.
void Grid2::PaintHighlight(int labelRow, bool highlighted)
{
    UpdateBottomRow();
    const int d = labelRow + m_topRow;
    if (d > m_rows - 1 || d < 0)
        return;
    if (!highlighted) {
        DefaultCellColors(d);
        for (int c = 0; c < kMaxCols; ++c) {
            if (Cell* cell = cellAt(c, labelRow)) {
                if (const auto back = controls::gridtext::ParseColorText(m_cellBackColors[size_t(c)][size_t(d)]))
                    cell->back = *back;
                if (const auto fore = controls::gridtext::ParseColorText(m_cellForeColors[size_t(c)][size_t(d)]))
                    cell->fore = *fore;
            }
        }
    } else if (m_showRowHighlight) {
        for (int c = 0; c < kMaxCols; ++c) {
            if (Cell* cell = cellAt(c, labelRow)) {
                cell->back = m_highlightColor;
                cell->fore = kWhite;
            }
        }
    }
    update();
}

// Moves the view no further than needed, highlights the row and returns its label row. With rows 0
// to 7 on screen, index 10 makes the view 3 to 10 and ends in label row 7; index 1 then puts row 1
// at the top. It compares against m_bottomRow, so callers run UpdateBottomRow first.
int Grid2::ScrollToRow(int dataIndex)
{
    if (dataIndex > m_bottomRow) {
        m_bottomRow = dataIndex;
        m_topRow = m_bottomRow - m_rowsPerPage + 1;
        PaintRows();
    } else if (dataIndex < m_topRow) {
        m_topRow = dataIndex;
        m_bottomRow = m_topRow + m_rowsPerPage - 1;
        PaintRows();
    }
    const int labelRow = dataIndex - m_topRow;
    // Every label row is repainted, which also clears the highlight from the row that had it
    // before.
    for (int k = 0; k < m_labelRows; ++k)
        PaintHighlight(k, k == labelRow);
    return labelRow;
}

// Adds the highlight to the current row if it is in view and leaves the other rows as they are.
void Grid2::HighlightCurrentRow()
{
    UpdateBottomRow();
    if (m_topRow <= m_row - 1 && m_row - 1 <= m_bottomRow)
        PaintHighlight(m_row - m_topRow - 1, true);
}

// ---------------------------------------------------------------------------------------------
// Properties

void Grid2::setCols(int cols)
{
    m_cols = cols;
    BuildHeadings();
    Q_EMIT PropertyChanged(kColsKey);
}

void Grid2::setRows(int rows)
{
    // ResizeRows loads label rows by the page size, which a hidden grid may not have worked out
    // yet.
    ensureLayout();
    m_rows = std::clamp(rows, 0, 32767);
    // The bar runs over data indexes, so its largest value is one less than the row count.
    m_vscroll->setMax(m_rows < 1 ? 0 : m_rows - 1);
    ResizeRows();
    Q_EMIT PropertyChanged(kRowsKey);
}

void Grid2::setCol(int col)
{
    m_col = ClampCol(col);
    Q_EMIT PropertyChanged(kColKey);
}

// Brings the row into view, highlights it and moves the bar, all without RowColChange. Row 0 takes
// the highlight off and leaves the current row as it was; negative rows are ignored, and so is a
// call that comes in while the grid is writing the bar.
void Grid2::setRow(int iRow)
{
    ensureLayout();
    UpdateBottomRow();
    if (iRow == 0) {
        PaintHighlight(m_row - m_topRow - 1, false);
        Q_EMIT PropertyChanged(kRowKey);
        return;
    }
    if (m_scrollSync || iRow < 0)
        return;
    m_row = ClampRow(iRow);
    if (m_row > 0) {
        if (m_row > m_bottomRow + 1 || m_row < m_topRow + 1) {
            // A row outside the view becomes the first of the page. With 20 rows and 8 to a page,
            // row 18 would give 17 to 24; the end cuts that to 12 to 19, and the row sits in label
            // row 5.
            m_topRow = m_row - 1;
            m_bottomRow = m_topRow + m_rowsPerPage - 1;
            if (m_bottomRow > m_rows - 1) {
                // Past the end: the last page is shown.
                m_bottomRow = m_rows - 1;
                m_topRow = m_bottomRow - m_rowsPerPage + 1;
            }
            PaintRows();
        }
        // The bar's Change would bring OnScroll in for a move already being handled. OnScroll
        // clears the flag when it skips that signal; the reset below covers a bar that raised none
        // because its value was the same.
        m_scrollSync = true;
        m_vscroll->setValue(m_row - 1);
        ScrollToRow(m_row - 1);
    }
    m_scrollSync = false;
    Q_EMIT PropertyChanged(kRowKey);
}

// Width 0 hides the column, since neither drawing nor hit testing takes a cell without width. A
// check column is held to 240 twips at most. The columns to its right move along through
// LayoutColumns.
void Grid2::setColWidth(int ColumnNumber, int width)
{
    if (ColumnNumber < 0 || ColumnNumber >= m_cols)
        return;
    const auto c = size_t(ColumnNumber);
    if (m_colTypes[c] == CheckColumn && width > kCheckColumnWidth)
        width = kCheckColumnWidth;
    m_colWidths[c] = width;
    Heading& h = m_headings[c];
    h.width = width;
    h.shown = width != 0;
    h.threeD = h.shown;
    if (h.shown) {
        h.back = kHeadingGrey;
        h.fore = kWhite;
    }
    for (int k = 0; k < m_labelRows; ++k) {
        if (Cell* cell = cellAt(ColumnNumber, k))
            cell->width = width;
    }
    LayoutColumns();
    update();
    Q_EMIT PropertyChanged(QStringLiteral("ColWidth"));
}

// Changes how the cells are drawn, not the stored texts: the padding blank was decided when each
// text was stored.
void Grid2::setColAlignment(int ColumnNumber, int alignment)
{
    if (ColumnNumber < 0 || ColumnNumber >= m_cols)
        return;
    m_colAlignments[size_t(ColumnNumber)] = alignment;
    for (int k = 0; k < m_labelRows; ++k) {
        if (Cell* cell = cellAt(ColumnNumber, k))
            cell->alignment = alignment;
    }
    update();
    Q_EMIT PropertyChanged(QStringLiteral("ColAlignment"));
}

int Grid2::ColType(int ColumnNumber) const
{
    return ColumnNumber >= 0 && ColumnNumber < m_cols ? m_colTypes[size_t(ColumnNumber)] : TextColumn;
}

// Any type but TextColumn makes this the check column, with a tick picture in place of its
// heading, and turns every other column to text. Turning it back to text hides the boxes but keeps
// them, and the width stays at 240 until the host sets another.
void Grid2::setColType(int ColumnNumber, int type)
{
    if (ColumnNumber < 0 || ColumnNumber >= m_cols)
        return;
    const auto c = size_t(ColumnNumber);
    Heading& h = m_headings[c];
    if (type != TextColumn) {
        m_colAllowEdits[c] = false;
        m_colTypes.fill(TextColumn);
        // Set before the boxes are cleared below: a box that reports its change is stored in the
        // column checkColumn finds.
        m_colTypes[c] = type;
        m_checkPictureLeft = h.left;
        h.shown = false;
        m_checkPictureShown = true;
        m_colWidths[c] = kCheckColumnWidth;
        h.width = kCheckColumnWidth;
        for (int k = 0; k < m_labelRows; ++k) {
            if (Cell* cell = cellAt(ColumnNumber, k)) {
                cell->width = kCheckColumnWidth;
                cell->caption.clear();
            }
            if (k >= int(m_labels.size()))
                m_labels.resize(size_t(k) + 1);
            CheckBox& box = m_labels[size_t(k)].check;
            box.exists = true;
            // Unchecked without the guard: a box that was checked reports the change.
            setCheck(k, false, false);
            box.left = h.left + kCheckInset;
            box.enabled = true;
            box.shown = true;
        }
        LayoutColumns();
    } else if (m_colTypes[c] == CheckColumn) {
        m_checkPictureShown = false;
        h.shown = true;
        for (int k = 0; k < m_labelRows; ++k) {
            if (LabelRow* row = labelRowAt(k)) {
                row->check.enabled = false;
                row->check.shown = false;
            }
        }
        m_colTypes[c] = TextColumn;
    } else {
        m_colTypes[c] = TextColumn;
    }
    update();
    Q_EMIT PropertyChanged(QStringLiteral("ColType"));
}

bool Grid2::ColAllowEdit(int ColumnNumber) const
{
    return ColumnNumber >= 0 && ColumnNumber < m_cols && m_colAllowEdits[size_t(ColumnNumber)];
}

void Grid2::setColAllowEdit(int ColumnNumber, bool allow)
{
    if (ColumnNumber < 0 || ColumnNumber >= m_cols)
        return;
    // A check column takes no editing, so allowing it there stores false. The type has to be set
    // first.
    m_colAllowEdits[size_t(ColumnNumber)] = m_colTypes[size_t(ColumnNumber)] == TextColumn && allow;
    Q_EMIT PropertyChanged(QStringLiteral("ColAllowEdit"));
}

void Grid2::setBackColor(OleColor color)
{
    // Resolved before the highlight is worked out anew: -1 takes the highlight of the previous
    // colour as the new back colour, and the next highlight is derived from that.
    if (color == kUseHighlightMarker)
        color = m_highlightColor;
    m_backColor = color;
    m_surfaceColor = color;
    m_vscroll->setBackColor(color);
    m_highlightColor = CommonRoutines::AdjustColor(color, kHighlightShade);
    for (Heading& h : m_headings)
        h.back = m_highlightColor;
    PaintRows();
    Q_EMIT PropertyChanged(QStringLiteral("BackColor"));
}

void Grid2::setShowRowHighlight(bool show)
{
    m_showRowHighlight = show;
    Q_EMIT PropertyChanged(kShowRowHighlightKey);
}

// Removes one data row by moving the later ones up. Row numbers outside 1 to Rows are ignored.
void Grid2::RemoveItem(int iRow)
{
    if (iRow < 1 || iRow > m_rows)
        return;
    for (auto* columns : {&m_columnText, &m_cellBackColors, &m_cellForeColors}) {
        for (auto& column : *columns) {
            // Ascending order matters, as each entry is overwritten by the next before that one is
            // replaced. Removing row 3 of 5 copies entry 3 to 2 and then 4 to 3.
            for (int i = iRow; i <= m_rows - 1; ++i)
                column[size_t(i - 1)] = column[size_t(i)];
        }
    }
    // The only row is not taken out through setRows: HideFirstRow hides the labels and sets the
    // count to 0.
    if (m_rows < 2) {
        HideFirstRow();
        return;
    }
    const int saved = m_row;
    setRows(m_rows - 1);
    // The view stays when the removed row was in or below it and the list goes on beneath.
    // Otherwise it moves up by one: for a row removed above it, so that the same texts stay in
    // sight, and at the end of the list, so that the page stays full. With 20 rows and the view on
    // 13 to 20, removing one shows 12 to 19. A top below 0 is put right in PaintRows.
    const bool keepView = iRow >= m_topRow + 1 && saved <= m_rows && m_bottomRow != m_rows - 1;
    if (!keepView) {
        --m_topRow;
        --m_bottomRow;
    }
    PaintRows();
    // A row removed above the current one shifts it, so its number drops by one to stay on the
    // same text. The bar follows under the guard, without RowColChange.
    if (iRow < saved) {
        m_row = saved - 1;
        m_scrollSync = true;
        m_vscroll->setValue(m_row - 1);
        m_scrollSync = false;
    }
    PaintHighlight(m_row - m_topRow - 1, true);
}

// ---------------------------------------------------------------------------------------------
// Scrolling and editing

void Grid2::ClickRow(int labelRow)
{
    m_vscroll->setValue(m_topRow + labelRow);
    Q_EMIT Click();
}

// Handles both signals of the bar: value 10 makes row 11 the current row and brings it into view.
// This is the path on which RowColChange is raised.
void Grid2::OnScroll()
{
    // The value was written by setRow or RemoveItem, which do the painting themselves.
    if (m_scrollSync) {
        m_scrollSync = false;
        return;
    }
    // The text goes to the cell it was typed in before the view moves; the editor stays open and
    // is placed on the new row below.
    if (m_editorOpen)
        EndCellEdit();
    UpdateBottomRow();
    ScrollToRow(m_vscroll->Value());
    m_row = m_vscroll->Value() + 1;
    UpdateBottomRow();
    if (m_editorOpen)
        BeginCellEdit(m_row - m_topRow - 1);
    Q_EMIT RowColChange();
    m_scrollSync = false;
}

// Opens the editor on a cell of column m_col, or moves an open one there. The label row may lie
// just outside the page, such as -1 for the row above it: the bar then scrolls, and OnScroll sets
// m_row, which is why m_row and not the argument is used from here on.
void Grid2::BeginCellEdit(int labelRow)
{
    m_vscroll->setValue(m_topRow + labelRow);
    // Let the view settle before the host hears of the cell; no input is taken meanwhile, so
    // no second edit can start inside this one.
    OutsideCommands::DoEvents(QEventLoop::ExcludeUserInputEvents);
    int col = m_col;
    int row = m_row;
    // The host may answer with another cell, which is clamped into the grid.
    Q_EMIT EnterCell(col, row);
    if (col != m_col)
        m_col = ClampCol(col);
    if (row != m_row)
        m_row = ClampRow(row);
    const int k = m_row - m_topRow - 1;

    m_inputBox->setEnabled(true);
    m_editorLoading = true;
    m_inputBox->clear();
    QString text;
    if (Cell* cell = cellAt(m_col, k)) {
        // Takes the highlight off this cell so that it matches the white editor; closeEditor puts
        // it back.
        cell->back = kWhite;
        const int top = rowTop(k) + kEditorTopInset;
        controls::MoveTwips(
            m_inputBox, cell->left + kEditorLeftInset, top, cell->width - kEditorWidthLess, kEditorHeight);
        if (m_row >= 1 && m_row <= m_rows)
            text = m_columnText[size_t(m_col)][size_t(m_row - 1)];
    }
    // The editor works on the text without the blank that pads a left-aligned cell.
    m_inputBox->setText(text.mid(1));
    m_editorLoading = false;
    m_inputBox->setFocusPolicy(Qt::StrongFocus);
    // While its editor is open the grid is no tab stop of its own: Shift+Tab from the editor
    // goes on to the control before the grid, not back into it.
    setFocusPolicy(Qt::NoFocus);
    m_inputBox->show();
    m_editorOpen = true;
    m_inputBox->setFocus(Qt::OtherFocusReason);
    m_inputBox->end(false);
    // EndCellEdit writes to this cell, even if the current cell has moved on by then.
    m_editCol = m_col;
    m_editRow = m_row;
    update();
}

// Stores the editor's text and leaves the editor open; it runs at every change of the text and
// before a scroll. ExitCell is raised each time, TextBoxChanged only when the stored text would
// differ.
void Grid2::EndCellEdit()
{
    const int c = m_editCol;
    const int r = m_editRow;
    Q_EMIT ExitCell(c, r);
    if (c < 0 || c >= kMaxCols || r < 1 || r > m_rows)
        return;
    QString t = m_inputBox->text();
    // Brings the text into its stored form with one padding blank, whatever the column's
    // alignment, as BeginCellEdit takes the first character off. "abc" and " abc" both become "
    // abc", and an empty editor stores the empty text.
    if (t.startsWith(QLatin1Char(' ')))
        t.remove(0, 1);
    t.prepend(QLatin1Char(' '));
    if (t == QLatin1String(" "))
        t.clear();
    const QString old = m_columnText[size_t(c)][size_t(r - 1)];
    if (t == old)
        return;
    QString newText = t;
    Q_EMIT TextBoxChanged(c, r, old, newText);
    if (r > m_topRow && r <= m_bottomRow + 1) {
        if (Cell* cell = cellAt(c, r - 1 - m_topRow)) {
            cell->caption = FitCaption(newText, cell->width);
            update();
        }
    }
    // Stored after TextBoxChanged, so a host that reads the cell during the signal still gets the
    // old text.
    m_columnText[size_t(c)][size_t(r - 1)] = newText;
}

// Runs when the editor loses the focus. Nothing has to be stored here, as every change was stored
// when it was made. The flag falls first, so a focus event raised by hiding the editor finds
// nothing to close.
void Grid2::closeEditor()
{
    m_editorOpen = false;
    m_inputBox->hide();
    m_inputBox->setEnabled(false);
    m_inputBox->setFocusPolicy(Qt::NoFocus);
    setFocusPolicy(Qt::TabFocus);
    HighlightCurrentRow();
}

// Stores the new state of a box and then reports it with the row counted from 1, so a host that
// reads the cell in the signal gets the new value.
void Grid2::CheckCellClick(int labelRow)
{
    if (m_settingCheck)
        return;
    const int d = labelRow + m_topRow;
    if (d < 0 || d >= m_rows)
        return;
    const LabelRow* row = labelRowAt(labelRow);
    const bool checked = row && row->check.checked;
    const int c = checkColumn();
    if (c >= 0)
        m_columnText[size_t(c)][size_t(d)] = checked ? kTrue : kFalse;
    Q_EMIT CheckBoxChanged(d + 1, checked);
}

void Grid2::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    if (event->reason() != Qt::TabFocusReason && event->reason() != Qt::BacktabFocusReason)
        return;
    // Reached by Tab: the grid's one keyboard place is its editor, so the edit opens on the
    // current cell, in the first editable column when the current one is not. A grid with
    // nothing to edit hands the focus on in the same direction: it would show none itself.
    int col = ColAllowEdit(m_col) ? m_col : -1;
    for (int c = 0; col < 0 && c < m_cols; ++c) {
        if (ColAllowEdit(c))
            col = c;
    }
    if (col < 0 || m_rows < 1) {
        focusNextPrevChild(event->reason() == Qt::TabFocusReason);
        return;
    }
    m_col = col;
    // The current row can be 0 after Row was written on an empty grid; editing then starts in row
    // 1.
    BeginCellEdit(std::max(1, ClampRow(m_row)) - m_topRow - 1);
}

// Watches the editor for focus and keys. Up and Down move the edit by one row and are used up even
// at the first or last row, so they do not reach the host's window; other keys go on to the
// editor.
bool Grid2::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_vscroll && event->type() == QEvent::FocusIn) {
        UpdateBottomRow();
        return false;
    }
    if (watched != m_inputBox)
        return false;
    switch (event->type()) {
    case QEvent::FocusOut:
        if (m_editorOpen)
            closeEditor();
        return false;
    case QEvent::KeyPress: {
        if (!ColAllowEdit(m_col))
            return false;
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up) {
            if (m_row >= 2)
                BeginCellEdit(m_row - m_topRow - 2);
            return true;
        }
        if (key == Qt::Key_Down) {
            if (m_row < m_rows)
                BeginCellEdit(m_row - m_topRow);
            return true;
        }
        return false;
    }
    case QEvent::KeyRelease:
        if (ColAllowEdit(m_col) && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Up)
            m_inputBox->end(false);
        return false;
    default:
        return false;
    }
}

// ---------------------------------------------------------------------------------------------
// Mouse and keys

Grid2::Hit Grid2::hitAt(const QPoint& pixel) const
{
    Hit hit;
    // Check boxes lie over their cells, later rows and columns over earlier ones.
    for (int k = int(m_labels.size()) - 1; k >= 0; --k) {
        const CheckBox& box = m_labels[size_t(k)].check;
        if (box.exists && box.shown) {
            const QRect r = pixelRect(box.left, rowTop(k) + kCheckInset, kCheckSize, kCheckSize);
            if (r.contains(pixel))
                return {Hit::Check, -1, k, r};
        }
    }
    for (int k = int(m_labels.size()) - 1; k >= 0; --k) {
        for (int c = kMaxCols - 1; c >= 0; --c) {
            const Cell& cell = m_labels[size_t(k)].cells[size_t(c)];
            if (!cell.exists || !cell.shown || cell.width <= 0)
                continue;
            const QRect r = pixelRect(cell.left, rowTop(k), cell.width, kCellHeight);
            if (r.contains(pixel))
                return {Hit::Cell, c, k, r};
        }
    }
    for (int c = kMaxCols - 1; c >= 0; --c) {
        const Heading& h = m_headings[size_t(c)];
        // The heading of the check column is hidden, and its tick picture is hit in its place.
        const bool pictured = m_checkPictureShown && m_colTypes[size_t(c)] != TextColumn;
        if (!h.exists || (!h.shown && !pictured))
            continue;
        const QRect r = pixelRect(
            pictured ? m_checkPictureLeft : h.left, 0, pictured ? kCheckColumnWidth : h.width, kHeadingHeight);
        if (r.contains(pixel))
            return {Hit::Heading, c, -1, r};
    }
    hit.kind = Hit::Background;
    hit.pixels = rect();
    return hit;
}

void Grid2::mousePressEvent(QMouseEvent* event)
{
    if (!m_editorOpen)
        setFocus(Qt::MouseFocusReason);
    // Other buttons leave an empty hit, so releasing them starts nothing.
    m_pressed = event->button() == Qt::LeftButton ? hitAt(event->position().toPoint()) : Hit();
}

void Grid2::mouseReleaseEvent(QMouseEvent* event)
{
    const Hit pressed = m_pressed;
    m_pressed = Hit();
    // Qt sends a second release after a double click; it must not count as another click or open
    // the editor.
    if (m_swallowRelease) {
        m_swallowRelease = false;
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    const Hit released = hitAt(event->position().toPoint());
    // A click counts when the button comes up on the element on which it went down.
    if (released.kind != pressed.kind || released.col != pressed.col || released.labelRow != pressed.labelRow)
        return;
    if (pressed.kind == Hit::Check) {
        LabelRow& row = m_labels[size_t(pressed.labelRow)];
        if (row.check.enabled)
            setCheck(pressed.labelRow, !row.check.checked, false);
    } else if (pressed.kind == Hit::Cell) {
        if (ColAllowEdit(pressed.col)) {
            setCol(pressed.col);
            BeginCellEdit(pressed.labelRow);
        } else {
            // The host gets Click while Col still holds the previous column.
            ClickRow(pressed.labelRow);
            setCol(pressed.col);
        }
    }
}

void Grid2::mouseDoubleClickEvent(QMouseEvent* event)
{
    m_swallowRelease = true;
    if (event->button() == Qt::LeftButton && hitAt(event->position().toPoint()).kind == Hit::Cell)
        Q_EMIT DblClick();
}

void Grid2::mouseMoveEvent(QMouseEvent* event)
{
    const Hit hit = hitAt(event->position().toPoint());
    // The position is reported in twips from the corner of the element under the pointer, or from
    // the grid's own corner over the background.
    const QPointF at = event->position() - QPointF(hit.pixels.topLeft());
    Q_EMIT MouseMove(platform::ui::MouseButtonCode(event->buttons()), platform::ui::ShiftState(event->modifiers()),
        float(platform::ui::PixelsToTwips(at.x())), float(platform::ui::PixelsToTwips(at.y())));
}

void Grid2::keyReleaseEvent(QKeyEvent* event)
{
    // Releases the editor or the scroll bar did not take come up here as well: only those on
    // the grid itself count, and none while the editor is open.
    if (m_editorOpen || QApplication::focusWidget() != this)
        return;
    const int keyCode = platform::ui::VirtualKeyCode(*event);
    const int shift = platform::ui::ShiftState(event->modifiers());
    // Space toggles the current row's box only together with Shift, Ctrl or another modifier.
    // KeyUp follows in either case, after the box has changed.
    if (event->key() == Qt::Key_Space && shift != 0) {
        UpdateBottomRow();
        const int k = m_row - m_topRow - 1;
        if (checkColumn() >= 0) {
            if (LabelRow* row = labelRowAt(k); row && row->check.exists && row->check.enabled)
                setCheck(k, !row->check.checked, false);
        }
    }
    Q_EMIT KeyUp(keyCode, shift);
}

// ---------------------------------------------------------------------------------------------
// Drawing

bool Grid2::CellShown(int col, int labelRow) const
{
    const Cell* cell = cellAt(col, labelRow);
    return cell && cell->shown;
}

QString Grid2::CellCaption(int col, int labelRow) const
{
    const Cell* cell = cellAt(col, labelRow);
    return cell ? cell->caption : QString();
}

int Grid2::CellLeft(int col, int labelRow) const
{
    const Cell* cell = cellAt(col, labelRow);
    return cell ? cell->left : 0;
}

int Grid2::CellWidth(int col, int labelRow) const
{
    const Cell* cell = cellAt(col, labelRow);
    return cell ? cell->width : 0;
}

Grid2::OleColor Grid2::CellBack(int col, int labelRow) const
{
    const Cell* cell = cellAt(col, labelRow);
    return cell ? cell->back : 0;
}

Grid2::OleColor Grid2::CellFore(int col, int labelRow) const
{
    const Cell* cell = cellAt(col, labelRow);
    return cell ? cell->fore : 0;
}

bool Grid2::CheckShown(int labelRow) const
{
    const LabelRow* row = labelRowAt(labelRow);
    return row && row->check.exists && row->check.shown;
}

bool Grid2::CheckValue(int labelRow) const
{
    const LabelRow* row = labelRowAt(labelRow);
    return row && row->check.exists && row->check.checked;
}

QString Grid2::HeadingCaption(int col) const
{
    return col >= 0 && col < kMaxCols ? m_headings[size_t(col)].caption : QString();
}

bool Grid2::HeadingShown(int col) const
{
    return col >= 0 && col < kMaxCols && m_headings[size_t(col)].exists && m_headings[size_t(col)].shown;
}

QPoint Grid2::CellCentre(int col, int labelRow) const
{
    const Cell* cell = cellAt(col, labelRow);
    return cell ? pixelRect(cell->left, rowTop(labelRow), cell->width, kCellHeight).center() : QPoint();
}

QPoint Grid2::CheckCentre(int labelRow) const
{
    const LabelRow* row = labelRowAt(labelRow);
    return row ? pixelRect(row->check.left, rowTop(labelRow) + kCheckInset, kCheckSize, kCheckSize).center() : QPoint();
}

// Uses the same two pixel margin at the sides as the drawing, so each rectangle is the room its
// text has on screen. The flag marks the current row.
controls::gridtext::ShownTexts Grid2::ShownTexts() const
{
    controls::gridtext::ShownTexts texts;
    for (int k = 0; k < int(m_labels.size()); ++k) {
        for (const Cell& cell : m_labels[size_t(k)].cells) {
            if (cell.exists && cell.shown && cell.width > 0 && !cell.caption.isEmpty())
                texts.append({pixelRect(cell.left, rowTop(k), cell.width, kCellHeight).adjusted(2, 0, -2, 0),
                    cell.caption, m_topRow + k == m_row - 1, cell.alignment});
        }
    }
    return texts;
}

void Grid2::paintEvent(QPaintEvent*)
{
    // The size can have changed without a layout so far, and the label positions must fit it
    // before anything is drawn.
    ensureLayout();
    QPainter p(this);
    p.fillRect(rect(), ToQColor(m_surfaceColor));
    p.setFont(font());

    // Later elements cover earlier ones: rows from top to bottom, each box over its cell, then the
    // headings and the tick picture. hitAt relies on this order.
    for (int k = 0; k < int(m_labels.size()); ++k) {
        const LabelRow& row = m_labels[size_t(k)];
        for (const Cell& cell : row.cells) {
            if (!cell.exists || !cell.shown || cell.width <= 0)
                continue;
            const QRect r = pixelRect(cell.left, rowTop(k), cell.width, kCellHeight);
            p.fillRect(r, ToQColor(cell.back));
            controls::gridtext::PaintFlatBorder(p, r, kBlack);
            if (!cell.caption.isEmpty()) {
                // A highlight the text's colour would not read on turns it black or white.
                p.setPen(ToQColor(platform::ui::ReadableOn(cell.back, cell.fore)));
                p.drawText(r.adjusted(2, 0, -2, 0), textAlignment(cell.alignment) | Qt::TextSingleLine, cell.caption);
            }
        }
        if (row.check.exists && row.check.shown) {
            const QRect box = pixelRect(row.check.left, rowTop(k) + kCheckInset, kCheckSize, kCheckSize);
            p.fillRect(box, row.check.enabled ? QColor(Qt::white) : QColor(0xd4, 0xd0, 0xc8));
            controls::gridtext::PaintSunkenBorder(p, box);
            if (row.check.checked)
                paintCheckMark(p, box);
        }
    }

    for (const Heading& h : m_headings) {
        if (!h.exists || !h.shown || h.width <= 0)
            continue;
        const QRect r = pixelRect(h.left, 0, h.width, kHeadingHeight);
        p.fillRect(r, ToQColor(h.back));
        if (h.threeD)
            controls::gridtext::PaintSunkenBorder(p, r);
        else
            controls::gridtext::PaintFlatBorder(p, r, kBlack);
        p.setPen(OrvalenModule::ReadableTextColour(ToQColor(h.fore), ToQColor(h.back)));
        p.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, h.caption);
    }
    if (m_checkPictureShown) {
        const QRect r = pixelRect(m_checkPictureLeft, 0, kCheckColumnWidth, kCheckPictureHeight);
        p.fillRect(r, ToQColor(kHeadingGrey));
        paintCheckMark(p, r);
    }
}

// ---------------------------------------------------------------------------------------------
// Property bag

void Grid2::ReadProperties(const QVariantMap& bag)
{
    using controls::BagRead;
    m_cols = BagRead(bag, kColsKey, 1).toInt();
    if (m_cols != m_builtCols)
        BuildHeadings();
    m_rows = std::clamp(BagRead(bag, kRowsKey, 0).toInt(), 0, 32767);
    if (m_rows != m_previousRows)
        ResizeRows();
    m_col = BagRead(bag, kColKey, 0).toInt();
    m_row = BagRead(bag, kRowKey, 1).toInt();
    InitColRow(m_col, m_row);
    setEnabled(BagRead(bag, kEnabledKey, true).toBool());
    m_showRowHighlight = BagRead(bag, kShowRowHighlightKey, true).toBool();
}

// The defaults are those of ReadProperties and must change together with them, or a value left out
// of the bag would be read back as a different one.
void Grid2::WriteProperties(QVariantMap& bag) const
{
    using controls::BagWrite;
    BagWrite(bag, kColsKey, m_cols, 1);
    BagWrite(bag, kRowsKey, m_rows, 0);
    BagWrite(bag, kColKey, m_col, 0);
    BagWrite(bag, kRowKey, m_row, 1);
    BagWrite(bag, kEnabledKey, isEnabled(), true);
    BagWrite(bag, kShowRowHighlightKey, m_showRowHighlight, true);
}
