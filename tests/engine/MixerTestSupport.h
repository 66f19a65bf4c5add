#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

#include "PrivateSoundServer.h"

namespace mixertest {

// The sound server the test command started, or empty when there is none.
QByteArray sharedServer();

// Holds the shared server for one test: CTest runs the tests of a binary in parallel, and
// two tests turning the same volume would read each other's values.
class SharedServerLock {
public:
    SharedServerLock();
    ~SharedServerLock();
    SharedServerLock(const SharedServerLock&) = delete;
    SharedServerLock& operator=(const SharedServerLock&) = delete;

private:
    int m_fd = -1;
};

// Sets an environment variable while it lives.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const QByteArray& value);
    ~ScopedEnv();

private:
    const char* m_name;
    QByteArray m_previous;
    bool m_wasSet;
};

// A server of the test's own is testsupport::PrivateSoundServer; pactl runs on any server.
using testsupport::pactl;

// The raw volume of every channel of a sink (default: the default sink).
QList<int> sinkVolumes(const QByteArray& server, const QString& sink = QStringLiteral("@DEFAULT_SINK@"));
std::optional<bool> sinkMute(const QByteArray& server);
// The number of streams playing on a server, and its default sink's volume in percent; -1 when
// pactl does not answer.
int sinkInputCount(const QByteArray& server);
// The streams of the server that play (not corked): what can be heard.
int playingSinkInputCount(const QByteArray& server);
int sinkPercent(const QByteArray& server);
bool setSinkVolume(const QByteArray& server, const QString& raw);
bool setSinkMute(const QByteArray& server, bool mute);

} // namespace mixertest
