/*
 * Keeps two hashes in step, number to entry and name to number, so adding a known name finds its
 * number and raises the count. Both lose the entry when its count reaches zero.
 */
#include "GlobalAtoms.h"

#include <QHash>

namespace platform::hotkeys {

namespace {

struct Entry {
    QString name;
    int references = 0;
};

struct Table {
    QHash<quint32, Entry> byAtom;
    QHash<QString, quint32> byName;
};

Table& table()
{
    static Table t;
    return t;
}

} // namespace

quint32 addAtom(const QString& name)
{
    if (name.isEmpty())
        return 0;
    Table& t = table();
    if (const auto found = t.byName.constFind(name); found != t.byName.cend()) {
        ++t.byAtom[*found].references;
        return *found;
    }
    // The lowest free number wins: with 0xC000 and 0xC001 held, deleting 0xC000 gives it to the
    // next new name.
    for (quint32 atom = kFirstAtom; atom <= kLastAtom; ++atom) {
        if (!t.byAtom.contains(atom)) {
            t.byAtom.insert(atom, Entry {name, 1});
            t.byName.insert(name, atom);
            return atom;
        }
    }
    return 0;
}

quint32 deleteAtom(quint32 atom)
{
    Table& t = table();
    const auto found = t.byAtom.find(atom);
    if (found == t.byAtom.end())
        return atom;
    if (--found->references <= 0) {
        // Must come before erase(), which destroys the entry that holds the name.
        t.byName.remove(found->name);
        t.byAtom.erase(found);
    }
    return 0;
}

QString atomName(quint32 atom)
{
    return table().byAtom.value(atom).name;
}

int atomReferences(quint32 atom)
{
    return table().byAtom.value(atom).references;
}

} // namespace platform::hotkeys
