#pragma once

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>

#include "InputTestSupport.h"
#include "controls/input/DropDownBox.h"
#include "controls/input/DropDownWindow.h"
#include "widgets/TwipsGeometry.h"
#include "widgets/UpdatingTagHost.h"

// A window holding one drop-down control, as the song windows hold the genre picker: it keeps
// the UpdatingTag the picker sets.
namespace dropdowntest {

struct TagWindow : QWidget, UpdatingTagHost {
    bool tag = false;
    bool UpdatingTag() const override { return tag; }
    void setUpdatingTag(bool updating) override { tag = updating; }
};

template <typename Box, typename Window = TagWindow>
struct Host {
    std::unique_ptr<Window> window = std::make_unique<Window>();
    Box* box = new Box(window.get());

    Host()
    {
        window->setGeometry(60, 50, 300, 150);
        controls::MoveTwips(box, 300, 300, 1695, 285);
        window->show();
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        box->setFocus(Qt::TabFocusReason);
    }
};

// Opens the box's list and runs `act` while ShowList waits for it; `act` is meant to close
// the list. Should it not, the list is closed after a generous time and the test fails.
// Returns whether `act` ran with the list open and active.
inline bool whileOpen(
    DropDownBox* box, const std::function<void(DropDownWindow*)>& act, const std::function<DropDownWindow*()>& loaded)
{
    bool ran = false;
    QTimer::singleShot(0, [&] {
        DropDownWindow* list = loaded();
        if (!list || !inputtest::waitFor([&] { return QApplication::activeWindow() == list; })) {
            ADD_FAILURE() << "the list did not open active";
            if (list)
                list->Form_Deactivate();
            return;
        }
        ran = true;
        act(list);
    });
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] {
        if (DropDownWindow* list = loaded()) {
            ADD_FAILURE() << "the list stayed open";
            list->Form_Deactivate();
        }
    });
    guard.start(15000 * inputtest::slowdown());
    box->ShowList();
    return ran;
}

} // namespace dropdowntest
