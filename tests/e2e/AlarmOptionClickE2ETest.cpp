// The alarm clock's play options on the real program: a click on an option selects it also when
// that click is the one that activates the window, and the picture shows the chosen option, and
// only it, filled.

#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

#include <optional>

#include "E2ESteps.h"
#include "MediaFixtures.h"
#include "TestSupport.h"
#include "X11Session.h"

namespace {

const QString kWindow = QStringLiteral("AlarmClock");

// The places of the four options on the screen, in pixels, from a report, in their order.
QList<QRect> optionPlaces(const QString& report)
{
    const auto window = e2e::lineOf(report, kWindow, kWindow);
    QList<QRect> places;
    if (!window)
        return places;
    for (const QString& l : report.split(QLatin1Char('\n'))) {
        const QStringList f = l.split(QLatin1Char('\t'));
        if (f.size() < 8 || f[0] != kWindow || f[1] != QLatin1String("playOption"))
            continue;
        const QStringList g = f[7].mid(int(qstrlen("twips="))).split(QLatin1Char(','));
        if (g.size() == 4)
            places << QRect((window->twips.left() + g[0].toInt()) / 15, (window->twips.top() + g[1].toInt()) / 15,
                g[2].toInt() / 15, g[3].toInt() / 15);
    }
    return places;
}

// Whether the round button of the option at `place` shows its dot: the middle of the 13-pixel
// circle, which stands at the option's left edge, centred on its height.
bool dotShown(const QImage& screen, const QRect& place)
{
    const QPoint middle(place.left() + 6, place.top() + place.height() / 2);
    return qGray(screen.pixel(middle)) < 100;
}

} // namespace

TEST(AlarmOptionClickE2E, AClickThatActivatesTheWindowSelectsTheOptionItLandsOn)
{
    for (const char* tool : {"xdotool", "openbox", "import", "xmessage"}) {
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            GTEST_SKIP() << tool << " is not available";
    }
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        GTEST_SKIP() << "no PulseAudio server of the test command";
    e2e::X11Session session;
    if (!session.ok() || !session.startWindowManager())
        GTEST_SKIP() << "Xvfb or the window manager did not start";
    ASSERT_TRUE(session.prepareNormalStart(false, 0));
    session.setSetting(QStringLiteral("AutoStart"), QStringLiteral("0"));
    // "Audio file" is the chosen option.
    session.setSetting(QStringLiteral("AlarmPlayOption"), QStringLiteral("3"));
    const QProcess* program = session.start({QStringLiteral("//alarm")});
    QString report;
    ASSERT_TRUE(session.waitForReport(
        [](const QString& r) { return optionPlaces(r).size() == 4; }, testsupport::wallBound(20000), &report))
        << report.toStdString();
    // The alarm window active first: on a loaded machine the window manager can hand it the
    // activation after the other window's has come, and so take that back.
    ASSERT_TRUE(e2e::waitUntil(
        [&] { return e2e::activeWindowTitle(session) == QLatin1String("Alarm Clock"); }, testsupport::wallBound(10000)))
        << "active: " << e2e::activeWindowTitle(session).toStdString();
    const QList<QRect> options = optionPlaces(e2e::reportWithPlaceSettled(session, kWindow, program->processId()));
    ASSERT_EQ(options.size(), 4);
    // Another window takes the activation, as the file dialog's end or a click elsewhere leaves it.
    QProcess other;
    other.setProcessEnvironment(session.environment());
    other.start(QStringLiteral("xmessage"),
        {QStringLiteral("-geometry"), QStringLiteral("+700+600"), QStringLiteral("elsewhere")});
    ASSERT_TRUE(other.waitForStarted(5000));
    const auto guard = qScopeGuard([&] {
        other.kill();
        other.waitForFinished(3000);
    });
    QString active;
    ASSERT_TRUE(e2e::waitUntil(
        [&] {
            active = e2e::activeWindowTitle(session);
            return active == QLatin1String("xmessage");
        },
        testsupport::wallBound(5000)))
        << "active: " << active.toStdString();

    // One click on the caption of "Alarm", the first option.
    const QPoint at(options[0].left() + 30, options[0].center().y());
    ASSERT_EQ(e2e::runOnDisplay(session, QStringLiteral("xdotool"),
                  {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                      QStringLiteral("click"), QStringLiteral("1")}),
        0);
    bool stored = false;
    for (int i = 0; i < 100 && !stored; ++i) {
        stored = session.setting(QStringLiteral("AlarmPlayOption")) == QLatin1String("0");
        if (!stored)
            QThread::msleep(testsupport::wallBound(50));
    }
    EXPECT_TRUE(stored) << "the option stored is " << session.setting(QStringLiteral("AlarmPlayOption")).toStdString();
    // The pointer away from the options, and the picture once the window has drawn them.
    e2e::runOnDisplay(
        session, QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("10"), QStringLiteral("10")});
    QImage screen;
    for (int i = 0; i < 40; ++i) {
        screen = e2e::screenPicture(session, QStringLiteral("AlarmClock-options"));
        if (!screen.isNull() && dotShown(screen, options[0]) && !dotShown(screen, options[3]))
            break;
        QThread::msleep(testsupport::wallBound(100));
    }
    ASSERT_FALSE(screen.isNull());
    EXPECT_TRUE(dotShown(screen, options[0])) << "\"Alarm\" is drawn chosen";
    EXPECT_FALSE(dotShown(screen, options[3])) << "\"Audio file\" is drawn not chosen";
}
