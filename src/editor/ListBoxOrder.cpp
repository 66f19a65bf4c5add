#include "ListBoxOrder.h"

#include <QByteArrayView>
#include <QCollator>
#include <QStringView>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <numeric>
#include <utility>
#include <vector>

#include "platform/memory/HeapPolicy.h"

namespace ListBoxOrder {

namespace {

// Room for `count` items in `items`, its pages mapped at once: the order of a large search
// fills megabytes of new memory, and a fault for each of its pages costs more than the sort.
template <typename T>
void reserveMapped(std::vector<T>& items, size_t count)
{
    items.reserve(count);
    platform::mapForWriting(items.data(), count * sizeof(T));
}

// A text kept in two pieces, a path's folder and its name, read as the one followed by the
// other: the paths of a search keep each folder once, and no path is made whole to be compared.
// The name is text (QStringView) or, as a search keeps it, well-formed UTF-8 (QByteArrayView),
// read as text where it is compared: a text of each name, made for the sort, would be as much new
// memory as the names themselves.
template <typename Name>
struct Pieces {
    QStringView first;
    Name second;

    // The name alone.
    Pieces name() const { return {{}, second}; }
    // The text from `at` on, where `at` lies in the first piece or at its end.
    Pieces sliced(qsizetype at) const { return {first.sliced(at), second}; }
};

bool isContinuation(char byte)
{
    return (uchar(byte) & 0xC0) == 0x80;
}

// `c` with its letter case folded.
char32_t folded(char32_t c)
{
    if (c < 0x80)
        return c >= U'A' && c <= U'Z' ? c + (U'a' - U'A') : c;
    return QChar::toCaseFolded(c);
}

// A character of two bytes in UTF-8 (below U+0800: Latin with accents, Greek, Cyrillic), as the
// accented names of most music hold, with its letter case folded: asked of the library once for
// each, not at every character of every name.
constexpr char32_t kTwoByteEnd = 0x800;
using TwoByteFolds = std::array<char16_t, kTwoByteEnd>;
const TwoByteFolds& twoByteFolds()
{
    static const TwoByteFolds letters = [] {
        TwoByteFolds made {};
        for (char32_t each = 0; each < kTwoByteEnd; ++each)
            made[each] = char16_t(folded(each)); // a character of one unit folds to one
        return made;
    }();
    return letters;
}

// The code point at `at` in `text`, `at` moved past it.
char32_t codePointAt(QStringView text, qsizetype& at)
{
    char32_t c = text[at++].unicode();
    if (QChar::isHighSurrogate(c) && at < text.size() && QChar::isLowSurrogate(text[at].unicode()))
        c = QChar::surrogateToUcs4(char16_t(c), text[at++].unicode());
    return c;
}
char32_t codePointAt(QByteArrayView utf8, qsizetype& at)
{
    const auto lead = uchar(utf8[at++]);
    if (lead < 0x80)
        return lead;
    const int more = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : 1;
    char32_t c = lead & (0x3F >> more);
    for (int i = 0; i < more && at < utf8.size() && isContinuation(utf8[at]); ++i)
        c = (c << 6) | (uchar(utf8[at++]) & 0x3F);
    return c;
}

// Where a character of `text` begins, at `at` or before it, when the units before `at` are the
// same as another text's: the comparison goes on from there a character at a time.
qsizetype characterStart(QStringView text, qsizetype at)
{
    return at > 0 && QChar::isHighSurrogate(text[at - 1].unicode()) ? at - 1 : at;
}
qsizetype characterStart(QByteArrayView a, QByteArrayView b, qsizetype at)
{
    const auto inside
        = [&](qsizetype i) { return (i < a.size() && isContinuation(a[i])) || (i < b.size() && isContinuation(b[i])); };
    while (at > 0 && inside(at))
        --at;
    return at;
}
qsizetype characterStart(QStringView a, QStringView, qsizetype at)
{
    return characterStart(a, at);
}

// A text in two pieces read a character at a time, letter case folded: the characters of the
// first piece from `inFirst` on, then those of the second from `inSecond` on.
template <typename Name>
class FoldedReader {
public:
    FoldedReader(const Pieces<Name>& text, qsizetype inFirst, qsizetype inSecond)
        : m_text(text)
        , m_first(inFirst)
        , m_second(inSecond)
    {
    }
    bool atEnd() const { return m_first >= m_text.first.size() && m_second >= m_text.second.size(); }
    char32_t next()
    {
        if (m_first < m_text.first.size())
            return folded(codePointAt(m_text.first, m_first));
        return folded(codePointAt(m_text.second, m_second));
    }

private:
    const Pieces<Name>& m_text;
    qsizetype m_first;
    qsizetype m_second;
};

// Code point order of two texts read from the given places on, with letter case folded.
template <typename Name>
int compareFoldedFrom(FoldedReader<Name> a, FoldedReader<Name> b)
{
    while (!a.atEnd() && !b.atEnd()) {
        const char32_t x = a.next();
        const char32_t y = b.next();
        if (x != y)
            return x < y ? -1 : 1;
    }
    // The longer text goes after: the rest of it folds to at least one character.
    if (!a.atEnd())
        return 1;
    return b.atEnd() ? 0 : -1;
}

// How many units two texts begin with alike.
template <typename Text>
qsizetype sameUnits(Text a, Text b)
{
    const qsizetype shared = std::min(a.size(), b.size());
    qsizetype i = 0;
    while (i < shared && a[i] == b[i])
        ++i;
    return i;
}

// Code point order of the texts with letter case folded, told character by character as they
// are read: no folded copy of either is made. Characters fold one by one, each to one, as the
// whole text's folding has them; so the characters two texts share at their beginning fold the
// same and are passed over unread, whatever they are.
template <typename Name>
int compareFolded(const Pieces<Name>& a, const Pieces<Name>& b)
{
    // Two paths of one folder share its piece, which is passed over whole.
    const bool sameFirst = (a.first.data() == b.first.data() && a.first.size() == b.first.size()) || a.first == b.first;
    if (!sameFirst) {
        const qsizetype at = characterStart(a.first, sameUnits(a.first, b.first));
        return compareFoldedFrom(FoldedReader<Name>(a, at, 0), FoldedReader<Name>(b, at, 0));
    }
    const qsizetype at = characterStart(a.second, b.second, sameUnits(a.second, b.second));
    return compareFoldedFrom(FoldedReader<Name>(a, a.first.size(), at), FoldedReader<Name>(b, b.first.size(), at));
}

// Sorts `items`, stably, by merging its runs that are in order already: a list nearly in order
// costs one comparison an item, and none where `mayFall` tells that an item cannot fall below the
// one before it.
template <typename Item, typename Less, typename MayFall>
void mergeRuns(std::vector<Item>& items, Less less, MayFall mayFall)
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
    std::vector<Item> merged;
    reserveMapped(merged, items.size());
    merged.resize(items.size());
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
template <typename Text>
std::uint64_t foldedKey(Text text)
{
    constexpr int kCharacters = 3;
    constexpr int kBits = 21;
    std::uint64_t key = 0;
    qsizetype at = 0;
    for (int i = 0; i < kCharacters; ++i)
        key = (key << kBits) | (at < text.size() ? folded(codePointAt(text, at)) : 0);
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

// Sorts `folders` stably in the order of code points, letter case folded. What they all begin
// with is passed over, and most pairs are told apart by their first characters after it, kept
// with each: the folders' texts lie far apart in memory, among their files' names, and a sort that
// reads two of them for every comparison waits on the memory more than it compares.
void sortFolders(std::vector<Folder>& folders, qsizetype shared)
{
    struct Keyed {
        std::uint64_t key;
        size_t folder;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(folders.size());
    for (size_t i = 0; i < folders.size(); ++i)
        keyed.push_back({foldedKey(folders[i].name.sliced(shared)), i});
    std::stable_sort(keyed.begin(), keyed.end(), [&](const Keyed& a, const Keyed& b) {
        if (a.key != b.key)
            return a.key < b.key;
        using Text = Pieces<QStringView>;
        return compareFolded(
                   Text {folders[a.folder].name.sliced(shared), {}}, Text {folders[b.folder].name.sliced(shared), {}})
            < 0;
    });
    std::vector<Folder> sorted;
    sorted.reserve(folders.size());
    for (const Keyed& k : keyed)
        sorted.push_back(folders[k.folder]);
    folders.swap(sorted);
}

// Where the folder of a path ends: after its last "/", or at its start.
qsizetype folderLength(QStringView text)
{
    qsizetype at = text.size();
    while (at > 0 && text[at - 1] != u'/')
        --at;
    return at;
}

// The folders of `count` texts (text(i) the i-th, in two pieces: its folder and its name), each
// run of texts of one folder side by side once.
template <typename TextAt>
std::vector<Folder> foldersOf(qsizetype count, TextAt text)
{
    std::vector<Folder> folders;
    for (qsizetype i = 0; i < count; ++i) {
        const QStringView folder = text(i).first;
        if (folders.empty() || folders.back().name != folder)
            folders.push_back({folder, i, i + 1});
        else
            folders.back().end = i + 1;
    }
    return folders;
}

// The places of `count` texts in the order found, for each folder's texts to be sorted in place,
// folder after folder as they were found, which is where their names lie in memory: in the
// folders' order they would be read from all over it.
std::vector<qsizetype> placesAsFound(qsizetype count)
{
    std::vector<qsizetype> places;
    reserveMapped(places, size_t(count));
    places.resize(size_t(count));
    std::iota(places.begin(), places.end(), 0);
    return places;
}

// The places of the texts in `byName`, folder after folder in the order of `folders`, and where
// each folder's texts begin among them.
std::vector<qsizetype> folderByFolder(
    const std::vector<Folder>& folders, const std::vector<qsizetype>& byName, std::vector<bool>& folderStarts)
{
    std::vector<qsizetype> order;
    reserveMapped(order, byName.size());
    folderStarts.assign(byName.size(), false);
    for (const Folder& folder : folders) {
        folderStarts[order.size()] = true;
        order.insert(order.end(), byName.begin() + folder.begin, byName.begin() + folder.end);
    }
    return order;
}

// The order of code points with letter case folded (the C locale's collator orders by code
// points, and would put "C" before "b" if the case were not folded). A search lists each folder's
// files together. The folders in order, then each folder's names, are nearly the whole order: only
// a folder's own files among its subfolders' are out of place, and the pass over the whole texts
// merges them in. Texts that begin alike are in the order of what follows.
template <typename TextAt>
std::vector<qsizetype> codePointOrder(qsizetype count, TextAt text)
{
    std::vector<Folder> folders = foldersOf(count, text);
    // Most names of a folder are told apart by their first characters, kept with each as a number
    // while the folder is sorted: two numbers compared, not two names read a character at a time
    // at every comparison.
    std::vector<qsizetype> byName = placesAsFound(count);
    std::vector<std::uint64_t> keys;
    for (const Folder& folder : folders) {
        keys.clear();
        for (qsizetype i = folder.begin; i < folder.end; ++i)
            keys.push_back(foldedKey(text(i).second));
        const auto key = [&](qsizetype i) { return keys[size_t(i - folder.begin)]; };
        sortFew(byName.begin() + folder.begin, byName.begin() + folder.end, [&](qsizetype a, qsizetype b) {
            if (key(a) != key(b))
                return key(a) < key(b);
            return compareFolded(text(a).name(), text(b).name()) < 0;
        });
    }
    const qsizetype shared = sharedBeginning(folders);
    sortFolders(folders, shared);
    // Within a folder, sorted by their names, the texts are in order already.
    std::vector<bool> folderStarts;
    std::vector<qsizetype> order = folderByFolder(folders, byName, folderStarts);
    mergeRuns(
        order,
        [&](qsizetype a, qsizetype b) { return compareFolded(text(a).sliced(shared), text(b).sliced(shared)) < 0; },
        [&](size_t i) { return folderStarts[i]; });
    return order;
}

char16_t* writeCodePoint(char32_t code, char16_t* out)
{
    if (QChar::requiresSurrogates(code)) {
        *out++ = QChar::highSurrogate(code);
        *out++ = QChar::lowSurrogate(code);
    } else {
        *out++ = char16_t(code);
    }
    return out;
}

// `text` with its letter case folded, a character at a time, written at `out`, which has room for
// twice its length: the end of what was written.
char16_t* writeFoldedByCharacter(QStringView text, char16_t* out)
{
    const char16_t* at = text.utf16();
    const char16_t* const end = at + text.size();
    while (at != end) {
        const char16_t c = *at++;
        char32_t code = c;
        if (QChar::isHighSurrogate(c) && at != end && QChar::isLowSurrogate(*at))
            code = QChar::surrogateToUcs4(c, *at++);
        out = writeCodePoint(folded(code), out);
    }
    return out;
}

// `text` with its letter case folded, character by character as the whole text's folding has
// them, written at `out`, which has room for twice its length: the end of what was written.
char16_t* writeFolded(QStringView text, char16_t* out)
{
    const char16_t* const at = text.utf16();
    const qsizetype size = text.size();
    // Most texts are ASCII, whose capitals are A to Z: folded in one pass without a branch for
    // each character.
    char16_t wide = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = at[i];
        wide |= c;
        out[i] = char16_t(c + (char16_t(c - u'A') < 26 ? u'a' - u'A' : 0));
    }
    if (wide < 0x80)
        return out + size;
    // The other characters, written over as they fold: a character of one unit folds to one, a
    // pair to a pair, so the ASCII ones already written stay where they are (the folders of a
    // search have an accented letter or two in a long path).
    const TwoByteFolds& folds = twoByteFolds();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = at[i];
        if (c < 0x80)
            continue;
        if (QChar::isHighSurrogate(c) && i + 1 < size && QChar::isLowSurrogate(at[i + 1])) {
            const char32_t code = QChar::toCaseFolded(QChar::surrogateToUcs4(c, at[i + 1]));
            if (!QChar::requiresSurrogates(code))
                return writeFoldedByCharacter(text, out);
            out[i] = QChar::highSurrogate(code);
            out[++i] = QChar::lowSurrogate(code);
            continue;
        }
        const char32_t code = c < kTwoByteEnd ? folds[c] : QChar::toCaseFolded(char32_t(c));
        if (QChar::requiresSurrogates(code))
            return writeFoldedByCharacter(text, out);
        out[i] = char16_t(code);
    }
    return out + size;
}

// One character of `utf8`, well-formed, at `at`, folded as writeFolded folds it, written at `out`:
// where the next character begins.
const uchar* writeFoldedCharacter(QByteArrayView utf8, const uchar* at, char16_t*& out, const TwoByteFolds& folds)
{
    const uchar c = *at;
    if (c < 0x80) {
        *out++ = char16_t(c + (uchar(c - 'A') < 26 ? 'a' - 'A' : 0));
        return at + 1;
    }
    // A letter of the Latin, Greek or Cyrillic alphabets, as the accented ones of most names are,
    // is two bytes, and folds to one unit of text.
    const auto* const end = reinterpret_cast<const uchar*>(utf8.data() + utf8.size());
    if (c >= 0xC2 && c < 0xE0 && end - at >= 2 && isContinuation(char(at[1]))) {
        *out++ = folds[(size_t(c & 0x1F) << 6) | (at[1] & 0x3F)];
        return at + 2;
    }
    qsizetype from = at - reinterpret_cast<const uchar*>(utf8.data());
    out = writeCodePoint(folded(codePointAt(utf8, from)), out);
    return reinterpret_cast<const uchar*>(utf8.data()) + from;
}

// `utf8`, well-formed, made text with its letter case folded as writeFolded folds a text, written
// at `out`, which has room for twice its length in bytes: the end of what was written.
char16_t* writeFolded(QByteArrayView utf8, char16_t* out)
{
    const TwoByteFolds& folds = twoByteFolds();
    const auto* at = reinterpret_cast<const uchar*>(utf8.data());
    const uchar* const end = at + utf8.size();
    if constexpr (std::endian::native == std::endian::little) {
        // Eight bytes at a time, read as one number: the ASCII capitals among them are found and
        // folded by a few operations on it, not by a branch for each. Up to the first other
        // character, whose byte the number's sums do not reach from above (a carry goes to the
        // bytes after it); that character is then written alone.
        // The last few bytes of a text of eight or more are read as the last eight, shifted down
        // past those already written: a text's end written a character at a time cost as much as
        // the rest of it.
        constexpr std::uint64_t kOnes = 0x0101010101010101;
        constexpr std::uint64_t kHigh = kOnes * 0x80;
        constexpr qsizetype kWord = 8;
        while (at != end && utf8.size() >= kWord) {
            const qsizetype left = end - at;
            std::uint64_t word = 0;
            if (left >= kWord) {
                std::memcpy(&word, at, sizeof word);
            } else {
                std::memcpy(&word, end - kWord, sizeof word);
                word >>= 8 * (kWord - left);
            }
            const std::uint64_t other = word & kHigh;
            const std::uint64_t fromA = word + kOnes * (0x80 - 'A');
            const std::uint64_t pastZ = word + kOnes * (0x80 - 'Z' - 1);
            word += (fromA & ~pastZ & kHigh) >> 2;
            // All eight are written, each byte spread to a unit of its own, those past the first
            // other character (or the text's end) written again after it: the room holds them, as
            // no character takes more units than bytes and the room is twice the text's eight or
            // more.
            for (int half = 0; half < 2; ++half) {
                std::uint64_t units = (word >> (32 * half)) & 0xFFFFFFFF;
                units = (units | (units << 16)) & 0x0000FFFF0000FFFF;
                units = (units | (units << 8)) & 0x00FF00FF00FF00FF;
                std::memcpy(out + 4 * half, &units, sizeof units);
            }
            const qsizetype ascii = std::min(left, other == 0 ? kWord : qsizetype(std::countr_zero(other) / 8));
            at += ascii;
            out += ascii;
            if (ascii < left && ascii < kWord)
                at = writeFoldedCharacter(utf8, at, out, folds);
        }
    }
    while (at != end)
        at = writeFoldedCharacter(utf8, at, out, folds);
    return out;
}

// The folders of a search's texts with their letter case folded, each once, for the locale's
// collator, and which folder each text is in. Names are folded where they are read, into room used
// again (for their folder's sort, and again where the pass over the whole texts reads them): a
// folded copy of every name, made at once, is tens of megabytes of new memory for a large search,
// and writing it costs more than folding a name again.
class FoldedFolders {
public:
    FoldedFolders(qsizetype count, const std::vector<Folder>& folders)
    {
        size_t chars = 0;
        for (const Folder& folder : folders)
            chars += size_t(folder.name.size());
        // Room for a fold that writes two units for one, left untouched (and so taking no memory)
        // where, as nearly always, it writes one.
        m_chars.reset(new char16_t[2 * chars + 1]);
        platform::mapForWriting(m_chars.get(), chars * sizeof(char16_t));
        reserveMapped(m_folderOf, size_t(count));
        m_folderOf.resize(size_t(count));
        m_starts.reserve(folders.size() + 1);
        char16_t* out = m_chars.get();
        for (size_t f = 0; f < folders.size(); ++f) {
            m_starts.push_back(size_t(out - m_chars.get()));
            out = writeFolded(folders[f].name, out);
            std::fill(m_folderOf.begin() + folders[f].begin, m_folderOf.begin() + folders[f].end, std::uint32_t(f));
        }
        m_starts.push_back(size_t(out - m_chars.get()));
    }

