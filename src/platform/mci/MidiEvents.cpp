#include "MidiEvents.h"

#include <QtEndian>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <new>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace platform::mci {

namespace {

constexpr quint8 kFirstStatus = 0x80;
constexpr quint8 kProgramChange = 0xC0;
constexpr quint8 kChannelPressure = 0xD0;
constexpr quint8 kSysEx = 0xF0;
constexpr quint8 kSysExEscape = 0xF7;
constexpr quint8 kMeta = 0xFF;
constexpr quint8 kEndOfTrack = 0x2F;
constexpr quint8 kTempo = 0x51;
constexpr int kTempoSize = 3;
// Microseconds a beat where the song sets no tempo; a tempo of 0 is read as it too, as the parser
// reads it.
constexpr quint32 kDefaultTempo = 500000;
constexpr int kVarLenBytes = 4;
constexpr qsizetype kChunkHead = 8;
constexpr qsizetype kHeaderSize = 6;
constexpr quint16 kSmpteDivision = 0x8000;

// The copy's own time base, whatever the song's: 1000 ticks a beat at 120 beats a minute, a tick
// of half a millisecond, on which every event is placed from the song's tempo map. The parser
// times the whole song by the last tempo it read, so the copy holds one. On the first tempo of a
// song, as the copy was once timed, a song that began slower than it went on was heard several
// times too fast, and one that began at a tempo of a microsecond a beat asked for gigabytes.
constexpr quint32 kCopyTempo = kDefaultTempo;
constexpr quint16 kCopyDivision = 1000;
constexpr std::uint64_t kCopyTickUs = kCopyTempo / kCopyDivision;
constexpr std::array<quint8, 7> kCopyTempoEvent {0x00, kMeta, kTempo, kTempoSize, quint8(kCopyTempo >> 16),
    quint8((kCopyTempo >> 8) & 0xFF), quint8(kCopyTempo & 0xFF)};
// No song is longer than a day: one of the copy's deltas holds a day, so that no event of the
// copy takes more than four bytes for its time, nor any other event to carry it.
constexpr std::uint64_t kLongestSongUs = 24ULL * 60 * 60 * 1000 * 1000;
static_assert(kLongestSongUs / kCopyTickUs <= 0x0FFFFFFF);
// The bound of a copy. Each event read is written at most three times its size: its time takes
// four bytes at most where the file's took one or more, and its own status where it ran on the
// one before, so that the shortest event read (a time of one byte and one data byte) becomes six
// bytes and any longer one grows by three bytes at most. Tempos and what is left out are not
// written. Each track adds an end event of seven bytes at most to its eight-byte head; the copy
// adds its tempo event and nothing else. What is made room for ahead of an event stays under the
// slack.
constexpr qsizetype kCopySlack = 64;
constexpr qsizetype kCopyHead = kChunkHead + kHeaderSize + qsizetype(kCopyTempoEvent.size());

// Data bytes that follow a status a file may not hold, by the status's meaning on a cable
// (0xF1 time code, 0xF2 song position, 0xF3 song select; the others stand alone).
int systemDataBytes(quint8 status)
{
    switch (status) {
    case 0xF1:
    case 0xF3:
        return 1;
    case 0xF2:
        return 2;
    default:
        return 0;
    }
}

class Reader {
public:
    Reader(QByteArrayView bytes, qsizetype begin, qsizetype end)
        : m_data(reinterpret_cast<const quint8*>(bytes.data()))
        , m_pos(begin)
        , m_end(end)
    {
    }
    bool atEnd() const { return m_pos >= m_end; }
    qsizetype left() const { return m_end - m_pos; }
    quint8 peek() const { return m_data[m_pos]; }
    quint8 take() { return m_data[m_pos++]; }
    void skip(qsizetype n) { m_pos += n; }
    const quint8* here() const { return m_data + m_pos; }
    // A variable-length number of at most four bytes, all inside; none when it runs past them.
    std::optional<quint32> varLen()
    {
        quint32 value = 0;
        for (int i = 0; i < kVarLenBytes && !atEnd(); ++i) {
            const quint8 b = take();
            value = (value << 7) | (b & 0x7F);
            if ((b & 0x80) == 0)
                return value;
        }
        return std::nullopt;
    }

private:
    const quint8* m_data;
    qsizetype m_pos;
    qsizetype m_end;
};

// What ends a check before its copy is whole: the file gives a song the copy cannot hold (longer
// than a day, or a copy past its bound), or the check was given up. The file is then refused.
struct Refused { };

// The caller's flag that gives the check up, looked at every few thousand events: a pass over a
// file of 64 MB takes a good part of a second on a busy machine, and the program's end waits.
class Budget {
public:
    explicit Budget(const std::atomic<bool>* stop)
        : m_stop(stop)
    {
    }
    void step()
    {
        if ((++m_steps & kStepsBetweenLooks) == 0 && m_stop && m_stop->load(std::memory_order_relaxed))
            throw Refused {};
    }

private:
    static constexpr unsigned kStepsBetweenLooks = 0xFFF;
    const std::atomic<bool>* m_stop;
    unsigned m_steps = 0;
};

// The copy, written in place into one buffer that grows as needed and is cut to its length at
// the end: a song of tens of megabytes is neither appended byte by byte nor copied again. It never
// grows past `limit`: the song is refused first. A writer without a buffer of its own (a pass that
// only reads the song's tempos) writes every event over the one before into a small scratch one.
class Writer {
public:
    Writer(QByteArray& out, qsizetype expected, qsizetype limit)
        : m_out(out)
        , m_limit(limit)
    {
        m_out.resize(std::clamp<qsizetype>(expected, kScratch, std::max(limit, kScratch)));
        m_data = m_out.data();
    }
    explicit Writer(QByteArray& scratch)
        : Writer(scratch, kScratch, kScratch)
    {
        m_discard = true;
    }
    qsizetype size() const { return m_at; }
    void room(qsizetype n)
    {
        if (m_discard)
            m_at = 0;
        if (m_at + n <= m_out.size())
            return;
        if (!m_discard && m_at + n > m_limit)
            throw Refused {};
        m_out.resize(m_discard ? m_at + n : std::min(std::max(m_out.size() * 2, m_at + n), m_limit));
        m_data = m_out.data();
    }
    // Each put takes room made by room() before.
    void put(quint8 b) { m_data[m_at++] = char(b); }
    void put(const quint8* bytes, qsizetype n)
    {
        room(n);
        std::copy_n(bytes, n, m_data + m_at);
        m_at += n;
    }
    void putVarLen(quint32 value)
    {
        quint8 bytes[kVarLenBytes];
        int n = 0;
        bytes[n++] = quint8(value & 0x7F);
        while ((value >>= 7) != 0 && n < kVarLenBytes)
            bytes[n++] = quint8((value & 0x7F) | 0x80);
        while (n > 0)
            put(bytes[--n]);
    }
    void putBig(qsizetype at, quint32 value, int bytes)
    {
        if (m_discard)
            return;
        for (int i = 0; i < bytes; ++i)
            m_data[at + i] = char((value >> (8 * (bytes - 1 - i))) & 0xFF);
    }
    void finish()
    {
        m_out.truncate(m_at);
        m_out.squeeze();
    }

private:
    static constexpr qsizetype kScratch = 64;
    QByteArray& m_out;
    qsizetype m_limit;
    char* m_data = nullptr;
    qsizetype m_at = 0;
    bool m_discard = false;
};

// The song's tempo map over the file's ticks, and where each tick lies in the copy. Times are kept
// exact, in units of a microsecond over the song's ticks per beat (ticks times microseconds a
// beat), so that no tempo's rounding moves a later note. A time past a day refuses the song; below
// it every figure fits in 64 bits (a day at 32,767 ticks a beat is under 2^52 units).
//
// A map grows as a pass meets the song's tempos, or is read whole first (collected by a pass that
// only gathers them) and then closed.
class TempoMap {
public:
    struct Change {
        std::uint64_t tick;
        quint32 tempo;
    };
    enum class Mode { Growing, Collecting, Closed };

