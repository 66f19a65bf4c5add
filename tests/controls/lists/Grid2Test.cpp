/*
 * Drives a live Grid2 in a shown, active window and checks what a host program can observe: cell
 * texts, colours, scroll position, painted pixels and the order in which signals arrive. Each test
 * builds a Host, which owns the window, creates the grid in it and logs the grid's signals as
 * strings. The tests then write properties or send mouse and key input, and compare the emptied
 * log with the expected sequence. Data rows count from 1 with row 0 as the heading, while label
 * rows count from 0 at the top of the view, so label k shows data row TopRow() + k + 1.
 */
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <random>

#include <gtest/gtest.h>

#include "GridTestSupport.h"
#include "Pointer.h"
#include "ReferenceImage.h"
#include "controls/lists/Grid2.h"
#include "controls/lists/NewVScroll.h"
#include "platform/ui/Units.h"
#include "uiservices/ColorThemes.h"
#include "widgets/TwipsGeometry.h"

using testsupport::pixelsOf;

namespace {

// In twips. The snapped heights in these tests fit 330 + 225 * rows, and this one is 330 + 225 *
// 11 = 2805, so the grid keeps it unchanged and shows eleven rows.
constexpr int kTitleEditorHeight = 2805;

// A window holding one editable grid, with its events recorded in order.
struct Host {
    QWidget window;
    // Created as a child of window, whose destructor deletes it, so Host must not delete it.
    Grid2* grid;
    QStringList events;

    // Sizes are in twips at 15 to the pixel. The default height gives a window of 60 + 2805 / 15 =
    // 247 pixels, and the grid, starting 150 twips (10 pixels) down, ends at 197 and lies wholly
    // inside it.
    explicit Host(int heightTwips = kTitleEditorHeight, int widthTwips = 4000)
    {
        window.setGeometry(40, 40, 320, 60 + heightTwips / 15);
        grid = new Grid2(&window);
        controls::MoveTwips(grid, 150, 150, widthTwips, heightTwips);
        window.show();
        window.activateWindow();
        // The focus and key tests depend on an active window, because a widget in an inactive one
        // does not get the keyboard focus.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        record();
    }

    // Connects after the grid is built and sized, so signals raised before this point are not
    // logged. The grid is the context object of each connection, which ends the connection when
    // the grid is destroyed.
    void record()
    {
        // The inner lambda takes name by value because it outlives this call; a reference would
        // dangle when the signal fires later.
        auto log = [this](const QString& name) { return [this, name] { events << name; }; };
        QObject::connect(grid, &Grid2::Click, grid, log(QStringLiteral("Click")));
        QObject::connect(grid, &Grid2::DblClick, grid, log(QStringLiteral("DblClick")));
        QObject::connect(grid, &Grid2::RowColChange, grid, log(QStringLiteral("RowColChange")));
        QObject::connect(grid, &Grid2::KeyUp, grid,
            [this](int key, int shift) { events << QStringLiteral("KeyUp(%1,%2)").arg(key).arg(shift); });
        QObject::connect(grid, &Grid2::CheckBoxChanged, grid, [this](int row, bool value) {
            events << QStringLiteral("CheckBoxChanged(%1,%2)")
                          .arg(row)
                          .arg(value ? QLatin1String("True") : QLatin1String("False"));
        });
        // EnterCell hands over its cell by reference, so a handler could redirect it. This one
        // just reads the values and leaves the grid's choice alone.
        QObject::connect(grid, &Grid2::EnterCell, grid,
            [this](int& col, int& row) { events << QStringLiteral("EnterCell(%1,%2)").arg(col).arg(row); });
        QObject::connect(grid, &Grid2::ExitCell, grid,
            [this](int col, int row) { events << QStringLiteral("ExitCell(%1,%2)").arg(col).arg(row); });
        QObject::connect(
            grid, &Grid2::TextBoxChanged, grid, [this](int col, int row, const QString& oldText, QString& newText) {
                events << QStringLiteral("TextBoxChanged(%1,%2,'%3','%4')").arg(col).arg(row).arg(oldText, newText);
            });
    }

