// The search panes' folder tree over real folders: only folders become rows, read in the
// background when opened and never by looking at a file (the kernel's own account of the
// process's look-ups, taken by strace, says so); dot-folders hidden; links to folders shown and
// read only when opened, loops included; a folder set deep down selected once the folders above
// it are read; Refresh seeing folders made and removed meanwhile.

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QLocale>
#include <QProcess>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>

#include <sys/stat.h>
#include <unistd.h>

#include "MediaFixtures.h"
#include "TestSupport.h"
#include "controls/folders/BackgroundReads.h"
#include "controls/folders/FolderModel.h"
#include "controls/folders/FolderTree.h"

namespace {

using testsupport::wallBound;

// The look-ups of names the whole process makes while it lives, as the kernel reports them to
// strace: stat, access, open and the like, never the listing of a folder.
class NameLookups {
public:
    NameLookups()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("strace")).isEmpty())
            return;
        m_log = m_dir.filePath(QStringLiteral("lookups"));
        m_strace.start(QStringLiteral("strace"),
            {QStringLiteral("-f"), QStringLiteral("-qq"), QStringLiteral("-e"), QStringLiteral("trace=%file,%stat"),
                QStringLiteral("-o"), m_log, QStringLiteral("-p"), QString::number(::getpid())});
        // Watched once every thread of the process is.
        m_watching = m_strace.waitForStarted() && QTest::qWaitFor([] { return allTraced(); }, int(wallBound(5000)));
    }
    ~NameLookups() { stop(); }
    NameLookups(const NameLookups&) = delete;
    NameLookups& operator=(const NameLookups&) = delete;

    bool watching() const { return m_watching; }
    // The lines of the look-ups that named `name`, the watch ended.
    QStringList of(const QString& name)
    {
        stop();
        QFile log(m_log);
        QStringList lines;
        if (!log.open(QIODevice::ReadOnly))
            return lines;
        const QByteArray quoted = '/' + QFile::encodeName(name) + '"';
        const QByteArray alone = '"' + QFile::encodeName(name) + '"';
        for (const QByteArray& line : log.readAll().split('\n')) {
            if (line.contains(quoted) || line.contains(alone))
                lines << QString::fromLocal8Bit(line);
        }
        return lines;
    }

private:
    static bool allTraced()
    {
        const QStringList tasks = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        return std::all_of(tasks.cbegin(), tasks.cend(), [](const QString& task) {
            QFile status(QStringLiteral("/proc/self/task/%1/status").arg(task));
            if (!status.open(QIODevice::ReadOnly))
                return true; // ended meanwhile
            for (const QByteArray& line : status.readAll().split('\n')) {
                if (line.startsWith("TracerPid:"))
                    return line.mid(10).trimmed() != "0";
            }
            return false;
        });
    }
    void stop()
    {
        if (m_strace.state() == QProcess::NotRunning)
            return;
        m_strace.terminate(); // strace lets go of the process and writes out its log
        m_strace.waitForFinished(int(wallBound(10000)));
    }

    QTemporaryDir m_dir;
    QString m_log;
    QProcess m_strace;
    bool m_watching = false;
};

class FolderTreeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_tree = std::make_unique<FolderTree>();
        m_tree->resize(300, 600);
        m_tree->show();
        m_model = qobject_cast<FolderModel*>(m_tree->view()->model());
        ASSERT_NE(m_model, nullptr);
    }

    QString at(const QString& relative) const { return m_dir.path() + QLatin1Char('/') + relative; }
    void folder(const QString& relative) const { ASSERT_TRUE(QDir().mkpath(at(relative))) << relative.toStdString(); }
    void file(const QString& relative) const
    {
        QFile made(at(relative));
        ASSERT_TRUE(made.open(QIODevice::WriteOnly)) << relative.toStdString();
    }
    void link(const QString& relative, const QString& target) const
    {
        ASSERT_TRUE(QFile::link(target, at(relative))) << relative.toStdString();
    }
    void pipe(const QString& relative) const
    {
        ASSERT_EQ(::mkfifo(QFile::encodeName(at(relative)).constData(), 0600), 0);
    }

    // The rows below the row of `folder`, once the tree has read it.
    QStringList rowsOf(const QString& folder) const
    {
        const QModelIndex index = m_model->folderIndex(folder);
        QStringList rows;
        for (int row = 0; row < m_model->rowCount(index); ++row)
            rows << m_model->index(row, 0, index).data().toString();
        return rows;
    }
    bool waitForRead(const QString& folder) const
    {
        return QTest::qWaitFor([&] { return m_model->isRead(m_model->folderIndex(folder)); }, int(wallBound(10000)));
    }
    // Sets the folder and waits until the tree has chosen it and read it.
    bool goTo(const QString& folder) const
    {
        m_tree->setPath(folder);
        return QTest::qWaitFor([&] { return currentFolder() == folder; }, int(wallBound(10000))) && waitForRead(folder);
    }
    QString currentFolder() const { return m_model->folderPath(m_tree->view()->currentIndex()); }

    QTemporaryDir m_dir;
    std::unique_ptr<FolderTree> m_tree;
    FolderModel* m_model = nullptr;
};

} // namespace

