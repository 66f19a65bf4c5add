#pragma once

#include <QString>

#include <functional>

class QFont;
class QObject;

// Taking file paths apart and fitting a long path into a display width. Purely textual: nothing
// here touches the file system. The separator is "/".
namespace CommonRoutines {

// The text after the last "/"; the whole path when it holds none ("/m/Songs/" gives "").
QString GetFileName(const QString& path);
// The text before the last "/"; the whole path when it holds none.
QString GetFilePath(const QString& path);
// The file name without the text from its last "." on.
QString GetFileTitle(const QString& path);
// The text after the last "." anywhere in the path, in lower case; the path unchanged when it
// holds no ".".
QString GetFileExtension(const QString& path);
// "R" for RealAudio extensions, "A" for an extension of SupportedExtensions, "U" otherwise.
QString GetFileCategory(const QString& path);

// Selects the whole text of a text control: sets its SelStart and SelLength properties when it
// has them, otherwise calls its selectAll() slot. Anything else is left alone.
void SelectAllText(QObject* control);

// The width of a text in twips, as the caller's window measures it in its font.
using TextWidthMeasure = std::function<double(const QString&)>;
TextWidthMeasure FontTextWidth(const QFont& font);
// The same width for plain text, as the sum of each character's advance (cached), without
// shaping; text with combining marks or complex scripts is measured whole. For long lists.
TextWidthMeasure CharAdvanceTextWidth(const QFont& font);

// Margin added to every measured width, in twips.
inline constexpr double FitPathMargin = 60.0;
// What replaces the folders taken out of the middle of a path.
inline constexpr char16_t FitPathMarker[] = u"/ .../";

// Shortens a path to maxWidth (twips) by replacing folders after its first `keep` characters
// with "/ .../"; when even the last folder and the file name are too wide, cuts characters from
// the end. The Ex form never cuts, so its result can stay wider than maxWidth.
QString FitPathToWidth(const QFont& font, const QString& path, int maxWidth, int keep);
QString FitPathToWidthEx(const QFont& font, const QString& path, int maxWidth, int keep);
QString FitPathToWidth(const TextWidthMeasure& width, const QString& path, int maxWidth, int keep);
QString FitPathToWidthEx(const TextWidthMeasure& width, const QString& path, int maxWidth, int keep);

// A file name as the file system has it, for a message: each byte that starts no whole UTF-8
// character written as \xNN, the rest as it reads.
QString ReadableFileName(const QByteArray& name);

} // namespace CommonRoutines
