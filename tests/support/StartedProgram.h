#pragma once

// A stand-in for a program the program starts: it writes its process id to a file and waits to be
// ended, and the test reads its signal mask and dispositions from the kernel.

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <pthread.h>
#include <sys/types.h>

namespace testsupport {

#ifdef ORVALEN_STAND_IN
// The stand-in program (support/StandIn.cpp). It writes its process id to the file the
// environment variable kStandInPidFile names, and changes nothing of the signals it was started
// with (a shell script would not do: the shell clears its mask).
inline QString standIn()
{
    return QStringLiteral(ORVALEN_STAND_IN);
}
#endif
inline constexpr char kStandInPidFile[] = "ORVALEN_STAND_IN_PID_FILE";

// The process id the stand-in wrote, once it wrote it; 0 when it did not within `waitMs`.
inline pid_t waitForStandIn(const QString& pidFile, int waitMs)
{
    QElapsedTimer timer;
    timer.start();
    do {
        QFile file(pidFile);
        if (file.open(QIODevice::ReadOnly)) {
            const pid_t pid = pid_t(file.readAll().trimmed().toLong());
            if (pid > 0)
                return pid;
        }
        QThread::msleep(10);
    } while (timer.elapsed() < waitMs);
    return 0;
}

// A line of /proc/<pid>/status ("SigBlk", "SigIgn", "State"), without its name; empty when the
// process is gone.
inline QByteArray processStatus(pid_t pid, const QByteArray& field)
{
    QFile file(QStringLiteral("/proc/%1/status").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed();
    }
    return {};
}

// Whether the process ended (gone, or a zombie left for its parent to collect) within `waitMs`.
inline bool waitForEnd(pid_t pid, int waitMs)
{
    QElapsedTimer timer;
    timer.start();
    do {
        const QByteArray state = processStatus(pid, "State");
        if (state.isEmpty() || state.startsWith('Z'))
            return true;
        QThread::msleep(10);
    } while (timer.elapsed() < waitMs);
    return false;
}

// The started program `pid` has no signal blocked and none ignored, and SIGTERM ends it within
// `waitMs`; killed when it does not end.
inline void expectDefaultSignalsAndEndBySigterm(pid_t pid, int waitMs)
{
    EXPECT_EQ(processStatus(pid, "SigBlk").toULongLong(nullptr, 16), 0U) << processStatus(pid, "SigBlk").constData();
    EXPECT_EQ(processStatus(pid, "SigIgn").toULongLong(nullptr, 16), 0U) << processStatus(pid, "SigIgn").constData();
    ::kill(pid, SIGTERM);
    const bool ended = waitForEnd(pid, waitMs);
    EXPECT_TRUE(ended) << "SIGTERM did not end it";
    if (!ended)
        ::kill(pid, SIGKILL);
}

// The program's state while it starts a program: the end signals blocked in this thread, as in
// every thread of the program but its receiver, and a broken pipe ignored (as after a CD lookup).
class ProgramSignals {
public:
    ProgramSignals()
    {
        sigset_t endSignals;
        sigemptyset(&endSignals);
        for (const int signal : {SIGTERM, SIGINT, SIGHUP})
            sigaddset(&endSignals, signal);
        ::pthread_sigmask(SIG_BLOCK, &endSignals, &m_mask);
        m_pipe = std::signal(SIGPIPE, SIG_IGN);
    }
    ~ProgramSignals()
    {
        ::pthread_sigmask(SIG_SETMASK, &m_mask, nullptr);
        std::signal(SIGPIPE, m_pipe);
    }
    ProgramSignals(const ProgramSignals&) = delete;
    ProgramSignals& operator=(const ProgramSignals&) = delete;

private:
    sigset_t m_mask {};
    void (*m_pipe)(int) = nullptr;
};

} // namespace testsupport
