#include "app/LongLivedWindows.h"

#include "app/HelpTopics.h"
#include "app/ProgramOptionsStore.h"
#include "app/ProgramOptionsWindow.h"

namespace pemtra {

TPSetup *PSetup = nullptr;

const std::vector<LongLivedWindow> &LongLivedWindows()
{
    static const std::vector<LongLivedWindow> windows = {
        {"TPSetup",
         [](QWidget *mainWindow) {
             PSetupHooks.GetHelp = [](const QString &topic) { GetHelp(topic); };
             PSetup = new TPSetup(mainWindow);
         }},
    };
    return windows;
}

void CreateLongLivedWindows(QWidget *mainWindow)
{
    for (const LongLivedWindow &window : LongLivedWindows()) window.Create(mainWindow);
}

} // namespace pemtra
