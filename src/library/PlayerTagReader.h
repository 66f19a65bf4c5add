#pragma once

#include "cMP3ID3v2.h"
#include "engine/Mp3TagReader.h"

// The media player control's view of the ID3v2 tag object. The control shows what could be
// read of a tag; a tag object failure (a file that cannot be opened, an unusable frame size)
// leaves the values read until then, as a file without a readable tag does.
class PlayerTagReader : public Mp3TagReader {
public:
    void setMP3File(const QString& path) override;
    QString Title() const override { return m_tag.Title(); }
    QString Artist() const override { return m_tag.Artist(); }
    QString Album() const override { return m_tag.Album(); }
    QString Year() const override { return m_tag.Year(); }
    QString Track() const override { return m_tag.Track(); }
    int Genre() const override { return m_tag.Genre(); }

    // Makes every media player control read its ID3v2 tags through the library's tag object.
    static void Install();

private:
    cMP3ID3v2 m_tag;
};
