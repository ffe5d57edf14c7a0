/*
 * Holds the table of windows that live as long as the main window, which CreateLongLivedWindows
 * runs from top to bottom. An entry's function creates its window and hands it to Keep, which
 * fills the window's global pointer and empties it again on destruction; many entries also wire
 * the commands that open the window. The click handlers here test those pointers at the time of
 * the click, because a window can be gone by then. The exception text of an entry is installed
 * right after its creation, so the table's order also decides which text is in force.
 */
#include "app/LongLivedWindows.h"

#include "app/AboutBox.h"
#include "app/RevisionHistoryWindow.h"

#include "operation/windows/KeypadWarningWindow.h"
#include "operation/windows/KeypadWindow.h"
#include "operation/windows/MeterSelectionWindow.h"
#include "operation/windows/MonitorPanelWindow.h"
#include "app/MonitorPanelCommand.h"
#include "app/TrendRecorderCommand.h"
#include "trend/windows/TrendRecorderWindow.h"
#include "operation/windows/SignalScalingWindow.h"
#include "app/KeypadCommand.h"
#include "platform/DialogResults.h"

#include "app/CommandGuard.h"
#include "platform/windows/ExceptionHandler.h"
#include "platform/windows/HelpTopics.h"
#include "app/MainForm.h"
#include "app/MainMenus.h"
#include "app/UpdateDialog.h"
#include "drive_model/DriveTables.h"
#include "param_edit/ParamEditState.h"
#include "param_edit/windows/GroupEditorWindow.h"
#include "platform/ProgramOptionsStore.h"
#include "platform/windows/ProgramOptionsWindow.h"
#include "comm/windows/CommErrorWindow.h"
#include "comm/windows/ConnectedWindow.h"
#include "comm/DriveMatchCheck.h"
#include "comm/windows/ScanResultWindow.h"
#include "comm/windows/SerialSetupWindow.h"
#include "comm/windows/TransferProgressWindow.h"
#include "app/DiagnosticsCommand.h"
#include "app/DriveCommands.h"
#include "app/FileCommands.h"
#include "app/OverviewCommands.h"
#include "param_edit/windows/ParameterOverviewWindow.h"
#include "comm/windows/DriveSelectionWindow.h"
#include "comm/windows/NetworkWindows.h"
#include "drive_model/windows/ProjectInfoWindows.h"
#include "platform/windows/BusyIndicator.h"
#include "platform/windows/PasswordDialog.h"
#include "param_edit/windows/GainBiasWindow.h"
#include "param_edit/windows/InitializeWindow.h"
#include "param_edit/windows/SearchWindow.h"
#include "flash/windows/FlashCommErrorWindow.h"
#include "flash/windows/FlashPortSetupWindow.h"
#include "flash/windows/FlashToolWindow.h"
#include "wizard/windows/SimulatorWindow.h"
#include "wizard/windows/WizardEntryWindows.h"
#include "wizard/windows/WizardExampleWindows.h"
#include "wizard/windows/WizardMessagesWindow.h"
#include "trend/windows/TrendDialogs.h"
#include "trend/windows/TrendWindowReport.h"
#include "trend/windows/TrendPlaybackWindows.h"
#include "wizard/windows/QuickSetupWindow.h"
#include "wizard/WizardRecords.h"
#include "app/WizardCommand.h"

