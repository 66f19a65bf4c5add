// Tags written by other programs survive a save of the song information window that changes
// only the title: files made by ffmpeg (and one with a hand-made version 2.2 tag in front of
// ffmpeg's audio), saved here, then read back by ffprobe, and their frames compared byte for byte.
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "TagFixtures.h"
#include "TestSupport.h"
#include "library/ChangeMP3Tags.h"
#include "library/cMP3ID3v2.h"
#include "uiservices/MsgBoxEnhanced.h"

namespace {

QString program(const char* name)
{
    return QStandardPaths::findExecutable(QString::fromLatin1(name));
}

int run(const QString& executable, const QStringList& args, QByteArray* out = nullptr)
{
    return testsupport::runProgram(executable, args, out);
}

// One frame of a version 2.2, 2.3 or 2.4 tag at the start of a file: its id, and its whole bytes
// (header and data).
struct RawFrame {
    QByteArray id;
    QByteArray bytes;
};

// The frames of the tag at the start of `file`, split by the sizes of its version; a small
// reader of its own, so that the test does not trust the code it checks.
QList<RawFrame> rawFrames(const QByteArray& file, int* version = nullptr)
{
    QList<RawFrame> frames;
    if (!file.startsWith("ID3") || file.size() < 10)
        return frames;
    const int v = quint8(file.at(3));
    if (version)
        *version = v;
    qint64 tagSize = 0;
    for (int i = 6; i < 10; ++i)
        tagSize = tagSize << 7 | (quint8(file.at(i)) & 0x7F);
    const qint64 end = std::min<qint64>(10 + tagSize, file.size());
    const int headerSize = v == 2 ? 6 : 10;
    const int idSize = v == 2 ? 3 : 4;
    for (qint64 at = 10; at + headerSize <= end;) {
        const QByteArray id = file.mid(at, idSize);
        if (id.at(0) == 0)
            break;
        qint64 size = 0;
        for (int i = idSize; i < (v == 2 ? 6 : 8); ++i)
            size = v == 4 ? size << 7 | (quint8(file.at(at + i)) & 0x7F) : size << 8 | quint8(file.at(at + i));
        frames.append({id, file.mid(at, headerSize + size)});
        at += headerSize + size;
    }
    return frames;
}

// Where the tag at the start of a file ends: its header's synch-safe size after the header.
qint64 tagEnd(const QByteArray& file)
{
    qint64 size = 0;
    for (int i = 6; i < 10 && i < file.size(); ++i)
        size = size << 7 | (quint8(file.at(i)) & 0x7F);
    return 10 + size;
}

QByteArray synchSafe(quint32 value)
{
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = char((value >> (21 - 7 * i)) & 0x7F);
    return bytes;
}

// A frame no program knows, put first into the tag of a file ffmpeg wrote (whose header size is
// synch-safe in both versions).
QByteArray withUnknownFrame(const QByteArray& file, int version)
{
    const QByteArray data("unknown frame \x01\x02\x03", 17);
    const QByteArray size = version == 4 ? synchSafe(quint32(data.size())) : fx::be32(quint32(data.size()));
    // Flags: keep the frame when the tag is changed, drop it when the file is changed.
    const QByteArray frame
        = "XTST" + size + QByteArray(version == 4 ? "\x00\x20" : "\x00\x40", 2).left(1) + QByteArray(1, '\0') + data;
    qint64 tagSize = 0;
    for (int i = 6; i < 10; ++i)
        tagSize = tagSize << 7 | (quint8(file.at(i)) & 0x7F);
    return file.left(6) + synchSafe(quint32(tagSize + frame.size())) + frame + file.mid(10);
}

// A version 2.2 tag with a picture, a comment and a frame this program has no property for.
QByteArray tag22(const QByteArray& png)
{
    auto frame
        = [](const char* id, const QByteArray& data) { return QByteArray(id) + fx::be32(data.size()).mid(1) + data; };
    const QByteArray frames = frame("TT2", QByteArray("\0Old Title", 10)) + frame("TP1", QByteArray("\0Band", 5))
        + frame("TAL", QByteArray("\0Record", 7))
        + frame("TYE",
            QByteArray("\0"
                       "1999",
                5))
        + frame("TRK",
            QByteArray("\0"
                       "3/9",
                4))
        + frame("TCO", QByteArray("\0(17)", 5)) + frame("COM", QByteArray("\0eng\0A comment", 14))
        + frame("TP2", QByteArray("\0Orchestra", 10))
        + frame("PIC", QByteArray("\0PNG\x03", 5) + QByteArray("\0", 1) + png);
    const QByteArray padding(64, '\0');
    return "ID3" + QByteArray("\x02\x00\x00", 3) + synchSafe(quint32(frames.size() + padding.size())) + frames
        + padding;
}

// What ffprobe reads of a file: its tags (lower-case keys) and its picture stream.
struct Probe {
    QJsonObject tags;
    QString pictureCodec;
    int pictureWidth = 0;
};

Probe probe(const QString& path)
{
    Probe result;
    QByteArray out;
    if (run(program("ffprobe"),
            {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-of"), QStringLiteral("json"),
                QStringLiteral("-show_format"), QStringLiteral("-show_streams"), path},
            &out)
        != 0)
        return result;
    const QJsonObject root = QJsonDocument::fromJson(out).object();
    const QJsonObject tags = root.value(u"format").toObject().value(u"tags").toObject();
    for (auto it = tags.begin(); it != tags.end(); ++it)
        result.tags.insert(it.key().toLower(), it.value());
    for (const auto& stream : root.value(u"streams").toArray()) {
        const QJsonObject s = stream.toObject();
        if (s.value(u"codec_type").toString() == u"video") {
            result.pictureCodec = s.value(u"codec_name").toString();
            result.pictureWidth = s.value(u"width").toInt();
        }
    }
    return result;
}

class TagRoundTrip : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (program("ffmpeg").isEmpty() || program("ffprobe").isEmpty())
            GTEST_SKIP() << "ffmpeg and ffprobe are not installed";
        m_png = m_dir.filePath(QStringLiteral("cover.png"));
        ASSERT_EQ(run(program("ffmpeg"),
                      {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                          QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("color=c=red:s=24x16"),
                          QStringLiteral("-frames:v"), QStringLiteral("1"), m_png}),
            0);
        MsgDefs::SetTestResponder([](const QString&, int, const QString&) { return 1; });
    }
    void TearDown() override { MsgDefs::SetTestResponder(nullptr); }

    // An MP3 file that ffmpeg tagged with the given version, texts and the picture.
    QString ffmpegFile(const QString& name, int version)
    {
        QString path = m_dir.filePath(name);
        const QStringList args = {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
            QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
            QStringLiteral("sine=frequency=440:duration=1"), QStringLiteral("-i"), m_png, QStringLiteral("-map"),
            QStringLiteral("0:a"), QStringLiteral("-map"), QStringLiteral("1:v"), QStringLiteral("-c:a"),
            QStringLiteral("libmp3lame"), QStringLiteral("-c:v"), QStringLiteral("copy"),
            QStringLiteral("-disposition:v"), QStringLiteral("attached_pic"), QStringLiteral("-id3v2_version"),
            QString::number(version), QStringLiteral("-write_id3v1"), QStringLiteral("0"), QStringLiteral("-metadata"),
            QStringLiteral("title=Old Títle"), QStringLiteral("-metadata"), QStringLiteral("artist=Björk"),
            QStringLiteral("-metadata"), QStringLiteral("album=Ålbum"), QStringLiteral("-metadata"),
            QStringLiteral("date=2004"), QStringLiteral("-metadata"), QStringLiteral("track=7/12"),
            QStringLiteral("-metadata"), QStringLiteral("genre=Trip-Hop"), QStringLiteral("-metadata"),
            QStringLiteral("comment=Kommentar für alle"), QStringLiteral("-metadata:s:v"),
            QStringLiteral("comment=Cover (front)"), path};
        if (run(program("ffmpeg"), args) != 0)
            return {};
        return path;
    }

    QByteArray pictureOf(const QString& path)
    {
        QByteArray out;
        run(program("ffmpeg"),
            {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path, QStringLiteral("-map"),
                QStringLiteral("0:v"), QStringLiteral("-c"), QStringLiteral("copy"), QStringLiteral("-f"),
                QStringLiteral("image2pipe"), QStringLiteral("-")},
            &out);
        return out;
    }

    QTemporaryDir m_dir;
    QString m_png;
};

