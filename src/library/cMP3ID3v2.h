#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <exception>

#include "TagFileIo.h"

class QIODevice;

// A failure of the tag object that its caller must handle: the number and description of the
// run-time error that caused it, with the source "<executable name>.cMP3ID3v2".
class TagError : public std::exception {
public:
    TagError(int number, const QString& description);

    int Number() const { return m_number; }
    QString Description() const { return m_description; }
    QString Source() const { return m_source; }
    const char* what() const noexcept override { return m_what.constData(); }

    // Run-time error numbers the object raises.
    static constexpr int InvalidCall = 5;
    static constexpr int SubscriptOutOfRange = 9;
    static constexpr int FileNotFound = 53;
    static constexpr int DeviceIoError = 57;
    static constexpr int PermissionDenied = 70;
    static constexpr int PathAccessError = 75;

private:
    int m_number;
    QString m_description;
    QString m_source;
    QByteArray m_what;
};

// The ID3v2 tag of one audio file. Assigning MP3File reads the tag (versions 2.2 to 2.4) into a
// frame store; the named properties are a view of the well-known frames; Update writes the
// store back. Texts are decoded as the tag's text encodings say (ISO-8859-1, UTF-16 with a
// byte-order mark, UTF-16BE, UTF-8), up to their terminator. Every frame keeps the bytes it was
// read with, and Update writes those bytes back unchanged: only frames assigned or added since
// the reading are written anew. A version 2.4 tag stays a version 2.4 tag; any other (or none)
// becomes version 2.3.
class cMP3ID3v2 {
public:
    // Genre() when the tag names no genre.
    static constexpr int NoGenre = 255;

    bool HasID3v2Tag() const { return m_tagPosition >= 1; }
    int ID3v2TagVersion() const { return m_version; }
    int TagVersion() const { return m_version; }
    // 1-based file position of the version byte of the tag found; 0 when none.
    qint64 TagPosition() const { return m_tagPosition; }

    int FrameCount() const { return int(m_frameIds.size()); }
    // The id at 1-based position `index` of the store.
    QString Frame(int index) const;
    int TagsInFrame(const QString& frameId) const;
    // The data of one instance, by the key id & ":" & n (n from 1).
    QString FrameData(const QString& key) const;
    void AddTag(const QString& frameId, const QString& data);
    void RemoveFrame(const QString& frameId);
    void RemoveTag(const QString& frameId, int index);

    QString ArtistURL() const { return m_artistUrl; }
    void setArtistURL(const QString& value);
    QString BuyURL() const { return m_buyUrl; }
    void setBuyURL(const QString& value);
    QString AudioURL() const { return m_audioUrl; }
    void setAudioURL(const QString& value);
    QString Copyright() const { return m_copyright; }
    void setCopyright(const QString& value);
    QString Composer() const { return m_composer; }
    void setComposer(const QString& value);
    QString OriginalArtist() const { return m_originalArtist; }
    void setOriginalArtist(const QString& value);
    QString LinkTo() const { return m_linkTo; }
    void setLinkTo(const QString& value);
    QString PlayCounter() const { return m_playCounter; }
    void setPlayCounter(const QString& value);
    QString EncodedBy() const { return m_encodedBy; }
    void setEncodedBy(const QString& value);
    QString Title() const { return m_title; }
    void setTitle(const QString& value);
    QString Artist() const { return m_artist; }
    void setArtist(const QString& value);
    QString Album() const { return m_album; }
    void setAlbum(const QString& value);
    QString Year() const { return m_year; }
    void setYear(const QString& value);
    QString Comment() const { return m_comment; }
    void setComment(const QString& value);
    QString Lyrics() const { return m_lyrics; }
    void setLyrics(const QString& value);
    int Genre() const { return m_genre; }
    // A byte; 126 or more leaves the field set and the frame removed, then fails.
    void setGenre(int value);
    QString OtherGenreName() const { return m_otherGenreName; }
    void setOtherGenreName(const QString& value);
    QString Track() const { return m_track; }
    void setTrack(const QString& value);

    // Entry `genreIndex` of the genre table; TagError for 126 or more.
    QString GenreName(int genreIndex) const;

