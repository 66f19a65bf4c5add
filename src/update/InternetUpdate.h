#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <functional>

#include "UpdateVersion.h"

class UpdateStatus;
class QWidget;

// Asks the download location whether a newer version exists, offers it with its change notes
// and, on the user's consent, downloads the installer and starts it once its signature holds.
//
// The download location is an https folder (DownloadURL) holding "orvalen.ver" (the newest
// version, "major.minor"), "orvalen.<version>.msg" (plain-text change notes, may be missing),
// the installer (UpdateFile) and its detached Ed25519 signature (UpdateFile + ".sig", the 64
// raw bytes). Transfers wait in a local event loop, so windows keep painting; a check started
// while one runs returns at once. The installer lands in a folder only its owner can enter and
// starts without a shell, only after the signature over its exact bytes verifies against the
// public key the program carries.
class InternetUpdate : public QObject {
    Q_OBJECT
public:
    // What the check trusts: the certificate authorities for the server (PEM, and with
    // `systemAnchors` the system's own) and the key that signs installers (32 raw bytes).
    struct Trust {
        QList<QByteArray> anchors;
        QByteArray publicKey;
        bool systemAnchors = false;
    };

    // Message-box styles and answers.
    static constexpr int kOkOnly = 0;
    static constexpr int kYesNo = 4;
    static constexpr int kCritical = 16;
    static constexpr int kQuestion = 32;
    static constexpr int kInformation = 64;
    static constexpr int kOk = 1;
    static constexpr int kYes = 6;
    static constexpr int kNo = 7;

    // Limits of what the download location may send.
    static constexpr qint64 kMaxTextBytes = 64 * 1024;
    static constexpr qint64 kMaxInstallerBytes = qint64(512) * 1024 * 1024;
    static constexpr qint64 kMaxSignatureBytes = 4 * 1024;

    static inline const QString kProductTitle = QStringLiteral("Orvalen");

    // Shows a message; `answered` gets the answer (kOk, kYes, kNo) when it comes. The program's
    // is a standard message box, shown without a wait (the check speaks for no window); a test's
    // prompt answers in its place at once.
    using Prompt = std::function<int(const QString& text, int flags, const QString& title)>;
    static void SetPrompt(Prompt prompt);
    static void ShowPrompt(
        const QString& text, int flags, const QString& title, std::function<void(int)> answered = {});

    InternetUpdate(UpdateVersion::Version current, Trust trust, QObject* parent = nullptr);
    ~InternetUpdate() override;

    QString DownloadURL() const { return m_downloadUrl; }
    void setDownloadURL(const QString& url) { m_downloadUrl = url; }
    QString UpdateFile() const { return m_updateFile; }
    void setUpdateFile(const QString& file) { m_updateFile = file; }
    bool ShowStatus() const { return m_showStatus; }
    void setShowStatus(bool on) { m_showStatus = on; }
    bool ShowMessage() const { return m_showMessage; }
    void setShowMessage(bool on) { m_showMessage = on; }

    void ReadProperties(const QVariantMap& bag);
    void WriteProperties(QVariantMap& bag) const;

    // The folder the installer is downloaded to; created for its owner alone when needed.
    QString DownloadFolder() const { return m_downloadFolder; }
    void setDownloadFolder(const QString& folder) { m_downloadFolder = folder; }
    QString LocalInstallerPath() const;

    // How long a silent server is waited for.
    static constexpr int kIdleTimeoutMs = 30000;
    void setIdleTimeoutMs(int ms) { m_idleTimeoutMs = ms; }

    // The version text the last check read.
    QString FetchedVersion() const { return m_fetchedVersion; }
    // True while a check or a download runs.
    static bool Busy();
    // The status window while it shows; nullptr otherwise.
    QWidget* StatusWindow() const;

    void TestAndUpdate();
    void Test();
    void Update();

Q_SIGNALS:
    void TestCompleted();
    void DownloadStarted();
    void DownloadFailed();
    void UpdateStarted();
    void UpdateCanceled();
    // Declared for callers that listen to it; a failed test reports through its messages.
    void TestFailed();

private:
    enum class Check { Failed, Abandoned, NotNewer, Newer };
    enum class Outcome { Started, Failed, Abandoned };
    Check checkVersion();
    QString offer(bool question);
    void runUpdate();
    Outcome downloadAndStart();
    void showStatus(bool on);
    QByteArray fetchText(const QString& file, bool& ok, bool& abandoned) const;

    UpdateVersion::Version m_current;
    Trust m_trust;
    QString m_downloadUrl;
    QString m_updateFile;
    bool m_showStatus = true;
    bool m_showMessage = true;
    QString m_downloadFolder;
    QString m_fetchedVersion;
    int m_idleTimeoutMs = kIdleTimeoutMs;
    QPointer<UpdateStatus> m_status;
};