    // Built as the CD title editor builds it: a right-aligned track column and an editable,
    // left-aligned title column.
    void titleEditor(int tracks)
    {
        // The column count comes first because cell addresses are clamped to the existing columns:
        // with one column, a write to column 1 would land in column 0.
        grid->setCols(2);
        grid->setColWidth(0, 675);
        grid->setColAlignment(0, Grid2::AlignRight);
        grid->setColWidth(1, 2985);
        grid->setColAlignment(1, Grid2::AlignLeft);
        grid->setColAllowEdit(1, true);
        grid->setCellData(0, 0, QStringLiteral("Track#"));
        grid->setCellData(1, 0, QStringLiteral("Song Title"));
        grid->setRows(tracks);
        for (int r = 1; r <= tracks; ++r) {
            grid->setCellData(0, r, QStringLiteral("%1     ").arg(r));
            // The colours below are set for each cell because a cell without any reads as white on
            // white, which would hide its text in the reference pictures.
            grid->setCellData(1, r, QStringLiteral("Track %1 title").arg(r));
            grid->setCellBackColor(0, r, QStringLiteral("&H00E0E0E0"));
            grid->setCellBackColor(1, r, QStringLiteral("&H00FFFFFF"));
            grid->setCellForeColor(0, r, QStringLiteral("&H00000000"));
            grid->setCellForeColor(1, r, QStringLiteral("&H00000000"));
        }
        grid->setBackColor(0x00B48C64);
        // Row 1 and column 1 become current before the log is emptied, so a test starts from a
        // known cell with no setup events in its first take().
        grid->setRow(1);
        grid->setCol(1);
        events.clear();
    }

    // labelRow is a position in the view, not a data row. With TopRow() at 1, click(0, 3) hits
    // data row 1 + 3 + 1 = 5.
    void click(int col, int labelRow) { QTest::mouseClick(grid, Qt::LeftButton, {}, grid->CellCentre(col, labelRow)); }
    // Returns the log and empties it in one step, so the next comparison sees just the events
    // raised since this call.
    QStringList take() { return std::exchange(events, {}); }
    // Returns the label row painted as current, or -1 if there is none. Both colours have to
    // match, since a cell that was never coloured also has a white foreground.
    int highlightedRow() const
    {
        for (int k = 0; k < grid->LabelRows(); ++k) {
            if (grid->CellBack(0, k) == grid->HighlightColor() && grid->CellFore(0, k) == 0xFFFFFFu)
                return k;
        }
        return -1;
    }
};

// Whole-row heights are 330 + 225 * rows. An exact one such as 1455 is kept with its 5 rows,
// whereas 1500 drops below 1455 to 1230 and shows 4. The low heights 800 and 1300 also end at
// 1230.
TEST(Grid2, HeightSnapsToWholeRows)
{
    struct Case {
        int height;
        int snapped;
        int rowsPerPage;
    };
    // 1300 would snap to 1005, be raised to 1110 and snap again for ever; it settles on 1230.
    const Case cases[] = {{1500, 1230, 4}, {kTitleEditorHeight, kTitleEditorHeight, 11}, {1300, 1230, 4},
        {800, 1230, 4}, {1455, 1455, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - &cases[0]) << ": " << c.height);
        Host h(c.height);
        EXPECT_EQ(controls::HeightTwips(h.grid), c.snapped) << c.height;
        EXPECT_EQ(h.grid->RowsPerPage(), c.rowsPerPage) << c.height;
        // A page jump is one row shorter than the page, so a row of the old view stays in sight:
        // 11 rows give a LargeChange of 10.
        EXPECT_EQ(h.grid->VScroll()->LargeChange(), c.rowsPerPage - 1) << c.height;
        EXPECT_EQ(controls::HeightTwips(h.grid->VScroll()), c.snapped - 60) << c.height;
        EXPECT_EQ(h.grid->VScroll()->x(), platform::ui::TwipsToPixels(4000 - 315)) << c.height;
    }
}

// The column count is held between 1 and 3, and a cell address outside the grid is moved to the
// nearest existing column or row instead of being rejected.
TEST(Grid2, ColumnsAndCellAddressesClamp)
{
    Host h;
    h.grid->setCols(0);
    EXPECT_EQ(h.grid->Cols(), 1);
    h.grid->setCols(5);
    EXPECT_EQ(h.grid->Cols(), 3);

    h.grid->setCols(2);
    h.grid->setRows(4);
    h.grid->setCellData(0, 0, QStringLiteral("A"));
    h.grid->setCellData(1, 0, QStringLiteral("B"));
    h.grid->setCellData(1, 2, QStringLiteral("kept"));
    // Adding a column must leave existing headings and cells alone. The new column receives a
    // generated heading with its own index, here Heading2.
    h.grid->setCols(3);
    EXPECT_EQ(h.grid->CellData(0, 0), QStringLiteral("A"));
    EXPECT_EQ(h.grid->CellData(1, 0), QStringLiteral("B"));
    EXPECT_EQ(h.grid->CellData(2, 0), QStringLiteral("Heading2"));
    EXPECT_EQ(h.grid->CellData(1, 2), QStringLiteral("kept"));
    // Label row 1 shows data row 2. The caption carries the pad blank that CellData strips when it
    // reads the same cell.
    EXPECT_EQ(h.grid->CellCaption(1, 1), QStringLiteral(" kept"));

    h.grid->setCellData(7, 2, QStringLiteral("last column"));
    EXPECT_EQ(h.grid->CellData(2, 2), QStringLiteral("last column"));
    h.grid->setCellData(-1, 2, QStringLiteral("first column"));
    EXPECT_EQ(h.grid->CellData(0, 2), QStringLiteral("first column"));
    h.grid->setCellData(0, -3, QStringLiteral("Heading"));
    EXPECT_EQ(h.grid->CellData(0, 0), QStringLiteral("Heading"));
    // Row 9 does not exist in a grid of 4 rows, so the text lands in row 4.
    h.grid->setCellData(0, 4 + 5, QStringLiteral("last row"));
    EXPECT_EQ(h.grid->CellData(0, 4), QStringLiteral("last row"));
}

