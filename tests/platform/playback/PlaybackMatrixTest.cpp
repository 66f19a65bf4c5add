// Every file a user's collection may hold plays with its right length: MP3s of every common
// encoder mode (with and without the Xing/Info frame, MPEG-1, -2 and -2.5 rates, mono and joint
// stereo, a large tag in front, cut off), wave files of every common coding and layout, and the
// playable files of the shared corpus. Each opens through the media commands, gives the length
// that decoding the file gives, plays from its middle the tone of its middle (heard on a null
// sink of the test's own), and ends by itself at that length.

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "MciAnswer.h"
#include "MidiNotes.h"
#include "PrivateSoundServer.h"
#include "SinkListener.h"
#include "Slowdown.h"
#include "platform/mci/Mci.h"
#include "platform/mci/MpegAudioLength.h"

using namespace platform::mci;

namespace {

using testsupport::mciAnswer;
using testsupport::quoted;

bool waitFor(const std::function<bool()>& done, qint64 ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < testsupport::slowed(ms)) {
        if (done())
            return true;
        QThread::msleep(20);
    }
    return done();
}

int runTool(const QString& program, const QStringList& args, QByteArray* out = nullptr)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.start(program, args);
    if (!p.waitForFinished(int(testsupport::slowed(120000))))
        return -1;
    if (out)
        *out = p.readAllStandardOutput();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// The tone plan of the generated files: five tones, the middle one from 40 % to 70 % of the
// file, so that a play from the middle hears it for a good while whatever the length.
struct Tone {
    double from; // share of the length
    int hz;
};
constexpr Tone kTones[] = {{0.0, 350}, {0.2, 550}, {0.4, 800}, {0.7, 1100}, {0.85, 1500}};

int toneAt(double share)
{
    int hz = kTones[0].hz;
    for (const Tone& t : kTones)
        if (share >= t.from)
            hz = t.hz;
    return hz;
}

// The tone heard in a recording: the plan's frequency with the most energy, 0 for silence.
int dominantTone(const QByteArray& pcm, int rate)
{
    std::vector<int> plan;
    for (const Tone& t : kTones)
        plan.push_back(t.hz);
    return testsupport::dominantTone(pcm, rate, plan);
}

// Milliseconds of sound the file decodes to, as ffmpeg decodes it: the length every check
// holds the player to (a header may say otherwise, as a cut-off file's Xing frame does).
qint64 decodedMs(const QString& path)
{
    QByteArray pcm;
    runTool(QStringLiteral("ffmpeg"),
        {QStringLiteral("-v"), QStringLiteral("quiet"), QStringLiteral("-i"), path, QStringLiteral("-f"),
            QStringLiteral("s16le"), QStringLiteral("-ac"), QStringLiteral("1"), QStringLiteral("-ar"),
            QStringLiteral("8000"), QStringLiteral("-")},
        &pcm);
    return qint64(pcm.size()) / 16;
}

// The length ffprobe gives from the file's headers, in milliseconds; -1 when it gives none.
qint64 ffprobeMs(const QString& path)
{
    QByteArray out;
    runTool(QStringLiteral("ffprobe"),
        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
            QStringLiteral("format=duration"), QStringLiteral("-of"), QStringLiteral("csv=p=0"), path},
        &out);
    bool ok = false;
    const double s = out.trimmed().toDouble(&ok);
    return ok ? qint64(std::llround(s * 1000)) : -1;
}

// The tolerance on a length: 2 %, or a second for a file under a minute.
qint64 tolerance(qint64 ms)
{
    return ms < 60000 ? 1000 : ms / 50;
}

// ---- the generated files ---------------------------------------------------------------------

class Fixtures {
public:
    static Fixtures& instance()
    {
        static Fixtures f;
        return f;
    }
    QString path(const QString& name) const { return m_dir.filePath(name); }

    // The tone plan as a 44.1 kHz stereo wave of `seconds`.
    QString tones(int seconds)
    {
        QString out = path(QStringLiteral("tones%1.wav").arg(seconds));
        if (QFile::exists(out))
            return out;
        QStringList args {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"), QStringLiteral("-c"),
            QStringLiteral("2"), QStringLiteral("-b"), QStringLiteral("16"), out};
        for (size_t i = 0; i < std::size(kTones); ++i) {
            const double end = i + 1 < std::size(kTones) ? kTones[i + 1].from : 1.0;
            if (i > 0)
                args << QStringLiteral(":");
            args << QStringLiteral("synth") << QString::number((end - kTones[i].from) * seconds)
                 << QStringLiteral("sine") << QString::number(kTones[i].hz) << QStringLiteral("gain")
                 << QStringLiteral("-6");
        }
        runTool(QStringLiteral("sox"), args);
        return out;
    }

