// The playlist editor in the real program: opened from the tray menu, a search's results added,
// named and saved, files dropped from another process, and closed; the data file holds the
// playlist afterwards.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <cmath>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "DrawnText.h"
#include "E2ESteps.h"
#include "InvalidFileBox.h"
#include "MediaFixtures.h"
#include "Slowdown.h"
#include "TestSupport.h"
#include "X11Session.h"
#include "platform/ui/UiFont.h"

namespace {

int xdotool(const e2e::X11Session& session, const QStringList& args)
{
    return e2e::runOnDisplay(session, QStringLiteral("xdotool"), args);
}

struct Row {
    QString text;
    bool visible = false;
    bool enabled = false;
    QRect twips;
};

// A control's row of the window report, in the editor window (with or without the drawing facts
// that follow its place).
std::optional<Row> control(const QString& report, const QString& name)
{
    const QRegularExpression row(
        QStringLiteral("^PlayListEditor\\t%1\\t[^\\t]*\\t([^\\t]*)\\tvisible=(\\d)\\tenabled=(\\d)"
                       "\\tchecked=[^\\t]*\\ttwips=(-?\\d+),(-?\\d+),(\\d+),(\\d+)(?:\\t|$)")
            .arg(QRegularExpression::escape(name)),
        QRegularExpression::MultilineOption);
    const auto m = row.match(report);
    if (!m.hasMatch())
        return std::nullopt;
    return Row {m.captured(1), m.captured(2) == QLatin1String("1"), m.captured(3) == QLatin1String("1"),
        QRect(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), m.captured(7).toInt())};
}

// The screen pixel at the middle of a control inside one of the two panes.
QPoint centreOf(const QString& report, const QString& pane, const QString& name)
{
    const auto window = control(report, QStringLiteral("PlayListEditor"));
    const auto frame = control(report, pane);
    const auto widget = control(report, name);
    if (!window || !frame || !widget)
        return {};
    const QRect w = widget->twips;
    const QPoint twips
        = window->twips.topLeft() + frame->twips.topLeft() + w.topLeft() + QPoint(w.width() / 2, w.height() / 2);
    return twips / 15;
}

int click(const e2e::X11Session& session, const QPoint& at)
{
    return xdotool(session,
        {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()), QStringLiteral("sleep"),
            QStringLiteral("0.2"), QStringLiteral("click"), QStringLiteral("1")});
}

// Presses Save and waits until it is disabled again (the playlist is stored).
bool save(const e2e::X11Session& session, QString& report)
{
    if (click(session, centreOf(report, QStringLiteral("Frame2"), QStringLiteral("replaceButton"))) != 0)
        return false;
    return session.waitForReport(
        [](const QString& r) {
            const auto button = control(r, QStringLiteral("replaceButton"));
            return button && !button->enabled;
        },
        testsupport::wallBound(10000), &report);
}

QString sql(const e2e::X11Session& session, const QString& statement)
{
    QByteArray out;
    EXPECT_EQ(testsupport::runProgram(
                  QStringLiteral("sqlite3"), {session.dataDir() + QStringLiteral("/Haldenvault.HVD"), statement}, &out),
        0);
    return QString::fromUtf8(out).trimmed();
}

// A file of the name in the folder: a real two-second tone for an audio name (the player plays
// what the saved playlist holds), a few bytes for any other.
QString makeSong(const QString& folder, const QString& name)
{
    QDir().mkpath(folder);
    QString path = folder + QLatin1Char('/') + name;
    if (name.endsWith(QLatin1String(".mp3")) || name.endsWith(QLatin1String(".wav"))) {
        QFile::copy(testsupport::MediaFixtures::instance().wav(2), path);
        return path;
    }
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write("song");
    return path;
}

// A user of the program before with `playlists` playlists of placeholder songs (and whatever
// `setUp` then does to the data file), the editor's search folder at `music`; started (behind
// `wrapper`, when given), its icon in the tray.
void startProgram(e2e::X11Session& session, const QString& music, int playlists = 0, const QString& setUp = {},
    const QStringList& wrapper = {})
{
    session.setSetting(QStringLiteral("Defined"), QStringLiteral("Yes"));
    session.setSetting(QStringLiteral("ShowSplashScreen"), QStringLiteral("0"));
    session.setSetting(QStringLiteral("AutoStart"), QStringLiteral("0"));
    session.setSetting(QStringLiteral("LastAudioFolder"), music);
    session.setSetting(QStringLiteral("SelectAll"), QStringLiteral("True"));
    ASSERT_TRUE(session.createDatabase(playlists));
    if (!setUp.isEmpty())
        sql(session, setUp);
    session.start({}, wrapper);
    ASSERT_TRUE(session.waitForReport([](const QString& r) { return r.contains(QStringLiteral("TrayIcon\tshown=1")); },
        testsupport::wallBound(15000)));
}

// Opens the tray menu and walks it with the keys (the first opens "Audio Playlist").
void pickTrayEntry(const e2e::X11Session& session, const QStringList& keys)
{
    const QRect icon = e2e::waitForDockedIcon(session);
    ASSERT_TRUE(icon.isValid());
    ASSERT_EQ(xdotool(session,
                  {QStringLiteral("mousemove"), QString::number(icon.center().x()), QString::number(icon.center().y()),
                      QStringLiteral("click"), QStringLiteral("3")}),
        0);
    ASSERT_TRUE(session.waitForReport(
        [](const QString& r) {
            return r.contains(QRegularExpression(QStringLiteral("\\tMenuTray\\tQMenu\\t[^\\t]*\\tvisible=1")));
        },
        testsupport::wallBound(10000)));
    ASSERT_EQ(
        xdotool(session, QStringList {QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("120")} + keys),
        0);
}

// Starts the program and opens the editor on a new playlist from the tray menu ("Audio
// Playlist", then its second entry "Add New Playlist"); returns once the first search has listed
// the three songs of `music`, all selected.
void startAndOpenNewPlaylist(e2e::X11Session& session, const QString& music, QString& report)
{
    startProgram(session, music);
    if (::testing::Test::HasFatalFailure())
        return;
    pickTrayEntry(
        session, {QStringLiteral("Down"), QStringLiteral("Right"), QStringLiteral("Down"), QStringLiteral("Return")});
    if (::testing::Test::HasFatalFailure())
        return;
    ASSERT_TRUE(session.waitForReport(
        [](const QString& r) {
            const auto count = control(r, QStringLiteral("Count3"));
            const auto start = control(r, QStringLiteral("startButton"));
            return count && count->text == QLatin1String("3 ") && start && start->enabled;
        },
        testsupport::wallBound(15000), &report))
        << report.toStdString();
}

// While it lives, the program's report tells what each list row draws and where.
struct RowsReported {
    RowsReported()
    {
        qputenv("ORVALEN_TEST_INSPECT_DRAWING", "1");
        qputenv("ORVALEN_TEST_INSPECT_ROWS", "1");
    }
    ~RowsReported()
    {
        qunsetenv("ORVALEN_TEST_INSPECT_DRAWING");
        qunsetenv("ORVALEN_TEST_INSPECT_ROWS");
    }
    RowsReported(const RowsReported&) = delete;
    RowsReported& operator=(const RowsReported&) = delete;
};

