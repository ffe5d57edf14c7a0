#pragma once
// The main window's commands by id. Every menu item, page link, icon and
// tool-strip button of the main window runs one of these; a subsystem window
// that must run a main-window command (the drive selection's scan opening the
// communication setup) asks for it by id through the runner the main window
// registers at start.

#include <iterator>

namespace pemtra {

// One entry per command: its id and the handler it runs, which names its
// action and the controls' links to it (SerialSetup runs SerialSetupClick; a
// few handlers carry no "Click").
#define PEMTRA_MAIN_COMMANDS(X) \
    X(About, AboutClick) \
    X(B1Parameters, B1ParametersClick) \
    X(Brochure, Brochure) \
    X(btnHomePage, btnHomePageClick) \
    X(CheatSheet, CheatSheetClick) \
    X(CheckforUpdates, CheckforUpdatesClick) \
    X(CommPage, CommPageClick) \
    X(Compare, CompareClick) \
    X(CompareFile, CompareFileClick) \
    X(ControllerSelection, ControllerSelectionClick) \
    X(ControlPanel, ControlPanelClick) \
    X(Diagnostics, DiagnosticsClick) \
    X(DummyLink, DummyLinkClick) \
    X(dxBarButton10, dxBarButton10Click) \
    X(dxBarButton12, dxBarButton12Click) \
    X(dxBarButton7, dxBarButton7Click) \
    X(dxBarButton8, dxBarButton8Click) \
    X(ExitProgram, ExitProgramClick) \
    X(EXS41, EXS41Click) \
    X(EXS42, EXS42Click) \
    X(FilePage, FilePageClick) \
    X(FlashDriveSelection, FlashDriveSelectionClick) \
    X(GroupA1, GroupA1Click) \
    X(GroupB2, GroupB2Click) \
    X(GroupB3, GroupB3Click) \
    X(GroupB4, GroupB4Click) \
    X(GroupB5, GroupB5Click) \
    X(GroupB8, GroupB8Click) \
    X(GroupC1, GroupC1Click) \
    X(GroupC2, GroupC2Click) \
    X(GroupC4, GroupC4Click) \
    X(GroupC6, GroupC6Click) \
    X(GroupD1, GroupD1Click) \
    X(GroupD2, GroupD2Click) \
    X(GroupD3, GroupD3Click) \
    X(GroupE1, GroupE1Click) \
    X(GroupE2, GroupE2Click) \
    X(GroupF6, GroupF6Click) \
    X(GroupH1, GroupH1Click) \
    X(GroupH2, GroupH2Click) \
    X(GroupH3, GroupH3Click) \
    X(GroupH4, GroupH4Click) \
    X(GroupH5, GroupH5Click) \
    X(GroupL1, GroupL1Click) \
    X(GroupL2, GroupL2Click) \
    X(GroupL3, GroupL3Click) \
    X(GroupL4, GroupL4Click) \
    X(GroupL5, GroupL5Click) \
    X(GroupL6, GroupL6Click) \
    X(GroupL8, GroupL8Click) \
    X(GroupN1, GroupN1Click) \
    X(GroupN3, GroupN3Click) \
    X(GroupO1, GroupO1Click) \
    X(GroupO2, GroupO2Click) \
    X(GroupP1, GroupP1Click) \
    X(GroupP2, GroupP2Click) \
    X(GroupP3, GroupP3Click) \
    X(GroupP4, GroupP4Click) \
    X(GroupP5, GroupP5Click) \
    X(Help, HelpClick) \
    X(HelpPage, HelpPageClick) \
    X(HIS1, HIS1Click) \
    X(HIS2, HIS2Click) \
    X(HIS3, HIS3Click) \
    X(HIS4, HIS4Click) \
    X(Home, HomeClick) \
    X(InitializeDrive, InitializeDriveClick) \
    X(ModifiedParameters, ModifiedParametersClick) \
    X(MonitorPanel, MonitorPanelClick) \
    X(New, NewClick) \
    X(NextPage, NextPageClick) \
    X(OLN, OLNClick) \
    X(OpenandSend, OpenandSendClick) \
    X(OpenBackupfile, OpenBackupfileClick) \
    X(OpenFile, OpenFileClick) \
    X(OPEPANEL, OPEPANELClick) \
    X(ParameterEdit, ParameterEditClick) \
    X(ParameterOverview, ParameterOverviewClick) \
    X(ParameterPage, ParameterPageClick) \
    X(PreviousPage, PreviousPageClick) \
    X(Programsetup1, Programsetup1Click) \
    X(PumpWizard, PumpWizardClick) \
    X(ReadParameters, ReadParametersClick) \
    X(RestoreDefault, RestoreDefaultClick) \
    X(SaveAs, SaveAsClick) \
    X(SaveFile, SaveFileClick) \
    X(search, searchClick) \
    X(SerialSetup, SerialSetupClick) \
    X(Simulator, SimulatorClick) \
    X(SupplementManual, SupplementManual) \
    X(TrendRecorder, TrendRecorderClick) \
    X(UserInformation1, UserInformation1Click) \
    X(UserManual, UserManualClick) \
    X(UserProgrammingManual, UserProgrammingManual) \
    X(Wizard, WizardClick) \
    X(WriteParameters, WriteParametersClick)

enum class MainCommand {
#define PEMTRA_MAIN_COMMAND_ID(name, handler) name,
    PEMTRA_MAIN_COMMANDS(PEMTRA_MAIN_COMMAND_ID)
#undef PEMTRA_MAIN_COMMAND_ID
};

// Every command, in list order.
inline constexpr MainCommand AllMainCommands[] = {
#define PEMTRA_MAIN_COMMAND_ENTRY(name, handler) MainCommand::name,
    PEMTRA_MAIN_COMMANDS(PEMTRA_MAIN_COMMAND_ENTRY)
#undef PEMTRA_MAIN_COMMAND_ENTRY
};
inline constexpr int MainCommandCount = static_cast<int>(std::size(AllMainCommands));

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
