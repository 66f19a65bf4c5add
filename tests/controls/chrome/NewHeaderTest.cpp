/*
 * Drives a NewHeader caption bar with synthetic mouse, menu and activation events and checks what
 * it raises and what it does to its host window. The fixture logs the bar's signals into one list
 * in the order they arrive, so a single comparison covers both content and order. Drags follow the
 * global cursor rather than the position inside the event, so drag tests place the cursor before
 * the press and again before each move. The remaining tests build their own hosts for the system
 * menu, the gradient, saved properties and reference images.
 */
#include <QApplication>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "ChromeTestSupport.h"
#include "ReferenceImage.h"
#include "controls/chrome/NewHeader.h"
#include "services/OrvalenModule.h"
#include "uiservices/ColorThemes.h"
#include "uiservices/SystemMonitor.h"
#include "widgets/TwipsGeometry.h"

namespace {

using chrometest::f;
using platform::ui::Rgb;

// A borderless host 4500 x 1500 twips with its caption bar 120 twips in from the top-left
// corner, 4215 twips wide (as the CD player has it): the close glyph spans x 4065..4185 and the
// minimise glyph 3915..4035, both y 30..150.
struct HeaderFixture : ::testing::Test {
    QWidget host;
    NewHeader* header = new NewHeader(&host);
    QStringList events;

    void SetUp() override
    {
        host.setWindowFlag(Qt::FramelessWindowHint);
        host.resize(300, 100);
        host.move(200, 200);
        controls::MoveTwips(header, 120, 120, 4215, 375);
        header->setCaption(QStringLiteral("CD Player"));
        host.show();
        // Connected after the host is shown, so the log starts with what the test itself causes.
        // MouseMove is logged without its position, which the drag tests check through the host's
        // position instead.
        QObject::connect(header, &NewHeader::FormClose, header, [this] { events << "FormClose"; });
        QObject::connect(header, &NewHeader::FormMinimize, header, [this] { events << "FormMinimize"; });
        QObject::connect(header, &NewHeader::MouseDown, header,
            [this](int b, int, float x, float y) { events << QString("MouseDown(%1,%2,%3)").arg(b).arg(f(x), f(y)); });
        QObject::connect(header, &NewHeader::MouseMove, header,
            [this](int b, int, float, float) { events << QString("MouseMove(%1)").arg(b); });
        QObject::connect(header, &NewHeader::MouseUp, header,
            [this](int b, int, float x, float y) { events << QString("MouseUp(%1,%2,%3)").arg(b).arg(f(x), f(y)); });
    }

    // Keeps the fraction of a pixel. 4045 and 4055 twips are 269.67 and 270.33 pixels; rounded,
    // both would become pixel 270, and the cases on either side of the line between the two glyphs
    // would be the same point.
    static QPointF at(double xTwips, double yTwips) { return QPointF(xTwips / 15, yTwips / 15); }
};

// With 15 twips added on each side the close glyph takes x 4050..4200 and y 15..165, and the
// minimise glyph x 3900..4050. So 4195 still closes while 4205 does nothing, and y 10 or 170
// misses. The request comes on release, between MouseDown and MouseUp, and the drag is over
// afterwards.
TEST_F(HeaderFixture, AReleaseNearAGlyphAsksTheHostToCloseOrMinimise)
{
    struct Case {
        double x;
        double y;
        const char* expected;
    };
    // The glyphs' extents widened by 15 twips count; 20 twips outside does not.
    const Case cases[] = {
        {4125, 90, "FormClose"},
        {4055, 90, "FormClose"},
        {4195, 140, "FormClose"},
        {4125, 160, "FormClose"},
        {4045, 90, "FormMinimize"},
        {4205, 90, nullptr},
        {4125, 20, "FormClose"},
        {4125, 10, nullptr},
        {4125, 170, nullptr},
        {3975, 90, "FormMinimize"},
        {3905, 20, "FormMinimize"},
        {3890, 90, nullptr},
        {300, 350, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - &cases[0]) << ": " << c.x);
        events.clear();
        chrometest::press(header, at(c.x, c.y));
        chrometest::release(header, at(c.x, c.y));
        // No case lies on the caption, so the reported coordinates are the bar's own twips,
        // unchanged.
        QStringList expected {QString("MouseDown(1,%1,%2)").arg(c.x).arg(c.y)};
        if (c.expected)
            expected << QLatin1String(c.expected);
        expected << QString("MouseUp(1,%1,%2)").arg(c.x).arg(c.y);
        EXPECT_EQ(events, expected) << c.x << "," << c.y;
        EXPECT_FALSE(header->Dragging());
    }
}

