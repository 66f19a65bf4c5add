/*
 * Checks clsMenu's colouring, pictures, height limit and sub-menu lookup on real menus that are
 * rendered off screen rather than opened. Each test gets a fresh fixture menu, calls clsMenu, and
 * reads the effect back from the Qt objects: pixels of a grabbed image, an action's icon or a
 * maximum height. The modifying calls report success as non-zero and failure as 0, so tests assert
 * that result before looking at the effect. Pictures addressed by command id also need a main menu
 * kept through setMainMenuHwnd first.
 */
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

#include <gtest/gtest.h>

#include "controls/chrome/clsMenu.h"

namespace {

using platform::ui::Rgb;

// A menu of five items: an action, the first sub-menu, a separator, the second sub-menu (whose
// own sub-menu is a third level), and an action with command id 42 in the second sub-menu.
struct MenuFixture : ::testing::Test {
    QMenu menu;
    // The sub-menus belong to the menu they were added to, so these pointers stay valid as long as
    // the menu member and are not deleted here.
    QMenu* first = nullptr;
    QMenu* second = nullptr;
    QMenu* third = nullptr;
    clsMenu colours;

    void SetUp() override
    {
        // The order of insertion fixes the one-based positions the tests use: 1 Open, 2 Audio
        // Playlist, 3 separator, 4 Options, 5 Exit.
        menu.addAction(QStringLiteral("Open"));
        first = menu.addMenu(QStringLiteral("Audio Playlist"));
        first->addAction(QStringLiteral("Start"));
        menu.addSeparator();
        second = menu.addMenu(QStringLiteral("Options"));
        second->addAction(QStringLiteral("Hotkeys"))->setData(42);
        second->addAction(QStringLiteral("Colours"))->setCheckable(true);
        third = second->addMenu(QStringLiteral("More"));
        third->addAction(QStringLiteral("Deep"));
        menu.addAction(QStringLiteral("Exit"));
    }

    // The colour a menu shows away from its text: the panel's second pixel column, middle row.
    static QColor background(QMenu* m)
    {
        // A menu that was never shown has not yet taken its size from its entries; without this
        // the grabbed middle row could miss the real panel.
        m->adjustSize();
        const QImage img = m->grab().toImage();
        return img.pixelColor(2, img.height() / 2);
    }
};

TEST_F(MenuFixture, SubMenuIsOneBasedAndNullWhereThereIsNone)
{
    EXPECT_EQ(colours.SubMenu(&menu, 2), first);
    EXPECT_EQ(colours.SubMenu(&menu, 4), second);
    struct Case {
        const char* name;
        QWidget* parent;
        int position;
    };
    QLabel notAMenu;
    // With five items, 6 is the first position past the end, and the separator at 3 counts as a
    // position although it holds no menu.
    const Case none[] = {{"position 0", &menu, 0}, {"an action", &menu, 1}, {"a separator", &menu, 3},
        {"past the end", &menu, 6}, {"negative", &menu, -1}, {"null menu", nullptr, 1}, {"not a menu", &notAMenu, 1}};
    for (const Case& c : none) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(colours.SubMenu(c.parent, c.position), nullptr);
    }
}

TEST_F(MenuFixture, SetBkgColorColoursTheMenuAndItsSubMenusExactly)
{
    // Taken before any colouring, as the reference for a sub-menu that must stay untouched further
    // down.
    const QColor before = background(first);
    // The colour holds red in its lowest byte: 0x0A is 10, 0x14 is 20 and 0x1E is 30, hence
    // QColor(10, 20, 30).
    ASSERT_NE(colours.SetBkgColor(&menu, 0x1E140A), 0);
    for (QMenu* m : {&menu, first, second, third}) {
        SCOPED_TRACE(m->title().toStdString());
        EXPECT_EQ(background(m), QColor(10, 20, 30));
    }

    // Only the menu itself, and a second call recolours it.
    QMenu other;
    other.addAction(QStringLiteral("One"));
    QMenu* sub = other.addMenu(QStringLiteral("Sub"));
    sub->addAction(QStringLiteral("Two"));
    ASSERT_NE(colours.SetBkgColor(&other, Rgb(200, 100, 50), false), 0);
    EXPECT_EQ(background(&other), QColor(200, 100, 50));
    EXPECT_EQ(background(sub), before);
    ASSERT_NE(colours.SetBkgColor(&other, Rgb(1, 2, 3), false), 0);
    EXPECT_EQ(background(&other), QColor(1, 2, 3));
}

TEST_F(MenuFixture, ASystemColourIsTakenFromThePalette)
{
    ASSERT_NE(colours.SetBkgColor(&menu, 0x80000005u), 0); // window
    EXPECT_EQ(background(&menu), QApplication::palette().color(QPalette::Base));
}

