/*
 * Checks how the program options travel between the stored settings, the global ProgramOptions and
 * the Program Properties window. LoadProgramOptions fills the global from the settings,
 * ShowProgramOptions builds a form of checks and texts and may repair settings on the way, and
 * AcceptProgramOptions stores an edited form and refreshes the options. The earlier tests call
 * these functions without a window; the later ones work the controls of TPSetup, which must follow
 * the same rules. Settings are sandboxed for each test, but ProgramOptions is global and keeps its
 * values from one test to the next.
 */
#include "platform/windows/PasswordDialog.h"
#include "platform/PasswordHash.h"
#include "platform/ProgramOptionsStore.h"
#include "platform/windows/ProgramOptionsWindow.h"
#include "platform/DialogResults.h"
#include "platform/ProgramOptions.h"
#include "platform/MainCommand.h"
#include "platform/MessageLayer.h"
#include "platform/windows/HelpTopics.h"
#include "platform/Reg.h"
#include "tests/NamedWindows.h"
#include "tests/SettingsSandbox.h"
#include "tests/ShownHelp.h"
#include "tests/TestSupport.h"
#include "tests/ScriptedMessages.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QScopeGuard>
#include <gtest/gtest.h>

#include <map>

using namespace pemtra;
using pemtra::test::AnswerWindow;
using pemtra::test::ClickNamed;
using pemtra::test::NamedChild;
using pemtra::test::SettingsSandbox;

namespace {

// The fixed salt and 1000 rounds keep the password checks quick; the rounds stand in the text, so
// checking takes the same count.
QString quickHash(const QString &password) { return HashPassword(password, QByteArray("test-salt-16byte"), 1000); }

// Stands in for the update dialog while it lives.
struct UpdateDialogStandIn : UpdateDialogView {
    // Registers itself for its own lifetime, so a test gets an update dialog by declaring one and
    // is back without it at the end of the scope.
    UpdateDialogStandIn() { RegisterUpdateDialogView(this); }
    ~UpdateDialogStandIn() override { RegisterUpdateDialogView(nullptr); }
    // A copy's destructor would clear the registration while the first object still lives.
    UpdateDialogStandIn(const UpdateDialogStandIn &) = delete;
    UpdateDialogStandIn &operator=(const UpdateDialogStandIn &) = delete;
    bool UpdateNotification() const override { return notification; }
    // Records the call but leaves notification as the test set it, so a value sent can be told
    // from the value read back.
    void SetUpdateNotification(bool on) override
    {
        notified = true;
        notifiedWith = on;
    }
    void ShowProxySettingDialog() override { ++proxyShown; }

    bool notification = false;
    // Kept apart from notifiedWith, as a call with false would otherwise look like no call.
    bool notified = false;
    bool notifiedWith = false;
    int proxyShown = 0;
};

class ProgramOptionsTest : public ::testing::Test {
protected:

    QString stored(const char *value) const
    {
        // The fallback tells a missing value from one stored as empty text.
        return reg.ReadString(kProgramOptionsSubKey, QString::fromLatin1(value), QStringLiteral("(missing)"));
    }
    void store(const char *value, const QString &text)
    {
        reg.WriteString(kProgramOptionsSubKey, QString::fromLatin1(value), text);
    }

    SettingsSandbox sandbox;
    // Tests go on using this key inside a nested sandbox and expect that one to be empty, so the
    // key must follow the sandbox in force.
    TReg reg{kSetupRegistryPath};
};

} // namespace

