#pragma once
// The built-in description of every drive parameter the program knows: 352
// positions in a fixed order. Some positions have variants for older and newer
// drive software, chosen by the software-version index when the table is
// built; several defaults and limits come from the drive ratings of the
// selected capacity code, so DriveRatings must be computed first.

#include "drive_model/DriveRatings.h"

#include <array>
#include <cstdint>
#include <span>

namespace pemtra {

// Every software-version index builds this many parameters, in one order.
constexpr int BuiltInParameterCount = 352;

// Rewinds the running list number and adds one record per position with the
// variant the current DriveSelection.SoftwareVersionIndex selects. Build mode 1
// rewrites the records in place and then runs UpdateAllDependencies. A table
// error ends the program.
void BuildParameterTable(int mode);

namespace parameter_rows {

// The software-version indexes that build a row. A position has either one
// row (All), or rows Upto4/From5, Upto5/From6, or Upto2/From3To4/From5.
enum class Indexes : uint8_t { All, Upto2, From3To4, Upto4, From5, Upto5, From6 };

// Whether a row of `which` is the variant built for software-version index `index`.
bool BuildsFor(Indexes which, int index);

// A number of the table: a literal, or a DriveRatings value read at build time
// (times a factor), or the rounded reciprocal of a DriveRatings value.
struct TableNumber {
    enum class Kind : uint8_t { Literal, Rating, RoundedReciprocal };
    Kind kind = Kind::Literal;
    double number = 0;  // the literal, or the factor of the rating
    float DriveRatingsRecord::*rating = nullptr;

    float Evaluate() const;
};

constexpr TableNumber N(double value) { return {TableNumber::Kind::Literal, value, nullptr}; }
constexpr TableNumber Rated(float DriveRatingsRecord::*rating, double factor = 1)
{
    return {TableNumber::Kind::Rating, factor, rating};
}
constexpr TableNumber ReciprocalRounded(float DriveRatingsRecord::*rating)
{
    return {TableNumber::Kind::RoundedReciprocal, 1, rating};
}

// The default of a row: one number for all four control modes, or one each.
struct RowDefault {
    std::array<TableNumber, 4> modes;
    // Implicit, so that a row can give one number for all four modes.
    constexpr RowDefault(TableNumber all) : modes{all, all, all, all} {}
    constexpr RowDefault(TableNumber m0, TableNumber m1, TableNumber m2, TableNumber m3) : modes{m0, m1, m2, m3} {}
};
constexpr RowDefault PerMode(double m0, double m1, double m2, double m3) { return {N(m0), N(m1), N(m2), N(m3)}; }

enum RowFlag : uint8_t {
    NoFlags = 0,
    R = 1u << 0,   // ChangeableWhileRunning
    X1 = 1u << 1,  // TransferExclusion1
    X2 = 1u << 2,  // TransferExclusion2
    S = 1u << 3,   // StoreAfterWrite
};

// Versions from an index on: 0 every version, 256 none.
constexpr int16_t VAll = 0;
constexpr int16_t VNone = 256;

struct ParameterRow {
    uint16_t position;
    Indexes indexes;
    const char *number;  // "b1-01"
    uint16_t reg;
    const char *name;  // UTF-8
    const char *unit;  // UTF-8
    RowDefault value;
    TableNumber minimum;
    TableNumber maximum;
    TableNumber scale;
    uint8_t type;
    uint8_t flags;  // RowFlag bits
    int32_t dependencyClass;
    const char *modes;     // ExistsInMode of control modes 0..3, "1" or "0" each
    int16_t versionsFrom;  // Versions: the indexes from this one to 255
};

// Every row in table order, variants of a position next to each other.
std::span<const ParameterRow> Rows();

} // namespace parameter_rows

} // namespace pemtra
