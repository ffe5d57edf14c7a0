#pragma once
// Program-wide records of the running program itself: its state flags and
// folders. Each record starts with its start values as member initializers.

#include <QString>
#include <array>

namespace pemtra {

struct AppStateRecord {
    bool AppRunning = false;
    bool DemoMode = false;
    bool Modified = false;
    bool TrendOffline = false;  // zero at load; InitGlobals leaves it alone
    bool AdvancedAccess = false;
    QString CommandLineFile;
    bool CommandLineFileExists = false;
    bool FirstStart = true;
};

struct ProgramPathsRecord {
    QString ProgramPath;
    QString TempDir;
    QString ProjectFile;
    std::array<QString, 5> FileHistory;  // [1..4] used
};

extern AppStateRecord AppState;
extern ProgramPathsRecord ProgramPaths;

// What a reset of the program's records is for: the start of the program
// (InitGlobals, which leaves some records alone and empties the drive tables),
// or the start of a test (every record to its start value; built tables stay).
enum class StateReset { ProgramStart, BeforeTest };

// The records of the platform: AppState, ProgramPaths, TimerWaits, ProgramOptions
// (and DialogResults before a test); derives the program and temporary folders,
// at the start of the program after removing the fresh temporary folders that
// killed runs left.
void ResetPlatformState(StateReset kind);

// The folder of the program file, never cut short.
QString ProgramFolder();

// Makes `folder` with mode 0700 when it is missing. True when it is then a
// real folder of the user's (no link to one) that nobody else may write to;
// one that others may only read is closed to them.
bool MakePrivateFolder(const QString &folder);

// The private per-user temporary folder below the system's, "pemtra-<uid>",
// created with mode 0700. When that name is taken by anything but a folder of
// ours that nobody else may write to, a fresh folder "pemtra-<uid>-XXXXXX" is
// made instead and kept for the run; it is removed when the process ends. "/tmp" serves when the system's temporary
// folder takes none; empty only when neither does. A run that was killed
// leaves its fresh folder: the next start of the program removes it.
QString PrivateTempFolder();

// Cuts `text` to `maxLength` characters, as assignments to limited texts do.
QString Limited(const QString &text, int maxLength);

} // namespace pemtra