// What a folder holds against the rows it gets: files of every kind (a pipe that would hold whoever
// opened it, thousands of songs) are passed over without a look-up of their names, dot-folders stay
// out, links to folders are rows and links to anything else are not, and the order is the file
// manager's of the user's locale.
TEST_F(FolderTreeTest, OnlyFoldersBecomeRowsAndNoFileIsLookedAt)
{
    struct Case {
        const char* name;
        std::function<void()> make;
        QStringList rows;
        QStringList neverLookedAt;
    };
    const QString base = QStringLiteral("base");
    const std::vector<Case> cases = {
        {"files and a pipe beside folders",
            [&] {
                folder(base + QStringLiteral("/b"));
                folder(base + QStringLiteral("/A"));
                file(base + QStringLiteral("/song.mp3"));
                file(base + QStringLiteral("/Notes.TXT"));
                pipe(base + QStringLiteral("/pipe"));
            },
            {QStringLiteral("A"), QStringLiteral("b")},
            {QStringLiteral("song.mp3"), QStringLiteral("Notes.TXT"), QStringLiteral("pipe")}},
        {"thousands of songs beside one folder",
            [&] {
                folder(base + QStringLiteral("/only"));
                for (int song = 0; song < 5000; ++song)
                    file(base + QStringLiteral("/%1 - Song of the tree.mp3").arg(song, 6, 10, QLatin1Char('0')));
            },
            {QStringLiteral("only")}, {QStringLiteral("000123 - Song of the tree.mp3")}},
        {"dot-folders",
            [&] {
                folder(base + QStringLiteral("/.hidden"));
                folder(base + QStringLiteral("/.git/objects"));
                folder(base + QStringLiteral("/kept"));
                file(base + QStringLiteral("/.profile"));
            },
            {QStringLiteral("kept")}, {QStringLiteral(".hidden"), QStringLiteral(".git"), QStringLiteral(".profile")}},
        {"links",
            [&] {
                folder(base + QStringLiteral("/real"));
                file(base + QStringLiteral("/file"));
                link(base + QStringLiteral("/toFolder"), at(base + QStringLiteral("/real")));
                link(base + QStringLiteral("/toFile"), at(base + QStringLiteral("/file")));
                link(base + QStringLiteral("/toNothing"), at(base + QStringLiteral("/gone")));
                link(base + QStringLiteral("/toItself"), at(base + QStringLiteral("/toItself")));
                link(base + QStringLiteral("/.toHidden"), at(base + QStringLiteral("/real")));
            },
            {QStringLiteral("real"), QStringLiteral("toFolder")},
            {QStringLiteral("file"), QStringLiteral(".toHidden")}},
        {"an empty folder", [&] { folder(base); }, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(QDir(at(base)).removeRecursively());
        c.make();
        if (HasFatalFailure())
            return;
        m_tree->Refresh();
        NameLookups lookups;
        ASSERT_TRUE(goTo(at(base)));
        EXPECT_EQ(rowsOf(at(base)), c.rows);
        EXPECT_EQ(m_model->hasChildren(m_model->folderIndex(at(base))), !c.rows.isEmpty());
        if (!lookups.watching())
            continue;
        for (const QString& name : c.neverLookedAt)
            EXPECT_EQ(lookups.of(name), QStringList()) << name.toStdString();
    }
}

// The order is the one the file manager of the user's locale gives: without regard to case, and
// in a locale with a collation digits by their numbers.
TEST_F(FolderTreeTest, RowsComeInTheOrderOfTheUsersLocale)
{
    const QStringList names = {QStringLiteral("Zeta"), QStringLiteral("b"), QStringLiteral("disc 1"),
        QStringLiteral("Disc 10"), QStringLiteral("Disc 2"), QStringLiteral("\u00c4lbum"), QStringLiteral("album b"),
        QStringLiteral("_x"), QStringLiteral("10"), QStringLiteral("9")};
    for (const QString& name : names)
        folder(QStringLiteral("base/") + name);
    const QLocale before;
    for (const char* locale : {"C", "en_US", "de_DE", "sv_SE"}) {
        SCOPED_TRACE(locale);
        QLocale::setDefault(QLocale(QLatin1String(locale)));
        QCollator order;
        order.setNumericMode(true);
        order.setCaseSensitivity(Qt::CaseInsensitive);
        QStringList expected = names;
        std::stable_sort(expected.begin(), expected.end(),
            [&](const QString& left, const QString& right) { return order.compare(left, right) < 0; });
        m_tree->Refresh();
        ASSERT_TRUE(goTo(at(QStringLiteral("base"))));
        EXPECT_EQ(rowsOf(at(QStringLiteral("base"))), expected);
    }
    QLocale::setDefault(before);
}

// A folder set deep down is chosen once the folders on the way are read, without a folder change
// raised; one that is not there, or that the tree does not show, leaves the tree as it was.
TEST_F(FolderTreeTest, AFolderSetDeepDownIsChosenOnceTheFoldersAboveItAreRead)
{
    folder(QStringLiteral("first"));
    folder(QStringLiteral("music/a/b/c/d/e"));
    folder(QStringLiteral("real/inner"));
    folder(QStringLiteral(".hidden/inside"));
    file(QStringLiteral("music/song.mp3"));
    link(QStringLiteral("music/linked"), at(QStringLiteral("real")));
    QSignalSpy changes(m_tree.get(), &FolderTree::PathChange);

    struct Case {
        const char* name;
        QString path;
        bool chosen;
        QString lastRead; // for a folder not chosen: the folder whose read tells it is not there
    };
    const std::vector<Case> cases = {
        {"deep down", at(QStringLiteral("music/a/b/c/d")), true, {}},
        {"with a trailing slash and a dot", at(QStringLiteral("music/./a/b/")), true, {}},
        {"through a link to a folder", at(QStringLiteral("music/linked/inner")), true, {}},
        {"a folder that is not there", at(QStringLiteral("music/a/none/deeper")), false, at(QStringLiteral("music/a"))},
        {"inside a dot-folder", at(QStringLiteral(".hidden/inside")), false, {}},
        {"a file", at(QStringLiteral("music/song.mp3")), false, at(QStringLiteral("music"))},
        {"the root", QStringLiteral("/"), true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(goTo(at(QStringLiteral("first"))));
        const QString wanted = QDir::cleanPath(c.path);
        QSignalSpy reads(m_model, &FolderModel::folderRead);
        m_tree->setPath(c.path);
        if (c.chosen) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return currentFolder() == wanted; }, int(wallBound(10000))))
                << currentFolder().toStdString();
            EXPECT_EQ(m_tree->Path(), wanted);
            // Opened, and in view.
            EXPECT_TRUE(waitForRead(wanted));
            EXPECT_TRUE(m_tree->view()->isExpanded(m_tree->view()->currentIndex()));
            EXPECT_TRUE(QTest::qWaitFor(
                [&] {
                    return m_tree->view()->viewport()->rect().contains(
                        m_tree->view()->visualRect(m_tree->view()->currentIndex()).center());
                },
                int(wallBound(5000))));
            EXPECT_TRUE(m_tree->ShownRows().contains(QLatin1Char('*') + QFileInfo(wanted).fileName()))
                << m_tree->ShownRows().toStdString();
        } else {
            if (!c.lastRead.isEmpty()) {
                EXPECT_TRUE(QTest::qWaitFor(
                    [&] {
                        return std::any_of(reads.cbegin(), reads.cend(),
                            [&](const QList<QVariant>& read) { return read.at(0).toString() == c.lastRead; });
                    },
                    int(wallBound(10000))));
            }
            EXPECT_EQ(currentFolder(), at(QStringLiteral("first")));
            EXPECT_EQ(m_tree->Path(), at(QStringLiteral("first")));
        }
    }
    EXPECT_EQ(changes.count(), 0);
}