TEST_F(HeaderFixture, ADragOverTheCloseGlyphReportsInOrderAndMovesTheHost)
{
    // The cursor must be in place before the press, because the drag measures how far it has
    // travelled since then.
    QCursor::setPos(header->mapToGlobal(at(4125, 90).toPoint()));
    chrometest::press(header, at(4125, 90));
    EXPECT_TRUE(header->Dragging());
    QCursor::setPos(QCursor::pos() + QPoint(10, 5));
    // The event carries the same local point as the press; only the cursor has moved, by (10, 5),
    // and the host goes from (200, 200) to (210, 205).
    chrometest::move(header, at(4125, 90));
    EXPECT_EQ(host.pos(), QPoint(210, 205));
    QCursor::setPos(QCursor::pos() - QPoint(10, 5));
    chrometest::move(header, at(4125, 90));
    chrometest::release(header, at(4125, 90));
    // Dragging in between does not cancel the glyph: a release over it still asks for the close,
    // ahead of MouseUp.
    EXPECT_EQ(events,
        (QStringList {"MouseDown(1,4125,90)", "MouseMove(1)", "MouseMove(1)", "FormClose", "MouseUp(1,4125,90)"}));
    EXPECT_EQ(host.pos(), QPoint(200, 200));
}

TEST_F(HeaderFixture, TheHostCannotBeDraggedWhollyPastTheTopOrLeftEdge)
{
    const QPoint start = header->mapToGlobal(QPoint(100, 10));
    QCursor::setPos(start);
    // This point is 1500 x 150 twips, on the caption, so the caption drags the host as well as the
    // bare bar does.
    chrometest::press(header, QPointF(100, 10));
    // The host is 300 x 100 pixels at (200, 200): it follows up to a left edge of -299.
    struct Step {
        QPoint by;
        QPoint hostAt;
    };
    // The limits keep one pixel of the host on the screen side of each edge: 1 - 300 = -299 and 1
    // - 100 = -99. The last step shows that nothing is lost while the host is held at the limit:
    // 200 - 450 = -250 at once.
    const Step steps[] = {{{-400, 0}, {-200, 200}}, {{-499, -299}, {-299, -99}}, {{-500, -300}, {-299, -99}},
        {{-600, -350}, {-299, -99}}, {{-450, -250}, {-250, -50}}};
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << "case " << (&s - &steps[0]) << ": " << s.by.x());
        // Each offset is taken from the starting point, not from the step before.
        QCursor::setPos(start + s.by);
        chrometest::move(header, QPointF(100, 10));
        EXPECT_EQ(host.pos(), s.hostAt) << s.by.x() << "," << s.by.y();
    }
    chrometest::release(header, QPointF(100, 10));
}

TEST_F(HeaderFixture, TooltipsNameTheGlyphsOnlyInTheirRow)
{
    struct Step {
        double x;
        double y;
        const char* tip;
    };
    // Straight down from the close glyph the tip stays; sideways past both glyphs it empties.
    const Step steps[] = {{4125, 90, "Close"}, {4125, 300, "Close"}, {3975, 150, "Minimize"}, {3975, 300, "Minimize"},
        {3800, 30, ""}, {4125, 30, "Close"}, {4200, 100, ""}};
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << "case " << (&s - &steps[0]) << ": " << s.x);
        chrometest::move(header, at(s.x, s.y), Qt::NoButton);
        EXPECT_EQ(header->toolTip(), QString::fromLatin1(s.tip)) << s.x << "," << s.y;
    }

    // Not moveable: no tooltip, no drag, no MouseMove.
    header->setToolTip(QString());
    header->setMoveable(false);
    events.clear();
    QCursor::setPos(header->mapToGlobal(QPoint(100, 10)));
    chrometest::press(header, QPointF(100, 10));
    QCursor::setPos(QCursor::pos() + QPoint(30, 30));
    // Over the close glyph, where a moveable bar would have set its tooltip and raised MouseMove.
    chrometest::move(header, at(4125, 90));
    chrometest::release(header, QPointF(100, 10));
    EXPECT_EQ(host.pos(), QPoint(200, 200));
    EXPECT_TRUE(header->toolTip().isEmpty());
    EXPECT_TRUE(events.filter("MouseMove").isEmpty());
}

// The caption's corner is subtracted from the pointer position: 600 - 450 = 150 and 150 - 75 = 75.
TEST_F(HeaderFixture, PointerEventsOverTheCaptionAreRelativeToItAndNeverCloseTheHost)
{
    // The caption spans 450 .. 3765 x 75 .. 330.
    chrometest::press(header, at(600, 150));
    chrometest::release(header, at(600, 150));
    EXPECT_EQ(events, (QStringList {"MouseDown(1,150,75)", "MouseUp(1,150,75)"}));
}

