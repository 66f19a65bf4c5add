#include <QFontMetricsF>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "GridTestSupport.h"
#include "Pointer.h"
#include "ReferenceImage.h"
#include "controls/lists/GridText.h"
#include "controls/lists/NewListBox.h"
#include "controls/lists/NewVScroll.h"
#include "widgets/ListHost.h"
#include "widgets/TwipsGeometry.h"

using testsupport::pixelsOf;

namespace {

// A host window that says whether it is active, holding one list 2400 x 1800 twips (which
// snaps to 1545: seven rows).
struct Host : QWidget, ListHost {
    bool active = true;
    NewListBox* list = new NewListBox(this);
    QStringList events;

    explicit Host(int items = 0, bool show = true)
    {
        setGeometry(40, 40, 260, 200);
        controls::MoveTwips(list, 300, 300, 2400, 1800);
        for (int i = 1; i <= items; ++i)
            list->AddItem(QStringLiteral("Item %1").arg(i));
        if (show)
            this->show();
        QObject::connect(
            list, &NewListBox::RowChange, list, [this] { events << QStringLiteral("RowChange(%1)").arg(list->Row()); });
        QObject::connect(
            list, &NewListBox::Click, list, [this] { events << QStringLiteral("Click(%1)").arg(list->Row()); });
        QObject::connect(list, &NewListBox::DblClick, list, [this] { events << QStringLiteral("DblClick"); });
        QObject::connect(list, &NewListBox::KeyDown, list,
            [this](int key, int) { events << QStringLiteral("KeyDown(%1) row %2").arg(key).arg(list->Row()); });
        QObject::connect(list, &NewListBox::KeyUp, list,
            [this](int key, int) { events << QStringLiteral("KeyUp(%1) row %2").arg(key).arg(list->Row()); });
    }

    bool ItsActivated() const override { return active; }
    QStringList take() { return std::exchange(events, {}); }
    // The middle of row label k, in the list's pixels (2 pixels of border at the top-left).
    QPoint rowPoint(int k) const { return QPoint(2, 2) + pixelsOf(600, 15 + 210 * k + 97); }
};

TEST(NewListBox, HeightSnapsToWholeRows)
{
    const struct {
        bool show3D;
        int height, snapped, visible;
    } cases[] = {
        {true, 1800, 1545, 7}, {true, 1545, 1545, 7}, {true, 1700, 1545, 7}, {true, 1900, 1755, 8},
        {false, 1000, 810, 4}, {false, 810, 810, 4}, {true, 285, 285, 1}, {true, 200, 75, 0},
        {true, 60, 75, 0}, // too short for a row
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - &cases[0]) << ": " << c.height);
        NewListBox list;
        list.setShow3D(c.show3D);
        controls::MoveTwips(&list, 0, 0, 2400, c.height);
        EXPECT_EQ(controls::HeightTwips(&list), c.snapped) << c.height;
        EXPECT_EQ(list.VisibleRows(), c.visible) << c.height;
        EXPECT_EQ(list.VScroll()->LargeChange(), std::max(1, c.visible)) << c.height;
    }
}

TEST(NewListBox, AssigningRowRaisesRowChangeAsTheHostExpects)
{
    const struct {
        int items, from, assigned, row;
        QStringList events;
    } cases[] = {
        {5, 3, 4, 4, {"RowChange(4)"}}, {5, 3, 3, 3, {}}, {5, 3, -2, 1, {"RowChange(1)"}}, // negative selects row 1
        {5, 1, -2, 1, {}}, // ... which was current already
        {5, 5, 9, 5, {"RowChange(5)"}}, // beyond the end: the last row, raised even when current
        {5, 3, 0, 0, {"RowChange(1)"}}, // no row: once, while row 1 is current
        {5, 1, 0, 0, {"RowChange(1)"}}, // ... also when row 1 was current
        {0, 0, 0, 0, {}}, // empty list: 0 raises nothing
        {0, 0, 2, 0, {"RowChange(0)"}}, // ... 1 or more keeps 0 and raises
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - &cases[0]) << ": " << c.items);
        Host h(c.items, false);
        h.list->setRow(c.from);
        h.take();
        h.list->setRow(c.assigned);
        EXPECT_EQ(h.list->Row(), c.row) << c.items << " " << c.from << " -> " << c.assigned;
        EXPECT_EQ(h.take(), c.events) << c.items << " " << c.from << " -> " << c.assigned;
        for (int k = 0; k < h.list->LabelsInUse(); ++k)
            EXPECT_EQ(h.list->LabelHighlighted(k), k == c.row - h.list->TopIndex() - 1) << k;
    }

    // Row 0 on a scrolled list scrolls to the top first.
    Host h(20, false);
    h.list->setRow(15);
    EXPECT_EQ(h.list->TopIndex(), 8);
    h.list->setRow(0);
    EXPECT_EQ(h.list->TopIndex(), 0);
    EXPECT_EQ(h.list->ListIndex(), -1);
}

