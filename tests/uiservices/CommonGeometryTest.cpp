/*
 * Checks the geometry and window helpers: colour shading, the painted bevel, window masks, staying
 * on top, pointer position, finding a list row, moving the focus by keys and pop-up handling. The
 * colour and frame tests need no visible window. The pointer, list, focus and pop-up tests show
 * real windows and wait until these are exposed or active before measuring, because positions and
 * focus mean nothing earlier. The pointer tests also move the real mouse pointer, which is state
 * shared by the whole desktop session.
 */
#include <QCursor>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <optional>

#include "uiservices/CommonGeometry.h"
#include "uiservices/MenuModule.h"
#include "uiservices/PersistentImage.h"

using platform::ui::Rgb;

// Each channel is shifted and held within 0 to 255 on its own, so one channel reaching a limit
// does not affect the others: (250, 10, 128) plus 10 is (255, 20, 138). The amounts 32767 and
// -32768 are the ends of the 16-bit range. In the last row blue is 0x7FFF, still far over 255
// after losing 10, while red and green go from 255 to 245.
TEST(AdjustColor, ShadesEachChannelAndClampsTo0And255)
{
    const struct {
        platform::ui::OleColor color;
        int amount;
        platform::ui::OleColor expected;
    } cases[] = {
        {Rgb(250, 10, 128), 10, Rgb(255, 20, 138)}, {Rgb(250, 10, 128), -20, Rgb(230, 0, 108)},
        {Rgb(0, 0, 0), -150, Rgb(0, 0, 0)}, {Rgb(255, 255, 255), 60, Rgb(255, 255, 255)},
        {Rgb(220, 220, 220), -150, Rgb(70, 70, 70)}, {Rgb(1, 2, 3), 0, Rgb(1, 2, 3)},
        {Rgb(100, 200, 50), 32767, Rgb(255, 255, 255)}, {Rgb(100, 200, 50), -32768, Rgb(0, 0, 0)},
        {0x7fffffffu, -10, Rgb(245, 245, 255)}, // bits above blue count as a blue over 255
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - &cases[0]) << ": " << c.color);
        EXPECT_EQ(CommonRoutines::AdjustColor(c.color, c.amount), c.expected)
            << std::hex << c.color << " " << std::dec << c.amount;
    }
}

TEST(AdjustColor, ShadesASystemColourAtItsCurrentValue)
{
    const platform::ui::OleColor face = 0x8000000Fu;
    const QColor shown = platform::ui::ToQColor(face);
    // The expected value is worked out from what the system colour shows at the moment, so the
    // test holds under any desktop palette. The lower limit is needed in case a channel is darker
    // than 20.
    const platform::ui::OleColor expected
        = Rgb(std::max(0, shown.red() - 20), std::max(0, shown.green() - 20), std::max(0, shown.blue() - 20));
    EXPECT_EQ(CommonRoutines::AdjustColor(face, -20), expected);
}

namespace {

// Also reports a failure when the pixel is not a pure grey, then returns its red value so that the
// caller's own comparison still runs.
int greyAt(const QImage& image, int x, int y)
{
    const QColor c = image.pixelColor(x, y);
    EXPECT_TRUE(c.red() == c.green() && c.green() == c.blue()) << x << "," << y;
    return c.red();
}

} // namespace

TEST(DrawFormFrame, DrawsEightLightAndDarkRingsOnePixelApart)
{
    QWidget form;
    form.resize(120, 90);
    CommonRoutines::DrawFormFrame(&form);
    const QImage image = PersistentImage::image(&form);
    // Stops here if no picture of the full size was made, since the pixel reads below depend on
    // it.
    ASSERT_EQ(image.size(), QSize(120, 90));
    for (int k = 0; k < 8; ++k) {
        // Ring k lies k pixels in from the left and top edges, from 255 at k = 0 to 255 - 91 = 164
        // at k = 7. The samples are taken halfway along each side, away from the corners where
        // light and dark rings meet.
        const int light = 255 - 13 * k;
        EXPECT_EQ(greyAt(image, k, 45), light) << "left ring " << k;
        EXPECT_EQ(greyAt(image, 60, k), light) << "top ring " << k;
    }
    // The outermost dark ring lies on the edge just beyond the client area, as with a system
    // border; the seven inside it show.
    for (int k = 1; k < 8; ++k) {
        // Counted from the right and bottom: k = 1 is the last pixel column, 119, with 21, and k =
        // 7 is column 113 with 147. For k = 0 the column would be 120, outside the image.
        const int dark = 21 * k;
        EXPECT_EQ(greyAt(image, 120 - k, 45), dark) << "right ring " << k;
        EXPECT_EQ(greyAt(image, 60, 90 - k), dark) << "bottom ring " << k;
    }
    // Inside the bevel the background is untouched.
    EXPECT_EQ(image.pixelColor(60, 45), PersistentImage::backColor(&form));
    // The form was created without this flag, so drawing the bevel is also what removes the
    // system's frame.
    EXPECT_TRUE(form.windowFlags().testFlag(Qt::FramelessWindowHint));
}

