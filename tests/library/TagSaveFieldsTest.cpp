// What a tag save writes and what the readers give: the ID3v1 trailer and the WAV title block
// hold Latin-1 letters, read by the panel, the song window and the song search and kept by a
// save; a save writes only the fields the user changed; a MIDI text event gives no line break.

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <iostream>

#include "TagFixtures.h"
#include "engine/TagDisplay.h"
#include "library/ChangeMP3Tags.h"
#include "library/FindSongTags.h"
#include "library/PlayerTagReader.h"
#include "services/CommonTables.h"
#include "uiservices/MsgBoxEnhanced.h"

namespace {

const QString kArtist = QStringLiteral("Bj\u00F6rk");
const QString kAlbum = QStringLiteral("D\u00E9but");
const QString kTitle = QStringLiteral("J\u00F3ga");

class TagSaveFields : public ::testing::Test {
protected:
    void SetUp() override
    {
        CommonRoutines::LoadGenreNames();
        MsgDefs::SetTestResponder([this](const QString& prompt, int, const QString&) {
            m_shown << prompt;
            return 1;
        });
    }
    void TearDown() override
    {
        MsgDefs::SetTestResponder(nullptr);
        EXPECT_TRUE(m_shown.isEmpty()) << m_shown.join(u", ").toStdString();
    }
    QString file(const QString& name, const QByteArray& bytes) { return fx::writeFile(m_dir, name, bytes); }

