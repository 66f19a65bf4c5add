#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <functional>

namespace platform {
class SoundMixer;
}

// The program's one door to the desktop mixer: the master volume and mute in per cent and
// Booleans, the sound devices, the volume control program and plain MCI commands.
//
// Only the user-interface thread calls it. The mixer is opened once at start-up and closed at
// shut-down; every read and write is one call on a control looked up when it opened.
namespace MixerModule {

// One looked-up control. The program reads only the identifier, the minimum and the maximum;
// an entry the mixer lacks stays all zero.
struct MixerControl {
    quint32 Size = 0;
    quint32 ControlID = 0;
    quint32 ControlType = 0;
    quint32 Flags = 0;
    quint32 MultipleItems = 0;
    QString ShortName;
    QString Name;
    qint32 Minimum = 0;
    qint32 Maximum = 0;
};

// The size the look-up stores in a record's Size field.
constexpr quint32 kControlRecordSize = 152;

// Entries the program uses: the master volume, the CD-audio and wave-output volumes, the master
// mute. The table has 21 slots; 0 to 13 are the volume and then the mute of seven lines.
constexpr int MasterVolume = 0;
constexpr int CdVolume = 4;
constexpr int WaveVolume = 5;
constexpr int MasterMute = 7;
constexpr int kMixerTableSize = 21;

// The open mixer, or null while it is closed.
using MixerHandle = platform::SoundMixer*;

inline std::array<MixerControl, kMixerTableSize> MixerControlTable {};

MixerHandle CurrentMixer();

// Opens the mixer device and fills the table. Fails for a device number outside the devices
// there are, so with no sound server every number fails.
bool OpenMixer(qint32 deviceNumber);
// The same open, made by the first call that needs the mixer (a value, a switch,
// CurrentMixer()) instead of now: the start-up sets the mixer up without waking the sound
// server or loading the media module for it. A direct OpenMixer() or CloseMixer() cancels it.
// While a window already watches the mixer (WatchMixer), the watch is that use: it opens now.
void OpenMixerOnFirstUse(qint32 deviceNumber);
// Closes the mixer; the table keeps its records. Harmless on a mixer that never opened.
void CloseMixer();

// The four table entry points take indices 0 to 20; any other index throws std::out_of_range
// before anything reaches the mixer.
bool SetMixerValue(qint32 index, qint32 percentage);
qint32 GetMixerValue(qint32 index);
bool SetMixerSwitch(qint32 index, bool on);
bool GetMixerSwitch(qint32 index);

bool GetMixerControl(MixerHandle mixer, quint32 componentType, quint32 controlType, MixerControl& record);
bool SetControlValue(MixerHandle mixer, const MixerControl& record, qint32 percentage);
qint32 GetControlValue(MixerHandle mixer, const MixerControl& record);

// Runs `changed` on the user-interface thread soon after the sound server tells of a change of
// its volume or mute (this program's own changes too), once when the watch is in place and once
// when the server goes away, until UnwatchMixer(owner): a window follows the mixer without
// asking it over and over. Each owner has one watch; a mixer that is not open tells nothing
// until it opens (a pending OpenMixerOnFirstUse() opens it for the watch).
void WatchMixer(const void* owner, std::function<void()> changed);
void UnwatchMixer(const void* owner);
bool MixerWatched(const void* owner);

// Sends one MCI command string without a reply; true when MCI answered 0.
bool SendMciCommand(const QString& command);

// Starts the volume control program with `arguments`, or says that it is missing.
void OpenVolumeControl(const QStringList& arguments = {});

// Bit value 1: a wave output device exists; bit value 2: a MIDI output device exists.
qint16 GetSoundDevices();
// Whether GetSoundDevices gives anything but 0, without its look for a MIDI synthesizer (which
// reads the plug-in list and the sound-font folders): MIDI plays through the wave outputs.
bool HasSoundDevice();

// The MCI layer installs its command sender at start-up: it takes a command string and
// returns MCI's result code (0 for success). Until then SendMciCommand sends nothing and
// answers false.
using MciCommandSender = std::function<quint32(const QString& command)>;
void SetMciCommandSender(MciCommandSender sender);

// The arithmetic between percentages and a control's raw values, wide enough that no range
// overflows.
qint32 RawFromPercentage(qint32 minimum, qint32 maximum, qint32 percentage);
qint32 PercentageFromRaw(qint32 minimum, qint32 maximum, qint32 raw);

} // namespace MixerModule