// A link is a row like a folder and is read only when opened: a link to the folder holding it
// opens, again and again, onto the same rows.
TEST_F(FolderTreeTest, ALinkIsReadOnlyWhenOpenedAndALoopOpensOntoTheSameRows)
{
    folder(QStringLiteral("base/x"));
    link(QStringLiteral("base/loop"), at(QStringLiteral("base")));
    ASSERT_TRUE(goTo(at(QStringLiteral("base"))));
    EXPECT_EQ(rowsOf(at(QStringLiteral("base"))), (QStringList {QStringLiteral("loop"), QStringLiteral("x")}));
    const QModelIndex loop = m_model->folderIndex(at(QStringLiteral("base/loop")));
    EXPECT_FALSE(m_model->isRead(loop));
    EXPECT_TRUE(m_model->hasChildren(loop));
    EXPECT_TRUE(m_model->canFetchMore(loop));

    QString deeper = at(QStringLiteral("base"));
    for (int level = 0; level < 4; ++level) {
        SCOPED_TRACE(level);
        deeper += QStringLiteral("/loop");
        m_tree->view()->expand(m_model->folderIndex(deeper));
        ASSERT_TRUE(waitForRead(deeper));
        EXPECT_EQ(rowsOf(deeper), (QStringList {QStringLiteral("loop"), QStringLiteral("x")}));
    }
}

