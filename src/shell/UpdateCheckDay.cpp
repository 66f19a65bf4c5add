#include "UpdateCheckDay.h"

namespace UpdateCheckDay {

namespace {

// A two-digit year reads as 19xx; the stored day lies within this many years of today.
constexpr int kHalfCentury = 50;
constexpr int kCentury = 100;

bool hasTwoDigitYear(const QString& format)
{
    return format.contains(QLatin1String("yy")) && !format.contains(QLatin1String("yyyy"));
}

} // namespace

QString Stamp(const QDateTime& when)
{
    return when.toString(Qt::ISODate);
}

QDate StoredDay(const QString& stored, const QLocale& locale, const QDate& today)
{
    const QDateTime iso = QDateTime::fromString(stored, Qt::ISODate);
    if (iso.isValid())
        return iso.date();
    const QString format = locale.dateTimeFormat(QLocale::ShortFormat);
    QDate day = locale.toDateTime(stored, format).date();
    if (day.isValid() && hasTwoDigitYear(format)) {
        while (day.year() < today.year() - kHalfCentury)
            day = day.addYears(kCentury);
    }
    return day;
}

} // namespace UpdateCheckDay
