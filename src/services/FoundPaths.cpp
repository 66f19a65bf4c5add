#include "FoundPaths.h"

#include <algorithm>

namespace CommonRoutines {

namespace {

// Characters a block holds. Blocks of this size are found again in the memory the program gave
// back before, as the last search's results: one block grown to the size of all the paths would
// be new memory at every search, each page of it faulted in, and its growth copied.
constexpr qsizetype kBlockCharacters = 32 * 1024;

} // namespace

QStringList FoundPaths::toStringList() const
{
    QStringList paths;
    paths.reserve(size());
    for (qsizetype i = 0; i < size(); ++i)
        paths.append(at(i).toString());
    return paths;
}

void FoundPaths::append(QStringView path)
{
    char16_t* room = beginPath(path.size());
    endPath(std::copy(path.utf16(), path.utf16() + path.size(), room));
}

char16_t* FoundPaths::beginPath(qsizetype most)
{
    if (m_end - m_free < most) {
        const qsizetype room = std::max(most, kBlockCharacters);
        m_blocks.push_back(std::make_unique_for_overwrite<char16_t[]>(size_t(room)));
        m_free = m_blocks.back().get();
        m_end = m_free + room;
    }
    return m_free;
}

void FoundPaths::endPath(const char16_t* end)
{
    m_spans.push_back({m_free, end - m_free});
    m_free += end - m_free;
}

void FoundPaths::reorder(const std::vector<qsizetype>& order)
{
    std::vector<Span> spans;
    spans.reserve(order.size());
    for (const qsizetype from : order)
        spans.push_back(m_spans[size_t(from)]);
    m_spans.swap(spans);
}

void FoundPaths::clear()
{
    std::vector<std::unique_ptr<char16_t[]>>().swap(m_blocks);
    m_free = nullptr;
    m_end = nullptr;
    std::vector<Span>().swap(m_spans);
}

} // namespace CommonRoutines
