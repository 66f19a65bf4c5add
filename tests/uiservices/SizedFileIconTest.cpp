// The program's icon decodes only the size asked for, and gives what a QIcon of all the files
// would give.

#include <QIcon>
#include <QImage>
#include <QPixmap>

#include <gtest/gtest.h>

#include <iterator>

#include "uiservices/SizedFileIcon.h"
#include "uiservices/TrayIcon.h"

namespace {

const QString kPattern = QStringLiteral(":/icons/orvalen-%1.png");

QList<int> programSizes()
{
    return QList<int>(std::begin(TrayIcon::kIconSizes), std::end(TrayIcon::kIconSizes));
}

} // namespace

TEST(SizedFileIcon, EachSizeIsDecodedOnlyWhenAskedAndFitsTheRequest)
{
    struct Case {
        const char* name;
        int asked;
        int expectedSide; // never larger than asked, never blown up past the largest file
        int fileDrawn; // the file it comes from; its pixels exactly when the sizes agree
    };
    const Case cases[] = {
        {"a size with a file of its own", 22, 22, 22},
        {"the smallest file", 16, 16, 16},
        {"between two files: the larger one, scaled down", 18, 18, 20},
        {"smaller than every file: the smallest, scaled down", 8, 8, 16},
        {"larger than every file: the largest, not blown up", 100, 64, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* engine = new SizedFileIcon(kPattern, programSizes());
        const QIcon icon(engine); // owns the engine
        EXPECT_EQ(engine->decodedCount(), 0) << "nothing is read before a size is asked for";
        const QPixmap pm = icon.pixmap(QSize(c.asked, c.asked));
        ASSERT_FALSE(pm.isNull());
        EXPECT_EQ(pm.size(), QSize(c.expectedSide, c.expectedSide));
        EXPECT_EQ(icon.actualSize(QSize(c.asked, c.asked)), QSize(c.expectedSide, c.expectedSide));
        // QIcon hands a clone to its own copies; the engine asked is the icon's own.
        const int decoded = engine->decodedCount();
        EXPECT_LE(decoded, 1);
        if (c.expectedSide == c.fileDrawn) {
            const QImage file = QImage(kPattern.arg(c.fileDrawn)).convertToFormat(QImage::Format_ARGB32_Premultiplied);
            EXPECT_EQ(pm.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied), file);
        }
    }
}

TEST(SizedFileIcon, TheProgramIconListsEverySizeAndDrawsLikeAnIconOfAllTheFiles)
{
    const QIcon lazy = TrayIcon::ProgramIcon();
    QIcon eager;
    for (int size : TrayIcon::kIconSizes)
        eager.addFile(kPattern.arg(size), QSize(size, size));
    EXPECT_EQ(lazy.availableSizes(), eager.availableSizes());
    for (int size : TrayIcon::kIconSizes) {
        SCOPED_TRACE(size);
        const QImage mine = lazy.pixmap(QSize(size, size)).toImage().convertToFormat(QImage::Format_ARGB32);
        const QImage theirs = eager.pixmap(QSize(size, size)).toImage().convertToFormat(QImage::Format_ARGB32);
        EXPECT_EQ(mine, theirs);
    }
    EXPECT_FALSE(lazy.pixmap(QSize(22, 22), QIcon::Disabled).isNull());
}
