#pragma once
// The end of the program after a programming error in the built-in tables or
// an unhandled exception: the error box, then the process ends at once without
// saving anything. Tests replace the ending so they can observe it.

#include <QString>
#include <functional>
#include <stdexcept>

namespace pemtra::platform {

// Thrown by the test ending instead of ending the process.
struct ProgramStopped : std::runtime_error {
    explicit ProgramStopped(const QString &message)
        : std::runtime_error(message.toStdString()), text(message) {}
    QString text;
};

using ProgramEnding = std::function<void(const QString &message)>;

// Shows `message` in an error box (error icon, OK) and ends the program.
[[noreturn]] void showErrorAndStop(const QString &message);

// Ends the program at once (no box). The installed ending may throw instead.
[[noreturn]] void stopProgram(const QString &reason);

// Replaces the ending; returns the previous one. An ending must not return:
// when it does, the process ends all the same.
ProgramEnding setProgramEnding(ProgramEnding ending);

// For tests: throw ProgramStopped instead of ending the process while alive.
class ThrowOnProgramStop {
public:
    ThrowOnProgramStop();
    ~ThrowOnProgramStop();
    ThrowOnProgramStop(const ThrowOnProgramStop &) = delete;
    ThrowOnProgramStop &operator=(const ThrowOnProgramStop &) = delete;

private:
    ProgramEnding m_previous;
};

} // namespace pemtra::platform
