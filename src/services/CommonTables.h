#pragma once

#include <QString>
#include <QStringList>

// Built-in tables: the audio file extensions, the 126 genre names of MP3 tags and the ID3v2
// frame identifiers and markers the tag readers cut frame text with.
namespace CommonRoutines {

inline constexpr int SupportedExtensionCount = 11;
inline constexpr int GenreCount = 126;
inline constexpr int OtherGenre = 12;

// "mp3", "mp2", ..., "cda" (index 0..10).
extern QStringList SupportedExtensions;
// Genre number 0..125 to its name, and the same names in lower case.
extern QStringList GenreNames;
extern QStringList GenreNamesLower;
// Index 1..17 as the tables number them; index 0 is unused (empty).
extern QStringList Id3FrameIds;

void LoadAudioExtensions();
void LoadGenreNames();

// The genre number of a name, any letter case; 12 ("Other") for an empty or unknown name.
int GetGenreName(const QString& name);
// The text of a frame cut out of raw tag text (one character per byte), at most maxLength
// characters; empty when the identifier is not there.
QString ParseTrackText(const QString& rawText, QString& frameId, int& maxLength);
QString KeepPrintableChars(QString& text);
QString SkipLeadingNonLetter(const QString& text);
QString CutAtFrameMarker(const QString& text);

} // namespace CommonRoutines
