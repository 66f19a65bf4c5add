#include "MixerModule.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include <QTimer>

#include "platform/mixer/MidiSynth.h"
#include "platform/mixer/SoundMixer.h"
#include "platform/process/ProcessStart.h"
#include "uiservices/MsgBoxEnhanced.h"

namespace MixerModule {

namespace {

// The desktop's volume control program, and what the user is told when it is not installed.
const QString kVolumeControlProgram = QStringLiteral("pavucontrol");
const QString kVolumeControlMissing = QStringLiteral("The master sound file 'pavucontrol' is missing.");

// Entries 0 to 6 are the volumes and 7 to 13 the mutes of these lines, in this order.
constexpr quint32 kTableLines[] = {
    platform::MixerLineType::Speakers,
    platform::MixerLineType::LineIn,
    platform::MixerLineType::Microphone,
    platform::MixerLineType::Synthesizer,
    platform::MixerLineType::CompactDisc,
    platform::MixerLineType::WaveOut,
    platform::MixerLineType::Auxiliary,
};
constexpr int kTableLineCount = sizeof(kTableLines) / sizeof(kTableLines[0]);

std::unique_ptr<platform::SoundMixer>& mixerSlot()
{
    static std::unique_ptr<platform::SoundMixer> mixer;
    return mixer;
}

// The device OpenMixerOnFirstUse() was given, opened by the first call that needs it.
std::optional<qint32>& pendingOpen()
{
    static std::optional<qint32> device;
    return device;
}

void openIfPending()
{
    std::optional<qint32>& pending = pendingOpen();
    if (!pending || mixerSlot())
        return;
    const qint32 device = *pending;
    pending.reset();
    OpenMixer(device);
}

// The owners that follow the mixer. The mixer's one watch runs while there is any.
std::map<const void*, std::function<void()>>& watchers()
{
    static std::map<const void*, std::function<void()>> owners;
    return owners;
}

void tellWatchers()
{
    // A watcher may end its own watch or another's while it is told.
    std::vector<const void*> owners;
    for (const auto& entry : watchers())
        owners.push_back(entry.first);
    for (const void* owner : owners) {
        const auto it = watchers().find(owner);
        if (it != watchers().end()) {
            const std::function<void()> changed = it->second;
            changed();
        }
    }
}

MciCommandSender& senderSlot()
{
    static MciCommandSender sender;
    return sender;
}

MixerControl& tableEntry(qint32 index)
{
    if (index < 0 || index >= kMixerTableSize)
        throw std::out_of_range("Subscript out of range");
    return MixerControlTable[static_cast<std::size_t>(index)];
}

qint32 clampToInt32(double value)
{
    constexpr double low = std::numeric_limits<qint32>::min();
    constexpr double high = std::numeric_limits<qint32>::max();
    return static_cast<qint32>(std::clamp(value, low, high));
}

} // namespace

MixerHandle CurrentMixer()
{
    openIfPending();
    return mixerSlot().get();
}

void OpenMixerOnFirstUse(qint32 deviceNumber)
{
    if (mixerSlot())
        return;
    pendingOpen() = deviceNumber;
    // A window that follows the mixer already (one opened before the start-up got here, by a
    // file or drive named on the command line) is its first use: it waits for the change
    // notices, which start with the open, and would otherwise never be told anything.
    if (!watchers().empty())
        openIfPending();
}

qint32 RawFromPercentage(qint32 minimum, qint32 maximum, qint32 percentage)
{
    // A fader's step per per cent drops the remainder, so 100 % of 65535 is 65500.
    qint64 raw = maximum > 100 ? static_cast<qint64>(maximum / 100) * percentage : percentage;
    if (raw > maximum)
        raw = maximum;
    if (raw < minimum)
        raw = minimum;
    return static_cast<qint32>(raw);
}

qint32 PercentageFromRaw(qint32 minimum, qint32 maximum, qint32 raw)
{
    if (maximum <= 100)
        return raw;
    // Halves go to the even neighbour.
    return clampToInt32(std::nearbyint(static_cast<double>(static_cast<qint64>(raw) * 100) / maximum - minimum));
}

bool OpenMixer(qint32 deviceNumber)
{
    // There is one device while a sound server answers, so only device 0 can exist, and opening
    // it is what tells whether it does: one connection to the server, not a count and then another.
    pendingOpen().reset();
    if (deviceNumber != 0)
        return false;
    auto mixer = std::make_unique<platform::SoundMixer>();
    if (!mixer->open())
        return false;
    mixerSlot() = std::move(mixer);
    if (!watchers().empty())
        mixerSlot()->watch(&tellWatchers);
    // A line or control the mixer lacks leaves its entry as it was.
    for (int line = 0; line < kTableLineCount; ++line)
        GetMixerControl(CurrentMixer(), kTableLines[line], platform::MixerControlType::Volume,
            MixerControlTable[static_cast<std::size_t>(line)]);
    for (int line = 0; line < kTableLineCount; ++line)
        GetMixerControl(CurrentMixer(), kTableLines[line], platform::MixerControlType::Mute,
            MixerControlTable[static_cast<std::size_t>(kTableLineCount) + static_cast<std::size_t>(line)]);
    return true;
}

void WatchMixer(const void* owner, std::function<void()> changed)
{
    const bool first = watchers().empty();
    watchers()[owner] = std::move(changed);
    if (!first)
        return;
    if (mixerSlot())
        mixerSlot()->watch(&tellWatchers);
    else
        CurrentMixer(); // an open still pending starts the watch as it opens
}

void UnwatchMixer(const void* owner)
{
    if (watchers().erase(owner) == 0 || !watchers().empty())
        return;
    if (mixerSlot())
        mixerSlot()->unwatch();
}

bool MixerWatched(const void* owner)
{
    return watchers().count(owner) > 0;
}

void FollowMixer(const void* owner, bool on, QTimer* hold, const std::function<void()>& follow)
{
    if (!on) {
        hold->stop();
        UnwatchMixer(owner);
        return;
    }
    if (MixerWatched(owner))
        return;
    follow();
    WatchMixer(owner, [hold, follow] {
        if (!hold->isActive())
            follow();
    });
}

void CloseMixer()
{
    pendingOpen().reset();
    if (mixerSlot())
        mixerSlot()->close();
    mixerSlot().reset();
}

bool GetMixerControl(MixerHandle mixer, quint32 componentType, quint32 controlType, MixerControl& record)
{
    if (!mixer)
        return false;
    const auto line = mixer->lineId(componentType);
    if (!line)
        return false;
    record.Size = kControlRecordSize;
    const auto control = mixer->lineControl(*line, controlType);
    if (!control)
        return false;
    record.ControlID = control->controlId;
    record.ControlType = control->controlType;
    record.Flags = control->flags;
    record.MultipleItems = control->multipleItems;
    record.ShortName = control->shortName;
    record.Name = control->name;
    record.Minimum = control->minimum;
    record.Maximum = control->maximum;
    return true;
}

bool SetControlValue(MixerHandle mixer, const MixerControl& record, qint32 percentage)
{
    const qint32 raw = RawFromPercentage(record.Minimum, record.Maximum, percentage);
    return mixer && mixer->setControlValue(record.ControlID, raw);
}

qint32 GetControlValue(MixerHandle mixer, const MixerControl& record)
{
    // A failed read counts as 0.
    qint32 raw = 0;
    if (mixer) {
        if (const auto value = mixer->controlValue(record.ControlID))
            raw = *value;
    }
    return PercentageFromRaw(record.Minimum, record.Maximum, raw);
}

bool SetMixerValue(qint32 index, qint32 percentage)
{
    const MixerControl& record = tableEntry(index);
    openIfPending(); // fills the record before it is read
    return SetControlValue(CurrentMixer(), record, percentage);
}

qint32 GetMixerValue(qint32 index)
{
    const MixerControl& record = tableEntry(index);
    openIfPending(); // fills the record before it is read
    return GetControlValue(CurrentMixer(), record);
}

bool SetMixerSwitch(qint32 index, bool on)
{
    const MixerControl& record = tableEntry(index);
    openIfPending(); // fills the record before it is read
    return SetControlValue(CurrentMixer(), record, on ? 1 : 0);
}

bool GetMixerSwitch(qint32 index)
{
    const MixerControl& record = tableEntry(index);
    openIfPending(); // fills the record before it is read
    return GetControlValue(CurrentMixer(), record) != 0;
}

void SetMciCommandSender(MciCommandSender sender)
{
    senderSlot() = std::move(sender);
}

bool SendMciCommand(const QString& command)
{
    return senderSlot() && senderSlot()(command) == 0;
}

void OpenVolumeControl(const QStringList& arguments)
{
    if (!platform::process::startDetached(kVolumeControlProgram, arguments))
        MsgDefs::AppMessageBox().MsgBox(kVolumeControlMissing);
}

bool HasSoundDevice()
{
    return platform::SoundMixer::outputCount() >= 1;
}

qint16 GetSoundDevices()
{
    // MIDI is synthesized and played through the same sinks, so without a sink there is no
    // MIDI output either.
    if (!HasSoundDevice())
        return 0;
    qint16 devices = 1;
    if (platform::midiSynthesizerAvailable())
        devices |= 2;
    return devices;
}

} // namespace MixerModule
