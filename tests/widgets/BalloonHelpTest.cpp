/*
 * Drives balloon help with the Qt events a user would cause. A tooltip event on a control
 * registered with AddBalloon shows its balloon; leaving or pressing the control, clearing,
 * deleting the control or running out of time removes it. The tests follow this through the number
 * of registrations and the balloon currently shown, which is null when there is none. The last
 * test draws a balloon window by itself and compares it with a reference picture.
 */
#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include "ReferenceImage.h"
#include "widgets/BalloonHelp.h"
#include "widgets/BalloonWindow.h"
#include "widgets/PushButton.h"

namespace {

// Sends the tooltip event directly, so no pointer has to move and no hover delay passes. sendEvent
// returns after delivery, so callers can check the balloon at once.
void hover(QWidget* control, QPoint local = QPoint(5, 5))
{
    QHelpEvent help(QEvent::ToolTip, local, control->mapToGlobal(local));
    QApplication::sendEvent(control, &help);
}

// The cast is unchecked and relies on the shown widget being a BalloonWindow; null stays null.
BalloonWindow* shown(const BalloonHelp& balloons)
{
    return static_cast<BalloonWindow*>(balloons.ShownBalloon());
}

TEST(BalloonHelp, ShowsTheRegisteredTextOnHoverAndGoesAway)
{
    QWidget window;
    window.setGeometry(100, 100, 300, 200);
    auto* play = new PushButton(QStringLiteral("&Play"), &window);
    play->setGeometry(10, 10, 73, 25);
    auto* other = new QLabel(QStringLiteral("x"), &window);
    other->setGeometry(10, 60, 73, 25);
    window.show();

    // Declared after the window, so it is destroyed first, while the controls still exist.
    BalloonHelp balloons;
    balloons.AddBalloon(play, QStringLiteral("Plays the current song."), 1, QStringLiteral("Play"), 1, 65535, 0);
    EXPECT_EQ(balloons.BalloonCount(), 1);

    hover(other);
    EXPECT_EQ(shown(balloons), nullptr) << "an unregistered control";

    hover(play);
    ASSERT_NE(shown(balloons), nullptr);
    EXPECT_EQ(shown(balloons)->title(), QStringLiteral("Play"));
    EXPECT_EQ(shown(balloons)->text(), QStringLiteral("Plays the current song."));

    // The pointer leaving, or a press on the control, takes the balloon away.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(play, &leave);
    EXPECT_EQ(shown(balloons), nullptr);
    // The leave event took the balloon away, so it has to be shown again for the press to have
    // something to remove.
    hover(play);
    QTest::mousePress(play, Qt::LeftButton);
    EXPECT_EQ(shown(balloons), nullptr);
    QTest::mouseRelease(play, Qt::LeftButton);

    // Registering again replaces the text; clearing removes every balloon.
    balloons.AddBalloon(play, QStringLiteral("Another text."), 1, QStringLiteral("Play"), 1, 65535, 0);
    // A control has one registration, so adding it again leaves the count at 1.
    EXPECT_EQ(balloons.BalloonCount(), 1);
    hover(play);
    ASSERT_NE(shown(balloons), nullptr);
    EXPECT_EQ(shown(balloons)->text(), QStringLiteral("Another text."));
    balloons.ClearBalloons();
    EXPECT_EQ(shown(balloons), nullptr);
    EXPECT_EQ(balloons.BalloonCount(), 0);
    hover(play);
    EXPECT_EQ(shown(balloons), nullptr);
}

TEST(BalloonHelp, ADestroyedControlTakesItsBalloonWithIt)
{
    BalloonHelp balloons;
    // Created on the heap without a parent so that the test can delete it while its balloon is up.
    auto* control = new QWidget;
    control->show();
    balloons.AddBalloon(control, QStringLiteral("text"), 1, QStringLiteral("title"), 1, 65535, 0);
    hover(control);
    ASSERT_NE(shown(balloons), nullptr);
    delete control;
    EXPECT_EQ(balloons.BalloonCount(), 0);
    EXPECT_EQ(shown(balloons), nullptr);
}

TEST(BalloonHelp, TimesOut)
{
    QWidget control;
    control.show();
    BalloonHelp balloons;
    balloons.AddBalloon(&control, QStringLiteral("text"), 1, QStringLiteral("title"), 1, 30, 0);
    hover(&control);
    ASSERT_NE(shown(balloons), nullptr);
    // qWaitFor keeps events running, which a timeout needs, and returns as soon as the balloon is
    // gone; 2000 ms is only the upper limit.
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown(balloons) == nullptr; }, 2000));
}

TEST(BalloonHelp, Picture)
{
    BalloonWindow balloon;
    balloon.setContent(QStringLiteral("Repeat"),
        QStringLiteral("Plays the list again from the top when the last song has ended."), true);
    balloon.pointAt(QPoint(200, 200));
    // Checked before the picture, since the side the tail is on changes the drawing.
    EXPECT_TRUE(balloon.tailOnTop());
    testsupport::expectMatchesReference(&balloon, QStringLiteral("tests/widgets"), QStringLiteral("balloon"));
}

} // namespace
