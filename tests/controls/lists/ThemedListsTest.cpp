// The colour themes on the real list controls: a themed window paints its dark grid and its
// list box from the theme's base colour, as a user sees them.

#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

#include "controls/lists/DarkGrid.h"
#include "controls/lists/NewListBox.h"
#include "platform/ui/Units.h"
#include "services/OrvalenModule.h"
#include "uiservices/ColorThemes.h"
#include "uiservices/CommonGeometry.h"
#include "widgets/TwipsGeometry.h"

using platform::ui::OleColor;
using platform::ui::ToQColor;
using platform::ui::TwipsToPixels;

namespace {

struct ThemeGuard {
    int theme = OrvalenModule::ColorTheme;
    ~ThemeGuard() { OrvalenModule::ColorTheme = theme; }
};

QColor pixelAt(QWidget* control, int xTwips, int yTwips)
{
    return control->grab().toImage().pixelColor(TwipsToPixels(xTwips), TwipsToPixels(yTwips));
}

// A window with a dark grid of three rows (the first current) and a list box of two items.
struct ThemedWindow {
    QWidget form;
    DarkGrid* grid = new DarkGrid(&form);
    NewListBox* list = new NewListBox(&form);

    ThemedWindow()
    {
        form.resize(560, 260);
        controls::MoveTwips(grid, 150, 150, 4500, 630 + 210 * 6);
        controls::MoveTwips(list, 4800, 150, 2400, 1800);
        grid->setColWidth(0, 1800);
        for (int r = 1; r <= 3; ++r) {
            grid->setRows(r);
            grid->setCellData(0, r, QStringLiteral("Song %1").arg(r));
        }
        grid->setRow(1);
        list->AddItem(QStringLiteral("Rock"));
        list->AddItem(QStringLiteral("Jazz"));
        form.show();
    }
};

TEST(ThemedLists, TheGridAndTheListBoxTakeTheThemesBaseColour)
{
    ThemeGuard guard;
    const struct Case {
        const char* name;
        int theme;
        bool dialog;
    } cases[] = {
        {"theme 1, player window", 1, false},
        {"theme 4, player window", 4, false},
        {"theme 1, dialog", 1, true},
        {"theme 4, dialog", 4, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OrvalenModule::ColorTheme = c.theme;
        const OleColor base = OrvalenModule::ThemeBaseColors[size_t(c.theme)];
        ThemedWindow w;
        if (c.dialog)
            OrvalenModule::ApplyDialogColors(&w.form);
        else
            OrvalenModule::ApplyFormColors(&w.form);

        // The grid's highlight and mark colour: the base colour on a window; a dialog leaves the
        // grid as it was.
        const OleColor gridColour = c.dialog ? DarkGrid::kDefaultBackColor : base;
        EXPECT_EQ(w.grid->BackColor(), gridColour);
        EXPECT_EQ(pixelAt(w.grid, 1700, 255 + 20), ToQColor(gridColour)) << "the current row";
        EXPECT_EQ(pixelAt(w.grid, 80, 255 + 210 + 100), ToQColor(gridColour)) << "the mark cell of row 2";
        EXPECT_EQ(pixelAt(w.grid, 1700, 255 + 210 + 20), QColor(Qt::black)) << "another row";
        EXPECT_EQ(pixelAt(w.grid, 500, 100), ToQColor(CommonRoutines::AdjustColor(gridColour, -60))) << "the heading";

        // The list box on both: its rows show the base colour made lighter, the current row
        // darker, as the list box shades the colour it is given.
        EXPECT_EQ(w.list->BackColor(), base);
        const QImage list = w.list->grab().toImage();
        EXPECT_EQ(list.pixelColor(list.width() / 2, list.height() - 5), ToQColor(CommonRoutines::AdjustColor(base, 60)))
            << "under the items";
        EXPECT_EQ(pixelAt(w.list, 2000, 60), ToQColor(CommonRoutines::AdjustColor(base, -60))) << "the current row";
    }
}

} // namespace