    TempoMap(quint16 division, Mode mode)
        : m_mode(mode)
        , m_unitsPerCopyTick(std::uint64_t(division) * kCopyTickUs)
        , m_longest(std::uint64_t(division) * kLongestSongUs)
    {
        m_segments.push_back({0, 0, kDefaultTempo});
    }
    TempoMap(quint16 division, std::vector<Change> changes)
        : TempoMap(division, Mode::Growing)
    {
        std::stable_sort(
            changes.begin(), changes.end(), [](const Change& a, const Change& b) { return a.tick < b.tick; });
        for (const Change& c : changes)
            add(c.tick, c.tempo);
        m_mode = Mode::Closed;
    }

    // Where a tick of the file lies in the copy (the nearest of its ticks); `cursor` follows one
    // track, whose ticks only grow.
    std::uint64_t copyTick(std::uint64_t tick, size_t& cursor)
    {
        if (m_mode == Mode::Collecting)
            return 0; // the map is not whole yet, and no copy is kept
        const std::uint64_t units = unitsAt(m_segments[segmentAt(tick, cursor)], tick);
        return (units + m_unitsPerCopyTick / 2) / m_unitsPerCopyTick;
    }

    // A tempo met at `tick`. False when it changes the time of a place an earlier track has passed
    // already (`passed`): the copy must then be written again with the whole map.
    bool meet(std::uint64_t tick, quint32 tempo, std::uint64_t passed)
    {
        if (m_mode == Mode::Collecting)
            m_met.push_back({tick, tempo});
        if (m_mode != Mode::Growing)
            return true;
        const Segment& last = m_segments.back();
        if (tick < last.tick) {
            size_t from = 0;
            return m_segments[segmentAt(tick, from)].tempo == tempo;
        }
        if (last.tempo == tempo)
            return true;
        if (tick < passed)
            return false;
        add(tick, tempo);
        return true;
    }

