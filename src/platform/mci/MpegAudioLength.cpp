#include "MpegAudioLength.h"

#include <QFile>

#include <array>
#include <cstring>

namespace platform::mci {

namespace {

constexpr qint64 kNsPerSecond = 1000000000;

// One frame header, as far as the length needs it.
struct FrameHeader {
    int version = 0; // 1 MPEG-1, 2 MPEG-2, 25 MPEG-2.5
    int layer = 0;
    int bitrate = 0; // bits per second
    int sampleRate = 0;
    bool mono = false;
    int length = 0; // bytes, header included
    int samples = 0; // per channel

    // Frames of one stream share these; a header that differs is a false sync in the data.
    bool sameStream(const FrameHeader& other) const
    {
        return version == other.version && layer == other.layer && sampleRate == other.sampleRate;
    }
};

// Kilobits per second by version group and layer; index 0 (free format) and 15 (bad) are out.
constexpr std::array<std::array<std::array<int, 15>, 3>, 2> kBitrates = {{
    {{
        {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},
    }},
    {{
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
    }},
}};
constexpr std::array<int, 3> kMpeg1Rates = {44100, 48000, 32000};

bool parseHeader(const uchar* p, FrameHeader& h)
{
    if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0)
        return false;
    const int versionBits = (p[1] >> 3) & 3;
    const int layerBits = (p[1] >> 1) & 3;
    const int bitrateIndex = p[2] >> 4;
    const int rateIndex = (p[2] >> 2) & 3;
    if (versionBits == 1 || layerBits == 0 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3)
        return false;
    h.version = versionBits == 3 ? 1 : versionBits == 2 ? 2 : 25;
    h.layer = 4 - layerBits;
    h.bitrate = kBitrates[h.version == 1 ? 0 : 1][h.layer - 1][bitrateIndex] * 1000;
    h.sampleRate = kMpeg1Rates[rateIndex] / (h.version == 1 ? 1 : h.version == 2 ? 2 : 4);
    h.mono = (p[3] >> 6) == 3;
    const int padding = (p[2] >> 1) & 1;
    if (h.layer == 1) {
        h.samples = 384;
        h.length = (12 * h.bitrate / h.sampleRate + padding) * 4;
    } else {
        const bool half = h.layer == 3 && h.version != 1;
        h.samples = half ? 576 : 1152;
        h.length = (half ? 72 : 144) * h.bitrate / h.sampleRate + padding;
    }
    return h.length > 4;
}

quint32 bigEndian32(const uchar* p)
{
    return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | quint32(p[3]);
}

// The file's bytes, mapped, with the span the frames lie in.
class FrameReader {
public:
    FrameReader(const uchar* data, qint64 size)
        : m_data(data)
        , m_size(size)
    {
        m_begin = afterLeadingTags();
        m_end = beforeTrailingTags();
    }

    qint64 begin() const { return m_begin; }
    qint64 end() const { return m_end; }
    const uchar* at(qint64 offset) const { return m_data + offset; }

    bool headerAt(qint64 offset, FrameHeader& h) const
    {
        return offset + 4 <= m_end && parseHeader(m_data + offset, h);
    }

    // A frame at `offset` whose next frames (as many as `confirm`, or up to the end) follow on
    // with headers of the same stream: a real frame, not a sync pattern inside the data.
    bool frameAt(qint64 offset, int confirm, FrameHeader& h) const
    {
        if (!headerAt(offset, h))
            return false;
        qint64 next = offset + h.length;
        for (int i = 0; i < confirm && next < m_end; ++i) {
            FrameHeader n;
            if (!headerAt(next, n) || !n.sameStream(h))
                return false;
            next += n.length;
        }
        return next <= m_end + h.length; // the last frame may be cut short
    }

    // The first confirmed frame at or after `from`, within `window` bytes; -1 when none.
    qint64 findFrame(qint64 from, qint64 window, FrameHeader& h) const
    {
        const qint64 last = std::min(m_end - 4, from + window);
        for (qint64 offset = from; offset <= last; ++offset) {
            const void* sync = std::memchr(m_data + offset, 0xFF, size_t(last - offset + 1));
            if (!sync)
                return -1;
            offset = static_cast<const uchar*>(sync) - m_data;
            if (frameAt(offset, kConfirmFrames, h))
                return offset;
        }
        return -1;
    }

