#pragma once

#include <algorithm>
#include <cstdio>
#include <vector>

#include "X11Session.h"

// What the benchmarks of the program in the tray share: the same settings and data file for
// every one of them, and medians.
namespace bench {

inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// A second start of a user with 1,000 playlists, splash and auto-start off; false (said on
// stderr) when the session cannot be had.
inline bool prepareTraySession(const e2e::X11Session& session)
{
    if (!session.ok()) {
        std::fprintf(stderr, "no Xvfb or trayer\n");
        return false;
    }
    session.setSetting(QStringLiteral("Defined"), QStringLiteral("Yes"));
    session.setSetting(QStringLiteral("ShowSplashScreen"), QStringLiteral("0"));
    session.setSetting(QStringLiteral("AutoStart"), QStringLiteral("0"));
    if (!session.createDatabase(1000)) {
        std::fprintf(stderr, "could not make the data file\n");
        return false;
    }
    return true;
}

} // namespace bench