// A left-aligned column with a width stores one leading blank and removes it on reading, so
// "Title" and " Title" both read as "Title". Right-aligned columns and columns of width 0 give
// back exactly what was written.
TEST(Grid2, TextPaddingFollowsAlignmentAndWidth)
{
    Host h;
    h.grid->setCols(2);
    h.grid->setRows(3);
    struct Case {
        int alignment;
        int width;
        QString written;
        QString read;
    };
    const Case cases[] = {
        {Grid2::AlignLeft, 1200, QStringLiteral("Title"), QStringLiteral("Title")},
        {Grid2::AlignLeft, 1200, QStringLiteral(" Title"), QStringLiteral("Title")},
        {Grid2::AlignRight, 675, QStringLiteral("7     "), QStringLiteral("7     ")},
        {Grid2::AlignRight, 675, QStringLiteral(" 7"), QStringLiteral(" 7")},
        {Grid2::AlignLeft, 0, QStringLiteral(" Title"), QStringLiteral(" Title")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - &cases[0]) << ": " << c.written.toStdString());
        // Alignment and width are set before the write because both decide how the text is padded.
        // The cases share one cell, so each write replaces the text of the case before.
        h.grid->setColAlignment(1, c.alignment);
        h.grid->setColWidth(1, c.width);
        h.grid->setCellData(1, 2, c.written);
        EXPECT_EQ(h.grid->CellData(1, 2), c.read) << c.written.toStdString();
    }
}

// A check column turns "1" and "0" into True and False when written, keeps other text as it is,
// and reads an empty cell as False. The box itself is checked by the exact text True, so a stored
// "true" leaves it clear.
TEST(Grid2, CheckColumnStoresTrueAndFalse)
{
    Host h;
    h.grid->setCols(2);
    h.grid->setRows(5);
    h.grid->setColType(0, Grid2::CheckColumn);
    EXPECT_EQ(h.grid->ColType(0), Grid2::CheckColumn);
    EXPECT_FALSE(h.grid->ColAllowEdit(0));
    h.grid->setColAllowEdit(0, true);
    EXPECT_FALSE(h.grid->ColAllowEdit(0)) << "a check column is never edited";
    EXPECT_FALSE(h.grid->HeadingShown(0)) << "the check picture stands in its place";
    EXPECT_TRUE(h.grid->CheckShown(0));

    h.grid->setCellData(0, 1, QStringLiteral("1"));
    h.grid->setCellData(0, 2, QStringLiteral("0"));
    h.grid->setCellData(0, 3, QStringLiteral("true"));
    EXPECT_EQ(h.grid->CellData(0, 1), QStringLiteral("True"));
    EXPECT_EQ(h.grid->CellData(0, 2), QStringLiteral("False"));
    EXPECT_EQ(h.grid->CellData(0, 4), QStringLiteral("False")) << "an empty check cell";
    EXPECT_TRUE(h.grid->CheckValue(0));
    EXPECT_FALSE(h.grid->CheckValue(1));
    EXPECT_FALSE(h.grid->CheckValue(2)) << "only the exact text True checks the box";
    EXPECT_EQ(h.grid->CellData(0, 3), QStringLiteral("true"));

    struct Width {
        int written;
        int kept;
    };
    // A check column is at most 240 twips wide: 300 is cut to 240 and 200 is kept. The next column
    // starts 15 twips, one pixel, before the end of that width, at 225 and 185.
    for (const Width& w : {Width {300, 240}, Width {200, 200}}) {
        h.grid->setColWidth(0, w.written);
        EXPECT_EQ(h.grid->CellWidth(0, 0), w.kept) << w.written;
        EXPECT_EQ(h.grid->CellLeft(1, 0), w.kept - 15) << "the next column follows";
    }
    h.grid->setColWidth(1, 0);
    EXPECT_FALSE(h.grid->HeadingShown(1));
    EXPECT_EQ(h.grid->CellWidth(1, 0), 0);

    // Another non-zero type lays the column out like a check column but keeps text in it.
    h.grid->setColWidth(1, 1200);
    // Column 0 loses its check type here because the grid holds one such column at a time. The
    // 1200 just given to column 1 is cut to 240 as well.
    h.grid->setColType(1, 2);
    EXPECT_EQ(h.grid->ColType(0), Grid2::TextColumn) << "one check column at most";
    EXPECT_EQ(h.grid->CellWidth(1, 0), 240);
    h.grid->setCellData(1, 1, QStringLiteral("1"));
    EXPECT_EQ(h.grid->CellData(1, 1), QStringLiteral(" 1")) << "padded as text, read back as a check column";
}