    static constexpr int kConfirmFrames = 3;

private:
    // ID3v2 tags at the start, one after another (an update may have put a second in front).
    qint64 afterLeadingTags() const
    {
        qint64 offset = 0;
        while (offset + 10 <= m_size && std::memcmp(m_data + offset, "ID3", 3) == 0) {
            const uchar* p = m_data + offset;
            if ((p[6] | p[7] | p[8] | p[9]) & 0x80)
                break;
            const qint64 body = qint64(p[6]) << 21 | qint64(p[7]) << 14 | qint64(p[8]) << 7 | qint64(p[9]);
            offset += 10 + body + ((p[5] & 0x10) ? 10 : 0);
        }
        return std::min(offset, m_size);
    }

    // An ID3v1 tag, a Lyrics3 v2 block and an APE tag, in the order they are found from the end.
    qint64 beforeTrailingTags() const
    {
        qint64 end = m_size;
        if (end - m_begin >= 128 && std::memcmp(m_data + end - 128, "TAG", 3) == 0)
            end -= 128;
        if (end - m_begin >= 15 && std::memcmp(m_data + end - 9, "LYRICS200", 9) == 0) {
            bool ok = false;
            const qint64 size = QByteArray(reinterpret_cast<const char*>(m_data + end - 15), 6).toLongLong(&ok);
            if (ok && size + 15 <= end - m_begin)
                end -= size + 15;
        }
        if (end - m_begin >= 32 && std::memcmp(m_data + end - 32, "APETAGEX", 8) == 0) {
            const uchar* footer = m_data + end - 32;
            const auto le32 = [footer](int i) {
                return qint64(footer[i]) | qint64(footer[i + 1]) << 8 | qint64(footer[i + 2]) << 16
                    | qint64(footer[i + 3]) << 24;
            };
            const qint64 size = le32(12) + ((le32(20) & 0x80000000) ? 32 : 0);
            if (size >= 32 && size <= end - m_begin)
                end -= size;
        }
        return end;
    }

