#pragma once

#include "services/Settings.h"

// The settings only the alarm clock window reads and writes (section "Settings").
namespace AlarmSettings {

// clang-format off
inline constexpr Settings::Setting AlarmTime       {"AlarmTime",       Settings::Form::Text,    "08:00:00", false};
inline constexpr Settings::Setting AlarmDays       {"AlarmDays",       Settings::Form::Flags,   "1111111",  false};
inline constexpr Settings::Setting AlarmPlayOption {"AlarmPlayOption", Settings::Form::Decimal, "0",        false};
inline constexpr Settings::Setting AlarmFile       {"AlarmFile",       Settings::Form::Text,    "",         false};
// clang-format on

} // namespace AlarmSettings