    QStringView folder(size_t f) const
    {
        return QStringView(m_chars.get() + m_starts[f], qsizetype(m_starts[f + 1] - m_starts[f]));
    }
    size_t folderNumber(qsizetype i) const { return m_folderOf[size_t(i)]; }

private:
    std::unique_ptr<char16_t[]> m_chars;
    std::vector<size_t> m_starts;
    std::vector<std::uint32_t> m_folderOf;
};

// Folded texts one after another in room kept from one text to the next. It grows without
// writing its new units first: a vector's resize fills them with zeros, which cost a quarter of
// folding a name.
class FoldedChars {
public:
    size_t size() const { return m_size; }
    const char16_t* data() const { return m_data.get(); }
    void clear() { m_size = 0; }
    // Keeps the first `size` units, fewer than it holds.
    void keep(size_t size) { m_size = std::min(size, m_size); }
    void append(QStringView text)
    {
        reserve(m_size + size_t(text.size()));
        std::copy(text.utf16(), text.utf16() + text.size(), m_data.get() + m_size);
        m_size += size_t(text.size());
    }
    template <typename Name>
    void appendFolded(Name name)
    {
        reserve(m_size + 2 * size_t(name.size()));
        m_size = size_t(writeFolded(name, m_data.get() + m_size) - m_data.get());
    }

private:
    void reserve(size_t size)
    {
        if (size <= m_capacity)
            return;
        const size_t capacity = std::max(size, 2 * m_capacity);
        // Left unwritten: only what the texts put there is read.
        std::unique_ptr<char16_t[]> grown(new char16_t[capacity]);
        std::copy(m_data.get(), m_data.get() + m_size, grown.get());
        m_data = std::move(grown);
        m_capacity = capacity;
    }

