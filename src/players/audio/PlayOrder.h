#pragma once

#include <QList>

#include <functional>

// Which playlist row plays next or before, by the playlist's play order, without the window:
// 0 sequential and single play, 1 sequential and continuous, 2 random and continuous, 3 the
// ticked rows, continuous. Rows are numbered from 1; 0 means no current row.
//
// The random order is a permutation of the rows played from its highest index down to index 0.
// A used-up order is followed by a new one whose first row is never the row that ended the last;
// an order built for another number of rows, or an index that no longer points into it, is
// stale and is built again rather than read past its end.
class PlayOrder {
public:
    // What the player does with a choice.
    struct Choice {
        // A row was chosen (or, with `row` 0, the current row is played again).
        bool found = false;
        // The row to make current; 0 keeps the current one.
        int row = 0;
        // The playing file goes back to its start (Previous with nothing to step back to).
        bool restart = false;
    };

    using Ticked = std::function<bool(int row)>;

    // The orders' range; a stored order outside it is taken as its nearest end.
    static constexpr int kFirstOrder = 0;
    static constexpr int kLastOrder = 3;
    static int ClampSequence(qint64 sequence);

    // `current` is the grid's current row, `rows` its row count (at least 1).
    Choice Next(int current, int rows, int sequence, const Ticked& ticked);
    Choice Previous(int current, int rows, int sequence, const Ticked& ticked);

    // A new window, or a window that unloaded: its next choice is its first.
    void ResetFirstItem() { m_firstItemPending = true; }
    bool FirstItemPending() const { return m_firstItemPending; }
    // An order change or a new window: the random order is thrown away.
    void DiscardRandomOrder();
    // A new random order over the rows with no row to avoid, its reading place left as it is
    // (a Previous right after an order change steps back through it).
    void BuildRandomOrder(int rows);

    const QList<int>& RandomOrder() const { return m_randomOrder; }
    int RandomIndex() const { return m_randomIndex; }

private:
    int NextRandomRow(int rows);
    Choice PreviousRandom(int rows);
    static int NextSelectedRow(int current, int rows, const Ticked& ticked);
    static int PreviousSelectedRow(int current, int rows, const Ticked& ticked);

    QList<int> m_randomOrder;
    int m_randomIndex = -1;
    // The order at hand was read to its end (as opposed to thrown away).
    bool m_randomUsedUp = false;
    bool m_firstItemPending = true;
};
