// Where the real program's windows come on a desktop with a window manager and a tray panel at
// each edge of the screen, reserving its room or not: the options openers' pages, the playlist
// editor's first place, windows opened from the tray over a player kept on top, the tag and CD
// title editors over their players, and the current-song notice beside the tray icon.

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <ostream>

#include "CdImageFixture.h"
#include "CdPlayerSteps.h"
#include "E2ESteps.h"
#include "MediaFixtures.h"
#include "TestSupport.h"
#include "X11Session.h"

namespace {

using e2e::lineOf;
using e2e::screenPlace;

struct Panel {
    const char* edge;
    bool reservesRoom;
};

void PrintTo(const Panel& panel, std::ostream* out)
{
    *out << panel.edge << (panel.reservesRoom ? ", reserving its room" : ", over the work area");
}

std::string panelName(const ::testing::TestParamInfo<Panel>& info)
{
    return std::string(info.param.edge) + (info.param.reservesRoom ? "Reserving" : "Overlapping");
}

bool clickAt(const e2e::X11Session& session, const QPoint& at, const QString& button = QStringLiteral("1"),
    const QStringList& repeat = {})
{
    return e2e::runOnDisplay(session, QStringLiteral("xdotool"),
               QStringList {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                   QStringLiteral("sleep"), QStringLiteral("0.2"), QStringLiteral("click")}
                   + repeat + QStringList {button})
        == 0;
}

// A desktop with the window manager and the tray panel, and the program on it.
class Desktop : public ::testing::Test {
protected:
    // Skips without the tools or fails fatally; callers return when IsSkipped() or
    // HasFatalFailure(). `prepare` writes the data file and settings before the start.
    void start(const Panel& panel, const std::function<bool(const e2e::X11Session&)>& prepare)
    {
        for (const char* tool : {"xdotool", "xprop", "import", "openbox", "trayer"}) {
            if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
                GTEST_SKIP() << tool << " is not available";
        }
        // The window manager comes first, so that it knows the tray host's panel from its start.
        m_session = std::make_unique<e2e::X11Session>(e2e::X11Session::Tray::Later);
        if (!m_session->ok() || !m_session->startWindowManager()
            || !m_session->startTray(QLatin1String(panel.edge), panel.reservesRoom))
            GTEST_SKIP() << "Xvfb, openbox or trayer is not available";
        ASSERT_TRUE(prepare(*m_session));
        m_session->setSetting(QStringLiteral("ShowSplashScreen"), QStringLiteral("0"));
        m_session->setSetting(QStringLiteral("OptionsSaved"), QStringLiteral("Yes"));
        m_program = m_session->start();
        ASSERT_NE(m_program, nullptr);
        ASSERT_TRUE(m_session->waitForReport(&e2e::X11Session::trayShown, int(testsupport::wallBound(15000))));
        for (int i = 0; i < 100 && !m_icon.isValid(); ++i) {
            m_icon = m_session->dockedIcon();
            if (!m_icon.isValid())
                QThread::msleep(50);
        }
        ASSERT_TRUE(m_icon.isValid());
        m_workArea = e2e::workArea(*m_session);
        ASSERT_TRUE(m_workArea.isValid());
    }

    // Waits until the report shows `name` of `window` (shown, with `ancestors` from the window
    // down) and gives its place on the screen.
    // With `enabled`, only once the control takes clicks: a button enabled by a step of the
    // window's own (the disc read) drops a click that comes before it.
    std::optional<QRect> waitForPlace(const QString& window, const QStringList& ancestors, const QString& name,
        QString* report = nullptr, bool enabled = false) const
    {
        std::optional<QRect> place;
        QString last;
        m_session->waitForReport(
            [&](const QString& r) {
                QStringList fields;
                place = screenPlace(r, window, ancestors, name, QString(), &fields);
                return place.has_value() && (!enabled || fields.contains(QStringLiteral("enabled=1")));
            },
            int(testsupport::wallBound(10000)), &last);
        if (report)
            *report = last;
        return place;
    }

    // Right-clicks the icon and chooses `entry` of the tray menu's sub-menu `subMenu`.
    void chooseTrayEntry(const QString& subMenu, const QString& entry)
    {
        ASSERT_TRUE(clickAt(*m_session, m_icon.center(), QStringLiteral("3")));
        const auto opener = waitForPlace(QStringLiteral("MenuTray"), {}, subMenu);
        ASSERT_TRUE(opener.has_value());
        ASSERT_TRUE(clickAt(*m_session, opener->center()));
        const auto at = waitForPlace(subMenu, {}, entry);
        ASSERT_TRUE(at.has_value());
        ASSERT_TRUE(clickAt(*m_session, at->center()));
    }

    // The X window of the shown window titled `title`; empty when there is none.
    QString windowId(const QString& title) const
    {
        return e2e::outputOf(*m_session, QStringLiteral("xdotool"),
            {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), title})
            .section(QLatin1Char('\n'), 0, 0);
    }

    // The inner place of a shown window as the X server has it, found by its title.
    QRect clientOf(const QString& title) const
    {
        const QString id = windowId(title);
        if (id.isEmpty())
            return {};
        const QString info = e2e::outputOf(*m_session, QStringLiteral("xwininfo"), {QStringLiteral("-id"), id});
        const auto number = [&](const char* label) {
            const QRegularExpression line(QLatin1String(label) + QStringLiteral(":\\s*(-?\\d+)"));
            return line.match(info).captured(1).toInt();
        };
        return QRect(
            number("Absolute upper-left X"), number("Absolute upper-left Y"), number("Width"), number("Height"));
    }

    // The outer place of a shown window: the window manager's frame around its inner place.
    QRect frameOf(const QString& title) const
    {
        QRect frame = clientOf(title);
        // The frame's widths: left, right, top, bottom.
        const QString extents = e2e::outputOf(*m_session, QStringLiteral("xprop"),
            {QStringLiteral("-id"), windowId(title), QStringLiteral("_NET_FRAME_EXTENTS")});
        const QRegularExpression four(QStringLiteral("=\\s*(\\d+),\\s*(\\d+),\\s*(\\d+),\\s*(\\d+)"));
        if (const auto e = four.match(extents); e.isValid() && e.hasMatch() && frame.isValid())
            frame.adjust(-e.captured(1).toInt(), -e.captured(3).toInt(), e.captured(2).toInt(), e.captured(4).toInt());
        return frame;
    }

    std::unique_ptr<e2e::X11Session> m_session;
    QProcess* m_program = nullptr;
    QRect m_icon;
    QRect m_workArea;
};

// A playlist of one long song, played from the start by the auto-start.
bool playingAtStart(const e2e::X11Session& session, bool minimised, bool onTop)
{
    const QString song = session.root() + QStringLiteral("/Long.wav");
    if (!QFile::copy(testsupport::MediaFixtures::instance().wav(60), song) || !e2e::writeAudioPlaylist(session, {song}))
        return false;
    session.setSetting(QStringLiteral("AutoStart"), QStringLiteral("1"));
    session.setSetting(QStringLiteral("OpenMinimized"), minimised ? QStringLiteral("1") : QStringLiteral("0"));
    session.setSetting(QStringLiteral("KeepOnTop"), onTop ? QStringLiteral("1") : QStringLiteral("0"));
    return true;
}

class PanelEdges : public Desktop, public ::testing::WithParamInterface<Panel> {
protected:
    // Whether the window `editor` is shown, waiting up to `ms` (on an idle machine).
    bool editorShown(const QString& editor, QString* report = nullptr, int ms = 10000) const
    {
        return m_session->waitForReport(
            [&](const QString& r) { return screenPlace(r, editor, {}, editor).has_value(); },
            int(testsupport::wallBound(ms)), report);
    }

    // Clicks the button `button` of `window` once it takes clicks (the CD player's is enabled once
    // the disc has been read, which on a busy machine comes well after the button shows), and
    // again while no window `editor` comes of it: a click that comes while the window manager
    // still places the window is lost.
    bool clickUntilShown(const QString& window, const QString& button, const QString& editor)
    {
        for (int attempt = 0; attempt < 3; ++attempt) {
            const auto at = waitForPlace(window, {}, button, nullptr, true);
            if (!at || !clickAt(*m_session, at->center()))
                return false;
            if (editorShown(editor, nullptr, 5000))
                return true;
        }
        return false;
    }

