// The audio player's road in the real program: a double click on the tray icon opens the player
// on the current playlist, its first file plays through the sound server, the next follows at
// its end, and the stop button stops it without going on. On the screen itself, the panel's
// clock moves on while a song plays and its captions are there after the next song starts. Texts
// too long for their room end in "…" inside it.

#include <QElapsedTimer>
#include <QFile>
#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "DrawnText.h"
#include "E2ESteps.h"
#include "MediaFixtures.h"
#include "TestSupport.h"
#include "X11Session.h"

namespace {

// The report's line of a control of the audio player window, split at its tabs; empty when the
// window or the control is not shown.
QStringList controlLine(const QString& report, const QString& control)
{
    const QString start = QStringLiteral("PlayAudio\t") + control + QLatin1Char('\t');
    for (const QString& line : report.split(QLatin1Char('\n'))) {
        if (line.startsWith(start))
            return line.split(QLatin1Char('\t'));
    }
    return {};
}

QString controlText(const QString& report, const QString& control)
{
    const QStringList fields = controlLine(report, control);
    return fields.size() > 3 ? fields.at(3) : QString();
}

// The place a report gives for a control, in twips.
QRect twipsOf(const QStringList& fields)
{
    for (const QString& field : fields) {
        if (field.startsWith(QStringLiteral("twips="))) {
            const QStringList n = field.mid(6).split(QLatin1Char(','));
            if (n.size() == 4)
                return QRect(n[0].toInt(), n[1].toInt(), n[2].toInt(), n[3].toInt());
        }
    }
    return {};
}

int run(const e2e::X11Session& session, const QString& program, const QStringList& args, QByteArray* out = nullptr)
{
    QProcess p;
    p.setProcessEnvironment(session.environment());
    p.start(program, args);
    if (!p.waitForFinished(10000))
        return -1;
    if (out)
        *out = p.readAllStandardOutput();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

using e2e::playingStreamOf;
using e2e::waitUntil;

// Double-clicks the tray icon until the report shows `done`. The icon is clicked where the X
// server has it docked; a tray host that lost its panel while the window manager took it over
// is started again (the icon docks anew), and the click is given again.
bool doubleClickIconUntil(e2e::X11Session& session, const std::function<bool(const QString&)>& done, QString* report)
{
    const qint64 slow = testsupport::wallBound(1);
    for (int attempt = 0; attempt < 5; ++attempt) {
        QRect docked;
        waitUntil([&] { return (docked = session.dockedIcon()).isValid(); }, 5000 * slow);
        if (!docked.isValid()) {
            session.startTray();
            continue;
        }
        if (run(session, QStringLiteral("xdotool"),
                {QStringLiteral("mousemove"), QString::number(docked.center().x()),
                    QString::number(docked.center().y()), QStringLiteral("sleep"), QStringLiteral("0.2"),
                    QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"), QStringLiteral("--delay"),
                    QStringLiteral("80"), QStringLiteral("1")})
            != 0)
            return false;
        if (session.waitForReport(done, int(2000 * slow), report))
            return true;
    }
    return false;
}

TEST(AudioPlayerRoad, DoubleClickPlaysTheListAndStopHolds)
{
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        GTEST_SKIP() << "no sound server (PULSE_SERVER is not set)";
    for (const char* tool : {"xdotool", "pactl", "openbox", "sox"}) {
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            GTEST_SKIP() << tool << " is not available";
    }
    // The window manager comes first, so that it knows the tray host's panel from its start.
    e2e::X11Session session(e2e::X11Session::Tray::Later);
    if (!session.ok() || !session.startWindowManager() || !session.startTray())
        GTEST_SKIP() << "Xvfb, openbox or trayer is not available";

    const QStringList titles = {QStringLiteral("Alpha"), QStringLiteral("Bravo"), QStringLiteral("Charlie")};
    QStringList files;
    for (const QString& title : titles) {
        const QString path = session.root() + QLatin1Char('/') + title + QStringLiteral(".wav");
        ASSERT_TRUE(QFile::copy(testsupport::MediaFixtures::instance().wav(2), path));
        files << path;
    }
    ASSERT_TRUE(e2e::writeAudioPlaylist(session, files));

    QProcess* program = session.start();
    QString report;
    ASSERT_TRUE(session.waitForReport(&e2e::X11Session::trayShown, 20000, &report));
    const qint64 slow = testsupport::wallBound(1);

    // The double click on the icon opens the player with the three titles.
    const auto playerShown = [](const QString& r) {
        return controlText(r, QStringLiteral("PlayAudio")) == QLatin1String(" Audio Player");
    };
    const bool shown = doubleClickIconUntil(session, playerShown, &report);
    ASSERT_TRUE(shown) << report.toStdString();
    EXPECT_EQ(controlText(report, QStringLiteral("PlayList")), titles.join(QStringLiteral("\\n")));

    // The window comes up first, then its first file loads and plays through the sound server
    // within a second; the second title follows the first file.
    EXPECT_TRUE(session.waitForReport(
        [](const QString& r) { return controlText(r, QStringLiteral("DescriptionLabel")) == QLatin1String("Alpha"); },
        5000 * slow, &report))
        << report.toStdString();
    EXPECT_TRUE(waitUntil([&] { return playingStreamOf(session, program->processId()); }, 1000 * slow));
    ASSERT_TRUE(session.waitForReport(
        [](const QString& r) { return controlText(r, QStringLiteral("DescriptionLabel")) == QLatin1String("Bravo"); },
        6000 * slow, &report))
        << report.toStdString();

    // A click on stop: the stream stops at once and the list stays on the same title.
    const QRect window = twipsOf(controlLine(report, QStringLiteral("PlayAudio")));
    const QRect stop = twipsOf(controlLine(report, QStringLiteral("stopButton")));
    ASSERT_TRUE(stop.isValid());
    const QPoint at((window.x() + stop.center().x()) / 15, (window.y() + stop.center().y()) / 15);
    ASSERT_EQ(run(session, QStringLiteral("xdotool"),
                  {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                      QStringLiteral("click"), QStringLiteral("1")}),
        0);
    EXPECT_TRUE(waitUntil([&] { return !playingStreamOf(session, program->processId()); }, 500 * slow));
    QThread::msleep(3000);
    report = session.inspect();
    EXPECT_EQ(controlText(report, QStringLiteral("DescriptionLabel")), QStringLiteral("Bravo"));
    EXPECT_FALSE(playingStreamOf(session, program->processId()));
    EXPECT_EQ(program->state(), QProcess::Running);
}

} // namespace

namespace {

struct StartCase {
    const char* name;
    // The program gets the file as its argument; otherwise the start-up's auto-start runs.
    bool fileArgument;
    const char* title;
};

// The two roads in at start: a file named on the command line plays in the single-file layout,
// and with auto-start on the current playlist starts by itself.
TEST(AudioPlayerRoad, StartUpRoadsPlay)
{
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        GTEST_SKIP() << "no sound server (PULSE_SERVER is not set)";
    if (QStandardPaths::findExecutable(QStringLiteral("pactl")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("sox")).isEmpty())
        GTEST_SKIP() << "pactl or sox is not available";
    const StartCase cases[] = {
        {"a file on the command line", true, "Single"},
        {"auto-start of the playlist", false, "Listed"},
    };
    for (const StartCase& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::X11Session session;
        if (!session.ok())
            GTEST_SKIP() << "Xvfb or trayer is not available";
        const QString file = session.root() + QLatin1Char('/') + QLatin1String(c.title) + QStringLiteral(".wav");
        ASSERT_TRUE(QFile::copy(testsupport::MediaFixtures::instance().wav(3), file));
        ASSERT_TRUE(e2e::writeAudioPlaylist(session, {file}));
        if (!c.fileArgument)
            session.setSetting(QStringLiteral("AutoStart"), QStringLiteral("1"));
        const qint64 slow = testsupport::wallBound(1);
        QProcess* program = session.start(c.fileArgument ? QStringList {file} : QStringList {});
        QString report;
        ASSERT_TRUE(session.waitForReport(
            [&](const QString& r) {
                return controlText(r, QStringLiteral("DescriptionLabel")) == QLatin1String(c.title);
            },
            10000 * slow, &report))
            << report.toStdString();
        EXPECT_TRUE(waitUntil([&] { return playingStreamOf(session, program->processId()); }, 3000 * slow));
        // The single-file layout has no playlist grid in sight; the playlist layout has.
        const QStringList grid = controlLine(report, QStringLiteral("PlayList"));
        ASSERT_FALSE(grid.isEmpty());
        EXPECT_EQ(grid.contains(QStringLiteral("visible=1")), !c.fileArgument);
    }
}

} // namespace

namespace {

// Pixels of `area` brighter than the panel's black background: what is drawn there.
int inkIn(const QImage& screen, const QRect& area)
{
    int ink = 0;
    const QRect inside = area & screen.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x)
            ink += qGray(screen.pixel(x, y)) > 64;
    }
    return ink;
}

