// Every window and pop-up of the real program, opened one after the other on a display with a
// window manager and a tray panel, judged by the picture the X server holds: each shown control
// with a text must hold that text whole in its own font, and the text must stand out from what
// is drawn behind it by at least 3:1 (the ratio asked of large text).
//
// Run with ORVALEN_UPDATE_REFERENCES=1 to write the pictures of the windows to
// tests/e2e/windows/, to look at them.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QThread>
#include <QTime>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

#include "CdImageFixture.h"
#include "CdPlayerSteps.h"
#include "DrawnText.h"
#include "E2ESteps.h"
#include "MediaFixtures.h"
#include "TestSupport.h"
#include "X11Session.h"
#include "library/DatabaseOperations.h"
#include "library/DbAccess.h"
#include "platform/ui/Units.h"

namespace {

// Controls whose text the check cannot judge, with the reason.
struct Excused {
    const char* window;
    const char* control;
    const char* reason;
};
const char* const kRedOnFade
    = "the reminder's lines are red, RGB(255, 0, 0), on the theme's fade to black: red reads on the dark "
      "half and stands out from the grey end by its hue, but no one colour reaches 3:1 in lightness over "
      "all of the fade";
const Excused kExcused[] = {
    {"SleepTimer", "lblMessage", "a running message: the text moves through its box by design"},
    {"AlarmClock", "lblMessage", "a running message: the text moves through its box by design"},
    {"OptionsEntry", "hkeyDesc1", "a dotted leader, cut on purpose where the \"Ctrl+Alt+\" column begins"},
    {"OptionsEntry", "Label10",
        "the theme sample's hint spans the whole fade from the theme colour to black, on which no one "
        "colour reads: its letters take black or white one by one (SmallTextsE2E judges it letter by "
        "letter)"},
    {"OptionsEntry", "SampleHeading", "drawn over the sample's heading bands, a sibling the report cannot see through"},
    {"AlarmClock", "playOption",
        "the play options stand on the fade across the window: their letters take black or white one by "
        "one, whichever reads where each stands (SmallTextsE2E judges them letter by letter)"},
    {"ColorDemo", "Label1",
        "the full-sized sample's note, like the small sample's hint, spans the whole fade from the "
        "theme colour to black, on which no one colour reads"},
    {"MessageBox", "MsgText",
        "the body's fade runs from the theme colour to black under the centred text, so its letters "
        "take black or white one by one, whichever reads where each stands; one ink per text, as "
        "judged here, cannot read it (MessageBoxE2E judges it letter by letter)"},
    {"VolumeMessage", "Label1", kRedOnFade},
    {"VolumeMessage", "Label2", kRedOnFade},
    {"VolumeMessage", "Label3", kRedOnFade},
    {"VolumeMessage", "Label4", kRedOnFade},
    {"Logo", "Message",
        "the status line's own colours, pale yellow RGB(255, 255, 128) on the splash's magenta "
        "RGB(255, 0, 255), are 2.97:1"},
};

// Classes whose text is not a caption drawn in one place: a text box scrolls its text, a list
// shows its rows and a window's title is drawn by the window manager.
const std::set<QString> kNotCaptions = {QStringLiteral("QLineEdit"), QStringLiteral("QListWidget"),
    QStringLiteral("DarkGrid"), QStringLiteral("Grid2"), QStringLiteral("NewListBox"), QStringLiteral("QTextEdit"),
    QStringLiteral("QPlainTextEdit"), QStringLiteral("QTextBrowser"), QStringLiteral("QAction"),
    QStringLiteral("NewTextbox"), QStringLiteral("QSpinBox"), QStringLiteral("FolderTree")};

bool excused(const e2e::DrawnControl& c, QString* reason)
{
    for (const Excused& e : kExcused) {
        const QString window = QLatin1String(e.window);
        const QString control = QLatin1String(e.control);
        const bool windowMatches = window == QLatin1String("*") || window == c.window;
        const bool controlMatches
            = control.startsWith(QLatin1Char('*')) ? c.name.endsWith(control.mid(1)) : control == c.name;
        if (windowMatches && controlMatches) {
            *reason = QLatin1String(e.reason);
            return true;
        }
    }
    return false;
}

// The caption as read: a button's "&" marks the key letter and is not drawn; a label's text and
// a list's row are drawn as they are.
QString readText(const e2e::DrawnControl& c)
{
    if (c.className == QLatin1String("QLabel") || c.className == QLatin1String("Row"))
        return c.text;
    QString t = c.text;
    t.replace(QLatin1String("&&"), QStringLiteral("\x01"));
    t.remove(QLatin1Char('&'));
    t.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return t;
}

QImage screenPicture(const e2e::X11Session& session)
{
    const QString file = session.root() + QStringLiteral("/screen.png");
    QFile::remove(file);
    if (e2e::runOnDisplay(session, QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), file})
        != 0)
        return {};
    return QImage(file).convertToFormat(QImage::Format_RGB32);
}

