#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

#include <sched.h>

namespace e2e {

// One core of this machine kept busy by endless loops pinned to it: a program run on that core
// (through wrapper()) gets the share of it a heavily loaded machine leaves, whatever the rest of
// the machine does. The loops are this object's own processes, stopped by their ids when it goes.
class BusyCore {
public:
    explicit BusyCore(int loops = 3)
    {
        cpu_set_t set;
        CPU_ZERO(&set);
        if (::sched_getaffinity(0, sizeof set, &set) != 0)
            return;
        for (int cpu = CPU_SETSIZE - 1; cpu >= 0; --cpu) {
            if (CPU_ISSET(cpu, &set)) {
                m_cpu = cpu;
                break;
            }
        }
        for (int i = 0; i < loops && m_cpu >= 0; ++i) {
            auto loop = std::make_unique<QProcess>();
            loop->start(QStringLiteral("taskset"),
                {QStringLiteral("-c"), QString::number(m_cpu), QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                    QStringLiteral("while :; do :; done")});
            if (!loop->waitForStarted(5000)) {
                m_cpu = -1;
                break;
            }
            m_loops.push_back(std::move(loop));
        }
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

    bool ok() const { return m_cpu >= 0; }
    // The command that runs a program on the busy core.
    QStringList wrapper() const { return {QStringLiteral("taskset"), QStringLiteral("-c"), QString::number(m_cpu)}; }

private:
    int m_cpu = -1;
    std::vector<std::unique_ptr<QProcess>> m_loops;
};

} // namespace e2e
