#pragma once

#include <QString>

#include <functional>
#include <stdexcept>

// Asking the desktop to end the session, restart or power off the computer.
//
// ShutdownSystem takes the request flags of the old shut-down call (0 log off, 1 shut down,
// 2 restart, 4 force, 8 power off, 16 force only hung programs; 0..31 covers their
// combinations) and hands the request to the installed action. The real action asks logind on
// the system bus whether the request is allowed without asking the user and then makes it;
// logind decides for itself how other programs are closed, so the two force bits change
// nothing here.
//
// Every failure is thrown as a ShutdownError and goes up to the caller.
namespace platform::shutdown {

// What the request asks for.
enum class Request { LogOff, PowerOff, Reboot };

// The error numbers of the shut-down routines.
inline constexpr quint32 kErrShutdownFailed = 0x8004062Bu;
inline constexpr quint32 kErrNoPrivilege = 0x8004062Eu;
inline constexpr quint32 kErrInvalidParameter = 0x8004062Fu;

struct ShutdownError : std::runtime_error {
    ShutdownError(quint32 number, QString source, QString description);
    quint32 Number;
    QString Source; // the program file's base name and ".mShutDown"
    QString Description;
};

// What an action reports back.
struct Outcome {
    enum Status {
        Accepted, // the request was made
        Refused, // not allowed without asking: `text` holds the answer to the Can… question
        Failed, // the bus or the call failed: `text` holds the error's message
    };
    Status status = Accepted;
    QString text;
};

using Action = std::function<Outcome(Request)>;

// The request the flags name: restart when bit 2 is set, else power off when bit 1 or 8 is
// set, else log off.
Request RequestForFlags(qint32 flags);
// "PowerOff", "Reboot" or "TerminateUser": the logind method that carries the request out.
QString MethodName(Request request);

// True when the request was accepted. Throws ShutdownError: kErrInvalidParameter for flags
// outside 0..31 (before anything is asked), kErrNoPrivilege when the request is refused,
// kErrShutdownFailed when it failed.
bool ShutdownSystem(qint32 flags);

// The shut-down routines ran on the NT family of the old system, whose privilege handling
// logind's answer now stands for; kept for the callers that ask.
bool IsNT();

// The action ShutdownSystem uses: the one installed last, else the log file that
// ORVALEN_TEST_POWER_LOG names when it is set, else logind.
void SetAction(Action action);
Action CurrentAction();

// The two built-in actions.
Outcome RequestThroughLogind(Request request);
// Appends one line, the method's name, to the file; fails when the file cannot be written.
Outcome RequestThroughLogFile(const QString& path, Request request);

} // namespace platform::shutdown
