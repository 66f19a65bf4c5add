/*
 * Forwards transfers and signature checks to the network module's function table; without that
 * table, fetch() returns a failed result and verification answers false.
 */
#include "NetModule.h"

#include "platform/files/ModuleFiles.h"

namespace platform::net {

namespace {

QString& failure()
{
    static QString why;
    return why;
}

const Entries* entries()
{
    // The static local runs openModule once; a null result is kept too, so a failed load is not
    // tried again in this process.
    static const Entries* const loaded = files::openModule<Entries>(
        "orvalen-net.so", ORVALEN_NET_MODULE_DIR, "orvalen_net_entries", kModuleVersion, &failure());
    return loaded;
}

} // namespace

FetchResult fetch(const QString& address, const FetchOptions& options)
{
    if (const Entries* e = entries())
        return e->fetch(address, options);
    FetchResult failed;
    failed.error = QStringLiteral("The network module cannot be loaded (%1).").arg(failure());
    return failed;
}

bool verifyEd25519(QByteArrayView publicKey, QByteArrayView message, QByteArrayView signature)
{
    const Entries* e = entries();
    return e && e->verifyEd25519(publicKey, message, signature);
}

} // namespace platform::net
