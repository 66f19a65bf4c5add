/*
 * Checks a grid with up to three columns that shows a long list through a small number of row
 * slots. Each test builds a host window with one grid, fills it, and then writes properties or
 * sends clicks, keys and wheel turns; results are read from the slots, the count line, the scroll
 * bar or rendered pixels. The host logs the grid's signals as text, and tests empty that log
 * before the step they check. Data rows count from 1 with row 0 as the headings, while slots and
 * TopRow count from 0. The last test mixes these actions at random.
 */
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <random>

#include <gtest/gtest.h>

#include "GridTestSupport.h"
#include "Pointer.h"
#include "ReferenceImage.h"
#include "controls/lists/DarkGrid.h"
#include "controls/lists/GridText.h"
#include "controls/lists/NewVScroll.h"
#include "uiservices/ColorThemes.h"
#include "widgets/ListHost.h"
#include "widgets/PushButton.h"
#include "widgets/TwipsGeometry.h"

using platform::ui::TwipsToPixels;
using testsupport::pixelsOf;

namespace {

// Each slot takes 210 twips. The other 630 go to the headings above, with slot 0 starting at 255,
// and the count line below, which starts 345 from the bottom. Eight slots make 2310 twips, or 154
// pixels.
constexpr int kEightSlots = 630 + 210 * 8;

// A host window holding one dark grid, with the grid's events recorded in order.
struct HostWindow : QWidget, ListHost {
    // Stands in for the activation state the grid asks about. It starts false, so a test that
    // wants the wheel has to set it.
    bool active = false;
    bool ItsActivated() const override { return active; }
};

// The grid is created as a child of the window, which owns and deletes it, so the pointer here is
// just a view. The signal handlers keep the address of this object, so it has to stay in place
// while the grid lives.
struct Host {
    HostWindow window;
    DarkGrid* grid;
    QStringList events;

    explicit Host(int heightTwips = kEightSlots, int widthTwips = 4500)
    {
        // The window gets 40 pixels more height than the grid, which starts 10 pixels in, so a
        // grid of this size lies wholly inside and can be clicked throughout.
        window.setGeometry(40, 40, 360, 40 + heightTwips / 15);
        grid = new DarkGrid(&window);
        controls::MoveTwips(grid, 150, 150, widthTwips, heightTwips);
        window.show();
        record();
    }

    // Events become strings with their arguments, such as RowSelected(5) or KeyDown(34,0), so a
    // whole sequence can be compared as one list, order included.
    void record()
    {
        // The inner function keeps its own copy of the name; the outer parameter is gone by the
        // time a signal arrives.
        auto log = [this](const QString& name) { return [this, name] { events << name; }; };
        auto logRow = [this](const QString& name) {
            return [this, name](int row) { events << QStringLiteral("%1(%2)").arg(name).arg(row); };
        };
        auto logKey = [this](const QString& name) {
            return [this, name](
                       int key, int shift) { events << QStringLiteral("%1(%2,%3)").arg(name).arg(key).arg(shift); };
        };
        QObject::connect(grid, &DarkGrid::Click, grid, log(QStringLiteral("Click")));
        QObject::connect(grid, &DarkGrid::DblClick, grid, log(QStringLiteral("DblClick")));
        QObject::connect(grid, &DarkGrid::RowChange, grid, log(QStringLiteral("RowChange")));
        QObject::connect(grid, &DarkGrid::RowsDeselected, grid, log(QStringLiteral("RowsDeselected")));
        QObject::connect(grid, &DarkGrid::RowSelected, grid, logRow(QStringLiteral("RowSelected")));
        QObject::connect(grid, &DarkGrid::RowDeselected, grid, logRow(QStringLiteral("RowDeselected")));
        QObject::connect(grid, &DarkGrid::SelectionChanged, grid, logRow(QStringLiteral("SelectionChanged")));
        QObject::connect(grid, &DarkGrid::KeyDown, grid, logKey(QStringLiteral("KeyDown")));
        QObject::connect(grid, &DarkGrid::KeyUp, grid, logKey(QStringLiteral("KeyUp")));
    }

    // Filled as the players fill it: the columns first, then one row at a time.
    void fill(int rows, int cols = 2)
    {
        // Columns have to exist before their cells are written, because a column past the last is
        // taken as the last: with one column, the paths would overwrite the titles.
        grid->setCols(cols);
        grid->setColWidth(0, 1800);
        if (cols > 1)
            grid->setColWidth(1, 2200);
        grid->setCellData(0, 0, QStringLiteral("Title"));
        if (cols > 1)
            grid->setCellData(1, 0, QStringLiteral("Path"));
        for (int r = 1; r <= rows; ++r) {
            // The row has to exist before its cells are written. A row past the end is taken as
            // the last one, so without this step Song 2 would land on row 1.
            grid->setRows(r);
            grid->setCellData(0, r, QStringLiteral("Song %1").arg(r));
            if (cols > 1)
                grid->setCellData(1, r, QStringLiteral("/music/album/song %1.mp3").arg(r));
        }
    }