// Refresh reads the folders in view again: a folder made meanwhile comes, one removed goes, a
// folder removed before it was opened opens onto nothing; the current folder removed leaves the
// tree on the folder above it, without a folder change the user never made.
TEST_F(FolderTreeTest, RefreshSeesFoldersMadeAndRemovedMeanwhile)
{
    folder(QStringLiteral("base/music/album"));
    folder(QStringLiteral("base/old"));
    folder(QStringLiteral("base/soon gone"));
    QSignalSpy changes(m_tree.get(), &FolderTree::PathChange);
    ASSERT_TRUE(goTo(at(QStringLiteral("base/music"))));
    ASSERT_TRUE(waitForRead(at(QStringLiteral("base"))));
    EXPECT_EQ(rowsOf(at(QStringLiteral("base"))),
        (QStringList {QStringLiteral("music"), QStringLiteral("old"), QStringLiteral("soon gone")}));

    // Removed before it was opened: the read finds nothing, the mark of subfolders goes.
    ASSERT_TRUE(QDir(at(QStringLiteral("base/soon gone"))).removeRecursively());
    const QModelIndex gone = m_model->folderIndex(at(QStringLiteral("base/soon gone")));
    m_tree->view()->expand(gone);
    ASSERT_TRUE(waitForRead(at(QStringLiteral("base/soon gone"))));
    EXPECT_FALSE(m_model->hasChildren(m_model->folderIndex(at(QStringLiteral("base/soon gone")))));

    struct Step {
        const char* name;
        std::function<void()> change;
        QStringList rows;
        QString current;
    };
    const std::vector<Step> steps = {
        {"a folder made", [&] { folder(QStringLiteral("base/new")); },
            {QStringLiteral("music"), QStringLiteral("new"), QStringLiteral("old")}, at(QStringLiteral("base/music"))},
        {"a folder removed", [&] { ASSERT_TRUE(QDir(at(QStringLiteral("base/old"))).removeRecursively()); },
            {QStringLiteral("music"), QStringLiteral("new")}, at(QStringLiteral("base/music"))},
        {"the current folder removed", [&] { ASSERT_TRUE(QDir(at(QStringLiteral("base/music"))).removeRecursively()); },
            {QStringLiteral("new")}, at(QStringLiteral("base"))},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        m_tree->Refresh();
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return rowsOf(at(QStringLiteral("base"))) == step.rows; }, int(wallBound(10000))))
            << rowsOf(at(QStringLiteral("base"))).join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(QTest::qWaitFor([&] { return currentFolder() == step.current; }, int(wallBound(10000))))
            << currentFolder().toStdString();
    }
    EXPECT_EQ(changes.count(), 0);
    // The user's own choice is a change again.
    m_tree->view()->setCurrentIndex(m_model->folderIndex(at(QStringLiteral("base/new"))));
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(changes.at(0).at(0).toString(), at(QStringLiteral("base/new")));
}

