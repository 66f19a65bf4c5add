/*
 * Checks the CD drive listing, the track file names and the drive objects against disc images that
 * stand in for drives. ScopedCdDevices decides which images count as drives during a test. The
 * listing calls then refill the globals CdDriveCount and CdDriveList, which the tests read back.
 * The images are shared by the whole suite, so a test has to leave them as it found them.
 */
#include <gtest/gtest.h>

#include "CdImageFixture.h"
#include "platform/cdrom/CdDrive.h"
#include "platform/media/MediaModule.h"
#include "services/CdDrives.h"

using namespace CommonRoutines;

namespace {

class CdDrives : public ::testing::Test {
protected:
    // Runs once for the suite, because the images serve all its tests. A test that destroys an
    // image must make its own.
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
        // An empty path means that making the image failed. The check sits here because a skip has
        // to be decided for each test.
        if (audioCue.isEmpty() || dataCue.isEmpty())
            GTEST_SKIP() << "the CD images could not be made (is sox installed?)";
        // Exact lists and counts need a machine whose only drives are the test's images.
        if (!platform::cdrom::hardwareDrives().isEmpty())
            GTEST_SKIP() << "this machine has CD drives of its own";
    }

    static inline testsupport::CdImageFixture* images = nullptr;
    static inline QString audioCue;
    static inline QString dataCue;
};

} // namespace

TEST_F(CdDrives, ListsEveryCdDriveAndOnlyAudioCdsOnRequest)
{
    testsupport::ScopedCdDevices env({dataCue, audioCue});
    // The current drive is set before the walks so that the last check can show they did not move
    // it.
    DriveItem = DriveObject::forPath(audioCue);

    GetCdDrives();
    EXPECT_EQ(CdDriveCount, 2);
    // The list keeps the order of the devices and ends in one empty element that the count leaves
    // out: two drives, three elements.
    EXPECT_EQ(CdDriveList, (QStringList {dataCue, audioCue, QString()}));

    GetAudioCdDrives();
    EXPECT_EQ(CdDriveCount, 1);
    EXPECT_EQ(CdDriveList, (QStringList {audioCue, QString()}));

    // An audio CD whose door is open is no audio CD now.
    platform::media::setDoor(audioCue, true);
    GetAudioCdDrives();
    EXPECT_EQ(CdDriveCount, 0);
    // With a count of 0 the closing empty element is still there.
    EXPECT_EQ(CdDriveList, QStringList {QString()});
    // The door is closed again because later tests use the same image.
    platform::media::setDoor(audioCue, false);

    // The walks leave the current drive alone.
    EXPECT_EQ(DriveItem.Path, audioCue);
}

TEST_F(CdDrives, NoDriveAtAllGivesEmptyListsAndNoCdDrive)
{
    testsupport::ScopedCdDevices env({});
    GetCdDrives();
    EXPECT_EQ(CdDriveCount, 0);
    EXPECT_EQ(CdDriveList, QStringList {QString()});
    GetAudioCdDrives();
    EXPECT_EQ(CdDriveCount, 0);
    // The audio image still exists on disk, but with no devices listed its path is no drive root.
    for (const QString& root : {audioCue, QString(), QStringLiteral("/"), QStringLiteral("/dev/sr0")})
        EXPECT_FALSE(IsCdDrive(root)) << root.toStdString();
    EXPECT_TRUE(GetCdTrackFiles(audioCue).isEmpty());
    EXPECT_FALSE(DriveObject::forPath(audioCue).IsReady());
}