bool samePixels(const QImage& a, const QImage& b, const QRect& area)
{
    return a.copy(area) == b.copy(area);
}

// Where the player control's texts are on the screen: each caption of the information panel
// (found by its text, as the window has labels of the same names), the status and the time.
struct PanelPlaces {
    std::optional<QRect> time;
    std::vector<std::pair<QString, std::optional<QRect>>> texts;
};

PanelPlaces panelPlaces(const QString& report)
{
    const QString window = QStringLiteral("PlayAudio");
    const QStringList panel = {QStringLiteral("AudioPlayer1"), QStringLiteral("FrameVideo")};
    const QStringList strip = {QStringLiteral("AudioPlayer1"), QStringLiteral("StatusDisplay")};
    PanelPlaces places;
    places.time = e2e::screenPlace(report, window, strip, QStringLiteral("TimeLabel"));
    const std::pair<const char*, const char*> captions[]
        = {{"Label1", "Title:"}, {"Label2", "Artist:"}, {"Label4", "Album:"}, {"Label3", "Style:"}};
    for (const auto& [name, text] : captions) {
        places.texts.emplace_back(
            QLatin1String(text), e2e::screenPlace(report, window, panel, QLatin1String(name), QLatin1String(text)));
    }
    places.texts.emplace_back(
        QStringLiteral("status"), e2e::screenPlace(report, window, strip, QStringLiteral("Status")));
    places.texts.emplace_back(QStringLiteral("time"), places.time);
    return places;
}

