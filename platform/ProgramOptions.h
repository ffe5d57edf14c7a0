#pragma once
// The program options of "Program Properties", read by every subsystem.

#include <QString>
#include <cstdint>

namespace pemtra {

// Start values before the registry is read; "Program Properties" loads the
// stored values over them with defaults of its own.
struct ProgramOptionsRecord {
    bool StandardSoftwareOnly = false;   // L1B
    bool ConfirmDriveChange = true;      // L2
    bool AutoScanOnConnect = false;      // L3
    bool ShowWelcomeMessage = true;      // L4
    bool StartupQuestions = false;       // L5
    bool OpenVisualSetupFirst = false;   // L6
    bool OverviewAfterRead = false;      // L7
    bool ProjectInfoAfterLoad = false;   // L8
    bool TransparentSoftware = false;    // L9
    bool ShowListMenu = false;           // L10
    bool ShowEventLog = false;           // L11
    bool ShowScanInfo = false;           // L12
    bool OverviewAfterLoad = false;      // L13
    bool SerialHeartbeat = false;        // L14
    bool FlashMode = false;              // L15
    bool ConfirmRun = false;             // L16
    bool ConfirmStop = false;            // L17
    bool ConfirmReset = false;           // L18
    bool ConfirmReference = false;       // L19
    bool ConfirmProgramChange = true;    // L20
    bool ConfirmKeypadClose = true;      // L21
    bool IgnoreCommErrors = false;       // L22
    bool ConfirmDirection = false;       // L23
    bool Motor50Hz = false;              // L24
    bool BackupOnConnect = true;         // L26
    bool VerifyLimitsOnRead = false;     // L27
    bool ShowKeypadWarning = true;       // L28
    bool AutoUpdateCheck = true;         // L50
    bool PasswordForKeypad = true;       // L51
    bool PasswordForDrive = false;       // L52
    bool PasswordForEdit = false;        // L53
    QString SettingsPassword;            // PW: the stored salted hash; empty = no password
    int32_t ScanNodeCount = 16;          // NSC
};

extern ProgramOptionsRecord ProgramOptions;

} // namespace pemtra
