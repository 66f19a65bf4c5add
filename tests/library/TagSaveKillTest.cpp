// A tag save that must grow a 50 MB song, killed at ten moments of moving its audio up: each
// time, once the program has started again, the song has its old or its new tag, its audio byte
// for byte, an outside reader reads it, and no other file lies beside it. The way the file system
// inserts the room at once is switched off, so that the save takes long enough to be killed in.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <iostream>

#include "Slowdown.h"
#include "TagFixtures.h"
#include "library/ChangeMP3Tags.h"
#include "library/TagFileIo.h"
#include "services/CommonTables.h"
#include "uiservices/MsgBoxEnhanced.h"

namespace {

const char* const kChildVariable = "ORVALEN_TAG_KILL_CHILD";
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
    tagio::saveSettings().allowInsertRange = false;
    ChangeMP3Tags tags;
    tags.LoadSongInfo(path);
    tags.Song.Title = kNewTitle;
    EXPECT_TRUE(tags.SaveMp3Info(path));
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
