// The notices of the real program under a window manager and a tray host: the speaker-volume
// reminder that an armed alarm clock shows at start.

#include <QElapsedTimer>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <optional>

#include "E2ESteps.h"
#include "MediaFixtures.h"
#include "TestSupport.h"
#include "X11Session.h"

namespace {

using e2e::lineOf;

bool shown(const QString& report, const char* window)
{
    const QString name = QLatin1String(window);
    const auto line = lineOf(report, name, name);
    return line && line->visible;
}

QRect pixelsOf(const QRect& twips)
{
    return QRect(twips.x() / 15, twips.y() / 15, twips.width() / 15, twips.height() / 15);
}

QString run(const e2e::X11Session& session, const QString& program, const QStringList& args, int* code = nullptr)
{
    QProcess p;
    p.setProcessEnvironment(session.environment());
    p.start(program, args);
    const bool ended = p.waitForFinished(10000);
    const int exit = ended && p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    if (code)
        *code = exit;
    if (exit != 0)
        std::cerr << program.toStdString() << " " << args.join(QLatin1Char(' ')).toStdString() << ": exit " << exit
                  << " " << p.readAllStandardError().toStdString() << std::endl;
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

bool xdotool(const e2e::X11Session& session, const QStringList& args)
{
    int code = -1;
    run(session, QStringLiteral("xdotool"), args, &code);
    return code == 0;
}

bool movePointer(const e2e::X11Session& session, const QPoint& to)
{
    return xdotool(session, {QStringLiteral("mousemove"), QString::number(to.x()), QString::number(to.y())});
}

bool clickAt(const e2e::X11Session& session, const QPoint& at)
{
    return xdotool(session,
        {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"),
            QStringLiteral("1")});
}

bool toolsPresent()
{
    for (const char* tool : {"xdotool", "xprop", "openbox"}) {
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            return false;
    }
    return true;
}

// A session with a window manager and a tray host.
class Notices : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!toolsPresent())
            GTEST_SKIP() << "xdotool, xprop or openbox is not available";
        m_session = std::make_unique<e2e::X11Session>(e2e::X11Session::Tray::Later);
        if (!m_session->ok() || !m_session->startWindowManager() || !m_session->startTray())
            GTEST_SKIP() << "Xvfb, openbox or trayer is not available";
        ASSERT_TRUE(m_session->prepareNormalStart(false, 1));
        m_session->setSetting(QStringLiteral("AutoStart"), QStringLiteral("0"));
        ASSERT_TRUE(movePointer(*m_session, QPoint(10, 10)));
    }

    // Starts the program with the alarm armed and waits until its reminder is shown, placed at
    // its full size (a report may catch it while it is being mapped); the report in `report`.
    void startUnderTheReminder(QString& report, QProcess*& program)
    {
        e2e::X11Session& session = *m_session;
        session.setSetting(QStringLiteral("AlarmStatus"), QStringLiteral("On"));
        session.setSetting(
            QStringLiteral("AlarmTime"), QTime::currentTime().addSecs(3 * 3600).toString(QStringLiteral("HH:mm:ss")));
        session.setSetting(QStringLiteral("AlarmDays"), QStringLiteral("1111111"));
        program = session.start();
        ASSERT_TRUE(session.waitForReport(
            [](const QString& r) {
                const auto w = lineOf(r, QStringLiteral("VolumeMessage"), QStringLiteral("VolumeMessage"));
                return w && w->visible && w->twips.size() == QSize(5040 + 90, 2190 + 90)
                    && w->twips.topLeft() != QPoint();
            },
            int(testsupport::wallBound(20000)), &report))
            << report.toStdString();
    }

    std::unique_ptr<e2e::X11Session> m_session;
};

} // namespace

