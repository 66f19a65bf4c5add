#include "TestSupport.h"

#include <QProcess>

#include "platform/registry/RegistryStore.h"

namespace testsupport {

ScopedConfigDir::ScopedConfigDir()
    : m_previous(qgetenv("ORVALEN_CONFIG_DIR"))
{
    qputenv("ORVALEN_CONFIG_DIR", m_dir.path().toUtf8());
    platform::RegistryStore::resetInstance(m_dir.path());
}

ScopedConfigDir::~ScopedConfigDir()
{
    qputenv("ORVALEN_CONFIG_DIR", m_previous);
    platform::RegistryStore::resetInstance(QString::fromUtf8(m_previous));
}

QString sourceDir()
{
    const QString fromEnv = qEnvironmentVariable("ORVALEN_SOURCE_DIR");
    return fromEnv.isEmpty() ? QStringLiteral(ORVALEN_SOURCE_DIR_FALLBACK) : fromEnv;
}

int runProgram(const QString& program, const QStringList& args, QByteArray* out, int timeoutMs)
{
    QProcess p;
    p.setProcessChannelMode(out ? QProcess::SeparateChannels : QProcess::ForwardedErrorChannel);
    p.start(program, args);
    if (!p.waitForStarted(10000))
        return -1;
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return -1;
    }
    if (out)
        *out = p.readAllStandardOutput();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

} // namespace testsupport
