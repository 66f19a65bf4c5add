/*
 * Shows a multi-column list with a current row and markable rows, all painted on one widget. Texts
 * and marks are stored per row; a small set of slots holds only what the visible lines show, slot
 * k standing for row index m_topRow + k. Property writes change the stores and the slots
 * concerned, scrolling refills the slots, and paintEvent takes its cell texts from the slots
 * alone. The layout turns the height into rows per page and has to run before rows are set; after
 * a later height change AdjustRows2 fits slots and scroll bar to the new page.
 */
#include "DarkGrid.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <algorithm>
#include <cmath>

#include "GridText.h"
#include "NewVScroll.h"
#include "platform/ui/KeyCodes.h"
#include "uiservices/ColorThemes.h"
#include "uiservices/CommonGeometry.h"
#include "widgets/ListHost.h"
#include "widgets/PropertyBag.h"
#include "widgets/PushButton.h"
#include "widgets/TwipsGeometry.h"

namespace {

using platform::ui::OleColor;
using platform::ui::ToQColor;
using platform::ui::TwipsToPixels;

// These measures are twips. Cells are 195 high on a pitch of 210, so a strip of 15 under each
// belongs to no cell; the mark cells fill the whole pitch.
constexpr int kHeadingHeight = 255;
constexpr int kFirstSlotTop = 255;
constexpr int kSlotPitch = 210;
constexpr int kCellHeight = 195;
constexpr int kMarkWidth = 165;
constexpr int kMarkHeight = 210;
constexpr int kFirstColumnLeft = kMarkWidth;
constexpr int kDesignColWidth = 1200;
constexpr int kBorderOverlap = 15;

// Heights live on 630 + 210 k twips; below 1110 the grid has no room for its count line.
constexpr int kHeightBase = 630;
constexpr int kMinHeight = 1110;

constexpr int kCountLeft = 15;
constexpr int kCountFromBottom = 345;
constexpr int kCountWidthLess = 345;
constexpr int kCountHeight = 255;
// The count line names the total only where the words fit: a line 2895 twips wide, which is a
// grid 3240 wide.
constexpr int kCountWidthForTotal = 2895;
// The filler starts where the last full slot ends: at height 2730 ten slots end at 255 + 2100 =
// 2355, and 2730 - 345 - 30 is 2355 too.
constexpr int kBottomFillerAbove = 30;
constexpr int kBottomFillerExtra = 90;

constexpr int kScrollFromRight = 315;
constexpr int kScrollHeightLess = 75;
constexpr int kKeyLeft = -600;
constexpr int kHoverInterval = 100;
constexpr int kHeadingShade = -60;

constexpr OleColor kSurface = 0x000000;
constexpr OleColor kWhite = 0xFFFFFF;
constexpr OleColor kBlack = 0x000000;
constexpr OleColor kBackColorDefaultMarker = 0xFFFFFFFFu; // -1

const QString kColsKey = QStringLiteral("Cols");
const QString kRowsKey = QStringLiteral("Rows");
const QString kColKey = QStringLiteral("Col");
const QString kRowKey = QStringLiteral("Row");
const QString kEnabledKey = QStringLiteral("Enabled");
const QString kHideTotalCountKey = QStringLiteral("HideTotalCount");
const QString kBackColorKey = QStringLiteral("BackColor");
const QString kMouseWheelKey = QStringLiteral("MouseWheel");

int slotTop(int slot)
{
    return kFirstSlotTop + kSlotPitch * slot;
}

// Both edges are converted and then subtracted, instead of converting the width, so rectangles
// that meet in twips also meet in pixels whatever the rounding.
QRect pixelRect(int left, int top, int width, int height)
{
    const int x = TwipsToPixels(left);
    const int y = TwipsToPixels(top);
    return QRect(x, y, TwipsToPixels(left + width) - x, TwipsToPixels(top + height) - y);
}

// A black triangle pointing right, `w` by `h` pixels, its corner at `at`.
void paintTriangle(QPainter& p, QPoint at, int w, int h)
{
    QPainterPath path;
    path.moveTo(at.x(), at.y());
    path.lineTo(at.x() + w, at.y() + h / 2.0);
    path.lineTo(at.x(), at.y() + h);
    path.closeSubpath();
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillPath(path, Qt::black);
    p.restore();
}

Qt::Alignment textAlignment(int alignment)
{
    switch (alignment) {
    case DarkGrid::AlignRight:
        return Qt::AlignRight | Qt::AlignTop;
    case DarkGrid::AlignCentre:
        return Qt::AlignHCenter | Qt::AlignTop;
    default:
        return Qt::AlignLeft | Qt::AlignTop;
    }
}

int clampToCount(int value)
{
    return std::clamp(value, 0, 32767);
}

} // namespace

DarkGrid::DarkGrid(QWidget* parent)
    : QWidget(parent)
    , m_vscroll(new NewVScroll(this))
    , m_key(new PushButton(this))
    , m_timer1(new QTimer(this))
{
    // Qt no longer clears the background for this widget, so paintEvent has to fill its whole
    // area.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);

    // The focus holder stands outside the visible area and hands every key to the host.
    controls::MoveTwips(m_key, kKeyLeft, 0, 300, 240);
    setFocusProxy(m_key);
    setTabOrder(m_key, m_vscroll);
    // The bar shows no focus and its keys are the grid's anyway: Tab passes it by, a click still
    // gives it the focus.
    m_vscroll->setFocusPolicy(Qt::ClickFocus);
    // The holder is out of sight: the grid shows the focus itself, on its current row.
    m_key->installEventFilter(this);
    connect(m_key, &PushButton::KeyDown, this, &DarkGrid::KeyDown);
    connect(m_key, &PushButton::KeyUp, this, &DarkGrid::KeyUp);
    connect(m_vscroll, &NewVScroll::KeyDown, this, &DarkGrid::KeyDown);
    connect(m_vscroll, &NewVScroll::KeyUp, this, &DarkGrid::KeyUp);
    connect(m_vscroll, &NewVScroll::Change, this, [this](int) { OnScroll(); });
    connect(m_vscroll, &NewVScroll::Scroll, this, [this] { OnScroll(); });
    connect(m_vscroll, &NewVScroll::MouseMove, this, [this](int, int, float, float) { HoverCheck(); });

    m_timer1->setInterval(kHoverInterval);
    connect(m_timer1, &QTimer::timeout, this, &DarkGrid::HoverCheck);

    // The design-time elements: heading 0 and the elements of slot 0 exist from the start.
    m_headings[0].exists = true;
    m_headings[0].shown = true;
    m_headings[0].threeD = true;
    m_headings[0].caption = QStringLiteral("Heading1");
    m_headings[0].left = kFirstColumnLeft;
    m_headings[0].width = kDesignColWidth;
    m_slots.resize(1);
    for (Cell& cell : m_slots[0].cells)
        cell.exists = true;
    m_slots[0].marksExist = true;
    m_countCaption = QStringLiteral("0 total items / 0 items selected");

    // An empty bag gives each property its default. This comes last because the setters reach the
    // scroll bar and the slots made above.
    ReadProperties(QVariantMap());
}