TEST_F(Notices, ArmedAlarmShowsTheReminderAboveTheWorkAreaBottomForSevenSeconds)
{
    struct Case {
        const char* name;
        bool click;
    };
    const Case cases[] = {{"left alone", false}, {"clicked", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::X11Session& session = *m_session;
        QString report;
        QProcess* program = nullptr;
        startUnderTheReminder(report, program);
        if (HasFatalFailure())
            return;
        QElapsedTimer seen;
        seen.start();
        const char* texts[] = {"The Orvalen alarm clock", "is currently running.", "Make sure your speaker volume",
            "is loud enough to get your attention."};
        for (int i = 0; i < 4; ++i) {
            const auto label = lineOf(report, QStringLiteral("VolumeMessage"), QStringLiteral("Label%1").arg(i + 1));
            ASSERT_TRUE(label);
            EXPECT_EQ(label->text, QLatin1String(texts[i]));
            EXPECT_TRUE(label->visible);
        }
        const QRect place
            = pixelsOf(lineOf(report, QStringLiteral("VolumeMessage"), QStringLiteral("VolumeMessage"))->twips);
        const QRect area = e2e::workArea(session);
        if (area.isValid()) {
            EXPECT_EQ(area.y() + area.height() - (place.y() + place.height()), 20)
                << report.toStdString() << " work area " << area.x() << "," << area.y() << " " << area.width() << "x"
                << area.height();
            EXPECT_LE(std::abs((place.x() - area.x()) - (area.x() + area.width() - place.x() - place.width())), 1);
        }
        if (c.click) {
            // Aimed where the screen shows the notice: the window manager may first put it
            // elsewhere, until the program's move to its place reaches it.
            report = e2e::reportWithPlaceSettled(session, QStringLiteral("VolumeMessage"), program->processId());
            const auto settled = lineOf(report, QStringLiteral("VolumeMessage"), QStringLiteral("VolumeMessage"));
            ASSERT_TRUE(settled) << report.toStdString();
            ASSERT_TRUE(clickAt(session, pixelsOf(settled->twips).center()));
            EXPECT_TRUE(session.waitForReport([](const QString& r) { return !shown(r, "VolumeMessage"); },
                int(testsupport::wallBound(1500)), &report));
        } else {
            QThread::msleep(5500);
            EXPECT_TRUE(shown(session.inspect(), "VolumeMessage")) << "gone before its seven seconds";
            ASSERT_TRUE(session.waitForReport([](const QString& r) { return !shown(r, "VolumeMessage"); },
                int(testsupport::wallBound(4000)), &report));
            // Seen a moment after it loaded, so at most seven seconds and the report's latency.
            EXPECT_LE(seen.elapsed(), testsupport::wallBound(7000) + 1500);
        }
        program->terminate();
        program->waitForFinished(10000);
    }
}

// A song under a minute, named on the command line; the player is minimised and the pointer
// rests on the tray icon: the song notice shows the length as the player shows it.
TEST_F(Notices, ASongUnderAMinuteShowsItsLengthWithItsMinute)
{
    if (!testsupport::MediaFixtures::toolsPresent())
        GTEST_SKIP() << "sox or ffmpeg is not available";
    e2e::X11Session& session = *m_session;
    const QString song = session.root() + QStringLiteral("/Short Song.wav");
    // Just under a minute, so that the song still plays when the pointer comes to the icon: a
    // loaded machine can take half a minute over the steps before it.
    ASSERT_TRUE(QFile::copy(testsupport::MediaFixtures::instance().wav(59), song));
    session.start({song});
    QString report;
    ASSERT_TRUE(session.waitForReport(
        [](const QString& r) {
            const auto label = lineOf(r, QStringLiteral("PlayAudio"), QStringLiteral("DescriptionLabel"));
            return label && label->visible && label->text == QLatin1String("Short Song");
        },
        int(testsupport::wallBound(20000)), &report))
        << report.toStdString();
    // F2 minimises the player (its caption is the song's name once it plays). A player still busy
    // with its first steps on a loaded machine can miss the key, so it is pressed again until
    // the window is no longer viewable.
    const QString caption = QStringLiteral("Short Song|Audio Player");
    const auto minimised = [&] {
        return e2e::runOnDisplay(session, QStringLiteral("xdotool"),
                   {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), caption})
            == 1;
    };
    bool wentDown = false;
    for (int attempt = 0; attempt < 3 && !wentDown; ++attempt) {
        e2e::pressKeyInWindow(session, caption, QStringLiteral("F2"));
        wentDown = e2e::waitUntil(minimised, testsupport::slowed(5000));
    }
    ASSERT_TRUE(wentDown) << "the player was not minimised";
    const QRect icon = e2e::waitForDockedIcon(session);
    ASSERT_TRUE(icon.isValid());
    const auto noticeShown = [](const QString& r) {
        const auto title = lineOf(r, QStringLiteral("SongPopup"), QStringLiteral("SongTitle"));
        return title && title->visible && title->text.contains(QStringLiteral("(Length - "));
    };
    // The notice is what this test reads, not the hover: a hover the program missed on a loaded
    // machine is made again, as a user moves the pointer off and back.
    QString before;
    bool shown = false;
    for (int hover = 0; hover < 2 && !shown; ++hover) {
        if (hover > 0) {
            before = QStringLiteral("no notice after the first hover; the active window: ")
                + e2e::activeWindowTitle(session) + QLatin1Char('\n') + report;
            ASSERT_TRUE(movePointer(session, icon.center() - QPoint(0, 200)));
        }
        ASSERT_TRUE(movePointer(session, icon.center()));
        shown = session.waitForReport(noticeShown, int(testsupport::wallBound(hover == 0 ? 7000 : 20000)), &report);
    }
    ASSERT_TRUE(shown) << before.toStdString() << "\nafter the second:\n" << report.toStdString();
    if (!before.isEmpty())
        std::cout << "[ note ] " << before.left(200).toStdString() << std::endl;
    const QString text = lineOf(report, QStringLiteral("SongPopup"), QStringLiteral("SongTitle"))->text;
    EXPECT_TRUE(text.contains(QStringLiteral("(Length - 0:59)"))) << text.toStdString();
}

