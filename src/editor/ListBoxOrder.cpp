#include "ListBoxOrder.h"

#include <QCollator>
#include <QStringView>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <utility>
#include <vector>

namespace ListBoxOrder {

namespace {

// A text kept in two pieces, a path's folder and its name, read as the one followed by the
// other: the paths of a search keep each folder once, and no path is made whole to be compared.
struct Pieces {
    QStringView first;
    QStringView second;

    qsizetype size() const { return first.size() + second.size(); }
    char16_t operator[](qsizetype i) const
    {
        return i < first.size() ? first[i].unicode() : second[i - first.size()].unicode();
    }
    // The text from `at` on, where `at` is the end of the first piece or lies in the second.
    Pieces from(qsizetype at) const { return {{}, second.sliced(at - first.size())}; }
    // The text from `at` on, where `at` lies in the first piece or at its end.
    Pieces sliced(qsizetype at) const { return {first.sliced(at), second}; }
};

// `text` with small letters for capitals, written into `into`, whose room is used again, for the
// locale's collator. Most paths hold ASCII characters only, whose capitals are A to Z whatever
// the rule: they are changed as they are copied, and only another text is folded by the full
// rule, in place in the same room: a collection named in another language than English would
// otherwise cost two new texts for each comparison of its sort.
void fold(const Pieces& text, QString& into)
{
    into.resize(text.size());
    char16_t* out = reinterpret_cast<char16_t*>(into.data());
    bool ascii = true;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        ascii = ascii && c < 0x80;
        out[i] = c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c;
    }
    if (!ascii)
        into = std::move(into).toCaseFolded();
}

// The next character of `text` from `at` on, as a code point, letter case folded.
char32_t nextFolded(const Pieces& text, qsizetype& at)
{
    char32_t c = text[at++];
    if (QChar::isHighSurrogate(c) && at < text.size() && QChar::isLowSurrogate(text[at]))
        c = QChar::surrogateToUcs4(char16_t(c), text[at++]);
    if (c < 0x80)
        return c >= U'A' && c <= U'Z' ? c + (U'a' - U'A') : c;
    return QChar::toCaseFolded(c);
}

// Code point order of the texts with letter case folded, told character by character as they
// are read: no folded copy of either is made. Characters fold one by one, each to one, as the
// whole text's folding has them; so the characters two texts share at their beginning fold the
// same and are passed over unread, whatever they are.
int compareFolded(const Pieces& a, const Pieces& b)
{
    qsizetype i = 0;
    const qsizetype shared = std::min(a.size(), b.size());
    // Two paths of one folder share its piece, which is passed over whole.
    if (a.first.data() == b.first.data() && a.first.size() == b.first.size())
        i = a.first.size();
    while (i < shared && a[i] == b[i])
        ++i;
    // Not from the middle of a surrogate pair.
    if (i > 0 && QChar::isHighSurrogate(a[i - 1]))
        --i;
    qsizetype j = i;
    while (i < a.size() && j < b.size()) {
        const char32_t x = nextFolded(a, i);
        const char32_t y = nextFolded(b, j);
        if (x != y)
            return x < y ? -1 : 1;
    }
    // The longer text goes after: the rest of it folds to at least one character.
    if (i < a.size())
        return 1;
    return j < b.size() ? -1 : 0;
}

// The locale's collation of texts with their letter case folded. The collator of the "C" locale
// orders by code points (and would put "C" before "b" if the case were not folded). Each text is
// folded as it is compared, into room used again: a copy of every text, made at once, would cost
// a large list more in new memory than the comparisons cost.
class Collation {
public:
    explicit Collation(const QLocale& locale)
        : m_collator(locale)
        , m_codePoints(locale.language() == QLocale::C)
    {
        m_collator.setCaseSensitivity(Qt::CaseInsensitive);
    }

    // Whether two texts with the same beginning are in the order of what follows it: so in the
    // order of code points, not in every locale's collation.
    bool ordersByTheRest() const { return m_codePoints; }