TEST_F(HeaderFixture, AMinimisedHostOnlyEndsTheDrag)
{
    chrometest::press(header, QPointF(100, 10));
    host.showMinimized();
    // Drops the MouseDown of the press, so that the list shows only what the move raises.
    events.clear();
    header->setToolTip(QString());
    chrometest::move(header, at(4125, 90));
    EXPECT_FALSE(header->Dragging());
    EXPECT_TRUE(events.isEmpty());
    EXPECT_TRUE(header->toolTip().isEmpty());
}

TEST_F(HeaderFixture, TheIconSquareOpensTheHeaderMenu)
{
    for (const QString& entry : {QStringLiteral("Close"), QStringLiteral("Minimize")}) {
        events.clear();
        // Has to be armed before the click: the menu runs its own event loop and the click does
        // not return until it closes. The timer fires inside that loop.
        QTimer::singleShot(50, [&] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                for (QAction* a : menu->actions())
                    if (a->text() == entry)
                        a->trigger();
                // Triggering an action from code does not close the popup, so without this the
                // click would never return.
                menu->close();
            }
        });
        chrometest::click(header, at(120, 120));
        EXPECT_EQ(events, QStringList {"Form" + entry}) << "no MouseDown or MouseUp from the square";
    }
}

// A host that takes its transport commands and leaves the standard ones to the bar.
class CommandHost : public QWidget {
public:
    // Holds the refused commands too, since the id is stored before the host decides.
    QList<int> commands;

protected:
    bool event(QEvent* e) override
    {
        if (e->type() == SystemMonitor::SystemCommandEvent::eventType()) {
            const int id = static_cast<SystemMonitor::SystemCommandEvent*>(e)->commandId();
            commands << id;
            // True tells the sender that the command was taken. 1011 is below the limit and stops
            // here; SC_CLOSE is not, so the bar carries it out itself.
            return id < 0xF000;
        }
        return QWidget::event(e);
    }
};

TEST(NewHeader, TheSystemMenuSendsItsCommandsToTheHost)
{
    CommandHost host;
    auto* header = new NewHeader(&host);
    controls::MoveTwips(header, 120, 120, 4215, 375);
    host.resize(300, 100);
    host.show();
    QMenu* menu = header->SystemMenu();
    OrvalenModule::TrimSystemMenu(menu);
    QStringList texts;
    for (QAction* a : menu->actions())
        texts << a->text();
    EXPECT_EQ(texts, (QStringList {"&Size", "Mi&nimize", "&Close\tAlt+F4"})) << "the standard seven entries, trimmed";
    // The action's data is the command id that the host receives.
    menu->addAction(QStringLiteral("Play"))->setData(1011);

    // Opens the menu with a context-menu event and picks an entry by its text. Return on the
    // active entry both chooses it and closes the popup, so the command has reached the host by
    // the time this returns.
    const auto choose = [&](const QString& text) {
        QTimer::singleShot(50, [&, text] {
            if (auto* open = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                for (QAction* a : open->actions())
                    if (a->text() == text)
                        open->setActiveAction(a);
                QTest::keyClick(open, Qt::Key_Return);
            }
        });
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(50, 10), header->mapToGlobal(QPoint(50, 10)));
        QApplication::sendEvent(header, &event);
    };
    choose(QStringLiteral("Play"));
    EXPECT_EQ(host.commands, QList<int> {1011});
    EXPECT_TRUE(host.isVisible());
    choose(QStringLiteral("&Close\tAlt+F4"));
    EXPECT_EQ(host.commands, (QList<int> {1011, NewHeader::SC_CLOSE}));
    EXPECT_FALSE(host.isVisible()) << "a standard command the host leaves alone acts on the window";
}

