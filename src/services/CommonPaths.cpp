#include "CommonPaths.h"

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

// Widths are compared in single precision, as the measuring has always been done.
bool fits(const TextWidthMeasure& width, const QString& text, int maxWidth)
{
    return float(width(text) + FitPathMargin) <= float(maxWidth);
}

QString fitPath(const TextWidthMeasure& width, QString path, int maxWidth, int keep, bool cutFromEnd)
{
    const QString marker = QString::fromUtf16(FitPathMarker);
    const qsizetype kept = qMax(keep, 0);
    // The marker's own separators sit at kept + 1 and kept + 6 (counting from 1), so a search
    // from kept + 7 finds the first separator behind it.
    const qsizetype behindMarker = kept + marker.size();

    if (!fits(width, path, maxWidth)) {
        // Replace the first folder after the kept part.
        const qsizetype at = path.indexOf(kSeparator, kept + 1);
        if (at >= 0)
            path = path.left(kept) + marker + path.mid(at + 1);
    }
    // Each round takes one more folder into the marker, so the loop ends.
    while (!fits(width, path, maxWidth)) {
        const qsizetype at = path.indexOf(kSeparator, behindMarker);
        if (at < 0)
            break;
        const QString shorter = path.left(kept) + marker + path.mid(at + 1);
        if (shorter == path)
            break;
        path = shorter;
    }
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
            const char16_t u = c.unicode();
            if (u >= m_advances.size())
                return m_exact(text);
            double& advance = m_advances[u];
            if (advance < 0)
                advance = m_metrics.horizontalAdvance(c);
            pixels += advance;
        }
        return platform::ui::PixelsToTwips(pixels);
    }

private:
    QFontMetricsF m_metrics;
    TextWidthMeasure m_exact;
    // Latin letters with their accented forms; the combining marks begin at U+0300.
    std::array<double, 0x300> m_advances {};
};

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
    const QString name = GetFileName(path);
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? name : name.left(dot);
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
    return [width = std::make_shared<AdvanceWidth>(font)](const QString& text) { return (*width)(text); };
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

} // namespace CommonRoutines
