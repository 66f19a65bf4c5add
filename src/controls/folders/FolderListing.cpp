#include "FolderListing.h"

#include <QCollator>
#include <QCollatorSortKey>
#include <QFile>

#include <algorithm>
#include <numeric>
#include <vector>

#include "platform/files/FolderReader.h"

namespace folders {

namespace {

using platform::files::FolderReader;

bool isHidden(const char* name)
{
    return name[0] == '.';
}

void sortForDisplay(QStringList& names, const QCollator& order)
{
    // Names alike but for case keep one order from read to read.
    const auto tied = [&names](int left, int right) { return names[left] < names[right]; };
    std::vector<int> at(std::size_t(names.size()));
    std::iota(at.begin(), at.end(), 0);
    if (order.locale().language() == QLocale::C) {
        // The collator of the C locale compares the names themselves, and its keys would not
        // leave case aside.
        std::sort(at.begin(), at.end(), [&](int left, int right) {
            const int compared = names[left].compare(names[right], Qt::CaseInsensitive);
            return compared != 0 ? compared < 0 : tied(left, right);
        });
    } else {
        // One key a name: thousands of album folders side by side would otherwise cost the
        // collator a comparison of two whole names for every step of the sort, several times
        // the keys' cost.
        std::vector<QCollatorSortKey> keys;
        keys.reserve(std::size_t(names.size()));
        for (const QString& name : names)
            keys.push_back(order.sortKey(name));
        std::sort(at.begin(), at.end(), [&](int left, int right) {
            const int compared = keys[std::size_t(left)].compare(keys[std::size_t(right)]);
            return compared != 0 ? compared < 0 : tied(left, right);
        });
    }
    QStringList sorted;
    sorted.reserve(names.size());
    for (const int index : at)
        sorted.append(names[index]);
    names.swap(sorted);
}

} // namespace

QString subfolder(const QString& folder, const QString& name)
{
    return folder == QLatin1String("/") ? folder + name : folder + QLatin1Char('/') + name;
}

QCollator displayOrder()
{
    QCollator order;
    order.setNumericMode(true);
    order.setCaseSensitivity(Qt::CaseInsensitive);
    return order;
}

FolderListing listFolders(const QString& folder, const QCollator& order)
{
    FolderListing listing;
    listing.folder = folder;
    FolderReader reader;
    if (!reader.open(QFile::encodeName(folder).constData()))
        return listing;
    listing.read = true;
    FolderReader::Entry entry;
    while (reader.next(entry)) {
        if (isHidden(entry.name))
            continue;
        const bool isFolder = entry.type == FolderReader::Type::Folder
            || ((entry.type == FolderReader::Type::Link || entry.type == FolderReader::Type::Unknown)
                && reader.leadsToFolder(entry.name));
        if (!isFolder)
            continue;
        // A name that is not UTF-8 text has no text that names the folder again: a row for it
        // would lead to no folder. The search of the folder above tells the user of it instead.
        const QString name = QFile::decodeName(entry.name);
        if (QFile::encodeName(name) == QByteArrayView(entry.name))
            listing.names.append(name);
    }
    sortForDisplay(listing.names, order);
    return listing;
}

} // namespace folders
