#include "platform/ProgramStop.h"

#include "platform/MessageLayer.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace pemtra::platform {

namespace {
ProgramEnding &ending()
{
    static ProgramEnding instance;
    return instance;
}
} // namespace

void stopProgram(const QString &reason)
{
    if (ending()) {
        ProgramEnding current = ending();
        current(reason);
    }
    std::fflush(nullptr);
    std::_Exit(EXIT_FAILURE);
}

void showErrorAndStop(const QString &message)
{
    showMessage(MessageIcon::Error, message, ButtonOk);
    stopProgram(message);
}

ProgramEnding setProgramEnding(ProgramEnding e)
{
    ProgramEnding previous = std::move(ending());
    ending() = std::move(e);
    return previous;
}

ThrowOnProgramStop::ThrowOnProgramStop()
    : m_previous(setProgramEnding([](const QString &message) { throw ProgramStopped(message); }))
{
}

ThrowOnProgramStop::~ThrowOnProgramStop() { setProgramEnding(std::move(m_previous)); }

} // namespace pemtra::platform
