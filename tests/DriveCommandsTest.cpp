// The main window's drive commands against the emulated drive: reading into
// the program, writing across version and model differences, comparing and
// initializing, each run as a click on its command runs it.

#include "app/DriveCommands.h"

#include "comm/CommState.h"
#include "comm/TransferState.h"
#include "comm/windows/SerialSetupWindow.h"
#include "drive_model/DriveState.h"
#include "drive_model/DriveTableBuild.h"
#include "drive_model/DriveTables.h"
#include "param_edit/DriveSettingChecks.h"
#include "param_edit/ParamEditState.h"
#include "platform/AppState.h"
#include "platform/DialogResults.h"
#include "platform/MessageLayer.h"
#include "platform/ProgramOptions.h"
#include "tests/DriveEmulator.h"
#include "tests/DriveTableSandbox.h"
#include "tests/EmulatorLink.h"
#include "tests/ModalDriver.h"
#include "tests/RunningProgram.h"
#include "tests/SettingsSandbox.h"

#include <QDialog>
#include <QRadioButton>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace pemtra::test {
namespace {

using platform::MessageIcon;
using platform::ModalResult;

constexpr uint16_t kSoftware = DriveEmulator::SoftwareNumberRegister;
constexpr uint16_t kCapacity = DriveEmulator::CapacityCodeRegister;
constexpr uint16_t kStore = DriveEmulator::StoreCommandRegister;

ParameterDef &Def(const char *number)
{
    const int32_t index = FindParameterIndex(QLatin1String(number));
    EXPECT_GT(index, 0) << number;
    return ParameterTable[std::max(index, 1)];
}

// The first existing, sendable record the predicate picks.
const ParameterDef *FirstRecord(const std::function<bool(const ParameterDef &)> &pick)
{
    for (int i = 1; i <= ParameterTable.Count; ++i)
        if (ParameterTable[i].Enabled && !ParameterTable[i].Skip && pick(ParameterTable[i])) return &ParameterTable[i];
    return nullptr;
}

bool Shown(const platform::ScriptedMessages &messages, const QString &start)
{
    return std::any_of(messages.shown().begin(), messages.shown().end(),
                       [&](const platform::MessageBoxRequest &box) { return box.text.startsWith(start); });
}

// The started program linked to the emulated drive over Modbus/TCP, with the
// selection describing that drive.
class DriveCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Serialsetup && INITMODE);
        ProgramOptions.ConfirmDriveChange = false;
        ProgramOptions.ShowScanInfo = false;
        DriveSelection.SoftwareNumber = DriveEmulator::DefaultSoftwareNumber;
        DriveSelection.CapacityCode = DriveEmulator::DefaultCapacityCode;
        emulator = std::make_unique<DriveEmulator>(ParameterTable);
        ConnectDriveLink(*emulator, LinkMedium::Tcp, 5, 150, 15);
        ASSERT_FALSE(HasFatalFailure());
        CommSettingsForm form = Serialsetup->form();
        form.CheckedMedium = CommSettings.Medium;
        Serialsetup->setForm(form);
        emulator->clearRequests();
    }
    void TearDown() override { DisconnectDriveLink(); }

    void Run(MainCommand command) { EXPECT_TRUE(program.form.RunCommand(command)); }

    std::vector<uint16_t> Writes() const
    {
        std::vector<uint16_t> out;
        for (const EmulatorRequest &r : emulator->requests())
            if (r.function == 6) out.push_back(r.reg);
        return out;
    }
    bool Written(uint16_t reg) const
    {
        const std::vector<uint16_t> writes = Writes();
        return std::find(writes.begin(), writes.end(), reg) != writes.end();
    }

    DriveTableSandbox sandbox;
    SettingsSandbox settings;
    platform::ScriptedMessages messages;
    ProgramTables tables;
    RunningProgram program;
    std::unique_ptr<DriveEmulator> emulator;
};

TEST_F(DriveCommands, ReadFromTheSelectedDriveTakesItsValuesAndKeepsTheSelection)
{
    const DriveSelectionRecord before = DriveSelection;
    ParameterDef &d101 = Def("d1-01");
    emulator->setRegister(d101.Register, 42);

    Run(MainCommand::ReadParameters);

    EXPECT_EQ(d101.ActiveValue(), 42);
    EXPECT_EQ(DriveSelection.ModelIndex, before.ModelIndex);
    EXPECT_EQ(DriveSelection.SoftwareVersionIndex, before.SoftwareVersionIndex);
    EXPECT_TRUE(Writes().empty());
    EXPECT_FALSE(TransferState.Busy);
}

