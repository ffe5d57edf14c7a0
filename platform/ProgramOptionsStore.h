#pragma once
// The program options of "Program Properties" and their settings below
// "SOFTWARE\Tolvane\Pemtra\SETUP", sub-key "PRG". Plain functions, so that
// loading, showing and accepting can be checked without a window.

#include "platform/ProgramOptions.h"

#include <QString>
#include <array>
#include <map>

namespace pemtra {

class TReg;

inline const QString kSetupRegistryPath = QStringLiteral("SOFTWARE\\Tolvane\\Pemtra\\SETUP");
inline const QString kProgramOptionsSubKey = QStringLiteral("PRG");

// One check box: its control name, registry value, field, default, page (1 to
// 5), caption and whether the user sees it. L24 is the first of the radio pair
// "L24"/"L25"; L25 is its opposite and has no value of its own.
struct ProgramOptionEntry {
    const char *control;
    const char *value;
    bool ProgramOptionsRecord::*field;
    bool defaultValue;
    int page;
    const char *caption;
    bool shown;
};
const std::array<ProgramOptionEntry, 31> &ProgramOptionEntries();

// The update dialog's notification setting and proxy page, as "Program
// Properties" reaches them. The program registers the dialog when it has one;
// until then the option is only stored.
class UpdateDialogView {
public:
    virtual ~UpdateDialogView() = default;
    virtual bool UpdateNotification() const = 0;
    // Stores the setting, and tells the dialog.
    virtual void SetUpdateNotification(bool on) = 0;
    // The proxy page on its own, modal.
    virtual void ShowProxySettingDialog() = 0;
};

// The dialog in force, nullptr for none.
void RegisterUpdateDialogView(UpdateDialogView *view);
UpdateDialogView *RegisteredUpdateDialogView();

// 1 to 32: above 32 gives 32, 0 or below gives 1.
int32_t ClampScanNodeCount(int32_t count);
// The rule for leaving the node-count edit: empty or a whole number of 0 or less
// becomes "1", a whole number above 32 becomes "32", other texts stay.
QString ScanNodeTextOnLeave(const QString &text);

// Reads "NSC" (16 when missing) clamped to 1..32; a stored value that was out of
// range or not a number is replaced by the value used.
int32_t ReadScanNodeCount(TReg &reg);

// Creating the window: every option into ProgramOptions with its default,
// TransparentSoftware off, the settings password hash, the scan node count.
void LoadProgramOptions(TReg &reg);

// What the window's controls hold between showing and Accept.
struct ProgramOptionsForm {
    std::map<QString, bool> checks;  // by control name; "L24" for the radio pair
    QString storedPassword;          // the hash stored when the window was shown
    bool passwordEdited = false;     // the user typed in the edit or removed the password
    QString passwordText;            // the typed text, used only when edited
    QString scanNodeText;

    bool checked(const char *control) const;
    // True while no password would be in force after Accept.
    bool passwordDisabled() const;
    // What Accept stores in "PW": the hash kept, none, or the new text hashed.
    QString passwordToStore() const;
};

// Showing, steps 2 to 4: "L1B" follows StandardSoftwareOnly when they differ,
// TransparentSoftware is off and "L9" written back as "0", then the form is
// filled from the settings (the clamped node count also goes to ScanNodeCount).
ProgramOptionsForm ShowProgramOptions(TReg &reg);

// Accept, steps 1 to 5: writes every check box, passes L50 to the update
// dialog, writes the password and a whole node count, reads the options back
// into ProgramOptions and sets L50 from the update dialog's setting.
void AcceptProgramOptions(TReg &reg, ProgramOptionsForm &form);

} // namespace pemtra
