#pragma once

#include <QString>

#include <functional>
#include <memory>

// What the media player control needs of an ID3v2 tag object. The tag object belongs to the
// music library, which lies above the engine; the program installs a factory for it at start-up
// (CreateMp3TagReader), and the control keeps the one reader it creates for its whole life.
class Mp3TagReader {
public:
    static constexpr int NoGenre = 255;

    virtual ~Mp3TagReader() = default;

    // Reads the ID3v2 tag of a file. Every text is reset to empty and the genre to NoGenre
    // first; a file without a readable tag leaves those reset values (or what was read of the
    // tag before it turned out unreadable). Never throws.
    virtual void setMP3File(const QString& path) = 0;
    virtual QString Title() const = 0;
    virtual QString Artist() const = 0;
    virtual QString Album() const = 0;
    virtual QString Year() const = 0;
    virtual QString Track() const = 0;
    // 0..125 a genre of the genre table; NoGenre when the tag names none.
    virtual int Genre() const = 0;
};

// Installed by the program; without it the control reads no ID3v2 tags (every value empty).
inline std::function<std::unique_ptr<Mp3TagReader>()> CreateMp3TagReader;