    std::vector<Change> met() && { return std::move(m_met); }

private:
    struct Segment {
        std::uint64_t tick;
        std::uint64_t units; // the time at its start
        quint32 tempo;
    };

    // The time of `tick`, in or after the segment; a time past a day refuses the song.
    std::uint64_t unitsAt(const Segment& s, std::uint64_t tick) const
    {
        const std::uint64_t ticks = tick - s.tick;
        if (ticks > (m_longest - s.units) / s.tempo)
            throw Refused {};
        return s.units + ticks * s.tempo;
    }

    // The segment that holds `tick`: a step on from the cursor in the common case, else a search,
    // so that many tracks over a map of many tempos take no more than a search each.
    size_t segmentAt(std::uint64_t tick, size_t& cursor) const
    {
        const auto after = [&](size_t i) { return i + 1 < m_segments.size() && m_segments[i + 1].tick <= tick; };
        cursor = std::min(cursor, m_segments.size() - 1);
        if (m_segments[cursor].tick <= tick && !after(cursor))
            return cursor;
        if (m_segments[cursor].tick <= tick && !after(cursor + 1))
            return ++cursor;
        const auto next = std::upper_bound(
            m_segments.begin(), m_segments.end(), tick, [](std::uint64_t t, const Segment& s) { return t < s.tick; });
        cursor = size_t(std::prev(next) - m_segments.begin());
        return cursor;
    }

    void add(std::uint64_t tick, quint32 tempo)
    {
        Segment& last = m_segments.back();
        if (tick == last.tick) {
            // Two tempos at one time: the later one holds.
            last.tempo = tempo;
            return;
        }
        m_segments.push_back({tick, unitsAt(last, tick), tempo});
    }

