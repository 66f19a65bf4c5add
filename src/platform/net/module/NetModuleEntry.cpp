/*
 * Carries out HTTPS transfers inside the module and exports the table through which the program
 * reaches them. fetch() checks the address, starts the request from makeRequest() and waits in a
 * local event loop while drain() moves arriving bytes to the sink or the result. The signal
 * handlers and the code after the loop share the result and two flags, which tell a finished, a
 * refused and an abandoned transfer apart. Only the last step sets ok, so every earlier return is
 * a failure.
 */
#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QUrl>

#include <memory>

#include "platform/net/NetModule.h"

using platform::net::FetchOptions;
using platform::net::FetchResult;

namespace {

constexpr int kMaxRedirects = 5;
constexpr int kReadChunk = 64 * 1024;

QNetworkRequest makeRequest(const QUrl& url, const FetchOptions& options)
{
    QNetworkRequest request(url);
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    QList<QSslCertificate> anchors
        = options.systemAnchors ? QSslConfiguration::systemCaCertificates() : QList<QSslCertificate>();
    for (const QByteArray& pem : options.trustAnchors)
        anchors += QSslCertificate::fromData(pem, QSsl::Pem);
    // This replaces the default list, so without systemAnchors only the caller's certificates can
    // vouch for a server.
    ssl.setCaCertificates(anchors);
    ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
    request.setSslConfiguration(ssl);
    // Off https is less safe, so such a redirect ends in an error instead of a request.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(kMaxRedirects);
    request.setTransferTimeout(options.idleTimeoutMs);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    return request;
}

bool isHttps(const QUrl& url)
{
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

// Moves what has arrived to the result or the sink; false (with the reason) when the limit is
// passed or the sink refuses.
bool drain(QNetworkReply* reply, const FetchOptions& options, FetchResult& result)
{
    while (reply->bytesAvailable() > 0) {
        const QByteArray chunk = reply->read(kReadChunk);
        // Checked before the chunk is stored: with a limit of 65536, exactly 65536 bytes pass and
        // one more fails. Chunks written earlier stay in the sink, so after a failure it may hold
        // part of a body.
        if (result.size + chunk.size() > options.maxBytes) {
            result.error = QStringLiteral("The server sent more than %1 bytes.").arg(options.maxBytes);
            return false;
        }
        result.size += chunk.size();
        if (options.sink) {
            if (options.sink->write(chunk) != chunk.size()) {
                result.error = options.sink->errorString();
                return false;
            }
        } else {
            result.data += chunk;
        }
    }
    return true;
}

FetchResult fetch(const QString& address, const FetchOptions& options)
{
    FetchResult result;
    const QUrl url(address, QUrl::StrictMode);
    if (!isHttps(url)) {
        result.error = QStringLiteral("Only https addresses are fetched: %1").arg(address);
        return result;
    }
    QNetworkAccessManager manager;
    // Declared after the manager, so the reply is destroyed first; the manager, its parent, would
    // otherwise delete it a second time.
    const std::unique_ptr<QNetworkReply> reply(manager.get(makeRequest(url, options)));
    QEventLoop loop;
    bool finished = false;
    bool refused = false;
    QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, [&] {
        if (!refused && !drain(reply.get(), options, result)) {
            // Set before abort(), which emits finished and so ends the loop; later readyRead
            // signals are then ignored and the first error text stays.
            refused = true;
            reply->abort();
        }
    });
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    if (!reply->isFinished())
        loop.exec();
    if (!finished) {
        // The loop ended from outside: the program is leaving.
        reply->abort();
        result.abandoned = true;
        result.error = QStringLiteral("The transfer was abandoned.");
        return result;
    }
    if (refused)
        return result;
    if (reply->error() != QNetworkReply::NoError) {
        result.error = reply->errorString();
        return result;
    }
    // Takes bytes still unread when the transfer finished; the limit and the sink can still fail
    // it here.
    if (!drain(reply.get(), options, result))
        return result;
    // A reply without a status gives 0, which the range check below refuses.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status < 200 || status > 299 || !isHttps(reply->url())) {
        result.error = QStringLiteral("The server answered %1.").arg(status);
        return result;
    }
    result.ok = true;
    return result;
}

// Filled by position, so the order must match the fields of Entries.
const platform::net::Entries kEntries {
    platform::net::kModuleVersion,
    &fetch,
    &platform::net::moduleVerifyEd25519,
};

} // namespace

// The unmangled name must equal the string that NetModule.cpp passes to openModule.
extern "C" __attribute__((visibility("default"))) const platform::net::Entries* orvalen_net_entries()
{
    return &kEntries;
}