TEST(Grid2, CellColours)
{
    Host h;
    h.titleEditor(12);
    // A colour with a closing "&" is stored without it and painted at once.
    EXPECT_TRUE(h.grid->setCellBackColor(1, 3, QStringLiteral("&H0000FF00&")));
    EXPECT_EQ(h.grid->CellBack(1, 2), 0x0000FF00u);
    // Text that is not a number fails to the caller and leaves the colour.
    EXPECT_FALSE(h.grid->setCellBackColor(1, 3, QStringLiteral("green")));
    EXPECT_EQ(h.grid->CellBack(1, 2), 0x0000FF00u);
    // A page holds eleven rows, so showing row 12 scrolls row 1 out of view, which the last write
    // to this grid depends on.
    h.grid->setRow(12);
    EXPECT_TRUE(h.grid->setCellForeColor(0, 12, QStringLiteral("255")));
    // A row outside the view stores the text without painting.
    EXPECT_TRUE(h.grid->setCellBackColor(1, 1, QStringLiteral("nonsense")));

    Host plain;
    plain.grid->setCols(2);
    plain.grid->setRows(2);
    plain.grid->setCellData(1, 1, QStringLiteral("x"));
    plain.grid->setBackColor(0x00808080);
    EXPECT_EQ(plain.grid->CellBack(1, 1), 0x00FFFFFFu) << "never set: white on white";
    EXPECT_EQ(plain.grid->CellFore(1, 1), 0x00FFFFFFu);
    EXPECT_EQ(plain.grid->HighlightColor(), 0x00444444u);
    // This depends on the colour set before it: 0x00808080 gave the highlight 0x00444444, and -1
    // now makes that the base colour.
    plain.grid->setBackColor(0xFFFFFFFFu);
    EXPECT_EQ(plain.grid->BackColor(), 0x00444444u) << "-1 takes the highlight colour";
}

// Row is clamped at the end, ignored when negative, and 0 selects row 1 without a highlight. The
// scroll value follows as Row - 1, so row 20 gives 19.
TEST(Grid2, WritingRow)
{
    Host h;
    h.titleEditor(20);
    EXPECT_EQ(h.highlightedRow(), 0);
    EXPECT_EQ(h.grid->VScroll()->Max(), 19);
    EXPECT_EQ(h.grid->VScroll()->LargeChange(), 10);

    h.grid->setRow(0);
    EXPECT_EQ(h.highlightedRow(), -1) << "row 0 takes the highlight away";
    EXPECT_EQ(h.grid->Row(), 1);
    EXPECT_EQ(h.grid->VScroll()->Value(), 0);

    h.grid->setRow(30);
    EXPECT_EQ(h.grid->Row(), 20);
    // The last of 20 rows on a page of 11 puts 20 - 11 = 9 rows above the view, and row 20 is then
    // label 20 - 9 - 1 = 10.
    EXPECT_EQ(h.grid->TopRow(), 9) << "the last page";
    EXPECT_EQ(h.grid->VScroll()->Value(), 19);
    EXPECT_EQ(h.highlightedRow(), 10);

    h.grid->setRow(-2);
    EXPECT_EQ(h.grid->Row(), 20);
    h.grid->setRow(4);
    // Row 4 lies above the view, which starts at row 10, so the grid scrolls just far enough to
    // make it the first label, with 3 rows above it.
    EXPECT_EQ(h.grid->TopRow(), 3);
    EXPECT_EQ(h.highlightedRow(), 0);
    EXPECT_TRUE(h.take().isEmpty()) << "writing Row raises nothing";
}

// Numbers outside 1 to Rows() are ignored, the heading's 0 included. Removing a row above the
// current one moves the later texts up and lowers Row by one, from 4 to 3, without raising an
// event.
TEST(Grid2, RemoveItem)
{
    Host h;
    h.titleEditor(5);
    h.grid->setRow(4);
    h.grid->RemoveItem(0);
    h.grid->RemoveItem(6);
    EXPECT_EQ(h.grid->Rows(), 5);

    h.grid->RemoveItem(2);
    EXPECT_EQ(h.grid->Rows(), 4);
    EXPECT_EQ(h.grid->Row(), 3) << "the same data row stays current";
    EXPECT_EQ(h.grid->CellData(1, 3), QStringLiteral("Track 4 title"));
    EXPECT_EQ(h.grid->VScroll()->Value(), 2);
    EXPECT_EQ(h.highlightedRow(), 2);
    EXPECT_FALSE(h.grid->CellShown(0, 4));
    EXPECT_TRUE(h.take().isEmpty());

    // Raising Rows again brings back the old last row's texts.
    h.grid->setRows(5);
    EXPECT_EQ(h.grid->CellData(1, 5), QStringLiteral("Track 5 title"));

    Host one;
    one.titleEditor(1);
    one.grid->RemoveItem(1);
    EXPECT_EQ(one.grid->Rows(), 0);
    EXPECT_FALSE(one.grid->CellShown(0, 0));
    EXPECT_EQ(one.grid->VScroll()->Max(), 0);
}