// Two seconds apart, the control's clock has moved on, and so has its picture on the screen.
void expectClockMovesOnScreen(const e2e::X11Session& session, const QString& report)
{
    const PanelPlaces places = panelPlaces(report);
    ASSERT_TRUE(places.time.has_value()) << report.toStdString();
    // The control may say "Playing" a moment before the X server has the window's first paint:
    // the first picture is the first that shows the clock drawn.
    QImage before;
    waitUntil(
        [&] {
            before = e2e::screenPicture(session, QStringLiteral("clock-before"));
            return !before.isNull() && inkIn(before, *places.time) > 0;
        },
        5000 * testsupport::wallBound(1));
    const QString timeBefore = controlText(session.inspect(), QStringLiteral("TimeLabel"));
    QThread::msleep(2000);
    const QImage after = e2e::screenPicture(session, QStringLiteral("clock-after"));
    const QString timeAfter = controlText(session.inspect(), QStringLiteral("TimeLabel"));
    ASSERT_FALSE(before.isNull());
    ASSERT_FALSE(after.isNull());
    ASSERT_NE(timeBefore, timeAfter);
    EXPECT_GT(inkIn(before, *places.time), 0);
    EXPECT_FALSE(samePixels(before, after, *places.time))
        << "the time shown stayed while the control went from " << timeBefore.toStdString() << " to "
        << timeAfter.toStdString();
}