DarkGrid::~DarkGrid() = default;

int DarkGrid::heightTwips() const
{
    return int(std::lround(controls::HeightTwips(this)));
}

int DarkGrid::widthTwips() const
{
    return int(std::lround(controls::WidthTwips(this)));
}

// ---------------------------------------------------------------------------------------------
// Layout

void DarkGrid::ensureLayout()
{
    // Until the host gives the grid its size there is nothing to lay out: the first size it
    // gets is the one the row slots start from.
    if (!testAttribute(Qt::WA_Resized) && !isVisible())
        return;
    if (size() != m_laidOutSize)
        runLayout();
}

// Only the layout follows a resize. The slots keep the old page size, held in m_previousPageRows,
// until AdjustRows2 is called.
void DarkGrid::resizeEvent(QResizeEvent*)
{
    ensureLayout();
}

void DarkGrid::runLayout()
{
    const int h = controls::gridtext::SnapToStableHeight(this, kMinHeight, kHeightBase, kSlotPitch);
    m_laidOutSize = size();
    const int w = widthTwips();
    m_countWidth = w - kCountWidthLess;
    // A height of 2730 gives (2730 - 630) / 210 = 10 rows to a page.
    m_pageRows = int(std::nearbyint(double(h - kHeightBase) / kSlotPitch));
    controls::MoveTwips(m_vscroll, w - kScrollFromRight, 0, NewVScroll::kWidth, h - kScrollHeightLess);
    m_vscroll->setLargeChange(m_pageRows);
    // The first layout counts as its own predecessor, so AdjustRows2 finds nothing to do until the
    // page size changes again.
    if (m_previousPageRows == 0)
        m_previousPageRows = m_pageRows;
    update();
}

// The cell of column 0 decides whether a slot counts. In slot 0 it is never unloaded, so the
// result is at least 1, even without rows.
int DarkGrid::SlotsCreated() const
{
    return int(std::count_if(m_slots.begin(), m_slots.end(), [](const Slot& s) { return s.cells[0].exists; }));
}

DarkGrid::Slot* DarkGrid::slotAt(int slot)
{
    return slot >= 0 && slot < int(m_slots.size()) ? &m_slots[size_t(slot)] : nullptr;
}

const DarkGrid::Slot* DarkGrid::slotAt(int slot) const
{
    return slot >= 0 && slot < int(m_slots.size()) ? &m_slots[size_t(slot)] : nullptr;
}

// Brings the headings, and the cells of the slots in use, from m_builtCols columns to m_cols. A
// heading is placed before its cells, because LoadCellLabel copies the position from it.
void DarkGrid::BuildHeadings()
{
    if (m_cols < 1 || m_cols > kMaxCols) {
        // setCols calls back here with the clamped count, which passes the test, so the build is
        // done when it returns.
        setCols(std::clamp(m_cols, 1, kMaxCols));
        return;
    }
    if (m_labelRows == 0)
        m_labelRows = 1;
    if (m_cols > m_builtCols) {
        if (m_builtCols == 0) {
            m_headings[0].width = kDesignColWidth;
            m_headings[0].shown = true;
            m_colWidths[0] = kDesignColWidth;
        }
        // Starts at column 1, not at the first new one: growing from 2 to 3 columns gives column 1
        // the caption "Heading1" again and blanks its slot texts. Captions are therefore to be set
        // after Cols.
        for (int c = 1; c < m_cols; ++c) {
            Heading& h = m_headings[size_t(c)];
            const Heading& before = m_headings[size_t(c - 1)];
            h.exists = true;
            // With column 0 at 165 and 1200 wide, column 1 starts at 165 + 1200 - 15 = 1350, on
            // the border of column 0.
            h.left = before.left + before.width - kBorderOverlap;
            h.width = m_colWidths[size_t(c)];
            h.caption = QStringLiteral("Heading") + QString::number(c);
            h.shown = h.width != 0;
            h.threeD = h.shown;
            h.back = m_headingColor;
            for (int k = 0; k < m_labelRows; ++k)
                LoadCellLabel(c, k);
        }
    } else if (m_cols < m_builtCols) {
        // Widths, alignments and stored texts of the dropped columns stay in their arrays, so a
        // column brought back later finds them again.
        for (int c = m_cols; c < m_builtCols; ++c) {
            m_headings[size_t(c)] = Heading();
            for (int k = 0; k < m_labelRows; ++k)
                UnloadCellLabel(c, k);
        }
    }
    m_builtCols = m_cols;
    update();
}

// Creates a cell, or resets an existing one, to blank white on black with its column's place,
// width and alignment. The text comes later, from RepaintRows or setCellData.
void DarkGrid::LoadCellLabel(int col, int slot)
{
    if (slot < 0 || col < 0 || col >= kMaxCols)
        return;
    if (slot >= int(m_slots.size()))
        m_slots.resize(size_t(slot) + 1);
    Cell& cell = m_slots[size_t(slot)].cells[size_t(col)];
    cell.exists = true;
    cell.caption.clear();
    cell.drawn.clear();
    cell.left = m_headings[size_t(col)].left;
    cell.width = m_colWidths[size_t(col)];
    cell.alignment = m_colAlignments[size_t(col)];
    cell.back = kBlack;
    cell.fore = kWhite;
    cell.shown = true;
}

