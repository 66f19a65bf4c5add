#include "ProcessStart.h"

#include <QProcess>

#include <csignal>
#include <mutex>
#include <pthread.h>

namespace platform::process {

void restoreDefaultSignals() noexcept
{
    // A handler would be reset by the program's exec anyway, but an ignored signal stays ignored
    // across it; and between fork and exec a handler of the program's would run in the child.
    // SIGKILL, SIGSTOP and the C library's own signals refuse the change, which is harmless.
    struct sigaction byDefault { };
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    for (int signal = 1; signal < NSIG; ++signal) {
        struct sigaction current { };
        if (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler != SIG_DFL)
            ::sigaction(signal, &byDefault, nullptr);
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

void resetSignalsInForkedChildren()
{
    // Qt's start of a detached program forks (and runs these handlers); its start of an
    // attached one does not, which prepare() covers.
    static std::once_flag armed;
    std::call_once(armed, [] { ::pthread_atfork(nullptr, nullptr, [] { restoreDefaultSignals(); }); });
}

void prepare(QProcess& process)
{
    process.setChildProcessModifier([] { restoreDefaultSignals(); });
}

bool startDetached(const QString& program, const QStringList& arguments, const QString& workingDirectory)
{
    // Qt's detached start takes no child modifier (Qt 6.4 does not run one); the fork handler
    // does its work.
    resetSignalsInForkedChildren();
    return QProcess::startDetached(program, arguments, workingDirectory);
}

} // namespace platform::process
