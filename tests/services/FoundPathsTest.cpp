// The block a folder search writes its paths into: every path comes back whole and in its place
// however the block grew, after a new order, and after it was emptied and filled again.

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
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

// A path written straight into the block may take less room than it asked for; the next path
// begins where it ended.
TEST(FoundPaths, APathWrittenInPlaceEndsWhereItsWritingEnded)
{
    CommonRoutines::FoundPaths block;
    const QString texts[] = {QStringLiteral("/one"), QStringLiteral("/two/three"), QString()};
    for (const QString& text : texts) {
        char16_t* room = block.beginPath(text.size() + 10);
        const auto* from = reinterpret_cast<const char16_t*>(text.utf16());
        block.endPath(std::copy(from, from + text.size(), room));
    }
    EXPECT_EQ(block.toStringList(), QStringList(std::begin(texts), std::end(texts)));
}

} // namespace
