// The tests' stopProgram, in place of the program's (platform/ProgramEnd.cpp).
#include "tests/ThrowOnProgramStop.h"

#include <cstdio>
#include <cstdlib>

namespace pemtra::platform {

namespace {
int watchingForStops = 0;
} // namespace

ThrowOnProgramStop::ThrowOnProgramStop() { ++watchingForStops; }

ThrowOnProgramStop::~ThrowOnProgramStop() { --watchingForStops; }

void stopProgram(const QString &reason)
{
    if (watchingForStops > 0) throw ProgramStopped(reason);
    std::fflush(nullptr);
    std::_Exit(EXIT_FAILURE);
}

} // namespace pemtra::platform
