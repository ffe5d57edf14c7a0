/*
 * Checks the defaults that SetDriveDependentDefaults derives from the capacity code, the software
 * version index and the control mode. Ratings writes these three into DriveSelection, runs the
 * calculation and returns the shared DriveRatings record. The fixture puts DriveSelection back
 * after each test, while DriveRatings keeps the results of the last call. The tests go from the
 * table itself through chosen codes and modes to limits that must hold for the whole table.
 */
#include "drive_model/DriveRatings.h"
#include "drive_model/DriveTables.h"
#include "drive_model/DriveState.h"
#include "platform/AppState.h"

#include "tests/TestSupport.h"

#include <gtest/gtest.h>

using namespace pemtra;

namespace {

class DriveRatingsTest : public ::testing::Test {
protected:
    void SetUp() override { saved = DriveSelection; }
    void TearDown() override { DriveSelection = saved; }

    // Returns a reference, not a copy. A test can take it once, call Ratings again without using
    // the result and read the new values through the same name; the earlier values are gone by
    // then.
    const DriveRatingsRecord &Ratings(int capacityCode, int index, int mode = 0)
    {
        DriveSelection.CapacityCode = capacityCode;
        DriveSelection.SoftwareVersionIndex = index;
        DriveSelection.ControlMode = mode;
        SetDriveDependentDefaults();
        return DriveRatings;
    }

    DriveSelectionRecord saved;
};

} // namespace

TEST_F(DriveRatingsTest, TellingRowsAsWritten)
{
    // The first two columns of a table row are codes, so the value at index v stands in column v +
    // 2: the 288.2 of code 0 is in column 2. The floats can be compared exactly because nothing is
    // calculated.
    const std::array<float, 22> rows[4] = {
        {288.2f, 4, 1.9f, 1.2f, 9.842f, 0.1f, 0.1f, 0.3f, 95, 5, 1.4f, 3.2f, 155, 255, 0.01f, 150, 210, 0.4f, 10, 200, 8, 2},
        {18.12f, 1, 260, 72, 0.023f, 2, 1.7f, 1, 110, 20, 160, 415, 155, 255, 0.1f, 150, 210, 0.4f, 2, 1000, 2, 2},
        {576.4f, 6, 1, 0.6f, 38.198f, 0.1f, 0.1f, 0.3f, 95, 5, 1.4f, 1.8f, 310, 510, 0.01f, 300, 420, 0.4f, 15, 200, 8, 2},
        {21.76f, 1, 500, 130, 0.014f, 2, 2.1f, 1, 108, 15, 510, 675, 310, 510, 0.1f, 300, 420, 0.4f, 2, 1000, 2, 2}};
    const int codes[4] = {0, 17, 32, 55};
    for (int r = 0; r < 4; ++r) {
        const DriveRatingRow *found = nullptr;
        for (const DriveRatingRow &row : DriveRatingTable)
            if (row[1] == codes[r]) found = &row;
        ASSERT_NE(found, nullptr) << codes[r];
        for (size_t v = 0; v < 22; ++v) EXPECT_EQ((*found)[v + 2], rows[r][v]) << codes[r] << " value " << v + 1;
    }
    for (const DriveRatingRow &row : DriveRatingTable) {
        // Above code 17 these four columns are exactly twice as high: 155 becomes 310, 255 becomes
        // 510, 150 becomes 300 and 210 becomes 420.
        const bool low = row[0] <= 17;
        EXPECT_EQ(row[14], low ? 155 : 310);
        EXPECT_EQ(row[15], low ? 255 : 510);
        EXPECT_EQ(row[17], low ? 150 : 300);
        EXPECT_EQ(row[18], low ? 210 : 420);
    }
}

