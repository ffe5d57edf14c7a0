#include "drive_model/DriveRatings.h"
#include "drive_model/DriveTableBuild.h"
#include "drive_model/DriveTables.h"
#include "drive_model/SoftwareVersions.h"

#include <QSet>
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

using namespace pemtra;

namespace {
QList<int> AllCapacityCodes()
{
    QList<int> codes;
    for (int c = 0; c <= 17; ++c) codes << c;
    for (int c = 32; c <= 55; ++c) codes << c;
    codes << 60 << 61 << 62;
    return codes;
}
} // namespace

TEST(DriveTypeCodes, RoundTripOfAllFortyFiveCodes)
{
    QSet<QString> seen;
    for (int code : AllCapacityCodes()) {
        const QString text = DriveCodeFromIndex(code);
        SCOPED_TRACE(code);
        ASSERT_EQ(text.size(), 4);
        EXPECT_EQ(text, text.toUpper());
        EXPECT_EQ(text[0], code <= 17 ? QChar('2') : QChar('4'));
        EXPECT_EQ(DriveIndexFromCode(text), code);
        EXPECT_EQ(DriveCodeFromIndex2(code), text);
        seen.insert(text);
    }
    EXPECT_EQ(seen.size(), 45);
}

TEST(DriveTypeCodes, CodesNameTheRatedCurrentOfTheirRow)
{
    // Voltage digit, then "nPm" below 10 A or three digits of whole amperes.
    for (const DriveRatingRow &row : DriveRatingTable) {
        const int code = static_cast<int>(row[0]);
        const double current = row[13];
        const QString rating = current < 10 ? QStringLiteral("%1P%2").arg(int(current)).arg(int(current * 10 + 0.5) % 10)
                                            : QStringLiteral("%1").arg(int(current + 0.5), 3, 10, QLatin1Char('0'));
        EXPECT_EQ(DriveCodeFromIndex(code).mid(1), rating) << code;
    }
}

TEST(DriveTypeCodes, UnknownNumbersAndTexts)
{
    for (int code : {18, 31, 56, 59, 63, -1, 1000})
        EXPECT_EQ(DriveCodeFromIndex(code), "UNKNOWN") << code;
    EXPECT_NE(DriveCodeFromIndex(62), "UNKNOWN");
    const QString lower = DriveCodeFromIndex(0).toLower();
    for (const QString &text : {QStringLiteral("UNKNOWN"), QString(), lower, DriveCodeFromIndex(0) + ' ',
                                DriveCodeFromIndex(0).left(3)})
        EXPECT_EQ(DriveIndexFromCode(text), NoCapacityCode) << text.toStdString();
}

TEST(DriveTypeCodes, ListsAfterStartup)
{
    BuildDriveTablesAtStartup();
    ASSERT_EQ(SoftwareVersionList.Count, 9);
    EXPECT_EQ(SoftwareVersionList.LastBuiltInIndex, 8);
    EXPECT_EQ(SoftwareVersionList[1].SoftwareNumber, 0);
    EXPECT_EQ(SoftwareVersionList[1].Text, "Pemtra Standard Software");
    for (int position = 2; position <= 9; ++position) {
        EXPECT_EQ(SoftwareVersionList[position].Position, position);
        EXPECT_EQ(SoftwareVersionList[position].SoftwareNumber, 30030 + position - 2);
        EXPECT_TRUE(SoftwareVersionList[position].Text.startsWith("Pemtra <"));
        EXPECT_TRUE(SoftwareVersionList[position].Text.endsWith(">"));
    }
    ASSERT_EQ(ModelList.Count, 44);
    for (int i = 1; i <= ModelList.Count; ++i) {
        EXPECT_EQ(ModelList[i].Position, i);
        EXPECT_EQ(DriveIndexFromCode(ModelList[i].Text), ModelList[i].CapacityCode);
        // The rating table follows the model list row for row.
        EXPECT_EQ(static_cast<int>(DriveRatingTable[static_cast<size_t>(i - 1)][0]), ModelList[i].CapacityCode);
        EXPECT_EQ(DriveRatingTable[static_cast<size_t>(i - 1)][0], DriveRatingTable[static_cast<size_t>(i - 1)][1]);
    }
    EXPECT_EQ(ModelList[27].CapacityCode, 60);
    EXPECT_EQ(ModelList[32].CapacityCode, 61);
}
