/*
 * Checks the free functions behind the number box with tables of input and expected output, with
 * no widget involved. They cover the way from text to display: a text is stripped to digits, point
 * and sign, a section of the mask is chosen by that sign and widened if needed, and the digits are
 * laid into it. The typing limit, the test whether a paste fits, and the plain reading of a number
 * are checked on their own. A new rule usually means a new row in one of the tables.
 */
#include <QVariant>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "controls/input/NumberFormatting.h"

namespace {

using namespace NumberFormatting;

TEST(NumberFormatting, TypingLimitOfMasks)
{
    // The limit is the length of the left section, or of the right one without its closing bracket
    // if that is shorter; commas and points count as places. For the first mask both come to 10,
    // and for (#0) it is 4 - 1 = 3.
    const struct {
        const char* mask;
        int limit;
    } cases[] = {
        {"###,##0.00;(##,###.00)", 10},
        {"##0", 3},
        {"#0", 2},
        {"####0", 5},
        {"#####", 5},
        {"####", 4},
        {"##", 2},
        {"0.00;(0.00)", 4}, // the right section is longer: the left one counts
        {"###,##0.00;(#0)", 3}, // the shorter right section without its ")"
        {"##0;-#0", 3}, // shorter right section without ")"
        {"", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mask);
        EXPECT_EQ(ComputeMaxLength(QString::fromLatin1(c.mask)), c.limit);
    }
    // The constant repeats what the function works out for the default mask, so changing the mask
    // means changing the constant too.
    EXPECT_EQ(ComputeMaxLength(kDefaultFormat), kDefaultTypingLimit);
}

TEST(NumberFormatting, UnformatKeepsDigitsPointAndLeadingSign)
{
    // Brackets count as a leading minus, a minus after the digits does not, and a second point is
    // dropped while its digits stay: -12a.3.4 becomes -12.34. The flag goes by the value, so -0
    // keeps its sign in the text but is not negative.
    const struct {
        const char* name;
        const char* text;
        bool positiveOnly;
        const char* bare;
        bool notNegative;
    } cases[] = {
        {"grouped", "1,234.50", false, "1234.50", true},
        {"bracketed", "(1,234.50)", false, "-1234.50", false},
        {"letters and second point", " -12a.3.4", false, "-12.34", false},
        {"trailing minus", "5-", false, "5", true},
        {"empty", "", false, "", true},
        {"positive only drops the sign", "-5", true, "5", true},
        {"minus alone is not negative", "-", false, "-", true},
        {"minus zero is not negative", "-0", false, "-0", true},
        {"control characters dropped", "1\t2\n3", false, "123", true},
        {"blanks inside dropped", " 1 2 ", false, "12", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The flag starts as the opposite of what is expected, so a call that leaves it unwritten
        // fails.
        bool flag = !c.notNegative;
        EXPECT_EQ(UnformatNumeric(QString::fromLatin1(c.text), c.positiveOnly, flag), QString::fromLatin1(c.bare));
        EXPECT_EQ(flag, c.notNegative);
    }
}

TEST(NumberFormatting, DefaultMask)
{
    // Text before, shown, shown with PositiveOnly. The 1234567.89 row keeps its seventh digit:
    // the mask grows a group on its left instead of losing it.
    const struct {
        // Spare decimals are cut, not rounded: 1.999 shows 1.99. Below zero the whole part may
        // vanish, as -0.5 shows (.50), while the same text with PositiveOnly shows 0.50. Text that
        // is already grouped comes out unchanged.
        const char* text;
        const char* shown;
        const char* positiveOnly;
    } cases[] = {
        {"1234.5", "1,234.50", "1,234.50"},
        {"0", "0.00", "0.00"},
        {"", "0.00", "0.00"},
        {"5", "5.00", "5.00"},
        {"-5", "(5.00)", "5.00"},
        {"-1234.5", "(1,234.50)", "1,234.50"},
        {"-0.5", "(.50)", "0.50"},
        {"1.999", "1.99", "1.99"},
        {"999999.99", "999,999.99", "999,999.99"},
        {"1234567.89", "1,234,567.89", "1,234,567.89"},
        {"-1234567.89", "(1,234,567.89)", "1,234,567.89"},
        {"1234567890", "1,234,567,890.00", "1,234,567,890.00"},
        {"1.", "1.00", "1.00"},
        {"1,234.50", "1,234.50", "1,234.50"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FormatNumeric(QString::fromLatin1(c.text), kDefaultFormat, false), QString::fromLatin1(c.shown));
        EXPECT_EQ(
            FormatNumeric(QString::fromLatin1(c.text), kDefaultFormat, true), QString::fromLatin1(c.positiveOnly));
    }
}

TEST(NumberFormatting, MasksOfTheWindows)
{
    // Every box on the windows sets PositiveOnly; rows marked "widened" keep digits the mask has
    // no place for.
    const struct {
        // A 0 in the mask forces a digit and a # does not, so zero shows as 0 under ##0 and as
        // nothing under ####. Leading zeros go before places are counted: 0000012 needs two places
        // and fits ## without widening.
        const char* mask;
        const char* text;
        bool positiveOnly;
        const char* shown;
    } cases[] = {
        {"##0", "5", true, "5"}, {"##0", "0", true, "0"}, {"##0", "", true, "0"}, {"##0", "900", true, "900"},
        {"##0", "007", true, "7"}, {"##0", "1234", true, "1234"}, // widened
        {"##0", "1.5", true, "1"}, {"##0", "-5", false, "-5"},
        {"##0", "-1234", false, "-1234"}, // widened behind the sign
        {"#0", "30", true, "30"}, {"#0", "0", true, "0"}, {"#0", "123", true, "123"}, // widened
        {"####0", "80", true, "80"}, {"####0", "0", true, "0"}, {"####0", "65535", true, "65535"},
        {"#####", "8080", true, "8080"}, {"#####", "0", true, ""}, {"#####", "", true, ""},
        {"####", "1999", true, "1999"}, {"####", "0", true, ""}, {"####", "12345", true, "12345"}, // widened
        {"##", "7", true, "7"}, {"##", "0", true, ""}, {"##", "123", true, "123"}, // widened
        {"##", "0000012", true, "12"}, // leading zeros fill no places
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.mask) + " <- \"" + c.text + "\"");
        EXPECT_EQ(FormatNumeric(QString::fromLatin1(c.text), QString::fromLatin1(c.mask), c.positiveOnly),
            QString::fromLatin1(c.shown));
    }
}

