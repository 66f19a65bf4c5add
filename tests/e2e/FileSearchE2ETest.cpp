// The Music Search window in the real program: opened from the tray, searching a music folder and
// a CUE/BIN image listed as the only CD drive, playing a found song in the audio player and a
// disc's track in the CD player, into the test's PulseAudio null sink.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QListWidget>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include <sys/stat.h>

#include "CdImageFixture.h"
#include "CdPlayerSteps.h"
#include "E2ESteps.h"
#include "MediaFixtures.h"
#include "TestSupport.h"
#include "X11Session.h"
#include "platform/ui/UiFont.h"

namespace {

const QString kWindow = QStringLiteral("FindFiles");
const QSize kClientPixels(370, 397);
const QString kMissing = QStringLiteral("\tThe selected file is missing or invalid\tvisible=1");

// Clicks a control of the window (`clicks` times) at `offset` from its top-left corner.
bool clickInWindow(const e2e::X11Session& session, const QString& control, QPoint offset, int clicks = 1)
{
    const QString r = session.inspect();
    // The report gives the window's frame; its controls stand in its client area.
    const QRect frame = e2e::lineRect(r, kWindow, kWindow);
    const QRect c = e2e::lineRect(r, kWindow, control);
    if (!frame.isValid() || !c.isValid())
        return false;
    const int border = (frame.width() - kClientPixels.width()) / 2;
    const QPoint client = frame.topLeft() + QPoint(border, frame.height() - kClientPixels.height() - border);
    const QPoint at = client + c.topLeft() + offset;
    return e2e::runTool(session, QStringLiteral("xdotool"),
               {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"),
                   QStringLiteral("--repeat"), QString::number(clicks), QStringLiteral("--delay"), QStringLiteral("80"),
                   QStringLiteral("1")})
        == 0;
}

class FileSearchE2E : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const QString tool = e2e::missingTool({"trayer", "xdotool", "pactl", "openbox", "sqlite3"});
            !tool.isEmpty())
            GTEST_SKIP() << tool.toStdString() << " is not available";
        if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
            GTEST_SKIP() << "no PulseAudio server of the test command";
        if (!testsupport::MediaFixtures::toolsPresent())
            GTEST_SKIP() << "sox, lame or ffmpeg is missing";
        m_cue = m_images.makeAudio(QStringLiteral("five"),
            {QStringLiteral("4"), QStringLiteral("4"), QStringLiteral("4"), QStringLiteral("4"), QStringLiteral("4")});
        if (m_cue.isEmpty())
            GTEST_SKIP() << "the CD image could not be made";
        m_drives = std::make_unique<testsupport::ScopedCdDevices>(QStringList {m_cue});
        m_session = std::make_unique<e2e::X11Session>();
        if (!m_session->ok())
            GTEST_SKIP() << "Xvfb is not available";
        m_music = m_session->root() + QStringLiteral("/music");
        QDir().mkpath(m_music);
        ASSERT_TRUE(
            QFile::copy(testsupport::MediaFixtures::instance().mp3(3), m_music + QStringLiteral("/a-tone.mp3")));
        ASSERT_TRUE(
            QFile::copy(testsupport::MediaFixtures::instance().mp3(3), m_music + QStringLiteral("/z-gone.mp3")));
        // The window opens over the place of the audio player, so that the first play overlaps.
        const std::pair<const char*, QString> settings[]
            = {{"Defined", QStringLiteral("Yes")}, {"ShowSplashScreen", QStringLiteral("0")},
                {"AutoStart", QStringLiteral("0")}, {"CddbAccess", QStringLiteral("0")}, {"LastSearchFolder", m_music},
                {"SearchSubfolders", QStringLiteral("True")}, {"AudioLeft", QStringLiteral("3000")},
                {"AudioTop", QStringLiteral("3000")}, {"SearchLeft", QStringLiteral("3600")},
                {"SearchTop", QStringLiteral("3600")}};
        for (const auto& [name, value] : settings)
            m_session->setSetting(QLatin1String(name), value);
        ASSERT_TRUE(m_session->createDatabase(0));
        m_wm.reset(e2e::startWindowManager(*m_session));
        m_program = m_session->start();
        ASSERT_TRUE(m_session->waitForReport(&e2e::X11Session::trayShown, testsupport::wallBound(15000)));
    }

    void TearDown() override
    {
        m_session.reset();
        e2e::stopProcess(m_wm.get());
    }

    QString report() const { return m_session->inspect(); }
    bool waitFor(const std::function<bool(const QString&)>& done, int ms, QString* last = nullptr) const
    {
        return m_session->waitForReport(done, testsupport::wallBound(ms), last);
    }
    bool waitForText(const QString& control, const QString& value, int ms, QString* last = nullptr) const
    {
        return waitFor([&](const QString& r) { return e2e::controlText(r, kWindow, control) == value; }, ms, last);
    }
    bool keys(const QStringList& names) const
    {
        return e2e::runTool(*m_session, QStringLiteral("xdotool"),
                   QStringList {QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("100")} + names)
            == 0;
    }
    bool clickIn(const QString& control, QPoint offset, int clicks = 1) const
    {
        return clickInWindow(*m_session, control, offset, clicks);
    }
    // The middle of a list's second row, as a list in the program's font lays it out.
    static QPoint secondRow()
    {
        QListWidget list;
        list.setFont(platform::ui::UiFont());
        list.addItems({QStringLiteral("A"), QStringLiteral("B")});
        list.resize(200, 200);
        return list.visualItemRect(list.item(1)).center() + QPoint(1, 1);
    }
    QRect windowRect(const QString& r, const QString& window) const { return e2e::lineRect(r, window, window); }
    // The tray's search entry: right click on the icon, then the second entry.
    bool openFromTray() const
    {
        // A right click that shows no menu is given again, as a user would; the icon's place is
        // looked up anew each time.
        for (int attempt = 0; attempt < 3; ++attempt) {
            const QRect icon = e2e::waitForDockedIcon(*m_session);
            if (!icon.isValid())
                return false;
            e2e::runTool(*m_session, QStringLiteral("xdotool"),
                {QStringLiteral("mousemove"), QString::number(icon.center().x()), QString::number(icon.center().y()),
                    QStringLiteral("click"), QStringLiteral("3")});
            if (waitFor([](const QString& r) { return e2e::windowShown(r, QStringLiteral("MenuTray")); }, 10000))
                return true;
        }
        return false;
    }
    QString sql(const QString& statement) const { return e2e::dataFileSql(*m_session, statement); }

    testsupport::CdImageFixture m_images;
    QString m_cue;
    QString m_music;
    std::unique_ptr<testsupport::ScopedCdDevices> m_drives;
    std::unique_ptr<e2e::X11Session> m_session;
    std::unique_ptr<QProcess> m_wm;
    QProcess* m_program = nullptr;
};

} // namespace