TEST(NewListBox, ListIndexIsClampedIntoTheList)
{
    const struct {
        int items, index, row;
    } cases[] = {{5, -5, 0}, {5, -1, 0}, {5, 0, 1}, {5, 4, 5}, {5, 8, 5}, {0, 3, 0}, {0, -3, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - &cases[0]) << ": " << c.items);
        Host h(c.items, false);
        h.list->setListIndex(c.index);
        EXPECT_EQ(h.list->Row(), c.row) << c.items << " " << c.index;
        EXPECT_EQ(h.list->ListIndex(), c.row - 1);
    }
}

TEST(NewListBox, ItemsKeepOneLeadingBlankWhileLeftAligned)
{
    Host h(0, false);
    h.list->AddItem(QStringLiteral("abc"));
    h.list->AddItem(QStringLiteral("  two blanks"));
    h.list->AddItem(QString());
    EXPECT_EQ(h.list->CellData(1), QStringLiteral("abc"));
    EXPECT_EQ(h.list->LabelCaption(0), QStringLiteral(" abc"));
    EXPECT_EQ(h.list->CellData(2), QStringLiteral(" two blanks"));
    EXPECT_EQ(h.list->CellData(3), QString());
    EXPECT_EQ(h.list->CellData(0), QString());
    // A row number beyond the list reads and writes the last row; a null value is stored as "".
    h.list->setCellData(8, QStringLiteral("last"));
    EXPECT_EQ(h.list->CellData(3), QStringLiteral("last"));
    EXPECT_EQ(h.list->CellData(9), QStringLiteral("last"));
    h.list->setCellData(3, QVariant());
    EXPECT_EQ(h.list->CellData(3), QString());
    h.list->setCellData(0, QStringLiteral("nowhere"));
    EXPECT_EQ(h.list->CellData(1), QStringLiteral("abc"));

    // Right-aligned lists store the text as given.
    h.list->setColAlignment(1);
    h.list->setCellData(1, QStringLiteral("xyz"));
    EXPECT_EQ(h.list->CellData(1), QStringLiteral("xyz"));
}

TEST(NewListBox, CaptionsAreCutToFitTheRow)
{
    Host h(0, false);
    const QString longText = QStringLiteral("A very long song title that cannot possibly fit in the row");
    h.list->AddItem(longText);
    h.list->AddItem(QStringLiteral("Short"));
    const QString caption = h.list->LabelCaption(0);
    EXPECT_TRUE((QLatin1Char(' ') + longText).startsWith(caption));
    EXPECT_LT(caption.size(), longText.size());
    const QFontMetrics metrics(h.list->font());
    const int limit = 2400 - 90;
    EXPECT_LE(metrics.horizontalAdvance(caption) * 15, limit);
    EXPECT_GT(metrics.horizontalAdvance((QLatin1Char(' ') + longText).left(caption.size() + 1)) * 15, limit)
        << "one character more would not fit";
    EXPECT_EQ(h.list->LabelCaption(1), QStringLiteral(" Short"));
    EXPECT_EQ(h.list->CellData(1), longText) << "the item keeps its whole text";

    // Too narrow for any character: an empty caption.
    controls::SetWidthTwips(h.list, 95);
    h.list->setCellData(2, QStringLiteral("W"));
    EXPECT_EQ(h.list->LabelCaption(1), QString());
}

