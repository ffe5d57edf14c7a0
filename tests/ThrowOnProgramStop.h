#pragma once
// How the program ends after a stop, as the tests see it: while a
// ThrowOnProgramStop lives, stopProgram throws ProgramStopped (which the
// program's handlers let pass) instead of ending the test program; without
// one the test program ends there, as the program would.

#include "platform/ProgramStop.h"

namespace pemtra::platform {

class ThrowOnProgramStop {
public:
    ThrowOnProgramStop();
    ~ThrowOnProgramStop();
    ThrowOnProgramStop(const ThrowOnProgramStop &) = delete;
    ThrowOnProgramStop &operator=(const ThrowOnProgramStop &) = delete;
};

} // namespace pemtra::platform
