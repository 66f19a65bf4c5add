// A window's key preview: every key runs the window's handler once and then reaches the control
// with the focus once, from every kind of control, whatever the handler does to the focus.

#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QHash>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>

#include "widgets/KeyPreview.h"
#include "widgets/PushButton.h"

namespace {

// Counts the key releases each control itself gets (it watches them before the window's preview
// is installed, so it sees what the preview lets through).
class ReleaseCounter : public QObject {
public:
    QHash<const QObject*, int> counts;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyRelease)
            ++counts[watched];
        return false;
    }
};

// A window with one control of each kind and a preview that runs `onKey` for every release.
class PreviewWindow : public QWidget {
public:
    PreviewWindow()
    {
        auto* layout = new QVBoxLayout(this);
        edit = new QLineEdit(this);
        list = new QListWidget(this);
        list->addItems({QStringLiteral("one"), QStringLiteral("two")});
        combo = new QComboBox(this);
        combo->addItems({QStringLiteral("one"), QStringLiteral("two")});
        editableCombo = new QComboBox(this);
        editableCombo->setEditable(true);
        text = new QPlainTextEdit(this);
        button = new PushButton(QStringLiteral("&Go"), this);
        // A control inside a frame: its unused keys pass the frame on their way up.
        auto* frame = new QFrame(this);
        auto* inner = new QVBoxLayout(frame);
        framed = new QLineEdit(frame);
        inner->addWidget(framed);
        for (QWidget* w : std::initializer_list<QWidget*> {edit, list, combo, editableCombo, text, button, frame})
            layout->addWidget(w);
        installEventFilter(&counter);
        for (QWidget* w : findChildren<QWidget*>())
            w->installEventFilter(&counter);
        installEventFilter(this);
        for (QWidget* w : findChildren<QWidget*>())
            w->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        return KeyPreview::Preview(this, watched, event, [this](QKeyEvent& key) {
            if (key.type() != QEvent::KeyRelease)
                return false;
            ++handled;
            return onKey ? onKey(key) : false;
        });
    }

    int deliveries(const QWidget* control) const { return counter.counts.value(control); }

    QLineEdit* edit = nullptr;
    QListWidget* list = nullptr;
    QComboBox* combo = nullptr;
    QComboBox* editableCombo = nullptr;
    QPlainTextEdit* text = nullptr;
    PushButton* button = nullptr;
    QLineEdit* framed = nullptr;
    int handled = 0;
    std::function<bool(QKeyEvent&)> onKey;
    ReleaseCounter counter;
};

// The control that gets the keys when `control` has the focus (an editable combo hands its focus
// to its text field).
QWidget* focusTarget(QWidget* control)
{
    control->setFocus();
    return QApplication::focusWidget();
}

TEST(KeyPreview, EveryControlsKeyRunsTheWindowOnceWhateverTheHandlerDoesToTheFocus)
{
    PreviewWindow w;
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    struct Behaviour {
        const char* name;
        std::function<void(PreviewWindow&)> act;
    };
    const Behaviour behaviours[] = {
        {"leaves the focus", [](PreviewWindow&) {}},
        {"moves the focus to the window", [](PreviewWindow& win) { win.setFocus(); }},
        {"clears the focus",
            [](PreviewWindow&) {
                if (QWidget* f = QApplication::focusWidget())
                    f->clearFocus();
            }},
        // A question in a window of its own: the focus leaves the window and is not back when
        // the handler returns.
        {"asks a question",
            [](PreviewWindow&) {
                QDialog question;
                QTimer::singleShot(50, &question, &QDialog::reject);
                question.exec();
            }},
    };
    const struct {
        const char* name;
        QWidget* control;
    } controls[] = {{"text box", w.edit}, {"list", w.list}, {"drop-down list", w.combo},
        {"editable combo box", w.editableCombo}, {"multi-line text", w.text}, {"push button", w.button},
        {"text box in a frame", w.framed}, {"the window itself", &w}};
    for (const Behaviour& b : behaviours) {
        for (const auto& c : controls) {
            SCOPED_TRACE(std::string(c.name) + ", handler " + b.name);
            w.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
            QWidget* target = focusTarget(c.control);
            ASSERT_NE(target, nullptr);
            const int before = w.deliveries(target);
            w.handled = 0;
            w.onKey = [&](QKeyEvent&) {
                b.act(w);
                return false;
            };
            QTest::keyClick(target, Qt::Key_Escape);
            EXPECT_EQ(w.handled, 1) << "the window's handler ran more than once";
            EXPECT_EQ(w.deliveries(target) - before, 1) << "the control got the key";
        }
    }
}

TEST(KeyPreview, AKeyTheWindowUsesUpNeverReachesTheControl)
{
    PreviewWindow w;
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    w.onKey = [](QKeyEvent& key) { return key.key() == Qt::Key_PageDown; };
    QWidget* target = focusTarget(w.list);
    QTest::keyClick(target, Qt::Key_PageDown);
    QTest::keyClick(target, Qt::Key_End);
    EXPECT_EQ(w.handled, 2);
    EXPECT_EQ(w.deliveries(target), 1) << "only End reached the list";
}

// A key pressed elsewhere (in a drop-down list or a message box that closed on it, in the window
// that had the focus before) and released here runs nothing of this window's, though the control
// still gets the release; a key pressed and released here runs the handler.
TEST(KeyPreview, AReleaseWhosePressWentElsewhereRunsNothing)
{
    PreviewWindow w;
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    QWidget* target = focusTarget(w.list);
    QLineEdit other;
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
    const struct {
        const char* name;
        QWidget* pressedIn;
    } cases[] = {{"released only", nullptr}, {"pressed in another window", &other}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.pressedIn)
            QApplication::sendEvent(c.pressedIn, &press);
        const int before = w.deliveries(target);
        w.handled = 0;
        QApplication::sendEvent(target, &release);
        EXPECT_EQ(w.handled, 0);
        EXPECT_EQ(w.deliveries(target) - before, 1) << "the control got the release";
    }
    QTest::keyClick(target, Qt::Key_Escape);
    EXPECT_EQ(w.handled, 1);
}

TEST(KeyPreview, KeysOfAnotherWindowAreLeftAlone)
{
    PreviewWindow w;
    QLineEdit other;
    other.installEventFilter(&w);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    QTest::keyClick(&other, Qt::Key_A);
    EXPECT_EQ(w.handled, 0);
    EXPECT_EQ(other.text(), QStringLiteral("a"));
}

} // namespace
