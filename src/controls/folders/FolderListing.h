#pragma once

#include <QString>
#include <QStringList>

class QCollator;

namespace folders {

// The subfolders of one folder, as the tree shows them.
struct FolderListing {
    QString folder;
    bool read = false; // false when the folder could not be listed
    QStringList names;
};

// Lists the subfolders of `folder` (a whole path; a link at it is followed): folders and links
// to folders, none whose name begins with "." or is not UTF-8 text, in the tree's order (`displayOrder`). What the
// directory entries say is taken as it is: only a link, or an entry of a file system that does
// not tell the type, is looked up, to learn whether it leads to a folder. A file is never
// looked at, let alone opened.
FolderListing listFolders(const QString& folder, const QCollator& order);

// The whole path of the folder `name` inside `folder` ("/" included).
QString subfolder(const QString& folder, const QString& name);

// The tree's order: the file manager's natural order, without regard to case, and digits by
// their numbers ("Disc 2" before "Disc 10").
QCollator displayOrder();

} // namespace folders
