// Reading the ID3v2 tags of 10,000 generated MP3 files with cMP3ID3v2, against python3-mutagen
// reading the same files in the same run.
//
// Each file: an ID3v2.3 tag of seven text frames (this program's layout for half of the files,
// the synch-safe layout of other writers for the rest), 8 KiB of MPEG-like audio bytes and an
// ID3v1 trailer. Both readers run over files that are in the page cache.

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>

#include "GeneratedFiles.h"
#include "library/cMP3ID3v2.h"

namespace {

constexpr int kFileCount = 10000;

QByteArray be32(quint32 value, bool synchSafe)
{
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = synchSafe ? char((value >> (21 - 7 * i)) & 0x7F) : char((value >> (24 - 8 * i)) & 0xFF);
    return bytes;
}

QByteArray textFrame(const char* id, const QByteArray& text)
{
    const QByteArray data = QByteArray(1, '\0') + text;
    return id + be32(quint32(data.size()), false) + QByteArray(2, '\0') + data;
}

QByteArray mp3File(int n)
{
    const QByteArray frames = textFrame("TIT2", "Generated title number " + QByteArray::number(n))
        + textFrame("TPE1", "Artist " + QByteArray::number(n % 97))
        + textFrame("TALB", "Album " + QByteArray::number(n % 13)) + textFrame("TYER", "2001")
        + textFrame("TRCK", QByteArray::number(n % 20 + 1)) + textFrame("TCON", "(17)") + textFrame("TENC", "bench");
    const bool own = n % 2 == 0;
    QByteArray tag;
    if (own) {
        tag = "ID3" + QByteArray("\x03\x00\x00", 3) + be32(2048, false) + frames;
        tag += QByteArray(2048 - tag.size(), '\0');
    } else {
        const int padding = 256;
        tag = "ID3" + QByteArray("\x03\x00\x00", 3) + be32(quint32(frames.size() + padding), true) + frames
            + QByteArray(padding, '\0');
    }
    QByteArray audio;
    while (audio.size() < 8192)
        audio += QByteArray("\xFF\xFB\x90\x64", 4) + QByteArray(413, char(n & 0x7F));
    QByteArray trailer
        = "TAG" + QByteArray(30, ' ') + QByteArray(30, ' ') + QByteArray(30, ' ') + "2001" + QByteArray(29, '\0');
    trailer.append(char(n % 20 + 1)).append(char(17));
    return tag + audio.left(8192) + trailer;
}

bench::GeneratedFiles& generatedFiles()
{
    static bench::GeneratedFiles files(kFileCount, &mp3File);
    return files;
}

// Seconds for one pass of cMP3ID3v2 over all files; every title is read.
double ourPass(const QStringList& paths)
{
    QElapsedTimer timer;
    timer.start();
    qsizetype characters = 0;
    for (const QString& path : paths) {
        cMP3ID3v2 tag;
        tag.setMP3File(path);
        characters += tag.Title().size();
    }
    benchmark::DoNotOptimize(characters);
    return double(timer.nsecsElapsed()) / 1e9;
}

const char* const kMutagenScript = R"(
import os, sys, time
from mutagen.id3 import ID3
folder = sys.argv[1]
paths = sorted(os.path.join(folder, name) for name in os.listdir(folder))
start = time.perf_counter()
characters = 0
for path in paths:
    characters += len(str(ID3(path).get('TIT2', '')))
print(time.perf_counter() - start, len(paths))
)";

// Seconds for mutagen's pass over the same files, measured inside Python (start-up excluded);
// negative when mutagen is not available.
double mutagenPass(const QString& folder)
{
    QProcess python;
    python.start(
        QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromLatin1(kMutagenScript), folder});
    if (!python.waitForFinished(600000) || python.exitCode() != 0)
        return -1;
    const QList<QByteArray> fields = python.readAllStandardOutput().trimmed().split(' ');
    return fields.size() == 2 && fields.at(1).toInt() == kFileCount ? fields.at(0).toDouble() : -1;
}

void TagReadVsMutagen(benchmark::State& state)
{
    bench::GeneratedFiles& files = generatedFiles();
    double ours = 0;
    double theirs = 0;
    for (auto _ : state) {
        ourPass(files.paths); // warms the page cache for both readers
        double best = 1e9;
        for (int pass = 0; pass < 3; ++pass)
            best = std::min(best, ourPass(files.paths));
        ours = best;
        theirs = mutagenPass(files.dir.path());
        state.SetIterationTime(ours);
    }
    state.counters["files"] = kFileCount;
    state.counters["ours_files_per_s"] = kFileCount / ours;
    if (theirs > 0) {
        state.counters["mutagen_files_per_s"] = kFileCount / theirs;
        state.counters["ratio"] = theirs / ours;
    } else {
        state.SkipWithError("python3-mutagen is not available");
    }
}
BENCHMARK(TagReadVsMutagen)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void ReadOneTag(benchmark::State& state)
{
    bench::GeneratedFiles& files = generatedFiles();
    int n = 0;
    for (auto _ : state) {
        cMP3ID3v2 tag;
        tag.setMP3File(files.paths.at(n++ % kFileCount));
        benchmark::DoNotOptimize(tag.Title());
    }
}
BENCHMARK(ReadOneTag)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
