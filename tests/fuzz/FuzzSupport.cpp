#include "tests/fuzz/FuzzSupport.h"

#include "drive_model/DriveTableBuild.h"
#include "platform/MessageLayer.h"
#include "platform/Reg.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <pthread.h>
#include <sanitizer/lsan_interface.h>
#include <string_view>
#include <type_traits>
#include <vector>

// A target runs its reader hundreds to thousands of times a second, and most
// of what a run allocates is freed within it.
// - The sanitizer's default quarantine keeps 256 MB of freed memory out of
//   use: every allocation then comes from pages not touched for a long while
//   (page faults were a large part of a run), and freed memory that leaves the
//   quarantine stays with the allocator, so a process held several times the
//   quarantine as the sizes it freed shifted (the settings target passed
//   1.3 GB in five minutes). 32 MB still holds the frees of many runs.
// - Every allocation's stack is kept once per distinct stack. Qt is built
//   without frame pointers, so past the first frames inside Qt a stack is
//   whatever lies on the stack, nearly every one distinct: the store grew
//   without end (12 MB a minute). Two frames, where an allocation was made and
//   from where, stay exact.
// To see whole allocation and free stacks in a report, run the failing input
// again with ASAN_OPTIONS=malloc_context_size=30 (the environment overrides these).
extern "C" const char *__asan_default_options() { return "quarantine_size_mb=32:malloc_context_size=2"; }

// A thread that starts under the address sanitizer asks glibc for its own
// attributes, and glibc allocates the CPU set it puts there; the sanitizer frees
// it by pthread_attr_destroy a moment later. A leak check in those moments does
// not yet know the new thread's stack, where the only pointer to it lies, and
// reports it as a leak (libFuzzer's memory watch thread starts while the corpus
// runs, so a busy machine can fail a target that way). What this call allocates
// is never a leak of ours: it is left out of the checks. Every target links with
// --wrap=pthread_getattr_np (CMakeLists.txt), so the sanitizer's own call comes here.
extern "C" int __real_pthread_getattr_np(pthread_t thread, pthread_attr_t *attributes);
extern "C" int __wrap_pthread_getattr_np(pthread_t thread, pthread_attr_t *attributes)
{
    const __lsan::ScopedDisabler leftOutOfLeakChecks;
    return __real_pthread_getattr_np(thread, attributes);
}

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
    // A target that needs Qt Gui has made its own application object.
    if (!QCoreApplication::instance()) static QCoreApplication app(*argc, *argv);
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
    SettingsLocationChanged();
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

void DefaultOption(int *argc, char ***argv, const char *option)
{
    const std::string_view name(option, std::string_view(option).find('=') + 1);
    for (int i = 1; i < *argc; ++i)
        if (std::string_view((*argv)[i]).substr(0, name.size()) == name) return;
    // libFuzzer keeps reading the arguments after this returns.
    static std::vector<char *> arguments;
    arguments.assign(*argv, *argv + *argc);
    arguments.push_back(const_cast<char *>(option));
    arguments.push_back(nullptr);
    *argc = static_cast<int>(arguments.size()) - 1;
    *argv = arguments.data();
}

QString ScratchFolder() { return scratch()->path(); }

void WriteInput(const QString &path, const uint8_t *data, size_t size)
{
    QFile file(path);
    Require(file.open(QIODevice::WriteOnly | QIODevice::Truncate), "the input file can be written");
    Require(file.write(reinterpret_cast<const char *>(data), static_cast<qint64>(size)) == static_cast<qint64>(size),
            "the whole input is written");
}

namespace {

// A text copied from another shares its data, so most comparisons of a record
// with its saved copy end at the pointer: the whole tables are compared after
// every run.
bool SameText(const QString &a, const QString &b)
{
    if (a.size() != b.size()) return false;
    return a.isEmpty() || a.isSharedWith(b) || a == b;
}

bool SameOptions(const OptionList &a, const OptionList &b)
{
    // One comparison of the flags, not one for each item's four.
    static_assert(std::is_trivially_copyable_v<decltype(a.ModeFlags)>);
    if (a.Count != b.Count || std::memcmp(a.ModeFlags.data(), b.ModeFlags.data(), sizeof a.ModeFlags) != 0)
        return false;
    // Lists copied from each other are the same bytes (every text shares its
    // data); only lists that differ there are compared text by text, through
    // pointers: the containers' own accessors are inline functions whose one
    // kept copy may come from an instrumented reader.
    const QString *itemA = a.Items.data();
    const QString *itemB = b.Items.data();
    if (std::memcmp(itemA, itemB, sizeof a.Items) == 0) return true;
    for (size_t k = 0; k < a.Items.size(); ++k)
        if (!SameText(itemA[k], itemB[k])) return false;
    return true;
}

} // namespace

bool SameRecord(const ParameterDef &a, const ParameterDef &b, bool withStaged)
{
    return a.ListNumber == b.ListNumber && a.GroupLetter == b.GroupLetter && a.GroupDigit == b.GroupDigit &&
           a.Number == b.Number && a.Register == b.Register && SameOptions(a.Options, b.Options) &&
           SameText(a.Name, b.Name) && SameText(a.Unit, b.Unit) && a.Values == b.Values &&
           (!withStaged || a.StagedValue == b.StagedValue) &&
           a.Default == b.Default && a.Minimum == b.Minimum && a.Maximum == b.Maximum && a.Scale == b.Scale &&
           a.ExistsInMode == b.ExistsInMode && a.Type == b.Type && a.Versions == b.Versions &&
           a.ChangeableWhileRunning == b.ChangeableWhileRunning && a.TransferExclusion1 == b.TransferExclusion1 &&
           a.TransferExclusion2 == b.TransferExclusion2 && a.Skip == b.Skip && a.AccessLevel == b.AccessLevel &&
           a.DependencyClass == b.DependencyClass && a.Enabled == b.Enabled && a.StoreAfterWrite == b.StoreAfterWrite;
}

template <typename Table>
bool SameTable(const Table &a, const Table &b, bool withStaged)
{
    if (a.Count != b.Count) return false;
    const ParameterDef *recordA = a.Records.data();
    const ParameterDef *recordB = b.Records.data();
    for (int i = 1; i <= a.Count; ++i)
        if (!SameRecord(recordA[i], recordB[i], withStaged)) return false;
    return true;
}
template bool SameTable(const ParameterTableType &, const ParameterTableType &, bool);
template bool SameTable(const MonitorTableType &, const MonitorTableType &, bool);

bool SameProjectInfo(const ProjectInfoRecord &a, const ProjectInfoRecord &b)
{
    return a.ProjectName == b.ProjectName && a.UserName == b.UserName && a.InfoLines == b.InfoLines;
}

} // namespace pemtra::fuzz
