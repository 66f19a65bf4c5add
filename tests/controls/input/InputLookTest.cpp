// The boxes as they are drawn, focused and unfocused, against reference images.

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include "ReferenceImage.h"
#include "InputTestSupport.h"
#include "TestSupport.h"
#include "widgets/TwipsGeometry.h"
#include "controls/input/NewNumberBox.h"
#include "controls/input/NewTextbox.h"
#include "controls/input/NumberBox.h"
#include "controls/input/UpDown.h"

namespace {

const QString kFolder = QStringLiteral("tests/controls/input");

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
    ASSERT_TRUE(inputtest::waitFor([&] { return host.box->hWnd()->HasFocus(); }));
    host.box->hWnd()->GotFocus();
    testsupport::expectMatchesReference(host.box, kFolder, QStringLiteral("newnumberbox-focused"));

    UpDown spin(host.window.get());
    controls::MoveTwips(&spin, 1050, 150, 255, 285);
    spin.show();
    testsupport::expectMatchesReference(&spin, kFolder, QStringLiteral("updown"));
}

} // namespace
