// Alt chords type nothing: with the application's filter in place, Alt and a letter that no
// enabled control takes leaves every text box as it was, while the key itself still reaches the
// window's own key handling.

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "widgets/AltChords.h"
#include "widgets/KeyPreview.h"
#include "widgets/PushButton.h"

namespace {

// A window with a line edit, an editable combo box and a disabled button whose access key is P,
// previewing every key press as the program's windows do.
class ChordWindow : public QWidget {
public:
    ChordWindow()
    {
        auto* layout = new QVBoxLayout(this);
        edit = new QLineEdit(this);
        combo = new QComboBox(this);
        combo->setEditable(true);
        combo->addItems({QStringLiteral("Road"), QStringLiteral("Home")});
        auto* print = new PushButton(QStringLiteral("&Print"), this);
        print->setEnabled(false);
        for (QWidget* w : std::initializer_list<QWidget*> {edit, combo, print})
            layout->addWidget(w);
        for (QWidget* w : findChildren<QWidget*>())
            w->installEventFilter(this);
        installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        return KeyPreview::Preview(this, watched, event, [this](QKeyEvent& key) {
            // The modifiers' own presses aside: the chord is the key pressed with them.
            const bool modifier = key.key() == Qt::Key_Alt || key.key() == Qt::Key_Shift;
            if (key.type() == QEvent::KeyPress && !modifier)
                seen << QKeyCombination(key.modifiers(), Qt::Key(key.key()));
            return false;
        });
    }

    QLineEdit* edit = nullptr;
    QComboBox* combo = nullptr;
    QList<QKeyCombination> seen;
};

} // namespace

TEST(AltChords, AnAltChordTypesNothingButStillReachesTheWindow)
{
    AltChords::Install();
    AltChords::Install(); // twice is once
    ChordWindow window;
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    // Each key comes with the text the keyboard gives it, the character itself.
    struct Case {
        const char* name;
        char character;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* typed;
    };
    const Case cases[] = {
        {"Alt+P, the access key of a disabled button", 'p', Qt::Key_P, Qt::AltModifier, ""},
        {"Alt+Q, no control's access key", 'q', Qt::Key_Q, Qt::AltModifier, ""},
        {"Alt+Shift+R", 'R', Qt::Key_R, Qt::AltModifier | Qt::ShiftModifier, ""},
        {"Alt+5", '5', Qt::Key_5, Qt::AltModifier, ""},
        {"a plain letter still types", 'c', Qt::Key_C, Qt::NoModifier, "c"},
        {"a shifted letter still types", 'C', Qt::Key_C, Qt::ShiftModifier, "C"},
    };
    for (QWidget* box : std::initializer_list<QWidget*> {window.edit, window.combo}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(box->metaObject()->className()) + ": " + c.name);
            window.edit->clear();
            window.combo->setEditText(QString());
            window.seen.clear();
            box->setFocus();
            QTest::keyClick(box, c.character, c.modifiers);
            const QString text = box == window.edit ? window.edit->text() : window.combo->currentText();
            EXPECT_EQ(text, QLatin1String(c.typed));
            EXPECT_EQ(window.seen, QList<QKeyCombination> {QKeyCombination(c.modifiers, c.key)})
                << "the window's own keys still see the chord";
        }
    }
}