    // Pixel point inside slot k: in the mark column, or in the first data column.
    QPoint markAt(int slot) const { return pixelsOf(80, 255 + 210 * slot + 100); }
    // Slots start at 255 twips and follow every 210; adding 100 aims near the middle of the 195
    // high cell. For slot 1 that is 255 + 210 + 100 = 565.
    QPoint cellAt(int slot) const { return pixelsOf(900, 255 + 210 * slot + 100); }
    void click(QPoint at) { QTest::mouseClick(grid, Qt::LeftButton, {}, at); }
    // Hands over the log and leaves it empty, so the next call returns just what came in between.
    QStringList take() { return std::exchange(events, {}); }
    // Data rows shown, as "first..last".
    QString shown() const { return QStringLiteral("%1..%2").arg(grid->TopRow() + 1).arg(grid->BottomRow() + 1); }
    // Finds the current row by its colour, in column 0. The result is -1 when that row is scrolled
    // out of view.
    int highlightedSlot() const
    {
        for (int k = 0; k < grid->SlotsCreated(); ++k) {
            if (grid->SlotBackColor(0, k) == grid->BackColor())
                return k;
        }
        return -1;
    }
};

TEST(DarkGrid, HeightSnapsToWholeSlots)
{
    // A height holds 630 plus whole slots, and the rest is cut: 2000 - 630 leaves 1370, which is
    // six slots, so the grid becomes 630 + 1260 = 1890.
    struct Case {
        int height;
        int snapped;
        int pageRows;
    };
    // Below 1365 the one-slot-down snap would undo the 1110 minimum and back again; such
    // heights settle on 1260, the smallest that holds.
    const Case cases[] = {{2000, 1890, 6}, {2100, 2100, 7}, {2050, 1890, 6}, {1680, 1680, 5}, {1365, 1260, 3},
        {1110, 1260, 3}, {700, 1260, 3}, {1260, 1260, 3}};
    for (const Case& c : cases) {
        // The loop variable refers into the array, so the difference of the addresses is the index
        // of the case. With a copy it would mean nothing.
        SCOPED_TRACE(testing::Message() << "case " << (&c - &cases[0]) << ": " << c.height);
        Host h(c.height);
        EXPECT_EQ(controls::HeightTwips(h.grid), c.snapped) << c.height;
        EXPECT_EQ(h.grid->PageRows(), c.pageRows) << c.height;
        EXPECT_EQ(h.grid->VScroll()->LargeChange(), c.pageRows) << c.height;
        // The bar is set 315 twips from the right edge and is 75 lower than the grid, so both
        // figures have to follow the snapped size, not the requested one.
        EXPECT_EQ(h.grid->VScroll()->x(), platform::ui::TwipsToPixels(4500 - 315)) << c.height;
        EXPECT_EQ(controls::HeightTwips(h.grid->VScroll()), c.snapped - 75) << c.height;
    }
}

TEST(DarkGrid, SlotsLieEvery210TwipsUnderTheHeadings)
{
    Host h;
    h.fill(20);
    EXPECT_EQ(h.grid->SlotsCreated(), 8);
    // A click 15 twips into slot k's cell reaches row k + 1; the 15 twips between one slot's
    // cell (195 high) and the next slot belong to no cell.
    for (int k : {0, 3, 7}) {
        h.click(pixelsOf(900, 255 + 210 * k + 15));
        EXPECT_EQ(h.grid->Row(), k + 1) << k;
    }
    // Row 1 is made current first, so a click that wrongly hit slot 2 would show as a move to row
    // 3.
    h.grid->setRow(1);
    h.take();
    // 202 lies behind the 195 twips of the cell and before the next slot at 210, in the gap
    // between two rows.
    h.click(pixelsOf(900, 255 + 210 * 2 + 202));
    EXPECT_EQ(h.grid->Row(), 1);
    EXPECT_TRUE(h.take().isEmpty());
    // Headings and the count line take no clicks.
    h.click(pixelsOf(900, 100));
    h.click(pixelsOf(900, kEightSlots - 200));
    EXPECT_TRUE(h.take().isEmpty());
}

TEST(DarkGrid, ColumnsAndCellsClampAndPad)
{
    Host h;
    // The number of columns is held between 1 and 3.
    h.grid->setCols(5);
    EXPECT_EQ(h.grid->Cols(), 3);
    h.grid->setCols(0);
    EXPECT_EQ(h.grid->Cols(), 1);

    h.grid->setCols(3);
    // Headings keep their design caption until the host names them.
    EXPECT_EQ(h.grid->CellData(0, 0), QStringLiteral("Heading1"));
    EXPECT_EQ(h.grid->CellData(1, 0), QStringLiteral("Heading1"));
    EXPECT_EQ(h.grid->CellData(2, 0), QStringLiteral("Heading2"));

    h.grid->setCols(2);
    h.grid->setColWidth(0, 1200);
    h.grid->setColWidth(1, 1200);
    h.grid->setRows(10);
    // Indexes out of range are moved to the nearest end, not refused: column 7 becomes 1, column
    // -1 becomes 0, row 25 becomes 10, and row -3 becomes 0, the headings.
    h.grid->setCellData(7, 1, QStringLiteral("col one"));
    EXPECT_EQ(h.grid->CellData(1, 1), QStringLiteral("col one"));
    h.grid->setCellData(-1, 1, QStringLiteral("col zero"));
    EXPECT_EQ(h.grid->CellData(0, 1), QStringLiteral("col zero"));
    h.grid->setCellData(0, 25, QStringLiteral("last"));
    EXPECT_EQ(h.grid->CellData(0, 10), QStringLiteral("last"));
    h.grid->setCellData(0, -3, QStringLiteral("Heading"));
    EXPECT_EQ(h.grid->CellData(0, 0), QStringLiteral("Heading"));
    h.grid->setCellData(0, 2, QVariant());
    EXPECT_EQ(h.grid->CellData(0, 2), QString()) << "a null stores the empty text";

    struct Case {
        int alignment;
        int width;
        QString written;
        QString read;
    };
    // A left-aligned cell with a width loses one leading blank between writing and reading, so two
    // blanks come back as one. Right-aligned text and text in a column of width 0 come back as
    // written.
    const Case cases[] = {
        {DarkGrid::AlignLeft, 1200, QStringLiteral("abc"), QStringLiteral("abc")},
        {DarkGrid::AlignLeft, 1200, QStringLiteral(" abc"), QStringLiteral("abc")},
        {DarkGrid::AlignLeft, 1200, QStringLiteral("  abc"), QStringLiteral(" abc")},
        {DarkGrid::AlignRight, 1200, QStringLiteral(" 7     "), QStringLiteral(" 7     ")},
        {DarkGrid::AlignCentre, 1200, QStringLiteral("abc"), QStringLiteral("abc")},
        {DarkGrid::AlignLeft, 0, QStringLiteral(" abc"), QStringLiteral(" abc")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - &cases[0]) << ": " << c.written.toStdString());
        // Alignment and width come before the write, so both the write and the read run under the
        // settings of the case.
        h.grid->setColAlignment(1, c.alignment);
        h.grid->setColWidth(1, c.width);
        h.grid->setCellData(1, 3, c.written);
        EXPECT_EQ(h.grid->CellData(1, 3), c.read) << c.written.toStdString() << " / " << c.alignment;
    }
}

// A host that fills a long list's rows later: a row is asked of it before any text of it is read
// or drawn, rows neither read nor in view are not.
TEST(DarkGrid, RowsAreAskedOfTheRowFillBeforeTheyAreReadOrShown)
{
    Host h;
    h.fill(0);
    std::vector<int> asked;
    // The function reads and writes cells of the very row it was asked for, so the grid has to
    // stand calls back into itself for that row while the fill is running.
    h.grid->setRowFill([&h, &asked](int row) {
        asked.push_back(row);
        if (h.grid->CellData(1, row).isEmpty() && asked.size() < 1000)
            h.grid->setCellData(1, row, QStringLiteral("/music/%1.mp3").arg(row));
        h.grid->setCellData(0, row, QStringLiteral("Song %1").arg(row));
    });
    h.grid->setRows(5000);
    // Setting the number of rows may already ask for visible rows, so those requests are dropped
    // before the single read is checked.
    asked.clear();
    EXPECT_EQ(h.grid->CellData(1, 4321), QStringLiteral("/music/4321.mp3"));
    EXPECT_EQ(h.grid->CellData(0, 0), QStringLiteral("Title")) << "headings are the grid's own";
    // A check over an empty list would pass without a single request, so the list has to hold
    // something first.
    ASSERT_FALSE(asked.empty());
    EXPECT_TRUE(std::all_of(asked.begin(), asked.end(), [](int row) { return row == 4321; }));

    // Rows brought into view are asked for and drawn with what the host put in.
    asked.clear();
    h.grid->setRow2(3000);
    // Eight slots with row 3000 in the last one start at 3000 - 7 = 2993.
    ASSERT_EQ(h.shown(), QStringLiteral("2993..3000"));
    for (int row = 2993; row <= 3000; ++row)
        EXPECT_NE(std::find(asked.begin(), asked.end(), row), asked.end()) << row;
    EXPECT_EQ(std::count_if(asked.begin(), asked.end(), [](int row) { return row < 2993 || row > 3000; }), 0);
    // Slot 7 holds row 3000. The caption carries a leading blank, hence the trimming.
    EXPECT_EQ(h.grid->SlotCaption(0, 7).trimmed(), QStringLiteral("Song 3000"));
}

