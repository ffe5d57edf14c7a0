#include "app/LongLivedWindows.h"

#include "app/CommandGuard.h"
#include "app/ExceptionHandler.h"
#include "app/HelpTopics.h"
#include "app/MainForm.h"
#include "app/ProgramOptionsStore.h"
#include "app/ProgramOptionsWindow.h"
#include "comm/DriveMatchCheck.h"
#include "drive_model/DriveSelectionWindow.h"
#include "drive_model/ProjectInfoWindows.h"

namespace pemtra {

TPSetup *PSetup = nullptr;

const std::vector<LongLivedWindow> &LongLivedWindows()
{
    static const std::vector<LongLivedWindow> windows = {
        {"TCTRLMETH",
         [](QWidget *mainWindow) {
             DriveSelectionHooks.SerialSetupClick = [] {
                 if (MainForm) MainCommands::run(MainForm->command(QStringLiteral("SerialSetupClick")));
             };
             CTRLMETH = new TCTRLMETH(mainWindow);
             DriveScanHooks.ScanDriveOnly = ScanDriveOnly;
             if (MainForm)
                 MainForm->wireCommand(QStringLiteral("ControllerSelectionClick"), [] {
                     if (IsTransferBusy() || !CTRLMETH) return;
                     CTRLMETH->exec();
                     EndCommand();
                 });
         }},
        {"TUserInformation", [](QWidget *mainWindow) { UserInformation = new TUserInformation(mainWindow); },
         ProgramAbortedText},
        {"TPSetup",
         [](QWidget *mainWindow) {
             PSetupHooks.GetHelp = [](const QString &topic) { GetHelp(topic); };
             PSetup = new TPSetup(mainWindow);
         }},
        {"TUserInformation2", [](QWidget *mainWindow) { UserInformation2 = new TUserInformation2(mainWindow); },
         ProgramAbortedText},
    };
    return windows;
}

void CreateLongLivedWindows(QWidget *mainWindow)
{
    for (const LongLivedWindow &window : LongLivedWindows()) {
        window.Create(mainWindow);
        if (window.ExceptionEnding) InstallExceptionHandler(QString::fromLatin1(window.ExceptionEnding));
    }
}

} // namespace pemtra