// Each change of the editor's text is committed as it happens: ExitCell comes first, then
// TextBoxChanged with the old and new stored texts, but the second is raised only if the stored
// text differs.
TEST(Grid2, EditingStoresEveryChangeAtOnce)
{
    Host h;
    h.titleEditor(12);
    h.click(1, 0);
    ASSERT_TRUE(h.grid->EditorOpen());
    QLineEdit* editor = h.grid->InputBox();
    EXPECT_EQ(editor->text(), QStringLiteral("Track 1 title")) << "without the pad blank";
    EXPECT_TRUE(editor->hasFocus());
    EXPECT_EQ(editor->maxLength(), 50);
    EXPECT_EQ(h.take(), QStringList {"EnterCell(1,1)"}) << "the current row: EnterCell only";

    QTest::keyClick(editor, Qt::Key_X);
    EXPECT_EQ(h.grid->CellData(1, 1), QStringLiteral("Track 1 titlex"));
    EXPECT_EQ(h.take(), (QStringList {"ExitCell(1,1)", "TextBoxChanged(1,1,' Track 1 title',' Track 1 titlex')"}));
    EXPECT_EQ(h.grid->CellCaption(1, 0), QStringLiteral(" Track 1 titlex"));

    editor->clear();
    EXPECT_EQ(h.grid->CellData(1, 1), QString());
    h.take();
    editor->setText(QStringLiteral("  lead"));
    EXPECT_EQ(h.take(), (QStringList {"ExitCell(1,1)", "TextBoxChanged(1,1,'','  lead')"}))
        << "a text typed with a leading blank is stored as typed";
    editor->setText(QStringLiteral(" lead"));
    // "lead" is padded to " lead", which the line before already stored. The commit therefore
    // raises ExitCell but no TextBoxChanged.
    editor->setText(QStringLiteral("lead"));
    EXPECT_EQ(h.take(), (QStringList {"ExitCell(1,1)", "TextBoxChanged(1,1,'  lead',' lead')", "ExitCell(1,1)"}))
        << "a text that stores as the stored one changes nothing";

    // The editor already holds "lead", so 46 of the 60 characters fit before the limit of 50 is
    // reached.
    QTest::keyClicks(editor, QString(60, QLatin1Char('y')));
    EXPECT_EQ(editor->text().size(), 50);

    // With the editor open no key release reaches the host.
    h.take();
    QTest::keyClick(editor, Qt::Key_Z);
    EXPECT_FALSE(h.take().contains(QStringLiteral("KeyUp(90,0)")));
}

// newText is a reference that the grid reads back after the handlers return, so this handler,
// connected after the logging one, decides what is stored. Its leading blank serves as the pad and
// is not read back.
TEST(Grid2, TextBoxChangedMayReplaceTheText)
{
    Host h;
    h.titleEditor(3);
    QObject::connect(h.grid, &Grid2::TextBoxChanged, h.grid,
        [](int, int, const QString&, QString& newText) { newText = QStringLiteral(" REPLACED"); });
    h.click(1, 1);
    QTest::keyClick(h.grid->InputBox(), Qt::Key_A);
    EXPECT_EQ(h.grid->CellData(1, 2), QStringLiteral("REPLACED"));
    EXPECT_EQ(h.grid->CellCaption(1, 1), QStringLiteral(" REPLACED"));
    EXPECT_EQ(h.grid->InputBox()->text(), QStringLiteral("Track 2 titlea")) << "the editor keeps what was typed";
}