TEST(DarkGrid, CaptionsAreCutToTheirColumn)
{
    Host h;
    h.grid->setCols(3);
    // The three widths stand for a column that cuts, one with hardly any room, and one that is
    // hidden. In the first the text gets 940 of the 1000 twips, so 60 are kept free.
    h.grid->setColWidth(0, 1000);
    h.grid->setColWidth(1, 50);
    h.grid->setColWidth(2, 0);
    h.grid->setRows(1);
    const QString longText = QStringLiteral("A rather long song title that cannot fit");
    for (int c = 0; c < 3; ++c)
        h.grid->setCellData(c, 1, longText);
    const QFontMetrics metrics(h.grid->font());
    auto widthOf = [&](const QString& s) { return metrics.horizontalAdvance(s) * 15; };

    const QString cut = h.grid->SlotCaption(0, 0);
    EXPECT_FALSE(cut.isEmpty());
    EXPECT_LE(widthOf(cut), 940);
    EXPECT_GT(widthOf(longText.left(cut.size() + 1)), 940) << "the longest start that fits";
    // The first character of the caption is the added blank, so the comparison with the stored
    // text starts behind it.
    EXPECT_TRUE(longText.startsWith(cut.mid(1)));
    EXPECT_LE(widthOf(h.grid->SlotCaption(1, 0)), 50);
    EXPECT_EQ(h.grid->SlotCaption(2, 0), QString());
    EXPECT_EQ(h.grid->CellData(0, 1), longText) << "the stored text is whole";
}

// A row shows its whole line, the tails under the baseline too, and a text cut to its column
// ends in an ellipsis on the display while the caption stays the plain cut start.
TEST(DarkGrid, RowsDrawTheirWholeLineAndMarkACut)
{
    Host h;
    h.grid->setCols(1);
    h.grid->setColWidth(0, 1500);
    const QString longText = QStringLiteral("A rather long song title that cannot fit");
    const QString texts[] = {QStringLiteral("untagged_1 jpq"), QStringLiteral("Morning"), longText};
    h.grid->setRows(3);
    for (int r = 1; r <= 3; ++r)
        h.grid->setCellData(0, r, texts[r - 1]);
    const QImage picture = h.grid->grab().toImage();
    const QString cut = h.grid->SlotCaption(0, 2);
    ASSERT_FALSE(cut.endsWith(QChar(0x2026)));
    // Uses the same 60 twips of margin as the caption, and the same leading blank, so the expected
    // text is cut at the place where the grid cuts it.
    const QString drawn = controls::gridtext::ElideToRoom(QLatin1Char(' ') + longText, h.grid->font(), 1500 - 60);
    ASSERT_TRUE(drawn.endsWith(QChar(0x2026))) << drawn.toStdString();
    const QString shown[] = {QLatin1Char(' ') + texts[0], QLatin1Char(' ') + texts[1], drawn};
    for (int slot = 0; slot < 3; ++slot) {
        SCOPED_TRACE(shown[slot].toStdString());
        // Data columns begin at 165 twips, to the right of the marks. The area is one cell high,
        // 195 twips, so it takes in the tails of letters such as j, p and q.
        const QRect cell(TwipsToPixels(165), TwipsToPixels(255 + 210 * slot), TwipsToPixels(1500), TwipsToPixels(195));
        // No row has been made current here, so white on black is expected in all three slots.
        const auto [actual, whole]
            = testsupport::rowAsDrawnAndWhole(picture, cell, h.grid->font(), Qt::white, Qt::black, shown[slot]);
        EXPECT_EQ(actual, whole);
    }
}

TEST(DarkGrid, WritingRowRaisesRowChangeForAnotherNumber)
{
    Host h;
    h.fill(10);
    h.grid->setRow(10);
    h.take();
    // Writing 0 while a row is current is ignored: the row stays 10 and no event comes. The event
    // depends on the number as written, before it is clamped, which is why 15 raises it and 10
    // does not.
    h.grid->setRow(0);
    EXPECT_TRUE(h.take().isEmpty());
    EXPECT_EQ(h.grid->Row(), 10);

    // 15 clamps to the current row 10 but is another number than 10.
    h.grid->setRow(15);
    EXPECT_EQ(h.grid->Row(), 10);
    EXPECT_EQ(h.take(), QStringList {"RowChange"});
    h.grid->setRow(10);
    EXPECT_TRUE(h.take().isEmpty());
    h.grid->setRow2(15);
    h.grid->setRow2(3);
    EXPECT_EQ(h.grid->Row(), 3);
    EXPECT_TRUE(h.take().isEmpty()) << "Row2 raises nothing";
}

TEST(DarkGrid, RowIsBroughtIntoViewAndHighlighted)
{
    Host h;
    h.fill(20);
    h.grid->setRow(1);
    EXPECT_EQ(h.shown(), QStringLiteral("1..8"));
    // A row below the view is brought in as the last one, so 12 gives rows 5 to 12 and a bar value
    // of 4. A row above it comes in as the first.
    h.grid->setRow(12);
    EXPECT_EQ(h.shown(), QStringLiteral("5..12"));
    EXPECT_EQ(h.highlightedSlot(), 7);
    EXPECT_EQ(h.grid->VScroll()->Value(), 4);
    h.grid->setRow(3);
    EXPECT_EQ(h.shown(), QStringLiteral("3..10"));
    EXPECT_EQ(h.highlightedSlot(), 0);
    EXPECT_EQ(h.grid->SlotForeColor(0, 0), 0x000000u) << "the current row is black on BackColor";
    EXPECT_EQ(h.grid->SlotBackColor(1, 1), 0x000000u);
    EXPECT_EQ(h.grid->SlotForeColor(1, 1), 0xFFFFFFu);
    h.grid->setRow(5);
    EXPECT_EQ(h.shown(), QStringLiteral("3..10")) << "a visible row does not scroll";
    EXPECT_EQ(h.highlightedSlot(), 2);

    h.grid->setRow(18);
    // Puts the current row in the top slot as far as the bar allows. For row 18 that would need a
    // bar value of 17, but with 20 rows and 8 slots it ends at 12, so rows 13 to 20 show.
    h.grid->HighlightCurrentRow();
    EXPECT_EQ(h.shown(), QStringLiteral("13..20"));
    EXPECT_EQ(h.grid->VScroll()->Value(), 12);
    h.grid->setRow(4);
    h.grid->HighlightCurrentRow();
    // The second call finds the bar already at 3 and has nothing to move. The scroll after it
    // checks that such a call leaves nothing behind that would swallow the next step.
    h.grid->HighlightCurrentRow();
    EXPECT_EQ(h.shown(), QStringLiteral("4..11"));
    // The user's next scroll still moves the rows.
    h.grid->LineDown();
    EXPECT_EQ(h.shown(), QStringLiteral("5..12"));
    EXPECT_EQ(h.grid->Row(), 4) << "scrolling never moves the current row";
    EXPECT_EQ(h.highlightedSlot(), -1);
}

