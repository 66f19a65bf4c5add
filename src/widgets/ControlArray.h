#pragma once

#include <QObject>
#include <QVariant>

#include <optional>

// Arrays of controls: the elements of an array share one object name and each carries its
// index in the dynamic property "Index". Hosts set the index when they create an element; a
// control without the property is not in an array. The option controls read it to tell the
// elements of their own array apart.
namespace controls {

inline constexpr const char* kArrayIndexProperty = "Index";

inline void SetArrayIndex(QObject* control, int index)
{
    control->setProperty(kArrayIndexProperty, index);
}

inline std::optional<int> ArrayIndex(const QObject* control)
{
    const QVariant value = control ? control->property(kArrayIndexProperty) : QVariant();
    bool ok = false;
    const int index = value.toInt(&ok);
    if (!value.isValid() || !ok)
        return std::nullopt;
    return index;
}

} // namespace controls