    QString MP3File() const { return m_path; }
    // Stores the path and reads its tag; TagError when the file cannot be opened, or when a
    // frame size is unusable (the frames read until then stay).
    void setMP3File(const QString& path);
    // As setMP3File, for a reader that only wants the song's title, artist, album, year, track
    // and genre: other frames are passed over unread, and the object cannot be written back.
    // `trailer`, when given, receives the file's last 128 bytes (nothing for a shorter file), read
    // through the same opening of the file, also when the tag then fails with a TagError.
    void ReadSongFields(const QString& path, QByteArray* trailer = nullptr);

    // Writes the store into the file where it lies (an ID3v2.4 tag when one was read, else
    // ID3v2.3): a tag that fits the old one's room is written over it, one that does not grows
    // the file at its start and keeps padding for later edits. The file stays the same file
    // (inode, owner, mode, links). TagError on a failure before the file changed; a save killed
    // in its middle is completed at the next start. The object itself does not change.
    void Update();
    // Update, together with changes to the rest of the file (offsets of the file as it is, and
    // bytes to append), all in one edit of the file.
    void UpdateTogetherWith(const QList<tagio::Patch>& patches, const QByteArray& tail);

    // The end (byte count from the file's start) of an ID3v2 tag at the very start of a file,
    // when it is known: the standard's synch-safe size plus the header (and footer), or, for a
    // tag that an earlier version of this class wrote with a plain size that counts the header,
    // that size. 0 when there is no tag there or its end cannot be trusted. `ownLayout`: the tag
    // is in this class's layout, so a shorter one may be written over it.
    struct TagExtent {
        qint64 end = 0;
        bool ownLayout = false;
    };
    static TagExtent KnownTagExtent(QIODevice& file);

private:
    void LoadTag(QByteArray* trailer = nullptr);
    static qint64 FindTagStart(tagio::WindowReader& file);
    void ParseTag(tagio::WindowReader& file, qint64 position);
    static QString MapV22FrameId(const QString& id);
    struct Instance;
    // Stores one frame read from the file and fills its named field; the stored instance.
    Instance& StoreFrame(const QString& frameId, const QString& data);
    Instance& addInstance(const QString& frameId, const QString& text);
    void readFile(const QString& path, bool songFieldsOnly, QByteArray* trailer = nullptr);
    // The version the store is written as.
    int writtenVersion() const;
    void applyGenreText(QString text);
    void assignFrame(QString& field, const QString& value, const QString& frameId, const QString& data);
    QByteArray buildContent() const;
    QByteArray frameBytes(const QByteArray& id, const QString& key, int version) const;
    // What writing `content` changes: the file grows at its start by `grow` bytes, its first
    // `room` bytes are the tag with its padding, and of them `head` is written at `offset` (all
    // of them, or over a tag that fits, only those that differ from the old ones).
    struct TagWrite {
        QByteArray head;
        qint64 offset = 0;
        qint64 grow = 0;
        qint64 room = 0;
    };
    static TagWrite planWrite(QIODevice& file, const QByteArray& content);
    void reset();

    QString m_path;
    qint64 m_tagPosition = 0;
    int m_version = 0;
    QString m_title, m_artist, m_album, m_year, m_comment;
    int m_genre = NoGenre;
    QString m_track, m_playCounter, m_encodedBy, m_otherGenreName, m_linkTo, m_originalArtist, m_composer, m_copyright,
        m_audioUrl, m_buyUrl, m_artistUrl, m_lyrics;

    // Whether the file's version 2.4 year frame filled Year (no "TYER" frame was there).
    bool m_yearFromRecordingTime = false;
    bool m_songFieldsOnly = false;

    // The frame store: ids in the order first added, the count per id, and each instance under
    // id & ":" & n: its decoded text and, for a frame read from the file, the bytes it had.
    struct Instance {
        QString text;
        bool read = false;
        QByteArray flags; // the two flag bytes of the frame header
        QByteArray data; // the frame's data bytes as the tag held them
        int version = 0; // the tag version whose layout `data` has
    };
    QStringList m_frameIds;
    QHash<QString, int> m_frameCounts;
    QHash<QString, Instance> m_frameData;
};
