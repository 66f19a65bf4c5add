#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace platform {

// One running copy per user and settings folder.
//
// The running copy holds an flock on a lock file and listens on a socket file beside it, both
// in a folder of the user's own that nobody else may enter (`$XDG_RUNTIME_DIR/orvalen-<uid>`,
// or the temporary folder when no runtime folder is set). So another user can neither reach
// the running copy nor take its place first; the lock is the kernel's, so it vanishes with the
// process and two starts racing for it cannot both win. Both ends check that the peer runs as
// the same user all the same.
//
// Later copies send the running copy one request line and read one answer line. The socket is
// served on a thread of its own from the moment the claim is taken, so a second start is
// answered at once however long the running copy's own start or a step of its takes: what the
// request asks of the program is handed to it, the answer does not wait for it. A peer gets two
// seconds to send its line, a few peers at most are served at once, and the socket stays open
// whatever accept() runs into, so a flood of stalled connections neither costs the socket nor
// lets a second copy start.
//
// A request line is a word, and optionally a blank and the request's data in base64: the data
// (a command line) is handed over byte for byte whatever it holds (line breaks, bytes that are
// no UTF-8, anything that would split or end a line).
class SingleInstance {
public:
    // A start of the program: its process and the moment the kernel made it (the start time
    // of /proc/<pid>/stat, in clock ticks since boot). Two starts made one after the other
    // compare in that order, however late each gets to hand its command over; a process id
    // used again by a later process is not taken for the earlier one.
    struct Starter {
        qint64 pid = 0;
        quint64 startTicks = 0;

        static Starter self();
        // Whether that very process still runs.
        bool alive() const;
        // The form that goes with a request, and back (nothing for data that is not one).
        QByteArray toData() const;
        static std::optional<Starter> fromData(const QByteArray& data);
        bool operator<(const Starter& other) const
        {
            return startTicks != other.startTicks ? startTicks < other.startTicks : pid < other.pid;
        }
        bool operator==(const Starter& other) const = default;
    };

    // The answer line to a request. Callable from any thread, once; an answer to a peer that
    // has gone meanwhile is dropped.
    using Reply = std::function<void(const QByteArray& answer)>;
    // Takes one request on the serving thread: answers at once or keeps `reply` to answer later
    // (from the thread that does the work). Must not block.
    using Handler = std::function<void(const QByteArray& request, const QByteArray& data, const Reply& reply)>;

    enum class Claim {
        Running, // this process is the running copy and listens
        AnotherCopyRuns, // another process holds the lock: hand over to it
        Failed, // neither: errorString() says why
    };

    static constexpr int kRequestTimeoutMs = 2000;
    static constexpr int kMaxConnections = 16;
    // A request line with a command line of the longest path the system takes, and then some.
    static constexpr int kMaxRequestBytes = 65536;

    // `runtimeFolder` replaces the runtime folder from the environment (tests).
    explicit SingleInstance(QString key, QString runtimeFolder = QString());
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    Claim claim();
    bool isListening() const;
    QString errorString() const { return m_error; }
    // Without a handler every request is answered "ok".
    void setHandler(Handler handler);
    // Stops serving: later peers wait in the socket's backlog, unanswered, until the process
    // ends and lets go of the claim. The socket file and the claim stay until destruction.
    void stopServing();
    // Connections being served now.
    int connectionCount() const;

    // Sends `request` (with `data` when not empty) to the running copy and returns its answer.
    // Nothing, with the reason in `why`, when no copy answered within `timeoutMs`; a copy that
    // is still starting, or that turned the connection away because it was busy, is asked again
    // until then. Before each new try `stopAsking`, when given, is asked whether to stop waiting
    // (the caller has taken the claim of a copy that ended meanwhile).
    static std::optional<QByteArray> send(const QString& key, const QByteArray& request, int timeoutMs = 10000,
        QString* why = nullptr, const QString& runtimeFolder = QString(), const std::function<bool()>& stopAsking = {},
        const QByteArray& data = QByteArray());

    // The private folder, and the socket file for a key: a digest of the key (the settings
    // folder), so that test runs with their own settings never meet the user's own copy.
    static QString folderPath(const QString& runtimeFolder = QString());
    // The runtime folder the private folder is made in: `runtimeFolder`, else $XDG_RUNTIME_DIR,
    // else the temporary folder.
    static QString runtimeBase(const QString& runtimeFolder = QString());
    static QString socketPath(const QString& key, const QString& runtimeFolder = QString());

    // The request line for a word and its data, and the reverse (nothing for a line that is
    // not one); public for the tests of the framing.
    static QByteArray requestLine(const QByteArray& request, const QByteArray& data);
    static std::optional<std::pair<QByteArray, QByteArray>> parseRequestLine(const QByteArray& line);

private:
    struct Server;

    QString m_key;
    QString m_runtimeFolder;
    QString m_error;
    int m_lockFd = -1;
    std::unique_ptr<Server> m_server;
};

} // namespace platform
