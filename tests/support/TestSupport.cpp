/*
 * Keeps tests apart from real state and bounds their waits: a settings folder swapped in for an
 * object's lifetime, child processes run to an exit code, folder trees removed, and the event loop
 * run until a condition holds. The settings swap changes the process environment and the shared
 * registry store together, so two such objects must end in reverse order. Failures come back as
 * return values, except in tree removal, which reports nothing.
 */
#include "TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QList>
#include <QProcess>
#include <QThread>

#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include "Slowdown.h"
#include "platform/registry/RegistryStore.h"

namespace testsupport {

ScopedConfigDir::ScopedConfigDir()
    : m_previous(qgetenv("ORVALEN_CONFIG_DIR"))
{
    qputenv("ORVALEN_CONFIG_DIR", m_dir.path().toUtf8());
    platform::RegistryStore::resetInstance(m_dir.path());
}

// The body runs before m_dir is destroyed, so the store has left the folder by the time it is
// deleted.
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
    // Without `out`, the child's errors show in the test's own output; with it, they stay out of
    // the captured bytes.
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
    // A crash also gives -1, as its exit code means nothing.
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

namespace {

void removeTreeAt(int parent, const char* name)
{
    // O_NOFOLLOW keeps a symbolic link from being entered, so its target's contents stay.
    const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        if (DIR* dir = ::fdopendir(fd)) {
            QList<QByteArray> entries;
            while (const dirent* entry = ::readdir(dir)) {
                if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                    entries << QByteArray(entry->d_name);
            }
            // Names were gathered first, since deleting during readdir may upset the listing. A
            // plain unlink fails on a folder, which is then descended into.
            for (const QByteArray& entry : entries) {
                if (::unlinkat(::dirfd(dir), entry.constData(), 0) != 0)
                    removeTreeAt(::dirfd(dir), entry.constData());
            }
            ::closedir(dir);
        } else {
            ::close(fd);
        }
    }
    ::unlinkat(parent, name, AT_REMOVEDIR);
}

} // namespace

bool waitUntil(const std::function<bool()>& done, int timeoutMs)
{
    // The bound stretches with the machine's load, looked at on each pass.
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        // At six runnable tasks a core the stretch is 2, so 60000 ms becomes 120000.
        if (clock.elapsed() > timeoutMs * waitStretch())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
    return true;
}

void removeTree(const QByteArray& path)
{
    removeTreeAt(AT_FDCWD, path.constData());
}

} // namespace testsupport
