#include "NumberFormatting.h"

#include <cmath>

namespace NumberFormatting {

namespace {

constexpr QChar kBlank = QLatin1Char(' ');
constexpr int kGroupSize = 3;

bool isPlace(QChar c)
{
    return c == QLatin1Char('0') || c == QLatin1Char('#');
}

bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

QString trimBlanks(const QString& text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text.at(first) == kBlank)
        ++first;
    while (last > first && text.at(last - 1) == kBlank)
        --last;
    return text.mid(first, last - first);
}

// The section the sign selects, before any "-" is put in front.
QString chooseSection(const QString& format, bool notNegative)
{
    const qsizetype split = format.indexOf(QLatin1Char(';'));
    if (split < 0)
        return format;
    return notNegative ? format.left(split) : format.mid(split + 1);
}

// A decimal point that ends a text (and does not start it) counts as no point at all.
void dropDanglingPoint(QString& text)
{
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    if (point >= 1 && point == text.size() - 1)
        text.chop(1);
}

qsizetype integerEnd(const QString& text)
{
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    return point < 0 ? text.size() : point;
}

// How many characters of the integer part (before the first point, a point that ends the
// text not counting) are of the kind asked for.
int countInteger(const QString& text, bool (*kind)(QChar))
{
    QString s = text;
    dropDanglingPoint(s);
    int count = 0;
    for (qsizetype i = 0; i < integerEnd(s); ++i)
        count += kind(s.at(i)) ? 1 : 0;
    return count;
}

int integerPlaces(const QString& section)
{
    return countInteger(section, isPlace);
}

int integerDigits(const QString& bare)
{
    return countInteger(bare, isDigit);
}

// Adds "#" places in front of the section's first digit place until it has `needed` integer
// places; with grouping marks in the section a "," follows every third new place, so that the
// widened number is grouped like the rest.
QString widenSection(const QString& section, int needed)
{
    int places = integerPlaces(section);
    if (places >= needed)
        return section;
    qsizetype first = 0;
    while (first < section.size() && !isPlace(section.at(first)))
        ++first;
    if (first >= integerEnd(section))
        return section; // no integer places at all: nothing to widen
    const bool grouped = section.indexOf(QLatin1Char(','), first) >= 0
        && section.indexOf(QLatin1Char(','), first) < integerEnd(section);
    int leadingGroup = 0;
    for (qsizetype i = first; i < integerEnd(section) && section.at(i) != QLatin1Char(','); ++i)
        leadingGroup += isPlace(section.at(i)) ? 1 : 0;
    QString extra;
    while (places < needed) {
        if (grouped && leadingGroup == kGroupSize) {
            extra.prepend(QLatin1Char(','));
            leadingGroup = 0;
        }
        extra.prepend(QLatin1Char('#'));
        ++leadingGroup;
        ++places;
    }
    return section.left(first) + extra + section.mid(first);
}

} // namespace

QString UnformatNumeric(const QString& text, bool positiveOnly, bool& notNegative)
{
    const QString trimmed = trimBlanks(text);
    QString result;
    bool pointSeen = false;
    for (qsizetype i = 0; i < trimmed.size(); ++i) {
        const QChar c = trimmed.at(i);
        if (isDigit(c)) {
            result.append(c);
        } else if (c == QLatin1Char('.')) {
            if (!pointSeen)
                result.append(c);
            pointSeen = true;
        } else if (i == 0 && (c == QLatin1Char('-') || c == QLatin1Char('('))) {
            result = QStringLiteral("-");
        }
    }
    if (NumericReading(result) < 0) {
        if (positiveOnly) {
            result.remove(0, 1);
            notNegative = true;
        } else {
            notNegative = false;
        }
    } else {
        notNegative = true;
    }
    return result;
}

qint16 ComputeMaxLength(const QString& format)
{
    const qsizetype split = format.indexOf(QLatin1Char(';'));
    if (split < 0)
        return qint16(format.size());
    const QString left = format.left(split);
    const QString right = format.mid(split + 1);
    if (right.size() >= left.size())
        return qint16(left.size());
    return qint16(right.size() - (right.endsWith(QLatin1Char(')')) ? 1 : 0));
}

