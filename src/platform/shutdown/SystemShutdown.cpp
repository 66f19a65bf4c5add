/*
 * Turns shutdown flags into one request (power off, reboot or log off) and carries it out through
 * a replaceable action. ShutdownSystem checks the flags, picks the request and runs what
 * CurrentAction gives: the action put in by SetAction, else one that writes to a log file, else
 * logind over the system bus. Actions report through an Outcome, and ShutdownSystem turns a
 * refusal or failure into a ShutdownError. The installed action is shared without a lock, so it
 * has to be set before another thread may ask for a shutdown.
 */
#include "SystemShutdown.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

namespace platform::shutdown {

namespace {

constexpr qint32 kMaxFlags = 31;
constexpr qint32 kFlagShutdown = 1;
constexpr qint32 kFlagReboot = 2;
constexpr qint32 kFlagPowerOff = 8;
// A refused request must come back quickly rather than leave the end countdown hanging; logind
// answers in milliseconds when it is there.
constexpr int kCallTimeoutMs = 10000;

const QString kService = QStringLiteral("org.freedesktop.login1");
const QString kPath = QStringLiteral("/org/freedesktop/login1");
const QString kInterface = QStringLiteral("org.freedesktop.login1.Manager");

Action& installed()
{
    static Action action;
    return action;
}

QString errorSource()
{
    // Only the last suffix is dropped: "night.app.bin" gives "night.app.mShutDown".
    QString base = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    if (base.isEmpty())
        base = QStringLiteral("orvalen");
    return base + QStringLiteral(".mShutDown");
}

[[noreturn]] void raise(quint32 number, const QString& description)
{
    throw ShutdownError(number, errorSource(), description);
}

// The question logind answers for the request; log off (ending one's own session) needs none.
QString questionFor(Request request)
{
    switch (request) {
    case Request::PowerOff:
        return QStringLiteral("CanPowerOff");
    case Request::Reboot:
        return QStringLiteral("CanReboot");
    case Request::LogOff:
        break;
    }
    return QString();
}

// Blocks the calling thread until the answer or the time-out; both a time-out and a D-Bus error
// come back as an error message, which callers tell by its type.
QDBusMessage callManager(const QString& method, const QVariantList& arguments)
{
    QDBusMessage message = QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
    message.setArguments(arguments);
    return QDBusConnection::systemBus().call(message, QDBus::Block, kCallTimeoutMs);
}

Outcome failedFrom(const QDBusMessage& reply)
{
    QString text = reply.errorMessage();
    if (text.isEmpty())
        text = reply.errorName();
    return {Outcome::Failed, text};
}

} // namespace

// The base class is initialised before the members, so the description is still whole when it is
// converted, and is moved from only afterwards.
ShutdownError::ShutdownError(quint32 number, QString source, QString description)
    : std::runtime_error(description.toStdString())
    , Number(number)
    , Source(std::move(source))
    , Description(std::move(description))
{
}

Request RequestForFlags(qint32 flags)
{
    // Reboot is tested first and wins over power off: 3 (1 + 2) gives Reboot, 9 (1 + 8) gives
    // PowerOff, and 0 or 4, with none of the three bits, gives LogOff.
    if (flags & kFlagReboot)
        return Request::Reboot;
    if (flags & (kFlagShutdown | kFlagPowerOff))
        return Request::PowerOff;
    return Request::LogOff;
}

QString MethodName(Request request)
{
    switch (request) {
    case Request::PowerOff:
        return QStringLiteral("PowerOff");
    case Request::Reboot:
        return QStringLiteral("Reboot");
    case Request::LogOff:
        break;
    }
    return QStringLiteral("TerminateUser");
}

bool IsNT()
{
    return true;
}

// An empty action takes the installed one out, and CurrentAction goes back to its own choice.
void SetAction(Action action)
{
    installed() = std::move(action);
}

Action CurrentAction()
{
    if (installed())
        return installed();
    const QString log = qEnvironmentVariable("ORVALEN_TEST_POWER_LOG");
    // The path is captured by value, as the returned action outlives this call.
    if (!log.isEmpty())
        return [log](Request request) { return RequestThroughLogFile(log, request); };
    return &RequestThroughLogind;
}

bool ShutdownSystem(qint32 flags)
{
    // 31 is the five lowest bits together, so -1 and 32 both throw before an action is chosen or
    // run.
    if (flags < 0 || flags > kMaxFlags)
        raise(kErrInvalidParameter, QStringLiteral("Invalid parameter to ShutdownSystem: ") + QString::number(flags));
    const Outcome outcome = CurrentAction()(RequestForFlags(flags));
    switch (outcome.status) {
    case Outcome::Accepted:
        return true;
    case Outcome::Refused:
        raise(kErrNoPrivilege,
            QStringLiteral("Can't enable shutdown: You do not have the privileges to shutdown this system. [")
                + outcome.text + QStringLiteral("]"));
    case Outcome::Failed:
        break;
    }
    raise(kErrShutdownFailed, QStringLiteral("ShutdownSystem failed: ") + outcome.text);
}

Outcome RequestThroughLogind(Request request)
{
    if (!QDBusConnection::systemBus().isConnected()) {
        const QString text = QDBusConnection::systemBus().lastError().message();
        return {Outcome::Failed, text.isEmpty() ? QStringLiteral("The system bus is not available.") : text};
    }
    const QString question = questionFor(request);
    if (!question.isEmpty()) {
        // Asked before the request itself, so that a refusal can be told from a failed call.
        const QDBusMessage answer = callManager(question, {});
        if (answer.type() != QDBusMessage::ReplyMessage)
            return failedFrom(answer);
        // An answer without arguments reads as an empty text here and so counts as refused.
        const QString text = answer.arguments().value(0).toString();
        // "challenge" would make logind ask the user for a password, which nobody is awake to
        // give at the end of a sleep period.
        if (text != QLatin1String("yes"))
            return {Outcome::Refused, text};
    }
    QVariantList arguments;
    // D-Bus checks argument types: TerminateUser takes an unsigned 32-bit user id, PowerOff and
    // Reboot a boolean.
    if (request == Request::LogOff)
        arguments << QVariant::fromValue(quint32(::getuid()));
    else
        arguments << QVariant(false); // not interactive
    const QDBusMessage reply = callManager(MethodName(request), arguments);
    if (reply.type() != QDBusMessage::ReplyMessage)
        return failedFrom(reply);
    return {Outcome::Accepted, QString()};
}

// Nothing is shut down: each request appends its logind method name as a line, such as "Reboot",
// or "TerminateUser" for a log off.
Outcome RequestThroughLogFile(const QString& path, Request request)
{
    QFile file(path);
    if (!file.open(QIODevice::Append | QIODevice::Text))
        return {Outcome::Failed, file.errorString()};
    const QByteArray line = MethodName(request).toUtf8() + '\n';
    if (file.write(line) != line.size())
        return {Outcome::Failed, file.errorString()};
    return {Outcome::Accepted, QString()};
}

} // namespace platform::shutdown
