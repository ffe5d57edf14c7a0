#pragma once
// The parameters the pump simulator reads, in a sandboxed table, at values
// that let a run start at once: 60 Hz, 4 poles, a feedback range of 0 to 100,
// 10 s ramps, PI gain 2 and 1 s, no protection on.

#include "DriveTableSandbox.h"

#include <gtest/gtest.h>

namespace pemtra::test {

inline void SetSimulatorParameter(const char *number, float value)
{
    const int32_t index = FindParameterIndex(QString::fromLatin1(number));
    ASSERT_GT(index, 0) << number;
    ParameterTable[index].Values = {value, value, value, value};
}

inline void AddSimulatorParameters()
{
    const char *numbers[] = {
        "b1-03", "b5-02", "b5-03", "b5-09", "C1-01", "C1-02", "C1-05", "C1-06", "d1-01", "d1-02", "d1-03",
        "d1-04", "E1-04", "E2-01", "E2-04", "H1-01", "H1-02", "H1-03", "H1-04", "H1-05", "H2-01", "H2-02",
        "P1-01", "P1-02", "P1-03", "P1-04", "P1-05", "P1-06", "P1-07", "P1-08", "P1-09", "P1-10", "P1-11",
        "P1-12", "P1-13", "P1-14", "P1-15", "P2-01", "P2-02", "P2-03", "P2-04", "P2-05", "P2-06", "P2-07",
        "P2-08", "P3-01", "P3-02", "P3-03", "P3-04", "P3-05", "P3-06", "P3-09", "P3-10", "P3-11", "P3-12",
        "P4-01", "P4-02", "P4-03", "P4-04", "P4-05", "P4-06", "P5-01", "P5-02", "P9-08", "P9-09", "P9-10",
        "P9-11", "P9-13", "P9-14", "P9-15", "P9-16", "P9-25"};
    for (const char *number : numbers) DriveTableSandbox::AddParameter(number, {0, 0, 0, 0}, 70000);
    const std::pair<const char *, float> starts[] = {{"E1-04", 60}, {"E2-04", 4},  {"P1-03", 100},
                                                     {"C1-01", 10}, {"C1-02", 10}, {"b5-02", 2},
                                                     {"b5-03", 1},  {"P1-09", 1000}};
    for (const auto &[number, value] : starts) SetSimulatorParameter(number, value);
}

} // namespace pemtra::test