    // The editor window `editor` opened over the player window `player` ends with the player,
    // not below it. Judged once the window manager has placed it (the place settles after the
    // editor shows): a place below the player is reported after the whole wait.
    void expectEditorWithinPlayer(const QString& player, const QString& editor, const QString& picture)
    {
        QString report;
        ASSERT_TRUE(editorShown(editor, &report)) << report.toStdString();
        std::optional<QRect> playerPlace;
        std::optional<QRect> shown;
        m_session->waitForReport(
            [&](const QString& r) {
                playerPlace = screenPlace(r, player, {}, player);
                shown = screenPlace(r, editor, {}, editor);
                return playerPlace && shown && shown->bottom() <= playerPlace->bottom();
            },
            int(testsupport::wallBound(5000)), &report);
        e2e::screenPicture(*m_session, QString::fromLatin1(GetParam().edge) + picture);
        ASSERT_TRUE(playerPlace.has_value()) << report.toStdString();
        ASSERT_TRUE(shown.has_value()) << report.toStdString();
        EXPECT_LE(shown->bottom(), playerPlace->bottom())
            << "editor " << shown->y() << "+" << shown->height() << ", player " << playerPlace->y() << "+"
            << playerPlace->height();
    }

    // The desktop of the test's panel with a song playing from the start; callers return when
    // IsSkipped() or HasFatalFailure().
    void startPlaying(bool minimised, bool onTop)
    {
        if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
            GTEST_SKIP() << "no sound server (PULSE_SERVER is not set)";
        start(GetParam(), [=](const e2e::X11Session& s) { return playingAtStart(s, minimised, onTop); });
    }
};

// Resting the pointer on the icon shows the notice beside it, never over it: the icon's pixels
// stay as they were, so the next click reaches the icon.
TEST_P(PanelEdges, TheSongNoticeLeavesTheTrayIconFree)
{
    startPlaying(true, false);
    if (IsSkipped() || HasFatalFailure())
        return;
    // Minimised at the start with "to the tray" on (the default), the player waits hidden in the
    // tray while its song plays (judged at the end, once the start's steps are surely over).
    ASSERT_TRUE(e2e::waitUntil(
        [&] { return e2e::playingStreamOf(*m_session, m_program->processId()); }, testsupport::wallBound(15000)));
    const QString panelName = QString::fromLatin1(GetParam().edge) + QStringLiteral("-icon");
    const QImage before = e2e::screenPicture(*m_session, panelName);
    ASSERT_EQ(
        e2e::runOnDisplay(*m_session, QStringLiteral("xdotool"),
            {QStringLiteral("mousemove"), QString::number(m_icon.center().x()), QString::number(m_icon.center().y())}),
        0);
    std::optional<QRect> notice;
    QString report;
    ASSERT_TRUE(m_session->waitForReport(
        [&](const QString& r) {
            notice = screenPlace(r, QStringLiteral("SongPopup"), {}, QStringLiteral("SongPopup"));
            return notice.has_value();
        },
        int(testsupport::wallBound(8000)), &report))
        << report.toStdString();
    ASSERT_FALSE(before.isNull());
    EXPECT_FALSE(notice->intersects(m_icon))
        << "notice " << notice->x() << "," << notice->y() << " " << notice->width() << "x" << notice->height();
    // The window manager may first put the new notice where it places windows, and the program
    // then moves it to its place: the screen is judged once the notice is drawn there, as a loaded
    // machine draws it late. The tray host may draw the icon again meanwhile, a pixel or two
    // otherwise.
    QImage after;
    int changed = 0;
    e2e::waitUntil(
        [&] {
            after = e2e::screenPicture(*m_session, panelName + QStringLiteral("-notice"));
            if (after.isNull() || !after.rect().contains(*notice))
                return false;
            changed = 0;
            for (int y = m_icon.top(); y <= m_icon.bottom(); ++y) {
                for (int x = m_icon.left(); x <= m_icon.right(); ++x)
                    changed += before.pixel(x, y) != after.pixel(x, y);
            }
            return changed <= m_icon.width() * m_icon.height() / 10;
        },
        testsupport::wallBound(3000));
    ASSERT_FALSE(after.isNull());
    EXPECT_TRUE(after.rect().contains(*notice));
    EXPECT_LE(changed, m_icon.width() * m_icon.height() / 10) << "the icon's pixels changed under the notice";

    // The minimised player's clock waits out of sight, yet the notice's time moves on.
    const auto text = [](const QString& r) {
        const auto line = lineOf(r, QStringLiteral("SongPopup"), QStringLiteral("SongTitle"));
        return line ? line->text : QString();
    };
    const QString first = text(report);
    EXPECT_TRUE(m_session->waitForReport([&](const QString& r) { return !text(r).isEmpty() && text(r) != first; },
        int(testsupport::wallBound(3000)), &report))
        << first.toStdString();
    // No window of the player was shown meanwhile, whatever the window manager answered to the
    // minimise and whenever.
    EXPECT_FALSE(report.contains(QLatin1String("\nPlayAudio\t"))) << report.toStdString();
}

