// "Setup Wizard" from the started program: offline it asks for the run mode,
// the project and the drive, then the system type opens the chosen wizard,
// whose "Go!" stores into the program's parameter set; online the network
// wizard's "Go!" reaches the network transfer window through the write command.

#include "comm/CommState.h"
#include "comm/windows/NetworkWindows.h"
#include "drive_model/DriveState.h"
#include "drive_model/DriveTables.h"
#include "platform/AppState.h"
#include "platform/DialogResults.h"
#include "platform/MainCommand.h"
#include "platform/MessageLayer.h"
#include "platform/PasswordHash.h"
#include "platform/ProgramOptions.h"
#include "platform/windows/NumericEdit.h"
#include "tests/ActiveValues.h"
#include "tests/DriveTableSandbox.h"
#include "tests/NamedWindows.h"
#include "tests/RunningProgram.h"
#include "tests/SettingsSandbox.h"
#include "wizard/WizardRecords.h"
#include "wizard/windows/QuickSetupWindow.h"
#include "wizard/windows/WizardEntryWindows.h"
#include "tests/ScriptedMessages.h"

#include <QComboBox>
#include <QLCDNumber>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>

namespace pemtra::test {
namespace {

NamedWindows::Step Click(const char *window, const char *button)
{
    return {window, [button](QWidget *modal) { ClickNamed(modal, button); }};
}

// Chooses the system type of a tab of "Select System Type".
NamedWindows::Step ChooseSystemTab(int tab)
{
    return {"WizardView2", [tab](QWidget *modal) {
                auto *chooser = qobject_cast<TWizardView2 *>(modal);
                ASSERT_NE(chooser, nullptr);
                chooser->SystemTabs->setCurrentIndex(tab);
                chooser->SelectSystem->click();
            }};
}

// The wizard `name`, as the step that runs `act` on it.
NamedWindows::Step OnTheWizard(const char *name, std::function<void(TQuickSetup &)> act)
{
    return {name, [act = std::move(act)](QWidget *modal) {
                auto *wizard = qobject_cast<TQuickSetup *>(modal);
                ASSERT_NE(wizard, nullptr);
                act(*wizard);
            }};
}

// The results window, closed.
const NamedWindows::Step kCloseResults{"WizardView", CloseWindow};

// On the wizard's Final page with every listed warning acknowledged, as the
// Active Warnings window leaves them, and a page change since.
void AcknowledgeAndGoToFinalPage(TQuickSetup &wizard)
{
    wizard.WizardPages->setCurrentIndex(13);
    WizardMessages.AcknowledgeAll();
    wizard.WizardPages->setCurrentIndex(14);
}

// Types a value into the wizard `name`, then on its Final page presses a "Go!".
NamedWindows::Step EnterAndGo(const char *name, const char *edit, const QString &text, const char *go)
{
    return OnTheWizard(name, [=](TQuickSetup &wizard) {
        auto *numeric = qobject_cast<platform::NumericEdit *>(wizard.Edit(QString::fromLatin1(edit)));
        ASSERT_NE(numeric, nullptr);
        numeric->setText(text);
        emit numeric->left();
        AcknowledgeAndGoToFinalPage(wizard);
        ClickNamed(&wizard, go);
    });
}

class WizardCommand : public ::testing::Test {
protected:
    WizardCommand() { AppState.AppRunning = true; }
    ~WizardCommand() override { AppState.AppRunning = false; }