// The rows of one of the editor's lists that the report says are drawn, with their drawing facts.
QList<e2e::DrawnControl> shownRows(const QString& report, const QString& list)
{
    QList<e2e::DrawnControl> rows;
    for (const e2e::DrawnControl& c : e2e::drawnControls(report)) {
        if (c.window == QLatin1String("PlayListEditor") && c.className == QLatin1String("Row")
            && c.name.startsWith(list + QLatin1Char('#')))
            rows << c;
    }
    return rows;
}

// Each row of `list` shows its text of `texts` drawn whole on the screen: its letters begin where
// the row's text does and end where the text's width in the row's font does, and the row's colour
// fills the rest; a row left empty, or a text cut short or drawn at another width, would leave its
// ink elsewhere. The rows' middle lines are read, clear of the current row's focus frame.
void expectRowsDrawn(
    const e2e::X11Session& session, const QString& report, const QString& list, const QStringList& texts)
{
    const QImage screen = e2e::screenPicture(session, list);
    ASSERT_FALSE(screen.isNull());
    const QList<e2e::DrawnControl> rows = shownRows(report, list);
    ASSERT_EQ(rows.size(), texts.size()) << report.toStdString();
    for (int i = 0; i < int(rows.size()); ++i) {
        const e2e::DrawnControl& row = rows[i];
        SCOPED_TRACE(row.name.toStdString());
        EXPECT_EQ(row.text, texts[i]);
        const QRect room = row.textArea.intersected(screen.rect());
        ASSERT_GT(room.height(), 6);
        const auto ink = e2e::inkColumns(screen, room);
        ASSERT_TRUE(ink) << "nothing drawn in the row";
        const auto [first, last] = *ink;
        const int width = int(std::ceil(QFontMetricsF(row.font).horizontalAdvance(texts[i])));
        EXPECT_LE(std::abs(first - room.left()), 2);
        EXPECT_LE(std::abs(last - (room.left() + width - 1)), 3) << "text ends at " << last - room.left();
    }
}

// The first tool the tests of the drawn rows need that is not installed; null when all are.
const char* missingRowTool()
{
    for (const char* tool : {"trayer", "xdotool", "sqlite3", "sox", "import"}) {
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            return tool;
    }
    return nullptr;
}

// A path shortened to a row: its first two characters, "/ .../" and its file name.
QStringList shortenedToNames(const QStringList& paths)
{
    QStringList texts;
    for (const QString& path : paths)
        texts << path.left(2) + QStringLiteral("/ .../") + path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    return texts;
}

} // namespace

TEST(PlaylistEditorE2E, TrayEntryOpensTheEditorThatSavesSearchedAndDroppedFiles)
{
    if (const char* tool = missingRowTool())
        GTEST_SKIP() << tool << " is not available";
    const RowsReported rowsReported;
    e2e::X11Session session;
    if (!session.ok())
        GTEST_SKIP() << "Xvfb is not available";
    // A folder name too long for the lists' rows: they show the paths shortened.
    const QString music = session.root() + QStringLiteral("/music/A folder of songs named too long for a row");
    QStringList songs;
    for (const char* name : {"a.mp3", "b.mp3", "c.wav"})
        songs << makeSong(music, QString::fromLatin1(name));
    const QString dropped = session.root() + QStringLiteral("/elsewhere");
    const QStringList drops
        = {makeSong(dropped, QStringLiteral("x.cda")), makeSong(dropped, QStringLiteral("notes.txt")),
            makeSong(dropped, QStringLiteral("z.mp3")), makeSong(dropped, QStringLiteral("w.wav"))};
    QString report;
    startAndOpenNewPlaylist(session, music, report);
    if (HasFatalFailure())
        return;
    expectRowsDrawn(session, report, QStringLiteral("FileList"), shortenedToNames(songs));

    ASSERT_EQ(click(session, centreOf(report, QStringLiteral("Frame2"), QStringLiteral("copyButton"))), 0);
    ASSERT_EQ(click(session, centreOf(report, QStringLiteral("Frame2"), QStringLiteral("PlaylistName"))), 0);
    ASSERT_EQ(
        xdotool(session,
            {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("60"), QStringLiteral("Road Trip")}),
        0);
    ASSERT_TRUE(session.waitForReport(
        [](const QString& r) {
            const auto count = control(r, QStringLiteral("Label12"));
            const auto name = control(r, QStringLiteral("PlaylistName"));
            return count && count->text == QLatin1String("3 record(s) included") && name
                && name->text == QLatin1String("Road Trip");
        },
        testsupport::wallBound(10000), &report))
        << report.toStdString();
    expectRowsDrawn(session, report, QStringLiteral("PlayList"), shortenedToNames(songs));
    ASSERT_TRUE(save(session, report));
    EXPECT_EQ(sql(session, QStringLiteral("SELECT PlaylistName, PlaylistType FROM PlaylistHeader")),
        QStringLiteral("Road Trip|A"));
    EXPECT_EQ(sql(session, QStringLiteral("SELECT COUNT(*) FROM PlaylistFiles")), QStringLiteral("3"));

    // Files dragged from another program: the CD track and the text file stay out.
    QProcess source;
    source.setProcessEnvironment(session.environment());
    source.start(QStringLiteral(ORVALEN_DRAG_SOURCE), drops);
    ASSERT_TRUE(source.waitForStarted(10000));
    QThread::msleep(testsupport::wallBound(500));
    const QPoint target = centreOf(report, QStringLiteral("Frame2"), QStringLiteral("PlayList"));
    // The pauses between the pointer's steps give both programs time to take each step in: a
    // slower run gets longer ones.
    const QString step = QString::number(0.3 * testsupport::slowdown());
    const QString settle = QString::number(0.5 * testsupport::slowdown());
    ASSERT_EQ(xdotool(session,
                  {QStringLiteral("mousemove"), QStringLiteral("40"), QStringLiteral("40"), QStringLiteral("sleep"),
                      step, QStringLiteral("mousedown"), QStringLiteral("1"), QStringLiteral("sleep"), step,
                      QStringLiteral("mousemove"), QStringLiteral("60"), QStringLiteral("60"), QStringLiteral("sleep"),
                      step, QStringLiteral("mousemove"), QString::number(target.x()), QString::number(target.y()),
                      QStringLiteral("sleep"), settle, QStringLiteral("mousemove"), QString::number(target.x() + 4),
                      QString::number(target.y() + 4), QStringLiteral("sleep"), settle, QStringLiteral("mouseup"),
                      QStringLiteral("1")}),
        0);
    EXPECT_TRUE(source.waitForFinished(int(testsupport::wallBound(10000))));
    EXPECT_EQ(source.exitCode(), 0) << "the drop was not taken as a copy";
    ASSERT_TRUE(session.waitForReport(
        [](const QString& r) {
            const auto count = control(r, QStringLiteral("Label12"));
            const auto save = control(r, QStringLiteral("replaceButton"));
            return count && count->text == QLatin1String("5 record(s) included") && save && save->enabled;
        },
        testsupport::wallBound(10000), &report))
        << report.toStdString();

    // Saved, then closed with Esc: no prompt, and the window goes.
    ASSERT_TRUE(save(session, report));
    // The saved playlist is the current one, so the audio player may take it up and play it
    // (the songs are real: no "invalid file" box); the editor gets the focus back for its Esc.
    session.waitForReport(
        [](const QString& r) {
            return r.contains(QStringLiteral("PlayAudio\tPlayAudio\tPlayAudio\t Audio Player\tvisible=1"));
        },
        testsupport::wallBound(3000), &report);
    EXPECT_FALSE(e2e::invalidFileBoxShown(report));
    ASSERT_EQ(e2e::pressKeyInWindow(session, QStringLiteral("Playlist Editor"), QStringLiteral("Escape")), 0);
    ASSERT_TRUE(session.waitForReport(
        [](const QString& r) { return !control(r, QStringLiteral("PlayListEditor")).has_value(); },
        testsupport::wallBound(10000), &report))
        << report.toStdString();

    const QString id = sql(session, QStringLiteral("SELECT PlaylistID FROM PlaylistHeader"));
    EXPECT_EQ(sql(session, QStringLiteral("SELECT COUNT(*) FROM PlaylistHeader")), QStringLiteral("1"));
    EXPECT_EQ(sql(session, QStringLiteral("SELECT PlaylistFile FROM PlaylistFiles ORDER BY PlaylistRow")),
        QStringList({music + QStringLiteral("/a.mp3"), music + QStringLiteral("/b.mp3"),
                        music + QStringLiteral("/c.wav"), drops[2], drops[3]})
            .join(QLatin1Char('\n')));
    EXPECT_EQ(session.setting(QStringLiteral("AudioPlaylistSelected")), id);
}

