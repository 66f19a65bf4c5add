// The MIDI event check: what the file device hands GStreamer's MIDI parser in place of a file.
// The parser loops for good on a status no file may hold, on data bytes with no status and on
// an event that runs past its track; the copy must hold none of them, keep every other event and
// its time, and spell every event with its own status.

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "MidiNotes.h"
#include "platform/mci/MidiEvents.h"

using platform::mci::checkMidiFile;
using platform::mci::MidiCheck;

namespace {

QByteArray bigEndian(quint32 n, int bytes)
{
    QByteArray b;
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8)
        b += char((n >> shift) & 0xFF);
    return b;
}

QByteArray header(int format, int tracks, int division = 96)
{
    return "MThd" + bigEndian(6, 4) + bigEndian(quint32(format), 2) + bigEndian(quint32(tracks), 2)
        + bigEndian(quint32(division), 2);
}

QByteArray track(const QByteArray& events)
{
    return "MTrk" + bigEndian(quint32(events.size()), 4) + events;
}

QByteArray song(const QByteArray& events, int division = 96)
{
    return header(0, 1, division) + track(events);
}

QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// The copy as the parser must find it: every event whole and with its own status, none that no
// file may hold, lengths inside the track, and the track ending exactly with its end event.
// Empty when it is so; else what is wrong.
std::string malformed(const QByteArray& file)
{
    if (file.size() < 14 || !file.startsWith("MThd") || bigEndian(6, 4) != file.mid(4, 4))
        return "header";
    const auto byte = [&](qsizetype i) { return quint8(file.at(i)); };
    qsizetype at = 14;
    while (at < file.size()) {
        if (file.mid(at, 4) != "MTrk" || at + 8 > file.size())
            return "chunk at " + std::to_string(at);
        const quint32 size
            = quint32(byte(at + 4)) << 24 | quint32(byte(at + 5)) << 16 | quint32(byte(at + 6)) << 8 | byte(at + 7);
        const qsizetype end = at + 8 + qsizetype(size);
        if (end > file.size())
            return "track past the file";
        qsizetype p = at + 8;
        const auto varLen = [&](quint32& value) {
            value = 0;
            for (int i = 0; i < 4 && p < end; ++i) {
                const quint8 b = byte(p++);
                value = (value << 7) | (b & 0x7F);
                if (!(b & 0x80))
                    return true;
            }
            return false;
        };
        bool ended = false;
        while (p < end) {
            if (ended)
                return "an event after the end event";
            quint32 delta = 0;
            if (!varLen(delta) || p >= end)
                return "delta";
            const quint8 status = byte(p++);
            if (status < 0x80)
                return "running status";
            if (status < 0xF0) {
                const int dataBytes = (status & 0xE0) == 0xC0 ? 1 : 2;
                if (p + dataBytes > end)
                    return "channel event past the track";
                for (int i = 0; i < dataBytes; ++i)
                    if (byte(p + i) >= 0x80)
                        return "status among data";
                p += dataBytes;
            } else if (status == 0xF0 || status == 0xF7 || status == 0xFF) {
                quint8 type = 0;
                if (status == 0xFF) {
                    if (p >= end)
                        return "meta type";
                    type = byte(p++);
                }
                quint32 length = 0;
                if (!varLen(length) || p + qsizetype(length) > end)
                    return "length past the track";
                if (type == 0x51 && length != 3)
                    return "tempo length";
                p += length;
                ended = status == 0xFF && type == 0x2F;
            } else {
                return "a status no file may hold";
            }
        }
        if (!ended)
            return "no end event";
        at = end;
    }
    return {};
}

// The times of a copy's notes as the parser times them: every tick at the one tempo it read last
// (the copy must hold one tempo only), by the header's ticks per beat; in milliseconds, the
// tracks one after another. `tempos` gets the tempos the copy holds.
std::vector<double> parserNoteTimes(const QByteArray& file, std::vector<quint32>& tempos)
{
    const auto byte = [&](qsizetype i) { return quint8(file.at(i)); };
    const int division = byte(12) << 8 | byte(13);
    std::vector<std::uint64_t> noteTicks;
    qsizetype at = 14;
    while (at + 8 <= file.size()) {
        const qsizetype end = at + 8
            + qsizetype(
                quint32(byte(at + 4)) << 24 | quint32(byte(at + 5)) << 16 | quint32(byte(at + 6)) << 8 | byte(at + 7));
        qsizetype p = at + 8;
        std::uint64_t tick = 0;
        while (p < end) {
            quint32 delta = 0;
            quint8 b = 0;
            do {
                b = byte(p++);
                delta = (delta << 7) | (b & 0x7F);
            } while (b & 0x80);
            tick += delta;
            const quint8 status = byte(p++);
            if (status == 0xFF || status == 0xF0 || status == 0xF7) {
                const quint8 type = status == 0xFF ? byte(p++) : 0;
                const int length = byte(p++); // the tests' events are short
                if (type == 0x51)
                    tempos.push_back(quint32(byte(p)) << 16 | quint32(byte(p + 1)) << 8 | byte(p + 2));
                p += length;
            } else {
                if ((status & 0xF0) == 0x90 && byte(p + 1) > 0)
                    noteTicks.push_back(tick);
                p += (status & 0xE0) == 0xC0 ? 1 : 2;
            }
        }
        at = end;
    }
    const quint32 tempo = tempos.empty() ? 500000 : tempos.back();
    std::vector<double> times;
    times.reserve(noteTicks.size());
    for (const std::uint64_t tick : noteTicks)
        times.push_back(double(tick) * tempo / division / 1000.0);
    return times;
}