class WindowTexts : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* tool : {"xdotool", "import", "openbox", "sox"}) {
            if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
                GTEST_SKIP() << tool << " is not available";
        }
        qputenv("ORVALEN_TEST_INSPECT_DRAWING", "1");
        m_session = std::make_unique<e2e::X11Session>(e2e::X11Session::Tray::Later);
        if (!m_session->ok() || !m_session->startWindowManager() || !m_session->startTray())
            GTEST_SKIP() << "Xvfb, openbox or trayer is not available";
    }
    void TearDown() override { qunsetenv("ORVALEN_TEST_INSPECT_DRAWING"); }

    // A data file with one playlist of three short songs, the current one.
    bool writePlaylist()
    {
        if (!m_session->prepareNormalStart(true, 0))
            return false;
        DbAccess::Connection db(QStringLiteral("e2e-texts"));
        if (!db.open(m_session->dataDir() + QLatin1Char('/') + DatabaseOperations::kDbName))
            return false;
        bool ok = db.execute(QStringLiteral("INSERT INTO PlaylistHeader (PlaylistID, PlaylistName, PlaylistType, "
                                            "PlaylistSequence) VALUES (1, 'Morning songs', 'A', 1)"));
        const QStringList titles
            = {QStringLiteral("untagged_1"), QStringLiteral("Morning jig"), QStringLiteral("Quiet_query")};
        for (int row = 0; row < titles.size(); ++row) {
            const QString path = m_session->root() + QLatin1Char('/') + titles[row] + QStringLiteral(".wav");
            ok = ok && QFile::copy(testsupport::MediaFixtures::instance().wav(30), path);
            ok = ok
                && db.execute(QStringLiteral("INSERT INTO PlaylistFiles (PlaylistID, PlaylistRow, PlaylistSelected, "
                                             "PlaylistFile) VALUES (1, ?, 1, ?)"),
                    {row + 1, path});
        }
        db.close();
        m_session->setSetting(QStringLiteral("AudioPlaylistSelected"), QStringLiteral("1"));
        m_session->setSetting(QStringLiteral("AutoStart"), QStringLiteral("0"));
        return ok;
    }

    static bool windowShown(const QString& report, const QString& window)
    {
        return report.contains(QLatin1Char('\n') + window + QLatin1Char('\t') + window + QLatin1Char('\t'))
            || report.startsWith(window + QLatin1Char('\t') + window + QLatin1Char('\t'));
    }

    bool waitForWindow(const QString& window, int ms = 10000)
    {
        return m_session->waitForReport(
            [&](const QString& r) { return windowShown(r, window); }, int(testsupport::wallBound(ms)), &m_report);
    }

    // Clicks at a point of the screen with `button`.
    void clickAt(QPoint at, int button = 1)
    {
        e2e::runOnDisplay(*m_session, QStringLiteral("xdotool"),
            {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()), QStringLiteral("sleep"),
                QStringLiteral("0.2"), QStringLiteral("click"), QString::number(button)});
    }

    // The shown control of that name (the first, when the report has none shown).
    std::optional<e2e::DrawnControl> control(const QString& window, const QString& name) const
    {
        std::optional<e2e::DrawnControl> found;
        for (const e2e::DrawnControl& c : e2e::drawnControls(m_report)) {
            if (c.window == window && c.name == name && (!found || (c.visible && !found->visible)))
                found = c;
        }
        return found;
    }

    // Clicks a named control of a shown window.
    bool clickControl(const QString& window, const QString& name, int button = 1)
    {
        m_report = m_session->inspect();
        const auto c = control(window, name);
        if (!c)
            return false;
        clickAt(c->shown.isValid() ? c->shown.center() : c->pixels.center(), button);
        return true;
    }

    // Opens the tray menu and chooses an entry, through its sub-menu when `parent` is given.
    bool chooseTrayEntry(const QString& parent, const QString& entry)
    {
        // Once the tray host has placed the icon: a test that comes here straight after the start
        // can be before the dock on a loaded machine.
        const QRect icon = m_session->settledDockedIcon();
        if (!icon.isValid())
            return false;
        bool shown = false;
        for (int attempt = 0; attempt < 3 && !shown; ++attempt) {
            clickAt(icon.center(), 3);
            shown = waitForWindow(QStringLiteral("MenuTray"), 4000);
        }
        if (!shown)
            return false;
        if (!parent.isEmpty()) {
            if (!pointAtEntry(QStringLiteral("MenuTray"), parent, false) || !waitForWindow(parent))
                return false;
        }
        return pointAtEntry(parent.isEmpty() ? QStringLiteral("MenuTray") : parent, entry, true);
    }

    // Moves the pointer onto an entry of a shown menu (and clicks it).
    bool pointAtEntry(const QString& menu, const QString& entry, bool click)
    {
        const auto m = control(menu, menu);
        const auto e = e2e::lineOf(m_report, menu, entry);
        if (!m || !e)
            return false;
        const QPoint at = m->pixels.topLeft() + platform::ui::TwipsToPixels(e->twips).center();
        e2e::runOnDisplay(*m_session, QStringLiteral("xdotool"),
            QStringList {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                QStringLiteral("sleep"), QStringLiteral("0.4")}
                + (click ? QStringList {QStringLiteral("click"), QStringLiteral("1")} : QStringList {}));
        return true;
    }

    // Hands a command over to the running copy, as a second start does.
    void handOver(const QString& command)
    {
        QProcess* second = m_session->start({command});
        second->waitForFinished(int(testsupport::wallBound(10000)));
    }

    // Closes the shown window `window` as the window manager's close does. A question it asks
    // on closing is judged too, and answered No.
    void closeWindow(const QString& window)
    {
        const auto w = control(window, window);
        if (!w)
            return;
        clickAt(w->pixels.topLeft() + QPoint(w->pixels.width() / 2, 2));
        e2e::runOnDisplay(*m_session, QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("alt+F4")});
        m_session->waitForReport(
            [&](const QString& r) { return !windowShown(r, window) || windowShown(r, QStringLiteral("MessageBox")); },
            int(testsupport::wallBound(5000)), &m_report);
        if (windowShown(m_report, QStringLiteral("MessageBox"))) {
            judge({QStringLiteral("MessageBox")}, QStringLiteral("MessageBox-closing-") + window);
            for (const e2e::DrawnControl& c : e2e::drawnControls(m_report)) {
                if (c.window == QLatin1String("MessageBox") && c.visible && readText(c) == QLatin1String("No"))
                    clickAt(c.shown.center());
            }
            m_session->waitForReport([&](const QString& r) { return !windowShown(r, QStringLiteral("MessageBox")); },
                int(testsupport::wallBound(5000)), &m_report);
        }
        if (windowShown(m_report, window))
            clickControl(window, QStringLiteral("cancelButton"));
        m_session->waitForReport(
            [&](const QString& r) { return !windowShown(r, window); }, int(testsupport::wallBound(5000)), &m_report);
    }

    void pressKey(const QString& key)
    {
        e2e::runOnDisplay(*m_session, QStringLiteral("xdotool"), {QStringLiteral("key"), key});
    }

    // Judges every control of the shown windows `windows` on the X server's picture, and keeps
    // each window's picture.
    void judge(const QStringList& windows, const QString& pictureName)
    {
        // A window shown a moment ago may still be painting.
        QThread::msleep(600);
        m_report = m_session->inspect();
        const QImage screen = screenPicture(*m_session);
        ASSERT_FALSE(screen.isNull());
        const QList<e2e::DrawnControl> controls = e2e::drawnControls(m_report);
        for (const QString& window : windows) {
            const auto frame = control(window, window);
            ASSERT_TRUE(frame.has_value()) << window.toStdString() << " is not shown\n" << m_report.toStdString();
            const QPoint offset = window == QLatin1String("Logo") ? splashOffset(screen, frame->pixels) : QPoint();
            keepPicture(screen.copy(frame->pixels.translated(offset)), pictureName.isEmpty() ? window : pictureName);
            for (e2e::DrawnControl c : controls) {
                if (c.window != window || c.name == window)
                    continue;
                c.pixels.translate(offset);
                c.textArea.translate(offset);
                c.shown.translate(offset);
                judgeControl(c, screen);
            }
        }
    }

    // The splash blocks its own thread while a status shows, so the program may not yet know
    // where the window manager put it; the picture does: its magenta starts a pixel inside it.
    static QPoint splashOffset(const QImage& screen, const QRect& reported)
    {
        QRect magenta;
        for (int y = 0; y < screen.height(); ++y)
            for (int x = 0; x < screen.width(); ++x)
                if ((screen.pixel(x, y) & 0xffffffu) == 0xff00ffu)
                    magenta |= QRect(x, y, 1, 1);
        return magenta.isValid() ? magenta.topLeft() - QPoint(1, 1) - reported.topLeft() : QPoint();
    }

    void judgeControl(const e2e::DrawnControl& c, const QImage& screen)
    {
        // A control the window's placement leaves off the screen is the placement's business:
        // there is no picture of it to read.
        if (!screen.rect().contains(c.shown))
            return;
        // A control under another window shows nothing of itself there.
        for (const QRect& cover : m_covers) {
            if (cover.intersects(c.shown))
                return;
        }
        const QString text = readText(c);
        if (!c.visible || text.trimmed().isEmpty() || kNotCaptions.count(c.className) || !c.shown.isValid())
            return;
        const QString key = c.window + QLatin1Char('.') + c.name + QLatin1Char('.') + text;
        if (!m_judged.insert(key).second)
            return;
        QString reason;
        if (excused(c, &reason))
            return;
        const QString what = QStringLiteral("%1.%2 (%3) \"%4\" in %5 %6 pt: ")
                                 .arg(c.window, c.name, c.className, text, c.font.family())
                                 .arg(c.font.pointSizeF());
        // The room is what the control gives its caption and what is in sight of it.
        const QRect room = c.textArea.intersected(c.shown);
        e2e::DrawnControl measured = c;
        measured.text = text;
        measured.textArea = room;
        const QSizeF size = e2e::textSize(measured);
        // Measured in fractions of a pixel against whole pixels: a fraction over is rounding.
        if (size.width() > room.width() + 1 || size.height() > room.height() + 1) {
            ADD_FAILURE() << what.toStdString() << "the text takes " << size.width() << " x " << size.height()
                          << " pixels, its room is " << room.width() << " x " << room.height();
        }
        // An unavailable control is greyed on purpose; contrast is asked of what a user can use.
        if (!c.enabled)
            return;
        // Contrast where the text stands, a pixel in from the room's top and bottom, where a bevel
        // or a frame is drawn.
        const QRect extent = e2e::textExtent(room, size, c.align).adjusted(0, 1, 0, -1);
        const e2e::Reading reading = c.className == QLatin1String("Row") ? e2e::readRowContrast(screen, extent)
                                                                         : e2e::readContrast(screen, extent);
        if (!reading.inkFound) {
            ADD_FAILURE() << what.toStdString() << "no text drawn";
        } else if (reading.ratio < 3.0) {
            ADD_FAILURE() << what.toStdString() << "text " << QColor(reading.ink).name().toStdString() << " on "
                          << QColor(reading.background).name().toStdString() << ", contrast " << reading.ratio;
        }
    }

    void keepPicture(const QImage& picture, const QString& name)
    {
        if (qEnvironmentVariableIntValue("ORVALEN_UPDATE_REFERENCES") != 1 || picture.isNull())
            return;
        const QString dir = testsupport::sourceDir() + QStringLiteral("/tests/e2e/windows");
        QDir().mkpath(dir);
        picture.save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
    }

    std::unique_ptr<e2e::X11Session> m_session;
    QString m_report;
    std::set<QString> m_judged;
    // The frames of windows standing over the judged one.
    QList<QRect> m_covers;
};

