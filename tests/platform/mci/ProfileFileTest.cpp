/*
 * Checks the profile-file reader and writer against real files in a temporary folder. The read
 * test looks values up through readString; the write test changes a file through writeString and
 * compares its bytes whole, so a lost comment, blank line or line ending shows up.
 */
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "platform/profile/ProfileFile.h"

using namespace platform::profile;

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    // The marker keeps a file that can't be opened distinct from an empty one.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // ASSERT_TRUE needs a void function, and a failure returns from this helper only; the calling
    // test runs on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

TEST(ProfileFile, ReadsWithDefaultsAndWithoutRegardToCase)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath("system.ini");
    EXPECT_EQ(readString(ini, "MCI", "sequencer", "None"), "None");
    writeAll(
        ini, "; comment=1\n[drivers]\nwave=a.drv\n[mci]\n  Sequencer = mciseq.drv  \nCDAudio=\n[other]\nsequencer=x\n");
    EXPECT_EQ(readString(ini, "MCI", "sequencer", "None"), "mciseq.drv");
    // An entry that is present but empty gives the empty string; the default is for absent
    // entries.
    EXPECT_EQ(readString(ini, "MCI", "cdaudio", "None"), "");
    // The wave entry stands under [drivers], so a lookup in [mci] must not find it.
    EXPECT_EQ(readString(ini, "MCI", "wave", "None"), "None");
    EXPECT_EQ(readString(ini, "Drivers", "WAVE", "None"), "a.drv");
    // The last argument caps the length: 3 cuts "mciseq.drv" to "mci".
    EXPECT_EQ(readString(ini, "MCI", "sequencer", "None", 3), "mci");
}

TEST(ProfileFile, WritesOnlyTheEntryAndKeepsEveryOtherLine)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath("sub/system.ini");
    // A missing file (and folder) is created.
    ASSERT_TRUE(writeString(ini, "MCI", "MPEGVideo", "mciqtz.drv"));
    EXPECT_EQ(readAll(ini), "[MCI]\nMPEGVideo=mciqtz.drv\n");

    const struct {
        const char* before;
        const char* section;
        const char* key;
        const char* value;
        const char* after;
    } cases[] = {
        // replaced in place, other sections and comments untouched
        {"[a]\nk=1\n; note\n[MCI]\nmpegvideo=OLD\nx=2\n", "MCI", "MPEGVideo", "new",
            "[a]\nk=1\n; note\n[MCI]\nMPEGVideo=new\nx=2\n"},
        // added after the last entry of its section, before the next section
        {"[MCI]\nx=2\n\n[b]\ny=3\n", "mci", "avivideo", "mciavi.drv", "[MCI]\nx=2\navivideo=mciavi.drv\n\n[b]\ny=3\n"},
        // a new section goes at the end
        {"[b]\ny=3\n", "MCI", "sequencer", "mciseq.drv", "[b]\ny=3\n[MCI]\nsequencer=mciseq.drv\n"},
        // CR LF files stay CR LF
        {"[MCI]\r\nx=2\r\n", "MCI", "x", "3", "[MCI]\r\nx=3\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - &cases[0]) << ": " << c.before);
        // Opening for writing doesn't create folders, so this relies on the first writeString
        // having made "sub".
        writeAll(ini, c.before);
        ASSERT_TRUE(writeString(ini, QLatin1String(c.section), QLatin1String(c.key), QLatin1String(c.value)));
        EXPECT_EQ(readAll(ini), QByteArray(c.after)) << c.before;
    }
}

} // namespace
