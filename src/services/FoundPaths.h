#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace CommonRoutines {

// The full paths a folder search found, kept as their folders and their names: each folder is
// kept once, for all of its files, as the text the walk made of it, and each name into a few large
// blocks, as they come, with where each one lies. The names are kept as the file system gives them,
// UTF-8, and made text only where a path is read: a text of each, made as the walk finds it, is
// twice the memory, and the first search of a program pays for every new page it writes more than
// for the walk itself. A walk over tens of thousands of songs makes no text of its own for each,
// and giving them back is a free for each block, not one for each path. The paths keep the order
// they were put in until reorder() is asked for.
class FoundPaths {
public:
    FoundPaths() = default;
    // The paths and their memory change hands; the one they left is empty and writes into no
    // memory of theirs.
    FoundPaths(FoundPaths&& other) noexcept { *this = std::move(other); }
    FoundPaths& operator=(FoundPaths&& other) noexcept;
    ~FoundPaths() = default;
    // A copy would point into the blocks of the block it was made from.
    FoundPaths(const FoundPaths&) = delete;
    FoundPaths& operator=(const FoundPaths&) = delete;

    qsizetype size() const { return qsizetype(m_spans.size()); }
    bool isEmpty() const { return m_spans.empty(); }
    // Path `i` is its folder (ending in "/", or empty) followed by its name, which is well-formed
    // UTF-8; both are valid until clear() or reuse().
    QStringView folderAt(qsizetype i) const { return m_folders[m_spans[size_t(i)].folder]; }
    QByteArrayView nameUtf8At(qsizetype i) const;
    // Path `i` whole, as a text of its own.
    QString at(qsizetype i) const;
    QStringList toStringList() const;

    // Room for this many paths in all, for a search whose size can be foreseen.
    void reserve(qsizetype paths) { m_spans.reserve(size_t(paths)); }

    // A path whole: split after its last "/", its folder shared with the path before it when
    // they have the same one.
    void append(QStringView path);
    // The folder of the names added from now on, ending in "/": it is kept only when the first of
    // them comes, so a folder without a result costs nothing.
    void beginFolder(const QString& folder);
    // A name in the folder begun last, as well-formed UTF-8 (the caller has checked it).
    void appendName(QByteArrayView name);

    // The paths in a new order: entry i of `order` is the place of the path that goes to place i.
    // `order` holds every place once.
    void reorder(const std::vector<qsizetype>& order);
    // Takes `count` paths out from place `first` on; the later ones close the gap.
    void remove(qsizetype first, qsizetype count);
    // Empties the block and gives its memory back.
    void clear();
    // Empties the block and keeps its memory for the next search: the pages a search filled serve
    // the next one at once, instead of being given back and asked for again.
    void reuse();

private:
    // A path: where its name lies (its block, above, and its place in the block, below, where its
    // size comes first; 65,536 blocks, 4 GiB of names) and its folder. Eight bytes: the places are as many as the
    // paths, and a search's first pages of them are new memory, each costing more to come in than its writing.
    struct Span {
        std::uint32_t name = 0;
        std::uint32_t folder = 0;
    };
    static constexpr int kPlaceBits = 16;
    // Room for `bytes` bytes in the current block, or in the next one; what the room's place is.
    char* room(qsizetype bytes, std::uint32_t& place);
    void storeFolder(const QString& folder);

    // The blocks; those before m_block are full, m_block is being filled up to m_end, and those
    // after it wait, empty, for the next search.
    struct Block {
        std::unique_ptr<char[]> text;
        qsizetype size = 0;
    };
    std::vector<Block> m_blocks;
    size_t m_block = 0;
    char* m_free = nullptr;
    char* m_end = nullptr;
    // Shared with the walk's own texts: a folder's text is made once, by the walk.
    std::vector<QString> m_folders;
    std::vector<Span> m_spans;
    std::vector<Span> m_reordered;
    QString m_pendingFolder;
    bool m_folderPending = false;
};

// Read for every path many times over by a sort of a search's results: a call for each cost the
// sort more than reading the name's size does.
inline QByteArrayView FoundPaths::nameUtf8At(qsizetype i) const
{
    const Span& span = m_spans[size_t(i)];
    const char* at = m_blocks[span.name >> kPlaceBits].text.get() + (span.name & ((1U << kPlaceBits) - 1));
    std::size_t size = 0;
    for (int shift = 0;; shift += 7) {
        const auto byte = uchar(*at++);
        size |= std::size_t(byte & 0x7F) << shift;
        if (byte < 0x80)
            break;
    }
    return QByteArrayView(at, qsizetype(size));
}

} // namespace CommonRoutines
