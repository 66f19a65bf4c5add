// The registration pieces without a display: atom names and atoms, matching, the control's
// property changes and its press dispatch through the hotkey message.

#include <QSignalSpy>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "platform/hotkeys/GlobalAtoms.h"
#include "platform/hotkeys/KeyGrabs.h"
#include "timers/hotkeys/ApiHotkey.h"
#include "timers/hotkeys/GlobalHotKey.h"
#include "timers/hotkeys/HotkeySubclass.h"

namespace atoms = platform::hotkeys;

namespace {

// Builds a key in memory without registering it. Modifiers are a bit set, so 3 means Ctrl+Alt.
ApiHotkey combination(quint32 modifiers, quint32 key)
{
    ApiHotkey k;
    k.setModifier(modifiers);
    k.setVKey(key);
    return k;
}

// Packs a press as WM_HOTKEY carries it: key in the high 16 bits, modifiers in the low. lParam(83,
// 3) is 0x00530003.
quint32 lParam(quint32 key, quint32 modifiers)
{
    return (key << 16) | modifiers;
}

} // namespace

TEST(ApiHotkey, AtomNamesKeepTheirWordOrderForEveryModifierSet)
{
    // Bits: 1 Alt, 2 Ctrl, 4 Shift, 8 Win.
    const char* const expected[16]
        = {"009", "ALT+009", "CONTROL+009", "CONTROL+ALT+009", "SHIFT+009", "SHIFT+ALT+009", "SHIFT+CONTROL+009",
            "SHIFT+CONTROL+ALT+009", "WIN+009", "WIN+ALT+009", "WIN+CONTROL+009", "WIN+CONTROL+ALT+009",
            "WIN+SHIFT+009", "WIN+SHIFT+ALT+009", "WIN+SHIFT+CONTROL+009", "WIN+SHIFT+CONTROL+ALT+009"};
    // The bit set is also the index: 5 is Alt (1) plus Shift (4), and expected[5] is
    // "SHIFT+ALT+009". The words run Win, Shift, Control, Alt whichever bits are set.
    for (quint32 bits = 0; bits < 16; ++bits) {
        SCOPED_TRACE(bits);
        EXPECT_EQ(combination(bits, 9).UniqueAtomName(), QLatin1String(expected[bits]));
    }
    // The key is padded to three digits but never cut: 18 gives "018", 'L' gives "076", and 1234
    // keeps its four digits.
    EXPECT_EQ(combination(0, 18).UniqueAtomName(), QStringLiteral("018"));
    EXPECT_EQ(combination(3, 'L').UniqueAtomName(), QStringLiteral("CONTROL+ALT+076"));
    EXPECT_EQ(combination(12, 112).UniqueAtomName(), QStringLiteral("WIN+SHIFT+112"));
    EXPECT_EQ(combination(3, 1234).UniqueAtomName(), QStringLiteral("CONTROL+ALT+1234"));
}

