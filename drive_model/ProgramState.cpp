/*
 * Defines the program-wide state records and the routine that gives them their start values.
 * InitGlobals replaces most records with fresh ones, so their values come from the member
 * initializers in the header, and then fills in the two folders worked out by ProgramFolder and
 * PrivateTempFolder. Other code reads and writes these globals directly, so a reset is seen
 * everywhere at once.
 */
#include "drive_model/ProgramState.h"

#include "drive_model/DriveRatings.h"
#include "drive_model/DriveTables.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

namespace pemtra {

AppStateRecord AppState;
ProgramPathsRecord ProgramPaths;
DriveSelectionRecord DriveSelection;
FileDriveInfoRecord FileDriveInfo;
DriveScanResultRecord DriveScanResult;
ProjectInfoRecord ProjectInfo;
LinkStateRecord LinkState;
TimerWaitsRecord TimerWaits;
ControlRegistersRecord ControlRegisters;
FlashDefinitionInfoRecord FlashDefinitionInfo;
TransferStateRecord TransferState;
bool TransferAborted = false;
PollingStateRecord PollingState;
ParameterViewStateRecord ParameterViewState;
NetworkNodeTableRecord NetworkNodeTable;
uint16_t TrendSampleRate = 10;
CommSettingsRecord CommSettings;
EthernetStationTableRecord EthernetStationTable;
ProgramOptionsRecord ProgramOptions;
DialogResultsRecord DialogResults;
ReportInfoRecord ReportInfo;

QString Limited(const QString &text, int maxLength)
{
    // Counts UTF-16 units: "ABCDE" with a limit of 3 becomes "ABC".
    return text.size() > maxLength ? text.left(maxLength) : text;
}

QString ProgramFolder()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    // Before the application object exists (module start-up in tools): the link of the process.
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(QLatin1Char('/'), 0, -2);
}

QString PrivateTempFolder()
{
    const QString folder = QDir::tempPath() + QStringLiteral("/pemtra-") + QString::number(::getuid());
    // mkdir with 0700 fails on an existing path; then it must be ours, a real folder and private.
    ::mkdir(QFile::encodeName(folder).constData(), 0700);
    struct stat info {};
    // lstat does not follow a symbolic link, so a link at this name fails the folder test instead
    // of leading elsewhere.
    if (::lstat(QFile::encodeName(folder).constData(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        info.st_uid != ::getuid())
        return {};
    // 0077 masks the group and other bits: an existing folder with 0755 leaves 0055 and is
    // narrowed to 0700.
    if ((info.st_mode & 0077) != 0 && ::chmod(QFile::encodeName(folder).constData(), 0700) != 0)
        return {};
    return folder;
}

void InitGlobals()
{
    // Saved first because the assignment below would clear it.
    const bool trendOffline = AppState.TrendOffline;
    AppState = {};
    AppState.TrendOffline = trendOffline;

    ProgramPaths = {};
    ProgramPaths.ProgramPath = ProgramFolder();
    ProgramPaths.TempDir = PrivateTempFolder();

    DriveSelection = {};
    FileDriveInfo = {};
    // Emptying a table means setting its count to 0; the records themselves are not cleared here.
    ParameterTable.Count = 0;
    MonitorTable.Count = 0;
    SoftwareVersionList.Count = 0;
    ModelList.Count = 0;
    RunningListNumber = 0;
    ProjectInfo = {};
    DriveRatings.RatedCapacity = 11.0f;
    // LinkState is reset field by field; PortOpen, WritesAllowed and the others not named here
    // keep their values.
    LinkState.Online = false;
    LinkState.WatchdogTicks = 0;
    LinkState.ReplyExpired = true;
    TimerWaits = {};
    ControlRegisters = {};
    FlashDefinitionInfo = {};
    TransferState.Busy = false;
    TransferState.NonKvaOnly = false;
    TransferState.SameVoltageClass = false;
    TransferAborted = false;
    PollingState = {};
    ParameterViewState = {};
    NetworkNodeTable = {};
    TrendSampleRate = 10;
    CommSettings = {};
    ProgramOptions = {};
}

} // namespace pemtra