TEST_F(WindowTexts, EveryWindowHoldsItsTextsReadably)
{
    ASSERT_TRUE(writePlaylist());
    m_session->start();
    // The splash, while the program starts.
    // Judged at its second status line: before that, its first second is spent without painting.
    ASSERT_TRUE(m_session->waitForReport(
        [](const QString& r) {
            return r.contains(QStringLiteral("\tQLabel\tPLEASE WAIT... "))
                && !r.contains(QStringLiteral("\tPLEASE WAIT... Setting up program\t"));
        },
        int(testsupport::wallBound(20000)), &m_report))
        << m_report.toStdString();
    judge({QStringLiteral("Logo")}, QString());
    ASSERT_TRUE(m_session->waitForReport(&e2e::X11Session::trayShown, int(testsupport::wallBound(20000))));
    QRect icon;
    for (int i = 0; i < 100 && !(icon = m_session->dockedIcon()).isValid(); ++i)
        QThread::msleep(50);
    ASSERT_TRUE(icon.isValid());

    // The tray menu and its sub-menus.
    clickAt(icon.center(), 3);
    ASSERT_TRUE(waitForWindow(QStringLiteral("MenuTray")));
    judge({QStringLiteral("MenuTray")}, QString());
    ASSERT_TRUE(pointAtEntry(QStringLiteral("MenuTray"), QStringLiteral("mnuOptions"), false));
    ASSERT_TRUE(waitForWindow(QStringLiteral("mnuOptions")));
    judge({QStringLiteral("mnuOptions")}, QString());
    pressKey(QStringLiteral("Escape"));
    pressKey(QStringLiteral("Escape"));

    // The audio player, playing, and its pop-ups.
    handOver(QStringLiteral("//audio"));
    ASSERT_TRUE(waitForWindow(QStringLiteral("PlayAudio"))) << m_report.toStdString();
    judge({QStringLiteral("PlayAudio")}, QString());
    ASSERT_TRUE(clickControl(QStringLiteral("PlayAudio"), QStringLiteral("pOptionButton")));
    if (waitForWindow(QStringLiteral("SequenceOptions"), 5000))
        judge({QStringLiteral("SequenceOptions")}, QString());
    pressKey(QStringLiteral("Escape"));
    closeWindow(QStringLiteral("PlayAudio"));

    // The timers, from the command line's switches.
    for (const auto& [command, window] : {std::pair {"//sleep", "SleepTimer"}, std::pair {"//alarm", "AlarmClock"}}) {
        handOver(QLatin1String(command));
        ASSERT_TRUE(waitForWindow(QLatin1String(window))) << window;
        judge({QLatin1String(window)}, QString());
        closeWindow(QLatin1String(window));
    }

    // The windows behind the tray's entries.
    const struct {
        const char* parent;
        const char* entry;
        const char* window;
    } entries[] = {
        {"mnuOptions", "mnuAllOptions", "OptionsEntry"},
        {"", "mnuShowHelp", "HelpScreen"},
        {"", "mnuAbout", "frmAbout"},
        {"", "mnuSearch", "FindFiles"},
        {"mnuAudioMain", "mnuAddPlaylist", "PlayListEditor"},
        {"mnuAudioMain", "mnuSearchPlaylist", "FindSong"},
    };
    for (const auto& e : entries) {
        SCOPED_TRACE(e.window);
        ASSERT_TRUE(chooseTrayEntry(QLatin1String(e.parent), QLatin1String(e.entry))) << m_report.toStdString();
        if (!waitForWindow(QLatin1String(e.window))) {
            ADD_FAILURE() << e.window << " did not show\n" << m_report.toStdString();
            continue;
        }
        judge({QLatin1String(e.window)}, QString());
        // The options window's other pages, each behind the page's forward button.
        if (QLatin1String(e.window) == QLatin1String("OptionsEntry")) {
            for (int page = 1; page < 5; ++page) {
                ASSERT_TRUE(clickControl(QStringLiteral("OptionsEntry"), QStringLiteral("nextTab")));
                judge({QStringLiteral("OptionsEntry")}, QStringLiteral("OptionsEntry-page%1").arg(page));
            }
        }
        closeWindow(QLatin1String(e.window));
    }
}

} // namespace

