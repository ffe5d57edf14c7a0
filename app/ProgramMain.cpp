#include "app/ProgramMain.h"

#include "app/CommWiring.h"
#include "app/CommandLineFile.h"
#include "app/InitGlobals.h"
#include "app/LongLivedWindows.h"
#include "app/MainForm.h"
#include "app/PemtraApplication.h"
#include "app/SingleInstance.h"
#include "app/SplashWindow.h"
#include "app/StartupLog.h"
#include "app/UnixSignals.h"
#include "drive_model/DriveTableBuild.h"
#include "platform/AppState.h"
#include "platform/Reg.h"
#include "platform/windows/FrontWindow.h"
#include "platform/windows/HeldInput.h"
#include "platform/windows/WidgetFileDialogs.h"
#include "platform/windows/WidgetMessagePresenter.h"

#include <optional>

namespace pemtra {

void BringMainWindowToFront(QWidget &mainWindow)
{
    if (mainWindow.isMinimized()) mainWindow.setWindowState(mainWindow.windowState() & ~Qt::WindowMinimized);
    mainWindow.raise();
    mainWindow.activateWindow();
    // A window that waits for an answer stays above the main window and keeps the input.
    if (QWidget *modal = QApplication::activeModalWidget(); modal && modal != &mainWindow) {
        modal->raise();
        modal->activateWindow();
    }
    qCInfo(lcStartup) << "second start: main window brought to the front";
}

int PemtraMain(int argc, char *argv[])
{
    QCoreApplication::setOrganizationName(QStringLiteral("Tolvane"));
    QCoreApplication::setApplicationName(QStringLiteral("Pemtra"));
    QCoreApplication::setApplicationVersion(QStringLiteral("2.9.1.0"));

    // Held until the process ends; the system drops it even after a crash.
    // Where no lock can be made the program starts all the same: ending here
    // would leave the user without a window and without a running program.
    InstanceLock instance;
    if (instance.acquire() == InstanceLock::HeldElsewhere) {
        // A second start: no window; the running program opens the file and
        // comes to the front. Only a start that must say the program runs on
        // another computer makes the application object for its box.
        std::optional<TPemtraApplication> boxes;
        return SecondStart(JoinArguments(ProgramArguments(argc, argv)), [&] {
            boxes.emplace(argc, argv);
            platform::installWidgetMessagePresenter();
        });
    }

    TPemtraApplication app(argc, argv);
    // The program ends only through the main window's shut-down (or a signal).
    app.setQuitOnLastWindowClosed(false);
    platform::InstallFrontWindowRule();
    platform::InstallHeldInputRule();
    platform::installWidgetMessagePresenter();
    platform::installWidgetFileDialogPresenter();
    WireCommunication();
    QuitOnTerminationSignals();

    // Module start-up: a table error here shows its box and ends the program.
    InitGlobals();
    BuildDriveTablesAtStartup();

    // The application object took its own options out of the arguments.
    TakeCommandLineFile(ProgramArguments(argc, argv));
    LOADING = new TLOADING;
    LOADING->show();

    int result = 0;
    {
        TMainForm mainForm;
        if (LOADING) LOADING->repaint();
        CreateLongLivedWindows(&mainForm);
        AppState.AppRunning = true;
        mainForm.show();
        const SecondStartBell bell(instance);
        QObject::connect(&bell, &SecondStartBell::rung, &mainForm, [&mainForm] { BringMainWindowToFront(mainForm); });
        result = QApplication::exec();
        AppState.AppRunning = false;
        delete LOADING;
        LOADING = nullptr;
    }
    // A store that failed as the program closed (the main window's last
    // settings, a window's on its way out) waits for an event loop that has
    // ended: its warning is shown now, before the program exits.
    ShowSettingsWarningsLeft();
    return result;
}

} // namespace pemtra
