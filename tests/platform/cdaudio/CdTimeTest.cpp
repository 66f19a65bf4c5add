/*
 * Checks the conversions between sector numbers and the text or millisecond forms of CD times,
 * using a table of contents built by hand, so no drive or image is needed. Each test runs a table
 * of inputs through the functions, with an empty optional standing for text that must be refused.
 */
#include <gtest/gtest.h>

#include "platform/cdaudio/CdTime.h"

using namespace platform::cdaudio;
using platform::cdrom::DiscToc;

namespace {

// The tone disc of the tests: tracks of 300, 263 and 150 sectors.
DiscToc toneDisc()
{
    DiscToc toc;
    toc.firstTrack = 1;
    toc.lastTrack = 3;
    toc.tracks = {{1, 0, 300, true}, {2, 300, 263, true}, {3, 563, 150, true}};
    toc.leadOutSector = 713;
    return toc;
}

} // namespace

TEST(CdTime, FormatsLengthsAndPositions)
{
    const DiscToc toc = toneDisc();
    // A second holds 75 sectors, so 263 = 3 * 75 + 38 gives 00:03:38. Minutes run on past 59 with
    // no hours field, and negative lengths show as zero.
    const struct {
        qint64 sectors;
        const char* msf;
    } lengths[] = {{0, "00:00:00"}, {300, "00:04:00"}, {263, "00:03:38"}, {713, "00:09:38"}, {74, "00:00:74"},
        {75 * 60 * 75 + 1, "75:00:01"}, {-5, "00:00:00"}};
    for (const auto& c : lengths)
        EXPECT_EQ(formatMsf(c.sectors), QLatin1String(c.msf)) << c.sectors;

    // The time counts from the start of the track that holds the sector: 562 - 300 = 262 = 3 * 75
    // + 37 gives 02:00:03:37.
    const struct {
        qint32 sector;
        const char* tmsf;
    } positions[] = {{0, "01:00:00:00"}, {299, "01:00:03:74"}, {300, "02:00:00:00"}, {562, "02:00:03:37"},
        {563, "03:00:00:00"}, {713, "03:00:02:00"}};
    for (const auto& c : positions)
        EXPECT_EQ(formatTmsf(toc, c.sector), QLatin1String(c.tmsf)) << c.sector;
}

TEST(CdTime, ParsesTrackTimesWithinTheDisc)
{
    const DiscToc toc = toneDisc();
    // Fields left out count as zero, so 2:0:1 is 300 + 75 = 375. Frames must stay below 75 even
    // where the sum would be on the disc: 1:0:0:75 would be sector 75, yet it is refused.
    const struct {
        const char* text;
        std::optional<qint32> sector;
        std::optional<qint32> asEnd; // with the lead-out allowed
    } cases[] = {
        {"1", 0, 0},
        {"3", 563, 563},
        {"03", 563, 563},
        {"2:0:1", 375, 375},
        {"02:00:03:37", 562, 562},
        {"1:0:5", 375, 375}, // past its own track's end, still on the disc
        {"3:0:2", std::nullopt, 713}, // the lead-out: only as the end of a range
        {"3:0:3", std::nullopt, std::nullopt},
        {"0", std::nullopt, std::nullopt},
        {"4", std::nullopt, std::nullopt},
        {"1:0:60", std::nullopt, std::nullopt},
        {"1:0:0:75", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
        {"1:", std::nullopt, std::nullopt},
        {"-1", std::nullopt, std::nullopt},
        {"1:2:3:4:5", std::nullopt, std::nullopt},
        {" 1", std::nullopt, std::nullopt},
        {"1e2", std::nullopt, std::nullopt},
        {"99999999999", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - &cases[0]) << ": " << c.text);
        EXPECT_EQ(parseTmsf(toc, QString::fromLatin1(c.text)), c.sector) << c.text;
        EXPECT_EQ(parseTmsf(toc, QString::fromLatin1(c.text), true), c.asEnd) << c.text;
    }
}

TEST(CdTime, ConvertsMillisecondsFromTheFirstTrack)
{
    DiscToc toc = toneDisc();
    EXPECT_EQ(sectorsToMs(toc, 300), 4000);
    EXPECT_EQ(sectorsToMs(toc, 263), 3506);
    // Rounding down both ways loses a sector: 263 sectors last 3506.67 ms, cut to 3506, and 3506 *
    // 75 / 1000 = 262.95 becomes 262.
    EXPECT_EQ(msToSector(toc, 3506), 262); // whole sectors, rounded down
    // 9499 ms falls in sector 712, the last on the disc, while 9520 ms would be sector 714, past
    // the lead-out. The longest number fits in 64 bits, but its product with 75 does not.
    const struct {
        const char* text;
        std::optional<qint32> sector;
    } cases[] = {{"0", 0}, {"4000", 300}, {"9499", 712}, {"9520", std::nullopt}, {"-3000", std::nullopt},
        {"+5", std::nullopt}, {"12ab", std::nullopt}, {"", std::nullopt}, {"999999999999999999", std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - &cases[0]) << ": " << c.text);
        EXPECT_EQ(parseMs(toc, QString::fromLatin1(c.text)), c.sector) << c.text;
    }

    // A disc whose first track starts late counts from there.
    for (auto& t : toc.tracks)
        t.startSector += 150;
    // The lead-out has to move with the tracks, or the disc would end 150 sectors too early.
    toc.leadOutSector += 150;
    EXPECT_EQ(sectorsToMs(toc, 450), 4000);
    EXPECT_EQ(parseMs(toc, QStringLiteral("0")), 150);
}
