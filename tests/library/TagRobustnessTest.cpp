// Every reader over outside files: the shared corpus of other tools' test files (when present)
// and the inputs that once made a fuzzer fail. No crash, no hang; and where a tag is written
// back, every byte behind the old tag stays.
#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "Slowdown.h"
#include "TagFixtures.h"
#include "TestSupport.h"
#include "library/ChangeMP3Tags.h"
#include "library/FindSongTags.h"
#include "uiservices/MsgBoxEnhanced.h"

namespace {

constexpr qint64 kSlowMs = 2000;

QStringList filesUnder(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!QFileInfo(path).fileName().startsWith(u'.'))
            files.append(path);
    }
    files.sort();
    return files;
}

// Runs every reader over a copy of the bytes under each extension they care about.
void readEverything(const QByteArray& bytes, const QTemporaryDir& dir)
{
    for (const char* extension : {"mp3", "wav", "mid", "wma"}) {
        const QString path = fx::writeFile(dir, QStringLiteral("input.") + QLatin1String(extension), bytes);
        cMP3ID3v2 tag;
        try {
            tag.setMP3File(path);
        } catch (const TagError&) {
        }
        ChangeMP3Tags song;
        song.LoadSongInfo(path);
        FindSongTags search;
        (void)search.ReadSongInfo(path);
    }
}

// Writes the tag read from `bytes` back and checks what the file then holds.
void rewriteAndCheck(const QByteArray& bytes, const QTemporaryDir& dir)
{
    const QString path = fx::writeFile(dir, QStringLiteral("rewrite.mp3"), bytes);
    cMP3ID3v2 tag;
    try {
        tag.setMP3File(path);
    } catch (const TagError&) {
        return; // a tag that cannot be read whole is not written back by the program
    }
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    const qint64 oldEnd = cMP3ID3v2::KnownTagExtent(buffer).end;
    try {
        tag.Update();
    } catch (const TagError& error) {
        EXPECT_EQ(fx::readFile(path), bytes) << "a failed update changed the file: " << error.what();
        return;
    }
    const QByteArray written = fx::readFile(path);
    EXPECT_TRUE(written.endsWith(bytes.mid(oldEnd))) << "bytes behind the old tag (end " << oldEnd << ") changed";
    cMP3ID3v2 reread;
    reread.setMP3File(path);
    EXPECT_EQ(reread.TagPosition(), 4);
    EXPECT_EQ(reread.Title(), tag.Title());
    EXPECT_EQ(reread.Artist(), tag.Artist());
    EXPECT_EQ(reread.Album(), tag.Album());
    EXPECT_EQ(reread.Genre(), tag.Genre());
}

// Saves the song information read from `bytes`: the audio between the old tag and the trailer
// stays, and one trailer ends the file.
void saveSongAndCheck(const QByteArray& bytes, const QTemporaryDir& dir)
{
    const QString path = fx::writeFile(dir, QStringLiteral("save.mp3"), bytes);
    ChangeMP3Tags song;
    song.LoadSongInfo(path);
    cMP3ID3v2 probe;
    try {
        probe.setMP3File(path);
    } catch (const TagError&) {
        return;
    }
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    const qint64 oldEnd = cMP3ID3v2::KnownTagExtent(buffer).end;
    const bool hadTrailer = bytes.size() >= 128 && bytes.right(128).left(3).toUpper() == "TAG";
    const qint64 audio = bytes.size() - oldEnd - (hadTrailer ? 128 : 0);
    if (!song.SaveMp3Info(path)) {
        // Only a tag that cannot be read whole may stop the save, and then nothing is written.
        EXPECT_EQ(fx::readFile(path), bytes);
        cMP3ID3v2 check;
        EXPECT_THROW(check.setMP3File(path), TagError);
        return;
    }
    const QByteArray written = fx::readFile(path);
    if (audio > 0 && bytes.size() >= 128) {
        EXPECT_EQ(written.mid(written.size() - 128 - audio, audio), bytes.mid(oldEnd, audio));
        EXPECT_EQ(written.right(128).left(3), QByteArray("TAG"));
    }
}

TEST(TagRobustness, SharedCorpus)
{
    const QString corpus = fx::corpusDir();
    if (corpus.isEmpty())
        GTEST_SKIP() << "no shared corpus";
    MsgDefs::SetTestResponder([](const QString&, int, const QString&) { return 1; });
    QTemporaryDir dir;
    for (const QString& file : filesUnder(corpus)) {
        SCOPED_TRACE(file.toStdString());
        const QByteArray bytes = fx::readFile(file);
        QElapsedTimer timer;
        timer.start();
        readEverything(bytes, dir);
        rewriteAndCheck(bytes, dir);
        saveSongAndCheck(bytes, dir);
        EXPECT_LT(timer.elapsed(), testsupport::slowed(kSlowMs));
    }
    MsgDefs::SetTestResponder(nullptr);
}

TEST(TagRobustness, FormerFuzzerFindings)
{
    const QStringList files = filesUnder(testsupport::sourceDir() + QStringLiteral("/tests/library/fuzz-regressions"));
    if (files.isEmpty())
        GTEST_SKIP() << "no fuzzer findings kept";
    QTemporaryDir dir;
    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        const QByteArray bytes = fx::readFile(file);
        readEverything(bytes, dir);
        rewriteAndCheck(bytes, dir);
        MsgDefs::SetTestResponder([](const QString&, int, const QString&) { return 1; });
        saveSongAndCheck(bytes, dir);
        MsgDefs::SetTestResponder(nullptr);
    }
}

} // namespace