// In slot 0 cells are only hidden, and the one of column 0 is left to HideFirstRow. In the other
// slots the cell is reset, and dropping column 0 takes the mark cells along.
void DarkGrid::UnloadCellLabel(int col, int slot)
{
    Slot* s = slotAt(slot);
    if (!s || col < 0 || col >= kMaxCols || (col == 0 && slot == 0))
        return;
    Cell& cell = s->cells[size_t(col)];
    if (slot == 0) {
        cell.shown = false;
        return;
    }
    cell = Cell();
    if (col == 0) {
        s->marksExist = false;
        s->labelShown = false;
        s->pictureShown = false;
    }
}

void DarkGrid::createMarkCells(int slot)
{
    if (slot >= int(m_slots.size()))
        m_slots.resize(size_t(slot) + 1);
    Slot& s = m_slots[size_t(slot)];
    if (!s.marksExist) {
        s.marksExist = true;
        s.pictureShown = false;
    }
    s.labelBack = m_backColor;
    s.pictureBack = m_backColor;
}

// The store shrinks only from its end, so the indices of the other slots hold. Of six slots,
// removing 3, 4 and 5 in that order leaves 3 and 4 as empty entries until 5 goes; then all three
// are dropped.
void DarkGrid::removeSlot(int slot)
{
    if (slot <= 0)
        return;
    for (int c = 0; c < kMaxCols; ++c)
        UnloadCellLabel(c, slot);
    // Trailing removed slots are dropped from the store as well.
    while (m_slots.size() > 1 && !m_slots.back().cells[0].exists && !m_slots.back().marksExist)
        m_slots.pop_back();
}

// Hides slot 0 without giving it up. It also sets m_rows to 0, so it is only to be called when no
// rows are left.
void DarkGrid::HideFirstRow()
{
    Slot& s = m_slots[0];
    s.labelShown = false;
    s.pictureShown = false;
    for (Cell& cell : s.cells)
        cell.shown = false;
    m_rows = 0;
    UpdateSelectionCount();
}

// Brings stores, slots and counters from m_previousRows to m_rows. New cells stay blank until
// setCellData or the next repaint gives them a text.
void DarkGrid::ResizeRows()
{
    UpdateBottomRow();
    const size_t rows = size_t(m_rows);
    // Marks on rows about to be cut off leave the count before the resize discards them.
    for (size_t i = rows; i < m_rowMarks.size(); ++i) {
        if (m_rowMarks[i])
            --m_rowsSelected;
    }
    // The columns beyond Cols are resized too, so a column added later already has an entry for
    // each row.
    for (auto& column : m_columnText)
        column.resize(rows);
    m_rowMarks.resize(rows, 0);

    if (m_rows > m_previousRows) {
        // Only the first page gets slots: going from 3 rows to 50 with a page of 10 creates slots
        // 3 to 9.
        const int last = std::min(m_rows, m_pageRows);
        for (int k = m_previousRows; k < last; ++k) {
            for (int c = 0; c < m_cols; ++c)
                LoadCellLabel(c, k);
            createMarkCells(k);
            m_slots[size_t(k)].labelShown = true;
        }
    } else if (m_rows < m_previousRows && m_rows <= m_pageRows) {
        // Slots go only once the rows no longer fill a page: from 50 rows to 4 with a page of 10,
        // slots 4 to 9 are taken away.
        for (int k = m_rows; k < m_pageRows; ++k) {
            if (k == 0)
                HideFirstRow();
            else
                removeSlot(k);
        }
    }
    UpdateSelectionCount();
    m_previousRows = m_rows;
    m_labelRows = slotsInUse();
    // This also covers a count that was 0 and is 0 again, which neither branch above handles.
    if (m_rows == 0)
        HideFirstRow();
    update();
}

// ---------------------------------------------------------------------------------------------
// Small routines

int DarkGrid::slotsInUse() const
{
    return std::min(m_rows, m_pageRows);
}

int DarkGrid::ClampCol(int col) const
{
    if (col < 0)
        return 0;
    if (col > m_cols - 1)
        col = m_cols - 1;
    return std::min(col, kMaxCols - 1);
}

// Rows count from 1. 0 stands for the heading and is also what an empty grid gives.
int DarkGrid::ClampRow(int row) const
{
    return std::clamp(row, 0, m_rows);
}

// writeRow on an empty grid takes m_topRow to -1; this puts it back to 0 before it serves as an
// index. The bottom row itself is worked out in BottomRow.
void DarkGrid::UpdateBottomRow()
{
    if (m_topRow < 0)
        m_topRow = 0;
}

// Index, from 0, of the last row in view: top 20, a page of 10 and 25 rows give 24 instead of 29.
// Without rows the result is not limited, so callers also check against m_rows.
int DarkGrid::BottomRow() const
{
    const int top = std::max(m_topRow, 0);
    int bottom = top + m_pageRows - 1;
    if (m_rows != 0 && m_rows - 1 < bottom)
        bottom = m_rows - 1;
    return bottom;
}

QString DarkGrid::FitCaption(const QString& text, int col) const
{
    const int width = m_colWidths[size_t(col)];
    return controls::gridtext::FitToRoom(text, font(), controls::gridtext::CaptionRoom(width));
}

// caption is the text cut to the column and drawn is what gets painted: the same when nothing was
// cut, otherwise the elided form.
void DarkGrid::setCellText(Cell& cell, const QString& text, int col) const
{
    cell.caption = FitCaption(text, col);
    // A column too narrow for a single character of its text stays blank, as its caption is.
    const bool whole = cell.caption == text || cell.caption.trimmed().isEmpty();
    cell.drawn = whole
        ? cell.caption
        : controls::gridtext::ElideToRoom(text, font(), controls::gridtext::CaptionRoom(m_colWidths[size_t(col)]));
}

// ---------------------------------------------------------------------------------------------
// Painting the slots

void DarkGrid::showMark(int slot, bool marked)
{
    Slot* s = slotAt(slot);
    if (!s || !s->marksExist)
        return;
    // Label and picture are two faces of one mark cell, so showing one hides the other.
    if (marked) {
        s->labelShown = false;
        s->pictureBack = m_backColor;
        s->pictureShown = true;
    } else {
        s->pictureShown = false;
        s->labelBack = m_backColor;
        s->labelShown = true;
    }
}

