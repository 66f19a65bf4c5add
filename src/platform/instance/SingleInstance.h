#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QLocalServer;

namespace platform {

// One running copy per user and settings folder. The running copy listens on a local socket
// in the abstract namespace: the kernel gives the name to exactly one process, and the name
// vanishes with the process, so neither a race between two starts nor a crash leaves a stale
// or doubled server. Later copies send it one request line and read one answer line.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // Answers one request; runs on the event loop of the running copy.
    using Handler = std::function<QByteArray(const QByteArray& request)>;

    explicit SingleInstance(const QString& key, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Becomes the running copy; false when another process already is.
    bool listen();
    bool isListening() const;
    void setHandler(Handler handler);

    // Sends `request` to the running copy and returns its answer, or nothing when no copy
    // runs or it did not answer within `timeoutMs`.
    static std::optional<QByteArray> send(const QString& key, const QByteArray& request, int timeoutMs = 10000);

    // The socket name for a key: the user's id and a digest of the key (the settings folder),
    // so that test runs with their own settings never meet the user's own copy.
    static QString serverName(const QString& key);

private:
    void onNewConnection();

    QString m_key;
    QLocalServer* m_server = nullptr;
    Handler m_handler;
};

} // namespace platform
