#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

#include <csignal>

#include <sched.h>
#include <sys/prctl.h>

namespace e2e {

// One core of this machine (or the last `cores` of them) kept busy by endless loops pinned to
// it: a program run there (through wrapper()) gets the share of a core a heavily loaded machine
// leaves, whatever the rest of the machine does. The loops are this object's own processes,
// spread over the cores, stopped by their ids when it goes, and by the kernel when the process
// that made them ends without a word.
class BusyCore {
public:
    explicit BusyCore(int loops = 3, int cores = 1)
    {
        cpu_set_t set;
        CPU_ZERO(&set);
        if (::sched_getaffinity(0, sizeof set, &set) != 0)
            return;
        QStringList chosen;
        for (int cpu = CPU_SETSIZE - 1; cpu >= 0 && chosen.size() < cores; --cpu) {
            if (CPU_ISSET(cpu, &set))
                chosen.prepend(QString::number(cpu));
        }
        if (chosen.isEmpty())
            return;
        for (int i = 0; i < loops; ++i) {
            auto loop = std::make_unique<QProcess>();
            loop->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
            loop->start(QStringLiteral("taskset"),
                {QStringLiteral("-c"), chosen.at(i % chosen.size()), QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                    QStringLiteral("while :; do :; done")});
            if (!loop->waitForStarted(5000))
                return;
            m_loops.push_back(std::move(loop));
        }
        m_cpus = chosen.join(QLatin1Char(','));
    }
    ~BusyCore()
    {
        for (const auto& loop : m_loops) {
            loop->kill();
            loop->waitForFinished(5000);
        }
    }
    BusyCore(const BusyCore&) = delete;
    BusyCore& operator=(const BusyCore&) = delete;

    bool ok() const { return !m_cpus.isEmpty(); }
    // The command that runs a program on the busy cores ("taskset -c 7"); the list of the cores is
    // its last word.
    QStringList wrapper() const { return {QStringLiteral("taskset"), QStringLiteral("-c"), m_cpus}; }

private:
    QString m_cpus;
    std::vector<std::unique_ptr<QProcess>> m_loops;
};

} // namespace e2e