    const uchar* m_data;
    qint64 m_size;
    qint64 m_begin = 0;
    qint64 m_end = 0;
};

// Frames searched for at the start, past junk an editor may have left between tag and audio.
constexpr qint64 kStartWindow = 1 << 20;
// Frames compared with the first to call a file constant-rate: a run at the start and a few at
// each of three places further in (an encoder of variable rate changes the rate within these).
constexpr int kRunAtStart = 32;
constexpr int kRunElsewhere = 8;

qint64 nsOf(qint64 samples, int sampleRate)
{
    return samples <= 0 ? 0 : qint64(double(samples) * double(kNsPerSecond) / double(sampleRate));
}

// Every frame from `first` to the end of the audio; junk between frames is skipped.
qint64 countFrames(const FrameReader& file, qint64 first, const FrameHeader& stream)
{
    qint64 samples = 0;
    qint64 offset = first;
    FrameHeader h;
    while (offset < file.end()) {
        if (file.headerAt(offset, h) && h.sameStream(stream)) {
            // A frame cut off by the end of the file decodes to nothing.
            if (offset + h.length > file.end())
                break;
            samples += h.samples;
            offset += h.length;
            continue;
        }
        offset = file.findFrame(offset + 1, file.end(), h);
        if (offset < 0)
            break;
    }
    return nsOf(samples, stream.sampleRate);
}

// Whether the frames at a few places of the file all have the first one's bit rate.
bool constantRate(const FrameReader& file, qint64 first, const FrameHeader& stream)
{
    const auto sameRateRun = [&](qint64 offset, int count) {
        FrameHeader h;
        for (int i = 0; i < count && offset < file.end(); ++i) {
            if (!file.headerAt(offset, h) || !h.sameStream(stream))
                return offset + 4 > file.end(); // the run ended with the file
            if (h.bitrate != stream.bitrate)
                return false;
            offset += h.length;
        }
        return true;
    };
    if (!sameRateRun(first, kRunAtStart))
        return false;
    for (const int quarter : {1, 2, 3}) {
        const qint64 from = first + (file.end() - first) * quarter / 4;
        FrameHeader h;
        const qint64 offset = file.findFrame(from, kStartWindow, h);
        if (offset >= 0 && !sameRateRun(offset, kRunElsewhere))
            return false;
    }
    return true;
}

// The LAME extension after a Xing frame's fields: the samples the encoder added in front and at
// the end, which the decoder drops again.
qint64 encoderPadding(const FrameReader& file, qint64 lameAt)
{
    if (lameAt + 24 > file.end() || std::memcmp(file.at(lameAt), "LAME", 4) != 0)
        return 0;
    const uchar* p = file.at(lameAt + 21);
    const int delay = p[0] << 4 | p[1] >> 4;
    const int padding = (p[1] & 0x0F) << 8 | p[2];
    return delay + padding;
}

// Whether the file holds fewer bytes of audio than a Xing or VBRI frame counts: a download that
// stopped, or a copy cut short, holds fewer frames than it says.
bool cutOff(const FrameReader& file, qint64 first, qint64 countedBytes)
{
    constexpr double kShortBy = 0.98;
    return countedBytes > 0 && double(file.end() - first) < double(countedBytes) * kShortBy;
}

// From a Xing/Info frame (layer 3 only) in the first frame; nothing when there is none, it
// gives no frame count, or the file is shorter than the bytes it counts.
std::optional<MpegAudioLength> fromXingFrame(const FrameReader& file, qint64 first, const FrameHeader& h)
{
    if (h.layer != 3)
        return std::nullopt;
    const int sideInfo = h.version == 1 ? (h.mono ? 17 : 32) : (h.mono ? 9 : 17);
    const qint64 at = first + 4 + sideInfo;
    if (at + 16 > file.end())
        return std::nullopt;
    if (std::memcmp(file.at(at), "Xing", 4) != 0 && std::memcmp(file.at(at), "Info", 4) != 0)
        return std::nullopt;
    const quint32 flags = bigEndian32(file.at(at + 4));
    if (!(flags & 1))
        return std::nullopt;
    const qint64 frames = bigEndian32(file.at(at + 8));
    qint64 next = at + 12;
    if (flags & 2) {
        if (cutOff(file, first, bigEndian32(file.at(next))))
            return std::nullopt;
        next += 4;
    }
    if (flags & 4)
        next += 100;
    if (flags & 8)
        next += 4;
    const qint64 samples = frames * h.samples - encoderPadding(file, next);
    if (frames <= 0 || samples <= 0)
        return std::nullopt;
    return MpegAudioLength {nsOf(samples, h.sampleRate), MpegAudioLength::Source::XingFrame};
}

std::optional<MpegAudioLength> fromVbriFrame(const FrameReader& file, qint64 first, const FrameHeader& h)
{
    const qint64 at = first + 4 + 32;
    if (at + 18 > file.end() || std::memcmp(file.at(at), "VBRI", 4) != 0)
        return std::nullopt;
    const qint64 bytes = bigEndian32(file.at(at + 10));
    const qint64 frames = bigEndian32(file.at(at + 14));
    if (frames <= 0 || cutOff(file, first, bytes))
        return std::nullopt;
    return MpegAudioLength {nsOf(frames * h.samples, h.sampleRate), MpegAudioLength::Source::VbriFrame};
}

} // namespace

std::optional<MpegAudioLength> mpegAudioLength(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() < 4)
        return std::nullopt;
    const uchar* data = file.map(0, file.size());
    if (!data)
        return std::nullopt;
    const FrameReader reader(data, file.size());
    FrameHeader h;
    const qint64 first = reader.findFrame(reader.begin(), kStartWindow, h);
    if (first < 0)
        return std::nullopt;
    if (const auto xing = fromXingFrame(reader, first, h))
        return xing;
    if (const auto vbri = fromVbriFrame(reader, first, h))
        return vbri;
    if (constantRate(reader, first, h)) {
        const qint64 ns = qint64(double(reader.end() - first) * 8.0 * double(kNsPerSecond) / double(h.bitrate));
        return MpegAudioLength {ns, MpegAudioLength::Source::ConstantRate};
    }
    const qint64 ns = countFrames(reader, first, h);
    if (ns <= 0)
        return std::nullopt;
    return MpegAudioLength {ns, MpegAudioLength::Source::FrameScan};
}

} // namespace platform::mci
