// The options window in the real program, opened from the tray menu's "Define All Options":
// paging through the tabs with the keys, keys meant for an open list or the closing question, and
// Apply when the desktop's file associations cannot be written.

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

#include "CdPlayerSteps.h"
#include "DrawnText.h"
#include "E2ESteps.h"
#include "InvalidFileBox.h"
#include "TestSupport.h"
#include "X11Session.h"

namespace {

using e2e::lineOf;

const QString kWindow = QStringLiteral("OptionsEntry");

int xdotool(const e2e::X11Session& session, const QStringList& args)
{
    return e2e::runOnDisplay(session, QStringLiteral("xdotool"), args);
}

class OptionsE2E : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* tool : {"trayer", "xdotool", "openbox"}) {
            if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
                GTEST_SKIP() << tool << " is not available";
        }
        m_session = std::make_unique<e2e::X11Session>();
        if (!m_session->ok() || !m_session->startWindowManager())
            GTEST_SKIP() << "Xvfb or the window manager is not available";
        ASSERT_TRUE(m_session->prepareNormalStart(false, 1));
        m_session->setSetting(QStringLiteral("AutoStart"), QStringLiteral("0"));
    }

    // Starts the program (with `args`) and opens the options window from the tray menu on its
    // first tab.
    void openOptions(const QStringList& args = {})
    {
        e2e::X11Session& session = *m_session;
        session.start(args);
        ASSERT_TRUE(session.waitForReport(&e2e::X11Session::trayShown, testsupport::wallBound(15000)));
        const QRect icon = e2e::waitForDockedIcon(session);
        ASSERT_TRUE(icon.isValid());
        ASSERT_EQ(xdotool(session,
                      {QStringLiteral("mousemove"), QString::number(icon.center().x()),
                          QString::number(icon.center().y()), QStringLiteral("click"), QStringLiteral("3")}),
            0);
        ASSERT_TRUE(e2e::clickMenuEntry(session, QStringLiteral("MenuTray"), QStringLiteral("mnuOptions")));
        ASSERT_TRUE(e2e::clickMenuEntry(session, QStringLiteral("mnuOptions"), QStringLiteral("mnuAllOptions")));
        ASSERT_TRUE(session.waitForReport(
            [](const QString& r) {
                const auto w = lineOf(r, kWindow, kWindow);
                return w && w->visible;
            },
            testsupport::wallBound(15000), &m_report))
            << m_report.toStdString();
    }

    // Turns to the Appearance page, whose pattern list takes the focus, and gives the focus to the
    // theme list before it; then presses `more` keys there.
    int focusThemeList(const QStringList& more = {})
    {
        return xdotool(*m_session,
            QStringList {QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("250"),
                QStringLiteral("Next"), QStringLiteral("Next"), QStringLiteral("Next"), QStringLiteral("shift+Tab")}
                + more);
    }

    std::unique_ptr<e2e::X11Session> m_session;
    QString m_report;
};

} // namespace

// Paging with the keys through every tab and back, over the Appearance page whose pattern list
// takes the focus, turns pages only: the pattern stays as it was, and nothing of it is saved.
TEST_F(OptionsE2E, PagingWithPageDownAndPageUpChangesPagesOnly)
{
    openOptions();
    if (HasFatalFailure())
        return;
    e2e::X11Session& session = *m_session;
    const auto pattern = lineOf(m_report, kWindow, QStringLiteral("ColorPattern"));
    ASSERT_TRUE(pattern);
    const QString before = pattern->text;
    const QString stored = session.setting(QStringLiteral("ColorPattern"));
    QStringList keys {QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("250")};
    for (const char* key : {"Next", "Next", "Next", "Next", "Prior", "Next", "Prior", "Next", "Prior"})
        keys << QLatin1String(key);
    ASSERT_EQ(xdotool(session, keys), 0);
    // Back on Appearance, with the list shown as it was.
    ASSERT_TRUE(session.waitForReport(
        [](const QString& r) {
            const auto list = lineOf(r, kWindow, QStringLiteral("ColorPattern"));
            return list && list->visible;
        },
        testsupport::wallBound(10000), &m_report))
        << m_report.toStdString();
    QThread::msleep(testsupport::wallBound(500));
    m_report = session.inspect();
    EXPECT_EQ(lineOf(m_report, kWindow, QStringLiteral("ColorPattern"))->text, before);

    // Closed without saving: the stored pattern is the one it was.
    ASSERT_EQ(xdotool(session, {QStringLiteral("key"), QStringLiteral("Escape")}), 0);
    if (session.waitForReport([](const QString& r) { return r.contains(QStringLiteral("\tMessageBox\t")); },
            testsupport::wallBound(3000), &m_report)) {
        ASSERT_TRUE(e2e::clickMessageBoxButton(session, m_report, QStringLiteral("MsgButton1"))); // No
    }
    ASSERT_TRUE(session.waitForReport([](const QString& r) { return !r.isEmpty() && !lineOf(r, kWindow, kWindow); },
        testsupport::wallBound(10000), &m_report))
        << m_report.toStdString();
    EXPECT_EQ(session.setting(QStringLiteral("ColorPattern")), stored);
}