// Where `icon`, painted over the row's background, stands in `shot` within `band` (rows of
// pixels of one tree row, its first 48 columns): the share of the icon's opaque pixels found
// there at the best place.
namespace {
double iconFound(const QImage& shot, const QRect& band, const QImage& icon)
{
    const QColor background = shot.pixelColor(band.right() - 2, band.center().y());
    int opaque = 0;
    for (int y = 0; y < icon.height(); ++y) {
        for (int x = 0; x < icon.width(); ++x)
            opaque += icon.pixelColor(x, y).alpha() > 128 ? 1 : 0;
    }
    if (opaque < 20)
        return 0;
    auto blend = [](int over, int under, int alpha) { return (over * alpha + under * (255 - alpha)) / 255; };
    double best = 0;
    for (int top = band.top() - 2; top + icon.height() <= band.bottom() + 3; ++top) {
        for (int left = band.left(); left < band.left() + 48; ++left) {
            int same = 0;
            for (int y = 0; y < icon.height(); ++y) {
                for (int x = 0; x < icon.width(); ++x) {
                    const QColor want = icon.pixelColor(x, y);
                    if (want.alpha() <= 128 || !shot.rect().contains(left + x, top + y))
                        continue;
                    const QColor got = shot.pixelColor(left + x, top + y);
                    const int a = want.alpha();
                    if (std::abs(got.red() - blend(want.red(), background.red(), a)) < 40
                        && std::abs(got.green() - blend(want.green(), background.green(), a)) < 40
                        && std::abs(got.blue() - blend(want.blue(), background.blue(), a)) < 40)
                        ++same;
                }
            }
            best = std::max(best, double(same) / opaque);
        }
    }
    return best;
}
} // namespace

// Every row shows its icon where the tree paints it: "/" its own, every folder the folder icon,
// whatever icons the desktop's theme holds (here a bare one).
TEST_F(FolderTreeTest, EveryRowShowsItsIconTheRootItsOwn)
{
    folder(QStringLiteral("base/a"));
    folder(QStringLiteral("base/b"));
    ASSERT_TRUE(goTo(at(QStringLiteral("base"))));
    QTreeView* view = m_tree->view();
    view->clearSelection();
    // The user scrolls to the top, where "/" is.
    QWheelEvent wheel(QPointF(10, 10), view->viewport()->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, 120 * 100),
        Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(view->viewport(), &wheel);
    view->scrollToTop();
    QCoreApplication::processEvents();
    ASSERT_EQ(view->indexAt(QPoint(1, 1)), m_model->index(0, 0));
    const QImage shot = view->viewport()->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const int side = view->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, view);
    const QSize size = view->iconSize().isValid() ? view->iconSize() : QSize(side, side);

    const QModelIndex root = m_model->index(0, 0);
    ASSERT_EQ(root.data().toString(), QStringLiteral("/"));
    const QImage rootIcon = root.data(Qt::DecorationRole).value<QIcon>().pixmap(size).toImage();
    int rows = 0;
    for (QModelIndex index = view->indexAt(QPoint(1, 1)); index.isValid(); index = view->indexBelow(index)) {
        const QRect rect = view->visualRect(index);
        if (rect.bottom() >= shot.height())
            break;
        SCOPED_TRACE(index.data().toString().toStdString());
        const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
        // An open folder shows the icon's open form where it has one.
        const QIcon::State state = view->isExpanded(index) ? QIcon::On : QIcon::Off;
        EXPECT_GE(iconFound(shot, rect, icon.pixmap(size, QIcon::Normal, state).toImage()), 0.9);
        // The root's icon is its own; the folders share one.
        EXPECT_EQ(icon.pixmap(size).toImage() == rootIcon, index == root);
        ++rows;
    }
    EXPECT_GE(rows, 3);
}

namespace {

// Whether the row's icon and name lie inside the view's width, as the view now stands.
bool nameInView(const QTreeView* view, const QModelIndex& index)
{
    const QRect row = view->visualRect(index);
    const int icon = view->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, view);
    const int name = view->fontMetrics().horizontalAdvance(index.data().toString());
    return row.left() >= 0 && row.left() + icon + name <= view->viewport()->width();
}

} // namespace

