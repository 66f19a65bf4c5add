/*
 * Helpers that let mixer tests look at and change a sound server without going through the mixer
 * module. The queries and setters run pactl against the server they are given and turn its text
 * output into numbers or flags, with an empty result or -1 when it fails. The two guards hold a
 * resource for their lifetime: a file lock on the shared server, and a changed environment
 * variable.
 */
#include "MixerTestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace mixertest {

QByteArray sharedServer()
{
    return qgetenv("PULSE_SERVER");
}

SharedServerLock::SharedServerLock()
{
    // Tests using the same server address get the same lock file and wait for one another. The
    // hash turns the address, which may contain slashes, into a usable file name.
    const QByteArray key = QCryptographicHash::hash(sharedServer(), QCryptographicHash::Sha1).toHex().left(16);
    // The test command's work folder goes away with the run; outside it, the lock file stays.
    const QByteArray work = qgetenv("ORVALEN_TEST_WORK");
    const QByteArray folder = work.isEmpty() ? QDir::tempPath().toUtf8() : work;
    const QByteArray path = folder + "/orvalen-mixer-tests-" + key + ".lock";
    // O_CLOEXEC keeps programs started by the test from inheriting the descriptor; an inherited
    // copy would hold the lock after this object has closed its own.
    m_fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_fd >= 0)
        ::flock(m_fd, LOCK_EX);
}

SharedServerLock::~SharedServerLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

// qgetenv returns an empty value both for an unset variable and for an empty one, so m_wasSet
// decides between restoring and removing it. The name is kept as a pointer and must outlive the
// object.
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

QList<int> sinkVolumes(const QByteArray& server, const QString& sink)
{
    QByteArray out;
    if (pactl(server, {QStringLiteral("get-sink-volume"), sink}, &out) != 0)
        return {};
    // "Volume: front-left: 24235 /  37% / -25.91 dB,   front-right: 24235 /  37% / ..."
    const QString firstLine = QString::fromUtf8(out).section(QLatin1Char('\n'), 0, 0);
    // Matches a number between a colon and a slash, which picks the raw volume and passes over
    // percentages and decibels.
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
    // Splitting an empty text still gives one piece, so no streams has to be handled separately to
    // count as 0.
    return int(out.trimmed().isEmpty() ? 0 : out.trimmed().split('\n').size());
}

int playingSinkInputCount(const QByteArray& server)
{
    QByteArray out;
    if (pactl(server, {QStringLiteral("list"), QStringLiteral("sink-inputs")}, &out) != 0)
        return -1;
    return int(out.count("Corked: no"));
}

int sinkPercent(const QByteArray& server)
{
    QByteArray out;
    if (pactl(server, {QStringLiteral("get-sink-volume"), QStringLiteral("@DEFAULT_SINK@")}, &out) != 0)
        return -1;
    // Takes the first percentage in the output, which is that of the first channel.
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
