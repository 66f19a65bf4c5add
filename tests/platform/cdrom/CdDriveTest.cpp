/*
 * Checks how drives are listed, how a drive reports its state and table of contents, and how the
 * CDDB id is worked out from that table. Disc images stand in for hardware: some tests share an
 * audio and a data image made once per suite, others write their own cue sheets into temporary
 * folders. A recurring rule is that a readable table of contents goes with the Ready state, and
 * that a sheet or data file which cannot be used gives a drive with no disc. Tests that delete or
 * rewrite files work on their own images, because the shared ones must survive for the rest of the
 * suite.
 */
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "CdImageFixture.h"
#include "platform/cdrom/CdDrive.h"

using namespace platform::cdrom;

namespace {

class CdImages : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        images = new testsupport::CdImageFixture;
        audioCue = images->makeAudio(QStringLiteral("tones"));
        dataCue = images->makeData(QStringLiteral("data"));
    }
    static void TearDownTestSuite()
    {
        delete images;
        images = nullptr;
    }
    void SetUp() override
    {
        // Both images are needed by the suite as a whole, so one failure skips every test of this
        // fixture, even those that use only the other image.
        if (audioCue.isEmpty() || dataCue.isEmpty())
            GTEST_SKIP() << "the CD images could not be made (is sox installed?)";
    }

    static inline testsupport::CdImageFixture* images = nullptr;
    static inline QString audioCue;
    static inline QString dataCue;
};

} // namespace

TEST_F(CdImages, ReadsTheTableOfContentsOfAnAudioImage)
{
    CdDrive drive(audioCue);
    EXPECT_TRUE(drive.isImage());
    EXPECT_EQ(drive.state(), DriveState::Ready);
    const std::optional<DiscToc> toc = drive.readToc();
    ASSERT_TRUE(toc);
    EXPECT_EQ(toc->firstTrack, 1);
    EXPECT_EQ(toc->lastTrack, 3);
    ASSERT_EQ(toc->trackCount(), 3);
    // 4 s = 300 sectors; 3.5 s = 262.5, padded to 263; 2 s = 150.
    const struct {
        int start, count;
    } expected[] = {{0, 300}, {300, 263}, {563, 150}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i + 1);
        EXPECT_EQ(toc->tracks[i].number, i + 1);
        EXPECT_EQ(toc->tracks[i].startSector, expected[i].start);
        EXPECT_EQ(toc->tracks[i].sectorCount, expected[i].count);
        EXPECT_TRUE(toc->tracks[i].audio);
    }
    EXPECT_EQ(toc->leadOutSector, 713);
    EXPECT_TRUE(toc->hasAudioTrack());
    // track() looks up by track number, counted from 1, whereas the tracks list is indexed from 0.
    // A number not on the disc gives null, as with 4 below.
    EXPECT_EQ(toc->track(2)->sectorCount, 263);
    EXPECT_EQ(toc->track(4), nullptr);
}

TEST_F(CdImages, ADataImageIsReadyWithoutAudioTracks)
{
    CdDrive drive(dataCue);
    // Ready says only that the disc can be read, so a caller that wants to play it must ask
    // hasAudioTrack() as well.
    EXPECT_EQ(drive.state(), DriveState::Ready);
    const std::optional<DiscToc> toc = drive.readToc();
    ASSERT_TRUE(toc);
    ASSERT_EQ(toc->trackCount(), 1);
    EXPECT_FALSE(toc->tracks[0].audio);
    EXPECT_FALSE(toc->hasAudioTrack());
}

TEST_F(CdImages, MissingOrBrokenImagesAreNotReady)
{
    testsupport::CdImageFixture own;
    const QString cue = own.makeAudio(QStringLiteral("gone"), {QStringLiteral("1")});
    ASSERT_FALSE(cue.isEmpty());
    CdDrive drive(cue);
    // The same handle is asked again after the file is gone, so this first Ready answer must not
    // be kept as the lasting state.
    ASSERT_TRUE(drive.isReady());

    // The data file goes first: the cue sheet alone is no disc.
    QFile::remove(own.folder() + QStringLiteral("/gone.bin"));
    EXPECT_EQ(drive.state(), DriveState::NoDisc);
    EXPECT_FALSE(drive.readToc());

    // A cue sheet that is not one.
    QFile garbage(cue);
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly | QIODevice::Truncate));
    garbage.write("this is not a cue sheet\n\x01\x02\x03");
    garbage.close();
    // The data file is put back, one raw sector of 2352 bytes, so that the damaged sheet and not a
    // missing file is what makes the drive unready.
    QFile bin(own.folder() + QStringLiteral("/gone.bin"));
    ASSERT_TRUE(bin.open(QIODevice::WriteOnly));
    bin.write(QByteArray(2352, '\0'));
    bin.close();
    EXPECT_FALSE(CdDrive(cue).isReady());
    EXPECT_FALSE(CdDrive(cue).readToc());

    // A path that does not exist is Missing, for an image and a device name alike; NoDisc above
    // was for a cue sheet that was still there.
    EXPECT_EQ(CdDrive(QStringLiteral("/nonexistent/disc.cue")).state(), DriveState::Missing);
    EXPECT_EQ(CdDrive(QStringLiteral("/nonexistent/sr9")).state(), DriveState::Missing);
}

