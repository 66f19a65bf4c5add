/*
 * Steps the master volume by one and copies the result to the CD and wave volumes, so their own
 * levels are lost: master 40 and wave 70 both become 41. A direction of 0 steps down.
 */
#include "VolumeSteps.h"

#include "MixerModule.h"

namespace CommonRoutines {

void StepVolume(qint16 direction)
{
    const qint32 volume = MixerModule::GetMixerValue(MixerModule::MasterVolume);
    qint32 next = 0;
    if (direction >= 1) {
        if (volume == 100)
            return;
        next = volume + 1;
    } else {
        if (volume == 0)
            return;
        next = volume - 1;
    }
    MixerModule::SetMixerValue(MixerModule::MasterVolume, next);
    MixerModule::SetMixerValue(MixerModule::CdVolume, next);
    MixerModule::SetMixerValue(MixerModule::WaveVolume, next);
}

void ToggleMute()
{
    MixerModule::SetMixerSwitch(MixerModule::MasterMute, !MixerModule::GetMixerSwitch(MixerModule::MasterMute));
}

} // namespace CommonRoutines
