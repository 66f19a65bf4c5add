/*
 * Checks how cMP3ID3v2 finds, decodes and stores ID3v2 tags, and how it fails. The reading tests
 * build a file byte by byte with the fx helpers, load it through setMP3File and compare the
 * properties, the raw FrameData text and the frame counts. They share a fixture that owns a
 * temporary folder, so each test writes its own files there. The store tests work on an object in
 * memory and load no file. Frame data is addressed as "ID:n", with n counting from 1 within one
 * id, while Frame(n) counts distinct ids from 1. Where a failure is expected, the tests also look
 * at what the object still holds afterwards.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "TagFixtures.h"
#include "library/ChangeMP3Tags.h"
#include "library/FindSongTags.h"
#include "library/cMP3ID3v2.h"

#include <sys/stat.h>

namespace {

// GoogleTest builds a new fixture for each test, so files never carry over from one test to
// another.
class TagReading : public ::testing::Test {
protected:
    // Goes through a real file because setMP3File takes a path. A TagError thrown while loading is
    // not caught here and fails the calling test, so tests that expect an error, or need the
    // object after one, call setMP3File themselves.
    cMP3ID3v2 read(const QByteArray& bytes)
    {
        cMP3ID3v2 tag;
        tag.setMP3File(fx::writeFile(m_dir, QStringLiteral("song.mp3"), bytes));
        return tag;
    }
    // Removes the folder and its contents when the fixture is destroyed, so paths into it must not
    // be used after the test ends.
    QTemporaryDir m_dir;
};

TEST_F(TagReading, FindsTheTagStartByChunksAndStopsAtAudio)
{
    const QByteArray smallTag = fx::ownTag(fx::textFrame("TIT2", "X"));
    struct Case {
        const char* name;
        QByteArray bytes;
        qint64 position; // 1-based position of the version byte, 0 = no tag
    };
    // Positions follow from the bytes in front plus 4, as the version byte comes after "ID3". With
    // 4094 bytes in front, "ID" fills the first 4096-byte chunk and "3" opens the next, giving
    // 4098, so a search that looks at each chunk alone would miss it. Audio ahead of the tag is
    // tolerated within the first chunk (200 + 4 = 204), but a first chunk that is audio throughout
    // ends the search. Other bytes do not end it: 9000 + 4 = 9004.
    const Case cases[] = {
        {"at the start", smallTag, 4},
        {"split over the first chunk's end", QByteArray(4094, 'x') + smallTag, 4098},
        {"after audio in the first chunk", fx::audio(200) + smallTag, 204},
        {"after a first chunk of audio", fx::audio(4096) + smallTag, 0},
        {"in a later chunk of other bytes", QByteArray(9000, 'x') + smallTag, 9004},
        {"none in a file without audio", QByteArray(10000, 'x'), 0},
        {"empty file", QByteArray(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const cMP3ID3v2 tag = read(c.bytes);
        EXPECT_EQ(tag.TagPosition(), c.position);
        EXPECT_EQ(tag.HasID3v2Tag(), c.position > 0);
        EXPECT_EQ(tag.Title(), c.position > 0 ? QStringLiteral("X") : QString());
    }
}

TEST_F(TagReading, VersionOutsideTwoToFourReadsNoFrames)
{
    // The frame itself is well formed, so the count of 0 comes from the version byte alone. The
    // tag still counts as present, and the genre stays at NoGenre because no TCON frame was read.
    const cMP3ID3v2 tag = read(fx::tag(5, fx::be32(100), fx::textFrame("TIT2", "Song")));
    EXPECT_TRUE(tag.HasID3v2Tag());
    EXPECT_EQ(tag.TagVersion(), 5);
    EXPECT_EQ(tag.ID3v2TagVersion(), 5);
    EXPECT_EQ(tag.FrameCount(), 0);
    EXPECT_EQ(tag.Genre(), cMP3ID3v2::NoGenre);
}

TEST_F(TagReading, Version22FramesAreMappedAndUnknownOnesSkipped)
{
    // XYZ has no counterpart and is dropped, yet TP1 behind it must still be found, so the walk
    // has to step over its data by its size. The literal for the year is split because "\01999"
    // would begin with the octal escape \01 instead of a zero byte and a 1.
    const QByteArray frames = fx::frame22("TT2", QByteArray("\0Song", 5))
        + fx::frame22("PIC", QByteArray("\0JPG\x03\0jpeg", 10)) + fx::frame22("XYZ", "unknown")
        + fx::frame22("TP1", QByteArray("\0Band", 5)) + fx::frame22("TCO", QByteArray("\0(17)", 5))
        + fx::frame22("TYE",
            QByteArray("\0"
                       "1999",
                5));
    // The size 200 is the byte C8, whose top bit no synch-safe number has, so it can only be read
    // plain. The zero bytes behind the frames make the file long enough for that size.
    const cMP3ID3v2 tag = read(fx::tag(2, fx::be32(200), frames) + QByteArray(200, '\0'));
    EXPECT_EQ(tag.Title(), QStringLiteral("Song"));
    EXPECT_EQ(tag.FrameData(QStringLiteral("TIT2:1")), QStringLiteral("Song"));
    EXPECT_EQ(tag.Artist(), QStringLiteral("Band"));
    EXPECT_EQ(tag.Genre(), 17);
    EXPECT_EQ(tag.Year(), QStringLiteral("1999"));
    // The picture takes its version 2.3 form: a MIME type in place of the image format.
    const QStringList ids = {QStringLiteral("TIT2"), QStringLiteral("APIC"), QStringLiteral("TPE1"),
        QStringLiteral("TCON"), QStringLiteral("TYER")};
    // Five ids for six frames, in file order; this is an ASSERT because the loop below would
    // otherwise ask for positions that may not exist.
    ASSERT_EQ(tag.FrameCount(), ids.size());
    for (int i = 0; i < ids.size(); ++i)
        EXPECT_EQ(tag.Frame(i + 1), ids.at(i));
    // The kept text lacks the encoding byte and the zero bytes of the picture frame, but keeps the
    // picture type 03.
    EXPECT_EQ(tag.FrameData(QStringLiteral("APIC:1")), QStringLiteral("image/jpeg\x03jpeg"));
}

TEST_F(TagReading, SizeIsAPlainBigEndianNumberWhereOnlyThatReadingFits)
{
    // 00 00 10 00 is 4096 as a plain number, as earlier versions of this program wrote it; read
    // synch-safe (2048 after the header) the tag would end inside the first frame. The frame that
    // ends at 3000 bytes into the tag is read.
    const QByteArray frames = fx::textFrame("TXXX", QByteArray(2900, 'p')) + fx::textFrame("TIT2", "Late");
    // The frames take a little over 2900 bytes, and the 2000 zero bytes carry the file past the
    // 4096 that the plain size claims.
    const cMP3ID3v2 tag = read(fx::tag(3, QByteArray("\x00\x00\x10\x00", 4), frames) + QByteArray(2000, '\0'));
    EXPECT_EQ(tag.Title(), QStringLiteral("Late"));
}

// Audio as an encoder writes it right behind a tag: a frame sync, then bytes that, taken for a
// frame header, give a size with the top bit set.
QByteArray audioAfterTag()
{
    // A reader that walks past the end of the tag takes FF FB 90 64 for an id and 80 00 00 00 for
    // its size, which is an error and not a quiet stop. That makes an overrun visible in the tests
    // that use these bytes.
    return QByteArray("\xFF\xFB\x90\x64\x80\x00\x00\x00\x00\x00", 10) + fx::audio(500);
}

// A version 2.4 frame with its size in the standard's synch-safe form.
QByteArray frame24(const QByteArray& id, const QByteArray& data)
{
    // The two forms agree up to 127 bytes, so data must be longer than that to tell them apart.
    // The two zero bytes are the frame flags.
    return id + fx::synchSafe(quint32(data.size())) + QByteArray(2, '\0') + data;
}

TEST_F(TagReading, TagsOfOtherWritersAreReadWithinTheirSynchSafeSizes)
{
    // Long enough to push the tag size above 127, where synch-safe and plain readings of the same
    // four bytes part ways. Read plain, the size would reach into the audio behind the tag.
    const QByteArray long200 = QByteArray(200, 'l');
    const QByteArray pictureData = QByteArray("\0image/png\0\x03\0", 14) + QByteArray(300, 'p');
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* title;
        int frames;
    };
    const QByteArray noPadding = fx::textFrame("TIT2", "Theirs") + fx::textFrame("TPE1", long200);
    // The picture data is 314 bytes, written synch-safe as 00 00 02 3A. Read plain that is 570,
    // which would run over the title frame.
    const QByteArray v24 = frame24("APIC", pictureData) + frame24("TIT2", QByteArray("\0Four", 5));
    // Some programs wrote the frame sizes of version 2.4 plain, as version 2.3 has them.
    const QByteArray v24Plain = fx::frame("TXXX", QByteArray(300, 'p')) + fx::frame("TIT2", QByteArray("\0Plain", 6));
    const Case cases[] = {
        {"version 2.3 without padding, audio right behind",
            fx::tag(3, fx::synchSafe(quint32(noPadding.size())), noPadding) + audioAfterTag(), "Theirs", 2},
        {"version 2.4 with padding, synch-safe frame sizes",
            fx::tag(4, fx::synchSafe(quint32(v24.size() + 100)), v24 + QByteArray(100, '\0')) + audioAfterTag(), "Four",
            2},
        {"version 2.4 with plain frame sizes",
            fx::tag(4, fx::synchSafe(quint32(v24Plain.size() + 50)), v24Plain + QByteArray(50, '\0')) + audioAfterTag(),
            "Plain", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cMP3ID3v2 tag;
        // No throw is part of the result: reading the audio as a frame would raise a TagError.
        // ASSERT ends the test there, as the properties of a failed load say nothing about these
        // cases.
        ASSERT_NO_THROW(tag.setMP3File(fx::writeFile(m_dir, QStringLiteral("other.mp3"), c.bytes)));
        EXPECT_EQ(tag.Title(), QString::fromLatin1(c.title));
        EXPECT_EQ(tag.FrameCount(), c.frames);
    }
}

TEST_F(TagReading, TagsWrittenWithAPlainSizeStillRead)
{
    // Earlier versions of this program wrote a plain size that counts the header. Where the
    // same bytes read synch-safe would end the tag early, inside a frame or inside the padding
    // of a tag in this program's layout, the plain reading is taken.
    const QByteArray longTitle = fx::textFrame("TIT2", QByteArray(1500, 't'));
    QByteArray leftover = fx::ownTag(fx::textFrame("TIT2", "New") + fx::textFrame("TPE1", "Band"));
    const QByteArray oldFrame = fx::textFrame("TALB", "Left behind by a longer tag");
    // Byte 60 lies in the padding: the 10-byte header and the two short frames end before it,
    // leaving zero bytes in between. Replacing as many bytes as are inserted keeps the tag's
    // length. The zero bytes must stop the walk, or TALB would raise the frame count to 3.
    leftover.replace(60, oldFrame.size(), oldFrame);
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* title;
    };
    // A null title stands for the 1500 characters of longTitle. The size 32768 is 00 00 80 00, and
    // a byte of 80 cannot occur in a synch-safe number, so that case leaves no choice of reading.
    const Case cases[] = {
        {"frames past the synch-safe end", fx::ownTag(longTitle + fx::textFrame("TPE1", "Band")) + fx::audio(300),
            nullptr},
        {"small content", fx::ownTag(fx::textFrame("TIT2", "New") + fx::textFrame("TPE1", "Band")) + fx::audio(300),
            "New"},
        {"old frame bytes behind the terminator", leftover + fx::audio(300), "New"},
        {"size with a top bit set (32768)",
            fx::ownTag(fx::textFrame("TIT2", "New") + fx::textFrame("TPE1", "Band"), 32768) + fx::audio(300), "New"},
        {"tag only", fx::ownTag(fx::textFrame("TIT2", "New") + fx::textFrame("TPE1", "Band")), "New"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const cMP3ID3v2 tag = read(c.bytes);
        EXPECT_EQ(tag.Title(), c.title ? QString::fromLatin1(c.title) : QString(1500, u't'));
        EXPECT_EQ(tag.Artist(), QStringLiteral("Band"));
        EXPECT_EQ(tag.FrameCount(), 2);
    }
}

TEST_F(TagReading, LastFrameEndingAtTheTagSizeIsRead)
{
    const QByteArray first = fx::textFrame("TPE1", "Band");
    const QByteArray last = fx::textFrame("TIT2", "Song");
    // The size counts the frames without the 10-byte tag header. The sum is below 128, so both
    // ways of reading it agree and only the boundary is tested.
    const quint32 exact = quint32(first.size() + last.size());
    EXPECT_EQ(read(fx::tag(3, fx::be32(exact), first + last) + fx::audio(500)).Title(), QStringLiteral("Song"));
    // One byte less puts the end of the last frame outside the tag. That frame is dropped whole,
    // not shortened, and the frame before it stays.
    const cMP3ID3v2 tooSmall = read(fx::tag(3, fx::be32(exact - 1), first + last) + fx::audio(500));
    EXPECT_EQ(tooSmall.Artist(), QStringLiteral("Band"));
    EXPECT_EQ(tooSmall.Title(), QString());
    EXPECT_EQ(tooSmall.FrameCount(), 1);
}

TEST_F(TagReading, TextsAreDecodedByTheirEncodingUpToTheirTerminator)
{
    struct Case {
        const char* name;
        QByteArray data;
        QString title;
    };
    // The first data byte picks the encoding: 0 ISO-8859-1, 1 UTF-16 with a byte order mark, 2
    // UTF-16BE, 3 UTF-8. Marks, CR, LF and 7F do not reach the text, and a lone last byte of
    // UTF-16 is dropped. A UTF-16 terminator is a zero pair on a character boundary: 00 01
    // little-endian is U+0100 and must not end the text. Literals are split where a following
    // letter such as B would be taken into the hex escape.
    const Case cases[] = {
        {"ISO-8859-1", QByteArray("\0Bj\xF6rk", 6), QStringLiteral("Björk")},
        {"ISO-8859-1 ending at its terminator", QByteArray("\0Song\0junk", 10), QStringLiteral("Song")},
        {"UTF-16 little-endian with its mark",
            QByteArray("\x01\xFF\xFE"
                       "B\0j\0\xF6\0r\0k\0",
                13),
            QStringLiteral("Björk")},
        {"UTF-16 big-endian with its mark", QByteArray("\x01\xFE\xFF\0B\0j\0\xF6\0r\0k", 13), QStringLiteral("Björk")},
        {"UTF-16 with a terminator and a second value",
            QByteArray("\x01\xFF\xFE"
                       "A\0\0\0\xFF\xFE"
                       "B\0",
                11),
            QStringLiteral("A")},
        // A zero byte inside a 16-bit character is no terminator.
        {"UTF-16 character with a zero byte",
            QByteArray("\x01\xFF\xFE\x00\x01"
                       "A\0",
                7),
            QString(QChar(0x100)) + u'A'},
        {"UTF-16BE", QByteArray("\x02\x65\xB0\0X", 5), QStringLiteral("新X")},
        {"UTF-8", QByteArray("\x03Other Band\xE2\x80\x93\xC3\xA9", 16), QStringLiteral("Other Band–é")},
        {"UTF-8 with a mark", QByteArray("\x03\xEF\xBB\xBFX", 5), QStringLiteral("X")},
        {"control characters", QByteArray("\0Line\r\nbreak\x7F", 13), QStringLiteral("Linebreak")},
        {"odd UTF-16 byte",
            QByteArray("\x01\xFF\xFE"
                       "A\0B",
                6),
            QStringLiteral("A")},
        {"encoding byte only", QByteArray("\x01", 1), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const cMP3ID3v2 tag = read(fx::ownTag(fx::frame("TIT2", c.data)));
        EXPECT_EQ(tag.Title(), c.title);
        // The property and the stored frame must hold the same decoded text, so the clean-up
        // cannot be done for just one of them.
        EXPECT_EQ(tag.FrameData(QStringLiteral("TIT2:1")), c.title);
    }
}

TEST_F(TagReading, CommentsLinksAndCountersTakeTheirTextPart)
{
    // The encoding byte, language and description come before the text and are skipped. In WXXX
    // the description is UTF-16 with a two-byte terminator, but the link behind it is single-byte
    // text whatever the encoding byte says. WOAR has no encoding byte at all. PCNT is a big-endian
    // number: 00 00 01 02 is 1 * 256 + 2 = 258.
    const QByteArray frames = fx::frame("COMM", QByteArray("\0engshort\0Hi there", 18))
        + fx::frame("COMM",
            QByteArray("\x01"
                       "deu\xFF\xFE"
                       "d\0\0\0\xFF\xFE\xFC\0",
                14))
        + fx::frame("WXXX",
            QByteArray("\x01\xFF\xFE"
                       "d\0\0\0http://x",
                15))
        + fx::frame("WOAR", QByteArray("http://a\0", 9)) + fx::frame("PCNT", QByteArray("\0\0\x01\x02", 4))
        + fx::frame("USLT",
            QByteArray("\x03"
                       "eng\0la la",
                10));
    const cMP3ID3v2 tag = read(fx::ownTag(frames));
    // Several comments are joined into one property, with a zero character, CR and LF between
    // them.
    EXPECT_EQ(tag.Comment(), QStringLiteral("Hi there") + QChar(0) + QStringLiteral("\r\nü"));
    EXPECT_EQ(tag.LinkTo(), QStringLiteral("http://x"));
    EXPECT_EQ(tag.ArtistURL(), QStringLiteral("http://a"));
    EXPECT_EQ(tag.PlayCounter(), QStringLiteral("258"));
    EXPECT_EQ(tag.Lyrics(), QStringLiteral("la la"));
}

TEST_F(TagReading, Version24FramesHaveSynchSafeSizesAndTheYearInTdrc)
{
    // A frame of 200 bytes: 00 00 01 48 synch-safe, which read plain would be 328.
    const QByteArray title
        = "TIT2" + fx::synchSafe(200) + QByteArray(2, '\0') + QByteArray(1, '\3') + QByteArray(199, 'x');
    // Each size counts the encoding byte: 11 is 1 plus the ten characters of the date. The year
    // property keeps the whole date and does not cut it down to 2004.
    const QByteArray frames = title + "TDRC" + fx::synchSafe(11) + QByteArray(2, '\0')
        + QByteArray("\x03"
                     "2004-05-06",
            11)
        + "TRCK" + fx::synchSafe(5) + QByteArray(2, '\0')
        + QByteArray("\0"
                     "7/12",
            5)
        + "TCON" + fx::synchSafe(3) + QByteArray(2, '\0')
        + QByteArray("\0"
                     "17",
            3);
    const cMP3ID3v2 tag = read(
        fx::tag(4, fx::synchSafe(quint32(frames.size() + 100)), frames) + QByteArray(100, '\0') + fx::audio(500));
    EXPECT_EQ(tag.TagVersion(), 4);
    EXPECT_EQ(tag.Title(), QString(199, u'x'));
    EXPECT_EQ(tag.Year(), QStringLiteral("2004-05-06"));
    EXPECT_EQ(tag.Track(), QStringLiteral("7/12"));
    // Version 2.4 writes the genre number without parentheses; the name then comes from the genre
    // table.
    EXPECT_EQ(tag.Genre(), 17);
    EXPECT_EQ(tag.OtherGenreName(), QStringLiteral("Rock"));
    // A "TYER" frame wins over "TDRC", wherever it stands.
    const QByteArray both = "TDRC" + fx::synchSafe(5) + QByteArray(2, '\0')
        + QByteArray("\0"
                     "2004",
            5)
        + "TYER" + fx::synchSafe(5) + QByteArray(2, '\0')
        + QByteArray("\0"
                     "1999",
            5);
    EXPECT_EQ(
        read(fx::tag(4, fx::synchSafe(quint32(both.size())), both) + fx::audio(100)).Year(), QStringLiteral("1999"));
}

TEST_F(TagReading, UnsynchronisationExtendedHeaderAndCompressionAreUndone)
{
    // Version 2.3: the whole tag after its header is unsynchronised (FF 00 for FF).
    const QByteArray v23 = fx::tag(
        3, fx::synchSafe(14), "TIT2" + fx::be32(3) + QByteArray(2, '\0') + QByteArray("\0\xFF\0\xE0", 4), 0x80);
    EXPECT_EQ(read(v23 + fx::audio(200)).Title(), QString::fromLatin1("\xFF\xE0"));
    // Version 2.4: the frame says it (format flag 02).
    const QByteArray frame24 = "TIT2" + fx::synchSafe(4) + QByteArray("\0\x02", 2) + QByteArray("\0\xFF\0A", 4);
    EXPECT_EQ(read(fx::tag(4, fx::synchSafe(14), frame24) + fx::audio(200)).Title(),
        QString::fromLatin1("\xFF"
                            "A"));
    // Extended headers: version 2.3 counts its size without its own four bytes, 2.4 with them.
    const QByteArray song = fx::textFrame("TIT2", "Song");
    // The stored 6 leaves out its own four bytes, so 10 bytes are skipped to reach TIT2. In ext24
    // below, 6 is the full length: four size bytes and two more. Mixing the two rules up would
    // start the walk four bytes off.
    const QByteArray ext23 = fx::be32(6) + QByteArray(6, '\0');
    EXPECT_EQ(read(fx::tag(3, fx::synchSafe(quint32(ext23.size() + song.size())), ext23 + song, 0x40) + fx::audio(200))
                  .Title(),
        QStringLiteral("Song"));
    const QByteArray ext24 = fx::synchSafe(6) + QByteArray("\x01\0", 2);
    const QByteArray song24 = "TIT2" + fx::synchSafe(5) + QByteArray(2, '\0') + QByteArray("\0Song", 5);
    EXPECT_EQ(
        read(fx::tag(4, fx::synchSafe(quint32(ext24.size() + song24.size())), ext24 + song24, 0x40) + fx::audio(200))
            .Title(),
        QStringLiteral("Song"));
    // A compressed version 2.3 frame: the inflated size, then zlib data.
    const QByteArray text("\0Compressed title", 17);
    // qCompress puts its own four-byte length in front of the zlib stream; it is cut off here
    // because the frame carries the inflated size itself.
    const QByteArray zlib = qCompress(text).mid(4);
    // The frame size covers the four bytes of the inflated size as well as the zlib data. The
    // encoding byte is inside the compressed part, so decoding the text has to wait until after
    // inflating.
    const QByteArray compressed
        = "TIT2" + fx::be32(quint32(4 + zlib.size())) + QByteArray("\0\x80", 2) + fx::be32(quint32(text.size())) + zlib;
    EXPECT_EQ(read(fx::tag(3, fx::synchSafe(quint32(compressed.size())), compressed) + fx::audio(200)).Title(),
        QStringLiteral("Compressed title"));
}

TEST_F(TagReading, RepeatedFramesAreAllKept)
{
    const QByteArray frames = fx::textFrame("TIT2", "First") + fx::frame("COMM", QByteArray("\0eng\0A", 6))
        + fx::textFrame("TIT2", "Second") + fx::frame("COMM", QByteArray("\0eng\0B", 6));
    const cMP3ID3v2 tag = read(fx::ownTag(frames));
    // A property for a single value takes the last instance, whereas Comment below joins the
    // instances. Neither drops the earlier ones from the frame store.
    EXPECT_EQ(tag.Title(), QStringLiteral("Second"));
    EXPECT_EQ(tag.TagsInFrame(QStringLiteral("TIT2")), 2);
    EXPECT_EQ(tag.FrameData(QStringLiteral("TIT2:1")), QStringLiteral("First"));
    EXPECT_EQ(tag.FrameData(QStringLiteral("TIT2:2")), QStringLiteral("Second"));
    EXPECT_EQ(tag.Comment(), QStringLiteral("A") + QChar(0) + QStringLiteral("\r\nB"));
    // Counts distinct ids, not instances: four frames were read, under two ids.
    EXPECT_EQ(tag.FrameCount(), 2);
}

TEST_F(TagReading, GenreTextRules)
{
    struct Case {
        const char* text;
        int genre;
        const char* otherName;
    };
    // A number in parentheses gives the genre, and text behind it replaces the table's name. Text
    // without a usable number or known name falls back to genre 12 and is kept unchanged as the
    // other name. The table ends at 125, so a lone (200) is text, but (200)Noise brings its own
    // name and keeps 200; 300 does not fit a byte in any case. Heavy Metal, in either spelling,
    // becomes 9 with the table's name Metal.
    const Case cases[] = {
        {"(17)", 17, "Rock"},
        {"(17)Hard Rock", 17, "Hard Rock"},
        {"Heavy Metal", 9, "Metal"},
        {"heavy METAL", 9, "Metal"},
        {"Chillout", 12, "Chillout"},
        {"(RX)", 12, "(RX)"},
        {"17", 17, "Rock"}, // version 2.4's bare number
        {"2004", 12, "2004"}, // no genre of the table
        {"()", 12, "()"},
        {")17(", 12, ")17("},
        {"(200)", 12, "(200)"}, // a byte, but no name in the table
        {"(200)Noise", 200, "Noise"}, // the text after the number names it
        {"(300)", 12, "(300)"}, // not a byte
        {"Rock", 17, "Rock"},
        {"", 12, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const cMP3ID3v2 tag = read(fx::ownTag(fx::textFrame("TCON", c.text)));
        EXPECT_EQ(tag.Genre(), c.genre);
        EXPECT_EQ(tag.OtherGenreName(), QString::fromLatin1(c.otherName));
    }
}

TEST_F(TagReading, NamedFramesFillTheirProperties)
{
    // Frames built with fx::frame carry no encoding byte: the W links other than WXXX, and PCNT,
    // whose counter is a single byte here. WXXX and USLT go through textFrame, so their data
    // starts right behind that byte, with an empty description up to the zero byte.
    const QByteArray frames = fx::textFrame("TALB", "Album") + fx::textFrame("TYER", "2001")
        + fx::textFrame("TRCK", "7/12") + fx::textFrame("TENC", "Enc") + fx::frame("PCNT", "\x05")
        + fx::textFrame("WXXX", QByteArray("\0link", 5)) + fx::textFrame("TCOP", "Copy") + fx::textFrame("TOPE", "Orig")
        + fx::textFrame("TCOM", "Comp") + fx::frame("WOAF", "af") + fx::frame("WOAR", "ar") + fx::frame("WCOM", "buy")
        + fx::textFrame("USLT", QByteArray("eng\0la la", 9));
    const cMP3ID3v2 tag = read(fx::ownTag(frames));
    const std::pair<QString, const char*> expected[] = {{tag.Album(), "Album"}, {tag.Year(), "2001"},
        {tag.Track(), "7/12"}, {tag.EncodedBy(), "Enc"}, {tag.PlayCounter(), "5"}, {tag.LinkTo(), "link"},
        {tag.Copyright(), "Copy"}, {tag.OriginalArtist(), "Orig"}, {tag.Composer(), "Comp"}, {tag.AudioURL(), "af"},
        {tag.ArtistURL(), "ar"}, {tag.BuyURL(), "buy"}, {tag.Lyrics(), "la la"}};
    for (const auto& [value, text] : expected)
        EXPECT_EQ(value, QString::fromLatin1(text));
}

TEST_F(TagReading, BadSizesEndTheWalkAndKeepEarlierFrames)
{
    const QByteArray good = fx::textFrame("TIT2", "Kept");
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    // The tag size 0x7FFFFFFF goes far beyond the file, so the end of the file has to bound the
    // walk too. A frame that does not fit is left out and not read in part; fifty bytes hold the
    // header and 40 of 100 data bytes. None of these cases may throw, unlike a frame size with its
    // top bit set. Ten zero bytes where a header is expected end the walk, so the TPE1 behind them
    // stays unread.
    const Case cases[] = {
        {"frame cut off by the end of the file",
            fx::tag(3, fx::be32(0x7FFFFFFF), good + fx::frame("TPE1", QByteArray(100, 'x')).left(50))},
        {"frame size larger than the file",
            fx::tag(3, fx::be32(0x7FFFFFFF), good + "TPE1" + fx::be32(0x10000000) + QByteArray("\0\0abc", 5))},
        {"header cut off", fx::tag(3, fx::be32(5000), good + "TPE")},
        {"nul frame id", fx::tag(3, fx::be32(5000), good + QByteArray(10, '\0') + fx::textFrame("TPE1", "No"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const cMP3ID3v2 tag = read(c.bytes);
        EXPECT_EQ(tag.Title(), QStringLiteral("Kept"));
        EXPECT_EQ(tag.Artist(), QString());
    }
}

TEST_F(TagReading, FrameSizeWithTopBitSetIsAnErrorThatKeepsEarlierFrames)
{
    // Declared outside the try block because the test is about what the object holds after the
    // throw: frames read before the bad size 0x80000010 remain available.
    cMP3ID3v2 tag;
    const QString path = fx::writeFile(m_dir, QStringLiteral("bad.mp3"),
        fx::tag(3, fx::be32(5000),
            fx::textFrame("TIT2", "Kept") + "TPE1" + fx::be32(0x80000010) + QByteArray("\0\0abc", 5)));
    try {
        tag.setMP3File(path);
        FAIL() << "no error";
    } catch (const TagError& error) {
        EXPECT_TRUE(error.Source().endsWith(QStringLiteral(".cMP3ID3v2")));
    }
    EXPECT_EQ(tag.Title(), QStringLiteral("Kept"));
    EXPECT_EQ(tag.FrameCount(), 1);
}

TEST_F(TagReading, AMissingFileIsAnErrorAndLeavesTheObjectReset)
{
    // Loaded with real values first, so anything the failed second load did not reset would show
    // up below.
    cMP3ID3v2 tag = read(fx::ownTag(fx::textFrame("TIT2", "Old") + fx::textFrame("TCON", "(17)")));
    try {
        tag.setMP3File(m_dir.filePath(QStringLiteral("missing.mp3")));
        FAIL() << "no error";
    } catch (const TagError& error) {
        EXPECT_EQ(error.Number(), TagError::FileNotFound);
        EXPECT_TRUE(error.Source().endsWith(QStringLiteral(".cMP3ID3v2")));
    }
    EXPECT_FALSE(tag.HasID3v2Tag());
    EXPECT_EQ(tag.FrameCount(), 0);
    EXPECT_EQ(tag.Title(), QString());
    EXPECT_EQ(tag.Genre(), cMP3ID3v2::NoGenre);
}

TEST_F(TagReading, PipesAndFoldersAreErrorsNotWaits)
{
    const QString pipe = m_dir.filePath(QStringLiteral("pipe.mp3"));
    // Opening a pipe for reading normally blocks until something opens it for writing, and nothing
    // here does. Code that opens the path without checking what it is would hang the test instead
    // of failing it. Mode 0600 keeps missing permissions from being the reason for the error.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString folder = m_dir.filePath(QStringLiteral("folder.mp3"));
    ASSERT_TRUE(QDir().mkdir(folder));
    for (const QString& path : {pipe, folder}) {
        SCOPED_TRACE(path.toStdString());
        cMP3ID3v2 tag;
        EXPECT_THROW(tag.setMP3File(path), TagError);
        EXPECT_THROW(tag.Update(), TagError);
        ChangeMP3Tags song;
        // LoadSongInfo must not let the TagError out; an exception here would fail the test. The
        // title simply stays empty.
        song.LoadSongInfo(path);
        EXPECT_EQ(song.Song.Title, QString());
        FindSongTags search;
        // A path ending in mp3 is accepted even though no tag can be read from it. The second call
        // swaps the ending, giving pipe.mid or folder.mid, and must return false.
        EXPECT_TRUE(search.ReadSongInfo(path));
        EXPECT_FALSE(search.ReadSongInfo(path.left(path.size() - 3) + QStringLiteral("mid")));
    }
}

TEST(TagStore, PropertyAssignmentReplacesTheFrame)
{
    cMP3ID3v2 tag;
    tag.setTitle(QStringLiteral("One"));
    tag.setTitle(QStringLiteral("Two"));
    EXPECT_EQ(tag.TagsInFrame(QStringLiteral("TIT2")), 1);
    EXPECT_EQ(tag.FrameData(QStringLiteral("TIT2:1")), QStringLiteral("Two"));
    tag.setComment(QStringLiteral("Hi"));
    // The setter puts a zero character, "nt" and another zero character in front of the comment,
    // and FrameData returns that prefix with it. A link gets one zero character, for an empty
    // description.
    EXPECT_EQ(tag.FrameData(QStringLiteral("COMM:1")), QChar(0) + QStringLiteral("nt") + QChar(0) + "Hi");
    tag.setLinkTo(QStringLiteral("u"));
    EXPECT_EQ(tag.FrameData(QStringLiteral("WXXX:1")), QChar(0) + QStringLiteral("u"));
    // Genre and OtherGenreName share TCON: the later assignment decides the frame.
    tag.setGenre(17);
    tag.setOtherGenreName(QStringLiteral("Mine"));
    // The number and the frame may differ from here on: setOtherGenreName rewrites TCON but leaves
    // the number set before it.
    EXPECT_EQ(tag.Genre(), 17);
    EXPECT_EQ(tag.FrameData(QStringLiteral("TCON:1")), QStringLiteral("Mine"));
}

TEST(TagStore, RemoveTagRenumbersTheRemainingInstances)
{
    cMP3ID3v2 tag;
    tag.AddTag(QStringLiteral("COMM"), QStringLiteral("a"));
    tag.AddTag(QStringLiteral("TIT2"), QStringLiteral("t"));
    tag.AddTag(QStringLiteral("COMM"), QStringLiteral("b"));
    tag.AddTag(QStringLiteral("COMM"), QStringLiteral("c"));
    // Removing instance 1 moves the later ones down: b becomes COMM:1 and c becomes COMM:2, so
    // COMM:3 no longer exists. Code that removes several instances in a loop has to allow for this
    // shift. The text given to AddTag is stored without the prefix that setComment adds.
    tag.RemoveTag(QStringLiteral("COMM"), 1);
    EXPECT_EQ(tag.TagsInFrame(QStringLiteral("COMM")), 2);
    EXPECT_EQ(tag.FrameData(QStringLiteral("COMM:1")), QStringLiteral("b"));
    EXPECT_EQ(tag.FrameData(QStringLiteral("COMM:2")), QStringLiteral("c"));
    EXPECT_THROW(tag.FrameData(QStringLiteral("COMM:3")), TagError);
    EXPECT_EQ(tag.FrameData(QStringLiteral("TIT2:1")), QStringLiteral("t"));
    // Taking away the last instance removes the id itself, so asking for its count is an error and
    // does not return 0.
    tag.RemoveTag(QStringLiteral("TIT2"), 1);
    EXPECT_EQ(tag.FrameCount(), 1);
    EXPECT_THROW(tag.TagsInFrame(QStringLiteral("TIT2")), TagError);
}

TEST(TagStore, UnknownIdsAndPositionsAreErrors)
{
    cMP3ID3v2 tag;
    tag.AddTag(QStringLiteral("TIT2"), QStringLiteral("t"));
    // Positions run from 1 to FrameCount, so with one frame both 0 and 2 are out of range.
    EXPECT_THROW(tag.Frame(0), TagError);
    EXPECT_THROW(tag.Frame(2), TagError);
    EXPECT_THROW(tag.TagsInFrame(QStringLiteral("TPE1")), TagError);
    EXPECT_THROW(tag.RemoveFrame(QStringLiteral("TPE1")), TagError);
    EXPECT_THROW(tag.RemoveTag(QStringLiteral("TIT2"), 2), TagError);
    // 125 is the last index of the genre table; 126 is the first that fails.
    EXPECT_THROW(tag.GenreName(126), TagError);
    EXPECT_EQ(tag.GenreName(125), QStringLiteral("Dance Hall"));
}

TEST(TagStore, GenreOutsideTheTableRemovesTheFrameThenFails)
{
    cMP3ID3v2 tag;
    tag.setGenre(17);
    tag.AddTag(QStringLiteral("TIT2"), QStringLiteral("t"));
    try {
        // 255 has no name in the table, so the call throws, but not without effect: the number is
        // already stored and the old TCON frame is gone, while TIT2 is untouched. Callers that
        // catch the error must not expect the previous genre to be still there.
        tag.setGenre(255);
        FAIL() << "no error";
    } catch (const TagError& error) {
        EXPECT_EQ(error.Number(), TagError::SubscriptOutOfRange);
    }
    EXPECT_EQ(tag.Genre(), 255);
    EXPECT_THROW(tag.TagsInFrame(QStringLiteral("TCON")), TagError);
    EXPECT_EQ(tag.FrameCount(), 1);
}

} // namespace
