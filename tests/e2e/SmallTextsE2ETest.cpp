// The small texts that stood pale on the windows' fades, judged on the X server's picture in the
// three themes of a new user's walk: they must read at 4.5:1, the figure small text asks. The
// alarm clock's play options (one of them greyed), the sleep timer's end countdown with the edge
// of its fade, and the hint on the appearance page's theme sample.

#include <QFontMetricsF>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <functional>

#include "DrawnText.h"
#include "E2ESteps.h"
#include "MediaFixtures.h"
#include "ScopedEnvironment.h"
#include "TestSupport.h"
#include "X11Session.h"

namespace {

constexpr double kSmallText = 4.5;

using e2e::lineOf;

using e2e::shownControl;

// Where a control's caption is drawn on the screen: the room it gives its text and that is in
// sight, as wide as the text, a pixel in from the top and bottom.
QRect captionExtent(const e2e::DrawnControl& c)
{
    e2e::DrawnControl measured = c;
    measured.textArea = c.textArea.intersected(c.shown);
    return e2e::textExtent(measured.textArea, e2e::textSize(measured), c.align).adjusted(0, 1, 0, -1);
}

// A caption read letter by letter: each letter against the clear columns beside it, so that a
// text whose letters take black on the light part of a fade and white on the dark part is read
// as the user sees it.
e2e::Reading readLetters(const QImage& screen, const e2e::DrawnControl& c)
{
    const QRect area = captionExtent(c).adjusted(-3, 0, 3, 0);
    return e2e::readMixedInkContrast(
        screen, area, int(c.text.count(QLatin1Char('\n'))) + 1, QFontMetricsF(c.font).lineSpacing());
}

std::string described(const e2e::Reading& r)
{
    return QStringLiteral("%1 on %2, %3:1")
        .arg(QColor(r.ink).name(), QColor(r.background).name())
        .arg(r.ratio, 0, 'f', 2)
        .toStdString();
}

class SmallTextsE2E : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* tool : {"xdotool", "import", "openbox", "trayer"}) {
            if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
                GTEST_SKIP() << tool << " is not available";
        }
        m_env.set("ORVALEN_TEST_INSPECT_DRAWING", QStringLiteral("1"));
        // Four times the speed: the end countdown comes 15 seconds after the sleep timer is
        // turned on with two minutes, and stays 15 seconds.
        m_env.set("ORVALEN_TEST_TIME_SCALE", QStringLiteral("4"));
    }

    // Reads the screen until `judge` is content with it (a window shown a moment ago may still
    // be painting) or the time is up; the last reading stays in `reading`.
    bool readUntil(const QString& name, const std::function<bool(const QImage&)>& judge)
    {
        return e2e::waitUntil(
            [&] {
                const QImage screen = e2e::screenPicture(*m_session, name);
                return !screen.isNull() && judge(screen);
            },
            testsupport::wallBound(8000));
    }

    void clickAt(const QPoint& at)
    {
        e2e::runOnDisplay(*m_session, QStringLiteral("xdotool"),
            {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()), QStringLiteral("sleep"),
                QStringLiteral("0.2"), QStringLiteral("click"), QStringLiteral("1")});
    }

    // The alarm clock's options "Compact disk (CD)" and the greyed "Audio playlist", letter by
    // letter.
    void judgeAlarmOptions(const QString& theme)
    {
        QString report;
        // The options in their order: "Alarm", "Audio playlist", "Compact disk (CD)", "Audio file".
        ASSERT_TRUE(m_session->waitForReport(
            [](const QString& r) {
                const auto playlist = shownControl(r, QStringLiteral("AlarmClock"), QStringLiteral("playOption"), 1);
                return playlist && !playlist->enabled
                    && shownControl(r, QStringLiteral("AlarmClock"), QStringLiteral("playOption"), 2);
            },
            testsupport::wallBound(20000), &report))
            << report.toStdString();
        auto playlist = *shownControl(report, QStringLiteral("AlarmClock"), QStringLiteral("playOption"), 1);
        auto cd = *shownControl(report, QStringLiteral("AlarmClock"), QStringLiteral("playOption"), 2);
        playlist.text = QStringLiteral("Audio playlist");
        cd.text = QStringLiteral("Compact disk (CD)");
        e2e::Reading cdReading;
        e2e::Reading playlistReading;
        readUntil(QStringLiteral("AlarmClock-") + theme, [&](const QImage& screen) {
            cdReading = readLetters(screen, cd);
            playlistReading = readLetters(screen, playlist);
            return cdReading.ratio >= kSmallText && playlistReading.ratio >= kSmallText;
        });
        EXPECT_TRUE(cdReading.inkFound && playlistReading.inkFound);
        EXPECT_GE(cdReading.ratio, kSmallText) << "\"Compact disk (CD)\": " << described(cdReading);
        EXPECT_GE(playlistReading.ratio, kSmallText) << "the greyed \"Audio playlist\": " << described(playlistReading);
    }

    // The end countdown: its title and "seconds remaining", and its fade reaching the right edge.
    void judgeEndCountdown(const QString& theme)
    {
        QString report;
        m_session->start({QStringLiteral("//sleep")});
        ASSERT_TRUE(m_session->waitForReport(
            [](const QString& r) {
                const auto button = lineOf(r, QStringLiteral("SleepTimer"), QStringLiteral("sleepButton"));
                return button && button->visible && button->enabled;
            },
            testsupport::wallBound(15000), &report))
            << report.toStdString();
        const auto button = shownControl(report, QStringLiteral("SleepTimer"), QStringLiteral("sleepButton"));
        ASSERT_TRUE(button);
        e2e::waitForActiveWindow(*m_session, QStringLiteral("Sleep Timer"), testsupport::wallBound(5000));
        clickAt(button->pixels.center());
        ASSERT_TRUE(m_session->waitForReport(
            [](const QString& r) {
                return shownControl(r, QStringLiteral("SleepExecute"), QStringLiteral("Label2")).has_value();
            },
            testsupport::wallBound(40000), &report))
            << report.toStdString();
        const auto title = shownControl(report, QStringLiteral("SleepExecute"), QStringLiteral("Label1"));
        const auto seconds = shownControl(report, QStringLiteral("SleepExecute"), QStringLiteral("Label2"));
        ASSERT_TRUE(title && seconds);
        e2e::Reading titleReading;
        e2e::Reading secondsReading;
        int stripe = -1;
        // Read while the countdown shows: it closes itself at its end, and a picture taken after
        // that shows whatever was behind it. The readings of the last picture with it stay.
        const auto countdownShown = [&] {
            return shownControl(m_session->inspect(), QStringLiteral("SleepExecute"), QStringLiteral("Label1"))
                .has_value();
        };
        readUntil(QStringLiteral("SleepExecute-") + theme, [&](const QImage& screen) {
            if (!countdownShown())
                return true;
            const e2e::Reading titleNow = readLetters(screen, *title);
            const e2e::Reading secondsNow = readLetters(screen, *seconds);
            // The right edge: its last two columns go on with the fade beside them (the band
            // fades to black there), beside the two lines, which span the window's width.
            const QRect w = title->pixels.united(seconds->pixels);
            int stripeNow = 0;
            for (int y = w.top(); y <= w.bottom(); ++y) {
                const double beside = e2e::luminance(screen.pixel(w.right() - 3, y));
                for (int x = w.right() - 1; x <= w.right(); ++x)
                    stripeNow += e2e::contrast(screen.pixel(x, y), screen.pixel(w.right() - 3, y)) > 1.5
                        && e2e::luminance(screen.pixel(x, y)) > beside;
            }
            // The picture counts only when the countdown still showed once it was taken.
            if (!countdownShown())
                return true;
            titleReading = titleNow;
            secondsReading = secondsNow;
            stripe = stripeNow;
            return titleReading.ratio >= kSmallText && secondsReading.ratio >= kSmallText && stripe == 0;
        });
        EXPECT_GE(titleReading.ratio, kSmallText) << "\"Sleep Timer\": " << described(titleReading);
        EXPECT_GE(secondsReading.ratio, kSmallText) << "\"seconds remaining\": " << described(secondsReading);
        EXPECT_EQ(stripe, 0) << "pixels of the right edge at x " << title->pixels.right()
                             << " stand out lighter than the fade beside them";
    }

    // The theme sample on the appearance page, opened by the tray menu's colour entry.
    void judgeSampleHint(const QString& theme)
    {
        const QRect icon = e2e::waitForDockedIcon(*m_session);
        ASSERT_TRUE(icon.isValid());
        e2e::runOnDisplay(*m_session, QStringLiteral("xdotool"),
            {QStringLiteral("mousemove"), QString::number(icon.center().x()), QString::number(icon.center().y()),
                QStringLiteral("click"), QStringLiteral("3")});
        ASSERT_TRUE(e2e::clickMenuEntry(*m_session, QStringLiteral("MenuTray"), QStringLiteral("mnuOptions")));
        ASSERT_TRUE(e2e::clickMenuEntry(*m_session, QStringLiteral("mnuOptions"), QStringLiteral("mnuColors")));
        QString report;
        ASSERT_TRUE(m_session->waitForReport(
            [](const QString& r) {
                return shownControl(r, QStringLiteral("OptionsEntry"), QStringLiteral("Label10")).has_value();
            },
            testsupport::wallBound(15000), &report))
            << report.toStdString();
        const auto hint = shownControl(report, QStringLiteral("OptionsEntry"), QStringLiteral("Label10"));
        e2e::Reading reading;
        readUntil(QStringLiteral("OptionsEntry-sample-") + theme, [&](const QImage& screen) {
            // The hint wraps into three lines of its room's width.
            const QRect area = hint->textArea.intersected(hint->shown).adjusted(-2, 0, 2, 0);
            reading = e2e::readMixedInkContrast(screen, area, 3, QFontMetricsF(hint->font).lineSpacing());
            return reading.ratio >= kSmallText;
        });
        EXPECT_TRUE(reading.inkFound);
        EXPECT_GE(reading.ratio, kSmallText) << "\"Click here to see a full-sized sample.\": " << described(reading);
    }

    testsupport::ScopedEnvironment m_env;
    std::unique_ptr<e2e::X11Session> m_session;
};

} // namespace