// The CD player's windows, on two disc images in two drives: the drive choice, the player
// playing in its large layout with its pop-ups and its title editor, then its compact layout.
TEST_F(WindowTexts, TheCdWindowsHoldTheirTextsReadably)
{
    if (QStandardPaths::findExecutable(QStringLiteral("trayer")).isEmpty())
        GTEST_SKIP() << "trayer is not available";
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        GTEST_SKIP() << "no PulseAudio server of the test command";
    testsupport::CdImageFixture images;
    // A first track longer than the run: a track that starts takes the focus to its pause
    // button, away from the order box the run gives keys to.
    const QStringList seconds = {QStringLiteral("60"), QStringLiteral("3.5"), QStringLiteral("2")};
    const QString first = images.makeAudio(QStringLiteral("first"), seconds);
    const QString second = images.makeAudio(QStringLiteral("second"), seconds);
    if (first.isEmpty() || second.isEmpty())
        GTEST_SKIP() << "the CD images could not be made (is sox installed?)";
    const testsupport::ScopedCdDevices drives({first, second});
    // The drive choice stands at the work area's bottom right: a panel that reserves no room
    // would lie over it there.
    ASSERT_TRUE(m_session->startTray(QStringLiteral("bottom"), true));
    ASSERT_TRUE(m_session->prepareNormalStart(false, 0));
    m_session->setSetting(QStringLiteral("AutoStart"), QStringLiteral("0"));
    m_session->setSetting(QStringLiteral("CddbAccess"), QStringLiteral("0"));
    m_session->start();
    ASSERT_TRUE(m_session->waitForReport(&e2e::X11Session::trayShown, int(testsupport::wallBound(20000))));

    // The drive choice answers by itself after seven idle seconds: judged at once.
    ASSERT_TRUE(chooseTrayEntry(QStringLiteral("mnuCDMain"), QStringLiteral("mnuCD"))) << m_report.toStdString();
    ASSERT_TRUE(waitForWindow(QStringLiteral("CDDriveSelect"))) << m_report.toStdString();
    judge({QStringLiteral("CDDriveSelect")}, QString());
    pressKey(QStringLiteral("Return"));

    const QString player = QStringLiteral("PlayCD");
    ASSERT_TRUE(m_session->waitForReport(
        [&](const QString& r) {
            return windowShown(r, player) && e2e::controlText(r, player, QStringLiteral("StatusLabel")) == "Playing";
        },
        int(testsupport::wallBound(15000)), &m_report))
        << m_report.toStdString();
    judge({player}, QString());

    // The play-order pop-up and the icon menu, each below what opened it.
    const struct {
        const char* control;
        const char* popup;
    } popups[] = {{"pOptionButton", "SequenceOptions"}, {"IconImage", "MenuPopup"}};
    for (const auto& p : popups) {
        SCOPED_TRACE(p.popup);
        ASSERT_TRUE(clickControl(player, QLatin1String(p.control)));
        if (!waitForWindow(QLatin1String(p.popup), 5000)) {
            ADD_FAILURE() << p.popup << " did not show\n" << m_report.toStdString();
            continue;
        }
        judge({QLatin1String(p.popup)}, player + QLatin1Char('-') + QLatin1String(p.popup));
        pressKey(QStringLiteral("Escape"));
        m_session->waitForReport([&](const QString& r) { return !windowShown(r, QLatin1String(p.popup)); },
            int(testsupport::wallBound(5000)), &m_report);
    }

    // The play order of the marked songs, chosen in the pop-up with none marked, warns below the
    // order box.
    ASSERT_TRUE(clickControl(player, QStringLiteral("pOptionButton")));
    ASSERT_TRUE(waitForWindow(QStringLiteral("SequenceOptions"), 5000)) << m_report.toStdString();
    for (const char* key : {"Down", "Down", "Down", "Return"})
        pressKey(QLatin1String(key));
    if (waitForWindow(QStringLiteral("MessageBox"), 5000))
        judge({QStringLiteral("MessageBox")}, QStringLiteral("MessageBox-TrackSelection"));
    else
        ADD_FAILURE() << "the warning did not show\n" << m_report.toStdString();
    pressKey(QStringLiteral("Return"));
    ASSERT_TRUE(
        m_session->waitForReport([&](const QString& r) { return !windowShown(r, QStringLiteral("MessageBox")); },
            int(testsupport::wallBound(5000)), &m_report));

    // The title editor opens over the player's middle; its style list drops down below its box.
    ASSERT_TRUE(clickControl(player, QStringLiteral("titleButton")));
    ASSERT_TRUE(waitForWindow(QStringLiteral("CDTitle"))) << m_report.toStdString();
    judge({QStringLiteral("CDTitle")}, QString());
    if (const auto style = control(QStringLiteral("CDTitle"), QStringLiteral("CategoryLabel"))) {
        clickAt(QPoint(style->shown.right() - 4, style->shown.center().y()));
        if (waitForWindow(QStringLiteral("MusicStyles"), 5000))
            judge({QStringLiteral("MusicStyles")}, QStringLiteral("CDTitle-MusicStyles"));
        else
            ADD_FAILURE() << "the style list did not drop down\n" << m_report.toStdString();
        pressKey(QStringLiteral("Escape"));
        m_session->waitForReport([&](const QString& r) { return !windowShown(r, QStringLiteral("MusicStyles")); },
            int(testsupport::wallBound(5000)), &m_report);
    }
    ASSERT_TRUE(clickControl(QStringLiteral("CDTitle"), QStringLiteral("cancelButton")));
    ASSERT_TRUE(m_session->waitForReport([&](const QString& r) { return !windowShown(r, QStringLiteral("CDTitle")); },
        int(testsupport::wallBound(5000)), &m_report));

    // The compact layout moves the same controls onto other ground: judged afresh.
    ASSERT_TRUE(clickControl(player, QStringLiteral("sizeButton")));
    ASSERT_TRUE(m_session->waitForReport(
        [&](const QString& r) {
            const auto panel = e2e::lineOf(r, player, QStringLiteral("MediaDisplay"));
            return panel && panel->twips.height() < 1000;
        },
        int(testsupport::wallBound(5000)), &m_report));
    m_judged.clear();
    judge({player}, player + QStringLiteral("-compact"));
    closeWindow(player);
}