TEST_F(TagRoundTrip, TitleSaveKeepsEveryOtherFrameAndThePicture)
{
    struct Case {
        const char* name;
        int ffmpegVersion; // 0: a hand-made version 2.2 tag
        int writtenVersion;
        const char* textEncoding; // what the file's texts are in
    };
    const Case cases[] = {
        {"ffmpeg ID3v2.3, UTF-16", 3, 3, "\x01"},
        {"ffmpeg ID3v2.4, UTF-8", 4, 4, "\x03"},
        {"ID3v2.2 before ffmpeg audio", 0, 3, "\x00"},
    };
    const QByteArray png = fx::readFile(m_png);
    ASSERT_FALSE(png.isEmpty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString path;
        if (c.ffmpegVersion == 0) {
            const QString audioOnly = fx::makeMp3(m_dir, QStringLiteral("plain22.mp3"));
            ASSERT_FALSE(audioOnly.isEmpty());
            path = fx::writeFile(m_dir, QStringLiteral("v22.mp3"), tag22(png) + fx::readFile(audioOnly));
        } else {
            path = ffmpegFile(QStringLiteral("v%1.mp3").arg(c.ffmpegVersion), c.ffmpegVersion);
            ASSERT_FALSE(path.isEmpty());
            fx::writeFile(m_dir, QFileInfo(path).fileName(), withUnknownFrame(fx::readFile(path), c.ffmpegVersion));
        }
        const QByteArray before = fx::readFile(path);
        const QList<RawFrame> framesBefore = rawFrames(before);
        ASSERT_GE(framesBefore.size(), 8);
        // The texts really are in the encoding the case is about.
        const auto title = std::find_if(framesBefore.cbegin(), framesBefore.cend(),
            [](const RawFrame& f) { return f.id == "TIT2" || f.id == "TT2"; });
        ASSERT_NE(title, framesBefore.cend());
        EXPECT_EQ(title->bytes.at(c.ffmpegVersion == 0 ? 6 : 10), c.textEncoding[0]);
        const Probe probeBefore = probe(path);

        ChangeMP3Tags tags;
        tags.LoadSongInfo(path);
        EXPECT_TRUE(tags.Song.Title.startsWith(u"Old T")) << tags.Song.Title.toStdString();
        tags.SongShown();
        tags.Song.Title = QStringLiteral("Neuer Titel – 新");
        ASSERT_TRUE(tags.SaveMp3Info(path));

        // ffprobe sees the new title; every other field and the picture as before.
        const Probe probeAfter = probe(path);
        EXPECT_EQ(probeAfter.tags.value(u"title").toString(), QStringLiteral("Neuer Titel – 新"));
        QJsonObject othersBefore = probeBefore.tags;
        QJsonObject othersAfter = probeAfter.tags;
        othersBefore.remove(QStringLiteral("title"));
        othersAfter.remove(QStringLiteral("title"));
        EXPECT_EQ(othersAfter, othersBefore) << QJsonDocument(othersAfter).toJson().toStdString();
        EXPECT_EQ(probeAfter.pictureCodec, QStringLiteral("png"));
        EXPECT_EQ(probeAfter.pictureWidth, 24);
        EXPECT_EQ(pictureOf(path), png);

        // Every frame but the title is there byte for byte, in the version the file had (a
        // version 2.2 tag becomes 2.3: its frames keep their data, the picture its image).
        const QByteArray after = fx::readFile(path);
        int version = 0;
        const QList<RawFrame> framesAfter = rawFrames(after, &version);
        EXPECT_EQ(version, c.writtenVersion);
        for (const RawFrame& frame : framesBefore) {
            if (frame.id == "TIT2" || frame.id == "TT2")
                continue;
            SCOPED_TRACE(frame.id.toStdString());
            if (c.ffmpegVersion != 0) {
                const bool kept = std::any_of(framesAfter.cbegin(), framesAfter.cend(),
                    [&](const RawFrame& f) { return f.bytes == frame.bytes; });
                EXPECT_TRUE(kept);
            } else if (frame.id != "PIC") {
                const QByteArray data = frame.bytes.mid(6);
                const bool kept = std::any_of(framesAfter.cbegin(), framesAfter.cend(),
                    [&](const RawFrame& f) { return f.bytes.mid(10) == data; });
                EXPECT_TRUE(kept);
            }
        }
        EXPECT_EQ(framesAfter.size(), framesBefore.size());
        // The audio behind the tag is untouched; the save appends the trailer.
        EXPECT_EQ(after.mid(tagEnd(after)).chopped(128), before.mid(tagEnd(before)));
    }
}

