#pragma once

#include <QList>

#include <optional>

// The shuffled play order of "Random order, continuous play".
namespace CommonRoutines {

// Each number from first to last once, in random order; no value (not an empty list) when last
// is smaller than first. Players take the entries from the highest index down, so when the
// entry at the last index equals `previous` (the row that ended the previous order; -1 for
// none), it is exchanged with the entry at index 0 and a new order never starts with it.
std::optional<QList<int>> BuildRandomOrder(int first, int last, int previous);

// A whole number from low to high, both included, every one equally likely (the two bounds
// may come in either order).
int RandomInRange(int low, int high);

} // namespace CommonRoutines
