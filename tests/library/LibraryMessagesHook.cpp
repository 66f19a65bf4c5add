// The program points the music library's messages at its message box at start-up; the tests of
// the library and of the windows over it do the same, so each message reaches the box, which
// they answer through its responder.

#include <gtest/gtest.h>

#include "library/LibraryMessages.h"
#include "uiservices/MsgBoxEnhanced.h"

namespace {

class LibraryMessagesToMessageBox : public ::testing::Environment {
public:
    void SetUp() override
    {
        LibraryMessages::Show = [](const QString& prompt, int flags, const QString& title) {
            return MsgDefs::AppMessageBox().MsgBox(prompt, flags, title);
        };
    }
    void TearDown() override { LibraryMessages::Show = nullptr; }
};

// gtest owns and deletes the environment.
::testing::Environment* const kLibraryMessages = ::testing::AddGlobalTestEnvironment(new LibraryMessagesToMessageBox);

} // namespace
