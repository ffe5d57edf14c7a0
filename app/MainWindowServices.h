#pragma once
// Services that the main window's start-up, hand-over, shut-down and drive
// commands call: the file commands, the update dialog and the end of the
// program. The built-in set runs the program's own file commands and the
// update dialog, and ending quits the message loop.

#include <QString>

namespace pemtra {

// What the start-up update check is given: the host is a setting, so without
// one nothing is ever contacted. The update password stays with the update
// dialog (in the desktop keyring), never in plain settings.
struct UpdateServerSettings {
    QString RegistryPath;
    QString ApplicationName;
    QString UserId;
    QString ControlFileUrl;
    QString FirstStartId;
};

class MainWindowServices {
public:
    virtual ~MainWindowServices() = default;
    // Saves the parameter set; true only when it was saved (false also when
    // the user cancelled the save dialog).
    virtual bool SaveFileClick();
    // Opens a project file by name without a dialog.
    virtual void OpenFileByName(const QString &fileName);
    // Shows the file history in the "&File" menu.
    virtual void RebuildFileHistoryMenu();
    // Configures the update dialog and runs the start-up check; true when an update was found.
    virtual void InitAutoUpdate(const UpdateServerSettings &settings);
    virtual bool CheckForUpdateAuto();
    // Reads the connected drive and saves it to a backup file.
    virtual void BackupDriveToFile();
    // Ends the program after the main window closed.
    virtual void EndProgram();
};

// The set in force: in the program always the built-in set, from a file of
// its own (ProgramServices.cpp) that only the program links.
MainWindowServices &Services();

} // namespace pemtra
