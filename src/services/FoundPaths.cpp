#include "FoundPaths.h"

#include <QStringDecoder>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "platform/memory/HeapPolicy.h"

namespace CommonRoutines {

namespace {

// Bytes a block holds, at most as many as a span's place in a block tells apart; a name longer
// than that has a block of its own. Blocks of this size are found again in the memory the program
// gave back before, as the last search's results: one block grown to the size of all the paths
// would be new memory at every search, each page of it faulted in, and its growth copied.
constexpr qsizetype kBlockBytes = 64 * 1024;

// A name's size before it, seven bits a byte, the lowest first: one byte for a file's name.
qsizetype sizeBytes(std::size_t size)
{
    qsizetype bytes = 1;
    for (; size >= 0x80; size >>= 7)
        ++bytes;
    return bytes;
}
// The fewest places a list of spans or folders grows to at once.
constexpr size_t kFewestPlaces = 256;

// `items` with room for more, doubled: the room is new memory, which is mapped in one step before
// the items are copied into it, not faulted in a page at a time as the copy and the walk's further
// results write it.
template <typename T>
void grow(std::vector<T>& items)
{
    const size_t places = std::max(kFewestPlaces, 2 * items.capacity());
    std::vector<T> grown;
    grown.reserve(places);
    platform::mapForWriting(grown.data(), places * sizeof(T));
    grown.insert(grown.end(), items.begin(), items.end());
    items.swap(grown);
}

} // namespace

FoundPaths& FoundPaths::operator=(FoundPaths&& other) noexcept
{
    if (this == &other)
        return *this;
    m_blocks = std::exchange(other.m_blocks, {});
    m_block = std::exchange(other.m_block, 0);
    m_free = std::exchange(other.m_free, nullptr);
    m_end = std::exchange(other.m_end, nullptr);
    m_folders = std::exchange(other.m_folders, {});
    m_spans = std::exchange(other.m_spans, {});
    m_reordered = std::exchange(other.m_reordered, {});
    m_pendingFolder = std::exchange(other.m_pendingFolder, {});
    m_folderPending = std::exchange(other.m_folderPending, false);
    return *this;
}

QString FoundPaths::at(qsizetype i) const
{
    const QString& folder = m_folders[m_spans[size_t(i)].folder];
    const QByteArrayView name = nameUtf8At(i);
    if (name.isEmpty())
        return folder;
    // One text for the path, the name made text in place: a name's UTF-16 text never holds more
    // units than its UTF-8 bytes.
    QString path(folder.size() + name.size(), Qt::Uninitialized);
    QChar* const at = std::copy(folder.cbegin(), folder.cend(), path.data());
    QStringDecoder decoder(QStringDecoder::Utf8);
    path.truncate(decoder.appendToBuffer(at, name) - path.constData());
    return path;
}

QStringList FoundPaths::toStringList() const
{
    QStringList paths;
    paths.reserve(size());
    for (qsizetype i = 0; i < size(); ++i)
        paths.append(at(i));
    return paths;
}

char* FoundPaths::room(qsizetype bytes, std::uint32_t& place)
{
    if (m_end - m_free < bytes) {
        size_t next = m_free ? m_block + 1 : 0;
        while (next < m_blocks.size() && m_blocks[next].size < bytes)
            ++next;
        if (next == m_blocks.size()) {
            const qsizetype size = std::max(bytes, kBlockBytes);
            m_blocks.push_back({std::make_unique_for_overwrite<char[]>(size_t(size)), size});
            // A new block is filled to its end: its pages come in at once, not at a fault each.
            platform::mapForWriting(m_blocks.back().text.get(), size_t(size));
        }
        m_block = next;
        m_free = m_blocks[next].text.get();
        // A block of its own for a long name, used again, holds that one name: every name in a
        // block begins at a place a span tells.
        m_end = m_free + (bytes > kBlockBytes ? bytes : std::min(m_blocks[next].size, kBlockBytes));
    }
    place = std::uint32_t(m_block << kPlaceBits) | std::uint32_t(m_free - m_blocks[m_block].text.get());
    return m_free;
}

void FoundPaths::storeFolder(const QString& folder)
{
    m_folders.push_back(folder);
}

void FoundPaths::append(QStringView path)
{
    const qsizetype cut = path.lastIndexOf(u'/') + 1;
    const QStringView folder = path.first(cut);
    if (m_folderPending || m_folders.empty() || m_folders.back() != folder)
        storeFolder(folder.toString());
    m_folderPending = false;
    appendName(path.sliced(cut).toUtf8());
}

void FoundPaths::beginFolder(const QString& folder)
{
    m_pendingFolder = folder;
    m_folderPending = true;
}

void FoundPaths::appendName(QByteArrayView name)
{
    if (m_folderPending || m_folders.empty()) {
        storeFolder(std::exchange(m_pendingFolder, QString()));
        m_folderPending = false;
    }
    const qsizetype bytes = sizeBytes(size_t(name.size())) + name.size();
    std::uint32_t place = 0;
    char* at = room(bytes, place);
    auto size = size_t(name.size());
    for (; size >= 0x80; size >>= 7)
        *at++ = char(0x80 | (size & 0x7F));
    *at++ = char(size);
    std::copy(name.begin(), name.end(), at);
    if (m_spans.size() == m_spans.capacity())
        grow(m_spans);
    m_spans.push_back({place, std::uint32_t(m_folders.size() - 1)});
    m_free += bytes;
}

void FoundPaths::reorder(const std::vector<qsizetype>& order)
{
    // Written into the room the last new order left, kept for the next: a search's sort takes no
    // new memory for it.
    m_reordered.clear();
    m_reordered.reserve(order.size());
    platform::mapForWriting(m_reordered.data(), order.size() * sizeof(Span));
    for (const qsizetype from : order)
        m_reordered.push_back(m_spans[size_t(from)]);
    m_spans.swap(m_reordered);
}

void FoundPaths::remove(qsizetype first, qsizetype count)
{
    const auto begin = m_spans.begin() + first;
    m_spans.erase(begin, begin + count);
}

void FoundPaths::clear()
{
    std::vector<Block>().swap(m_blocks);
    std::vector<QString>().swap(m_folders);
    std::vector<Span>().swap(m_spans);
    std::vector<Span>().swap(m_reordered);
    m_block = 0;
    m_free = nullptr;
    m_end = nullptr;
    m_pendingFolder.clear();
    m_folderPending = false;
}

void FoundPaths::reuse()
{
    m_folders.clear();
    m_spans.clear();
    m_block = 0;
    m_free = nullptr;
    m_end = nullptr;
    m_pendingFolder.clear();
    m_folderPending = false;
}

} // namespace CommonRoutines