TEST_F(DriveCommands, ReadFromAnotherModelSelectsItThenTakesItsValues)
{
    emulator->setRegister(kCapacity, 40);
    ParameterDef &d101 = Def("d1-01");
    emulator->setRegister(d101.Register, 37);
    AppState.Modified = true;

    Run(MainCommand::ReadParameters);

    EXPECT_EQ(DriveSelection.CapacityCode, 40);
    EXPECT_EQ(DriveSelection.ModelIndex, DriveScanResult.ModelIndex);
    EXPECT_FALSE(AppState.Modified);
    // Staged after the rebuild: the rebuild's defaults did not overwrite the drive's value.
    EXPECT_EQ(Def("d1-01").ActiveValue(), 37);
}

// Write to a drive of another capacity: both questions, then the set without
// the records of the other class of difference.
struct CapacityCase {
    const char *name;
    int32_t selected;
    int expectedKind;
};

class WriteAcrossModels : public DriveCommands, public ::testing::WithParamInterface<CapacityCase> {};

TEST_P(WriteAcrossModels, AsksBothQuestionsAndLeavesOutTheClassOfRecordsOfItsKind)
{
    DriveSelection.CapacityCode = GetParam().selected;
    emulator->setRegister(kCapacity, 40);
    const ParameterDef *exclusion1 = FirstRecord([](const ParameterDef &d) { return d.TransferExclusion1 && !d.TransferExclusion2; });
    const ParameterDef *exclusion2 = FirstRecord([](const ParameterDef &d) { return d.TransferExclusion2 && !d.TransferExclusion1; });
    ASSERT_TRUE(exclusion1 && exclusion2);
    for (int i = 0; i < 3; ++i) messages.answer(ModalResult::Yes);

    Run(MainCommand::WriteParameters);

    ASSERT_GE(messages.shown().size(), 3u);
    EXPECT_EQ(messages.shown()[0].text, QStringLiteral("Overwrite Pemtra parameters?"));
    EXPECT_TRUE(messages.shown()[1].text.startsWith(QStringLiteral("Pemtra Type does not match")));
    EXPECT_TRUE(messages.shown()[2].text.startsWith(QStringLiteral("Please take into account")));
    EXPECT_TRUE(Written(kStore));
    EXPECT_EQ(Written(exclusion1->Register), GetParam().expectedKind == 5);
    EXPECT_EQ(Written(exclusion2->Register), GetParam().expectedKind == 4);
    EXPECT_EQ(DriveSelection.CapacityCode, GetParam().selected);
}