TEST_F(CdDrives, IsCdDriveTakesOnlyAnExactDriveRoot)
{
    testsupport::ScopedCdDevices env({audioCue, dataCue});
    // Near misses of a real root are the point here: a trailing slash, a folder below it, other
    // letter case, a leading blank and the folder holding the images.
    const struct {
        QString root;
        bool expected;
    } cases[] = {
        {audioCue, true},
        {dataCue, true}, // any CD drive, with or without an audio CD
        {audioCue + QStringLiteral("/"), false},
        {audioCue + QStringLiteral("/Songs"), false},
        {audioCue.toUpper(), false}, // paths are case-sensitive
        {QStringLiteral(" ") + audioCue, false},
        {images->folder(), false},
        {QString(), false},
    };
    for (const auto& c : cases) {
        // The case's index comes from its address less that of the first element, so the loop must
        // take c by reference.
        SCOPED_TRACE(testing::Message() << "case " << (&c - &cases[0]) << ": " << c.root.toStdString());
        EXPECT_EQ(IsCdDrive(c.root), c.expected) << c.root.toStdString();
    }
    EXPECT_EQ(CdDriveCount, 2); // refreshed by the test
}

TEST_F(CdDrives, AudioTracksAppearAsTrackFiles)
{
    testsupport::ScopedCdDevices env({audioCue, dataCue});
    EXPECT_EQ(GetCdTrackFiles(audioCue),
        (QStringList {audioCue + QStringLiteral("/Track01.cda"), audioCue + QStringLiteral("/Track02.cda"),
            audioCue + QStringLiteral("/Track03.cda")}));
    EXPECT_TRUE(GetCdTrackFiles(dataCue).isEmpty());
    // Track numbers are padded to two digits: 7 becomes Track07, while 12 stays as it is.
    EXPECT_EQ(CdTrackFilePath(QStringLiteral("/dev/sr0"), 7), QStringLiteral("/dev/sr0/Track07.cda"));
    EXPECT_EQ(CdTrackFilePath(QStringLiteral("/dev/sr0"), 12), QStringLiteral("/dev/sr0/Track12.cda"));

    // The image has three tracks, so Track04 is missing. The file name matches in any letter case,
    // but Track2 without its zero does not, and neither does a name that is not directly under a
    // listed audio CD.
    const struct {
        QString path;
        bool exists;
    } cases[] = {
        {audioCue + QStringLiteral("/Track02.cda"), true},
        {audioCue + QStringLiteral("/track03.CDA"), true},
        {audioCue + QStringLiteral("/Track04.cda"), false},
        {audioCue + QStringLiteral("/Track2.cda"), false},
        {dataCue + QStringLiteral("/Track01.cda"), false},
        {images->folder() + QStringLiteral("/Track01.cda"), false},
        {QStringLiteral("Track01.cda"), false},
        {QStringLiteral("/Track01.cda"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - &cases[0]) << ": " << c.path.toStdString());
        EXPECT_EQ(CdTrackFileExists(c.path), c.exists) << c.path.toStdString();
    }
}

TEST_F(CdDrives, ADriveObjectKnowsItsTypeAndReadiness)
{
    // This test deletes part of its image, so it works on one of its own and leaves the shared
    // ones whole.
    testsupport::CdImageFixture own;
    const QString cue = own.makeAudio(QStringLiteral("short"), {QStringLiteral("1")});
    ASSERT_FALSE(cue.isEmpty());
    testsupport::ScopedCdDevices env({cue, dataCue});

    const DriveObject drive = DriveObject::forPath(cue);
    EXPECT_EQ(drive.DriveType, kDriveTypeCdRom);
    EXPECT_TRUE(drive.IsReady());
    EXPECT_TRUE(DriveObject::forPath(dataCue).IsReady()); // a data CD is ready as well

    // A plain folder still gives an object, with type 0 and never ready.
    const DriveObject notCd = DriveObject::forPath(images->folder());
    EXPECT_EQ(notCd.DriveType, 0);
    EXPECT_FALSE(notCd.IsReady());
    EXPECT_FALSE(DriveObject().IsReady());

    // The image file taken away: the drive stays, without a disc.
    QFile::remove(own.folder() + QStringLiteral("/short.bin"));
    // The object made before the removal reports the change, so readiness is looked up at each
    // call and not stored. The cue file is still listed, which keeps the path a CD drive, now
    // without tracks.
    EXPECT_FALSE(drive.IsReady());
    EXPECT_TRUE(IsCdDrive(cue));
    EXPECT_TRUE(GetCdTrackFiles(cue).isEmpty());
}
