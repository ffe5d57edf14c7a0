#pragma once
// Program-wide state. Every record is declared here with its start values as
// default member initializers, so `InitGlobals` only has to reset them; the
// Parts that own a record add their fields here.

#include <QString>
#include <array>
#include <cstdint>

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

struct DriveSelectionRecord {
    int32_t ControlMode = 0;
    int32_t SoftwareVersionIndex = 6;
    int32_t ModelIndex = 0;
    uint16_t SoftwareNumber = 0;
    int32_t CapacityCode = 0;
};

// What the last scan of the connected drive found: the numbers read (-1 when
// not read) and the list indexes of the matching software version and model.
struct DriveScanResultRecord {
    int32_t SoftwareNumber = -1;
    int32_t CapacityCode = -1;
    uint16_t ModelIndex = 0;
    uint16_t SoftwareVersionIndex = 0;
};

struct FileDriveInfoRecord {
    uint16_t ControlMode = 0;
    int32_t SoftwareNumber = 0;
    int32_t CapacityCode = 0;
};

struct ProjectInfoRecord {
    static constexpr int NameLength = 60;
    static constexpr int LineLength = 80;
    static constexpr int LineCount = 20;
    QString ProjectName;
    QString UserName;
    std::array<QString, LineCount + 1> InfoLines;  // [1..20] used
};

struct LinkStateRecord {
    bool Online = false;
    bool PortOpen = false;
    bool RequestBusy = false;
    int32_t RetryCount = 0;
    int32_t FailedCount = 0;
    int32_t StabilityLevel = 0;
    uint16_t WatchdogTicks = 0;
    bool ReplyExpired = true;
    bool EchoActive = false;
    bool TcpConnectError = false;
    // Set only once the device on the link is known to be the drive (identity
    // read or the user's word); the write requests send nothing while it is clear.
    bool WritesAllowed = false;
};

struct TimerWaitsRecord {
    uint16_t DelayTarget = 0;
    uint16_t DelayCount = 0;
    bool DelayDone = true;
    uint16_t Delay2Target = 0;
    uint16_t Delay2Count = 0;
    bool Delay2Done = true;
};

struct ControlRegistersRecord {
    uint16_t OperationRegister = 1;
    uint16_t SetpointRegister = 0x0280;
};

struct FlashDefinitionInfoRecord {
    int32_t ReferenceRegister = 1;
    int32_t OperationRegister = 0;
    int32_t SerialMaximum = 400;
    int32_t SerialMinimum = 0;
    int32_t SerialStep = 100;
    bool AutoInitMode = false;
    bool RegistersValid = false;  // the last S or R line held a valid register
    bool RangeValid = false;      // the last H, L or P line held a valid number
    // Each register is taken from the file only where its own line was valid.
    bool OperationRegisterValid = false;
    bool ReferenceRegisterValid = false;
    QString ReferenceUnitText;
    std::array<QString, 3> CaseTitles;  // [1..2] used
    bool Loaded = false;
};

struct TransferStateRecord {
    static constexpr int MaxSelected = 400;
    bool Busy = false;
    bool NonKvaOnly = false;
    bool SameVoltageClass = false;
    std::array<uint16_t, MaxSelected + 1> SelectedIndexes{};  // [1..400]; filled by every transfer
    // A selective transfer that selects nothing says so; the whole-set transfers keep it quiet.
    bool ReportEmptySelection = true;
    // Received or loaded values (or the drive's defaults after an initialize) reached the program.
    bool ValuesApplied = false;
};

struct PollingStateRecord {
    int32_t Token = 1;
    bool KeypadActive = false;
    bool StatusPolling = false;
    bool MonitorPolling = false;
    bool TrendRecording = false;
};

struct ParameterViewStateRecord {
    int32_t OverviewMode = 0;
    QString OverviewSearchText;
    bool OverviewStale = false;
};

struct NetworkNode {
    static constexpr int NameLength = 28;
    bool Present = false;
    uint16_t FirmwareRevision = 0;  // revision times 100
    QString Name;
};

struct NetworkNodeTableRecord {
    static constexpr int NodeCount = 32;
    std::array<NetworkNode, NodeCount + 1> Nodes;  // [1..32]
    std::array<uint16_t, NodeCount + 1> SavedReferenceSource{};
    std::array<uint16_t, NodeCount + 1> SavedRunSource{};
    bool Scanned = false;
};

