#pragma once

#include <algorithm>
#include <vector>

namespace bench {

// The middle of a benchmark's samples (the upper one of an even count); 0 for none.
inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace bench
