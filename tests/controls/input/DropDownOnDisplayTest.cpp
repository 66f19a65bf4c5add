// Both drop-downs on a real X server with a window manager, driven by xdotool: where they
// appear, choosing with the mouse and with the keys, and every way they close, the activation
// of another window among them. Runs in a child process on a display of its own (the suite
// itself runs offscreen), under the test command only.

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "DropDownTestSupport.h"
#include "InputTestSupport.h"
#include "PrivateDisplay.h"
#include "TestSupport.h"
#include "controls/input/ComboList.h"
#include "controls/input/MusicStyleList.h"
#include "controls/input/MusicStyles.h"
#include "controls/input/NewComboBox.h"
#include "controls/lists/NewListBox.h"
#include "services/CommonTables.h"
#include "services/OrvalenModule.h"
#include "widgets/PushButton.h"
#include "widgets/TwipsGeometry.h"

namespace {

// The activation of another window closes the list within a poll; a little more for the
// window manager's round trip.
constexpr int kCloseLimitMs = 400;

// True only when xdotool exits with 0 inside the limit. Within a script step, false means no more
// than "not yet": the step is tried again on the next tick.
bool xdotool(const QStringList& args)
{
    return testsupport::runProgram(QStringLiteral("xdotool"), args, nullptr, 10000 * inputtest::slowdown()) == 0;
}

bool clickAt(const QPoint& screen)
{
    // No --sync: it waits forever when the pointer is already there. The server takes the
    // click after the move anyway.
    return xdotool({QStringLiteral("mousemove"), QString::number(screen.x()), QString::number(screen.y()),
        QStringLiteral("click"), QStringLiteral("1")});
}

// The point is in the widget's own pixels, while xdotool moves the pointer in screen coordinates,
// so it is mapped first.
bool clickOn(QWidget* widget, const QPoint& at)
{
    return clickAt(widget->mapToGlobal(at));
}

// No window is named, so the key goes to whichever window has the input focus. A list must
// therefore be seen active before a key is meant for it.
bool key(const QString& name)
{
    return xdotool({QStringLiteral("key"), name});
}

// Success means only that the request was sent; the window manager acts on it later. Callers go on
// to wait until QApplication::activeWindow() shows the change.
bool activate(QWidget* window)
{
    return xdotool({QStringLiteral("windowactivate"), QString::number(window->winId())});
}

// Steps run one after another from a timer, so that they go on while a drop-down's waiting
// loop runs beneath them. A step returns true once done; a step not done within its time
// fails the test.
class Script : public QObject {
public:
    using Step = std::pair<const char*, std::function<bool()>>;

    explicit Script(std::vector<Step> steps)
        : m_steps(std::move(steps))
    {
        // One attempt at one step per tick, so a condition is noticed up to about 20 ms late, the
        // measured closing times included.
        m_timer.setInterval(20);
        connect(&m_timer, &QTimer::timeout, this, &Script::tick);
    }
    // Runs the whole script and returns true if each step was done. When the overall limit runs
    // out first, the result is false with failed() still empty; otherwise failed() names the step
    // that gave up.
    bool run()
    {
        m_timer.start();
        m_since.start();
        inputtest::waitFor([&] { return m_done; }, 120000);
        return m_done && m_failed.empty();
    }
    const std::string& failed() const { return m_failed; }

private:
    void tick()
    {
        // Should a step process events, a tick may arrive while it is still running; the busy flag
        // keeps that tick from starting the same step twice.
        if (m_done || m_busy)
            return;
        m_busy = true;
        const Step& step = m_steps[m_next];
        const bool finished = step.second();
        m_busy = false;
        if (finished) {
            ++m_next;
            // Each step gets its own full time, however long the earlier ones took.
            m_since.restart();
        } else if (m_since.elapsed() > 10000 * inputtest::slowdown()) {
            // The limit is looked at only after a step has returned false, so a slow step that
            // succeeds still passes. Moving m_next to the end skips the remaining steps and lets
            // the check below stop the timer.
            m_failed = step.first;
            m_next = m_steps.size();
        }
        if (m_next >= m_steps.size()) {
            m_done = true;
            m_timer.stop();
        }
    }

    std::vector<Step> m_steps;
    QTimer m_timer;
    QElapsedTimer m_since;
    size_t m_next = 0;
    bool m_done = false;
    bool m_busy = false;
    std::string m_failed;
};

// A list that is not loaded gives false instead of a crash, so this can be polled from the moment
// of the click.
template <typename Window>
bool activeList(Window* list)
{
    return list && QApplication::activeWindow() == list;
}

// Builds two windows, describes the whole session as a list of steps, then runs it. The steps hold
// references to the locals here, so the script has to finish before this function returns.
TEST(DropDownOnDisplay, Child)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "runs as the child of DropDowns, on the test display";
    CommonRoutines::LoadGenreNames();