// A row shows its whole line, the tails under the baseline too, and an item cut to the row
// ends in an ellipsis on the display, the caption staying the plain cut start.
TEST(NewListBox, RowsDrawTheirWholeLineAndMarkACut)
{
    Host h(0);
    const QString longText = QStringLiteral("A very long song title that cannot possibly fit in the row");
    const QString texts[] = {QStringLiteral("Rhythm and Blues jpq_"), QStringLiteral("Acme"), longText};
    for (const QString& t : texts)
        h.list->AddItem(t);
    const QImage picture = h.list->grab().toImage();
    EXPECT_FALSE(h.list->LabelCaption(2).endsWith(QChar(0x2026)));
    const QString drawn = controls::gridtext::ElideToRoom(QLatin1Char(' ') + longText, h.list->font(), 2400 - 90);
    ASSERT_TRUE(drawn.endsWith(QChar(0x2026))) << drawn.toStdString();
    const QString shown[] = {QLatin1Char(' ') + texts[0], QLatin1Char(' ') + texts[1], drawn};
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(shown[k].toStdString());
        const QRect row(QPoint(2, 2) + pixelsOf(15, 15 + 210 * k), pixelsOf(2400 - 90, 195));
        // The current row is drawn white on the dark highlight, the others black on the list colour.
        const QColor back = picture.pixelColor(row.topRight() - QPoint(1, 0));
        const QColor fore = back.lightness() < 128 ? Qt::white : Qt::black;
        const auto [actual, whole]
            = testsupport::rowAsDrawnAndWhole(picture, row, h.list->font(), fore, back, shown[k]);
        EXPECT_EQ(actual, whole);
    }
}

// With more items than rows the scroll bar lies over the rows' right end: a cut row's ellipsis
// stands left of it, where it is seen, and a text that only runs on in blanks shows its letters
// without one. The caption keeps the Part's cut to the whole row.
TEST(NewListBox, ACutRowEndsInSightOfTheScrollBar)
{
    Host h(0);
    const QString longText = QStringLiteral("Rhythm and Blues with a title too long for the row");
    const QString padded = QStringLiteral("Blues") + QString(60, QLatin1Char(' '));
    for (const QString& t : {longText, padded})
        h.list->AddItem(t);
    for (int i = 0; i < 8; ++i)
        h.list->AddItem(QStringLiteral("Item %1").arg(i));
    ASSERT_TRUE(h.list->VScroll()->isVisible());
    const int barLeft = h.list->VScroll()->x();
    const controls::gridtext::ShownTexts rows = h.list->ShownTexts();
    ASSERT_GE(rows.size(), 2);
    const QFontMetricsF metrics(h.list->font());
    EXPECT_TRUE(rows[0].drawn.endsWith(QChar(0x2026))) << rows[0].drawn.toStdString();
    EXPECT_LE(rows[0].room.left() + metrics.horizontalAdvance(rows[0].drawn), barLeft) << rows[0].drawn.toStdString();
    EXPECT_GE(h.list->LabelCaption(0).size(), rows[0].drawn.size()) << "the caption is cut to the whole row";
    EXPECT_EQ(rows[1].drawn, QStringLiteral(" Blues"));
}

// The current row's text reads on the highlight whatever the list's colour: on a light
// colour's highlight the white of the current row would not, and it is drawn black.
TEST(NewListBox, TheCurrentRowReadsOnALightHighlight)
{
    Host h(3);
    h.list->setModifyColor(true);
    h.list->setBackColor(platform::ui::Rgb(230, 230, 230));
    h.list->setRow(1);
    const QImage picture = h.list->grab().toImage();
    const QRect row(QPoint(2, 2) + pixelsOf(15, 15), pixelsOf(1200, 195));
    const QColor back = picture.pixelColor(row.topRight());
    ASSERT_EQ(back, platform::ui::ToQColor(h.list->HighlightColor()));
    double best = 1;
    for (int y = row.top(); y <= row.bottom(); ++y)
        for (int x = row.left(); x <= row.right(); ++x)
            best = std::max(best, platform::ui::Contrast(picture.pixelColor(x, y), back));
    EXPECT_GE(best, 3.0);
}

TEST(NewListBox, TypeAheadFindsTheNextItemWithTheLetter)
{
    Host h(0);
    for (const char* item : {"Blue", "beta", "Bravo", "Cyan"})
        h.list->AddItem(QString::fromLatin1(item));
    h.list->setRow(1);
    h.list->setFocus();
    h.take();
    const struct {
        Qt::Key key;
        int row;
    } presses[] = {{Qt::Key_B, 2}, {Qt::Key_B, 3}, {Qt::Key_B, 1}, {Qt::Key_C, 4}, {Qt::Key_B, 1}, {Qt::Key_5, 1},
        {Qt::Key_F2, 1}, {Qt::Key_Z, 1}};
    for (const auto& p : presses) {
        QTest::keyClick(h.list, p.key);
        EXPECT_EQ(h.list->Row(), p.row) << p.key;
    }
    // KeyUp comes after the search.
    h.take();
    QTest::keyClick(h.list, Qt::Key_C);
    EXPECT_EQ(h.take(), (QStringList {"KeyDown(67) row 1", "RowChange(4)", "KeyUp(67) row 4"}));
}