TEST(DarkGrid, PagingStopsAtTheEnds)
{
    Host h;
    h.fill(20);
    h.grid->setRow(1);
    h.take();
    h.grid->LineUp();
    EXPECT_EQ(h.shown(), QStringLiteral("1..8"));
    // A page is eight rows: 1, 9, and then 17, which is held at 13 so that the last page stays
    // full. Going back counts from there, so 13 - 8 gives 5, and the next step is held at 1.
    h.grid->PageDown();
    EXPECT_EQ(h.shown(), QStringLiteral("9..16"));
    h.grid->PageDown();
    EXPECT_EQ(h.shown(), QStringLiteral("13..20")) << "the bar stops at its Max, 12";
    h.grid->PageUp();
    EXPECT_EQ(h.shown(), QStringLiteral("5..12"));
    h.grid->PageUp();
    EXPECT_EQ(h.shown(), QStringLiteral("1..8"));
    EXPECT_TRUE(h.take().isEmpty()) << "paging raises no event of the grid";
}

TEST(DarkGrid, BackColorShadesHeadingsAndCountLine)
{
    Host h;
    // Another colour is written first, so the test shows that 0xFFFFFFFF brings the default back
    // and does not just leave the colour alone.
    h.grid->setBackColor(0x00FF8040);
    h.grid->setBackColor(0xFFFFFFFFu);
    EXPECT_EQ(h.grid->BackColor(), 0x00C0C0C0u);
    // Headings are 60 darker in each channel: 192 - 60 = 132, which is 0x84. In 0x102030 the
    // highest channel is 48, so all three would fall below 0 and are held there; without that they
    // would wrap to bright values.
    EXPECT_EQ(h.grid->HeadingColor(), 0x00848484u);
    EXPECT_EQ(h.grid->VScroll()->BackColor(), 0x00C0C0C0u);
    h.grid->setBackColor(0x00102030);
    EXPECT_EQ(h.grid->HeadingColor(), 0x00000000u) << "each channel held at 0";
}

// The headings and the count line, white on the base colour darkened, read at 3:1 on every
// stored theme's base colour: on a light one their text turns black, on a dark one it stays white.
TEST(DarkGrid, HeadingsAndCountLineReadOnEveryThemesBaseColour)
{
    for (const platform::ui::OleColor base : OrvalenModule::ThemeBaseColors) {
        SCOPED_TRACE(testing::Message() << "base " << std::hex << base);
        Host h;
        h.fill(3);
        h.grid->setBackColor(base);
        const QImage shot = h.grid->grab().toImage();
        const QRgb back = platform::ui::ToQColor(h.grid->HeadingColor()).rgb();
        // The count line starts 345 twips above the bottom, at 1965 here.
        const int countTop = kEightSlots - 345;
        // The second point is the bottom right corner, not a size. Both bands stay inside their
        // strip, so no pixels of the rows enter the measurement.
        const struct {
            const char* what;
            QRect band;
        } places[] = {{"heading", QRect(pixelsOf(400, 45), pixelsOf(2000, 210))},
            {"count line", QRect(pixelsOf(60, countTop + 45), pixelsOf(4100, countTop + 210))}};
        for (const auto& place : places)
            EXPECT_GE(testsupport::bestContrast(shot, place.band, back), 3.0) << place.what;
    }
}

TEST(DarkGrid, FewerRowsRemoveSlotsAndMarks)
{
    // There is room for twelve slots but there are ten rows, and slots are created just for rows
    // that exist.
    Host h(630 + 210 * 12);
    h.fill(10);
    EXPECT_EQ(h.grid->SlotsCreated(), 10);
    for (int r : {2, 4, 9})
        h.grid->setRowSel(r, true);
    EXPECT_EQ(h.grid->RowsSelected(), 3);
    // Dropping to four rows takes the mark of row 9 with it, and the count has to follow; rows 2
    // and 4 keep theirs.
    h.grid->setRows(4);
    EXPECT_EQ(h.grid->SlotsCreated(), 4);
    EXPECT_EQ(h.grid->RowsSelected(), 2) << "the mark of row 9 went with its row";
    h.grid->setRows(0);
    EXPECT_FALSE(h.grid->SlotCellShown(0, 0));
    EXPECT_EQ(h.grid->SlotMark(0), DarkGrid::MarkLook::Hidden);
    EXPECT_EQ(h.grid->CountCaption(), QStringLiteral("0 total items / 0 items selected"));
    // When a row comes back after the list was empty, it has to start without a mark and its slot
    // has to show again.
    h.grid->setRows(1);
    EXPECT_FALSE(h.grid->RowSel(1));
    EXPECT_EQ(h.grid->RowsSelected(), 0);
    EXPECT_EQ(h.grid->SlotMark(0), DarkGrid::MarkLook::Unmarked);

    h.grid->setRows(-4);
    EXPECT_EQ(h.grid->Rows(), 0) << "a negative count is taken as 0";
}