// Copies text, colours and marks of the visible rows from the stores into their slots. On an empty
// grid bottom is -1 and both loops do nothing.
void DarkGrid::RepaintRows()
{
    UpdateBottomRow();
    const int bottom = std::min(BottomRow(), m_rows - 1);
    // The fill runs for all visible rows before the first one is copied, with numbers that count
    // from 1. bottom is already fixed here, so the fill must not change the number of rows.
    for (int i = m_topRow; i <= bottom; ++i)
        askRowFill(i + 1);
    for (int i = m_topRow; i <= bottom; ++i) {
        Slot* s = slotAt(i - m_topRow);
        if (!s)
            continue;
        const bool current = i == m_row - 1;
        for (int c = 0; c < m_cols; ++c) {
            Cell& cell = s->cells[size_t(c)];
            if (!cell.exists)
                continue;
            cell.back = current ? m_backColor : kBlack;
            cell.fore = current ? kBlack : kWhite;
            setCellText(cell, m_columnText[size_t(c)][size_t(i)], c);
        }
        showMark(i - m_topRow, m_rowMarks[size_t(i)] != 0);
    }
    update();
}

// Recolours one slot without touching its text, which is enough while the current row moves inside
// the page.
void DarkGrid::PaintHighlight(int slot, bool on)
{
    if (m_topRow + slot > m_rows - 1)
        return;
    Slot* s = slotAt(slot);
    if (!s)
        return;
    for (Cell& cell : s->cells) {
        if (!cell.exists)
            continue;
        cell.back = on ? m_backColor : kBlack;
        cell.fore = on ? kBlack : kWhite;
    }
    update();
}

// Brings the bar to a top row the caller has already painted. The flag makes OnScroll ignore a
// Change raised by this, which would repaint everything a second time.
void DarkGrid::moveScrollBarToTop()
{
    m_scrollSync = true;
    m_vscroll->setValue(m_topRow);
    m_scrollSync = false;
}

void DarkGrid::OnScroll()
{
    if (m_scrollSync)
        return;
    m_topRow = m_vscroll->Value();
    RepaintRows();
}

// ---------------------------------------------------------------------------------------------
// Properties

void DarkGrid::setCols(int cols)
{
    m_cols = cols;
    BuildHeadings();
    Q_EMIT PropertyChanged(kColsKey);
}

void DarkGrid::setRows(int rows)
{
    // The layout comes first, since the scroll range and the number of slots both depend on
    // m_pageRows.
    ensureLayout();
    m_rows = clampToCount(rows);
    if (m_rows < 1) {
        m_vscroll->setMax(0);
        m_rowsSelected = 0;
        m_rowMarks.clear();
        UpdateSelectionCount();
    } else if (m_rows > m_pageRows) {
        // Max is the last useful top row: 50 rows and a page of 10 give 40, which shows rows 41 to
        // 50.
        m_vscroll->setMax(m_rows - m_pageRows);
    } else {
        m_vscroll->setMax(0);
    }
    ResizeRows();
    Q_EMIT PropertyChanged(kRowsKey);
}

void DarkGrid::setCol(int col)
{
    m_col = ClampCol(col);
    Q_EMIT PropertyChanged(kColKey);
}

void DarkGrid::setRow(int row)
{
    writeRow(row, true);
}

// Moves the current row as setRow does, but raises neither RowChange nor PropertyChanged.
void DarkGrid::setRow2(int row)
{
    writeRow(row, false);
}

// Scrolls only as far as needed: a row above the view becomes the first one shown, one below it
// the last. Numbers below 1 are ignored, and those past the end clamp to the last row.
void DarkGrid::writeRow(int n, bool raiseEvent)
{
    ensureLayout();
    if (n < 1)
        return;
    const int previous = m_row;
    m_row = ClampRow(n);
    UpdateBottomRow();
    if (m_row < m_topRow + 1) {
        m_topRow = m_row - 1;
        RepaintRows();
        moveScrollBarToTop();
    } else if (m_row > BottomRow() + 1) {
        // Row 25 with a page of 10 gives top index 15, so rows 16 to 25 are shown.
        m_topRow = m_row - m_pageRows;
        RepaintRows();
        moveScrollBarToTop();
    } else {
        for (int k = 0; k < m_labelRows; ++k)
            PaintHighlight(k, k == m_row - m_topRow - 1);
    }
    // The comparison is with the number as written: a row past the end is "another row" even
    // when it clamps to the current one.
    if (raiseEvent && n != previous) {
        Q_EMIT RowChange();
        Q_EMIT PropertyChanged(kRowKey);
    }
}

// Goes from left to right, because each column starts from the edge of the one before. Column 0
// keeps its place.
void DarkGrid::layoutColumnLefts()
{
    for (int c = 1; c < m_cols; ++c) {
        const Heading& before = m_headings[size_t(c - 1)];
        Heading& h = m_headings[size_t(c)];
        h.left = before.left + before.width - kBorderOverlap;
        for (int k = 0; k < m_labelRows; ++k) {
            if (Slot* s = slotAt(k))
                s->cells[size_t(c)].left = h.left;
        }
    }
}

void DarkGrid::setColWidth(int ColumnNumber, int width)
{
    if (ColumnNumber < 0 || ColumnNumber >= m_cols)
        return;
    const auto c = size_t(ColumnNumber);
    m_colWidths[c] = width;
    Heading& h = m_headings[c];
    h.width = width;
    // Width 0 hides the column: the heading is switched off here, and painting passes over cells
    // of width 0.
    h.shown = width != 0;
    h.threeD = h.shown;
    if (h.shown)
        h.back = m_headingColor;
    for (int k = 0; k < m_labelRows; ++k) {
        if (Slot* s = slotAt(k))
            s->cells[c].width = width;
    }
    if (m_cols > 1)
        layoutColumnLefts();
    update();
    Q_EMIT PropertyChanged(QStringLiteral("ColWidth"));
}