TEST_F(SmallTextsE2E, ThePaleSmallTextsReadAtFourAndAHalfToOneInEachTheme)
{
    for (const auto& t : e2e::kWalkThemes) {
        SCOPED_TRACE(t.name);
        const QString theme = QString::number(t.theme);
        m_session = std::make_unique<e2e::X11Session>();
        if (!m_session->ok() || !m_session->startWindowManager())
            GTEST_SKIP() << "Xvfb, the tray host or the window manager did not start";
        // No playlist: the alarm's "Audio playlist" is greyed.
        ASSERT_TRUE(m_session->prepareNormalStart(false, 0));
        m_session->setSetting(QStringLiteral("AutoStart"), QStringLiteral("0"));
        m_session->setSetting(QStringLiteral("ColorTheme"), theme);
        m_session->setSetting(QStringLiteral("AlarmStatus"), QStringLiteral("Off"));
        m_session->setSetting(QStringLiteral("AlarmPlayOption"), QStringLiteral("0"));
        m_session->setSetting(QStringLiteral("SleepPlayOption"), QStringLiteral("0"));
        m_session->setSetting(QStringLiteral("SleepMinutes"), QStringLiteral("2"));
        m_session->setSetting(QStringLiteral("SleepWindowsShutdown"), QStringLiteral("0"));
        m_session->start({QStringLiteral("//alarm")});
        judgeAlarmOptions(theme);
        judgeEndCountdown(theme);
        judgeSampleHint(theme);
        m_session.reset();
    }
}