    Mode m_mode;
    std::uint64_t m_unitsPerCopyTick;
    std::uint64_t m_longest;
    std::vector<Segment> m_segments;
    std::vector<Change> m_met;
};

// One track's events from `in`, written whole to `out` with its end event; the ticks reached in the
// file and in the copy are given back. False when a tempo in it asks for the copy to be written
// again with the whole map.
struct TrackEnd {
    std::uint64_t tick = 0;
    std::uint64_t copyTick = 0;
    bool again = false;
};

class TrackCopy {
public:
    TrackCopy(Writer& out, TempoMap& tempos, Budget& budget, std::uint64_t passed, int& dropped)
        : m_out(out)
        , m_tempos(tempos)
        , m_budget(budget)
        , m_passed(passed)
        , m_dropped(dropped)
    {
    }

    TrackEnd copy(Reader in);

private:
    // The delta of an event written now; `extra` more bytes of the event are made room for. A day
    // of the copy's ticks fits one delta, and no song is longer.
    void eventAt(qsizetype extra)
    {
        const std::uint64_t at = std::max(m_tempos.copyTick(m_tick, m_cursor), m_copyTick);
        const std::uint64_t pending = at - m_copyTick;
        m_copyTick = at;
        m_out.room(kVarLenBytes + extra);
        m_out.putVarLen(quint32(pending));
    }