// A folder many levels down in a tree as narrow as the search panes': its name and the names of
// the folders above it in sight lie inside the tree, which scrolls sideways for it, and the keys
// keep their work there: Left closes the open folder wherever the view stands sideways, Right
// opens it, Up and Down step to the folder above and below with its name brought into sight,
// Home goes back to "/" at the tree's left edge.
TEST_F(FolderTreeTest, AFolderManyLevelsDownShowsItsNameAndTheFoldersAboveItInsideANarrowTree)
{
    const QString chain = QStringLiteral("Music/Rock/Alternative/1990s/Seattle/Live Bootlegs/Disc 2");
    folder(chain + QStringLiteral("/Best Of"));
    m_tree->resize(238, 116);
    QTreeView* view = m_tree->view();
    ASSERT_TRUE(goTo(at(chain)));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return view->isExpanded(view->currentIndex()) && nameInView(view, view->currentIndex()); },
        int(wallBound(5000))));
    EXPECT_TRUE(view->horizontalScrollBar()->isVisible());
    EXPECT_GT(view->horizontalScrollBar()->value(), 0);
    int above = 0;
    for (QModelIndex row = view->currentIndex().parent(); row.isValid(); row = row.parent()) {
        const QRect rect = view->visualRect(row);
        if (rect.top() < 0)
            break;
        SCOPED_TRACE(row.data().toString().toStdString());
        EXPECT_TRUE(nameInView(view, row));
        ++above;
    }
    EXPECT_GE(above, 2);

    view->setFocus();
    const struct {
        const char* name;
        Qt::Key key;
        QString current;
        bool expanded;
    } keys[] = {
        {"Left closes the folder", Qt::Key_Left, at(chain), false},
        {"Right opens it", Qt::Key_Right, at(chain), true},
        {"Down steps into it", Qt::Key_Down, at(chain + QStringLiteral("/Best Of")), false},
        {"Up steps back", Qt::Key_Up, at(chain), true},
        {"Up steps to the folder above", Qt::Key_Up,
            at(QStringLiteral("Music/Rock/Alternative/1990s/Seattle/Live Bootlegs")), true},
        {"Home goes to the root", Qt::Key_Home, QStringLiteral("/"), true},
    };
    for (const auto& k : keys) {
        SCOPED_TRACE(k.name);
        QTest::keyClick(view, k.key);
        ASSERT_TRUE(QTest::qWaitFor([&] { return currentFolder() == k.current; }, int(wallBound(5000))))
            << currentFolder().toStdString();
        EXPECT_EQ(view->isExpanded(view->currentIndex()), k.expanded);
        EXPECT_TRUE(QTest::qWaitFor([&] { return nameInView(view, view->currentIndex()); }, int(wallBound(5000))));
    }
    EXPECT_EQ(view->horizontalScrollBar()->value(), 0);
}

// The CD drives are roots after "/", without children; choosing one reports its name.
TEST_F(FolderTreeTest, CdDrivesAreRootsAfterTheDisksFolders)
{
    QSignalSpy changes(m_tree.get(), &FolderTree::PathChange);
    m_tree->setDriveRoots({QStringLiteral("/dev/sr0"), at(QStringLiteral("disc.cue"))});
    ASSERT_EQ(m_model->rowCount(), 3);
    EXPECT_EQ(m_model->index(0, 0).data().toString(), QStringLiteral("/"));
    const QModelIndex drive = m_model->index(2, 0);
    EXPECT_EQ(drive.data().toString(), at(QStringLiteral("disc.cue")));
    EXPECT_FALSE(m_model->hasChildren(drive));
    m_tree->view()->setCurrentIndex(drive);
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(m_tree->Path(), at(QStringLiteral("disc.cue")));
    m_tree->setDriveRoots({QStringLiteral("/dev/sr0")});
    EXPECT_EQ(m_model->rowCount(), 2);
}

// The end of the application object waits for a read under way, which would otherwise go on
// using the library's shared data while the process destroys it, but not for ever: a read held
// by a hung mount is left behind.
TEST(BackgroundReadsTest, TheEndWaitsForAReadUnderWayAndNotForAHeldOne)
{
    std::mutex lock;
    std::condition_variable changed;
    bool started = false;
    bool released = false;
    folders::runInBackground([&] {
        std::unique_lock<std::mutex> held(lock);
        started = true;
        changed.notify_all();
        changed.wait(held, [&] { return released; });
    });
    {
        std::unique_lock<std::mutex> held(lock);
        ASSERT_TRUE(
            changed.wait_for(held, std::chrono::milliseconds(testsupport::wallBound(10000)), [&] { return started; }));
    }
    EXPECT_FALSE(folders::waitForReads(std::chrono::milliseconds(50))) << "a held read counts as under way";
    {
        std::lock_guard<std::mutex> held(lock);
        released = true;
    }
    changed.notify_all();
    EXPECT_TRUE(folders::waitForReads(std::chrono::milliseconds(testsupport::wallBound(10000))));
}
