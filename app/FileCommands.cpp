/*
 * Loads, saves and compares parameter files and keeps the drive selection, project name, caption
 * and file history in step with them. Loading takes two passes: the first finds out which drive
 * the file is for, SelectDriveFromFile rebuilds the tables for that drive, and the second reads
 * the values into them. ParameterTable is shared with the drive commands, so a loaded set can go
 * straight on to a download or comparison. AppState.Modified guards the set: commands that replace
 * it on the user's request settle unsaved changes first, and OpenFileByName leaves that to its
 * callers.
 */
#include "app/FileCommands.h"

#include "app/CommandGuard.h"
#include "app/CommandLineFile.h"
#include "app/DriveCommands.h"
#include "app/MainForm.h"
#include "app/MainStartup.h"
#include "app/OverviewCommands.h"
#include "app/ProjectView.h"
#include "comm/CommState.h"
#include "comm/DriveSelectionLogic.h"
#include "comm/ParameterTransfer.h"
#include "comm/windows/DriveSelectionWindow.h"
#include "drive_model/DependencyRules.h"
#include "drive_model/DriveRatings.h"
#include "drive_model/DriveState.h"
#include "drive_model/DriveTableBuild.h"
#include "drive_model/DriveTables.h"
#include "drive_model/Formatting.h"
#include "drive_model/MonitorTable.h"
#include "drive_model/OptionLists.h"
#include "drive_model/ParameterFile.h"
#include "drive_model/ParameterTable.h"
#include "drive_model/ProjectInformation.h"
#include "drive_model/TextFileMachinery.h"
#include "drive_model/windows/ProjectInfoWindows.h"
#include "platform/AppState.h"
#include "platform/DialogResults.h"
#include "platform/FileDialogs.h"
#include "platform/MessageLayer.h"
#include "platform/ProgramOptions.h"
#include "platform/Reg.h"

#include <QFileInfo>
#include <QScopeGuard>
#include <cmath>

