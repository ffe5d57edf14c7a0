#include "app/MainWindowServices.h"

#include "app/FileCommands.h"

#include <QCoreApplication>

namespace pemtra {

bool MainWindowServices::SaveFileClick() { return pemtra::SaveFileClick(); }
void MainWindowServices::OpenFileByName(const QString &fileName) { pemtra::OpenFileByName(fileName); }
void MainWindowServices::RebuildFileHistoryMenu() { pemtra::RebuildFileHistoryMenu(); }
void MainWindowServices::InitAutoUpdate(const UpdateServerSettings &) {}
bool MainWindowServices::CheckForUpdateAuto() { return false; }
void MainWindowServices::BackupDriveToFile() { pemtra::BackupDriveToFile(); }
void MainWindowServices::EndProgram() { QCoreApplication::exit(0); }

namespace {
MainWindowServices g_builtIn;
MainWindowServices *g_services = &g_builtIn;
} // namespace

MainWindowServices &Services() { return *g_services; }

void SetMainWindowServices(MainWindowServices *services) { g_services = services ? services : &g_builtIn; }

} // namespace pemtra
