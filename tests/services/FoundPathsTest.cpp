// The block a folder search writes its paths into: every path comes back whole and in its place
// however the block grew, after a new order, and after it was emptied and filled again.

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <utility>
#include <vector>

#include "services/FoundPaths.h"

namespace {

QStringList many(int count, int length)
{
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        QString path = QStringLiteral("/m/%1/").arg(i);
        path += QString(length - path.size(), QChar(u'\u00e9'));
        paths << path;
    }
    return paths;
}

TEST(FoundPaths, EveryPathComesBackWholeThroughGrowthNewOrderAndRefill)
{
    struct Case {
        const char* what;
        QStringList paths;
    };
    const Case cases[] = {
        {"none", {}},
        {"an empty path among others", {QStringLiteral("/a.mp3"), QString(), QStringLiteral("/b.mp3")}},
        {"accents and characters outside the first plane",
            {QStringLiteral("/Zo\u00eb/\u00c9t\u00e9.mp3"), QStringLiteral("/\U0001F600/\U00010400.mp3")}},
        {"many paths over many blocks", many(3000, 200)},
        {"one path longer than a block", {QStringLiteral("/short.mp3"), many(1, 100000).first(), QStringLiteral("/x")}},
    };
    CommonRoutines::FoundPaths block;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The same block each time: what the last case left must be gone.
        block.clear();
        EXPECT_TRUE(block.isEmpty());
        block.reserve(c.paths.size());
        for (const QString& path : c.paths)
            block.append(path);
        ASSERT_EQ(block.size(), c.paths.size());
        EXPECT_EQ(block.toStringList(), c.paths);

        // Reversed, then every second one first: each path follows its place.
        std::vector<qsizetype> order(size_t(c.paths.size()));
        std::iota(order.rbegin(), order.rend(), 0);
        std::stable_partition(order.begin(), order.end(), [](qsizetype i) { return i % 2 == 0; });
        block.reorder(order);
        QStringList expected;
        for (const qsizetype from : order)
            expected << c.paths.at(from);
        EXPECT_EQ(block.toStringList(), expected);
        for (qsizetype i = 0; i < block.size(); ++i)
            EXPECT_EQ(block.at(i), expected.at(i)) << "place " << i;
    }
}

// Names added after their folder, as the file system gives them (UTF-8), come back as text after
// it; the block keeps them as they came. Each folder is kept once for all of its names, and a
// folder without a name costs nothing.
TEST(FoundPaths, NamesAddedAsBytesFollowTheirFolderWhichIsKeptOnce)
{
    CommonRoutines::FoundPaths block;
    const struct {
        QString folder;
        QStringList names;
    } folders[] = {
        {QStringLiteral("/a/"), {QStringLiteral("one"), QStringLiteral("two three"), QString()}},
        {QStringLiteral("/empty/"), {}},
        {QStringLiteral("/b/\u00e9/"), {QStringLiteral("x.mp3"), QStringLiteral("Zo\u00eb \u20ac \U0001F600.mp3")}},
    };
    QStringList expected;
    for (const auto& f : folders) {
        block.beginFolder(f.folder);
        for (const QString& name : f.names) {
            block.appendName(name.toUtf8());
            expected << f.folder + name;
        }
    }
    EXPECT_EQ(block.toStringList(), expected);
    EXPECT_EQ(block.folderAt(0).data(), block.folderAt(2).data()) << "one folder for its names";
    EXPECT_EQ(block.folderAt(3), QStringLiteral("/b/\u00e9/"));
    EXPECT_EQ(block.nameUtf8At(1), QByteArrayView("two three"));
    EXPECT_EQ(block.nameUtf8At(4), QByteArrayView("Zo\xc3\xab \xe2\x82\xac \xf0\x9f\x98\x80.mp3"));
}

// Paths taken out close the gap; an emptied block kept for the next search gives its room to
// the new paths and still reads them whole; a block handed on leaves an empty one behind.
TEST(FoundPaths, PathsTakenOutAndABlockUsedAgainKeepEveryOtherPathWhole)
{
    const QStringList paths = many(3000, 120);
    CommonRoutines::FoundPaths block;
    for (const QString& path : paths)
        block.append(path);
    QStringList left = paths;
    for (const auto& [first, count] : {std::pair {0, 1}, std::pair {100, 900}, std::pair {2000, 99}}) {
        block.remove(first, count);
        left.remove(first, count);
        ASSERT_EQ(block.toStringList(), left);
    }
    block.reuse();
    EXPECT_TRUE(block.isEmpty());
    const QStringList again = many(4000, 60);
    for (const QString& path : again)
        block.append(path);
    EXPECT_EQ(block.toStringList(), again);

    // Handed on, the paths go with their memory; the block left behind fills anew on its own.
    CommonRoutines::FoundPaths taken = std::move(block);
    for (const QString& path : paths)
        block.append(path); // NOLINT(bugprone-use-after-move): the block left behind is what is tested
    EXPECT_EQ(taken.toStringList(), again);
    EXPECT_EQ(block.toStringList(), paths);
}

// A name longer than a block gets a block of its own; used again for the next search, that block
// takes short names only as far as a block's size, and each of them still reads whole.
TEST(FoundPaths, ALongNamesOwnBlockUsedAgainKeepsEveryShortNameWhole)
{
    CommonRoutines::FoundPaths block;
    const QString longPath = many(1, 100000).first();
    block.append(longPath);
    ASSERT_EQ(block.at(0), longPath);
    block.reuse();
    const QStringList paths = many(3000, 120);
    for (const QString& path : paths)
        block.append(path);
    EXPECT_EQ(block.toStringList(), paths);
}

} // namespace