TEST(DarkGrid, CountLineTexts)
{
    struct Case {
        int width;
        bool hideTotal;
        int rows;
        QList<int> marks;
        QString line;
    };
    // Both halves use the singular for exactly 1. The total needs a grid of at least 3240 twips;
    // at 3225, one pixel less, just the number of marked rows is shown.
    const Case cases[] = {
        {4500, false, 0, {}, QStringLiteral("0 total items / 0 items selected")},
        {4500, false, 1, {}, QStringLiteral("1 total item / 0 items selected")},
        {4500, false, 12, {5}, QStringLiteral("12 total items / 1 item selected")},
        {4500, false, 1234, {1, 1234}, QStringLiteral("1234 total items / 2 items selected")},
        {3240, false, 12, {1, 2, 3}, QStringLiteral("12 total items / 3 items selected")},
        {3225, false, 12, {1, 2, 3}, QStringLiteral("3 items selected")},
        {4500, true, 12, {1, 2, 3}, QStringLiteral("3 items selected")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - &cases[0]) << ": " << c.width);
        Host h(kEightSlots, c.width);
        // Has to come before the rows are written, since the setting takes effect when the line is
        // next rewritten, and writing the rows does that.
        h.grid->setHideTotalCount(c.hideTotal);
        h.grid->setRows(c.rows);
        for (int r : c.marks)
            h.grid->setRowSel(r, true);
        EXPECT_EQ(h.grid->CountCaption(), c.line) << c.width << " " << c.rows;
    }

    // HideTotalCount shows at the next rewrite, not at once.
    Host h;
    h.grid->setRows(3);
    h.grid->setHideTotalCount(true);
    EXPECT_EQ(h.grid->CountCaption(), QStringLiteral("3 total items / 0 items selected"));
    h.grid->setRowSel(2, true);
    EXPECT_EQ(h.grid->CountCaption(), QStringLiteral("1 item selected"));
}

TEST(DarkGrid, ClickingMarksRaisesEventsInOrder)
{
    Host h;
    h.fill(20);
    h.grid->setRow(1);
    h.take();
    h.click(h.markAt(4));
    // Slot 4 of an unscrolled grid holds row 5. The event for the row comes before the general
    // one, and removing the last mark puts RowsDeselected ahead of both.
    EXPECT_EQ(h.take(), (QStringList {"RowSelected(5)", "SelectionChanged(5)"}));
    EXPECT_TRUE(h.grid->RowSel(5));
    EXPECT_EQ(h.grid->SlotMark(4), DarkGrid::MarkLook::Marked);
    EXPECT_TRUE(h.grid->CountCaption().endsWith(QStringLiteral("1 item selected")));
    EXPECT_EQ(h.grid->Row(), 1) << "a mark click leaves the current row";
    EXPECT_EQ(h.highlightedSlot(), 0);

    h.click(h.markAt(4));
    EXPECT_EQ(h.take(), (QStringList {"RowsDeselected", "RowDeselected(5)", "SelectionChanged(5)"}));
    EXPECT_EQ(h.grid->SlotMark(4), DarkGrid::MarkLook::Unmarked);

    // With row 2 marked the count goes from 1 to 2 and back to 1, never to 0, so RowsDeselected
    // has no reason to come.
    h.grid->setRowSel(2, true);
    h.take();
    h.click(h.markAt(4));
    h.click(h.markAt(4));
    EXPECT_EQ(
        h.take(), (QStringList {"RowSelected(5)", "SelectionChanged(5)", "RowDeselected(5)", "SelectionChanged(5)"}))
        << "row 2 stays marked: no RowsDeselected";

    // A scrolled grid marks the row shown in the slot.
    h.grid->PageDown();
    h.take();
    // After one page down slot 0 holds row 9. A grid that took the slot number for the row would
    // mark row 1.
    h.click(h.markAt(0));
    EXPECT_EQ(h.take(), (QStringList {"RowSelected(9)", "SelectionChanged(9)"}));
}

TEST(DarkGrid, WritingRowSel)
{
    Host h;
    h.fill(20);
    h.take();
    // Marks set by code raise SelectionChanged even if nothing changes, but not RowSelected, which
    // comes from clicks. Each removal that finds or leaves no mark raises RowsDeselected again.
    h.grid->setRowSel(3, true);
    h.grid->setRowSel(3, true);
    EXPECT_EQ(h.grid->RowsSelected(), 1);
    EXPECT_EQ(h.take(), (QStringList {"SelectionChanged(3)", "SelectionChanged(3)"}));
    h.grid->setRowSel(3, false);
    h.grid->setRowSel(3, false);
    EXPECT_EQ(
        h.take(), (QStringList {"RowsDeselected", "SelectionChanged(3)", "RowsDeselected", "SelectionChanged(3)"}));

    // Rows outside the list are ignored when marks are written, not moved to the nearest end as
    // cells are.
    h.grid->setRowSel(0, true);
    h.grid->setRowSel(21, true);
    EXPECT_TRUE(h.take().isEmpty());
    EXPECT_EQ(h.grid->RowsSelected(), 0);
    h.grid->setRowSel(1, true);
    EXPECT_TRUE(h.grid->RowSel(0)) << "row 0 reads row 1's mark";
    EXPECT_FALSE(h.grid->RowSel(-1));
    EXPECT_FALSE(h.grid->RowSel(21));
    h.grid->setRowSel(1, false);

    for (int r = 1; r <= 20; ++r)
        h.grid->setRowSel(r, true);
    EXPECT_EQ(h.grid->RowsSelected(), 20);
    h.take();
    for (int r = 1; r <= 20; ++r)
        h.grid->setRowSel(r, false);
    // The log holds 21 entries: 19 single changes, then RowsDeselected, then the change of row 20.
    // So the event stands at index 19, the last but one.
    const QStringList unmarking = h.take();
    EXPECT_EQ(unmarking.count(QStringLiteral("RowsDeselected")), 1);
    EXPECT_EQ(unmarking.indexOf(QStringLiteral("RowsDeselected")), unmarking.size() - 2) << "at the last one";

    for (int r : {2, 5, 11, 19})
        h.grid->setRowSel(r, true);
    h.take();
    // Clears the marks, the slots and the count line in one go without telling the host, so a host
    // that follows the marks has to update itself.
    h.grid->ResetSelectedRows();
    EXPECT_TRUE(h.take().isEmpty());
    EXPECT_EQ(h.grid->RowsSelected(), 0);
    EXPECT_FALSE(h.grid->RowSel(5));
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(h.grid->SlotMark(k), DarkGrid::MarkLook::Unmarked) << k;
    EXPECT_TRUE(h.grid->CountCaption().endsWith(QStringLiteral("0 items selected")));
}

TEST(DarkGrid, ClickingCellsMovesTheCurrentRow)
{
    Host h;
    h.fill(20);
    h.grid->setRow(2);
    h.grid->setRowSel(4, true);
    h.take();
    h.click(h.cellAt(1));
    EXPECT_EQ(h.take(), QStringList {"Click"}) << "the current row";
    // Slot 3 holds row 4. The row is moved before Click is raised, so a handler of Click already
    // reads the new row. The mark on row 4 is not touched by the click.
    h.click(h.cellAt(3));
    EXPECT_EQ(h.take(), (QStringList {"RowChange", "Click"}));
    EXPECT_EQ(h.grid->Row(), 4);
    EXPECT_EQ(h.highlightedSlot(), 3);
    EXPECT_TRUE(h.grid->RowSel(4));
    EXPECT_EQ(h.grid->RowsSelected(), 1);

    // A double click raises Click once, not twice, before DblClick. On a mark it switches the mark
    // once, so row 7 ends up marked and not back where it began.
    testsupport::doubleClick(h.grid, h.cellAt(5));
    EXPECT_EQ(h.take(), (QStringList {"RowChange", "Click", "DblClick"}));
    testsupport::doubleClick(h.grid, h.markAt(6));
    EXPECT_EQ(h.take(), (QStringList {"RowSelected(7)", "SelectionChanged(7)", "DblClick"}));
}