    DriveTableSandbox sandbox;
    SettingsSandbox settings;
    platform::ScriptedMessages messages;
    ProgramTables tables;
};

TEST_F(WizardCommand, OfflineTheChosenWizardStoresIntoTheProgramsParameterSet)
{
    RunningProgram program;
    NamedWindows modals({Click("QSetupSelection", "OfflineSetup"), Click("UserInformation", "F3OK"),
                         Click("CTRLMETH", "CtrlOK"), ChooseSystemTab(0),
                         EnterAndGo("QuickSetup", "P104", QStringLiteral("12.5"), "GO2"), kCloseResults});
    // The model question and the exit question take their first buttons: OK and Yes.
    EXPECT_TRUE(program.form.RunCommand(MainCommand::PumpWizard));
    EXPECT_EQ(modals.answered(), 6u);
    ASSERT_GE(messages.shown().size(), 2u);
    EXPECT_EQ(messages.shown().front().text,
              QStringLiteral("Please select an Pemtra model for the Pemtra setup Wizard in the next screen."));
    EXPECT_EQ(messages.last().text, QStringLiteral("Exit the Pemtra setup wizard?"));
    EXPECT_FALSE(QuickSetupWindows[0]->isVisible());
    EXPECT_FLOAT_EQ(TableValue("P1-04"), 12.5f);
    EXPECT_FLOAT_EQ(TableValue("P1-01"), 0);
    EXPECT_TRUE(AppState.Modified);
}

TEST_F(WizardCommand, ClosingTheRunModeOrTheSystemTypeOpensNoWizard)
{
    RunningProgram program;
    {
        NamedWindows modals({{"QSetupSelection", CloseWindow}});
        EXPECT_TRUE(program.form.RunCommand(MainCommand::Wizard));
        EXPECT_EQ(modals.answered(), 1u);
    }
    {
        NamedWindows modals({Click("QSetupSelection", "OfflineSetup"), Click("UserInformation", "F3OK"),
                             Click("CTRLMETH", "CtrlOK"), Click("WizardView2", "CloseB")});
        EXPECT_TRUE(program.form.RunCommand(MainCommand::Wizard));
        EXPECT_EQ(modals.answered(), 4u);
    }
    EXPECT_FALSE(AppState.Modified);
}

TEST_F(WizardCommand, OnlineTheSinglePumpGoWritesTheStoredSetToTheDrive)
{
    RunningProgram program;
    auto emulator = ConnectProgramToDefaultDrive();
    ASSERT_TRUE(emulator);
    NamedWindows modals(
        {ChooseSystemTab(0), EnterAndGo("QuickSetup", "P104", QStringLiteral("12.5"), "GO1"), kCloseResults});
    // "Overwrite Pemtra parameters?" and the exit question take their first buttons.
    EXPECT_TRUE(program.form.RunCommand(MainCommand::Wizard));
    EXPECT_EQ(modals.answered(), 3u);
    EXPECT_TRUE(std::any_of(messages.shown().begin(), messages.shown().end(), [](const auto &box) {
        return box.text == QStringLiteral("Overwrite Pemtra parameters?");
    }));
    const ParameterDef &startLevel = TableEntry("P1-04");
    EXPECT_FLOAT_EQ(startLevel.ActiveValue(), 12.5f);
    EXPECT_EQ(emulator->registerValue(startLevel.Register), static_cast<uint16_t>(12.5f * startLevel.Scale));
    EXPECT_TRUE(AppState.Modified);
}

TEST_F(WizardCommand, OnlineTheNetworkGoOpensTheTransferWindowForTheChosenDriveCount)
{
    RunningProgram program;
    auto emulator = ConnectProgramToDefaultDrive();
    ASSERT_TRUE(emulator);
    ASSERT_TRUE(LinkState.Online);
    ASSERT_GE(DriveSelection.SoftwareVersionIndex, 5) << "the emulated drive offers no network system";
    int offeredDrives = -1;
    NamedWindows modals({ChooseSystemTab(1), OnTheWizard("QuickSetup3",
                                                         [](TQuickSetup &wizard) {
                                                             wizard.PumpSystems->setCurrentIndex(2);
                                                             emit wizard.PumpSystems->activated(2);
                                                             AcknowledgeAndGoToFinalPage(wizard);
                                                             wizard.GO1->click();
                                                         }),
                         {"NetworkTransfer",
                          [&](QWidget *modal) {
                              offeredDrives = NetworkTransfer->NodeAddressDisplay->intValue();
                              CloseWindow(modal);
                          }},
                         kCloseResults});
    EXPECT_TRUE(program.form.RunCommand(MainCommand::Wizard));
    EXPECT_EQ(modals.answered(), 4u);
    EXPECT_EQ(offeredDrives, 4);
    EXPECT_FLOAT_EQ(TableValue("P9-25"), 4);
    EXPECT_FLOAT_EQ(TableValue("P1-01"), 3);
    EXPECT_TRUE(AppState.Modified);
}

// With the settings password guarding both edits and drive writes, the wizard
// asks for it once before the store, and the write command it runs then does
// not ask again.
TEST_F(WizardCommand, TheNetworkGoAsksTheSettingsPasswordOnce)
{
    RunningProgram program;
    auto emulator = ConnectProgramToDefaultDrive();
    ASSERT_TRUE(emulator);
    ASSERT_GE(DriveSelection.SoftwareVersionIndex, 5) << "the emulated drive offers no network system";
    ProgramOptions.SettingsPassword = HashPassword(QStringLiteral("Secret1"), QByteArray("test-salt-16byte"), 1000);
    ProgramOptions.PasswordForEdit = true;
    ProgramOptions.PasswordForDrive = true;
    NamedWindows modals({ChooseSystemTab(1), OnTheWizard("QuickSetup3",
                                                         [](TQuickSetup &wizard) {
                                                             AcknowledgeAndGoToFinalPage(wizard);
                                                             wizard.GO1->click();
                                                         }),
                         {"PasswordDlg",
                          [](QWidget *modal) {
                              if (auto *edit = NamedChild<QLineEdit>(modal, "Password"))
                                  edit->setText(QStringLiteral("Secret1"));
                              ClickNamed(modal, "OkButton");
                          }},
                         {"NetworkTransfer", CloseWindow}, kCloseResults});
    EXPECT_TRUE(program.form.RunCommand(MainCommand::Wizard));
    EXPECT_EQ(modals.answered(), 5u);
    EXPECT_FLOAT_EQ(TableValue("P1-01"), 3);
}

} // namespace
} // namespace pemtra::test
