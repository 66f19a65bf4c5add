#include "MixerTestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace mixertest {

namespace {

// The process is gone, or a zombie waiting for its parent.
bool processEnded(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close < 0 || close + 2 >= text.size() || text.at(close + 2) == 'Z';
}

} // namespace

QByteArray sharedServer()
{
    return qgetenv("PULSE_SERVER");
}

SharedServerLock::SharedServerLock()
{
    const QByteArray key = QCryptographicHash::hash(sharedServer(), QCryptographicHash::Sha1).toHex().left(16);
    // The test command's work folder goes away with the run; outside it, the lock file stays.
    const QByteArray work = qgetenv("ORVALEN_TEST_WORK");
    const QByteArray folder = work.isEmpty() ? QDir::tempPath().toUtf8() : work;
    const QByteArray path = folder + "/orvalen-mixer-tests-" + key + ".lock";
    m_fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_fd >= 0)
        ::flock(m_fd, LOCK_EX);
}

SharedServerLock::~SharedServerLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

ScopedEnv::ScopedEnv(const char* name, const QByteArray& value)
    : m_name(name)
    , m_previous(qgetenv(name))
    , m_wasSet(qEnvironmentVariableIsSet(name))
{
    qputenv(name, value);
}

ScopedEnv::~ScopedEnv()
{
    if (m_wasSet)
        qputenv(m_name, m_previous);
    else
        qunsetenv(m_name);
}

PrivateServer::PrivateServer()
    : m_runtime(QDir::tempPath() + QStringLiteral("/orvalen-pulse-XXXXXX"))
{
    QFile::setPermissions(m_runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

PrivateServer::~PrivateServer()
{
    stop();
}

bool PrivateServer::start()
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
    env.remove(QStringLiteral("PULSE_SERVER"));
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("pulseaudio"),
        {QStringLiteral("--daemonize=yes"), QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--disallow-exit"),
            QStringLiteral("-n"), QStringLiteral("--load=module-null-sink sink_name=test_null norewinds=yes"),
            QStringLiteral("--load=module-native-protocol-unix"),
            QStringLiteral("--log-target=file:") + m_runtime.path() + QStringLiteral("/pulse.log")});
    if (!process.waitForFinished(10000) || process.exitCode() != 0)
        return false;
    QFile pidFile(m_runtime.path() + QStringLiteral("/pulse/pid"));
    if (!pidFile.open(QIODevice::ReadOnly))
        return false;
    m_pid = pidFile.readAll().trimmed().toLongLong();
    return m_pid > 0 && QFile::exists(m_runtime.path() + QStringLiteral("/pulse/native"));
}

void PrivateServer::stop()
{
    if (m_pid <= 0)
        return;
    ::kill(static_cast<pid_t>(m_pid), SIGCONT);
    ::kill(static_cast<pid_t>(m_pid), SIGTERM);
    QElapsedTimer timer;
    timer.start();
    while (!processEnded(m_pid) && timer.elapsed() < 10000)
        QThread::msleep(20);
    m_pid = 0;
}

void PrivateServer::pause()
{
    if (m_pid > 0)
        ::kill(static_cast<pid_t>(m_pid), SIGSTOP);
}

void PrivateServer::resume()
{
    if (m_pid > 0)
        ::kill(static_cast<pid_t>(m_pid), SIGCONT);
}

QByteArray PrivateServer::address() const
{
    return "unix:" + m_runtime.path().toUtf8() + "/pulse/native";
}

int pactl(const QByteArray& server, const QStringList& args, QByteArray* out)
{
    QProcess process;
    process.start(QStringLiteral("pactl"), QStringList {QStringLiteral("-s"), QString::fromUtf8(server)} + args);
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    if (out)
        *out = process.readAllStandardOutput();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

QList<int> sinkVolumes(const QByteArray& server, const QString& sink)
{
    QByteArray out;
    if (pactl(server, {QStringLiteral("get-sink-volume"), sink}, &out) != 0)
        return {};
    // "Volume: front-left: 24235 /  37% / -25.91 dB,   front-right: 24235 /  37% / ..."
    const QString firstLine = QString::fromUtf8(out).section(QLatin1Char('\n'), 0, 0);
    static const QRegularExpression raw(QStringLiteral(":\\s*(\\d+)\\s*/"));
    QList<int> volumes;
    for (auto it = raw.globalMatch(firstLine); it.hasNext();)
        volumes.append(it.next().captured(1).toInt());
    return volumes;
}

std::optional<bool> sinkMute(const QByteArray& server)
{
    QByteArray out;
    if (pactl(server, {QStringLiteral("get-sink-mute"), QStringLiteral("@DEFAULT_SINK@")}, &out) != 0)
        return std::nullopt;
    if (out.contains("Mute: yes"))
        return true;
    if (out.contains("Mute: no"))
        return false;
    return std::nullopt;
}

int sinkInputCount(const QByteArray& server)
{
    QByteArray out;
    if (pactl(server, {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sink-inputs")}, &out) != 0)
        return -1;
    return int(out.trimmed().isEmpty() ? 0 : out.trimmed().split('\n').size());
}

int sinkPercent(const QByteArray& server)
{
    QByteArray out;
    if (pactl(server, {QStringLiteral("get-sink-volume"), QStringLiteral("@DEFAULT_SINK@")}, &out) != 0)
        return -1;
    const auto m = QRegularExpression(QStringLiteral("(\\d+)%")).match(QString::fromUtf8(out));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

bool setSinkVolume(const QByteArray& server, const QString& raw)
{
    return pactl(server, {QStringLiteral("set-sink-volume"), QStringLiteral("@DEFAULT_SINK@"), raw}) == 0;
}

bool setSinkMute(const QByteArray& server, bool mute)
{
    return pactl(server,
               {QStringLiteral("set-sink-mute"), QStringLiteral("@DEFAULT_SINK@"),
                   mute ? QStringLiteral("1") : QStringLiteral("0")})
        == 0;
}

} // namespace mixertest