// The player's own clock and captions as the X server shows them: a label that the control
// changes but the display never repaints passes every look at the control's text, so these
// looks are at the screen's pixels.
TEST(AudioPlayerRoad, TheScreenShowsTheClockMoveAndTheCaptionsAfterNext)
{
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        GTEST_SKIP() << "no sound server (PULSE_SERVER is not set)";
    for (const char* tool : {"xdotool", "import", "openbox", "sox"}) {
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            GTEST_SKIP() << tool << " is not available";
    }
    e2e::X11Session session(e2e::X11Session::Tray::Later);
    if (!session.ok() || !session.startWindowManager() || !session.startTray())
        GTEST_SKIP() << "Xvfb, openbox or trayer is not available";

    QStringList files;
    for (const char* title : {"Alpha", "Bravo"}) {
        const QString path = session.root() + QLatin1Char('/') + QLatin1String(title) + QStringLiteral(".wav");
        ASSERT_TRUE(QFile::copy(testsupport::MediaFixtures::instance().wav(30), path));
        files << path;
    }
    ASSERT_TRUE(e2e::writeAudioPlaylist(session, files));
    session.setSetting(QStringLiteral("AutoStart"), QStringLiteral("1"));
    session.start();
    const qint64 slow = testsupport::wallBound(1);
    const auto playing = [](const QString& title) {
        return [title](const QString& r) {
            const auto status = e2e::lineOf(r, QStringLiteral("PlayAudio"), QStringLiteral("Status"));
            return controlText(r, QStringLiteral("DescriptionLabel")) == title && status
                && status->text == QLatin1String("Playing");
        };
    };
    QString report;
    ASSERT_TRUE(session.waitForReport(playing(QStringLiteral("Alpha")), 20000 * slow, &report)) << report.toStdString();

    // Two seconds apart, the control's clock has moved on, and so has its picture.
    ASSERT_NO_FATAL_FAILURE(expectClockMovesOnScreen(session, report));

    // Next: the second song plays, and every caption, the status and the time are on the screen.
    const auto next = e2e::screenPlace(report, QStringLiteral("PlayAudio"), {}, QStringLiteral("nextButton"));
    ASSERT_TRUE(next.has_value());
    ASSERT_EQ(run(session, QStringLiteral("xdotool"),
                  {QStringLiteral("mousemove"), QString::number(next->center().x()),
                      QString::number(next->center().y()), QStringLiteral("click"), QStringLiteral("1")}),
        0);
    ASSERT_TRUE(session.waitForReport(playing(QStringLiteral("Bravo")), 5000 * slow, &report)) << report.toStdString();
    const PanelPlaces places = panelPlaces(report);
    // The repaint may follow the song's start by a moment.
    QImage shown;
    const auto allInked = [&] {
        shown = e2e::screenPicture(session, QStringLiteral("after-next"));
        return std::all_of(places.texts.begin(), places.texts.end(),
            [&](const auto& text) { return text.second && inkIn(shown, *text.second) > 0; });
    };
    waitUntil(allInked, 2000 * slow);
    for (const auto& [text, place] : places.texts) {
        SCOPED_TRACE(text.toStdString());
        ASSERT_TRUE(place.has_value()) << report.toStdString();
        EXPECT_GT(inkIn(shown, *place), 0);
    }
}

struct ShownAnewCase {
    const char* name;
    // The program gets the file as its argument (the single-file layout, set on top before it
    // is first shown); otherwise the playlist starts by itself, and the window goes to the tray
    // with F2 and comes back by the icon.
    bool fileArgument;
};

// A window whose on-top state changed while it was out of sight gets a new window of the
// display's when it is shown; the panel's clock must still be seen to move there.
TEST(AudioPlayerRoad, TheClockMovesOnTheScreenWhenTheWindowIsShownAnew)
{
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        GTEST_SKIP() << "no sound server (PULSE_SERVER is not set)";
    for (const char* tool : {"xdotool", "import", "openbox", "sox"}) {
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            GTEST_SKIP() << tool << " is not available";
    }
    const ShownAnewCase cases[] = {{"a file on the command line", true}, {"back from the tray", false}};
    for (const ShownAnewCase& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::X11Session session(e2e::X11Session::Tray::Later);
        if (!session.ok() || !session.startWindowManager() || !session.startTray())
            GTEST_SKIP() << "Xvfb, openbox or trayer is not available";
        const QString file = session.root() + QStringLiteral("/Alpha.wav");
        ASSERT_TRUE(QFile::copy(testsupport::MediaFixtures::instance().wav(30), file));
        ASSERT_TRUE(e2e::writeAudioPlaylist(session, {file}));
        if (!c.fileArgument)
            session.setSetting(QStringLiteral("AutoStart"), QStringLiteral("1"));
        session.start(c.fileArgument ? QStringList {file} : QStringList {});
        const qint64 slow = testsupport::wallBound(1);
        const auto window
            = [](const QString& r) { return e2e::lineOf(r, QStringLiteral("PlayAudio"), QStringLiteral("PlayAudio")); };
        const auto shownPlaying = [&window](const QString& r) {
            const auto status = e2e::lineOf(r, QStringLiteral("PlayAudio"), QStringLiteral("Status"));
            return window(r) && window(r)->visible && status && status->text == QLatin1String("Playing")
                && controlText(r, QStringLiteral("DescriptionLabel")) == QLatin1String("Alpha");
        };
        QString report;
        ASSERT_TRUE(session.waitForReport(shownPlaying, 20000 * slow, &report)) << report.toStdString();
        if (!c.fileArgument) {
            ASSERT_EQ(e2e::pressKeyInWindow(session, QStringLiteral("Audio Player"), QStringLiteral("F2")), 0);
            ASSERT_TRUE(session.waitForReport(
                [&window](const QString& r) { return !r.isEmpty() && !(window(r) && window(r)->visible); }, 5000 * slow,
                &report))
                << report.toStdString();
            ASSERT_TRUE(doubleClickIconUntil(session, shownPlaying, &report)) << report.toStdString();
        }
        ASSERT_NO_FATAL_FAILURE(expectClockMovesOnScreen(session, report));
    }
}

} // namespace