    std::unique_ptr<char16_t[]> m_data;
    size_t m_size = 0;
    size_t m_capacity = 0;
};

// The names of one folder, folded, one after another in room used again while the folder is
// sorted, each after the "/" that ends the folder. The folder's text is not written before each:
// it is the same for all of them, and copying it for every name cost more than folding the names.
// From that "/" on, the collator orders two names of a folder as it orders their whole texts: it
// passes over what two texts begin with alike, back to a character that no letter of the locale
// joins with the one before it, as it does with the "/" (a collation joins letters into one or
// reads one after the other, and none of any locale does so with a "/"), and compares from there
// on. So the folder's text, which the collator would read through at every comparison, is left out.
class FolderNames {
public:
    void clear()
    {
        m_chars.clear();
        m_starts.clear();
    }
    template <typename Name>
    void add(Name name)
    {
        m_starts.push_back(m_chars.size());
        m_chars.append(u"/");
        m_chars.appendFolded(name);
    }
    QStringView at(size_t i) const
    {
        const size_t end = i + 1 < m_starts.size() ? m_starts[i + 1] : m_chars.size();
        return QStringView(m_chars.data() + m_starts[i], qsizetype(end - m_starts[i]));
    }

private:
    FoldedChars m_chars;
    std::vector<size_t> m_starts;
};

// A whole folded text, a folder's and then a name, put together in room used again: while the
// folder stays the same, only the name is written anew.
class WholeRoom {
public:
    // The room holding `folder` (folder number `f`), its name not yet written.
    void setFolder(size_t f, QStringView folder)
    {
        if (m_folder == f)
            return;
        m_chars.clear();
        m_chars.append(folder);
        m_folderSize = m_chars.size();
        m_folder = f;
        m_item = -1;
    }
    // The whole text, with `name` folded here after the folder.
    template <typename Name>
    QStringView withName(qsizetype item, Name name)
    {
        if (m_item != item) {
            m_chars.keep(m_folderSize);
            m_chars.appendFolded(name);
            m_item = item;
        }
        return text();
    }
    qsizetype item() const { return m_item; }

private:
    QStringView text() const { return QStringView(m_chars.data(), qsizetype(m_chars.size())); }

