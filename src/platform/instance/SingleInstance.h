#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QSocketNotifier;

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
// Later copies send the running copy one request line and read one answer line. A peer gets
// two seconds to send its line, a few peers at most are served at once, and the socket stays
// open whatever accept() runs into, so a flood of stalled connections neither costs the
// socket nor lets a second copy start.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // Answers one request; runs on the event loop of the running copy.
    using Handler = std::function<QByteArray(const QByteArray& request)>;

    enum class Claim {
        Running, // this process is the running copy and listens
        AnotherCopyRuns, // another process holds the lock: hand over to it
        Failed, // neither: errorString() says why
    };

    static constexpr int kRequestTimeoutMs = 2000;
    static constexpr int kMaxConnections = 16;
    static constexpr int kMaxRequestBytes = 4096;

    // `runtimeFolder` replaces the runtime folder from the environment (tests).
    explicit SingleInstance(QString key, QObject* parent = nullptr, QString runtimeFolder = QString());
    ~SingleInstance() override;

    Claim claim();
    bool isListening() const { return m_listenFd >= 0; }
    QString errorString() const { return m_error; }
    void setHandler(Handler handler);
    // Connections being served now.
    int connectionCount() const { return m_connections; }

    // Sends `request` to the running copy and returns its answer. Nothing, with the reason in
    // `why`, when no copy answered within `timeoutMs`; a copy that is still starting, or that
    // turned the connection away because it was busy, is asked again until then. Before each
    // new try `stopAsking`, when given, is asked whether to stop waiting (the caller has taken
    // the claim of a copy that ended meanwhile).
    static std::optional<QByteArray> send(const QString& key, const QByteArray& request, int timeoutMs = 10000,
        QString* why = nullptr, const QString& runtimeFolder = QString(), const std::function<bool()>& stopAsking = {});

    // The private folder, and the socket file for a key: a digest of the key (the settings
    // folder), so that test runs with their own settings never meet the user's own copy.
    static QString folderPath(const QString& runtimeFolder = QString());
    // The runtime folder the private folder is made in: `runtimeFolder`, else $XDG_RUNTIME_DIR,
    // else the temporary folder.
    static QString runtimeBase(const QString& runtimeFolder = QString());
    static QString socketPath(const QString& key, const QString& runtimeFolder = QString());

private:
    void onAcceptReady();
    void serve(int fd);

    QString m_key;
    QString m_runtimeFolder;
    QString m_error;
    int m_lockFd = -1;
    int m_listenFd = -1;
    QSocketNotifier* m_notifier = nullptr;
    int m_connections = 0;
    Handler m_handler;
};

} // namespace platform