// A window opened from the tray while the player is kept on top comes above the player, and the
// playlist editor's first place keeps its whole frame, the window manager's caption and borders
// too, at the work area's left and 30 twips above its bottom.
TEST_P(PanelEdges, TheEditorFromTheTrayOpensInsideTheWorkAreaAboveAnOnTopPlayer)
{
    startPlaying(false, true);
    if (IsSkipped() || HasFatalFailure())
        return;
    ASSERT_TRUE(waitForPlace(QStringLiteral("PlayAudio"), {}, QStringLiteral("PlayAudio")).has_value());
    chooseTrayEntry(QStringLiteral("mnuAudioMain"), QStringLiteral("mnuAddPlaylist"));
    if (HasFatalFailure())
        return;
    const QString title = QStringLiteral(" Playlist Editor");
    QRect frame;
    const QRect wanted(m_workArea.left(), 0, 0, 0);
    const int bottom = m_workArea.y() + m_workArea.height() - 2;
    // Placed again once the window manager has put its frame around it.
    m_session->waitForReport(
        [&](const QString&) {
            frame = frameOf(title);
            return frame.isValid() && frame.y() + frame.height() == bottom;
        },
        int(testsupport::wallBound(5000)));
    e2e::screenPicture(*m_session, QString::fromLatin1(GetParam().edge) + QStringLiteral("-editor"));
    ASSERT_TRUE(frame.isValid());
    EXPECT_EQ(frame.x(), wanted.x());
    EXPECT_EQ(frame.y() + frame.height(), bottom) << "frame " << frame.y() << "+" << frame.height();

    // Above the player: later in the window manager's stacking, bottom to top.
    const auto idOf = [&](const QString& name) {
        return e2e::outputOf(*m_session, QStringLiteral("xdotool"),
            {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), name})
            .section(QLatin1Char('\n'), 0, 0)
            .toULongLong();
    };
    const quint64 editor = idOf(title);
    const quint64 player = idOf(QStringLiteral(" Audio Player"));
    ASSERT_NE(editor, 0U);
    ASSERT_NE(player, 0U);
    const QString stacking = e2e::outputOf(
        *m_session, QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")});
    const auto at = [&](quint64 id) { return stacking.indexOf(QStringLiteral("0x%1").arg(id, 0, 16)); };
    ASSERT_GE(at(editor), 0) << stacking.toStdString();
    ASSERT_GE(at(player), 0) << stacking.toStdString();
    EXPECT_GT(at(editor), at(player)) << stacking.toStdString();
}

// The tag editor opened from the player's button lies over the player's lower part and ends
// with the player, not below it.
TEST_P(PanelEdges, TheTagEditorStaysWithinThePlayer)
{
    startPlaying(false, true);
    if (IsSkipped() || HasFatalFailure())
        return;
    ASSERT_TRUE(
        clickUntilShown(QStringLiteral("PlayAudio"), QStringLiteral("modifyButton"), QStringLiteral("ChangeMP3")));
    expectEditorWithinPlayer(QStringLiteral("PlayAudio"), QStringLiteral("ChangeMP3"), QStringLiteral("-tags"));
}

