// What a tag save writes and what the readers give: the ID3v1 trailer and the WAV title block
// hold Latin-1 letters, read by the panel, the song window and the song search and kept by a
// save; a save writes only the fields the user changed; a MIDI text event gives no line break.

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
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

// Whether another program that reads tags is there to ask (mutagen through /usr/bin/python3);
// says so when it is not.
bool readerPresent(const char* name, const QString& program)
{
    const bool present = !QStandardPaths::findExecutable(program).isEmpty()
        && (!program.endsWith(QStringLiteral("python3")) || fx::hasMutagen());
    if (!present)
        std::cout << name << " is not installed: not asked" << std::endl;
    return present;
}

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
        if (!readerPresent(reader.name, reader.program))
            continue;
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

// A trailer with `comment` in its comment area (up to 29 bytes before the track byte, or 30
// over it).
QByteArray trailerWithComment(const QByteArray& trailer, const QByteArray& comment)
{
    QByteArray bytes = trailer;
    bytes.replace(97, comment.size(), comment);
    return bytes;
}

// A save that gives a song with only an ID3v1 trailer its first ID3v2 tag: the tag holds the
// trailer's fields (none where the trailer has none), the edited ones as edited, and the trailer
// changes only in the edited field. A song that has a tag already gets only the edited fields.
TEST_F(TagSaveFields, ANewTagInFrontOfATrailerCarriesTheTrailersFields)
{
    struct Expected {
        QString title, artist, album, year, track;
        int genre;
        QString comment;
    };
    struct Case {
        const char* name;
        QByteArray before; // what the file holds after its audio
        std::function<void(SongInfo&)> edit;
        Expected tag;
        // The trailer's bytes that the edit changes: offset and new bytes.
        int changedAt;
        QByteArray changed;
    };
    const QByteArray fullTrailer
        = trailerWithComment(fx::trailer("Old title", "The Band", "The Album", "1999", 7, 17), "Liner notes");
    const QByteArray frames = fx::textFrame("TIT2", "Tagged") + QByteArray(13, '\0');
    const QByteArray taggedHead = fx::tag(3, fx::synchSafe(quint32(frames.size())), frames);
    const Case cases[] = {
        {"every field of a track-numbered trailer", fullTrailer,
            [](SongInfo& s) { s.Title = QStringLiteral("New title"); },
            {QStringLiteral("New title"), QStringLiteral("The Band"), QStringLiteral("The Album"),
                QStringLiteral("1999"), QStringLiteral("7"), 17, QStringLiteral("Liner notes")},
            3, QByteArray("New title").leftJustified(30, ' ')},
        {"no year up to 1900, track 40 after a zero byte, no genre 255",
            fx::trailer("Old", "Band\x01", "Disc", "1900", 40, 255),
            [](SongInfo& s) { s.Album = QStringLiteral("New album"); },
            {QStringLiteral("Old"), QStringLiteral("Band"), QStringLiteral("New album"), QString(),
                QStringLiteral("40"), cMP3ID3v2::NoGenre, QString()},
            63, QByteArray("New album").leftJustified(30, ' ')},
        {"genre 126 is none; a thirty-letter comment keeps its last letter",
            trailerWithComment(fx::trailer("Song", "", "", "", 0, 126), "A comment of thirty letters xy"),
            [](SongInfo& s) { s.Year = 2001; },
            {QStringLiteral("Song"), QString(), QString(), QStringLiteral("2001"), QString(), cMP3ID3v2::NoGenre,
                QStringLiteral("A comment of thirty letters xy")},
            93, QByteArray("2001")},
        {"a field the user emptied stays empty", fullTrailer, [](SongInfo& s) { s.Artist.clear(); },
            {QStringLiteral("Old title"), QString(), QStringLiteral("The Album"), QStringLiteral("1999"),
                QStringLiteral("7"), 17, QStringLiteral("Liner notes")},
            33, QByteArray(30, ' ')},
        {"a song with a tag gets the edited field alone", taggedHead + fx::audio(3000) + fullTrailer,
            [](SongInfo& s) { s.Album = QStringLiteral("New album"); },
            {QStringLiteral("Tagged"), QString(), QStringLiteral("New album"), QString(), QString(), cMP3ID3v2::NoGenre,
                QString()},
            63, QByteArray("New album").leftJustified(30, ' ')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = file(
            QStringLiteral("song.mp3"), (c.before.startsWith("ID3") ? QByteArray() : fx::audio(3000)) + c.before);
        ChangeMP3Tags window;
        window.LoadSongInfo(path);
        c.edit(window.Song);
        ASSERT_TRUE(window.SaveMp3Info(path));

        cMP3ID3v2 tag;
        tag.setMP3File(path);
        ASSERT_TRUE(tag.HasID3v2Tag());
        EXPECT_EQ(tag.Title(), c.tag.title);
        EXPECT_EQ(tag.Artist(), c.tag.artist);
        EXPECT_EQ(tag.Album(), c.tag.album);
        EXPECT_EQ(tag.Year(), c.tag.year);
        EXPECT_EQ(tag.Track(), c.tag.track);
        EXPECT_EQ(tag.Genre(), c.tag.genre);
        EXPECT_EQ(tag.Comment(), c.tag.comment);

        QByteArray trailer = c.before.right(128);
        trailer.replace(c.changedAt, c.changed.size(), c.changed);
        EXPECT_EQ(fx::readFile(path).right(128), trailer);
    }
}

// A title saved on a song with only an ID3v1 trailer: the programs that read the ID3v2 tag alone
// when there is one still find the song's artist and album.
TEST_F(TagSaveFields, OtherProgramsReadTheArtistAndAlbumOfATrailerAfterATitleSave)
{
    const QString path = fx::makeMp3(m_dir, QStringLiteral("trailer only.mp3"));
    if (path.isEmpty())
        GTEST_SKIP() << "ffmpeg is not installed";
    {
        QFile song(path);
        ASSERT_TRUE(song.open(QIODevice::Append));
        song.write(trailerWithComment(fx::trailer("Old title", "The Band", "The Album", "1999", 7, 17), "Notes"));
    }
    ChangeMP3Tags window;
    window.LoadSongInfo(path);
    window.Song.Title = QStringLiteral("New title");
    ASSERT_TRUE(window.SaveMp3Info(path));

    struct Reader {
        const char* name;
        QString program;
        QStringList args;
        // The three lines the reader gives for the title, the artist and the album.
        QByteArray title, artist, album;
    };
    const Reader readers[] = {
        {"mutagen (the ID3v2 tag alone)", QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"),
                QStringLiteral("import sys, mutagen.id3\n"
                               "t = mutagen.id3.ID3(sys.argv[1], load_v1=False)\n"
                               "for f in ('TIT2', 'TPE1', 'TALB'):\n"
                               "    print(f, t[f].text[0])\n"),
                path},
            "TIT2 New title", "TPE1 The Band", "TALB The Album"},
        {"eyeD3", QStringLiteral("eyeD3"), {QStringLiteral("--no-color"), path}, "title: New title", "artist: The Band",
            "album: The Album"},
        {"ffprobe", QStringLiteral("ffprobe"),
            {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                QStringLiteral("format_tags=title,artist,album"), QStringLiteral("-of"), QStringLiteral("default=nw=1"),
                path},
            "TAG:title=New title", "TAG:artist=The Band", "TAG:album=The Album"},
    };
    for (const Reader& reader : readers) {
        SCOPED_TRACE(reader.name);
        if (!readerPresent(reader.name, reader.program))
            continue;
        QByteArray out;
        ASSERT_EQ(testsupport::runProgram(reader.program, reader.args, &out), 0) << out.toStdString();
        for (const QByteArray& line : {reader.title, reader.artist, reader.album})
            EXPECT_TRUE(out.contains(line)) << line.toStdString() << " not in:\n" << out.toStdString();
    }
}

