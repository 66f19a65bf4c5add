// Tag saves on a 50 MB song, with their baselines from the same run:
//
// - A save whose tag fits its room: the bytes written into the song, counted by strace on the
//   save's own process (every pwrite/write whose descriptor is the song), against the size of the
//   tag's room; the process's whole write count (/proc/self/io wchar) beside it, which also holds
//   the record of the save in the data folder.
// - A save that must grow the tag: the song window's save (the file system inserting the room,
//   and the way that moves the audio up by reads and writes), against python3-mutagen, the
//   library of mid3v2, saving the same title into the same file (timed inside Python, its
//   start-up left out).
//
// The song's audio is MPEG-like frames; every file is in the page cache when it is saved.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

#include "library/ChangeMP3Tags.h"
#include "library/TagFileIo.h"
#include "services/CommonTables.h"

namespace {

constexpr qint64 kSongSize = 50LL * 1024 * 1024;
const QString kTitle = QStringLiteral("A title that needs more room than the old one");
const char* const kChildFlag = "--save-title-child";

QByteArray synchSafe(quint32 value)
{
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = char((value >> (21 - 7 * i)) & 0x7F);
    return bytes;
}

// A song whose tag has no padding: any longer title must grow it.
QByteArray song()
{
    const QByteArray text = QByteArray(1, '\0') + "Old title";
    const QByteArray frame = "TIT2" + QByteArray(3, '\0') + char(text.size()) + QByteArray(2, '\0') + text;
    QByteArray bytes = "ID3" + QByteArray("\x03\x00\x00", 3) + synchSafe(quint32(frame.size())) + frame;
    bytes.reserve(kSongSize + 4096);
    while (bytes.size() < kSongSize)
        bytes += QByteArray("\xFF\xFB\x90\x64", 4) + QByteArray(413, '\x55');
    return bytes;
}

bool writeSong(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

qint64 processWrites()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : io.readAll().split('\n')) {
        if (line.startsWith("wchar:"))
            return line.mid(6).trimmed().toLongLong();
    }
    return -1;
}

// The song window's save of a new title.
bool saveTitle(const QString& path, const QString& title)
{
    ChangeMP3Tags tags;
    tags.LoadSongInfo(path);
    tags.Song.Title = title;
    return tags.SaveMp3Info(path);
}

// The bytes the child's save wrote into `path`, by strace; -1 when strace is missing or failed.
qint64 bytesWrittenInto(const QString& path, const QString& title, const QString& folder, qint64* processTotal)
{
    const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
    if (strace.isEmpty())
        return -1;
    const QString log = folder + QStringLiteral("/strace.log");
    QProcess child;
    child.start(strace,
        {QStringLiteral("-f"), QStringLiteral("-qq"), QStringLiteral("-y"), QStringLiteral("-e"),
            QStringLiteral("trace=write,pwrite64,pwritev,writev"), QStringLiteral("-o"), log,
            QCoreApplication::applicationFilePath(), QString::fromLatin1(kChildFlag), path, title});
    if (!child.waitForFinished(600000) || child.exitCode() != 0)
        return -1;
    *processTotal = child.readAllStandardOutput().trimmed().toLongLong();
    QFile file(log);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray marker = '<' + QFile::encodeName(path) + '>';
    const QRegularExpression result(QStringLiteral("= (\\d+)$"));
    qint64 total = 0;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (!line.contains(marker))
            continue;
        const QRegularExpressionMatch m = result.match(QString::fromLatin1(line));
        if (m.hasMatch())
            total += m.captured(1).toLongLong();
    }
    return total;
}

qint64 tagRoom(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? cMP3ID3v2::KnownTagExtent(file).end : -1;
}

