// The program's end after a stop: at once, nothing saved. In a file of its own
// that only the program links; the tests link an end of their own in its place.
#include "platform/ProgramStop.h"

#include <cstdio>
#include <cstdlib>

namespace pemtra::platform {

void stopProgram(const QString &)
{
    std::fflush(nullptr);
    std::_Exit(EXIT_FAILURE);
}

} // namespace pemtra::platform