    Writer& m_out;
    TempoMap& m_tempos;
    Budget& m_budget;
    std::uint64_t m_passed;
    int& m_dropped;
    std::uint64_t m_tick = 0; // the file's time so far, of events written and left out
    std::uint64_t m_copyTick = 0; // the copy's time at the last event written
    size_t m_cursor = 0;
};

TrackEnd TrackCopy::copy(Reader in)
{
    quint8 running = 0; // the last channel status; 0 before the first
    bool deltaDue = true;
    while (!in.atEnd()) {
        m_budget.step();
        if (deltaDue) {
            const auto delta = in.varLen();
            if (!delta || in.atEnd()) {
                ++m_dropped; // a time with no event after it: the track was cut
                break;
            }
            m_tick += *delta;
        }
        deltaDue = true;
        const quint8 first = in.peek();
        if (first < kFirstStatus && running == 0) {
            // Data bytes with no status to run on: up to the next status byte, which begins an
            // event at the same time.
            ++m_dropped;
            while (!in.atEnd() && in.peek() < kFirstStatus)
                in.skip(1);
            deltaDue = false;
            continue;
        }
        const quint8 status = first < kFirstStatus ? running : first;
        if (first >= kFirstStatus)
            in.skip(1);
        if (status < kSysEx) {
            const int size = (status & 0xF0) == kProgramChange || (status & 0xF0) == kChannelPressure ? 1 : 2;
            if (in.left() < size) {
                ++m_dropped;
                break;
            }
            const quint8* data = in.here();
            if (data[0] >= kFirstStatus || (size == 2 && data[1] >= kFirstStatus)) {
                // A status where its data was due: the event is cut, the status begins the next.
                ++m_dropped;
                while (in.peek() < kFirstStatus)
                    in.skip(1);
                deltaDue = false;
                continue;
            }
            eventAt(1 + size);
            m_out.put(status);
            m_out.put(data[0]);
            if (size == 2)
                m_out.put(data[1]);
            in.skip(size);
            running = status;
        } else if (status == kSysEx || status == kSysExEscape) {
            const auto length = in.varLen();
            if (!length || in.left() < qsizetype(*length)) {
                ++m_dropped;
                break;
            }
            eventAt(1 + kVarLenBytes);
            m_out.put(status);
            m_out.putVarLen(*length);
            m_out.put(in.here(), qsizetype(*length));
            in.skip(qsizetype(*length));
        } else if (status == kMeta) {
            if (in.atEnd()) {
                ++m_dropped;
                break;
            }
            const quint8 type = in.take();
            const auto length = in.varLen();
            if (!length || in.left() < qsizetype(*length)) {
                ++m_dropped;
                break;
            }
            if (type == kEndOfTrack)
                break;
            if (type == kTempo) {
                if (*length != kTempoSize) {
                    // The parser reads a tempo's three bytes whatever its length says.
                    ++m_dropped;
                    in.skip(qsizetype(*length));
                    continue;
                }
                const quint8* data = in.here();
                const quint32 tempo = quint32(data[0]) << 16 | quint32(data[1]) << 8 | data[2];
                if (!m_tempos.meet(m_tick, tempo == 0 ? kDefaultTempo : tempo, m_passed))
                    return {m_tick, m_copyTick, true};
                // The song's tempo is in the copy's times: the copy keeps its own one tempo only.
                in.skip(kTempoSize);
                continue;
            }
            eventAt(2 + kVarLenBytes);
            m_out.put(kMeta);
            m_out.put(type);
            m_out.putVarLen(*length);
            m_out.put(in.here(), qsizetype(*length));
            in.skip(qsizetype(*length));
        } else {
            // A status no file may hold here, with the data bytes it takes on a cable.
            ++m_dropped;
            for (int i = systemDataBytes(status); i > 0 && !in.atEnd() && in.peek() < kFirstStatus; --i)
                in.skip(1);
        }
    }
    eventAt(3);
    m_out.put(kMeta);
    m_out.put(kEndOfTrack);
    m_out.put(0);
    return {m_tick, m_copyTick, false};
}

quint32 bigEndian32(QByteArrayView bytes, qsizetype at)
{
    return qFromBigEndian<quint32>(bytes.data() + at);
}

quint16 bigEndian16(QByteArrayView bytes, qsizetype at)
{
    return qFromBigEndian<quint16>(bytes.data() + at);
}

// Where the standard MIDI file lies in `bytes`: all of it, or a RIFF MIDI file's data chunk.
std::optional<std::pair<qsizetype, qsizetype>> songRange(QByteArrayView bytes)
{
    if (bytes.startsWith("MThd"))
        return std::make_pair(qsizetype(0), bytes.size());
    qsizetype at = 12;
    while (at + kChunkHead <= bytes.size()) {
        const qsizetype size = qFromLittleEndian<quint32>(bytes.data() + at + 4);
        const qsizetype begin = at + kChunkHead;
        if (bytes.sliced(at, 4) == "data")
            return std::make_pair(begin, std::min(begin + size, bytes.size()));
        at = begin + size + (size & 1);
    }
    return std::nullopt;
}

struct Song {
    qsizetype begin; // of its header chunk
    qsizetype tracksBegin;
    qsizetype end;
    quint16 format;
    quint16 declaredTracks;
    quint16 division;
};

// The copy of the song's tracks after its header, with the tempo map given or met on the way;
// false when a tempo met asks for the copy to be written again with the whole map. Without `check`
// only the song's tempos are read (into a collecting map).
bool writeCopy(QByteArrayView bytes, const Song& song, TempoMap& tempos, Budget& budget, MidiCheck* check)
{
    QByteArray scratch;
    int dropped = 0;
    std::optional<Writer> writer;
    if (check)
        writer.emplace(
            check->playable, (song.end - song.tracksBegin) * 3 / 2 + kCopyHead, midiCopyBound(song.end - song.begin));
    else
        writer.emplace(scratch);
    Writer& out = *writer;
    out.room(kChunkHead + kHeaderSize);
    for (qsizetype i = 0; i < kChunkHead + kHeaderSize; ++i)
        out.put(0);
    int trackCount = 0;
    std::uint64_t passed = 0; // the latest tick the tracks so far reached
    std::uint64_t lastCopyTick = 0;
    qsizetype at = song.tracksBegin;
    while (at + kChunkHead <= song.end && trackCount < song.declaredTracks) {
        budget.step();
        const qsizetype size = bigEndian32(bytes, at + 4);
        const qsizetype bodyBegin = at + kChunkHead;
        const qsizetype bodyEnd = std::min(bodyBegin + size, song.end);
        if (bytes.sliced(at, 4) == "MTrk") {
            out.room(kChunkHead + kCopyTempoEvent.size());
            const qsizetype head = out.size();
            for (const char c : {'M', 'T', 'r', 'k', '\0', '\0', '\0', '\0'})
                out.put(quint8(c));
            if (trackCount == 0) {
                // The copy's one tempo, before anything else.
                for (const quint8 b : kCopyTempoEvent)
                    out.put(b);
            }
            const TrackEnd end
                = TrackCopy(out, tempos, budget, passed, dropped).copy(Reader(bytes, bodyBegin, bodyEnd));
            if (end.again)
                return false;
            out.putBig(head + 4, quint32(out.size() - head - kChunkHead), 4);
            passed = std::max(passed, end.tick);
            lastCopyTick = std::max(lastCopyTick, end.copyTick);
            ++trackCount;
        }
        at = bodyBegin + size;
    }
    if (!check || trackCount == 0)
        return true;
    out.putBig(0, 0x4D546864, 4); // MThd
    out.putBig(4, quint32(kHeaderSize), 4);
    out.putBig(kChunkHead, trackCount > 1 ? 1U : quint32(song.format), 2);
    out.putBig(kChunkHead + 2, quint32(trackCount), 2);
    out.putBig(kChunkHead + 4, kCopyDivision, 2);
    out.finish();
    check->dropped = dropped;
    check->lengthNs = qint64(lastCopyTick) * qint64(kCopyTickUs * 1000);
    check->kind = MidiCheck::Kind::Playable;
    return true;
}

} // namespace

