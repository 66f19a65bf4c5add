#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace platform {

// Audio lines and control kinds, numbered as the mixer tables of the player number them.
namespace MixerLineType {
constexpr quint32 Speakers = 4;
constexpr quint32 LineIn = 0x1002;
constexpr quint32 Microphone = 0x1003;
constexpr quint32 Synthesizer = 0x1004;
constexpr quint32 CompactDisc = 0x1005;
constexpr quint32 WaveOut = 0x1008;
constexpr quint32 Auxiliary = 0x1009;
} // namespace MixerLineType

namespace MixerControlType {
constexpr quint32 Volume = 0x50030001;
constexpr quint32 Mute = 0x20010002;
} // namespace MixerControlType

// What a control look-up answers. Volumes run 0..65535 and switches 0..1, as the player's
// percentage arithmetic expects.
struct MixerControlInfo {
    quint32 controlId = 0;
    quint32 controlType = 0;
    quint32 flags = 0;
    quint32 multipleItems = 0;
    QString shortName;
    QString name;
    qint32 minimum = 0;
    qint32 maximum = 0;
};

// The desktop's master volume and mute, over the PulseAudio client library.
//
// There is one mixer device while a sound server answers. Its speaker, CD-audio and
// wave-output lines are all the server's default sink, looked up by name at every call, so a
// change of the default sink is followed without a new look-up. The other lines do not exist.
//
// Every call is bounded in time: a missing server fails at once, a server that does not answer
// fails after a second at most. A lost connection is made again at the next call, so a server
// that stops and starts again is noticed without reopening. Calls come from one thread.
class SoundMixer {
public:
    // `server` names the server as libpulse does ("unix:/path"); empty means libpulse's own
    // choice (PULSE_SERVER, then the user's runtime folder).
    explicit SoundMixer(const QByteArray& server = QByteArray());
    ~SoundMixer();
    SoundMixer(const SoundMixer&) = delete;
    SoundMixer& operator=(const SoundMixer&) = delete;

    // Number of mixer devices: 1 while a server answers, else 0.
    static int deviceCount(const QByteArray& server = QByteArray());
    // Number of sinks on the server; 0 when none answers.
    static int outputCount(const QByteArray& server = QByteArray());

    // Connects to the server. Fails when no server answers in time.
    bool open();
    void close();
    bool isOpen() const;

    // The line of a component type, as an identifier for lineControl(); none for a line the
    // server does not have, or when the mixer is not open.
    std::optional<quint32> lineId(quint32 componentType) const;
    std::optional<MixerControlInfo> lineControl(quint32 lineId, quint32 controlType) const;

    // Raw values of a control found by lineControl(). A volume write sets the sink's loudest
    // channel to the value and scales the others with it, so the balance is kept; a volume
    // read answers the loudest channel, clamped to the control's range (a sink raised above
    // its normal level by another program reads as the maximum).
    bool setControlValue(quint32 controlId, qint32 raw);
    std::optional<qint32> controlValue(quint32 controlId);

    // Runs `changed` on the calling thread, which runs a Qt event loop, soon after the server
    // tells of a change of a volume, a mute or its default output (this program's own changes
    // too), once when the watch is in place and once when the server goes away; changes told
    // together run it once. Nothing runs while nothing changes. Until unwatch() or close(); a
    // new watch replaces the last. Without the media module nothing is ever told.
    void watch(std::function<void()> changed);
    void unwatch();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace platform
