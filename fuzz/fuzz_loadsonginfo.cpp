// Reads the song information of arbitrary bytes as an MP3 file and as a WAV file, then saves it
// back: the audio between the old ID3v2 tag and the trailer must stay, and a failed save must
// come from a tag that cannot be read and leave the file as it was.
#include <QBuffer>

#include "FuzzSupport.h"
#include "library/ChangeMP3Tags.h"
#include "uiservices/MsgBoxEnhanced.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = [] {
        MsgDefs::SetTestResponder([](const QString&, int, const QString&) { return 1; });
        return true;
    }();
    (void)quiet;
    const QByteArray original(reinterpret_cast<const char*>(data), qsizetype(size));

    ChangeMP3Tags tags;
    tags.LoadSongInfo(fuzzsupport::writeInput(QStringLiteral("input.wav"), data, size));
    const QString path = fuzzsupport::writeInput(QStringLiteral("input.mp3"), data, size);
    tags.LoadSongInfo(path);
    for (int field = 0; field < ChangeMP3Tags::HeadFieldCount; ++field) {
        const QString text = tags.RememberedHeadText(ChangeMP3Tags::HeadField(field));
        (void)tags.FindFrameTextRange(QStringLiteral("TIT2"), text);
    }

    QBuffer buffer;
    buffer.setData(original);
    buffer.open(QIODevice::ReadOnly);
    const qint64 oldEnd = cMP3ID3v2::KnownTagExtent(buffer).end;
    const bool hadTrailer = original.size() >= 128 && original.right(128).left(3).toUpper() == "TAG";
    const qint64 audio = original.size() - oldEnd - (hadTrailer ? 128 : 0);
    const bool saved = tags.SaveMp3Info(path);
    const QByteArray written = fuzzsupport::readBack(path);
    if (!saved) {
        if (written != original)
            std::abort(); // a failed save changed the file
        cMP3ID3v2 check;
        try {
            check.setMP3File(path);
        } catch (const TagError&) {
            return 0;
        }
        std::abort(); // the save failed although the tag reads
    }
    if (audio > 0 && original.size() >= 128
        && written.mid(written.size() - 128 - audio, audio) != original.mid(oldEnd, audio))
        std::abort(); // audio lost or moved
    return 0;
}
