#include "NetModule.h"

#include "platform/files/ModuleFiles.h"

namespace platform::net {

FetchResult fetch(const QString& address, const FetchOptions& options)
{
    static QString failure;
    static const Entries* const entries = files::openModule<Entries>(
        "orvalen-net.so", ORVALEN_NET_MODULE_DIR, "orvalen_net_entries", kModuleVersion, &failure);
    if (entries)
        return entries->fetch(address, options);
    FetchResult failed;
    failed.error = QStringLiteral("The network module cannot be loaded (%1).").arg(failure);
    return failed;
}

} // namespace platform::net