QString ApplyFormat(const QString& bare, const QString& format, bool positiveOnly, bool notNegative, QString* section)
{
    QString chosen = chooseSection(format, notNegative);
    if (!positiveOnly && !notNegative && !format.contains(QLatin1Char('(')) && !format.contains(QLatin1Char('-')))
        chosen.prepend(QLatin1Char('-'));
    chosen = widenSection(chosen, integerDigits(bare));
    if (section)
        *section = chosen;

    QString out = chosen;
    QString w = bare;
    dropDanglingPoint(out);
    dropDanglingPoint(w);
    const qsizetype outPoint = out.indexOf(QLatin1Char('.'));
    const qsizetype wPoint = w.indexOf(QLatin1Char('.'));

    // Fraction digits over the places after the point, left to right; the rest is cut off.
    if (outPoint >= 0 && wPoint >= 0) {
        for (qsizetype o = outPoint + 1, k = wPoint + 1; o < out.size() && k < w.size(); ++o, ++k)
            out[o] = w.at(k);
    }

    // Integer digits from the right into the digit places; other mask characters stay.
    qsizetype i = (outPoint >= 0 ? outPoint : out.size()) - 1;
    qsizetype k = (wPoint >= 0 ? wPoint : w.size()) - 1;
    while (i >= 0 && k >= 0) {
        if (w.at(k) == QLatin1Char('-')) {
            --k;
            if (k < 0)
                break;
        }
        if (isPlace(out.at(i))) {
            out[i] = w.at(k);
            --k;
        }
        --i;
    }

    // Leading zeros on "#" places are not significant.
    for (qsizetype p = 0; p < out.size(); ++p) {
        const QChar c = out.at(p);
        if ((c >= QLatin1Char('1') && c <= QLatin1Char('9')) || c == QLatin1Char('.'))
            break;
        if (c == QLatin1Char('0') && p < chosen.size() && chosen.at(p) == QLatin1Char('#'))
            out[p] = QLatin1Char('#');
    }

    // Empty places become blanks, and so does a grouping mark with nothing significant before it.
    for (qsizetype p = 0; p < out.size(); ++p) {
        const QChar c = out.at(p);
        const bool leadingComma = c == QLatin1Char(',')
            && (p == 0 || out.at(p - 1) == QLatin1Char('-') || out.at(p - 1) == QLatin1Char('(')
                || out.at(p - 1) == kBlank);
        if (c == QLatin1Char('#') || leadingComma)
            out[p] = kBlank;
    }
    out = trimBlanks(out);

    // The sign character stands next to the number it belongs to.
    qsizetype sign = out.indexOf(QLatin1Char('('));
    if (sign < 0)
        sign = out.indexOf(QLatin1Char('-'));
    if (sign >= 0 && sign < out.size() - 1) {
        qsizetype end = sign + 1;
        while (end < out.size() && out.at(end) == kBlank)
            ++end;
        out.remove(sign + 1, end - sign - 1);
    }
    return out;
}

QString FormatNumeric(const QString& text, const QString& format, bool positiveOnly)
{
    bool notNegative = true;
    const QString bare = UnformatNumeric(text, positiveOnly, notNegative);
    return ApplyFormat(bare, format, positiveOnly, notNegative);
}

double NumericReading(const QString& text)
{
    QString s = text;
    s.remove(kBlank);
    qsizetype p = 0;
    bool negative = false;
    if (p < s.size() && (s.at(p) == QLatin1Char('-') || s.at(p) == QLatin1Char('+'))) {
        negative = s.at(p) == QLatin1Char('-');
        ++p;
    }
    QString digits;
    bool point = false;
    bool anyDigit = false;
    for (; p < s.size(); ++p) {
        const QChar c = s.at(p);
        if (isDigit(c)) {
            digits.append(c);
            anyDigit = true;
        } else if (c == QLatin1Char('.') && !point) {
            digits.append(c);
            point = true;
        } else {
            break;
        }
    }
    if (!anyDigit)
        return 0;
    const double value = digits.toDouble();
    return negative ? -value : value;
}

QString NumberText(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return QString();
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        if (!std::isfinite(d))
            return QString();
        QString text = QString::number(d, 'g', 15);
        if (text.contains(QLatin1Char('e'))) {
            // No exponent: the boxes read digits only.
            text = QString::number(d, 'f', 15);
            if (text.contains(QLatin1Char('.'))) {
                while (text.endsWith(QLatin1Char('0')))
                    text.chop(1);
                if (text.endsWith(QLatin1Char('.')))
                    text.chop(1);
            }
        }
        return text;
    }
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("-1") : QStringLiteral("0");
    default:
        return value.toString();
    }
}

bool FitsFormat(const QString& bare, const QString& format, bool positiveOnly, bool notNegative)
{
    return integerDigits(bare) <= integerPlaces(chooseSection(format, notNegative || positiveOnly));
}

} // namespace NumberFormatting