    QTemporaryDir m_dir;
    QStringList m_shown;
};

struct Read {
    QString title, artist, album;
};

// What the panel, the song window and the song search read for a song.
std::vector<std::pair<const char*, Read>> everyReader(const QString& path, bool wav)
{
    std::vector<std::pair<const char*, Read>> reads;
    TagDisplay::PanelTexts panel;
    if (wav) {
        panel = TagDisplay::ReadWav(path);
    } else {
        PlayerTagReader reader;
        panel = TagDisplay::ReadMp3(path, reader);
    }
    reads.push_back({"panel",
        {panel.title.value_or(QString()), panel.author.value_or(QString()),
            panel.album.value_or(QString()).section(QStringLiteral("  ("), 0, 0)}});
    ChangeMP3Tags window;
    window.LoadSongInfo(path);
    reads.push_back({"song window", {window.Song.Title, window.Song.Artist, window.Song.Album}});
    FindSongTags search;
    search.ReadSongInfo(path);
    reads.push_back({"song search", {search.TagTitle, search.TagArtist, search.TagAlbum}});
    return reads;
}

void expectLatin1Song(const QString& path, bool wav)
{
    for (const auto& [reader, read] : everyReader(path, wav)) {
        SCOPED_TRACE(reader);
        const bool lower = QLatin1String(reader) == QLatin1String("song search");
        EXPECT_EQ(read.title, lower ? kTitle.toLower() : kTitle);
        EXPECT_EQ(read.artist, lower ? kArtist.toLower() : kArtist);
        EXPECT_EQ(read.album, lower ? kAlbum.toLower() : kAlbum);
    }
    // The search for "début" finds the song.
    FindSongTags search;
    search.ReadSongInfo(path);
    EXPECT_TRUE(search.TagAlbum.contains(QStringLiteral("d\u00E9but")));
}

TEST_F(TagSaveFields, Latin1LettersOfATrailerAndATitleBlockAreReadAndKeptThroughASave)
{
    const QByteArray title = kTitle.toLatin1(), artist = kArtist.toLatin1(), album = kAlbum.toLatin1();
    struct Case {
        const char* name;
        QString path;
        bool wav;
    };
    const Case cases[] = {
        {"MP3 with an ID3v1 trailer only",
            file(QStringLiteral("v1.mp3"), fx::audio(3000) + fx::trailer(title, artist, album, "1993", 3, 17)), false},
        {"WAV with a title block",
            file(QStringLiteral("block.wav"),
                QByteArray(400, '\x11') + fx::wavBlock(title, artist, album, "1993", 3, 17)),
            true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectLatin1Song(c.path, c.wav);

        // A save of the year keeps every letter, in the block and (MP3) the ID3v2 tag.
        ChangeMP3Tags window;
        window.LoadSongInfo(c.path);
        window.Song.Year = 1994;
        ASSERT_TRUE(c.wav ? window.SaveWavTitle(c.path) : window.SaveMp3Info(c.path));
        expectLatin1Song(c.path, c.wav);
        const QByteArray block = fx::readFile(c.path).right(c.wav ? 99 : 128);
        EXPECT_EQ(block.mid(33, 30), artist.leftJustified(30, ' '));
        EXPECT_EQ(block.mid(93, 4), QByteArray("1994"));

        // A title of Latin-1 letters is written as those letters; what Latin-1 cannot hold as
        // a question mark.
        window.LoadSongInfo(c.path);
        window.Song.Title = QStringLiteral("Bj\u00F6rk Caf\u00E9 \u65B0");
        ASSERT_TRUE(c.wav ? window.SaveWavTitle(c.path) : window.SaveMp3Info(c.path));
        EXPECT_EQ(fx::readFile(c.path).right(c.wav ? 99 : 128).mid(3, 12), QByteArray("Bj\xF6rk Caf\xE9 ?"));
        if (c.wav) {
            window.LoadSongInfo(c.path);
            EXPECT_EQ(window.Song.Title, QStringLiteral("Bj\u00F6rk Caf\u00E9 ?"));
        }
    }
}

// A title edit on a song without tags writes the title, and no genre, artist or album the user
// never set; the other fields of a trailer or block that is there stay byte for byte.
TEST_F(TagSaveFields, ASaveWritesOnlyTheFieldsTheUserChanged)
{
    const QString bare = file(QStringLiteral("bare.mp3"), fx::audio(3000));
    ChangeMP3Tags window;
    window.LoadSongInfo(bare);
    EXPECT_EQ(window.Song.Genre, CommonRoutines::OtherGenre); // shown for want of a genre
    window.Song.Title = QStringLiteral("Only a title");
    ASSERT_TRUE(window.SaveMp3Info(bare));
    cMP3ID3v2 tag;
    tag.setMP3File(bare);
    ASSERT_EQ(tag.FrameCount(), 1);
    EXPECT_EQ(tag.Frame(1), QStringLiteral("TIT2"));
    EXPECT_EQ(tag.Title(), QStringLiteral("Only a title"));
    const QByteArray trailer = fx::readFile(bare).right(128);
    EXPECT_EQ(trailer, fx::trailer("Only a title", "", "", "", 0, 255));
    if (fx::hasMutagen()) {
        QByteArray out;
        ASSERT_EQ(fx::python(QStringLiteral("import sys, mutagen.id3\n"
                                            "t = mutagen.id3.ID3(sys.argv[1], load_v1=False)\n"
                                            "print(sorted(t.keys()))\n"),
                      {bare}, &out),
            0);
        EXPECT_EQ(out.trimmed(), QByteArray("['TIT2']"));
    }

    // A trailer that is there keeps its other bytes, unprintable ones and all.
    const QByteArray oldTrailer = fx::trailer("Old", "Band\x01", "Disc", "1899", 40, 200);
    const QString trailed = file(QStringLiteral("trailed.mp3"), fx::audio(3000) + oldTrailer);
    window.LoadSongInfo(trailed);
    window.Song.Album = QStringLiteral("New album");
    ASSERT_TRUE(window.SaveMp3Info(trailed));
    QByteArray expected = oldTrailer;
    expected.replace(63, 30, QByteArray("New album").leftJustified(30, ' '));
    EXPECT_EQ(fx::readFile(trailed).right(128), expected);

    // A WAV file without a title block gets one with the title alone, not the window's "Unknown".
    const QString wav = file(QStringLiteral("bare.wav"), QByteArray(500, '\x22'));
    window.LoadSongInfo(wav);
    EXPECT_EQ(window.Song.Artist, QStringLiteral("Unknown"));
    window.Song.Title = QStringLiteral("Wave");
    ASSERT_TRUE(window.SaveWavTitle(wav));
    EXPECT_EQ(fx::readFile(wav).right(99), fx::wavBlock("Wave", "", "", "", 0, 126));
}

// A title saved on a song without tags: the trailer it gets names no genre for the other
// programs either, which read the title from it (126 is a genre in their lists, 255 none).
TEST_F(TagSaveFields, OtherProgramsReadNoGenreFromTheTrailerOfATitleSave)
{
    QString path = fx::makeMp3(m_dir, QStringLiteral("untagged.mp3"));
    if (path.isEmpty())
        path = file(QStringLiteral("untagged.mp3"), fx::audio(3000));
    ChangeMP3Tags window;
    window.LoadSongInfo(path);
    window.Song.Title = QStringLiteral("A title");
    ASSERT_TRUE(window.SaveMp3Info(path));
    EXPECT_EQ(quint8(fx::readFile(path).back()), 255);

    struct Reader {
        const char* name;
        QString program;
        QStringList args;
        // Said where the reader gives the trailer's genre; the title must be in the output.
        QByteArray genreMark;
        QByteArray noGenre;
    };
    const Reader readers[] = {
        // The ID3v2 tag with the trailer's fields merged in where the tag lacks them.
        {"mutagen", QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"),
                QStringLiteral("import sys, mutagen.id3\n"
                               "t = mutagen.id3.ID3(sys.argv[1])\n"
                               "print('title:', t.getall('TIT2')[0].text[0])\n"
                               "print('genre:', [str(g) for g in t.getall('TCON')])\n"),
                path},
            "genre:", "genre: []"},
        {"id3v2", QStringLiteral("id3v2"), {QStringLiteral("-l"), path}, "Genre:", "Genre: Unknown (255)"},
        // The trailer alone.
        {"eyeD3", QStringLiteral("eyeD3"), {QStringLiteral("-1"), path}, "genre:", ""},
    };
    for (const Reader& reader : readers) {
        SCOPED_TRACE(reader.name);
        if (QStandardPaths::findExecutable(reader.program).isEmpty()
            || (reader.program.endsWith(QStringLiteral("python3")) && !fx::hasMutagen())) {
            std::cout << reader.name << " is not installed: not asked" << std::endl;
            continue;
        }
        QByteArray out;
        ASSERT_EQ(testsupport::runProgram(reader.program, reader.args, &out), 0);
        EXPECT_TRUE(out.contains("A title")) << out.toStdString();
        if (reader.noGenre.isEmpty()) {
            EXPECT_FALSE(out.contains(reader.genreMark)) << out.toStdString();
        } else {
            EXPECT_TRUE(out.contains(reader.noGenre)) << out.toStdString();
        }
        EXPECT_FALSE(out.contains("Goa")) << out.toStdString();
    }
}

TEST_F(TagSaveFields, AMidiTextEventEndsAtItsLineBreakOrZeroByte)
{
    auto event
        = [](char kind, const QByteArray& text) { return QByteArray("\xFF", 1) + kind + char(text.size()) + text; };
    struct Case {
        const char* name;
        QByteArray artist;
        QString expected;
    };
    const Case cases[] = {
        {"line feed", "Band\nsecond line", QStringLiteral("band")},
        {"carriage return and line feed", "Band\r\n", QStringLiteral("band")},
        {"zero byte", QByteArray("Band\0junk", 9), QStringLiteral("band")},
        {"tab inside", "Ba\tnd", QStringLiteral("band")},
        {"Latin-1", "Bj\xF6rk", QStringLiteral("bj\u00F6rk")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = file(QStringLiteral("song.mid"),
            QByteArray("MThd\0\0\0\x06\0\0\0\x01\0\x60MTrk\0\0\0\x40\0", 23) + event('\x03', "Tune\r")
                + QByteArray(1, '\0') + event('\x01', c.artist) + QByteArray(64, '\0'));
        FindSongTags search;
        search.ReadSongInfo(path);
        EXPECT_EQ(search.TagTitle, QStringLiteral("tune"));
        EXPECT_EQ(search.TagArtist, c.expected);
        const TagDisplay::PanelTexts panel = TagDisplay::ReadMidi(path);
        EXPECT_EQ(panel.title.value_or(QString()), QStringLiteral("Tune"));
        EXPECT_EQ(panel.author.value_or(QString()).toLower(), c.expected);
    }
}

} // namespace
