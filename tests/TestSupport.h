#pragma once
// Helpers shared by the tests.

#include <QString>
#include <chrono>
#include <functional>
#include <ostream>

namespace pemtra::test {

// Processes events until `condition` holds or the deadline passes; returns the condition.
bool WaitFor(const std::function<bool()> &condition, std::chrono::milliseconds deadline = std::chrono::seconds(10));

} // namespace pemtra::test

// Readable QString values in test failures.
inline void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }
