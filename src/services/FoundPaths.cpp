#include "FoundPaths.h"

#include <algorithm>

namespace CommonRoutines {

namespace {

// The block's first room, in characters: a small search never grows it.
constexpr qsizetype kFirstRoom = 16 * 1024;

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
    QChar* room = beginPath(path.size());
    endPath(std::copy(path.begin(), path.end(), room));
}

void FoundPaths::reserve(qsizetype characters, qsizetype paths)
{
    if (m_text.size() < characters)
        m_text.resize(characters);
    m_spans.reserve(size_t(paths));
}

QChar* FoundPaths::beginPath(qsizetype most)
{
    if (m_text.size() - m_used < most) {
        // Doubled, so that the copies of a growing block cost no more than the block itself.
        m_text.resize(std::max({m_text.size() * 2, m_used + most, kFirstRoom}));
    }
    return m_text.data() + m_used;
}

void FoundPaths::endPath(const QChar* end)
{
    const qsizetype at = m_used;
    m_used = end - m_text.constData();
    m_spans.push_back({at, m_used - at});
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
    m_text = QString();
    m_used = 0;
    m_spans = {};
}

} // namespace CommonRoutines