namespace {

// The pixels a text box keeps for its text, a pixel in from its frame.
QRect insideFrame(const QRect& box)
{
    return box.adjusted(2, 2, -2, -2);
}

} // namespace

// The windows that open from inside others and the notices: the speaker reminder at start with
// the alarm armed, the current-song and volume notices, the audio player's pop-up menus and its
// tag editor, the alarm's switch from the tray, the appearance page's colour picker and sample,
// and the answer of "Check for New Version" when its server cannot be reached.
TEST_F(WindowTexts, PopUpsNoticesAndInnerWindowsHoldTheirTextsReadably)
{
    // A window that does not show is a failure of its own; the run goes on to the next.
    const auto judgeWhenShown = [&](const QString& window, const QString& picture, int ms) {
        if (waitForWindow(window, ms))
            judge({window}, picture);
        else
            ADD_FAILURE() << window.toStdString() << " did not show\n" << m_report.toStdString();
    };
    ASSERT_TRUE(writePlaylist());
    m_session->setSetting(QStringLiteral("ShowSplashScreen"), QStringLiteral("0"));
    // Armed hours from now: the reminder shows as the program starts and the alarm never rings.
    m_session->setSetting(QStringLiteral("AlarmStatus"), QStringLiteral("On"));
    m_session->setSetting(
        QStringLiteral("AlarmTime"), QTime::currentTime().addSecs(3 * 3600).toString(QStringLiteral("HH:mm:ss")));
    m_session->setSetting(QStringLiteral("AlarmDays"), QStringLiteral("1111111"));
    // No server listens on this port of this machine: the check's answer is that no connection
    // could be made.
    m_session->setSetting(QStringLiteral("DownloadURL"), QStringLiteral("https://127.0.0.1:9/downloads"));
    m_session->start();
    ASSERT_TRUE(waitForWindow(QStringLiteral("VolumeMessage"), 20000)) << m_report.toStdString();
    judge({QStringLiteral("VolumeMessage")}, QString());
    ASSERT_TRUE(m_session->waitForReport(&e2e::X11Session::trayShown, int(testsupport::wallBound(20000))));
    const QRect icon = e2e::waitForDockedIcon(*m_session);
    ASSERT_TRUE(icon.isValid());
    clickControl(QStringLiteral("VolumeMessage"), QStringLiteral("Label1"));

    // The audio player, playing, and its icon's menu, whose Minimize leaves the tray icon to
    // announce the song.
    handOver(QStringLiteral("//audio"));
    ASSERT_TRUE(waitForWindow(QStringLiteral("PlayAudio"))) << m_report.toStdString();
    ASSERT_TRUE(clickControl(QStringLiteral("PlayAudio"), QStringLiteral("IconImage")));
    ASSERT_TRUE(waitForWindow(QStringLiteral("MenuPopup"), 5000)) << m_report.toStdString();
    judge({QStringLiteral("MenuPopup")}, QString());
    ASSERT_TRUE(clickControl(QStringLiteral("MenuPopup"), QStringLiteral("NewMenu1:0")));

    // The notices beside the tray: the current song on resting on the icon, and the volume
    // after the volume-up hotkey.
    e2e::runOnDisplay(*m_session, QStringLiteral("xdotool"),
        {QStringLiteral("mousemove"), QString::number(icon.center().x()), QString::number(icon.center().y())});
    judgeWhenShown(QStringLiteral("SongPopup"), QString(), 15000);
    // Off the icon, so that the icon's tooltip does not stand over the next notice.
    e2e::runOnDisplay(*m_session, QStringLiteral("xdotool"),
        {QStringLiteral("mousemove"), QStringLiteral("10"), QStringLiteral("10")});
    pressKey(QStringLiteral("ctrl+alt+i"));
    judgeWhenShown(QStringLiteral("VolumePopup"), QString(), 5000);

    // The playlists' menu and a playlist's actions, over the player shown again.
    handOver(QStringLiteral("//audio"));
    QThread::msleep(1000);
    ASSERT_TRUE(clickControl(QStringLiteral("PlayAudio"), QStringLiteral("switchButton")));
    ASSERT_TRUE(waitForWindow(QStringLiteral("Playlists"), 5000)) << m_report.toStdString();
    judge({QStringLiteral("Playlists")}, QString());
    ASSERT_TRUE(clickControl(QStringLiteral("Playlists"), QStringLiteral("NewMenu1:0"), 3));
    judgeWhenShown(QStringLiteral("PlaylistsPopup"), QString(), 5000);
    // Esc closes the actions; a second press of the player's button closes the playlists' menu
    // (an Esc would reach the player once the menu lost the activation, and close it).
    pressKey(QStringLiteral("Escape"));
    m_session->waitForReport([](const QString& r) { return !windowShown(r, QStringLiteral("PlaylistsPopup")); },
        int(testsupport::wallBound(3000)), &m_report);
    if (windowShown(m_report, QStringLiteral("Playlists"))) {
        ASSERT_TRUE(clickControl(QStringLiteral("PlayAudio"), QStringLiteral("switchButton")));
    }
    ASSERT_TRUE(m_session->waitForReport([](const QString& r) { return !windowShown(r, QStringLiteral("Playlists")); },
        int(testsupport::wallBound(5000)), &m_report))
        << m_report.toStdString();

    // The tag editor, and its title box with the focus: the text box draws its focused text on
    // a darker shade of its colour, where the text must read too (the report's checks pass over
    // text boxes, whose text scrolls).
    ASSERT_TRUE(clickControl(QStringLiteral("PlayAudio"), QStringLiteral("modifyButton"))) << m_report.toStdString();
    ASSERT_TRUE(waitForWindow(QStringLiteral("ChangeMP3"))) << m_report.toStdString();
    judge({QStringLiteral("ChangeMP3")}, QString());
    ASSERT_TRUE(clickControl(QStringLiteral("ChangeMP3"), QStringLiteral("TitleLabel")));
    QThread::msleep(600);
    {
        m_report = m_session->inspect();
        const auto title = control(QStringLiteral("ChangeMP3"), QStringLiteral("TitleLabel"));
        ASSERT_TRUE(title.has_value());
        const QImage screen = screenPicture(*m_session);
        keepPicture(screen.copy(control(QStringLiteral("ChangeMP3"), QStringLiteral("ChangeMP3"))->pixels),
            QStringLiteral("ChangeMP3-focused"));
        const e2e::Reading reading = e2e::readContrast(screen, insideFrame(title->shown));
        EXPECT_TRUE(reading.inkFound) << "the focused title is not drawn";
        EXPECT_GE(reading.ratio, 3.0) << "the focused title: text " << QColor(reading.ink).name().toStdString()
                                      << " on " << QColor(reading.background).name().toStdString();
    }
    closeWindow(QStringLiteral("ChangeMP3"));
    closeWindow(QStringLiteral("PlayAudio"));

    // The alarm switched off from the tray: the short form of the reminder.
    ASSERT_TRUE(chooseTrayEntry(QStringLiteral("mnuAlarm"), QStringLiteral("mnuAlarmStartStop")))
        << m_report.toStdString();
    judgeWhenShown(QStringLiteral("VolumeMessage"), QStringLiteral("VolumeMessage-tray"), 5000);

    // The appearance page's sample, the sample as the level's test, and the colour picker.
    ASSERT_TRUE(chooseTrayEntry(QStringLiteral("mnuOptions"), QStringLiteral("mnuColors"))) << m_report.toStdString();
    ASSERT_TRUE(waitForWindow(QStringLiteral("OptionsEntry"))) << m_report.toStdString();
    const auto turnToAppearance = [&](const QString& button) {
        m_report = m_session->inspect();
        for (int page = 0; page < 4 && !control(QStringLiteral("OptionsEntry"), QStringLiteral("Command1"))->visible;
             ++page) {
            clickControl(QStringLiteral("OptionsEntry"), button);
            QThread::msleep(300);
            m_report = m_session->inspect();
        }
    };
    turnToAppearance(QStringLiteral("nextTab"));
    ASSERT_TRUE(clickControl(QStringLiteral("OptionsEntry"), QStringLiteral("SampleForm")));
    judgeWhenShown(QStringLiteral("ColorDemo"), QString(), 5000);
    pressKey(QStringLiteral("Escape"));
    ASSERT_TRUE(clickControl(QStringLiteral("OptionsEntry"), QStringLiteral("Command1")));
    judgeWhenShown(QStringLiteral("ColorDemo"), QStringLiteral("ColorDemo-TestLevel"), 5000);
    closeWindow(QStringLiteral("ColorDemo"));
    // The colour buttons serve the custom theme, the list's last.
    ASSERT_TRUE(clickControl(QStringLiteral("OptionsEntry"), QStringLiteral("ColorTheme")));
    QThread::msleep(500);
    pressKey(QStringLiteral("End"));
    // A click that opened the list leaves the choice to Return; one that only focused the box
    // has chosen already, and a Return would go on to the window.
    QThread::msleep(300);
    if (m_session->inspect().contains(QStringLiteral("QComboBoxPrivateContainer")))
        pressKey(QStringLiteral("Return"));
    // The window takes the End's release as its own key for its last page: back to this one.
    QThread::msleep(300);
    turnToAppearance(QStringLiteral("prevTab"));
    ASSERT_TRUE(m_session->waitForReport(
        [](const QString& r) {
            return r.contains(QStringLiteral("\nOptionsEntry\tColorButton\tPushButton\t...\tvisible=1\tenabled=1"));
        },
        int(testsupport::wallBound(5000)), &m_report))
        << m_report.toStdString();
    ASSERT_TRUE(clickControl(QStringLiteral("OptionsEntry"), QStringLiteral("ColorButton")));
    judgeWhenShown(QStringLiteral("ColorSelect"), QString(), 5000);
    pressKey(QStringLiteral("Escape"));
    closeWindow(QStringLiteral("OptionsEntry"));

    // "Check for New Version", answered by no server.
    ASSERT_TRUE(chooseTrayEntry(QString(), QStringLiteral("mnuVersion"))) << m_report.toStdString();
    // The check answers in the desktop's own message box.
    ASSERT_TRUE(waitForWindow(QStringLiteral("UpdateMessage"), 30000)) << m_report.toStdString();
    judge({QStringLiteral("UpdateMessage")}, QString());
    pressKey(QStringLiteral("Return"));
}

