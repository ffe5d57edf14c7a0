/*
 * Checks the salted password hashes, the rule that accepts or refuses an entry in each password
 * mode, and the dialog that asks for one. The fixture writes known secrets to a sandboxed settings
 * store and to the global ProgramOptions, and the dialog's answer is read from the global
 * DialogResults. The dialog tests create an AnswerWindow before they open the dialog, since its
 * lambda has to act while the Show call is still running.
 */
#include "platform/windows/PasswordDialog.h"
#include "platform/PasswordHash.h"
#include "platform/ProgramOptionsStore.h"
#include "platform/DialogResults.h"
#include "platform/ProgramOptions.h"
#include "platform/MessageLayer.h"
#include "platform/Reg.h"
#include "tests/NamedWindows.h"
#include "tests/SettingsSandbox.h"
#include "tests/TestSupport.h"
#include "tests/ScriptedMessages.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace pemtra;
using pemtra::test::AnswerWindow;
using pemtra::test::ClickNamed;
using pemtra::test::NamedChild;
using pemtra::test::SettingsSandbox;

namespace {

// Few rounds, so the tests stay quick; the checks read the rounds from the text.
QString quickHash(const QString &password) { return HashPassword(password, QByteArray("test-salt-16byte"), 1000); }

// Gives the tests three different secrets, so an accepted entry tells which of them matched.
class PasswordTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        security.WriteString(kSecuritySubKey, kMasterPasswordValue, quickHash("MASTER_TEST_0001"));
        security.WriteString(kSecuritySubKey, kServiceCodeValue, quickHash("123"));
        ProgramOptions.SettingsPassword = quickHash("Secret1");
        // A global outlives the test, so a true answer left by an earlier one must not pass for
        // this dialog's result.
        DialogResults.PasswordAccepted = false;
    }
    // The sandbox covers the stored settings, not this global; without the clear, the hash would
    // stay for tests that run later in the same process.
    void TearDown() override { ProgramOptions.SettingsPassword.clear(); }

    // Declared before the key, so the settings are redirected when the key is constructed and stay
    // so until it is destroyed.
    SettingsSandbox sandbox;
    TReg security{kSetupRegistryPath};
};

} // namespace

TEST(PasswordHash, StoresASaltedSelfDescribingHash)
{
    const QString a = HashPassword("pw");
    const QString b = HashPassword("pw");
    EXPECT_TRUE(a.startsWith(QStringLiteral("pbkdf2-sha256$%1$").arg(kPasswordHashIterations)));
    EXPECT_NE(a, b);  // a fresh salt each time
    EXPECT_FALSE(a.contains("pw$"));
    EXPECT_TRUE(IsPasswordHash(a));
    EXPECT_TRUE(VerifyPassword("pw", a));
    EXPECT_TRUE(VerifyPassword("pw", b));
    EXPECT_FALSE(VerifyPassword("Pw", a));
    EXPECT_FALSE(VerifyPassword("", a));
}

// A hash of any rounds names them and checks as any other; the program's
// own new hashes take its full rounds.
TEST(PasswordHash, HashesNameTheirRoundsAndNewOnesTakeTheProgramsRounds)
{
    const QByteArray salt("0123456789abcdef");
    // One round is the lowest count that can pass: the damaged texts below have 0 rounds refused.
    for (const int rounds : {1, 1000}) {
        SCOPED_TRACE(rounds);
        const QString hash = HashPassword("pw", salt, rounds);
        EXPECT_TRUE(hash.startsWith(QStringLiteral("pbkdf2-sha256$%1$").arg(rounds))) << hash.toStdString();
        EXPECT_TRUE(VerifyPassword("pw", hash));
        EXPECT_FALSE(VerifyPassword("Pw", hash));
    }
    EXPECT_TRUE(HashPassword("pw").startsWith(QStringLiteral("pbkdf2-sha256$%1$").arg(kPasswordHashIterations)));
}

