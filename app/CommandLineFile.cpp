/*
 * Brings files named outside the program to the ordinary open command. At start,
 * TakeCommandLineFile must run before OpenCommandLineFileAtStart, which relies on the name and
 * flag it stores in AppState; later, ServeHandOver does the same for a name from the mailbox. Both
 * paths meet in OpenWithoutOverviews.
 */
#include "app/CommandLineFile.h"

#include "app/MainWindowServices.h"
#include "app/SingleInstance.h"
#include "app/StartupLog.h"
#include "platform/AppState.h"
#include "platform/ProgramOptions.h"
#include "platform/MessageLayer.h"

#include <QFileInfo>
#include <QScopeGuard>

namespace pemtra {

namespace {

// Opening a file named from outside shows no overview or results window
// afterwards, whatever the options say.
void OpenWithoutOverviews(const QString &name)
{
    // The user's choices are copied before being switched off, and the guard puts them back on
    // every way out, so the suppression cannot leak into later opens.
    const bool afterRead = ProgramOptions.OverviewAfterRead;
    const bool afterLoad = ProgramOptions.OverviewAfterLoad;
    const auto restore = qScopeGuard([&] {
        ProgramOptions.OverviewAfterRead = afterRead;
        ProgramOptions.OverviewAfterLoad = afterLoad;
    });
    ProgramOptions.OverviewAfterRead = false;
    ProgramOptions.OverviewAfterLoad = false;
    OpenProjectFromCommandLine(name);
}

} // namespace

bool NamesExistingFile(const QString &name)
{
    if (name.isEmpty()) return false;
    const QFileInfo info(name);
    return info.exists() && info.isFile();
}

void TakeCommandLineFile(const QStringList &arguments)
{
    AppState.CommandLineFileExists = false;
    if (!arguments.isEmpty()) AppState.CommandLineFile = JoinArguments(arguments);
    AppState.CommandLineFileExists = NamesExistingFile(AppState.CommandLineFile);
}

void OpenProjectFromCommandLine(const QString &name)
{
    // Tested again here because the file may have vanished since its name was taken.
    if (!NamesExistingFile(name)) return;
    qCInfo(lcStartup).noquote() << "open project from command line:" << name;
    Services().OpenFileByName(name);
}

void OpenCommandLineFileAtStart()
{
    if (AppState.CommandLineFileExists && !AppState.FirstStart) OpenWithoutOverviews(AppState.CommandLineFile);
}

void ServeHandOver(TReg &reg)
{
    using namespace platform;
    const HandOverMail mail = TakeHandOver(reg);
    if (!mail.Active || !NamesExistingFile(mail.FileName)) return;
    if (AppState.Modified) {
        const ModalResult answer = showMessage(MessageIcon::Confirmation,
                                               QStringLiteral("Save Pemtra active parameter settings?"),
                                               ButtonYes | ButtonNo | ButtonAbort);
        // Only Yes and No go on; Abort or any other answer keeps the current set. No means the
        // open below discards the changes.
        if (answer != ModalResult::Yes && answer != ModalResult::No) return;
        // A save that was cancelled or failed keeps the changes: opening would lose them.
        if (answer == ModalResult::Yes && !Services().SaveFileClick()) return;
    }
    OpenWithoutOverviews(mail.FileName);
}

} // namespace pemtra
