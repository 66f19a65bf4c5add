// The folder trees of the playlist editor and the Music Search window at a folder eleven levels
// below "/", judged on the X server's picture in the three themes of a new user's walk: the
// chosen folder's row and the rows of the folders above it in sight each show their name whole,
// inside the tree.

#include <QDir>
#include <QFile>
#include <QFontMetricsF>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "CdPlayerSteps.h"
#include "DrawnText.h"
#include "E2ESteps.h"
#include "MediaFixtures.h"
#include "ScopedEnvironment.h"
#include "TestSupport.h"
#include "X11Session.h"

namespace {

constexpr int kDepth = 11;

// The folders from "/" down to one `kDepth` levels deep: the session's own folder, then as many
// of a music collection's folders as that takes.
QStringList folderChain(const QString& root, int depth = kDepth)
{
    QStringList chain = QDir::cleanPath(root).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const QStringList collection = {QStringLiteral("shared"), QStringLiteral("archive"), QStringLiteral("2019"),
        QStringLiteral("backup"), QStringLiteral("old laptop"), QStringLiteral("Documents"), QStringLiteral("media"),
        QStringLiteral("home"), QStringLiteral("user"), QStringLiteral("Music"), QStringLiteral("Rock"),
        QStringLiteral("Alternative"), QStringLiteral("1990s"), QStringLiteral("Seattle"),
        QStringLiteral("Live Bootlegs"), QStringLiteral("Disc 2"), QStringLiteral("Best Of")};
    if (chain.size() + 4 > depth || depth - chain.size() > collection.size())
        return {};
    return chain + collection.mid(collection.size() - (depth - chain.size()));
}

// The rows of a window's folder tree that the report says are drawn, top to bottom.
QList<e2e::DrawnControl> treeRows(const QString& report, const QString& window)
{
    QList<e2e::DrawnControl> rows;
    for (const e2e::DrawnControl& c : e2e::drawnControls(report)) {
        if (c.window == window && c.className == QLatin1String("Row")
            && c.name.startsWith(QLatin1String("FolderTreeView#")))
            rows << c;
    }
    return rows;
}

// The tree's rows as it names them (its caption), top to bottom, the current one marked "*".
QStringList treeCaption(const QString& report, const QString& window)
{
    return e2e::unescaped(e2e::controlText(report, window, QStringLiteral("FolderTree"))).split(QLatin1Char('\n'));
}

// A window's folder tree and its drawn rows, as a picture of the screen and the report show them;
// `failure` says why they cannot be judged (no picture, no tree).
struct DrawnTree {
    std::optional<e2e::DrawnControl> tree;
    QList<e2e::DrawnControl> rows;
    QString failure;
};

DrawnTree drawnTree(const QImage& screen, const QString& report, const QString& window)
{
    if (screen.isNull())
        return {{}, {}, QStringLiteral("no picture of the screen")};
    DrawnTree drawn {e2e::shownControl(report, window, QStringLiteral("FolderTree")), treeRows(report, window), {}};
    if (!drawn.tree)
        drawn.failure = QStringLiteral("no tree in the report");
    return drawn;
}

class DeepFolderTreeE2E : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const QString tool = e2e::missingTool({"trayer", "xdotool", "openbox", "import"}); !tool.isEmpty())
            GTEST_SKIP() << tool.toStdString() << " is not available";
        m_env.set("ORVALEN_TEST_INSPECT_DRAWING", QStringLiteral("1"));
        m_env.set("ORVALEN_TEST_INSPECT_ROWS", QStringLiteral("1"));
    }

    // Waits until the window's tree marks the chosen folder, then judges the picture: every row
    // from the tree's top down to the chosen one names its folder of the chain, and each of those
    // names lies whole inside the tree, with its letters drawn from where the name begins to
    // where its width in the tree's font ends.
    void expectChainReadable(const QString& window, const QStringList& chain, const QString& shot)
    {
        const QString chosen = QLatin1Char('*') + chain.constLast();
        QString report;
        ASSERT_TRUE(m_session->waitForReport([&](const QString& r) { return treeCaption(r, window).contains(chosen); },
            testsupport::wallBound(20000), &report))
            << report.toStdString();
        // The rows named above the chosen one: its folders above, nearest last.
        const QStringList caption = treeCaption(report, window);
        const QStringList named = caption.mid(0, caption.indexOf(chosen) + 1);
        ASSERT_GE(named.size(), 3) << "the tree shows fewer than two folders above the chosen one";
        QStringList expected = chain.mid(chain.size() - named.size());
        EXPECT_EQ(named.mid(0, named.size() - 1), expected.mid(0, expected.size() - 1));

        QString failures;
        e2e::waitUntil(
            [&] {
                report = m_session->inspect();
                const QImage screen = e2e::screenPicture(*m_session, shot);
                failures = judge(screen, report, window, expected);
                return failures.isEmpty();
            },
            testsupport::wallBound(8000));
        EXPECT_TRUE(failures.isEmpty()) << failures.toStdString() << "\n" << report.toStdString();
    }

    static QString judge(const QImage& screen, const QString& report, const QString& window, const QStringList& names)
    {
        const DrawnTree drawn = drawnTree(screen, report, window);
        if (!drawn.failure.isEmpty())
            return drawn.failure;
        const auto& tree = drawn.tree;
        const QList<e2e::DrawnControl>& rows = drawn.rows;
        QString failures;
        for (int i = 0; i < int(names.size()); ++i) {
            const e2e::DrawnControl* row = i < rows.size() ? &rows[i] : nullptr;
            if (!row || row->text != names[i]) {
                failures += QStringLiteral("\"%1\": no row draws it (row %2 draws \"%3\")\n")
                                .arg(names[i])
                                .arg(i)
                                .arg(row ? row->text : QString());
                continue;
            }
            const int width = int(std::ceil(QFontMetricsF(row->font).horizontalAdvance(names[i])));
            const QRect name(row->textArea.left(), row->textArea.top(), width, row->textArea.height());
            if (!tree->shown.contains(name) || !row->shown.contains(name)) {
                failures += QStringLiteral("\"%1\": its name at x %2 to %3 is not inside the tree (x %4 to %5)\n")
                                .arg(names[i])
                                .arg(name.left())
                                .arg(name.right())
                                .arg(row->shown.left())
                                .arg(row->shown.right());
                continue;
            }
            // The letters, and a little room after them where nothing more may be drawn.
            const QRect read = name.adjusted(-1, 0, 6, 0).intersected(row->shown);
            const auto ink = e2e::inkColumns(screen, read);
            if (!ink || std::abs(ink->first - name.left()) > 2 || std::abs(ink->second - name.right()) > 3) {
                failures += QStringLiteral("\"%1\": ink at x %2 to %3 where the name takes x %4 to %5\n")
                                .arg(names[i])
                                .arg(ink ? ink->first : -1)
                                .arg(ink ? ink->second : -1)
                                .arg(name.left())
                                .arg(name.right());
            }
        }
        return failures;
    }

    // A new session with a chain of `depth` folders from "/" down, the last with one song in it
    // (so that the searches the windows run as they open end at once), and the program started
    // with both windows' folders there. The caller returns when the test was skipped or failed.
    void startOnNewChain(int depth, int theme, QStringList& chain)
    {
        m_session = std::make_unique<e2e::X11Session>();
        if (!m_session->ok() || !m_session->startWindowManager())
            GTEST_SKIP() << "Xvfb, the tray host or the window manager did not start";
        chain = folderChain(m_session->root(), depth);
        ASSERT_EQ(chain.size(), depth) << "the session's folder lies too deep: " << m_session->root().toStdString();
        const QString chosen = QLatin1Char('/') + chain.join(QLatin1Char('/'));
        ASSERT_TRUE(QDir().mkpath(chosen));
        QFile song(chosen + QStringLiteral("/Song.mp3"));
        ASSERT_TRUE(song.open(QIODevice::WriteOnly));
        song.close();
        ASSERT_TRUE(m_session->prepareNormalStart(false, 0));
        const std::pair<const char*, QString> settings[]
            = {{"AutoStart", QStringLiteral("0")}, {"ColorTheme", QString::number(theme)}, {"LastAudioFolder", chosen},
                {"LastSearchFolder", chosen}, {"CddbAccess", QStringLiteral("0")}};
        for (const auto& [name, value] : settings)
            m_session->setSetting(QLatin1String(name), value);
        m_session->start();
        ASSERT_TRUE(m_session->waitForReport(&e2e::X11Session::trayShown, testsupport::wallBound(20000)));
    }

    testsupport::ScopedEnvironment m_env;
    std::unique_ptr<e2e::X11Session> m_session;
};

} // namespace