TEST(PasswordHash, DamagedOrForeignTextsNeverMatch)
{
    const QString good = quickHash("pw");
    // Gives the scheme, the rounds and two more fields, so a text below can damage one field and
    // keep the others good.
    const QStringList parts = good.split('$');
    // Covers a foreign scheme, rounds that are zero, huge or no number, a field cut short,
    // unreadable or empty, and a trailing '$' that adds a fifth field.
    const QString bad[] = {
        QString(),
        "pw",
        "pbkdf2-sha1$1000$" + parts[2] + "$" + parts[3],
        "pbkdf2-sha256$0$" + parts[2] + "$" + parts[3],
        "pbkdf2-sha256$999999999$" + parts[2] + "$" + parts[3],
        "pbkdf2-sha256$x$" + parts[2] + "$" + parts[3],
        "pbkdf2-sha256$1000$" + parts[2] + "$" + parts[3].left(20),
        "pbkdf2-sha256$1000$!!!$" + parts[3],
        "pbkdf2-sha256$1000$$" + parts[3],
        good + "$",
    };
    for (const QString &text : bad) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_FALSE(IsPasswordHash(text));
        // Asked separately, as VerifyPassword must refuse these texts by itself. The row with
        // 999999999 rounds has to fail before hashing starts, or the test would sit through them.
        EXPECT_FALSE(VerifyPassword("pw", text));
    }
}

TEST_F(PasswordTest, EntriesAcceptedPerMode)
{
    struct Case {
        int32_t mode;
        const char *entry;
        bool accepted;
    };
    // The master password opens both modes, while the settings password and the service code each
    // open just their own.
    const Case cases[] = {
        {SettingsPasswordMode, "Secret1", true},
        {SettingsPasswordMode, "secret1", false},  // case-sensitive
        {SettingsPasswordMode, "Secret", false},
        {SettingsPasswordMode, "MASTER_TEST_0001", true},
        {SettingsPasswordMode, "123", false},
        {SettingsPasswordMode, "", false},
        {ServiceCodeMode, "123", true},
        {ServiceCodeMode, "MASTER_TEST_0001", true},
        {ServiceCodeMode, "Secret1", false},
        {ServiceCodeMode, "", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " entry '" << c.entry << "'");
        EXPECT_EQ(PasswordEntryAccepted(c.mode, QString::fromLatin1(c.entry)), c.accepted);
    }
}

TEST_F(PasswordTest, EmptyEntryIsRefusedEvenWithoutAPassword)
{
    // With the password and the master password both empty, a plain comparison would let an empty
    // entry match; the refusal has to come first.
    ProgramOptions.SettingsPassword.clear();
    // Written as an empty text, not removed: a missing value would be seeded with the built-in
    // hash, an empty one must stay empty.
    security.WriteString(kSecuritySubKey, kMasterPasswordValue, QString());
    EXPECT_FALSE(PasswordEntryAccepted(SettingsPasswordMode, QString()));
    EXPECT_FALSE(PasswordEntryAccepted(ServiceCodeMode, QString()));
    // An emptied master password accepts nothing, and is not seeded again.
    EXPECT_FALSE(PasswordEntryAccepted(SettingsPasswordMode, "MASTER_TEST_0001"));
    // The default "missing" tells a removed value from an empty one.
    EXPECT_EQ(security.ReadString(kSecuritySubKey, kMasterPasswordValue, "missing"), "");
}

TEST_F(PasswordTest, MissingSecretsAreSeededWithTheBuiltInHashes)
{
    // A second sandbox hides the secrets that SetUp wrote, so both values are missing here.
    SettingsSandbox fresh;
    TReg reg(kSetupRegistryPath);
    ASSERT_FALSE(reg.ValueExists(kSecuritySubKey, kMasterPasswordValue));
    // Reading is what seeds: the value missing above is in the settings afterwards, with the same
    // text that the call returned.
    const QString master = MasterPasswordHash();
    const QString service = ServiceCodeHash();
    EXPECT_TRUE(IsPasswordHash(master));
    EXPECT_TRUE(IsPasswordHash(service));
    EXPECT_NE(master, service);
    EXPECT_EQ(reg.ReadString(kSecuritySubKey, kMasterPasswordValue, ""), master);
    EXPECT_EQ(reg.ReadString(kSecuritySubKey, kServiceCodeValue, ""), service);
    // The same seed every time: the built-in values keep working unchanged.
    SettingsSandbox again;
    // Compares the whole texts, so the seed needs a fixed salt; hashing the built-in password with
    // a fresh salt would fail here.
    EXPECT_EQ(MasterPasswordHash(), master);
    EXPECT_EQ(ServiceCodeHash(), service);
}

TEST_F(PasswordTest, ClearStoredSecretsAreMigratedToHashes)
{
    // Replaces the hash from SetUp with clear text, as an older setting would hold it.
    security.WriteString(kSecuritySubKey, kServiceCodeValue, "456");
    // This check does two things: it accepts the clear text and puts a hash in its place.
    EXPECT_TRUE(PasswordEntryAccepted(ServiceCodeMode, "456"));
    const QString stored = security.ReadString(kSecuritySubKey, kServiceCodeValue, "");
    EXPECT_TRUE(IsPasswordHash(stored));
    EXPECT_TRUE(VerifyPassword("456", stored));
    // The second check runs against the migrated hash, so the migration must not lock the user
    // out.
    EXPECT_TRUE(PasswordEntryAccepted(ServiceCodeMode, "456"));
}

