/*
 * Builds the global parameter table for chosen combinations of software-version index, capacity
 * and control mode, and compares the records with expected values. The tests write DriveSelection
 * first, derive the defaults that depend on it, and only then call BuildParameterTable, because
 * the build takes its variants and ratings from that shared state. BuildNew starts from reset
 * tables, while BuildInPlace rewrites the records already there and also applies the dependency
 * rules. Records and list numbers count from 1, so loops run from 1 up to and including Count.
 */
#include "drive_model/ParameterTable.h"

#include "drive_model/DriveRatings.h"
#include "drive_model/DriveTables.h"
#include "drive_model/DriveState.h"
#include "platform/MessageLayer.h"
#include "platform/ProgramStop.h"
#include "tests/DriveTableSandbox.h"
#include "tests/TestSupport.h"
#include "tests/ScriptedMessages.h"
#include "tests/ThrowOnProgramStop.h"

#include <QStringList>
#include <array>

#include <gtest/gtest.h>

using namespace pemtra;

namespace {

// The helpers are static because they work on global state and need nothing from the fixture
// object. The data members matter through their lifetime: googletest makes a new fixture for each
// test, so messages, the stop handler and the sandbox are in place before the test body runs and
// are gone after it.
class ParameterTableTest : public ::testing::Test {
protected:

    // Changes the selection without building, so that a test can follow it with either build mode.
    // The table keeps describing the previous selection until BuildParameterTable is called.
    static void Select(int index, int capacity, int mode)
    {
        DriveSelection.SoftwareVersionIndex = index;
        DriveSelection.CapacityCode = capacity;
        DriveSelection.ControlMode = mode;
        // Must come after the three assignments: it takes no arguments and can only work from the
        // selection stored by then.
        SetDriveDependentDefaults();
    }

    // A fresh build mode 0, as at start-up but for the given selection.
    static void BuildNewFor(int index, int capacity = 0, int mode = 0)
    {
        // Tests call this helper repeatedly in a loop, so the tables are reset first to keep
        // records of the previous selection from showing through in the next build.
        test::DriveTableSandbox::ResetTables();
        Select(index, capacity, mode);
        BuildParameterTable(BuildNew);
    }

    // Returns the live record, not a copy, so a later build in place is visible through the
    // reference. The table must have been built before.
    static ParameterDef &Find(const char *number)
    {
        const int32_t at = FindParameterIndex(QLatin1String(number));
        EXPECT_GT(at, 0) << number;
        // EXPECT_GT records a failure but does not end the test, so an unknown number falls back
        // to record 1 to keep the index within the table. The caller's later comparisons may then
        // fail as well; the first message, which carries the number, is the one to read.
        return ParameterTable[at > 0 ? at : 1];
    }

    // Takes the numbers by table position, so comparing two of these lists checks the order as
    // well as the contents.
    static QStringList NumbersInOrder()
    {
        QStringList numbers;
        for (int i = 1; i <= ParameterTable.Count; ++i) numbers << ParameterTable[i].NumberText();
        return numbers;
    }

