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

// Six seconds of flute notes on one key, a note every quarter of a second, whose tempo changes:
// four seconds at 240 beats a minute, then two at 60, in a tempo map track of its own beside the
// notes' track (format 1, 96 ticks a beat). GStreamer's MIDI parser times the whole song by its
// last tempo and takes it for 18 s.
inline bool writeMidiTempoChanges(const QString& path, int key)
{
    using namespace midinotes;
    constexpr int kTicksPerBeat = 96;
    const auto tempo = [](int delta, quint32 microseconds) {
        return variableLength(delta) + QByteArray::fromHex("ff5103") + bigEndian(microseconds, 3);
    };
    const QByteArray map
        = tempo(0, 250000) + tempo(16 * kTicksPerBeat, 1000000) + variableLength(0) + QByteArray::fromHex("ff2f00");
    QByteArray notes = variableLength(0) + QByteArray::fromHex("c049");
    const auto note = [&](int ticks) {
        notes += variableLength(0) + char(0x90) + char(key) + char(100);
        notes += variableLength(ticks) + char(0x80) + char(key) + char(0);
    };
    for (int i = 0; i < 16; ++i)
        note(kTicksPerBeat); // a beat is a quarter of a second
    for (int i = 0; i < 8; ++i)
        note(kTicksPerBeat / 4); // a beat is a second
    notes += variableLength(0) + QByteArray::fromHex("ff2f00");
    const QByteArray bytes = "MThd" + bigEndian(6, 4) + bigEndian(1, 2) + bigEndian(2, 2) + bigEndian(kTicksPerBeat, 2)
        + "MTrk" + bigEndian(quint32(map.size()), 4) + map + "MTrk" + bigEndian(quint32(notes.size()), 4) + notes;
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A song that holds its first tempo, 16.8 s a beat (the longest a file can give), for one tick
// before it goes on at 120 beats a minute: sixteen flute notes 0.375 s apart by its tempo map,
// `keys` in turn, each held 0.3 s. Timed on its first tempo, its notes came at that tempo's
// ticks instead (at 24 ticks a beat, 0.7 s apart or at once).
inline QByteArray midiOneTickTempoSong(int ticksPerBeat, int firstKey, int secondKey)
{
    using namespace midinotes;
    const auto tempo = [](int delta, quint32 microseconds) {
        return variableLength(delta) + QByteArray::fromHex("ff5103") + bigEndian(microseconds, 3);
    };
    const int apart = ticksPerBeat * 3 / 4;
    const int held = ticksPerBeat * 3 / 5;
    QByteArray events = tempo(0, 0xFFFFFF) + tempo(1, 500000) + variableLength(0) + QByteArray::fromHex("c049");
    for (int i = 0; i < 16; ++i) {
        const char key = char(i % 2 == 0 ? firstKey : secondKey);
        events += variableLength(i == 0 ? 0 : apart - held) + char(0x90) + key + char(100);
        events += variableLength(held) + char(0x80) + key + char(0);
    }
    events += variableLength(0) + QByteArray::fromHex("ff2f00");
    return "MThd" + bigEndian(6, 4) + bigEndian(0, 2) + bigEndian(1, 2) + bigEndian(quint32(ticksPerBeat), 2) + "MTrk"
        + bigEndian(quint32(events.size()), 4) + events;
}

// A song of four seconds of flute notes on `key` (sixteen quarter-second notes) whose file is
// about `bytes` long: between the notes, lyric events of a few letters and sequencer-specific meta
// events, which every reader of the file reads one by one and the synthesizer never gets (SysEx
// messages would reach it, and a reset among the notes silences them).
inline bool writeLargeMidiSong(const QString& path, qsizetype bytes, int key)
{
    using namespace midinotes;
    constexpr int kNotes = 16;
    constexpr int kTicksPerNote = 48; // a quarter of a second at 96 ticks a beat, 120 beats a minute
    const QByteArray filler = variableLength(0) + QByteArray::fromHex("ff05046c612020") + variableLength(0)
        + QByteArray::fromHex("ff7f0300004f");
    const qsizetype fillersPerNote = (bytes - 64) / kNotes / filler.size();
    QByteArray events;
    events.reserve(bytes);
    events += variableLength(0) + QByteArray::fromHex("c049");
    for (int i = 0; i < kNotes; ++i) {
        events += variableLength(0) + char(0x90) + char(key) + char(100);
        for (qsizetype f = 0; f < fillersPerNote; ++f)
            events += filler;
        events += variableLength(kTicksPerNote) + char(0x80) + char(key) + char(0);
    }
    events += variableLength(0) + QByteArray::fromHex("ff2f00");
    return writeMidiTrack(path, 96, events);
}

} // namespace testsupport