// A move of the open editor raises ExitCell for the old cell, EnterCell for the new one and then
// RowColChange. Down raises EnterCell a second time after that.
TEST(Grid2, EditorMovesWithUpDownAndClicks)
{
    Host h;
    h.titleEditor(20);
    h.click(1, 2);
    EXPECT_EQ(h.take(), (QStringList {"RowColChange", "EnterCell(1,3)"}));
    QLineEdit* editor = h.grid->InputBox();

    QTest::keyClick(editor, Qt::Key_Down);
    EXPECT_EQ(h.take(), (QStringList {"ExitCell(1,3)", "EnterCell(1,4)", "RowColChange", "EnterCell(1,4)"}));
    EXPECT_EQ(editor->text(), QStringLiteral("Track 4 title"));
    EXPECT_EQ(h.grid->Row(), 4);

    // Down on the last visible row scrolls the view by one and the editor follows.
    h.grid->setRow(11);
    h.take();
    QTest::keyClick(editor, Qt::Key_Down);
    EXPECT_EQ(h.grid->Row(), 12);
    EXPECT_EQ(h.grid->TopRow(), 1);
    EXPECT_EQ(editor->text(), QStringLiteral("Track 12 title"));
    // The editor sits on the last label: 255 for the heading, ten rows of 225 and an offset of 15
    // make 2520 twips, or 168 pixels.
    EXPECT_EQ(editor->y(), pixelsOf(0, 255 + 225 * 10 + 15).y());

    // A click on the track number of another row moves the editor to that row's title.
    h.take();
    h.click(0, 3);
    EXPECT_EQ(h.take(), (QStringList {"ExitCell(1,12)", "EnterCell(1,5)", "RowColChange", "Click"}));
    // Col() reports the clicked track column while the editor stays in column 1, the editable one.
    // The typed letter must therefore change the title and not the track number.
    EXPECT_EQ(h.grid->Col(), 0);
    EXPECT_EQ(h.grid->Row(), 5);
    QTest::keyClick(editor, Qt::Key_Q);
    EXPECT_EQ(h.grid->CellData(1, 5), QStringLiteral("Track 5 titleq"));
    EXPECT_EQ(h.grid->CellData(0, 5), QStringLiteral("5     "));

    // Up on row 1 and Down on the last row do nothing.
    h.grid->setCol(1);
    h.click(1, 0);
    // Scrolls row 1 into the first label, so that the click after it opens the editor on row 1 and
    // Up has nowhere to go.
    h.grid->setRow(1);
    h.click(1, 0);
    h.take();
    QTest::keyClick(editor, Qt::Key_Up);
    EXPECT_TRUE(h.take().isEmpty());
    h.grid->setRow(20);
    // Row 20 is current on the last page, where TopRow() is 9, so label 10 is that same last row.
    h.click(1, 10);
    h.take();
    QTest::keyClick(editor, Qt::Key_Down);
    EXPECT_TRUE(h.take().isEmpty());
    EXPECT_EQ(h.grid->Row(), 20);

    // Losing the focus closes the editor without a commit.
    QLineEdit other(&h.window);
    other.show();
    other.setFocus();
    EXPECT_FALSE(h.grid->EditorOpen());
    EXPECT_FALSE(editor->isVisible());
    EXPECT_TRUE(h.take().isEmpty());
    EXPECT_EQ(h.highlightedRow(), 10);
}

// Column 0 is not editable, so a click there opens no editor. RowColChange comes before Click and
// is left out when the cell is already current.
TEST(Grid2, ClicksWithTheEditorClosed)
{
    Host h;
    h.titleEditor(20);
    h.click(0, 4);
    EXPECT_EQ(h.take(), (QStringList {"RowColChange", "Click"}));
    EXPECT_EQ(h.grid->Row(), 5);
    EXPECT_EQ(h.grid->Col(), 0);
    h.click(0, 4);
    EXPECT_EQ(h.take(), QStringList {"Click"});
    // The helper sends a full click and then a double-click press with its release. One Click in
    // the log shows that the second release does not count as another.
    testsupport::doubleClick(h.grid, h.grid->CellCentre(0, 4));
    EXPECT_EQ(h.take(), (QStringList {"Click", "DblClick"}));

    // Dragging the scroll bar moves the current row with it.
    h.grid->VScroll()->setValue(15);
    EXPECT_EQ(h.take(), QStringList {"RowColChange"});
    EXPECT_EQ(h.grid->Row(), 16);
    EXPECT_EQ(h.grid->TopRow(), 5);
}