    // The table errors end the test instead of the process; the box text is the failure.
    platform::ScriptedMessages messages;
    // Turns a program stop into a ProgramStopped exception. The test that sweeps all selections
    // catches it to name the combination; elsewhere googletest reports it as a failure of that
    // test.
    platform::ThrowOnProgramStop stop;
    test::DriveTableSandbox sandbox;
};

// The order is fixed as R, X1, X2, S with one space between, so expected strings must follow it: a
// record with both exclusions gives "X1 X2", never "X2 X1". A record with no flag gives an empty
// text.
QString FlagText(const ParameterDef &def)
{
    QStringList flags;
    if (def.ChangeableWhileRunning) flags << QStringLiteral("R");
    if (def.TransferExclusion1) flags << QStringLiteral("X1");
    if (def.TransferExclusion2) flags << QStringLiteral("X2");
    if (def.StoreAfterWrite) flags << QStringLiteral("S");
    return flags.join(QLatin1Char(' '));
}

// Writes one digit per control mode, mode 0 first: "1010" stands for a parameter that exists in
// modes 0 and 2 only.
QString ModeText(const ParameterDef &def)
{
    QString modes;
    for (bool exists : def.ExistsInMode) modes += exists ? QLatin1Char('1') : QLatin1Char('0');
    return modes;
}

// The first three fields are the selection to build for, and the rest is what the record must then
// hold. Rated rows tie their limits together: for E2-01 the minimum is a twentieth of the maximum,
// 0.32 of 6.4 at capacity 0 and 41.5 of 830 at capacity 17. The scale follows the resolution, 100
// for 0.01 A and 10 for 0.1 A.
struct RowCase {
    int index;
    int capacity;
    int mode;
    const char *number;
    const char *name;
    const char *unit;
    std::array<float, 4> values;
    float minimum;
    float maximum;
    float scale;
    int type;
    const char *flags;
    int dependencyClass;
    const char *modes;
    int versionsFrom;  // 256: no version
};

// Lies above the indices 0 to 8 that the tests build for. A row marked with it is still expected
// in the table and enabled, as C6-01 at index 5 shows; only its version set differs.
constexpr int kNone = 256;

// Rows where variants, ratings, conditions or odd texts are, per software-version
// index. Rating values: capacity 0 (200 V, 0.01 A), 3, 17 (200 V, 0.1 A), 32 and 55 (400 V).
const RowCase kRowCases[] = {
    // index 0
    {0, 0, 0, "A1-00", "Language Selection", "", {0, 0, 0, 0}, 0, 6, 1, 1, "R", 0, "1111", 0},
    {0, 0, 0, "b1-01", "Reference Source", "", {0, 0, 0, 0}, 0, 3, 1, 1, "", 0, "1111", 0},
    {0, 0, 0, "b1-03", "Stopping Method", "", {0, 0, 0, 0}, 0, 3, 1, 1, "", 0, "1111", 0},
    {0, 0, 0, "L5-03", "Maximum Restart Time After Fault", "sec.", {180, 180, 180, 180}, 0.5f, 600, 10, 0, "", 0, "1111", 0},
    {0, 0, 0, "P4-04", "Thrust Bearing Acceleration Time", "sec.", {2, 2, 2, 2}, 0, 6000, 10, 0, "R", 0, "1111", 0},
    {0, 0, 0, "P4-06", "Thrust Bearing Deceleration Time", "sec.", {1, 1, 1, 1}, 0, 6000, 10, 0, "R", 0, "1111", 3},
    {0, 0, 0, "P1-12", "Not Maintaining Set Point and Loss of Prime Time", "sec.", {60, 60, 60, 60}, 0, 3600, 1, 0, "R", 0, "1111", 0},
    {0, 0, 0, "F6-01", "Communication Bus Fault Selection", "", {1, 1, 1, 1}, 0, 3, 1, 1, "", 0, "1111", 0},
    // index 1
    {1, 3, 1, "H2-01", "Output Terminal M1-M2 Selection", "", {64, 64, 64, 64}, 0, 68, 1, 1, "", 0, "1111", 0},
    {1, 3, 1, "d1-01", "Set-Point 1", "", {0, 0, 0, 0}, 0, 60000, 1, 0, "R", 9, "1111", 0},
    {1, 3, 1, "o1-01", "User Monitor Selection", "", {6, 6, 6, 6}, 4, 128, 1, 2, "R", 0, "1111", 0},
    {1, 3, 1, "b3-01", "Speed Search at Start", "", {1, 1, 1, 1}, 0, 3, 1, 1, "", 0, "1010", 0},
    {1, 3, 1, "E1-08", "Middle Output Voltage A", "V", {16.1f, 16.1f, 16.1f, 16.1f}, 0, 255, 10, 0, "X1 X2", 5, "1110", 0},
    // index 2: a 0.1 A row in control mode 2
    {2, 17, 2, "E2-01", "Motor Rated Current", "A", {260, 260, 260, 260}, 41.5f, 830, 10, 0, "X1 X2", 0, "1111", 0},
    {2, 17, 2, "E2-03", "Motor No-Load Current", "A", {72, 72, 72, 72}, 0, 332, 10, 0, "X1 X2", 0, "1111", 0},
    {2, 17, 2, "L1-02", "Motor Protection Time Constant", "min.", {1, 1, 1, 1}, 0.1f, 20, 10, 0, "", 0, "1111", 0},
    {2, 17, 2, "E1-09", "Minimum Output Frequency", "Hz", {0.5f, 0.5f, 0.5f, 0.5f}, 0, 200, 10, 0, "", 5, "1111", 0},
    {2, 17, 2, "b3-01", "Speed Search at Start", "", {0, 0, 0, 0}, 0, 3, 1, 1, "", 0, "1010", 0},
    {2, 17, 2, "L5-03", "Maximum Restart Time After Fault", "sec.", {180, 180, 180, 180}, 0.5f, 600, 10, 0, "", 0, "1111", 0},
    // index 3: the L5-03 and P4-04 middle variants
    {3, 0, 0, "L5-03", "Maximum Restart Time After Fault", "sec.", {180, 180, 180, 180}, 10, 3600, 10, 0, "", 0, "1111", 0},
    {3, 0, 0, "P4-04", "Thrust Bearing Acceleration Time", "sec.", {1, 1, 1, 1}, 0, 6000, 10, 0, "R", 0, "1111", 0},
    {3, 0, 0, "P5-03", "Hand/Auto During Run Selection", "", {0, 0, 0, 0}, 0, 1, 1, 1, "X1", 0, "1111", 3},
    // index 4: the last of the older variants
    {4, 0, 0, "b5-03", "PID I Time", "sec.", {5, 5, 5, 5}, 0, 360, 10, 0, "R", 0, "1111", 0},
    {4, 0, 0, "C6-01", "Normal Duty Selection", "", {2, 2, 2, 2}, 1, 2, 1, 1, "", 0, "1111", 0},
    {4, 0, 0, "C6-02", "Carrier Frequency Selection", "", {3, 3, 3, 3}, 0, 15, 1, 1, "X1 X2", 8, "1111", 0},
    {4, 0, 0, "C6-03", "Carrier Frequency Max.", "kHz", {10, 10, 10, 10}, 0.4f, 10, 10, 0, "X1 X2", 7, "1100", 0},
    {4, 0, 0, "C6-04", "Carrier Frequency Min.", "kHz", {10, 10, 10, 10}, 0.4f, 10, 10, 0, "X1 X2", 17, "1100", 0},
    {4, 0, 0, "C6-05", "Carrier Frequency Proportional Gain", "", {0, 0, 0, 0}, 0, 99, 1, 0, "", 18, "1100", 0},
    {4, 0, 0, "P4-04", "Thrust Bearing Acceleration Time", "sec.", {1, 1, 1, 1}, 0, 6000, 10, 0, "R", 0, "1111", 0},
    {4, 0, 0, "b5-12", "Feedback Loss Detetection Selection", "", {0, 0, 0, 0}, 0, 2, 1, 1, "X1", 0, "1111", 0},
    // index 5: the newer variants, the newest not yet
    {5, 55, 1, "b5-03", "PID I Time", "sec.", {3, 3, 3, 3}, 0, 360, 10, 0, "R", 0, "1111", 5},
    {5, 55, 1, "C6-01", "Normal Duty Selection", "", {2, 2, 2, 2}, 1, 2, 1, 1, "", 0, "1111", kNone},
    {5, 55, 1, "C6-03", "Carrier Frequency Max.", "kHz", {2, 2, 2, 2}, 0.4f, 2, 10, 0, "X1 X2", 7, "1100", 5},
    {5, 55, 1, "C6-04", "Carrier Frequency Min.", "kHz", {2, 2, 2, 2}, 0.4f, 2, 10, 0, "X1 X2", 17, "1100", kNone},
    {5, 55, 1, "C6-05", "Carrier Frequency Proportional Gain", "", {0, 0, 0, 0}, 0, 99, 1, 0, "", 18, "1100", kNone},
    {5, 55, 1, "E2-01", "Motor Rated Current", "A", {500, 500, 500, 500}, 67.5f, 1350, 10, 0, "X1 X2", 0, "1111", 0},
    {5, 55, 1, "A1-00", "Language Selection", "", {0, 0, 0, 0}, 0, 6, 1, 1, "R", 0, "1111", 0},
    {5, 55, 1, "L5-03", "Maximum Restart Time After Fault", "sec.", {20, 20, 20, 20}, 10, 3600, 10, 0, "", 0, "1111", 5},
    {5, 55, 1, "P4-04", "Thrust Bearing Acceleration Time", "sec.", {1, 1, 1, 1}, 0, 600, 10, 0, "R", 0, "1111", 0},
    {5, 55, 1, "P8-01", "Pressure and Level Control Select", "", {0, 0, 0, 0}, 0, 1, 1, 1, "", 0, "1111", 5},
    {5, 55, 1, "P9-25", "Higest Node Address", "", {8, 8, 8, 8}, 2, 16, 1, 0, "R", 0, "1111", 5},
    {5, 55, 1, "L8-02", "OH Pre-alarm Level", "°C", {108, 108, 108, 108}, 50, 130, 1, 0, "", 0, "1111", 0},
    {5, 55, 1, "H1-12", "External Fault 3 Delay Time", "sec.", {0, 0, 0, 0}, 0, 300, 100, 0, "R", 0, "1111", 5},
    // index 6: the start-up selection, newest variants
    {6, 0, 0, "A1-00", "Language Selection", "", {0, 0, 0, 0}, 0, 5, 1, 1, "R", 0, "1111", 0},
    {6, 0, 0, "b1-01", "Reference Source", "", {0, 0, 0, 0}, 0, 5, 1, 1, "", 0, "1111", 6},
    {6, 0, 0, "b1-03", "Stopping Method", "", {1, 1, 1, 1}, 0, 3, 1, 1, "", 0, "1111", 0},
    {6, 0, 0, "b5-12", "Feedback Loss Detetection Selection", "", {2, 2, 2, 2}, 0, 2, 1, 1, "X1", 0, "1111", 5},
    {6, 0, 0, "C6-02", "Carrier Frequency Selection", "", {1, 1, 1, 1}, 0, 15, 1, 1, "X1 X2", 8, "1111", 0},
    {6, 0, 0, "C6-03", "Carrier Frequency Max.", "kHz", {8, 8, 8, 8}, 0.4f, 8, 10, 0, "X1 X2", 7, "1100", 5},
    {6, 0, 0, "E1-01", "Input Voltage", "V", {240, 240, 240, 240}, 155, 255, 1, 0, "X1 X2", 0, "1111", 0},
    {6, 0, 0, "E2-01", "Motor Rated Current", "A", {1.9f, 1.9f, 1.9f, 1.9f}, 0.32f, 6.4f, 100, 0, "X1 X2", 0, "1111", 0},
    {6, 0, 0, "E2-03", "Motor No-Load Current", "A", {1.2f, 1.2f, 1.2f, 1.2f}, 0, 2.56f, 100, 0, "X1 X2", 0, "1111", 0},
    {6, 0, 0, "L2-05", "Undervoltage Detection Level", "V", {190, 190, 190, 190}, 150, 210, 1, 0, "X2", 0, "1111", 0},
    {6, 0, 0, "n3-01", "High Slip Braking Decel. Frequeny Width", "%", {5, 5, 5, 5}, 1, 20, 1, 0, "", 0, "1111", 0},
    {6, 0, 0, "P8-01", "Water Level / Suction Pressure Selection", "", {0, 0, 0, 0}, 0, 1, 1, 1, "", 24, "1111", 6},
    {6, 0, 0, "P8-08", "Low Level Detection Time Delay", "min.", {0.1f, 0.1f, 0.1f, 0.1f}, 0, 300, 10, 0, "R", 27, "1111", 6},
    {6, 0, 0, "P9-25", "Higest Node Address", "", {8, 8, 8, 8}, 2, 8, 1, 0, "R", 0, "1111", 5},
    {6, 0, 0, "P9-40", "Rate Source", "", {0, 0, 0, 0}, 0, 1, 1, 1, "R", 0, "1111", 6},
    {6, 0, 0, "P4-31", "Minimum Geothermal Temperature Input", "°F", {0, 0, 0, 0}, -110, 440, 10, 0, "", 0, "1111", 6},
    // index 7: a 400 V row in control mode 3
    {7, 32, 3, "P9-29", "NET Start Delay Time", "sec.", {2, 2, 2, 20}, 0, 60, 10, 0, "R", 0, "1111", 5},
    {7, 32, 3, "P9-32", "Lag Follower Deceleration Time", "sec.", {60, 60, 60, 60}, 0, 1000, 10, 0, "R", 0, "1111", 7},
    {7, 32, 3, "P9-51", "Low Water Level Turn-Off Method", "", {0, 0, 0, 0}, 0, 1, 1, 1, "", 26, "1111", 7},
    {7, 32, 3, "L2-05", "Undervoltage Detection Level", "V", {380, 380, 380, 380}, 300, 420, 1, 0, "X2", 0, "1111", 0},
    {7, 32, 3, "E1-01", "Input Voltage", "V", {480, 480, 480, 480}, 310, 510, 1, 0, "X1 X2", 0, "1111", 0},
    {7, 32, 3, "E1-05", "Maximum Voltage", "V", {460, 460, 460, 460}, 0, 510, 10, 0, "X1 X2", 0, "1111", 0},
    {7, 32, 3, "E1-07", "Middle Output Frequency A", "Hz", {0, 0, 0, 0}, 0, 200, 10, 0, "", 5, "1110", 0},
    {7, 32, 3, "E1-10", "Minimum Output Voltage", "V", {20.7f, 20.7f, 20.7f, 20.7f}, 0, 510, 10, 0, "X1 X2", 5, "1110", 0},
    {7, 32, 3, "E2-05", "Motor Terminal Resistance", "Ohm", {38.198f, 38.198f, 38.198f, 38.198f}, 0, 65, 1000, 0, "X1 X2", 0, "1111", 0},
    {7, 32, 3, "b8-04", "Energy Saving Coefficient", "", {576.4f, 576.4f, 576.4f, 576.4f}, 0, 655, 100, 0, "", 0, "1100", 0},
    {7, 32, 3, "H4-01", "Terminal FM Signal Selection", "", {2, 2, 2, 2}, 0, 52, 1, 2, "", 0, "1111", 0},
    // index 8
    {8, 32, 3, "L1-06", "Motor Overload Power Up Selection", "", {0, 0, 0, 0}, 0, 1, 1, 1, "", 0, "1111", 8},
    {8, 32, 3, "E1-03", "V/f Selection", "", {15, 15, 15, 15}, 0, 255, 1, 1, "S", 6, "1111", 0},
    {8, 32, 3, "C4-02", "Torque Compensation Time", "msec.", {200, 200, 200, 200}, 0, 10000, 1, 0, "", 0, "1110", 0},
    {8, 32, 3, "P9-99", "Network Compatibility Selection", "", {1, 1, 1, 1}, 0, 1, 1, 1, "", 0, "1111", 6},
    {8, 32, 3, "P6-03", "Flow Accumulation Reset", "", {0, 0, 0, 0}, 0, 1, 1, 1, "R", 0, "1111", kNone},
};

TEST_F(ParameterTableTest, RowsAsBuiltForTheirSelection)
{
    // Each case gets its own complete build, so the cases do not depend on their order and a new
    // one can be added anywhere.
    for (const RowCase &c : kRowCases) {
        SCOPED_TRACE(testing::Message() << c.number << " index " << c.index << " capacity " << c.capacity
                                        << " mode " << c.mode);
        BuildNewFor(c.index, c.capacity, c.mode);
        const ParameterDef &def = Find(c.number);
        // Also exposes the fallback in Find: if record 1 came back for an unknown number, its
        // number differs here.
        EXPECT_EQ(def.NumberText(), QLatin1String(c.number));
        EXPECT_EQ(def.Name, QString::fromUtf8(c.name));
        // Units such as "°C" and "°F" are not ASCII, so the text has to be read as UTF-8; the
        // numbers and flags are plain ASCII and can use Latin-1.
        EXPECT_EQ(def.Unit, QString::fromUtf8(c.unit));
        for (size_t m = 0; m < 4; ++m) EXPECT_FLOAT_EQ(def.Values[m], c.values[m]) << "mode " << m;
        // The default is the entry for the selected control mode. P9-29 in mode 3 has the values
        // 2, 2, 2, 20 and so must default to 20, which a build that took the entry of mode 0 would
        // miss.
        EXPECT_FLOAT_EQ(def.Default, c.values[static_cast<size_t>(c.mode)]);
        EXPECT_FLOAT_EQ(def.Minimum, c.minimum);
        EXPECT_FLOAT_EQ(def.Maximum, c.maximum);
        EXPECT_FLOAT_EQ(def.Scale, c.scale);
        EXPECT_EQ(def.Type, c.type);
        EXPECT_EQ(FlagText(def), QLatin1String(c.flags));
        EXPECT_EQ(def.DependencyClass, c.dependencyClass);
        EXPECT_EQ(ModeText(def), QLatin1String(c.modes));
        EXPECT_EQ(def.Versions, VersionsFrom(c.versionsFrom));
        // Holds even for rows with a dependency class, such as C6-03 with class 7, because a new
        // build records the class without applying its rule.
        EXPECT_TRUE(def.Enabled);
        EXPECT_FALSE(def.Skip);
        EXPECT_EQ(def.AccessLevel, 0);
    }
    EXPECT_TRUE(messages.shown().empty());
}

// Variants may change a parameter's name, limits or default, but not its place or register. P8-01
// has different names at indices 5 and 6 and must stay at position 299 with register 0x0860 in
// both. Registers do not rise with the position, so neither can be worked out from the other.
TEST_F(ParameterTableTest, RegistersAndNumbersAtKnownPositions)
{
    struct Position { int listNumber; const char *number; uint16_t reg; };
    const Position positions[] = {{1, "A1-00", 0x0100}, {37, "b5-32", 0x085F}, {54, "C6-01", 0x0223},
                                  {83, "E2-01", 0x030E}, {129, "L1-06", 0x04E6}, {178, "o2-06", 0x050A},
                                  {237, "P4-04", 0x0118}, {299, "P8-01", 0x0860}, {347, "P9-40", 0x089D},
                                  {352, "P9-99", 0x0875}};
    for (int index = 0; index <= 8; ++index) {
        BuildNewFor(index);
        for (const Position &p : positions) {
            SCOPED_TRACE(testing::Message() << p.number << " index " << index);
            EXPECT_EQ(ParameterTable[p.listNumber].NumberText(), QLatin1String(p.number));
            EXPECT_EQ(ParameterTable[p.listNumber].Register, p.reg);
            EXPECT_EQ(ParameterTable[p.listNumber].ListNumber, p.listNumber);
        }
    }
}

TEST_F(ParameterTableTest, EveryIndexBuildsTheSameNumbersInOneOrder)
{
    // Index 0 serves as the reference and is built once more in the loop, which also shows that a
    // repeated build gives the same list.
    BuildNewFor(0);
    const QStringList reference = NumbersInOrder();
    ASSERT_EQ(reference.size(), BuiltInParameterCount);
    // removeDuplicates changes the list it is called on and returns how many entries it dropped,
    // so it works on a copy and 0 means that every number is unique. Looking up a parameter by
    // number relies on that.
    QStringList distinct = reference;
    EXPECT_EQ(distinct.removeDuplicates(), 0);

    for (int index = 0; index <= 8; ++index) {
        SCOPED_TRACE(testing::Message() << "index " << index);
        BuildNewFor(index);
        EXPECT_EQ(ParameterTable.Count, BuiltInParameterCount);
        EXPECT_EQ(RunningListNumber, BuiltInParameterCount);
        EXPECT_EQ(NumbersInOrder(), reference);
        // Asserts rather than expects, since one shifted record would put all those after it out
        // of step and flood the output.
        for (int i = 1; i <= ParameterTable.Count; ++i) ASSERT_EQ(ParameterTable[i].ListNumber, i);
    }
    EXPECT_TRUE(messages.shown().empty());
}

TEST_F(ParameterTableTest, BuildInPlaceRewritesRecordsWithoutChangingTheCount)
{
    BuildNewFor(6, 0, 0);
    // Kept to show later that the rewrite leaves the records at the same address, which references
    // held elsewhere, like the one below, depend on.
    ParameterDef *const first = &ParameterTable[1];
    // An option list made after the first build must survive a rewrite.
    ParameterDef &language = ParameterTable[1];
    language.Options.Count = 1;
    language.Options.Items[1] = QStringLiteral("00-English");
    // A marker in the first slot past the built-in records: a rewrite that ran one record too far
    // would replace this name.
    ParameterTable[BuiltInParameterCount + 1].Name = QStringLiteral("untouched");

    // Differs from the first selection in index, capacity and mode, so values left over from the
    // first build can be told apart.
    Select(2, 17, 2);
    BuildParameterTable(BuildInPlace);

    EXPECT_EQ(ParameterTable.Count, BuiltInParameterCount);
    EXPECT_EQ(LastParameterListNumber, BuiltInParameterCount);
    EXPECT_EQ(&ParameterTable[1], first);
    EXPECT_EQ(language.Options.Count, 1);
    EXPECT_EQ(language.Options.Items[1], QStringLiteral("00-English"));
    EXPECT_EQ(ParameterTable[BuiltInParameterCount + 1].Name, QStringLiteral("untouched"));
    for (int i = 1; i <= ParameterTable.Count; ++i) {
        const ParameterDef &def = ParameterTable[i];
        SCOPED_TRACE(def.NumberText().toStdString());
        // Both the staged value and the default must be the entry for mode 2. They are compared
        // exactly because they should be plain copies of it.
        EXPECT_EQ(def.StagedValue, def.Values[2]);
        EXPECT_EQ(def.Default, def.Values[2]);
    }
    // The rewrite took the variants and ratings of the new selection.
    EXPECT_FLOAT_EQ(Find("A1-00").Maximum, 6);
    EXPECT_FLOAT_EQ(Find("L5-03").Minimum, 0.5f);
    // The first selection gave E2-01 a scale of 100 and a default of 1.9, so 10 and 260 can only
    // come from the rewrite.
    EXPECT_FLOAT_EQ(Find("E2-01").Scale, 10);
    EXPECT_FLOAT_EQ(Find("E2-01").Default, 260);
    EXPECT_FLOAT_EQ(Find("L1-02").Default, 1);
    EXPECT_EQ(Find("b5-03").Versions, AllVersions());
}

TEST_F(ParameterTableTest, OnlyBuildInPlaceRunsTheDependencyRules)
{
    // Capacity 0 at index 2 selects carrier 4, below 15, which disables C6-03 to C6-05.
    BuildNewFor(2, 0, 0);
    EXPECT_TRUE(Find("C6-03").Enabled);
    EXPECT_TRUE(Find("C6-04").Enabled);

    // The selection is the same as before, so the change in Enabled below comes from the build
    // mode alone.
    Select(2, 0, 0);
    BuildParameterTable(BuildInPlace);
    EXPECT_FALSE(Find("C6-03").Enabled);
    EXPECT_FALSE(Find("C6-04").Enabled);
    EXPECT_FALSE(Find("C6-05").Enabled);
    EXPECT_TRUE(Find("E1-04").Enabled);  // E1-03 defaults to 15
}

TEST_F(ParameterTableTest, EveryIndexCapacityAndControlModePassesTheTableChecks)
{
    // BuildInPlace does not change the count, so one new build has to fill the table before the
    // sweep rewrites it.
    Select(6, 0, 0);
    ASSERT_NO_THROW(BuildParameterTable(BuildNew));
    for (int index = 0; index <= 8; ++index)
        for (const DriveRatingRow &row : DriveRatingTable)
            for (int mode = 0; mode <= 3; ++mode) {
                // The second column of a rating row supplies the capacity code, so rows added to
                // the rating table join the sweep by themselves.
                const int capacity = static_cast<int>(row[1]);
                Select(index, capacity, mode);
                // Catching the stop here adds a failure that names the combination and lets the
                // sweep go on to the next one.
                try {
                    BuildParameterTable(BuildInPlace);
                } catch (const platform::ProgramStopped &stopped) {
                    ADD_FAILURE() << "index " << index << " capacity " << capacity << " mode " << mode << ": "
                                  << stopped.text.toStdString();
                }
                // Ends the sweep at the first wrong count, because all later combinations rewrite
                // this same table.
                ASSERT_EQ(ParameterTable.Count, BuiltInParameterCount);
                ASSERT_EQ(RunningListNumber, BuiltInParameterCount);
            }
    EXPECT_TRUE(messages.shown().empty());
}

} // namespace
