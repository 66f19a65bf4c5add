#pragma once

#include <QString>

// For end-to-end tests: writes every shown window with its named controls to the file that
// ORVALEN_TEST_INSPECT names, one control a line. Off when the variable is absent. With
// ORVALEN_TEST_INSPECT_DRAWING=1 each line also gives the font, the place on the screen in pixels
// and the room of its caption, for the tests that judge the drawn text.
namespace WindowReport {

bool Enabled();
// Writes the report; false when inspection is off or the file cannot be written.
bool WriteReport();
QString Report();

} // namespace WindowReport
