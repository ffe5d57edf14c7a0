#include "app/LongLivedWindows.h"

#include "app/ExceptionHandler.h"
#include "app/HelpTopics.h"
#include "app/ProgramOptionsStore.h"
#include "app/ProgramOptionsWindow.h"
#include "drive_model/ProjectInfoWindows.h"

namespace pemtra {

TPSetup *PSetup = nullptr;

const std::vector<LongLivedWindow> &LongLivedWindows()
{
    static const std::vector<LongLivedWindow> windows = {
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
