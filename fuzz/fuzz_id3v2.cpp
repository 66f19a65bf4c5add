// Reads a tag from arbitrary bytes, walks the whole frame store, writes it back and reads the
// result. Checks that a successful write keeps every byte behind the old tag's known end and
// gives a tag whose synch-safe size reads back as its end.
#include <QBuffer>

#include "FuzzSupport.h"
#include "library/cMP3ID3v2.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray original(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString path = fuzzsupport::writeInput(QStringLiteral("input.mp3"), data, size);
    cMP3ID3v2 tag;
    try {
        tag.setMP3File(path);
    } catch (const TagError&) {
    }
    for (int i = 1; i <= tag.FrameCount(); ++i) {
        const QString id = tag.Frame(i);
        for (int n = 1; n <= tag.TagsInFrame(id); ++n)
            (void)tag.FrameData(id + u':' + QString::number(n));
    }

    QBuffer buffer;
    buffer.setData(original);
    buffer.open(QIODevice::ReadOnly);
    const qint64 oldEnd = cMP3ID3v2::KnownTagExtent(buffer).end;
    try {
        tag.Update();
    } catch (const TagError&) {
        if (fuzzsupport::readBack(path) != original)
            std::abort(); // a failed update changed the file
        return 0;
    }
    const QByteArray written = fuzzsupport::readBack(path);
    if (!written.endsWith(original.mid(oldEnd)))
        std::abort(); // bytes behind the old tag were lost
    // The new tag's size is synch-safe, counts what follows the header, and is read back as the
    // tag's end in this class's own layout.
    qint64 declared = 0;
    for (int i = 6; i < 10; ++i) {
        if (quint8(written.at(i)) & 0x80)
            std::abort();
        declared = (declared << 7) | quint8(written.at(i));
    }
    QBuffer writtenBuffer;
    writtenBuffer.setData(written);
    writtenBuffer.open(QIODevice::ReadOnly);
    const cMP3ID3v2::TagExtent newExtent = cMP3ID3v2::KnownTagExtent(writtenBuffer);
    if (!newExtent.ownLayout || newExtent.end != 10 + declared)
        std::abort();
    cMP3ID3v2 again;
    again.setMP3File(path);
    if (again.TagPosition() != 4 || again.TagVersion() != 3)
        std::abort();
    return 0;
}
