#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include "services/FoundPaths.h"

// The playlist being edited, in memory: its entries' full paths in play order, the paths that
// were ticked for play when it was loaded, and the editing operations on the entries. No
// window: the editor shows what this holds.
class EditorPlaylist {
public:
    // Row numbers, list positions and stored row numbers are 16-bit values.
    static constexpr int kMaxEntries = 32767;

    enum class Appended { Added, Duplicate, Full };

    const QStringList& PlaylistPaths() const { return m_paths; }
    int EntryCount() const { return int(m_paths.size()); }
    int SelectedCount() const { return int(m_selected.size()); }

    // Forgets every entry and every ticked path.
    void Reset();
    // Empties the entries, keeping the ticked paths.
    void ClearEntries();
    void SetSelectedPaths(const QStringList& paths);
    // True when `path` equals a path ticked in the playlist as loaded, exactly (letter case too).
    bool WasSelected(const QString& path) const { return m_selected.contains(path); }

    // The text two entries are duplicates by: the file name in lower case, whatever the folder.
    static QString DuplicateKey(const QString& path);
    // The text entries are sorted by: file name, ";", full path.
    static QString SortKey(const QString& path);
    bool HasDuplicateOf(const QString& path) const { return m_keys.contains(DuplicateKey(path)); }

    // Makes room for `more` entries at once, for a large addition.
    void Reserve(int more);
    // Appends one entry unless the playlist is full or, with preventDuplicates, holds an entry
    // with the same file name.
    Appended Append(const QString& path, bool preventDuplicates);
    // Removes the entry at `position`; a position outside the entries does nothing.
    void RemoveEntry(int position);
    // Exchanges two entries; false when either position is outside the entries.
    bool Swap(int first, int second);
    // The positions of every entry whose file name an earlier entry already has, ascending.
    QList<int> DuplicatePositions() const;
    // Orders the entries by SortKey, without regard to letter case, in the user's locale.
    void Sort();
    // Orders texts as a sorted list box does: without regard to letter case, in the user's
    // locale (the search results, by full path).
    static void SortTexts(QStringList& texts);
    static void SortPaths(CommonRoutines::FoundPaths& paths);

    // Whether a file dropped from a file manager can be an entry: an existing plain file with
    // an audio extension, and no CD track.
    static bool AcceptsDroppedFile(const QString& path);

private:
    void removeKey(const QString& path);

    QStringList m_paths;
    QSet<QString> m_selected;
    // How many entries have each duplicate key, so that a duplicate test does not walk them all.
    QHash<QString, int> m_keys;
};
