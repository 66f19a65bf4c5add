#include "ResidentMemory.h"

#include <malloc.h>
#include <sys/mman.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace platform {

namespace {

// A mapping of /proc/self/smaps whose pages can be let go: a file's, private and read-only, and
// with none of its pages changed (copied) by the process. Read-only, it cannot gain a changed page
// meanwhile; a mapping with one (relocated data) keeps all its pages.
struct Mapping {
    char* start = nullptr;
    char* end = nullptr;
    bool fileReadOnly = false;
    bool changed = false;
    unsigned long residentKb = 0;
};

// Each letting go makes every processor running a thread of the process forget the pages it had
// in its address cache, which on a loaded machine costs far more than the letting go itself:
// mappings holding less than this keep their pages, and neighbouring ones go in one call. The
// small ones together hold little.
constexpr unsigned long kLeastTrimmedKb = 128;

std::vector<Mapping> unchangedFileMappings()
{
    std::vector<Mapping> found;
    FILE* smaps = std::fopen("/proc/self/smaps", "re");
    if (!smaps)
        return found;
    std::vector<Mapping> all;
    char line[4096];
    while (std::fgets(line, sizeof line, smaps)) {
        void* start = nullptr;
        void* end = nullptr;
        char perms[5] = {};
        int pathAt = 0;
        // A mapping's first line: "start-end perms offset dev inode [path]".
        if (std::sscanf(line, "%p-%p %4s %*s %*s %*s %n", &start, &end, perms, &pathAt) >= 3 && pathAt > 0) {
            const char* path = line + pathAt;
            Mapping m;
            m.start = static_cast<char*>(start);
            m.end = static_cast<char*>(end);
            m.fileReadOnly = path[0] == '/' && perms[0] == 'r' && perms[1] == '-' && perms[3] == 'p'
                && !std::strstr(path, " (deleted)");
            all.push_back(m);
            continue;
        }
        unsigned long kb = 0;
        if (!all.empty() && std::sscanf(line, "Rss: %lu kB", &kb) == 1)
            all.back().residentKb = kb;
        // A changed page is counted as anonymous while in memory and as swap while swapped out.
        if (!all.empty()
            && (std::sscanf(line, "Anonymous: %lu kB", &kb) == 1 || std::sscanf(line, "Swap: %lu kB", &kb) == 1)
            && kb > 0)
            all.back().changed = true;
    }
    std::fclose(smaps);
    for (const Mapping& m : all) {
        if (!m.fileReadOnly || m.changed || m.residentKb < kLeastTrimmedKb)
            continue;
        if (!found.empty() && found.back().end == m.start)
            found.back().end = m.end;
        else
            found.push_back(m);
    }
    return found;
}

} // namespace

void trimResidentMemory()
{
    malloc_trim(0);
    for (const Mapping& m : unchangedFileMappings())
        madvise(m.start, size_t(m.end - m.start), MADV_DONTNEED);
}

} // namespace platform