// A click on a box toggles the row it belongs to, whereas Shift+Space toggles the current row.
// Plain Space raises just its KeyUp.
TEST(Grid2, CheckBoxClicksAndShiftSpace)
{
    Host h;
    h.grid->setCols(2);
    h.grid->setColType(0, Grid2::CheckColumn);
    h.grid->setColWidth(1, 2500);
    h.grid->setRows(3);
    h.grid->setBackColor(0x00B48C64);
    h.grid->setRow(2);
    h.take();

    // Label 2 is data row 3 while row 2 is current, so the test can tell the clicked row from the
    // current one.
    QTest::mouseClick(h.grid, Qt::LeftButton, {}, h.grid->CheckCentre(2));
    EXPECT_EQ(h.take(), QStringList {"CheckBoxChanged(3,True)"});
    EXPECT_EQ(h.grid->CellData(0, 3), QStringLiteral("True"));
    EXPECT_EQ(h.grid->Row(), 2) << "the current row does not move";

    // A click on a box below the last row changes nothing.
    h.grid->setRows(2);
    h.take();
    QTest::mouseClick(h.grid, Qt::LeftButton, {}, h.grid->CheckCentre(2));
    EXPECT_TRUE(h.take().isEmpty());

    h.grid->setFocus();
    ASSERT_TRUE(h.grid->hasFocus());
    QTest::keyClick(h.grid, Qt::Key_Space);
    EXPECT_EQ(h.take(), QStringList {"KeyUp(32,0)"});
    QTest::keyClick(h.grid, Qt::Key_Space, Qt::ShiftModifier);
    // The simulated Shift key has a release of its own, which the helper drops so that the
    // comparison covers the space key alone.
    EXPECT_EQ(testsupport::withoutModifierKeys(h.take()), (QStringList {"CheckBoxChanged(2,True)", "KeyUp(32,1)"}));
    EXPECT_EQ(h.grid->CellData(0, 2), QStringLiteral("True"));
    QTest::keyClick(h.grid, Qt::Key_Space, Qt::ShiftModifier);
    EXPECT_EQ(h.grid->CellData(0, 2), QStringLiteral("False"));

    // Writing the cell sets the box without an event.
    h.take();
    h.grid->setCellData(0, 1, QStringLiteral("1"));
    EXPECT_TRUE(h.grid->CheckValue(0));
    EXPECT_TRUE(h.take().isEmpty());
}

// A fresh grid writes an empty bag, so properties at their defaults are left out. Comparing the
// whole bag after a round trip shows that the six values survive and that nothing else is added.
TEST(Grid2, PropertyBag)
{
    Host h;
    QVariantMap bag;
    h.grid->WriteProperties(bag);
    EXPECT_TRUE(bag.isEmpty());
    bag = {{"Cols", 2}, {"Rows", 3}, {"Col", 1}, {"Row", 2}, {"Enabled", false}, {"ShowRowHighlight", false}};
    h.grid->ReadProperties(bag);
    EXPECT_EQ(h.grid->Cols(), 2);
    EXPECT_EQ(h.grid->Rows(), 3);
    EXPECT_EQ(h.grid->Col(), 1);
    EXPECT_EQ(h.grid->Row(), 2);
    EXPECT_FALSE(h.grid->Enabled());
    EXPECT_FALSE(h.grid->ShowRowHighlight());
    QVariantMap written;
    h.grid->WriteProperties(written);
    EXPECT_EQ(written, bag);
}

TEST(Grid2, Pictures)
{
    const QString folder = QStringLiteral("tests/controls/lists");
    Host empty(1500);
    testsupport::expectMatchesReference(empty.grid, folder, QStringLiteral("grid2-empty"));

    // A steady caret, so that the editor's picture does not depend on the blink phase.
    const int flashTime = QApplication::cursorFlashTime();
    QApplication::setCursorFlashTime(0);
    Host h;
    h.titleEditor(14);
    h.grid->setRow(3);
    testsupport::expectMatchesReference(h.grid, folder, QStringLiteral("grid2-filled"));
    h.grid->setRow(14);
    testsupport::expectMatchesReference(h.grid, folder, QStringLiteral("grid2-scrolled"));
    // The view shows rows 4 to 14 after the last row was selected, so label 4 opens the editor on
    // row 8.
    h.click(1, 4);
    QTest::keyClicks(h.grid->InputBox(), QStringLiteral(" (live)"));
    testsupport::expectMatchesReference(h.grid, folder, QStringLiteral("grid2-editing"));
    QApplication::setCursorFlashTime(flashTime);

    Host checks(1500);
    checks.grid->setCols(3);
    checks.grid->setColType(0, Grid2::CheckColumn);
    checks.grid->setColWidth(1, 1800);
    checks.grid->setColWidth(2, 1200);
    checks.grid->setRows(6);
    for (int r = 1; r <= 6; ++r) {
        checks.grid->setCellData(0, r, r % 2 ? QStringLiteral("1") : QStringLiteral("0"));
        checks.grid->setCellData(1, r, QStringLiteral("Track %1").arg(r));
        checks.grid->setCellData(2, r, QStringLiteral("%1:0%2").arg(r + 2).arg(r));
        // Text columns need a dark foreground here, since cells without colours would be drawn
        // white on white. Column 0 draws check boxes and needs none.
        for (int c = 1; c < 3; ++c)
            checks.grid->setCellForeColor(c, r, QStringLiteral("&H00000000"));
    }
    checks.grid->setBackColor(0x00C0C0C0);
    checks.grid->setRow(2);
    testsupport::expectMatchesReference(checks.grid, folder, QStringLiteral("grid2-checks"));
}

} // namespace

