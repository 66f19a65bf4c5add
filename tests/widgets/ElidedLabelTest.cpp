// The eliding label: what it draws for a text that fits, one too long for its own width or for
// the edge its host names, and a cut caption drawn from the text it was cut from, also after
// another caption replaced it.

#include <QFontMetricsF>
#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

#include "platform/ui/UiFont.h"
#include "widgets/ElidedLabel.h"

namespace {

const QString kLong = QStringLiteral("An artist whose name runs on well past the edge of the panel");

struct Host {
    Host()
    {
        parent.resize(400, 40);
        label = new ElidedLabel(QString(), &parent);
        label->setFont(platform::ui::UiFont());
        label->setGeometry(10, 5, 200, 16);
    }
    QWidget parent;
    ElidedLabel* label = nullptr;
};

double widthOf(const ElidedLabel* label, const QString& text)
{
    return QFontMetricsF(label->font()).horizontalAdvance(text);
}

TEST(ElidedLabel, ShowsWhatFitsItsRoomAndEndsTheRestInAnEllipsis)
{
    struct Case {
        const char* name;
        QString caption;
        QString whole; // set as the text the caption was cut from
        int roomRight; // in the parent; -1 for the label's own edge
        bool cut; // the drawn text ends in "…"
        QString shownWhole; // what the drawn text is a start of (or equals)
    };
    const QString shortText = QStringLiteral("Morning Tide");
    const QString start = kLong.left(20);
    const Case cases[] = {
        {"a short text", shortText, QString(), -1, false, shortText},
        {"a text wider than the label", kLong, QString(), -1, true, kLong},
        {"a short text before a near edge", shortText, QString(), 10 + 30, true, shortText},
        {"a caption cut from a longer title", start, kLong, -1, true, kLong},
        {"a caption that is no start of the last title", shortText, kLong, -1, false, shortText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Host host;
        host.label->setText(c.caption);
        host.label->setWholeText(c.whole);
        host.label->setRoomRight(c.roomRight);
        const QString shown = host.label->ShownText();
        const int room = c.roomRight < 0 ? host.label->width() : c.roomRight - host.label->x();
        EXPECT_LE(widthOf(host.label, shown), room) << shown.toStdString();
        // The reader's text is untouched.
        EXPECT_EQ(host.label->text(), c.caption);
        if (c.cut) {
            ASSERT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
            EXPECT_TRUE(c.shownWhole.startsWith(shown.chopped(1))) << shown.toStdString();
            EXPECT_GT(shown.size(), 1);
        } else {
            EXPECT_EQ(shown, c.shownWhole);
        }
    }
}

// The drawing is the text shown: a label cut by its host's edge leaves nothing drawn past it.
TEST(ElidedLabel, DrawsNothingPastTheEdgeItsHostNames)
{
    Host host;
    host.label->setText(kLong);
    QPalette p = host.label->palette();
    p.setColor(QPalette::WindowText, Qt::black);
    p.setColor(QPalette::Window, Qt::white);
    host.label->setPalette(p);
    host.label->setAutoFillBackground(true);
    const int edge = 150;
    host.label->setRoomRight(edge);
    const QImage picture = host.label->grab().toImage();
    int last = -1;
    for (int x = 0; x < picture.width(); ++x) {
        for (int y = 0; y < picture.height(); ++y) {
            if (qGray(picture.pixel(x, y)) < 128)
                last = x;
        }
    }
    ASSERT_GE(last, 0) << "nothing drawn";
    EXPECT_LT(last + host.label->x(), edge);
    EXPECT_NEAR(last + 1, widthOf(host.label, host.label->ShownText()), 2.0);
}

} // namespace