TEST_F(MenuFixture, CallsOnNoMenuOrNoItemReturnZeroAndChangeNothing)
{
    QLabel notAMenu;
    const QPixmap pic(16, 16);
    EXPECT_EQ(colours.SetBkgColor(nullptr, 0), 0);
    EXPECT_EQ(colours.SetBkgColor(&notAMenu, 0), 0);
    EXPECT_FALSE(clsMenu::BackgroundOf(&notAMenu));
    EXPECT_EQ(colours.SetIcon(&menu, 0, pic), 0);
    EXPECT_EQ(colours.SetIcon(&menu, 7, pic), 0);
    EXPECT_EQ(colours.SetIcon(&menu, 3, pic), 0) << "a separator takes no picture";
    EXPECT_EQ(colours.SetIcon(nullptr, 1, pic), 0);
    EXPECT_EQ(colours.SetCheckIcons(&notAMenu, 1, pic, pic), 0);
    EXPECT_EQ(colours.SubMaxHeight(nullptr, 100), 0);
    // By command id, without a kept menu, or with an id that does not exist.
    EXPECT_EQ(colours.SetIcon(4, 42, pic, true), 0);
    QWidget window;
    clsMenu::DeclareMainMenu(&window, &menu);
    // From here a main menu is kept, so each 0 below comes from the argument that differs from a
    // valid call: the id, the position or the flag.
    colours.setMainMenuHwnd(&window);
    EXPECT_EQ(colours.SetIcon(4, 43, pic, true), 0);
    EXPECT_EQ(colours.SetIcon(0, 42, pic, true), 0);
    EXPECT_EQ(colours.SetIcon(4, 42, pic, false), 0) << "a number names no menu";
    for (QAction* a : menu.actions() + second->actions())
        EXPECT_TRUE(a->icon().isNull());
}

TEST_F(MenuFixture, MainMenuHwndKeepsTheDeclaredMenuOrAMainWindowsMenuBar)
{
    QWidget window;
    colours.setMainMenuHwnd(&window);
    EXPECT_EQ(colours.MainMenuHwnd(), nullptr);
    // The same window gave null above; once a menu is declared for it, setting it again finds that
    // menu.
    clsMenu::DeclareMainMenu(&window, &menu);
    colours.setMainMenuHwnd(&window);
    EXPECT_EQ(colours.MainMenuHwnd(), &menu);
    colours.setMainMenuHwnd(nullptr);
    EXPECT_EQ(colours.MainMenuHwnd(), nullptr);

    QMainWindow main;
    QMenuBar* bar = main.menuBar();
    bar->addMenu(QStringLiteral("File"));
    colours.setMainMenuHwnd(&main);
    EXPECT_EQ(colours.MainMenuHwnd(), bar);
    EXPECT_NE(colours.SubMenu(bar, 1), nullptr);
}

TEST_F(MenuFixture, PicturesGoByPositionOrByCommandId)
{
    QPixmap red(16, 16);
    red.fill(Qt::red);
    QPixmap on(16, 16);
    on.fill(Qt::green);
    QPixmap off(16, 16);
    off.fill(Qt::blue);
    ASSERT_NE(colours.SetIcon(&menu, 1, red), 0);
    // Position 1 is index 0 in Qt's action list; the picture is one solid colour, so its centre
    // pixel identifies it.
    EXPECT_EQ(menu.actions()[0]->icon().pixmap(16).toImage().pixelColor(8, 8), QColor(Qt::red));

    QWidget window;
    clsMenu::DeclareMainMenu(&window, &menu);
    colours.setMainMenuHwnd(&window);
    // Position 4 leads to Options, where id 42 is the data of Hotkeys, the first action.
    ASSERT_NE(colours.SetIcon(4, 42, red, true), 0);
    EXPECT_FALSE(second->actions()[0]->icon().isNull());

    QAction* check = second->actions()[1];
    // The checked picture comes before the unchecked one, and they land in the icon's On and Off
    // states.
    ASSERT_NE(colours.SetCheckIcons(second, 2, on, off), 0);
    EXPECT_EQ(check->icon().pixmap(16, QIcon::Normal, QIcon::On).toImage().pixelColor(8, 8), QColor(Qt::green));
    EXPECT_EQ(check->icon().pixmap(16, QIcon::Normal, QIcon::Off).toImage().pixelColor(8, 8), QColor(Qt::blue));

    ASSERT_NE(colours.SubMaxHeight(second, 40), 0);
    EXPECT_EQ(second->maximumHeight(), 40);
    // A height of 0 lifts the limit, which Qt expresses as QWIDGETSIZE_MAX.
    ASSERT_NE(colours.SubMaxHeight(second, 0), 0);
    EXPECT_EQ(second->maximumHeight(), QWIDGETSIZE_MAX);
}

} // namespace