// The alignment also decides whether setCellData puts a blank before a text and CellData takes it
// off. Stored texts are not changed here, so the alignment is to be set before the data.
void DarkGrid::setColAlignment(int ColumnNumber, int alignment)
{
    if (ColumnNumber < 0 || ColumnNumber >= m_cols)
        return;
    const auto c = size_t(ColumnNumber);
    m_colAlignments[c] = alignment;
    for (int k = 0; k < m_labelRows; ++k) {
        if (Slot* s = slotAt(k))
            s->cells[c].alignment = alignment;
    }
    update();
    Q_EMIT PropertyChanged(QStringLiteral("ColAlignment"));
}

// Row 0 reads the heading, and numbers out of range clamp. In a left-aligned column of nonzero
// width the blank added by setCellData is removed, so "Ab", stored as " Ab", reads "Ab" again.
QString DarkGrid::CellData(int ColumnNumber, int RowNumber) const
{
    const int c = ClampCol(ColumnNumber);
    const int r = ClampRow(RowNumber);
    if (r == 0)
        return m_headings[size_t(c)].caption;
    askRowFill(r);
    QString text = m_columnText[size_t(c)][size_t(r - 1)];
    if (m_colAlignments[size_t(c)] == AlignLeft && m_colWidths[size_t(c)] >= 1 && text.startsWith(QLatin1Char(' ')))
        text.remove(0, 1);
    return text;
}

// While the fill runs, its own calls to CellData, or a repaint it sets off, come back here; the
// flag makes them return instead of asking again without end.
void DarkGrid::askRowFill(int row) const
{
    if (!m_rowFill || m_inRowFill)
        return;
    m_inRowFill = true;
    m_rowFill(row);
    m_inRowFill = false;
}

// Stores a text and, if its row is in view, updates the slot at once. Row 0 writes the heading.
// Null, or a value without a text form, counts as an empty text.
void DarkGrid::setCellData(int ColumnNumber, int RowNumber, const QVariant& value)
{
    QString text = value.isNull() || !value.canConvert<QString>() ? QString() : value.toString();
    UpdateBottomRow();
    const int c = ClampCol(ColumnNumber);
    const int r = ClampRow(RowNumber);
    if (r == 0) {
        m_headings[size_t(c)].caption = text;
        update();
    } else {
        if (m_colAlignments[size_t(c)] == AlignLeft && m_colWidths[size_t(c)] >= 1
            && !text.startsWith(QLatin1Char(' ')))
            text.prepend(QLatin1Char(' '));
        // r counts from 1, m_topRow and BottomRow from 0: with top 10 and bottom 19, rows 11 to 20
        // are in view, in slots 0 to 9.
        if (m_topRow < r && r <= BottomRow() + 1) {
            if (Slot* s = slotAt(r - m_topRow - 1); s && s->cells[size_t(c)].exists) {
                setCellText(s->cells[size_t(c)], text, c);
                s->cells[size_t(c)].shown = true;
                update();
            }
        }
        // This comes last because the text is moved away here and the slot above still needs it.
        m_columnText[size_t(c)][size_t(r - 1)] = std::move(text);
    }
    Q_EMIT PropertyChanged(QStringLiteral("CellData"));
}

// The one colour drives the bar, the heading shade, the current row and the mark cells, so the
// shade is derived again and the rows are repainted.
void DarkGrid::setBackColor(OleColor color)
{
    if (color == kBackColorDefaultMarker)
        color = kDefaultBackColor;
    m_backColor = color;
    m_vscroll->setBackColor(color);
    m_headingColor = CommonRoutines::AdjustColor(color, kHeadingShade);
    for (Heading& h : m_headings)
        h.back = m_headingColor;
    RepaintRows();
    Q_EMIT PropertyChanged(kBackColorKey);
}

void DarkGrid::setHideTotalCount(bool hide)
{
    m_hideTotalCount = hide;
    Q_EMIT PropertyChanged(kHideTotalCountKey);
}

void DarkGrid::setMouseWheel(bool on)
{
    // The member keeps the setting for the property bag; HoverCheck later switches the bar's wheel
    // on and off without changing it.
    m_mouseWheel = on;
    m_vscroll->setMouseWheel(on);
    Q_EMIT PropertyChanged(kMouseWheelKey);
}

// ---------------------------------------------------------------------------------------------
// Methods

void DarkGrid::AdjustRows2()
{
    ensureLayout();
    if (m_pageRows == m_previousPageRows)
        return;
    // The last row shown before the height changed stays the last one shown after it.
    int bottomBefore = m_topRow + m_previousPageRows - 1;
    if (m_rows != 0 && m_rows - 1 < bottomBefore)
        bottomBefore = m_rows - 1;
    // Tells whether the bar raised Change for its new value. If so, OnScroll has already taken
    // over the top row and repainted; if not, that is done by hand below.
    bool scrolled = false;
    const auto watch = connect(m_vscroll, &NewVScroll::Change, this, [&scrolled](int) { scrolled = true; });
    if (m_pageRows < m_previousPageRows) {
        // Runs up to m_previousPageRows itself, to catch the one slot beyond the page that growing
        // creates.
        for (int k = m_pageRows; k <= m_previousPageRows; ++k)
            removeSlot(k);
        m_vscroll->setMax(std::max(0, m_rows - m_pageRows));
        m_vscroll->setValue(m_row - 1);
    } else {
        // The new slots' marks stay hidden until the repaint below shows those that have a row:
        // a short list on a taller grid shows no empty mark cells under its last row. The one
        // slot beyond the page lies under the count line.
        for (int k = m_previousPageRows; k <= m_pageRows; ++k) {
            for (int c = 0; c < m_cols; ++c)
                LoadCellLabel(c, k);
            createMarkCells(k);
            m_slots[size_t(k)].labelShown = false;
        }
        m_vscroll->setMax(std::max(0, m_rows - m_pageRows));
        // Top 10 with a page of 5 ends at 14; with a page of 8 the new top is 14 - 8 + 1 = 7, and
        // 14 is still the last row shown.
        m_vscroll->setValue(bottomBefore - m_pageRows + 1);
    }
    // The connection must not outlive this call, as its lambda writes to a local variable.
    disconnect(watch);
    m_previousPageRows = m_pageRows;
    // Highlights, widths and alignments reach the slots in use: the new ones count from here.
    m_labelRows = slotsInUse();
    if (!scrolled) {
        m_topRow = m_vscroll->Value();
        RepaintRows();
    }
    update();
}

