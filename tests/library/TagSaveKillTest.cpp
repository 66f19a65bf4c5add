// A tag save that must grow a 50 MB song, killed at ten moments of moving its audio up: each
// time, once the program has started again, the song has its old or its new tag, its audio byte
// for byte, an outside reader reads it, and no other file lies beside it. The way the file system
// inserts the room at once is switched off, so that the save takes long enough to be killed in.
//
// A save that must grow a song, killed at twenty points of its writes, on a file system that
// inserts the room (ext4, XFS) and on tmpfs, where the audio moves: the record it leaves never
// writes into a song the user put back from a copy, nor over another program's save.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <iostream>

#include "FileSystemKinds.h"
#include "Slowdown.h"
#include "TagFixtures.h"
#include "library/ChangeMP3Tags.h"
#include "library/TagFileIo.h"
#include "services/CommonTables.h"
#include "uiservices/MsgBoxEnhanced.h"

namespace {

const char* const kChildVariable = "ORVALEN_TAG_KILL_CHILD";
// The child's save kills itself after this many bytes written into the song.
const char* const kKillAfterVariable = "ORVALEN_TAG_KILL_AFTER";
// "1": the child's save lets the file system insert the room.
const char* const kInsertVariable = "ORVALEN_TAG_KILL_INSERT";
// Set: the child is the next start, which completes or gives up what a killed save left.
const char* const kFinishVariable = "ORVALEN_TAG_FINISH_CHILD";
constexpr qint64 kSongSize = 50LL * 1024 * 1024;
const QString kOldTitle = QStringLiteral("Old title");
const QString kNewTitle = QStringLiteral("A new title that needs more room");

// The progress a save in the middle of its move has noted: the bytes moved so far; -1 while no
// save is under way.
qint64 movedSoFar(const QString& journalFolder)
{
    const QStringList records = QDir(journalFolder).entryList({QStringLiteral("*.edit")}, QDir::Files);
    if (records.isEmpty())
        return -1;
    QFile record(QDir(journalFolder).filePath(records.first()));
    if (!record.open(QIODevice::ReadOnly) || !record.seek(16))
        return 0;
    const QByteArray bytes = record.read(8);
    qint64 value = 0;
    for (qsizetype i = bytes.size() - 1; i >= 0; --i)
        value = (value << 8) | quint8(bytes.at(i));
    return value;
}

// A data folder of the test's own, so that no other test's saves share the records: the child
// saves with it, and this process completes the saves with it.
class OwnDataFolder {
public:
    OwnDataFolder() { tagio::saveSettings().journalFolder = journal(); }
    ~OwnDataFolder() { tagio::saveSettings().journalFolder.clear(); }
    QString path() const { return m_dir.path(); }
    QString journal() const { return m_dir.filePath(QStringLiteral("tag-saves")); }

private:
    QTemporaryDir m_dir;
};

// Starts the child's save of `song` and kills it once the save has moved `threshold` bytes (or
// has begun, for 0); true when it was killed before it ended. The child's output in `output`.
bool killDuringSave(const QString& song, const OwnDataFolder& data, qint64 threshold, QString* output)
{
    const QString journal = data.journal();
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kChildVariable), song);
    env.insert(QStringLiteral("ORVALEN_DATA_DIR"), data.path());
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=TagSaveKillChild.*")});
    if (!child.waitForStarted())
        return false;
    bool killed = false;
    while (child.state() != QProcess::NotRunning) {
        if (movedSoFar(journal) >= threshold) {
            ::kill(pid_t(child.processId()), SIGKILL);
            killed = true;
            break;
        }
        child.waitForFinished(1);
    }
    child.waitForFinished(60000 * testsupport::slowdown());
    *output = QString::fromLocal8Bit(child.readAll());
    return killed;
}

} // namespace

// Run by the kill test below in a child process; does nothing in a normal run.
TEST(TagSaveKillChild, SavesUntilKilled)
{
    const QString path = qEnvironmentVariable(kChildVariable);
    if (path.isEmpty())
        GTEST_SKIP() << "runs only as a child of TagSaveKill";
    CommonRoutines::LoadGenreNames();
    MsgDefs::SetTestResponder([](const QString& prompt, int, const QString&) {
        ADD_FAILURE() << "unexpected message: " << prompt.toStdString();
        return 1;
    });
    tagio::saveSettings().allowInsertRange = qEnvironmentVariable(kInsertVariable) == QStringLiteral("1");
    if (qEnvironmentVariableIsSet(kKillAfterVariable))
        tagio::saveSettings().killAfterBytes = qEnvironmentVariable(kKillAfterVariable).toLongLong();
    ChangeMP3Tags tags;
    tags.LoadSongInfo(path);
    tags.Song.Title = kNewTitle;
    EXPECT_TRUE(tags.SaveMp3Info(path));
}

