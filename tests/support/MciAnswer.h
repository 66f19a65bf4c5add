#pragma once

// The media command tests' way of sending a command: its answer, or "ERR <code>" when it
// failed, so a table of cases can hold the expected code as text.

#include <QString>

#include "platform/mci/Mci.h"

namespace testsupport {

inline QString mciAnswer(const QString& command)
{
    QString answer;
    const platform::mci::MciError code = platform::mci::sendString(command, &answer);
    return code == platform::mci::kOk ? answer : QStringLiteral("ERR %1").arg(code);
}

// A file name as an open command takes it.
inline QString quoted(const QString& path)
{
    return QLatin1Char('"') + path + QLatin1Char('"');
}

} // namespace testsupport
