#pragma once
// The main window's commands by id. Every menu item, page link, icon and
// tool-strip button of the main window runs one of these; a subsystem window
// that must run a main-window command (the drive selection's scan opening the
// communication setup) asks for it by id through the runner the main window
// registers at start.

namespace pemtra {

// One entry per command: its id, named after the handler the command runs
// ("SerialSetup" runs "SerialSetupClick").
#define PEMTRA_MAIN_COMMANDS(X) \
    X(About) \
    X(B1Parameters) \
    X(CheatSheet) \
    X(CheckforUpdates) \
    X(CommPage) \
    X(Compare) \
    X(CompareFile) \
    X(ControlPanel) \
    X(ControllerSelection) \
    X(Diagnostics) \
    X(DummyLink) \
    X(EXS41) \
    X(EXS42) \
    X(ExitProgram) \
    X(FilePage) \
    X(FlashDriveSelection) \
    X(GroupA1) \
    X(GroupB2) \
    X(GroupB3) \
    X(GroupB4) \
    X(GroupB5) \
    X(GroupB8) \
    X(GroupC1) \
    X(GroupC2) \
    X(GroupC4) \
    X(GroupC6) \
    X(GroupD1) \
    X(GroupD2) \
    X(GroupD3) \
    X(GroupE1) \
    X(GroupE2) \
    X(GroupF6) \
    X(GroupH1) \
    X(GroupH2) \
    X(GroupH3) \
    X(GroupH4) \
    X(GroupH5) \
    X(GroupL1) \
    X(GroupL2) \
    X(GroupL3) \
    X(GroupL4) \
    X(GroupL5) \
    X(GroupL6) \
    X(GroupL8) \
    X(GroupN1) \
    X(GroupN3) \
    X(GroupO1) \
    X(GroupO2) \
    X(GroupP1) \
    X(GroupP2) \
    X(GroupP3) \
    X(GroupP4) \
    X(GroupP5) \
    X(Help) \
    X(HelpPage) \
    X(Home) \
    X(InitializeDrive) \
    X(ModifiedParameters) \
    X(MonitorPanel) \
    X(New) \
    X(NextPage) \
    X(OLN) \
    X(OPEPANEL) \
    X(OpenBackupfile) \
    X(OpenFile) \
    X(OpenandSend) \
    X(ParameterEdit) \
    X(ParameterOverview) \
    X(ParameterPage) \
    X(PreviousPage) \
    X(Programsetup1) \
    X(PumpWizard) \
    X(ReadParameters) \
    X(RestoreDefault) \
    X(SaveAs) \
    X(SaveFile) \
    X(SerialSetup) \
    X(Simulator) \
    X(TrendRecorder) \
    X(UserInformation1) \
    X(UserManual) \
    X(Wizard) \
    X(WriteParameters) \
    X(btnHomePage) \
    X(dxBarButton10) \
    X(dxBarButton12) \
    X(dxBarButton7) \
    X(dxBarButton8) \
    X(search)

enum class MainCommand {
#define PEMTRA_MAIN_COMMAND_ID(name) name,
    PEMTRA_MAIN_COMMANDS(PEMTRA_MAIN_COMMAND_ID)
#undef PEMTRA_MAIN_COMMAND_ID
};

// "SerialSetupClick" for MainCommand::SerialSetup: the name of the command's
// action, which the controls that offer it carry too.
const char *MainCommandHandler(MainCommand command);

class MainCommandRunner {
public:
    virtual ~MainCommandRunner() = default;
    // Runs the command as a click on it would; false when it is disabled.
    virtual bool RunCommand(MainCommand command) = 0;
};

// The main window registers itself; nullptr takes it away.
void RegisterMainCommandRunner(MainCommandRunner *runner);
// False when no main window runs commands or the command is disabled.
bool RunMainCommand(MainCommand command);

} // namespace pemtra