TEST(NewHeader, GradientShadesWithTheHostsActivity)
{
    QWidget host;
    auto* header = new NewHeader(&host);
    controls::MoveTwips(header, 120, 120, 4215, 375);
    EXPECT_EQ(header->RowColor(0), Rgb(255, 255, 255)) << "created lighter, as for an inactive host";
    // The value with all bits set selects the bar's 210 grey instead of being used as a colour.
    header->setBackColor(0xFFFFFFFFu);
    EXPECT_EQ(header->BackColor(), Rgb(210, 210, 210));

    // A second window is needed to take the activation away from the host.
    QWidget other;
    other.move(600, 600);
    host.show();
    other.show();
    host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    // Active rows start 2 above the colour and lose 10 a row: 210 + 2 = 212, then 202, and 212 -
    // 200 = 12 at row 20. The change follows the activation, so it is waited for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return header->RowColor(0) == Rgb(212, 212, 212); }, 1000));
    EXPECT_EQ(header->RowColor(1), Rgb(202, 202, 202));
    EXPECT_EQ(header->RowColor(20), Rgb(12, 12, 12));

    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    EXPECT_TRUE(QTest::qWaitFor([&] { return header->RowColor(0) == Rgb(255, 255, 255); }, 1000));
    EXPECT_EQ(header->RowColor(20), Rgb(55, 55, 55));

    // A dark colour darkens to black and stays there.
    header->setBackColor(Rgb(100, 20, 60));
    // The other window is active here, so the active shade has to be asked for. Channels stop at
    // zero one by one: row 3 is 30 darker, giving 72, 0 (from 22 - 30) and 32.
    header->PaintHeaderLines(header->BackColor());
    EXPECT_EQ(header->RowColor(0), Rgb(102, 22, 62));
    EXPECT_EQ(header->RowColor(3), Rgb(72, 0, 32));
    EXPECT_EQ(header->RowColor(20), Rgb(0, 0, 0));
}

TEST(NewHeader, TakesTheThemesCaptionBarColourAndSavesItsCaption)
{
    QWidget host;
    auto* header = new NewHeader(&host);
    OrvalenModule::ColorTheme = 2;
    OrvalenModule::ApplyFormColors(&host);
    EXPECT_EQ(header->BackColor(), OrvalenModule::ThemeGradientColors[2]);
    // The theme is shared by the whole process, so it is put back for the tests that follow.
    OrvalenModule::ColorTheme = 0;

    QVariantMap bag;
    header->WriteProperties(bag);
    // The colour taken from the theme is not saved, although it was set on the bar.
    EXPECT_TRUE(bag.isEmpty());
    // Keys are read whatever their case, but written as "Caption" and "Moveable".
    header->ReadProperties({{"caption", "Sleep Timer"}, {"MOVEABLE", false}});
    EXPECT_EQ(header->Caption(), QStringLiteral("Sleep Timer"));
    EXPECT_FALSE(header->Moveable());
    header->WriteProperties(bag);
    EXPECT_EQ(bag, (QVariantMap {{"Caption", "Sleep Timer"}, {"Moveable", false}}));
    // The bar keeps its height of 375 twips whatever is asked for.
    controls::SetHeightTwips(header, 600);
    EXPECT_EQ(controls::HeightTwips(header), 375.0);
}

TEST(NewHeader, LooksInEachThemeAndInactive)
{
    for (int theme = 0; theme <= 6; ++theme) {
        QWidget host;
        host.setAutoFillBackground(true);
        host.resize(300, 40);
        auto* header = new NewHeader(&host);
        controls::MoveTwips(header, 0, 0, 4215, 375);
        header->setCaption(QStringLiteral("Audio Player"));
        // Theme 6 stands for the inactive look of the default colour.
        const bool inactive = theme == 6;
        // Theme 6 must not reach the colour table, so the test for it comes first.
        const auto colour = inactive ? NewHeader::kDefaultBackColor : OrvalenModule::ThemeGradientColors[size_t(theme)];
        header->setBackColor(colour);
        // The host is never shown and so never active; this call gives the active shade that the
        // other pictures need.
        if (!inactive)
            header->PaintHeaderLines(colour);
        const QString name = inactive ? QStringLiteral("header-inactive") : QString("header-theme%1").arg(theme);
        testsupport::expectMatchesReference(header, "tests/controls/chrome", name, 16, 0);
    }
}

} // namespace

TEST_F(HeaderFixture, TheShadeFollowsTheHostWithNothingTicking)
{
    // The shade comes from the host's activation events, so a host on the screen with nothing
    // happening wakes for nothing.
    for (const QTimer* timer : header->findChildren<QTimer*>())
        EXPECT_FALSE(timer->isActive()) << timer->objectName().toStdString();
    // Showing the host again must not start a timer either.
    host.hide();
    host.show();
    for (const QTimer* timer : header->findChildren<QTimer*>())
        EXPECT_FALSE(timer->isActive()) << timer->objectName().toStdString();
}

TEST(NewHeader, ANewColourOnAnActiveHostTakesTheActiveShadeAtOnce)
{
    QWidget host;
    auto* header = new NewHeader(&host);
    controls::MoveTwips(header, 120, 120, 4215, 375);
    host.show();
    host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    header->setBackColor(Rgb(100, 20, 60));
    // Read with no event processing since the colour was set, so the shade has to be worked out
    // within setBackColor: 100 + 2, 20 + 2 and 60 + 2.
    EXPECT_EQ(header->RowColor(0), Rgb(102, 22, 62));
}