// The next start, run by the tests below in a child process.
TEST(TagSaveKillChild, FinishesWhatAKilledSaveLeft)
{
    if (!qEnvironmentVariableIsSet(kFinishVariable))
        GTEST_SKIP() << "runs only as a child of TagSaveKill";
    tagio::finishInterruptedSaves();
}

TEST(TagSaveKill, AKilledSaveLeavesTheOldOrTheNewTagAndNothingBesideTheSong)
{
    const QString ffprobe = QStandardPaths::findExecutable(QStringLiteral("ffprobe"));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString piece = fx::makeMp3(dir, QStringLiteral("piece.mp3"), 10.0);
    if (piece.isEmpty() || ffprobe.isEmpty())
        GTEST_SKIP() << "ffmpeg or ffprobe missing";
    // 50 MB of audio: the same frames again and again, a stream every player plays through.
    const QByteArray frames = fx::readFile(piece);
    QByteArray audio;
    audio.reserve(kSongSize + frames.size());
    while (audio.size() < kSongSize)
        audio += frames;
    QFile::remove(piece);
    // A tag without padding, so that the new title must grow it, and a trailer.
    const QByteArray title = QByteArray(1, '\0') + kOldTitle.toLatin1();
    const QByteArray oldTag = fx::tag(3, fx::synchSafe(quint32(10 + title.size())), fx::frame("TIT2", title));
    const QByteArray oldSong = oldTag + audio + fx::trailer(kOldTitle.toLatin1(), "Band", "", "", 0, 126);

    const QString songFolder = dir.filePath(QStringLiteral("songs"));
    ASSERT_TRUE(QDir().mkpath(songFolder));
    const QString song = songFolder + QStringLiteral("/Song.mp3");
    const OwnDataFolder data;
    const QString journal = data.journal();

    int interrupted = 0;
    for (int moment = 0; moment < 10; ++moment) {
        SCOPED_TRACE("moment " + std::to_string(moment));
        {
            QFile file(song);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_EQ(file.write(oldSong), oldSong.size());
        }
        // Killed once the move has gone a tenth further than the moment before (the first as
        // soon as the save has begun), or found finished.
        QString output;
        const bool killed = killDuringSave(song, data, audio.size() * moment / 10, &output);
        if (!killed) {
            EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
        }
        if (killed && movedSoFar(journal) >= 0)
            ++interrupted;

        // The next start completes what the killed save left.
        tagio::finishInterruptedSaves();
        EXPECT_TRUE(QDir(journal).entryList({QStringLiteral("*.edit*")}, QDir::Files).isEmpty());
        EXPECT_EQ(QDir(songFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            QStringList {QStringLiteral("Song.mp3")});

        const QByteArray now = fx::readFile(song);
        QFile file(song);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const qint64 tagEnd = cMP3ID3v2::KnownTagExtent(file).end;
        file.close();
        ASSERT_GT(tagEnd, 0);
        EXPECT_TRUE(now.mid(tagEnd, audio.size()) == audio) << "the audio is not what it was";
        EXPECT_EQ(now.size(), tagEnd + audio.size() + 128);
        cMP3ID3v2 tag;
        tag.setMP3File(song);
        EXPECT_TRUE(tag.Title() == kOldTitle || tag.Title() == kNewTitle) << tag.Title().toStdString();
        EXPECT_EQ(fx::ffprobeTitle(song), tag.Title());
    }
    std::cout << "kills in the middle of a save: " << interrupted << " of 10" << std::endl;
    EXPECT_GE(interrupted, 5);
}

// A save killed in its middle, whose song is then replaced by another file before the next
// start: the other file is left as it is, and the record of the save goes.
TEST(TagSaveKill, ARecordOfAReplacedSongIsDropped)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString song = fx::writeFile(dir, QStringLiteral("Song.mp3"), fx::audio(4 * 1024 * 1024));
    const OwnDataFolder data;
    const QString journal = data.journal();
    QString output;
    const bool killed = killDuringSave(song, data, 1, &output);
    if (!killed || movedSoFar(journal) < 0)
        GTEST_SKIP() << "the save ended before it could be killed";
    const QByteArray other = fx::audio(5000);
    ASSERT_TRUE(QFile::remove(song));
    fx::writeFile(dir, QStringLiteral("Song.mp3"), other);
    tagio::finishInterruptedSaves();
    EXPECT_EQ(fx::readFile(song), other);
    EXPECT_TRUE(QDir(journal).entryList({QStringLiteral("*.edit*")}, QDir::Files).isEmpty());
}