TEST_F(CdImages, AnImageWithItsDoorOpenHasNoDiscForEveryHandle)
{
    CdDrive first(audioCue);
    CdDrive second(audioCue);
    ASSERT_TRUE(first.openDoor());
    // The door belongs to the image and not to the CdDrive object: opening it through one handle
    // shows in the other, and either handle may close it again.
    EXPECT_EQ(second.state(), DriveState::DoorOpen);
    EXPECT_FALSE(second.readToc());
    EXPECT_TRUE(CdDrive(dataCue).isReady()); // other images keep their disc
    ASSERT_TRUE(second.closeDoor());
    EXPECT_TRUE(first.isReady());
    EXPECT_TRUE(first.readToc());

    EXPECT_FALSE(CdDrive(QStringLiteral("/nonexistent/disc.cue")).openDoor());
}

TEST(CdDriveList, ImagesComeFromTheEnvironmentAfterTheDevices)
{
    // The setting is a list separated by colons. Entries keep their order and their spelling, and
    // the .cue ending is matched without regard to case, as two.CUE shows.
    const struct {
        const char* setting;
        QStringList images;
    } cases[] = {
        {"", {}}, {"/a/one.cue", {"/a/one.cue"}}, {"/a/one.cue:/b/two.CUE", {"/a/one.cue", "/b/two.CUE"}},
        {"::/a/one.cue::", {"/a/one.cue"}}, // empty entries
        {"relative.cue:/a/one.cue", {"/a/one.cue"}}, // only absolute paths
        {"/a/one.bin:/a/one.iso:/a/one.cue", {"/a/one.cue"}}, // only cue sheets
        {"/a/one.cue:/a/one.cue", {"/a/one.cue"}}, // once each
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        testsupport::ScopedCdDevices env(QString::fromUtf8(c.setting).split(QLatin1Char(':')));
        EXPECT_EQ(imageDrives(), c.images);
        // Comparing with hardwareDrives() instead of a fixed list lets the test pass on machines
        // with or without a real drive, and still fixes the order: devices first, then images.
        EXPECT_EQ(listDrives(), hardwareDrives() + c.images);
    }
}

TEST(CddbDiscId, MatchesTheCddbSumOfTheTableOfContents)
{
    // id = (sum of the digit sums of each track's start in whole seconds, counting the 2 s
    // lead-in) mod 255 << 24 | (disc seconds - first track's second) << 8 | track count.
    auto tocOf = [](const QList<qint32>& starts, qint32 leadOut) {
        DiscToc toc;
        toc.firstTrack = 1;
        toc.lastTrack = int(starts.size());
        // The sector count is left at 0 because the expected id depends only on the track starts,
        // the lead-out and the number of tracks.
        for (qsizetype i = 0; i < starts.size(); ++i)
            toc.tracks.append({int(i) + 1, starts[i], 0, true});
        toc.leadOutSector = leadOut;
        return toc;
    };
    // The tone disc: starts at 2, 6, 9 s (digit sum 17), length 863 / 75 = 11 s, 11 - 2 = 9.
    EXPECT_EQ(cddbDiscId(tocOf({0, 300, 563}, 713)), QStringLiteral("11000903"));
    // Twelve tracks one minute apart: starts at 2, 62, ..., 662 s; digit sums 2+8+13+...;
    // length (12 * 4500 + 150) / 75 = 722 s, 722 - 2 = 720 = 0x2d0.
    QList<qint32> starts;
    int sum = 0;
    for (int i = 0; i < 12; ++i) {
        starts.append(i * 4500);
        // Adds the decimal digits of each start in seconds, where 2 is the lead-in: track 3 starts
        // at 122 s and adds 1 + 2 + 2 = 5. Over the twelve tracks the sum comes to 105, or 0x69.
        for (int s = 2 + 60 * i; s > 0; s /= 10)
            sum += s % 10;
    }
    // The shifts bind tighter than the bars, so the fields line up as 0x69, 0x02d0 and 0x0c,
    // giving 6902d00c. The padding to eight digits matters for ids whose first byte is below 0x10.
    EXPECT_EQ(cddbDiscId(tocOf(starts, 12 * 4500)),
        QStringLiteral("%1").arg((sum % 255) << 24 | 0x2d0 << 8 | 12, 8, 16, QLatin1Char('0')));
}