TEST_F(TagRoundTrip, CorpusMp3sKeepTheirFramesOnATitleSave)
{
    const QString corpus = fx::corpusDir();
    if (corpus.isEmpty())
        GTEST_SKIP() << "no shared corpus";
    // Files of other writers with pictures, comments, unknown and compressed frames, in every
    // version.
    const char* const files[] = {"mutagen/id3v22-test.mp3", "mutagen/id3v23_unsynch.id3",
        "taglib/compressed_id3_frame.mp3", "taglib/unsynch24.id3", "taglib/rare_frames.mp3",
        "tinytag/id3v24-long-title.mp3", "tinytag/id3v22_with_image.mp3", "music-metadata/id3v2.4.mp3",
        "music-metadata/bug-id3v2-unknownframe.mp3", "atldotnet/id3v2.3_UTF16.mp3", "atldotnet/id3v2.4_UTF8.mp3",
        "atldotnet/ID3v2.2 3 pictures.mp3", "hsaudiotag/ozzy.mp3", "jaudiotagger/testV24-comments-utf8.mp3"};
    int tried = 0;
    for (const char* name : files) {
        const QString source = corpus + u'/' + QString::fromLatin1(name);
        if (!QFileInfo::exists(source))
            continue;
        SCOPED_TRACE(name);
        ++tried;
        const QString path = fx::writeFile(m_dir, QStringLiteral("corpus.mp3"), fx::readFile(source));
        // ffprobe reads only some of these files as MP3 at all.
        const Probe before = probe(path);
        cMP3ID3v2 original;
        try {
            original.setMP3File(path);
        } catch (const TagError&) {
            continue;
        }
        ChangeMP3Tags tags;
        tags.LoadSongInfo(path);
        tags.SongShown();
        tags.Song.Title = QStringLiteral("Changed");
        ASSERT_TRUE(tags.SaveMp3Info(path));

        cMP3ID3v2 saved;
        saved.setMP3File(path);
        EXPECT_EQ(saved.Title(), QStringLiteral("Changed"));
        // Every frame the file had other than the title, with the same decoded text; a frame whose
        // id is no id of the standard (capitals and digits) is not written.
        for (int i = 1; i <= original.FrameCount(); ++i) {
            const QString id = original.Frame(i);
            const bool standardId = std::all_of(
                id.cbegin(), id.cend(), [](QChar c) { return (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'); });
            if (id == u"TIT2" || !standardId)
                continue;
            ASSERT_NO_THROW(EXPECT_EQ(saved.TagsInFrame(id), original.TagsInFrame(id)) << id.toStdString());
            for (int n = 1; n <= original.TagsInFrame(id); ++n) {
                const QString key = id + u':' + QString::number(n);
                EXPECT_EQ(saved.FrameData(key), original.FrameData(key)) << key.toStdString();
            }
        }
        const int version = original.TagVersion() == 4 ? 4 : 3;
        EXPECT_EQ(saved.TagVersion(), original.HasID3v2Tag() ? version : 3);
        // An outside reader still reads the other fields of a file it can read.
        if (before.tags.isEmpty())
            continue;
        const Probe after = probe(path);
        EXPECT_EQ(after.tags.value(u"title").toString(), QStringLiteral("Changed"));
        // A version 2.2 tag becomes 2.3, and the outside reader names some of its frames
        // differently then (its "TCM" is "TCOM", the composer): the values stay.
        auto values = [](QJsonObject probed) {
            probed.remove(QStringLiteral("title"));
            QStringList list;
            for (const auto& value : probed)
                list << value.toString();
            list.sort();
            return list;
        };
        EXPECT_EQ(values(after.tags), values(before.tags));
        if (original.TagVersion() != 2) {
            QStringList keysAfter = after.tags.keys();
            keysAfter.removeAll(QStringLiteral("title"));
            QStringList keysBefore = before.tags.keys();
            keysBefore.removeAll(QStringLiteral("title"));
            EXPECT_EQ(keysAfter, keysBefore);
        }
    }
    EXPECT_GT(tried, 4);
}

} // namespace