namespace {

struct ChildRun {
    bool killed = false;
    int exitCode = -1;
    QString output;
};

// Runs one of the child tests above with `variables` and the test's data folder.
ChildRun runChild(const QString& filter, const OwnDataFolder& data, const QList<QPair<const char*, QString>>& variables)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const auto& [name, value] : variables)
        env.insert(QString::fromLatin1(name), value);
    env.insert(QStringLiteral("ORVALEN_DATA_DIR"), data.path());
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + filter});
    ChildRun run;
    if (!child.waitForStarted() || !child.waitForFinished(120000 * testsupport::slowdown()))
        return run;
    run.killed = child.exitStatus() == QProcess::CrashExit;
    run.exitCode = child.exitCode();
    run.output = QString::fromLocal8Bit(child.readAll());
    return run;
}

// A save of a new title into `song` that kills itself after `killAfter` bytes written into it.
bool saveKilledAt(const QString& song, const OwnDataFolder& data, bool insertRange, qint64 killAfter)
{
    const ChildRun run = runChild(QStringLiteral("TagSaveKillChild.SavesUntilKilled"), data,
        {{kChildVariable, song}, {kKillAfterVariable, QString::number(killAfter)},
            {kInsertVariable, insertRange ? QStringLiteral("1") : QStringLiteral("0")}});
    EXPECT_TRUE(run.killed) << run.output.toStdString();
    return run.killed;
}

// The next start; what it said.
QString nextStart(const OwnDataFolder& data)
{
    const ChildRun run = runChild(
        QStringLiteral("TagSaveKillChild.FinishesWhatAKilledSaveLeft"), data, {{kFinishVariable, QStringLiteral("1")}});
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    return run.output;
}

struct SongPlace {
    const char* kind;
    QString folder;
    bool insertRange;
};

// A folder on a file system that inserts room at a file's start, and one on tmpfs; a kind this
// machine has nowhere is left empty.
QList<SongPlace> songPlaces()
{
    SongPlace inserting {"a file system that inserts the room (ext4, XFS)", {}, true};
    for (const QString& folder : {QDir::tempPath(), QDir::currentPath(), QDir::homePath()}) {
        if (testsupport::insertsRoom(folder)) {
            inserting.folder = folder;
            break;
        }
    }
    SongPlace moving {"tmpfs, where the audio moves up", {}, false};
    for (const QString& folder :
        {QStringLiteral("/dev/shm"), qEnvironmentVariable("XDG_RUNTIME_DIR"), QDir::tempPath()}) {
        if (!folder.isEmpty() && testsupport::onTmpfs(folder)) {
            moving.folder = folder;
            break;
        }
    }
    return {inserting, moving};
}

// A song whose tag has no room to spare, with a trailer: a longer title must grow it.
struct GrowingSong {
    QByteArray audio;
    QByteArray bytes;
    qint64 tagSize = 0;
};

GrowingSong growingSong(const QTemporaryDir& scratch)
{
    GrowingSong song;
    const QString piece = fx::makeMp3(scratch, QStringLiteral("piece.mp3"), 10.0);
    if (piece.isEmpty())
        return song;
    const QByteArray frames = fx::readFile(piece);
    while (song.audio.size() < 8 * 1024 * 1024)
        song.audio += frames;
    const QByteArray title = QByteArray(1, '\0') + kOldTitle.toLatin1();
    const QByteArray tag = fx::tag(3, fx::synchSafe(quint32(10 + title.size())), fx::frame("TIT2", title));
    song.tagSize = tag.size();
    song.bytes = tag + song.audio + fx::trailer(kOldTitle.toLatin1(), "Band", "", "", 0, 255);
    return song;
}