    // The tones through a command that reads `in` and writes `out`.
    QString make(const QString& name, const std::function<QStringList(const QString& in, const QString& out)>& command,
        int seconds = 10)
    {
        QString out = path(name);
        if (QFile::exists(out))
            return out;
        QStringList args = command(tones(seconds), out);
        const QString program = args.takeFirst();
        runTool(program, args);
        return out;
    }

private:
    QTemporaryDir m_dir;
};

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray le32(quint32 v)
{
    QByteArray b(4, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

QByteArray chunk(const char* id, const QByteArray& body)
{
    QByteArray c = QByteArray(id, 4) + le32(quint32(body.size())) + body;
    if (body.size() % 2)
        c += '\0';
    return c;
}

// The chunks of a RIFF WAVE file: id and body.
std::vector<std::pair<QByteArray, QByteArray>> chunksOf(const QByteArray& wav)
{
    std::vector<std::pair<QByteArray, QByteArray>> chunks;
    qsizetype at = 12;
    while (at + 8 <= wav.size()) {
        const quint32 size = qFromLittleEndian<quint32>(wav.constData() + at + 4);
        chunks.emplace_back(wav.mid(at, 4), wav.mid(at + 8, size));
        at += 8 + size + (size % 2);
    }
    return chunks;
}

QByteArray riff(const QByteArray& chunks)
{
    return QByteArray("RIFF") + le32(quint32(chunks.size() + 4)) + QByteArray("WAVE") + chunks;
}

// A 16-bit wave rewritten with its format as WAVE_FORMAT_EXTENSIBLE (PCM sub-format).
QString extensibleWave(Fixtures& f)
{
    QString out = f.path(QStringLiteral("extensible.wav"));
    QByteArray body;
    for (const auto& [id, data] : chunksOf(readAll(f.tones(10)))) {
        if (id == "fmt ") {
            QByteArray fmt = data.left(16);
            qToLittleEndian<quint16>(0xFFFE, fmt.data());
            fmt += QByteArray::fromHex("1600"
                                       "1000"
                                       "03000000"
                                       "0100000000001000800000aa00389b71");
            body += chunk("fmt ", fmt);
        } else {
            body += chunk(id.constData(), data);
        }
    }
    writeAll(out, riff(body));
    return out;
}

// A 16-bit wave with chunks a player must step over: an odd-sized one before the data (with its
// pad byte), a LIST INFO, and an ID3 chunk after the data.
QString waveWithExtraChunks(Fixtures& f)
{
    QString out = f.path(QStringLiteral("extra-chunks.wav"));
    QByteArray fmt, data;
    for (const auto& [id, body] : chunksOf(readAll(f.tones(10)))) {
        if (id == "fmt ")
            fmt = body;
        else if (id == "data")
            data = body;
    }
    const QByteArray info = QByteArray("INFO") + chunk("INAM", QByteArray("Extra chunks\0", 13));
    writeAll(out,
        riff(chunk("fmt ", fmt) + chunk("junk", QByteArray(7, 'x')) + chunk("LIST", info) + chunk("data", data)
            + chunk("id3 ", QByteArray("ID3\x03\0\0\0\0\0\0", 10))));
    return out;
}

// An MP3 with a 300 KiB ID3v2.3 tag in front (a picture's worth) and an ID3v1 tag at the end.
QString mp3WithLargeTags(Fixtures& f)
{
    QString out = f.path(QStringLiteral("large-tag.mp3"));
    const QString plain = f.make(QStringLiteral("large-tag-plain.mp3"), [](const QString& in, const QString& o) {
        return QStringList {QStringLiteral("lame"), QStringLiteral("--quiet"), QStringLiteral("-b"),
            QStringLiteral("128"), QStringLiteral("-t"), in, o};
    });
    const QByteArray frame = QByteArray("PRIV") + QByteArray(4, '\0') + QByteArray(2, '\0') + QByteArray("orvalen\0", 8)
        + QByteArray(300 * 1024, '\x5a');
    QByteArray framed = frame;
    qToBigEndian<quint32>(quint32(frame.size() - 10), framed.data() + 4);
    const QByteArray body = framed + QByteArray(1024, '\0');
    const quint32 n = quint32(body.size());
    QByteArray header("ID3\x03\0\0", 6);
    header += char((n >> 21) & 0x7F);
    header += char((n >> 14) & 0x7F);
    header += char((n >> 7) & 0x7F);
    header += char(n & 0x7F);
    QByteArray v1("TAG", 3);
    v1 += QByteArray(125, ' ');
    writeAll(out, header + body + readAll(plain) + v1);
    return out;
}

// The first `share` of another fixture's bytes: a download that stopped.
QString cutOff(Fixtures& f, const QString& name, const QString& whole, double share)
{
    QString out = f.path(name);
    const QByteArray bytes = readAll(whole);
    writeAll(out, bytes.left(qsizetype(double(bytes.size()) * share)));
    return out;
}

struct MatrixCase {
    const char* name;
    std::function<QString(Fixtures&)> make;
    const char* tool;
};

// gtest names a case by its name, not by its bytes.
void PrintTo(const MatrixCase& c, std::ostream* out)
{
    *out << c.name;
}

QStringList lame(const QStringList& options, const QString& in, const QString& out)
{
    return QStringList {QStringLiteral("lame"), QStringLiteral("--quiet")} + options + QStringList {in, out};
}

std::function<QString(Fixtures&)> byLame(const char* name, const QStringList& options, int seconds = 10)
{
    return [name, options, seconds](Fixtures& f) {
        return f.make(
            QLatin1String(name) + QStringLiteral(".mp3"),
            [&](const QString& in, const QString& out) { return lame(options, in, out); }, seconds);
    };
}

std::function<QString(Fixtures&)> byFfmpeg(const char* name, const char* extension, const QStringList& options)
{
    return [name, extension, options](Fixtures& f) {
        return f.make(QLatin1String(name) + QLatin1String(extension), [&](const QString& in, const QString& out) {
            return QStringList {QStringLiteral("ffmpeg"), QStringLiteral("-v"), QStringLiteral("error"),
                       QStringLiteral("-y"), QStringLiteral("-i"), in}
            + options + QStringList {out};
        });
    };
}

std::function<QString(Fixtures&)> bySox(const char* name, const QStringList& options)
{
    return [name, options](Fixtures& f) {
        return f.make(QLatin1String(name) + QStringLiteral(".wav"), [&](const QString& in, const QString& out) {
            return QStringList {QStringLiteral("sox"), in} + options + QStringList {out};
        });
    };
}

QStringList words(const char* text)
{
    return QString::fromLatin1(text).split(QLatin1Char(' '));
}

std::vector<MatrixCase> matrixCases()
{
    const auto s = words;
    return {
        {"LameCbrInfo", byLame("cbr-info", s("-b 128")), "lame"},
        {"LameCbrNoInfo", byLame("cbr-noinfo", s("-b 128 -t")), "lame"},
        {"LameAbrXing", byLame("abr-xing", s("--abr 96")), "lame"},
        {"LameAbrNoXing", byLame("abr-noxing", s("--abr 96 -t")), "lame"},
        {"LameVbrXing", byLame("vbr-xing", s("-V 4")), "lame"},
        {"LameVbrNoXing", byLame("vbr-noxing", s("-V 4 -t")), "lame"},
        {"LameVbrNoXingLong", byLame("vbr-noxing-long", s("-V 2 -t"), 90), "lame"},
        {"FfmpegVbrNoXing", byFfmpeg("ff-vbr-noxing", ".mp3", s("-c:a libmp3lame -q:a 4 -write_xing 0")), "ffmpeg"},
        {"FfmpegCbrNoXing", byFfmpeg("ff-cbr-noxing", ".mp3", s("-c:a libmp3lame -b:a 192k -write_xing 0")), "ffmpeg"},
        {"Mpeg1At32kMono", byLame("m1-32k-mono", s("--resample 32 -m m -b 64")), "lame"},
        {"Mpeg1At48kJoint", byLame("m1-48k-joint", s("--resample 48 -m j -b 160 -t")), "lame"},
        {"Mpeg2At24kMono32kbit", byLame("m2-24k-mono", s("--resample 24 -m m -b 32")), "lame"},
        {"Mpeg2At24kMono32kbitNoInfo", byLame("m2-24k-mono-noinfo", s("--resample 24 -m m -b 32 -t")), "lame"},
        {"Mpeg2At22kJointVbrNoXing", byLame("m2-22k-vbr", s("--resample 22.05 -m j -V 6 -t")), "lame"},
        {"Mpeg2At16kJoint", byLame("m2-16k-joint", s("--resample 16 -m j -b 48")), "lame"},
        {"Mpeg25At8kMono16kbit", byLame("m25-8k-mono", s("--resample 8 -m m -b 16")), "lame"},
        {"Mpeg25At8kMono16kbitNoInfo", byLame("m25-8k-mono-noinfo", s("--resample 8 -m m -b 16 -t")), "lame"},
        {"Mpeg25At11kVbr", byLame("m25-11k-vbr", s("--resample 11.025 -V 7")), "lame"},
        {"Mpeg25At12kMonoNoInfo", byLame("m25-12k-mono", s("--resample 12 -m m -b 24 -t")), "lame"},
        {"LargeId3v2TagAndId3v1", mp3WithLargeTags, "lame"},
        {"CutOffVbrXing",
            [](Fixtures& f) {
                return cutOff(f, QStringLiteral("cut-vbr-xing.mp3"), byLame("cut-src-vbr", words("-V 4"))(f), 0.55);
            },
            "lame"},
        {"CutOffCbrNoInfo",
            [](Fixtures& f) {
                return cutOff(f, QStringLiteral("cut-cbr.mp3"), byLame("cut-src-cbr", words("-b 128 -t"))(f), 0.55);
            },
            "lame"},
        {"CutOffVbrNoXing",
            [](Fixtures& f) {
                return cutOff(
                    f, QStringLiteral("cut-vbr-noxing.mp3"), byLame("cut-src-vbr-noxing", words("-V 4 -t"))(f), 0.55);
            },
            "lame"},
        {"Wave8BitPcm", bySox("u8", s("-e unsigned -b 8")), "sox"},
        {"Wave16BitPcm", bySox("s16", s("-e signed -b 16")), "sox"},
        {"Wave24BitPcm", bySox("s24", s("-e signed -b 24")), "sox"},
        {"Wave32BitPcm", bySox("s32", s("-e signed -b 32")), "sox"},
        {"WaveFloat", bySox("f32", s("-e floating-point -b 32")), "sox"},
        {"WaveALaw", bySox("alaw", s("-e a-law -b 8")), "sox"},
        {"WaveMuLaw", bySox("ulaw", s("-e u-law -b 8")), "sox"},
        {"WaveMono8k", bySox("mono8k", s("-r 8000 -c 1")), "sox"},
        {"WaveExtensible", extensibleWave, "sox"},
        {"WaveExtraChunks", waveWithExtraChunks, "sox"},
    };
}

// One sound server for the test process, heard through its null sink's monitor. Every file
// device of the process plays to it.
testsupport::PrivateSoundServer* soundServer()
{
    static std::unique_ptr<testsupport::PrivateSoundServer> server = [] {
        auto s = std::make_unique<testsupport::PrivateSoundServer>();
        if (s->running())
            qputenv("PULSE_SERVER", s->address().toUtf8());
        return s;
    }();
    return server->running() ? server.get() : nullptr;
}

class PlaybackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* tool : {"sox", "lame", "ffmpeg", "ffprobe", "parec", "pulseaudio"})
            if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
                GTEST_SKIP() << tool << " is not available";
        if (!soundServer())
            GTEST_SKIP() << "a private sound server did not start";
        setAudioSink(QString());
    }
    void TearDown() override { sendString(QStringLiteral("close all")); }

    // Opens `path`, checks its length against `referenceMs`, plays it from the middle (hearing
    // there the tone `toneAtMs` gives for the place played, when given; any sound otherwise)
    // and from near the end until it ends by itself at its length.
    void playsWithItsLength(
        const QString& path, qint64 referenceMs, const std::function<int(qint64)>& toneAtMs, bool mustBeHeard)
    {
        ASSERT_EQ(mciAnswer("open " + quoted(path) + " type MPEGVideo alias m"), "");
        const qint64 length = mciAnswer(QStringLiteral("status m length")).toLongLong();
        EXPECT_NEAR(double(length), double(referenceMs), double(tolerance(referenceMs)));

        const qint64 middle = length / 2;
        ASSERT_EQ(mciAnswer(QStringLiteral("play m from %1").arg(middle)), "");
        // The play moves on (a file of a fraction of a second may end meanwhile).
        const qint64 listenFrom = std::min(middle + 150, length);
        ASSERT_TRUE(waitFor(
            [&] {
                return mciAnswer(QStringLiteral("status m position")).toLongLong() >= listenFrom
                    || mciAnswer(QStringLiteral("status m mode")) == QLatin1String("stopped");
            },
            5000))
            << mciAnswer(QStringLiteral("status m position")).toStdString();
        if (mustBeHeard) {
            // The recording lies between the places played before and after it (a loaded machine
            // may start the recorder late); what is heard is the tone of that place.
            const qint64 before = mciAnswer(QStringLiteral("status m position")).toLongLong();
            const QByteArray heard = soundServer()->record(300);
            const qint64 after = mciAnswer(QStringLiteral("status m position")).toLongLong();
            const int tone = dominantTone(heard, 16000);
            if (toneAtMs)
                EXPECT_TRUE(tone == toneAtMs(before) || tone == toneAtMs(after))
                    << "heard " << tone << " Hz between " << before << " and " << after << " ms";
            else
                EXPECT_NE(tone, 0) << "nothing was heard";
        }
        // From a little before the end, the play ends by itself, at the length.
        const qint64 nearEnd = std::max<qint64>(0, length - 600);
        ASSERT_EQ(mciAnswer(QStringLiteral("play m from %1").arg(nearEnd)), "");
        EXPECT_TRUE(
            waitFor([] { return mciAnswer(QStringLiteral("status m mode")) == QLatin1String("stopped"); }, 6000))
            << mciAnswer(QStringLiteral("status m mode")).toStdString();
        const qint64 endLength = mciAnswer(QStringLiteral("status m length")).toLongLong();
        EXPECT_EQ(mciAnswer(QStringLiteral("status m position")).toLongLong(), endLength);
        EXPECT_NEAR(double(endLength), double(referenceMs), double(tolerance(referenceMs)));
        ASSERT_EQ(mciAnswer(QStringLiteral("close m")), "");
    }
};