QByteArray tempoEvent(int delta, quint32 microsecondsABeat)
{
    return testsupport::midinotes::variableLength(delta) + hex("FF 51 03") + bigEndian(microsecondsABeat, 3);
}

QByteArray noteAfter(int delta, int key = 0x3C)
{
    return testsupport::midinotes::variableLength(delta) + char(0x90) + char(key) + char(0x64);
}

QByteArray noteOffAfter(int delta, int key = 0x3C)
{
    return testsupport::midinotes::variableLength(delta) + char(0x80) + char(key) + char(0x40);
}

QByteArray endAfter(int delta)
{
    return testsupport::midinotes::variableLength(delta) + hex("FF 2F 00");
}

// A track with one event kind in the middle of a note: what is left out takes its time along.
const QByteArray kNoteOn = hex("00 90 3C 64");
const QByteArray kNoteOff = hex("80 3C 40");
const QByteArray kEnd = hex("00 FF 2F 00");

// The copy's own time base: 1000 ticks a beat at 120 beats a minute, set by one tempo event at the
// start of its first track. A song of that division and no tempo keeps its ticks in the copy.
constexpr int kCopyDivision = 1000;
const QByteArray kCopyTempo = hex("00 FF 51 03 07 A1 20");

// The copy of a song whose tracks hold `trackEvents` on the copy's time base.
QByteArray copyOf(int format, const std::vector<QByteArray>& trackEvents)
{
    QByteArray copy = header(format, int(trackEvents.size()), kCopyDivision);
    for (size_t i = 0; i < trackEvents.size(); ++i)
        copy += track((i == 0 ? kCopyTempo : QByteArray()) + trackEvents[i]);
    return copy;
}

} // namespace

