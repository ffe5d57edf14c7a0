/*
 * Passes each service call on to a free function, the update dialog or Qt, and keeps no state of
 * its own. The update calls cope with a dialog that does not exist.
 */
#include "app/MainWindowServices.h"

#include "app/FileCommands.h"
#include "app/MainStartup.h"
#include "app/UpdateDialog.h"
#include "platform/Keyring.h"
#include "platform/Reg.h"

#include <QCoreApplication>

namespace pemtra {

// The pemtra:: prefix is needed: the bare name would find this member and recurse without end.
bool MainWindowServices::SaveFileClick() { return pemtra::SaveFileClick(); }
void MainWindowServices::OpenFileByName(const QString &fileName) { pemtra::OpenFileByName(fileName); }
void MainWindowServices::RebuildFileHistoryMenu() { pemtra::RebuildFileHistoryMenu(); }
void MainWindowServices::InitAutoUpdate(const UpdateServerSettings &settings)
{
    // Leaves before the registry key is opened, so without a dialog the stored password is not
    // touched.
    if (!UpdateAvailableDialog) return;
    TReg reg(settings.RegistryPath);
    const QString password = MoveClearSecretToKeyring(reg, QString::fromLatin1(UpdateServerSubKey),
                                                      QStringLiteral("PW"), kUpdatePasswordSecret);
    UpdateAvailableDialog->InitAutoUpdate(settings.RegistryPath, settings.ApplicationName, settings.UserId, password,
                                          settings.ControlFileUrl, settings.FirstStartId);
}

bool MainWindowServices::CheckForUpdateAuto()
{
    // No dialog gives false, the same answer as no update found.
    return UpdateAvailableDialog && UpdateAvailableDialog->CheckForUpdateAuto();
}
void MainWindowServices::BackupDriveToFile() { pemtra::BackupDriveToFile(); }
void MainWindowServices::EndProgram() { QCoreApplication::exit(0); }

} // namespace pemtra
