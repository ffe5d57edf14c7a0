// The tests' Services(), in place of the program's (app/ProgramServices.cpp).
#include "tests/MainWindowServicesStandIn.h"

namespace pemtra {

namespace {
MainWindowServices builtInServices;
MainWindowServices *servicesInForce = &builtInServices;
} // namespace

MainWindowServices &Services() { return *servicesInForce; }

void SetMainWindowServices(MainWindowServices *services) { servicesInForce = services ? services : &builtInServices; }

} // namespace pemtra