TEST(MidiEvents, WhatNoFileMayHoldIsLeftOutWithItsDataAndItsTimeGoesToTheNextEvent)
{
    const struct {
        const char* what;
        QByteArray events;
        QByteArray expected; // the copy's one track
        int dropped;
    } cases[] = {
        {"a valid track", kNoteOn + hex("60") + kNoteOff + kEnd, kNoteOn + hex("60") + kNoteOff + kEnd, 0},
        {"running status", kNoteOn + hex("60 3C 00") + kEnd, kNoteOn + hex("60 90 3C 00") + kEnd, 0},
        {"0xF1 and its byte", kNoteOn + hex("10 F1 7F 20") + kNoteOff + kEnd, kNoteOn + hex("30") + kNoteOff + kEnd, 1},
        {"0xF2 and its two bytes", kNoteOn + hex("10 F2 7F 7F 20") + kNoteOff + kEnd,
            kNoteOn + hex("30") + kNoteOff + kEnd, 1},
        {"0xF3 and its byte", kNoteOn + hex("10 F3 7F 20") + kNoteOff + kEnd, kNoteOn + hex("30") + kNoteOff + kEnd, 1},
        {"0xF4", kNoteOn + hex("10 F4 20") + kNoteOff + kEnd, kNoteOn + hex("30") + kNoteOff + kEnd, 1},
        {"0xF5", kNoteOn + hex("10 F5 20") + kNoteOff + kEnd, kNoteOn + hex("30") + kNoteOff + kEnd, 1},
        {"0xF6", kNoteOn + hex("10 F6 20") + kNoteOff + kEnd, kNoteOn + hex("30") + kNoteOff + kEnd, 1},
        {"0xF8", kNoteOn + hex("10 F8 20") + kNoteOff + kEnd, kNoteOn + hex("30") + kNoteOff + kEnd, 1},
        {"0xF9", kNoteOn + hex("10 F9 20") + kNoteOff + kEnd, kNoteOn + hex("30") + kNoteOff + kEnd, 1},
        {"0xFA", kNoteOn + hex("10 FA 20") + kNoteOff + kEnd, kNoteOn + hex("30") + kNoteOff + kEnd, 1},
        {"0xFB", kNoteOn + hex("10 FB 20") + kNoteOff + kEnd, kNoteOn + hex("30") + kNoteOff + kEnd, 1},
        {"0xFC", kNoteOn + hex("10 FC 20") + kNoteOff + kEnd, kNoteOn + hex("30") + kNoteOff + kEnd, 1},
        {"0xFD", kNoteOn + hex("10 FD 20") + kNoteOff + kEnd, kNoteOn + hex("30") + kNoteOff + kEnd, 1},
        {"0xFE", kNoteOn + hex("10 FE 20") + kNoteOff + kEnd, kNoteOn + hex("30") + kNoteOff + kEnd, 1},
        {"every one of them in a row, as a test file holds them",
            kNoteOn
                + hex("00 F1 7F 00 F2 7F 7F 00 F3 7F 00 F4 00 F5 00 F6 00 F8 00 F9 00 FA 00 FB 00 FC 00 FD 00 FE 60")
                + kNoteOff + kEnd,
            kNoteOn + hex("60") + kNoteOff + kEnd, 13},
        {"data bytes with no status to run on", hex("00 3C 40 00 90 3C 64 60") + kNoteOff + kEnd,
            kNoteOn + hex("60") + kNoteOff + kEnd, 1},
        {"a status where a note's data was due", hex("00 90 3C 90 3E 64 60 80 3E 40") + kEnd,
            hex("00 90 3E 64 60 80 3E 40") + kEnd, 1},
        {"a note running past its track", kNoteOn + hex("60 80 3C"), kNoteOn + hex("60 FF 2F 00"), 1},
        {"a SysEx running past its track", kNoteOn + hex("60 F0 7F 01 02"), kNoteOn + hex("60 FF 2F 00"), 1},
        {"a meta event running past its track", kNoteOn + hex("60 FF 01 20 41 42"), kNoteOn + hex("60 FF 2F 00"), 1},
        {"a delta of five bytes", kNoteOn + hex("81 81 81 81 01 80 3C 40"), kNoteOn + hex("00 FF 2F 00"), 1},
        {"a track without its end event", kNoteOn + hex("60") + kNoteOff, kNoteOn + hex("60") + kNoteOff + kEnd, 0},
        {"events after the end event", kNoteOn + hex("60 FF 2F 00") + kNoteOn, kNoteOn + hex("60 FF 2F 00"), 0},
        {"a note on the status from before a SysEx", kNoteOn + hex("10 F0 03 7E 7F F7 10 3C 00") + kEnd,
            kNoteOn + hex("10 F0 03 7E 7F F7 10 90 3C 00") + kEnd, 0},
        {"a note on the status from before a meta event", kNoteOn + hex("10 FF 01 01 41 10 3C 00") + kEnd,
            kNoteOn + hex("10 FF 01 01 41 10 90 3C 00") + kEnd, 0},
        {"a tempo of two bytes", hex("00 FF 51 02 07 A1 00") + kNoteOn.mid(1) + kEnd, kNoteOn + kEnd, 1},
        {"a time longer than any of theirs, gathered from events left out",
            kNoteOn + hex("FF FF 7F F4 FF FF 7F F4 02") + kNoteOff + kEnd,
            kNoteOn + hex("82 80 80 00") + kNoteOff + kEnd, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const MidiCheck check = checkMidiFile(song(c.events, kCopyDivision));
        ASSERT_EQ(check.kind, MidiCheck::Kind::Playable);
        EXPECT_EQ(check.playable.toHex(' '), copyOf(0, {c.expected}).toHex(' '));
        EXPECT_EQ(check.dropped, c.dropped);
        EXPECT_EQ(malformed(check.playable), "");
    }
}

TEST(MidiEvents, TheHeaderDecidesWhetherTheFileIsMidiAndWhetherItCanBePlayed)
{
    const QByteArray events = kNoteOn + hex("60") + kNoteOff + kEnd;
    const QByteArray one = track(events);
    const QByteArray data = header(0, 1, kCopyDivision) + one;
    QByteArray dataSize;
    for (int i = 0; i < 4; ++i)
        dataSize += char((data.size() >> (8 * i)) & 0xFF);
    const QByteArray riff = "RIFF" + QByteArray(4, '\0') + "RMID" + "data" + dataSize + data + "tail";
    const struct {
        const char* what;
        QByteArray file;
        MidiCheck::Kind kind;
        QByteArray expected;
    } cases[] = {
        {"a wave file", QByteArray("RIFF\x24\0\0\0WAVEfmt ", 16) + QByteArray(16, '\0'), MidiCheck::Kind::NotMidi, {}},
        {"text", "just some words of a text file", MidiCheck::Kind::NotMidi, {}},
        {"a RIFF MIDI file", riff, MidiCheck::Kind::Playable, copyOf(0, {events})},
        {"a RIFF MIDI file without data", "RIFF" + QByteArray(4, '\0') + "RMID", MidiCheck::Kind::Invalid, {}},
        {"two tracks", header(1, 2, kCopyDivision) + one + one, MidiCheck::Kind::Playable, copyOf(1, {events, events})},
        {"two tracks marked as one song of format 0", header(0, 2, kCopyDivision) + one + one,
            MidiCheck::Kind::Playable, copyOf(1, {events, events})},
        {"more tracks than the header says", header(1, 1, kCopyDivision) + one + one, MidiCheck::Kind::Playable,
            copyOf(1, {events})},
        {"a chunk of another kind between", header(1, 2, kCopyDivision) + "XFIH" + bigEndian(3, 4) + "abc" + one + one,
            MidiCheck::Kind::Playable, copyOf(1, {events, events})},
        {"a longer header", "MThd" + bigEndian(8, 4) + hex("0000 0001 03E8 0000") + one, MidiCheck::Kind::Playable,
            copyOf(0, {events})},
        {"a track cut by the file's end",
            header(0, 1, kCopyDivision) + "MTrk" + bigEndian(400, 4) + kNoteOn + hex("60 80"),
            MidiCheck::Kind::Playable, copyOf(0, {kNoteOn + hex("60 FF 2F 00")})},
        {"sequential patterns (format 2)", header(2, 1) + one, MidiCheck::Kind::Invalid, {}},
        {"no ticks per beat", header(0, 1, 0) + one, MidiCheck::Kind::Invalid, {}},
        {"frames per second", header(0, 1, 0xE728) + one, MidiCheck::Kind::Invalid, {}},
        {"no track", header(0, 1), MidiCheck::Kind::Invalid, {}},
        {"no tracks declared", header(0, 0) + one, MidiCheck::Kind::Invalid, {}},
        {"a header cut short", QByteArray("MThd") + bigEndian(6, 4) + hex("0000"), MidiCheck::Kind::Invalid, {}},
        {"a header longer than the file", "MThd" + bigEndian(0xFFFFFFF0, 4) + hex("0000 0001 0060") + one,
            MidiCheck::Kind::Invalid, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const MidiCheck check = checkMidiFile(c.file);
        EXPECT_EQ(check.kind, c.kind);
        EXPECT_EQ(check.playable.toHex(' '), c.expected.toHex(' '));
    }
}

// Any bytes at all in a song's tracks (a file damaged anywhere, each byte changed by chance) give a
// copy the parser reads to its end, or a refusal.
TEST(MidiEvents, EveryDamagedSongGivesACopyThatTheParserReadsToItsEnd)
{
    QByteArray events = hex("00 FF 03 05 54 69 74 6C 65 00 C0 49 00 B0 07 64 00 F0 05 7E 7F 06 01 F7");
    for (int i = 0; i < 16; ++i)
        events += hex("00 90") + char(60 + i) + hex("64 30") + char(60 + i) + hex("00");
    events += hex("00 FF 51 03 07 A1 20") + kEnd;
    const QByteArray original = header(1, 2) + track(events) + track(events);
    QRandomGenerator random(20261217);
    for (int round = 0; round < 3000; ++round) {
        QByteArray damaged = original;
        const int changes = 1 + int(random.bounded(8));
        for (int i = 0; i < changes; ++i) {
            // The header stays, so that the tracks are what is tried.
            const int at = 14 + int(random.bounded(damaged.size() - 14));
            damaged[at] = char(random.bounded(256));
        }
        if (random.bounded(4) == 0)
            damaged.truncate(14 + int(random.bounded(damaged.size() - 14)));
        const MidiCheck check = checkMidiFile(damaged);
        SCOPED_TRACE(damaged.toHex(' ').toStdString());
        if (check.kind == MidiCheck::Kind::Playable)
            ASSERT_EQ(malformed(check.playable), "");
        else
            ASSERT_EQ(check.kind, MidiCheck::Kind::Invalid);
    }
}

// The test files of a MIDI collection that hold every status no file may hold (present where the
// shared corpus is): each is played without them, its scale kept whole.
TEST(MidiEvents, TheCollectionsFilesOfIllegalStatusesKeepTheirScale)
{
    const QDir folder(QStringLiteral("/work/shared/corpus/jazz-soft-midi"));
    const QStringList names = folder.entryList({QStringLiteral("test-illegal-message-*.mid")}, QDir::Files);
    if (names.isEmpty())
        GTEST_SKIP() << "the shared corpus is not here";
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const MidiCheck check = checkMidiFile(file.readAll());
        ASSERT_EQ(check.kind, MidiCheck::Kind::Playable);
        EXPECT_GE(check.dropped, 1);
        EXPECT_EQ(malformed(check.playable), "");
        // The C major scale, each note struck and released.
        for (const char key : {0x3C, 0x3E, 0x40, 0x41, 0x43, 0x45, 0x47, 0x48}) {
            EXPECT_TRUE(check.playable.contains(QByteArray("\x90") + key + char(0x7F))) << int(key);
            EXPECT_TRUE(check.playable.contains(QByteArray("\x80") + key + char(0x40))) << int(key);
        }
    }
}

// A song is as long as its tempo map says, to the end of its last track (its end event's own time
// counted), and the copy places every note where the map puts it: the parser times all of a song
// by the last tempo it read, so the copy holds one tempo only, its own. At 96 ticks a beat; times
// in milliseconds, to within half a tick of the copy.
TEST(MidiEvents, TheCopyKeepsTheSongsTimesByItsTempoMapAndTellsItsLength)
{
    const struct {
        const char* what;
        QByteArray file;
        std::vector<double> notes; // the notes' times by the tempo map
        double length;
    } cases[] = {
        {"no tempo: 120 beats a minute", song(noteAfter(0) + noteOffAfter(96) + noteAfter(96) + endAfter(96)),
            {0, 1000}, 1500},
        {"one tempo, set at the start", song(tempoEvent(0, 250000) + noteAfter(0) + noteOffAfter(96) + endAfter(0)),
            {0}, 250},
        {"a tempo of 0, read as 120 beats a minute",
            song(tempoEvent(0, 0) + noteAfter(0) + noteOffAfter(192) + endAfter(0)), {0}, 1000},
        {"the end event's own time counts", song(noteAfter(0) + noteOffAfter(96) + endAfter(96)), {0}, 1000},
        {"slower in the middle of the track",
            song(tempoEvent(0, 500000) + noteAfter(0) + noteOffAfter(192) + tempoEvent(0, 1000000) + noteAfter(0, 0x3E)
                + noteOffAfter(192, 0x3E) + endAfter(0)),
            {0, 1000}, 3000},
        {"a first tempo after the start: 120 beats a minute before it",
            song(noteAfter(0) + tempoEvent(96, 1000000) + noteOffAfter(96) + noteAfter(0) + endAfter(96)), {0, 1500},
            2500},
        {"the map in a track of its own (format 1)",
            header(1, 2)
                + track(tempoEvent(0, 500000) + tempoEvent(192, 250000) + tempoEvent(192, 1000000) + endAfter(0))
                + track(
                    noteAfter(0) + noteAfter(192, 0x3E) + noteAfter(192, 0x40) + noteAfter(96, 0x41) + endAfter(96)),
            {0, 1000, 1500, 2500}, 3500},
        {"a tempo in the last track, at a time the tracks before it passed",
            header(1, 3) + track(noteAfter(0) + noteAfter(192, 0x3E) + endAfter(192))
                + track(noteAfter(96, 0x40) + endAfter(0)) + track(tempoEvent(96, 250000) + endAfter(0)),
            {0, 750, 500}, 1250},
        {"tempos in two tracks after one that asks for the whole map",
            header(1, 4) + track(noteAfter(0) + noteAfter(192, 0x3E) + endAfter(192))
                + track(noteAfter(96, 0x40) + endAfter(0)) + track(tempoEvent(96, 250000) + endAfter(0))
                + track(tempoEvent(288, 1000000) + endAfter(0)),
            {0, 750, 500}, 2000},
        {"the longest track decides",
            header(1, 2) + track(tempoEvent(0, 1000000) + noteAfter(0) + endAfter(96))
                + track(noteAfter(0, 0x3E) + endAfter(480)),
            {0, 0}, 5000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const MidiCheck check = checkMidiFile(c.file);
        ASSERT_EQ(check.kind, MidiCheck::Kind::Playable);
        EXPECT_EQ(malformed(check.playable), "");
        EXPECT_NEAR(double(check.lengthNs) / 1e6, c.length, 0.25);
        std::vector<quint32> tempos;
        const std::vector<double> times = parserNoteTimes(check.playable, tempos);
        EXPECT_EQ(tempos, std::vector<quint32> {500000});
        ASSERT_EQ(times.size(), c.notes.size());
        for (size_t i = 0; i < times.size(); ++i)
            EXPECT_NEAR(times[i], c.notes[i], 0.25) << "note " << i;
    }
}

// Songs of the shared corpus whose tempo changes (present where the corpus is): the length of
// each is its tracks' end by its tempo map, which GStreamer's parser read as 11:54 and 5:47.
TEST(MidiEvents, TheCorpusSongsOfChangingTempoHaveTheirMapsLengths)
{
    const QDir folder(QStringLiteral("/work/shared/corpus/atldotnet"));
    const struct {
        const char* name;
        double seconds;
    } songs[] = {{"ROQ.MID", 502.6}, {"chron.mid", 322.95}};
    for (const auto& s : songs) {
        SCOPED_TRACE(s.name);
        QFile file(folder.filePath(QLatin1String(s.name)));
        if (!file.open(QIODevice::ReadOnly))
            GTEST_SKIP() << "the shared corpus is not here";
        const MidiCheck check = checkMidiFile(file.readAll());
        ASSERT_EQ(check.kind, MidiCheck::Kind::Playable);
        EXPECT_EQ(malformed(check.playable), "");
        EXPECT_NEAR(double(check.lengthNs) / 1e9, s.seconds, 0.05);
    }
}

namespace {

// A song's note-on times by its own tempo map (every tempo of every track, read as any player
// reads a standard MIDI file), in milliseconds, track by track; walked here apart from the check,
// so that the copy is held against the file and not against itself. Empty when the walk meets
// what a file may not hold. `tempoCount` gets the number of tempo events met.
std::vector<std::vector<double>> mapNoteTimes(const QByteArray& file, int* tempoCount = nullptr)
{
    const auto byte = [&](qsizetype i) { return quint8(file.at(i)); };
    if (file.size() < 14 || !file.startsWith("MThd"))
        return {};
    const std::uint64_t division = std::uint64_t(byte(12)) << 8 | byte(13);
    struct Tempo {
        std::uint64_t tick;
        std::uint64_t microseconds;
    };
    std::vector<Tempo> tempos;
    std::vector<std::vector<std::uint64_t>> noteTicks;
    qsizetype at = 8 + qsizetype(quint32(byte(4)) << 24 | quint32(byte(5)) << 16 | quint32(byte(6)) << 8 | byte(7));
    while (at + 8 <= file.size()) {
        const qsizetype end = std::min<qsizetype>(file.size(),
            at + 8
                + qsizetype(quint32(byte(at + 4)) << 24 | quint32(byte(at + 5)) << 16 | quint32(byte(at + 6)) << 8
                    | byte(at + 7)));
        const bool isTrack = file.mid(at, 4) == "MTrk";
        qsizetype p = at + 8;
        at = end;
        if (!isTrack)
            continue;
        noteTicks.emplace_back();
        std::uint64_t tick = 0;
        quint8 running = 0;
        const auto varLen = [&]() {
            std::uint64_t value = 0;
            quint8 b = 0;
            do {
                b = byte(p++);
                value = (value << 7) | (b & 0x7F);
            } while ((b & 0x80) != 0 && p < end);
            return value;
        };
        while (p < end) {
            tick += varLen();
            quint8 status = byte(p);
            if (status < 0x80)
                status = running;
            else
                ++p;
            if (status < 0x80)
                return {};
            if (status < 0xF0) {
                running = status;
                if ((status & 0xF0) == 0x90 && byte(p + 1) > 0)
                    noteTicks.back().push_back(tick);
                p += (status & 0xE0) == 0xC0 ? 1 : 2;
            } else if (status == 0xF0 || status == 0xF7) {
                p += qsizetype(varLen());
            } else if (status == 0xFF) {
                const quint8 type = byte(p++);
                const qsizetype length = qsizetype(varLen());
                if (type == 0x2F)
                    break;
                if (type == 0x51 && length == 3) {
                    const std::uint64_t t
                        = std::uint64_t(byte(p)) << 16 | std::uint64_t(byte(p + 1)) << 8 | byte(p + 2);
                    tempos.push_back({tick, t == 0 ? 500000 : t});
                }
                p += length;
            } else {
                return {};
            }
        }
    }
    if (tempoCount)
        *tempoCount = int(tempos.size());
    std::stable_sort(tempos.begin(), tempos.end(), [](const Tempo& a, const Tempo& b) { return a.tick < b.tick; });
    const auto milliseconds = [&](std::uint64_t tick) {
        long double us = 0;
        std::uint64_t from = 0;
        std::uint64_t tempo = 500000;
        for (const Tempo& t : tempos) {
            if (t.tick > tick)
                break;
            us += static_cast<long double>(t.tick - from) * tempo / division;
            from = t.tick;
            tempo = t.microseconds;
        }
        us += static_cast<long double>(tick - from) * tempo / division;
        return double(us / 1000);
    };
    std::vector<std::vector<double>> times;
    for (const auto& ticks : noteTicks) {
        times.emplace_back();
        for (const std::uint64_t tick : ticks)
            times.back().push_back(milliseconds(tick));
    }
    return times;
}

// The one-tick-tempo song (MidiNotes.h), A5 and E6 in turn.
QByteArray oneTickTempoSong(int ticksPerBeat = 96)
{
    return testsupport::midiOneTickTempoSong(ticksPerBeat, 81, 88);
}

void expectNotesWhereTheMapPutsThem(const QByteArray& file)
{
    const MidiCheck check = checkMidiFile(file);
    ASSERT_EQ(check.kind, MidiCheck::Kind::Playable);
    const std::vector<std::vector<double>> expected = mapNoteTimes(file);
    ASSERT_FALSE(expected.empty());
    // The parser times the whole copy by its one tempo: the map's walk over it is the parser's.
    int copyTempos = 0;
    const std::vector<std::vector<double>> heard = mapNoteTimes(check.playable, &copyTempos);
    EXPECT_EQ(copyTempos, 1);
    ASSERT_EQ(heard.size(), expected.size());
    double worst = 0;
    for (size_t t = 0; t < heard.size(); ++t) {
        ASSERT_EQ(heard[t].size(), expected[t].size()) << "track " << t;
        for (size_t i = 0; i < heard[t].size(); ++i) {
            worst = std::max(worst, std::abs(heard[t][i] - expected[t][i]));
            ASSERT_NEAR(heard[t][i], expected[t][i], 1.0) << "track " << t << ", note " << i;
        }
    }
    std::printf("[ notes ] %zu tracks, the farthest note %.3f ms from its time\n", heard.size(), worst);
}

} // namespace

// Every note of the copy lies within a millisecond of its time by the song's tempo map: the
// one-tick-tempo song at 24, 96 and 480 ticks a beat, a song at 20 beats a minute (the first tempo's
// tick of 31 ms once moved its notes by up to 15.6 ms), and every song of the shared corpus whose
// tempo changes.
TEST(MidiEvents, EveryNoteOfTheCopyIsWithinAMillisecondOfItsTempoMap)
{
    {
        SCOPED_TRACE("the one-tick-tempo song");
        for (const int ticksPerBeat : {24, 96, 480})
            expectNotesWhereTheMapPutsThem(oneTickTempoSong(ticksPerBeat));
        const std::vector<std::vector<double>> map = mapNoteTimes(oneTickTempoSong());
        ASSERT_EQ(map.size(), 1U);
        ASSERT_EQ(map[0].size(), 16U);
        for (size_t i = 1; i < map[0].size(); ++i)
            EXPECT_NEAR(map[0][i] - map[0][i - 1], 375.0, 0.001);
    }
    {
        SCOPED_TRACE("20 beats a minute, then faster and slower, notes on every odd tick");
        QByteArray events = tempoEvent(0, 3000000);
        for (int i = 0; i < 200; ++i) {
            if (i == 100)
                events += tempoEvent(0, 437500);
            if (i == 150)
                events += tempoEvent(0, 2999999);
            events += noteAfter(1 + (i * 37) % 61, 60 + i % 12) + noteOffAfter(0, 60 + i % 12);
        }
        expectNotesWhereTheMapPutsThem(song(events + endAfter(0)));
    }
    QStringList corpusSongs;
    QDirIterator it(QStringLiteral("/work/shared/corpus"), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.endsWith(QLatin1String(".mid"), Qt::CaseInsensitive)
            || path.endsWith(QLatin1String(".kar"), Qt::CaseInsensitive))
            corpusSongs << path;
    }
    int changing = 0;
    for (const QString& path : corpusSongs) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = file.readAll();
        const MidiCheck check = checkMidiFile(bytes);
        int tempoCount = 0;
        // Songs the check had to mend are timed by what it left out; the songs here are whole.
        if (check.kind != MidiCheck::Kind::Playable || check.dropped != 0 || mapNoteTimes(bytes, &tempoCount).empty()
            || tempoCount < 2)
            continue;
        SCOPED_TRACE(path.toStdString());
        ++changing;
        expectNotesWhereTheMapPutsThem(bytes);
    }
    std::printf("[ corpus ] %d songs whose tempo changes, of %lld MIDI files\n", changing,
        static_cast<long long>(corpusSongs.size()));
}

