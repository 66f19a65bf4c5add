#include "CommonPaths.h"

#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QMetaObject>
#include <QObject>
#include <QVariant>

#include <array>
#include <memory>

#include "CommonTables.h"
#include "platform/ui/Units.h"

namespace CommonRoutines {

namespace {

constexpr QChar kSeparator = u'/';

bool isRealAudio(const QString& extension)
{
    return extension == u"ra" || extension == u"ram" || extension == u"rm";
}

// Long lists measure thousands of paths; shaping each measured text costs more than listing
// the folder does. For text without combining marks
// or complex scripts, the width is the sum of the characters' advances, as a plain text-extent
// measure gives it (without kerning, so never narrower than the painted line); anything else is
// measured whole.
class AdvanceWidth {
public:
    explicit AdvanceWidth(const QFont& font)
        : m_metrics(font)
        , m_exact(FontTextWidth(font))
    {
        m_advances.fill(-1.0);
    }

    double operator()(const QString& text)
    {
        double pixels = 0;
        for (QChar c : text) {
            const double advance = Advance(c);
            if (advance < 0)
                return m_exact(text);
            pixels += advance;
        }
        return platform::ui::PixelsToTwips(pixels);
    }

    // One character's advance in pixels; negative for a character that is measured only with
    // its text. The advances are whole 64ths of a pixel, so their sums come out the same in
    // any order.
    double Advance(QChar c)
    {
        const char16_t u = c.unicode();
        if (u >= m_advances.size())
            return -1;
        double& advance = m_advances[u];
        if (advance < 0)
            advance = m_metrics.horizontalAdvance(c);
        return advance;
    }

private:
    QFontMetricsF m_metrics;
    TextWidthMeasure m_exact;
    // Latin letters with their accented forms; the combining marks begin at U+0300.
    std::array<double, 0x300> m_advances {};
};

// The measure CharAdvanceTextWidth gives, which the path fitting recognises.
struct AdvanceMeasure {
    std::shared_ptr<AdvanceWidth> width;
    double operator()(const QString& text) const { return (*width)(text); }
};

// Widths are compared in single precision, as the measuring has always been done.
bool fits(const TextWidthMeasure& width, const QString& text, int maxWidth)
{
    return float(width(text) + FitPathMargin) <= float(maxWidth);
}

bool fitsPixels(double pixels, int maxWidth)
{
    return float(platform::ui::PixelsToTwips(pixels) + FitPathMargin) <= float(maxWidth);
}

// replaceFolders (below) for the measure that adds the characters' advances: each shorter
// form's width is the kept part's, the marker's and the rest's, so the path is measured once
// instead of once a round, with the same result. False, with the path untouched, when a
// character must be measured with its text.
bool replaceFoldersByAdvances(AdvanceWidth& width, QString& path, const QString& marker, qsizetype kept, int maxWidth)
{
    double markerWidth = 0;
    for (QChar c : marker) {
        const double advance = width.Advance(c);
        if (advance < 0)
            return false;
        markerWidth += advance;
    }
    double whole = 0;
    double keptWidth = 0;
    for (qsizetype i = 0; i < path.size(); ++i) {
        const double advance = width.Advance(path.at(i));
        if (advance < 0)
            return false;
        whole += advance;
        if (i < kept)
            keptWidth += advance;
    }
    if (fitsPixels(whole, maxWidth))
        return true;
    const qsizetype first = path.indexOf(kSeparator, kept + 1);
    if (first < 0)
        return true;
    // Taking one more folder out never widens the path, as no advance is negative. So the
    // folders are taken out up to the first separator behind which the rest fits, found from
    // the end: the rest behind each separator fits up to the first one from the end behind which
    // it does not. When not even the rest behind the last separator fits, that is where it stops.
    qsizetype at = -1;
    double behind = 0;
    for (qsizetype i = path.size() - 1; i >= first; --i) {
        if (path.at(i) == kSeparator) {
            const bool fitsBehind = fitsPixels(keptWidth + markerWidth + behind, maxWidth);
            if (fitsBehind || at < 0)
                at = i;
            if (!fitsBehind)
                break;
        }
        behind += width.Advance(path.at(i));
    }
    path = path.left(kept) + marker + path.mid(at + 1);
    return true;
}

// Replaces the folders after the first `kept` characters of a path that does not fit with the
// marker, one more at a time, until it fits or only the last folder's contents are left.
void replaceFolders(const TextWidthMeasure& width, QString& path, const QString& marker, qsizetype kept, int maxWidth)
{
    if (fits(width, path, maxWidth))
        return;
    // Replace the first folder after the kept part.
    const qsizetype at = path.indexOf(kSeparator, kept + 1);
    if (at < 0)
        return;
    path = path.left(kept) + marker + path.mid(at + 1);
    // The marker's own separators sit at kept + 1 and kept + 6 (counting from 1), so a search
    // from kept + 7 finds the first separator behind it. Each round takes one more folder into
    // the marker, cut out where it stands, so the loop ends.
    const qsizetype behindMarker = kept + marker.size();
    while (!fits(width, path, maxWidth)) {
        const qsizetype next = path.indexOf(kSeparator, behindMarker);
        if (next < 0)
            break;
        path.remove(behindMarker, next + 1 - behindMarker);
    }
}

QString fitPath(const TextWidthMeasure& width, QString path, int maxWidth, int keep, bool cutFromEnd)
{
    const QString marker = QString::fromUtf16(FitPathMarker);
    const qsizetype kept = qMax(keep, 0);
    const auto* advances = width.target<AdvanceMeasure>();
    if (!advances || !replaceFoldersByAdvances(*advances->width, path, marker, kept, maxWidth))
        replaceFolders(width, path, marker, kept, maxWidth);
    if (cutFromEnd) {
        while (!path.isEmpty() && !fits(width, path, maxWidth))
            path.chop(1);
    }
    // A kept part that ends with a separator (" /a/" with a keep of 3, "ab/") would
    // otherwise show two separators in a row before the marker.
    if (path.size() >= 4 && path.at(2) == kSeparator && path.at(3) == kSeparator)
        path.remove(3, 1);
    return path;
}

} // namespace

QString GetFileName(const QString& path)
{
    return path.mid(path.lastIndexOf(kSeparator) + 1);
}

QString GetFilePath(const QString& path)
{
    const qsizetype at = path.lastIndexOf(kSeparator);
    return at < 0 ? path : path.left(at);
}

QString GetFileTitle(const QString& path)
{
    // One string made, not two: a long playlist takes the title of every row.
    const QStringView name = QStringView(path).sliced(path.lastIndexOf(kSeparator) + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    return (dot < 0 ? name : name.first(dot)).toString();
}

QString GetFileExtension(const QString& path)
{
    const qsizetype dot = path.lastIndexOf(u'.');
    return dot < 0 ? path : path.mid(dot + 1).toLower();
}

QString GetFileCategory(const QString& path)
{
    const QString extension = GetFileExtension(path);
    if (isRealAudio(extension))
        return QStringLiteral("R");
    // Exact comparison: the extension is in lower case already, as the table is.
    for (int i = 0; i < SupportedExtensionCount && i < SupportedExtensions.size(); ++i) {
        if (SupportedExtensions.at(i) == extension)
            return QStringLiteral("A");
    }
    return QStringLiteral("U");
}

void SelectAllText(QObject* control)
{
    if (!control)
        return;
    const QVariant text = control->property("Text");
    if (text.isValid() && control->property("SelStart").isValid() && control->property("SelLength").isValid()) {
        control->setProperty("SelStart", 0);
        control->setProperty("SelLength", int(text.toString().size()));
        return;
    }
    // Qt's own text controls; a control with neither is ignored, as any failure here is.
    if (control->metaObject()->indexOfMethod("selectAll()") >= 0)
        QMetaObject::invokeMethod(control, "selectAll", Qt::DirectConnection);
}

TextWidthMeasure CharAdvanceTextWidth(const QFont& font)
{
    return AdvanceMeasure {std::make_shared<AdvanceWidth>(font)};
}

TextWidthMeasure FontTextWidth(const QFont& font)
{
    return [metrics = QFontMetricsF(font)](
               const QString& text) { return platform::ui::PixelsToTwips(metrics.horizontalAdvance(text)); };
}

QString FitPathToWidth(const TextWidthMeasure& width, const QString& path, int maxWidth, int keep)
{
    return fitPath(width, path, maxWidth, keep, true);
}

QString FitPathToWidthEx(const TextWidthMeasure& width, const QString& path, int maxWidth, int keep)
{
    return fitPath(width, path, maxWidth, keep, false);
}

QString FitPathToWidth(const QFont& font, const QString& path, int maxWidth, int keep)
{
    return fitPath(FontTextWidth(font), path, maxWidth, keep, true);
}

QString FitPathToWidthEx(const QFont& font, const QString& path, int maxWidth, int keep)
{
    return fitPath(FontTextWidth(font), path, maxWidth, keep, false);
}

QString ReadableFileName(const QByteArray& name)
{
    // Each byte that starts no whole UTF-8 character is written as \xNN; the rest as it reads.
    QString shown;
    for (qsizetype i = 0; i < name.size();) {
        const auto lead = static_cast<unsigned char>(name[i]);
        const int length = lead < 0x80 ? 1
            : (lead >> 5) == 0x6       ? 2
            : (lead >> 4) == 0xE       ? 3
            : (lead >> 3) == 0x1E      ? 4
                                       : 0;
        if (length > 0 && i + length <= name.size()) {
            const QByteArray piece = name.mid(i, length);
            const QString text = QString::fromUtf8(piece);
            if (QFile::encodeName(text) == piece) {
                shown += text;
                i += length;
                continue;
            }
        }
        shown += QStringLiteral("\\x") + QStringLiteral("%1").arg(lead, 2, 16, QLatin1Char('0')).toUpper();
        ++i;
    }
    return shown;
}

} // namespace CommonRoutines