// The CD title editor opened from the player's button lies over the player's list and ends with
// the player, not below it.
TEST_P(PanelEdges, TheCdTitleEditorStaysWithinThePlayer)
{
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        GTEST_SKIP() << "no sound server (PULSE_SERVER is not set)";
    testsupport::CdImageFixture images;
    const QString cue = images.makeAudio(QStringLiteral("tones"));
    if (cue.isEmpty())
        GTEST_SKIP() << "the CD image could not be made (is sox installed?)";
    const testsupport::ScopedCdDevices drives({cue});
    start(GetParam(), [](const e2e::X11Session& s) {
        s.setSetting(QStringLiteral("AutoStart"), QStringLiteral("0"));
        s.setSetting(QStringLiteral("CddbAccess"), QStringLiteral("0"));
        return s.prepareNormalStart(false, 0);
    });
    if (IsSkipped() || HasFatalFailure())
        return;
    ASSERT_TRUE(e2e::startCdPlayerFromTray(*m_session));
    ASSERT_TRUE(clickUntilShown(QStringLiteral("PlayCD"), QStringLiteral("titleButton"), QStringLiteral("CDTitle")));
    expectEditorWithinPlayer(QStringLiteral("PlayCD"), QStringLiteral("CDTitle"), QStringLiteral("-cdtitles"));
}

INSTANTIATE_TEST_SUITE_P(EachEdge, PanelEdges,
    ::testing::Values(Panel {"bottom", false}, Panel {"bottom", true}, Panel {"top", false}, Panel {"top", true},
        Panel {"left", false}, Panel {"left", true}, Panel {"right", false}, Panel {"right", true}),
    panelName);

// Each opener of the options sub-menu shows the options window on its own page, also as the
// window's first showing, when the window manager's activation comes after the page was chosen.
TEST_F(Desktop, EachOptionsOpenerShowsItsPage)
{
    start(Panel {"bottom", false}, [](const e2e::X11Session& s) {
        s.setSetting(QStringLiteral("AutoStart"), QStringLiteral("0"));
        return s.prepareNormalStart(false, 1);
    });
    if (IsSkipped() || HasFatalFailure())
        return;
    struct Case {
        const char* entry;
        // A control found only on that page.
        const char* pageControl;
    };
    const Case cases[] = {
        {"mnuHotkeyChange", "HotkeysScroll"},
        {"mnuFileTypes", "AllAudios"},
        {"mnuColors", "ColorPattern"},
        {"mnuAllOptions", "AutoStart"},
    };
    const QString window = QStringLiteral("OptionsEntry");
    const auto pageShown = [&](const char* control) {
        return [&window, control](const QString& r) {
            const auto line = lineOf(r, window, QLatin1String(control));
            return line && line->visible;
        };
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        chooseTrayEntry(QStringLiteral("mnuOptions"), QLatin1String(c.entry));
        if (HasFatalFailure())
            return;
        QString report;
        ASSERT_TRUE(m_session->waitForReport(pageShown(c.pageControl), int(testsupport::wallBound(10000)), &report))
            << report.toStdString();
        // Still there once the window has surely been activated.
        QThread::msleep(1000);
        report = m_session->inspect();
        EXPECT_TRUE(pageShown(c.pageControl)(report)) << report.toStdString();
        // Closed by its Cancel button, so that the next opener loads it anew.
        const auto cancel = lineOf(report, window, QStringLiteral("cancelButton"));
        ASSERT_TRUE(cancel.has_value());
        const QRect client = clientOf(QStringLiteral(" Orvalen Options"));
        ASSERT_TRUE(client.isValid());
        ASSERT_TRUE(clickAt(
            *m_session, client.topLeft() + QRect(cancel->twips.topLeft() / 15, cancel->twips.size() / 15).center()));
        ASSERT_TRUE(m_session->waitForReport(
            [&](const QString& r) {
                const auto line = lineOf(r, window, window);
                return !line || !line->visible;
            },
            int(testsupport::wallBound(10000)), &report))
            << report.toStdString();
    }
}

} // namespace
