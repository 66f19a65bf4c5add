#pragma once

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QString>

// The day of the last update check, as the setting "UpdateCheckLast" keeps it. It is stored in
// ISO 8601 ("2026-12-14T13:40:00"), which reads back as the same day in every locale; earlier
// versions stored the short regional form, which is still read.
namespace UpdateCheckDay {

// The stored form of `when`.
QString Stamp(const QDateTime& when);

// The day a stored value names: ISO 8601 first, then the short regional form of `locale`, with
// a two-digit year taken in the century around `today`. An invalid date when neither reads.
QDate StoredDay(const QString& stored, const QLocale& locale, const QDate& today);

} // namespace UpdateCheckDay