TEST_F(DeepFolderTreeE2E, TheChosenFolderAndTheFoldersAboveItShowTheirNamesInBothTreesInEachTheme)
{
    for (const auto& t : e2e::kWalkThemes) {
        SCOPED_TRACE(t.name);
        QStringList chain;
        startOnNewChain(kDepth, t.theme, chain);
        if (IsSkipped() || HasFatalFailure())
            return;
        const QString theme = QString::number(t.theme);

        // The editor on a new playlist, from the tray menu.
        ASSERT_TRUE(
            e2e::chooseTrayEntry(*m_session, {QStringLiteral("mnuAudioMain"), QStringLiteral("mnuAddPlaylist")}));
        expectChainReadable(QStringLiteral("PlayListEditor"), chain, QStringLiteral("editor-tree-") + theme);

        // The Music Search window, opened over it.
        ASSERT_TRUE(e2e::chooseTrayEntry(*m_session, {QStringLiteral("mnuSearch")}));
        expectChainReadable(QStringLiteral("FindFiles"), chain, QStringLiteral("search-tree-") + theme);
        m_session.reset();
    }
}

namespace {

// The rows of the tree in the picture that show nothing of their names: each row the report says
// is drawn must have ink in the part of its text's room that is in sight.
QString blankRows(const QImage& screen, const QString& report, const QString& window)
{
    const DrawnTree drawn = drawnTree(screen, report, window);
    if (!drawn.failure.isEmpty())
        return drawn.failure;
    const auto& tree = drawn.tree;
    const QList<e2e::DrawnControl>& rows = drawn.rows;
    if (rows.isEmpty())
        return QStringLiteral("the tree draws no row");
    QString failures;
    for (const e2e::DrawnControl& row : rows) {
        const QRect inSight = row.textArea.intersected(row.shown).intersected(tree->shown);
        if (inSight.isEmpty())
            failures += QStringLiteral("\"%1\": its name lies out of sight\n").arg(row.text);
        else if (!e2e::inkColumns(screen, inSight))
            failures += QStringLiteral("\"%1\": a blank row\n").arg(row.text);
    }
    return failures;
}

} // namespace

