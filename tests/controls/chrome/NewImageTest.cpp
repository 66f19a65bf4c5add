/*
 * Drives an image control with synthetic mouse events, property writes and a reference picture,
 * and checks what it emits, stores and paints. Mouse signals are turned into strings in one list,
 * so a single comparison covers their order, arguments and absence. Positions go in as pixels and
 * come out as twips, 15 to the pixel. The property test passes values through a variant map, and
 * the last test compares the painted control with a stored image.
 */
#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "ReferenceImage.h"
#include "controls/chrome/NewImage.h"
#include "widgets/TwipsGeometry.h"

namespace {

// A 9 x 5 black triangle on a transparent 16 x 16 picture.
QPixmap triangle()
{
    QImage image(16, 16, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, so the fill must come before the triangle is drawn.
    image.fill(Qt::transparent);
    // Row 0 sets only x = 6 at y = 3; row 4 sets x = 2 to 10 at y = 7.
    for (int row = 0; row < 5; ++row)
        for (int x = 4 - row; x <= 4 + row; ++x)
            image.setPixel(x + 2, row + 3, qRgb(0, 0, 0));
    return QPixmap::fromImage(image);
}

TEST(NewImage, ReportsTheMouseWithTwipsAndAddsNothingOfItsOwn)
{
    QWidget window;
    auto* image = new NewImage(&window);
    controls::MoveTwips(image, 150, 150, 600, 450);
    window.show();
    QStringList events;
    QObject::connect(image, &NewImage::MouseDown, image, [&](int b, int s, float x, float y) {
        events << QStringLiteral("MouseDown(%1,%2,%3,%4)").arg(b).arg(s).arg(x).arg(y);
    });
    QObject::connect(image, &NewImage::MouseUp, image, [&](int b, int s, float x, float y) {
        events << QStringLiteral("MouseUp(%1,%2,%3,%4)").arg(b).arg(s).arg(x).arg(y);
    });
    QObject::connect(image, &NewImage::MouseMove, image,
        [&](int b, int, float x, float y) { events << QStringLiteral("MouseMove(%1,%2,%3)").arg(b).arg(x).arg(y); });
    QObject::connect(image, &NewImage::Click, image, [&] { events << QStringLiteral("Click"); });
    QObject::connect(image, &NewImage::DblClick, image, [&] { events << QStringLiteral("DblClick"); });

    // Pixel (4, 7) becomes 4 * 15 = 60 and 7 * 15 = 105 twips. The first 1 is the left button, the
    // second the Shift key.
    QTest::mouseClick(image, Qt::LeftButton, Qt::ShiftModifier, QPoint(4, 7));
    EXPECT_EQ(events, (QStringList {"MouseDown(1,1,60,105)", "MouseUp(1,1,60,105)", "Click"}));
    events.clear();

    QTest::mouseClick(image, Qt::RightButton, {}, QPoint(2, 2));
    EXPECT_EQ(events, (QStringList {"MouseDown(2,0,30,30)", "MouseUp(2,0,30,30)"})) << "no Click for the right button";
    events.clear();

    // A simulated double click also sends ordinary presses and releases, so only the presence of
    // DblClick is checked.
    QTest::mouseDClick(image, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_TRUE(events.contains(QStringLiteral("DblClick")));
    events.clear();

    // Built by hand with no button held, so the signal must carry button 0. Pixel (10, 3) gives
    // 150 and 45 twips.
    QMouseEvent move(QEvent::MouseMove, QPointF(10, 3), image->mapToGlobal(QPointF(10, 3)), Qt::NoButton, Qt::NoButton,
        Qt::NoModifier);
    QApplication::sendEvent(image, &move);
    // Stops here if nothing arrived, since last() must not be called on an empty list.
    ASSERT_FALSE(events.isEmpty());
    EXPECT_EQ(events.last(), QStringLiteral("MouseMove(0,150,45)")) << "no button held";
}

TEST(NewImage, PictureAndBackColor)
{
    NewImage image;
    QSignalSpy changed(&image, &NewImage::PropertyChanged);
    const QPixmap picture = triangle();
    image.setPicture(picture);
    image.setPicture(picture);
    EXPECT_EQ(changed.count(), 2) << "the same picture given again is taken again";
    // Equal cache keys mean the control hands back the same pixmap data, not a redrawn copy.
    EXPECT_EQ(image.Picture().cacheKey(), picture.cacheKey());
    image.setBackColor(0x00FF0000);
    EXPECT_EQ(changed.last()[0].toString(), QStringLiteral("BackColor"));

    // Saved properties: defaults are left out; names are matched without regard to case.
    NewImage fresh;
    QVariantMap bag;
    fresh.WriteProperties(bag);
    EXPECT_TRUE(bag.isEmpty());
    image.WriteProperties(bag);
    EXPECT_EQ(bag.value("BackColor").toUInt(), 0x00FF0000u);
    EXPECT_TRUE(bag.contains("Picture"));
    NewImage loaded;
    // The key is in lower case, and Picture is absent from the map, so the picture stays null.
    loaded.ReadProperties({{"backcolor", 0x00123456u}});
    EXPECT_EQ(loaded.BackColor(), 0x00123456u);
    EXPECT_TRUE(loaded.Picture().isNull());
}

TEST(NewImage, Picture)
{
    QWidget window;
    auto* image = new NewImage(&window);
    // 195 x 165 twips are 13 x 11 pixels, smaller than the 16 x 16 picture.
    controls::MoveTwips(image, 0, 0, 195, 165);
    image->setBackColor(0x00B48C64);
    image->setPicture(triangle());
    window.show();
    testsupport::expectMatchesReference(image, QStringLiteral("tests/controls/chrome"), QStringLiteral("newimage"));
}

} // namespace
