// The genre picker and its drop-down list on the offscreen platform.

#include <QApplication>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "DropDownTestSupport.h"
#include "InputTestSupport.h"
#include "controls/input/MusicStyleList.h"
#include "controls/input/MusicStyles.h"
#include "controls/lists/NewListBox.h"
#include "services/CommonTables.h"
#include "services/OrvalenModule.h"
#include "uiservices/ColorThemes.h"
#include "uiservices/CommonGeometry.h"
#include "widgets/PushButton.h"
#include "widgets/TwipsGeometry.h"

namespace {

using dropdowntest::whileOpen;

// Sends a key straight to the box as a press followed by a release, so the key steps do not depend
// on the box having the focus.
struct GenreHost : dropdowntest::Host<MusicStyleList> {
    // sendEvent returns only after the handlers have run. A key that opens the list therefore
    // holds this call until the list has closed, which the Page Down test has to plan for.
    void keyUp(Qt::Key key)
    {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(box, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
        QApplication::sendEvent(box, &release);
    }
};

// Tells whileOpen how to find this kind of list, as a base class pointer; the result is null while
// no genre list is loaded.
DropDownWindow* loadedStyles()
{
    return MusicStyles::Loaded();
}

// The names are loaded before each test because the expected texts and the last index all rest on
// a filled genre table.
struct MusicStyleListTest : ::testing::Test {
    void SetUp() override { CommonRoutines::LoadGenreNames(); }
};

TEST_F(MusicStyleListTest, ListIndexShowsTheGenreClampedToTheLastEntry)
{
    struct Case {
        const char* name;
        bool showExtra;
        int set;
        int index;
        const char* text;
    };
    // The table holds 126 genres, so the last index is 125 without the extra entry. With it every
    // genre moves down by one: Blues goes from 0 to 1 and Dance Hall from 125 to 126. Anything
    // below zero becomes -1 with an empty text.
    const Case cases[] = {
        {"first genre", false, 0, 0, "Blues"},
        {"last genre", false, 125, 125, "Dance Hall"},
        {"beyond the table", false, 200, 125, "Dance Hall"},
        {"below none", false, -5, -1, ""},
        {"(Any) first", true, 0, 0, "(Any)"},
        {"then the first genre", true, 1, 1, "Blues"},
        {"last with (Any)", true, 126, 126, "Dance Hall"},
        {"beyond with (Any)", true, 200, 126, "Dance Hall"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new host for each case keeps the extra entry and the index of one case out of the
        // next.
        GenreHost host;
        host.box->setShowExtra(c.showExtra);
        host.box->setListIndex(c.set);
        EXPECT_EQ(host.box->ListIndex(), c.index);
        EXPECT_EQ(host.box->Text(), QString::fromLatin1(c.text));
    }
}

// Setting a text replaces only what is shown: the index stays at 3 although Rock is not looked up,
// and Change comes only when the text differs from the one shown.
TEST_F(MusicStyleListTest, TextOnlyShowsAText)
{
    GenreHost host;
    host.box->setListIndex(3);
    QSignalSpy change(host.box, &MusicStyleList::Change);
    host.box->setText(QStringLiteral("Rock"));
    EXPECT_EQ(host.box->Text(), QStringLiteral("Rock"));
    EXPECT_EQ(change.count(), 1);
    EXPECT_EQ(host.box->ListIndex(), 3);
    host.box->setText(QStringLiteral("Rock"));
    EXPECT_EQ(change.count(), 1) << "the same text again";
}

TEST_F(MusicStyleListTest, KeysMoveTheChoice)
{
    struct Step {
        const char* name;
        bool showExtra;
        Qt::Key key;
        int from;
        int to;
    };
    // The letter search starts behind the current entry and wraps round. Blues is genre 0 and Bass
    // genre 41, so with (Any) in front they are entries 1 and 42; D from 125 passes the end and
    // stops at 3. Without a match the index stays, and the arrow keys stop at both ends.
    const Step steps[] = {
        {"B from (Any) finds Blues", true, Qt::Key_B, 0, 1},
        {"B again the next genre with b", true, Qt::Key_B, 1, 1 + 41},
        {"B without (Any) from none", false, Qt::Key_B, -1, 0},
        {"D from the last genre wraps round", false, Qt::Key_D, 125, 3},
        {"a letter no genre starts with", false, Qt::Key_Q, 17, 17},
        {"Down on the last entry", true, Qt::Key_Down, 126, 126},
        {"Down below it", false, Qt::Key_Down, 124, 125},
        {"Up at the first", false, Qt::Key_Up, 0, 0},
        {"Left steps back", false, Qt::Key_Left, 5, 4},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        GenreHost host;
        host.box->setShowExtra(step.showExtra);
        host.box->setListIndex(step.from);
        host.keyUp(step.key);
        EXPECT_EQ(host.box->ListIndex(), step.to);
    }
    // The step from Blues to Bass counts on Bass being genre 41, so a changed table shows up here
    // as the cause.
    EXPECT_EQ(CommonRoutines::GenreNames.value(41), QStringLiteral("Bass")) << "the table the steps assume";
}

TEST_F(MusicStyleListTest, ColoursAndLayout)
{
    GenreHost host;
    // Each colour channel is shown 0x3C lighter, and the focus colour is 0x3C darker than the
    // colour set: 0x80 gives 0xBC and 0x44. BackColor is worked back from the shown colour, 0xBC -
    // 0x3C = 0x80.
    host.box->setBackColor(0x00808080u);
    EXPECT_EQ(host.box->ShownColor(), 0x00BCBCBCu);
    EXPECT_EQ(host.box->FocusColor(), 0x00444444u);
    EXPECT_EQ(host.box->BackColor(), 0x00808080u) << "the shown colour darkened again";
    EXPECT_EQ(host.box->BoxColor(), 0x00BCBCBCu);
    EXPECT_EQ(host.box->ArrowButton()->BackColor(), 0x00BCBCBCu);
    // 0xF0 + 0x3C would pass 0xFF and is held there, so reading back gives 0xFF - 0x3C = 0xC3
    // instead of 0xF0.
    host.box->setBackColor(0x00F0F0F0u);
    EXPECT_EQ(host.box->BackColor(), 0x00C3C3C3u) << "a shade clamped at white does not come back";

    // The arrow takes the last 285 twips of the 1695, so the text part is 1410 wide and the arrow
    // begins where it ends.
    EXPECT_EQ(host.box->BoxWidth(), 1695 - 285);
    EXPECT_EQ(controls::LeftTwips(host.box->ArrowButton()), 1695 - 285);
    EXPECT_EQ(controls::WidthTwips(host.box->ArrowButton()), 285);
    EXPECT_EQ(controls::HeightTwips(host.box), 285);

    host.box->setListIndex(2);
    // The focus look may come a little later, so it is polled for; the assertion ends the test if
    // it never comes, as the colours below mean nothing without it.
    ASSERT_TRUE(inputtest::waitFor([&] { return host.box->FocusShown(); }));
    EXPECT_EQ(host.box->LabelBackColor(), host.box->FocusColor());
    EXPECT_EQ(host.box->LabelForeColor(), 0x00FFFFFFu);
    EXPECT_EQ(host.box->BoxColor(), host.box->ShownColor()) << "only the label shows the focus";
}

TEST_F(MusicStyleListTest, PropertyBagAlwaysHoldsTheColour)
{
    GenreHost host;
    QVariantMap bag;
    host.box->WriteProperties(bag);
    // Even an untouched box writes its colour, and nothing else.
    EXPECT_EQ(bag.keys(), QStringList {QStringLiteral("BackColor")});
    // The key showextra is spelled in lower case on purpose: names in the bag are matched without
    // regard to case.
    host.box->ReadProperties({{QStringLiteral("showextra"), true}, {QStringLiteral("Text"), QStringLiteral("Jazz")},
        {QStringLiteral("BackColor"), 0x00A0A0A0u}});
    EXPECT_TRUE(host.box->ShowExtra());
    EXPECT_EQ(host.box->Text(), QStringLiteral("Jazz"));
    EXPECT_EQ(host.box->BackColor(), 0x00A0A0A0u);
}

// ---- the drop-down

TEST_F(MusicStyleListTest, TheListIsLoadedAfreshInTheThemeColour)
{
    // The theme is picked before the list opens, because the list's colour is compared with entry
    // 2 of the theme table.
    OrvalenModule::ColorTheme = 2;
    GenreHost host;
    host.box->setListIndex(10);
    bool ran = whileOpen(
        host.box,
        [&](DropDownWindow* window) {
            auto* list = static_cast<MusicStyles*>(window);
            NewListBox* styles = list->Styles();
            EXPECT_EQ(list->objectName(), QStringLiteral("MusicStyles"));
            EXPECT_EQ(styles->objectName(), QStringLiteral("Styles"));
            EXPECT_EQ(styles->ListCount(), 126);
            // Cells count from 1 while ListIndex counts from 0, so Blues is cell 1 but index 0.
            EXPECT_EQ(styles->CellData(1), QStringLiteral("Blues"));
            EXPECT_EQ(styles->ListIndex(), 10);
            EXPECT_EQ(styles->BackColor(), OrvalenModule::ThemeBaseColors[2]);
            EXPECT_EQ(styles->VisibleRows(), 8);
            EXPECT_EQ(controls::HeightTwips(list), MusicStyles::kDesignHeight);
            const QPoint boxOnScreen = host.box->mapToGlobal(QPoint(0, 0));
            EXPECT_EQ(list->geometry().topLeft(), boxOnScreen + QPoint(-1, host.box->height()))
                << "15 twips left of the box";
            EXPECT_EQ(list->width(), host.box->width());
            EXPECT_TRUE(list->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
            QTest::keyClick(styles, Qt::Key_Escape);
        },
        loadedStyles);
    EXPECT_TRUE(ran);
    EXPECT_TRUE(host.window->tag) << "set before the list opened, kept after Escape";
    EXPECT_EQ(host.box->ListIndex(), 10);

    // With (Any) the next request lists 127 entries; choosing the last one gives Dance Hall.
    host.box->setShowExtra(true);
    // The spy starts after setShowExtra, so the single Change counted below belongs to the choice
    // from the list.
    QSignalSpy change(host.box, &MusicStyleList::Change);
    ran = whileOpen(
        host.box,
        [&](DropDownWindow* window) {
            NewListBox* styles = window->List();
            EXPECT_EQ(styles->ListCount(), 127);
            EXPECT_EQ(styles->CellData(1), QStringLiteral("(Any)"));
            // Index 126 is the last of 127 rows; Return hands it to the box unchanged, since the
            // box counts (Any) as well.
            styles->setListIndex(126);
            QTest::keyClick(styles, Qt::Key_Return);
        },
        loadedStyles);
    EXPECT_TRUE(ran);
    EXPECT_EQ(host.box->ListIndex(), 126);
    EXPECT_EQ(host.box->Text(), QStringLiteral("Dance Hall"));
    EXPECT_EQ(change.count(), 1);
    EXPECT_FALSE(OrvalenModule::MusicStylesShown);
}

TEST_F(MusicStyleListTest, PageDownOpensAndTheArrowClosesAgain)
{
    GenreHost host;
    host.box->setListIndex(7);
    // Cleared first, so that a true tag at the end can only come from this opening.
    host.window->tag = false;
    bool ran = false;
    // Queued before the key is sent, because keyUp does not return while the list is open; the
    // timer fires in the event loop that runs during that wait.
    QTimer::singleShot(0, [&] {
        // If no list appears the arrow must not be clicked, as that click would open one; ran
        // stays false and the test fails below.
        if (!inputtest::waitFor([] { return MusicStyles::Loaded() != nullptr; }))
            return;
        ran = true;
        EXPECT_TRUE(OrvalenModule::MusicStylesShown);
        QTest::mouseClick(host.box->ArrowButton(), Qt::LeftButton);
    });
    host.keyUp(Qt::Key_PageDown);
    EXPECT_TRUE(ran);
    EXPECT_FALSE(OrvalenModule::MusicStylesShown);
    EXPECT_EQ(host.box->ListIndex(), 7);
    EXPECT_TRUE(host.window->tag);
}

TEST_F(MusicStyleListTest, AHostWithoutUpdatingTagIsToldNothing)
{
    // The window is a plain QWidget here, which has no tag to set. Opening and closing must still
    // work, with the index left at its initial 0.
    dropdowntest::Host<MusicStyleList, QWidget> host;
    const bool ran = whileOpen(
        host.box, [](DropDownWindow* l) { QTest::keyClick(l->List(), Qt::Key_Escape); }, loadedStyles);
    EXPECT_TRUE(ran);
    EXPECT_EQ(host.box->ListIndex(), 0);
}

TEST_F(MusicStyleListTest, AClickOnARowAndDestroyingWhileOpen)
{
    {
        GenreHost host;
        host.box->setListIndex(0);
        // The click lands at y = 2 + 1 + 42 + 6 = 51. Row 3, counted from 0, covers 45 to 58, so
        // the fourth genre is chosen.
        const bool ran = whileOpen(
            host.box,
            [](DropDownWindow* l) {
                // Sunken rows: 210 twips apart from 15, inside a two-pixel border.
                QTest::mouseClick(l->List(), Qt::LeftButton, {}, QPoint(20, 2 + 1 + 3 * 14 + 6));
            },
            loadedStyles);
        EXPECT_TRUE(ran);
        EXPECT_EQ(host.box->Text(), CommonRoutines::GenreNames.value(3));
    }
    // Held by pointer so that the callback can destroy window and box together while the list is
    // still open. Nothing after the wait may go through host, which is null by then.
    auto host = std::make_unique<GenreHost>();
    const bool ran = whileOpen(
        host->box, [&](DropDownWindow*) { host.reset(); }, loadedStyles);
    EXPECT_TRUE(ran);
    EXPECT_FALSE(OrvalenModule::MusicStylesShown);
    EXPECT_EQ(MusicStyles::Loaded(), nullptr);
}

} // namespace