struct CommSettingsRecord {
    static constexpr int StationSlots = 9;  // 0 direct address, 1..8 stations
    uint16_t NodeAddress = 31;
    uint16_t Parity = 0;
    uint16_t BaudRateIndex = 2;
    uint16_t PortIndex = 1;
    uint16_t StopBits = 2;
    uint16_t DataBits = 8;
    int32_t RegisterBase = 0;
    bool EchoBack = true;
    bool RtsControl = false;
    uint16_t Medium = 0;  // 0 serial, 1 Modbus/TCP
    uint16_t NetworkMode = 0;
    int32_t ResponseDelay = 250;
    int32_t TransmitDelay = 1;
    std::array<int32_t, StationSlots> ResponseDelayIp{1, 1, 1, 1, 1, 1, 1, 1, 1};
    std::array<int32_t, StationSlots> TransmitDelayIp{1, 1, 1, 1, 1, 1, 1, 1, 1};
    int32_t StationIndex = 0;  // 0 direct address, 1..8 the stations
};

// The Modbus/TCP stations of the communication settings: row 0 the direct
// address (always port 502), rows 1..8 the named stations. Their delays are
// CommSettings.TransmitDelayIp / ResponseDelayIp of the same row. Holds only
// host texts that passed the address check, so nothing else is ever stored.
struct EthernetStationRecord {
    QString Name;
    QString Host;
    QString Port;
};

struct EthernetStationTableRecord {
    static constexpr int StationCount = 8;
    static constexpr int DirectPort = 502;
    static constexpr int NameLength = 22;
    static constexpr int HostLength = 20;
    static constexpr int PortLength = 6;
    static constexpr int ResponseDelayLength = 5;
    std::array<EthernetStationRecord, StationCount + 1> Rows{{
        {QString(), QStringLiteral("192.168.1.20"), QStringLiteral("502")},
        {QStringLiteral("STATION 1"), QStringLiteral("192.168.1.20"), QStringLiteral("502")},
        {QStringLiteral("STATION 2"), QStringLiteral("192.168.1.20"), QStringLiteral("502")},
        {QStringLiteral("STATION 3"), QStringLiteral("192.168.1.20"), QStringLiteral("502")},
        {QStringLiteral("STATION 4"), QStringLiteral("192.168.1.20"), QStringLiteral("502")},
        {QStringLiteral("STATION 5"), QStringLiteral("192.168.1.20"), QStringLiteral("502")},
        {QStringLiteral("STATION 6"), QStringLiteral("192.168.1.20"), QStringLiteral("502")},
        {QStringLiteral("STATION 7"), QStringLiteral("192.168.1.20"), QStringLiteral("502")},
        {QStringLiteral("STATION 8"), QStringLiteral("192.168.1.20"), QStringLiteral("502")},
    }};
};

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

// Answers of modal dialogs, set by the dialog and read by its caller after it
// closes. Not touched by InitGlobals; each dialog's owner adds its members.
struct DialogResultsRecord {
    bool PasswordAccepted = false;
    QString SearchText;  // the last search text, kept in the registry between runs
    bool ProjectInfoCancelled = false;
    bool ProjectInfoViewOnly = false;
    bool ReportInfoViewOnly = false;
    // The drive-connected question: its two texts, and the answer (0 closed, 1 No, 2 Yes).
    QString ConnectedQuestion;
    QString ConnectedNote;
    int32_t ConnectedAnswer = 0;
    // The drive selection window: set when it is shown, cleared by Accept, set again by Cancel.
    bool SelectionCancelled = false;
};

extern AppStateRecord AppState;
extern ProgramPathsRecord ProgramPaths;
extern DriveSelectionRecord DriveSelection;
extern FileDriveInfoRecord FileDriveInfo;
extern DriveScanResultRecord DriveScanResult;
extern ProjectInfoRecord ProjectInfo;
extern LinkStateRecord LinkState;
extern TimerWaitsRecord TimerWaits;
extern ControlRegistersRecord ControlRegisters;
extern FlashDefinitionInfoRecord FlashDefinitionInfo;
extern TransferStateRecord TransferState;
// The transfer in progress must stop: set by the progress window, tested before every register.
extern bool TransferAborted;
extern PollingStateRecord PollingState;
extern ParameterViewStateRecord ParameterViewState;
extern NetworkNodeTableRecord NetworkNodeTable;
extern uint16_t TrendSampleRate;
extern CommSettingsRecord CommSettings;
extern EthernetStationTableRecord EthernetStationTable;
extern ProgramOptionsRecord ProgramOptions;
extern DialogResultsRecord DialogResults;

// The comment text of the "Report Information" window, put into monitor and
// trend reports and files.
struct ReportInfoRecord {
    QString Text;
};
extern ReportInfoRecord ReportInfo;

// Gives every record above its start value and derives the program and
// temporary folders. Runs once, before the drive tables are built.
void InitGlobals();

// The folder of the program file, never cut short.
QString ProgramFolder();

// The private per-user temporary folder below the system's, created with mode 0700.
// Empty when it cannot be made private (the caller then has no temporary folder).
QString PrivateTempFolder();

// Cuts `text` to `maxLength` characters, as assignments to limited texts do.
QString Limited(const QString &text, int maxLength);

} // namespace pemtra
