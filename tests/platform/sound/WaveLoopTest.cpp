// Reading a WAVE image for the looping sound: the forms it plays, and images it refuses rather
// than read past their end.

#include <QtEndian>

#include <gtest/gtest.h>

#include "platform/gstreamer/GstOwned.h"
#include "platform/sound/WaveLoop.h"

namespace {

QByteArray le16(quint16 v)
{
    QByteArray b(2, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

QByteArray le32(quint32 v)
{
    QByteArray b(4, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

// A negative `claimed` writes the body's true size; any other value goes into the size field while
// the body stays as it is, which makes a chunk that lies about its length. The padding byte is not
// counted: "abc" is stored with size 3 but takes four bytes.
QByteArray chunk(const char* id, const QByteArray& body, qint64 claimed = -1)
{
    QByteArray c = QByteArray(id, 4) + le32(quint32(claimed < 0 ? body.size() : claimed)) + body;
    if (body.size() % 2)
        c += '\0';
    return c;
}

QByteArray fmt(quint16 format, quint16 channels, quint32 rate, quint16 bits)
{
    // Bytes per frame: 2 channels of 16 bits give 4, and at 44100 Hz a byte rate of 176400. The
    // 4-bit row comes out as 0 by integer division.
    const quint16 align = quint16(channels * bits / 8);
    return le16(format) + le16(channels) + le32(rate) + le32(rate * align) + le16(align) + le16(bits);
}

QByteArray riff(const QByteArray& chunks)
{
    // The RIFF size leaves out the tag and the size field themselves, so it is the 4 bytes of
    // "WAVE" plus the chunks.
    return QByteArray("RIFF") + le32(quint32(4 + chunks.size())) + QByteArray("WAVE") + chunks;
}

} // namespace

TEST(WaveLoop, ReadsPcmWaveImagesAndRefusesTheRest)
{
    // An odd length, so the data chunk itself gets a padding byte. 128 is silence in unsigned
    // 8-bit samples.
    const QByteArray samples(1001, char(128));
    struct Case {
        const char* name;
        QByteArray image;
        bool readable;
        int channels;
        int rate;
        int bits;
    };
    // Most refused images differ from a readable one in a single point; the RIFX row, for example,
    // replaces only the first four bytes of an otherwise empty image.
    const Case cases[] = {
        {"8-bit mono", riff(chunk("fmt ", fmt(1, 1, 22050, 8)) + chunk("data", samples)), true, 1, 22050, 8},
        {"16-bit stereo", riff(chunk("fmt ", fmt(1, 2, 44100, 16)) + chunk("data", QByteArray(400, '\1'))), true, 2,
            44100, 16},
        {"an odd chunk before the data is padded",
            riff(chunk("fmt ", fmt(1, 1, 8000, 8)) + chunk("LIST", QByteArray("abc")) + chunk("data", samples)), true,
            1, 8000, 8},
        {"not RIFF", QByteArray("RIFX") + riff(QByteArray()).mid(4), false, 0, 0, 0},
        {"too short", QByteArray("RIFF"), false, 0, 0, 0},
        {"compressed samples", riff(chunk("fmt ", fmt(2, 1, 22050, 4)) + chunk("data", samples)), false, 0, 0, 0},
        {"a data chunk claiming more than there is",
            riff(chunk("fmt ", fmt(1, 1, 22050, 8)) + chunk("data", samples, 1 << 30)), false, 0, 0, 0},
        {"no data chunk", riff(chunk("fmt ", fmt(1, 1, 22050, 8))), false, 0, 0, 0},
        {"an empty data chunk", riff(chunk("fmt ", fmt(1, 1, 22050, 8)) + chunk("data", QByteArray())), false, 0, 0, 0},
        {"a format chunk too short", riff(chunk("fmt ", le16(1)) + chunk("data", samples)), false, 0, 0, 0},
        {"six channels", riff(chunk("fmt ", fmt(1, 6, 22050, 8)) + chunk("data", samples)), false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto wave = platform::sound::ParseWave(c.image);
        ASSERT_EQ(wave.has_value(), c.readable);
        // The numbers in the refused rows are placeholders and are not compared.
        if (!wave)
            continue;
        EXPECT_EQ(wave->channels, c.channels);
        EXPECT_EQ(wave->sampleRate, c.rate);
        EXPECT_EQ(wave->bitsPerSample, c.bits);
        EXPECT_FALSE(wave->samples.isEmpty());
    }
}

TEST(WaveLoop, PlaysUntilStoppedAndRefusesWhatItCannotRead)
{
    // fakesink throws the sound away, so no audio device is needed, and sync=true makes it keep to
    // the clock as a real one would.
    platform::gstreamer::setAudioSinkDescription(QStringLiteral("fakesink sync=true"));
    platform::sound::WaveLoop loop;
    EXPECT_FALSE(loop.Play(QByteArray("not a sound")));
    EXPECT_FALSE(loop.IsPlaying());
    // 2205 bytes at 22050 per second last a tenth of a second.
    const QByteArray image = riff(chunk("fmt ", fmt(1, 1, 22050, 8)) + chunk("data", QByteArray(2205, char(128))));
    ASSERT_TRUE(loop.Play(image));
    EXPECT_TRUE(loop.IsPlaying());
    // A second start replaces the first.
    ASSERT_TRUE(loop.Play(image));
    loop.Stop();
    EXPECT_FALSE(loop.IsPlaying());
    platform::gstreamer::setAudioSinkDescription(QString());
}