TEST_F(PasswordTest, DialogRetriesAfterAWrongEntryAndAcceptsTheRightOne)
{
    platform::ScriptedMessages messages;
    // The lambda copies what it sees into these locals, which are checked once the dialog has
    // closed.
    int32_t mode = -1;
    int maxLength = 0;
    QLineEdit::EchoMode echo = QLineEdit::Normal;
    QString textAfterWarning;
    AnswerWindow driver(QStringLiteral("PasswordDlg"), [&](QWidget *window) {
        auto *dialog = qobject_cast<TPasswordDlg *>(window);
        ASSERT_NE(dialog, nullptr);
        mode = dialog->Mode();
        auto *edit = NamedChild<QLineEdit>(window, "Password");
        ASSERT_NE(edit, nullptr);
        maxLength = edit->maxLength();
        echo = edit->echoMode();
        edit->setText("Wrong");
        // The warning goes to ScriptedMessages and not to a real box, so the click returns with
        // the dialog still open.
        ClickNamed(window, "OkButton");
        textAfterWarning = edit->text();
        EXPECT_TRUE(window->isVisible());
        edit->setText("Secret1");
        // Enter in the edit confirms like Ok.
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        // sendEvent delivers at once, so the event may live on the stack.
        QApplication::sendEvent(edit, &enter);
    });
    ShowPasswordDialog();
    EXPECT_TRUE(driver.acted());
    EXPECT_EQ(mode, SettingsPasswordMode);
    EXPECT_EQ(maxLength, 20);
    EXPECT_EQ(echo, QLineEdit::Password);
    EXPECT_EQ(textAfterWarning, "Wrong");
    // One message in all shows that the right entry raised none. It is an ASSERT because last()
    // needs a message to return.
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.last().text, "The password that you entered is not correct!, Please try again.");
    EXPECT_EQ(messages.last().icon, platform::MessageIcon::Warning);
    EXPECT_EQ(messages.last().buttons, platform::ButtonOk);
    EXPECT_FALSE(messages.last().text.contains("Secret1"));
    EXPECT_TRUE(DialogResults.PasswordAccepted);
}

TEST_F(PasswordTest, CancelAfterAWrongEntryLeavesTheAnswerFalse)
{
    DialogResults.PasswordAccepted = true;  // from an earlier request
    platform::ScriptedMessages messages;
    AnswerWindow driver(QStringLiteral("PasswordDlg"), [&](QWidget *window) {
        if (auto *edit = NamedChild<QLineEdit>(window, "Password")) edit->setText("Secret1");  // right, but for the other mode
        ClickNamed(window, "OkButton");
        ClickNamed(window, "CancelButton");
    });
    ShowServiceCodeDialog();
    EXPECT_TRUE(driver.acted());
    EXPECT_EQ(messages.shown().size(), 1u);
    // The flag was true before, so the request itself has to reset it; closing by Cancel alone
    // must not leave the old answer.
    EXPECT_FALSE(DialogResults.PasswordAccepted);
}

TEST_F(PasswordTest, EachRequestStartsWithAnEmptyEdit)
{
    QString first, second;
    {
        AnswerWindow driver(QStringLiteral("PasswordDlg"), [&](QWidget *window) {
            if (auto *edit = NamedChild<QLineEdit>(window, "Password")) {
                first = edit->text();
                edit->setText("typed");
            }
            pemtra::test::CloseWindow(window);
        });
        ShowPasswordDialog();
    }
    {
        // The first driver is gone with its scope, so this one alone answers the second showing.
        AnswerWindow driver(QStringLiteral("PasswordDlg"), [&](QWidget *window) {
            auto *edit = NamedChild<QLineEdit>(window, "Password");
            ASSERT_NE(edit, nullptr);
            second = edit->text();
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            // The key is sent to the edit and has to reach the dialog, which closes on Escape.
            QApplication::sendEvent(edit, &escape);
        });
        ShowPasswordDialog();
        EXPECT_TRUE(driver.acted());
    }
    EXPECT_EQ(first, "");
    // The "typed" left in the first showing must not come back.
    EXPECT_EQ(second, "");
    EXPECT_FALSE(DialogResults.PasswordAccepted);
}