namespace {

// The question on closing with changes pending.
bool saveQuestionShown(const QString& report)
{
    return report.contains(QStringLiteral("\tMessageBox\t"))
        && report.contains(QStringLiteral("Your playlist selections have changed."));
}

// The editor opened on a new playlist, its search listing three songs.
void openOnThreeSongs(e2e::X11Session& session, QString& report)
{
    const QString music = session.root() + QStringLiteral("/music");
    for (const char* name : {"a.mp3", "b.mp3", "c.wav"})
        makeSong(music, QString::fromLatin1(name));
    startAndOpenNewPlaylist(session, music, report);
}

// The same where the display, its tray host and xdotool are there; the test is skipped otherwise.
void openOnThreeSongsOrSkip(e2e::X11Session& session, QString& report)
{
    for (const char* tool : {"trayer", "xdotool"}) {
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            GTEST_SKIP() << tool << " is not available";
    }
    if (!session.ok())
        GTEST_SKIP() << "Xvfb is not available";
    openOnThreeSongs(session, report);
}

} // namespace

// Esc with changes pending asks once, whichever control holds the focus, and Cancel keeps the
// window with the changes.
// A row's path is shortened only when it does not fit the row as it is drawn, so two paths of one
// folder are never shown one cut, one whole, with the whole one no narrower. The fixture: a name
// of kerned letter pairs ("T.", ".T"), which the rows draw narrower than its letters' own widths
// add up to, just under the row's room as drawn and over it as added up; a plain name drawn at
// least as wide, also under the room; and a name too wide for the row even without the folders
// above its own, which is shortened. Judged on the screen, in both lists.
TEST(PlaylistEditorE2E, OnlyAPathTooWideForTheRowAsDrawnIsShortened)
{
    if (const char* tool = missingRowTool())
        GTEST_SKIP() << tool << " is not available";
    const RowsReported rowsReported;
    e2e::X11Session session;
    if (!session.ok())
        GTEST_SKIP() << "Xvfb is not available";
    const QFontMetricsF metrics(platform::ui::UiFont());
    // A short folder, so that the names have room to be chosen in, and one whose random letters
    // hold no kerned pair: the names' widths below are chosen as drawn and as added up alike.
    std::optional<QTemporaryDir> folder;
    for (int attempt = 0; attempt < 50; ++attempt) {
        folder.emplace(QDir::tempPath() + QStringLiteral("/m-XXXXXX"));
        ASSERT_TRUE(folder->isValid());
        const QString path = folder->path() + QLatin1Char('/');
        double addedUp = 0;
        for (const QChar c : path)
            addedUp += metrics.horizontalAdvance(c);
        if (std::abs(addedUp - metrics.horizontalAdvance(path)) < 0.01)
            break;
    }
    const QString music = folder->path();
    // The room of a row's path in both lists, in pixels at 96 DPI: the lists are 3570 twips wide,
    // less 300, and a fitted path keeps 60 twips free.
    constexpr double kRoom = (3570 - 300 - 60) / 15.0;
    const auto drawn = [&](const QString& name) { return metrics.horizontalAdvance(music + QLatin1Char('/') + name); };
    const auto addedUp = [&](const QString& name) {
        double sum = 0;
        for (const QChar c : music + QLatin1Char('/') + name)
            sum += metrics.horizontalAdvance(c);
        return sum;
    };
    // Padded with narrow letters to just under a width. The names begin with their order in the
    // lists, which are sorted by path.
    const auto padded = [&](QString stem, double below) {
        while (drawn(stem + QStringLiteral("i.mp3")) <= below)
            stem += QLatin1Char('i');
        return stem + QStringLiteral(".mp3");
    };
    const QString kerned = padded(QStringLiteral("1 T.T.T.T.T.T.T.T.T.T"), kRoom - 3);
    ASSERT_LE(drawn(kerned), kRoom - 3) << "the folder " << music.toStdString() << " is too long for the names";
    ASSERT_GE(addedUp(kerned), kRoom + 2) << "the kerning of the font is not as expected";
    QString plain = QStringLiteral("3 Tide ");
    while (drawn(plain + QStringLiteral(".mp3")) < drawn(kerned))
        plain += QLatin1Char('i');
    plain += QStringLiteral(".mp3");
    ASSERT_LE(drawn(plain), kRoom - 1);
    ASSERT_LE(addedUp(plain), kRoom - 1);
    // Too wide with its own folder before it: shortened down to the name.
    QString wide = QStringLiteral("2 Morning Ferry ");
    while (drawn(wide + QStringLiteral(".mp3")) <= kRoom + 3)
        wide += QLatin1Char('i');
    wide += QStringLiteral(".mp3");
    const QStringList songs = {makeSong(music, kerned), makeSong(music, wide), makeSong(music, plain)};

    QString report;
    startAndOpenNewPlaylist(session, music, report);
    if (HasFatalFailure())
        return;
    const QStringList texts = {songs[0], shortenedToNames({songs[1]}).at(0), songs[2]};
    expectRowsDrawn(session, report, QStringLiteral("FileList"), texts);
    // All three added to the playlist, whose rows follow the same rule.
    ASSERT_EQ(click(session, centreOf(report, QStringLiteral("Frame2"), QStringLiteral("copyButton"))), 0);
    ASSERT_TRUE(
        session.waitForReport([](const QString& r) { return shownRows(r, QStringLiteral("PlayList")).size() == 3; },
            testsupport::wallBound(10000), &report))
        << report.toStdString();
    expectRowsDrawn(session, report, QStringLiteral("PlayList"), texts);
}

