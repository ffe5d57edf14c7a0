#pragma once
// Services of other windows that the main window's start-up, hand-over and
// shut-down call. Each starts as a named stand-in that does nothing (or
// reports "not done"); the window that provides the service puts its own in
// when it is created.

#include <QString>
#include <functional>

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

struct MainWindowHooksRecord {
    // Communication settings from the registry into CommSettings, and back.
    std::function<void()> LoadCommSettings;
    std::function<void()> StoreCommSettings;
    // Closes the drive link.
    std::function<void()> CloseCommChannel;
    // Saves the parameter set; true only when it was saved (false also when
    // the user cancelled the save dialog).
    std::function<bool()> SaveFileClick;
    // Opens a project file by name without a dialog.
    std::function<void(const QString &fileName)> OpenFileByName;
    // Shows the file history in the "&File" menu.
    std::function<void()> RebuildFileHistoryMenu;
    // Configures the update dialog and runs the start-up check; true when an update was found.
    std::function<void(const UpdateServerSettings &settings)> InitAutoUpdate;
    std::function<bool()> CheckForUpdateAuto;
    // Ends the program after the main window closed.
    std::function<void()> EndProgram;
};

extern MainWindowHooksRecord MainWindowHooks;

// Puts every stand-in back (for tests).
void ResetMainWindowHooks();

} // namespace pemtra