TEST_F(CdImages, TheDataFileIsFoundBesideTheCueSheetByName)
{
    // libcdio pairs x.cue with x.bin and X.CUE with X.BIN, whatever the FILE line says.
    const struct {
        const char* cue;
        const char* bin;
        bool ready;
    } cases[] = {
        {"plain.cue", "plain.bin", true},
        {"LOUD.CUE", "LOUD.BIN", true},
        {"two.dots.cue", "two.dots.bin", true},
        {"MIXED.CUE", "MIXED.bin", false},
        {"other.cue", "tones.bin", false},
    };
    // All cases share this folder and QFile::copy does not overwrite, so each file name may appear
    // only once in the table. The MIXED case also needs a file system that tells upper case from
    // lower.
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cue);
        const QString cue = dir.filePath(QLatin1String(c.cue));
        ASSERT_TRUE(QFile::copy(audioCue, cue));
        ASSERT_TRUE(QFile::copy(images->folder() + QStringLiteral("/tones.bin"), dir.filePath(QLatin1String(c.bin))));
        EXPECT_EQ(CdDrive(cue).isReady(), c.ready);
        EXPECT_EQ(CdDrive(cue).readToc().has_value(), c.ready);
    }
}

namespace {

// A cue sheet of `count` audio tracks, ten sectors each, numbered from `first` by one, in the
// form burning programs write.
QByteArray audioSheet(const QString& binName, int count, int first = 1, const char* lineEnd = "\n")
{
    QByteArray sheet = "FILE \"" + binName.toUtf8() + "\" BINARY" + lineEnd;
    for (int i = 0; i < count; ++i) {
        // Tracks follow each other without gaps, and the index is this sector as minutes, seconds
        // and frames. The 99th track starts at sector 980 = 13 * 75 + 5, written 00:13:05.
        const int sector = i * 10;
        sheet += QStringLiteral("  TRACK %1 AUDIO").arg(first + i, 2, 10, QLatin1Char('0')).toUtf8() + lineEnd;
        sheet += QStringLiteral("    INDEX 01 %1:%2:%3")
                     .arg(sector / 75 / 60, 2, 10, QLatin1Char('0'))
                     .arg(sector / 75 % 60, 2, 10, QLatin1Char('0'))
                     .arg(sector % 75, 2, 10, QLatin1Char('0'))
                     .toUtf8()
            + lineEnd;
    }
    return sheet;
}

// Returns void because gtest's ASSERT macros need that. A failed ASSERT leaves only this helper,
// and the calling test goes on with the failure recorded.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

} // namespace

