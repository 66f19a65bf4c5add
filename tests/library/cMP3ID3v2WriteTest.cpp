/*
 * Checks how tags are written back into an MP3 file, byte by byte. A test puts prepared bytes on
 * disk, lets a tag object load them with setMP3File, edits frames in memory and calls Update,
 * which is the step that touches the file. The result is then compared as raw bytes, and in
 * several tests also read back through a second tag object, so that a value left in the first
 * object's memory can't pass for one on disk. The cases turn on where the old tag ends: that
 * decides whether new content goes in place, pushes the audio back, or lands in front of bytes
 * that must stay.
 */
#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "TagFixtures.h"
#include "library/cMP3ID3v2.h"

namespace {

// Each test gets a temporary directory of its own, which goes away together with the fixture
// object, so files from one test can't reach another.
class TagWriting : public ::testing::Test {
protected:
    // The name is fixed, so a test that calls this in a loop replaces the file of the previous
    // case. A tag object from an earlier round must not be updated after that.
    QString file(const QByteArray& bytes) { return fx::writeFile(m_dir, QStringLiteral("song.mp3"), bytes); }
    QTemporaryDir m_dir;
};

// The header and frames of a tag of `total` bytes as written, before the terminator and
// padding: the header's size is synch-safe and counts what follows the header.
QByteArray writtenHead(quint32 total, const QByteArray& frames)
{
    // The explicit length 6 is needed because the literal holds zero bytes, and without it the
    // array would end after the version byte. For a total of 4096 the size counts 4086 bytes,
    // which is 31 × 128 + 118 and so is stored as 00 00 1F 76.
    return QByteArray("ID3\x03\x00\x00", 6) + fx::synchSafe(total - 10) + frames;
}

// A new tag takes whole 4096-byte blocks with at least 1 KB of padding, so that the file system
// can insert the room and later edits fit in place.
TEST_F(TagWriting, NewTagGoesInFrontPaddedToTheGrowthStep)
{
    const QByteArray audio = fx::audio(3000);
    const QString path = file(audio);
    cMP3ID3v2 tag;
    tag.setMP3File(path);
    tag.setTitle(QStringLiteral("abc"));
    tag.Update();

    // The tag header takes 10 bytes, the frame 10 + 4 and the terminator 4, so the content is 28
    // bytes. With 1024 bytes of padding that makes 1052, which rounds up to one block of 4096.
    const QByteArray expectedTag = writtenHead(4096, fx::frame("TIT2", QByteArray("\0abc", 4))) + QByteArray(4, '\0');
    const QByteArray written = fx::readFile(path);
    // An assertion that stops the test, because the offsets used below mean nothing if the file
    // has another size.
    ASSERT_EQ(written.size(), audio.size() + 4096);
    EXPECT_EQ(written.left(expectedTag.size()), expectedTag);
    EXPECT_EQ(written.mid(expectedTag.size(), 4096 - expectedTag.size()), QByteArray(4096 - expectedTag.size(), '\0'));
    EXPECT_EQ(written.mid(4096), audio);
}

TEST_F(TagWriting, ContentOfOneHundredBytesGrowsTheFileBy4096)
{
    const QByteArray audio = fx::audio(500);
    const QString path = file(audio);
    cMP3ID3v2 tag;
    tag.setMP3File(path);
    // The subtractions are the tag header, the terminator, the frame header and the encoding byte,
    // which leaves 75 characters. 100 + 1024 is 1124, still within the first block.
    tag.AddTag(QStringLiteral("TXXX"), QString(100 - 10 - 4 - 10 - 1, QLatin1Char('t'))); // L = 100
    tag.Update();
    const QByteArray written = fx::readFile(path);
    EXPECT_EQ(written.size(), audio.size() + 4096);
    EXPECT_EQ(written.mid(6, 4), QByteArray("\x00\x00\x1F\x76", 4)); // 4086, synch-safe
    EXPECT_EQ(written.at(4096), audio.at(0));
}

// With no frames the content is just header and terminator, 14 bytes, and the file still gets a
// full block. As the terminator and the padding are both zeros, everything after the ten header
// bytes compares as one run.
TEST_F(TagWriting, EmptyStoreAndEmptyFile)
{
    const QString path = file(QByteArray());
    cMP3ID3v2 tag;
    tag.setMP3File(path);
    tag.Update();
    EXPECT_EQ(fx::readFile(path), writtenHead(4096, {}) + QByteArray(4096 - 10, '\0'));
}

TEST_F(TagWriting, OwnTagIsRewrittenInPlaceWhileTheContentFits)
{
    // Content of 2047 bytes fits into a tag of 2048: only the tag bytes change.
    const QByteArray audio = fx::audio(1000);
    // The old title is long enough to reach far into the tag, so a wrong in-place write would
    // leave visible 'o' bytes. The frame takes 10 + 1 + 1500 bytes of the 2048.
    const QByteArray oldTag = fx::ownTag(fx::textFrame("TIT2", QByteArray(1500, 'o')));
    const QString path = file(oldTag + audio);
    cMP3ID3v2 tag;
    tag.setMP3File(path);
    // Header, terminator, frame header and encoding byte take 25 bytes, so 2022 characters bring
    // the content to 2047 and leave a single byte of padding.
    tag.setTitle(QString(2047 - 10 - 4 - 10 - 1, u'n'));
    tag.Update();
    QByteArray written = fx::readFile(path);
    ASSERT_EQ(written.size(), oldTag.size() + audio.size());
    // The old tag stored its size in the plain form. The rewrite stores it synch-safe and without
    // the header, although the tag's length on disk stays at 2048.
    EXPECT_EQ(written.mid(6, 4), fx::synchSafe(2048 - 10));
    // The terminator takes bytes 2043 to 2046, right behind the last character of the title.
    EXPECT_EQ(written.mid(2043, 4), QByteArray(4, '\0'));
    EXPECT_EQ(written.mid(2048), audio);

    // Content of 2048 bytes still fits, exactly.
    tag.setTitle(QString(2048 - 10 - 4 - 10 - 1, u'm'));
    // The same object writes over its own earlier result, whose size field has meanwhile gone from
    // the plain to the synch-safe form. The room must come out as 2048 from either.
    tag.Update();
    written = fx::readFile(path);
    ASSERT_EQ(written.size(), oldTag.size() + audio.size());
    // The terminator is now the last four bytes of the tag, 2044 to 2047, with the audio directly
    // behind it. The 1 KB of padding is therefore a rule for growing and not for an edit that
    // fits.
    EXPECT_EQ(written.mid(2044, 4), QByteArray(4, '\0'));

    // One byte more no longer fits: the room grows by whole blocks to hold it with 1 KB of
    // padding (2049 + 1024 - 2048, rounded up to 4096), and the audio moves up by as much.
    tag.setTitle(QString(2049 - 10 - 4 - 10 - 1, u'l'));
    tag.Update();
    written = fx::readFile(path);
    ASSERT_EQ(written.size(), 2048 + 4096 + audio.size());
    EXPECT_EQ(written.mid(6, 4), fx::synchSafe(6144 - 10));
    // This range starts behind the terminator and covers the place where the audio used to begin,
    // so audio bytes that were copied upwards but not cleared at their old place would show here.
    EXPECT_EQ(written.mid(2049, 6144 - 2049), QByteArray(6144 - 2049, '\0'));
    EXPECT_EQ(written.mid(6144), audio);
}

TEST_F(TagWriting, ShorterContentLeavesZeroPaddingBehindTheTerminator)
{
    const QByteArray audio = fx::audio(700);
    const QByteArray oldFrames = fx::textFrame("TPE1", "Band") + fx::textFrame("TIT2", "A long old title");
    const QString path = file(fx::ownTag(oldFrames) + audio);
    cMP3ID3v2 tag;
    tag.setMP3File(path);
    tag.RemoveFrame(QStringLiteral("TIT2"));
    tag.Update();
    // The new head is 10 + 15 + 4 = 29 bytes long. The old title frame lay at bytes 25 to 51, so
    // the terminator covers its first four bytes and the rest has to be cleared by the padding.
    const QByteArray newHead = writtenHead(2048, fx::textFrame("TPE1", "Band")) + QByteArray(4, '\0');
    const QByteArray written = fx::readFile(path);
    EXPECT_EQ(written.left(newHead.size()), newHead);
    // Behind the terminator: padding, nothing left of the old title frame.
    EXPECT_EQ(written.mid(newHead.size(), 2048 - newHead.size()), QByteArray(2048 - newHead.size(), '\0'));
    EXPECT_EQ(written.mid(2048), audio);
    cMP3ID3v2 reread;
    reread.setMP3File(path);
    EXPECT_EQ(reread.FrameCount(), 1);
    EXPECT_EQ(reread.Artist(), QStringLiteral("Band"));
}

TEST_F(TagWriting, UnicodeEditOverOldBytesKeepsTheTagInPlace)
{
    // Audio that starts after some zero bytes, not at the tag's end: a tag holding a UTF-16 text
    // written in place still counts as written by this class.
    const QByteArray audio = QByteArray(100, '\0') + fx::audio(3958 - 2048 - 100);
    // The audio is 1910 bytes long, its 100 leading zeros included. One block for the new tag
    // gives 6006 bytes, and both later edits must keep the file at that length.
    const qint64 total = 4096 + audio.size();
    const QString path = file(audio);
    cMP3ID3v2 tag;
    tag.setMP3File(path);
    tag.setArtist(QStringLiteral("Band"));
    tag.setTitle(QStringLiteral("A long old title"));
    tag.setAlbum(QStringLiteral("Some album"));
    tag.Update();

    // The last character lies outside Latin-1, which forces the whole text into UTF-16. Its
    // letters from the Latin range then bring zero bytes into the middle of the frame.
    const QString unicodeTitle = QStringLiteral("T\u00EDtulo \u65B0");
    cMP3ID3v2 edit;
    edit.setMP3File(path);
    // Dropping the album shortens the content, so bytes of the longer old tag lie behind the new
    // terminator unless they are cleared.
    edit.RemoveFrame(QStringLiteral("TALB"));
    edit.setTitle(unicodeTitle);
    edit.Update();
    QByteArray written = fx::readFile(path);
    ASSERT_EQ(written.size(), total);
    QBuffer buffer(&written);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    const cMP3ID3v2::TagExtent extent = cMP3ID3v2::KnownTagExtent(buffer);
    // The zeros at the start of the audio look just like padding. The end has to come from the
    // tag's size and not from a search for the first byte that isn't zero.
    EXPECT_EQ(extent.end, 4096);
    EXPECT_TRUE(extent.ownLayout);

    // The next edit goes in place again: nothing of the old tag ends up in front of the audio.
    cMP3ID3v2 again;
    again.setMP3File(path);
    EXPECT_EQ(again.Title(), unicodeTitle);
    EXPECT_EQ(again.Artist(), QStringLiteral("Band"));
    again.setTitle(QStringLiteral("Short"));
    again.Update();
    written = fx::readFile(path);
    ASSERT_EQ(written.size(), total);
    // The comparison includes the 100 leading zeros, so a tag end placed too late or too early by
    // even one byte would show.
    EXPECT_EQ(written.mid(4096), audio);
}

TEST_F(TagWriting, FrameLayoutAndOrder)
{
    const QString path = file(fx::audio(100));
    cMP3ID3v2 tag;
    tag.setMP3File(path);
    tag.AddTag(QStringLiteral("COMM"), QStringLiteral("one"));
    tag.setTitle(QStringLiteral("T"));
    tag.AddTag(QStringLiteral("COMM"), QStringLiteral("two"));
    // With the encoding byte the frame's data is 70000 bytes, or 0x11170. That needs three of the
    // four size bytes, and version 2.3 stores it as a plain number: 00 01 11 70.
    tag.AddTag(QStringLiteral("TXXX"), QString(70000 - 1, u'x'));
    // Removes both comments added so far, not just the first. That is why neither "one" nor "two"
    // appears in the expected bytes.
    tag.RemoveFrame(QStringLiteral("COMM"));
    tag.setComment(QStringLiteral("Hi")); // removed and added again: written last
    tag.AddTag(QStringLiteral("COMM"), QStringLiteral("B"));
    tag.AddTag(QStringLiteral("XID3"), QStringLiteral("never written"));
    tag.Update();

    // The total of 0 is only a filler: the ten header bytes are skipped in the comparison below
    // and the size is checked by itself. The comment from setComment carries a language and an
    // empty description before its text, while the one from AddTag is just the encoding byte and
    // the text.
    const QByteArray expected
        = writtenHead(0,
              fx::frame("TIT2", QByteArray("\0T", 2)) + "TXXX" + QByteArray("\x00\x01\x11\x70\x00\x00", 6)
                  + QByteArray(1, '\0') + QByteArray(69999, 'x')
                  + fx::frame("COMM", QByteArray("\x00\x00\x6E\x74\x00\x48\x69", 7))
                  + fx::frame("COMM", QByteArray("\0B", 2)))
        + QByteArray(4, '\0');
    const QByteArray written = fx::readFile(path);
    // The integer division rounds up to whole blocks. The content is 70065 bytes, with padding
    // 71089, and so the tag takes 18 blocks, 73728 bytes.
    const quint32 size = (quint32(expected.size()) + 1024 + 4095) / 4096 * 4096;
    EXPECT_EQ(written.mid(6, 4), fx::synchSafe(size - 10));
    EXPECT_EQ(written.mid(10, expected.size() - 10), expected.mid(10));
    EXPECT_EQ(written.size(), qsizetype(size) + 100);
}

// Writing must neither drop nor double the frames held in memory, so the object can go on being
// read and edited after Update.
TEST_F(TagWriting, UpdateLeavesTheObjectAsItWas)
{
    const QString path = file(fx::ownTag(fx::textFrame("TIT2", "Old")) + fx::audio(100));
    cMP3ID3v2 tag;
    tag.setMP3File(path);
    tag.setArtist(QStringLiteral("New"));
    tag.Update();
    EXPECT_EQ(tag.Title(), QStringLiteral("Old"));
    EXPECT_EQ(tag.Artist(), QStringLiteral("New"));
    EXPECT_EQ(tag.FrameCount(), 2);
    cMP3ID3v2 reread;
    reread.setMP3File(path);
    EXPECT_EQ(reread.Title(), QStringLiteral("Old"));
    EXPECT_EQ(reread.Artist(), QStringLiteral("New"));
}

TEST_F(TagWriting, ForeignTagIsReplacedUpToItsSynchSafeEnd)
{
    // Another writer's tag: synch-safe size 00 00 08 00 = 1024 bytes after the header, so the
    // audio starts at 1034, well inside the 2048 that a plain reading of the size would give.
    // The new tag fits that room and takes it, padding and all.
    const QByteArray frames = fx::textFrame("TIT2", "Theirs");
    QByteArray foreign = fx::tag(3, QByteArray("\x00\x00\x08\x00", 4), frames);
    // Zeros fill the tag up to its real end, 10 header bytes plus 8 × 128.
    foreign += QByteArray(1034 - foreign.size(), '\0');
    QByteArray audioEndingInZero = fx::audio(5000);
    // Index 1013 of the audio is byte 2047 of the file. A zero there makes the plain reading look
    // plausible, as if the tag ended in padding at 2048, and 1014 bytes of audio would be lost if
    // it were believed.
    audioEndingInZero[2047 - 1034] = '\0'; // the last byte of the would-be 2048-byte tag
    for (const QByteArray& audio : {fx::audio(5000), audioEndingInZero}) {
        const QString path = file(foreign + audio);
        cMP3ID3v2 tag;
        tag.setMP3File(path);
        EXPECT_EQ(tag.Title(), QStringLiteral("Theirs"));
        tag.setArtist(QStringLiteral("Ours"));
        tag.Update();
        const QByteArray written = fx::readFile(path);
        ASSERT_EQ(written.size(), 1034 + audio.size());
        // The size bytes come out as they were, because 1034 - 10 is again 1024. The tag keeps the
        // foreign length and isn't brought to a multiple of 4096.
        EXPECT_EQ(written.mid(6, 4), QByteArray("\x00\x00\x08\x00", 4));
        EXPECT_EQ(written.mid(1034), audio);
        cMP3ID3v2 reread;
        reread.setMP3File(path);
        EXPECT_EQ(reread.Title(), QStringLiteral("Theirs"));
        EXPECT_EQ(reread.Artist(), QStringLiteral("Ours"));
    }
}

// The size bytes 00 00 08 00 mean a 2048-byte tag in the plain form, which counts the header, and
// a 1034-byte tag in the synch-safe form, which doesn't. Other evidence in the file has to decide
// between them.
TEST(TagExtent, BothSizeFormsGiveTheTagsRealEnd)
{
    const QByteArray frames = fx::textFrame("TIT2", "Song") + fx::textFrame("TPE1", "Band");
    QByteArray leftover = fx::ownTag(frames);
    // The frames end at byte 40 and the terminator at 44, so bytes 80 to 99 lie in what should be
    // padding. A check that demands zeros up to the tag's end would turn these tags down.
    leftover.replace(80, 20, QByteArray(20, 'o')); // old frame bytes behind the terminator
    QByteArray written = fx::ownTag(frames);
    // 2038 is stored as 00 00 0F 76, the form that Update writes today.
    written.replace(6, 4, fx::synchSafe(2048 - 10));
    QByteArray writtenLeftover = leftover;
    writtenLeftover.replace(6, 4, fx::synchSafe(2048 - 10));
    const QByteArray notAudio(3000, 'x');
    const QByteArray foreign = fx::tag(3, QByteArray("\x00\x00\x08\x00", 4), frames) + QByteArray(1024 - 30, '\0');
    // Audio behind the foreign tag with a frame sync, after a zero byte, where the plain reading
    // of its size would end the tag: the sync at its synch-safe end still decides.
    QByteArray syncAtPlainEnd = fx::audio(3000);
    // Puts the zero at byte 2047 of the file and the sync at 2048, so both readings of the size
    // end in front of a sync.
    syncAtPlainEnd.replace(2048 - 1034 - 1, 3, QByteArray("\x00\xFF\xFB", 3));
    struct Case {
        const char* name;
        QByteArray bytes;
        qint64 end;
        bool own;
    };
    // In the case of 32768 bytes a size byte has its top bit set, which a synch-safe number can't
    // have, so only the plain reading is left. The cases without audio show that a sync behind the
    // tag isn't required for an own tag.
    const Case cases[] = {
        {"plain size of an earlier version", fx::ownTag(frames) + fx::audio(300), 2048, true},
        {"plain size, old bytes behind the terminator", leftover + fx::audio(300), 2048, true},
        {"plain size with a top bit set", fx::ownTag(frames, 32768) + fx::audio(300), 32768, true},
        {"plain size, tag only", fx::ownTag(frames), 2048, true},
        {"plain size, old bytes behind the terminator, then no audio", leftover + notAudio, 2048, true},
        {"plain size, zeros behind", fx::ownTag(frames) + QByteArray(3000, '\0'), 2048, true},
        {"synch-safe size as written now", written + fx::audio(300), 2048, true},
        {"synch-safe size, old bytes behind the terminator, then no audio", writtenLeftover + notAudio, 2048, true},
        {"other writer", foreign + fx::audio(3000), 1034, false},
        {"other writer, plain reading ending at a sync", foreign + syncAtPlainEnd, 1034, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QBuffer buffer;
        buffer.setData(c.bytes);
        ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
        const cMP3ID3v2::TagExtent extent = cMP3ID3v2::KnownTagExtent(buffer);
        EXPECT_EQ(extent.end, c.end);
        EXPECT_EQ(extent.ownLayout, c.own);
    }
}

TEST_F(TagWriting, TagWhoseEndIsUnknownStaysBehindTheNewOne)
{
    struct Case {
        const char* name;
        QByteArray before;
    };
    // In these cases the old tag's end can't be relied on: it starts at byte 100, states about 2
    // MB in a tiny file, has the size byte 0x81, or has a version whose layout isn't known.
    const Case cases[] = {
        {"tag not at the start", fx::audio(100).replace(0, 2, "xx") + fx::ownTag(fx::textFrame("TIT2", "Mid"))},
        {"size past the end of the file", fx::tag(3, QByteArray("\x00\x7F\x00\x00", 4), fx::textFrame("TIT2", "Big"))},
        {"size that is not synch-safe", fx::tag(4, QByteArray("\x00\x00\x81\x00", 4), fx::textFrame("TIT2", "Odd"))},
        {"version 5", fx::tag(5, fx::be32(20), fx::textFrame("TIT2", "Five"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray original = c.before + fx::audio(300);
        const QString path = file(original);
        cMP3ID3v2 tag;
        tag.setMP3File(path);
        tag.setTitle(QStringLiteral("New"));
        tag.Update();
        const QByteArray written = fx::readFile(path);
        ASSERT_EQ(written.size(), 4096 + original.size());
        // The old tag stays in the file whole. Keeping some useless bytes is preferred to cutting
        // into audio.
        EXPECT_EQ(written.mid(4096), original);
    }
}

TEST_F(TagWriting, CutOffTagNeverTakesTheTrailerWithIt)
{
    // The tag says it ends at byte 100 (synch-safe 90 + header) but the file was cut after 60,
    // and a trailer follows: the trailer is not part of the old tag.
    const QByteArray cutTag
        = fx::tag(3, QByteArray("\x00\x00\x00\x5A", 4), fx::textFrame("TIT2", "Cut") + QByteArray(200, '\0')).left(60);
    // If the stated end at byte 100 were believed, the first 40 bytes of the trailer would be
    // overwritten as if they were padding.
    const QByteArray original = cutTag + fx::trailer("Trailer", "", "", "", 0, 1);
    const QString path = file(original);
    cMP3ID3v2 tag;
    tag.setMP3File(path);
    // The title frame ends at byte 24, before the cut, so it is readable even though the tag's end
    // isn't usable.
    ASSERT_EQ(tag.Title(), QStringLiteral("Cut"));
    tag.Update();
    const QByteArray written = fx::readFile(path);
    EXPECT_EQ(written.size(), 4096 + original.size());
    EXPECT_TRUE(written.endsWith(original));
}

TEST_F(TagWriting, FailuresReachTheCallerAndLeaveTheFileAlone)
{
    const QByteArray original = fx::audio(300);
    const QString path = file(original);
    cMP3ID3v2 tag;
    tag.setMP3File(path);
    tag.AddTag(QStringLiteral("TT"), QStringLiteral("short id"));
    // A frame id needs four characters. The error has to come before the first write, or the file
    // would be left half changed.
    EXPECT_THROW(tag.Update(), TagError);
    EXPECT_EQ(fx::readFile(path), original);

    cMP3ID3v2 gone;
    gone.setMP3File(path);
    ASSERT_TRUE(QFile::remove(path));
    // A try block instead of EXPECT_THROW, because the error's number is looked at as well.
    try {
        gone.Update();
        FAIL() << "no error";
    } catch (const TagError& error) {
        EXPECT_EQ(error.Number(), TagError::FileNotFound);
    }
    // Update must not create a new file holding just a tag where the song used to be.
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(TagWriting, GrowingKeepsThePermissions)
{
    const QString path = file(fx::audio(300));
    const QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup;
    ASSERT_TRUE(QFile::setPermissions(path, permissions));
    cMP3ID3v2 tag;
    tag.setMP3File(path);
    tag.setTitle(QStringLiteral("x"));
    tag.Update();
    // Qt also reports the rights of the current user, in the bits 0x0700. They were not part of
    // the value set above, so the mask leaves them out.
    const QFile::Permissions ownerGroupOther(0x7077);
    EXPECT_EQ(QFile::permissions(path) & ownerGroupOther, permissions);
}

TEST_F(TagWriting, FramesNotEditedGoBackByteForByteInTheTagsVersion)
{
    const QByteArray picture = QByteArray("\0image/png\0\x03\0", 14) + QByteArray("\x89PNG\r\n\x1A\n\0\xFF\0", 11);
    // The literal is split because a hex escape takes in each hex digit that follows: "\x01eng"
    // would read the 'e' as part of the number. The bytes are the UTF-16 marker, the language, an
    // empty description with its own byte order mark, and the text with another.
    const QByteArray comment("\x01"
                             "eng\xFF\xFE\0\0\xFF\xFE"
                             "B\0j\0\xF6\0r\0k\0",
        21);
    // Version 2.4 stores frame sizes synch-safe and version 2.3 as plain numbers. The expected
    // frames follow the version under test.
    auto frame = [](int version, const char* id, const QByteArray& flags, const QByteArray& data) {
        return id + (version == 4 ? fx::synchSafe(quint32(data.size())) : fx::be32(quint32(data.size()))) + flags
            + data;
    };
    for (int version : {3, 4}) {
        SCOPED_TRACE(version);
        // A picture of 200 bytes has a size whose plain and synch-safe forms differ.
        const QByteArray bigPicture = picture + QByteArray(200, '\x80');
        // The picture frame's data is 225 bytes: E1 as a plain size, 01 61 as a synch-safe one.
        // The other frames bring an unknown id with a flag set, private binary data and UTF-16
        // texts, so rebuilding a frame from its decoded text would change bytes here.
        const QByteArray kept[] = {frame(version, "APIC", QByteArray(2, '\0'), bigPicture),
            frame(version, "COMM", QByteArray(2, '\0'), comment),
            frame(version, "XTST", QByteArray("\x40\0", 2), "unknown \x01\x02"),
            frame(version, "PRIV", QByteArray(2, '\0'), QByteArray("owner\0\0\xFF", 8)),
            frame(version, "TPE1", QByteArray(2, '\0'),
                QByteArray("\x01\xFF\xFE"
                           "B\0j\0\xF6\0r\0k\0",
                    13))};
        // The title is the one frame that gets edited. It starts out as UTF-8, marker 3, and comes
        // back as Latin-1, marker 0, while the frames around it keep their encoding.
        QByteArray frames = frame(version, "TIT2", QByteArray(2, '\0'), QByteArray("\x03Old", 4));
        for (const QByteArray& f : kept)
            frames += f;
        const QByteArray audio = fx::audio(1000);
        const QString path
            = file(fx::tag(version, fx::synchSafe(quint32(frames.size() + 50)), frames) + QByteArray(50, '\0') + audio);
        cMP3ID3v2 tag;
        tag.setMP3File(path);
        EXPECT_EQ(tag.Artist(), QStringLiteral("Björk"));
        tag.setTitle(QStringLiteral("New"));
        tag.Update();

        const QByteArray written = fx::readFile(path);
        EXPECT_EQ(quint8(written.at(3)), version);
        for (const QByteArray& f : kept)
            EXPECT_TRUE(written.contains(f)) << f.left(4).toStdString();
        EXPECT_TRUE(written.contains(frame(version, "TIT2", QByteArray(2, '\0'), QByteArray("\0New", 4))));
        EXPECT_TRUE(written.endsWith(audio));
        cMP3ID3v2 again;
        again.setMP3File(path);
        EXPECT_EQ(again.Title(), QStringLiteral("New"));
        EXPECT_EQ(again.Artist(), QStringLiteral("Björk"));
        EXPECT_EQ(again.Comment(), QStringLiteral("Björk"));
    }
}

TEST_F(TagWriting, EditedTextsAreLatin1WhenTheyFitOtherwiseUtf16)
{
    const QString path = file(fx::audio(300));
    cMP3ID3v2 tag;
    tag.setMP3File(path);
    tag.setTitle(QStringLiteral("Björk"));
    tag.setArtist(QStringLiteral("新 Band"));
    tag.Update();
    const QByteArray written = fx::readFile(path);
    // The size 6 is the encoding byte and five characters of one byte each, with ö as F6.
    EXPECT_TRUE(written.contains("TIT2" + fx::be32(6) + QByteArray(2, '\0') + QByteArray("\0Bj\xF6rk", 6)));
    // The size 15 is the encoding byte, two bytes of byte order mark and six characters of two
    // bytes, low byte first: U+65B0 becomes B0 65.
    EXPECT_TRUE(written.contains(
        "TPE1" + fx::be32(15) + QByteArray(2, '\0') + QByteArray("\x01\xFF\xFE\xB0\x65 \0B\0a\0n\0d\0", 15)));
    cMP3ID3v2 again;
    again.setMP3File(path);
    EXPECT_EQ(again.Title(), QStringLiteral("Björk"));
    EXPECT_EQ(again.Artist(), QStringLiteral("新 Band"));
}

TEST_F(TagWriting, YearOfAVersion24TagGoesIntoItsRecordingTime)
{
    const QByteArray frames = "TDRC" + fx::synchSafe(11) + QByteArray(2, '\0')
        + QByteArray("\x03"
                     "2004-05-06",
            11);
    const QString path = file(fx::tag(4, fx::synchSafe(quint32(frames.size())), frames) + fx::audio(300));
    cMP3ID3v2 tag;
    tag.setMP3File(path);
    // With the old frame gone, setYear has no frame to overwrite and must choose the id itself.
    // For a version 2.4 tag that is TDRC, not the TYER of version 2.3.
    tag.RemoveFrame(QStringLiteral("TDRC"));
    tag.setYear(QStringLiteral("1999"));
    tag.Update();
    cMP3ID3v2 again;
    again.setMP3File(path);
    EXPECT_EQ(again.TagVersion(), 4);
    EXPECT_EQ(again.Year(), QStringLiteral("1999"));
    EXPECT_EQ(again.FrameCount(), 1);
    // Frame numbers start at 1.
    EXPECT_EQ(again.Frame(1), QStringLiteral("TDRC"));
}

} // namespace
