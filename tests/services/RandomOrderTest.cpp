#include <QMap>
#include <QSet>

#include <gtest/gtest.h>

#include <algorithm>

#include "services/RandomOrder.h"

using CommonRoutines::BuildRandomOrder;
using CommonRoutines::RandomInRange;

namespace {

bool holdsEachNumberOnce(const QList<int>& order, int first, int last)
{
    QList<int> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    if (sorted.size() != qsizetype(last) - first + 1)
        return false;
    for (qsizetype i = 0; i < sorted.size(); ++i) {
        if (sorted.at(i) != first + i)
            return false;
    }
    return true;
}

} // namespace

TEST(BuildRandomOrder, Contract)
{
    const struct {
        int first;
        int last;
        int previous;
    } cases[] = {
        {1, 1, -1}, {1, 1, 1}, {1, 2, -1}, {1, 2, 2}, {1, 2, 1}, {1, 10, 10}, {1, 10, 0}, {5, 9, 7}, {-3, 3, -1},
        {1, 1000, 500}, {1, 40000, -1}, // no 16-bit limit on the row count
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - &cases[0]) << ": " << c.first);
        for (int round = 0; round < 20; ++round) {
            const auto order = BuildRandomOrder(c.first, c.last, c.previous);
            ASSERT_TRUE(order.has_value()) << c.first << ".." << c.last;
            EXPECT_TRUE(holdsEachNumberOnce(*order, c.first, c.last)) << c.first << ".." << c.last;
            // Players start at the highest index: a new order never starts with the last row.
            if (order->size() >= 2 && c.previous >= 0) {
                EXPECT_NE(order->last(), c.previous) << c.first << ".." << c.last;
            }
        }
    }
}

TEST(BuildRandomOrder, EmptyRangeGivesNoOrderAtAll)
{
    EXPECT_FALSE(BuildRandomOrder(1, 0, -1).has_value());
    EXPECT_FALSE(BuildRandomOrder(1, 0, 1).has_value());
    EXPECT_FALSE(BuildRandomOrder(10, 3, -1).has_value());
    const auto single = BuildRandomOrder(1, 1, 1); // previous has no effect on one row
    ASSERT_TRUE(single.has_value());
    EXPECT_EQ(*single, QList<int>({1}));
}

TEST(BuildRandomOrder, TwoRowsAfterRowTwoAlwaysStartWithRowOne)
{
    for (int round = 0; round < 50; ++round)
        EXPECT_EQ(*BuildRandomOrder(1, 2, 2), QList<int>({2, 1}));
}

TEST(BuildRandomOrder, WithoutPreviousBothTwoRowOrdersOccur)
{
    QSet<QList<int>> seen;
    for (int round = 0; round < 200 && seen.size() < 2; ++round)
        seen.insert(*BuildRandomOrder(1, 2, -1));
    EXPECT_EQ(seen.size(), 2);
}

TEST(BuildRandomOrder, ManyDifferentOrdersOccur)
{
    // Of the 3,628,800 orders of ten rows, 200 draws should almost never repeat one; a
    // generator reseeded from the row range could give at most ten.
    QSet<QList<int>> seen;
    for (int round = 0; round < 200; ++round)
        seen.insert(*BuildRandomOrder(1, 10, -1));
    EXPECT_GE(seen.size(), 150);
}

TEST(BuildRandomOrder, EveryOrderOfThreeRowsEquallyLikely)
{
    constexpr int kRounds = 6000;
    QMap<QList<int>, int> counts;
    for (int round = 0; round < kRounds; ++round)
        ++counts[*BuildRandomOrder(1, 3, -1)];
    ASSERT_EQ(counts.size(), 6);
    // Expected 1000 each with a standard deviation of about 29: this bound is 7 deviations wide.
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        EXPECT_GT(it.value(), 800);
        EXPECT_LT(it.value(), 1200);
    }
}

TEST(RandomInRange, StaysInsideItsBounds)
{
    QSet<int> seen;
    for (int round = 0; round < 500; ++round) {
        const int value = RandomInRange(3, 7);
        EXPECT_GE(value, 3);
        EXPECT_LE(value, 7);
        seen.insert(value);
    }
    EXPECT_EQ(seen.size(), 5);
    EXPECT_EQ(RandomInRange(4, 4), 4);
    const int swapped = RandomInRange(9, 8);
    EXPECT_TRUE(swapped == 8 || swapped == 9);
}
