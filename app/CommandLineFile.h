#pragma once
// Files named on a command line: the program's own at start, and the one a
// second start handed over. Such a name is outside input: it is only ever
// opened as an existing regular file, through the file commands.

#include <QString>
#include <QStringList>

namespace pemtra {

class TReg;

// True when `name` names an existing regular file (not a folder or device).
bool NamesExistingFile(const QString &name);

// The first instance's arguments into AppState.CommandLineFile (joined with
// blanks) and AppState.CommandLineFileExists.
void TakeCommandLineFile(const QStringList &arguments);

// Opens a project named on a command line, when it names an existing regular file.
void OpenProjectFromCommandLine(const QString &name);

// Opens the command-line file at start: not at the first start on an account,
// and without the overview or results window afterwards.
void OpenCommandLineFileAtStart();

// One poll of the second-start mailbox: takes the mail and opens a handed-over
// existing file, asking first whether to save unsaved changes.
void ServeHandOver(TReg &reg);

} // namespace pemtra
