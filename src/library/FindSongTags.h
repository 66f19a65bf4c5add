#pragma once

#include <QString>

// The light tag readers of the song search window FindSong: they fill the window's song fields
// from one file (MP3 trailer and raw ID3v2 text, MIDI meta events, WMA header strings, WAV
// title block), reading a few bounded blocks of it and never writing. The window derives from
// this class.
class FindSongTags {
public:
    // The song being examined: lower-case texts after ReadSongInfo; the year (0 = none) and the
    // genre number + 1 (0 = none).
    QString TagTitle;
    QString TagArtist;
    QString TagAlbum;
    int TagYear = 0;
    int TagGenre = 0;

    // The window's album, year and style criteria, which a MIDI file (without such tags) is
    // taken to satisfy.
    QString AlbumCriterion;
    int YearCriterion = 0;
    int StyleCriterion = 0;

    // Clears the song fields and runs the reader of the file's type. False when the MIDI or WMA
    // reader failed: the fields then stay as that reader left them.
    bool ReadSongInfo(const QString& path);

    void ReadMp3Info(const QString& path);
    bool ReadMidiInfo(const QString& path);
    bool ReadWmaInfo(const QString& path);
    void ReadWavInfo(const QString& path);

    // The characters of codes 32 to 125, in order.
    static QString CollectTextChars(const QString& text);
};
