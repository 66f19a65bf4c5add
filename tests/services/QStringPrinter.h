#pragma once

#include <QString>

#include <ostream>

// Lets GoogleTest show a QString that failed a comparison as text rather than as raw bytes.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}