TEST_F(ProgramOptionsTest, EmptySettingsLoadTheDefaultsAndWriteNothing)
{
    ProgramOptions.ConfirmDriveChange = true;  // start values differ from the defaults
    ProgramOptions.AutoUpdateCheck = true;
    ProgramOptions.SettingsPassword = "x";
    LoadProgramOptions(reg);
    // Each entry ties a setting's name, a control, a default and a member of ProgramOptions
    // together; the loop reads the member through its pointer.
    for (const auto &entry : ProgramOptionEntries()) {
        SCOPED_TRACE(entry.value);
        EXPECT_EQ(ProgramOptions.*entry.field, entry.defaultValue);
    }
    EXPECT_FALSE(ProgramOptions.ConfirmDriveChange);
    EXPECT_TRUE(ProgramOptions.OverviewAfterRead);
    EXPECT_TRUE(ProgramOptions.SerialHeartbeat);
    EXPECT_TRUE(ProgramOptions.PasswordForKeypad);
    EXPECT_EQ(ProgramOptions.ScanNodeCount, 16);
    EXPECT_TRUE(ProgramOptions.SettingsPassword.isEmpty());
    // Defaults stay in memory: loading must not fill an empty store with them.
    EXPECT_TRUE(SettingsSandbox::stored().allKeys().isEmpty());

    // Showing writes "L1B" only when the option was changed elsewhere meanwhile.
    ShowProgramOptions(reg);
    EXPECT_TRUE(SettingsSandbox::stored().allKeys().isEmpty());
    // Changed in memory alone, as another part of the program would do it; showing then has to
    // bring the store up to date.
    ProgramOptions.StandardSoftwareOnly = true;
    const auto form = ShowProgramOptions(reg);
    EXPECT_EQ(stored("L1B"), "1");
    EXPECT_TRUE(form.checked("L1"));
    // One key in all, so showing stored "L1B" and none of the other options.
    EXPECT_EQ(SettingsSandbox::stored().allKeys().size(), 1);
}

TEST_F(ProgramOptionsTest, EveryOptionLoadsFromItsOwnValue)
{
    for (const auto &entry : ProgramOptionEntries()) {
        SCOPED_TRACE(entry.value);
        // A new sandbox per entry keeps the value stored in the last round from counting here.
        SettingsSandbox fresh;
        // "2" and "-1" are read like "1" and "0".
        store(entry.value, entry.defaultValue ? "-1" : "2");
        LoadProgramOptions(reg);
        // "L9" is the exception, as it stays off whatever is stored.
        const bool expected = QLatin1String(entry.value) == QLatin1String("L9") ? false : !entry.defaultValue;
        EXPECT_EQ(ProgramOptions.*entry.field, expected);
        // The other options must keep their defaults; two entries reading the same setting would
        // show up here.
        for (const auto &other : ProgramOptionEntries()) {
            if (other.field != entry.field) {
                EXPECT_EQ(ProgramOptions.*other.field, other.defaultValue) << other.value;
            }
        }
        EXPECT_EQ(ShowProgramOptions(reg).checked(entry.control), expected);
    }
}

