// Reads a tag from arbitrary bytes, walks the whole frame store, changes the title (to a text
// that needs UTF-16), writes it back and reads the result. Checks that a successful write keeps
// every byte behind the old tag's known end, gives a tag whose synch-safe size reads back as its
// end, keeps the tag's version (2.4 stays 2.4, the others become 2.3), and that the second
// reading gives what was written: the new title and every other frame with its text.
#include <QBuffer>

#include <algorithm>
#include <vector>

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

    // What the write must give back: the store with the new title.
    struct Frame {
        QString id;
        QStringList texts;
    };
    const QString newTitle = QStringLiteral("T\u00EDtulo \u65B0");
    std::vector<Frame> expected;
    for (int i = 1; i <= tag.FrameCount(); ++i) {
        const QString id = tag.Frame(i);
        // Ids the writer leaves out: "ID3" in them, or other characters than capitals and digits
        // in the four it writes.
        const bool plainId = id.size() >= 4 && std::all_of(id.cbegin(), id.cbegin() + 4, [](QChar c) {
            return (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
        });
        if (id.contains(QStringLiteral("ID3")) || !plainId)
            continue;
        if (id == u"TIT2")
            continue;
        Frame frame {id, {}};
        for (int n = 1; n <= tag.TagsInFrame(id); ++n)
            frame.texts << tag.FrameData(id + u':' + QString::number(n));
        expected.push_back(frame);
    }
    expected.push_back({QStringLiteral("TIT2"), {newTitle}});
    const int expectedVersion = tag.TagVersion() == 4 ? 4 : 3;
    tag.setTitle(newTitle);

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
    if (newExtent.end != 10 + declared)
        std::abort();
    cMP3ID3v2 again;
    again.setMP3File(path);
    if (again.TagPosition() != 4 || again.TagVersion() != expectedVersion || again.Title() != newTitle)
        std::abort();
    if (again.FrameCount() != int(expected.size()))
        std::abort();
    for (const Frame& frame : expected) {
        if (again.TagsInFrame(frame.id) != frame.texts.size())
            std::abort();
        for (int n = 1; n <= frame.texts.size(); ++n) {
            if (again.FrameData(frame.id + u':' + QString::number(n)) != frame.texts.at(n - 1))
                std::abort();
        }
    }
    return 0;
}
