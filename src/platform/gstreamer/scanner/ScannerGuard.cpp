// GStreamer's plug-in scanner, as the program starts it: the kernel ends it the moment the
// program ends. GStreamer starts a scanner while it builds its plug-in registry (a new account,
// a plug-in installed) and it loads one plug-in after another; it noticed the program's end only
// once the plug-in it was loading had loaded, seconds later on a busy machine. Ended by the
// program itself before its own end instead, GStreamer would take the plug-in being loaded for
// one that crashes and keep it out of the registry it writes.
//
// The environment names the real scanner (ORVALEN_PLUGIN_SCANNER) and the program's process
// (ORVALEN_PLUGIN_SCANNER_PARENT); started by any other process (a program started from this one
// inherits the environment), the guard becomes the real scanner without more.

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include <sys/prctl.h>
#include <unistd.h>

namespace {

constexpr int kNotStarted = 127;

bool isThisGuard(const char* path)
{
    const char* name = std::strrchr(path, '/');
    return std::strcmp(name ? name + 1 : path, "orvalen-plugin-scanner") == 0;
}

} // namespace

int main(int, char* argv[])
{
    const char* real = std::getenv("ORVALEN_PLUGIN_SCANNER");
    if (real == nullptr || *real == '\0' || isThisGuard(real))
        return kNotStarted;
    const char* parent = std::getenv("ORVALEN_PLUGIN_SCANNER_PARENT");
    const long parentId = parent ? std::strtol(parent, nullptr, 10) : 0;
    if (parentId > 0 && ::getppid() == pid_t(parentId)) {
        // The program leaves the signals that end it to a thread of its own and blocks them in
        // every other: GStreamer's start of the scanner keeps that mask, and a scanner with them
        // blocked could not be ended by them.
        sigset_t endSignals;
        sigemptyset(&endSignals);
        for (const int signal : {SIGTERM, SIGINT, SIGHUP})
            sigaddset(&endSignals, signal);
        ::sigprocmask(SIG_UNBLOCK, &endSignals, nullptr);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The program may have ended before the line above: nobody needs the scanner then.
        if (::getppid() != pid_t(parentId))
            return kNotStarted;
    }
    ::execv(real, argv);
    return kNotStarted;
}