// The reminder comes up with the keyboard focus, so that a key closes it at once, as a click
// does: Esc or Space pressed wherever the focus is takes it away well before its seven seconds.
TEST_F(Notices, TheReminderHasTheFocusAndAKeyClosesIt)
{
    for (const char* key : {"Escape", "space"}) {
        SCOPED_TRACE(key);
        e2e::X11Session& session = *m_session;
        QString report;
        QProcess* program = nullptr;
        startUnderTheReminder(report, program);
        if (HasFatalFailure())
            return;
        const QRect place
            = pixelsOf(lineOf(report, QStringLiteral("VolumeMessage"), QStringLiteral("VolumeMessage"))->twips);
        // The window with the keyboard focus, as the X server has it: the reminder's.
        const auto focused = [&] {
            return run(session, QStringLiteral("xdotool"),
                {QStringLiteral("getwindowfocus"), QStringLiteral("getwindowgeometry"), QStringLiteral("--shell")});
        };
        const QString expected = QStringLiteral("X=%1\nY=%2\nWIDTH=%3\nHEIGHT=%4")
                                     .arg(place.x())
                                     .arg(place.y())
                                     .arg(place.width())
                                     .arg(place.height());
        QElapsedTimer waited;
        waited.start();
        QString focus = focused();
        while (!focus.contains(expected) && waited.elapsed() < testsupport::wallBound(1500)) {
            QThread::msleep(50);
            focus = focused();
        }
        ASSERT_TRUE(focus.contains(expected)) << "the focus is elsewhere:\n"
                                              << focus.toStdString() << "\nthe reminder:\n"
                                              << expected.toStdString();
        ASSERT_TRUE(xdotool(session, {QStringLiteral("key"), QLatin1String(key)}));
        EXPECT_TRUE(session.waitForReport(
            [](const QString& r) { return !shown(r, "VolumeMessage"); }, int(testsupport::wallBound(1500)), &report))
            << "still shown after the key";
        program->terminate();
        program->waitForFinished(10000);
    }
}