// Puts the current row at the top of the view, except near the end, where the last full page is
// shown: row 47 of 50 with a page of 10 gives min(46, 40) = 40.
void DarkGrid::HighlightCurrentRow()
{
    ensureLayout();
    m_topRow = std::max(0, std::min(m_row - 1, m_rows - m_pageRows));
    RepaintRows();
    moveScrollBarToTop();
}

// Paging and line steps only move the bar, whose signals lead to OnScroll and the repaint. The
// current row stays as it is, even when it scrolls out of view.
void DarkGrid::PageUp()
{
    m_vscroll->setValue(m_vscroll->Value() - m_vscroll->LargeChange());
}

void DarkGrid::PageDown()
{
    m_vscroll->setValue(m_vscroll->Value() + m_vscroll->LargeChange());
}

void DarkGrid::LineUp()
{
    m_vscroll->setValue(m_vscroll->Value() - 1);
}

void DarkGrid::LineDown()
{
    m_vscroll->setValue(m_vscroll->Value() + 1);
}

// ---------------------------------------------------------------------------------------------
// Marks and the count line

bool DarkGrid::RowSel(int RowNumber) const
{
    if (RowNumber < 0 || RowNumber > m_rows)
        return false;
    if (RowNumber == 0)
        return m_rows > 0 && m_rowMarks[0] != 0;
    return m_rowMarks[size_t(RowNumber - 1)] != 0;
}

void DarkGrid::setRowSel(int RowNumber, bool value)
{
    if (RowNumber < 1 || RowNumber > m_rows)
        return;
    UpdateBottomRow();
    char& mark = m_rowMarks[size_t(RowNumber - 1)];
    // The count moves only when the mark really changes, so writing the same value twice does not
    // distort it.
    if (mark && !value)
        --m_rowsSelected;
    else if (!mark && value)
        ++m_rowsSelected;
    mark = value ? 1 : 0;
    if (m_topRow < RowNumber && RowNumber <= BottomRow() + 1)
        showMark(RowNumber - m_topRow - 1, value);
    if (!value && m_rowsSelected == 0)
        Q_EMIT RowsDeselected();
    UpdateSelectionCount();
    Q_EMIT SelectionChanged(RowNumber);
    Q_EMIT PropertyChanged(QStringLiteral("RowSel"));
}

// Clears the marks without raising a signal. Only slots in view are redrawn; other rows take their
// mark from the store when they scroll in.
void DarkGrid::ResetSelectedRows()
{
    std::fill(m_rowMarks.begin(), m_rowMarks.end(), 0);
    m_rowsSelected = 0;
    UpdateBottomRow();
    const int bottom = BottomRow();
    for (int i = m_topRow; i <= bottom && i < m_rows; ++i)
        showMark(i - m_topRow, false);
    UpdateSelectionCount();
}

// Flips the mark of the row in a slot. The signals keep a fixed order: RowsDeselected if that was
// the last mark, then RowDeselected or RowSelected, then SelectionChanged, with row numbers from
// 1.
void DarkGrid::ToggleRowSelection(int slot)
{
    UpdateBottomRow();
    const int i = m_topRow + slot;
    if (i < 0 || i > m_rows - 1)
        return;
    char& mark = m_rowMarks[size_t(i)];
    // Kept in a local, like noneLeft, since a handler of the first signal may change marks before
    // the later ones are raised.
    const bool unmark = mark != 0;
    bool noneLeft = false;
    mark = unmark ? 0 : 1;
    showMark(slot, !unmark);
    if (unmark) {
        --m_rowsSelected;
        noneLeft = m_rowsSelected == 0;
    } else {
        ++m_rowsSelected;
    }
    if (noneLeft)
        Q_EMIT RowsDeselected();
    UpdateSelectionCount();
    if (unmark)
        Q_EMIT RowDeselected(i + 1);
    else
        Q_EMIT RowSelected(i + 1);
    Q_EMIT SelectionChanged(i + 1);
}

// Three rows with one marked read "3 total items / 1 item selected"; on a narrow grid, or with the
// total hidden, just "1 item selected".
void DarkGrid::UpdateSelectionCount()
{
    QString caption;
    if (m_countWidth >= kCountWidthForTotal && !m_hideTotalCount) {
        caption = m_rows == 1 ? QStringLiteral("1 total item / ")
                              : QString::number(m_rows) + QStringLiteral(" total items / ");
    }
    caption += m_rowsSelected == 1 ? QStringLiteral("1 item selected")
                                   : QString::number(m_rowsSelected) + QStringLiteral(" items selected");
    m_countCaption = caption;
    update();
}

// ---------------------------------------------------------------------------------------------
// Mouse, keys and the wheel

DarkGrid::Hit DarkGrid::hitAt(const QPoint& pixel) const
{
    Hit hit;
    const double x = platform::ui::PixelsToTwips(pixel.x());
    const double y = platform::ui::PixelsToTwips(pixel.y());
    const int h = heightTwips();
    // The count line and the filler under it cover the bottom of the grid.
    if (y < kFirstSlotTop || y >= h - kCountFromBottom - kBottomFillerAbove)
        return hit;
    // At y 700 this is (700 - 255) / 210, cut to 2; that slot starts at 675, which leaves 25 twips
    // inside it.
    const int slot = int((y - kFirstSlotTop) / kSlotPitch);
    const Slot* s = slotAt(slot);
    if (!s)
        return hit;
    const double inSlot = y - slotTop(slot);
    if (x >= 0 && x < kMarkWidth && inSlot < kMarkHeight) {
        if (s->marksExist && (s->labelShown || s->pictureShown))
            hit = {Hit::MarkCell, slot};
        return hit;
    }
    if (inSlot >= kCellHeight)
        return hit;
    // Later columns lie over the border they share with the column before.
    for (int c = kMaxCols - 1; c >= 0; --c) {
        const Cell& cell = s->cells[size_t(c)];
        if (cell.exists && cell.shown && x >= cell.left && x < cell.left + cell.width)
            return {Hit::DataCell, slot};
    }
    return hit;
}

// The row is set first, so a Click handler already finds the new Row, and RowChange, if due, comes
// before Click.
void DarkGrid::ClickRow(int slot)
{
    setRow(m_topRow + slot + 1);
    Q_EMIT Click();
}