    bool less(const Pieces& a, const Pieces& b) const
    {
        if (m_codePoints)
            return compareFolded(a, b) < 0;
        fold(a, m_a);
        fold(b, m_b);
        return m_collator.compare(m_a, m_b) < 0;
    }

private:
    QCollator m_collator;
    bool m_codePoints;
    mutable QString m_a;
    mutable QString m_b;
};

// Sorts `items`, stably, by merging its runs that are in order already: a list nearly in order
// costs one comparison an item, and none where `mayFall` tells that an item cannot fall below the
// one before it.
template <typename Less, typename MayFall>
void mergeRuns(std::vector<qsizetype>& items, Less less, MayFall mayFall)
{
    std::vector<size_t> bounds {0};
    for (size_t i = 1; i < items.size(); ++i) {
        if (mayFall(i) && less(items[i], items[i - 1]))
            bounds.push_back(i);
    }
    bounds.push_back(items.size());
    // Items in order already, as a search's mostly are, take no room for a merge.
    if (bounds.size() <= 2)
        return;
    std::vector<qsizetype> merged(items.size());
    while (bounds.size() > 2) {
        std::vector<size_t> next {0};
        for (size_t r = 0; r + 1 < bounds.size(); r += 2) {
            const auto first = items.begin();
            const size_t middle = bounds[r + 1];
            const size_t end = r + 2 < bounds.size() ? bounds[r + 2] : middle;
            std::merge(first + qsizetype(bounds[r]), first + qsizetype(middle), first + qsizetype(middle),
                first + qsizetype(end), merged.begin() + qsizetype(bounds[r]), less);
            next.push_back(end);
        }
        items.swap(merged);
        bounds.swap(next);
    }
}

// The texts of one folder, next to each other in the list.
struct Folder {
    QStringView name; // the folder, ending in "/"
    qsizetype begin = 0;
    qsizetype end = 0;
};

// How many characters every folder begins with alike, not splitting a surrogate pair: a search's
// folders all begin with the folder searched.
qsizetype sharedBeginning(const std::vector<Folder>& folders)
{
    if (folders.empty())
        return 0;
    const QStringView first = folders.front().name;
    qsizetype shared = first.size();
    for (const Folder& folder : folders) {
        shared = std::min(shared, folder.name.size());
        qsizetype i = 0;
        while (i < shared && first[i] == folder.name[i])
            ++i;
        shared = i;
    }
    if (shared > 0 && first[shared - 1].isHighSurrogate())
        --shared;
    return shared;
}

// The first characters of a text as code points, letter case folded, packed into a number (21
// bits each, the first highest, none as 0): two texts whose numbers differ are in the order of
// the numbers, as no character of a path is 0; two with the same number must be read on.
std::uint64_t foldedKey(const Pieces& text)
{
    constexpr int kCharacters = 3;
    constexpr int kBits = 21;
    std::uint64_t key = 0;
    qsizetype at = 0;
    for (int i = 0; i < kCharacters; ++i)
        key = (key << kBits) | (at < text.size() ? nextFolded(text, at) : 0);
    return key;
}

// Sorts a range of a few places, stably, in place: most folders hold a few dozen files, and a
// sort that takes room of its own for each of thousands of them costs more than it compares.
template <typename Iterator, typename Less>
void sortFew(Iterator begin, Iterator end, Less less)
{
    constexpr qsizetype kFew = 64;
    if (end - begin > kFew) {
        std::stable_sort(begin, end, less);
        return;
    }
    for (Iterator next = begin; next != end; ++next) {
        // After every place that does not go after it: texts that compare equal keep their order.
        const Iterator to = std::upper_bound(begin, next, *next, less);
        std::rotate(to, next, next + 1);
    }
}

// Sorts `folders` stably in the collation's order. In the order of code points, what they all
// begin with is passed over, and most pairs are told apart by their first characters after it,
// kept with each: the folders' texts lie far apart in memory, among their files' names, and a
// sort that reads two of them for every comparison waits on the memory more than it compares.
void sortFolders(std::vector<Folder>& folders, const Collation& collation, qsizetype shared)
{
    if (!collation.ordersByTheRest()) {
        std::stable_sort(folders.begin(), folders.end(), [&collation](const Folder& a, const Folder& b) {
            return collation.less({a.name, {}}, {b.name, {}});
        });
        return;
    }
    struct Keyed {
        std::uint64_t key;
        size_t folder;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(folders.size());
    for (size_t i = 0; i < folders.size(); ++i)
        keyed.push_back({foldedKey({folders[i].name.sliced(shared), {}}), i});
    std::stable_sort(keyed.begin(), keyed.end(), [&](const Keyed& a, const Keyed& b) {
        if (a.key != b.key)
            return a.key < b.key;
        return compareFolded({folders[a.folder].name.sliced(shared), {}}, {folders[b.folder].name.sliced(shared), {}})
            < 0;
    });
    std::vector<Folder> sorted;
    sorted.reserve(folders.size());
    for (const Keyed& k : keyed)
        sorted.push_back(folders[k.folder]);
    folders.swap(sorted);
}

} // namespace

namespace {

// Where the folder of a path ends: after its last "/", or at its start.
qsizetype folderLength(QStringView text)
{
    qsizetype at = text.size();
    while (at > 0 && text[at - 1] != u'/')
        --at;
    return at;
}

// The places of `count` texts (text(i) the i-th, in two pieces: its folder and its name) in their
// order.
template <typename TextAt>
std::vector<qsizetype> sortedOrder(qsizetype count, TextAt text, const QLocale& locale)
{
    const Collation collation(locale);

    // A search lists each folder's files together. The folders in order, then each folder's
    // names, are nearly the whole order: only a folder's own files among its subfolders' (and
    // texts that the collation weighs past their folder) are out of place, and the pass over the
    // whole texts below merges them in.
    std::vector<Folder> folders;
    for (qsizetype i = 0; i < count; ++i) {
        const QStringView folder = text(i).first;
        if (folders.empty() || folders.back().name != folder)
            folders.push_back({folder, i, i + 1});
        else
            folders.back().end = i + 1;
    }
    // Each folder's texts sorted by their names, folder after folder as they were found, which is
    // where their names lie in memory: in the folders' order they would be read from all over it.
    std::vector<qsizetype> byName(static_cast<size_t>(count));
    std::iota(byName.begin(), byName.end(), 0);
    for (const Folder& folder : folders) {
        const qsizetype skip = folder.name.size();
        sortFew(byName.begin() + folder.begin, byName.begin() + folder.end,
            [&](qsizetype a, qsizetype b) { return collation.less(text(a).from(skip), text(b).from(skip)); });
    }
    const bool byTheRest = collation.ordersByTheRest();
    // In the order of code points, texts that begin alike are in the order of what follows.
    const qsizetype shared = byTheRest ? sharedBeginning(folders) : 0;
    sortFolders(folders, collation, shared);
    std::vector<qsizetype> order;
    order.reserve(size_t(count));
    // Where each folder's texts begin in `order`: within a folder, sorted by their names, the
    // texts are in order already where the collation orders them by what follows the folder.
    std::vector<bool> folderStarts(size_t(count), false);
    for (const Folder& folder : folders) {
        folderStarts[order.size()] = true;
        order.insert(order.end(), byName.begin() + folder.begin, byName.begin() + folder.end);
    }
    mergeRuns(
        order, [&](qsizetype a, qsizetype b) { return collation.less(text(a).sliced(shared), text(b).sliced(shared)); },
        [&](size_t i) { return !byTheRest || folderStarts[i]; });
    return order;
}

} // namespace

void SortTexts(QStringList& texts, const QLocale& locale)
{
    if (texts.size() < 2)
        return;
    std::vector<qsizetype> cuts(size_t(texts.size()));
    for (qsizetype i = 0; i < texts.size(); ++i)
        cuts[size_t(i)] = folderLength(texts.at(i));
    const std::vector<qsizetype> order = sortedOrder(
        texts.size(),
        [&](qsizetype i) {
            const QStringView t = texts.at(i);
            return Pieces {t.first(cuts[size_t(i)]), t.sliced(cuts[size_t(i)])};
        },
        locale);
    QStringList sorted;
    sorted.reserve(texts.size());
    for (const qsizetype at : order)
        sorted.append(std::move(texts[at]));
    texts = std::move(sorted);
}

void SortPaths(CommonRoutines::FoundPaths& paths, const QLocale& locale)
{
    if (paths.size() < 2)
        return;
    paths.reorder(sortedOrder(
        paths.size(),
        [&paths](qsizetype i) {
            return Pieces {paths.folderAt(i), paths.nameAt(i)};
        },
        locale));
}

} // namespace ListBoxOrder
