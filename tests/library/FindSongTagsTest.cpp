/*
 * Builds small MP3, MIDI, WMA and WAV files in memory and checks what FindSongTags makes of them.
 * The fixture's read() sets the search criteria, writes the bytes under a given name and calls
 * ReadSongInfo, so both the extension and the content steer a case. Texts are expected in lower
 * case. Outside MIDI, a stored genre number n is expected as n + 1, numbers beyond the known range
 * as 13, and a file without a genre as 0.
 */
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include "TagFixtures.h"
#include "library/FindSongTags.h"

namespace {

class SearchTags : public ::testing::Test {
protected:
    // A failed read is reported but does not end the test, so the caller still gets the tags and
    // its own checks run as well.
    FindSongTags read(const QString& name, const QByteArray& bytes)
    {
        FindSongTags tags;
        // The criteria must be set before the read, since a MIDI file takes its album, year and
        // style from them. No other format's test expects these values, so a criterion leaking
        // into a tag would show.
        tags.AlbumCriterion = QStringLiteral("Any Album");
        tags.YearCriterion = 1984;
        tags.StyleCriterion = 5;
        EXPECT_TRUE(tags.ReadSongInfo(fx::writeFile(m_dir, name, bytes)));
        return tags;
    }
    // GoogleTest makes a new fixture object for each test, so no test sees another's files.
    QTemporaryDir m_dir;
};

// A MIDI file with one track holding the given meta events (type, text).
QByteArray midi(const std::vector<std::pair<int, QByteArray>>& events)
{
    // Each event is a zero delta time, 0xFF, the type, the length and the text: {0x03, "Intro"}
    // gives 00 FF 03 05 and five letters. The length is a single byte, which in MIDI's
    // variable-length form holds up to 127, so texts must stay shorter than 128 bytes.
    QByteArray track;
    for (const auto& [type, text] : events)
        track += QByteArray(1, '\0') + '\xFF' + char(type) + char(text.size()) + text;
    // The end-of-track event. The explicit size is needed because the literal starts with a zero
    // byte, which would otherwise end it at once.
    track += QByteArray("\x00\xFF\x2F\x00", 4);
    // The header's six bytes are format 1, one track and 480 ticks per quarter note (0x01E0). The
    // track's length counts the end event too, so it is taken last.
    return "MThd" + fx::be32(6) + QByteArray("\x00\x01\x00\x01\x01\xE0", 6) + "MTrk" + fx::be32(track.size()) + track;
}

// UTF-16 with the low byte first, as ASF stores its strings; the terminator is one zero code unit,
// thus two bytes.
QByteArray wide(const QString& text, bool terminated)
{
    QByteArray bytes;
    for (QChar c : text)
        bytes.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
    if (terminated)
        bytes.append(2, '\0');
    return bytes;
}

// Only the low 16 bits are kept, low byte first: 300 (0x012C) becomes 2C 01.
QByteArray le16(int value)
{
    return QByteArray(1, char(value & 0xFF)) + char((value >> 8) & 0xFF);
}

QByteArray le64(quint64 value)
{
    QByteArray bytes(8, '\0');
    qToLittleEndian<quint64>(value, bytes.data());
    return bytes;
}

// An ASF header with a content description object (after another object, so that its title
// does not lie at a fixed offset) and an extended content description object with the given
// attributes (strings, or DWORD numbers where the value starts with "#").
QByteArray wma(const QString& title, const QString& artist, const std::vector<std::pair<QString, QString>>& attributes)
{
    // The terminators are part of the strings and count in their lengths: "Song" takes 10 bytes,
    // an empty artist 2.
    const QByteArray t = wide(title, true), a = wide(artist, true);
    // An object's size includes its own 24 bytes of identifier and size field, so a reader that
    // adds it to the object's start lands on the next object.
    const QByteArray other
        = QByteArray::fromHex("A1DCAB8C47A9CF118EE400C00C205365") + le64(24 + 40) + QByteArray(40, '\x07');
    // Five lengths come before the texts: title, artist, and three further fields left empty here.
    const QByteArray descriptionBody = le16(t.size()) + le16(a.size()) + le16(0) + le16(0) + le16(0) + t + a;
    const QByteArray description
        = QByteArray::fromHex("3326B2758E66CF11A6D900AA0062CE6C") + le64(24 + descriptionBody.size()) + descriptionBody;
    // The attribute count leads, then for each one its name length, name, value type, value length
    // and value. It is written even when there are no attributes.
    QByteArray extendedBody = le16(int(attributes.size()));
    for (const auto& [name, value] : attributes) {
        const QByteArray n = wide(name, true);
        // Type 3 is a four-byte number and type 0 a string; "#1999" is stored as CF 07 00 00.
        if (value.startsWith(u'#')) {
            QByteArray number(4, '\0');
            qToLittleEndian<quint32>(value.mid(1).toUInt(), number.data());
            extendedBody += le16(n.size()) + n + le16(3) + le16(4) + number;
        } else {
            const QByteArray v = wide(value, true);
            extendedBody += le16(n.size()) + n + le16(0) + le16(v.size()) + v;
        }
    }
    const QByteArray extended
        = QByteArray::fromHex("40A4D0D207E3D21197F000A0C95EA850") + le64(24 + extendedBody.size()) + extendedBody;
    const QByteArray body = other + description + extended;
    QByteArray size(8, '\0');
    // The header's own part is 30 bytes: identifier 16, size 8, object count 4 and two reserved
    // bytes. The 5000 bytes after the body stand for the media data and are not counted.
    qToLittleEndian<quint64>(quint64(30 + body.size()), size.data());
    return QByteArray::fromHex("3026B2758E66CF11A6D900AA0062CE6C") + size + QByteArray("\x03\x00\x00\x00\x01\x02", 6)
        + body + QByteArray(5000, '\x11');
}

TEST_F(SearchTags, Mp3Id3v2FirstThenTheTrailer)
{
    const QByteArray head = fx::tag(3, fx::be32(300),
        fx::textFrame("TIT2", "Head Title") + fx::textFrame("TPE1", "Head Artist") + fx::textFrame("TCON", "Jazz")
            + QByteArray(200, '\0'));
    // The trailer's artist must lose to the one at the head, while the year, absent from the head,
    // must still come from the trailer.
    const FindSongTags tags = read(
        QStringLiteral("a.mp3"), head + fx::audio(2000) + fx::trailer("   ", "Trailer Artist", "", "2001", 3, 255));
    EXPECT_EQ(tags.TagTitle, QStringLiteral("head title"));
    EXPECT_EQ(tags.TagArtist, QStringLiteral("head artist"));
    EXPECT_EQ(tags.TagAlbum, QString());
    EXPECT_EQ(tags.TagYear, 2001);
    // Jazz is number 8 in the ID3v1 list, so 9; the trailer's 255 would have given 13.
    EXPECT_EQ(tags.TagGenre, 9);
    // An ID3v1 trailer is 128 bytes long, so one cut to 127 is not taken for a trailer.
    EXPECT_EQ(read(QStringLiteral("c.mp3"), fx::trailer("T", "", "", "", 0, 0).left(127)).TagTitle, QString());
    const FindSongTags none = read(QStringLiteral("b.mp3"), fx::audio(500));
    EXPECT_EQ(none.TagTitle, QString());
    // No tag at all gives 0, unlike a trailer with an unknown genre byte, which gives 13.
    EXPECT_EQ(none.TagGenre, 0);
}

TEST_F(SearchTags, Id3v2OnlySongsAreFoundByEveryField)
{
    // ID3v2.4 stores frame sizes as synchsafe numbers, seven bits to a byte; two flag bytes
    // follow.
    auto frame24 = [](const char* id, const QByteArray& data) {
        return id + fx::synchSafe(quint32(data.size())) + QByteArray(2, '\0') + data;
    };
    // The size is given because of the zero bytes inside: 1 for the encoding, 2 for the byte order
    // mark, 10 for five letters. The literal is split since "B" would otherwise be read as another
    // digit of \xFE.
    const QByteArray utf16Artist("\x01\xFF\xFE"
                                 "B\0j\0\xF6\0r\0k\0",
        13);
    struct Case {
        const char* name;
        QByteArray file;
    };
    // Title and artist are little-endian and the album big-endian, so the byte order mark has to
    // be obeyed frame by frame. The genre is a number in brackets.
    const QByteArray v23 = fx::frame("TIT2",
                               QByteArray("\x01\xFF\xFE"
                                          "S\0o\0n\0g\0",
                                   11))
        + fx::frame("TPE1", utf16Artist) + fx::frame("TALB", QByteArray("\x01\xFE\xFF\0A\0l\0b", 9))
        + fx::frame("TYER",
            QByteArray("\0"
                       "2004",
                5))
        + fx::frame("TCON", QByteArray("\0(17)", 5));
    // Encoding byte 3 is UTF-8. The date is a full one, of which only the year counts, and the
    // genre is a bare number.
    const QByteArray v24 = frame24("TIT2", "\x03Song")
        + frame24("TPE1",
            "\x03"
            "Bj\xC3\xB6rk")
        + frame24("TALB",
            "\x03"
            "Alb")
        + frame24("TDRC",
            "\x03"
            "2004-05-06")
        + frame24("TCON",
            "\x03"
            "17");
    const Case cases[] = {
        {"ID3v2.3 in UTF-16", fx::tag(3, fx::synchSafe(quint32(v23.size())), v23) + fx::audio(3000)},
        {"ID3v2.4 in UTF-8", fx::tag(4, fx::synchSafe(quint32(v24.size())), v24) + fx::audio(3000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FindSongTags tags = read(QStringLiteral("v2only.mp3"), c.file);
        EXPECT_EQ(tags.TagTitle, QStringLiteral("song"));
        EXPECT_EQ(tags.TagArtist, QStringLiteral("björk"));
        EXPECT_EQ(tags.TagAlbum, QStringLiteral("alb"));
        EXPECT_EQ(tags.TagYear, 2004);
        EXPECT_EQ(tags.TagGenre, 18);
    }
}

TEST_F(SearchTags, Mp3YearAndGenreBytes)
{
    struct Case {
        const char* year;
        int genre;
        int expectedYear;
        int expectedGenre;
    };
    // 1899 is too early and "19x5" is no number, so both give year 0. Genre byte 125 is the last
    // one tried that maps to itself plus one; 126 and 255 both end at 13.
    const Case cases[] = {
        {"1899", 17, 0, 18},
        {"    ", 255, 0, 13},
        {"1901", 0, 1901, 1},
        {"2001", 125, 2001, 126},
        {"19x5", 126, 0, 13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.year);
        const FindSongTags tags
            = read(QStringLiteral("d.mp3"), fx::audio(500) + fx::trailer("T", "", "", c.year, 0, c.genre));
        EXPECT_EQ(tags.TagYear, c.expectedYear);
        EXPECT_EQ(tags.TagGenre, c.expectedGenre);
    }
}

TEST_F(SearchTags, MidiTrackNameAndTextEvents)
{
    // The first track name is the title and the first text event the artist, trimmed of its
    // leading spaces; later ones do not replace them.
    const FindSongTags tags
        = read(QStringLiteral("e.mid"), midi({{0x03, "Intro"}, {0x01, "  Band"}, {0x03, "Second"}, {0x01, "Other"}}));
    EXPECT_EQ(tags.TagTitle, QStringLiteral("intro"));
    EXPECT_EQ(tags.TagArtist, QStringLiteral("band"));
    // Album, year and style are whatever the search asks for.
    EXPECT_EQ(tags.TagAlbum, QStringLiteral("any album"));
    EXPECT_EQ(tags.TagYear, 1984);
    EXPECT_EQ(tags.TagGenre, 5);

    // An empty track name does not settle the title, so the next one is used.
    const FindSongTags fallBack = read(QStringLiteral("f.MIDI"), midi({{0x03, ""}, {0x03, "Later"}}));
    EXPECT_EQ(fallBack.TagTitle, QStringLiteral("later"));

    // The scan ends after five events.
    const FindSongTags limited = read(QStringLiteral("g.rmi"),
        midi({{0x01, "a"}, {0x01, "b"}, {0x01, "c"}, {0x01, "d"}, {0x01, "e"}, {0x03, "Too late"}}));
    // The only track name is the sixth event, just past the limit.
    EXPECT_EQ(limited.TagTitle, QString());
    EXPECT_EQ(limited.TagArtist, QStringLiteral("a"));
}

TEST_F(SearchTags, WmaHeaderStrings)
{
    const FindSongTags tags = read(QStringLiteral("h.wma"),
        wma(QStringLiteral("Song"), QStringLiteral("Band"),
            {{QStringLiteral("WM/AlbumTitle"), QStringLiteral("Album")},
                {QStringLiteral("WM/Year"), QStringLiteral("2001")},
                {QStringLiteral("WM/Genre"), QStringLiteral("Rock")}}));
    EXPECT_EQ(tags.TagTitle, QStringLiteral("song"));
    EXPECT_EQ(tags.TagArtist, QStringLiteral("band"));
    EXPECT_EQ(tags.TagAlbum, QStringLiteral("album"));
    EXPECT_EQ(tags.TagYear, 2001);
    // The genre is given by name here: Rock is number 17 in the list, so 18.
    EXPECT_EQ(tags.TagGenre, 18);

    const FindSongTags noAttributes = read(QStringLiteral("i.wma"), wma(QStringLiteral("Only"), QString(), {}));
    EXPECT_EQ(noAttributes.TagTitle, QStringLiteral("only"));
    EXPECT_EQ(noAttributes.TagAlbum, QString());
    EXPECT_EQ(noAttributes.TagGenre, 0);

    // A year given as a number; a file that is no ASF file has no texts at all, whatever its
    // bytes.
    EXPECT_EQ(read(QStringLiteral("k.wma"),
                  wma(QStringLiteral("S"), QString(), {{QStringLiteral("WM/Year"), QStringLiteral("#1999")}}))
                  .TagYear,
        1999);
    const FindSongTags notAsf
        = read(QStringLiteral("l.wma"), QByteArray(64, 'x') + wide(QStringLiteral("pkJk0Uw"), true));
    EXPECT_EQ(notAsf.TagTitle, QString());
    EXPECT_EQ(notAsf.TagArtist, QString());
}

TEST_F(SearchTags, WavTitleBlock)
{
    const FindSongTags tags
        = read(QStringLiteral("j.wav"), QByteArray(500, 'w') + fx::wavBlock("Wave", "Band", "Album", "2001", 3, 200));
    EXPECT_EQ(tags.TagTitle, QStringLiteral("wave"));
    EXPECT_EQ(tags.TagArtist, QStringLiteral("band"));
    EXPECT_EQ(tags.TagAlbum, QStringLiteral("album"));
    EXPECT_EQ(tags.TagYear, 2001);
    // Genre byte 200 is out of range and ends at 13, as in an MP3 trailer.
    EXPECT_EQ(tags.TagGenre, 13);
    EXPECT_EQ(read(QStringLiteral("k.wav"), QByteArray(500, 'w') + fx::wavBlock("W", "", "", "", 0, 17)).TagGenre, 18);

    const QByteArray block = fx::wavBlock("Wave", "", "", "", 0, 1);
    // The block has to be complete and end exactly with the file: cut to 98 bytes or followed by
    // one more byte, it is not found. Its mark may be in lower case.
    EXPECT_EQ(read(QStringLiteral("l.wav"), block.left(98)).TagTitle, QString());
    EXPECT_EQ(read(QStringLiteral("m.wav"), QByteArray("tag") + block.mid(3)).TagTitle, QStringLiteral("wave"));
    EXPECT_EQ(read(QStringLiteral("n.wav"), block + QByteArray(1, ' ')).TagTitle, QString());
}

TEST_F(SearchTags, ExtensionChoosesTheReader)
{
    const QByteArray mp3 = fx::audio(300) + fx::trailer("Song", "", "", "", 0, 1);
    struct Case {
        const char* name;
        bool read;
    };
    // The bytes are the same for every name, so only the extension decides. An extension that is
    // not read still counts as success, since read() expects true.
    const Case cases[] = {{"x.MP3", true}, {"x.mp2", true}, {"x.mp1", true}, {"x.mpa", false}, {"x.asf", false},
        {"x.ogg", false}, {"x", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(read(QString::fromLatin1(c.name), mp3).TagTitle, c.read ? QStringLiteral("song") : QString());
    }
}

TEST_F(SearchTags, UnreadableMidiOrWmaEndsTheRead)
{
    FindSongTags tags;
    // A failed read must not leave the previous song's title behind.
    tags.TagTitle = QStringLiteral("Stale");
    EXPECT_FALSE(tags.ReadSongInfo(m_dir.filePath(QStringLiteral("missing.mid"))));
    EXPECT_FALSE(tags.ReadSongInfo(m_dir.filePath(QStringLiteral("missing.wma"))));
    EXPECT_EQ(tags.TagTitle, QString());
    // Unlike MIDI and WMA, a missing MP3 file does not make the call return false.
    EXPECT_TRUE(tags.ReadSongInfo(m_dir.filePath(QStringLiteral("missing.mp3"))));
    // Characters below the space are dropped, as are "~" and those above it; "}" is the last one
    // kept. The literal is split so that "b" is not read as a digit of \xE9.
    EXPECT_EQ(FindSongTags::CollectTextChars(QString::fromLatin1("a\x1F}~\xE9"
                                                                 "b")),
        QStringLiteral("a}b"));
}

} // namespace
