#pragma once

#include <QString>

#include <optional>

// The desktop's Secret Service (a keyring), reached through libsecret. Every call first checks
// that a service answers on the session bus, so without one the calls fail at once instead of
// waiting for a bus time-out.
namespace platform::SecretStore {

bool available();
bool store(const QString& name, const QString& secret);
std::optional<QString> lookup(const QString& name);
bool remove(const QString& name);

} // namespace platform::SecretStore