class GeneratedFile : public PlaybackTest, public ::testing::WithParamInterface<MatrixCase> { };

TEST_P(GeneratedFile, PlaysWithItsLengthAndTheMiddlesTone)
{
    if (IsSkipped())
        return;
    const MatrixCase& c = GetParam();
    const QString path = c.make(Fixtures::instance());
    ASSERT_TRUE(QFileInfo(path).size() > 0) << c.tool << " made no file";
    const qint64 decoded = decodedMs(path);
    ASSERT_GT(decoded, 1000);
    // ffprobe reads the length from the headers; a cut-off file's Xing frame still counts the
    // frames that are gone, so there decoding is the only measure.
    const qint64 probed = ffprobeMs(path);
    const bool probeTrusted = std::abs(probed - decoded) <= tolerance(decoded);
    SCOPED_TRACE(testing::Message() << path.toStdString() << ": decoded " << decoded << " ms, ffprobe " << probed);
    // The tones by place; a cut-off file has those of the whole file's first part.
    const double whole = QString::fromLatin1(c.name).endsWith(QLatin1String("Long")) ? 90000.0 : 10000.0;
    const auto toneAtMs = [whole](qint64 ms) { return toneAt(double(ms) / whole); };
    if (probeTrusted) {
        ASSERT_NO_FATAL_FAILURE(playsWithItsLength(path, probed, toneAtMs, true));
    } else {
        ASSERT_NO_FATAL_FAILURE(playsWithItsLength(path, decoded, toneAtMs, true));
    }
}

