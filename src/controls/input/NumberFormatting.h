#pragma once

#include <QString>
#include <QVariant>

// The number boxes keep their number as text: bare while the user edits it, laid into a format
// mask such as "###,##0.00;(##,###.00)" when the box is left or a value is assigned. These are
// the routines both boxes share; they hold no state of their own.
//
// A mask is one section, or two split at the first ";": the left one for numbers that are zero
// or positive, everything after the first ";" for negative ones. In a section "0" is a digit
// place that shows "0" when empty, "#" one that shows a blank (and blanks leading zeros), the
// first "." is the decimal point, "," a grouping mark shown only after something significant,
// "(" and "-" sign characters; anything else shows as it is.
namespace NumberFormatting {

inline const QString kDefaultFormat = QStringLiteral("###,##0.00;(##,###.00)");
// What ComputeMaxLength gives for the default mask.
inline constexpr qint16 kDefaultTypingLimit = 10;

// The bare number of a text: digits, the first ".", and a "-" when the text starts with "-" or
// "(" (after trimming blanks); everything else is dropped. `notNegative` is set false only for
// a number that reads below zero and keeps its sign; with `positiveOnly` the sign is dropped
// instead. "-" alone and "-0" keep their "-" and count as not negative.
QString UnformatNumeric(const QString& text, bool positiveOnly, bool& notNegative);

// The typing limit of a mask: the length of the mask without ";"; otherwise the length of the
// shorter section (the left one when they are equal), not counting a closing ")" of a shorter
// right section. 0 would mean no limit.
qint16 ComputeMaxLength(const QString& format);

// Lays a bare number into the section that `notNegative` selects; `section`, when given,
// receives that section as used (with a "-" put in front where the mask has no sign character
// of its own). Fraction digits beyond the mask's places are cut off. Integer digits beyond the
// mask's places widen the section on its left with "#" places (grouped by three when the
// section holds a ","), so no number ever loses its high-order digits.
QString ApplyFormat(
    const QString& bare, const QString& format, bool positiveOnly, bool notNegative, QString* section = nullptr);

// UnformatNumeric, then ApplyFormat.
QString FormatNumeric(const QString& text, const QString& format, bool positiveOnly);

// The value of the longest leading part of a text, blanks ignored, that reads as a decimal
// number (optional sign, digits, at most one "."); 0 when no digit leads. "1,234.50" reads 1,
// "(5)" reads 0. Every comparison of the number boxes compares these readings.
double NumericReading(const QString& text);

// A value as text: a string as it is, a number as its ordinary decimal text with "." and no
// grouping marks, anything empty or null as an empty text.
QString NumberText(const QVariant& value);

// Whether a bare number fits the section its sign selects without widening: its integer digits
// are no more than the section's digit places. Pastes that do not fit are refused.
bool FitsFormat(const QString& bare, const QString& format, bool positiveOnly, bool notNegative);

} // namespace NumberFormatting
