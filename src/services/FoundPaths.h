#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <memory>
#include <vector>

namespace CommonRoutines {

// The full paths a folder search found, written one after the other into a few large blocks of
// text as they come, with where each one lies: a walk over tens of thousands of songs makes no
// text of its own for each, and giving them back is a free for each block, not one for each
// path. The paths keep the order they were put in until reorder() is asked for.
class FoundPaths {
public:
    qsizetype size() const { return qsizetype(m_spans.size()); }
    bool isEmpty() const { return m_spans.empty(); }
    // Path `i`, valid until clear().
    QStringView at(qsizetype i) const
    {
        const Span& span = m_spans[size_t(i)];
        return QStringView(span.text, span.size);
    }
    QStringList toStringList() const;

    // Room for this many paths in all, for a search whose size can be foreseen.
    void reserve(qsizetype paths) { m_spans.reserve(size_t(paths)); }

    void append(QStringView path);
    // A path written straight into the block: room for up to `most` characters, then the end of
    // what was written there. Nothing else may be added in between.
    char16_t* beginPath(qsizetype most);
    void endPath(const char16_t* end);

    // The paths in a new order: entry i of `order` is the place of the path that goes to place i.
    // `order` holds every place once.
    void reorder(const std::vector<qsizetype>& order);
    // Empties the block and gives its memory back.
    void clear();

private:
    struct Span {
        const char16_t* text = nullptr;
        qsizetype size = 0;
    };
    // The blocks, each filled before the next is begun; the last one's room ends at m_end.
    std::vector<std::unique_ptr<char16_t[]>> m_blocks;
    char16_t* m_free = nullptr;
    char16_t* m_end = nullptr;
    std::vector<Span> m_spans;
};

} // namespace CommonRoutines