TEST(DarkGrid, KeysArePassedToTheHostAndMoveNothing)
{
    Host h;
    h.fill(20);
    h.grid->setRow(1);
    h.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&h.window));
    h.grid->setFocus();
    ASSERT_TRUE(h.grid->Key()->hasFocus()) << "the focus holder takes the grid's focus";
    EXPECT_LT(h.grid->Key()->x(), 0) << "and stands outside the visible area";
    h.take();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageDown);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down, Qt::AltModifier);
    // The Alt key sends events of its own, which are filtered out so that the list holds the two
    // keys under test. The second number carries the modifiers, with 4 for Alt.
    EXPECT_EQ(testsupport::withoutModifierKeys(h.take()),
        (QStringList {"KeyDown(34,0)", "KeyUp(34,0)", "KeyDown(40,4)", "KeyUp(40,4)"}));
    EXPECT_EQ(h.shown(), QStringLiteral("1..8"));
    EXPECT_EQ(h.grid->Row(), 1);

    // A key sent to the scroll bar comes out as an event of the grid too, so the host hears it
    // wherever the focus sits.
    QTest::keyClick(h.grid->VScroll(), Qt::Key_Up);
    EXPECT_EQ(h.take(), (QStringList {"KeyDown(38,0)", "KeyUp(38,0)"}));
}

// The focus holder stands out of sight, so the grid shows its focus itself: a dotted frame on
// the current row (here row 3 in slot 2), round the rows when the current row is paged out of
// view, and nothing without the focus.
TEST(DarkGrid, TheFocusShowsOnTheCurrentRow)
{
    Host h;
    h.fill(20);
    auto* before = new PushButton(QStringLiteral("Before"), &h.window);
    before->move(0, 0);
    before->show();
    h.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&h.window));
    // The outline of row 3 as drawn in slot 2: from the first data column across 4000 twips, and
    // one cell high.
    const QRect slot2 = TwipsToPixels(QRect(165, 255 + 210 * 2, 4000, 195));
    struct Case {
        const char* name;
        bool pagedDown;
        bool focused;
        bool frameOnSlot2;
    };
    const Case cases[] = {
        {"focused, row 3 in view", false, true, true},
        {"focused, row 3 paged out of view", true, true, false},
        {"not focused", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The button takes the focus, so the first picture is without a frame and the Tab key
        // later moves on into the grid.
        before->setFocus();
        // Going to row 1 first brings the view back to rows 1 to 8. After a case that paged down,
        // writing row 3 alone would stop at rows 3 to 10 and put row 3 in slot 0.
        h.grid->setRow(1);
        h.grid->setRow(3);
        if (c.pagedDown)
            h.grid->PageDown();
        ASSERT_EQ(h.shown(), QString::fromLatin1(c.pagedDown ? "9..16" : "1..8"));
        // Taken before the focus moves, so any pixel that differs later comes from the focus alone
        // and not from the highlight.
        const QImage plain = h.grid->grab().toImage();
        if (c.focused)
            QTest::keyClick(before, Qt::Key_Tab);
        ASSERT_EQ(h.grid->Key()->hasFocus(), c.focused);
        const QImage shown = h.grid->grab().toImage();
        int changedOnSlot2 = 0;
        int changedElsewhere = 0;
        for (int y = 0; y < shown.height(); ++y) {
            for (int x = 0; x < shown.width(); ++x) {
                if (shown.pixel(x, y) != plain.pixel(x, y))
                    ++(slot2.contains(x, y) ? changedOnSlot2 : changedElsewhere);
            }
        }
        // On the current row alone, or round the rows (past slot 2 as well), or nowhere.
        EXPECT_EQ(changedOnSlot2 > 0, c.focused);
        EXPECT_EQ(changedElsewhere > 0, c.focused && !c.frameOnSlot2);
    }
}

TEST(DarkGrid, WheelOnlyWhilePointerRestsOverAnActiveHost)
{
    Host h;
    h.fill(20);
    QTimer* timer = h.grid->Timer1();
    // The bar takes up the last 315 twips of the width, so 150 from the right edge lies inside it.
    const QPoint overBar = pixelsOf(4500 - 150, 1000);
    const QPoint outside(h.grid->width() + 20, h.grid->height() + 20);

    // Host not active: the hover check runs but leaves the wheel as it is.
    testsupport::moveTo(h.grid, overBar, nullptr, false);
    EXPECT_FALSE(h.grid->VScroll()->MouseWheel());
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 100);

    h.window.active = true;
    testsupport::moveTo(h.grid, overBar, nullptr, false);
    EXPECT_TRUE(h.grid->VScroll()->MouseWheel());
    // A notch towards the user scrolls the rows down by one, without moving the current row.
    testsupport::wheel(h.grid, -120);
    EXPECT_EQ(h.shown(), QStringLiteral("2..9"));
    // No row was ever made current in this test, so the row is 0, and the wheel must not change
    // that.
    EXPECT_EQ(h.grid->Row(), 0);

    // Leaving the grid: the next tick switches the wheel off and the timer stops.
    testsupport::moveCursorTo(h.grid, outside);
    testsupport::tick(timer);
    EXPECT_FALSE(h.grid->VScroll()->MouseWheel());
    EXPECT_FALSE(timer->isActive());
    // The bar's own switch went on and off with the hover, while the property of the grid was not
    // touched by it.
    EXPECT_FALSE(h.grid->MouseWheel()) << "the property keeps its last written value";

    // Back over the grid's surface.
    testsupport::moveTo(h.grid, h.cellAt(2), nullptr, false);
    EXPECT_TRUE(h.grid->VScroll()->MouseWheel());
    // Deactivated while the pointer stays: the wheel stays on.
    h.window.active = false;
    testsupport::tick(timer);
    EXPECT_TRUE(h.grid->VScroll()->MouseWheel());
}

