#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

// The saved design-time properties of a control: names are matched without regard to case, and
// a value equal to its default is not stored, so a missing entry means the default.
namespace controls {

inline QVariant BagRead(const QVariantMap& bag, const QString& name, const QVariant& defaultValue)
{
    for (auto it = bag.cbegin(); it != bag.cend(); ++it) {
        if (it.key().compare(name, Qt::CaseInsensitive) == 0)
            return it.value();
    }
    return defaultValue;
}

inline void BagWrite(QVariantMap& bag, const QString& name, const QVariant& value, const QVariant& defaultValue)
{
    if (value == defaultValue)
        bag.remove(name);
    else
        bag.insert(name, value);
}

} // namespace controls
