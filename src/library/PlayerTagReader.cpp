#include "PlayerTagReader.h"

void PlayerTagReader::setMP3File(const QString& path)
{
    try {
        m_tag.setMP3File(path);
    } catch (const TagError&) {
        // The panel falls back to its other sources; nothing is reported.
    }
}

void PlayerTagReader::Install()
{
    CreateMp3TagReader = [] { return std::make_unique<PlayerTagReader>(); };
}