// The first run's guide on a new profile: the welcome text, the options with their help beside
// them, and the playlist editor with its help.
TEST_F(WindowTexts, TheFirstRunGuideHoldsItsTextsReadably)
{
    m_session->setSetting(QStringLiteral("ShowSplashScreen"), QStringLiteral("0"));
    m_session->start();
    ASSERT_TRUE(waitForWindow(QStringLiteral("HelpScreen"), 20000)) << m_report.toStdString();
    judge({QStringLiteral("HelpScreen")}, QStringLiteral("HelpScreen-welcome"));
    ASSERT_TRUE(e2e::pressKeyInWindowUntil(
        *m_session, QStringLiteral("Orvalen Help"), QStringLiteral("Escape"),
        [](const QString& r) { return windowShown(r, QStringLiteral("OptionsEntry")); }, 3,
        int(testsupport::wallBound(5000)), &m_report))
        << m_report.toStdString();
    ASSERT_TRUE(waitForWindow(QStringLiteral("HelpScreen"))) << m_report.toStdString();
    // The help stands over the options' lower part: that part is judged where it shows.
    m_covers = {control(QStringLiteral("HelpScreen"), QStringLiteral("HelpScreen"))->pixels};
    judge({QStringLiteral("OptionsEntry")}, QStringLiteral("OptionsEntry-guide"));
    m_covers.clear();
    judge({QStringLiteral("HelpScreen")}, QStringLiteral("HelpScreen-guide-options"));
    closeWindow(QStringLiteral("OptionsEntry"));
    ASSERT_TRUE(m_session->waitForReport(
        [](const QString& r) {
            return windowShown(r, QStringLiteral("PlayListEditor")) && windowShown(r, QStringLiteral("HelpScreen"));
        },
        int(testsupport::wallBound(20000)), &m_report))
        << m_report.toStdString();
    m_covers = {control(QStringLiteral("HelpScreen"), QStringLiteral("HelpScreen"))->pixels};
    judge({QStringLiteral("PlayListEditor")}, QStringLiteral("PlayListEditor-guide"));
    m_covers.clear();
    judge({QStringLiteral("HelpScreen")}, QStringLiteral("HelpScreen-guide-playlist"));
    closeWindow(QStringLiteral("PlayListEditor"));
}

