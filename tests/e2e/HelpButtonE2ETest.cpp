// The round "?" help button at the bottom left of the options window and of the playlist editor,
// judged on the X server's picture: its circle is drawn whole, as round on its upper left as on
// its lower right, with the window's own background between it and the window's edge.

#include <QStandardPaths>

#include <gtest/gtest.h>

#include "DrawnText.h"
#include "E2ESteps.h"
#include "MediaFixtures.h"
#include "OptionsSteps.h"
#include "ScopedEnvironment.h"
#include "TestSupport.h"
#include "X11Session.h"

namespace {

using e2e::lineOf;

// What was drawn of the button in its square: the drawn pixels' box, and how many of them stand
// in each outermost row and column of that box (a circle cut along one side is flat there: many
// pixels in that line, where the opposite side has a few).
struct Circle {
    QRect box;
    int left = 0;
    int right = 0;
    int top = 0;
    int bottom = 0;
};

Circle drawnCircle(const QImage& screen, const QRect& square)
{
    // The square's corner lies outside the circle: the window's background.
    const QRgb background = screen.pixel(square.topLeft());
    const auto drawn = [&](int x, int y) { return e2e::contrast(screen.pixel(x, y), background) > 1.2; };
    Circle c;
    for (int y = square.top(); y <= square.bottom(); ++y)
        for (int x = square.left(); x <= square.right(); ++x)
            if (drawn(x, y))
                c.box |= QRect(x, y, 1, 1);
    if (c.box.isEmpty())
        return c;
    for (int y = c.box.top(); y <= c.box.bottom(); ++y) {
        c.left += drawn(c.box.left(), y);
        c.right += drawn(c.box.right(), y);
    }
    for (int x = c.box.left(); x <= c.box.right(); ++x) {
        c.top += drawn(x, c.box.top());
        c.bottom += drawn(x, c.box.bottom());
    }
    return c;
}

class HelpButtonE2E : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* tool : {"trayer", "xdotool", "openbox", "import"}) {
            if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
                GTEST_SKIP() << tool << " is not available";
        }
        m_env.set("ORVALEN_TEST_INSPECT_DRAWING", QStringLiteral("1"));
        m_session = std::make_unique<e2e::X11Session>();
        if (!m_session->ok() || !m_session->startWindowManager())
            GTEST_SKIP() << "Xvfb or the window manager is not available";
        ASSERT_TRUE(m_session->prepareNormalStart(false, 1));
        m_session->setSetting(QStringLiteral("AutoStart"), QStringLiteral("0"));
    }

    // Opens a window by a tray entry and judges its help button once it shows.
    void judgeHelpButton(const QString& parent, const QString& entry, const QString& window)
    {
        SCOPED_TRACE(window.toStdString());
        e2e::X11Session& session = *m_session;
        const QRect icon = e2e::waitForDockedIcon(session);
        ASSERT_TRUE(icon.isValid());
        e2e::runOnDisplay(session, QStringLiteral("xdotool"),
            {QStringLiteral("mousemove"), QString::number(icon.center().x()), QString::number(icon.center().y()),
                QStringLiteral("click"), QStringLiteral("3")});
        ASSERT_TRUE(e2e::clickMenuEntry(session, QStringLiteral("MenuTray"), parent));
        ASSERT_TRUE(e2e::clickMenuEntry(session, parent, entry));
        QString report;
        const auto shown = [&](const QString& r) {
            return e2e::shownControl(r, window, window) && e2e::shownControl(r, window, QStringLiteral("HelpButton"));
        };
        ASSERT_TRUE(session.waitForReport(shown, testsupport::wallBound(15000), &report)) << report.toStdString();
        // The window's inside and the button's square on the screen, read again around each
        // picture: the playlist editor is placed again once the window manager's frame is known,
        // and a picture is judged only where the window stood still while it was taken. A button
        // cut by the window's edge never shows whole: the last picture is judged then.
        QRect frame;
        QRect square;
        Circle circle;
        QImage screen;
        e2e::waitUntil(
            [&] {
                const QString before = session.inspect();
                if (!shown(before))
                    return false;
                frame = e2e::shownControl(before, window, window)->pixels;
                square = e2e::shownControl(before, window, QStringLiteral("HelpButton"))->pixels;
                screen = e2e::screenPicture(session, QStringLiteral("HelpButton-") + window);
                circle = screen.isNull() ? Circle() : drawnCircle(screen, square);
                const QString after = session.inspect();
                return shown(after) && e2e::shownControl(after, window, window)->pixels == frame
                    && e2e::shownControl(after, window, QStringLiteral("HelpButton"))->pixels == square
                    && circle.box.width() >= square.width() - 2 && std::abs(circle.left - circle.right) <= 1
                    && std::abs(circle.top - circle.bottom) <= 1;
            },
            testsupport::wallBound(5000));
        ASSERT_FALSE(circle.box.isEmpty()) << "no button drawn";
        EXPECT_LE(std::abs(circle.left - circle.right), 1)
            << "the circle's left side has " << circle.left << " pixels, its right side " << circle.right;
        EXPECT_LE(std::abs(circle.top - circle.bottom), 1)
            << "the circle's top has " << circle.top << " pixels, its bottom " << circle.bottom;
        // The window's background between the circle and the window's left and bottom edges.
        EXPECT_GT(circle.box.left(), frame.left()) << "the circle stands on the window's left edge";
        EXPECT_LT(circle.box.bottom(), frame.bottom()) << "the circle stands on the window's bottom edge";
    }

    testsupport::ScopedEnvironment m_env;
    std::unique_ptr<e2e::X11Session> m_session;
};

} // namespace

TEST_F(HelpButtonE2E, TheRoundHelpButtonIsDrawnWholeInsideTheWindow)
{
    m_session->start();
    ASSERT_TRUE(m_session->waitForReport(&e2e::X11Session::trayShown, testsupport::wallBound(15000)));
    judgeHelpButton(QStringLiteral("mnuOptions"), QStringLiteral("mnuAllOptions"), QStringLiteral("OptionsEntry"));
    // Closed, so that it stands over nothing of the editor.
    ASSERT_TRUE(e2e::closeOptionsWindow(*m_session));
    judgeHelpButton(QStringLiteral("mnuAudioMain"), QStringLiteral("mnuAddPlaylist"), QStringLiteral("PlayListEditor"));
}
