#include "RandomOrder.h"

#include <random>
#include <utility>

namespace CommonRoutines {

namespace {

// One generator for the whole run, seeded once. Reseeding it for every order from a number
// of the range would let at most as many different orders occur as the range has numbers.
std::mt19937& generator()
{
    static std::mt19937 engine {std::random_device {}()};
    return engine;
}

} // namespace

int RandomInRange(int low, int high)
{
    if (high < low)
        std::swap(low, high);
    return std::uniform_int_distribution<int>(low, high)(generator());
}

std::optional<QList<int>> BuildRandomOrder(int first, int last, int previous)
{
    if (last < first)
        return std::nullopt;
    const qsizetype n = qsizetype(last) - first + 1;
    QList<int> order;
    order.reserve(n);
    for (qsizetype i = 0; i < n; ++i)
        order.append(int(first + i));
    // Fisher-Yates: every arrangement equally likely, in one pass.
    for (qsizetype i = n - 1; i > 0; --i)
        std::swap(order[i], order[RandomInRange(0, int(i))]);
    if (n >= 2 && previous >= 0 && order.at(n - 1) == previous)
        std::swap(order[0], order[n - 1]);
    return order;
}

} // namespace CommonRoutines