    FoldedChars m_chars;
    size_t m_folderSize = 0;
    size_t m_folder = size_t(-1);
    qsizetype m_item = -1;
};

// Whole folded texts, folder and name, put together in one of two rooms used again: a comparison
// finds the text it compared last still there, as a sort compares one text with many, and a room
// that holds the folder of the text it is given keeps it.
template <typename TextAt>
class WholeTexts {
public:
    WholeTexts(const FoldedFolders& folders, TextAt text)
        : m_folders(folders)
        , m_text(text)
    {
    }

    // Texts `a` and `b`, `a` != `b`.
    std::pair<QStringView, QStringView> pair(qsizetype a, qsizetype b)
    {
        const int roomA = m_rooms[0].item() == a ? 0 : m_rooms[1].item() == a ? 1 : -1;
        const int roomB = m_rooms[0].item() == b ? 0 : m_rooms[1].item() == b ? 1 : -1;
        const int useA = roomA >= 0 ? roomA : (roomB == 0 ? 1 : 0);
        const int useB = roomB >= 0 ? roomB : 1 - useA;
        return {put(a, useA), put(b, useB)};
    }

private:
    QStringView put(qsizetype i, int room)
    {
        WholeRoom& into = m_rooms[room];
        if (into.item() != i) {
            const size_t f = m_folders.folderNumber(i);
            into.setFolder(f, m_folders.folder(f));
        }
        return into.withName(i, m_text(i).second);
    }

