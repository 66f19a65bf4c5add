/*
 * Forwards each keyring call through a function table that the module hands over; a null table
 * answers false or nullopt.
 */
#include "SecretStore.h"

#include "platform/files/ModuleFiles.h"

namespace platform::SecretStore {

namespace {

const Entries* entries()
{
    // Initialised once, at the first call, even with several threads; a failed load is kept as
    // well and not tried again.
    static const Entries* const loaded = files::openModule<Entries>(
        "orvalen-secrets.so", ORVALEN_SECRETS_MODULE_DIR, "orvalen_secrets_entries", kModuleVersion, nullptr);
    return loaded;
}

} // namespace

bool available()
{
    const Entries* e = entries();
    return e && e->available();
}

bool store(const QString& name, const QString& secret)
{
    const Entries* e = entries();
    return e && e->store(name, secret);
}

std::optional<QString> lookup(const QString& name)
{
    const Entries* e = entries();
    return e ? e->lookup(name) : std::nullopt;
}

bool remove(const QString& name)
{
    const Entries* e = entries();
    return e && e->remove(name);
}

} // namespace platform::SecretStore
