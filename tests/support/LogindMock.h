#pragma once

// A private system bus with logind's mock on it: a dbus-daemon of our own and
// `python3 -m dbusmock --system --template logind`, whose log lists every call it receives.
// Nothing here can reach the machine's own logind.

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <memory>

#include "TestSupport.h"

namespace testsupport {

class LogindMock {
public:
    // Whether dbus-daemon, dbus-send and the mock's Python module are installed.
    static bool available()
    {
        return !QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty()
            && !QStandardPaths::findExecutable(QStringLiteral("dbus-send")).isEmpty()
            && runProgram(kPython, {QStringLiteral("-c"), QStringLiteral("import dbusmock")}) == 0;
    }

    LogindMock()
    {
        m_address = QStringLiteral("unix:path=") + m_dir.filePath(QStringLiteral("system_bus"));
        m_bus.start(QStringLiteral("dbus-daemon"),
            {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--address=") + m_address});
        if (!m_bus.waitForStarted(10000))
            return;
        for (int i = 0; i < 200 && !QFile::exists(m_dir.filePath(QStringLiteral("system_bus"))); ++i)
            QThread::msleep(50);
    }
    ~LogindMock()
    {
        stop();
        m_bus.terminate();
        m_bus.waitForFinished(10000);
    }
    LogindMock(const LogindMock&) = delete;
    LogindMock& operator=(const LogindMock&) = delete;

    bool busRunning() const { return m_bus.state() == QProcess::Running; }
    // The address to give DBUS_SYSTEM_BUS_ADDRESS.
    QString address() const { return m_address; }

    // Starts the mock answering `canPowerOff` to CanPowerOff; true once its name is on the bus.
    bool start(const QString& canPowerOff)
    {
        stop();
        QFile::remove(logPath());
        m_mock = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), m_address);
        m_mock->setProcessEnvironment(env);
        m_mock->start(kPython,
            {QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--system"), QStringLiteral("--template"),
                QStringLiteral("logind"), QStringLiteral("--parameters"),
                QStringLiteral("{\"CanPowerOff\": \"%1\"}").arg(canPowerOff), QStringLiteral("-l"), logPath()});
        if (!m_mock->waitForStarted(10000))
            return false;
        for (int i = 0; i < 300; ++i) {
            QByteArray out;
            runProgram(QStringLiteral("dbus-send"),
                {QStringLiteral("--bus=") + m_address, QStringLiteral("--print-reply"),
                    QStringLiteral("--dest=org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                    QStringLiteral("org.freedesktop.DBus.NameHasOwner"),
                    QStringLiteral("string:org.freedesktop.login1")},
                &out, 5000);
            if (out.contains("boolean true"))
                return true;
            QThread::msleep(100);
        }
        return false;
    }
    void stop()
    {
        if (!m_mock)
            return;
        m_mock->terminate();
        m_mock->waitForFinished(10000);
        m_mock.reset();
    }

    QString logPath() const { return m_dir.filePath(QStringLiteral("logind.log")); }
    QByteArray log() const
    {
        QFile file(logPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private:
    static inline const QString kPython = QStringLiteral("/usr/bin/python3");
    QTemporaryDir m_dir;
    QProcess m_bus;
    std::unique_ptr<QProcess> m_mock;
    QString m_address;
};

} // namespace testsupport
