// The boxes as they are drawn, focused and unfocused, against reference images.

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include "DropDownTestSupport.h"
#include "InputTestSupport.h"
#include "ReferenceImage.h"
#include "TestSupport.h"
#include "controls/input/ComboList.h"
#include "controls/input/MusicStyleList.h"
#include "controls/input/MusicStyles.h"
#include "controls/input/NewComboBox.h"
#include "controls/input/NewNumberBox.h"
#include "controls/input/NewTextbox.h"
#include "controls/input/NumberBox.h"
#include "controls/input/UpDown.h"
#include "services/CommonTables.h"
#include "services/OrvalenModule.h"
#include "widgets/TwipsGeometry.h"

namespace {

// Passed with each image name below, so all the references of these tests are looked up in one
// place.
const QString kFolder = QStringLiteral("tests/controls/input");

// The flash time belongs to the whole application, so it is set back after each test; otherwise
// later tests would run with a caret that never blinks.
struct InputLook : ::testing::Test {
    void SetUp() override { QApplication::setCursorFlashTime(0); } // a steady line-edit caret
    void TearDown() override { QApplication::setCursorFlashTime(1000); }
};

TEST_F(InputLook, NumberBox)
{
    inputtest::Host<NumberBox> host;
    controls::MoveTwips(host.box, 150, 150, 1500, 285);
    host.box->setValue(1234.5);
    testsupport::expectMatchesReference(host.box, kFolder, QStringLiteral("numberbox-unfocused"));
    host.enter();
    // Puts the caret after the last character, so the picture does not depend on where entering
    // the box left it.
    host.box->hWnd()->setCursorPosition(int(host.box->hWnd()->text().size()));
    testsupport::expectMatchesReference(host.box, kFolder, QStringLiteral("numberbox-focused"));
}

TEST_F(InputLook, NewTextbox)
{
    inputtest::Host<NewTextbox> host;
    controls::MoveTwips(host.box, 150, 150, 1800, 285);
    host.box->setBackColor(0x00E0C090); // a theme colour: light and dark shades of it
    host.box->setText(QStringLiteral("Song title"));
    testsupport::expectMatchesReference(host.box, kFolder, QStringLiteral("newtextbox-unfocused"));
    host.enter();
    // The box's own idea of focus can lag behind Qt's, so it is awaited before the caret is forced
    // on.
    ASSERT_TRUE(inputtest::waitFor([&] { return host.box->HasFocus(); }));
    host.box->GotFocus(); // the caret lit, not between blinks
    testsupport::expectMatchesReference(host.box, kFolder, QStringLiteral("newtextbox-focused"));
}

TEST_F(InputLook, NewNumberBoxWithSpinButtons)
{
    inputtest::Host<NewNumberBox> host;
    controls::MoveTwips(host.box, 150, 150, 900, 285);
    host.box->setFormat(QStringLiteral("####"));
    host.box->setPositiveOnly(true);
    host.box->setValue(1999);
    testsupport::expectMatchesReference(host.box, kFolder, QStringLiteral("newnumberbox-unfocused"));
    host.enter();
    // The focus and the caret belong to the inner box, so both the wait and the GotFocus call go
    // to it.
    ASSERT_TRUE(inputtest::waitFor([&] { return host.box->hWnd()->HasFocus(); }));
    host.box->hWnd()->GotFocus();
    testsupport::expectMatchesReference(host.box, kFolder, QStringLiteral("newnumberbox-focused"));

    // Declared after the host, so it is destroyed first and takes itself off the window, which
    // then does not try to delete it. At 1050 twips it begins where the box ends, 150 + 900.
    UpDown spin(host.window.get());
    controls::MoveTwips(&spin, 1050, 150, 255, 285);
    // A child added to a window already on screen stays hidden until shown.
    spin.show();
    testsupport::expectMatchesReference(&spin, kFolder, QStringLiteral("updown"));
}

// A drop-down box unfocused (the focus on another control of its window) and focused, and its
// list open.
template <typename Box>
void expectBoxLooks(dropdowntest::Host<Box>& host, const QString& box, const QString& list,
    const std::function<DropDownWindow*()>& loaded)
{
    // The host gave its box the focus on construction, so another control must take it before the
    // unfocused picture. The window owns this one.
    auto* other = new QLineEdit(host.window.get());
    other->setGeometry(10, 100, 80, 22);
    other->show();
    other->setFocus(Qt::TabFocusReason);
    // A failed ASSERT leaves only this helper; the calling test carries on with its next box.
    ASSERT_TRUE(inputtest::waitFor([&] { return !host.box->FocusShown(); }));
    testsupport::expectMatchesReference(host.box, kFolder, box + QStringLiteral("-unfocused"));
    host.box->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(inputtest::waitFor([&] { return host.box->FocusShown(); }));
    testsupport::expectMatchesReference(host.box, kFolder, box + QStringLiteral("-focused"));
    // ShowList does not return while the list is open, so the picture is taken from the callback,
    // which must also close the list or the guard timer fails the test.
    EXPECT_TRUE(dropdowntest::whileOpen(
        host.box,
        [&](DropDownWindow* window) {
            testsupport::expectMatchesReference(window, kFolder, list + QStringLiteral("-open"));
            window->Form_Deactivate();
        },
        loaded));
}

TEST_F(InputLook, DropDownBoxesAndTheirLists)
{
    CommonRoutines::LoadGenreNames();
    // Shared by the whole program, so it is set before the boxes are built and put back to 0 at
    // the end.
    OrvalenModule::ColorTheme = 3;
    dropdowntest::Host<NewComboBox> combo;
    for (const QString& item : {QStringLiteral("F1"), QStringLiteral("F2 & more"), QStringLiteral("F3")})
        combo.box->AddItem(item);
    // Chooses the item with the ampersand, so that character is drawn in the box as well as in the
    // list.
    combo.box->setListIndex(1);
    // The list is looked up at each call because it is loaded only while open; the cast keeps a
    // null pointer null.
    expectBoxLooks(combo, QStringLiteral("combobox"), QStringLiteral("combolist"),
        [] { return static_cast<DropDownWindow*>(ComboList::Loaded()); });

    // Its constructor activates a second window while the first still exists, and waits until it
    // is active.
    dropdowntest::Host<MusicStyleList> genre;
    genre.box->setBackColor(0x00C3C3C3);
    genre.box->setListIndex(8);
    expectBoxLooks(genre, QStringLiteral("musicstylelist"), QStringLiteral("musicstyles"),
        [] { return static_cast<DropDownWindow*>(MusicStyles::Loaded()); });
    OrvalenModule::ColorTheme = 0;
}

} // namespace