TEST(SetFormRegion, ClipsTheSmallAudioPlayerByTwoPixelsOnTheRight)
{
    QWidget other;
    other.resize(200, 100);
    // A window without the player's object name gets no mask; an empty mask means that nothing is
    // clipped.
    CommonRoutines::SetFormRegion(&other, 0, 0);
    EXPECT_TRUE(other.mask().isEmpty());

    QWidget player;
    player.setObjectName(QStringLiteral("PlayAudio"));
    player.setProperty("LargeSize", 1);
    player.resize(200, 100);
    CommonRoutines::SetFormRegion(&player, 345, 60);
    // The mask is two pixels narrower than the 200 pixel window and keeps its full height.
    EXPECT_EQ(player.mask().boundingRect(), QRect(0, 0, 198, 100));

    // The same widget is used again on purpose: the mask set above has to be removed, not merely
    // left unset.
    player.setProperty("LargeSize", 2);
    player.setProperty("BorderStyle", 2);
    CommonRoutines::SetFormRegion(&player, 345, 60);
    EXPECT_TRUE(player.mask().isEmpty()); // growing the bottom clips nothing
}

TEST(SetTopMost, KeepsTheWindowAboveOthersAndReleasesIt)
{
    QWidget window;
    QWidget child(&window);
    // Called with a child, the helper changes the top-level window that contains it; the release
    // is then asked of the window itself.
    CommonRoutines::SetTopMost(&child, true);
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    CommonRoutines::SetTopMost(&window, false);
    EXPECT_FALSE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
}

namespace {

// A frameless window of 80 by 60 pixels at (100, 100), shown; false when it never showed.
bool showSmallForm(QWidget& form)
{
    // The flag is set before show() because changing window flags hides a widget that is already
    // visible. Without a frame the client area is the whole window, so offsets from its corner are
    // offsets from the window's edge.
    form.setWindowFlag(Qt::FramelessWindowHint);
    form.setGeometry(100, 100, 80, 60);
    form.show();
    return QTest::qWaitForWindowExposed(&form);
}

} // namespace

TEST(IsCursorOutsideForm, CountsTheTopLeftCornerAndTheFarEdgesAsInside)
{
    QWidget form;
    ASSERT_TRUE(showSmallForm(form));
    // Offsets are taken from where the window really is, as a window manager need not honour the
    // position asked for.
    const QPoint origin = form.mapToGlobal(QPoint(0, 0));
    // The last pixel of an 80 by 60 window is (79, 59), so (80, 60) is one past it and still
    // counts as inside; 81 across or 61 down is the first position outside.
    const struct {
        QPoint offset;
        bool outside;
    } cases[] = {
        {{0, 0}, false},
        {{-1, 0}, true},
        {{0, -1}, true},
        {{80, 60}, false}, // exactly on the right and bottom edges
        {{81, 30}, true},
        {{40, 61}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - &cases[0]) << ": " << c.offset.x());
        QCursor::setPos(origin + c.offset);
        EXPECT_EQ(CommonRoutines::IsCursorOutsideForm(&form), c.outside) << c.offset.x() << "," << c.offset.y();
    }
}

