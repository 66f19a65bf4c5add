/*
 * Checks that AdjustColor adds one signed amount to red, green and blue separately, for plain
 * colours and for system colours.
 */
#include <gtest/gtest.h>

#include "services/CommonGeometry.h"

using platform::ui::Rgb;

TEST(AdjustColor, ShadesEachChannelAndClampsTo0And255)
{
    // In the first row 250 + 10 stops at 255; in the second 10 - 20 stops at 0. The extreme
    // amounts, 32767 and -32768, must clamp and not wrap.
    const struct {
        platform::ui::OleColor color;
        int amount;
        platform::ui::OleColor expected;
    } cases[] = {
        {Rgb(250, 10, 128), 10, Rgb(255, 20, 138)},
        {Rgb(250, 10, 128), -20, Rgb(230, 0, 108)},
        {Rgb(0, 0, 0), -150, Rgb(0, 0, 0)},
        {Rgb(255, 255, 255), 60, Rgb(255, 255, 255)},
        {Rgb(220, 220, 220), -150, Rgb(70, 70, 70)},
        {Rgb(1, 2, 3), 0, Rgb(1, 2, 3)},
        {Rgb(100, 200, 50), 32767, Rgb(255, 255, 255)},
        {Rgb(100, 200, 50), -32768, Rgb(0, 0, 0)},
        {0x7fffffffu, -10, Rgb(245, 245, 255)}, // bits above blue count as a blue over 255
    };
    for (const auto& c : cases)
        EXPECT_EQ(CommonRoutines::AdjustColor(c.color, c.amount), c.expected)
            << std::hex << c.color << " " << std::dec << c.amount;
}

TEST(AdjustColor, ShadesASystemColourAtItsCurrentValue)
{
    // The high bit marks a system colour index, so the expected value is worked out from the
    // colour shown now.
    const platform::ui::OleColor face = 0x8000000Fu;
    const QColor shown = platform::ui::ToQColor(face);
    const platform::ui::OleColor expected
        = Rgb(std::max(0, shown.red() - 20), std::max(0, shown.green() - 20), std::max(0, shown.blue() - 20));
    EXPECT_EQ(CommonRoutines::AdjustColor(face, -20), expected);
}
