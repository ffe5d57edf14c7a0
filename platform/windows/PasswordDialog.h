#pragma once
// The settings password dialog. In settings-password mode it guards the actions
// the user locked in "Program Properties"; in service-code mode it unlocks the
// "Flash Mode" option. The answer is DialogResults.PasswordAccepted.

#include <QDialog>
#include <QString>
#include <cstdint>

class QLineEdit;

namespace pemtra {

enum PasswordDialogMode : int32_t { SettingsPasswordMode = 0, ServiceCodeMode = 1 };

// Where the master password and the service code are kept, hashed like the
// settings password: "SOFTWARE\Tolvane\Pemtra\SETUP", sub-key "SECURITY",
// values "MASTER" and "SERVICE". A missing value is seeded with the built-in
// one on first use; an emptied value accepts nothing.
inline constexpr const char *kSecuritySubKey = "SECURITY";
inline constexpr const char *kMasterPasswordValue = "MASTER";
inline constexpr const char *kServiceCodeValue = "SERVICE";
QString MasterPasswordHash();
QString ServiceCodeHash();

// Whether the dialog in `mode` accepts `entry`: mode 0 the settings password
// (ProgramOptions.SettingsPassword) or the master password, mode 1 the service
// code or the master password. An empty entry is never accepted.
bool PasswordEntryAccepted(int32_t mode, const QString &entry);

class TPasswordDlg : public QDialog {
    Q_OBJECT

public:
    explicit TPasswordDlg(int32_t mode, QWidget *parent = nullptr);

    int32_t Mode() const { return m_mode; }

    // Ok and Enter: accepted texts close the dialog with PasswordAccepted set;
    // anything else shows a warning and keeps the typed text for another try.
    void OkButtonClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    int32_t m_mode;
    QLineEdit *m_password;
};

// Modal check in settings-password mode; read DialogResults.PasswordAccepted afterwards.
void ShowPasswordDialog();
// The same in service-code mode.
void ShowServiceCodeDialog();

// The guard of an action: the settings password when one is set and
// `optionOn` (the option that guards the action) is on. True when the action
// may go on; `asked`, when given, tells whether the dialog was shown.
bool SettingsPasswordGranted(bool optionOn, bool *asked = nullptr);

} // namespace pemtra
