// The setup wizards' show routine, page change and store on the built
// parameter table, per wizard.

#include "drive_model/DriveState.h"
#include "drive_model/DriveTableBuild.h"
#include "drive_model/DriveTables.h"
#include "platform/AppState.h"
#include "platform/MessageLayer.h"
#include "tests/ActiveValues.h"
#include "tests/DriveTableSandbox.h"
#include "wizard/WizardFlow.h"
#include "tests/ScriptedMessages.h"

#include <gtest/gtest.h>

namespace pemtra {
namespace {

using test::SetTable;
using test::TableValue;

// Gives each test freshly built parameter tables, a running application and known motor values.
// Tests then set further parameters, call ShowWizard to load them into the form, and StoreWizard
// to write the form back to the table.
class WizardFlow : public ::testing::Test {
protected:
    WizardFlow()
    {
        // Members are initialised before this body runs, so the sandbox and the saved running flag
        // are already in place when the tables and AppRunning change. The parameters are set last,
        // because they need the built table.
        BuildDriveTablesAtStartup();
        AppState.AppRunning = true;
        SetTable("E1-04", 60);
        SetTable("E2-04", 4);
    }
    ~WizardFlow() override { AppState.AppRunning = m_running; }


    // Takes the flag's value before the constructor body sets it to true. The destructor puts this
    // value back for later tests.
    bool m_running = AppState.AppRunning;
    test::DriveTableSandbox sandbox;
    platform::ScriptedMessages messages;
};

TEST_F(WizardFlow, ShowingTheSinglePumpWizardKeepsTheMotorAndStoresKeypadSources)
{
    // The value 2 has no counterpart among the wizard's sources, so showing falls back to source
    // 0, and storing then writes 0 over the 2.
    SetTable("b1-01", 2);  // communication: the wizard offers keypad or terminals only
    SetTable("b5-01", 0);
    // A stale entry, so that the empty list below proves that showing the wizard clears it.
    WizardMessages.items.push_back({QStringLiteral("old"), 1, true});
    ShowWizard(QuickSetup, WizardMessages);
    const WizardForm &form = QuickSetup.form;
    EXPECT_TRUE(WizardMessages.items.empty());
    EXPECT_TRUE(form.wizardShown);
    EXPECT_EQ(form.activePage, 1);
    // 1800 agrees with the fixture's 60 Hz and 4 poles: 120 * 60 / 4.
    EXPECT_EQ(form.controls.value("MotorRPM").text, "1800");
    EXPECT_EQ(form.controls.value("E204").text, "4");
    EXPECT_EQ(form.Position("P101"), 0);
    EXPECT_EQ(form.choices.refSource, 0);

    StoreWizard(QuickSetup.form);
    EXPECT_FLOAT_EQ(TableValue("b1-01"), 0);
    EXPECT_FLOAT_EQ(TableValue("E2-04"), 4);
    EXPECT_FLOAT_EQ(TableValue("P1-01"), 0);
    EXPECT_NE(TableValue("b5-01"), 0);  // never its first option
}

TEST_F(WizardFlow, TheContactorWizardStartsEveryRunWithTwoPumps)
{
    SetTable("P1-01", 2);
    // Both the table's 2 and this leftover choice must lose. pumpCount is one less than the number
    // of pumps, so the expected 1 means two pumps, and storing puts 1 into P1-01.
    QuickSetup2.form.choices.pumpCount = 2;  // three pumps chosen in an earlier run
    ShowWizard(QuickSetup2, WizardMessages);
    EXPECT_EQ(QuickSetup2.form.activePage, 0);
    EXPECT_EQ(QuickSetup2.form.choices.pumpCount, 1);
    EXPECT_EQ(QuickSetup2.form.Position("P101"), 1);
    StoreWizard(QuickSetup2.form);
    EXPECT_FLOAT_EQ(TableValue("P1-01"), 1);
}

TEST_F(WizardFlow, TheNetworkWizardStartsFromTheProjectsDriveCountAndStoresTheChosenOne)
{
    SetTable("P9-25", 6);
    // The index is two less than the drive count. This leftover 1 would mean 3 drives, but the
    // project's 6 must win when the wizard is shown.
    QuickSetup3.form.pumpSystems = 1;  // "3 Pumps" from an earlier run
    ShowWizard(QuickSetup3, WizardMessages);
    WizardForm &form = QuickSetup3.form;
    EXPECT_EQ(NetworkSystemSize(form), 6);
    // Index 3 stands for 5 drives, so the page change must write "5" to P925 before the store can
    // pass it on to P9-25.
    form.pumpSystems = 3;
    // Page 14 is the last page, which is why Next is expected to be disabled there.
    form.activePage = 14;
    RunPageChange(QuickSetup3, WizardMessages);
    EXPECT_EQ(form.controls.value("P925").text, "5");
    EXPECT_FALSE(QuickSetup3.page.nextEnabled);
    EXPECT_TRUE(QuickSetup3.page.multiInfoShown);
    StoreWizard(form);
    EXPECT_FLOAT_EQ(TableValue("P9-25"), 5);
    EXPECT_FLOAT_EQ(TableValue("P1-01"), 3);
}

TEST_F(WizardFlow, ThePageChangeListsWarningsAndSendsDuplicateInputsToTheDigitalIoPage)
{
    ShowWizard(QuickSetup, WizardMessages);
    WizardForm &form = QuickSetup.form;
    // Clears what showing the wizard may have set, so that exactly one warning is on and the count
    // text has its singular form.
    QuickSetup.indicators.warnings = {};
    QuickSetup.indicators.warnings[1] = true;
    form.activePage = 5;
    RunPageChange(QuickSetup, WizardMessages);
    ASSERT_EQ(WizardMessages.items.size(), 1u);
    EXPECT_TRUE(QuickSetup.page.unacknowledged);
    EXPECT_TRUE(QuickSetup.page.viewWarningsShown);
    EXPECT_EQ(QuickSetup.page.warningCountText, "1 Active Warning");
    EXPECT_TRUE(QuickSetup.page.multiplexStepShown);
    EXPECT_EQ(form.Label("MULTIPLEX_OPERATION"), "DISABLED");

    // Two inputs with one function (not a multi-function code).
    for (const char *input : {"H101", "H102"}) {
        form.Control(input).items = {QStringLiteral("03-Multi-Step Speed 1")};
        form.Control(input).index = 0;
    }
    // The first page change may have recorded messages; clearing them lets the check below count
    // only those caused by the duplicate inputs. The page is still 5 here, so the expected 11
    // proves that the wizard was moved.
    messages.clear();
    RunPageChange(QuickSetup, WizardMessages);
    EXPECT_EQ(form.activePage, 11);
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.last().text,
              "OPE03: Digital input configuration is incorrect, no duplicate functions are allowed.");
    EXPECT_EQ(messages.last().icon, platform::MessageIcon::Error);
}

} // namespace
} // namespace pemtra
