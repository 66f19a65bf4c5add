// The drawn boxes' focus poll on a real X server with a window manager: the caret blinks only in
// the focused box of the active window, and the focused look follows the activation within a
// poll. Runs in a child process on a display of its own with a window manager (the suite itself
// runs offscreen), under the test command only.

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include "InputTestSupport.h"
#include "PrivateDisplay.h"
#include "TestSupport.h"
#include "controls/input/NewNumberBox.h"
#include "controls/input/NewTextbox.h"
#include "widgets/TwipsGeometry.h"

namespace {

constexpr int kActivationLimitMs = 150;
constexpr int kAttempts = 4;

bool activate(QWidget& window)
{
    if (testsupport::runProgram(QStringLiteral("xdotool"),
            {QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(window.winId())}, nullptr,
            10000 * inputtest::slowdown())
        != 0)
        return false;
    return inputtest::waitFor([&] { return QApplication::activeWindow() == &window; }, 3000);
}

// Blink toggles of each box over a little more than two blink periods, or -1 when another
// program took the activation from `active` meanwhile (the test display is shared).
std::vector<int> blinkToggles(const std::vector<NewTextbox*>& boxes, QWidget& active)
{
    std::vector<int> toggles(boxes.size(), 0);
    std::vector<bool> last;
    for (NewTextbox* box : boxes)
        last.push_back(box->CursorVisible());
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 2 * NewTextbox::kBlinkMs + 300) {
        QTest::qWait(20);
        if (QApplication::activeWindow() != &active)
            return {};
        for (size_t i = 0; i < boxes.size(); ++i) {
            if (boxes[i]->CursorVisible() != last[i])
                ++toggles[i];
            last[i] = boxes[i]->CursorVisible();
        }
    }
    return toggles;
}

TEST(InputOnDisplay, FocusPollChild)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "runs as the child of FocusPoll, on the test display";

    QWidget first;
    first.setWindowTitle(QStringLiteral("first"));
    first.setGeometry(40, 40, 260, 120);
    auto* title = new NewTextbox(&first);
    auto* album = new NewTextbox(&first);
    controls::MoveTwips(title, 150, 150, 3000, 285);
    controls::MoveTwips(album, 150, 600, 3000, 285);
    title->setText(QStringLiteral("title"));
    album->setText(QStringLiteral("album"));

    QWidget second;
    second.setWindowTitle(QStringLiteral("second"));
    second.setGeometry(400, 40, 260, 120);
    auto* year = new NewNumberBox(&second);
    controls::MoveTwips(year, 150, 150, 1200, 285);
    year->setFormat(QStringLiteral("####"));
    year->setValue(1999);

    first.show();
    second.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&first, testsupport::exposeWaitMs()));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&second, testsupport::exposeWaitMs()));
    title->setFocus(Qt::OtherFocusReason);
    year->setFocus(Qt::OtherFocusReason);

    const std::vector<NewTextbox*> boxes {title, album, year->hWnd()};
    bool checked = false;
    for (int attempt = 0; attempt < kAttempts && !checked; ++attempt) {
        ASSERT_TRUE(activate(first));
        ASSERT_TRUE(inputtest::waitFor([&] { return title->HasFocus() && !year->hWnd()->HasFocus(); }));
        const std::vector<int> inFirst = blinkToggles(boxes, first);
        if (inFirst.empty())
            continue;
        EXPECT_GE(inFirst[0], 2) << "the focused box of the active window blinks";
        EXPECT_EQ(inFirst[1], 0) << "the other box of that window";
        EXPECT_EQ(inFirst[2], 0) << "the focused box of the inactive window";
        EXPECT_FALSE(album->CursorVisible());
        EXPECT_FALSE(year->hWnd()->CursorVisible());

        // The focused look leaves within a poll of the activation moving on.
        ASSERT_EQ(testsupport::runProgram(QStringLiteral("xdotool"),
                      {QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(second.winId())}),
            0);
        QElapsedTimer since;
        since.start();
        ASSERT_TRUE(inputtest::waitFor([&] { return !title->HasFocus(); }, 3000));
        const qint64 elapsed = since.elapsed();
        if (QApplication::activeWindow() != &second)
            continue;
        EXPECT_LE(elapsed, kActivationLimitMs * inputtest::slowdown());
        EXPECT_FALSE(title->CursorVisible());
        EXPECT_EQ(title->LabelBackColor(), 0xFFFFFFu) << "the light shade of white";
        ASSERT_TRUE(inputtest::waitFor([&] { return year->hWnd()->HasFocus(); }));
        const std::vector<int> inSecond = blinkToggles(boxes, second);
        if (inSecond.empty())
            continue;
        EXPECT_EQ(inSecond[0], 0);
        EXPECT_EQ(inSecond[1], 0);
        EXPECT_GE(inSecond[2], 2) << "the number box's inner box blinks once its window is active";
        checked = true;
    }
    EXPECT_TRUE(checked) << "the activation was taken away in every attempt";
}

TEST(InputOnDisplay, FocusPoll)
{
    inputtest::expectChildPassesOnPrivateDisplay(QStringLiteral("InputOnDisplay.FocusPollChild"));
}

} // namespace