namespace {

// How a check ran in a child process of its own, under a limit of 200 MB of address space more
// than the test's and of 5 s of processor time: a check that asks for gigabytes, or runs on,
// fails there, and the test goes on.
struct ChildRun {
    enum Outcome { Playable = 0, Invalid = 1, NotMidi = 2, PastItsBound = 3, Malformed = 4, Threw = 5 };
    int outcome = -1; // else the signal that ended it, negated
    double cpuSeconds = 0;
    long grownKb = -1; // the growth of its peak of resident memory
};

constexpr rlim_t kMemoryLimit = 200 * 1024 * 1024;
constexpr rlim_t kSecondsLimit = 5;

long statusKb(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qsizetype(std::strlen(field))).trimmed().split(' ').front().toLong();
    return 0;
}

// The child's peak of resident memory is set back to what it holds as it begins (a write of 5 to
// its clear_refs), and the growth from there comes back through a pipe.
ChildRun checkInAChild(const QByteArray& file)
{
    int pipeEnds[2] = {-1, -1};
    if (::pipe(pipeEnds) != 0)
        return {};
    std::fflush(stdout);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeEnds[0]);
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        if (clear.open(QIODevice::WriteOnly))
            clear.write("5");
        clear.close();
        const long startKb = statusKb("VmRSS:");
        const rlimit memory {rlim_t(statusKb("VmSize:")) * 1024 + kMemoryLimit, RLIM_INFINITY};
        const rlimit cpu {kSecondsLimit, kSecondsLimit + 1};
        ::setrlimit(RLIMIT_AS, &memory);
        ::setrlimit(RLIMIT_CPU, &cpu);
        int outcome = ChildRun::Invalid;
        try {
            const MidiCheck check = checkMidiFile(file);
            if (check.kind == MidiCheck::Kind::NotMidi)
                outcome = ChildRun::NotMidi;
            else if (check.kind == MidiCheck::Kind::Playable && malformed(check.playable).empty())
                outcome = check.playable.size() > platform::mci::midiCopyBound(file.size()) ? ChildRun::PastItsBound
                                                                                            : ChildRun::Playable;
            else if (check.kind == MidiCheck::Kind::Playable)
                outcome = ChildRun::Malformed;
        } catch (...) {
            ::_exit(ChildRun::Threw); // never back into the test run
        }
        const long grownKb = statusKb("VmHWM:") - startKb;
        (void)!::write(pipeEnds[1], &grownKb, sizeof grownKb);
        ::_exit(outcome);
    }
    ::close(pipeEnds[1]);
    ChildRun run;
    int status = 0;
    rusage usage {};
    if (child > 0 && ::read(pipeEnds[0], &run.grownKb, sizeof run.grownKb) != sizeof run.grownKb)
        run.grownKb = -1;
    ::close(pipeEnds[0]);
    if (child < 0 || ::wait4(child, &status, 0, &usage) != child)
        return run;
    run.outcome = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    run.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return run;
}

