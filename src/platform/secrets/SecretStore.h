#pragma once

#include <QString>

#include <optional>

// The desktop's Secret Service (a keyring), reached through libsecret. Every call first checks
// that a service answers on the session bus, so without one the calls fail at once instead of
// waiting for a bus time-out. libsecret (with GIO, GObject and what they pull in) lives in a
// module of our own (orvalen-secrets.so), loaded at the first call: a start maps none of it. A
// module that cannot be loaded is a keyring that does not answer.
namespace platform::SecretStore {

bool available();
bool store(const QString& name, const QString& secret);
std::optional<QString> lookup(const QString& name);
bool remove(const QString& name);

// Raised whenever Entries changes, so a module of another build is refused, not misread.
constexpr int kModuleVersion = 1;

struct Entries {
    int version;
    bool (*available)();
    bool (*store)(const QString& name, const QString& secret);
    std::optional<QString> (*lookup)(const QString& name);
    bool (*remove)(const QString& name);
};

} // namespace platform::SecretStore

// The module's one exported symbol, found with dlsym.
extern "C" const platform::SecretStore::Entries* orvalen_secrets_entries();
