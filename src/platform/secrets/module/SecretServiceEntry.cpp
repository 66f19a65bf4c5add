/*
 * Talks to the Secret Service through libsecret's blocking calls and hands the functions out as
 * one table of pointers. Storing, looking up and removing each ask the bus first whether a service
 * is there, then identify the entry by its name in UTF-8. A libsecret error ends as false or
 * nullopt, so the caller learns nothing of the cause.
 */
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>

#include <libsecret/secret.h>

#include <memory>

#include "platform/secrets/SecretStore.h"

namespace {

constexpr char kServiceName[] = "org.freedesktop.secrets";
constexpr int kBusTimeoutMs = 1500;

const SecretSchema* schema()
{
    static const SecretSchema s = [] {
        // Zeroed first, because libsecret reads the attributes up to the first one without a name.
        SecretSchema x {};
        x.name = "org.kestrune.Orvalen.Password";
        x.flags = SECRET_SCHEMA_NONE;
        x.attributes[0] = {"name", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return x;
    }();
    return &s;
}

struct ErrorFree {
    void operator()(GError* e) const
    {
        if (e)
            g_error_free(e);
    }
};

// A bus error or time-out makes the reply invalid, which counts as the name not being listed.
bool busNameKnown(const QDBusConnection& bus, const char* method)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
        QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus"), QLatin1String(method));
    QDBusReply<QStringList> names = bus.call(call, QDBus::Block, kBusTimeoutMs);
    return names.isValid() && names.value().contains(QLatin1String(kServiceName));
}

bool available()
{
    const QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    if (address.startsWith("disabled:"))
        return false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    // A service that the bus can start on demand counts too. The second question is asked only
    // after the first says no, so a silent bus can take 2 x 1500 ms = 3 seconds.
    return busNameKnown(bus, "ListNames") || busNameKnown(bus, "ListActivatableNames");
}

bool store(const QString& name, const QString& secret)
{
    if (!available())
        return false;
    GError* raw = nullptr;
    const QByteArray n = name.toUtf8();
    const QByteArray s = secret.toUtf8();
    const gboolean ok = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, "Orvalen password",
        s.constData(), nullptr, &raw, "name", n.constData(), nullptr);
    std::unique_ptr<GError, ErrorFree> error(raw);
    return ok && !error;
}

std::optional<QString> lookup(const QString& name)
{
    if (!available())
        return std::nullopt;
    GError* raw = nullptr;
    const QByteArray n = name.toUtf8();
    gchar* found = secret_password_lookup_sync(schema(), nullptr, &raw, "name", n.constData(), nullptr);
    std::unique_ptr<GError, ErrorFree> error(raw);
    // Null without an error means that no entry has this name.
    if (!found || error)
        return std::nullopt;
    // Copied before the buffer goes back to libsecret, which wipes it as it frees it.
    const QString value = QString::fromUtf8(found);
    secret_password_free(found);
    return value;
}

bool remove(const QString& name)
{
    if (!available())
        return false;
    GError* raw = nullptr;
    const QByteArray n = name.toUtf8();
    // Gives false without an error when nothing matched, so removing an unknown name fails.
    const gboolean ok = secret_password_clear_sync(schema(), nullptr, &raw, "name", n.constData(), nullptr);
    std::unique_ptr<GError, ErrorFree> error(raw);
    return ok && !error;
}

// Filled by position, so the order must follow the fields of Entries.
const platform::SecretStore::Entries kEntries {
    platform::SecretStore::kModuleVersion,
    &available,
    &store,
    &lookup,
    &remove,
};

} // namespace

extern "C" __attribute__((visibility("default"))) const platform::SecretStore::Entries* orvalen_secrets_entries()
{
    return &kEntries;
}