TEST_F(FileSearchE2E, SearchesPlaysSongsAndDiscTracks)
{
    const qint64 pid = m_program->processId();
    QString last;
    ASSERT_TRUE(openFromTray());
    ASSERT_TRUE(keys({QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Return")}));
    ASSERT_TRUE(waitFor([](const QString& r) { return e2e::windowShown(r, kWindow); }, 10000, &last))
        << last.toStdString();
    EXPECT_EQ(e2e::controlText(last, kWindow, kWindow), QStringLiteral(" Music Search"));
    EXPECT_EQ(e2e::controlText(last, kWindow, QStringLiteral("startButton")), QStringLiteral("&Start"));

    // The entry stays disabled while the window is shown.
    ASSERT_TRUE(openFromTray());
    ASSERT_TRUE(waitFor(
        [](const QString& r) { return r.contains(QStringLiteral("MenuTray\tmnuSearch\tQAction")); }, 5000, &last));
    EXPECT_TRUE(last.contains(QRegularExpression(QStringLiteral("MenuTray\\tmnuSearch\\t[^\\n]*enabled=0"))))
        << last.toStdString();
    // A click beside the menu closes it (Esc would reach the window too on its release).
    e2e::click(*m_session, QPoint(2, 2));
    ASSERT_TRUE(waitFor([](const QString& r) { return !e2e::windowShown(r, QStringLiteral("MenuTray")); }, 5000));
    ASSERT_TRUE(e2e::windowShown(report(), kWindow));

    // The music folder: both songs found; the second is deleted before it is played.
    ASSERT_TRUE(clickIn(QStringLiteral("startButton"), {20, 10})) << report().toStdString();
    ASSERT_TRUE(waitForText(QStringLiteral("Count3"), QStringLiteral("2 "), 10000, &last)) << last.toStdString();
    ASSERT_TRUE(waitForText(QStringLiteral("startButton"), QStringLiteral("&Play"), 5000, &last));
    ASSERT_TRUE(QFile::remove(m_music + QStringLiteral("/z-gone.mp3")));
    ASSERT_TRUE(clickIn(QStringLiteral("FileList"), {30, 6}));
    ASSERT_TRUE(keys({QStringLiteral("Down"), QStringLiteral("Return")}));
    ASSERT_TRUE(waitFor([](const QString& r) { return r.contains(kMissing); }, 5000, &last)) << last.toStdString();
    EXPECT_FALSE(e2e::runningSinkInput(pid));
    ASSERT_TRUE(keys({QStringLiteral("Return")}));
    ASSERT_TRUE(waitFor([](const QString& r) { return !r.isEmpty() && !r.contains(kMissing); }, 5000));
    EXPECT_FALSE(e2e::runningSinkInput(pid));

    // A double click plays the song in the audio player; the window moves beside it once.
    const QRect before = windowRect(report(), kWindow);
    ASSERT_TRUE(clickIn(QStringLiteral("FileList"), {30, 6}, 2));
    ASSERT_TRUE(waitFor([](const QString& r) { return e2e::windowShown(r, QStringLiteral("PlayAudio")); }, 10000));
    QElapsedTimer clock;
    clock.start();
    while (!e2e::runningSinkInput(pid) && clock.elapsed() < testsupport::wallBound(5000))
        QThread::msleep(50);
    EXPECT_TRUE(e2e::runningSinkInput(pid));
    QThread::msleep(500);
    last = report();
    const QRect player = windowRect(last, QStringLiteral("PlayAudio"));
    const QRect moved = windowRect(last, kWindow);
    ASSERT_TRUE(before.intersects(player)) << last.toStdString();
    EXPECT_NE(moved.left(), before.left());
    EXPECT_EQ(moved.top(), before.top());
    EXPECT_FALSE(moved.intersects(player.adjusted(1, 1, -1, -1))) << last.toStdString();
    // Back over the player by hand: the next play leaves it there.
    e2e::runTool(*m_session, QStringLiteral("xdotool"),
        {QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("^ Music Search$"),
            QStringLiteral("windowmove"), QString::number(player.left()), QString::number(player.top())});
    QThread::msleep(500);
    const QRect over = windowRect(report(), kWindow);
    ASSERT_TRUE(clickIn(QStringLiteral("FileList"), {30, 6}, 2));
    QThread::msleep(1500);
    EXPECT_EQ(windowRect(report(), kWindow).topLeft(), over.topLeft());
    // Out from under the player again (it stays on top) for the clicks that follow. Both places
    // come from a report that has them: an empty one (the program busy past the report's
    // bound) showed no overlap and let a click through to the player.
    const auto outFromUnderThePlayer = [&] {
        const auto overlap = [&](const QString& r) {
            const QRect search = windowRect(r, kWindow);
            const QRect audio = windowRect(r, QStringLiteral("PlayAudio"));
            return search.isValid() && audio.isValid() ? std::optional<bool>(search.intersects(audio)) : std::nullopt;
        };
        QString r;
        if (!waitFor([&](const QString& seen) { return overlap(seen).has_value(); }, 5000, &r))
            return false;
        if (!*overlap(r))
            return true;
        e2e::runTool(*m_session, QStringLiteral("xdotool"),
            {QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("^ Music Search$"),
                QStringLiteral("windowmove"), QString::number(windowRect(r, QStringLiteral("PlayAudio")).right() + 40),
                QString::number(moved.top())});
        return waitFor([&](const QString& seen) { return overlap(seen) == std::optional<bool>(false); }, 5000);
    };

    // The disc: chosen once to make its row, titled, then chosen again.
    // The click takes the activation from the player, and the key waits for it: a key sent at
    // once went to the player. The player, busy with the song it was just handed, can take the
    // activation back, or be over the window again, after the click on a loaded machine; the
    // window is then moved out again and the click given again.
    bool searchActive = false;
    for (int attempt = 0; attempt < 3 && !searchActive; ++attempt) {
        ASSERT_TRUE(outFromUnderThePlayer()) << report().toStdString();
        ASSERT_TRUE(clickIn(QStringLiteral("FolderTree"), {30, 6}));
        searchActive
            = e2e::waitForActiveWindow(*m_session, QStringLiteral("Music Search"), testsupport::wallBound(5000));
    }
    ASSERT_TRUE(searchActive) << e2e::activeWindowTitle(*m_session).toStdString();
    ASSERT_TRUE(keys({QStringLiteral("End")}));
    ASSERT_TRUE(waitFor([](const QString& r) { return r.contains(QStringLiteral("five.cue")); }, 10000, &last));
    ASSERT_TRUE(waitFor(
        [&](const QString&) { return !sql(QStringLiteral("SELECT MediaID FROM CD_Titles")).isEmpty(); }, 10000));
    sql(QStringLiteral("INSERT INTO CD_Songs (MediaID, SongTrack, SongSelected, SongTitle) SELECT MediaID, t.n, 0, t.v "
                       "FROM CD_Titles, (SELECT 1 AS n, 'A' AS v UNION SELECT 2, 'B' UNION SELECT 3, 'C' UNION "
                       "SELECT 4, 'D' UNION SELECT 5, '') AS t"));
    ASSERT_TRUE(keys({QStringLiteral("Up"), QStringLiteral("End")}));
    ASSERT_TRUE(waitForText(QStringLiteral("FileList"), QStringLiteral("A\\nB\\nC\\nD\\nTrack05"), 10000, &last))
        << last.toStdString();
    QString line;
    for (const QString& l : last.split(QLatin1Char('\n'))) {
        if (l.startsWith(kWindow + QStringLiteral("\tstartButton\t"))) {
            EXPECT_TRUE(l.contains(QStringLiteral("enabled=0"))) << l.toStdString();
        }
        if (l.startsWith(kWindow + QStringLiteral("\tFileName\t")))
            line = l;
    }
    EXPECT_TRUE(line.contains(QStringLiteral("\tFileName\tQLineEdit\t\t"))) << line.toStdString();
    EXPECT_TRUE(e2e::controlText(last, kWindow, QStringLiteral("dName")).contains(QStringLiteral("five.cue")));

    // A double click on "B" plays track 2 in the CD player.
    ASSERT_TRUE(clickIn(QStringLiteral("FileList"), secondRow(), 2));
    ASSERT_TRUE(waitFor(
        [](const QString& r) {
            return e2e::controlText(r, QStringLiteral("PlayCD"), QStringLiteral("TitleLabel"))
                == QStringLiteral("Track 02");
        },
        10000, &last))
        << last.toStdString();
    clock.restart();
    while (!e2e::runningSinkInput(pid) && clock.elapsed() < testsupport::wallBound(5000))
        QThread::msleep(50);
    EXPECT_TRUE(e2e::runningSinkInput(pid));

    // The exit saves the folder searched last and the window's place, which moved.
    const QRect at = windowRect(report(), kWindow);
    m_program->terminate();
    ASSERT_TRUE(m_program->waitForFinished(int(testsupport::wallBound(20000))));
    EXPECT_EQ(m_session->setting(QStringLiteral("LastSearchFolder")), m_cue);
    EXPECT_EQ(m_session->setting(QStringLiteral("SearchLeft")), QString::number(at.left() * 15));
}

// The folder tree opens on the folder its path line shows; the path line, which only shows, takes
// a click without sending the keys typed after it to the name box; a name typed without a
// wildcard finds the files whose names hold it.
TEST_F(FileSearchE2E, TheTreeOpensAtThePathLinesFolderAndAPartialNameFindsItsFiles)
{
    QString last;
    ASSERT_TRUE(openFromTray());
    ASSERT_TRUE(keys({QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Return")}));
    ASSERT_TRUE(waitFor([](const QString& r) { return e2e::windowShown(r, kWindow); }, 10000, &last))
        << last.toStdString();
    // The tree's choice and the path line follow one another: a report can come between them.
    EXPECT_TRUE(waitFor(
        [](const QString& r) {
            return e2e::controlText(r, kWindow, QStringLiteral("FolderTree")).contains(QStringLiteral("*music"))
                && e2e::controlText(r, kWindow, QStringLiteral("dName")).contains(QStringLiteral("/music"));
        },
        5000, &last))
        << "the music folder is in view and chosen: "
        << e2e::controlText(last, kWindow, QStringLiteral("FolderTree")).toStdString()
        << "; the path line: " << e2e::controlText(last, kWindow, QStringLiteral("dName")).toStdString();

    ASSERT_TRUE(clickIn(QStringLiteral("dName"), {20, 6}));
    ASSERT_TRUE(keys({QStringLiteral("z"), QStringLiteral("z")}));
    QThread::msleep(testsupport::wallBound(300));
    EXPECT_EQ(e2e::controlText(report(), kWindow, QStringLiteral("FileName")), QString())
        << "keys typed after a click on the path line reach no other field";

    ASSERT_TRUE(clickIn(QStringLiteral("FileName"), {20, 6}));
    ASSERT_TRUE(keys({QStringLiteral("t"), QStringLiteral("o"), QStringLiteral("n")}));
    ASSERT_TRUE(clickIn(QStringLiteral("startButton"), {20, 10}));
    ASSERT_TRUE(waitForText(QStringLiteral("Count3"), QStringLiteral("1 "), 10000, &last)) << last.toStdString();
    EXPECT_TRUE(e2e::controlText(last, kWindow, QStringLiteral("FileList")).contains(QStringLiteral("a-tone.mp3")));
}

// Shift+Tab walks back through the window: the empty result list and the status strip, which
// hand the focus on to the next control when Tab reaches them, hand it back to the one before
// when Shift+Tab does, rather than to where it came from.
TEST_F(FileSearchE2E, ShiftTabLeavesTheStartButtonAndTheNameBox)
{
    QString last;
    ASSERT_TRUE(openFromTray());
    ASSERT_TRUE(keys({QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Return")}));
    ASSERT_TRUE(waitFor([](const QString& r) { return e2e::windowShown(r, kWindow); }, 10000, &last))
        << last.toStdString();

    // Tab from the name box past the type, the tree, the subfolder switch and the empty list to
    // the start button; Shift+Tab back to the switch, which Space clears.
    ASSERT_TRUE(clickIn(QStringLiteral("FileName"), {20, 6}));
    ASSERT_TRUE(keys({QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("Tab"),
        QStringLiteral("shift+Tab"), QStringLiteral("space")}));
    const QRegularExpression subfoldersOff(
        QStringLiteral("^FindFiles\\tCheck1\\t.*\\tchecked=0\\t"), QRegularExpression::MultilineOption);
    EXPECT_TRUE(waitFor([&](const QString& r) { return subfoldersOff.match(r).hasMatch(); }, 5000, &last))
        << last.toStdString();
    EXPECT_EQ(e2e::controlText(last, kWindow, QStringLiteral("Count3")), QString()) << "a search ran";

    // Shift+Tab from the name box past the status strip (and the idle Stop) to the start button.
    ASSERT_TRUE(clickIn(QStringLiteral("FileName"), {20, 6}));
    ASSERT_TRUE(keys({QStringLiteral("shift+Tab"), QStringLiteral("space")}));
    EXPECT_TRUE(waitForText(QStringLiteral("Count3"), QStringLiteral("2 "), 10000, &last)) << last.toStdString();
    EXPECT_EQ(e2e::controlText(last, kWindow, QStringLiteral("FileName")), QString());
}

namespace {

// The window manager's state of the shown window titled " Music Search": "Normal", "Iconic",
// or empty when there is none.
QString wmState(const e2e::X11Session& session)
{
    const QStringList ids = e2e::outputOf(session, QStringLiteral("xdotool"),
        {QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("Music Search")})
                                .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString& id : ids) {
        const QString state
            = e2e::outputOf(session, QStringLiteral("xprop"), {QStringLiteral("-id"), id, QStringLiteral("WM_STATE")});
        const auto m = QRegularExpression(QStringLiteral("window state: (\\w+)")).match(state);
        if (m.hasMatch())
            return m.captured(1);
    }
    return {};
}

} // namespace

// Minimised, given back by the window manager and closed, the window comes back from the tray's
// entry in sight, not minimised.
TEST_F(FileSearchE2E, ReopenedAfterAMinimiseTheWindowIsInSight)
{
    QString last;
    // The tray's entry, once the menu shows it enabled (the window's close enables it again).
    const QRegularExpression entryEnabled(QStringLiteral("MenuTray\\tmnuSearch\\t[^\\n]*enabled=1"));
    const auto open = [&] {
        return openFromTray() && waitFor([&](const QString& r) { return r.contains(entryEnabled); }, 5000, &last)
            && keys({QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Return")})
            && waitFor([](const QString& r) { return e2e::windowShown(r, kWindow); }, 10000, &last);
    };
    const auto stateBecomes = [&](const QString& wanted) {
        QString state;
        for (int i = 0; i < 50 && (state = wmState(*m_session)) != wanted; ++i)
            QThread::msleep(testsupport::wallBound(100));
        return state;
    };
    ASSERT_TRUE(open()) << last.toStdString();
    ASSERT_EQ(stateBecomes(QStringLiteral("Normal")), QStringLiteral("Normal"));
    ASSERT_TRUE(keys({QStringLiteral("F2")}));
    ASSERT_EQ(stateBecomes(QStringLiteral("Iconic")), QStringLiteral("Iconic"));
    const QString id = e2e::outputOf(*m_session, QStringLiteral("xdotool"),
        {QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("Music Search")})
                           .section(QLatin1Char('\n'), 0, 0);
    ASSERT_EQ(e2e::runTool(*m_session, QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), id}), 0);
    ASSERT_EQ(stateBecomes(QStringLiteral("Normal")), QStringLiteral("Normal"));
    ASSERT_TRUE(keys({QStringLiteral("Escape")}));
    ASSERT_TRUE(waitFor([](const QString& r) { return !r.isEmpty() && !e2e::windowShown(r, kWindow); }, 10000, &last))
        << last.toStdString();

    ASSERT_TRUE(open()) << last.toStdString();
    EXPECT_EQ(stateBecomes(QStringLiteral("Normal")), QStringLiteral("Normal"));
}

// Run as a user runs it, without the power to pass over file modes: a saved folder that cannot be
// read (listed, or its files opened) stays the window's folder, as "Search in" names it, and is
// told of as the window opens, with why; a search of it lists none of its songs and says why.
TEST(FileSearchModesE2E, ASavedFolderThatCannotBeReadStaysAndIsToldAtOnce)
{
    if (const QString tool = e2e::missingTool({"trayer", "xdotool", "openbox", "setpriv"}); !tool.isEmpty())
        GTEST_SKIP() << tool.toStdString() << " is not available";
    const struct {
        const char* what;
        const char* saved; // below the session's root
        const char* locked; // below the session's root
        mode_t mode;
    } cases[] = {
        {"a folder at mode 000", "music", "music", 0},
        {"a folder at mode 0100", "music", "music", 0100},
        {"a folder whose files cannot be opened", "music", "music", 0400},
        {"a folder under a folder at mode 000", "par/music", "par", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        e2e::X11Session session;
        if (!session.ok())
            GTEST_SKIP() << "Xvfb is not available";
        const QString saved = session.root() + QLatin1Char('/') + QLatin1String(c.saved);
        ASSERT_TRUE(QDir().mkpath(saved));
        for (const char* name : {"a.mp3", "b.mp3"}) {
            QFile song(saved + QLatin1Char('/') + QLatin1String(name));
            ASSERT_TRUE(song.open(QIODevice::WriteOnly));
        }
        const QByteArray locked = QFile::encodeName(session.root() + QLatin1Char('/') + QLatin1String(c.locked));
        const auto unlock = qScopeGuard([&] { ::chmod(locked.constData(), 0700); });
        ASSERT_EQ(::chmod(locked.constData(), c.mode), 0);
        const std::pair<const char*, QString> settings[]
            = {{"Defined", QStringLiteral("Yes")}, {"ShowSplashScreen", QStringLiteral("0")},
                {"AutoStart", QStringLiteral("0")}, {"CddbAccess", QStringLiteral("0")}, {"LastSearchFolder", saved},
                {"SearchSubfolders", QStringLiteral("True")}};
        for (const auto& [name, value] : settings)
            session.setSetting(QLatin1String(name), value);
        ASSERT_TRUE(session.createDatabase(0));
        std::unique_ptr<QProcess> wm(e2e::startWindowManager(session));
        const auto stopWm = qScopeGuard([&] { e2e::stopProcess(wm.get()); });
        session.start({},
            {QStringLiteral("setpriv"), QStringLiteral("--bounding-set=-dac_override,-dac_read_search,-fowner"),
                QStringLiteral("--")});
        ASSERT_TRUE(session.waitForReport(&e2e::X11Session::trayShown, testsupport::wallBound(15000)));
        const QRect icon = e2e::waitForDockedIcon(session);
        ASSERT_TRUE(icon.isValid());
        ASSERT_EQ(e2e::runTool(session, QStringLiteral("xdotool"),
                      {QStringLiteral("mousemove"), QString::number(icon.center().x()),
                          QString::number(icon.center().y()), QStringLiteral("click"), QStringLiteral("3")}),
            0);
        ASSERT_TRUE(
            session.waitForReport([](const QString& r) { return e2e::windowShown(r, QStringLiteral("MenuTray")); },
                testsupport::wallBound(10000)));
        ASSERT_EQ(e2e::runTool(session, QStringLiteral("xdotool"),
                      {QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("100"), QStringLiteral("Down"),
                          QStringLiteral("Down"), QStringLiteral("Return")}),
            0);

        const QString told = QStringLiteral("The folder \"%1\" cannot be read: permission denied.").arg(saved);
        QString report;
        EXPECT_TRUE(session.waitForReport(
            [&](const QString& r) { return e2e::windowShown(r, kWindow) && !e2e::messageBoxTexts(r).isEmpty(); },
            testsupport::wallBound(15000), &report))
            << report.toStdString();
        EXPECT_EQ(e2e::messageBoxTexts(report), QStringList {told}) << report.toStdString();
        EXPECT_TRUE(e2e::controlText(report, kWindow, QStringLiteral("dName"))
                        .endsWith(QLatin1Char('/') + saved.section(QLatin1Char('/'), -1) + QLatin1Char(' ')))
            << e2e::controlText(report, kWindow, QStringLiteral("dName")).toStdString();

        // Answered with Return, the box leaves the window; its Start searches the folder and
        // finds nothing it could not open.
        ASSERT_EQ(
            e2e::runTool(session, QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")}), 0);
        ASSERT_TRUE(session.waitForReport(
            [&](const QString& r) { return e2e::windowShown(r, kWindow) && e2e::messageBoxTexts(r).isEmpty(); },
            testsupport::wallBound(10000), &report))
            << report.toStdString();
        ASSERT_TRUE(clickInWindow(session, QStringLiteral("startButton"), {20, 10}));
        EXPECT_TRUE(session.waitForReport([&](const QString& r) { return !e2e::messageBoxTexts(r).isEmpty(); },
            testsupport::wallBound(15000), &report))
            << report.toStdString();
        EXPECT_EQ(e2e::messageBoxTexts(report), QStringList {told}) << report.toStdString();
        EXPECT_EQ(e2e::controlText(report, kWindow, QStringLiteral("Count3")), QStringLiteral("0 "));
    }
}