TEST(NewListBox, ArrowAndPageKeysMoveTheCurrentRow)
{
    Host h(20); // seven visible rows
    h.list->setRow(1);
    h.list->setFocus();
    const struct {
        Qt::Key key;
        int row, top;
    } presses[] = {
        {Qt::Key_Up, 1, 0},
        {Qt::Key_Down, 2, 0},
        {Qt::Key_Right, 3, 0},
        {Qt::Key_Left, 2, 0},
        {Qt::Key_PageDown, 9, 2}, // not on the first visible row: a page down
        {Qt::Key_PageUp, 3, 2}, // on the last visible row (9 = 2 + 7): to the first visible row
        {Qt::Key_PageDown, 9, 2}, // on the first visible row: to the last visible position
        {Qt::Key_PageDown, 16, 9},
        {Qt::Key_PageDown, 20, 13},
        {Qt::Key_PageDown, 20, 13},
        {Qt::Key_Down, 20, 13},
        {Qt::Key_PageUp, 14, 13},
        {Qt::Key_PageUp, 7, 6},
        {Qt::Key_PageUp, 1, 0},
        {Qt::Key_PageUp, 1, 0},
    };
    for (const auto& p : presses) {
        QTest::keyClick(h.list, p.key);
        EXPECT_EQ(h.list->Row(), p.row) << p.key;
        EXPECT_EQ(h.list->TopIndex(), p.top) << p.key;
        EXPECT_EQ(h.list->VScroll()->Value(), p.row - 1);
    }
    // KeyDown is raised after the move, for every key.
    h.take();
    QTest::keyClick(h.list, Qt::Key_Down);
    QTest::keyClick(h.list, Qt::Key_Escape);
    EXPECT_EQ(h.take(),
        (QStringList {"RowChange(2)", "KeyDown(40) row 2", "KeyUp(40) row 2", "KeyDown(27) row 2", "KeyUp(27) row 2"}));
}

TEST(NewListBox, ScrollBarShowsOnlyWhenItemsOverflow)
{
    Host h(7);
    const int width = int(controls::WidthTwips(h.list));
    EXPECT_EQ(h.list->ScrollBarLeft(), width + 315);
    EXPECT_EQ(h.list->VScroll()->Max(), 0);
    EXPECT_FALSE(h.list->visibleRegion().boundingRect().intersects(h.list->VScroll()->geometry()));
    h.list->AddItem(QStringLiteral("Item 8"));
    EXPECT_EQ(h.list->ScrollBarLeft(), width - 315);
    EXPECT_EQ(h.list->VScroll()->Max(), 7);
    EXPECT_EQ(controls::HeightTwips(h.list->VScroll()), 1545 - 45);
    h.list->setRows(-4);
    EXPECT_EQ(h.list->Rows(), 0) << "a negative count is taken as 0";
    EXPECT_EQ(h.list->ScrollBarLeft(), width + 315);
}

