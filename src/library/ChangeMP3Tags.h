#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <memory>
#include <optional>

#include "cMP3ID3v2.h"

// The song information the song information window shows and edits.
struct SongInfo {
    QString Title;
    QString Artist;
    QString Album;
    int Year = 0; // 0 = none
    int Track = 0; // 0 = none
    int Genre = -1; // index into CommonRoutines::GenreNames; -1 = none
};

// The tag routines of the song information window ChangeMP3: reading a file's song information
// from the ID3v2 tag object's decoded frames with the ID3v1 trailer for what the tag lacks (MP3),
// or from the title block (WAV), and writing it back. The window derives from this class; none
// of it needs a window.
class ChangeMP3Tags {
public:
    // Text taken from the ID3v2 tag, per field, in this order.
    enum HeadField { HeadTitle, HeadArtist, HeadAlbum, HeadYear, HeadTrack, HeadGenre, HeadFieldCount };

    SongInfo Song;

    // Fills Song from the file; never fails (what cannot be read keeps its preset).
    void LoadSongInfo(const QString& path);
    // Song, as the window shows it after LoadSongInfo: a later save writes only the fields that
    // then differ from it.
    void SongShown() { m_loaded = Song; }
    void ReadWavTitle(const QString& path);
    // Write Song into the file. A failure is reported to the user with "The file is busy now and
    // cannot be updated" and gives false.
    bool SaveMp3Info(const QString& path);
    bool SaveWavTitle(const QString& path);

    // Where, in the file head read by LoadSongInfo, `text` lies after the first `frameId`:
    // its offset and length.
    struct TextRange {
        qint64 offset = 0;
        qint64 length = 0;
    };
    std::optional<TextRange> FindFrameTextRange(const QString& frameId, const QString& text) const;

    // The text LoadSongInfo took from the file head for a field; empty when none.
    QString RememberedHeadText(HeadField field) const { return m_headTexts.at(field); }

    // The window's tag object, created on first use.
    cMP3ID3v2& ID3v2Tag();

private:
    QString headText(HeadField field) const;
    void readSongInfo(const QString& path);
    void fillFromTagObject();
    // The fields a save of `path` writes: those the user changed since LoadSongInfo read it.
    std::array<bool, HeadFieldCount> changedFields(const QString& path) const;
    void rememberSaved(const QString& path);
    // The changes a save makes outside the ID3v2 tag, read and prepared without writing: the
    // trailer (a patch over the old one, given in `oldTrailer`, or bytes to append) and the wiped
    // head texts. The tag object must hold the file's tag as it is.
    bool planMp3Blocks(const QString& path, const std::array<bool, HeadFieldCount>& changed,
        QList<tagio::Patch>* patches, QByteArray* tail, QByteArray* oldTrailer, QString* error);

    QByteArray m_head;
    // What LoadSongInfo read, and from which file: a save replaces only the fields that differ.
    QString m_loadedPath;
    std::optional<SongInfo> m_loaded;
    std::array<QString, HeadFieldCount> m_headTexts;
    std::unique_ptr<cMP3ID3v2> m_tag;
};
