/*
 * Moves a whole per cent by one or to the neighbouring multiple of 5, stopping at 0 and 100, with
 * no state kept.
 */
#include "VolumeRules.h"

namespace VolumeRules {

namespace {

constexpr int kLowest = 0;
constexpr int kHighest = 100;
constexpr int kStep = 5;

} // namespace

int Down1(int volume)
{
    return volume > kLowest ? volume - 1 : volume;
}

int Up1(int volume)
{
    return volume < kHighest ? volume + 1 : volume;
}

int Down5(int volume)
{
    if (volume <= kLowest)
        return volume;
    if (volume < kStep)
        return kLowest;
    const int rest = volume % kStep;
    return volume - (rest == 0 ? kStep : rest);
}

int Up5(int volume)
{
    if (volume >= kHighest)
        return volume;
    if (volume > kHighest - kStep)
        return kHighest;
    const int rest = volume % kStep;
    // 37 leaves 2, so 3 is added; 35 leaves 0 and gets a full 5.
    return volume + (rest == 0 ? kStep : kStep - rest);
}

} // namespace VolumeRules