TEST(NumberFormatting, SectionAsUsed)
{
    // The sign flag picks the section, and a mask with one section gets a minus in front for
    // negatives. In the widening row seven digits meet the five places of (##,###.00), so two are
    // added on the left with their comma.
    const struct {
        const char* name;
        const char* bare;
        const char* mask;
        bool positiveOnly;
        bool notNegative;
        const char* section;
    } cases[] = {
        {"positive section", "5", "###,##0.00;(##,###.00)", false, true, "###,##0.00"},
        {"negative section", "-5", "###,##0.00;(##,###.00)", false, false, "(##,###.00)"},
        {"minus put in front", "-5", "##0", false, false, "-##0"},
        {"grouped widening", "-1234567", "###,##0.00;(##,###.00)", false, false, "(#,###,###.00)"},
        {"second semicolon belongs to the right", "-5", "0;(0);x", false, false, "(0);x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QString section;
        ApplyFormat(QString::fromLatin1(c.bare), QString::fromLatin1(c.mask), c.positiveOnly, c.notNegative, &section);
        EXPECT_EQ(section, QString::fromLatin1(c.section));
    }
}

TEST(NumberFormatting, NumericReading)
{
    // Reading skips blanks and stops at the first character that cannot continue the number, so
    // 1,234.50 gives 1 and (5) gives 0. Formatted text therefore has to be stripped before it is
    // read this way.
    const struct {
        const char* text;
        double value;
    } cases[] = {
        {"1,234.50", 1},
        {"(5)", 0},
        {"", 0},
        {"1234.50", 1234.5},
        {" - 12 .5x", -12.5},
        {"-", 0},
        {".", 0},
        {".5", 0.5},
        {"1.2.3", 1.2},
        {"+7", 7},
        {"abc", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_DOUBLE_EQ(NumericReading(QString::fromLatin1(c.text)), c.value);
    }
}

TEST(NumberFormatting, NumberTextIsPlainDecimal)
{
    EXPECT_EQ(NumberText(QVariant(999999.99)), QStringLiteral("999999.99"));
    EXPECT_EQ(NumberText(QVariant(1234.5)), QStringLiteral("1234.5"));
    EXPECT_EQ(NumberText(QVariant(0)), QStringLiteral("0"));
    EXPECT_EQ(NumberText(QVariant(-15)), QStringLiteral("-15"));
    // Large values are written out without an exponent, which matters because the letter would be
    // dropped when the text is stripped. A text passes through as it is, commas included.
    EXPECT_EQ(NumberText(QVariant(1e20)), QStringLiteral("100000000000000000000"));
    EXPECT_EQ(NumberText(QVariant(QStringLiteral("1,234.50"))), QStringLiteral("1,234.50"));
    EXPECT_EQ(NumberText(QVariant()), QString());
}

TEST(NumberFormatting, PasteFitsTheSectionItsSignSelects)
{
    // Whole digits alone are counted, against the section for the sign: 123456.5 fits the six
    // places on the left, while -123456 meets five on the right. Formatting widens a mask for such
    // a number, but a paste is turned down.
    const struct {
        const char* name;
        const char* bare;
        const char* mask;
        bool notNegative;
        bool fits;
    } cases[] = {
        {"four digits on ####", "1234", "####", true, true},
        {"five digits on ####", "12345", "####", true, false},
        {"fraction does not count", "12.345", "##", true, true},
        {"six on the positive default", "123456.5", "###,##0.00;(##,###.00)", true, true},
        {"six on the negative default", "-123456", "###,##0.00;(##,###.00)", false, false},
        {"empty", "", "##", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FitsFormat(QString::fromLatin1(c.bare), QString::fromLatin1(c.mask), false, c.notNegative), c.fits);
    }
}

} // namespace