TEST_F(DriveRatingsTest, EdgeCasesOfTheRules)
{
    const DriveRatingsRecord &r = Ratings(0, 6, 0);
    EXPECT_EQ(r.CarrierSelection, 1);
    EXPECT_EQ(r.CarrierUpperIndex, 6);
    EXPECT_EQ(r.CarrierMaxDefault, 8);
    EXPECT_EQ(r.CarrierMinDefault, 8);
    EXPECT_EQ(r.CarrierGainDefault, 0);
    EXPECT_EQ(r.InputVoltageDefault, 240);
    EXPECT_EQ(r.MaxVoltageDefault, 230);
    EXPECT_EQ(r.UndervoltageDefault, 190);
    EXPECT_FLOAT_EQ(r.MidVoltageDefault, 17.2f);
    EXPECT_FLOAT_EQ(r.MinVoltageDefault, 10.3f);
    EXPECT_EQ(r.SpeedSearchSelection, 2);
    EXPECT_EQ(r.MotorProtectionTime, 8);

    // Code 0 has 4 as the second value of its row: index 2 leaves the selection at 4, indexes 4
    // and 5 limit it to 3, and index 6 above limited it to 1.
    Ratings(0, 4, 0);
    EXPECT_EQ(r.CarrierSelection, 3);
    EXPECT_EQ(r.CarrierMaxDefault, 10);
    Ratings(0, 2, 0);
    EXPECT_EQ(r.CarrierSelection, 4);  // no version rule below index 3
    Ratings(0, 5, 0);
    EXPECT_EQ(r.CarrierSelection, 3);
    EXPECT_EQ(r.CarrierMaxDefault, 8);  // extended limit from index 5

    Ratings(62, 6, 0);  // no row: the first row's values
    EXPECT_FLOAT_EQ(r.MotorRatedCurrent, 1.9f);
    EXPECT_FLOAT_EQ(r.RatedCurrent, 3.2f);
    // The voltages do not follow the first row: code 0 has 17.2 and 10.3 above, while code 62 gets
    // 13.8 and 6.9.
    EXPECT_FLOAT_EQ(r.MidVoltageDefault, 13.8f);
    EXPECT_FLOAT_EQ(r.MinVoltageDefault, 6.9f);

    Ratings(55, 6, 0);
    EXPECT_EQ(r.UndervoltageDefault, 380);
    EXPECT_EQ(r.InputVoltageDefault, 480);
    EXPECT_EQ(r.MaxVoltageDefault, 460);
    EXPECT_FLOAT_EQ(r.MidVoltageDefault, 27.6f);
    EXPECT_FLOAT_EQ(r.MinVoltageDefault, 13.8f);
}

TEST_F(DriveRatingsTest, CarrierLimitChain)
{
    struct Case {
        int code;
        float upper;  // with index 6 the selection is at most 1, so the chain alone decides
    };
    // The codes stand on both sides of the steps: the limit is 6 at code 11, 2 at 12 and 13, 3 at
    // 14 and 1 from 15. Code 60 lies past the last step and is back at 6.
    const Case cases[] = {{0, 6}, {11, 6}, {12, 2}, {13, 2}, {14, 3}, {15, 1}, {16, 1}, {17, 1}, {32, 6},
                          {46, 6}, {47, 2}, {48, 2}, {49, 3}, {50, 4}, {52, 4}, {53, 1}, {55, 1}, {60, 6}};
    for (const Case &c : cases) EXPECT_EQ(Ratings(c.code, 6).CarrierUpperIndex, c.upper) << c.code;
    // Capacity code 14 with index 0 to 2: 3 unless the selection is higher.
    EXPECT_EQ(Ratings(14, 0).CarrierUpperIndex, std::max(3.0f, DriveRatings.CarrierSelection));
    // A selection above the chain's limit raises it.
    EXPECT_EQ(Ratings(32, 0).CarrierSelection, 6);
    EXPECT_EQ(DriveRatings.CarrierUpperIndex, 6);
    EXPECT_EQ(Ratings(15, 0).CarrierUpperIndex, 1);
}