// Started on a folder many levels deeper than the tree is wide, each tree shows the chosen row's
// name whole beside its vertical scroll bar; scrolled up from there with the wheel, page by page
// to the top, every row in view shows its name wherever the view stands.
TEST_F(DeepFolderTreeE2E, ScrolledUpFromADeepFolderEveryRowInViewShowsItsName)
{
    constexpr int kDeep = 18;
    QStringList chain;
    startOnNewChain(kDeep, 0, chain);
    if (IsSkipped() || HasFatalFailure())
        return;

    const auto walkUp = [&](const QString& window) {
        const QString marked = QLatin1Char('*') + chain.constLast();
        QString report;
        ASSERT_TRUE(m_session->waitForReport([&](const QString& r) { return treeCaption(r, window).contains(marked); },
            testsupport::wallBound(20000), &report))
            << report.toStdString();
        // The chosen row: its name whole inside the tree, beside the vertical scroll bar.
        QString failures;
        e2e::waitUntil(
            [&] {
                report = m_session->inspect();
                const QImage screen = e2e::screenPicture(*m_session, window + QStringLiteral("-chosen"));
                const QList<e2e::DrawnControl> rows = treeRows(report, window);
                const auto row = std::find_if(rows.cbegin(), rows.cend(),
                    [&](const e2e::DrawnControl& r) { return r.text == chain.constLast(); });
                const auto tree = e2e::shownControl(report, window, QStringLiteral("FolderTree"));
                if (row == rows.cend() || !tree) {
                    failures = QStringLiteral("the chosen row is not drawn");
                    return false;
                }
                const int width = int(std::ceil(QFontMetricsF(row->font).horizontalAdvance(row->text)));
                const QRect name(row->textArea.left(), row->textArea.top(), width, row->textArea.height());
                failures = tree->shown.contains(name) && row->shown.contains(name)
                    ? QString()
                    : QStringLiteral("the chosen row's name at x %1 to %2 is not inside the tree (x %3 to %4)")
                          .arg(name.left())
                          .arg(name.right())
                          .arg(row->shown.left())
                          .arg(row->shown.right());
                return failures.isEmpty();
            },
            testsupport::wallBound(8000));
        EXPECT_TRUE(failures.isEmpty()) << failures.toStdString() << "\n" << report.toStdString();

        // Page by page up to the top, each place judged on the picture.
        const auto tree = e2e::shownControl(report, window, QStringLiteral("FolderTree"));
        ASSERT_TRUE(tree);
        const QPoint over = tree->shown.center();
        QStringList lastCaption = treeCaption(report, window);
        for (int page = 0; page < 200; ++page) {
            ASSERT_EQ(e2e::runOnDisplay(*m_session, QStringLiteral("xdotool"),
                          {QStringLiteral("mousemove"), QString::number(over.x()), QString::number(over.y()),
                              QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("4"),
                              QStringLiteral("--delay"), QStringLiteral("30"), QStringLiteral("4")}),
                0);
            // Scrolled, or at the top already.
            QStringList caption;
            e2e::waitUntil(
                [&] {
                    caption = treeCaption(m_session->inspect(), window);
                    return caption != lastCaption;
                },
                testsupport::wallBound(2000));
            if (caption == lastCaption)
                break;
            lastCaption = caption;
            e2e::waitUntil(
                [&] {
                    report = m_session->inspect();
                    failures
                        = blankRows(e2e::screenPicture(*m_session, window + QStringLiteral("-up")), report, window);
                    return failures.isEmpty();
                },
                testsupport::wallBound(4000));
            ASSERT_TRUE(failures.isEmpty()) << "page " << page << ":\n"
                                            << failures.toStdString() << "\n"
                                            << report.toStdString();
        }
        EXPECT_EQ(lastCaption.value(0), QStringLiteral("/")) << "the walk did not reach the top";
    };

    ASSERT_TRUE(e2e::chooseTrayEntry(*m_session, {QStringLiteral("mnuAudioMain"), QStringLiteral("mnuAddPlaylist")}));
    walkUp(QStringLiteral("PlayListEditor"));
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(e2e::chooseTrayEntry(*m_session, {QStringLiteral("mnuSearch")}));
    walkUp(QStringLiteral("FindFiles"));
}