// Items added together show as the same items added one by one: the same rows, texts, captions
// of the rows in sight, scroll bar and current row.
TEST(NewListBox, AddItemsListsAsAddItemDoes)
{
    const QString longText = QStringLiteral("A very long song title that cannot possibly fit in the row");
    struct Case {
        const char* name;
        int before;
        QStringList added;
    };
    const Case cases[] = {
        {"into an empty list", 0, {QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")}},
        {"past the rows in sight", 5,
            {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d"), QStringLiteral("e")}},
        {"blanks, an empty item and a cut one", 1, {QStringLiteral("  two blanks"), QString(), longText}},
        {"nothing", 2, {}},
        {"a full list more", 9, {QStringLiteral("x"), QStringLiteral("y")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Host single(c.before, false);
        Host batch(c.before, false);
        for (const QString& text : c.added)
            single.list->AddItem(text);
        batch.list->AddItems(c.added);
        ASSERT_EQ(batch.list->Rows(), single.list->Rows());
        for (int r = 1; r <= single.list->Rows(); ++r)
            EXPECT_EQ(batch.list->CellData(r), single.list->CellData(r)) << "row " << r;
        for (int k = 0; k < 8; ++k) {
            EXPECT_EQ(batch.list->LabelVisible(k), single.list->LabelVisible(k)) << "label " << k;
            EXPECT_EQ(batch.list->LabelCaption(k), single.list->LabelCaption(k)) << "label " << k;
        }
        EXPECT_EQ(batch.list->LabelsInUse(), single.list->LabelsInUse());
        EXPECT_EQ(batch.list->ScrollBarLeft(), single.list->ScrollBarLeft());
        EXPECT_EQ(batch.list->VScroll()->Max(), single.list->VScroll()->Max());
        EXPECT_EQ(batch.list->Row(), single.list->Row());
    }
}

TEST(NewListBox, ClearKeepsTheRowUntilAssigned)
{
    Host h(10, false);
    h.list->setRow(6);
    h.list->Clear();
    EXPECT_EQ(h.list->Rows(), 0);
    EXPECT_FALSE(h.list->LabelVisible(0));
    for (int i = 0; i < 3; ++i)
        h.list->AddItem(QStringLiteral("x"));
    EXPECT_EQ(h.list->Row(), 6);
    EXPECT_EQ(h.list->LabelsInUse(), 3);
    // The scroll bar still holds the old row's value above its new Max; choosing a row must not
    // let it pull the choice back to row 1.
    h.take();
    h.list->setRow(2);
    EXPECT_EQ(h.list->Row(), 2);
    EXPECT_EQ(h.take(), QStringList {"RowChange(2)"});
}

TEST(NewListBox, HighlightCurrentRowMakesItTheFirstVisibleRow)
{
    Host h(20, false);
    h.list->setRow(12);
    EXPECT_EQ(h.list->TopIndex(), 5);
    h.take();
    h.list->HighlightCurrentRow();
    EXPECT_EQ(h.list->TopIndex(), 11);
    EXPECT_TRUE(h.list->LabelHighlighted(0));
    EXPECT_EQ(h.list->LabelCaption(0), QStringLiteral(" Item 12"));
    EXPECT_EQ(h.list->LabelCaption(6), QStringLiteral(" Item 18"));
    EXPECT_EQ(h.list->VScroll()->Value(), 11);
    EXPECT_TRUE(h.take().isEmpty()) << "the row did not change";
}

TEST(NewListBox, ColoursFollowModifyColor)
{
    Host h(3, false);
    h.list->setBackColor(0x00808080);
    EXPECT_EQ(h.list->ListColor(), 0x00BCBCBCu);
    EXPECT_EQ(h.list->HighlightColor(), 0x00444444u);
    EXPECT_EQ(h.list->VScroll()->BackColor(), 0x00808080u);
    EXPECT_EQ(h.list->BackColor(), 0x00808080u);

    h.list->setBackColor(0xFFFFFFFFu); // -1: the default grey
    EXPECT_EQ(h.list->BackColor(), 0x00C0C0C0u);

    h.list->setModifyColor(false);
    EXPECT_EQ(h.list->ListColor(), 0x00FCFCFCu) << "ModifyColor takes effect at the next BackColor";
    h.list->setBackColor(0x00336699);
    EXPECT_EQ(h.list->ListColor(), 0x00336699u);
    EXPECT_EQ(h.list->BackColor(), 0x00336699u);
    EXPECT_EQ(h.list->VScroll()->BackColor(), platform::ui::FromQColor(platform::ui::ToQColor(0x8000000Fu)));
    EXPECT_EQ(h.list->HighlightColor(), platform::ui::FromQColor(platform::ui::ToQColor(0x8000000Du)));
}

TEST(NewListBox, HoverSelectsAndClickRaisesClickAfterTheRowIsSet)
{
    Host h(10);
    h.list->setRow(1);
    h.take();
    testsupport::moveTo(h.list, h.rowPoint(3), nullptr, false);
    EXPECT_EQ(h.take(), QStringList {"RowChange(4)"});
    testsupport::moveTo(h.list, h.rowPoint(3) + QPoint(3, 0), nullptr, false);
    EXPECT_TRUE(h.take().isEmpty()) << "already current";

    QTest::mouseClick(h.list, Qt::LeftButton, {}, h.rowPoint(5));
    EXPECT_EQ(h.take(), (QStringList {"RowChange(6)", "Click(6)"}));
    QTest::mouseDClick(h.list, Qt::LeftButton, {}, h.rowPoint(5));
    EXPECT_TRUE(h.take().contains(QStringLiteral("DblClick")));

    // The scroll bar's arrow moves the current row through its Change event.
    const QPoint downArrow = h.list->VScroll()->mapTo(h.list, pixelsOf(127, 1545 - 45 - 110));
    QWidget* grabber = testsupport::pressAt(h.list, downArrow);
    testsupport::releaseAt(h.list, downArrow, grabber);
    EXPECT_EQ(h.list->Row(), 7);
    EXPECT_EQ(h.take(), QStringList {"RowChange(7)"});
}

TEST(NewListBox, WheelScrollsOnlyUnderThePointerOfAnActiveWindow)
{
    Host h(20);
    h.list->setRow(1);
    QWidget elsewhere;
    elsewhere.setGeometry(400, 400, 50, 50);
    elsewhere.show();
    h.take();

    // Pointer over the list of an inactive window: no wheel.
    h.active = false;
    testsupport::moveTo(h.list, h.rowPoint(0), nullptr, false);
    testsupport::wheel(h.list, -120);
    EXPECT_FALSE(h.list->VScroll()->MouseWheel());
    EXPECT_EQ(h.list->Row(), 1);

    // Active: the wheel moves the current row, wherever the wheel event goes.
    h.active = true;
    testsupport::tick(h.list->Timer1());
    EXPECT_TRUE(h.list->VScroll()->MouseWheel());
    testsupport::wheel(&elsewhere, -120);
    testsupport::wheel(h.list, -120);
    testsupport::wheel(h.list, 120);
    EXPECT_EQ(h.take(), (QStringList {"RowChange(2)", "RowChange(3)", "RowChange(2)"}));

    // Deactivated with the pointer resting: the wheel stays on.
    h.active = false;
    testsupport::tick(h.list->Timer1());
    EXPECT_TRUE(h.list->VScroll()->MouseWheel());

    // The pointer leaves: the next check switches the wheel and the timer off.
    testsupport::moveCursorTo(&elsewhere, QPoint(10, 10));
    testsupport::tick(h.list->Timer1());
    EXPECT_FALSE(h.list->VScroll()->MouseWheel());
    EXPECT_FALSE(h.list->Timer1()->isActive());
    testsupport::wheel(h.list, -120);
    EXPECT_EQ(h.list->Row(), 2);
}

TEST(NewListBox, PropertyBag)
{
    NewListBox fresh;
    QVariantMap bag;
    fresh.WriteProperties(bag);
    EXPECT_TRUE(bag.isEmpty());

    // Loading derives the colours as with ModifyColor off, whatever the bag says.
    bag = {{"BackColor", 0x00808080u}, {"ModifyColor", true}, {"Show3D", false}, {"MouseWheel", true}, {"Row", 3}};
    NewListBox loaded;
    loaded.ReadProperties(bag);
    EXPECT_EQ(loaded.ListColor(), 0x00808080u);
    EXPECT_EQ(loaded.HighlightColor(), platform::ui::FromQColor(platform::ui::ToQColor(0x8000000Du)));
    EXPECT_TRUE(loaded.ModifyColor());
    EXPECT_FALSE(loaded.Show3D());
    EXPECT_TRUE(loaded.VScroll()->MouseWheel());
    EXPECT_EQ(loaded.Row(), 3);
    loaded.setBackColor(0x00808080);
    EXPECT_EQ(loaded.ListColor(), 0x00BCBCBCu) << "derived again with the loaded ModifyColor";

    QVariantMap saved;
    loaded.WriteProperties(saved);
    EXPECT_EQ(saved.value("BackColor").toUInt(), 0x00BCBCBCu) << "saved from the list colour";
    EXPECT_EQ(saved.value("Show3D").toBool(), false);
    EXPECT_EQ(saved.value("Row").toInt(), 3);
    EXPECT_FALSE(saved.contains("ModifyColor"));
    loaded.setMouseWheel(false);
}

TEST(NewListBox, Pictures)
{
    Host h(12);
    h.list->setBackColor(0x00A07850);
    h.list->setRow(3);
    h.list->setCellData(2, QStringLiteral("A title far too long for this little list box"));
    testsupport::expectMatchesReference(
        h.list, QStringLiteral("tests/controls/lists"), QStringLiteral("listbox-scrolling"));

    Host flat(0);
    flat.list->setShow3D(false);
    controls::MoveTwips(flat.list, 0, 0, 2400, 1000);
    for (const char* item : {"Blues", "Classical", "Country"})
        flat.list->AddItem(QString::fromLatin1(item));
    flat.list->setBackColor(0x0080A0C0);
    flat.list->setRow(2);
    testsupport::expectMatchesReference(
        flat.list, QStringLiteral("tests/controls/lists"), QStringLiteral("listbox-flat"));
}

} // namespace