// Keys meant for the Appearance page's open pattern list, or for the closing question, act there
// only: the Enter that chooses a row presses no ">>" behind the list, the Esc that closes the
// list or answers the question does not close the window as it is released, and an access key
// pressed while the list is open presses no button behind it.
TEST_F(OptionsE2E, KeysForAnOpenListOrTheClosingQuestionStayThere)
{
    openOptions();
    if (HasFatalFailure())
        return;
    e2e::X11Session& session = *m_session;
    const QString storedPattern = session.setting(QStringLiteral("ColorPattern"));
    // To the Appearance page, whose pattern list takes the focus.
    ASSERT_EQ(xdotool(session,
                  {QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("250"), QStringLiteral("Next"),
                      QStringLiteral("Next"), QStringLiteral("Next")}),
        0);
    const auto appearanceShown = [](const QString& r) {
        const auto list = lineOf(r, kWindow, QStringLiteral("ColorPattern"));
        return list && list->visible;
    };
    ASSERT_TRUE(session.waitForReport(appearanceShown, testsupport::wallBound(10000), &m_report))
        << m_report.toStdString();
    struct Case {
        const char* name;
        QStringList keys;
        bool patternChanges;
        bool questionShown;
    };
    const Case cases[] = {
        {"Esc closes the list", {QStringLiteral("F4"), QStringLiteral("Escape")}, false, false},
        {"Enter chooses the row", {QStringLiteral("F4"), QStringLiteral("Down"), QStringLiteral("Return")}, true,
            false},
        {"End then Enter chooses the last row",
            {QStringLiteral("alt+Down"), QStringLiteral("End"), QStringLiteral("Return")}, true, false},
        {"an access key while the list is open",
            {QStringLiteral("F4"), QStringLiteral("Home"), QStringLiteral("alt+a"), QStringLiteral("Escape")}, false,
            false},
        // A change is pending by now: Esc asks, and Esc on the question (Cancel) keeps the window
        // without asking again.
        {"Esc on the closing question", {QStringLiteral("Escape"), QStringLiteral("Escape")}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString before = lineOf(m_report, kWindow, QStringLiteral("ColorPattern"))->text;
        QStringList keys {QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("400")};
        ASSERT_EQ(xdotool(session, keys + c.keys), 0);
        QThread::msleep(testsupport::wallBound(800));
        m_report = session.inspect();
        const auto window = lineOf(m_report, kWindow, kWindow);
        ASSERT_TRUE(window && window->visible) << "the window closed\n" << m_report.toStdString();
        EXPECT_TRUE(appearanceShown(m_report)) << "the page turned\n" << m_report.toStdString();
        EXPECT_EQ(m_report.contains(QStringLiteral("\tMessageBox\t")), c.questionShown) << m_report.toStdString();
        const auto pattern = lineOf(m_report, kWindow, QStringLiteral("ColorPattern"));
        ASSERT_TRUE(pattern);
        EXPECT_EQ(pattern->text != before, c.patternChanges) << pattern->text.toStdString();
        EXPECT_EQ(session.setting(QStringLiteral("ColorPattern")), storedPattern) << "something was applied";
    }
}

// The desktop's defaults cannot be written (a folder stands where mimeapps.list goes): Apply
// names them among what could not be saved and claims nothing saved.
TEST_F(OptionsE2E, ApplyNamesFileAssociationsThatCouldNotBeWritten)
{
    e2e::X11Session& session = *m_session;
    const QString list = session.root() + QStringLiteral("/xdg-config/mimeapps.list");
    ASSERT_TRUE(QDir().mkpath(list));
    openOptions();
    if (HasFatalFailure())
        return;
    // A change (the first General box, which has the focus), then Apply.
    ASSERT_EQ(xdotool(session, {QStringLiteral("key"), QStringLiteral("space")}), 0);
    ASSERT_TRUE(session.waitForReport(
        [](const QString& r) {
            const auto apply = lineOf(r, kWindow, QStringLiteral("saveButton"));
            return apply && apply->enabled;
        },
        testsupport::wallBound(10000), &m_report))
        << m_report.toStdString();
    // Apply by its access key (the report places a framed window by its frame, not its client).
    ASSERT_EQ(xdotool(session, {QStringLiteral("key"), QStringLiteral("alt+a")}), 0);
    ASSERT_TRUE(session.waitForReport([](const QString& r) { return r.contains(QStringLiteral("\tMessageBox\t")); },
        testsupport::wallBound(10000), &m_report))
        << m_report.toStdString();
    EXPECT_TRUE(m_report.contains(QStringLiteral("Some options could not be saved:"))) << m_report.toStdString();
    EXPECT_TRUE(m_report.contains(QStringLiteral("the file associations"))) << m_report.toStdString();
    EXPECT_NE(session.setting(QStringLiteral("OptionsSaved")), QStringLiteral("Yes"));
    ASSERT_TRUE(e2e::clickMessageBoxButton(session, m_report, QStringLiteral("MsgButton0")));
    ASSERT_TRUE(session.waitForReport(
        [](const QString& r) { return !r.isEmpty() && !r.contains(QStringLiteral("\tMessageBox\t")); },
        testsupport::wallBound(10000), &m_report));
    const auto apply = lineOf(m_report, kWindow, QStringLiteral("saveButton"));
    ASSERT_TRUE(apply);
    EXPECT_TRUE(apply->enabled) << "the changes are still pending";
}

// The Appearance page's colour swatches name their colour in ink that reads on it, for every
// built-in theme chosen in the list: the buttons' white caption on a light green did not.
TEST_F(OptionsE2E, ColourSwatchesReadOnTheirColourInEveryTheme)
{
    qputenv("ORVALEN_TEST_INSPECT_DRAWING", "1");
    const auto inspected = qScopeGuard([] { qunsetenv("ORVALEN_TEST_INSPECT_DRAWING"); });
    openOptions();
    if (HasFatalFailure())
        return;
    e2e::X11Session& session = *m_session;
    ASSERT_EQ(focusThemeList(), 0);
    const QStringList themes
        = {QStringLiteral("Shadow Scape"), QStringLiteral("Spicey Hot"), QStringLiteral("Cool Breezes"),
            QStringLiteral("Chocolate Bliss"), QStringLiteral("Lime Twist"), QStringLiteral("Touch of the Grape")};
    for (int theme = 0; theme < int(themes.size()); ++theme) {
        SCOPED_TRACE(themes[theme].toStdString());
        if (theme > 0) {
            ASSERT_EQ(xdotool(session, {QStringLiteral("key"), QStringLiteral("Down")}), 0);
        }
        ASSERT_TRUE(session.waitForReport(
            [&](const QString& r) {
                const auto list = lineOf(r, kWindow, QStringLiteral("ColorTheme"));
                return list && list->visible && list->text == themes[theme];
            },
            testsupport::wallBound(10000), &m_report))
            << m_report.toStdString();
        QThread::msleep(testsupport::wallBound(300));
        m_report = session.inspect();
        const QImage screen = e2e::screenPicture(session, QStringLiteral("swatches%1").arg(theme));
        ASSERT_FALSE(screen.isNull());
        int judged = 0;
        for (const e2e::DrawnControl& c : e2e::drawnControls(m_report)) {
            if (c.window != kWindow || c.name != QLatin1String("ColorSwatch") || !c.visible)
                continue;
            ++judged;
            // Inside the swatch's frame: its colour and the caption's ink.
            const e2e::Reading reading = e2e::readRowContrast(screen, c.pixels.adjusted(2, 2, -2, -2));
            EXPECT_GE(reading.ratio, 3.0) << c.text.toStdString() << ": " << QColor(reading.ink).name().toStdString()
                                          << " on " << QColor(reading.background).name().toStdString();
        }
        EXPECT_EQ(judged, 3) << m_report.toStdString();
    }
}

// Apply pushes the new settings into the open windows and keeps them in their order: the sleep
// timer open behind the options window stays behind it, on the X server's picture too, and the
// options window keeps the focus.
TEST_F(OptionsE2E, ApplyKeepsTheWindowsInTheirOrder)
{
    qputenv("ORVALEN_TEST_INSPECT_DRAWING", "1");
    const auto inspected = qScopeGuard([] { qunsetenv("ORVALEN_TEST_INSPECT_DRAWING"); });
    e2e::X11Session& session = *m_session;
    // The sleep timer at the screen's top left, where the options window in the middle stands
    // over its lower right corner.
    session.setSetting(QStringLiteral("SleepTimerLeft"), QStringLiteral("3600"));
    session.setSetting(QStringLiteral("SleepTimerTop"), QStringLiteral("1500"));
    session.setSetting(QStringLiteral("SleepPlayOption"), QStringLiteral("0"));
    openOptions({QStringLiteral("//sleep")});
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(session.waitForReport(
        [](const QString& r) {
            const auto sleep = lineOf(r, QStringLiteral("SleepTimer"), QStringLiteral("SleepTimer"));
            return sleep && sleep->visible;
        },
        testsupport::wallBound(15000), &m_report))
        << m_report.toStdString();
    ASSERT_TRUE(e2e::waitForActiveWindow(session, QStringLiteral("Orvalen Options"), testsupport::wallBound(10000)));
    m_report = session.inspect();
    const auto options = e2e::shownControl(m_report, kWindow, kWindow);
    const auto sleep = e2e::shownControl(m_report, QStringLiteral("SleepTimer"), QStringLiteral("SleepTimer"));
    ASSERT_TRUE(options && sleep);
    const QRect overlap = options->pixels.intersected(sleep->pixels);
    ASSERT_FALSE(overlap.isEmpty()) << "the two windows overlap";
    const QImage before = e2e::screenPicture(session, QStringLiteral("before-apply"));
    ASSERT_FALSE(before.isNull());

    // Another theme, chosen in the Appearance page's list (the list before the pattern list that
    // takes the focus there), then Apply.
    ASSERT_EQ(focusThemeList({QStringLiteral("Down")}), 0);
    ASSERT_TRUE(session.waitForReport(
        [](const QString& r) {
            const auto list = lineOf(r, kWindow, QStringLiteral("ColorTheme"));
            return list && list->visible && list->text == QLatin1String("Spicey Hot");
        },
        testsupport::wallBound(10000), &m_report))
        << m_report.toStdString();
    ASSERT_TRUE(session.waitForReport(
        [](const QString& r) {
            const auto apply = lineOf(r, kWindow, QStringLiteral("saveButton"));
            return apply && apply->enabled;
        },
        testsupport::wallBound(10000), &m_report))
        << m_report.toStdString();
    // Every window the window manager makes the active one while Apply runs, as it announces it.
    const QString sleepId
        = QStringLiteral("0x%1").arg(e2e::outputOf(session, QStringLiteral("xdotool"),
                                         {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                             QStringLiteral("--name"), QStringLiteral("^ Sleep Timer$")})
                                         .split(QLatin1Char('\n'))
                                         .value(0)
                                         .toULongLong(),
            0, 16);
    QProcess spy;
    spy.setProcessEnvironment(session.environment());
    spy.start(QStringLiteral("xprop"),
        {QStringLiteral("-spy"), QStringLiteral("-root"), QStringLiteral("_NET_ACTIVE_WINDOW")});
    ASSERT_TRUE(spy.waitForStarted(5000));
    const auto stopSpy = qScopeGuard([&] {
        spy.kill();
        spy.waitForFinished(3000);
    });
    // Its first line is the state before Apply.
    ASSERT_TRUE(spy.waitForReadyRead(int(testsupport::wallBound(5000))));
    const auto apply = e2e::shownControl(m_report, kWindow, QStringLiteral("saveButton"));
    ASSERT_TRUE(apply);
    ASSERT_TRUE(e2e::click(session, apply->pixels.center()));
    // Apply has run once its button is off again and the window's Cancel reads "Close".
    ASSERT_TRUE(session.waitForReport(
        [](const QString& r) {
            const auto button = lineOf(r, kWindow, QStringLiteral("saveButton"));
            const auto close = lineOf(r, kWindow, QStringLiteral("cancelButton"));
            return button && !button->enabled && close && close->text == QLatin1String("Close");
        },
        testsupport::wallBound(10000), &m_report))
        << m_report.toStdString();

    // The window manager's order, the focus, and the picture where the two windows overlap.
    // The options window is the active one once the window manager has acted on Apply's
    // requests; the sleep timer never was meanwhile, which would have brought it to the front.
    EXPECT_TRUE(e2e::waitForActiveWindow(session, QStringLiteral("Orvalen Options"), testsupport::wallBound(5000)))
        << e2e::activeWindowTitle(session).toStdString();
    EXPECT_TRUE(e2e::stackedAbove(session, QStringLiteral("Orvalen Options"), QStringLiteral("Sleep Timer")))
        << e2e::stackedWindowTitles(session).join(QLatin1Char('|')).toStdString();
    spy.kill();
    spy.waitForFinished(3000);
    const QString activations = QString::fromUtf8(spy.readAll());
    EXPECT_FALSE(activations.contains(sleepId, Qt::CaseInsensitive))
        << "the sleep timer " << sleepId.toStdString() << " was made the active window:\n"
        << activations.toStdString();
    const QImage after = e2e::screenPicture(session, QStringLiteral("after-apply"));
    ASSERT_FALSE(after.isNull());
    // The options window's own grey margin inside the overlap: the same before and after.
    int changed = 0;
    int compared = 0;
    for (int y = overlap.top() + 2; y < overlap.bottom() - 2; ++y) {
        for (int x = overlap.left() + 2; x < std::min(overlap.right() - 2, options->pixels.left() + 12); ++x) {
            ++compared;
            changed += before.pixel(x, y) != after.pixel(x, y);
        }
    }
    EXPECT_GT(compared, 0);
    EXPECT_EQ(changed, 0) << "of " << compared << " pixels of the options window's margin over the sleep timer";
}