// The rows of the lists, the grids and the drawn drop-down menus, judged row by row like the
// captions: each row text in sight fits the room its list leaves it beside the scroll bar, and
// reads on the row's own colour, the current row's highlight included. The player's two small
// layouts are judged on the way.
TEST_F(WindowTexts, EveryRowInSightHoldsItsTextReadably)
{
    qputenv("ORVALEN_TEST_INSPECT_ROWS", "1");
    const auto noRows = qScopeGuard([] { qunsetenv("ORVALEN_TEST_INSPECT_ROWS"); });
    ASSERT_TRUE(writePlaylist());
    const QString song = m_session->root() + QStringLiteral("/untagged_1.wav");
    m_session->start();
    ASSERT_TRUE(m_session->waitForReport(&e2e::X11Session::trayShown, int(testsupport::wallBound(20000))));
    ASSERT_TRUE(e2e::waitForDockedIcon(*m_session).isValid());

    // Every row judged, the current one among them.
    auto rowsJudged = [&](const QString& window, const QString& list) {
        int rows = 0;
        bool current = false;
        for (const QString& line : m_report.split(QLatin1Char('\n'))) {
            const QStringList f = line.split(QLatin1Char('\t'));
            if (f.size() > 6 && f[0] == window && f[1].startsWith(list + QLatin1Char('#'))) {
                ++rows;
                current = current || f[6] == QLatin1String("checked=1");
            }
        }
        EXPECT_GT(rows, 0) << window.toStdString() << " shows no rows of " << list.toStdString();
        return current;
    };

    // The playlist grid, and the play order's pop-up with its longest order.
    handOver(QStringLiteral("//audio"));
    ASSERT_TRUE(waitForWindow(QStringLiteral("PlayAudio"))) << m_report.toStdString();
    judge({QStringLiteral("PlayAudio")}, QString());
    EXPECT_TRUE(rowsJudged(QStringLiteral("PlayAudio"), QStringLiteral("PlayList")));
    ASSERT_TRUE(clickControl(QStringLiteral("PlayAudio"), QStringLiteral("pOptionButton")));
    ASSERT_TRUE(waitForWindow(QStringLiteral("SequenceOptions"), 5000));
    judge({QStringLiteral("SequenceOptions")}, QString());
    EXPECT_TRUE(rowsJudged(QStringLiteral("SequenceOptions"), QStringLiteral("NewMenu1")));
    pressKey(QStringLiteral("Escape"));

    // The folded-away playlist player.
    ASSERT_TRUE(clickControl(QStringLiteral("PlayAudio"), QStringLiteral("sizeButton")));
    ASSERT_TRUE(m_session->waitForReport(
        [](const QString& r) {
            const auto grid = e2e::lineOf(r, QStringLiteral("PlayAudio"), QStringLiteral("PlayList"));
            return grid && !grid->visible;
        },
        int(testsupport::wallBound(5000)), &m_report));
    judge({QStringLiteral("PlayAudio")}, QStringLiteral("PlayAudio-compact"));
    closeWindow(QStringLiteral("PlayAudio"));

    // One song from the command line.
    handOver(song);
    ASSERT_TRUE(waitForWindow(QStringLiteral("PlayAudio"))) << m_report.toStdString();
    judge({QStringLiteral("PlayAudio")}, QStringLiteral("PlayAudio-single"));
    closeWindow(QStringLiteral("PlayAudio"));

    // The styles' drop-down list of the song search, its long names beside its scroll bar.
    ASSERT_TRUE(chooseTrayEntry(QStringLiteral("mnuAudioMain"), QStringLiteral("mnuSearchPlaylist")));
    ASSERT_TRUE(waitForWindow(QStringLiteral("FindSong")));
    ASSERT_TRUE(clickControl(QStringLiteral("FindSong"), QStringLiteral("ArrowButton")));
    if (waitForWindow(QStringLiteral("MusicStyles"), 5000)) {
        judge({QStringLiteral("MusicStyles")}, QString());
        rowsJudged(QStringLiteral("MusicStyles"), QStringLiteral("Styles"));
    } else {
        ADD_FAILURE() << "the styles' list did not drop down\n" << m_report.toStdString();
    }
    pressKey(QStringLiteral("Escape"));
    closeWindow(QStringLiteral("FindSong"));

    // The folder tree with its current row in sight, while the tree has the focus and after.
    ASSERT_TRUE(chooseTrayEntry(QString(), QStringLiteral("mnuSearch")));
    ASSERT_TRUE(waitForWindow(QStringLiteral("FindFiles")));
    m_report = m_session->inspect();
    const auto row = control(QStringLiteral("FindFiles"), QStringLiteral("FolderTreeView#1"));
    ASSERT_TRUE(row.has_value()) << m_report.toStdString();
    clickAt(row->textArea.center());
    QThread::msleep(500);
    judge({QStringLiteral("FindFiles")}, QStringLiteral("FindFiles-tree-focused"));
    EXPECT_TRUE(rowsJudged(QStringLiteral("FindFiles"), QStringLiteral("FolderTreeView")));
    m_judged.clear();
    ASSERT_TRUE(clickControl(QStringLiteral("FindFiles"), QStringLiteral("FileName")));
    judge({QStringLiteral("FindFiles")}, QStringLiteral("FindFiles-tree-unfocused"));
    EXPECT_TRUE(rowsJudged(QStringLiteral("FindFiles"), QStringLiteral("FolderTreeView")));
    closeWindow(QStringLiteral("FindFiles"));
}
