#pragma once

// MIDI files of plain notes for tests: each stretch a note of one key, struck anew every quarter
// of a second (a play sought into a held note stays silent until the next one begins), in the
// flute's sound, the purest of the synthesizer's, so that a listener tells the pitch as it tells
// a sine tone.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <vector>

namespace testsupport {

struct MidiStretch {
    int key; // 69 is A4, 440 Hz
    int seconds;
};

namespace midinotes {

inline QByteArray variableLength(int n)
{
    QByteArray b(1, char(n & 0x7F));
    while (n >>= 7)
        b.prepend(char((n & 0x7F) | 0x80));
    return b;
}

inline QByteArray bigEndian(quint32 n, int bytes)
{
    QByteArray b;
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8)
        b += char((n >> shift) & 0xFF);
    return b;
}

// A file of one track with the given events at `ticksPerBeat` (120 beats a minute).
inline bool writeMidiTrack(const QString& path, int ticksPerBeat, const QByteArray& events)
{
    const QByteArray bytes = "MThd" + bigEndian(6, 4) + bigEndian(0, 2) + bigEndian(1, 2)
        + bigEndian(quint32(ticksPerBeat), 2) + "MTrk" + bigEndian(quint32(events.size()), 4) + events;
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace midinotes

inline bool writeMidiNotes(const QString& path, const std::vector<MidiStretch>& stretches)
{
    using namespace midinotes;
    // 120 beats a minute at 480 ticks a beat: 960 ticks a second.
    constexpr int kTicksPerSecond = 960;
    constexpr int kNoteTicks = kTicksPerSecond / 4;
    QByteArray events = variableLength(0) + QByteArray::fromHex("c049"); // program 74, the flute
    for (const MidiStretch& stretch : stretches) {
        for (int i = 0; i < stretch.seconds * kTicksPerSecond / kNoteTicks; ++i) {
            events += variableLength(0) + char(0x90) + char(stretch.key) + char(100);
            events += variableLength(kNoteTicks) + char(0x80) + char(stretch.key) + char(0);
        }
    }
    events += variableLength(0) + QByteArray::fromHex("ff2f00");
    return writeMidiTrack(path, 480, events);
}

// Eight flute notes of half a second on one key under one running status, which a SysEx (a
// device enquiry) interrupts after the fourth, as some sequencers write it: the notes after it
// rely on the status from before. GStreamer's MIDI parser takes them for a broken SysEx and
// gives up there, in the song's length too (two seconds), unless it is given every event with its
// own status, as the file device gives it.
inline bool writeMidiRunningStatusAcrossSysEx(const QString& path, int key)
{
    using namespace midinotes;
    constexpr int kTicksPerBeat = 96; // a beat is half a second
    QByteArray events = variableLength(0) + QByteArray::fromHex("c049") + variableLength(0) + char(0x90);
    for (int i = 0; i < 8; ++i) {
        if (i == 4)
            events += variableLength(0) + QByteArray::fromHex("f0057e7f0601f7");
        if (i > 0)
            events += variableLength(0);
        events += QByteArray(1, char(key)) + char(100) + variableLength(kTicksPerBeat) + char(key) + char(0);
    }
    events += variableLength(0) + QByteArray::fromHex("ff2f00");
    return writeMidiTrack(path, kTicksPerBeat, events);
}

} // namespace testsupport