TEST(DarkGrid, AdjustRows2FollowsANewHeight)
{
    Host h;
    h.fill(30);
    h.grid->setRow(1);
    h.grid->PageDown(); // rows 9..16
    EXPECT_EQ(h.shown(), QStringLiteral("9..16"));

    // Taller by three slots: the last row shown stays last.
    h.window.resize(h.window.width(), 600);
    controls::SetHeightTwips(h.grid, 630 + 210 * 11);
    h.grid->AdjustRows2();
    EXPECT_EQ(h.grid->PageRows(), 11);
    EXPECT_EQ(h.grid->SlotsCreated(), 12) << "one slot more lies under the count line";
    EXPECT_EQ(h.grid->SlotMark(11), DarkGrid::MarkLook::Hidden);
    // Row 16 stays in the last of the eleven slots, so the view starts at 16 - 10 = 6.
    EXPECT_EQ(h.shown(), QStringLiteral("6..16"));
    EXPECT_EQ(h.grid->VScroll()->Max(), 30 - 11);
    EXPECT_EQ(h.grid->SlotCaption(0, 0), QStringLiteral(" Song 6"));

    // Smaller again: the scroll bar goes to the current row.
    h.grid->setRow2(20);
    controls::SetHeightTwips(h.grid, 630 + 210 * 4);
    h.grid->AdjustRows2();
    EXPECT_EQ(h.grid->PageRows(), 4);
    EXPECT_EQ(h.grid->SlotsCreated(), 4);
    EXPECT_EQ(h.grid->VScroll()->Max(), 26);
    EXPECT_EQ(h.shown(), QStringLiteral("20..23"));
    EXPECT_EQ(h.highlightedSlot(), 0);
}

TEST(DarkGrid, ATallerGridShowsNoMarkCellsUnderAShortList)
{
    Host h;
    h.fill(5);
    h.grid->setRowSel(2, true);
    h.window.resize(h.window.width(), 600);
    controls::SetHeightTwips(h.grid, 630 + 210 * 11);
    h.grid->AdjustRows2();
    EXPECT_EQ(h.grid->SlotMark(1), DarkGrid::MarkLook::Marked);
    EXPECT_EQ(h.grid->SlotMark(4), DarkGrid::MarkLook::Unmarked);
    // Slots 5 to 11 have no row behind them in a list of five. They must show no mark cell, though
    // the grid now has the height for them.
    for (int k = 5; k <= 11; ++k)
        EXPECT_EQ(h.grid->SlotMark(k), DarkGrid::MarkLook::Hidden) << k;
}

// The brightest channel of a rendered pixel: text is white, cells are black or the highlight.
bool isText(const QImage& image, int x, int y)
{
    // All three channels have to be above 160. A strongly coloured highlight fails this, but the
    // default one, at 192 in each channel, would pass as text.
    const QColor c = image.pixelColor(x, y);
    return c.red() > 160 && c.green() > 160 && c.blue() > 160;
}

TEST(DarkGrid, AGrownGridTakesClicksWidthsAndAlignmentsInItsNewSlots)
{
    Host h;
    h.fill(30, 1);
    h.grid->setRow(1);
    h.window.resize(h.window.width(), 600);
    controls::SetHeightTwips(h.grid, 630 + 210 * 11);
    h.grid->AdjustRows2();
    ASSERT_EQ(h.shown(), QStringLiteral("1..11"));

    // A click on row 10, in slot 9, which the taller grid added.
    h.click(h.cellAt(9));
    EXPECT_EQ(h.grid->Row(), 10);
    QImage image = h.grid->grab().toImage();
    const QColor highlight = platform::ui::ToQColor(h.grid->BackColor());
    // The point lies at 1700 twips, inside the column, which runs from 165 to 1965, but to the
    // right of the short title, so it shows the background of the cell.
    EXPECT_EQ(image.pixelColor(pixelsOf(1700, 255 + 210 * 9 + 20)), highlight) << "the clicked row";
    EXPECT_EQ(image.pixelColor(pixelsOf(1700, 255 + 20)), QColor(Qt::black)) << "the row current before";

    // The column narrowed to 1000 twips and aligned right: in the new slots too the highlight
    // ends and the text stands at the column's new right edge.
    h.grid->setColWidth(0, 1000);
    h.grid->setColAlignment(0, DarkGrid::AlignRight);
    h.grid->HighlightCurrentRow(); // shows rows 10..20 again in the new widths
    ASSERT_EQ(h.shown(), QStringLiteral("10..20"));
    image = h.grid->grab().toImage();
    // The data columns start at 165 twips, so the narrowed column ends at 1165. The samples stand
    // two pixels inside and four outside, clear of rounding at the edge itself.
    const int columnRight = TwipsToPixels(165 + 1000);
    EXPECT_EQ(image.pixelColor(columnRight - 2, TwipsToPixels(255 + 10)), highlight);
    EXPECT_EQ(image.pixelColor(columnRight + 4, TwipsToPixels(255 + 10)), QColor(Qt::black))
        << "no highlight past the column";
    // Slot 0 is left out because it holds the current row, whose light highlight would count as
    // text. Slot 1 checks an old slot; the other three lie in the part added by the new height.
    for (int slot : {1, 8, 9, 10}) {
        SCOPED_TRACE(slot);
        // Stays at -1 if no text is found, and the second check below then fails, so an empty slot
        // cannot pass.
        int rightmostText = -1;
        for (int y = TwipsToPixels(255 + 210 * slot); y < TwipsToPixels(255 + 210 * slot + 195); ++y) {
            for (int x = 0; x < TwipsToPixels(4500 - 315); ++x) {
                if (isText(image, x, y))
                    rightmostText = std::max(rightmostText, x);
            }
        }
        EXPECT_LE(rightmostText, columnRight) << "text within the column";
        EXPECT_GE(rightmostText, columnRight - 6) << "and at its right edge";
    }
}