    const FoldedFolders& m_folders;
    TextAt m_text;
    WholeRoom m_rooms[2];
};

// An order of folded texts close to a collator's, read without it for most pairs. Each unit has
// a place among the printable ASCII characters, asked of the collator once: its letter (a letter
// with an accent has the place of the letter, as the collation weighs the letters of the whole
// text before any accent) or, for a character the collation puts between two of them, the room
// between. Texts are compared by the places of their units, then, where those are all alike, by
// their first differing units. It is a guess, a total order of its own, taken only where the
// collator then finds it right (the collation of a text need not follow from its characters one
// by one: letters the locale reads as one, accents it weighs from the end); where it is wrong,
// the collator sorts the texts. Sorting by it costs a fraction of sorting by the collator, which
// reads both texts at each comparison; the collator then compares each text only once, with the
// one placed before it.
class QuickOrder {
public:
    explicit QuickOrder(const QCollator& collator)
        : m_collator(collator)
        // Zeroed by the system as its pages are first touched: a search meets a few of them.
        , m_units(static_cast<Unit*>(std::calloc(0x10000, sizeof(Unit))))
    {
        if (!m_units)
            throw std::bad_alloc();
        for (char16_t c = 0x20; c < 0x7F; ++c)
            m_ascii.emplace_back(QChar(c));
        std::stable_sort(m_ascii.begin(), m_ascii.end(),
            [&](const QString& a, const QString& b) { return m_collator.compare(a, b) < 0; });
        // The characters the collator tells apart from none before them begin a group of their own.
        m_groupOf.resize(m_ascii.size());
        for (size_t i = 0; i < m_ascii.size(); ++i)
            m_groupOf[i] = i > 0 && m_collator.compare(m_ascii[i - 1], m_ascii[i]) == 0 ? m_groupOf[i - 1] : i;
    }

