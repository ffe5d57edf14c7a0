#pragma once
// What the drive model calls in the windows above it. The main window fills
// these in; the drive model never includes window code.

#include <functional>

namespace pemtra {

struct DriveModelHooksRecord {
    // Refreshes the main window's status panels after new ratings.
    std::function<void()> UpdateStatusPanels;
    // The system beep that goes with some file warnings.
    std::function<void()> Beep;
    // Shows the "Project Information" window modally (asked for before a parameter file is saved).
    std::function<void()> ShowProjectInformation;
};

extern DriveModelHooksRecord DriveModelHooks;

} // namespace pemtra
