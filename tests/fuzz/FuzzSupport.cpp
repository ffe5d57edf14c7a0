#include "tests/fuzz/FuzzSupport.h"

#include "drive_model/DriveTableBuild.h"
#include "platform/MessageLayer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace pemtra::fuzz {

namespace {

std::unique_ptr<QTemporaryDir> &scratch()
{
    static std::unique_ptr<QTemporaryDir> folder;
    return folder;
}

} // namespace

void Require(bool holds, const char *promise)
{
    if (holds) return;
    std::fprintf(stderr, "broken promise: %s\n", promise);
    scratch().reset();
    std::abort();
}

void StartCore(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Tolvane"));
    QCoreApplication::setApplicationName(QStringLiteral("Pemtra"));

    // Memory-backed where the system has it: the settings component syncs its file on every change.
    for (const QString &base : {QStringLiteral("/dev/shm"), QDir::tempPath()}) {
        scratch() = std::make_unique<QTemporaryDir>(base + QStringLiteral("/pemtra-fuzz-XXXXXX"));
        if (scratch()->isValid()) break;
    }
    Require(scratch()->isValid(), "the scratch folder can be made");
    // Never the user's own settings.
    for (auto format : {QSettings::NativeFormat, QSettings::IniFormat}) {
        QSettings::setPath(format, QSettings::UserScope, ScratchFolder() + QStringLiteral("/user"));
        QSettings::setPath(format, QSettings::SystemScope, ScratchFolder() + QStringLiteral("/system"));
    }
    platform::setMessagePresenter(
        [](const platform::MessageBoxRequest &request) { return platform::firstOfferedResult(request.buttons); });
    // The folder goes with the run, also when libFuzzer ends it by exit().
    std::atexit([] { scratch().reset(); });
}

void StartWithDriveTables(int *argc, char ***argv)
{
    StartCore(argc, argv);
    BuildDriveTablesAtStartup();
    DriveSelection.CapacityCode = 35;
    Require(RebuildDriveTables(), "the built-in tables build");
    CopyActiveToStaged();
}

QString ScratchFolder() { return scratch()->path(); }

void WriteInput(const QString &path, const uint8_t *data, size_t size)
{
    QFile file(path);
    Require(file.open(QIODevice::WriteOnly | QIODevice::Truncate), "the input file can be written");
    Require(file.write(reinterpret_cast<const char *>(data), static_cast<qint64>(size)) == static_cast<qint64>(size),
            "the whole input is written");
}

bool SameRecord(const ParameterDef &a, const ParameterDef &b, bool withStaged)
{
    return a.ListNumber == b.ListNumber && a.GroupLetter == b.GroupLetter && a.GroupDigit == b.GroupDigit &&
           a.Number == b.Number && a.Register == b.Register && a.Options.Count == b.Options.Count &&
           a.Options.Items == b.Options.Items && a.Options.ModeFlags == b.Options.ModeFlags && a.Name == b.Name &&
           a.Unit == b.Unit && a.Values == b.Values && (!withStaged || a.StagedValue == b.StagedValue) &&
           a.Default == b.Default && a.Minimum == b.Minimum && a.Maximum == b.Maximum && a.Scale == b.Scale &&
           a.ExistsInMode == b.ExistsInMode && a.Type == b.Type && a.Versions == b.Versions &&
           a.ChangeableWhileRunning == b.ChangeableWhileRunning && a.TransferExclusion1 == b.TransferExclusion1 &&
           a.TransferExclusion2 == b.TransferExclusion2 && a.Skip == b.Skip && a.AccessLevel == b.AccessLevel &&
           a.DependencyClass == b.DependencyClass && a.Enabled == b.Enabled && a.StoreAfterWrite == b.StoreAfterWrite;
}

bool SameProjectInfo(const ProjectInfoRecord &a, const ProjectInfoRecord &b)
{
    return a.ProjectName == b.ProjectName && a.UserName == b.UserName && a.InfoLines == b.InfoLines;
}

} // namespace pemtra::fuzz
