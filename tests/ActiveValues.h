#pragma once
// The active control mode's value of a parameter of the built table, by its
// number, as the wizards load and store it.

#include "drive_model/DriveTables.h"

#include <gtest/gtest.h>

namespace pemtra::test {

inline ParameterDef &TableEntry(const char *number)
{
    const int index = FindParameterIndex(QString::fromLatin1(number));
    EXPECT_GT(index, 0) << number;
    return ParameterTable[index];
}
inline void SetTable(const char *number, float value) { TableEntry(number).ActiveValue() = value; }
inline float TableValue(const char *number) { return TableEntry(number).ActiveValue(); }

} // namespace pemtra::test
