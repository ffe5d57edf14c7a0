#pragma once
// The main window's file commands: new, open, reopen from the file history,
// save, save as, restore from a backup, compare with a file, restore the
// defaults and the backup of the connected drive. Opening a file makes the
// drive selection follow the file and rebuilds the drive tables before the
// file's values are staged.

#include <QString>

namespace pemtra {

class TMainForm;

// The file dialogs' filters and titles.
inline constexpr char ProjectFileFilter[] = "Pemtra SCADA Project|*.PTP;*.PTProj";
inline constexpr char OpenProjectTitle[] = "Open Pemtra File";
inline constexpr char BackupFileFilter[] = "Pemtra Recovery Backup Files (*.PTB)|*.PTB|";
inline constexpr char OpenBackupTitle[] = "Open Pemtra Backup File";
inline constexpr char SaveProjectFilter[] = "Pemtra SCADA Project (*.PTProj)|*.PTProj|";
inline constexpr char SaveProjectTitle[] = "Save Pemtra File";
inline constexpr char SaveBackupFilter[] = "Pemtra SCADA Project (*.PTB)|*.PTB|";
inline constexpr char SaveBackupTitle[] = "Save Pemtra SCADA Project";

// How an opening command lets the file choose the software version.
enum class FileSelection {
    Open,     // the first matching version of a file of the standard software
    ByName,   // as Open; the standard-only option follows the file either way
    Compare,  // the last matching version counts, the options stay
};

// What SelectDriveFromFile did.
enum class DriveFromFile {
    Selected,
    NotSupported,   // the file's version or model is unknown; nothing changed
    TablesDefault,  // the tables were rebuilt for the file's drive, without its definition file
};

// Makes the drive selection follow FileDriveInfo (after a first reading pass)
// and rebuilds the tables for it.
DriveFromFile SelectDriveFromFile(FileSelection how = FileSelection::Open);

// "New", "Open", "Reopen file 1" to "Reopen file 4".
void NewClick();
void OpenFileClick();
void ReopenClick(int entry);
// Opens a project file without a dialog (start-up, hand-over, history). The
// callers have asked about unsaved changes already.
void OpenFileByName(const QString &fileName);

// "Save" and "Save As": true only when the file was written.
bool SaveFileClick();
bool SaveAsClick();

// "Restore" from a backup file, with the offer to download it.
void OpenBackupfileClick();
// The file side of "Open File and Send": asks about unsaved changes, opens a
// project file through the dialog like Open and makes it the project. True
// when its values are now the program's, so the caller may offer to download
// them; the caller asks the password first.
bool OpenFileToSend();
// "Open File and Send": the settings password, the file, then the offer to
// download it.
void OpenandSendClick();
// Asks `question` and on Yes writes the program's parameters to the drive,
// going online first when needed.
void OfferDownload(const QString &question);

// "Compare Parameters to File".
void CompareFileClick();
// "Restore Parameters to Default".
void RestoreDefaultClick();

// Reads the connected drive and saves it to a backup file.
void BackupDriveToFile();

// The file history of the "&File" menu.
void AddFileHistory(const QString &fileName);
void RebuildFileHistoryMenu();
void ShowFileHistoryItem(int entry, const QString &fileName);

// Wires the file commands to the main window's controls.
void WireFileCommands(TMainForm &form);

} // namespace pemtra
