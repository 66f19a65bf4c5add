#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace CommonRoutines {

// The full paths a folder search found, kept as their folders and their names: each folder is
// written once, for all of its files, and each name after it into a few large blocks of text, as
// they come, with where each one lies. A walk over tens of thousands of songs makes no text of
// its own for each, and giving them back is a free for each block, not one for each path. The
// paths keep the order they were put in until reorder() is asked for.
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
    // Path `i` is its folder (ending in "/", or empty) followed by its name; both are valid until
    // clear() or reuse().
    QStringView folderAt(qsizetype i) const { return m_folders[m_spans[size_t(i)].folder]; }
    QStringView nameAt(qsizetype i) const
    {
        const Span& span = m_spans[size_t(i)];
        return QStringView(span.name, qsizetype(span.size));
    }
    // Path `i` whole, as a text of its own.
    QString at(qsizetype i) const;
    QStringList toStringList() const;

    // Room for this many paths in all, for a search whose size can be foreseen.
    void reserve(qsizetype paths) { m_spans.reserve(size_t(paths)); }

    // A path whole: split after its last "/", its folder shared with the path before it when
    // they have the same one.
    void append(QStringView path);
    // The folder of the names written in place from now on, ending in "/": it is stored only when
    // the first of them comes, so a folder without a result costs nothing. `folder` must stay
    // valid until then.
    void beginFolder(QStringView folder);
    // A name written straight into the block: room for up to `most` characters, then the end of
    // what was written there. Nothing else may be added in between.
    char16_t* beginName(qsizetype most);
    void endName(const char16_t* end);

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
    struct Span {
        const char16_t* name = nullptr;
        std::uint32_t size = 0;
        std::uint32_t folder = 0;
    };
    // Room for `most` characters in the current block, or in the next one.
    char16_t* room(qsizetype most);
    void storeFolder(QStringView folder);

    // The blocks; those before m_block are full, m_block is being filled up to m_end, and those
    // after it wait, empty, for the next search.
    struct Block {
        std::unique_ptr<char16_t[]> text;
        qsizetype size = 0;
    };
    std::vector<Block> m_blocks;
    size_t m_block = 0;
    char16_t* m_free = nullptr;
    char16_t* m_end = nullptr;
    std::vector<QStringView> m_folders;
    std::vector<Span> m_spans;
    std::vector<Span> m_reordered;
    QStringView m_pendingFolder;
    bool m_folderPending = false;
};

} // namespace CommonRoutines
