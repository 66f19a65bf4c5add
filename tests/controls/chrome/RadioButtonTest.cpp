/*
 * Checks a 13 x 13 pixel radio button picture control against expected pictures that are built
 * independently of it. Two pictures come from letter tables and the other six from geometric
 * rules; both forms end as the same row strings and are compared pixel by pixel with the static
 * StateImage. Once those pictures are proven, later tests use StateImage itself as the expected
 * value for a live control. The remaining tests cover signals, the window mask, the fixed size and
 * saved properties, and a last one compares all eight pictures enlarged in one strip.
 */
#include <QApplication>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "ReferenceImage.h"
#include "controls/chrome/RadioButton.h"

using namespace Qt::StringLiterals;

namespace {

using Rows = std::array<const char*, 13>;

// The two enabled 3D pictures, cell by cell: K black, G grey, L light grey, W white.
constexpr Rows kTrue3D = {"GGGGGGGGGGGGG", "GGGGGKKKGGGGW", "GGGKKKKKKKGWW", "GGKKWWWWWKKWW", "GGKWWWWWWWLWW",
    "GKKWWKKKWWLLW", "GKKWWKKKWWLLW", "GKKWWKKKWWLLW", "GGKWWWWWWWLWW", "GGKKWWWWWLLWW", "GGGLLLLLLLWWW",
    "GGWWWLLLWWWWW", "GWWWWWWWWWWWW"};
// Differs from the selected picture not only in the 3 x 3 dot of rows 5 to 7: the ring cells at
// the sides of those rows and the middle of rows 1 and 11 change as well.
constexpr Rows kFalse3D = {"GGGGGGGGGGGGG", "GGGGGGGGGGGGW", "GGGKKKKKKKGWW", "GGKKWWWWWKKWW", "GGKWWWWWWWLWW",
    "GGKWWWWWWWLWW", "GGKWWWWWWWLWW", "GGKWWWWWWWLWW", "GGKWWWWWWWLWW", "GGKKWWWWWLLWW", "GGGLLLLLLLWWW",
    "GGWWWWWWWWWWW", "GWWWWWWWWWWWW"};

// Any letter other than K, G or L counts as white, so a mistyped cell in a table is compared as
// white instead of failing by itself.
QColor cellColour(char cell)
{
    switch (cell) {
    case 'K':
        return QColor(0, 0, 0);
    case 'G':
        return QColor(0x80, 0x80, 0x80);
    case 'L':
        return QColor(0xC0, 0xC0, 0xC0);
    default:
        return QColor(0xFF, 0xFF, 0xFF);
    }
}

// The other six pictures from the written rules: a disc (rows 3 and 9 over columns 4..8, rows
// 4..8 over columns 3..9), a 3 × 3 dot in the middle, and for the disabled 3D square the white
// cells of the lower right, listed row by row as [first, last] column.
using Picture = std::array<std::string, 13>;

// Copies the literals into strings so that table pictures and rule pictures have one type and fit
// the same case list.
Picture fromTable(const Rows& table)
{
    Picture rows;
    for (size_t y = 0; y < 13; ++y)
        rows[y] = table[y];
    return rows;
}

// Starts each cell with the outside colour, then applies the white corner, then the disc and its
// dot. For y = 6 with a value of true, columns 3 and 4 take the disc colour, 5 to 7 the dot, 8 and
// 9 the disc again, and 10 to 12 are white if the corner is wanted.
Picture fromRules(bool value, char outside, char disc, char dot, bool whiteCorner)
{
    Picture rows;
    struct Span {
        int first;
        int last;
    };
    // One span per row, both ends included. {1, 0} has its first column after its last and so
    // matches nothing. The bottom row depends on the value: white starts at column 1 when selected
    // and at column 0 when not.
    const std::array<Span, 13> white = {Span {1, 0}, {12, 12}, {11, 12}, {11, 12}, {10, 12}, {10, 12}, {10, 12},
        {10, 12}, {10, 12}, {9, 12}, {4, 12}, {2, 12}, {value ? 1 : 0, 12}};
    for (int y = 0; y < 13; ++y) {
        for (int x = 0; x < 13; ++x) {
            char c = outside;
            if (whiteCorner && x >= white[size_t(y)].first && x <= white[size_t(y)].last)
                c = 'W';
            const bool inDisc = ((y == 3 || y == 9) && x >= 4 && x <= 8) || (y >= 4 && y <= 8 && x >= 3 && x <= 9);
            // With value false the dot cells fall back to the disc colour, which leaves an empty
            // disc.
            if (inDisc)
                c = value && y >= 5 && y <= 7 && x >= 5 && x <= 7 ? dot : disc;
            // The strings start empty and grow by one letter per column, so the index in a row
            // equals x.
            rows[size_t(y)] += c;
        }
    }
    return rows;
}

void expectImage(const QImage& image, const Picture& rows, const char* name)
{
    SCOPED_TRACE(name);
    // A wrong size leaves this function before the loops, so no pixel outside the image is read.
    // The calling test still goes on to its next case.
    ASSERT_EQ(image.size(), QSize(13, 13));
    for (int y = 0; y < 13; ++y) {
        for (int x = 0; x < 13; ++x)
            EXPECT_EQ(image.pixelColor(x, y), cellColour(rows[size_t(y)][size_t(x)])) << "row " << y << " column " << x;
    }
}

TEST(RadioButton, TheEightPicturesFollowTheTablesAndRules)
{
    struct Case {
        const char* name;
        bool enabled;
        bool value;
        int appearance;
        Picture rows;
    };
    // Appearance 0 is the flat look. The values 1, 2 and -1 all expect a 3D picture, so any of
    // these non-zero values must be treated alike.
    const Case cases[] = {
        {"True3D", true, true, 1, fromTable(kTrue3D)},
        {"False3D", true, false, 1, fromTable(kFalse3D)},
        {"True3D (Appearance 2)", true, true, 2, fromTable(kTrue3D)},
        {"TrueFlat", true, true, 0, fromRules(true, 'K', 'W', 'K', false)},
        {"FalseFlat", true, false, 0, fromRules(false, 'K', 'W', 'K', false)},
        {"TrueFlatDisabled", false, true, 0, fromRules(true, 'G', 'L', 'G', false)},
        {"FalseFlatDisabled", false, false, 0, fromRules(false, 'G', 'L', 'G', false)},
        {"True3DDisabled", false, true, 1, fromRules(true, 'G', 'L', 'G', true)},
        {"False3DDisabled", false, false, -1, fromRules(false, 'G', 'L', 'G', true)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectImage(RadioButton::StateImage(c.enabled, c.value, c.appearance), c.rows, c.name);
    }
}

TEST(RadioButton, ShowsItsStateCutToACircleAndRaisesNothing)
{
    QWidget host;
    host.resize(60, 60);
    auto* button = new RadioButton(&host);
    button->move(10, 10);
    host.show();

    std::vector<std::unique_ptr<QSignalSpy>> spies;
    // The signals have different signatures, so they are given as QMetaMethod values to fit in one
    // list.
    for (const auto& signal : {QMetaMethod::fromSignal(&RadioButton::Click),
             QMetaMethod::fromSignal(&RadioButton::DblClick), QMetaMethod::fromSignal(&RadioButton::MouseDown),
             QMetaMethod::fromSignal(&RadioButton::MouseUp), QMetaMethod::fromSignal(&RadioButton::KeyDown)})
        spies.push_back(std::make_unique<QSignalSpy>(button, signal));

    // Every write shows the matching picture at once and raises no event.
    struct Case {
        bool enabled;
        bool value;
        int appearance;
    };
    // Consecutive cases change one or more properties of the same button, so each picture must
    // replace the one left by the case before.
    for (const Case c : {Case {true, true, 1}, Case {true, false, 0}, Case {false, true, 0}, Case {false, false, 2},
             Case {true, true, 0}}) {
        SCOPED_TRACE(testing::Message() << c.enabled << c.value << c.appearance);
        button->setEnabled(c.enabled);
        button->setValue(c.value);
        button->setAppearance(c.appearance);
        const QImage shown = button->grab().toImage();
        const QImage expected = RadioButton::StateImage(c.enabled, c.value, c.appearance);
        // CurrentImage is the whole square, while the grabbed pixels are compared only at points
        // inside the round mask.
        EXPECT_EQ(button->CurrentImage(), expected);
        // Inside the window region the pixels are the picture's.
        for (const QPoint p : {QPoint(6, 6), QPoint(6, 0), QPoint(0, 6), QPoint(12, 6), QPoint(10, 11)})
            EXPECT_EQ(shown.pixelColor(p), expected.pixelColor(p)) << p.x() << "," << p.y();
    }
    // Counted after all the cases, so one signal from any of the setter calls above would fail
    // here.
    for (const auto& spy : spies)
        EXPECT_EQ(spy->count(), 0);

    // The region: the ellipse in the box (0, 0)-(14, 14), one pixel wider than the picture.
    EXPECT_EQ(button->mask(), QRegion(QRect(0, 0, 14, 14), QRegion::Ellipse));
    // The upper corners of the picture square are cut off, while its centre and the middle of its
    // bottom row stay visible.
    EXPECT_FALSE(button->mask().contains(QPoint(0, 0)));
    EXPECT_FALSE(button->mask().contains(QPoint(12, 0)));
    EXPECT_TRUE(button->mask().contains(QPoint(6, 6)));
    EXPECT_TRUE(button->mask().contains(QPoint(6, 12)));

    // Any other size ends at 195 twips square again.
    button->resize(40, 20);
    EXPECT_EQ(button->size(), QSize(13, 13));
}

TEST(RadioButton, PassesTheMouseOnUnlessDisabled)
{
    QWidget host;
    host.resize(60, 60);
    auto* button = new RadioButton(&host);
    host.show();
    QStringList events;
    QObject::connect(button, &RadioButton::MouseDown, button,
        [&](int b, int, float x, float y) { events << u"MouseDown(%1,%2,%3)"_s.arg(b).arg(double(x)).arg(double(y)); });
    QObject::connect(
        button, &RadioButton::MouseUp, button, [&](int b, int, float, float) { events << u"MouseUp(%1)"_s.arg(b); });
    QObject::connect(button, &RadioButton::Click, button, [&] { events << u"Click"_s; });
    // Pixel (4, 6) is reported as 60 and 90 twips. Click must come after the release.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(4, 6));
    EXPECT_EQ(events, (QStringList {u"MouseDown(1,60,90)"_s, u"MouseUp(1)"_s, u"Click"_s}));
    EXPECT_FALSE(button->Value()) << "a click selects nothing by itself";

    // Cleared so that the final check sees only what the disabled button raises.
    events.clear();
    button->setEnabled(false);
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(4, 6));
    EXPECT_TRUE(events.isEmpty());
}

TEST(RadioButton, SavedPropertiesKeepTheirNamesAndDefaults)
{
    RadioButton button;
    QVariantMap bag;
    button.WriteProperties(bag);
    EXPECT_TRUE(bag.isEmpty());
    // The keys differ in case from the saved names. All three values differ from the defaults, so
    // each must turn up in the next write.
    button.ReadProperties({{u"value"_s, true}, {u"APPEARANCE"_s, 0}, {u"Enabled"_s, false}});
    EXPECT_TRUE(button.Value());
    EXPECT_EQ(button.Appearance(), 0);
    EXPECT_FALSE(button.Enabled());
    button.WriteProperties(bag);
    // QVariantMap keeps its keys sorted, so this order does not depend on the order in which the
    // properties are written.
    EXPECT_EQ(QStringList(bag.keys()), (QStringList {u"Appearance"_s, u"Enabled"_s, u"Value"_s}));
}

TEST(RadioButton, TheEightPicturesLookRight)
{
    // All eight side by side, eight times enlarged, for the eye: enabled flat and 3D (off, on), then
    // the disabled ones.
    QWidget strip;
    // Eight pictures of 104 pixels and seven gaps of 8 make 888 x 104.
    strip.setFixedSize(8 * 13 * 8 + 7 * 8, 13 * 8);
    QImage canvas(strip.size(), QImage::Format_RGB32);
    // A colour that none of the pictures contains, so the gaps and the picture borders stand out.
    canvas.fill(QColor(40, 120, 160));
    QPainter painter(&canvas);
    int x = 0;
    for (bool enabled : {true, false}) {
        for (int appearance : {0, 1}) {
            for (bool value : {false, true}) {
                // Each picture starts 112 pixels after the last: the first at 0, the eighth at
                // 784, ending exactly at the right edge, 888.
                painter.drawImage(QRect(x, 0, 13 * 8, 13 * 8), RadioButton::StateImage(enabled, value, appearance));
                x += 13 * 8 + 8;
            }
        }
    }
    // Painting must end before the canvas is copied into the brush below.
    painter.end();
    QPalette palette;
    // The strip has the canvas's size, so the brush shows it once without repeating, and the
    // comparison can work on a plain widget.
    palette.setBrush(QPalette::Window, QBrush(canvas));
    strip.setPalette(palette);
    strip.setAutoFillBackground(true);
    testsupport::expectMatchesReference(&strip, u"tests/controls/chrome"_s, u"radio-pictures"_s, 0, 0);
}

} // namespace
