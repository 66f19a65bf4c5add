#pragma once

#include <QRectF>
#include <QString>
#include <QStringList>

#include <optional>

// What the file search window decides without a window: its file types and their pattern lists,
// the rows it shows while a walk runs and after a CD look-up, the full path a row's tooltip
// gives, and where it moves out of a player's way.
namespace FileSearchRules {

// The six entries of the file-type list, in order; entry 0 searches every type.
QStringList FileTypeNames();

// Appends `item` and ";" to the list.
void AddExtension(QString& list, const QString& item);
// One builder per group of extensions, each putting `pattern` before every extension.
void AddMp3Extensions(QString& list, const QString& pattern);
void AddWavExtensions(QString& list, const QString& pattern);
void AddWmaExtensions(QString& list, const QString& pattern);
void AddCdaExtensions(QString& list, const QString& pattern);
void AddMidiExtensions(QString& list, const QString& pattern);

// The ";"-terminated pattern list of the file type at `typeIndex` for the typed name pattern:
// a name without "*" stands for any name that contains it ("*name*", so "*" when it is empty);
// an index outside the list searches every type, as entry 0 does.
QString ExtensionList(int typeIndex, const QString& namePattern);

// The rows the result list shows while a walk runs: four rows of one blank, then the notice.
QStringList SearchingRows();

// The rows of a CD listing: titles 1..count of `titles` (element 0 unused), an empty title as
// "Track" and the number in two digits. A title missing from the list counts as empty.
QStringList CdTitleRows(const QStringList& titles, int count);

// The tooltip of a row: its full path when there is one and the row shows other text, else "".
QString RowToolTip(const QString& shownText, const QString& fullPath);

// Where the window goes to stand beside the player P (both outer rectangles in twips): the new
// Left, or nothing when the two do not overlap both ways. Right of P when that fits the work
// area's width, else left of it; whole twips, halves to even.
std::optional<double> MoveAsideLeft(const QRectF& window, const QRectF& player, double workAreaWidth);

} // namespace FileSearchRules
