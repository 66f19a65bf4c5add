#pragma once

#include <QString>
#include <QVariant>

// The settings store: thin wrappers over the registry layer that answer with texts, and the
// two routines every window reads and writes its settings through.
namespace RegistryModule {

inline constexpr quint32 HKEY_CLASSES_ROOT = 0x80000000u;
inline constexpr quint32 HKEY_CURRENT_USER = 0x80000001u;
inline constexpr quint32 HKEY_LOCAL_MACHINE = 0x80000002u;

inline constexpr int REG_SZ = 1;
inline constexpr int REG_EXPAND_SZ = 2;
inline constexpr int REG_BINARY = 3;
inline constexpr int REG_DWORD = 4;

inline const QString kSuccess = QStringLiteral("Success!");
inline const QString kError = QStringLiteral("Error!");

// The key below which every application's settings live.
inline const QString kCompanyKey = QStringLiteral("Software\\Kestrune");

QString CreateRegistryKey(quint32 hive, const QString& keyPath);
QString DeleteRegistryKey(quint32 hive, const QString& keyPath, const QString& subKey);
// A tagged value: a QString (text, or "Error!"), a qint32 (REG_DWORD), or an invalid
// QVariant (the empty result).
QVariant QueryRegistryValue(quint32 hive, const QString& keyPath, const QString& valueName);
QString SetRegistryValue(
    quint32 hive, const QString& keyPath, const QString& valueName, int valueType, const QVariant& value);

QString GetRegistrySetting(
    const QString& app, const QString& section, const QString& name, const QString& defaultValue, bool useLocalMachine);
void SaveRegistrySetting(
    const QString& app, const QString& section, const QString& name, const QString& value, bool useLocalMachine);

// The same, telling whether the value was stored.
bool TrySaveRegistrySetting(
    const QString& app, const QString& section, const QString& name, const QString& value, bool useLocalMachine);

// "Software\Kestrune\<app>\<section>".
QString SettingsKeyPath(const QString& app, const QString& section);

} // namespace RegistryModule
