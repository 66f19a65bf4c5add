// Which row plays next and before in the four play orders.

#include <QSet>

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "players/audio/PlayOrder.h"

namespace {

// The lambda copies the set, so the predicate stays valid after the caller's set is gone. Row
// numbers count from 1, as they do in PlayOrder.
PlayOrder::Ticked tickedRows(const std::set<int>& rows)
{
    return [rows](int row) { return rows.count(row) > 0; };
}

const PlayOrder::Ticked kNone = [](int) { return false; };

// One call to Next and its expected outcome. Where found is false the table expects row 0, which
// is no valid row.
struct StepCase {
    const char* name;
    int sequence;
    int current;
    int rows;
    std::set<int> ticked;
    bool firstItem;
    bool found;
    int row;
};

TEST(PlayOrder, NextRowByOrder)
{
    // The out-of-range cases pick inputs that tell the orders apart: 7 counts as order 3, so from
    // row 5 of 5 it wraps to ticked row 1, where order 0 would find nothing. -4 counts as order 0,
    // so the same position ends playback instead of wrapping.
    const StepCase cases[] = {
        {"a new window in order 0 starts at row 1", 0, 0, 5, {}, true, true, 1},
        {"a new window in order 1 starts at row 1 whatever is current", 1, 4, 5, {}, true, true, 1},
        {"a new window in order 3 searches from row 1", 3, 4, 5, {2, 5}, true, true, 2},
        {"order 0 moves on", 0, 2, 5, {}, false, true, 3},
        {"order 0 at the last row plays nothing", 0, 5, 5, {}, false, false, 0},
        {"order 1 wraps after the last row", 1, 5, 5, {}, false, true, 1},
        {"order 2 with one row plays it again", 2, 1, 1, {}, false, true, 1},
        {"order 3 wraps to the first ticked row", 3, 5, 6, {2, 5}, false, true, 2},
        {"order 3 from row 2 goes to row 5", 3, 2, 6, {2, 5}, false, true, 5},
        {"order 3 with nothing ticked plays nothing", 3, 2, 6, {}, false, false, 0},
        {"an order stored out of range counts as its nearest end", 7, 5, 5, {1}, false, true, 1},
        {"a negative order counts as order 0", -4, 5, 5, {}, false, false, 0},
    };
    for (const StepCase& c : cases) {
        SCOPED_TRACE(c.name);
        PlayOrder order;
        // A new PlayOrder treats its first Next as the start of a window. Without this throwaway
        // call, "order 0 moves on" would get row 1 instead of row 3.
        if (!c.firstItem)
            order.Next(1, 1, 1, kNone); // uses up the first choice
        const PlayOrder::Choice choice = order.Next(c.current, c.rows, c.sequence, tickedRows(c.ticked));
        EXPECT_EQ(choice.found, c.found);
        EXPECT_EQ(choice.row, c.row);
        // The first choice counts as used even when Next finds nothing, as in order 0 at the last
        // row.
        EXPECT_FALSE(order.FirstItemPending());
    }
}

TEST(PlayOrder, PreviousRowByOrder)
{
    struct Case {
        const char* name;
        int sequence;
        int current;
        int rows;
        std::set<int> ticked;
        bool found;
        int row;
        // Checked apart from found, because the two don't exclude each other: order 2 with nothing
        // played expects found together with row 0 and restart.
        bool restart;
    };
    const Case cases[] = {
        {"order 0 steps back", 0, 3, 5, {}, true, 2, false},
        {"order 0 at row 1 restarts the file", 0, 1, 5, {}, false, 0, true},
        {"order 1 at row 1 goes to the last row", 1, 1, 5, {}, true, 5, false},
        {"order 2 with one row plays it", 2, 1, 1, {}, true, 1, false},
        {"order 2 with nothing played restarts the file", 2, 3, 5, {}, true, 0, true},
        {"order 3 from row 2 goes to row 5", 3, 2, 6, {2, 5}, true, 5, false},
        {"order 3 from row 5 goes to row 2", 3, 5, 6, {2, 5}, true, 2, false},
        {"order 3 with nothing ticked restarts the file", 3, 5, 6, {}, false, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No Next runs before Previous here, so order 2 has no played rows to step back through.
        PlayOrder order;
        const PlayOrder::Choice choice = order.Previous(c.current, c.rows, c.sequence, tickedRows(c.ticked));
        EXPECT_EQ(choice.found, c.found);
        EXPECT_EQ(choice.row, c.row);
        EXPECT_EQ(choice.restart, c.restart);
    }
}

TEST(PlayOrder, EmptyListChoosesNothing)
{
    PlayOrder order;
    // One object serves all four orders, and its very first Next still has the first choice
    // pending. Starting at row 1 must therefore also give way to an empty list.
    for (int sequence = 0; sequence <= 3; ++sequence) {
        SCOPED_TRACE(sequence);
        EXPECT_FALSE(order.Next(0, 0, sequence, kNone).found);
        EXPECT_FALSE(order.Previous(0, 0, sequence, kNone).found);
    }
}

// Every row once per cycle, and a new cycle never starts with the row that ended the last.
TEST(PlayOrder, RandomCyclesPlayEveryRowOnceAndNeverRepeatAtTheSeam)
{
    // Two rows is the tightest case: a cycle ending in row 2 must be followed by 1, 2. One row is
    // left out because a repeat is unavoidable there.
    for (int rows : {2, 3, 7}) {
        SCOPED_TRACE(rows);
        PlayOrder order;
        int previous = 0;
        // Many cycles make a missing seam rule show up. With 7 rows, independent uniform shuffles
        // would pass all 59 seams by luck only about once in 9000 runs.
        for (int cycle = 0; cycle < 60; ++cycle) {
            QSet<int> seen;
            for (int i = 0; i < rows; ++i) {
                const PlayOrder::Choice choice = order.Next(previous, rows, 2, kNone);
                ASSERT_TRUE(choice.found);
                ASSERT_GE(choice.row, 1);
                ASSERT_LE(choice.row, rows);
                if (i == 0 && cycle > 0) {
                    ASSERT_NE(choice.row, previous) << "cycle " << cycle;
                }
                seen.insert(choice.row);
                previous = choice.row;
            }
            // As each row was checked to lie in 1 to rows, a set of this size after that many
            // draws means no row was skipped or repeated.
            EXPECT_EQ(seen.size(), rows);
        }
    }
}

TEST(PlayOrder, RandomPreviousStepsBackThroughThePlayedRows)
{
    PlayOrder order;
    std::vector<int> played;
    played.reserve(3);
    // The current row is passed as 0 each time, yet the order moves on, since order 2 keeps its
    // own position. Three draws out of five stay inside one cycle.
    for (int i = 0; i < 3; ++i)
        played.push_back(order.Next(0, 5, 2, kNone).row);
    // Back from the third to the second, then to the first, then nothing is left.
    EXPECT_EQ(order.Previous(played[2], 5, 2, kNone).row, played[1]);
    EXPECT_EQ(order.Previous(played[1], 5, 2, kNone).row, played[0]);
    const PlayOrder::Choice none = order.Previous(played[0], 5, 2, kNone);
    EXPECT_TRUE(none.restart);
    EXPECT_EQ(none.row, 0);
    // Forward again: the second row comes back.
    EXPECT_EQ(order.Next(played[0], 5, 2, kNone).row, played[1]);
}

TEST(PlayOrder, RandomOrderMadeForAnotherListIsBuiltAgain)
{
    PlayOrder order;
    order.Next(0, 10, 2, kNone);
    order.Next(0, 10, 2, kNone);
    ASSERT_EQ(order.RandomOrder().size(), 10);
    // The list shrank under the order (a shorter playlist): rows beyond it are never chosen.
    for (int i = 0; i < 12; ++i) {
        // Twelve draws from three rows make four full cycles, so the bounds are also checked after
        // the order has started over.
        const PlayOrder::Choice choice = order.Next(1, 3, 2, kNone);
        ASSERT_TRUE(choice.found);
        EXPECT_GE(choice.row, 1);
        EXPECT_LE(choice.row, 3);
    }
    EXPECT_EQ(order.RandomOrder().size(), 3);
}

TEST(PlayOrder, DiscardedOrderStartsAFreshCycle)
{
    PlayOrder order;
    order.Next(0, 4, 2, kNone);
    // One row of four has been played by now. If the old order lived on, the four draws below
    // would take its last three rows plus one from a new cycle, which could be a repeat.
    order.DiscardRandomOrder();
    EXPECT_EQ(order.RandomIndex(), -1);
    QSet<int> seen;
    for (int i = 0; i < 4; ++i)
        seen.insert(order.Next(1, 4, 2, kNone).row);
    EXPECT_EQ(seen.size(), 4);
}

} // namespace
