#pragma once
// The main window with every long-lived window, as the program starts them,
// on a program folder of its own.

#include "app/LongLivedWindows.h"
#include "app/MainForm.h"
#include "drive_model/DriveState.h"
#include "drive_model/DriveTableBuild.h"
#include "drive_model/DriveTables.h"
#include "drive_model/windows/ProjectInfoWindows.h"
#include "operation/windows/KeypadWarningWindow.h"
#include "operation/windows/KeypadWindow.h"
#include "operation/windows/MeterSelectionWindow.h"
#include "operation/windows/MonitorPanelWindow.h"
#include "operation/windows/SignalScalingWindow.h"
#include "trend/windows/TrendRecorderWindow.h"
#include "param_edit/windows/GainBiasWindow.h"
#include "param_edit/windows/InitializeWindow.h"
#include "param_edit/windows/SearchWindow.h"
#include "param_edit/windows/GroupEditorWindow.h"
#include "param_edit/windows/ParameterOverviewWindow.h"
#include "platform/AppState.h"
#include "comm/windows/SerialSetupWindow.h"
#include "platform/ProgramOptions.h"
#include "tests/EmulatorLink.h"

#include <QRadioButton>
#include <QTemporaryDir>
#include <memory>
#include <gtest/gtest.h>

namespace pemtra::test {

// The drive tables as the program builds them before its windows, with the
// serial ports pointed away first.
struct ProgramTables {
    ProgramTables()
    {
        MapComPortsAway();
        BuildDriveTablesAtStartup();
        RebuildDriveTables();
    }
};

// The running program's link to `emulator`, with no scan or drive-change box
// in between. While "Communications Setup" exists its medium buttons decide
// the medium of every request, so they are set to the link's.
inline void ConnectProgramToEmulator(DriveEmulator &emulator, LinkMedium medium)
{
    ProgramOptions.ConfirmDriveChange = false;
    ProgramOptions.ShowScanInfo = false;
    ConnectDriveLink(emulator, medium, 5, 150, 15);
    if (::testing::Test::HasFatalFailure() || !Serialsetup) return;
    CommSettingsForm form = Serialsetup->form();
    form.CheckedMedium = CommSettings.Medium;
    Serialsetup->setForm(form);
}

// The emulated drive of the default identity on tables rebuilt for it, the
// running program linked to it (over Modbus/TCP unless told); nullptr when
// the tables fail.
inline std::unique_ptr<DriveEmulator> ConnectProgramToDefaultDrive(LinkMedium medium = LinkMedium::Tcp)
{
    DriveSelection.SoftwareNumber = DriveEmulator::DefaultSoftwareNumber;
    DriveSelection.CapacityCode = DriveEmulator::DefaultCapacityCode;
    if (!RebuildDriveTables()) {
        ADD_FAILURE() << "the tables of the emulated drive were not built";
        return nullptr;
    }
    auto emulator = std::make_unique<DriveEmulator>(ParameterTable);
    ConnectProgramToEmulator(*emulator, medium);
    return emulator;
}

// Reading the drive and opening a project end in "Results..." while the
// stored options say so, as they do by default; tests of other matters take
// it away after the program has loaded its options.
inline void NoResultsWindowAfterReadOrOpen()
{
    ProgramOptions.OverviewAfterRead = false;
    ProgramOptions.OverviewAfterLoad = false;
}

// Answers "Initialize Pemtra" as a user does who picks its second kind: the
// pick enables the button, which sends that kind.
inline void ChooseSecondInitializeKind(QWidget *dialog)
{
    auto *init = qobject_cast<TINITMODE *>(dialog);
    ASSERT_NE(init, nullptr);
    init->OPT2->setChecked(true);
    init->OPT1Click();
    init->InitializeButtonClick();
}

class RunningProgram {
public:
    RunningProgram()
    {
        ProgramPaths.ProgramPath = folder.path();
        CreateLongLivedWindows(&form);
    }
    ~RunningProgram()
    {
        // The windows go with the main window; their variables must not outlive them.
        UserInformation = nullptr;
        UserInformation2 = nullptr;
        PSetup = nullptr;
        Serialsetup = nullptr;
        INITMODE = nullptr;
        SearchIt = nullptr;
        BG = nullptr;
        GroupPRM = nullptr;
        GroupPRM2 = nullptr;
        PRMVIEW1 = nullptr;
        Warning = nullptr;
        OPERATOR = nullptr;
        SCALE = nullptr;
        SETMONI = nullptr;
        Moni = nullptr;
        Trender = nullptr;
    }
    RunningProgram(const RunningProgram &) = delete;
    RunningProgram &operator=(const RunningProgram &) = delete;

    QTemporaryDir folder;
    TMainForm form;
};

} // namespace pemtra::test