    // Whether `a` goes before `b`.
    bool less(QStringView a, QStringView b) const
    {
        const qsizetype same = sameUnits(a, b);
        const qsizetype shared = std::min(a.size(), b.size());
        for (qsizetype i = same; i < shared; ++i) {
            const std::uint32_t x = unit(a[i].unicode()).place;
            const std::uint32_t y = unit(b[i].unicode()).place;
            if (x != y)
                return x < y;
        }
        if (a.size() != b.size())
            return a.size() < b.size();
        return same < a.size() && unit(a[same].unicode()).key < unit(b[same].unicode()).key;
    }

private:
    struct Unit {
        std::uint32_t place = 0; // 0: not asked yet
        std::uint32_t key = 0; // the unit's own place, then the unit: equal only for equal units
    };

    const Unit& unit(char16_t c) const
    {
        Unit& known = m_units.get()[c];
        if (known.place == 0)
            known = ask(c);
        return known;
    }

    // Odd places are the ASCII characters' groups, even ones the rooms before them (none is 0,
    // which a unit not yet asked has).
    static std::uint32_t groupPlace(size_t group) { return std::uint32_t(2 * group + 3); }
    static std::uint32_t roomPlace(size_t before) { return std::uint32_t(2 * before + 2); }
    static std::uint32_t keyOf(std::uint32_t place, char16_t c) { return (place << 16) | c; }