namespace {

// The rightmost column of `area` drawn in a colour other than the area's commonest one (the
// background); -1 when nothing is drawn there.
int lastInkedColumn(const QImage& screen, const QRect& area)
{
    const QRect inside = area & screen.rect();
    if (inside.isEmpty())
        return -1;
    QHash<QRgb, int> counts;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            ++counts[screen.pixel(x, y) | 0xff000000u];
    const QRgb background = std::max_element(counts.keyValueBegin(), counts.keyValueEnd(), [](auto a, auto b) {
        return a.second < b.second;
    })->first;
    for (int x = inside.right(); x >= inside.left(); --x) {
        for (int y = inside.top(); y <= inside.bottom(); ++y) {
            if (e2e::contrast(screen.pixel(x, y) | 0xff000000u, background) >= 1.5)
                return x;
        }
    }
    return -1;
}

// Texts too long for the player: the caption line (the file's title) and the panel's title,
// artist and album end in "…" where they stop, and on the screen they end there, inside their
// room: the caption inside its line, the tags before the panel's inner bevel, with the "…" drawn.
TEST(AudioPlayerRoad, LongTitleAndTagsEndInAnEllipsisInsideTheirRoom)
{
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        GTEST_SKIP() << "no sound server (PULSE_SERVER is not set)";
    for (const char* tool : {"xdotool", "import", "openbox", "ffmpeg"}) {
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            GTEST_SKIP() << tool << " is not available";
    }
    if (!testsupport::MediaFixtures::toolsPresent())
        GTEST_SKIP() << "sox, lame or ffmpeg is missing";
    qputenv("ORVALEN_TEST_INSPECT_DRAWING", "1");
    const auto unset = qScopeGuard([] { qunsetenv("ORVALEN_TEST_INSPECT_DRAWING"); });
    e2e::X11Session session(e2e::X11Session::Tray::Later);
    if (!session.ok() || !session.startWindowManager() || !session.startTray())
        GTEST_SKIP() << "Xvfb, openbox or trayer is not available";

    const QString title = QStringLiteral("A song whose file name is far too long for the caption line of the player");
    const QString file = session.root() + QLatin1Char('/') + title + QStringLiteral(".mp3");
    const std::pair<const char*, QString> tags[] = {
        {"TitleLabel", QStringLiteral("A title far longer than the panel of the player has room for")},
        {"AuthorLabel", QStringLiteral("An artist whose name runs on well past the edge of the panel")},
        {"AlbumLabel", QStringLiteral("An album named at such length that no panel could hold it")},
    };
    ASSERT_EQ(testsupport::runProgram(QStringLiteral("ffmpeg"),
                  {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-i"),
                      testsupport::MediaFixtures::instance().mp3(30), QStringLiteral("-c"), QStringLiteral("copy"),
                      QStringLiteral("-id3v2_version"), QStringLiteral("3"), QStringLiteral("-metadata"),
                      QStringLiteral("title=") + tags[0].second, QStringLiteral("-metadata"),
                      QStringLiteral("artist=") + tags[1].second, QStringLiteral("-metadata"),
                      QStringLiteral("album=") + tags[2].second, file}),
        0);
    ASSERT_TRUE(e2e::writeAudioPlaylist(session, {file}));
    session.setSetting(QStringLiteral("AutoStart"), QStringLiteral("1"));
    session.start();
    QString report;
    ASSERT_TRUE(session.waitForReport(
        [](const QString& r) {
            const auto status = e2e::lineOf(r, QStringLiteral("PlayAudio"), QStringLiteral("Status"));
            const QString shown = controlText(r, QStringLiteral("AlbumLabel"));
            return status && status->text == QLatin1String("Playing") && !shown.isEmpty()
                && shown != QLatin1String("Unknown");
        },
        int(testsupport::wallBound(20000)), &report))
        << report.toStdString();

    const QStringList panel = {QStringLiteral("AudioPlayer1"), QStringLiteral("FrameVideo")};
    const auto frame = e2e::screenPlace(
        report, QStringLiteral("PlayAudio"), {QStringLiteral("AudioPlayer1")}, QStringLiteral("FrameVideo"));
    ASSERT_TRUE(frame.has_value()) << report.toStdString();
    // The panel's inner bevel line stands 90 twips before its right edge.
    const int bevel = frame->right() + 1 - 90 / 15;
    std::vector<std::pair<QString, QString>> texts = {{QStringLiteral("DescriptionLabel"), title}};
    for (const auto& [name, tag] : tags)
        texts.emplace_back(QLatin1String(name), tag);
    const auto drawnNamed = [&](const QString& name) {
        std::optional<e2e::DrawnControl> drawn;
        for (const e2e::DrawnControl& c : e2e::drawnControls(report)) {
            if (c.window == QLatin1String("PlayAudio") && c.name == name && c.visible)
                drawn = c;
        }
        return drawn;
    };
    // The room a text is drawn in.
    const auto lineOf = [&](const QString& name, const e2e::DrawnControl& drawn) {
        QRect line = drawn.textArea.intersected(drawn.shown);
        if (name != QLatin1String("DescriptionLabel"))
            line.setRight(bevel - 1);
        return line;
    };
    // Where the shortened text's letters end: where its width does.
    const auto expectedEnd = [](const e2e::DrawnControl& drawn) {
        return drawn.textArea.left() + int(std::ceil(QFontMetricsF(drawn.font).horizontalAdvance(drawn.text))) - 1;
    };
    // The report may say "Playing" a moment before the X server has the window's paint: the
    // picture judged is the first on which every text ends where it should, or the last taken.
    QImage screen;
    waitUntil(
        [&] {
            screen = e2e::screenPicture(session, QStringLiteral("PlayAudio-long"));
            return !screen.isNull() && std::all_of(texts.begin(), texts.end(), [&](const auto& text) {
                const auto drawn = drawnNamed(text.first);
                return drawn
                    && std::abs(lastInkedColumn(screen, lineOf(text.first, *drawn)) - expectedEnd(*drawn)) <= 3;
            });
        },
        testsupport::wallBound(5000));
    ASSERT_FALSE(screen.isNull());
    for (const auto& [name, whole] : texts) {
        SCOPED_TRACE(name.toStdString());
        const std::optional<e2e::DrawnControl> drawn = drawnNamed(name);
        ASSERT_TRUE(drawn.has_value()) << report.toStdString();
        ASSERT_TRUE(drawn->text.endsWith(QChar(0x2026))) << drawn->text.toStdString();
        EXPECT_TRUE(whole.startsWith(drawn->text.chopped(1))) << drawn->text.toStdString();
        // Its letters end where the shortened text's width does, inside the room it has.
        const QRect line = lineOf(name, *drawn);
        const int end = lastInkedColumn(screen, line);
        EXPECT_LE(std::abs(end - expectedEnd(*drawn)), 3) << "text ends at " << end - drawn->textArea.left() << " of "
                                                          << expectedEnd(*drawn) + 1 - drawn->textArea.left();
        EXPECT_LE(end, name == QLatin1String("DescriptionLabel") ? line.right() : bevel - 2);
    }
}

} // namespace