TEST(ApiHotkey, ReadFromAtomSetsFlagsAndTakesTrailingDigits)
{
    struct Case {
        const char* name;
        const char* atom; // nullptr: no such atom
        quint32 startModifiers;
        quint32 startKey;
        quint32 modifiers;
        quint32 key;
    };
    // Flags read from the name are added to those already set and none is cleared: starting from
    // Alt (1), "SHIFT+009" ends at 1 | 4 = 5. A name without trailing digits leaves the key as it
    // was, here 44.
    const Case cases[] = {
        {"ctrl alt L", "CONTROL+ALT+076", 0, 0, 3, 76},
        {"flags already set stay set", "SHIFT+009", 1, 0, 5, 9},
        {"no digits leave the key", "WIN+SHIFT+ABC", 0, 44, 12, 44},
        {"all four", "WIN+SHIFT+CONTROL+ALT+009", 0, 0, 15, 9},
        // An atom that is not there reads as an empty name, and "0" alone is a number.
        {"no such atom", nullptr, 2, 65, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The missing atom needs a number that addAtom does not hand out; string atoms in Windows
        // begin at 0xC000, one above this.
        const quint32 atom = c.atom ? atoms::addAtom(QLatin1String(c.atom)) : 0xBFFF;
        ApiHotkey k = combination(c.startModifiers, c.startKey);
        k.ReadFromAtom(atom);
        EXPECT_EQ(k.Modifier(), c.modifiers);
        EXPECT_EQ(k.VKey(), c.key);
        if (c.atom)
            atoms::deleteAtom(atom);
    }
}

TEST(ApiHotkey, MatchedKeyComparesModifiersAndKey)
{
    struct Case {
        const char* name;
        quint32 m1, k1, m2, k2;
        bool matched;
    };
    // Both halves must be equal, and an extra modifier on one side is enough to fail: 7 is 3 plus
    // Shift, 11 is 3 plus Win.
    const Case cases[] = {
        {"same", 3, 'S', 3, 'S', true},
        {"other key", 3, 'S', 3, 'P', false},
        {"shift added", 3, 'S', 7, 'S', false},
        {"win only on one side", 11, 40, 3, 40, false},
        {"none", 0, 18, 0, 18, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(combination(c.m1, c.k1).MatchedKey(combination(c.m2, c.k2)), c.matched);
    }
}

TEST(GlobalAtoms, OneNameIsOneCountedAtom)
{
    const quint32 a = atoms::addAtom(QStringLiteral("CONTROL+ALT+900"));
    ASSERT_GE(a, atoms::kFirstAtom);
    // Adding a name again returns the same number and raises its count, so it takes two deletes to
    // free it.
    EXPECT_EQ(atoms::addAtom(QStringLiteral("CONTROL+ALT+900")), a);
    EXPECT_EQ(atoms::atomReferences(a), 2);
    const quint32 b = atoms::addAtom(QStringLiteral("CONTROL+ALT+901"));
    EXPECT_NE(b, a);
    // Zero means success; a failed delete returns the atom itself. This first one only lowers the
    // count from 2 to 1, so the name can still be read.
    EXPECT_EQ(atoms::deleteAtom(a), 0u);
    EXPECT_EQ(atoms::atomName(a), QStringLiteral("CONTROL+ALT+900"));
    EXPECT_EQ(atoms::deleteAtom(a), 0u);
    EXPECT_EQ(atoms::atomReferences(a), 0);
    EXPECT_TRUE(atoms::atomName(a).isEmpty());
    // A deleted atom cannot be deleted again; its number is free for the next name.
    EXPECT_EQ(atoms::deleteAtom(a), a);
    // The second atom is still held, so getting the first number back shows that it was reused.
    EXPECT_EQ(atoms::addAtom(QStringLiteral("CONTROL+ALT+902")), a);
    EXPECT_EQ(atoms::addAtom(QString()), 0u);
    // The atom table is shared by the whole process, so the test gives back both numbers; the
    // first now belongs to the 902 name.
    atoms::deleteAtom(a);
    atoms::deleteAtom(b);
}

// Without a display every registration fails; the control still holds its atom as a refused
// registration does, and its error event reaches whoever listens once it is in the registry.
TEST(GlobalHotKey, EnabledLaterRegistersExactlyTheCombinationSetMeanwhile)
{
    testing::internal::CaptureStderr();
    GlobalHotKey control;
    const quint32 window = HotkeySubclass::NewHotkeyWindow();
    // Read as disabled, the control takes no atom, yet it is already entered under its window and
    // can be found there.
    control.ReadProperties(
        {{QStringLiteral("VKey"), 18}, {QStringLiteral("WinKey"), false}, {QStringLiteral("Enabled"), false}}, window);
    EXPECT_EQ(control.hAtom(), 0u);
    EXPECT_EQ(HotkeySubclass::FindHotkeyControl(HotkeySubclass::WindowKey(window)), &control);
    // Attached before the control is enabled, so the single error counted below comes from that
    // registration.
    QSignalSpy errors(&control, &GlobalHotKey::ErrorOccured);

    // While disabled, the setters only change the stored combination; nothing is registered until
    // setEnabled(true), which then uses all three changes at once.
    control.setAltKey(true);
    control.setCtrlKey(true);
    control.setVKey('P');
    EXPECT_EQ(control.hAtom(), 0u);
    control.setEnabled(true);
    ASSERT_NE(control.hAtom(), 0u);
    EXPECT_EQ(atoms::atomName(control.hAtom()), QStringLiteral("CONTROL+ALT+080"));
    // A zero hKey beside a non-zero hAtom is the mark of a refused registration.
    EXPECT_EQ(control.hKey(), 0u);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors[0][1].toString(), QStringLiteral("ApiHotkey:Register"));
    EXPECT_FALSE(errors[0][0].toString().isEmpty());

    // A key change deletes the old atom before the new one is taken.
    const quint32 old = control.hAtom();
    control.setVKey('Q');
    // The freed number may be handed straight to the new name, and its count would then be that of
    // the new atom. The old count can be checked only if the numbers differ.
    if (control.hAtom() != old) {
        EXPECT_EQ(atoms::atomReferences(old), 0);
    }
    EXPECT_EQ(atoms::atomName(control.hAtom()), QStringLiteral("CONTROL+ALT+081"));
    EXPECT_TRUE(control.PropertiesChanged());

    QVariantMap bag;
    control.WriteProperties(bag);
    EXPECT_EQ(bag.value(QStringLiteral("VKey")).toUInt(), quint32('Q'));
    // Enabled is true again by now and is left out of the bag, while the changed key is written.
    EXPECT_FALSE(bag.contains(QStringLiteral("Enabled")));

    // Kept before stopping, so that the count can be checked without relying on what the control
    // reports afterwards.
    const quint32 held = control.hAtom();
    control.StopHotkey();
    // Stopping twice must do no more than stopping once: the atom count is 0 and the window is no
    // longer entered.
    control.StopHotkey();
    EXPECT_EQ(atoms::atomReferences(held), 0);
    EXPECT_EQ(HotkeySubclass::FindHotkeyControl(HotkeySubclass::WindowKey(window)), nullptr);
    EXPECT_TRUE(HotkeySubclass::SubclassedHotkeyWindows().isEmpty());
    // Ends the capture and drops the text. googletest permits one stderr capture at a time, so
    // leaving it open would break the next test that starts one.
    testing::internal::GetCapturedStderr();
}

TEST(GlobalHotKey, OnlyItsOwnCombinationAtItsOwnWindowRaisesThePress)
{
    GlobalHotKey control;
    GlobalHotKey other;
    const quint32 window = HotkeySubclass::NewHotkeyWindow();
    const quint32 otherWindow = HotkeySubclass::NewHotkeyWindow();
    // Both controls get the same Ctrl+Alt+S, so only the window can tell them apart. They stay
    // disabled, which shows that dispatch depends on being entered and not on a held registration.
    const QVariantMap bag {{QStringLiteral("AltKey"), true}, {QStringLiteral("CtrlKey"), true},
        {QStringLiteral("VKey"), 83}, {QStringLiteral("WinKey"), false}, {QStringLiteral("Enabled"), false}};
    control.ReadProperties(bag, window);
    other.ReadProperties(bag, otherWindow);
    QSignalSpy pressed(&control, &GlobalHotKey::HotkeyPressed);
    QSignalSpy otherPressed(&other, &GlobalHotKey::HotkeyPressed);

    struct Case {
        const char* name;
        quint32 message;
        quint32 lParam;
        int presses;
    };
    // Each refused row differs from the first in one thing only: the key, the modifiers (7 is 3
    // plus Shift) or the message.
    const Case cases[] = {
        {"its combination", HotkeySubclass::WM_HOTKEY, lParam(83, 3), 1},
        {"another key", HotkeySubclass::WM_HOTKEY, lParam(80, 3), 0},
        {"shift added", HotkeySubclass::WM_HOTKEY, lParam(83, 7), 0},
        {"another message", 0x0100, lParam(83, 3), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each row so that the counts stand alone. The other control's spy is never
        // cleared, so its zero covers all rows so far.
        pressed.clear();
        // The result is 0 whether or not a press was raised, so only the spies can tell the cases
        // apart.
        EXPECT_EQ(HotkeySubclass::HotkeyWindowProc(window, c.message, 0, c.lParam), 0);
        EXPECT_EQ(pressed.size(), c.presses);
        EXPECT_EQ(otherPressed.size(), 0);
    }
    // A window that is not entered hears nothing.
    control.StopHotkey();
    pressed.clear();
    // The same message that raised one press in the first row.
    HotkeySubclass::HotkeyWindowProc(window, HotkeySubclass::WM_HOTKEY, 0, lParam(83, 3));
    EXPECT_EQ(pressed.size(), 0);
}
