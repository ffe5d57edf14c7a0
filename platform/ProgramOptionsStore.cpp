/*
 * Moves the program options between the settings, the global ProgramOptions and the form of the
 * options window. One table drives the loading, showing and accepting of the check boxes, while
 * the password and the node count have paths of their own. LoadProgramOptions fills the global
 * alone, ShowProgramOptions fills a form, and AcceptProgramOptions writes that form and reads the
 * options back. Show and Accept each run in one SettingsBatch, so their writes are stored together
 * at the end, yet their own reads already see them.
 */
#include "platform/ProgramOptionsStore.h"

#include "platform/PasswordHash.h"
#include "platform/Reg.h"

namespace pemtra {

ProgramOptionsRecord ProgramOptions;

namespace {
// Not owned: nothing here deletes the view, so whoever registered it must register nullptr before
// it goes.
UpdateDialogView *g_updateDialog = nullptr;
}

void RegisterUpdateDialogView(UpdateDialogView *view) { g_updateDialog = view; }
UpdateDialogView *RegisteredUpdateDialogView() { return g_updateDialog; }

namespace {

using R = ProgramOptionsRecord;

const QString kPasswordValue = QStringLiteral("PW");
const QString kScanNodeValue = QStringLiteral("NSC");
const QString kProgramOptionsName = QStringLiteral("program options");
constexpr int32_t kScanNodeDefault = 16;

// The form is keyed by control name and the settings by value name; the two differ only in the
// first row, "L1" against "L1B". Once read, the defaults here replace the start values of
// ProgramOptionsRecord, which are not all the same: L14 is on here and off there. The array size
// must match the rows, since a row left out would leave an entry with a null field pointer for
// readOptions to follow.
const std::array<ProgramOptionEntry, 31> kEntries{{
    // Page 1: " Software / Scan "
    {"L1", "L1B", &R::StandardSoftwareOnly, false, 1, "Standard Pemtra Software", true},
    {"L3", "L3", &R::AutoScanOnConnect, false, 1, "Automatically scan Pemtra when communication has been established", true},
    {"L27", "L27", &R::VerifyLimitsOnRead, false, 1, "Verify parameter limits during read operation", true},
    {"L14", "L14", &R::SerialHeartbeat, true, 1, "Serial heartbeat", false},
    {"L9", "L9", &R::TransparentSoftware, false, 1, "Transparent Software ++", false},
    {"L24", "L24", &R::Motor50Hz, false, 1, "220V/440V (50Hz Motor)", false},
    {"L15", "L15", &R::FlashMode, false, 1, "Flash Mode", true},
    // Page 2: "Startup "
    {"L4", "L4", &R::ShowWelcomeMessage, true, 2, "Show welcome message during startup.", false},
    {"L5", "L5", &R::StartupQuestions, false, 2, "Startup questions (e.g drive connected ? etc..).", false},
    {"L6", "L6", &R::OpenVisualSetupFirst, false, 2, "Open Visual setup screen first after startup.", false},
    {"L26", "L26", &R::BackupOnConnect, true, 2, "Backup Pemtra Parameters on startup", true},
    {"L11", "L11", &R::ShowEventLog, false, 2, "Show Event Log", false},
    {"L10", "L10", &R::ShowListMenu, false, 2, "Show List menu.", false},
    {"L50", "L50", &R::AutoUpdateCheck, false, 2, "Automatically check for updates when program is first started", true},
    // Page 3: "Dialog Boxes / Parameter Overview / User Information "
    {"L7", "L7", &R::OverviewAfterRead, true, 3, "Open parameter overview window after reading parameters from the drive", true},
    {"L8", "L8", &R::ProjectInfoAfterLoad, true, 3, "Open user information screen after a file has been loaded", true},
    {"L13", "L13", &R::OverviewAfterLoad, true, 3, "Open parameter overview after a file has been loaded", true},
    {"L2", "L2", &R::ConfirmDriveChange, false, 3, "Parameter change confirmation (Pemtra)", true},
    {"L20", "L20", &R::ConfirmProgramChange, false, 3, "Parameter change confirmation (Program)", true},
    {"L12", "L12", &R::ShowScanInfo, true, 3, "Show information dialog window after automatic Pemtra scan", true},
    {"L22", "L22", &R::IgnoreCommErrors, false, 3, "Ignore parameter communication errors", true},
    // Page 4: "Digital Operator"
    {"L16", "L16", &R::ConfirmRun, false, 4, "RUN command confirmation", true},
    {"L17", "L17", &R::ConfirmStop, false, 4, "STOP command confirmation", true},
    {"L18", "L18", &R::ConfirmReset, false, 4, "RESET command confirmation", true},
    {"L23", "L23", &R::ConfirmDirection, false, 4, "Direction (FWD/REV) command confirmation", false},
    {"L19", "L19", &R::ConfirmReference, false, 4, "Set-point / Hand Reference change confirmation", true},
    {"L21", "L21", &R::ConfirmKeypadClose, true, 4, "Show confirmation for closing the digital operator when serial control is active", true},
    {"L28", "L28", &R::ShowKeypadWarning, true, 4, "Show warning when activating the digital operator / Enable digital operator", true},
    // Page 5: "Security"
    {"L51", "L51", &R::PasswordForKeypad, true, 5, "Digital Operator", true},
    {"L52", "L52", &R::PasswordForDrive, false, 5, "Modify Parameters, Reset to factory default (ONLINE)", true},
    {"L53", "L53", &R::PasswordForEdit, false, 5, "Edit Parameters (ONLINE / OFFLINE)", true},
}};

QString name(const char *text) { return QString::fromLatin1(text); }

// Every option with its default; TransparentSoftware is never in force.
void readOptions(TReg &reg)
{
    for (const auto &entry : kEntries)
        ProgramOptions.*entry.field = reg.ReadBool(kProgramOptionsSubKey, name(entry.value), entry.defaultValue);
    // Comes after the loop, which also reads L9 and may just have set the field.
    ProgramOptions.TransparentSoftware = false;
    ProgramOptions.SettingsPassword = ReadStoredPassword(reg, kProgramOptionsSubKey, kPasswordValue);
}

} // namespace

const std::array<ProgramOptionEntry, 31> &ProgramOptionEntries() { return kEntries; }

// For example 40 gives 32, -3 gives 1 and 16 stays 16.
int32_t ClampScanNodeCount(int32_t count)
{
    if (count > 32) return 32;
    if (count <= 0) return 1;
    return count;
}

QString ScanNodeTextOnLeave(const QString &text)
{
    if (text.isEmpty()) return QStringLiteral("1");
    const auto number = TryStrToInt(text);
    // TryStrToInt also takes hexadecimal after "$": "$28" is 40 and becomes "32", while "$10" is
    // 16 and stays as typed. A text such as "12a" does not convert and is left alone.
    if (!number) return text;
    if (*number <= 0) return QStringLiteral("1");
    if (*number > 32) return QStringLiteral("32");
    return text;
}

int32_t ReadScanNodeCount(TReg &reg)
{
    // A missing value and one that is no number both give the default, 16; a stored "50" gives 32.
    const int32_t count = ClampScanNodeCount(reg.ReadInteger(kProgramOptionsSubKey, kScanNodeValue, kScanNodeDefault));
    // The texts are compared, not the numbers, so "$10" is also rewritten, as "16". Without the
    // check for existence, a missing value would read as empty, differ from "16" and be stored.
    if (reg.ValueExists(kProgramOptionsSubKey, kScanNodeValue) &&
        reg.ReadString(kProgramOptionsSubKey, kScanNodeValue, QString()) != QString::number(count))
        reg.WriteInteger(kProgramOptionsSubKey, kScanNodeValue, count);
    return count;
}

// Loading can write too: a clear password is replaced by its hash and an unusable node count by
// the one used. The path must be set before the first read, as every value is looked up below it.
void LoadProgramOptions(TReg &reg)
{
    reg.setPath(kSetupRegistryPath);
    reg.OpenKey();
    readOptions(reg);
    ProgramOptions.ScanNodeCount = ReadScanNodeCount(reg);
    reg.CloseKey();
}

bool ProgramOptionsForm::checked(const char *control) const
{
    // Looks the name up without adding it, so a control the form does not hold counts as off.
    const auto it = checks.find(name(control));
    return it != checks.end() && it->second;
}

bool ProgramOptionsForm::passwordDisabled() const
{
    return passwordEdited ? passwordText.isEmpty() : storedPassword.isEmpty();
}

// Each call with a newly typed password draws a new salt and gives a different text, so a caller
// should call once and keep the result.
QString ProgramOptionsForm::passwordToStore() const
{
    if (!passwordEdited) return storedPassword;
    if (passwordText.isEmpty()) return {};
    return HashPassword(passwordText);
}

ProgramOptionsForm ShowProgramOptions(TReg &reg)
{
    // Declared first, so it ends after every write below has been made. If an exception leaves the
    // function, none of the held writes is stored.
    SettingsBatch batch(kProgramOptionsName);
    reg.setPath(kSetupRegistryPath);
    reg.OpenKey();
    // A file load or a drive command may have changed the option since it was stored.
    if (reg.ReadBool(kProgramOptionsSubKey, QStringLiteral("L1B"), false) != ProgramOptions.StandardSoftwareOnly)
        reg.WriteBool(kProgramOptionsSubKey, QStringLiteral("L1B"), ProgramOptions.StandardSoftwareOnly);
    // This and the L1B correction above come before the table is read, so the form shows the
    // corrected values.
    ProgramOptions.TransparentSoftware = false;
    if (reg.ReadBool(kProgramOptionsSubKey, QStringLiteral("L9"), false))
        reg.WriteBool(kProgramOptionsSubKey, QStringLiteral("L9"), false);

    ProgramOptionsForm form;
    for (const auto &entry : kEntries)
        form.checks[name(entry.control)] =
            reg.ReadBool(kProgramOptionsSubKey, name(entry.value), entry.defaultValue);
    // The notification is the update dialog's own setting, which its pages
    // also change: shown from there, Accept cannot switch it back unseen.
    if (g_updateDialog) form.checks[QStringLiteral("L50")] = g_updateDialog->UpdateNotification();
    form.storedPassword = ReadStoredPassword(reg, kProgramOptionsSubKey, kPasswordValue);
    ProgramOptions.ScanNodeCount = ReadScanNodeCount(reg);
    form.scanNodeText = QString::number(ProgramOptions.ScanNodeCount);
    reg.CloseKey();
    return form;
}

// The form should come from ShowProgramOptions: a check box missing from it is written as off.
void AcceptProgramOptions(TReg &reg, ProgramOptionsForm &form)
{
    SettingsBatch batch(kProgramOptionsName);
    reg.setPath(kSetupRegistryPath);
    reg.OpenKey();
    for (const auto &entry : kEntries)
        reg.WriteBool(kProgramOptionsSubKey, name(entry.value), form.checked(entry.control));

    // The dialog keeps this setting itself, so writing L50 above is not enough when one is
    // registered.
    if (g_updateDialog) g_updateDialog->SetUpdateNotification(form.checked("L50"));

    // Hashed once here, so the text stored and the one the form keeps are the same.
    const QString password = form.passwordToStore();
    reg.WriteString(kProgramOptionsSubKey, kPasswordValue, password);
    // What is now stored is what the window holds from here on.
    form.storedPassword = password;
    form.passwordEdited = false;
    form.passwordText.clear();
    // Text that is no whole number leaves the stored count as it was. The number is written
    // unclamped; ReadScanNodeCount brings it into range when it next reads it.
    if (const auto count = TryStrToInt(form.scanNodeText))
        reg.WriteInteger(kProgramOptionsSubKey, kScanNodeValue, *count);

    // Must follow the writes above: it takes the new values from the open batch, before they reach
    // the file. The password read is already a hash or empty, so it is not hashed again.
    readOptions(reg);

    // Asked again after the set, so the form shows what the dialog actually holds.
    if (g_updateDialog) form.checks[QStringLiteral("L50")] = g_updateDialog->UpdateNotification();
    reg.CloseKey();
}

} // namespace pemtra