void DarkGrid::mousePressEvent(QMouseEvent* event)
{
    ensureLayout();
    m_key->setFocus(Qt::MouseFocusReason);
    m_pressed = event->button() == Qt::LeftButton ? hitAt(event->position().toPoint()) : Hit();
}

void DarkGrid::mouseReleaseEvent(QMouseEvent* event)
{
    // Taken and cleared first, so a press can count for one release only, whichever way the
    // function is left.
    const Hit pressed = m_pressed;
    m_pressed = Hit();
    // Qt sends one more release after a double click; it is used up here and must not count as a
    // click.
    if (m_swallowRelease) {
        m_swallowRelease = false;
        return;
    }
    if (event->button() != Qt::LeftButton || pressed.kind == Hit::Nothing)
        return;
    const Hit released = hitAt(event->position().toPoint());
    // Dragging to another row, or from a mark cell to a data cell, cancels the click.
    if (released.kind != pressed.kind || released.slot != pressed.slot)
        return;
    if (pressed.kind == Hit::DataCell)
        ClickRow(pressed.slot);
    else
        ToggleRowSelection(pressed.slot);
}

void DarkGrid::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The first click of the pair has done what a click does; the second raises DblClick only.
    m_swallowRelease = true;
    if (event->button() == Qt::LeftButton && hitAt(event->position().toPoint()).kind != Hit::Nothing)
        Q_EMIT DblClick();
}

void DarkGrid::mouseMoveEvent(QMouseEvent*)
{
    HoverCheck();
}

// Keys reach the grid itself only while it holds the focus; keys its children did not take come
// up here too, and those the children have already passed on.
void DarkGrid::keyPressEvent(QKeyEvent* event)
{
    if (QApplication::focusWidget() != this)
        return;
    Q_EMIT KeyDown(platform::ui::VirtualKeyCode(*event), platform::ui::ShiftState(event->modifiers()));
}

void DarkGrid::keyReleaseEvent(QKeyEvent* event)
{
    if (QApplication::focusWidget() != this)
        return;
    Q_EMIT KeyUp(platform::ui::VirtualKeyCode(*event), platform::ui::ShiftState(event->modifiers()));
}

// A host set by hand wins; otherwise the top-level window serves if it is a ListHost. The result
// can be null.
ListHost* DarkGrid::MyParent() const
{
    if (m_host)
        return m_host;
    return dynamic_cast<ListHost*>(window());
}

void DarkGrid::setMyParent(ListHost* host)
{
    m_host = host;
}

// Turns the bar's wheel on while the pointer is over the grid and off once it has left. It asks
// the cursor for its position, because the timer has to notice a pointer that has left and sends
// no more moves.
void DarkGrid::HoverCheck()
{
    const QPoint at = mapFromGlobal(QCursor::pos());
    const double x = platform::ui::PixelsToTwips(at.x());
    const double y = platform::ui::PixelsToTwips(at.y());
    if (x < 0 || y < 0 || x > widthTwips() || y > heightTwips()) {
        m_timer1->stop();
        m_vscroll->setMouseWheel(false);
        return;
    }
    // An inactive host leaves the wheel as it is: a window deactivated under a resting pointer
    // keeps scrolling until the pointer leaves.
    if (ListHost* host = MyParent(); host && host->ItsActivated())
        m_vscroll->setMouseWheel(true);
    m_timer1->start();
}

// ---------------------------------------------------------------------------------------------
// Drawing

bool DarkGrid::SlotCellShown(int col, int slot) const
{
    // The readers of caption and colours below rely on this test before they index the slots; for
    // a missing or hidden cell they answer with an empty text or the plain colours.
    const Slot* s = slotAt(slot);
    return s && col >= 0 && col < kMaxCols && s->cells[size_t(col)].exists && s->cells[size_t(col)].shown;
}

QString DarkGrid::SlotCaption(int col, int slot) const
{
    return SlotCellShown(col, slot) ? m_slots[size_t(slot)].cells[size_t(col)].caption : QString();
}

DarkGrid::OleColor DarkGrid::SlotBackColor(int col, int slot) const
{
    return SlotCellShown(col, slot) ? m_slots[size_t(slot)].cells[size_t(col)].back : kSurface;
}

DarkGrid::OleColor DarkGrid::SlotForeColor(int col, int slot) const
{
    return SlotCellShown(col, slot) ? m_slots[size_t(slot)].cells[size_t(col)].fore : kWhite;
}

DarkGrid::MarkLook DarkGrid::SlotMark(int slot) const
{
    const Slot* s = slotAt(slot);
    if (!s || !s->marksExist)
        return MarkLook::Hidden;
    if (s->pictureShown)
        return MarkLook::Marked;
    return s->labelShown ? MarkLook::Unmarked : MarkLook::Hidden;
}

bool DarkGrid::HeadingShown(int col) const
{
    return col >= 0 && col < kMaxCols && m_headings[size_t(col)].exists && m_headings[size_t(col)].shown;
}

// Lists the cell texts as painted, with the same rectangles and the same skipped cells as
// paintEvent; a change to one needs the same change in the other.
controls::gridtext::ShownTexts DarkGrid::ShownTexts() const
{
    controls::gridtext::ShownTexts texts;
    for (int k = 0; k < int(m_slots.size()); ++k) {
        for (const Cell& cell : m_slots[size_t(k)].cells) {
            if (cell.exists && cell.shown && cell.width > 0 && !cell.drawn.isEmpty())
                texts.append({pixelRect(cell.left, slotTop(k), cell.width, kCellHeight), cell.drawn,
                    m_topRow + k == m_row - 1, cell.alignment});
        }
    }
    return texts;
}

