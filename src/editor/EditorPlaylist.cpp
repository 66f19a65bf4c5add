#include "EditorPlaylist.h"

#include <QCollator>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>
#include <numeric>
#include <utility>
#include <vector>

#include "ListBoxOrder.h"
#include "services/CommonPaths.h"

namespace {

// `text` with small letters for capitals, as `anyText` makes them, written into `into` (whose
// room is used again when it is large enough). Most paths hold ASCII characters only, whose
// capitals are A to Z whatever the rule: they are changed as they are copied, without a look-up
// of every character, which the large lists of the editor would pay for thousands of times.
template <typename AnyText>
void smallLettersInto(QStringView text, QString& into, AnyText anyText)
{
    into.resize(text.size());
    char16_t* out = reinterpret_cast<char16_t*>(into.data());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c >= 0x80) {
            into = anyText(text.toString());
            return;
        }
        out[i] = c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c;
    }
}

} // namespace

void EditorPlaylist::Reset()
{
    m_paths.clear();
    m_keys.clear();
    m_selected.clear();
}

void EditorPlaylist::ClearEntries()
{
    m_paths.clear();
    m_keys.clear();
}

void EditorPlaylist::SetSelectedPaths(const QStringList& paths)
{
    m_selected = QSet<QString>(paths.begin(), paths.end());
}

QString EditorPlaylist::DuplicateKey(const QString& path)
{
    QString key;
    smallLettersInto(
        QStringView(path).mid(path.lastIndexOf(u'/') + 1), key, [](const QString& name) { return name.toLower(); });
    return key;
}

QString EditorPlaylist::SortKey(const QString& path)
{
    return CommonRoutines::GetFileName(path) + QLatin1Char(';') + path;
}

void EditorPlaylist::removeKey(const QString& path)
{
    const auto it = m_keys.find(DuplicateKey(path));
    if (it == m_keys.end())
        return;
    if (--it.value() <= 0)
        m_keys.erase(it);
}

void EditorPlaylist::Reserve(int more)
{
    const qsizetype room = qMin<qsizetype>(m_paths.size() + qMax(more, 0), kMaxEntries);
    m_paths.reserve(room);
    m_keys.reserve(room);
}

EditorPlaylist::Appended EditorPlaylist::Append(const QString& path, bool preventDuplicates)
{
    // The key is made once: a large add spends a good part of its time on it.
    const QString key = DuplicateKey(path);
    if (preventDuplicates && m_keys.contains(key))
        return Appended::Duplicate;
    if (EntryCount() >= kMaxEntries)
        return Appended::Full;
    m_paths.append(path);
    ++m_keys[key];
    return Appended::Added;
}

void EditorPlaylist::RemoveEntry(int position)
{
    if (position < 0 || position >= EntryCount())
        return;
    removeKey(m_paths.at(position));
    m_paths.removeAt(position);
}

bool EditorPlaylist::Swap(int first, int second)
{
    if (first < 0 || second < 0 || first >= EntryCount() || second >= EntryCount())
        return false;
    m_paths.swapItemsAt(first, second);
    return true;
}

QList<int> EditorPlaylist::DuplicatePositions() const
{
    QList<int> positions;
    QSet<QString> seen;
    for (int i = 0; i < EntryCount(); ++i) {
        const QString key = DuplicateKey(m_paths.at(i));
        if (seen.contains(key))
            positions.append(i);
        else
            seen.insert(key);
    }
    return positions;
}

namespace {

// Letter case is folded before the collator sees the text: in the "C" locale the collator
// compares code points and would put "C" before "b" whatever it is told.
template <typename Item, typename KeyOf>
void sortWithoutCase(QList<Item>& items, KeyOf keyOf)
{
    QCollator collator(QLocale::system());
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    const auto foldCase = [](const QString& text) { return text.toCaseFolded(); };
    std::vector<QCollatorSortKey> keys;
    keys.reserve(size_t(items.size()));
    // The collator keeps nothing of the text it is given: one text's room serves every key.
    QString folded;
    for (const Item& item : std::as_const(items)) {
        smallLettersInto(keyOf(item), folded, foldCase);
        keys.push_back(collator.sortKey(folded));
    }
    // The positions are sorted, not the keys and items: moving a number costs nothing.
    std::vector<qsizetype> order(keys.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&keys](qsizetype a, qsizetype b) { return keys[a] < keys[b]; });
    QList<Item> sorted;
    sorted.reserve(items.size());
    for (const qsizetype at : order)
        sorted.append(std::move(items[at]));
    items = std::move(sorted);
}

} // namespace

void EditorPlaylist::Sort()
{
    // The path travels beside its key instead of being cut out of it again, so it comes back
    // whole even when a file name holds ";".
    sortWithoutCase(m_paths, [](const QString& path) { return SortKey(path); });
}

void EditorPlaylist::SortTexts(QStringList& texts)
{
    ListBoxOrder::SortTexts(texts);
}

void EditorPlaylist::SortPaths(CommonRoutines::FoundPaths& paths)
{
    ListBoxOrder::SortPaths(paths);
}

bool EditorPlaylist::AcceptsDroppedFile(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return false;
    if (CommonRoutines::GetFileCategory(path) != QLatin1String("A"))
        return false;
    return CommonRoutines::GetFileExtension(path) != QLatin1String("cda");
}
