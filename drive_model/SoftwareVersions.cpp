/*
 * Fills the software version and drive model lists and translates between capacity codes and drive
 * type codes. One constant table serves both directions of the translation, so they agree for
 * every entry in it. The model list takes its order from a second array and its names from that
 * table, so a capacity code added to the array needs a table entry too.
 */
#include "drive_model/SoftwareVersions.h"

#include "drive_model/DriveTables.h"

#include <array>

namespace pemtra {

namespace {

struct DriveTypeCode {
    int32_t capacityCode;
    const char *code;
};

// Voltage-class digit, then the rated output current: "nPm" for n.m A below
// 10 A, three digits of whole amperes above. Code 62 has no model entry; its
// code names its 750 A rating.
constexpr std::array<DriveTypeCode, 45> kDriveTypeCodes{{
    {0, "23P2"},  {1, "26P0"},  {2, "28P0"},  {3, "2012"},  {4, "2018"},  {5, "2027"},  {6, "2034"},
    {7, "2049"},  {8, "2066"},  {9, "2080"},  {10, "2096"}, {11, "2130"}, {12, "2160"}, {13, "2183"},
    {14, "2224"}, {15, "2300"}, {16, "2358"}, {17, "2415"},
    {32, "41P8"}, {33, "43P4"}, {34, "44P8"}, {35, "45P5"}, {36, "49P2"}, {37, "4015"}, {38, "4018"},
    {39, "4024"}, {40, "4039"}, {41, "4045"}, {42, "4060"}, {43, "4075"}, {44, "4112"}, {45, "4150"},
    {46, "4180"}, {47, "4216"}, {48, "4260"}, {49, "4304"}, {50, "4370"}, {51, "4450"}, {52, "4515"},
    {53, "4565"}, {54, "4630"}, {55, "4675"}, {60, "4031"}, {61, "4091"}, {62, "4750"},
}};

// Model-list order of the capacity codes.
constexpr std::array<int32_t, 44> kModelCapacityCodes{
    0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 32, 33, 34, 35,
    36, 37, 38, 39, 60, 40, 41, 42, 43, 61, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55};

constexpr uint16_t kFirstSpecialSoftware = 30030;

} // namespace

void BuildSoftwareVersionList()
{
    AddSoftwareVersion(1, 0, QStringLiteral("Pemtra Standard Software"));
    for (uint16_t position = 2; position <= 9; ++position) {
        // Position 2 gives 30030 and position 9 gives 30037.
        const uint16_t number = static_cast<uint16_t>(kFirstSpecialSoftware + position - 2);
        AddSoftwareVersion(position, number, QStringLiteral("Pemtra <SPC-%1>").arg(number));
    }
    // Zero-based: the nine versions added here occupy indexes 0 to 8.
    SoftwareVersionList.LastBuiltInIndex = 8;
}

void BuildDriveModelList()
{
    // The order follows the current rating, not the code: 60 ("4031") comes between 39 ("4024")
    // and 40 ("4039").
    for (int32_t code : kModelCapacityCodes) AddDriveModel(code, DriveCodeFromIndex(code));
}

QString DriveCodeFromIndex(int32_t capacityCode)
{
    // Searched by value because the codes have gaps, such as 18 to 31, so a code is not a table
    // position.
    for (const auto &entry : kDriveTypeCodes)
        if (entry.capacityCode == capacityCode) return QLatin1String(entry.code);
    return QStringLiteral("UNKNOWN");
}

QString DriveCodeFromIndex2(int32_t capacityCode) { return DriveCodeFromIndex(capacityCode); }

int32_t DriveIndexFromCode(const QString &code)
{
    for (const auto &entry : kDriveTypeCodes)
        if (code == QLatin1String(entry.code)) return entry.capacityCode;
    // Zero could not mean "none", as it is the capacity code of "23P2".
    return NoCapacityCode;
}

} // namespace pemtra