// The line of `out` that begins with `prefix`, without the prefix; empty when there is none.
QByteArray valueAfter(const QByteArray& out, const QByteArray& prefix)
{
    for (const QByteArray& line : out.split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed();
    }
    return {};
}

// A title saved on a song with only an ID3v1 trailer: the new ID3v2 tag holds the track the
// other programs read in the trailer, a zero byte and any track byte after it, and a comment of
// thirty letters stays a comment with no track. The readers take the ID3v2 tag alone.
TEST_F(TagSaveFields, OtherProgramsReadTheTrailersTrackAfterATitleSave)
{
    const QString made = fx::makeMp3(m_dir, QStringLiteral("made.mp3"));
    if (made.isEmpty())
        GTEST_SKIP() << "ffmpeg is not installed";
    const QByteArray audio = fx::readFile(made);

    struct Case {
        const char* name;
        QByteArray trailer;
        QByteArray track; // empty: none
        QByteArray comment;
    };
    const QByteArray thirty = "A comment of thirty letters xy";
    auto numbered = [](int track) {
        return trailerWithComment(fx::trailer("Old title", "The Band", "", "", track, 255), "Liner notes");
    };
    const Case cases[] = {
        {"track 1", numbered(1), "1", "Liner notes"},
        {"track 31", numbered(31), "31", "Liner notes"},
        {"track 32", numbered(32), "32", "Liner notes"},
        {"track 40", numbered(40), "40", "Liner notes"},
        {"track 99", numbered(99), "99", "Liner notes"},
        {"track 255", numbered(255), "255", "Liner notes"},
        {"a comment of thirty letters",
            trailerWithComment(fx::trailer("Old title", "The Band", "", "", 0, 255), thirty), {}, thirty},
    };

    struct Reader {
        const char* name;
        QString program;
        QStringList args; // the song's path follows
        // What precedes the track and the comment in the reader's lines.
        QByteArray trackPrefix, commentPrefix;
        // The comment stands on the line after its heading.
        bool commentOnNextLine;
    };
    const Reader readers[] = {
        {"mutagen (the ID3v2 tag alone)", QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"),
                QStringLiteral("import sys, mutagen.id3\n"
                               "t = mutagen.id3.ID3(sys.argv[1], load_v1=False)\n"
                               "print('title=' + t['TIT2'].text[0])\n"
                               "if 'TRCK' in t: print('track=' + t['TRCK'].text[0])\n"
                               "for c in t.getall('COMM'): print('comment=' + c.text[0])\n")},
            "track=", "comment=", false},
        {"eyeD3", QStringLiteral("eyeD3"), {QStringLiteral("--no-color")}, "track:", "Comment:", true},
        {"ffprobe", QStringLiteral("ffprobe"),
            {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                QStringLiteral("format_tags=title,track,comment"), QStringLiteral("-of"),
                QStringLiteral("default=nw=1")},
            "TAG:track=", "TAG:comment=", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = file(QStringLiteral("song.mp3"), audio + c.trailer);
        ChangeMP3Tags window;
        window.LoadSongInfo(path);
        window.Song.Title = QStringLiteral("New title");
        ASSERT_TRUE(window.SaveMp3Info(path));
        // The trailer keeps its track byte and its comment.
        EXPECT_EQ(fx::readFile(path).right(128).mid(97, 30), c.trailer.mid(97, 30));

        for (const Reader& reader : readers) {
            SCOPED_TRACE(reader.name);
            if (!readerPresent(reader.name, reader.program))
                continue;
            QByteArray out;
            ASSERT_EQ(testsupport::runProgram(reader.program, reader.args + QStringList {path}, &out), 0)
                << out.toStdString();
            EXPECT_TRUE(out.contains("New title")) << out.toStdString();
            EXPECT_EQ(valueAfter(out, reader.trackPrefix), c.track) << out.toStdString();
            QByteArray comment = valueAfter(out, reader.commentPrefix);
            if (reader.commentOnNextLine) {
                const qsizetype heading = out.indexOf("\n" + reader.commentPrefix);
                const qsizetype line = heading < 0 ? -1 : out.indexOf('\n', heading + 1);
                comment = line < 0 ? QByteArray() : out.mid(line + 1).split('\n').front().trimmed();
            }
            EXPECT_EQ(comment, c.comment) << out.toStdString();
        }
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
