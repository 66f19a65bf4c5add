/*
 * Computes search patterns, list rows, tooltips and a window position purely from the arguments,
 * keeping no state between calls. ExtensionList completes the typed name and passes it to the
 * group builders, which append to one string through addGroup and AddExtension. MoveAsideLeft
 * tests both axes with overlaps before it picks a side.
 */
#include "FileSearchRules.h"

#include <array>
#include <cmath>

namespace FileSearchRules {

namespace {

// One blank per placeholder row; the notice stands roughly in the middle of the list.
constexpr int kPlaceholderRows = 4;
constexpr int kNoticeIndent = 31;
constexpr int kTrackDigits = 2;

// N is deduced from the array, so groups of different sizes share this loop. The pattern *love*
// with the MIDI group appends *love*.mid;*love*.midi;*love*.rmi; to the list.
template <size_t N>
void addGroup(QString& list, const QString& pattern, const std::array<const char*, N>& extensions)
{
    for (const char* extension : extensions)
        AddExtension(list, pattern + QLatin1String(extension));
}

// Whether [start, start + length] of one window meets the other's on one axis.
bool overlaps(double start, double length, double otherStart, double otherLength)
{
    // This end counts as meeting: against a span from 100 to 150, a start of 150 overlaps.
    if (start >= otherStart && start <= otherStart + otherLength)
        return true;
    // Here touching is not enough: a span from 40 to 100 does not overlap one that starts at 100.
    return start < otherStart && start + length > otherStart;
}

} // namespace

QStringList FileTypeNames()
{
    // The positions are the type indexes that ExtensionList switches on, so a change of order here
    // needs the same change there.
    return {QStringLiteral("All audio files"), QStringLiteral("MP3 files (*.mp3;*.mp1;*.mp2;*.mpa)"),
        QStringLiteral("WAV files (*.wav)"), QStringLiteral("Windows audio files (*.wma;*.asf)"),
        QStringLiteral("CD audio track files (*.cda)"), QStringLiteral("MIDI files (*.mid;*.midi;*.rmi)")};
}

void AddExtension(QString& list, const QString& item)
{
    // The separator follows the last item too, so another group can be appended without checking
    // whether the list is empty.
    list += item;
    list += QLatin1Char(';');
}

void AddMp3Extensions(QString& list, const QString& pattern)
{
    addGroup(list, pattern, std::array {".mp3", ".mp2", ".mp1", ".mpa"});
}

void AddWavExtensions(QString& list, const QString& pattern)
{
    addGroup(list, pattern, std::array {".wav"});
}

void AddWmaExtensions(QString& list, const QString& pattern)
{
    addGroup(list, pattern, std::array {".wma", ".asf"});
}

void AddCdaExtensions(QString& list, const QString& pattern)
{
    addGroup(list, pattern, std::array {".cda"});
}

void AddMidiExtensions(QString& list, const QString& pattern)
{
    addGroup(list, pattern, std::array {".mid", ".midi", ".rmi"});
}

QString ExtensionList(int typeIndex, const QString& namePattern)
{
    // The name box takes a file name or a part of one: a name without a wildcard matches
    // wherever it stands in a file's name, one with a wildcard is taken as typed.
    const QChar wildcard = QLatin1Char('*');
    QString pattern = namePattern;
    if (pattern.isEmpty())
        pattern = wildcard;
    else if (!pattern.contains(wildcard))
        pattern = wildcard + pattern + wildcard;
    QString list;
    // Type 2 with the typed name a* gives a*.wav; and an index of -1, a combo box without a
    // selection, takes the default branch.
    switch (typeIndex) {
    case 1:
        AddMp3Extensions(list, pattern);
        break;
    case 2:
        AddWavExtensions(list, pattern);
        break;
    case 3:
        AddWmaExtensions(list, pattern);
        break;
    case 4:
        AddCdaExtensions(list, pattern);
        break;
    case 5:
        AddMidiExtensions(list, pattern);
        break;
    default:
        AddMp3Extensions(list, pattern);
        AddWavExtensions(list, pattern);
        AddWmaExtensions(list, pattern);
        AddCdaExtensions(list, pattern);
        AddMidiExtensions(list, pattern);
        break;
    }
    return list;
}

QStringList SearchingRows()
{
    QStringList rows(kPlaceholderRows, QStringLiteral(" "));
    rows.append(QString(kNoticeIndent, QLatin1Char(' ')) + QStringLiteral("... Searching ..."));
    return rows;
}

QStringList CdTitleRows(const QStringList& titles, int count)
{
    QStringList rows;
    for (int n = 1; n <= count; ++n) {
        // value gives an empty string for an index past the end, so a count larger than the list
        // still yields numbered rows: 7 becomes Track07. A count of 0 gives no rows.
        const QString title = titles.value(n);
        rows.append(title.isEmpty() ? QStringLiteral("Track%1").arg(n, kTrackDigits, 10, QLatin1Char('0')) : title);
    }
    return rows;
}

QString RowToolTip(const QString& shownText, const QString& fullPath)
{
    return !fullPath.isEmpty() && shownText != fullPath ? fullPath : QString();
}

std::optional<double> MoveAsideLeft(const QRectF& window, const QRectF& player, double workAreaWidth)
{
    if (!overlaps(window.top(), window.height(), player.top(), player.height())
        || !overlaps(window.left(), window.width(), player.left(), player.width()))
        return std::nullopt;
    // With a player at 3000, 6000 wide, and a window 5500 wide, left is 9000 and the right edge
    // 14500, which fits a work area of 15000. With the player at 8000 the edge would be 19500, so
    // the window goes to 8000 - 5500 = 2500.
    double left = std::nearbyint(player.left() + player.width());
    if (workAreaWidth < window.width() + left)
        left = std::nearbyint(player.left() - window.width());
    return left;
}

} // namespace FileSearchRules