    dropdowntest::TagWindow window;
    window.setWindowTitle(QStringLiteral("host"));
    window.setGeometry(80, 60, 320, 200);
    auto* combo = new NewComboBox(&window);
    controls::MoveTwips(combo, 300, 300, 1695, 285);
    for (char c = 'A'; c <= 'Z'; ++c)
        combo->AddItem(QString(QLatin1Char(c)));
    // The choice moves through the script as 4 (E), then 2 (C) by the click, then 3 (D) by Down
    // and Enter, and stays 3 through Escape and the second click.
    combo->setListIndex(4);
    auto* genre = new MusicStyleList(&window);
    controls::MoveTwips(genre, 300, 1200, 1695, 285);
    genre->setListIndex(9);
    // Starts at x 500 while the host ends at 80 + 320 = 400, so neither window covers a point the
    // other is clicked at.
    QWidget other;
    other.setWindowTitle(QStringLiteral("other"));
    other.setGeometry(500, 60, 200, 120);
    other.show();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, testsupport::exposeWaitMs()));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other, testsupport::exposeWaitMs()));
    ASSERT_TRUE(activate(&window));
    ASSERT_TRUE(inputtest::waitFor([&] { return QApplication::activeWindow() == &window; }, 5000));
    combo->setFocus(Qt::OtherFocusReason);

    QElapsedTimer closing;
    // -1 means never measured, which the checks at the end tell apart from a list that closed at
    // once.
    qint64 comboCloseMs = -1;
    qint64 genreCloseMs = -1;
    const QPoint arrowCentre(combo->ArrowButton()->width() / 2, combo->ArrowButton()->height() / 2);
    // Only sends the click, and the next step sees what came of it. The same click serves to close
    // an open list.
    const auto openCombo = [&] { return clickOn(combo->ArrowButton(), arrowCentre); };
    const auto comboOpen = [&] { return activeList(ComboList::Loaded()); };
    // Both the shown flag and the loaded window must be gone. Steps test the choice together with
    // this, so they are retried until all of it holds.
    const auto comboClosed = [&] { return !OrvalenModule::ComboListShown && ComboList::Loaded() == nullptr; };
    const auto openGenre = [&] { return clickOn(genre->ArrowButton(), QPoint(genre->ArrowButton()->width() / 2, 9)); };
    const auto genreOpen = [&] { return activeList(MusicStyles::Loaded()); };
    const auto genreClosed = [&] { return !OrvalenModule::MusicStylesShown && MusicStyles::Loaded() == nullptr; };
    // Row k of a list, in its own pixels: flat rows are 13 pixels from the top border, sunken
    // ones 14 from one pixel further down.
    const auto rowPoint = [](NewListBox* list, int k) {
        // Aims at the middle of a row. For k = 2 a flat row covers y 27 to 39 and gives 1 + 26 + 6
        // = 33; a sunken one covers 31 to 44 and gives 3 + 28 + 7 = 38. k counts visible rows, not
        // items, so scrolling changes which item is hit.
        return list->Show3D() ? QPoint(30, 2 + 1 + 14 * k + 7) : QPoint(30, 1 + 13 * k + 6);
    };

    // An action is followed by a step that waits for its effect, and later steps use Loaded()
    // unchecked because of that. A failed EXPECT inside a step is recorded but does not stop the
    // script.
    std::vector<Script::Step> steps {
        {"the combo's arrow opens its list", openCombo},
        {"the list is active", comboOpen},
        {"the list lies under the box",
            [&] {
                ComboList* list = ComboList::Loaded();
                EXPECT_EQ(list->geometry().topLeft(), combo->mapToGlobal(QPoint(0, combo->height())));
                EXPECT_EQ(list->width(), combo->width());
                EXPECT_EQ(list->ComboItems()->ListIndex(), 4);
                // The state is read back from the X server, so this checks what is really set on
                // the window and not just Qt's own flags.
                QByteArray state;
                testsupport::runProgram(QStringLiteral("xprop"),
                    {QStringLiteral("-id"), QString::number(list->winId()), QStringLiteral("_NET_WM_STATE")}, &state);
                EXPECT_TRUE(state.contains("_NET_WM_STATE_ABOVE")) << state.toStdString();
                return true;
            }},
        {"a click on the third row",
            [&] { return clickOn(ComboList::Loaded()->ComboItems(), rowPoint(ComboList::Loaded()->ComboItems(), 2)); }},
        {"takes it", [&] { return comboClosed() && combo->ListIndex() == 2; }},
        {"open again", openCombo},
        {"active again", comboOpen},
        {"Down and Enter", [&] { return key(QStringLiteral("Down")) && key(QStringLiteral("Return")); }},
        {"take the next row", [&] { return comboClosed() && combo->ListIndex() == 3; }},
        {"open for Escape", openCombo},
        {"active for Escape", comboOpen},
        {"Down and Escape", [&] { return key(QStringLiteral("Down")) && key(QStringLiteral("Escape")); }},
        {"keep the choice", [&] { return comboClosed() && combo->ListIndex() == 3; }},
        {"open for the second click", openCombo},
        {"active for the second click", comboOpen},
        {"a second click on the arrow", openCombo},
        {"closes it", [&] { return comboClosed() && combo->ListIndex() == 3; }},

        {"back to the host", [&] { return activate(&window); }},
        {"the host is active", [&] { return QApplication::activeWindow() == &window; }},
        {"Page Down on the genre picker",
            [&] {
                genre->setFocus(Qt::OtherFocusReason);
                // Cleared first, so that finding it true once the list is open proves this opening
                // set it.
                window.tag = false;
                // Next is the X name of the Page Down key.
                return key(QStringLiteral("Next"));
            }},
        {"opens its list", genreOpen},
        {"15 twips left of the box, the host told to stay",
            [&] {
                MusicStyles* list = MusicStyles::Loaded();
                EXPECT_EQ(list->geometry().topLeft(), genre->mapToGlobal(QPoint(-1, genre->height())));
                EXPECT_EQ(list->Styles()->ListIndex(), 9);
                EXPECT_TRUE(window.tag);
                return key(QStringLiteral("Escape"));
            }},
        {"Escape keeps the genre", [&] { return genreClosed() && genre->ListIndex() == 9; }},
        {"the arrow opens the genres", openGenre},
        {"active genres", genreOpen},
        {"a click on the second visible row",
            [&] {
                NewListBox* styles = MusicStyles::Loaded()->Styles();
                return clickOn(styles, rowPoint(styles, 1));
            }},
        {"takes that genre",
            [&] {
                // The list may be scrolled to show row 9, so the second visible row has no fixed
                // index. The test asks instead that the text and the index name the same genre.
                return genreClosed() && genre->ListIndex() >= 0
                    && genre->Text() == CommonRoutines::GenreNames.value(genre->ListIndex());
            }},
    };
    // Another window becoming active closes an open list within a poll.
    const auto closesForAnotherWindow = [&](const std::function<bool()>& open, const std::function<bool()>& isOpen,
                                            const std::function<bool()>& isClosed, qint64& closedAfterMs) {
        steps.push_back({"open before another window", open});
        steps.push_back({"active before another window", isOpen});
        steps.push_back({"another window is activated", [&] { return activate(&other); }});
        steps.push_back({"the other window is active", [&] {
                             if (QApplication::activeWindow() != &other)
                                 return false;
                             // The clock starts when Qt reports the other window active, which
                             // leaves out the time xdotool and the window manager took.
                             closing.start();
                             return true;
                         }});
        // isClosed is copied because the parameter refers to a temporary that ends with the call.
        // closedAfterMs can stay a reference, since it leads to a variable of the test itself.
        steps.push_back({"the list closes", [&, isClosed] {
                             if (!isClosed())
                                 return false;
                             closedAfterMs = closing.elapsed();
                             return true;
                         }});
    };
    closesForAnotherWindow(openCombo, comboOpen, comboClosed, comboCloseMs);
    // This round begins with the other window active, so the click on the genre arrow must also
    // bring the host back.
    closesForAnotherWindow(openGenre, genreOpen, genreClosed, genreCloseMs);
    Script script(std::move(steps));
    EXPECT_TRUE(script.run()) << "stuck at: " << script.failed();
    EXPECT_GE(comboCloseMs, 0);
    EXPECT_LE(comboCloseMs, kCloseLimitMs * inputtest::slowdown());
    EXPECT_GE(genreCloseMs, 0);
    EXPECT_LE(genreCloseMs, kCloseLimitMs * inputtest::slowdown());
}

TEST(DropDownOnDisplay, DropDowns)
{
    // The string must match the name of the test above.
    inputtest::expectChildPassesOnPrivateDisplay(QStringLiteral("DropDownOnDisplay.Child"));
}

} // namespace
