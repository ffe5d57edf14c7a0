#pragma once
// The end of the program after a programming error in the built-in tables or
// an unhandled exception: the error box, then the process ends at once without
// saving anything.

#include <QString>
#include <stdexcept>

namespace pemtra::platform {

// What a stop throws where the process is not ended (the tests link such an
// end in place of the program's); the program's handlers of every exception
// let it pass.
struct ProgramStopped : std::runtime_error {
    explicit ProgramStopped(const QString &message)
        : std::runtime_error(message.toStdString()), text(message) {}
    QString text;
};

// Shows `message` in an error box (error icon, OK) and ends the program.
[[noreturn]] void showErrorAndStop(const QString &message);

// Ends the program at once (no box). The program's end is in a file of its own
// (ProgramEnd.cpp) that only the program links.
[[noreturn]] void stopProgram(const QString &reason);

} // namespace pemtra::platform