TEST_F(ProgramOptionsTest, NodeCountIsClampedAndRepairedInTheSettings)
{
    struct Case {
        const char *stored;  // nullptr: missing
        int32_t count;
        const char *after;
    };
    // Numbers are held to 1 through 32, so "40" gives 32 and "-3" gives 1. Text that is no number
    // gives the default 16 and is replaced, while a missing value gives 16 and stays missing.
    const Case cases[] = {
        {"40", 32, "32"}, {"0", 1, "1"}, {"-3", 1, "1"}, {"20", 20, "20"},
        {"32", 32, "32"}, {"abc", 16, "16"}, {nullptr, 16, "(missing)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "(missing)");
        SettingsSandbox fresh;
        if (c.stored) store("NSC", c.stored);
        LoadProgramOptions(reg);
        EXPECT_EQ(ProgramOptions.ScanNodeCount, c.count);
        EXPECT_EQ(stored("NSC"), c.after);
        // Spoilt on purpose, so the count in the form has to come from the settings and not from
        // memory.
        ProgramOptions.ScanNodeCount = 0;
        EXPECT_EQ(ShowProgramOptions(reg).scanNodeText, QString::number(c.count));
        EXPECT_EQ(ProgramOptions.ScanNodeCount, c.count);
    }
}

TEST_F(ProgramOptionsTest, NodeCountLeaveRule)
{
    // Whole numbers are held to 1 through 32 and an empty text becomes "1". Text that is not a
    // whole number, such as "1.5" or "-", is left as typed.
    const std::pair<const char *, const char *> cases[] = {
        {"", "1"}, {"0", "1"}, {"-4", "1"}, {"33", "32"}, {"40", "32"},
        {"5", "5"}, {"32", "32"}, {"1.5", "1.5"}, {"-", "-"},
    };
    for (const auto &[text, after] : cases) EXPECT_EQ(ScanNodeTextOnLeave(text), after) << text;
}

TEST_F(ProgramOptionsTest, TransparentSoftwareIsAlwaysOffAndWrittenBackAsZero)
{
    store("L9", "1");
    LoadProgramOptions(reg);
    EXPECT_FALSE(ProgramOptions.TransparentSoftware);
    EXPECT_EQ(stored("L9"), "1");  // loading leaves it; showing repairs it
    // Showing writes "0" over the old "1", so the store, the form and the option agree again.
    const auto form = ShowProgramOptions(reg);
    EXPECT_EQ(stored("L9"), "0");
    EXPECT_FALSE(form.checked("L9"));
    EXPECT_FALSE(ProgramOptions.TransparentSoftware);
}

TEST_F(ProgramOptionsTest, AcceptWritesEveryControlAndReadsTheOptionsBack)
{
    // Has to live until the last Accept, which hands the notification setting to the registered
    // dialog.
    UpdateDialogStandIn updateDialog;
    // References, so the checks below see what Accept changed and not the values from before.
    const bool &notified = updateDialog.notified;
    const bool &notifiedWith = updateDialog.notifiedWith;

    auto form = ShowProgramOptions(reg);
    for (auto &[control, on] : form.checks) on = !on;  // flip every box
    // Set to on to show that Accept stores even this box as it stands, while the option itself
    // stays off.
    form.checks["L9"] = true;
    form.scanNodeText = "12";
    // Differs from the 12 in the form, so a count read back by Accept would be noticed.
    ProgramOptions.ScanNodeCount = 5;
    AcceptProgramOptions(reg, form);

    for (const auto &entry : ProgramOptionEntries()) {
        SCOPED_TRACE(entry.value);
        // The defaults were shown and then flipped, so the stored text is the opposite of each
        // default, with "L9" forced on.
        const bool flipped = QLatin1String(entry.value) == QLatin1String("L9") ? true : !entry.defaultValue;
        EXPECT_EQ(stored(entry.value), flipped ? "1" : "0");
        if (QLatin1String(entry.value) != QLatin1String("L9")) {
            EXPECT_EQ(ProgramOptions.*entry.field, flipped);
        }
    }
    EXPECT_FALSE(ProgramOptions.TransparentSoftware);
    EXPECT_EQ(stored("NSC"), "12");
    EXPECT_EQ(ProgramOptions.ScanNodeCount, 5);  // not read back at Accept
    EXPECT_TRUE(notified);
    EXPECT_EQ(notifiedWith, !false);             // L50 flipped on
    EXPECT_FALSE(form.checked("L50"));           // then taken from the update dialog's setting

    form.scanNodeText = "1.5";
    AcceptProgramOptions(reg, form);
    // "1.5" is refused without a message and the 12 from the Accept before stays stored.
    EXPECT_EQ(stored("NSC"), "12");  // only a whole number is stored
}

TEST_F(ProgramOptionsTest, NotificationIsShownFromTheUpdateDialogSoAcceptKeepsIt)
{
    // The update dialog's own pages switched the notification on after "L50" was last stored.
    store("L50", QStringLiteral("0"));
    UpdateDialogStandIn updateDialog;
    // The dialog says on while the store says "0", so the box shows which of the two is believed.
    updateDialog.notification = true;
    auto form = ShowProgramOptions(reg);
    EXPECT_TRUE(form.checked("L50"));
    // Had the form shown the stored "0", this Accept would switch off what the user had just
    // switched on.
    AcceptProgramOptions(reg, form);
    EXPECT_TRUE(updateDialog.notified);
    EXPECT_TRUE(updateDialog.notifiedWith);
}

TEST_F(ProgramOptionsTest, PasswordIsStoredHashedAndOnlyChangedByTheUser)
{
    // An old clear password is migrated on the first read.
    store("PW", "Secret1");
    LoadProgramOptions(reg);
    // Loading replaces the clear text in the store, so the password can be read there no longer
    // than until the first load.
    const QString migrated = stored("PW");
    EXPECT_TRUE(IsPasswordHash(migrated));
    EXPECT_TRUE(VerifyPassword("Secret1", migrated));
    EXPECT_EQ(ProgramOptions.SettingsPassword, migrated);

    // Untouched: the stored hash stays as it is.
    auto form = ShowProgramOptions(reg);
    EXPECT_EQ(form.storedPassword, migrated);
    EXPECT_FALSE(form.passwordDisabled());
    AcceptProgramOptions(reg, form);
    // Compares the text itself: hashing the same password again would give a new salt and a
    // different text, though it would still verify.
    EXPECT_EQ(stored("PW"), migrated);

    // Typed: a new hash.
    form = ShowProgramOptions(reg);
    // The flag separates an untouched edit from an emptied one. Both have an empty passwordText,
    // but the first keeps the password and the second removes it.
    form.passwordEdited = true;
    form.passwordText = "Other2";
    EXPECT_FALSE(form.passwordDisabled());
    AcceptProgramOptions(reg, form);
    EXPECT_TRUE(VerifyPassword("Other2", stored("PW")));
    EXPECT_FALSE(VerifyPassword("Secret1", stored("PW")));
    EXPECT_EQ(ProgramOptions.SettingsPassword, stored("PW"));

    // Emptied: no password, every guard off.
    form = ShowProgramOptions(reg);
    form.passwordEdited = true;
    form.passwordText.clear();
    EXPECT_TRUE(form.passwordDisabled());
    AcceptProgramOptions(reg, form);
    // Stored as an empty text, not removed; the "(missing)" fallback would show otherwise.
    EXPECT_EQ(stored("PW"), "");
    EXPECT_TRUE(ProgramOptions.SettingsPassword.isEmpty());
}

class ProgramOptionsWindowTest : public ProgramOptionsTest {
protected:
    // Finds a control by type and object name, which makes the names part of what the tests rely
    // on. It uses EXPECT because the ASSERT macros work only in functions that return void.
    template <class T>
    T *control(TPSetup &window, const char *name)
    {
        auto *found = window.findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    void click(TPSetup &window, const char *name) { control<QPushButton>(window, name)->click(); }
};

TEST_F(ProgramOptionsWindowTest, PagesAndControlsAreNamedAndHiddenAsDesigned)
{
    TPSetup window;
    auto *tabs = control<QTabWidget>(window, "SetupTabs");
    // An ASSERT, as the texts and pages below are fetched by index.
    ASSERT_EQ(tabs->count(), 5);
    EXPECT_EQ(tabs->tabText(0), " Software / Scan ");
    EXPECT_EQ(tabs->tabText(1), "Startup ");
    EXPECT_EQ(tabs->tabText(2), "Dialog Boxes / Parameter Overview / User Information ");
    EXPECT_EQ(tabs->tabText(3), "Digital Operator");
    EXPECT_EQ(tabs->tabText(4), "Security");
    EXPECT_EQ(tabs->currentIndex(), 0);
    EXPECT_EQ(window.windowTitle(), "Program Properties");
    for (const auto &entry : ProgramOptionEntries()) {
        SCOPED_TRACE(entry.control);
        // "L24" is a radio button and the other entries are check boxes, so the type for the
        // search has to be chosen here.
        QWidget *box = QLatin1String(entry.control) == QLatin1String("L24")
                           ? static_cast<QWidget *>(control<QRadioButton>(window, "L24"))
                           : control<QCheckBox>(window, entry.control);
        ASSERT_NE(box, nullptr);
        // Pages are counted from 1 in the entries and from 0 in the tabs. isVisibleTo() asks
        // whether the box would show with its page, as the window itself has not been shown.
        EXPECT_EQ(box->isVisibleTo(tabs->widget(entry.page - 1)), entry.shown);
    }
    EXPECT_NE(control<QRadioButton>(window, "L25"), nullptr);
    EXPECT_FALSE(control<QLineEdit>(window, "SCANNODE")->isVisibleTo(tabs->widget(0)));
    auto *password = control<QLineEdit>(window, "PasswordEdit");
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    EXPECT_EQ(password->maxLength(), 20);
    for (const char *name : {"CtrlOK", "Cancel", "BackStepButton", "NextStepButton", "HelpButton"})
        EXPECT_NE(control<QPushButton>(window, name), nullptr);
    EXPECT_EQ(control<QPushButton>(window, "CtrlOK")->text(), "&Accept");
    EXPECT_EQ(control<QCheckBox>(window, "L15")->toolTip(), "Allow upgrading Pemtra Drive");
}

TEST_F(ProgramOptionsWindowTest, PageButtonsWrapAround)
{
    TPSetup window;
    auto *tabs = control<QTabWidget>(window, "SetupTabs");
    // From the first page, index 0, a step back leads to the last, index 4, and the next step
    // forward returns to 0.
    click(window, "BackStepButton");
    EXPECT_EQ(tabs->currentIndex(), 4);
    click(window, "NextStepButton");
    EXPECT_EQ(tabs->currentIndex(), 0);
    click(window, "NextStepButton");
    EXPECT_EQ(tabs->currentIndex(), 1);
}

TEST_F(ProgramOptionsWindowTest, EveryPageCaptionAndButtonCanBeReadAndReachedAtFirstShowing)
{
    TPSetup window;
    // Widths and tab positions are meaningful only once the window has been laid out, so it is
    // shown before they are measured.
    window.show();
    EXPECT_LE(window.width(), 1366);
    EXPECT_LE(window.height(), 768);
    // Every caption whole, every tab inside the bar: no page behind scroll arrows.
    QTabBar *bar = control<QTabWidget>(window, "SetupTabs")->tabBar();
    for (int i = 0; i < bar->count(); ++i) {
        SCOPED_TRACE(bar->tabText(i).toStdString());
        EXPECT_GE(bar->tabRect(i).width(), bar->fontMetrics().horizontalAdvance(bar->tabText(i)));
        // A tab that has to be scrolled to would lie partly or wholly outside the bar's rectangle.
        EXPECT_TRUE(bar->rect().contains(bar->tabRect(i)));
    }
    // The two "Page" buttons keep their captions and differ by their arrows.
    auto *back = control<QPushButton>(window, "BackStepButton");
    auto *next = control<QPushButton>(window, "NextStepButton");
    EXPECT_EQ(back->text(), "&Page");
    // Qt takes a button's shortcut from the letter after '&', here Alt+A, which "&Accept" claims
    // as well. The window must therefore give this button another shortcut or none.
    EXPECT_EQ(next->text(), "P&age");
    EXPECT_FALSE(back->icon().isNull());
    EXPECT_FALSE(next->icon().isNull());
    // QIcon has no comparison of its own, so both icons are drawn at 16 pixels and their images
    // compared.
    EXPECT_NE(back->icon().pixmap(16).toImage(), next->icon().pixmap(16).toImage());
    // Each key belongs to one button; Alt+A is Accept's.
    std::map<QString, QString> owners;
    for (const QAbstractButton *button : window.findChildren<QAbstractButton *>()) {
        const QString key = button->shortcut().toString();
        // Buttons without a shortcut share the empty text and would look like a clash.
        if (key.isEmpty()) continue;
        // emplace() does not replace an entry, so on a clash it returns false and the message can
        // still name the first owner.
        EXPECT_TRUE(owners.emplace(key, button->objectName()).second)
            << key.toStdString() << " taken by " << owners[key].toStdString() << " and "
            << button->objectName().toStdString();
    }
    EXPECT_EQ(owners[QKeySequence(Qt::ALT | Qt::Key_A).toString()], "CtrlOK");
    window.reject();
}

TEST_F(ProgramOptionsWindowTest, ShowingRefillsAndCancelKeepsEverything)
{
    store("L3", "1");
    TPSetup window;
    // Already true before the window is shown: making the window loads the options, so the setting
    // has to be stored before that.
    EXPECT_TRUE(ProgramOptions.AutoScanOnConnect);
    window.show();
    EXPECT_TRUE(control<QCheckBox>(window, "L3")->isChecked());
    // One box is cleared and one is set, so both directions of an unsaved change are tried.
    control<QCheckBox>(window, "L3")->setChecked(false);
    control<QCheckBox>(window, "L52")->setChecked(true);
    click(window, "Cancel");
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(stored("L3"), "1");
    // Still missing, not "0": Cancel writes nothing at all.
    EXPECT_EQ(stored("L52"), "(missing)");
    EXPECT_TRUE(ProgramOptions.AutoScanOnConnect);
    EXPECT_FALSE(ProgramOptions.PasswordForDrive);

    window.show();
    // The same window object is shown again, and its boxes are filled from the options, so the
    // abandoned edits are gone.
    EXPECT_TRUE(control<QCheckBox>(window, "L3")->isChecked());
    EXPECT_FALSE(control<QCheckBox>(window, "L52")->isChecked());
    window.reject();
}

TEST_F(ProgramOptionsWindowTest, ChangingStandardSoftwareAsksOnceAndSavesEitherWay)
{
    for (auto answer : {platform::ModalResult::No, platform::ModalResult::Yes}) {
        SettingsSandbox fresh;
        // The main window's model selection command.
        struct MainWindowCommands : MainCommandRunner {
            int selections = 0;
            bool RunCommand(MainCommand command) override
            {
                // Counts the model selection alone; any other command is accepted and leaves the
                // count as it is.
                selections += command == MainCommand::ControllerSelection ? 1 : 0;
                return true;
            }
        } commands;
        RegisterMainCommandRunner(&commands);
        // The runner lives for one round of the loop. The guard is declared after it and so runs
        // before it is destroyed, also when an ASSERT leaves the test early.
        const auto unregister = qScopeGuard([] { RegisterMainCommandRunner(nullptr); });
        const int &selections = commands.selections;
        platform::ScriptedMessages messages;
        // The answer has to be in place before Accept is clicked, as the question is asked during
        // the click.
        messages.answer(answer);
        TPSetup window;
        window.show();
        control<QCheckBox>(window, "L1")->setChecked(true);
        click(window, "CtrlOK");
        ASSERT_EQ(messages.shown().size(), 1u);
        EXPECT_EQ(messages.last().text,
                  "Standard software setup has been changed, to activate this function select drive model. Proceed?");
        EXPECT_EQ(messages.last().icon, platform::MessageIcon::Warning);
        EXPECT_EQ(messages.last().buttons, platform::ButtonYes | platform::ButtonNo);
        // The answer decides only whether the model selection opens; the checks below hold for No
        // as well as Yes.
        EXPECT_EQ(selections, answer == platform::ModalResult::Yes ? 1 : 0);
        EXPECT_EQ(stored("L1B"), "1");
        EXPECT_TRUE(ProgramOptions.StandardSoftwareOnly);
        EXPECT_FALSE(window.isVisible());

        // Unchanged: no question.
        window.show();
        click(window, "CtrlOK");
        // The count is still the one from the first Accept.
        EXPECT_EQ(messages.shown().size(), 1u);
    }
}

TEST_F(ProgramOptionsWindowTest, FlashModeNeedsTheServiceCode)
{
    // Known secrets are stored first, as missing ones would be seeded with the built-in hashes and
    // "123" might not fit.
    reg.WriteString(kSecuritySubKey, kServiceCodeValue, quickHash("123"));
    reg.WriteString(kSecuritySubKey, kMasterPasswordValue, quickHash("MASTER_TEST_0001"));
    TPSetup window;
    window.show();
    auto *flash = control<QCheckBox>(window, "L15");
    {
        // Closes the dialog without an entry, so the tick the click has just set must be taken
        // back.
        AnswerWindow driver(QStringLiteral("PasswordDlg"), pemtra::test::CloseWindow);
        // The driver has to exist already: the click opens the password dialog and returns when
        // that has closed.
        flash->click();
        EXPECT_TRUE(driver.acted());
    }
    EXPECT_FALSE(flash->isChecked());
    {
        AnswerWindow driver(QStringLiteral("PasswordDlg"), [](QWidget *dialog) {
            auto *password = qobject_cast<TPasswordDlg *>(dialog);
            ASSERT_NE(password, nullptr);
            // The box asks for the service code, not for the settings password.
            EXPECT_EQ(password->Mode(), ServiceCodeMode);
            if (auto *edit = NamedChild<QLineEdit>(dialog, "Password")) edit->setText("123");
            ClickNamed(dialog, "OkButton");
        });
        flash->click();
        EXPECT_TRUE(driver.acted());
    }
    EXPECT_TRUE(flash->isChecked());
    flash->click();  // unchecking asks nothing
    EXPECT_FALSE(flash->isChecked());
    {
        // The code is asked for again on each new tick; having passed once does not carry over
        // after the box is cleared.
        AnswerWindow driver(QStringLiteral("PasswordDlg"), [](QWidget *dialog) {
            if (auto *edit = NamedChild<QLineEdit>(dialog, "Password")) edit->setText("123");
            ClickNamed(dialog, "OkButton");
        });
        flash->click();
    }
    click(window, "CtrlOK");
    EXPECT_TRUE(ProgramOptions.FlashMode);
    EXPECT_EQ(stored("L15"), "1");

    // Filling the box on the next showing asks nothing.
    window.show();
    // Filling sets the box from the program and not by a click, so the tick stays and no password
    // dialog opens.
    EXPECT_TRUE(flash->isChecked());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    window.reject();
}

TEST_F(ProgramOptionsWindowTest, PasswordEditNeverShowsTheStoredPassword)
{
    store("PW", "Secret1");
    TPSetup window;
    window.show();
    auto *edit = control<QLineEdit>(window, "PasswordEdit");
    auto *disabled = control<QLabel>(window, "PasswordDisabledLabel");
    auto *remove = window.findChild<QAction *>("RemovePassword");
    ASSERT_NE(remove, nullptr);
    EXPECT_TRUE(edit->text().isEmpty());
    // The placeholder tells that a password exists without putting any of it, or its length, in
    // the edit.
    EXPECT_EQ(edit->placeholderText(), "Password set");
    // isHidden() looks at the label's own state; isVisible() would be false as well while another
    // page is in front.
    EXPECT_TRUE(disabled->isHidden());
    EXPECT_TRUE(remove->isVisible());

    // Removing the password.
    remove->trigger();
    EXPECT_FALSE(disabled->isHidden());
    EXPECT_EQ(disabled->text(), "Password disabled");
    EXPECT_TRUE(edit->placeholderText().isEmpty());
    click(window, "CtrlOK");
    EXPECT_EQ(stored("PW"), "");
    EXPECT_TRUE(ProgramOptions.SettingsPassword.isEmpty());

    // No password: the label shows; typing hides it and stores a hash.
    window.show();
    EXPECT_FALSE(disabled->isHidden());
    // With no password there is nothing to remove, so the action is not offered.
    EXPECT_FALSE(remove->isVisible());
    edit->setFocus();
    // insert() raises textEdited as typing does, while setText() would not, and the password would
    // pass for untouched.
    edit->insert("NewPass");  // as typed: the edit's own change signal
    EXPECT_TRUE(disabled->isHidden());
    edit->selectAll();
    edit->del();
    // The label follows the text and not the fact of an edit: emptied again, the edit stands for
    // no password.
    EXPECT_FALSE(disabled->isHidden());
    edit->insert("NewPass");
    click(window, "CtrlOK");
    EXPECT_TRUE(VerifyPassword("NewPass", stored("PW")));
    EXPECT_EQ(ProgramOptions.SettingsPassword, stored("PW"));

    // Showing again: empty edit, password announced, untouched Accept keeps it.
    window.show();
    EXPECT_TRUE(edit->text().isEmpty());
    EXPECT_EQ(edit->placeholderText(), "Password set");
    const QString kept = stored("PW");
    click(window, "CtrlOK");
    // The same text, not just a hash that still verifies, so an untouched Accept does not hash
    // anew.
    EXPECT_EQ(stored("PW"), kept);
}

TEST_F(ProgramOptionsWindowTest, HelpShowsItsTopicAndTheProxyLinkNeedsTheUpdateDialog)
{
    TPSetup window;
    window.show();
    auto *link = control<QLabel>(window, "URL");
    emit link->linkActivated("proxy");  // no update dialog: nothing happens
    EXPECT_FALSE(control<QCheckBox>(window, "L50")->isChecked());

    test::ShownHelp help;
    UpdateDialogStandIn updateDialog;
    // Set after the window was filled, so "L50" is still clear and shows when the window reads the
    // dialog again.
    updateDialog.notification = true;
    click(window, "HelpButton");
    EXPECT_EQ(help.Topic(), "Program_Setup");
    // Help leaves the boxes alone; without this check the tick further down could have come from
    // the help button.
    EXPECT_FALSE(control<QCheckBox>(window, "L50")->isChecked());
    emit link->linkActivated("proxy");
    EXPECT_EQ(updateDialog.proxyShown, 1);
    // Following the link opens the proxy settings and then takes over the notification, as the
    // user may have changed it there.
    EXPECT_TRUE(control<QCheckBox>(window, "L50")->isChecked());
    window.reject();
}
