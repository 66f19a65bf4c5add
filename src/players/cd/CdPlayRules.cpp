/*
 * Turns track numbers, seconds and fixed-column device texts into playing decisions and display
 * strings. Tracks and rows count from 1, and 0 often stands for none. The parsers cut fields by
 * position and check their digits before converting, so malformed text ends in 0 or an empty
 * optional. Only RandomStepper keeps state between calls: its order and a position that Next and
 * Previous must move in step.
 */
#include "CdPlayRules.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "services/RandomOrder.h"

namespace CdPlayRules {

namespace {

QString twoDigits(qint64 value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

// The empty check matters because mid() past the end of a short text yields an empty string, which
// the loop alone would accept. Signs and blanks, which toInt() tolerates, are refused.
bool allDigits(const QString& text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

// The text after the last "/" (the whole text when there is none), and the text before it.
QString folderOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? path : path.left(slash);
}

QString withoutTrailingSlash(QString path)
{
    // The size test keeps a lone "/" from shrinking to an empty path.
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

} // namespace

// For example, 3725 seconds give 62 minutes and 5 seconds, then 1 hour and 2 minutes: "1:02:05".
QString FormatTime(qint64 seconds)
{
    qint64 m = seconds / 60;
    const qint64 r = seconds - 60 * m;
    if (m < 60)
        return twoDigits(m) + QLatin1Char(':') + twoDigits(r);
    const qint64 h = m / 60;
    m -= 60 * h;
    return QString::number(h) + QLatin1Char(':') + twoDigits(m) + QLatin1Char(':') + twoDigits(r);
}

// Continuous play overrides the play order. The random and selected orders ignore which event
// came, since the disc's own next track is not the one they want; an unknown order acts as
// selected.
PollerStep PollerDecision(DiscEvent event, bool continuousPlay, int playOrder)
{
    if (continuousPlay)
        return PollerStep::RestartCurrent;
    switch (playOrder) {
    case SequentialSingle:
        return event == DiscEvent::MovedIntoTrack ? PollerStep::FollowDisc : PollerStep::StopAtTrackOne;
    case SequentialContinuous:
        return event == DiscEvent::MovedIntoTrack ? PollerStep::FollowDisc : PollerStep::PlayTrackOne;
    case RandomContinuous:
        return PollerStep::NextRandom;
    default:
        return PollerStep::NextSelected;
    }
}

std::optional<int> NextSelectedTrack(int current, int count, const std::function<bool(int)>& marked)
{
    if (count < 1)
        return std::nullopt;
    const int from = current >= count ? 1 : current + 1;
    for (int t = from; t <= count; ++t) {
        if (marked(t))
            return t;
    }
    // The second pass covers the whole disc including `current`, so a single marked track follows
    // itself. With 9 tracks, current 5 and only 3 marked, 6 to 9 fail and 3 is found here.
    for (int t = 1; t <= count; ++t) {
        if (marked(t))
            return t;
    }
    return std::nullopt;
}

std::optional<int> PrevSelectedTrack(int current, int count, const std::function<bool(int)>& marked)
{
    if (count < 1)
        return std::nullopt;
    // Track 1 or below wraps to the last track, and a current track beyond the disc is pulled back
    // to it.
    const int from = current <= 1 ? count : std::min(current - 1, count);
    for (int t = from; t >= 1; --t) {
        if (marked(t))
            return t;
    }
    for (int t = count; t >= 1; --t) {
        if (marked(t))
            return t;
    }
    return std::nullopt;
}

// The position is the index handed out next, so it rests one below the row now playing. The order
// {2, 3, 1} plays 1, 3, 2 and leaves -1, which makes the next call build a new pass. `rows`
// matters only at that moment.
std::optional<int> RandomStepper::Next(int rows)
{
    if (m_position < 0 || m_position >= m_order.size()) {
        const std::optional<QList<int>> order = CommonRoutines::BuildRandomOrder(1, rows, -1);
        if (!order)
            return std::nullopt;
        m_order = *order;
        m_position = int(m_order.size()) - 1;
    }
    const int row = m_order[m_position];
    --m_position;
    return row;
}

std::optional<int> RandomStepper::Previous()
{
    // The current row sits at position + 1 and the one before it at position + 2. After a hit the
    // position again rests one below the returned row, so Next gives back the row just left.
    m_position += 2;
    if (m_position < m_order.size() && m_position >= 0) {
        const int row = m_order[m_position];
        --m_position;
        return row;
    }
    // Undoes the step, so a failed call leaves the pass where it was.
    m_position -= 2;
    return std::nullopt;
}

void RandomStepper::Rebuild(int rows)
{
    const std::optional<QList<int>> order = CommonRoutines::BuildRandomOrder(1, rows, -1);
    // Without an order the list becomes empty; a kept position outside the new list makes Next
    // start a fresh pass.
    m_order = order.value_or(QList<int>());
}

int LargeChangeFor(int seconds)
{
    // With the default rounding mode 215 seconds give 22, and 5 seconds or fewer give 0.
    return int(std::nearbyint(seconds / 10.0));
}

int SecondsOfLength(const QString& mmssff)
{
    // Reads fixed columns and ignores the frames: "03:25:40" gives 3 * 60 + 25 = 205.
    const QString minutes = mmssff.mid(0, 2);
    const QString seconds = mmssff.mid(3, 2);
    if (!allDigits(minutes) || !allDigits(seconds))
        return 0;
    return minutes.toInt() * 60 + seconds.toInt();
}

// "04:02:15" gives track 4, 135 seconds and elapsed "02:15". One field without digits rejects the
// whole text.
std::optional<Position> ParsePosition(const QString& ttmmss)
{
    const QString track = ttmmss.mid(0, 2);
    const QString minutes = ttmmss.mid(3, 2);
    const QString seconds = ttmmss.mid(6, 2);
    if (!allDigits(track) || !allDigits(minutes) || !allDigits(seconds))
        return std::nullopt;
    Position p;
    p.track = track.toInt();
    p.seconds = minutes.toInt() * 60 + seconds.toInt();
    p.elapsed = ttmmss.mid(3, 5);
    return p;
}

QString ReduceIdentity(const QString& answer)
{
    const qsizetype blank = answer.indexOf(QLatin1Char(' '));
    QString identity = blank < 0 ? answer : answer.left(blank);
    if (!identity.isEmpty()) {
        // Tested after the cut at the blank, and at most one character goes, such as a trailing
        // line feed.
        const char16_t last = identity.back().unicode();
        if (last < 48 || last > 122)
            identity.chop(1);
    }
    return identity;
}

int RequestedTrack(const QString& commandLine)
{
    // Only a track file names a track: a disc image called "disc01.cue" does not.
    if (commandLine.size() < 6 || !commandLine.endsWith(QLatin1String(".cda"), Qt::CaseInsensitive))
        return 0;
    // The length check above keeps this start from going negative. "Track07.cda" has 11
    // characters, so the digits start at index 5.
    const QString digits = commandLine.mid(commandLine.size() - 6, 2);
    return allDigits(digits) ? digits.toInt() : 0;
}

// Slashes are stripped only for comparing; the drive is returned as listed, and the first match
// wins. "/media/cd/Track01.cda" matches "/media/cd/", but a file one folder deeper does not.
QString DriveForPath(const QString& path, const QStringList& drives)
{
    const QString whole = withoutTrailingSlash(path);
    if (whole.isEmpty())
        return {};
    const QString folder = withoutTrailingSlash(folderOf(whole));
    for (const QString& drive : drives) {
        const QString root = withoutTrailingSlash(drive);
        if (root.isEmpty())
            continue;
        if (root == whole || root == folder)
            return drive;
    }
    return {};
}

QString TrackCountText(int tracks)
{
    return QString::number(tracks) + QStringLiteral(" tracks");
}

QString TotalTimeText(const QString& discLength)
{
    // Starting at index 4 skips the colon after the minutes, even with three digits, and finds the
    // one before the frames.
    const qsizetype colon = discLength.indexOf(QLatin1Char(':'), 4);
    const QString shown = colon < 0 ? discLength : discLength.left(colon);
    return QStringLiteral("Total time:  ") + shown + QString(8, QLatin1Char(' '));
}

QString DefaultTrackTitle(int track)
{
    return QStringLiteral("Track") + twoDigits(track);
}

QString SongLabelText(const QString& listTitle, int track)
{
    // The track number must match too: "Track03" on track 4 is shown as it stands.
    return listTitle == DefaultTrackTitle(track) ? QStringLiteral("Unknown") : listTitle;
}

int StoredPosition(const QString& stored, int minimum)
{
    bool ok = false;
    const qint64 value = stored.trimmed().toLongLong(&ok);
    const qint64 position = ok ? value : 0;
    // Parsing in 64 bits lets an oversized number be capped instead of read as 0: "3000000000"
    // becomes 2147483647.
    return int(std::clamp<qint64>(std::max<qint64>(position, minimum), minimum, std::numeric_limits<int>::max()));
}

QString BuildStatusText(const StatusInput& input)
{
    const QString unknown = QStringLiteral("Unknown");
    // The times lose one leading zero only: "05:07" reads "5:07", "00:41" reads "0:41".
    auto dropLeadingZero = [](QString text) {
        if (text.startsWith(QLatin1Char('0')))
            text.remove(0, 1);
        return text;
    };
    QString text;
    // Artist and song are tested separately, so a known artist also precedes the heading when the
    // song is unknown.
    if (input.artist != unknown)
        text = input.artist + QStringLiteral(" - ");
    if (input.song != unknown) {
        text += input.song;
        if (input.currentTrack > 0)
            text += QStringLiteral("  (Track ") + QString::number(input.currentTrack) + QLatin1Char(')');
    } else {
        text += input.heading;
    }
    // The last five characters leave out the label's "/ " prefix: "/ 05:07" becomes "5:07".
    text += QStringLiteral("\r\n(Length - ") + dropLeadingZero(input.length.right(5)) + QLatin1Char(')');
    text += QStringLiteral("   ") + input.status + QStringLiteral(" - ") + dropLeadingZero(input.elapsed);
    if (input.muted)
        text += QStringLiteral("   (Muted)");
    return text;
}

} // namespace CdPlayRules