INSTANTIATE_TEST_SUITE_P(Capacity, WriteAcrossModels,
                         ::testing::Values(CapacityCase{"SameVoltageClass", 45, 5},
                                           CapacityCase{"OtherVoltageClass", 5, 4}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(DriveCommands, AnAbortAfterTheDrivesVersionWasTakenPutsTheSelectedVersionBack)
{
    int32_t otherNumber = 0;
    for (int i = 1; i <= SoftwareVersionList.Count && otherNumber == 0; ++i) {
        const int32_t number = SoftwareVersionList[i].SoftwareNumber;
        if (number >= 30030 && number <= 30069 && number != DriveSelection.SoftwareNumber) otherNumber = number;
    }
    ASSERT_GT(otherNumber, 0);
    emulator->setRegister(kSoftware, static_cast<uint16_t>(otherNumber));
    emulator->setRegister(kCapacity, 40);
    const DriveSelectionRecord before = DriveSelection;
    messages.answer(ModalResult::Yes);    // overwrite
    messages.answer(ModalResult::Yes);    // the parameters both versions have
    messages.answer(ModalResult::Abort);  // another model

    WriteParametersToDrive();

    EXPECT_TRUE(Shown(messages, QStringLiteral("Pemtra Type does not match")));
    EXPECT_EQ(DriveSelection.SoftwareVersionIndex, before.SoftwareVersionIndex);
    EXPECT_EQ(DriveSelection.SoftwareNumber, before.SoftwareNumber);
    EXPECT_TRUE(Writes().empty());
}

TEST_F(DriveCommands, ANetworkPumpModeWritesNothingToTheConnectedDrive)
{
    Def("P1-01").ActiveValue() = 3;
    ASSERT_TRUE(CheckOPEErrors()) << ParameterViewState.OpeErrorText.toStdString();

    Run(MainCommand::WriteParameters);

    EXPECT_TRUE(Writes().empty());
    EXPECT_FALSE(Shown(messages, QStringLiteral("Overwrite Pemtra parameters?")));
}

TEST_F(DriveCommands, ASettingFaultIsAskedFirstAndYesWritesWhateverThePumpMode)
{
    Def("P1-01").ActiveValue() = 3;
    Def("H1-01").ActiveValue() = 5;
    Def("H1-02").ActiveValue() = 5;
    ASSERT_FALSE(CheckOPEErrors());
    const QString fault = ParameterViewState.OpeErrorText;

    messages.answer(ModalResult::No);
    Run(MainCommand::WriteParameters);
    ASSERT_FALSE(messages.shown().empty());
    EXPECT_EQ(messages.shown()[0].text, QStringLiteral("PARAMETER SETTING ERROR: \r\r") + fault +
                                            QStringLiteral("\r\rIgnore and transmit parameters?"));
    EXPECT_TRUE(Writes().empty());

    messages.clear();
    messages.answer(ModalResult::Yes);
    messages.answer(ModalResult::Yes);
    Run(MainCommand::WriteParameters);
    EXPECT_TRUE(Shown(messages, QStringLiteral("Overwrite Pemtra parameters?")));
    EXPECT_TRUE(Written(kStore));
}

TEST_F(DriveCommands, WithoutAPumpModeParameterTheWriteSaysNothingWasWritten)
{
    Def("P1-01").Number = 999;
    ASSERT_LE(FindParameterIndex(QStringLiteral("P1-01")), 0);

    Run(MainCommand::WriteParameters);

    EXPECT_TRUE(Writes().empty());
    EXPECT_TRUE(Shown(messages, QString::fromLatin1(NothingWrittenText)));
}

TEST_F(DriveCommands, ADeviceNotConfirmedAsTheDriveIsAskedAboutBeforeAnythingIsSent)
{
    // The device stops counting as the drive while the user answers (a link
    // opened again meanwhile, and its identity read did not find the drive).
    emulator->setRegister(kCapacity, 40);
    // Overwrite, another model, continue (while the device stops counting), not the drive.
    const ModalResult answers[] = {ModalResult::Yes, ModalResult::Yes, ModalResult::Yes, ModalResult::No};
    for (int i = 0; i < 4; ++i)
        messages.answerWith([i, answer = answers[i]](const platform::MessageBoxRequest &) {
            if (i == 2) LinkState.WritesAllowed = false;
            return answer;
        });

    WriteParametersToDrive();

    ASSERT_GE(messages.shown().size(), 4u);
    EXPECT_EQ(messages.shown()[3].kind, platform::MessageKind::DriveConnected);
    EXPECT_TRUE(Shown(messages, QString::fromLatin1(NothingWrittenText)));
    EXPECT_TRUE(Writes().empty());
}

TEST_F(DriveCommands, CompareReadsTheDriveWithoutChangingTheProgramsValues)
{
    const float before = Def("d1-01").ActiveValue();
    emulator->setRegister(Def("d1-01").Register, static_cast<uint16_t>(before + 7));
    bool overviewShown = false;
    ModalDriver close([&](QWidget *dialog) {
        overviewShown = dialog == PRMVIEW1;
        qobject_cast<QDialog *>(dialog)->reject();
    });

    Run(MainCommand::Compare);

    EXPECT_TRUE(overviewShown);
    EXPECT_EQ(ParameterViewState.OverviewMode, 2);
    EXPECT_EQ(Def("d1-01").ActiveValue(), before);
    EXPECT_EQ(Def("d1-01").StagedValue, before + 7);
    EXPECT_TRUE(Writes().empty());
}

TEST_F(DriveCommands, InitializeSendsTheChosenKindAndCancelSendsNothing)
{
    emulator->setRegister(0x0103, 0);
    {
        ModalDriver cancel([](QWidget *dialog) { qobject_cast<QDialog *>(dialog)->reject(); });
        Run(MainCommand::InitializeDrive);
    }
    EXPECT_TRUE(Writes().empty());

    {
        ModalDriver choose([](QWidget *dialog) {
            auto *init = qobject_cast<TINITMODE *>(dialog);
            ASSERT_NE(init, nullptr);
            init->OPT2->setChecked(true);
            init->OPT1Click();
            init->InitializeButtonClick();
        });
        Run(MainCommand::InitializeDrive);
    }
    EXPECT_EQ(emulator->commandWrites(0x0103), (std::vector<uint16_t>{3330}));
    EXPECT_EQ(emulator->commandWrites(kStore), (std::vector<uint16_t>{0}));

}

} // namespace
} // namespace pemtra::test
