/*
 * Maps numeric hive and type constants to the registry store's own types and reports outcomes as
 * texts or variants. The settings routines build on the plain ones: they choose the hive, form the
 * key path from application and section, and then query or write through it. Failures travel as
 * the text kError, which the reading routine turns into the caller's default.
 */
#include "RegistryModule.h"

#include "platform/registry/RegistryStore.h"

using platform::Hive;
using platform::RegistryStore;
using platform::RegistryValue;
using platform::ValueType;

namespace RegistryModule {

namespace {

// Sets `out` only when it returns true, so callers must test the result before they use the hive.
bool hiveOf(quint32 hive, Hive& out)
{
    switch (hive) {
    case HKEY_CURRENT_USER:
        out = Hive::CurrentUser;
        return true;
    case HKEY_LOCAL_MACHINE:
        out = Hive::LocalMachine;
        return true;
    case HKEY_CLASSES_ROOT:
        out = Hive::ClassesRoot;
        return true;
    default:
        return false;
    }
}

} // namespace

QString CreateRegistryKey(quint32 hive, const QString& keyPath)
{
    Hive h;
    // The || stops at an unknown hive, so h is never read unset.
    if (!hiveOf(hive, h) || !RegistryStore::instance().createKey(h, keyPath))
        return kError;
    return kSuccess;
}

QString DeleteRegistryKey(quint32 hive, const QString& keyPath, const QString& subKey)
{
    Hive h;
    if (!hiveOf(hive, h) || !RegistryStore::instance().deleteKey(h, keyPath, subKey))
        return kError;
    return kSuccess;
}

QVariant QueryRegistryValue(quint32 hive, const QString& keyPath, const QString& valueName)
{
    Hive h;
    if (!hiveOf(hive, h))
        return kError;
    const auto value = RegistryStore::instance().value(h, keyPath, valueName);
    // An unknown hive and a missing value give the same answer.
    if (!value)
        return kError;
    switch (value->type) {
    case ValueType::String: {
        // A text read through the C interface ends at its first NUL.
        const qsizetype nul = value->text.indexOf(QChar(0));
        return nul < 0 ? value->text : value->text.left(nul);
    }
    case ValueType::DWord:
        // The 32 bits are read as signed: 0xFFFFFFFF comes back as -1.
        return QVariant::fromValue(static_cast<qint32>(value->dword));
    // Any other type gives an invalid QVariant, which callers can tell apart from kError.
    default:
        return QVariant();
    }
}

QString SetRegistryValue(
    quint32 hive, const QString& keyPath, const QString& valueName, int valueType, const QVariant& value)
{
    Hive h;
    if (!hiveOf(hive, h))
        return kError;
    RegistryValue v;
    switch (valueType) {
    case REG_SZ:
    case REG_EXPAND_SZ:
        // The number is handed on as the store's type, so the ValueType enumerators have to match
        // the REG_ constants.
        v = RegistryValue::fromString(value.toString(), static_cast<ValueType>(valueType));
        break;
    case REG_DWORD: {
        bool ok = false;
        const qint64 n = value.toLongLong(&ok);
        // Takes the signed and the unsigned 32-bit range alike: -1 is stored as 4294967295 and
        // read back as -1, while 4294967296 is refused.
        if (!ok || n < INT32_MIN || n > UINT32_MAX)
            return kError;
        v = RegistryValue::fromDWord(static_cast<quint32>(n));
        break;
    }
    default:
        return kError;
    }
    return RegistryStore::instance().setValue(h, keyPath, valueName, v) ? kSuccess : kError;
}

QString SettingsKeyPath(const QString& app, const QString& section)
{
    return kCompanyKey + QLatin1Char('\\') + app + QLatin1Char('\\') + section;
}

QString GetRegistrySetting(
    const QString& app, const QString& section, const QString& name, const QString& defaultValue, bool useLocalMachine)
{
    const quint32 hive = useLocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
    const QVariant result = QueryRegistryValue(hive, SettingsKeyPath(app, section), name);
    QString text;
    // Numbers become decimal text, so callers see one form whichever type was stored; an invalid
    // result leaves the text empty.
    if (result.typeId() == QMetaType::QString)
        text = result.toString();
    else if (result.isValid())
        text = QString::number(result.toInt());
    // Has to come before the default is considered, or a failed query would reach the caller as a
    // setting's value.
    if (text == kError)
        text.clear();
    // A stored empty text counts as missing here: it too gives way to a default that isn't empty.
    if (text.isEmpty() && !defaultValue.isEmpty())
        return defaultValue;
    return text;
}

void SaveRegistrySetting(
    const QString& app, const QString& section, const QString& name, const QString& value, bool useLocalMachine)
{
    const quint32 hive = useLocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
    const QString path = SettingsKeyPath(app, section);
    // The key is created before the value is written to it. Neither result is looked at, so a
    // caller that must know uses TrySaveRegistrySetting.
    CreateRegistryKey(hive, path);
    SetRegistryValue(hive, path, name, REG_SZ, value);
}

bool TrySaveRegistrySetting(
    const QString& app, const QString& section, const QString& name, const QString& value, bool useLocalMachine)
{
    const quint32 hive = useLocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
    const QString path = SettingsKeyPath(app, section);
    CreateRegistryKey(hive, path);
    // Only the write decides the answer; the result of creating the key isn't consulted.
    return SetRegistryValue(hive, path, name, REG_SZ, value) == kSuccess;
}

} // namespace RegistryModule