    Unit ask(char16_t c) const
    {
        if (QChar::isSurrogate(c))
            return {roomPlace(m_ascii.size() + 1), keyOf(roomPlace(m_ascii.size() + 1), c)};
        const QString alone(QChar {c});
        const auto less = [&](const QString& x, const QString& y) { return m_collator.compare(x, y) < 0; };
        const auto at = std::lower_bound(m_ascii.begin(), m_ascii.end(), alone, less);
        const auto i = size_t(at - m_ascii.begin());
        if (at != m_ascii.end() && m_collator.compare(*at, alone) == 0)
            return {groupPlace(m_groupOf[i]), keyOf(groupPlace(m_groupOf[i]), c)};
        // Not equal to the character at `i`, which therefore begins its group.
        const std::uint32_t room = roomPlace(i);
        // A letter with an accent comes after its letter alone and before the next; followed by
        // "a" it goes before the letter followed by "b" only when the collation weighs the
        // letters first and takes them for the same.
        if (i > 0) {
            const QString& letter = m_ascii[i - 1];
            if (m_collator.compare(alone + u'a', letter + u'b') < 0
                && m_collator.compare(alone + u'b', letter + u'a') > 0)
                return {groupPlace(m_groupOf[i - 1]), keyOf(room, c)};
        }
        return {room, keyOf(room, c)};
    }

    const QCollator& m_collator;
    std::vector<QString> m_ascii;
    std::vector<size_t> m_groupOf;
    struct Free {
        void operator()(Unit* units) const { std::free(units); }
    };
    std::unique_ptr<Unit[], Free> m_units;
};

// How many units every folded folder begins with alike, not splitting a surrogate pair.
qsizetype sharedBeginning(const FoldedFolders& folded, size_t count)
{
    if (count == 0)
        return 0;
    const QStringView first = folded.folder(0);
    qsizetype shared = first.size();
    for (size_t f = 1; f < count && shared > 0; ++f)
        shared = std::min(shared, sameUnits(first.first(shared), folded.folder(f)));
    if (shared > 0 && first[shared - 1].isHighSurrogate())
        --shared;
    return shared;
}

// The folders' places in the collation's order of their folded texts, folders that compare equal
// in the order found. They are sorted first in the quick order of what follows the beginning they
// all share (the folder searched), which the collator would otherwise read through at every
// comparison; then the runs of that order in which each whole text comes after the one before it
// are merged by the whole texts, those that compare equal by the order found. That is one order
// whatever the order it starts from, the one a stable sort by the whole texts gives, and the
// quick order is nearly always all of it in one run, checked by one comparison a folder.
std::vector<size_t> collatedFolders(
    const FoldedFolders& folded, size_t count, const QCollator& collator, const QuickOrder& quick)
{
    std::vector<size_t> order(count);
    std::iota(order.begin(), order.end(), size_t(0));
    const qsizetype shared = sharedBeginning(folded, count);
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return quick.less(folded.folder(a).sliced(shared), folded.folder(b).sliced(shared));
    });
    // The collator orders the folders from the last "/" they all begin with as it orders their
    // whole texts, as it orders a folder's names (FolderNames).
    const qsizetype fromSlash
        = count == 0 ? 0 : std::max(qsizetype(0), folded.folder(0).first(shared).lastIndexOf(u'/'));
    mergeRuns(
        order,
        [&](size_t a, size_t b) {
            const int whole = collator.compare(folded.folder(a).sliced(fromSlash), folded.folder(b).sliced(fromSlash));
            return whole < 0 || (whole == 0 && a < b);
        },
        [](size_t) { return true; });
    return order;
}

