#pragma once
// Helpers shared by the tests.

#include "drive_model/DriveRatings.h"
#include "drive_model/ProgramState.h"

#include <QString>
#include <chrono>
#include <gtest/gtest.h>
#include <functional>
#include <ostream>

class QLabel;

namespace pemtra::test {

// Processes events until `condition` holds or the deadline passes; returns the condition.
bool WaitFor(const std::function<bool()> &condition, std::chrono::milliseconds deadline = std::chrono::seconds(10));

// Starts a test with empty drive tables and puts the drive selection and
// ratings back when it ends, so one test's tables never leak into the next.
class DriveTableSandbox {
public:
    DriveTableSandbox();
    ~DriveTableSandbox();
    DriveTableSandbox(const DriveTableSandbox &) = delete;
    DriveTableSandbox &operator=(const DriveTableSandbox &) = delete;

    // Empty parameter and monitor tables with their add-routine bookkeeping.
    static void ResetTables();

private:
    DriveSelectionRecord m_selection;
    DriveRatingsRecord m_ratings;
};

// Whether the label shows every line of its text, inside its window, and the
// window fits a screen of 1366 by 768.
::testing::AssertionResult ShowsAllOfItsText(const QLabel *label);

// Runs `action` and gives the text of the error box that stopped the program,
// empty when it did not stop (then no box may have been shown either).
QString StopMessage(const std::function<void()> &action);

} // namespace pemtra::test

// Readable QString values in test failures.
inline void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }
