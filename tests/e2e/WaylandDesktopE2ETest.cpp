// The real program in a Wayland session, as a user whose desktop starts one gets it: a headless
// Wayland compositor (weston) with XWayland beside it, the session's variables set, no platform
// chosen and Qt's Wayland plug-in installed. It runs on XWayland's display: its hotkeys are held
// there and a key sent into XWayland acts, the audio player opens at its stored place, and its
// icon docks in an XEmbed tray that starts after it. A platform the user names is kept, and an X
// display that does not answer leaves it running on the compositor.

#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "CdPlayerSteps.h"
#include "E2ESteps.h"
#include "KeyGrabProbe.h"
#include "MediaFixtures.h"
#include "TestSupport.h"
#include "X11Session.h"
#include "platform/hotkeys/KeyGrabs.h"

namespace {

using testsupport::KeyGrabProbe;

const char kThroughXWayland[] = "orvalen: this is a Wayland session; Orvalen runs on X11 through XWayland";
const char kWaylandClient[] = "orvalen: running as a Wayland client";
const char kKeysWithFocus[] = "the global hotkeys then act only while one has it";
const char kNoTray[] = "no system tray is available";
const char kTrayHosts[] = "in a Wayland session the icon needs a StatusNotifierItem host";
const char kHotkeysOff[] = "the global hotkeys are off";
// Said only where no X display is named: in these cases one is, and it answers or not.
const char kNoXDisplay[] = "no X11 display";
const char kHotkeysOffAsWaylandClient[]
    = "orvalen: running as a Wayland client, which cannot take keys from the whole desktop; the global hotkeys are off";
const char kHotkeysOffOffscreen[]
    = "orvalen: running on the \"offscreen\" platform, not on an X11 display; the global hotkeys are off";

// The stored place of the audio player, in twips (15 a pixel): 200, 150 pixels.
constexpr int kAudioLeft = 3000;
constexpr int kAudioTop = 2250;

class WaylandDesktop : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const QString tool = e2e::missingTool({"weston", "Xwayland", "trayer", "xdotool", "xwininfo"});
            !tool.isEmpty())
            GTEST_SKIP() << tool.toStdString() << " is not available";
        // The audio player opens only where sound can play.
        if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
            GTEST_SKIP() << "no PulseAudio server of the test command";
        m_session = std::make_unique<e2e::X11Session>(
            e2e::X11Session::Tray::Later, e2e::X11Session::Server::WaylandWithXWayland);
        if (!m_session->ok())
            GTEST_SKIP() << "weston with XWayland did not start";
        if (!testsupport::MediaFixtures::toolsPresent())
            GTEST_SKIP() << "sox, lame or ffmpeg is missing";
        // A playlist of one song, which the audio player opens on.
        const QString song = m_session->root() + QStringLiteral("/Alpha.wav");
        ASSERT_TRUE(QFile::copy(testsupport::MediaFixtures::instance().wav(2), song));
        ASSERT_TRUE(e2e::writeAudioPlaylist(*m_session, {song}));
        m_session->setSetting(QStringLiteral("CddbAccess"), QStringLiteral("0"));
        m_session->setSetting(QStringLiteral("AudioLeft"), QString::number(kAudioLeft));
        m_session->setSetting(QStringLiteral("AudioTop"), QString::number(kAudioTop));
    }

    // Starts the program, with the session's variables changed by `variables` ("NAME=value"),
    // its error output kept apart to be read.
    void start(const QStringList& variables = {})
    {
        m_err.clear();
        const QStringList wrapper
            = variables.isEmpty() ? QStringList() : QStringList {QStringLiteral("env")} + variables;
        m_program = m_session->start({}, wrapper, QProcess::SeparateChannels);
        ASSERT_TRUE(m_session->waitForReport([](const QString&) { return true; }, int(testsupport::wallBound(15000))))
            << errors().toStdString();
    }

    void stop()
    {
        m_program->terminate();
        m_program->waitForFinished(int(testsupport::wallBound(10000)));
    }

    // Reads the error output until it holds `text` or the time is up.
    bool waitForError(const char* text)
    {
        QElapsedTimer clock;
        clock.start();
        while (!m_err.contains(QLatin1String(text)) && clock.elapsed() < testsupport::wallBound(5000)) {
            m_program->waitForReadyRead(100);
            m_err += QString::fromLocal8Bit(m_program->readAllStandardError());
        }
        return m_err.contains(QLatin1String(text));
    }

    QString errors()
    {
        if (m_program)
            m_err += QString::fromLocal8Bit(m_program->readAllStandardError());
        return m_err;
    }

    // How many lock variants of Ctrl+Alt+key another client (the program) holds on XWayland.
    int held(char key) const
    {
        KeyGrabProbe probe(m_session->display().toLocal8Bit());
        return probe.ok()
            ? probe.heldVariants(KeyGrabProbe::kCtrlAlt, platform::hotkeys::keysymForVirtualKey(quint32(key)))
            : -1;
    }

    bool waitForHeld(char key, int variants) const
    {
        QElapsedTimer clock;
        clock.start();
        while (held(key) != variants && clock.elapsed() < testsupport::wallBound(10000))
            QThread::msleep(100);
        return held(key) == variants;
    }

    // The X window of the shown window titled `title`; empty when there is none.
    QString windowId(const QString& title) const
    {
        return e2e::outputOf(*m_session, QStringLiteral("xdotool"),
            {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                QRegularExpression::escape(title)})
            .section(QLatin1Char('\n'), 0, 0);
    }

    // Where the X server has the window `id`: its outer corner on the screen.
    std::optional<QPoint> placeOnDisplay(const QString& id) const
    {
        if (id.isEmpty())
            return std::nullopt;
        const QString info = e2e::outputOf(*m_session, QStringLiteral("xwininfo"), {QStringLiteral("-id"), id});
        const auto x = QRegularExpression(QStringLiteral(R"(Absolute upper-left X:\s+(-?\d+))")).match(info);
        const auto y = QRegularExpression(QStringLiteral(R"(Absolute upper-left Y:\s+(-?\d+))")).match(info);
        if (!x.hasMatch() || !y.hasMatch())
            return std::nullopt;
        return QPoint(x.captured(1).toInt(), y.captured(1).toInt());
    }

    // Whether any window of the program is on XWayland's display.
    bool programWindowOnDisplay() const
    {
        return e2e::outputOf(*m_session, QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")})
            .contains(QLatin1String(R"(("orvalen" "Orvalen"))"));
    }

    std::unique_ptr<e2e::X11Session> m_session;
    QProcess* m_program = nullptr;
    QString m_err;
};

} // namespace