// The enter and the leave say which they are wherever the pointer stands (a leave heard with the
// pointer still over the window is what the players' poll is for); the end of a press, after which
// no leave comes, says where the pointer is; every other event says nothing.
TEST(PointerCrossing, EnterAndLeaveSayWhichTheReleaseSaysWhereThePointerIsOthersNothing)
{
    QWidget form;
    ASSERT_TRUE(showSmallForm(form));
    const QPoint inside = form.mapToGlobal(QPoint(40, 30));
    const QPoint outside = form.mapToGlobal(QPoint(200, 30));
    const struct {
        const char* name;
        QEvent::Type type;
        QPoint pointer;
        // An empty value means that the event tells nothing about entering or leaving.
        std::optional<bool> entered;
    } cases[] = {
        {"enter, the pointer inside", QEvent::Enter, inside, true},
        {"enter, the pointer already out again", QEvent::Enter, outside, true},
        {"leave, the pointer out", QEvent::Leave, outside, false},
        {"leave, the pointer under a window over this one", QEvent::Leave, inside, false},
        {"release inside", QEvent::MouseButtonRelease, inside, true},
        {"release outside", QEvent::MouseButtonRelease, outside, false},
        {"press", QEvent::MouseButtonPress, inside, std::nullopt},
        {"move", QEvent::MouseMove, inside, std::nullopt},
        {"hover leave", QEvent::HoverLeave, outside, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QCursor::setPos(c.pointer);
        // A bare QEvent carries a type and no position, so for a release the answer has to come
        // from the pointer placed just before.
        const QEvent event(c.type);
        EXPECT_EQ(CommonRoutines::PointerCrossing(&form, &event), c.entered);
    }
}

TEST(ListItemFromPoint, FindsTheRowUnderAPointOfAListBoxOnly)
{
    QListWidget list;
    // Without a frame the rows start at the widget's own corner, so the row rectangles can be used
    // directly as widget coordinates.
    list.setFrameShape(QFrame::NoFrame);
    list.addItems({QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")});
    list.resize(150, 200);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    // Row heights depend on the font and style, so the test points are derived from the real
    // rectangles once the list has been laid out.
    const QRect first = list.visualItemRect(list.item(0));
    const QRect second = list.visualItemRect(list.item(1));
    // The shared-edge case below only makes sense when the second row follows the first without a
    // gap.
    ASSERT_EQ(second.top(), first.top() + first.height());
    // Points are passed in twips, 15 to the pixel.
    const double tpp = 15.0;
    const struct {
        double x;
        double y;
        int expected;
    } cases[] = {
        {2 * tpp, (first.top() + 2) * tpp, 0}, {2 * tpp, (second.top() + 2) * tpp, 1},
        {2 * tpp, second.top() * tpp, 0}, // the pixel row both rectangles share belongs to the upper
        {2 * tpp, (second.bottom() + 3) * tpp, 2}, {2 * tpp, 190 * tpp, -1}, // below the last row
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - &cases[0]) << ": " << c.y);
        EXPECT_EQ(CommonRoutines::ListItemFromPoint(&list, c.x, c.y), c.expected) << c.y;
    }

    // For a widget that is not a list the answer is -1, the same as for a point below the last
    // row.
    QLabel label(QStringLiteral("not a list"));
    EXPECT_EQ(CommonRoutines::ListItemFromPoint(&label, 10, 10), -1);
}

TEST(TabToNextControl, ArrowKeysMoveTheFocusLikeTabAndOtherKeysDoNothing)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    // Declared after the window so that they are destroyed before it. The layout makes the window
    // their parent, and a parent destroyed first would try to delete these stack objects.
    QPushButton a(QStringLiteral("a")), b(QStringLiteral("b")), c(QStringLiteral("c"));
    for (QPushButton* button : {&a, &b, &c})
        layout->addWidget(button);
    window.show();
    window.activateWindow();
    // QApplication reports a focus widget only while one of its windows is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    const struct {
        int key;
        QPushButton* from;
        QPushButton* to;
    } cases[] = {
        {40, &a, &b}, // Down
        {39, &b, &c}, // Right
        {38, &c, &b}, // Up
        {37, &b, &a}, // Left
        {13, &b, &b}, // Enter
        {27, &a, &a}, // Esc
    };
    for (const auto& step : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&step - &cases[0]) << ": " << step.key);
        // Every case sets its own starting button, so one wrong move does not upset the cases
        // after it.
        step.from->setFocus();
        CommonRoutines::TabToNextControl(step.key);
        EXPECT_EQ(QApplication::focusWidget(), step.to) << step.key;
    }
}

TEST(PopupSubclass, ShowsWithoutActivationAndClosesWhenAnotherWindowIsActivated)
{
    QWidget owner, other;
    // The owner must be active first: the test then shows that opening the pop-up does not take
    // the activation away from it.
    owner.show();
    owner.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&owner));
    QWidget popup;
    popup.setWindowFlag(Qt::Tool);
    EXPECT_FALSE(MenuModule::IsPopupSubclassed(&popup));
    MenuModule::UnsubclassPopupForm(&popup); // never subclassed: nothing changes
    EXPECT_FALSE(popup.testAttribute(Qt::WA_ShowWithoutActivating));

    int deactivated = 0;
    // The callback undoes the subclassing while it is itself being called, so the helper has to
    // cope with its entry disappearing during the call.
    MenuModule::SubclassPopupForm(&popup, [&] {
        ++deactivated;
        MenuModule::UnsubclassPopupForm(&popup);
        popup.hide();
    });
    EXPECT_TRUE(popup.testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(popup.windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    popup.show();
    QTest::qWait(20);
    ASSERT_TRUE(popup.isVisible());
    // Showing the pop-up must not count as a deactivation, or it would close as soon as it opened.
    EXPECT_EQ(deactivated, 0);
    EXPECT_EQ(QApplication::activeWindow(), &owner);

    // The pop-up never was the active window, so the callback has to react to activation moving
    // between other windows.
    other.show();
    other.activateWindow();
    QTest::qWait(50);
    // Exactly one call, and afterwards the pop-up is hidden, no longer subclassed and without the
    // attribute that subclassing had set.
    EXPECT_EQ(deactivated, 1);
    EXPECT_FALSE(popup.isVisible());
    EXPECT_FALSE(MenuModule::IsPopupSubclassed(&popup));
    EXPECT_FALSE(popup.testAttribute(Qt::WA_ShowWithoutActivating));
}