TEST_F(DriveRatingsTest, ModelsOfBothClassesInEveryControlMode)
{
    struct ModeDefaults {
        float speedSearch, speedCurrent, midFrequency, minFrequency, protection;
    };
    const ModeDefaults modes[4] = {{2, 120, 3, 1.5f, 8}, {1, 120, 3, 1.5f, 8}, {0, 120, 3, 0.5f, 1}, {1, 120, 0, 0, 8}};
    // One code from each voltage class. The per-mode values are the same for both, so one table
    // serves them, and only the voltages are chosen by code.
    for (int code : {5, 40}) {
        for (int mode = 0; mode < 4; ++mode) {
            SCOPED_TRACE(testing::Message() << "code " << code << " mode " << mode);
            const DriveRatingsRecord &r = Ratings(code, 6, mode);
            EXPECT_EQ(r.SpeedSearchSelection, modes[mode].speedSearch);
            EXPECT_EQ(r.SpeedSearchCurrent, modes[mode].speedCurrent);
            EXPECT_EQ(r.MidFrequencyDefault, modes[mode].midFrequency);
            EXPECT_EQ(r.MinFrequencyDefault, modes[mode].minFrequency);
            EXPECT_EQ(r.MotorProtectionTime, modes[mode].protection);
            // The carrier and voltage results do not depend on the control mode.
            EXPECT_EQ(r.CarrierSelection, 1);
            EXPECT_EQ(r.CarrierUpperIndex, 6);
            EXPECT_EQ(r.CarrierMaxDefault, 8);
            EXPECT_EQ(r.InputVoltageDefault, code == 5 ? 240 : 480);
            EXPECT_FLOAT_EQ(r.MidVoltageDefault, code == 5 ? 16.1f : 32.2f);
            EXPECT_FLOAT_EQ(r.MinVoltageDefault, code == 5 ? 8.0f : 16.1f);
        }
        // Index 4: the standard carrier limit and selection at most 3.
        const DriveRatingsRecord &r = Ratings(code, 4, 0);
        EXPECT_EQ(r.CarrierSelection, 3);
        EXPECT_EQ(r.CarrierMaxDefault, 10);
    }
    // A mode outside 0 to 3 leaves the per-mode values of the last call; the protection time becomes 8.
    Ratings(5, 6, 2);
    // Mode 2 goes first because it alone gives 0 and 1 here. After mode 7, the 0 shows a value
    // that was kept and the 8 one that was set anew.
    Ratings(5, 6, 7);
    EXPECT_EQ(DriveRatings.SpeedSearchSelection, 0);
    EXPECT_EQ(DriveRatings.MotorProtectionTime, 8);
}

TEST_F(DriveRatingsTest, StatusPanelsRefreshOnlyWhileRunning)
{
    test::ProgramEventCount refreshed(&ProgramEvents::ratingsChanged);
    AppState.AppRunning = false;
    Ratings(0, 6);
    EXPECT_EQ(refreshed.count, 0);
    AppState.AppRunning = true;
    // The same selection as before, so the event depends on AppRunning and not on a difference in
    // the results.
    Ratings(0, 6);
    EXPECT_EQ(refreshed.count, 1);
    AppState.AppRunning = false;
}

TEST_F(DriveRatingsTest, EveryRowGivesDefaultsInsideTheirLimits)
{
    for (const DriveRatingRow &row : DriveRatingTable) {
        const DriveRatingsRecord &r = Ratings(static_cast<int>(row[0]), 6);
        SCOPED_TRACE(row[0]);
        EXPECT_GE(r.MotorRatedCurrent, 0.1f * r.RatedCurrent);
        EXPECT_LE(r.MotorRatedCurrent, 2 * r.RatedCurrent);
        EXPECT_LE(r.MotorNoLoadCurrent, 0.8f * r.RatedCurrent);
        EXPECT_LT(r.MotorNoLoadCurrent, r.MotorRatedCurrent);
        EXPECT_TRUE(r.CurrentResolution == 0.01f || r.CurrentResolution == 0.1f);
        // For code 0 this is 2 * 3.2 / 0.01 = 640. At a resolution of 0.01 a rated current above
        // 327.67 would no longer fit, so larger models need 0.1.
        EXPECT_LE(2 * r.RatedCurrent / r.CurrentResolution, 65535);  // the raw maximum of E2-01 fits a register
        EXPECT_LE(r.CarrierSelection, r.CarrierUpperIndex);
        EXPECT_GE(r.CarrierMaxStandard, r.CarrierMin);
        EXPECT_GE(r.CarrierMaxExtended, r.CarrierMin);
    }
}
