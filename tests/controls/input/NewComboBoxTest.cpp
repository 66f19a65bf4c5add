// The combo box and its drop-down list on the offscreen platform: the choice, its Change rule,
// the keys, and the list's whole round trip (where it appears, how a choice comes back, every
// way it closes).

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "DropDownTestSupport.h"
#include "InputTestSupport.h"
#include "controls/input/ComboList.h"
#include "controls/input/NewComboBox.h"
#include "controls/lists/NewListBox.h"
#include "services/OrvalenModule.h"
#include "widgets/PushButton.h"
#include "widgets/TwipsGeometry.h"

namespace {

using dropdowntest::whileOpen;

// Fills the box with the letters A to Z unless a test passes its own items, so an index is simply
// the letter's place: A is 0, Q is 16, Z is 25.
struct ComboHost : dropdowntest::Host<NewComboBox> {
    explicit ComboHost(const QStringList& items = alphabet())
    {
        for (const QString& item : items)
            box->AddItem(item);
    }
    static QStringList alphabet()
    {
        QStringList letters;
        for (char c = 'A'; c <= 'Z'; ++c)
            letters << QString(QLatin1Char(c));
        return letters;
    }
    // Sends the release alone, so that a test can look at the box between press and release. The
    // text is empty by default, which leaves the key code as the only source of the letter.
    void keyUp(Qt::Key key, const QString& text = QString())
    {
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
        QApplication::sendEvent(box, &release);
    }
};

// Lets whileOpen look up the open combo list through the base class; null means that none is
// loaded.
DropDownWindow* loadedComboList()
{
    return ComboList::Loaded();
}

TEST(NewComboBox, ListIndexIsClampedAndChangeFollowsTheShownText)
{
    ComboHost host;
    QSignalSpy change(host.box, &NewComboBox::Change);
    struct Step {
        const char* name;
        int set;
        int index;
        const char* text;
        int changes;
    };
    // The steps share one box and build on each other. Change is raised when a new, non-empty text
    // is shown: clearing to none is silent, but choosing Z again after none counts, because the
    // box was empty in between.
    const Step steps[] = {
        {"above the last item", 99, 25, "Z", 1},
        {"the same item again", 25, 25, "Z", 0},
        {"none", -1, -1, "", 0},
        {"the item shown before none", 25, 25, "Z", 1},
        {"below none", -7, -1, "", 0},
        {"another item", 3, 3, "D", 1},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        change.clear();
        // -2 is never a valid index, so a handler that did not run cannot be mistaken for one that
        // saw none, which is -1.
        int indexSeen = -2;
        const auto seen = QObject::connect(host.box, &NewComboBox::Change, [&] { indexSeen = host.box->ListIndex(); });
        host.box->setListIndex(step.set);
        // The handler writes to a variable of this loop pass, so it has to be disconnected before
        // the pass ends.
        QObject::disconnect(seen);
        EXPECT_EQ(host.box->ListIndex(), step.index);
        EXPECT_EQ(host.box->Text(), QString::fromLatin1(step.text));
        EXPECT_EQ(change.count(), step.changes);
        // Without a Change the handler never ran and indexSeen is still -2, so there is nothing to
        // compare.
        if (step.changes > 0) {
            EXPECT_EQ(indexSeen, step.index) << "the host's handler sees the new index";
        }
    }
}

// With no items the highest index is -1, so 0 and 5 are both clamped to none, and a text finds
// nothing to choose.
TEST(NewComboBox, WithoutItemsTheIndexIsAlwaysNone)
{
    ComboHost host(QStringList {});
    for (int v : {0, 5, -1}) {
        host.box->setListIndex(v);
        EXPECT_EQ(host.box->ListIndex(), -1);
        EXPECT_EQ(host.box->Text(), QString());
    }
    host.box->setText(QStringLiteral("A"));
    EXPECT_EQ(host.box->ListIndex(), -1);
}

// A text only picks the item that begins with the same character, case included. The index carries
// over from case to case: Quebec moves it to 16, the next three find no match and leave it there,
// and Bravo moves it to 1.
TEST(NewComboBox, TextChoosesByTheFirstCharacterExactly)
{
    ComboHost host;
    host.box->setListIndex(2);
    QSignalSpy change(host.box, &NewComboBox::Change);
    struct Case {
        const char* name;
        const char* text;
        int index;
    };
    const Case cases[] = {
        {"first character Q", "Quebec", 16},
        {"lower case matches nothing", "quebec", 16},
        {"unknown first character", "1 key", 16},
        {"empty", "", 16},
        {"another letter", "Bravo", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.box->setText(QString::fromLatin1(c.text));
        EXPECT_EQ(host.box->ListIndex(), c.index);
    }
    // Only Quebec and Bravo changed the choice. The box then shows the item B, not the word that
    // was passed in.
    EXPECT_EQ(change.count(), 2);
    EXPECT_EQ(host.box->Text(), QStringLiteral("B"));
}

TEST(NewComboBox, KeysMoveTheChoiceOnRelease)
{
    // Only Avocado and Apricot, at 2 and 4, begin with a capital A. The search from 4 therefore
    // wraps past apple at 0 and stops at 2.
    ComboHost host({QStringLiteral("apple"), QStringLiteral("Banana"), QStringLiteral("Avocado"),
        QStringLiteral("Cherry"), QStringLiteral("Apricot")});
    struct Step {
        const char* name;
        Qt::Key key;
        int from;
        int to;
    };
    // With nothing chosen the index is -1, so Down goes to the first item while Up has nowhere to
    // go.
    const Step steps[] = {
        {"A finds the next exact A", Qt::Key_A, 0, 2},
        {"A again goes on", Qt::Key_A, 2, 4},
        {"A at the end wraps round", Qt::Key_A, 4, 2},
        {"a letter no item starts with", Qt::Key_Z, 3, 3},
        {"Down at the end", Qt::Key_Down, 4, 4},
        {"Right steps on", Qt::Key_Right, 1, 2},
        {"Up at the start", Qt::Key_Up, 0, 0},
        {"Up with nothing chosen", Qt::Key_Up, -1, -1},
        {"Down with nothing chosen", Qt::Key_Down, -1, 0},
        {"Left steps back", Qt::Key_Left, 3, 2},
        {"Page Down does nothing", Qt::Key_PageDown, 3, 3},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        host.box->setListIndex(step.from);
        // The press goes out alone first: a box that moved on the press as well would take two
        // steps for each stroke.
        QKeyEvent press(QEvent::KeyPress, step.key, Qt::NoModifier);
        QApplication::sendEvent(host.box, &press);
        EXPECT_EQ(host.box->ListIndex(), step.from) << "nothing moves on the press";
        host.keyUp(step.key);
        EXPECT_EQ(host.box->ListIndex(), step.to);
    }
    // Page Down was among the steps, and here it must not open the list, unlike in the genre
    // picker.
    EXPECT_FALSE(OrvalenModule::ComboListShown);
}

// The search begins behind Z, so it has to start over at A to reach Q.
TEST(NewComboBox, AtZTheQKeyWrapsRoundToQ)
{
    ComboHost host;
    host.box->setListIndex(25);
    host.keyUp(Qt::Key_Q);
    EXPECT_EQ(host.box->Text(), QStringLiteral("Q"));
}

TEST(NewComboBox, LayoutAndFocusLook)
{
    ComboHost host;
    // A height of 600 twips is asked for and 285 comes back. Of the 2000 twips of width, 2000 -
    // 225 - 75 = 1700 go to the text part; the arrow starts 15 further on at 1715 and ends at
    // 1940.
    controls::MoveTwips(host.box, 300, 300, 2000, 600);
    EXPECT_EQ(controls::HeightTwips(host.box), 285) << "the height is forced";
    EXPECT_EQ(host.box->BoxWidth(), 2000 - 225 - 75);
    EXPECT_EQ(controls::LeftTwips(host.box->ArrowButton()), 2000 - 225 - 75 + 15);
    EXPECT_EQ(controls::WidthTwips(host.box->ArrowButton()), 225);
    host.box->setListIndex(1);
    EXPECT_GT(host.box->CaptionWidth(), 30);

    // Gaining the look is polled for, whereas losing it is checked below without any wait.
    ASSERT_TRUE(inputtest::waitFor([&] { return host.box->FocusShown(); }));
    EXPECT_EQ(host.box->BoxColor(), host.box->FocusColor());
    EXPECT_EQ(host.box->LabelForeColor(), 0xFFFFFFu);
    // A child added to a window that is already shown stays hidden until show is called, and a
    // hidden widget cannot take the focus.
    auto* other = new QWidget(host.window.get());
    other->setFocusPolicy(Qt::StrongFocus);
    other->show();
    other->setFocus(Qt::TabFocusReason);
    EXPECT_FALSE(host.box->FocusShown()) << "losing the focus hides the look at once";
    EXPECT_EQ(host.box->BoxColor(), NewComboBox::kDefaultBackColor);
    EXPECT_EQ(host.box->LabelForeColor(), 0u);
}

TEST(NewComboBox, PropertyBag)
{
    ComboHost host;
    QVariantMap bag;
    host.box->WriteProperties(bag);
    EXPECT_TRUE(bag.isEmpty()) << "defaults are not stored";
    QSignalSpy change(host.box, &NewComboBox::Change);
    // The keys differ in case from the names written back, so reading must ignore case. The stored
    // text is shown without a search: setText with the same word would have picked the item S at
    // 18, but the index stays 0.
    host.box->ReadProperties(
        {{QStringLiteral("backcolor"), 0x00C0FFEEu}, {QStringLiteral("TEXT"), QStringLiteral("Stored")}});
    EXPECT_EQ(host.box->BackColor(), 0x00C0FFEEu);
    EXPECT_EQ(host.box->Text(), QStringLiteral("Stored")) << "shown as it is";
    EXPECT_EQ(host.box->ListIndex(), 0) << "no item chosen by it";
    host.box->WriteProperties(bag);
    EXPECT_EQ(bag.value(QStringLiteral("Text")).toString(), QStringLiteral("Stored"));
    EXPECT_EQ(bag.value(QStringLiteral("BackColor")).toUInt(), 0x00C0FFEEu);
}

// ---- the drop-down

TEST(ComboList, OpensUnderTheBoxWithTheItemsAndTheChoice)
{
    // An ampersand and HTML tags are texts that Qt widgets may take as a shortcut mark or as rich
    // text, so they show whether the list passes them on untouched.
    ComboHost host({QStringLiteral("One"), QStringLiteral("&Two"), QStringLiteral("<b>Three</b>")});
    host.box->setListIndex(1);
    host.box->setBackColor(0x00E0F0FFu);
    const bool ran = whileOpen(
        host.box,
        [&](DropDownWindow* window) {
            auto* list = static_cast<ComboList*>(window);
            EXPECT_TRUE(OrvalenModule::ComboListShown);
            EXPECT_TRUE(list->ItsActivated());
            EXPECT_EQ(list->objectName(), QStringLiteral("ComboList"));
            EXPECT_TRUE(list->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
            // The window type is a group of bits, not a single flag, so it is masked out and
            // compared as a whole; testFlag would not tell the types apart reliably.
            EXPECT_EQ(list->windowFlags() & Qt::WindowType_Mask, Qt::Tool) << "no taskbar entry";
            const QPoint boxOnScreen = host.box->mapToGlobal(QPoint(0, 0));
            // The list starts flush with the left edge of the box, where the genre list sits one
            // pixel further left.
            EXPECT_EQ(list->geometry().topLeft(), boxOnScreen + QPoint(0, host.box->height()));
            EXPECT_EQ(list->width(), host.box->width());
            EXPECT_EQ(controls::HeightTwips(list), ComboList::kDesignHeight);
            NewListBox* items = list->ComboItems();
            EXPECT_EQ(items->objectName(), QStringLiteral("ComboItems"));
            ASSERT_EQ(items->ListCount(), 3);
            EXPECT_EQ(items->CellData(2), QStringLiteral("&Two")) << "item texts stay literal";
            EXPECT_EQ(items->CellData(3), QStringLiteral("<b>Three</b>"));
            EXPECT_EQ(items->VisibleRows(), 6);
            EXPECT_EQ(items->BackColor(), 0x00E0F0FFu);
            // The selected row and the running timer are polled for instead of being expected the
            // moment the list is found.
            EXPECT_TRUE(inputtest::waitFor([&] { return items->ListIndex() == 1 && list->Timer1()->isActive(); }));
            QTest::keyClick(items, Qt::Key_Escape);
        },
        loadedComboList);
    EXPECT_TRUE(ran);
    EXPECT_FALSE(OrvalenModule::ComboListShown);
    EXPECT_EQ(ComboList::Loaded(), nullptr);
    EXPECT_EQ(host.box->ListIndex(), 1);
}

TEST(ComboList, ChoosingAndClosing)
{
    // Each case acts on the open list and names the index and the number of Change signals
    // expected once it has closed. All start from index 4, so 4 with no signal means that the
    // choice was kept.
    struct Case {
        const char* name;
        std::function<void(ComboHost&, ComboList*)> act;
        int expected;
        int changes;
    };
    const Case cases[] = {
        {"Escape keeps the choice", [](ComboHost&, ComboList* l) { QTest::keyClick(l->ComboItems(), Qt::Key_Escape); },
            4, 0},
        {"Down and Enter take the next row",
            [](ComboHost&, ComboList* l) {
                // Down only moves the row inside the list; Enter takes it, so the box goes from 4
                // to 5 with a single Change.
                QTest::keyClick(l->ComboItems(), Qt::Key_Down);
                QTest::keyClick(l->ComboItems(), Qt::Key_Return);
            },
            5, 1},
        {"a letter and the keypad's Enter",
            [](ComboHost&, ComboList* l) {
                QTest::keyClick(l->ComboItems(), Qt::Key_B);
                QTest::keyClick(l->ComboItems(), Qt::Key_Enter, Qt::KeypadModifier);
            },
            1, 1},
        {"a click on the third row",
            [](ComboHost&, ComboList* l) {
                NewListBox* items = l->ComboItems();
                // Rows are 13 pixels high below a one-pixel border. y = 1 + 26 + 6 = 33 falls in
                // the third row, which covers 27 to 39 and has index 2.
                QTest::mouseClick(items, Qt::LeftButton, {}, QPoint(20, 1 + 2 * 13 + 6));
            },
            2, 1},
        {"a second click on the arrow closes it",
            [](ComboHost& h, ComboList*) { QTest::mouseClick(h.box->ArrowButton(), Qt::LeftButton); }, 4, 0},
        {"another window becoming active closes it",
            [](ComboHost& h, ComboList* l) {
                // An unloaded list deletes itself later, maybe within the wait: it is watched
                // through a guard, and a list already gone has unloaded.
                const QPointer<ComboList> list(l);
                h.window->activateWindow();
                QElapsedTimer t;
                t.start();
                EXPECT_TRUE(inputtest::waitFor([&] { return !list || list->IsUnloaded(); }));
                // waitFor alone would accept two seconds, so the tighter limit is checked
                // separately; it is stretched by the same slowdown factor.
                EXPECT_LE(t.elapsed(), 400 * inputtest::slowdown()) << "within a poll or so";
            },
            4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ComboHost host;
        host.box->setListIndex(4);
        // Created after the starting index is set, so that this first change is not counted.
        QSignalSpy change(host.box, &NewComboBox::Change);
        const bool ran = whileOpen(
            host.box, [&](DropDownWindow* l) { c.act(host, static_cast<ComboList*>(l)); }, loadedComboList);
        EXPECT_TRUE(ran);
        EXPECT_FALSE(OrvalenModule::ComboListShown);
        EXPECT_EQ(host.box->ListIndex(), c.expected);
        EXPECT_EQ(change.count(), c.changes);
    }
}

} // namespace

namespace {

// Return in an empty list has no row to hand over: the list closes, the index stays -1 and no
// Change is raised.
TEST(ComboList, AComboWithoutItemsOpensAnEmptyListAndChoosesNothing)
{
    ComboHost host(QStringList {});
    QSignalSpy change(host.box, &NewComboBox::Change);
    const bool ran = whileOpen(
        host.box,
        [](DropDownWindow* l) {
            EXPECT_EQ(l->List()->ListCount(), 0);
            QTest::keyClick(l->List(), Qt::Key_Return);
        },
        loadedComboList);
    EXPECT_TRUE(ran);
    EXPECT_EQ(host.box->ListIndex(), -1);
    EXPECT_EQ(change.count(), 0);
}

// The wait ends when the control goes with its list open: the list is unloaded, nothing of
// the destroyed control is touched afterwards.
TEST(ComboList, DestroyingTheControlWhileItsListIsOpen)
{
    ComboHost host;
    // Both guards turn null when their object is deleted. They are what the checks after the wait
    // use, because host.box keeps its old address.
    QPointer<NewComboBox> box(host.box);
    QPointer<DropDownWindow> list;
    const bool ran = whileOpen(
        host.box,
        [&](DropDownWindow* l) {
            list = l;
            delete box.data();
        },
        loadedComboList);
    EXPECT_TRUE(ran);
    EXPECT_TRUE(box.isNull());
    EXPECT_FALSE(OrvalenModule::ComboListShown);
    // An unloaded list is deleted later, so at this point it may be gone already or still exist in
    // its unloaded state.
    EXPECT_TRUE(list.isNull() || list->IsUnloaded());
    EXPECT_EQ(ComboList::Loaded(), nullptr);
}

TEST(ComboList, ClosingTheHostWindowWhileTheListIsOpen)
{
    auto host = std::make_unique<ComboHost>();
    // Resetting the window deletes the box with it, since the window owns its children. The host
    // itself lives on with a stale box pointer, so only the shared flag is checked afterwards.
    const bool ran = whileOpen(
        host->box, [&](DropDownWindow*) { host->window.reset(); }, loadedComboList);
    EXPECT_TRUE(ran);
    EXPECT_FALSE(OrvalenModule::ComboListShown);
}

TEST(ComboList, PopupCentresOnMinusOne)
{
    ComboList* list = ComboList::Load();
    // Popup returns with the list still open, so its place can be read right after; no box is
    // involved. -1 for both coordinates asks for the centre of the screen.
    list->Popup(-1, -1, 1500);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // Centred by the window's width before the request's width is given, as designed.
    EXPECT_NEAR(controls::LeftTwips(list), (screen.width() * 15.0 - DropDownWindow::kDesignWidth) / 2, 15);
    // Screen pixels become twips at 15 each, and the tolerance of 15 allows one pixel of rounding.
    EXPECT_NEAR(controls::TopTwips(list), (screen.height() * 15.0 - ComboList::kDesignHeight) / 2, 15);
    EXPECT_EQ(controls::WidthTwips(list), 1500);
    EXPECT_TRUE(OrvalenModule::ComboListShown);
    ComboList::Unload();
    EXPECT_FALSE(OrvalenModule::ComboListShown);
}

} // namespace

namespace {

// The program quitting with a list open (the exit ends every event loop): the wait ends and
// the list closes, keeping the choice. Runs in a child process of its own, since after the exit
// no event loop of the process runs again.
TEST(ComboList, ExitChild)
{
    // An unset variable reads as 0, so in an ordinary run this test is skipped and the exit cannot
    // disturb the tests after it.
    if (qEnvironmentVariableIntValue("ORVALEN_DROPDOWN_EXIT_CHILD") != 1)
        GTEST_SKIP() << "runs as the child of ProgramExitClosesTheList";
    ComboHost host;
    host.box->setListIndex(3);
    // The exit is requested from within the wait for the list, so the wait has to end without any
    // key or click.
    const bool ran = whileOpen(
        host.box, [](DropDownWindow*) { QCoreApplication::exit(0); }, loadedComboList);
    EXPECT_TRUE(ran);
    EXPECT_FALSE(OrvalenModule::ComboListShown);
    EXPECT_EQ(ComboList::Loaded(), nullptr);
    EXPECT_EQ(host.box->ListIndex(), 3);
}

TEST(ComboList, ProgramExitClosesTheList)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ORVALEN_DROPDOWN_EXIT_CHILD"), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // Starts this same program again, with the filter limiting it to the one test and the variable
    // letting that test run.
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=ComboList.ExitChild")});
    ASSERT_TRUE(child.waitForFinished(60000 * inputtest::slowdown()));
    const QByteArray out = child.readAll();
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    // The exit code is not enough: a skipped test also ends with 0. Only the line counting one
    // passed test shows that the child did its work.
    EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
}

} // namespace