namespace {

// Long random runs of what the host and the user do, with a fixed seed: the grid never reads
// outside its arrays, a commit always lands in a cell that exists, and every cell reads back.
TEST(Grid2, RandomUseKeepsItsInvariants)
{
    Host h;
    h.titleEditor(6);
    // The fixed seed repeats the same run with the same standard library, so the step number in a
    // failure message is enough to reach it again.
    std::mt19937 random(20261214);
    auto pick = [&random](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    for (int step = 0; step < 1500; ++step) {
        // Taken once per step so that the ranges below can reach just outside the current grid at
        // both ends, where the clamping and the ignored numbers are exercised.
        const int rows = h.grid->Rows();
        switch (pick(0, 11)) {
        case 0:
            h.grid->setRows(pick(-2, 40));
            break;
        case 1:
            h.grid->setRow(pick(-2, rows + 3));
            break;
        case 2:
            h.grid->setCellData(pick(-1, 3), pick(-2, rows + 2), QStringLiteral("text %1").arg(step));
            break;
        case 3:
            h.grid->RemoveItem(pick(-1, rows + 1));
            break;
        case 4:
            // With no labels in use the upper bound would be -1, and uniform_int_distribution
            // requires its low bound not to exceed its high one. The check box case is guarded for
            // the same reason.
            if (h.grid->LabelRows() > 0)
                h.click(pick(0, 1), pick(0, h.grid->LabelRows() - 1));
            break;
        case 5:
            if (h.grid->EditorOpen())
                QTest::keyClick(h.grid->InputBox(), pick(0, 1) ? Qt::Key_Down : Qt::Key_A);
            break;
        case 6:
            // The highest value drawn is rows, one past the scroll bar's Max of rows - 1 when the
            // grid has rows.
            h.grid->VScroll()->setValue(pick(0, rows));
            break;
        case 7:
            h.grid->setCellBackColor(pick(0, 2), pick(0, rows), QStringLiteral("&H00%1").arg(pick(0, 0xFFFFFF), 6, 16));
            break;
        case 8:
            if (h.grid->LabelRows() > 0)
                QTest::mouseClick(h.grid, Qt::LeftButton, {}, h.grid->CheckCentre(pick(0, h.grid->LabelRows() - 1)));
            break;
        case 9:
            h.grid->setColType(pick(0, 1), pick(0, 1));
            break;
        case 10:
            h.grid->setColWidth(pick(0, 1), pick(0, 3000));
            break;
        default:
            h.grid->HighlightCurrentRow();
            break;
        }
        ASSERT_GE(h.grid->TopRow(), 0) << "step " << step;
        // Reads each cell, heading row included, after each step. The texts are not compared,
        // since the loop is there to exercise the array access.
        for (int c = 0; c < h.grid->Cols(); ++c) {
            for (int r = 0; r <= h.grid->Rows(); ++r)
                h.grid->CellData(c, r);
        }
    }
    // Paints the grid once in whatever state the run left it.
    h.grid->grab();
}

// The colours the grid draws by itself, its headings and the current row in white on the base
// colour darkened, read at 3:1 on every stored theme's base colour: on a light one its text
// turns black, on a dark one it stays white.
TEST(Grid2, HeadingsAndTheCurrentRowReadOnEveryThemesBaseColour)
{
    for (const platform::ui::OleColor base : OrvalenModule::ThemeBaseColors) {
        SCOPED_TRACE(testing::Message() << "base " << std::hex << base);
        Host h;
        h.titleEditor(3);
        h.grid->setBackColor(base);
        h.grid->HighlightCurrentRow();
        // The highlight is recognised by a foreground reported as white even on a light base,
        // where the text is painted black. The contrast is therefore measured on the grabbed
        // picture and not taken from CellFore.
        ASSERT_EQ(h.highlightedRow(), 0);
        const QImage shot = h.grid->grab().toImage();
        const QRgb back = platform::ui::ToQColor(h.grid->HighlightColor()).rgb();
        const QPoint cell = h.grid->CellCentre(1, 0);
        // Half the title column in pixels: 2985 / 15 = 199, halved to 99. The row's band starts 3
        // pixels inside the cell's left edge and is 96 wide, because a left-aligned title begins
        // there.
        const int half = platform::ui::TwipsToPixels(2985) / 2;
        // One heading height, 17 pixels, above the first row's centre, which falls inside the
        // heading of the same column.
        const QPoint heading = cell - QPoint(0, platform::ui::TwipsToPixels(255));
        // The current row's title from the cell's left; the heading's caption about its middle.
        const struct {
            const char* what;
            QRect band;
        } places[] = {{"current row", QRect(cell.x() - half + 3, cell.y() - 4, half - 3, 9)},
            {"heading", QRect(heading.x() - 40, heading.y() - 4, 80, 9)}};
        // bestContrast returns the strongest pixel in the band, so one solid stroke of a letter is
        // enough and blurred edges do not lower the result.
        for (const auto& place : places)
            EXPECT_GE(testsupport::bestContrast(shot, place.band, back), 3.0) << place.what;
    }
}

} // namespace
