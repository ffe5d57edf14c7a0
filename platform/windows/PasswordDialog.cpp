/*
 * Asks the user for a password or service code and checks the typed text against stored hashes. A
 * request clears DialogResults.PasswordAccepted, runs a modal TPasswordDlg, and the Ok handler
 * sets the flag only when PasswordEntryAccepted finds a match, so the flag must be read after the
 * dialog has closed. The master password and service code hashes come from the registry and are
 * written there on first use, while the settings password comes from ProgramOptions.
 * SettingsPasswordGranted wraps this for guarded actions.
 */
#include "platform/windows/PasswordDialog.h"

#include "platform/PasswordHash.h"
#include "platform/ProgramOptionsStore.h"
#include "platform/DialogResults.h"
#include "platform/ProgramOptions.h"
#include "platform/MessageLayer.h"
#include "platform/Reg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace pemtra {

namespace {

// The password field in "Program Properties" has the same limit of 20; a longer password set there
// could not be typed here.
constexpr int kMaxPasswordLength = 20;

// The hashes of the values that used to be built into the dialog; only the
// hashes are kept, so the values themselves appear nowhere in the program.
const QString kBuiltInMasterHash =
    QStringLiteral("pbkdf2-sha256$100000$IhsqASICsQKtWp+lnVn3XQ==$FfASm1Q0r5F+eFd/8iDM0Irs001pPJBvaD7E73IVnPg=");
const QString kBuiltInServiceHash =
    QStringLiteral("pbkdf2-sha256$100000$P3jBm03cSaLBY02B3cybOA==$uS8WC43AoRiM5UGKVCHR+nyX4lSRjKCGJYY+USei5no=");

// The check is for existence, not content: an existing but empty value is read as it stands and is
// not seeded again. Only a missing value is written and answered with builtInHash.
QString seededSecret(const char *name, const QString &builtInHash)
{
    TReg reg(kSetupRegistryPath);
    const QString subKey = QLatin1String(kSecuritySubKey);
    const QString value = QLatin1String(name);
    if (!reg.ValueExists(subKey, value)) {
        reg.WriteString(subKey, value, builtInHash);
        return builtInHash;
    }
    return ReadStoredPassword(reg, subKey, value);
}

} // namespace

QString MasterPasswordHash() { return seededSecret(kMasterPasswordValue, kBuiltInMasterHash); }

QString ServiceCodeHash() { return seededSecret(kServiceCodeValue, kBuiltInServiceHash); }

// The master password is the fallback in both modes, tried after the mode's own secret fails. A
// mode outside the enum therefore accepts the master password alone.
bool PasswordEntryAccepted(int32_t mode, const QString &entry)
{
    if (entry.isEmpty()) return false;
    if (mode == SettingsPasswordMode) {
        if (VerifyPassword(entry, ProgramOptions.SettingsPassword)) return true;
    } else if (mode == ServiceCodeMode) {
        if (VerifyPassword(entry, ServiceCodeHash())) return true;
    }
    return VerifyPassword(entry, MasterPasswordHash());
}

TPasswordDlg::TPasswordDlg(int32_t mode, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_mode(mode)
{
    setObjectName(QStringLiteral("PasswordDlg"));
    setWindowTitle(QStringLiteral("Password Dialog"));
    setModal(true);

    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel(QStringLiteral("PASSWORD (case sensitive):"), this);
    label->setTextFormat(Qt::PlainText);
    layout->addWidget(label);

    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("Password"));
    m_password->setMaxLength(kMaxPasswordLength);
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setMinimumWidth(220);
    label->setBuddy(m_password);
    layout->addWidget(m_password);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *ok = new QPushButton(QStringLiteral("&Ok"), this);
    ok->setObjectName(QStringLiteral("OkButton"));
    ok->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    cancel->setObjectName(QStringLiteral("CancelButton"));
    // Without this, Cancel would become the default button when it gets the focus, and Enter would
    // cancel instead of confirming.
    cancel->setAutoDefault(false);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);

    connect(ok, &QPushButton::clicked, this, &TPasswordDlg::OkButtonClick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// A spontaneous show event comes from the window system, for instance on restoring a minimised
// window; the focus is then left where the user had it.
void TPasswordDlg::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous()) m_password->setFocus();
}

void TPasswordDlg::OkButtonClick()
{
    if (PasswordEntryAccepted(m_mode, m_password->text())) {
        DialogResults.PasswordAccepted = true;
        accept();
        return;
    }
    platform::showMessage(platform::MessageIcon::Warning,
                          QStringLiteral("The password that you entered is not correct!, Please try again."),
                          platform::ButtonOk);
}

namespace {
void showPasswordDialog(int32_t mode)
{
    // Cancelling or closing the dialog writes nothing, so the flag has to be false beforehand or
    // an earlier success would count again.
    DialogResults.PasswordAccepted = false;
    // A new window each time, so no typed text survives between requests.
    TPasswordDlg dialog(mode);
    dialog.exec();
}
} // namespace

void ShowPasswordDialog() { showPasswordDialog(SettingsPasswordMode); }

void ShowServiceCodeDialog() { showPasswordDialog(ServiceCodeMode); }

// With no settings password, or with optionOn false, the result is true at once and DialogResults
// keeps its old value, so callers should use the return value.
bool SettingsPasswordGranted(bool optionOn, bool *asked)
{
    const bool ask = !ProgramOptions.SettingsPassword.isEmpty() && optionOn;
    if (asked) *asked = ask;
    if (!ask) return true;
    ShowPasswordDialog();
    return DialogResults.PasswordAccepted;
}

} // namespace pemtra