TEST_F(WaylandDesktop, RunsThroughXWaylandWithItsHotkeysItsPlayersPlaceAndALateTray)
{
    start();
    // On X11 through XWayland, said once; no tray host yet, said with the hosts a Wayland desktop
    // needs.
    ASSERT_TRUE(waitForError(kThroughXWayland)) << errors().toStdString();
    ASSERT_TRUE(waitForError(kTrayHosts)) << errors().toStdString();
    EXPECT_TRUE(m_err.contains(QLatin1String(kNoTray)));

    // Its hotkeys are held on XWayland's display, and what the compositor may withhold of them
    // is said once.
    ASSERT_TRUE(waitForHeld('L', 4));
    EXPECT_TRUE(waitForError(kKeysWithFocus)) << errors().toStdString();

    // An XEmbed tray started later on XWayland's display takes the icon.
    ASSERT_TRUE(m_session->startTray());
    const QRect icon = e2e::waitForDockedIcon(*m_session);
    EXPECT_TRUE(icon.isValid());
    EXPECT_TRUE(m_session->waitForReport(&e2e::X11Session::trayShown, int(testsupport::wallBound(5000))));

    // Ctrl+Alt+L sent into XWayland opens the audio player, at its stored place as the program
    // and as the X server have it.
    ASSERT_EQ(
        e2e::runTool(*m_session, QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+alt+l")}), 0);
    QString report;
    std::optional<QRect> place;
    ASSERT_TRUE(m_session->waitForReport(
        [&](const QString& r) {
            return (place = e2e::screenPlace(r, QStringLiteral("PlayAudio"), {}, QStringLiteral("PlayAudio")))
                .has_value();
        },
        int(testsupport::wallBound(10000)), &report))
        << report.toStdString();
    EXPECT_EQ(place->topLeft(), QPoint(kAudioLeft / 15, kAudioTop / 15));
    const auto line = e2e::lineOf(report, QStringLiteral("PlayAudio"), QStringLiteral("PlayAudio"));
    ASSERT_TRUE(line.has_value());
    const QString player = windowId(line->text);
    // The compositor's window manager puts the window in place a moment after it is mapped.
    const std::optional<QPoint> stored = QPoint(kAudioLeft / 15, kAudioTop / 15);
    std::optional<QPoint> onDisplay;
    QElapsedTimer clock;
    clock.start();
    while ((onDisplay = placeOnDisplay(player)) != stored && clock.elapsed() < testsupport::wallBound(5000))
        QThread::msleep(100);
    EXPECT_EQ(onDisplay, stored);
    // XWayland's root window has no picture of its own (the compositor shows the windows): the
    // player's window as the X server has it, drawn whole.
    const QString shot = m_session->root() + QStringLiteral("/PlayAudio.png");
    ASSERT_EQ(e2e::runOnDisplay(*m_session, QStringLiteral("import"), {QStringLiteral("-window"), player, shot}), 0);
    if (const QString keep = qEnvironmentVariable("ORVALEN_KEEP_SHOT"); !keep.isEmpty())
        QFile::copy(shot, keep + QStringLiteral("-PlayAudio-xwayland.png"));
    const QImage picture = QImage(shot).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.size(), place->size());
    QSet<QRgb> colours;
    for (int y = 0; y < picture.height(); y += 2) {
        for (int x = 0; x < picture.width(); x += 2)
            colours.insert(picture.pixel(x, y));
    }
    EXPECT_GT(colours.size(), 16) << "the player's window is blank";

    // Each notice once, and nothing said of hotkeys being off.
    const QString all = errors();
    for (const char* notice : {kThroughXWayland, kKeysWithFocus, kTrayHosts}) {
        SCOPED_TRACE(notice);
        EXPECT_EQ(all.count(QLatin1String(notice)), 1) << all.toStdString();
    }
    EXPECT_FALSE(all.contains(QLatin1String(kHotkeysOff))) << all.toStdString();
    EXPECT_EQ(m_program->state(), QProcess::Running);
}

// A platform the user names is kept; an X display that does not answer (XWayland stopped, a
// stale DISPLAY) leaves the program running on the compositor, saying what that withholds. Off
// X11 the hotkeys are off for the reason that holds, though DISPLAY names an X display; every
// line the program says begins with its name in one form.
TEST_F(WaylandDesktop, APlatformTheUserNamesIsKeptAndAnXDisplayThatDoesNotAnswerFallsBackToTheCompositor)
{
    struct Case {
        const char* variable;
        const char* notice;
        bool onXWayland;
        const char* hotkeysOff;
    };
    const Case cases[] = {
        {"QT_QPA_PLATFORM=wayland", kWaylandClient, false, kHotkeysOffAsWaylandClient},
        {"QT_QPA_PLATFORM=offscreen", nullptr, false, kHotkeysOffOffscreen},
        {"QT_QPA_PLATFORM=xcb", kThroughXWayland, true, nullptr},
        {"DISPLAY=:64999", kWaylandClient, false, kHotkeysOffAsWaylandClient},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variable);
        start({QLatin1String(c.variable)});
        if (HasFatalFailure())
            return;
        if (c.notice) {
            EXPECT_TRUE(waitForError(c.notice)) << errors().toStdString();
        }
        if (c.onXWayland) {
            EXPECT_TRUE(waitForHeld('L', 4));
        } else {
            // Off X11 the hotkeys are off, said once, and nothing of the program is on XWayland.
            EXPECT_TRUE(waitForError(c.hotkeysOff)) << errors().toStdString();
            EXPECT_EQ(held('L'), 0);
            EXPECT_FALSE(programWindowOnDisplay());
            EXPECT_FALSE(errors().contains(QLatin1String(kThroughXWayland)));
            EXPECT_EQ(errors().count(QLatin1String(kHotkeysOff)), 1) << errors().toStdString();
            EXPECT_FALSE(errors().contains(QLatin1String(kNoXDisplay))) << errors().toStdString();
        }
        EXPECT_EQ(m_program->state(), QProcess::Running) << errors().toStdString();
        stop();
        for (const QString& line : errors().split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            EXPECT_TRUE(line.startsWith(QLatin1String("orvalen: "))) << line.toStdString();
        }
    }
}
