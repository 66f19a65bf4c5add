#include <QApplication>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

#include "controls/chrome/Translucent.h"
#include "controls/chrome/TranslucentForm.h"
#include "services/CommonRoutines.h"

namespace {

using Translucent::IsLayered;
using Translucent::LayeredAlpha;

struct SupportGuard {
    bool saved = CommonRoutines::LayeredWindowsSupported;
    explicit SupportGuard(bool on) { CommonRoutines::LayeredWindowsSupported = on; }
    ~SupportGuard() { CommonRoutines::LayeredWindowsSupported = saved; }
};

TEST(Translucent, TheRoutinesActOnTheWindowThatIsReallyOnTop)
{
    SupportGuard support(true);
    // A pop-up owned by the hidden main window is its own top level.
    QWidget main;
    QWidget popup(&main, Qt::Window);
    popup.show();
    ASSERT_TRUE(Translucent::MakeWindowTranslucent(&popup, 76));
    EXPECT_EQ(LayeredAlpha(&popup), 76);
    EXPECT_FALSE(IsLayered(&main));

    // A control inside a visible window: the window.
    QWidget form;
    auto* control = new QWidget(&form);
    form.show();
    EXPECT_EQ(Translucent::GetTopLevelParent(control), &form);
    ASSERT_TRUE(Translucent::MakeWindowTranslucent(control, 200));
    EXPECT_EQ(LayeredAlpha(&form), 200);

    // Alpha 255 leaves the window layered but opaque; only RemoveTranslucency drops the style.
    ASSERT_TRUE(Translucent::MakeWindowTranslucent(&form, 255));
    EXPECT_TRUE(IsLayered(&form));
    EXPECT_EQ(form.windowOpacity(), 1.0);
    ASSERT_TRUE(Translucent::RemoveTranslucency(control));
    EXPECT_FALSE(IsLayered(&form));

    // A control of a hidden window is taken as its own top level, which cannot be layered.
    QWidget hidden;
    auto* inside = new QWidget(&hidden);
    EXPECT_FALSE(Translucent::MakeWindowTranslucent(inside, 100));
}

TEST(Translucent, WithoutSupportNothingHappens)
{
    SupportGuard support(false);
    QWidget window;
    window.show();
    EXPECT_FALSE(Translucent::MakeWindowTranslucent(&window, 100));
    EXPECT_FALSE(Translucent::RemoveTranslucency(&window));
    EXPECT_EQ(window.windowOpacity(), 1.0);

    TranslucentForm form;
    form.setHWnd(&window);
    form.setAlpha(80);
    form.setColorKey(0xFF);
    EXPECT_FALSE(form.Supported());
    EXPECT_EQ(form.hWnd(), nullptr);
    EXPECT_EQ(form.Alpha(), 255);
    EXPECT_EQ(form.Mode(), TranslucentForm::kModeAlpha);
}

// A window half red, half green, for the colour key.
class TwoColours : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(QRect(0, 0, width() / 2, height()), Qt::red);
        p.fillRect(QRect(width() / 2, 0, width() - width() / 2, height()), Qt::green);
    }
};

TEST(TranslucentForm, ModesAlphaAndColourKey)
{
    SupportGuard support(true);
    TwoColours window;
    window.resize(40, 20);
    window.show();
    {
        TranslucentForm form;
        EXPECT_EQ(form.ColorKey(), TranslucentForm::kDefaultColorKey);

        // Attached in colour-key mode, the window is opaque: the key waits for ColorKey or Mode.
        form.setMode(TranslucentForm::kModeColorKey);
        form.setHWnd(&window);
        EXPECT_TRUE(IsLayered(&window));
        EXPECT_EQ(LayeredAlpha(&window), 255);
        EXPECT_TRUE(window.mask().isEmpty());

        form.setColorKey(0x0000FF); // red
        EXPECT_EQ(form.Mode(), TranslucentForm::kModeColorKey);
        EXPECT_EQ(form.ColorKey(), 0x0000FFu);
        EXPECT_FALSE(window.mask().contains(QPoint(5, 5))) << "the red half is left out";
        EXPECT_TRUE(window.mask().contains(QPoint(35, 5)));

        // Alpha switches back to the alpha mode with the new alpha; ColorKey again to the key.
        form.setAlpha(100);
        EXPECT_EQ(form.Mode(), TranslucentForm::kModeAlpha);
        EXPECT_EQ(LayeredAlpha(&window), 100);
        EXPECT_TRUE(window.mask().isEmpty());
        form.setAlpha(150);
        EXPECT_EQ(form.Alpha(), 150);
        EXPECT_EQ(LayeredAlpha(&window), 150);

        for (int ignored : {3, -1}) {
            form.setMode(ignored);
            EXPECT_EQ(form.Mode(), TranslucentForm::kModeAlpha);
            EXPECT_EQ(LayeredAlpha(&window), 150);
        }
        form.setMode(TranslucentForm::kModeNone);
        EXPECT_FALSE(IsLayered(&window));
        EXPECT_EQ(LayeredAlpha(&window), 255);
        form.setMode(TranslucentForm::kModeAlpha);
        EXPECT_EQ(LayeredAlpha(&window), 150);

        // Attaching another window releases the first and starts the new one opaque.
        TwoColours second;
        second.show();
        form.setHWnd(&second);
        EXPECT_FALSE(IsLayered(&window));
        EXPECT_EQ(form.Alpha(), 255);
        form.setAlpha(60);
        EXPECT_EQ(LayeredAlpha(&second), 60);
        form.setHWnd(&window);
    }
    EXPECT_FALSE(IsLayered(&window)) << "releasing the object removes the layered style";
    EXPECT_EQ(window.windowOpacity(), 1.0);
}

TEST(TranslucentForm, ANewAlphaIsKeptOnlyWhenApplied)
{
    SupportGuard support(true);
    TranslucentForm form;
    form.setAlpha(90); // no window: nothing applied
    EXPECT_EQ(form.Alpha(), 255);
    auto window = std::make_unique<QWidget>();
    window->show();
    form.setHWnd(window.get());
    window.reset();
    form.setAlpha(90);
    EXPECT_EQ(form.Alpha(), 255) << "a window that went away takes nothing";
}

} // namespace