// Draws from back to front: surface, headings, slots, focus frame, then filler and count line,
// which cover what reaches below the last full slot.
void DarkGrid::paintEvent(QPaintEvent*)
{
    ensureLayout();
    QPainter p(this);
    p.fillRect(rect(), ToQColor(kSurface));
    p.setFont(font());
    const int w = widthTwips();
    const int h = heightTwips();

    for (const Heading& heading : m_headings) {
        if (!heading.exists || !heading.shown || heading.width <= 0)
            continue;
        const QRect r = pixelRect(heading.left, 0, heading.width, kHeadingHeight);
        p.fillRect(r, ToQColor(heading.back));
        if (heading.threeD)
            controls::gridtext::PaintSunkenBorder(p, r);
        // White on the base colour darkened: on a light theme's grey that does not read, black does.
        p.setPen(OrvalenModule::ReadableTextColour(ToQColor(kWhite), ToQColor(heading.back)));
        p.drawText(r.adjusted(1, 1, -1, -1), Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine, heading.caption);
    }
    // The mark column's heading: a triangle on the heading colour.
    const QRect markHeading = pixelRect(0, 0, kMarkWidth, kHeadingHeight);
    p.fillRect(markHeading, ToQColor(m_headingColor));
    controls::gridtext::PaintSunkenBorder(p, markHeading);
    paintTriangle(p, markHeading.topLeft() + QPoint(3, 3), 6, 11);

    for (int k = 0; k < int(m_slots.size()); ++k) {
        const Slot& s = m_slots[size_t(k)];
        const int top = slotTop(k);
        if (s.marksExist && (s.labelShown || s.pictureShown)) {
            const QRect r = pixelRect(0, top, kMarkWidth, kMarkHeight);
            p.fillRect(r, ToQColor(s.pictureShown ? s.pictureBack : s.labelBack));
            controls::gridtext::PaintSunkenBorder(p, r);
            if (s.pictureShown)
                paintTriangle(p, r.topLeft() + QPoint(3, 2), 5, 10);
        }
        for (const Cell& cell : s.cells) {
            if (!cell.exists || !cell.shown || cell.width <= 0)
                continue;
            const QRect r = pixelRect(cell.left, top, cell.width, kCellHeight);
            p.fillRect(r, ToQColor(cell.back));
            if (cell.drawn.isEmpty())
                continue;
            // The current row's black on a dark theme's colour would not read: it turns white.
            p.setPen(ToQColor(platform::ui::ReadableOn(cell.back, cell.fore)));
            // Unclipped: a fallback face with deeper tails than the cell is high still shows them whole.
            p.drawText(r, textAlignment(cell.alignment) | Qt::TextSingleLine | Qt::TextDontClip, cell.drawn);
        }
    }

    // The focus: a dotted frame on the current row when it is in view, else round the rows.
    if (m_key->hasFocus()) {
        // The slot of the current row, which may lie outside the page, say 14 with a page of 10;
        // then no cell matches and the frame goes round all rows.
        const int current = m_row >= 1 && m_row <= m_rows ? m_row - m_topRow - 1 : -1;
        QRect row;
        QRect rows;
        OleColor back = kSurface;
        for (int k = 0; k < int(m_slots.size()); ++k) {
            for (const Cell& cell : m_slots[size_t(k)].cells) {
                if (!cell.exists || !cell.shown || cell.width <= 0)
                    continue;
                const QRect r = pixelRect(cell.left, slotTop(k), cell.width, kCellHeight);
                rows |= r;
                if (k == current) {
                    row |= r;
                    back = cell.back;
                }
            }
        }
        const QRect frame = row.isValid() ? row : rows;
        p.setPen(QPen(ToQColor(platform::ui::ReadableOn(row.isValid() ? back : kSurface, kWhite)), 1, Qt::DotLine));
        // With a pen one pixel wide drawRect reaches one pixel beyond the given width and height,
        // so the frame is made one smaller.
        if (frame.isValid())
            p.drawRect(frame.adjusted(0, 0, -1, -1));
    }

    // The filler under the last slot and the count line in front of everything.
    const int countTop = h - kCountFromBottom;
    // This also hides the slot beyond the page that AdjustRows2 makes when the grid grows.
    p.fillRect(pixelRect(0, countTop - kBottomFillerAbove, w, kCountHeight + kBottomFillerExtra), ToQColor(kSurface));
    const QRect count = pixelRect(kCountLeft, countTop, w - kCountWidthLess, kCountHeight);
    if (count.width() > 0) {
        p.fillRect(count, ToQColor(m_headingColor));
        controls::gridtext::PaintSunkenBorder(p, count);
        p.setPen(OrvalenModule::ReadableTextColour(ToQColor(kWhite), ToQColor(m_headingColor)));
        p.drawText(count, Qt::AlignCenter | Qt::TextSingleLine, m_countCaption);
    }
}

bool DarkGrid::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_key && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        update();
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------------
// Property bag

void DarkGrid::ReadProperties(const QVariantMap& bag)
{
    using controls::BagRead;
    // Cols and Rows are read before Col and Row, which are clamped to them.
    m_cols = BagRead(bag, kColsKey, 1).toInt();
    if (m_cols != m_builtCols)
        BuildHeadings();
    m_rows = clampToCount(BagRead(bag, kRowsKey, 0).toInt());
    if (m_rows != m_previousRows)
        ResizeRows();
    // Col and Row go in through their properties; Row is stored first so that no RowChange is
    // raised.
    setCol(ClampCol(BagRead(bag, kColKey, 0).toInt()));
    // Without rows this clamps to 0, and setRow then returns at once.
    m_row = ClampRow(BagRead(bag, kRowKey, 1).toInt());
    setRow(m_row);
    setEnabled(BagRead(bag, kEnabledKey, true).toBool());
    m_hideTotalCount = BagRead(bag, kHideTotalCountKey, false).toBool();
    setBackColor(OleColor(BagRead(bag, kBackColorKey, kDefaultBackColor).toUInt()));
    setMouseWheel(BagRead(bag, kMouseWheelKey, false).toBool());
}

// The last argument is the default ReadProperties falls back on, so the two lists have to be
// changed together.
void DarkGrid::WriteProperties(QVariantMap& bag) const
{
    using controls::BagWrite;
    BagWrite(bag, kColsKey, m_cols, 1);
    BagWrite(bag, kRowsKey, m_rows, 0);
    BagWrite(bag, kColKey, m_col, 0);
    BagWrite(bag, kRowKey, m_row, 1);
    BagWrite(bag, kEnabledKey, isEnabled(), true);
    BagWrite(bag, kHideTotalCountKey, m_hideTotalCount, false);
    BagWrite(bag, kBackColorKey, m_backColor, kDefaultBackColor);
    BagWrite(bag, kMouseWheelKey, m_mouseWheel, false);
}
