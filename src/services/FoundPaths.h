#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <vector>

namespace CommonRoutines {

// The full paths a folder search found, in one block of text that grows as they come, with where
// each one lies in it: a walk over tens of thousands of songs makes no text of its own for each,
// and giving the block back is one free, not one for each path. The paths keep the order they
// were put in until reorder() is asked for.
class FoundPaths {
public:
    qsizetype size() const { return qsizetype(m_spans.size()); }
    bool isEmpty() const { return m_spans.empty(); }
    // Path `i`, valid until the next change of the block.
    QStringView at(qsizetype i) const
    {
        const Span& span = m_spans[size_t(i)];
        return QStringView(m_text.constData() + span.at, span.size);
    }
    QStringList toStringList() const;

    // The characters of every path together.
    qsizetype characters() const { return m_used; }
    // Room for this many characters and paths in all, for a block whose size can be foreseen.
    void reserve(qsizetype characters, qsizetype paths);

    void append(QStringView path);
    // A path written straight into the block: room for up to `most` characters, then the end of
    // what was written there. Nothing else may change the block in between.
    QChar* beginPath(qsizetype most);
    void endPath(const QChar* end);

    // The paths in a new order: entry i of `order` is the place of the path that goes to place i.
    // `order` holds every place once.
    void reorder(const std::vector<qsizetype>& order);
    // Empties the block and gives its memory back.
    void clear();

private:
    struct Span {
        qsizetype at = 0;
        qsizetype size = 0;
    };
    QString m_text;
    qsizetype m_used = 0;
    std::vector<Span> m_spans;
};

} // namespace CommonRoutines