void writeSong(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

qint64 tagEnd(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? cMP3ID3v2::KnownTagExtent(file).end : -1;
}

// Whether the file is a tag followed by `audio` byte for byte and a trailer: the song plays whole.
bool wholeSong(const QString& path, const QByteArray& audio)
{
    const QByteArray now = fx::readFile(path);
    const qint64 end = tagEnd(path);
    return end > 0 && now.size() == end + audio.size() + 128 && now.mid(end, audio.size()) == audio;
}

// The bytes an uninterrupted save of the new title writes into `song`: the room with the new tag
// and the trailer, and all the old bytes where they move up.
qint64 bytesOfASave(const QString& song, const QByteArray& oldSong, bool insertRange)
{
    writeSong(song, oldSong);
    tagio::saveSettings().allowInsertRange = insertRange;
    ChangeMP3Tags tags;
    tags.LoadSongInfo(song);
    tags.Song.Title = kNewTitle;
    const bool saved = tags.SaveMp3Info(song);
    tagio::saveSettings().allowInsertRange = true;
    if (!saved)
        return -1;
    return tagEnd(song) + 128 + (insertRange ? 0 : oldSong.size());
}

constexpr int kKillPoints = 20;

// Where the save is killed, as a count of the bytes it has written into the song, for point 0 to
// kKillPoints - 1: where the audio moves up, fourteen points through the move and six through
// the tag and trailer written after it; otherwise all of them through the writes. The first point
// is before any byte, the last after every byte, with the record still there.
qint64 killPoint(int point, qint64 total, qint64 moved)
{
    constexpr int kInMove = 14;
    if (moved == 0)
        return total * point / (kKillPoints - 1);
    if (point < kInMove)
        return moved * point / kInMove;
    return moved + (total - moved) * (point - kInMove) / (kKillPoints - 1 - kInMove);
}

// For each kind of file system this machine has a folder on: the save killed at each point of
// its writes, every time on the old song afresh, then `afterKill` on the song; `placeDone` after
// the last point. False when there is neither kind.
bool killAtEachPoint(const GrowingSong& old, const OwnDataFolder& data,
    const std::function<void(const SongPlace&, const QString& song)>& afterKill,
    const std::function<void(const SongPlace&)>& placeDone)
{
    int places = 0;
    for (const SongPlace& place : songPlaces()) {
        SCOPED_TRACE(place.kind);
        if (place.folder.isEmpty()) {
            std::cout << "no folder on " << place.kind << " here: not tested there" << std::endl;
            continue;
        }
        ++places;
        QTemporaryDir dir(place.folder + QStringLiteral("/orvalen-songs-XXXXXX"));
        EXPECT_TRUE(dir.isValid());
        const QString song = dir.filePath(QStringLiteral("Song.mp3"));
        const qint64 total = bytesOfASave(song, old.bytes, place.insertRange);
        EXPECT_GT(total, 0);
        for (int point = 0; point < kKillPoints && total > 0; ++point) {
            const qint64 killAfter = killPoint(point, total, place.insertRange ? 0 : old.bytes.size());
            SCOPED_TRACE("killed after " + std::to_string(killAfter) + " of " + std::to_string(total) + " bytes");
            writeSong(song, old.bytes);
            if (!saveKilledAt(song, data, place.insertRange, killAfter))
                break;
            afterKill(place, song);
        }
        placeDone(place);
    }
    return places > 0;
}

} // namespace

