#pragma once

// A local file server on 127.0.0.1 for the update check's tests, with what the test makes
// itself: a certificate authority, the server's certificate for 127.0.0.1, and an Ed25519 key
// pair that signs installers. Nothing reaches beyond this machine.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>

#include "TestSupport.h"

namespace testsupport {

// The keys and certificates of one test suite, made once with the openssl tool.
class UpdateKeys {
public:
    UpdateKeys()
    {
        m_ok = m_dir.isValid() && openssl({"genpkey", "-algorithm", "ed25519", "-out", file("sign.key")})
            && openssl({"pkey", "-in", file("sign.key"), "-pubout", "-outform", "DER", "-out", file("sign.der")})
            && makeAuthority("ca") && makeAuthority("other") && makeServerCertificate();
        QFile der(file("sign.der"));
        if (m_ok && der.open(QIODevice::ReadOnly))
            m_publicKey = der.readAll().right(32);
        m_ok = m_ok && m_publicKey.size() == 32;
    }

    bool ok() const { return m_ok; }
    QString file(const QString& name) const { return m_dir.filePath(name); }
    // The authority that signed the server's certificate, and one that did not.
    QList<QSslCertificate> authority() const { return QSslCertificate::fromPath(file("ca.pem")); }
    QList<QSslCertificate> otherAuthority() const { return QSslCertificate::fromPath(file("other.pem")); }
    QByteArray publicKey() const { return m_publicKey; }

    // Writes the detached signature of `path` to `signaturePath`.
    bool sign(const QString& path, const QString& signaturePath) const
    {
        return openssl({"pkeyutl", "-sign", "-inkey", file("sign.key"), "-rawin", "-in", path, "-out", signaturePath});
    }

private:
    static bool openssl(const QStringList& args) { return runProgram(QStringLiteral("openssl"), args) == 0; }

    bool makeAuthority(const QString& name) const
    {
        return openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
            "-keyout", file(name + ".key"), "-out", file(name + ".pem"), "-days", "2", "-subj",
            QStringLiteral("/CN=Orvalen test authority ") + name});
    }

    bool makeServerCertificate() const
    {
        QFile ext(file("server.ext"));
        if (!ext.open(QIODevice::WriteOnly))
            return false;
        ext.write("subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n");
        ext.close();
        return openssl({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
                   file("server.key"), "-out", file("server.csr"), "-subj", "/CN=127.0.0.1"})
            && openssl({"x509", "-req", "-in", file("server.csr"), "-CA", file("ca.pem"), "-CAkey", file("ca.key"),
                "-CAcreateserial", "-out", file("server.pem"), "-days", "2", "-extfile", file("server.ext")});
    }

    QTemporaryDir m_dir;
    QByteArray m_publicKey;
    bool m_ok = false;
};

// One running server over a folder of its own.
class UpdateServer {
public:
    enum class Scheme { Https, Http };

    UpdateServer(const UpdateKeys& keys, Scheme scheme = Scheme::Https)
    {
        QDir().mkpath(root());
        QStringList args {sourceDir() + QStringLiteral("/tests/support/https-server.py"), QStringLiteral("--root"),
            root(), QStringLiteral("--log"), logPath()};
        if (scheme == Scheme::Https)
            args << QStringLiteral("--cert") << keys.file(QStringLiteral("server.pem")) << QStringLiteral("--key")
                 << keys.file(QStringLiteral("server.key"));
        else
            args << QStringLiteral("--plain");
        m_scheme = scheme;
        m_process.start(QStringLiteral("/usr/bin/python3"), args);
        if (m_process.waitForStarted(10000) && m_process.waitForReadyRead(30000))
            m_port = m_process.readLine().trimmed().toInt();
    }
    ~UpdateServer()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }

    bool ok() const { return m_port > 0; }
    QString root() const { return m_dir.filePath(QStringLiteral("root")); }
    QString url(const QString& path = QString()) const
    {
        return QStringLiteral("%1://127.0.0.1:%2/")
                   .arg(m_scheme == Scheme::Https ? QStringLiteral("https") : QStringLiteral("http"))
                   .arg(m_port)
            + path;
    }
    // Puts a file under the served folder (sub-folders made as needed).
    bool put(const QString& name, const QByteArray& bytes) const
    {
        const QString path = root() + QLatin1Char('/') + name;
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    }
    QString path(const QString& name) const { return root() + QLatin1Char('/') + name; }
    // The log so far: "connect" and "GET <path>" lines.
    QStringList log() const
    {
        QFile f(logPath());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    QStringList requests() const { return log().filter(QStringLiteral("GET ")); }

private:
    QString logPath() const { return m_dir.filePath(QStringLiteral("server.log")); }

    QTemporaryDir m_dir;
    QProcess m_process;
    Scheme m_scheme = Scheme::Https;
    int m_port = 0;
};

} // namespace testsupport