TEST(PlaylistEditorE2E, EscFromAnyControlAsksOnceAndCancelKeepsTheChanges)
{
    e2e::X11Session session;
    QString report;
    openOnThreeSongsOrSkip(session, report);
    if (IsSkipped() || HasFatalFailure())
        return;
    ASSERT_EQ(click(session, centreOf(report, QStringLiteral("Frame2"), QStringLiteral("copyButton"))), 0);
    const auto changesKept = [](const QString& r) {
        const auto count = control(r, QStringLiteral("Label12"));
        const auto save = control(r, QStringLiteral("replaceButton"));
        return count && count->text == QLatin1String("3 record(s) included") && save && save->enabled;
    };
    ASSERT_TRUE(session.waitForReport(changesKept, testsupport::wallBound(10000), &report)) << report.toStdString();

    const struct {
        const char* name;
        const char* pane;
        const char* control;
    } cases[] = {
        {"a search result", "Frame1", "FileList"},
        {"a playlist row", "Frame2", "PlayList"},
        {"the file-name box", "Frame1", "FileName"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        report = session.inspect();
        ASSERT_EQ(click(session, centreOf(report, QLatin1String(c.pane), QLatin1String(c.control))), 0);
        ASSERT_EQ(xdotool(session, {QStringLiteral("key"), QStringLiteral("Escape")}), 0);
        ASSERT_TRUE(session.waitForReport(&saveQuestionShown, testsupport::wallBound(10000), &report))
            << report.toStdString();
        ASSERT_TRUE(e2e::clickMessageBoxButton(session, report, QStringLiteral("MsgButton2"))); // Cancel
        ASSERT_TRUE(session.waitForReport([](const QString& r) { return !r.isEmpty() && !saveQuestionShown(r); },
            testsupport::wallBound(10000), &report))
            << report.toStdString();
        // The same Esc does not come round again.
        QThread::msleep(testsupport::wallBound(1500));
        report = session.inspect();
        EXPECT_FALSE(saveQuestionShown(report)) << "asked a second time";
        EXPECT_TRUE(changesKept(report)) << report.toStdString();
        if (saveQuestionShown(report)) {
            e2e::clickMessageBoxButton(session, report, QStringLiteral("MsgButton2"));
            session.waitForReport([](const QString& r) { return !r.isEmpty() && !saveQuestionShown(r); },
                testsupport::wallBound(10000), &report);
        }
    }
}

// Alt and a letter that no enabled control takes (Alt+P, Alt+R, Alt+C name disabled buttons here,
// Alt+Q none) types nothing into the text boxes; so closing asks about no change.
TEST(PlaylistEditorE2E, AltChordsTypeNothingIntoTheTextBoxes)
{
    e2e::X11Session session;
    QString report;
    openOnThreeSongsOrSkip(session, report);
    if (IsSkipped() || HasFatalFailure())
        return;
    for (const char* button : {"stopButton", "removeButton", "clearButton"}) {
        const auto b = control(report, QLatin1String(button));
        ASSERT_TRUE(b && !b->enabled) << button;
    }
    const QStringList chords = {QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("80"),
        QStringLiteral("alt+p"), QStringLiteral("alt+r"), QStringLiteral("alt+c"), QStringLiteral("alt+q")};

    // The file-name box: the chords, then a letter typed at the end of what it held.
    const QString pattern = control(report, QStringLiteral("FileName"))->text;
    ASSERT_EQ(click(session, centreOf(report, QStringLiteral("Frame1"), QStringLiteral("FileName"))), 0);
    ASSERT_EQ(xdotool(session, {QStringLiteral("key"), QStringLiteral("End")}), 0);
    ASSERT_EQ(xdotool(session, chords), 0);
    ASSERT_EQ(xdotool(session, {QStringLiteral("key"), QStringLiteral("x")}), 0);
    const auto fileName = [](const QString& r) {
        const auto box = control(r, QStringLiteral("FileName"));
        return box ? box->text : QString();
    };
    EXPECT_TRUE(session.waitForReport([&](const QString& r) { return fileName(r).endsWith(QLatin1Char('x')); },
        testsupport::wallBound(5000), &report));
    EXPECT_EQ(fileName(report), pattern + QLatin1Char('x'));

    // The playlist name: nothing typed, so Esc closes the editor without its question.
    ASSERT_EQ(click(session, centreOf(report, QStringLiteral("Frame2"), QStringLiteral("PlaylistName"))), 0);
    ASSERT_EQ(xdotool(session, chords), 0);
    ASSERT_EQ(xdotool(session, {QStringLiteral("key"), QStringLiteral("Escape")}), 0);
    EXPECT_TRUE(session.waitForReport(
        [](const QString& r) { return !r.isEmpty() && !control(r, QStringLiteral("PlayListEditor")).has_value(); },
        testsupport::wallBound(10000), &report))
        << "the name box holds \""
        << control(report, QStringLiteral("PlaylistName")).value_or(Row {}).text.toStdString()
        << "\"; question shown: " << saveQuestionShown(report);
}

// "Update Current Playlist" with the audio player open on that playlist: once the editor has
// saved it, the player's list shows the rows that were saved, drawn on the screen, without being
// closed and opened again.
TEST(PlaylistEditorE2E, ThePlayerShowsItsPlaylistAsSaved)
{
    for (const char* tool : {"trayer", "xdotool", "sqlite3", "sox"}) {
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            GTEST_SKIP() << tool << " is not available";
    }
    const RowsReported rowsReported;
    e2e::X11Session session;
    if (!session.ok())
        GTEST_SKIP() << "Xvfb is not available";
    QStringList songs;
    for (const char* title : {"Alpha", "Bravo", "Charlie"}) {
        songs << session.root() + QLatin1Char('/') + QLatin1String(title) + QStringLiteral(".wav");
        ASSERT_TRUE(QFile::copy(testsupport::MediaFixtures::instance().wav(60), songs.last()));
    }
    ASSERT_TRUE(e2e::writeAudioPlaylist(session, songs));
    session.setSetting(QStringLiteral("AutoStart"), QStringLiteral("1"));
    session.setSetting(QStringLiteral("LastAudioFolder"), session.root());
    session.start();
    // The player's rows as the report gives its list, and as the list draws them.
    const auto playerRows = [](const QString& r) {
        const auto grid = e2e::lineOf(r, QStringLiteral("PlayAudio"), QStringLiteral("PlayList"));
        return grid ? grid->text : QString();
    };
    const auto drawnPlayerRows = [](const QString& r) {
        QStringList rows;
        for (const e2e::DrawnControl& c : e2e::drawnControls(r)) {
            if (c.window == QLatin1String("PlayAudio") && c.className == QLatin1String("Row")
                && c.name.startsWith(QLatin1String("PlayList#")) && !c.text.trimmed().isEmpty())
                rows << c.text.trimmed();
        }
        return rows;
    };
    QString report;
    ASSERT_TRUE(session.waitForReport(
        [&](const QString& r) { return playerRows(r) == QLatin1String("Alpha\\nBravo\\nCharlie"); },
        testsupport::wallBound(15000), &report))
        << report.toStdString();
    EXPECT_EQ(drawnPlayerRows(report),
        QStringList({QStringLiteral("Alpha"), QStringLiteral("Bravo"), QStringLiteral("Charlie")}));

    // "Audio Playlist", then its third entry "Update Current Playlist".
    pickTrayEntry(session,
        {QStringLiteral("Down"), QStringLiteral("Right"), QStringLiteral("Down"), QStringLiteral("Down"),
            QStringLiteral("Return")});
    if (HasFatalFailure())
        return;
    const auto editorCount = [](const QString& r) {
        const auto count = control(r, QStringLiteral("Label12"));
        return count ? count->text : QString();
    };
    ASSERT_TRUE(
        session.waitForReport([&](const QString& r) { return editorCount(r) == QLatin1String("3 record(s) included"); },
            testsupport::wallBound(15000), &report))
        << report.toStdString();
    // The first row out, then Save.
    const QList<e2e::DrawnControl> rows = shownRows(report, QStringLiteral("PlayList"));
    ASSERT_EQ(rows.size(), 3) << report.toStdString();
    ASSERT_EQ(click(session, rows.first().pixels.center()), 0);
    ASSERT_TRUE(session.waitForReport(
        [](const QString& r) {
            const auto remove = control(r, QStringLiteral("removeButton"));
            return remove && remove->enabled;
        },
        testsupport::wallBound(10000), &report))
        << report.toStdString();
    ASSERT_EQ(click(session, centreOf(report, QStringLiteral("Frame2"), QStringLiteral("removeButton"))), 0);
    ASSERT_TRUE(session.waitForReport(
        [](const QString& r) {
            return r.contains(QStringLiteral("Are you sure you wish to delete the selected entry/entries?"));
        },
        testsupport::wallBound(10000), &report))
        << report.toStdString();
    // Yes, where the box's button is drawn.
    QRect yes;
    for (const e2e::DrawnControl& c : e2e::drawnControls(report)) {
        if (c.window == QLatin1String("MessageBox") && c.name == QLatin1String("MsgButton0"))
            yes = c.pixels;
    }
    ASSERT_TRUE(yes.isValid()) << report.toStdString();
    ASSERT_EQ(click(session, yes.center()), 0);
    ASSERT_TRUE(
        session.waitForReport([&](const QString& r) { return editorCount(r) == QLatin1String("2 record(s) included"); },
            testsupport::wallBound(10000), &report))
        << report.toStdString();
    ASSERT_TRUE(save(session, report));
    EXPECT_EQ(sql(session,
                  QStringLiteral("SELECT group_concat(PlaylistFile, '|') FROM (SELECT PlaylistFile FROM "
                                 "PlaylistFiles WHERE PlaylistID = 1 ORDER BY PlaylistRow)")),
        songs.mid(1).join(QLatin1Char('|')));

    EXPECT_TRUE(
        session.waitForReport([&](const QString& r) { return playerRows(r) == QLatin1String("Bravo\\nCharlie"); },
            testsupport::wallBound(10000), &report))
        << "the player shows " << playerRows(report).toStdString();
    EXPECT_EQ(drawnPlayerRows(report), QStringList({QStringLiteral("Bravo"), QStringLiteral("Charlie")}));
    e2e::screenPicture(session, QStringLiteral("player-after-save"));
}

// The first playlist saved and the program ended with the editor open leave the current-playlist
// record at "none": the next start takes the stored choice again, and the tray's entries act on it.
TEST(PlaylistEditorE2E, UpdateCurrentPlaylistEditsTheStoredChoiceAfterARecordOfNone)
{
    for (const char* tool : {"trayer", "xdotool", "sqlite3"}) {
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            GTEST_SKIP() << tool << " is not available";
    }
    e2e::X11Session session;
    if (!session.ok())
        GTEST_SKIP() << "Xvfb is not available";
    const QString music = session.root() + QStringLiteral("/music");
    makeSong(music, QStringLiteral("a.mp3"));
    session.setSetting(QStringLiteral("AudioPlaylistSelected"), QStringLiteral("2"));
    startProgram(session, music, 2, QStringLiteral("INSERT INTO ControlRecord (AudioPlaylistSelected) VALUES (0)"));
    if (HasFatalFailure())
        return;
    EXPECT_EQ(sql(session, QStringLiteral("SELECT AudioPlaylistSelected FROM ControlRecord")), QStringLiteral("2"));

    // "Audio Playlist", then its third entry "Update Current Playlist".
    pickTrayEntry(
        session, {QStringLiteral("Down"), QStringLiteral("Right"), QStringLiteral("Down"), QStringLiteral("Down")});
    if (HasFatalFailure())
        return;
    QString report;
    for (const char* entry : {"mnuUpdatePlaylist", "mnuDeletePlaylist", "mnuSearchPlaylist"}) {
        SCOPED_TRACE(entry);
        ASSERT_TRUE(session.waitForReport(
            [entry](const QString& r) {
                return r.contains(QRegularExpression(
                    QStringLiteral("\\t%1\\tQAction\\t[^\\t]*\\tvisible=1\\tenabled=1").arg(QLatin1String(entry))));
            },
            testsupport::wallBound(5000), &report))
            << report.toStdString();
    }
    ASSERT_EQ(xdotool(session, {QStringLiteral("key"), QStringLiteral("Return")}), 0);
    ASSERT_TRUE(session.waitForReport(
        [](const QString& r) {
            const auto name = control(r, QStringLiteral("PlaylistName"));
            const auto rows = control(r, QStringLiteral("Label12"));
            return name && name->text == QLatin1String("Playlist 0002") && rows
                && rows->text == QLatin1String("3 record(s) included");
        },
        testsupport::wallBound(15000), &report))
        << report.toStdString();
}

namespace {

// Whether the report shows the window.
bool shown(const QString& report, const QString& window)
{
    return report.contains(QRegularExpression(
        QStringLiteral("^%1\\t%1\\t[^\\t]*\\t[^\\t]*\\tvisible=1").arg(window), QRegularExpression::MultilineOption));
}

} // namespace

// The editor opened on a folder holding a file that blocks whoever reads it (/proc with the
// kernel log, for the system administrator; the keys of its folder tree take the user there): its
// tree lists the folder without reading its files, and the program keeps answering.
TEST(PlaylistEditorE2E, AFolderWithAFileThatBlocksOnReadingOpensWithoutHanging)
{
    if (!QFileInfo(QStringLiteral("/proc/kmsg")).isReadable())
        GTEST_SKIP() << "no file here blocks on reading (the kernel log is the system administrator's)";
    for (const char* tool : {"trayer", "xdotool"}) {
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            GTEST_SKIP() << tool << " is not available";
    }
    e2e::X11Session session;
    if (!session.ok())
        GTEST_SKIP() << "Xvfb is not available";
    startProgram(session, QStringLiteral("/proc"));
    if (HasFatalFailure())
        return;
    pickTrayEntry(
        session, {QStringLiteral("Down"), QStringLiteral("Right"), QStringLiteral("Down"), QStringLiteral("Return")});
    if (HasFatalFailure())
        return;
    QString report;
    ASSERT_TRUE(session.waitForReport(
        [](const QString& r) {
            const auto tree = control(r, QStringLiteral("FolderTree"));
            return shown(r, QStringLiteral("PlayListEditor")) && tree && tree->text.contains(QLatin1String("*proc"));
        },
        testsupport::wallBound(20000), &report))
        << report.toStdString();
    QThread::msleep(testsupport::wallBound(2000));
    EXPECT_FALSE(session.inspect().isEmpty()) << "the program stopped answering";
}

// The folder chosen in the tree removed, then F5 and Search: the tree marks the folder above it,
// "Search in" names that folder, and Search finds its songs (not "0" for the folder that is gone).
TEST(PlaylistEditorE2E, AfterTheChosenFolderIsRemovedF5AndSearchNameAndSearchTheFolderTheTreeShows)
{
    for (const char* tool : {"trayer", "xdotool"}) {
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            GTEST_SKIP() << tool << " is not available";
    }
    e2e::X11Session session;
    if (!session.ok())
        GTEST_SKIP() << "Xvfb is not available";
    const QString music = session.root() + QStringLiteral("/music");
    const QString chosen = music + QStringLiteral("/chosen");
    for (const char* name : {"d.mp3", "e.mp3"})
        makeSong(music, QString::fromLatin1(name));
    for (const char* name : {"a.mp3", "b.mp3", "c.wav"})
        makeSong(chosen, QString::fromLatin1(name));
    QString report;
    startAndOpenNewPlaylist(session, chosen, report);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(session.waitForReport(
        [&](const QString& r) {
            const auto tree = control(r, QStringLiteral("FolderTree"));
            const auto name = control(r, QStringLiteral("dName"));
            return tree && tree->text.contains(QLatin1String("*chosen")) && name && name->text.trimmed() == chosen;
        },
        testsupport::wallBound(15000), &report))
        << report.toStdString();

    ASSERT_TRUE(QDir(chosen).removeRecursively());
    ASSERT_EQ(e2e::pressKeyInWindow(session, QStringLiteral("Playlist Editor"), QStringLiteral("F5")), 0);
    EXPECT_TRUE(session.waitForReport(
        [&](const QString& r) {
            const auto tree = control(r, QStringLiteral("FolderTree"));
            const auto name = control(r, QStringLiteral("dName"));
            return tree && tree->text.contains(QLatin1String("*music")) && name && name->text.trimmed() == music;
        },
        testsupport::wallBound(15000), &report))
        << report.toStdString();
    ASSERT_EQ(e2e::pressKeyInWindow(session, QStringLiteral("Playlist Editor"), QStringLiteral("alt+h")), 0);
    EXPECT_TRUE(session.waitForReport(
        [](const QString& r) {
            const auto count = control(r, QStringLiteral("Count3"));
            const auto start = control(r, QStringLiteral("startButton"));
            return count && count->text == QLatin1String("2 ") && start && start->enabled;
        },
        testsupport::wallBound(15000), &report))
        << report.toStdString();
    const auto list = control(report, QStringLiteral("FileList"));
    ASSERT_TRUE(list);
    EXPECT_TRUE(list->text.contains(QLatin1String("d.mp3")) && list->text.contains(QLatin1String("e.mp3")))
        << list->text.toStdString();
    EXPECT_FALSE(report.contains(QStringLiteral("\tMessageBox\t"))) << report.toStdString();
}

// Run as a user runs it, without the power to pass over file modes: the editor's search tells
// of a folder it cannot read, the searched one or one below it, as such and with why, never as
// gone; a folder named in no text that holds no song (only a picture), and one of notes, bring
// no word. A folder whose names can be read but whose files cannot be opened is one it cannot
// read: none of its songs is listed. A saved folder that cannot be read stays the editor's
// folder, as "Search in" names it, and is told of at once.
TEST(PlaylistEditorE2E, WithoutThePowerOverFileModesTheSearchTellsOnlyOfWhatItCouldNotRead)
{
    for (const char* tool : {"trayer", "xdotool", "setpriv"}) {
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            GTEST_SKIP() << tool << " is not available";
    }
    struct Mode {
        const char* folder; // below the session's root
        mode_t mode;
    };
    const struct {
        const char* what;
        const char* searched; // below the session's root
        std::vector<Mode> modes;
        const char* told; // %1: the session's root
        const char* count;
    } cases[] = {
        {"a walk past a folder at mode 000 and folders holding no song", "music", {{"music/locked", 0}, {"par", 0}},
            "The folder \"%1/music/locked\" cannot be read: permission denied.", "3 "},
        {"a walk past a folder whose files cannot be opened", "music", {{"music/locked", 0400}},
            "The folder \"%1/music/locked\" cannot be read: permission denied.", "3 "},
        {"the searched folder, whose files cannot be opened", "music", {{"music", 0400}},
            "The folder \"%1/music\" cannot be read: permission denied.", "0 "},
        {"the saved folder at mode 000", "music", {{"music", 0}},
            "The folder \"%1/music\" cannot be read: permission denied.", "0 "},
        {"the saved folder at mode 0100", "music", {{"music", 0100}},
            "The folder \"%1/music\" cannot be read: permission denied.", "0 "},
        {"the saved folder under a folder at mode 000", "par/child", {{"par", 0}},
            "The folder \"%1/par/child\" cannot be read: permission denied.", "0 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        e2e::X11Session session;
        if (!session.ok())
            GTEST_SKIP() << "Xvfb is not available";
        const QString music = session.root() + QStringLiteral("/music");
        for (const char* name : {"a.mp3", "b.mp3", "c.wav"})
            makeSong(music, QLatin1String(name));
        makeSong(music + QStringLiteral("/notes"), QStringLiteral("read me.txt"));
        makeSong(music + QStringLiteral("/locked"), QStringLiteral("d.mp3"));
        const QByteArray photos = QFile::encodeName(music) + "/photos\xe9";
        const auto unlock = qScopeGuard([&] {
            for (const Mode& m : c.modes)
                ::chmod(
                    QFile::encodeName(session.root() + QLatin1Char('/') + QLatin1String(m.folder)).constData(), 0700);
            testsupport::removeTree(photos);
        });
        // Made by its bytes: a name that is not UTF-8 has no text.
        ASSERT_EQ(::mkdir(photos.constData(), 0700), 0);
        const int picture = ::open((photos + "/img.jpg").constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(picture, 0);
        ::close(picture);
        makeSong(session.root() + QStringLiteral("/par/child"), QStringLiteral("e.mp3"));
        for (const Mode& m : c.modes)
            ASSERT_EQ(
                ::chmod(
                    QFile::encodeName(session.root() + QLatin1Char('/') + QLatin1String(m.folder)).constData(), m.mode),
                0);

        const QString searched = session.root() + QLatin1Char('/') + QLatin1String(c.searched);
        startProgram(session, searched, 0, {},
            {QStringLiteral("setpriv"), QStringLiteral("--bounding-set=-dac_override,-dac_read_search,-fowner"),
                QStringLiteral("--")});
        if (HasFatalFailure())
            return;
        pickTrayEntry(session,
            {QStringLiteral("Down"), QStringLiteral("Right"), QStringLiteral("Down"), QStringLiteral("Return")});
        if (HasFatalFailure())
            return;
        QString report;
        EXPECT_TRUE(session.waitForReport(
            [&](const QString& r) {
                const auto count = control(r, QStringLiteral("Count3"));
                return !e2e::messageBoxTexts(r).isEmpty() && count && count->text == QLatin1String(c.count);
            },
            testsupport::wallBound(20000), &report))
            << report.toStdString();
        EXPECT_EQ(e2e::messageBoxTexts(report), QStringList {QString::fromLatin1(c.told).arg(session.root())})
            << report.toStdString();
        // "Search in" names the folder searched, shortened at its start where it is long.
        const auto searchIn = control(report, QStringLiteral("dName"));
        ASSERT_TRUE(searchIn);
        EXPECT_TRUE(
            searchIn->text.endsWith(QLatin1Char('/') + searched.section(QLatin1Char('/'), -1) + QLatin1Char(' ')))
            << searchIn->text.toStdString();
    }
}

// The first run walks through the welcome text, the options and, with no playlist yet, the
// editor with the playlist help beside it: closing the editor closes that help too.
TEST(PlaylistEditorE2E, FirstRunGuidesPlaylistHelpClosesWithTheEditor)
{
    for (const char* tool : {"trayer", "xdotool"}) {
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            GTEST_SKIP() << tool << " is not available";
    }
    e2e::X11Session session;
    if (!session.ok())
        GTEST_SKIP() << "Xvfb is not available";
    session.setSetting(QStringLiteral("ShowSplashScreen"), QStringLiteral("0"));
    // The editor searches its folder as it first shows: one song in a folder of the test's own
    // makes that search short and its end plain to see, whatever the machine's home holds.
    const QString music = session.root() + QStringLiteral("/music");
    ASSERT_TRUE(QDir().mkpath(music));
    QFile song(music + QStringLiteral("/First.mp3"));
    ASSERT_TRUE(song.open(QIODevice::WriteOnly));
    song.close();
    session.setSetting(QStringLiteral("LastAudioFolder"), music);
    session.start();
    const QString help = QStringLiteral("HelpScreen");
    const QString options = QStringLiteral("OptionsEntry");
    QString report;
    // The welcome text, closed with Esc.
    ASSERT_TRUE(
        session.waitForReport([&](const QString& r) { return shown(r, help); }, testsupport::wallBound(20000), &report))
        << report.toStdString();
    ASSERT_TRUE(e2e::pressKeyInWindowUntil(
        session, QStringLiteral("Orvalen Help"), QStringLiteral("Escape"),
        [&](const QString& r) { return shown(r, options); }, 3, int(testsupport::wallBound(5000)), &report))
        << report.toStdString();
    // The options, closed without saving.
    ASSERT_EQ(e2e::pressKeyInWindow(session, QStringLiteral("Orvalen Options"), QStringLiteral("Escape")), 0);
    if (session.waitForReport([](const QString& r) { return r.contains(QStringLiteral("\tMessageBox\t")); },
            testsupport::wallBound(5000), &report)) {
        ASSERT_TRUE(e2e::clickMessageBoxButton(session, report, QStringLiteral("MsgButton1"))); // No
    }
    // The editor with the playlist help beside it, once its first search has listed the song:
    // an Esc during that search would stop the search instead of closing the editor.
    ASSERT_TRUE(session.waitForReport(
        [&](const QString& r) {
            const auto start = control(r, QStringLiteral("startButton"));
            const auto list = control(r, QStringLiteral("FileList"));
            return shown(r, QStringLiteral("PlayListEditor")) && shown(r, help) && start && start->enabled && list
                && list->text.contains(QLatin1String("First.mp3"));
        },
        testsupport::wallBound(20000), &report))
        << report.toStdString();
    ASSERT_EQ(e2e::pressKeyInWindow(session, QStringLiteral("Playlist Editor"), QStringLiteral("Escape")), 0);
    ASSERT_TRUE(session.waitForReport(
        [](const QString& r) { return !r.isEmpty() && !control(r, QStringLiteral("PlayListEditor")); },
        testsupport::wallBound(10000), &report))
        << report.toStdString();
    EXPECT_FALSE(shown(report, help)) << report.toStdString();
}

// Tab walks the whole window: past the folder tree (which hands its focus to the file-name box)
// on to the subfolder switch, the results and the playlist pane.
TEST(PlaylistEditorE2E, TabGoesOnPastTheFolderTreeToThePlaylistPane)
{
    e2e::X11Session session;
    QString report;
    openOnThreeSongsOrSkip(session, report);
    if (IsSkipped() || HasFatalFailure())
        return;
    const QRegularExpression subfoldersOff(
        QStringLiteral("^PlayListEditor\\tCheck1\\t.*\\tchecked=0\\t"), QRegularExpression::MultilineOption);
    ASSERT_FALSE(subfoldersOff.match(report).hasMatch()) << report.toStdString();

    // From the file-name box: Search, the file type, (Stop is off, the tree is passed) the
    // subfolder switch.
    ASSERT_EQ(click(session, centreOf(report, QStringLiteral("Frame1"), QStringLiteral("FileName"))), 0);
    ASSERT_EQ(xdotool(session,
                  {QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("150"), QStringLiteral("Tab"),
                      QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("space")}),
        0);
    ASSERT_TRUE(session.waitForReport(
        [&](const QString& r) { return subfoldersOff.match(r).hasMatch(); }, testsupport::wallBound(5000), &report))
        << "Tab did not reach the subfolder switch";

    // On through the results and "Select All" to the playlist's name.
    ASSERT_EQ(xdotool(session,
                  {QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("150"), QStringLiteral("Tab"),
                      QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("type"), QStringLiteral("--delay"),
                      QStringLiteral("60"), QStringLiteral("Mix")}),
        0);
    EXPECT_TRUE(session.waitForReport(
        [](const QString& r) {
            const auto name = control(r, QStringLiteral("PlaylistName"));
            return name && name->text == QLatin1String("Mix");
        },
        testsupport::wallBound(5000), &report))
        << report.toStdString();
}

// The panes' headings read on their bar, which is the theme's colour darkened, and the labels and
// check boxes on the panes, in every built-in colour theme and in a dark one of the user's own.
TEST(PlaylistEditorE2E, HeadingsLabelsAndSwitchesReadInEveryTheme)
{
    for (const char* tool : {"trayer", "xdotool", "import"}) {
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            GTEST_SKIP() << tool << " is not available";
    }
    qputenv("ORVALEN_TEST_INSPECT_DRAWING", "1");
    const auto inspected = qScopeGuard([] { qunsetenv("ORVALEN_TEST_INSPECT_DRAWING"); });
    // The user's own theme comes last, its window colour a dark slate: RGB(40, 40, 60).
    const QString darkSlate = QString::number(40 + 40 * 256 + 60 * 65536);
    for (const int theme : {0, 1, 2, 3, 4, 5, 6}) {
        SCOPED_TRACE(theme);
        e2e::X11Session session;
        if (!session.ok())
            GTEST_SKIP() << "Xvfb is not available";
        session.setSetting(QStringLiteral("ColorTheme"), QString::number(theme));
        session.setSetting(QStringLiteral("CustomColor1"), darkSlate);
        QString report;
        openOnThreeSongs(session, report);
        if (HasFatalFailure())
            return;
        const QImage screen = e2e::screenPicture(session, QStringLiteral("editor-theme%1").arg(theme));
        ASSERT_FALSE(screen.isNull());
        int headings = 0;
        int captions = 0;
        for (const e2e::DrawnControl& c : e2e::drawnControls(report)) {
            if (c.window != QLatin1String("PlayListEditor") || !c.visible || !c.enabled)
                continue;
            SCOPED_TRACE(c.name.toStdString());
            e2e::Reading reading;
            if (c.name.startsWith(QLatin1String("Headings"))) {
                ++headings;
                // Inside the bar's bevel.
                reading = e2e::readContrast(screen, c.pixels.adjusted(3, 3, -3, -3));
            } else if ((c.className == QLatin1String("QLabel") || c.className == QLatin1String("QCheckBox"))
                && !c.text.trimmed().isEmpty()) {
                ++captions;
                e2e::DrawnControl measured = c;
                measured.textArea = c.textArea.intersected(c.shown);
                reading = e2e::readContrast(
                    screen, e2e::textExtent(measured.textArea, e2e::textSize(measured), c.align).adjusted(0, 1, 0, -1));
            } else {
                continue;
            }
            ASSERT_TRUE(reading.inkFound) << "no text drawn";
            EXPECT_GE(reading.ratio, 3.0) << QColor(reading.ink).name().toStdString() << " on "
                                          << QColor(reading.background).name().toStdString();
        }
        EXPECT_EQ(headings, 2) << report.toStdString();
        EXPECT_GE(captions, 15) << report.toStdString();
    }
}

// A box of a window at the screen's left edge, wider than the window (the folder it names has a
// long path): it lies inside the work area, and when Return answers it the window has the focus
// again. Centred on the window, it began 28 pixels left of the screen, its icon and the start of
// its title cut off; and after it closed no window had the focus.
TEST(PlaylistEditorE2E, TheBoxOfTheEditorAtTheScreensLeftEdgeLiesInsideTheWorkAreaAndGivesTheFocusBack)
{
    for (const char* tool : {"trayer", "xdotool", "openbox", "xprop"}) {
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            GTEST_SKIP() << tool << " is not available";
    }
    e2e::X11Session session;
    if (!session.ok() || !session.startWindowManager())
        GTEST_SKIP() << "Xvfb or the window manager is not available";
    const QString music = session.root() + QStringLiteral("/music");
    const QString chosen = music + QStringLiteral("/Live Bootlegs, Rarities and Radio Sessions of the Long Summer Tour")
        + QStringLiteral("/Disc Two, the Second Night at the Old Harbour Hall, Remastered");
    for (const char* name : {"a.mp3", "b.mp3", "c.wav"})
        makeSong(chosen, QString::fromLatin1(name));
    QString report;
    startAndOpenNewPlaylist(session, chosen, report);
    if (HasFatalFailure())
        return;
    const QString editorId = e2e::outputOf(session, QStringLiteral("xdotool"),
        {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
            QStringLiteral("Playlist Editor")})
                                 .section(QLatin1Char('\n'), 0, 0);
    ASSERT_FALSE(editorId.isEmpty());
    const QRect area = e2e::workArea(session);
    ASSERT_TRUE(area.isValid());
    // The editor sits on the work area's left edge as it opens (its client inside the window
    // manager's thin frame).
    const QRect editor = e2e::windowGeometry(session, editorId);
    ASSERT_LE(editor.left() - area.left(), 8)
        << "the editor at " << editor.x() << "," << editor.y() << " " << editor.width() << "x" << editor.height()
        << ", the work area " << area.x() << "," << area.y() << " " << area.width() << "x" << area.height();

    // The search of a folder that is gone tells so in a box over the editor.
    ASSERT_TRUE(QDir(music).removeRecursively());
    ASSERT_EQ(e2e::pressKeyInWindow(session, QStringLiteral("Playlist Editor"), QStringLiteral("alt+h")), 0);
    ASSERT_TRUE(session.waitForReport(
        [](const QString& r) {
            const auto box = e2e::lineOf(r, QStringLiteral("MessageBox"), QStringLiteral("MessageBox"));
            return box && box->visible && r.contains(QLatin1String("no longer exists"));
        },
        testsupport::wallBound(15000), &report))
        << report.toStdString();
    ASSERT_TRUE(e2e::waitForActiveWindow(session, QStringLiteral("File Search"), testsupport::wallBound(5000)))
        << "the box has the focus: " << e2e::activeWindowTitle(session).toStdString();
    const QString boxId = e2e::outputOf(session, QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")});
    const QRect box = e2e::windowGeometry(session, boxId);
    ASSERT_TRUE(box.isValid());
    EXPECT_GT(box.width(), editor.width()) << "the fixture's box is wider than the editor";
    EXPECT_TRUE(area.contains(box)) << "the box at " << box.x() << "," << box.y() << " " << box.width() << "x"
                                    << box.height() << ", the work area " << area.x() << "," << area.y() << " "
                                    << area.width() << "x" << area.height();

    ASSERT_EQ(xdotool(session, {QStringLiteral("key"), QStringLiteral("Return")}), 0);
    EXPECT_TRUE(session.waitForReport(
        [](const QString& r) { return !r.isEmpty() && !r.contains(QStringLiteral("\tMessageBox\t")); },
        testsupport::wallBound(10000), &report))
        << report.toStdString();
    EXPECT_TRUE(e2e::waitUntil(
        [&] {
            return e2e::outputOf(session, QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")}) == editorId;
        },
        testsupport::wallBound(5000)))
        << "the active window after Return: \"" << e2e::activeWindowTitle(session).toStdString() << "\"";
}
