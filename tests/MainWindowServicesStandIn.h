#pragma once
// The main window's services as the tests set them: the built-in set unless a
// test puts a set of its own in place.

#include "app/MainWindowServices.h"

namespace pemtra {

// nullptr puts the built-in set back. The set must outlive its registration.
void SetMainWindowServices(MainWindowServices *services);

} // namespace pemtra
