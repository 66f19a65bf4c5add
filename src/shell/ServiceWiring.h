#pragma once

// Connects the main form to the routines of the other subsystems at start-up.
void installServices();