QByteArray notesApart(int count, int delta)
{
    QByteArray notes;
    for (int i = 0; i < count; ++i)
        notes += noteAfter(delta);
    return notes;
}

// Tempo changes in a track of their own, each held one tick, between two tempos in turn; and a
// track of notes over them.
QByteArray manyTempos(int changes, quint32 one, quint32 other, int division)
{
    QByteArray map;
    for (int i = 0; i < changes; ++i)
        map += tempoEvent(i == 0 ? 0 : 1, i % 2 == 0 ? one : other);
    return header(1, 2, division) + track(map + endAfter(0)) + track(notesApart(16, changes / 16) + endAfter(0));
}

} // namespace

// Tempo maps no song needs, some from files of a few dozen bytes that once made copies of
// gigabytes or ended the program: each is cleaned or refused within 5 s of processor time and
// 200 MB of memory, its copy within its bound. A song longer than a day is refused.
TEST(MidiEvents, HostileTempoMapsAreCleanedOrRefusedWithinBounds)
{
    constexpr int kLongest = 0x0FFFFFFF; // the longest delta a file can give
    const QByteArray fromOneToSlowest = tempoEvent(0, 1) + tempoEvent(0, 0xFFFFFF);
    QByteArray file740 = song(fromOneToSlowest + notesApart(100, kLongest) + endAfter(0));
    const struct {
        const char* what;
        QByteArray file;
        bool playable;
        qsizetype size = 0; // the file's size, where the file is one that was met
    } cases[] = {
        {"a first tempo of 1 µs a beat", song(tempoEvent(0, 1) + notesApart(4, kLongest) + endAfter(0)), true},
        {"a first tempo of 0xFFFFFF µs a beat", song(tempoEvent(0, 0xFFFFFF) + notesApart(4, 96) + endAfter(0)), true},
        {"0xFFFFFF µs a beat, notes 0x0FFFFFFF ticks apart: years",
            song(tempoEvent(0, 0xFFFFFF) + notesApart(4, kLongest) + endAfter(0)), false},
        {"a tempo held one tick", oneTickTempoSong(), true},
        {"deltas of 0x0FFFFFFF at 32,767 ticks a beat: four hours and a half",
            song(notesApart(4, kLongest) + endAfter(0), 32767), true},
        {"deltas of 0x0FFFFFFF at one tick a beat", song(notesApart(4, kLongest) + endAfter(0), 1), false},
        {"a day and a bit at one tick a beat",
            song(tempoEvent(0, 1000000) + noteAfter(0) + noteOffAfter(86401) + endAfter(0), 1), false},
        {"a day at one tick a beat", song(tempoEvent(0, 1000000) + noteAfter(0) + noteOffAfter(86400) + endAfter(0), 1),
            true},
        {"65,535 tempo changes between 1 µs and 0xFFFFFF µs a beat", manyTempos(65535, 1, 0xFFFFFF, 96), true},
        {"65,535 tempo changes at one tick a beat: days", manyTempos(65535, 0xFFFFFF, 0xFFFFFE, 1), false},
        {"65,535 tempo changes at 32,767 ticks a beat", manyTempos(65535, 250000, 1000000, 32767), true},
        {"the 47-byte file: from 1 µs to 16.8 s a beat at once, a note 0x0FFFFFFF ticks on",
            song(fromOneToSlowest + noteAfter(kLongest) + endAfter(0)), false, 47},
        {"the 68-byte file: 1 µs a beat, then 16.8 s, four notes 0x0FFFFFFF ticks apart",
            song(tempoEvent(0, 1) + tempoEvent(1, 0xFFFFFF) + notesApart(4, kLongest - 1) + endAfter(0)), false, 68},
        {"the 740-byte file: a hundred such notes", file740, false, 740},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.size != 0) {
            ASSERT_EQ(c.file.size(), c.size);
        }
        const ChildRun run = checkInAChild(c.file);
        EXPECT_EQ(run.outcome, c.playable ? ChildRun::Playable : ChildRun::Invalid);
        EXPECT_LT(run.cpuSeconds, double(kSecondsLimit));
        EXPECT_GE(run.grownKb, 0) << "the child told nothing";
        EXPECT_LT(run.grownKb, long(kMemoryLimit / 1024));
        static const char* const kOutcomes[]
            = {"cleaned", "refused", "not MIDI", "past its bound", "malformed", "threw"};
        std::printf("[ %s ] %s in %.3f s, %ld kB more\n", c.what,
            run.outcome >= 0 && run.outcome <= ChildRun::Threw ? kOutcomes[run.outcome] : "killed", run.cpuSeconds,
            run.grownKb);
    }
}

// The check gives up when its caller's flag is set, however long the song: a song of a few
// megabytes is refused at once, and checked whole without the flag.
TEST(MidiEvents, TheCheckGivesUpWhenItsFlagIsSet)
{
    QByteArray events;
    for (int i = 0; i < 200000; ++i)
        events += noteAfter(1 + i % 3, 60 + i % 12) + noteOffAfter(1, 60 + i % 12);
    const QByteArray file = song(events + endAfter(0));
    std::atomic<bool> stop {true};
    EXPECT_EQ(checkMidiFile(file, &stop).kind, MidiCheck::Kind::Invalid);
    stop = false;
    EXPECT_EQ(checkMidiFile(file, &stop).kind, MidiCheck::Kind::Playable);
}