// The order of a locale's collation without regard to case: the collator's order of the texts
// with their letter case folded. The folders in the collation's order, each folder's texts in
// order, are nearly the whole order, as in the order of code points; where a folder's texts fall
// below those of the folder before it, the pass over the whole texts merges them in. Each folder
// is folded once and each name once, for its folder's sort, never once for each comparison.
template <typename TextAt>
std::vector<qsizetype> collatedOrder(qsizetype count, TextAt text, const QLocale& locale)
{
    QCollator collator(locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    const QuickOrder quick(collator);
    std::vector<Folder> folders = foldersOf(count, text);
    const FoldedFolders folded(count, folders);
    std::vector<qsizetype> byName = placesAsFound(count);
    FolderNames names;
    for (const Folder& folder : folders) {
        names.clear();
        for (qsizetype i = folder.begin; i < folder.end; ++i)
            names.add(text(i).second);
        const auto name = [&](qsizetype i) { return names.at(size_t(i - folder.begin)); };
        const auto begin = byName.begin() + folder.begin;
        const auto end = byName.begin() + folder.end;
        sortFew(begin, end, [&](qsizetype a, qsizetype b) { return quick.less(name(a), name(b)); });
        // The quick order of the names is nearly always the collation's order of the whole texts,
        // which share the folder: it is kept where each whole text comes after the one before it
        // (or, comparing equal, was found after it), and is then the one order a stable sort by
        // the whole texts gives.
        bool inOrder = true;
        for (auto at = begin + 1; inOrder && at < end; ++at) {
            const int order = collator.compare(name(*(at - 1)), name(*at));
            inOrder = order < 0 || (order == 0 && *(at - 1) < *at);
        }
        // Elsewhere the folder's texts are sorted by their whole texts and, where those compare
        // equal, the order found: one order, whatever the order the sort starts from.
        if (!inOrder) {
            sortFew(begin, end, [&](qsizetype a, qsizetype b) {
                const int order = collator.compare(name(a), name(b));
                return order < 0 || (order == 0 && a < b);
            });
        }
    }
    const std::vector<size_t> folderOrder = collatedFolders(folded, folders.size(), collator, quick);
    std::vector<Folder> sortedFolders;
    sortedFolders.reserve(folders.size());
    for (const size_t f : folderOrder)
        sortedFolders.push_back(folders[f]);
    std::vector<bool> folderStarts;
    std::vector<qsizetype> order = folderByFolder(sortedFolders, byName, folderStarts);
    WholeTexts<TextAt> whole(folded, text);
    mergeRuns(
        order,
        [&](qsizetype a, qsizetype b) {
            const auto [x, y] = whole.pair(a, b);
            return collator.compare(x, y) < 0;
        },
        [&](size_t i) { return folderStarts[i]; });
    return order;
}

// The places of `count` texts (text(i) the i-th, in two pieces: its folder and its name) in their
// order.
template <typename TextAt>
std::vector<qsizetype> sortedOrder(qsizetype count, TextAt text, const QLocale& locale)
{
    if (locale.language() == QLocale::C)
        return codePointOrder(count, text);
    return collatedOrder(count, text, locale);
}

} // namespace

void SortTexts(QStringList& texts, const QLocale& locale)
{
    if (texts.size() < 2)
        return;
    std::vector<qsizetype> cuts;
    reserveMapped(cuts, size_t(texts.size()));
    cuts.resize(size_t(texts.size()));
    for (qsizetype i = 0; i < texts.size(); ++i)
        cuts[size_t(i)] = folderLength(texts.at(i));
    const std::vector<qsizetype> order = sortedOrder(
        texts.size(),
        [&](qsizetype i) {
            const QStringView t = texts.at(i);
            return Pieces<QStringView> {t.first(cuts[size_t(i)]), t.sliced(cuts[size_t(i)])};
        },
        locale);
    QStringList sorted;
    sorted.reserve(texts.size());
    platform::mapForWriting(sorted.data(), size_t(texts.size()) * sizeof(QString));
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
            return Pieces<QByteArrayView> {paths.folderAt(i), paths.nameUtf8At(i)};
        },
        locale));
}

} // namespace ListBoxOrder