namespace pemtra {

namespace {

using platform::MessageIcon;
using platform::ModalResult;

const QString kProjectExtension = QStringLiteral(".PTProj");

QString ProgramCaption(const QString &fileName)
{
    return QStringLiteral("Pemtra Software: ") + QFileInfo(fileName).fileName();
}

void SetMainCaption(const QString &caption)
{
    // The main window may not exist yet, for example while a file is opened at start; the caption
    // is then left alone.
    if (MainForm) MainForm->setWindowTitle(caption);
}

// Before the parameter set is replaced: unsaved changes are saved or dropped
// as the user says. False stops the command (Abort, or a save that did not happen).
bool UnsavedChangesSettled()
{
    if (!AppState.Modified) return true;
    const ModalResult answer =
        platform::showMessage(MessageIcon::Confirmation, QStringLiteral("Save Pemtra active parameter settings?"),
                              platform::ButtonYes | platform::ButtonNo | platform::ButtonAbort);
    // No lets the command go on and the changes are lost. Yes counts only if the save succeeded,
    // so a cancelled Save As dialog also stops the command.
    if (answer == ModalResult::No) return true;
    return answer == ModalResult::Yes && SaveFileClick();
}

// The file a guarded loading command replaces the parameter set with; empty
// when the command must not go on.
QString ChooseFileToLoad(const char *title, const char *filter)
{
    // Three cases give an empty name: a running transfer, unsaved changes that were not settled,
    // and a cancelled dialog. Callers treat them alike and simply stop.
    if (IsTransferBusy() || !UnsavedChangesSettled()) return QString();
    return platform::askOpenFileName(QString::fromLatin1(title), QString::fromLatin1(filter));
}

// Every save: the project information question right before the write.
bool SaveParameterFile(const QString &fileName)
{
    AskProjectInformationBeforeSave();
    return WriteParameterFile(ParameterTable, fileName);
}

// The drive tables for the selection without its definition file.
void RebuildBuiltInTables()
{
    // The defaults depend on the selected drive, so they are set before the tables are built from
    // them; the option lists follow once both tables stand.
    SetDriveDependentDefaults();
    BuildParameterTable(BuildInPlace);
    BuildMonitorTable(BuildInPlace);
    RebuildAllOptionLists();
}

// The file's values into the program, after the tables were rebuilt for the
// file's drive. False when the second pass failed.
bool StageFileValues(const QString &fileName)
{
    if (!ReadParameterFile(fileName, ParameterTable, true)) return false;
    // The second pass only stages the values; this call puts them into effect, and it is skipped
    // when the read failed.
    ApplyStagedParameterValues();
    FillProjectInfoForm();
    SetMainCaption(ProgramCaption(fileName));
    return true;
}

// An opened project: both passes and the drive selection between them. The
// project name and the unsaved mark change only when the values arrived; a
// failure after the rebuild leaves default values that must not be saved over
// the project unasked.
bool OpenProjectFile(const QString &fileName, FileSelection how)
{
    // Leaving here or at NotSupported happens before any rebuild, so the project name and the
    // unsaved mark stay as they were.
    if (!ReadParameterFile(fileName, ParameterTable, false)) return false;
    const DriveFromFile selected = SelectDriveFromFile(how);
    if (selected == DriveFromFile::NotSupported) return false;
    if (selected == DriveFromFile::Selected && StageFileValues(fileName)) {
        AppState.Modified = false;
        ProgramPaths.ProjectFile = fileName;
        return true;
    }
    // Reached when the tables fell back to defaults or the second pass failed. With the project
    // name cleared, the next Save asks for a name.
    AppState.Modified = false;
    ProgramPaths.ProjectFile.clear();
    return false;
}

// After a project was opened: the project information and "Results..." when
// the options ask for them, and the dependency rules.
void AfterProjectOpened()
{
    if (ProgramOptions.ProjectInfoAfterLoad && FileReaderState.InfoLineIndex > 0) {
        // The flag is shared with NewClick, which sets it to false for editing, so each user of
        // the window must set it before exec().
        DialogResults.ProjectInfoViewOnly = true;
        if (!IsTransferBusy() && UserInformation) UserInformation->exec();
    }
    // The rules run before the results window, so that it opens on parameters they have already
    // adjusted.
    UpdateAllDependencies();
    if (ProgramOptions.OverviewAfterLoad) ShowResultsWindow();
}

QString ProposedProjectName()
{
    // The open project's name comes first, then the project name from the project information, and
    // a fixed name last. The second is free text, so it is made fit for a file name before it is
    // proposed.
    if (!ProgramPaths.ProjectFile.isEmpty()) return FileNameWithoutExtension(ProgramPaths.ProjectFile);
    if (!ProjectInfo.ProjectName.isEmpty()) {
        QString name = ProjectInfo.ProjectName;
        MakeFileNameSafe(name);
        return name;
    }
    return QStringLiteral("Pemtra PROJECT.PTProj");
}

void StoreFileHistory()
{
    SettingsBatch batch(QStringLiteral("file history"));
    TReg reg;
    reg.setPath(QString::fromLatin1(SetupPath));
    // All four slots are written, empty ones included; otherwise a name removed from the list
    // would live on in the stored settings.
    for (int n = 1; n <= 4; ++n)
        reg.WriteString(QStringLiteral("FILEHISTORY"), QStringLiteral("H") + QString::number(n),
                        ProgramPaths.FileHistory[static_cast<size_t>(n)]);
}

bool Confirmed(const QString &text)
{
    return platform::showMessage(MessageIcon::Confirmation, text, platform::ButtonYes | platform::ButtonNo) ==
           ModalResult::Yes;
}

} // namespace

DriveFromFile SelectDriveFromFile(FileSelection how)
{
    const int32_t fileNumber = FileDriveInfo.SoftwareNumber;
    int versionIndex = -1;
    // The list counts from 1 but the index kept is zero-based, so a match at entry 3 gives 2. The
    // last match wins, except that number 0 stops at its first match unless a comparison is being
    // prepared.
    for (int i = 1; i <= SoftwareVersionList.Count; ++i) {
        if (SoftwareVersionList[i].SoftwareNumber != fileNumber) continue;
        versionIndex = i - 1;
        if (fileNumber == 0 && how != FileSelection::Compare) break;
    }
    // Opening by name sets the standard-software option from the file either way. Opening through
    // the dialog touches it only for number 0, which also forces version index 0; a comparison
    // leaves both options alone.
    if (how == FileSelection::ByName) {
        ProgramOptions.StandardSoftwareOnly = fileNumber == 0;
        ProgramOptions.TransparentSoftware = false;
    } else if (how == FileSelection::Open && fileNumber == 0) {
        versionIndex = 0;
        ProgramOptions.StandardSoftwareOnly = true;
        ProgramOptions.TransparentSoftware = false;
    }
    if (versionIndex < 0) {
        platform::showWarning(QStringLiteral("Pemtra software version is not supported by this program!"));
        return DriveFromFile::NotSupported;
    }
    int modelIndex = -1;
    // As with the versions, the index is zero-based; if several models share the capacity code,
    // the last one is taken.
    for (int i = 1; i <= ModelList.Count; ++i)
        if (ModelList[i].CapacityCode == FileDriveInfo.CapacityCode) modelIndex = i - 1;
    if (modelIndex < 0) {
        platform::showWarning(QStringLiteral("DRIVE TYPE NOT SUPPORTED by PROGRAM!"));
        return DriveFromFile::NotSupported;
    }

    // The selection is written only after version and model were both found, so an unsupported
    // file leaves the previous selection in place.
    DriveSelection.SoftwareNumber = static_cast<uint16_t>(fileNumber);
    DriveSelection.SoftwareVersionIndex = versionIndex;
    DriveSelection.ModelIndex = modelIndex;
    DriveSelection.CapacityCode = FileDriveInfo.CapacityCode;
    // The scan result gets the same two indexes, so it agrees with the selection although no drive
    // was scanned.
    DriveScanResult.SoftwareVersionIndex = static_cast<uint16_t>(versionIndex);
    DriveScanResult.ModelIndex = static_cast<uint16_t>(modelIndex);
    // The full rebuild: a version beyond the built-in ones takes its definition file.
    if (RebuildDriveTables()) return DriveFromFile::Selected;
    // Without the definition file the built-in tables are used, so the program keeps a usable set.
    // The caller is told by TablesDefault and does not load the file's values into them.
    RebuildBuiltInTables();
    return DriveFromFile::TablesDefault;
}

void NewClick()
{
    if (!UnsavedChangesSettled()) return;
    AppState.Modified = false;
    RebuildDriveTables();
    UpdateAllDependencies();
    ClearProjectInfo();
    SetMainCaption(QStringLiteral("Tolvane Pemtra Software"));
    DialogResults.ProjectInfoViewOnly = false;
    if (IsTransferBusy()) return;
    if (UserInformation) UserInformation->exec();
    // The drive selection follows only when the project information was not cancelled.
    if (!DialogResults.ProjectInfoCancelled && CTRLMETH) CTRLMETH->exec();
    EndCommand();
    // A new project has no file yet; with the name empty the next Save becomes Save As and cannot
    // overwrite the project opened before.
    ProgramPaths.ProjectFile.clear();
    if (DialogResults.SelectionCancelled || DialogResults.ProjectInfoCancelled) return;
    TProjectView launcher(MainForm);
    launcher.exec();
}

void OpenFileClick()
{
    const QString fileName = ChooseFileToLoad(OpenProjectTitle, ProjectFileFilter);
    if (fileName.isEmpty()) return;
    const bool opened = OpenProjectFile(fileName, FileSelection::Open);
    EndCommand();
    if (!opened) return;
    AddFileHistory(fileName);
    AfterProjectOpened();
}

// Does not ask about unsaved changes: the caller must have settled them, as ReopenClick and the
// hand-over do.
void OpenFileByName(const QString &fileName)
{
    if (IsTransferBusy()) return;
    if (!NamesExistingFile(fileName)) {
        platform::showMessage(MessageIcon::Information,
                              QStringLiteral("The file you are trying to load does not exist!"), platform::ButtonOk);
        return;
    }
    const bool opened = OpenProjectFile(fileName, FileSelection::ByName);
    EndCommand();
    // Cleared whether or not the open succeeded, so the start-up file is not opened again.
    AppState.CommandLineFileExists = false;
    if (opened) AfterProjectOpened();
}

void ReopenClick(int entry)
{
    // Kept as a copy, not a reference: settling unsaved changes can run Save As, which shifts the
    // history and would put another name in this slot.
    const QString fileName = ProgramPaths.FileHistory.at(static_cast<size_t>(entry));
    if (!NamesExistingFile(fileName)) {
        platform::showMessage(MessageIcon::Error, QStringLiteral("File does not exist!"), platform::ButtonOk);
        return;
    }
    if (!UnsavedChangesSettled()) return;
    OpenFileByName(fileName);
}

bool SaveFileClick()
{
    // Covers a project that was never saved as well as one whose file has since been moved or
    // deleted.
    if (!NamesExistingFile(ProgramPaths.ProjectFile)) return SaveAsClick();
    if (!SaveParameterFile(ProgramPaths.ProjectFile)) return false;
    AppState.Modified = false;
    return true;
}

bool SaveAsClick()
{
    if (IsTransferBusy()) return false;
    const QString chosen = platform::askSaveFileName(QString::fromLatin1(SaveProjectTitle),
                                                     QString::fromLatin1(SaveProjectFilter), ProposedProjectName());
    if (chosen.isEmpty()) {
        EndCommand();
        return false;
    }
    const QString extension = FileNameExtension(chosen);
    if (!extension.isEmpty() && extension != QLatin1String(".PTP") && extension != kProjectExtension)
        platform::showWarning(QStringLiteral("The Extension specified does not match the program's file extension, "
                                             "the program will automatically update the specified extension to the "
                                             "correct extension."));
    // The extension is always replaced: "Pump.PTP" becomes "Pump.PTProj" silently, "Pump.txt"
    // becomes the same after the warning. The final name can differ from the one chosen in the
    // dialog, so whether it exists is tested again below.
    const QString fileName = FileNameWithoutExtension(chosen) + kProjectExtension;
    bool saved = false;
    if (!QFileInfo::exists(fileName) ||
        platform::showMessage(MessageIcon::Warning,
                              fileName + QStringLiteral(" already exists!\rDo you want to replace it?"),
                              platform::ButtonYes | platform::ButtonNo) == ModalResult::Yes) {
        saved = SaveParameterFile(fileName);
        if (saved) {
            AppState.Modified = false;
            ProgramPaths.ProjectFile = fileName;
        }
    }
    EndCommand();
    AddFileHistory(fileName);
    return saved;
}

void OpenBackupfileClick()
{
    const QString fileName = ChooseFileToLoad(OpenBackupTitle, BackupFileFilter);
    if (fileName.isEmpty()) return;
    // A backup is no project: the project name stays.
    bool restored = false;
    // The steps are those of a project open, but values are loaded only when the file's own tables
    // could be built, and the download is offered only if they arrived.
    if (ReadParameterFile(fileName, ParameterTable, false) &&
        SelectDriveFromFile(FileSelection::Open) == DriveFromFile::Selected)
        restored = StageFileValues(fileName);
    EndCommand();
    if (restored) OfferDownload(QStringLiteral("Would you like to download the backup parameters to the drive?"));
}

bool OpenFileToSend()
{
    const QString fileName = ChooseFileToLoad(OpenProjectTitle, ProjectFileFilter);
    if (fileName.isEmpty()) return false;
    // Unlike OpenFileClick this adds no history entry and opens no information or results window,
    // so the download question follows directly.
    const bool opened = OpenProjectFile(fileName, FileSelection::Open);
    EndCommand();
    return opened;
}

void OpenandSendClick()
{
    if (!DrivePasswordAccepted()) return;
    if (OpenFileToSend()) OfferDownload(QStringLiteral("Would you like to download the parameters to the drive?"));
}

void OfferDownload(const QString &question)
{
    if (!Confirmed(question)) return;
    // The link state is read twice because the communication setup may bring it online; if it is
    // still offline, the offer ends without a write.
    if (!LinkState.Online) SerialSetupClick();
    if (LinkState.Online) WriteParametersClick();
}

void CompareFileClick()
{
    if (platform::showMessage(MessageIcon::Confirmation,
                              QStringLiteral("Open a previously saved Pemtra parameter file and compare the parameter "
                                             "settings to the Pemtra connected?"),
                              platform::ButtonYes | platform::ButtonAbort) != ModalResult::Yes)
        return;
    if (!UnsavedChangesSettled()) return;
    if (IsTransferBusy()) return;
    const QString fileName =
        platform::askOpenFileName(QString::fromLatin1(OpenProjectTitle), QString::fromLatin1(ProjectFileFilter));
    if (fileName.isEmpty()) return;
    if (!ReadParameterFile(fileName, ParameterTable, false)) return;
    // Comparison goes on only with the tables built for the file's drive, since its values would
    // not belong in the default ones.
    if (SelectDriveFromFile(FileSelection::Compare) != DriveFromFile::Selected) return;
    // The file's values replace the program's: nothing unsaved is left.
    AppState.Modified = false;
    StageFileValues(fileName);
    EndCommand();
    AddFileHistory(fileName);

    if (IsTransferBusy()) return;
    // The file's values are now the program's, so CompareWithDrive sets the connected drive
    // against the file.
    if (!LinkState.Online) OpenLinkWithStoredSettings();
    if (LinkState.Online) {
        CompareWithDrive();
        UpdateAllDependencies();
        return;
    }
    platform::showMessage(MessageIcon::Information,
                          QStringLiteral("You are currently not connected to an Pemtra.\r\rPlease establish "
                                         "communication in order to compare parameters."),
                          platform::ButtonOk);
}

void RestoreDefaultClick()
{
    if (!Confirmed(QStringLiteral("Restore program parameters to factory default values, are you sure?"))) return;
    const int32_t reverse = FindParameterIndex(QStringLiteral("b1-04"));
    // The setting of b1-04 is the one value carried over the reset: a 1 found here is written back
    // after the rebuild has put in the default. Index 0 or less means the parameter is absent and
    // nothing is kept.
    const float reverseValue = reverse > 0 ? std::nearbyint(ParameterTable[reverse].ActiveValue()) : 0.0f;
    AppState.Modified = false;
    const bool built = RebuildDriveTables();
    // The index was found in the old table, so it is checked against the size of the new one
    // before it is used.
    if (reverse > 0 && reverse <= ParameterTable.Count) ParameterTable[reverse].ActiveValue() = reverseValue;
    UpdateAllDependencies();
    // Tables without their definition file are no set to download.
    if (!built || !LinkState.Online) return;
    // The download is the drive commands' write, with its password and checks.
    if (Confirmed(QStringLiteral("Would you like to download default parameters to the Pemtra?")))
        WriteParametersClick();
}

void BackupDriveToFile()
{
    if (IsTransferBusy()) return;
    const auto repaint = qScopeGuard([] { EndCommand(); });
    // The drive is scanned afresh even when the caller has just done so, because the version check
    // below relies on the scan result.
    if (!CTRLMETH || !CTRLMETH->scandriveprocedure(ScanOnly)) return;
    if (DriveScanResult.SoftwareNumber != DriveSelection.SoftwareNumber) {
        platform::showWarning(QStringLiteral("Pemtra software version does not match the software version selected "
                                             "in this program!, use Pemtra Model Selection to change software "
                                             "version."));
        CTRLMETH->exec();
        return;
    }
    // The scanned drive is selected before the read: a rebuild after it would
    // put the defaults in place of the values read.
    CTRLMETH->Transfer_ScanData_to_Table();
    if (!ReceiveAllParameters(ParameterTable, static_cast<uint16_t>(DriveSelection.ControlMode)).Succeeded) return;
    // Receiving only stages the values; they must be applied before the save, which writes out the
    // parameter table.
    ApplyStagedParameterValues();

    QString fileName = platform::askSaveFileName(QString::fromLatin1(SaveBackupTitle),
                                                 QString::fromLatin1(SaveBackupFilter), QStringLiteral("BACKUP"));
    if (fileName.isEmpty()) return;
    // The extension is added when missing, so the proposed "BACKUP" becomes "BACKUP.PTB". The
    // overwrite question comes afterwards and asks about the name really written.
    if (QFileInfo(fileName).suffix() != QLatin1String("PTB")) fileName += QStringLiteral(".PTB");
    if (QFileInfo::exists(fileName) &&
        platform::showMessage(MessageIcon::Warning, QStringLiteral("File Already Exists!, Overwrite"),
                              platform::ButtonOk | platform::ButtonCancel) != ModalResult::Ok)
        return;
    SaveParameterFile(fileName);
}

void AddFileHistory(const QString &fileName)
{
    auto &history = ProgramPaths.FileHistory;
    // Moves from the end backwards so that no name is overwritten before it was copied: A, B, C, D
    // with X added becomes X, A, B, C and D drops out. Slots count from 1, like the menu items.
    for (size_t n = 4; n > 1; --n) history[n] = history[n - 1];
    history[1] = fileName;
    StoreFileHistory();
    RebuildFileHistoryMenu();
}

void RebuildFileHistoryMenu()
{
    auto &history = ProgramPaths.FileHistory;
    // All items are hidden first and shown again one by one, so an entry that is now empty or
    // whose file is gone stays out of the menu.
    if (MainForm)
        for (int n = 1; n <= 4; ++n) MainForm->Menus.HIS[static_cast<size_t>(n)]->setVisible(false);
    // The lowest slot, which is the most recent use, keeps the name and later repeats are emptied.
    // Adding A to A, B, C, D first gives A, A, B, C and then A, an empty slot, B, C.
    for (size_t n = 1; n <= 3; ++n)
        for (size_t later = n + 1; later <= 4; ++later)
            if (history[later] == history[n]) history[later].clear();
    for (int n = 1; n <= 4; ++n) {
        const QString &name = history[static_cast<size_t>(n)];
        if (NamesExistingFile(name) && !name.startsWith(QLatin1Char('*'))) ShowFileHistoryItem(n, name);
    }
}

void ShowFileHistoryItem(int entry, const QString &fileName)
{
    if (!MainForm) return;
    QAction *item = MainForm->Menus.HIS[static_cast<size_t>(entry)];
    item->setText(fileName);
    item->setVisible(true);
}

void WireFileCommands(TMainForm &form)
{
    form.wireCommand(MainCommand::New, [] { NewClick(); });
    form.wireCommand(MainCommand::OpenFile, [] { OpenFileClick(); });
    // The four history commands differ only in the slot they pass, which must match the slot whose
    // name RebuildFileHistoryMenu puts on that item.
    form.wireCommand(MainCommand::HIS1, [] { ReopenClick(1); });
    form.wireCommand(MainCommand::HIS2, [] { ReopenClick(2); });
    form.wireCommand(MainCommand::HIS3, [] { ReopenClick(3); });
    form.wireCommand(MainCommand::HIS4, [] { ReopenClick(4); });
    form.wireCommand(MainCommand::SaveFile, [] { SaveFileClick(); });
    form.wireCommand(MainCommand::SaveAs, [] { SaveAsClick(); });
    form.wireCommand(MainCommand::OpenBackupfile, [] { OpenBackupfileClick(); });
    form.wireCommand(MainCommand::OpenandSend, [] { OpenandSendClick(); });
    form.wireCommand(MainCommand::CompareFile, [] { CompareFileClick(); });
    form.wireCommand(MainCommand::RestoreDefault, [] { RestoreDefaultClick(); });
}

} // namespace pemtra