TEST(CdImageSheets, ASheetLibcdioCannotHoldIsADriveWithNoDisc)
{
    const QByteArray oneTrack = audioSheet(QStringLiteral("disc.bin"), 1);
    QByteArray numberedTwice = audioSheet(QStringLiteral("disc.bin"), 99);
    // The second sheet loses its FILE line, everything up to the first newline, so that the
    // repeated track numbers are tested and not a second FILE line. The result has 99 + 21 = 120
    // tracks.
    numberedTwice += audioSheet(QStringLiteral("disc.bin"), 21).mid(oneTrack.indexOf('\n') + 1);
    QByteArray longTitle = oneTrack;
    longTitle.insert(oneTrack.indexOf('\n') + 1, "  TITLE \"" + QByteArray(5000, 'x') + "\"\n");
    QByteArray withNul = oneTrack;
    // The length of 10 is given because the text holds a NUL byte, at which the constructor would
    // otherwise stop.
    withNul.insert(oneTrack.indexOf('\n') + 1, QByteArray("REM \0 nul\n", 10));
    // The accepted sheets come first and mark the limits; most of the refused ones change a single
    // thing in a good sheet, so a failure points to the rule that broke. Keep that when adding a
    // row.
    const struct {
        const char* name;
        QByteArray sheet;
        bool binPresent;
        DriveState state;
        int tracks; // when ready
    } cases[] = {
        {"one track", oneTrack, true, DriveState::Ready, 1},
        {"99 tracks, the most a disc holds", audioSheet(QStringLiteral("disc.bin"), 99), true, DriveState::Ready, 99},
        {"Windows line ends", audioSheet(QStringLiteral("disc.bin"), 3, 1, "\r\n"), true, DriveState::Ready, 3},
        {"remarks, catalog and titles",
            "REM GENRE Rock\r\nCATALOG 0123456789012\r\nPERFORMER \"Someone\"\r\nTITLE \"A disc\"\r\n"
                + audioSheet(QStringLiteral("disc.bin"), 2, 1, "\r\n"),
            true, DriveState::Ready, 2},
        {"100 tracks", audioSheet(QStringLiteral("disc.bin"), 100), true, DriveState::NoDisc, 0},
        {"150 tracks", audioSheet(QStringLiteral("disc.bin"), 150), true, DriveState::NoDisc, 0},
        {"120 tracks numbered 1 to 99 and then again", numberedTwice, true, DriveState::NoDisc, 0},
        {"no track", "FILE \"disc.bin\" BINARY\nREM nothing here\n", true, DriveState::NoDisc, 0},
        {"empty sheet", "", true, DriveState::NoDisc, 0},
        {"the first track numbered 50", audioSheet(QStringLiteral("disc.bin"), 3, 50), true, DriveState::NoDisc, 0},
        {"a track number left out", oneTrack + "  TRACK 03 AUDIO\n    INDEX 01 00:00:10\n", true, DriveState::NoDisc,
            0},
        {"3 MB of remarks", QByteArray("REM padding padding padding\n").repeated(110000) + oneTrack, true,
            DriveState::NoDisc, 0},
        {"a line longer than libcdio reads at once", longTitle, true, DriveState::NoDisc, 0},
        {"a NUL byte", withNul, true, DriveState::NoDisc, 0},
        {"no data file", oneTrack, false, DriveState::NoDisc, 0},
        {"a second FILE line (libcdio would keep a copy of each for ever)", "FILE \"other.bin\" BINARY\n" + oneTrack,
            true, DriveState::NoDisc, 0},
        {"the FILE line after the last track (libcdio would keep its name for ever)",
            oneTrack.mid(oneTrack.indexOf('\n') + 1) + "FILE \"disc.bin\" BINARY\n", true, DriveState::NoDisc, 0},
        {"a track's ISRC given twice", oneTrack + "    ISRC ABCDE1234567\n    ISRC ABCDE1234568\n", true,
            DriveState::NoDisc, 0},
        {"a word libcdio does not know", oneTrack + "SOMETHING else\n", true, DriveState::NoDisc, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, so that a disc.bin left by an earlier one cannot satisfy the
        // case without a data file.
        QTemporaryDir dir;
        const QString cue = dir.filePath(QStringLiteral("disc.cue"));
        writeFile(cue, c.sheet);
        // Long enough for the largest sheet that must be Ready: 99 tracks of 10 sectors, 2352
        // bytes each.
        if (c.binPresent)
            writeFile(dir.filePath(QStringLiteral("disc.bin")), QByteArray(99 * 10 * 2352, '\0'));
        CdDrive drive(cue);
        EXPECT_EQ(drive.state(), c.state);
        const std::optional<DiscToc> toc = drive.readToc();
        // The state and the table of contents must agree: a refused sheet may not yield a table,
        // not even a partial one.
        EXPECT_EQ(toc.has_value(), c.state == DriveState::Ready);
        if (toc) {
            EXPECT_EQ(toc->trackCount(), c.tracks);
            // Numbering starts at 1 in the sheets that are accepted, so the last track number
            // equals the count.
            EXPECT_EQ(toc->lastTrack, c.tracks);
        }
    }
}

TEST(CdImageSheets, ABadSheetIsReportedOnceOnStandardError)
{
    QTemporaryDir dir;
    const QString cue = dir.filePath(QStringLiteral("many.cue"));
    writeFile(cue, audioSheet(QStringLiteral("many.bin"), 120));
    // The data file holds all 1200 sectors the sheet speaks of, which leaves the 120 tracks as the
    // only reason for refusal.
    writeFile(dir.filePath(QStringLiteral("many.bin")), QByteArray(120 * 10 * 2352, '\0'));
    // Capturing has to start before the first state() call, since that is the one expected to
    // write the message.
    testing::internal::CaptureStderr();
    // Each round builds a new CdDrive, so the memory of what was already reported has to outlive
    // the handle. The path is counted in the output, and must appear once for the three rounds
    // together.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(CdDrive(cue).state(), DriveState::NoDisc);
    const QString said = QString::fromStdString(testing::internal::GetCapturedStderr());
    EXPECT_EQ(said.count(cue), 1) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("99"))) << said.toStdString();
}
