/*
 * Turns command ids into handler names and passes commands to the registered runner, which is not
 * owned here.
 */
#include "platform/MainCommand.h"

namespace pemtra {

namespace {
MainCommandRunner *g_runner = nullptr;
}

const char *MainCommandHandler(MainCommand command)
{
    switch (command) {
// Makes one case per list entry, so a new command needs no change here.
#define PEMTRA_MAIN_COMMAND_NAME(name, handler) \
    case MainCommand::name: return #handler;
        PEMTRA_MAIN_COMMANDS(PEMTRA_MAIN_COMMAND_NAME)
#undef PEMTRA_MAIN_COMMAND_NAME
    }
    return "";
}

void RegisterMainCommandRunner(MainCommandRunner *runner) { g_runner = runner; }

bool RunMainCommand(MainCommand command) { return g_runner && g_runner->RunCommand(command); }

} // namespace pemtra