INSTANTIATE_TEST_SUITE_P(Matrix, GeneratedFile, ::testing::ValuesIn(matrixCases()),
    [](const ::testing::TestParamInfo<MatrixCase>& p) { return std::string(p.param.name); });

// The shared corpus, one test per source folder: every file that ffmpeg decodes to at least a
// quarter of a second of sound.
QString corpusDir()
{
    const QString dir = qEnvironmentVariableIsEmpty("ORVALEN_CORPUS_DIR") ? QStringLiteral("/work/shared/corpus")
                                                                          : qEnvironmentVariable("ORVALEN_CORPUS_DIR");
    return QFileInfo(dir).isDir() ? dir : QString();
}

std::vector<std::string> corpusFolders()
{
    std::vector<std::string> folders;
    if (const QString dir = corpusDir(); !dir.isEmpty())
        for (const QString& name : QDir(dir).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
            folders.push_back(name.toStdString());
    if (folders.empty())
        folders.emplace_back("none");
    return folders;
}

class CorpusFolder : public PlaybackTest, public ::testing::WithParamInterface<std::string> { };

TEST_P(CorpusFolder, EveryPlayableFilePlaysWithItsLength)
{
    if (IsSkipped())
        return;
    const QString dir = corpusDir();
    if (dir.isEmpty())
        GTEST_SKIP() << "no corpus";
    const QStringList names = QDir(dir + QLatin1Char('/') + QString::fromStdString(GetParam()))
                                  .entryList({QStringLiteral("*.mp3"), QStringLiteral("*.wav"), QStringLiteral("*.MP3"),
                                                 QStringLiteral("*.WAV")},
                                      QDir::Files, QDir::Name);
    // What the system's decoders cannot play as ffmpeg does: an A-law file in the extensible
    // layout (the A-law decoder refuses what the wave parser makes of it), an MS ADPCM file
    // that the decoder stamps at twice its rate (twelve seconds of sound pass in six), and two
    // files of junk in front of the first frame, where the MPEG audio parser takes a chance
    // frame header in the junk for the stream and decodes nothing.
    const QStringList beyondTheDecoders {QStringLiteral("jaudiotagger/test127.wav"),
        QStringLiteral("tinytag/adpcm.wav"), QStringLiteral("atldotnet/garbage_before_header.mp3"),
        QStringLiteral("taglib/garbage.mp3")};
    int played = 0;
    for (const QString& name : names) {
        if (beyondTheDecoders.contains(QString::fromStdString(GetParam()) + QLatin1Char('/') + name))
            continue;
        const QString path = dir + QLatin1Char('/') + QString::fromStdString(GetParam()) + QLatin1Char('/') + name;
        const qint64 decoded = decodedMs(path);
        if (decoded < 250)
            continue;
        SCOPED_TRACE(testing::Message() << path.toStdString() << ": decoded " << decoded << " ms");
        // Corpus files may hold silence: what is heard is not asked of them.
        playsWithItsLength(path, decoded, {}, false);
        sendString(QStringLiteral("close all"));
        ++played;
    }
    RecordProperty("played", played);
}

INSTANTIATE_TEST_SUITE_P(
    Corpus, CorpusFolder, ::testing::ValuesIn(corpusFolders()), [](const ::testing::TestParamInfo<std::string>& p) {
        std::string name;
        for (const char ch : p.param)
            name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        return name;
    });

// The length scan itself, on the files above: the way it found the length is the one the file
// calls for, so a file with a Xing frame is never scanned and one without is never guessed.
TEST(MpegAudioLengthTest, EachFileIsMeasuredTheWayItsHeadersAllow)
{
    for (const char* tool : {"sox", "lame", "ffmpeg"})
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            GTEST_SKIP() << tool << " is not available";
    using Source = MpegAudioLength::Source;
    Fixtures& f = Fixtures::instance();
    const auto s = words;
    const struct {
        QString path;
        Source source;
    } cases[] = {
        {byLame("cbr-info", s("-b 128"))(f), Source::XingFrame},
        {byLame("cbr-noinfo", s("-b 128 -t"))(f), Source::ConstantRate},
        {byLame("vbr-noxing", s("-V 4 -t"))(f), Source::FrameScan},
        {byLame("abr-noxing", s("--abr 96 -t"))(f), Source::FrameScan},
        {mp3WithLargeTags(f), Source::ConstantRate},
        {cutOff(f, QStringLiteral("cut-vbr-xing.mp3"), byLame("cut-src-vbr", s("-V 4"))(f), 0.55), Source::FrameScan},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const auto length = mpegAudioLength(c.path);
        ASSERT_TRUE(length.has_value());
        EXPECT_EQ(int(length->source), int(c.source));
        EXPECT_NEAR(double(length->durationNs) / 1e6, double(decodedMs(c.path)), 100.0);
    }
    // Not MPEG audio at all: a wave file, random bytes, an empty file, a tag and nothing else.
    const QString random = f.path(QStringLiteral("random.mp3"));
    QByteArray noise(64 * 1024, '\0');
    QRandomGenerator random42(42);
    for (char& byte : noise)
        byte = char(random42.bounded(256));
    writeAll(random, noise);
    const QString empty = f.path(QStringLiteral("empty.mp3"));
    writeAll(empty, {});
    const QString tagOnly = f.path(QStringLiteral("tag-only.mp3"));
    writeAll(tagOnly, QByteArray("ID3\x03\0\0\0\0\x01\0", 10) + QByteArray(128, '\0'));
    for (const QString& path : {f.tones(10), random, empty, tagOnly}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_FALSE(mpegAudioLength(path).has_value());
    }
}

// Every kind of file the player plays, the direct chains' (MP3, wave) and the decoder chooser's
// (WMA, MIDI), comes to its end by itself when played, or sought then played, from its last
// moments, down to a few milliseconds before the end: no stream whose clock stands still
// because too little is left to start it, no end never told.
TEST_F(PlaybackTest, EveryKindOfFileEndsWhenPlayedFromItsLastMoments)
{
    Fixtures& f = Fixtures::instance();
    const QString tone = f.tones(4);
    QStringList files {tone, byLame("end-cbr", words("-b 128"), 4)(f)};
    const QString wma = f.path(QStringLiteral("end.wma"));
    ASSERT_EQ(runTool(QStringLiteral("ffmpeg"),
                  {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-i"), tone,
                      QStringLiteral("-c:a"), QStringLiteral("wmav2"), wma}),
        0);
    files << wma;
    if (runTool(QStringLiteral("gst-inspect-1.0"), {QStringLiteral("--exists"), QStringLiteral("fluiddec")}) == 0) {
        const QString midi = f.path(QStringLiteral("end.mid"));
        ASSERT_TRUE(testsupport::writeMidiNotes(midi, {{69, 4}}));
        files << midi;
    }
    for (const QString& path : files) {
        SCOPED_TRACE(path.toStdString());
        ASSERT_EQ(mciAnswer("open " + quoted(path) + " type MPEGVideo alias e"), "");
        const qint64 length = mciAnswer(QStringLiteral("status e length")).toLongLong();
        ASSERT_GT(length, 3000);
        for (const qint64 before : {5, 40, 120, 300, 700}) {
            for (const bool sought : {false, true}) {
                SCOPED_TRACE(testing::Message() << before << " ms before the end" << (sought ? ", sought" : ""));
                const qint64 from = length - before;
                if (sought) {
                    ASSERT_EQ(mciAnswer(QStringLiteral("seek e to %1").arg(from)), "");
                    ASSERT_EQ(mciAnswer(QStringLiteral("play e")), "");
                } else {
                    ASSERT_EQ(mciAnswer(QStringLiteral("play e from %1").arg(from)), "");
                }
                EXPECT_TRUE(waitFor(
                    [] { return mciAnswer(QStringLiteral("status e mode")) == QLatin1String("stopped"); }, 3000))
                    << mciAnswer(QStringLiteral("status e mode")).toStdString() << " at "
                    << mciAnswer(QStringLiteral("status e position")).toStdString();
                EXPECT_EQ(mciAnswer(QStringLiteral("status e position")).toLongLong(),
                    mciAnswer(QStringLiteral("status e length")).toLongLong());
            }
        }
        ASSERT_EQ(mciAnswer(QStringLiteral("close e")), "");
    }
}

// A MIDI song whose notes run on the status from before a SysEx: GStreamer's parser took them
// for a broken SysEx and gave up halfway, in the length too. The song is handed to it with every
// event's own status, so it has its whole length and ends at it, whether played from its start,
// from a place or after a seek.
TEST_F(PlaybackTest, AMidiSongWhoseNotesRunOnTheStatusFromBeforeASysExPlaysWhole)
{
    if (runTool(QStringLiteral("gst-inspect-1.0"), {QStringLiteral("--exists"), QStringLiteral("fluiddec")}) != 0)
        GTEST_SKIP() << "no MIDI synthesizer";
    const QString path = Fixtures::instance().path(QStringLiteral("sysex.mid"));
    ASSERT_TRUE(testsupport::writeMidiRunningStatusAcrossSysEx(path, 81));
    ASSERT_EQ(mciAnswer("open " + quoted(path) + " type MPEGVideo alias x"), "");
    const qint64 length = mciAnswer(QStringLiteral("status x length")).toLongLong();
    EXPECT_EQ(length, 4000);
    const struct {
        const char* name;
        QStringList commands;
        qint64 from; // ms
    } cases[] = {
        {"from its start", {QStringLiteral("play x from 0")}, 0},
        {"from a place", {QStringLiteral("play x from 2900")}, 2900},
        {"after a seek", {QStringLiteral("seek x to 2500"), QStringLiteral("play x")}, 2500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QElapsedTimer played;
        played.start();
        for (const QString& command : c.commands)
            ASSERT_EQ(mciAnswer(command), "") << command.toStdString();
        EXPECT_TRUE(waitFor(
            [] {
                QCoreApplication::processEvents();
                return mciAnswer(QStringLiteral("status x mode")) == QLatin1String("stopped");
            },
            length - c.from + 3000))
            << mciAnswer(QStringLiteral("status x mode")).toStdString() << " at "
            << mciAnswer(QStringLiteral("status x position")).toStdString();
        EXPECT_GE(played.elapsed(), length - c.from - 100) << "ended before its length";
        EXPECT_EQ(mciAnswer(QStringLiteral("status x position")).toLongLong(), length);
    }
    ASSERT_EQ(mciAnswer(QStringLiteral("close x")), "");
}

// The sound server goes away while a song plays and comes back: meanwhile the device does not
// claim to play and holds its place; within two seconds of the server's return the song goes on
// from within a second of where it was, heard on the new server. The server is the test's own,
// stopped by its PID; the suite's shared one is never touched.
TEST(SoundServerLoss, ThePlayGoesOnFromWhereItWasWhenTheServerComesBack)
{
    for (const char* tool : {"sox", "parec", "pulseaudio", "pactl"})
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            GTEST_SKIP() << tool << " is not available";
    testsupport::PrivateSoundServer server;
    if (!server.running())
        GTEST_SKIP() << "a private sound server did not start";
    const QByteArray previous = qgetenv("PULSE_SERVER");
    qputenv("PULSE_SERVER", server.address().toUtf8());
    setAudioSink(QString());
    const auto position = [] { return mciAnswer(QStringLiteral("status s position")).toLongLong(); };
    const auto mode = [] { return mciAnswer(QStringLiteral("status s mode")); };
    // Waits while the application's events run: the device looks for the server on a timer.
    const auto waitWithEvents = [](const std::function<bool()>& done, qint64 ms) {
        return waitFor(
            [&] {
                QCoreApplication::processEvents();
                return done();
            },
            ms);
    };

    const QString song = Fixtures::instance().tones(30);
    for (const char* kind : {"wave", "mp3"}) {
        SCOPED_TRACE(kind);
        const QString path
            = qstrcmp(kind, "mp3") == 0 ? byLame("loss", words("-V 4 -t"), 30)(Fixtures::instance()) : song;
        ASSERT_EQ(mciAnswer("open " + quoted(path) + " type MPEGVideo alias s"), "");
        ASSERT_EQ(mciAnswer(QStringLiteral("play s from 9000")), "");
        ASSERT_TRUE(waitWithEvents([&] { return position() >= 10500; }, 5000)) << position();

        server.kill();
        ASSERT_TRUE(waitWithEvents([&] { return mode() == QLatin1String("not ready"); }, 5000)) << mode().toStdString();
        const qint64 held = position();
        EXPECT_GE(held, 10500);
        EXPECT_LT(held, 13000);
        // No server: the place holds and nothing claims to play.
        waitWithEvents([] { return false; }, 500);
        EXPECT_EQ(position(), held);
        EXPECT_EQ(mode(), "not ready");

        QElapsedTimer back;
        ASSERT_TRUE(server.start());
        back.start();
        ASSERT_TRUE(waitWithEvents([&] { return mode() == QLatin1String("playing"); }, 2000)) << mode().toStdString();
        EXPECT_LT(back.elapsed(), testsupport::slowed(2000));
        const qint64 resumed = position();
        EXPECT_GE(resumed, held);
        EXPECT_LT(resumed, held + 1000);
        // Heard again, and it is the tone of that place (the third of five, 40 % to 70 %).
        ASSERT_TRUE(waitWithEvents([&] { return position() >= held + 300; }, 5000));
        EXPECT_EQ(dominantTone(server.record(300), 16000), toneAt(double(held + 500) / 30000.0));
        EXPECT_EQ(mciAnswer(QStringLiteral("close s")), "");
    }
    qputenv("PULSE_SERVER", previous);
}

} // namespace