namespace pemtra {

// Both pointers are null until their entry in the list has run, and null again once the window is
// destroyed, so code that uses them has to test them first.
TPSetup *PSetup = nullptr;
TSerialsetup *Serialsetup = nullptr;

namespace {

// "Program Properties", also the click on every padlock: the settings password
// first whenever one is set (no option switches this guard off), no transfer
// guard.
void Programsetup1Click()
{
    // Tested before the password, so that nobody is asked for one when there is no window to open.
    if (!PSetup) return;
    if (!SettingsPasswordGranted(true)) return;
    PSetup->exec();
    // exec() runs its own event loop and returns only when the window closes, so MainForm is
    // tested here, after that wait and directly before its use, not at the top of the function.
    if (!MainForm) return;
    MainForm->UpdatePasswordIcons();
    // The options may have switched the flash mode, which shows or hides "Flash Drive".
    MainForm->UpdateStatusPanels();
}

// Keeps the window in its variable for as long as it lives, so nothing reaches
// a destroyed window through it.
template <typename Window>
void Keep(Window *&variable, Window *window)
{
    variable = window;
    // The lambda holds a reference to the caller's pointer variable, so only a variable that
    // outlives the window may be passed, never a local one. By the time QObject emits destroyed,
    // the derived parts of the window are gone already; the lambda therefore only compares the
    // address and doesn't touch the window.
    QObject::connect(window, &QObject::destroyed, [&variable, window] {
        // The comparison protects a later window in the same variable: if A was kept first and B
        // after it, the end of A finds B there and leaves it in place.
        if (variable == window) variable = nullptr;
    });
}

// A group command: the editor of the group of that parameter, on its group's
// tab. No transfer guard and no password here; the editor asks for its own.
void OpenGroupEditor(const char *parameterNumber)
{
    const int32_t index = FindParameterIndex(QLatin1String(parameterNumber));
    // An index of 0 counts as not found, just like a negative one; the command then ends without
    // opening anything.
    if (index <= 0 || !GroupPRM) return;
    GroupPRM->FillControls(index, false);
    // The tab is read from ParameterViewState only after FillControls has run for this parameter.
    // Both steps must come before exec(), which doesn't return until the editor is closed.
    GroupPRM->ParameterTabs->setCurrentIndex(ParameterViewState.GroupEditorTab);
    GroupPRM->exec();
}

} // namespace

const std::vector<LongLivedWindow> &LongLivedWindows()
{
    // Built on the first call and shared by later ones, so the returned reference stays valid for
    // the rest of the run. The functions in the entries capture nothing: they read MainForm and
    // the window variables when they run, not when the table is built. An entry that gives no
    // third value has a null ExceptionEnding.
    static const std::vector<LongLivedWindow> windows = {
        {"TTrender",
         [](QWidget *mainWindow) {
             Keep(Trender, new TTrender(mainWindow));
             // Keep must come first, because it fills the Trender pointer that is dereferenced
             // here.
             AttachTrendReport(*Trender);
             if (MainForm) MainForm->wireCommand(MainCommand::TrendRecorder, TrendRecorderClick);
         },
         ProgramAbortedText},
        {"TREVHIS1", [](QWidget *mainWindow) { Keep(REVHIS1, new TREVHIS1(mainWindow)); }},
        {"TCTRLMETH",
         [](QWidget *mainWindow) {
             Keep(CTRLMETH, new TCTRLMETH(mainWindow));
             if (MainForm)
                 MainForm->wireCommand(MainCommand::ControllerSelection, [] {
                     // Evaluated at each click, not at the wiring, since a transfer may have
                     // started or the window may have been destroyed in between. A refused click
                     // returns before EndCommand(), which runs only after the window was really
                     // shown and closed.
                     if (IsTransferBusy() || !CTRLMETH) return;
                     CTRLMETH->exec();
                     EndCommand();
                 });
         }},
        {"TStatusWin", [](QWidget *mainWindow) { Keep(StatusWin, new TStatusWin(mainWindow)); }},
        {"TMoni",
         [](QWidget *mainWindow) {
             Keep(Moni, new TMoni(mainWindow));
             if (MainForm) MainForm->wireCommand(MainCommand::MonitorPanel, MonitorPanelClick);
         },
         ProgramAbortedSpacedText},
        {"TPRMVIEW1",
         [](QWidget *mainWindow) {
             Keep(PRMVIEW1, new TPRMVIEW1(mainWindow));
             // The printer counts as registered only while this window exists: the connection
             // below withdraws it on destruction, which Keep doesn't do, as it resets nothing but
             // PRMVIEW1.
             RegisterResultsPrinter(true);
             QObject::connect(PRMVIEW1, &QObject::destroyed, [] { RegisterResultsPrinter(false); });
             if (MainForm) {
                 MainForm->wireCommand(MainCommand::ParameterOverview, ParameterOverviewClick);
                 MainForm->wireCommand(MainCommand::ModifiedParameters, ModifiedParametersClick);
             }
         },
         ProgramAbortedText},
        {"TWinV", [](QWidget *mainWindow) { Keep(WinV, new TWinV(mainWindow)); }, ProgramAbortedText},
        {"TERRFORM", [](QWidget *mainWindow) { Keep(ERRFORM, new TERRFORM(mainWindow)); }, ProgramAbortedText},
        {"TSerialsetup",
         [](QWidget *mainWindow) {
             Keep(Serialsetup, new TSerialsetup(mainWindow));
             // The loop wires five commands to their click functions. The braced list compiles
             // only if its pairs are all of one type, so a command added here needs a function
             // with the same signature as the others; one that differs has to be wired on its own.
             if (MainForm)
                 for (const auto &[command, run] : {std::pair{MainCommand::SerialSetup, &SerialSetupClick},
                                                    std::pair{MainCommand::OLN, &OLNClick},
                                                    std::pair{MainCommand::ReadParameters, &ReadParametersClick},
                                                    std::pair{MainCommand::WriteParameters, &WriteParametersClick},
                                                    std::pair{MainCommand::Compare, &CompareClick}})
                     MainForm->wireCommand(command, run);
         }},
        {"TUserInformation",
         [](QWidget *mainWindow) {
             Keep(UserInformation, new TUserInformation(mainWindow));
             // The file writer asks for it before a save.
             RegisterProjectInformationView(UserInformation);
             // The registration holds a pointer of its own, which Keep doesn't clear when it
             // resets UserInformation. Without this connection a save after the window's end would
             // reach a destroyed object.
             QObject::connect(UserInformation, &QObject::destroyed, [] { RegisterProjectInformationView(nullptr); });
             // Without a main form the window is still kept and registered, but neither its own
             // command nor the file commands are wired.
             if (!MainForm) return;
             MainForm->wireCommand(MainCommand::UserInformation1, [] {
                 // Cleared ahead of the guards, so the flag is false even after a click that goes
                 // no further.
                 DialogResults.ProjectInfoViewOnly = false;
                 if (IsTransferBusy() || !UserInformation) return;
                 UserInformation->exec();
                 EndCommand();
             });
             // Every save asks for the project information, and New shows it.
             WireFileCommands(*MainForm);
         },
         ProgramAbortedText},
        {"TTRG", [](QWidget *mainWindow) { Keep(TriggeringWindow, new TTRG(mainWindow)); }},
        {"TSCALE", [](QWidget *mainWindow) { Keep(SCALE, new TSCALE(mainWindow)); }},
        {"TPSetup",
         [](QWidget *mainWindow) {
             Keep(PSetup, new TPSetup(mainWindow));
             if (MainForm) MainForm->wireCommand(MainCommand::Programsetup1, Programsetup1Click);
         }},
        {"TSETMONI", [](QWidget *mainWindow) { Keep(SETMONI, new TSETMONI(mainWindow)); }},
        {"TSIGCOLOR", [](QWidget *mainWindow) { Keep(SignalColorsWindow, new TSIGCOLOR(mainWindow)); }},
        {"TINITMODE",
         [](QWidget *mainWindow) {
             Keep(INITMODE, new TINITMODE(mainWindow));
             if (MainForm) MainForm->wireCommand(MainCommand::InitializeDrive, InitializeDriveClick);
         }},
        {"TLoadTrendWindow", [](QWidget *mainWindow) { Keep(TrendLoadWindow, new TLoadTrendWindow(mainWindow)); }},
        {"TSearchIt",
         [](QWidget *mainWindow) {
             Keep(SearchIt, new TSearchIt(mainWindow));
             if (MainForm) MainForm->wireCommand(MainCommand::search, searchClick);
         }},
        {"TUserInformation2",
         [](QWidget *mainWindow) {
             Keep(UserInformation2, new TUserInformation2(mainWindow));
             RegisterReportInformationView(&ReportInformationWindow());
         },
         ProgramAbortedText},
        {"TSMP", [](QWidget *mainWindow) { Keep(SampleRateWindow, new TSMP(mainWindow)); }},
        {"TNWT", [](QWidget *mainWindow) { Keep(NWT, new TNWT(mainWindow)); }},
        {"TOSCTRANSFER", [](QWidget *mainWindow) { Keep(TrendSourceWindow, new TOSCTRANSFER(mainWindow)); }},
        {"TQSetupSelection", [](QWidget *mainWindow) { Keep(QSetupSelection, new TQSetupSelection(mainWindow)); }},
        {"TSimulator",
         [](QWidget *mainWindow) {
             Keep(Simulator, new TSimulator(mainWindow));
             if (MainForm) MainForm->wireCommand(MainCommand::Simulator, SimulatorClick);
         }},
        {"TWExample", [](QWidget *mainWindow) { Keep(WExample, new TWExample(mainWindow)); }},
        {"TWExample2", [](QWidget *mainWindow) { Keep(WExample2, new TWExample2(mainWindow)); }},
        {"TWExample3", [](QWidget *mainWindow) { Keep(WExample3, new TWExample3(mainWindow)); }},
        {"TWExample4", [](QWidget *mainWindow) { Keep(WExample4, new TWExample4(mainWindow)); }},
        {"TWExample5", [](QWidget *mainWindow) { Keep(WExample5, new TWExample5(mainWindow)); }},
        {"TWExample6", [](QWidget *mainWindow) { Keep(WExample6, new TWExample6(mainWindow)); }},
        {"TWExample7", [](QWidget *mainWindow) { Keep(WExample7, new TWExample7(mainWindow)); }},
        {"TGroupPRM",
         [](QWidget *mainWindow) {
             // This entry and TGroupPRM2 create two windows of one class, told apart only by the
             // EditorLayout. The group commands wired below open this one through OpenGroupEditor.
             Keep(GroupPRM, new TGroupPRM(EditorLayout::Group, mainWindow));
             if (!MainForm) return;
             // One handler serves all the group commands and differs only in the captured
             // parameter number. The capture copies a pointer, not the text, so the strings in the
             // GroupSubMenus() tables must live as long as the commands. Capturing item by
             // reference would not do, since it ends with its pass through the loop.
             for (const GroupSubMenu &menu : GroupSubMenus())
                 for (const GroupEditorItem &item : menu.Items)
                     MainForm->wireCommand(item.Command, [number = item.ParameterNumber] { OpenGroupEditor(number); });
         },
         ProgramAbortedText},
        {"TWarning", [](QWidget *mainWindow) { Keep(Warning, new TWarning(mainWindow)); }, ProgramAbortedText},
        {"TOPERATOR",
         [](QWidget *mainWindow) {
             Keep(OPERATOR, new TOPERATOR(mainWindow));
             // ControlPanelClick also uses the Warning window, which the entry above has created
             // by now; it tests both pointers itself.
             if (MainForm) MainForm->wireCommand(MainCommand::ControlPanel, ControlPanelClick);
         },
         ProgramAbortedSpacedText},
        {"TConnectedWindow", [](QWidget *mainWindow) { Keep(ConnectedWindow, new TConnectedWindow(mainWindow)); },
         ProgramAbortedText},
        {"TGroupPRM2", [](QWidget *mainWindow) { Keep(GroupPRM2, new TGroupPRM(EditorLayout::Single, mainWindow)); },
         ProgramAbortedText},
        {"TQuickSetup",
         [](QWidget *mainWindow) {
             // One class serves three windows, each working on the record passed to it: slot 0
             // goes with QuickSetup, slot 1 with QuickSetup2 and slot 2 with QuickSetup3. Slots 1
             // and 2 are filled by the next two entries, after the wizard commands have been wired
             // here.
             Keep(QuickSetupWindows[0], new TQuickSetup(QuickSetup, mainWindow));
             // Comes before the test of MainForm, so the wizard's commands are registered even
             // when there is no main form to wire the two menu commands to.
             RegisterWizardCommands();
             if (!MainForm) return;
             MainForm->wireCommand(MainCommand::Wizard, WizardClick);
             MainForm->wireCommand(MainCommand::PumpWizard, PumpWizardClick);
         }},
        {"TQuickSetup2", [](QWidget *mainWindow) { Keep(QuickSetupWindows[1], new TQuickSetup(QuickSetup2, mainWindow)); }},
        {"TQuickSetup3", [](QWidget *mainWindow) { Keep(QuickSetupWindows[2], new TQuickSetup(QuickSetup3, mainWindow)); }},
        {"TNetworkTransfer", [](QWidget *mainWindow) { Keep(NetworkTransfer, new TNetworkTransfer(mainWindow)); }},
        {"TBG", [](QWidget *mainWindow) { Keep(BG, new TBG(mainWindow)); }},
        {"TForm1Flash",
         [](QWidget *mainWindow) {
             Keep(Form1Flash, new TForm1Flash(mainWindow));
             if (MainForm)
                 MainForm->wireCommand(MainCommand::FlashDriveSelection, [] {
                     if (Form1Flash) Form1Flash->exec();
                 });
         }},
        {"TERRFORMFLASH", [](QWidget *mainWindow) { Keep(ERRFORMFLASH, new TERRFORMFLASH(mainWindow)); },
         ProgramAbortedSpacedText},
        {"TSerialSetup2", [](QWidget *mainWindow) { Keep(SerialSetup2, new TSerialSetup2(mainWindow)); }},
        {"TWizardMessages", [](QWidget *mainWindow) { Keep(WizardMessagesWindow, new TWizardMessages(mainWindow)); },
         ProgramAbortedText},
        {"TUpdateAvailableDialog",
         [](QWidget *mainWindow) {
             Keep(UpdateAvailableDialog, new TUpdateAvailableDialog(mainWindow));
             if (MainForm)
                 MainForm->wireCommand(MainCommand::CheckforUpdates, [] {
                     if (UpdateAvailableDialog) UpdateAvailableDialog->ShowUpdateDialog(QString());
                 });
         }},
    };
    return windows;
}

void CreateLongLivedWindows(QWidget *mainWindow)
{
    for (const LongLivedWindow &window : LongLivedWindows()) {
        window.Create(mainWindow);
        // Installed after Create has returned, so an exception thrown while a window is being
        // created still meets the handler of an earlier entry. A later installation replaces the
        // one before it: TWizardMessages is the last entry with an ending, so its
        // ProgramAbortedText is the last that this loop installs. Moving entries or adding an
        // ending further down changes that result.
        if (window.ExceptionEnding) InstallExceptionHandler(QString::fromLatin1(window.ExceptionEnding));
    }
    // Made for each use, so they have no entry of their own.
    if (MainForm) {
        MainForm->wireCommand(MainCommand::Diagnostics, DiagnosticsClick);
        MainForm->wireCommand(MainCommand::About, AboutClick);
    }
}

} // namespace pemtra
