/*
 * Walks the chunks of a RIFF WAVE file in order, reading their headers and a few fields but no
 * sample data. The format and the fact count are remembered as they pass, and the first data chunk
 * ends the walk with a length or with nothing, so chunks after it are not looked at. The length
 * comes from whole blocks, else the fact count, else the byte rate.
 */
#include "WaveAudioLength.h"

#include <QFile>
#include <QtEndian>

namespace platform::mci {

namespace {

constexpr qint64 kNsPerSecond = 1000000000;
constexpr quint16 kFormatPcm = 1;
constexpr quint16 kFormatFloat = 3;
constexpr quint16 kFormatALaw = 6;
constexpr quint16 kFormatMuLaw = 7;
constexpr quint16 kFormatExtensible = 0xFFFE;
// A size of all ones is what a writer leaves when it never came back to fill it in.
constexpr quint32 kUnsetSize = 0xFFFFFFFF;

struct Format {
    quint16 tag = 0;
    quint32 sampleRate = 0;
    quint32 bytesPerSecond = 0;
    quint16 blockAlign = 0;
};

// Codings where every block of samples has the same size.
bool fixedBlocks(quint16 tag)
{
    return tag == kFormatPcm || tag == kFormatFloat || tag == kFormatALaw || tag == kFormatMuLaw;
}

} // namespace

std::optional<WaveAudioLength> waveAudioLength(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const qint64 size = file.size();
    char head[12];
    if (file.read(head, 12) != 12 || qstrncmp(head, "RIFF", 4) != 0 || qstrncmp(head + 8, "WAVE", 4) != 0)
        return std::nullopt;
    std::optional<Format> format;
    std::optional<quint32> factSamples;
    qint64 at = 12;
    while (at + 8 <= size) {
        char chunk[8];
        if (!file.seek(at) || file.read(chunk, 8) != 8)
            return std::nullopt;
        const quint32 declared = qFromLittleEndian<quint32>(chunk + 4);
        const qint64 body = at + 8;
        if (qstrncmp(chunk, "fmt ", 4) == 0 && declared >= 16) {
            // Only 16 bytes are required; a longer chunk's further fields are not needed here.
            char f[24] = {};
            if (file.read(f, std::min<qint64>(declared, 24)) < 16)
                return std::nullopt;
            Format fmt;
            fmt.tag = qFromLittleEndian<quint16>(f);
            fmt.sampleRate = qFromLittleEndian<quint32>(f + 4);
            fmt.bytesPerSecond = qFromLittleEndian<quint32>(f + 8);
            fmt.blockAlign = qFromLittleEndian<quint16>(f + 12);
            // The extensible form names its coding by the first two bytes of its sub-format.
            if (fmt.tag == kFormatExtensible && declared >= 26) {
                char sub[2];
                // Moving the file position is harmless: each round of the walk seeks to its own
                // chunk.
                if (!file.seek(body + 24) || file.read(sub, 2) != 2)
                    return std::nullopt;
                fmt.tag = qFromLittleEndian<quint16>(sub);
            }
            format = fmt;
        } else if (qstrncmp(chunk, "fact", 4) == 0 && declared >= 4) {
            char f[4];
            if (file.read(f, 4) == 4)
                factSamples = qFromLittleEndian<quint32>(f);
        } else if (qstrncmp(chunk, "data", 4) == 0) {
            // The format has to come before the data, and the rate is a divisor below.
            if (!format || format->sampleRate == 0)
                return std::nullopt;
            const qint64 held = size - body;
            // With the body at 44 in a file of 1044 bytes, 1000 are held: a declared 600 counts as
            // 600, a declared 4000 or 0 as 1000.
            const qint64 bytes = declared == kUnsetSize || declared == 0 || declared > held ? held : qint64(declared);
            const bool plain = format->tag == kFormatPcm || format->tag == kFormatFloat;
            // The division drops a last partial block: 176403 bytes in blocks of 4 are 44100
            // blocks, one second at 44100 Hz.
            if (fixedBlocks(format->tag) && format->blockAlign > 0)
                return WaveAudioLength {bytes / format->blockAlign * kNsPerSecond / format->sampleRate, plain};
            // A 32-bit count times a billion still fits in 64 bits.
            if (factSamples && *factSamples > 0)
                return WaveAudioLength {qint64(*factSamples) * kNsPerSecond / format->sampleRate, plain};
            if (format->bytesPerSecond > 0)
                return WaveAudioLength {
                    // In doubles, since the product would pass 64 bits beyond about 9.2 GB.
                    qint64(double(bytes) * double(kNsPerSecond) / double(format->bytesPerSecond)), plain};
            return std::nullopt;
        }
        // Chunks start at even offsets: a declared 5 moves on by 6.
        at = body + qint64(declared) + (declared % 2);
    }
    return std::nullopt;
}

} // namespace platform::mci
