#pragma once

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <ostream>

#include "Slowdown.h"

namespace testsupport {

// How long a test waits for a window on a real display to be exposed: a bound only, the wait
// ends at the expose. Qt's own default of 5 s is too short beside busy loops, where openbox and
// the X server take their turn late, and later still as the machine's load grows.
inline int exposeWaitMs()
{
    return int(slowed(30000));
}

// A fresh, empty settings folder for one test: the registry store and ORVALEN_CONFIG_DIR point
// at it while the object lives, and back at the suite's folder afterwards.
class ScopedConfigDir {
public:
    ScopedConfigDir();
    ~ScopedConfigDir();
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QByteArray m_previous;
};

// The folder holding the project's sources (for fixtures checked in beside the tests).
QString sourceDir();

// Runs a program with arguments (never through a shell); returns its exit code, -1 when it
// could not start or did not end within `timeoutMs`. Standard output goes to `out` if given.
int runProgram(const QString& program, const QStringList& args, QByteArray* out = nullptr, int timeoutMs = 60000);

// Removes a folder and everything in it, each entry by its name in the folder above it: names
// that are no text and paths longer than the system's calls take whole are removed too, where a
// temporary folder's own clean-up gives up.
void removeTree(const QByteArray& path);

// Lets the event loop run until `done` holds, or `timeoutMs` has passed; whether it holds. The
// bound is a bound only: a wait ends as soon as its event comes, however busy the machine.
bool waitUntil(const std::function<bool()>& done, int timeoutMs = 60000);

// Lets events run until the window's walk has ended and its results are listed (its Searching()
// false), or the window is gone; whether it did.
template <class Window>
bool searchEnded(Window* window)
{
    const QPointer<Window> watched(window);
    return waitUntil([&] { return !watched || !watched->Searching(); });
}

} // namespace testsupport

// Readable QString values in assertion messages.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}
