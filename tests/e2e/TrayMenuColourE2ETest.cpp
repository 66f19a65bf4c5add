// The tray menu in the theme's colour, as the X server shows it: the real program under a tray
// host, its menu opened with a right click on the icon and its options sub-menu with the keys.

#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

#include "E2ESteps.h"
#include "MediaFixtures.h"
#include "TestSupport.h"
#include "X11Session.h"
#include "platform/ui/Units.h"
#include "uiservices/ColorThemes.h"

namespace {

// The on-screen rectangle (pixels) of a shown menu of the report, empty while it is not shown.
QRect shownMenu(const QString& report, const QString& name)
{
    // The multiline option lets ^ and $ match at each line of the report, so one pattern picks out
    // one tab-separated row. The name is escaped so that it matches literally, and visible=1 is
    // part of the pattern, so a hidden menu gives no match at all.
    const QRegularExpression row(
        QStringLiteral("^[^\\t]*\\t%1\\tQMenu\\t[^\\t]*\\tvisible=1\\t.*twips=(-?\\d+),(-?\\d+),(\\d+),(\\d+)$")
            .arg(QRegularExpression::escape(name)),
        QRegularExpression::MultilineOption);
    const auto m = row.match(report);
    if (!m.hasMatch())
        return {};
    // The report counts in twips, 15 to a pixel: 3000,2250 becomes 200,150. The division drops any
    // remainder.
    return QRect(
        m.captured(1).toInt() / 15, m.captured(2).toInt() / 15, m.captured(3).toInt() / 15, m.captured(4).toInt() / 15);
}

// Polls the report until the menu has a rectangle with a size. A timeout is not reported here: the
// caller gets an invalid rectangle and must check it.
QRect waitForMenu(const e2e::X11Session& session, const QString& name)
{
    QRect shown;
    session.waitForReport(
        [&](const QString& r) {
            // Overwritten on each report, so what is returned belongs to the last report read,
            // never to an earlier one.
            shown = shownMenu(r, name);
            return shown.isValid();
        },
        testsupport::wallBound(10000));
    return shown;
}

// The menu's panel just inside its left outline, away from the text: every row but the
// highlighted entry's shows the colour.
void expectBackground(const QImage& screen, const QRect& menu, const QColor& colour)
{
    int rows = 0;
    int coloured = 0;
    // Two pixels are left out at the top, bottom and left to stay clear of the outline. A menu
    // with top 100 and height 200 has its bottom at 299, so rows 102 to 297 are read, 196 in all,
    // and at least 147 must match.
    for (int y = menu.top() + 2; y <= menu.bottom() - 2; ++y, ++rows)
        coloured += QColor(screen.pixel(menu.left() + 2, y)) == colour;
    EXPECT_GE(coloured, rows * 3 / 4) << coloured << " of " << rows << " rows";
}

} // namespace

TEST(TrayMenuColour, TheTrayMenuAndItsOptionsSubMenuShowTheThemesBaseColour)
{
    if (QStandardPaths::findExecutable(QStringLiteral("trayer")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        GTEST_SKIP() << "trayer or xdotool is not available";
    // The number is both the stored ColorTheme setting and the index into ThemeBaseColors. Each
    // theme gets a session of its own, with settings and database written before the program
    // starts.
    for (int theme : {0, 2}) {
        SCOPED_TRACE(theme);
        e2e::X11Session session;
        if (!session.ok())
            GTEST_SKIP() << "Xvfb is not available";
        session.setSetting(QStringLiteral("Defined"), QStringLiteral("Yes"));
        session.setSetting(QStringLiteral("ShowSplashScreen"), QStringLiteral("0"));
        session.setSetting(QStringLiteral("AutoStart"), QStringLiteral("0"));
        session.setSetting(QStringLiteral("ColorTheme"), QString::number(theme));
        ASSERT_TRUE(session.createDatabase(1));
        session.start();
        ASSERT_TRUE(
            session.waitForReport([](const QString& r) { return r.contains(QStringLiteral("TrayIcon\tshown=1")); },
                testsupport::wallBound(15000)));
        QRect icon;
        // The icon's place is asked for apart from the report's shown=1, up to 100 times with 50
        // ms between, so about five seconds at least before giving up.
        for (int i = 0; i < 100 && !icon.isValid(); ++i) {
            icon = session.dockedIcon();
            if (!icon.isValid())
                QThread::msleep(50);
        }
        ASSERT_TRUE(icon.isValid());
        const QColor base = platform::ui::ToQColor(OrvalenModule::ThemeBaseColors[size_t(theme)]);

        const QPoint at = icon.center();
        ASSERT_EQ(e2e::runOnDisplay(session, QStringLiteral("xdotool"),
                      {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                          QStringLiteral("click"), QStringLiteral("3")}),
            0);
        const QRect tray = waitForMenu(session, QStringLiteral("MenuTray"));
        ASSERT_TRUE(tray.isValid());
        // "Orvalen Options" is the sixth entry; Right opens it.
        QStringList keys {QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("80")};
        // Nothing is highlighted in a freshly opened menu, so the first Down lands on the first
        // entry. Separators are skipped and do not count.
        for (int i = 0; i < 6; ++i)
            keys << QStringLiteral("Down");
        keys << QStringLiteral("Right");
        ASSERT_EQ(e2e::runOnDisplay(session, QStringLiteral("xdotool"), keys), 0);
        const QRect options = waitForMenu(session, QStringLiteral("mnuOptions"));
        ASSERT_TRUE(options.isValid());
        // The report tells that the menu is visible, not that its pixels have reached the screen,
        // so the picture waits a little.
        QThread::msleep(300);

        const QString shot = session.root() + QStringLiteral("/screen.png");
        // The root window is captured while both menus are open, so one picture serves both
        // checks.
        ASSERT_EQ(e2e::runOnDisplay(
                      session, QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), shot}),
            0);
        const QImage screen(shot);
        ASSERT_FALSE(screen.isNull());
        // The variable's value is a path prefix: /tmp/a gives /tmp/a-theme2.png for theme 2.
        if (!qEnvironmentVariableIsEmpty("ORVALEN_KEEP_SHOT"))
            screen.save(qEnvironmentVariable("ORVALEN_KEEP_SHOT") + QStringLiteral("-theme%1.png").arg(theme));
        {
            SCOPED_TRACE("MenuTray");
            expectBackground(screen, tray, base);
        }
        {
            SCOPED_TRACE("mnuOptions");
            expectBackground(screen, options, base);
        }
    }
}
