#include "app/ProgramMain.h"

#include "app/MainForm.h"
#include "app/UnixSignals.h"
#include "drive_model/DriveTableBuild.h"
#include "drive_model/ProgramState.h"
#include "platform/WidgetMessagePresenter.h"

#include <QApplication>

namespace pemtra {

int PemtraMain(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Tolvane"));
    QCoreApplication::setApplicationName(QStringLiteral("Pemtra"));
    QCoreApplication::setApplicationVersion(QStringLiteral("2.9.1.0"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Tolvane Pemtra SCADA"));
    platform::installWidgetMessagePresenter();
    QuitOnTerminationSignals();

    // Module start-up: a table error here shows its box and ends the program.
    BuildDriveTablesAtStartup();

    TMainForm mainForm;
    mainForm.show();
    AppState.AppRunning = true;
    const int result = QApplication::exec();
    AppState.AppRunning = false;
    return result;
}

} // namespace pemtra