void FittingSaveWritesOnlyTheTag(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("song.mp3"));
    if (!writeSong(path, song()) || !saveTitle(path, kTitle)) {
        state.SkipWithError("the song cannot be made");
        return;
    }
    qint64 intoSong = 0;
    qint64 processTotal = 0;
    for (auto _ : state)
        intoSong = bytesWrittenInto(path, QStringLiteral("Another title that fits"), dir.path(), &processTotal);
    if (intoSong < 0) {
        state.SkipWithError("strace is not available");
        return;
    }
    const qint64 room = tagRoom(path);
    state.counters["song_bytes"] = double(QFile(path).size());
    state.counters["tag_room_bytes"] = double(room);
    state.counters["written_into_song"] = double(intoSong);
    state.counters["written_by_process"] = double(processTotal);
    std::printf("fitting save: %lld bytes written into the song (the tag bytes that changed, and the 128-byte ID3v1 "
                "trailer), its tag's room %lld bytes, the song %lld bytes;"
                " all writes of the saving process %lld bytes (with the save's record)\n",
        static_cast<long long>(intoSong), static_cast<long long>(room), static_cast<long long>(QFile(path).size()),
        static_cast<long long>(processTotal));
}
BENCHMARK(FittingSaveWritesOnlyTheTag)->Iterations(1)->Unit(benchmark::kMillisecond);

const char* const kMutagenScript = R"(
import sys, time
from mutagen.id3 import ID3, TIT2
path, title = sys.argv[1], sys.argv[2]
tag = ID3(path)
tag.add(TIT2(encoding=3, text=title))
start = time.perf_counter()
tag.save(path)
print(time.perf_counter() - start)
)";

// Seconds for mutagen's save, or -1.
double mutagenSave(const QString& path)
{
    QProcess python;
    python.start(
        QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromLatin1(kMutagenScript), path, kTitle});
    if (!python.waitForFinished(600000) || python.exitCode() != 0)
        return -1;
    return python.readAllStandardOutput().trimmed().toDouble();
}

double ourSave(const QString& path, bool insertRange)
{
    tagio::saveSettings().allowInsertRange = insertRange;
    QElapsedTimer timer;
    timer.start();
    const bool saved = saveTitle(path, kTitle);
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    tagio::saveSettings().allowInsertRange = true;
    return saved ? seconds : -1;
}

void GrowingSaveVsMutagen(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("song.mp3"));
    const QByteArray bytes = song();
    double inserted = 0, moved = 0, theirs = 0;
    for (auto _ : state) {
        // Best of three each, every save on a fresh copy of the same song.
        inserted = moved = theirs = 1e9;
        for (int round = 0; round < 3; ++round) {
            if (!writeSong(path, bytes))
                break;
            inserted = std::min(inserted, ourSave(path, true));
            writeSong(path, bytes);
            moved = std::min(moved, ourSave(path, false));
            writeSong(path, bytes);
            theirs = std::min(theirs, mutagenSave(path));
        }
        state.SetIterationTime(inserted);
    }
    if (inserted < 0 || moved < 0) {
        state.SkipWithError("our save failed");
        return;
    }
    state.counters["ours_ms"] = inserted * 1e3;
    state.counters["ours_moving_ms"] = moved * 1e3;
    if (theirs > 0) {
        state.counters["mutagen_ms"] = theirs * 1e3;
        std::printf("growing save of a 50 MB song: ours %.2f ms (room inserted by the file system), %.2f ms (audio "
                    "moved up by reads and writes); mutagen (mid3v2's library) %.2f ms\n",
            inserted * 1e3, moved * 1e3, theirs * 1e3);
    } else {
        state.SkipWithError("python3-mutagen is not available");
    }
}
BENCHMARK(GrowingSaveVsMutagen)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    CommonRoutines::LoadGenreNames();
    // The save whose writes strace counts, in a process of its own.
    if (argc == 4 && std::strcmp(argv[1], kChildFlag) == 0) {
        const qint64 before = processWrites();
        const bool saved = saveTitle(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
        std::printf("%lld\n", static_cast<long long>(processWrites() - before));
        return saved ? 0 : 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
