#pragma once

// Picture checks of the drawn controls: a control rendered offscreen at 96 DPI is compared with
// a reference PNG checked in beside its test. Run a test binary with ORVALEN_UPDATE_REFERENCES=1
// to (re)write the references, then look at every written image before committing it.

#include <QDir>
#include <QImage>
#include <QString>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "TestSupport.h"

namespace testsupport {

struct ImageDifference {
    bool sizeMatches = false;
    int pixelsOverTolerance = 0;
    int largestChannelDifference = 0;
};

inline ImageDifference compareImages(const QImage& actual, const QImage& expected, int channelTolerance)
{
    ImageDifference d;
    const QImage a = actual.convertToFormat(QImage::Format_ARGB32);
    const QImage e = expected.convertToFormat(QImage::Format_ARGB32);
    d.sizeMatches = a.size() == e.size();
    if (!d.sizeMatches)
        return d;
    for (int y = 0; y < a.height(); ++y) {
        const auto* ra = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* re = reinterpret_cast<const QRgb*>(e.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            const int diff = std::max({std::abs(qRed(ra[x]) - qRed(re[x])), std::abs(qGreen(ra[x]) - qGreen(re[x])),
                std::abs(qBlue(ra[x]) - qBlue(re[x])), std::abs(qAlpha(ra[x]) - qAlpha(re[x]))});
            d.largestChannelDifference = std::max(d.largestChannelDifference, diff);
            if (diff > channelTolerance)
                ++d.pixelsOverTolerance;
        }
    }
    return d;
}

// Renders `widget` and checks it against <source>/<folder>/reference/<name>.png: every channel
// within `channelTolerance`, except at most `allowedPixels` pixels (glyph edges).
inline void expectMatchesReference(
    QWidget* widget, const QString& folder, const QString& name, int channelTolerance = 16, int allowedPixels = 4)
{
    const QImage actual = widget->grab().toImage();
    const QString dir = sourceDir() + QLatin1Char('/') + folder + QStringLiteral("/reference");
    const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
    if (qEnvironmentVariableIntValue("ORVALEN_UPDATE_REFERENCES") == 1) {
        QDir().mkpath(dir);
        ASSERT_TRUE(actual.save(path)) << path.toStdString();
        return;
    }
    QImage expected;
    ASSERT_TRUE(expected.load(path)) << "no reference image " << path.toStdString();
    const ImageDifference d = compareImages(actual, expected, channelTolerance);
    if (!d.sizeMatches || d.pixelsOverTolerance > allowedPixels) {
        const QString out = QDir::tempPath() + QStringLiteral("/orvalen-actual-") + name + QStringLiteral(".png");
        actual.save(out);
        ADD_FAILURE() << name.toStdString() << " differs from its reference (" << d.pixelsOverTolerance
                      << " pixels over tolerance, largest difference " << d.largestChannelDifference
                      << (d.sizeMatches ? "" : ", size differs") << "); rendered: " << out.toStdString();
    }
}

} // namespace testsupport
