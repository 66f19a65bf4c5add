#include <QApplication>
#include <QEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

#include "shell/AbovePlayers.h"

namespace {

bool onTop(const QWidget& w)
{
    return w.windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}

// The user turns to the window, or (null) to another program.
void activate(QWidget* w)
{
    QApplication::setActiveWindow(w);
    QCoreApplication::processEvents();
}

// A window the user turns to while a player is on top joins it on top, and leaves that band
// when the program as a whole loses the activation; everything else is left as it is.
TEST(AbovePlayers, AWindowTurnedToJoinsAnOnTopPlayerUntilTheProgramIsLeft)
{
    struct Case {
        const char* name;
        bool playerOnTop;
        bool playerShown;
        Qt::WindowFlags windowFlags;
        bool joins;
    };
    const Case cases[] = {
        {"ordinary window, player on top", true, true, Qt::Window, true},
        {"dialog, player on top", true, true, Qt::Dialog, true},
        {"player not on top", false, true, Qt::Window, false},
        {"player on top but hidden", true, false, Qt::Window, false},
        {"a notice beside the tray", true, true, Qt::Tool | Qt::FramelessWindowHint, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget player;
        player.setWindowFlag(Qt::WindowStaysOnTopHint, c.playerOnTop);
        if (c.playerShown)
            player.show();
        AbovePlayers above([&] { return QList<QWidget*> {nullptr, &player}; });
        above.install();
        QWidget window(nullptr, c.windowFlags);
        window.show();
        activate(&window);
        EXPECT_EQ(onTop(window), c.joins);
        EXPECT_EQ(onTop(player), c.playerOnTop);
        // Back to the player: the window stays in the band, above other programs.
        activate(&player);
        EXPECT_EQ(onTop(window), c.joins);
        activate(nullptr);
        EXPECT_FALSE(onTop(window));
        EXPECT_EQ(onTop(player), c.playerOnTop);
    }
}

TEST(AbovePlayers, AWindowOnTopOfItsOwnAccordStaysSo)
{
    QWidget player;
    player.setWindowFlag(Qt::WindowStaysOnTopHint);
    player.show();
    AbovePlayers above([&] { return QList<QWidget*> {&player}; });
    above.install();
    QWidget window;
    window.setWindowFlag(Qt::WindowStaysOnTopHint);
    window.show();
    activate(&window);
    activate(nullptr);
    EXPECT_TRUE(onTop(window));
    // The player itself, turned to and left, keeps its own state.
    activate(&player);
    activate(nullptr);
    EXPECT_TRUE(onTop(player));
}

} // namespace
