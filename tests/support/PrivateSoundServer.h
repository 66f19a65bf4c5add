#pragma once

// A sound server of the test's own: PulseAudio with a null sink that runs in real time, in a
// private runtime folder, as a child of this process. Tests that listen to what is played (the
// sink's monitor), that stop, hang or restart the server, or that change its volume use it, never
// the suite's shared server, which other tests use at the same time. Only this server is ever
// stopped, by its PID, and it ends with the test process, also when that one crashes.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>

#include <sys/prctl.h>
#include <sys/types.h>

#include "Slowdown.h"

namespace testsupport {

// Runs pactl against the server at `address` (a PULSE_SERVER value); its exit code, -1 when it
// did not finish. Its output in `out`.
inline int pactl(const QByteArray& address, const QStringList& args, QByteArray* out = nullptr)
{
    QProcess p;
    p.start(QStringLiteral("pactl"), QStringList {QStringLiteral("-s"), QString::fromUtf8(address)} + args);
    if (!p.waitForFinished(int(slowed(10000)))) {
        p.kill();
        p.waitForFinished();
        return -1;
    }
    if (out)
        *out = p.readAllStandardOutput();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

class PrivateSoundServer {
public:
    static constexpr const char* kSink = "private_null";

    PrivateSoundServer()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("pulseaudio")).isEmpty() || !m_dir.isValid())
            return;
        QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        start();
    }
    ~PrivateSoundServer() { stop(); }
    PrivateSoundServer(const PrivateSoundServer&) = delete;
    PrivateSoundServer& operator=(const PrivateSoundServer&) = delete;

    bool running() const { return m_process.state() == QProcess::Running && QFile::exists(socketPath()); }
    // The PULSE_SERVER value that reaches it.
    QString address() const { return QStringLiteral("unix:") + socketPath(); }
    QString monitor() const { return QLatin1String(kSink) + QStringLiteral(".monitor"); }
    qint64 pid() const { return m_process.processId(); }
    // The environment for a client of this server (pactl, parec, the program).
    QProcessEnvironment clientEnvironment(QProcessEnvironment env = QProcessEnvironment::systemEnvironment()) const
    {
        env.insert(QStringLiteral("PULSE_SERVER"), address());
        return env;
    }

    // Starts the server (again, at the same address) and waits until it takes clients.
    bool start()
    {
        if (m_process.state() != QProcess::NotRunning)
            return running();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.path());
        env.insert(QStringLiteral("HOME"), m_dir.path());
        env.remove(QStringLiteral("PULSE_SERVER"));
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.setStandardOutputFile(QProcess::nullDevice());
        // A server of a test process that crashed would run on for good, with nobody to stop it.
        m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        m_process.start(QStringLiteral("pulseaudio"),
            {QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--disallow-exit"),
                QStringLiteral("-n"),
                QStringLiteral("--load=module-null-sink sink_name=%1 norewinds=yes").arg(QLatin1String(kSink)),
                QStringLiteral("--load=module-native-protocol-unix"),
                QStringLiteral("--log-target=file:") + m_dir.filePath(QStringLiteral("pulse.log"))});
        if (!m_process.waitForStarted(int(slowed(5000))))
            return false;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < slowed(10000)) {
            if (m_process.state() != QProcess::Running)
                return false;
            if (QFile::exists(socketPath()) && pactl({QStringLiteral("info")}) == 0)
                return true;
            QThread::msleep(20);
        }
        return false;
    }

    // Ends the server abruptly (as a crash would), by its PID, and waits until it is gone.
    void kill()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        ::kill(pid_t(m_process.processId()), SIGKILL);
        m_process.waitForFinished(int(slowed(10000)));
        // A server that is killed leaves its socket file behind; the next start replaces it.
    }

    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        resume();
        m_process.terminate();
        if (!m_process.waitForFinished(int(slowed(5000))))
            kill();
    }

    // Hangs the server (it takes no more calls) until resume(), as a server that stops
    // answering does.
    void pause()
    {
        if (m_process.state() != QProcess::NotRunning)
            ::kill(pid_t(m_process.processId()), SIGSTOP);
    }
    void resume()
    {
        if (m_process.state() != QProcess::NotRunning)
            ::kill(pid_t(m_process.processId()), SIGCONT);
    }

    // Runs pactl against this server; its exit code, -1 when it did not finish.
    int pactl(const QStringList& args, QByteArray* out = nullptr) const
    {
        return testsupport::pactl(address().toUtf8(), args, out);
    }

    // Records `ms` of what the null sink plays, as 16-bit mono samples at `rate`.
    QByteArray record(int ms, int rate = 16000) const
    {
        QProcess p;
        p.setProcessEnvironment(clientEnvironment());
        p.start(QStringLiteral("parec"),
            {QStringLiteral("--device=") + monitor(), QStringLiteral("--raw"), QStringLiteral("--format=s16le"),
                QStringLiteral("--channels=1"), QStringLiteral("--rate=%1").arg(rate),
                QStringLiteral("--latency-msec=20")});
        if (!p.waitForStarted(int(slowed(5000))))
            return {};
        const qsizetype wanted = qsizetype(rate) * ms / 1000 * 2;
        QByteArray data;
        QElapsedTimer t;
        t.start();
        while (data.size() < wanted && t.elapsed() < slowed(5000) + ms) {
            p.waitForReadyRead(100);
            data += p.readAllStandardOutput();
        }
        p.kill();
        p.waitForFinished(int(slowed(5000)));
        return data.left(wanted);
    }

private:
    QString socketPath() const { return m_dir.filePath(QStringLiteral("pulse/native")); }

    QTemporaryDir m_dir;
    QProcess m_process;
};

} // namespace testsupport