qsizetype midiCopyBound(qsizetype songBytes)
{
    return 3 * songBytes + kCopySlack;
}

bool looksLikeMidi(QByteArrayView head)
{
    return head.startsWith("MThd") || (head.startsWith("RIFF") && head.size() >= 12 && head.sliced(8, 4) == "RMID");
}

MidiCheck checkMidiFile(QByteArrayView bytes, const std::atomic<bool>* stop)
{
    MidiCheck check;
    if (!looksLikeMidi(bytes))
        return check;
    check.kind = MidiCheck::Kind::Invalid;
    const auto range = songRange(bytes);
    if (!range)
        return check;
    const auto [begin, end] = *range;
    if (end - begin < kChunkHead + kHeaderSize || bytes.sliced(begin, 4) != "MThd")
        return check;
    const qsizetype headerSize = bigEndian32(bytes, begin + 4);
    Song song {begin, 0, end, bigEndian16(bytes, begin + kChunkHead), bigEndian16(bytes, begin + kChunkHead + 2),
        bigEndian16(bytes, begin + kChunkHead + 4)};
    // The parser plays one track or simultaneous ones, timed in ticks per beat.
    if (headerSize < kHeaderSize || headerSize > end - begin - kChunkHead || song.format > 1 || song.declaredTracks == 0
        || song.division == 0 || (song.division & kSmpteDivision) != 0)
        return check;
    song.tracksBegin = begin + kChunkHead + headerSize;

    Budget budget(stop);
    try {
        TempoMap tempos(song.division, TempoMap::Mode::Growing);
        if (!writeCopy(bytes, song, tempos, budget, &check)) {
            // A track set a tempo at a time the tracks before it had passed: every tempo of the
            // song is read first, and the copy written again with the whole map.
            TempoMap collected(song.division, TempoMap::Mode::Collecting);
            writeCopy(bytes, song, collected, budget, nullptr);
            TempoMap whole(song.division, std::move(collected).met());
            writeCopy(bytes, song, whole, budget, &check);
        }
    } catch (const Refused&) {
        check.kind = MidiCheck::Kind::Invalid;
    } catch (const std::bad_alloc&) {
        // No file may end the program: one the machine has no memory for is refused as well.
        check.kind = MidiCheck::Kind::Invalid;
    } catch (const std::length_error&) {
        check.kind = MidiCheck::Kind::Invalid;
    }
    if (check.kind != MidiCheck::Kind::Playable) {
        check.playable.clear();
        check.playable.squeeze();
        check.lengthNs = 0;
    }
    return check;
}

} // namespace platform::mci