// Killed at each point, the song is then put back from the user's copy with cp (the same file,
// its old size): neither the next start nor the next save writes anything of the old save into
// it, and the next save's song has the copy's audio byte for byte.
TEST(TagSaveKill, ASongPutBackFromACopyIsNeverWrittenByTheKilledSavesRecord)
{
    CommonRoutines::LoadGenreNames();
    QTemporaryDir scratch;
    const GrowingSong old = growingSong(scratch);
    if (old.bytes.isEmpty())
        GTEST_SKIP() << "ffmpeg missing";
    const OwnDataFolder data;
    const QString copy = scratch.filePath(QStringLiteral("Copy of Song.mp3"));
    writeSong(copy, old.bytes);
    int givenUp = 0;
    const bool tested = killAtEachPoint(
        old, data,
        [&](const SongPlace& place, const QString& song) {
            ASSERT_EQ(testsupport::runProgram(QStringLiteral("cp"), {copy, song}), 0);
            const QString said = nextStart(data);
            if (said.contains(QStringLiteral("given up")))
                ++givenUp;
            EXPECT_EQ(fx::readFile(song), old.bytes) << "the next start wrote into the song put back";
            EXPECT_TRUE(QDir(data.journal()).entryList({QStringLiteral("*.edit*")}, QDir::Files).isEmpty());

            tagio::saveSettings().allowInsertRange = place.insertRange;
            ChangeMP3Tags tags;
            tags.LoadSongInfo(song);
            tags.Song.Title = kNewTitle;
            EXPECT_TRUE(tags.SaveMp3Info(song));
            tagio::saveSettings().allowInsertRange = true;
            EXPECT_TRUE(wholeSong(song, old.audio)) << "the audio is not the copy's";
            cMP3ID3v2 tag;
            tag.setMP3File(song);
            EXPECT_EQ(tag.Title(), kNewTitle);
        },
        [&](const SongPlace& place) {
            std::cout << place.kind << ": " << givenUp << " of " << kKillPoints
                      << " records given up at the next start, none written into the copy" << std::endl;
            EXPECT_EQ(givenUp, kKillPoints);
            givenUp = 0;
        });
    if (!tested)
        GTEST_SKIP() << "neither kind of file system here";
}

// Killed at each point, another program (mutagen) then saves a comment into the song before the
// next start: that change is kept with the song whole, or the record is given up with the song
// exactly as the other program left it.
TEST(TagSaveKill, AnotherProgramsSaveAfterAKilledSaveIsKept)
{
    if (!fx::hasMutagen())
        GTEST_SKIP() << "python3-mutagen missing";
    CommonRoutines::LoadGenreNames();
    QTemporaryDir scratch;
    const GrowingSong old = growingSong(scratch);
    if (old.bytes.isEmpty())
        GTEST_SKIP() << "ffmpeg missing";
    const QString comment = QStringLiteral("Saved by another program");
    const QString addComment = QStringLiteral("import sys\n"
                                              "from mutagen.id3 import ID3, COMM, ID3NoHeaderError\n"
                                              "try:\n"
                                              "    t = ID3(sys.argv[1])\n"
                                              "except ID3NoHeaderError:\n"
                                              "    t = ID3()\n"
                                              "t.add(COMM(encoding=3, lang='eng', desc='', text=sys.argv[2]))\n"
                                              "t.save(sys.argv[1])\n");
    const QString readComment = QStringLiteral("import sys\n"
                                               "from mutagen.id3 import ID3\n"
                                               "print([str(c) for c in ID3(sys.argv[1]).getall('COMM')])\n");
    const OwnDataFolder data;
    int keptWhole = 0;
    int leftAsTheOtherLeftIt = 0;
    int leftNotWhole = 0;
    const bool tested = killAtEachPoint(
        old, data,
        [&](const SongPlace&, const QString& song) {
            const bool otherSaved = fx::python(addComment, {song, comment}) == 0;
            const QByteArray leftByOther = fx::readFile(song);
            const QString said = nextStart(data);
            EXPECT_TRUE(QDir(data.journal()).entryList({QStringLiteral("*.edit*")}, QDir::Files).isEmpty());
            if (fx::readFile(song) == leftByOther) {
                // Given up (or there was nothing left to do): the other program's song, as it is.
                ++leftAsTheOtherLeftIt;
                if (!wholeSong(song, old.audio))
                    ++leftNotWhole;
                if (otherSaved) {
                    EXPECT_TRUE(said.contains(QStringLiteral("given up"))) << said.toStdString();
                }
                return;
            }
            // Completed: whole, and with the other program's change where it made one.
            ++keptWhole;
            EXPECT_TRUE(wholeSong(song, old.audio)) << "the song is not whole";
            if (otherSaved) {
                QByteArray out;
                ASSERT_EQ(fx::python(readComment, {song}, &out), 0);
                EXPECT_TRUE(out.contains(comment.toLatin1())) << out.toStdString();
            }
        },
        [&](const SongPlace& place) {
            std::cout << place.kind << ": after the other program's save, " << leftAsTheOtherLeftIt
                      << " songs left as it left them (" << leftNotWhole << " of them not whole: killed while the "
                      << "song was not whole), " << keptWhole << " completed with its change kept" << std::endl;
            keptWhole = leftAsTheOtherLeftIt = leftNotWhole = 0;
        });
    if (!tested)
        GTEST_SKIP() << "neither kind of file system here";
}
