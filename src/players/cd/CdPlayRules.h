#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The CD player's rules that need no window: the time texts, what the position poller does when
// the disc moves on by itself, the stepping through marked and random tracks, and the texts the
// device's answers become. The window (PlayCD) applies them; tests drive them directly.
namespace CdPlayRules {

// The four play orders, as stored in CD_Titles.MediaSequence.
enum PlayOrder { SequentialSingle = 0, SequentialContinuous = 1, RandomContinuous = 2, SelectedContinuous = 3 };

// "mm:ss" below an hour, "h:mm:ss" from an hour on (hours without leading zeros).
QString FormatTime(qint64 seconds);

// What the poller saw: the disc went on into another track, or stopped after the last track.
enum class DiscEvent { MovedIntoTrack, StoppedAtEnd };
// What it does about it.
enum class PollerStep {
    RestartCurrent, // "Continuous play": the track that ended starts again
    FollowDisc, // the list follows the disc into its new track
    StopAtTrackOne, // status "Stopped", the disc waits at track 1
    PlayTrackOne,
    NextRandom,
    NextSelected,
};
PollerStep PollerDecision(DiscEvent event, bool continuousPlay, int playOrder);

// The next or previous marked track from `current` on a disc of `count` tracks, wrapping round;
// none when no track is marked. `marked(track)` answers for tracks 1..count.
std::optional<int> NextSelectedTrack(int current, int count, const std::function<bool(int)>& marked);
std::optional<int> PrevSelectedTrack(int current, int count, const std::function<bool(int)>& marked);

// The random order of a disc: a permutation of the rows, played from its top index down, one
// pass after the other.
class RandomStepper {
public:
    // The next row to play; a new pass is built when the last one is used up. None for a list
    // without rows.
    std::optional<int> Next(int rows);
    // The row played before the current one in this pass; none when the current track is the
    // first of its pass (the caller restarts it).
    std::optional<int> Previous();
    // A new permutation for `rows` rows; the position is kept, as a change of order leaves it.
    void Rebuild(int rows);
    // A new permutation with the position at its top: the next pass plays every row once.
    void Restart(int rows)
    {
        Rebuild(rows);
        m_position = int(m_order.size()) - 1;
    }
    void Reset() { m_position = -1; }
    int Position() const { return m_position; }
    const QList<int>& Order() const { return m_order; }

private:
    QList<int> m_order;
    int m_position = -1;
};

// The slider's page step for a track of `seconds`: a tenth, halves to even (205 gives 20).
int LargeChangeFor(int seconds);
// Seconds of a "mm:ss:ff" length; 0 when the text carries no minutes and seconds.
int SecondsOfLength(const QString& mmssff);
// Elapsed "mm:ss" and seconds of a "tt:mm:ss" position; the track is its first two digits.
struct Position {
    int track = 0;
    int seconds = 0;
    QString elapsed;
};
std::optional<Position> ParsePosition(const QString& ttmmss);

// The disc identity from the device's answer: up to its first blank, and a last character
// outside the codes 48..122 dropped.
QString ReduceIdentity(const QString& answer);

// The track a pending command line names as ".../TrackNN.cda" (the two characters before
// ".cda"); 0 when it names none.
int RequestedTrack(const QString& commandLine);
// The listed drive whose root is `path` itself or the folder of `path`; empty when none is.
QString DriveForPath(const QString& path, const QStringList& drives);

// "9 tracks"; "Total time:  41:07" and eight blanks from the device's "41:07:12" disc length.
QString TrackCountText(int tracks);
QString TotalTimeText(const QString& discLength);

// "Track01": the title a track has until it is given another.
QString DefaultTrackTitle(int track);
// A list title shown as the song title: "Unknown" for the default title of that track.
QString SongLabelText(const QString& listTitle, int track);

// The song notice's two lines, from the window's labels: artist and song (a label reading
// "Unknown" counts as empty; with no song the track heading stands alone), then length, play
// state and elapsed time, each time without one leading "0", and "(Muted)" with the master mute.
struct StatusInput {
    QString artist; // CDArtistLabel
    QString song; // CDSongLabel
    QString heading; // TitleLabel
    QString length; // tTimeLabel: "/ mm:ss"
    QString elapsed; // cTimeLabel
    QString status; // StatusLabel
    int currentTrack = 0;
    bool muted = false;
};
QString BuildStatusText(const StatusInput& input);

// A stored CDTop or CDLeft: a whole number not below `minimum`; text that is no number reads as
// 0 and is then raised.
int StoredPosition(const QString& stored, int minimum);

} // namespace CdPlayRules
