/*
 * Picks the row to play after or before the current one, from the play order, the row count and a
 * callback that tells whether a row is ticked. Next and Previous clamp the order, then walk the
 * rows directly, search the ticked ones or read the random permutation. Both directions share that
 * permutation and m_randomIndex, the index Next will read. The row last given by Next therefore
 * sits at m_randomIndex + 1, and the one before it at m_randomIndex + 2.
 */
#include "PlayOrder.h"

#include <algorithm>

#include "services/RandomOrder.h"

int PlayOrder::ClampSequence(qint64 sequence)
{
    return int(std::clamp<qint64>(sequence, kFirstOrder, kLastOrder));
}

void PlayOrder::DiscardRandomOrder()
{
    m_randomIndex = -1;
    m_randomUsedUp = false;
}

void PlayOrder::BuildRandomOrder(int rows)
{
    m_randomOrder = CommonRoutines::BuildRandomOrder(1, rows, -1).value_or(QList<int>());
}

PlayOrder::Choice PlayOrder::Next(int current, int rows, int sequence, const Ticked& ticked)
{
    Choice choice;
    if (rows < 1)
        return choice;
    sequence = ClampSequence(sequence);
    // An empty playlist has returned above, so the flag stays set until there are rows to start
    // on.
    if (m_firstItemPending) {
        m_firstItemPending = false;
        // Orders 0 and 1 start at row 1, the ticked order searches from row 1.
        current = sequence == 0 ? 0 : rows;
    }
    switch (sequence) {
    case 0:
        choice.row = current < rows ? current + 1 : 0;
        break;
    case 1:
        choice.row = current < rows ? current + 1 : 1;
        break;
    case 2:
        choice.row = rows <= 1 ? 1 : NextRandomRow(rows);
        break;
    default:
        choice.row = NextSelectedRow(current, rows, ticked);
        break;
    }
    choice.found = choice.row >= 1;
    return choice;
}

PlayOrder::Choice PlayOrder::Previous(int current, int rows, int sequence, const Ticked& ticked)
{
    Choice choice;
    if (rows < 1)
        return choice;
    switch (ClampSequence(sequence)) {
    case 0:
        choice.row = current > 1 ? current - 1 : 0;
        break;
    case 1:
        choice.row = current > 1 ? current - 1 : rows;
        break;
    case 2:
        if (rows <= 1)
            choice.row = 1;
        else
            return PreviousRandom(rows);
        break;
    default:
        choice.row = PreviousSelectedRow(current, rows, ticked);
        break;
    }
    choice.found = choice.row >= 1;
    // Reached by order 0 on row 1 and by order 3 with no ticked row; the random order sets its own
    // flags in PreviousRandom.
    choice.restart = !choice.found;
    return choice;
}

int PlayOrder::NextRandomRow(int rows)
{
    const bool stale = m_randomOrder.size() != rows || m_randomIndex >= m_randomOrder.size();
    if (m_randomIndex < 0 || stale) {
        // After a used-up order of these rows, the row that ended it must not start the next.
        const int avoid = m_randomUsedUp && !stale && !m_randomOrder.isEmpty() ? m_randomOrder.at(0) : -1;
        m_randomOrder = CommonRoutines::BuildRandomOrder(1, rows, avoid).value_or(QList<int>());
        m_randomIndex = int(m_randomOrder.size()) - 1;
        m_randomUsedUp = false;
    }
    if (m_randomIndex < 0)
        return 0;
    const int row = m_randomOrder.at(m_randomIndex);
    --m_randomIndex;
    // Index 0 was just read, so its row is the one the next order must not start with.
    m_randomUsedUp = m_randomIndex < 0;
    return row >= 1 && row <= rows ? row : 0;
}

PlayOrder::Choice PlayOrder::PreviousRandom(int rows)
{
    Choice choice;
    // With 5 rows, two calls of Next read indexes 4 and 3 and leave 2; Previous then reads 4 and
    // leaves 3, so Next repeats the row at 3.
    const int index = m_randomIndex + 2;
    if (index < 0 || index >= m_randomOrder.size() || m_randomOrder.size() != rows) {
        // Nothing to step back to: the current file plays again from its start.
        choice.found = true;
        choice.restart = true;
        return choice;
    }
    const int row = m_randomOrder.at(index);
    m_randomIndex = index - 1;
    m_randomUsedUp = false;
    if (row < 1 || row > rows)
        return choice;
    choice.found = true;
    choice.row = row;
    return choice;
}

int PlayOrder::NextSelectedRow(int current, int rows, const Ticked& ticked)
{
    const int start = current == rows ? 1 : current + 1;
    for (int row = std::max(start, 1); row <= rows; ++row)
        if (ticked(row))
            return row;
    // The wrap covers the current row too: with only row 2 of 5 ticked and current, rows 3 to 5
    // fail and row 2 is chosen again.
    for (int row = 1; row <= rows; ++row)
        if (ticked(row))
            return row;
    return 0;
}

int PlayOrder::PreviousSelectedRow(int current, int rows, const Ticked& ticked)
{
    // With no current row (0) the start is -1, so the first loop is skipped and the second
    // searches up from the last row.
    const int start = current == 1 ? rows : current - 1;
    for (int row = std::min(start, rows); row >= 1; --row)
        if (ticked(row))
            return row;
    for (int row = rows; row >= 1; --row)
        if (ticked(row))
            return row;
    return 0;
}
