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
// - How long a save that grows the tag leaves a 50 MB song not whole: from the first byte moved
//   up (or the room inserted by the file system) to the end of the new tag's write, on tmpfs
//   (where the audio must move) and on a file system that inserts the room; against a plain copy
//   of the song's bytes into a new file in the same folder, the least that moving them costs.
//
// The song's audio is MPEG-like frames; every file is in the page cache when it is saved.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

#include "FileSystemKinds.h"
#include "library/ChangeMP3Tags.h"
#include "library/TagFileIo.h"
#include "platform/files/InPlaceEdit.h"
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

struct Window {
    double notWholeMs = -1;
    double saveMs = -1;
};

// The edit a save makes when the tag must grow on a 50 MB song: 64 KB of room written whole with
// the new tag, and the trailer. Best of three.
Window growingEdit(const QString& folder, bool insertRange)
{
    QTemporaryDir dir(folder + QStringLiteral("/orvalen-bench-XXXXXX"));
    QTemporaryDir journal;
    const QString path = dir.filePath(QStringLiteral("song.mp3"));
    const QByteArray bytes = song();
    Window best {1e9, 1e9};
    for (int round = 0; round < 3; ++round) {
        if (!writeSong(path, bytes))
            return {};
        constexpr qint64 kRoom = 64 * 1024;
        platform::files::InPlaceEdit edit;
        edit.expectedSize = bytes.size();
        edit.growAtStart = kRoom;
        edit.writes = {{0, QByteArray(kRoom, 't')}, {kRoom + bytes.size() - 128, QByteArray(128, 'v')}};
        platform::files::InPlaceEditOptions options;
        options.journalFolder = journal.path();
        options.allowInsertRange = insertRange;
        QElapsedTimer timer;
        timer.start();
        const platform::files::InPlaceEditResult result = platform::files::editInPlace(path, edit, options);
        const double saveMs = double(timer.nsecsElapsed()) / 1e6;
        if (!result)
            return {};
        best.notWholeMs = std::min(best.notWholeMs, double(result.notWholeNanoseconds) / 1e6);
        best.saveMs = std::min(best.saveMs, saveMs);
    }
    return best;
}

// A copy of the song's bytes into a new file in `folder`, from the page cache; best of three.
double plainCopyMs(const QString& folder)
{
    QTemporaryDir dir(folder + QStringLiteral("/orvalen-bench-XXXXXX"));
    const QString from = dir.filePath(QStringLiteral("song.mp3"));
    if (!writeSong(from, song()))
        return -1;
    double best = 1e9;
    for (int round = 0; round < 3; ++round) {
        QElapsedTimer timer;
        timer.start();
        QFile source(from);
        QFile target(dir.filePath(QStringLiteral("copy.mp3")));
        if (!source.open(QIODevice::ReadOnly) || !target.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return -1;
        QByteArray buffer(1024 * 1024, Qt::Uninitialized);
        for (qint64 n; (n = source.read(buffer.data(), buffer.size())) > 0;)
            target.write(buffer.constData(), n);
        target.close();
        best = std::min(best, double(timer.nsecsElapsed()) / 1e6);
    }
    return best;
}

void NotWholeWindow(benchmark::State& state)
{
    const QString tmpfs = testsupport::onTmpfs(QStringLiteral("/dev/shm")) ? QStringLiteral("/dev/shm") : QString();
    const QString inserting = testsupport::insertsRoom(QDir::tempPath()) ? QDir::tempPath() : QString();
    Window moved;
    Window inserted;
    double copyMs = -1;
    for (auto _ : state) {
        if (!tmpfs.isEmpty()) {
            moved = growingEdit(tmpfs, false);
            copyMs = plainCopyMs(tmpfs);
        }
        if (!inserting.isEmpty())
            inserted = growingEdit(inserting, true);
        state.SetIterationTime(std::max(moved.notWholeMs, 0.0) / 1e3);
    }
    if (moved.saveMs < 0 && inserted.saveMs < 0) {
        state.SkipWithError("neither tmpfs nor a file system that inserts room is here");
        return;
    }
    state.counters["tmpfs_not_whole_ms"] = moved.notWholeMs;
    state.counters["tmpfs_save_ms"] = moved.saveMs;
    state.counters["tmpfs_plain_copy_ms"] = copyMs;
    state.counters["inserted_not_whole_ms"] = inserted.notWholeMs;
    state.counters["inserted_save_ms"] = inserted.saveMs;
    std::printf("a 50 MB song not whole while its tag grows: on tmpfs %.2f ms (the whole save %.2f ms; a plain copy "
                "of its bytes in the same folder %.2f ms); where the file system inserts the room %.3f ms (the "
                "whole save %.2f ms)\n",
        moved.notWholeMs, moved.saveMs, copyMs, inserted.notWholeMs, inserted.saveMs);
}
BENCHMARK(NotWholeWindow)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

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