TEST(DarkGrid, LabelRowsAreTheSlotsInUseAfterEveryChange)
{
    const struct Case {
        const char* name;
        int rows;
        QList<int> pageRows; // the grid's height in slots, changed one after the other
    } cases[] = {
        {"many rows, taller then shorter", 30, {11, 4, 9}},
        {"few rows, taller", 5, {11}},
        {"few rows, shorter than the list", 5, {3, 12}},
        {"no rows", 0, {11, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Host h;
        h.window.resize(h.window.width(), 600);
        h.fill(c.rows, 2);
        for (int pageRows : c.pageRows) {
            controls::SetHeightTwips(h.grid, 630 + 210 * pageRows);
            h.grid->AdjustRows2();
            // The smaller of the two counts wins: 30 rows in 4 slots give 4, and 5 rows in 11
            // slots give 5. Heights are changed one after the other on the same grid, so leftovers
            // from a taller one would show.
            EXPECT_EQ(h.grid->LabelRows(), std::min(c.rows, pageRows)) << pageRows << " slots";
        }
        // The list grows, shrinks to two rows and empties at the last height, which checks the
        // same rule from the side of the rows.
        for (int rows : {c.rows + 3, 2, 0}) {
            h.grid->setRows(rows);
            EXPECT_EQ(h.grid->LabelRows(), std::min(rows, h.grid->PageRows())) << rows << " rows";
        }
    }
}

TEST(DarkGrid, PropertyBag)
{
    Host h;
    QVariantMap bag;
    h.grid->WriteProperties(bag);
    // Only the row differs from its default: row 1 clamps to 0 in an empty grid.
    EXPECT_EQ(bag, (QVariantMap {{"Row", 0}}));
    EXPECT_EQ(h.grid->Row(), 0);
    EXPECT_EQ(h.grid->BackColor(), 0x00C0C0C0u);

    // Col 4 and Row 9 are out of range on purpose. They end at 1 and 5, which requires the numbers
    // of columns and rows to be in place before them, although Row sorts ahead of Rows in the map.
    bag = {{"Cols", 2}, {"Rows", 5}, {"Col", 4}, {"Row", 9}, {"Enabled", false}, {"HideTotalCount", true},
        {"BackColor", 0x00336699u}, {"MouseWheel", true}};
    QSignalSpy rowChanges(h.grid, &DarkGrid::RowChange);
    h.grid->ReadProperties(bag);
    EXPECT_EQ(h.grid->Cols(), 2);
    EXPECT_EQ(h.grid->Rows(), 5);
    EXPECT_EQ(h.grid->Col(), 1);
    EXPECT_EQ(h.grid->Row(), 5);
    // Loading moves the current row from 0 to 5 without an event; hosts are told of later moves
    // alone.
    EXPECT_EQ(rowChanges.count(), 0);
    EXPECT_FALSE(h.grid->Enabled());
    EXPECT_TRUE(h.grid->HideTotalCount());
    EXPECT_EQ(h.grid->BackColor(), 0x00336699u);
    EXPECT_TRUE(h.grid->VScroll()->MouseWheel());
    QVariantMap written;
    h.grid->WriteProperties(written);
    // The written bag holds the values as clamped, so the two are corrected before the maps are
    // compared as a whole.
    bag["Col"] = 1;
    bag["Row"] = 5;
    EXPECT_EQ(written, bag);
}

TEST(DarkGrid, Pictures)
{
    const QString folder = QStringLiteral("tests/controls/lists");
    Host empty(kEightSlots, 4500);
    testsupport::expectMatchesReference(empty.grid, folder, QStringLiteral("darkgrid-empty"));

    Host h(kEightSlots, 4500);
    h.grid->setBackColor(0x00B48C64);
    h.fill(20);
    h.grid->setRow(3);
    testsupport::expectMatchesReference(h.grid, folder, QStringLiteral("darkgrid-filled"));

    // Row 13 is brought in as the last of rows 6 to 13. The page down would lead to 14 but stops
    // at 13, so the picture shows the current row on top and the mark of row 15 in slot 2, with
    // rows 10 and 12 above the view.
    for (int r : {10, 12, 15})
        h.grid->setRowSel(r, true);
    h.grid->setRow(13);
    h.grid->PageDown();
    testsupport::expectMatchesReference(h.grid, folder, QStringLiteral("darkgrid-scrolled-marks"));
}

} // namespace

namespace {

// Long random runs of what hosts and users do, with a fixed seed: the grid never reads outside
// its arrays, its count of marks stays true and what it shows is what it holds.
TEST(DarkGrid, RandomUseKeepsItsInvariants)
{
    Host h;
    h.fill(5, 3);
    // The fixed seed gives the same generator output in each run, so a failure can be repeated
    // with the same library. The step number in the messages tells where to stop.
    std::mt19937 random(20261214);
    // Both ends can come up, so pick(0, 1) works as a coin toss.
    auto pick = [&random](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    for (int step = 0; step < 3000; ++step) {
        const int rows = h.grid->Rows();
        const int action = pick(0, 11);
        switch (action) {
        case 0:
            h.grid->setRows(pick(-3, 60));
            break;
        case 1:
            // The ranges reach a little past both ends of the list, so clamping is exercised along
            // with normal rows. The number of rows is read anew at each step because other actions
            // change it.
            h.grid->setRow(pick(-2, rows + 3));
            break;
        case 2:
            h.grid->setRow2(pick(-2, rows + 3));
            break;
        case 3:
            h.grid->setRowSel(pick(-1, rows + 1), pick(0, 1) == 1);
            break;
        case 4:
            h.grid->setCellData(pick(-1, 4), pick(-2, rows + 2), QStringLiteral("text %1").arg(step));
            break;
        case 5:
            pick(0, 1) ? h.grid->PageDown() : h.grid->LineUp();
            break;
        case 6:
            // Heights run from below the minimum up to 3600, which holds 14 slots. The adjustment
            // follows at once, since a new height needs it to bring slots and scroll bar into
            // line.
            controls::SetHeightTwips(h.grid, pick(600, 3600));
            h.grid->AdjustRows2();
            break;
        case 7:
            // Slot numbers go up to 12, so some clicks fall on empty slots, the count line or
            // outside the grid, and none of them may disturb the marks.
            h.click(pick(0, 1) ? h.markAt(pick(0, 12)) : h.cellAt(pick(0, 12)));
            break;
        case 8:
            h.grid->HighlightCurrentRow();
            break;
        case 9:
            h.grid->ResetSelectedRows();
            break;
        case 10:
            h.grid->setColWidth(pick(0, 2), pick(0, 2400));
            break;
        default:
            // 0 and 4 lie just outside the allowed 1 to 3, so the limits are tried as well as the
            // change of columns under existing text.
            h.grid->setCols(pick(0, 4));
            break;
        }
        // Counts the marks row by row, to compare with the total that the grid keeps up to date by
        // itself.
        int marks = 0;
        for (int r = 1; r <= h.grid->Rows(); ++r)
            marks += h.grid->RowSel(r) ? 1 : 0;
        ASSERT_EQ(h.grid->RowsSelected(), marks) << "step " << step;
        ASSERT_GE(h.grid->TopRow(), 0) << "step " << step;
        // Writing Rows repaints nothing, so slots may show what they showed before until the
        // next repaint; after one, every shown slot shows its own row's mark.
        if (action != 8 && action != 9)
            continue;
        for (int k = 0; k < h.grid->LabelRows(); ++k) {
            // Slot k shows the row TopRow + k + 1, since TopRow counts from 0 and rows from 1.
            // Slots that are hidden or lie past the end of the list have no row to compare with.
            const int row = h.grid->TopRow() + k + 1;
            const DarkGrid::MarkLook look = h.grid->SlotMark(k);
            if (row <= h.grid->Rows() && look != DarkGrid::MarkLook::Hidden) {
                ASSERT_EQ(look == DarkGrid::MarkLook::Marked, h.grid->RowSel(row)) << "step " << step << " slot " << k;
            }
        }
    }
    // Paints once more from the state that 3000 steps have left, with nothing to compare: the
    // drawing just has to get through it.
    h.grid->grab();
}

} // namespace
