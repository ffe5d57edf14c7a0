// The main window: its first showing on a fresh and on a used configuration,
// its pages and commands, the shut-down questions and the end of the program
// after an unhandled exception.
#include "platform/windows/DesktopOpener.h"
#include "platform/windows/ExceptionHandler.h"
#include "platform/windows/HelpTopics.h"
#include "app/LongLivedWindows.h"
#include "app/MainForm.h"
#include "app/MainStartup.h"
#include "app/MainWindowServices.h"
#include "comm/CommSettingsStore.h"
#include "platform/windows/ProgramOptionsWindow.h"
#include "platform/PasswordHash.h"
#include "app/SplashWindow.h"
#include "comm/windows/CommErrorWindow.h"
#include "comm/windows/ConnectedWindow.h"
#include "comm/windows/ScanResultWindow.h"
#include "comm/windows/SerialSetupWindow.h"
#include "comm/windows/TransferProgressWindow.h"
#include "comm/windows/DriveSelectionWindow.h"
#include "drive_model/DriveTableBuild.h"
#include "comm/CommState.h"
#include "comm/TransferState.h"
#include "drive_model/DriveState.h"
#include "drive_model/ProjectInformation.h"
#include "platform/AppState.h"
#include "platform/DialogResults.h"
#include "platform/ProgramOptions.h"
#include "drive_model/windows/ProjectInfoWindows.h"
#include "platform/MessageLayer.h"
#include "platform/ProgramStop.h"
#include "tests/NamedWindows.h"
#include "tests/SettingsSandbox.h"
#include "tests/ShownHelp.h"
#include "tests/TestSupport.h"
#include "tests/DesktopStandIn.h"
#include "tests/MainWindowServicesStandIn.h"
#include "tests/ScriptedMessages.h"
#include "tests/ThrowOnProgramStop.h"

#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolBar>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include <stdexcept>

using namespace pemtra;
using platform::ModalResult;
using test::NamedWindows;

namespace {

// The tests run the real main window while the services it calls for files, updates and the
// program's end are played by the fixture itself. SetUp registers the fixture as those services;
// each call is appended to a list, and some calls also sample global state at that moment, so a
// test can check the order of steps inside one showing or closing. Settings go through a sandboxed
// registry, message boxes are answered from a script, and modal windows are answered by drivers
// that must exist before the command is triggered. Much of the state is global, such as AppState,
// ProgramOptions and LinkState, so tests reset what they change.
QString storedSetup(const QString &subKey, const QString &name)
{
    return test::SettingsSandbox::stored()
        .value(TCustomRegistry::SettingsKey(QString::fromLatin1(SetupPath), subKey, name), QStringLiteral("<none>"))
        .toString();
}

void storeSetup(const QString &subKey, const QString &name, const QString &value)
{
    TReg(QString::fromLatin1(SetupPath)).WriteString(subKey, name, value);
}

} // namespace

// A main window whose neighbours' services are recorders, on an empty configuration.
class MainWindow : public ::testing::Test, public MainWindowServices {
protected:
    // Only records the call, so the test goes on after the window has closed.
    void EndProgram() override { calls << QStringLiteral("EndProgram"); }
    bool SaveFileClick() override
    {
        // The answer is set by the test: false stands for a save that did not happen, which must
        // keep the program open.
        calls << QStringLiteral("SaveFileClick");
        return saveSucceeds;
    }
    void OpenFileByName(const QString &name) override
    {
        calls << QStringLiteral("OpenFileByName ") + name;
        // Sampled during the call, because the overview options are switched off only while the
        // file opens and are back on once the form is shown.
        overviewsWhenOpened = ProgramOptions.OverviewAfterRead || ProgramOptions.OverviewAfterLoad;
        firstStartFlagWhenOpened = storedSetup(QStringLiteral("PRG"), QStringLiteral("PT1"));
    }
    void RebuildFileHistoryMenu() override
    {
        // The values below show what was already done when the menu was rebuilt: settings loaded,
        // history read, polling not yet started.
        calls << QStringLiteral("RebuildFileHistoryMenu");
        historyWhenRebuilt = ProgramPaths.FileHistory[1];
        pollingWhenRebuilt = MainForm->MultiFileTimer.isActive();
        commAddressWhenRebuilt = CommSettings.NodeAddress;
    }
    void InitAutoUpdate(const UpdateServerSettings &update) override
    {
        calls << QStringLiteral("InitAutoUpdate");
        updateSettings = update;
    }
    bool CheckForUpdateAuto() override
    {
        calls << QStringLiteral("CheckForUpdateAuto");
        // The form shows its update panel and tool button when this is true.
        return updateFound;
    }

    void SetUp() override
    {
        BuildDriveTablesAtStartup();
        ProgramPaths.ProgramPath = folder.path();
        // Must come before a form is shown, since the first showing already calls these services.
        SetMainWindowServices(this);
        // The stored communication settings, so that their loading shows.
        TReg(kCommSettingsRegistryPath).WriteInteger(kCommSettingsSubKey, QStringLiteral("ADDRESS"), 9);
    }

    void TearDown() override
    {
        // The fixture is about to be destroyed, so the global pointer to it is cleared. AppState
        // is global too and would carry the command line file into the next test.
        SetMainWindowServices(nullptr);
        AppState = {};
    }

    // Creates an empty project file and sets AppState as if the program had been started with its
    // name.
    QString commandLineProject()
    {
        const QString name = folder.filePath(QStringLiteral("start.PTProj"));
        QFile file(name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        AppState.CommandLineFile = name;
        AppState.CommandLineFileExists = true;
        return name;
    }

    // Declared first and so destroyed last: the settings stay sandboxed until all the other
    // members are gone.
    test::SettingsSandbox settings;
    QTemporaryDir folder;
    platform::ScriptedMessages boxes;
    RecordingDesktop desktop;
    QStringList calls;
    // The starting values of these samples differ from what the tests expect, so a check cannot
    // pass unless the service was called. The address starts at 0 where 9 is expected, and the
    // polling and overview flags start at true where false is expected.
    int commAddressWhenRebuilt = 0;
    QString historyWhenRebuilt;
    QString firstStartFlagWhenOpened;
    bool pollingWhenRebuilt = true;
    bool overviewsWhenOpened = true;
    bool saveSucceeds = false;
    bool updateFound = false;
    UpdateServerSettings updateSettings;
};

// With no PT1 entry stored, the start counts as the first one. The file stays pending in AppState
// and is not opened.
TEST_F(MainWindow, FirstStartOnAnAccountDoesNotOpenTheCommandLineFile)
{
    commandLineProject();
    TMainForm form;
    form.show();

    // The whole list is compared, which also rules out an update check and the opening of a file.
    EXPECT_EQ(calls, (QStringList{QStringLiteral("RebuildFileHistoryMenu")}));
    // The communication settings were loaded before the file history.
    EXPECT_EQ(commAddressWhenRebuilt, 9);
    EXPECT_TRUE(AppState.FirstStart);
    EXPECT_TRUE(AppState.CommandLineFileExists);
    // The first start leaves "0" behind, the value by which the next start knows that it is not
    // the first.
    EXPECT_EQ(storedSetup(QStringLiteral("PRG"), QStringLiteral("PT1")), QStringLiteral("0"));
    EXPECT_EQ(storedSetup(QStringLiteral("PROGRAM"), QStringLiteral("INSTALLPATH")), folder.path());
    EXPECT_EQ(storedSetup(QStringLiteral("PROGRAM"), QStringLiteral("VERSION")), QStringLiteral("2.9.1.0"));
    // The polling timer must start only after the history menu has been rebuilt: it is idle during
    // the rebuild and running once the window is shown.
    EXPECT_FALSE(pollingWhenRebuilt);
    EXPECT_TRUE(form.MultiFileTimer.isActive());
    EXPECT_EQ(form.MultiFileTimer.interval(), 2000);
    EXPECT_TRUE(form.SplashTimer.isActive());
    EXPECT_EQ(form.Pages.ParameterTabs->currentIndex(), 0);
    EXPECT_EQ(form.Status.StatusPanel2->toolTip(), QStringLiteral("Pemtra model selected, click here to change"));
    // No update host configured: nothing is asked or shown.
    EXPECT_TRUE(form.Status.STATUSPANEL4->isHidden());
    EXPECT_FALSE(form.Menus.UpdateAvailable->isVisible());
    EXPECT_TRUE(boxes.shown().empty());
}

TEST_F(MainWindow, SecondStartOpensTheCommandLineFileWithStoredSettings)
{
    const QString project = commandLineProject();
    // Marks an earlier start, so the command line file may now be opened.
    storeSetup(QStringLiteral("PRG"), QStringLiteral("PT1"), QStringLiteral("0"));
    // L1B becomes StandardSoftwareOnly, SF the last search text and H1 the first history entry, as
    // checked below.
    storeSetup(QStringLiteral("PRG"), QStringLiteral("L1B"), QStringLiteral("1"));
    storeSetup(QStringLiteral("FILEHISTORY"), QStringLiteral("SF"), QStringLiteral("pump"));
    storeSetup(QStringLiteral("FILEHISTORY"), QStringLiteral("H1"), project);
    // Leftovers that the first showing must clear: the selection goes back to 0 and the modified
    // mark is dropped.
    DriveSelection.SoftwareVersionIndex = 6;
    DriveSelection.SoftwareNumber = 30031;
    AppState.Modified = true;
    ProgramOptions.OverviewAfterRead = true;
    ProgramOptions.OverviewAfterLoad = true;

    TMainForm form;
    form.show();

    // The file is opened before the history menu is rebuilt, the reverse of what the order of the
    // sampled fields might suggest.
    EXPECT_EQ(calls, (QStringList{QStringLiteral("OpenFileByName ") + project,
                                  QStringLiteral("RebuildFileHistoryMenu")}));
    EXPECT_FALSE(AppState.FirstStart);
    // Off while the file was opening, so that no overview appears during the start, and on again
    // afterwards, so that the user's choice is kept.
    EXPECT_FALSE(overviewsWhenOpened);
    EXPECT_TRUE(ProgramOptions.OverviewAfterRead);
    EXPECT_TRUE(ProgramOptions.OverviewAfterLoad);
    EXPECT_EQ(firstStartFlagWhenOpened, QStringLiteral("0"));
    EXPECT_EQ(historyWhenRebuilt, project);
    EXPECT_EQ(DialogResults.SearchText, QStringLiteral("pump"));
    EXPECT_TRUE(ProgramOptions.StandardSoftwareOnly);
    EXPECT_EQ(DriveSelection.SoftwareVersionIndex, 0);
    EXPECT_EQ(DriveSelection.SoftwareNumber, 0);
    EXPECT_FALSE(AppState.Modified);
}

TEST_F(MainWindow, UpdateCheckRunsOnlyWithAConfiguredUpdateHost)
{
    // A null host means that the entry is not stored at all, which is a different case from an
    // empty one.
    struct Case {
        const char *host;
        const char *controlFile;  // nullptr: no check
    };
    // Only a host with the https scheme leads to a check; http, ftp and plain text do not. A
    // trailing slash is absorbed, so both https forms give the same control file address.
    const Case cases[] = {
        {nullptr, nullptr},
        {"", nullptr},
        {"not an address", nullptr},
        {"ftp://update.tolvane.example", nullptr},
        {"https://update.tolvane.example", "https://update.tolvane.example/update/XQV/TPEMTRA/TPEMTRA.INF"},
        {"http://update.tolvane.example/", nullptr},
        {"https://update.tolvane.example/", "https://update.tolvane.example/update/XQV/TPEMTRA/TPEMTRA.INF"},
    };
    const QString subKey = QString::fromLatin1(UpdateServerSubKey);
    for (const Case &c : cases) {
        // A sandbox for each case keeps the host of one case from being found by the next.
        test::SettingsSandbox own;
        if (c.host) storeSetup(subKey, QStringLiteral("HOST"), QString::fromLatin1(c.host));
        storeSetup(subKey, QStringLiteral("USERID"), QStringLiteral("UPDATE_USER"));
        calls.clear();
        TReg reg(QString::fromLatin1(SetupPath));
        // The service would report an update whenever it is asked, so a false result below means
        // that it was not asked.
        updateFound = true;
        EXPECT_EQ(RunStartupUpdateCheck(reg), c.controlFile != nullptr) << (c.host ? c.host : "(none)");
        if (!c.controlFile) {
            EXPECT_TRUE(calls.isEmpty());
            continue;
        }
        // The settings must be handed over before the check that uses them.
        EXPECT_EQ(calls, (QStringList{QStringLiteral("InitAutoUpdate"), QStringLiteral("CheckForUpdateAuto")}));
        EXPECT_EQ(updateSettings.ControlFileUrl, QString::fromLatin1(c.controlFile));
        EXPECT_EQ(updateSettings.RegistryPath, QStringLiteral("SOFTWARE\\Tolvane\\Pemtra\\SETUP"));
        EXPECT_EQ(updateSettings.ApplicationName, QStringLiteral("Tolvane Pemtra Software"));
        EXPECT_EQ(updateSettings.UserId, QStringLiteral("UPDATE_USER"));
        EXPECT_EQ(updateSettings.FirstStartId, QStringLiteral("PT1"));
    }
    EXPECT_TRUE(boxes.shown().empty());
}

TEST_F(MainWindow, FoundUpdateShowsItsPanelAndToolButton)
{
    storeSetup(QString::fromLatin1(UpdateServerSubKey), QStringLiteral("HOST"),
               QStringLiteral("https://update.tolvane.example"));
    updateFound = true;
    TMainForm form;
    form.show();
    // Only the first two calls matter here. The rebuild of the history menu follows them.
    EXPECT_EQ(calls.mid(0, 2), (QStringList{QStringLiteral("InitAutoUpdate"), QStringLiteral("CheckForUpdateAuto")}));
    EXPECT_FALSE(form.Status.STATUSPANEL4->isHidden());
    EXPECT_EQ(form.Status.STATUSPANEL4->text(), QStringLiteral("Update Available"));
    EXPECT_TRUE(form.Menus.UpdateAvailable->isVisible());
}

TEST_F(MainWindow, SplashIsFreedOneTimerPeriodAfterTheFirstShowing)
{
    // The form's timer frees this window and sets the global pointer back to null, which is what
    // the test waits for. The limit of ten seconds only bounds a failing run.
    LOADING = new TLOADING;
    LOADING->show();
    TMainForm form;
    form.show();
    EXPECT_TRUE(test::WaitFor([] { return LOADING == nullptr; }, std::chrono::seconds(10)));
    EXPECT_FALSE(form.SplashTimer.isActive());
}

TEST_F(MainWindow, PagesAndPageNavigation)
{
    TMainForm form;
    QTabWidget *tabs = form.Pages.ParameterTabs;
    // The blanks around the captions are part of the texts and are compared too.
    const QStringList captions = {QStringLiteral("  Home   "),           QStringLiteral("  File  "),
                                  QStringLiteral("Online and Startup  "), QStringLiteral("  Parameters  "),
                                  QStringLiteral(" Simulator  "),         QStringLiteral("Help  ")};
    ASSERT_EQ(tabs->count(), captions.size());
    for (int i = 0; i < tabs->count(); ++i) EXPECT_EQ(tabs->tabText(i), captions[i]);

    // Paging stops at both ends and does not wrap: back from page 0 stays at 0, and forward from
    // the last page, 5, stays at 5.
    form.PreviousPageClick();
    EXPECT_EQ(tabs->currentIndex(), 0);
    form.NextPageClick();
    EXPECT_EQ(tabs->currentIndex(), 1);
    form.HelpPageClick();
    form.NextPageClick();
    EXPECT_EQ(tabs->currentIndex(), 5);
    form.PreviousPageClick();
    EXPECT_EQ(tabs->currentIndex(), 4);

    // Hot spots lead to their pages.
    form.findChild<QToolButton *>(QStringLiteral("HotSpot4"))->click();
    EXPECT_EQ(tabs->currentIndex(), 2);
    form.findChild<QToolButton *>(QStringLiteral("HotSpot7"))->click();
    EXPECT_EQ(tabs->currentIndex(), 5);
    form.findChild<QToolButton *>(QStringLiteral("HomeIcon"))->click();
    EXPECT_EQ(tabs->currentIndex(), 0);
}

TEST_F(MainWindow, FitsASmallScreenWithEveryCaptionWholeAndDisabledToolsFaded)
{
    TMainForm form;
    form.show();
    // Room for the title bar and a panel on a 1366 by 768 screen.
    EXPECT_LE(form.minimumSizeHint().width(), 1366);
    // On a screen 768 pixels high this leaves 68 for the title bar and the panel.
    EXPECT_LE(form.minimumSizeHint().height(), 700);
    EXPECT_LE(form.frameGeometry().height(), 700);
    // A button narrower than its size hint would cut off its caption.
    for (const QToolButton *spot : form.Pages.HotSpots)
        EXPECT_GE(spot->width(), spot->sizeHint().width()) << spot->text().toStdString();
    QTabBar *tabs = form.Pages.ParameterTabs->tabBar();
    for (int i = 0; i < tabs->count(); ++i)
        EXPECT_GE(tabs->tabRect(i).width(), tabs->fontMetrics().horizontalAdvance(tabs->tabText(i)));

    // How far the darkest or brightest point of a tool button stands out from its corner.
    auto contrast = [](QWidget *button) {
        // The pixel near the corner serves as the background, and the result is the largest grey
        // difference from it. With a background of 240 and a darkest point of 40 the contrast is
        // 200.
        const QImage image = button->grab().toImage();
        const int ground = qGray(image.pixel(1, 1));
        int most = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) most = std::max(most, std::abs(qGray(image.pixel(x, y)) - ground));
        return most;
    };
    for (QAction *tool : form.Menus.ToolStrip->actions()) {
        QWidget *button = form.Menus.ToolStrip->widgetForAction(tool);
        // Separators have no tool button, and a hidden tool has nothing to measure.
        if (!qobject_cast<QToolButton *>(button) || !tool->isVisible()) continue;
        SCOPED_TRACE(tool->toolTip().toStdString());
        // Both states are forced, so that every visible tool is measured whether or not its
        // command is wired. The real state is put back afterwards.
        const bool wasEnabled = tool->isEnabled();
        tool->setEnabled(true);
        const int enabled = contrast(button);
        tool->setEnabled(false);
        const int disabled = contrast(button);
        tool->setEnabled(wasEnabled);
        // A disabled tool may keep at most half the contrast: 200 when enabled allows 100 when
        // disabled.
        EXPECT_LE(disabled * 2, enabled);
    }
}

TEST_F(MainWindow, HotSpotsFollowTheCentredHomePicture)
{
    TMainForm form;
    struct Case {
        QSize picture;
        QPoint hotSpot1;
        QPoint hotSpot7;
    };
    // Hot spots move by half of what the picture grows. From 1002 to 1202 wide the first goes from
    // x 215 to 315, and from 488 to 588 high from y 264 to 314. At 1003 by 489 the exact place is
    // 215.5 and 264.5, which gives 216 and 264; at 1005 by 491 it is 216.5 and 265.5, which gives
    // 216 and 266.
    const Case cases[] = {
        {{1002, 488}, {215, 264}, {517, 423}},
        {{1202, 588}, {315, 314}, {617, 473}},
        // Half a pixel rounds to the even neighbour.
        {{1003, 489}, {216, 264}, {518, 424}},
        {{1005, 491}, {216, 266}, {518, 424}},
    };
    for (const Case &c : cases) {
        form.Pages.Image6->resize(c.picture);
        // Called directly because the window is not shown here and only the picture's size was
        // changed.
        form.FormResize();
        EXPECT_EQ(form.Pages.HotSpots[0]->pos(), c.hotSpot1) << c.picture.width();
        EXPECT_EQ(form.Pages.HotSpots[6]->pos(), c.hotSpot7) << c.picture.width();
    }
}

TEST_F(MainWindow, PasswordIconsFollowThePasswordAndItsOptions)
{
    TMainForm form;
    struct Case {
        const char *password;
        bool drive, keypad, edit;
        // The order must match the icons array below, as the two are compared by index.
        std::array<bool, 7> shown;  // Main, Setup, Write, Reset, Open and Send, Operator, Edit
    };
    // Without a password no icon shows, even with all three options on. With one, the Main and
    // Setup icons show whatever the options are; the drive option adds Write, Reset and Open and
    // Send, the keypad option adds Operator and the edit option adds Edit.
    const Case cases[] = {
        {"", true, true, true, {false, false, false, false, false, false, false}},
        {"hash", true, false, false, {true, true, true, true, true, false, false}},
        {"hash", false, true, false, {true, true, false, false, false, true, false}},
        {"hash", false, false, true, {true, true, false, false, false, false, true}},
    };
    for (const Case &c : cases) {
        ProgramOptions.SettingsPassword = QString::fromLatin1(c.password);
        ProgramOptions.PasswordForDrive = c.drive;
        ProgramOptions.PasswordForKeypad = c.keypad;
        ProgramOptions.PasswordForEdit = c.edit;
        form.UpdatePasswordIcons();
        const ClickLabel *icons[] = {form.Pages.PasswordIconMain, form.Pages.PasswordIconSetup,
                                     form.Pages.PasswordIcon,     form.Pages.PasswordIcon1,
                                     form.Pages.PasswordIcon3,    form.Pages.PasswordOperator,
                                     form.Pages.PasswordIcon2};
        // The form is never shown in this test, so isVisible would be false for every icon.
        // isHidden tells the icon's own setting.
        for (size_t i = 0; i < c.shown.size(); ++i)
            EXPECT_EQ(!icons[i]->isHidden(), c.shown[i]) << c.password << " icon " << i;
    }
    // The options are global and would otherwise bring the password into later tests.
    ProgramOptions = {};
}

TEST_F(MainWindow, CommandsStayDisabledUntilTheirWindowIsWired)
{
    TMainForm form;
    // Looks one level deep, in the items directly under each bar menu, and compares the whole
    // caption, including the trailing blank of "Open... ". Gives null when nothing matches.
    auto menuItem = [&](const QString &caption) -> QAction * {
        for (QAction *menu : form.Menus.MenuBars->actions())
            for (QAction *item : menu->menu()->actions())
                if (item->text() == caption) return item;
        return nullptr;
    };
    QAction *open = menuItem(QStringLiteral("Open... "));
    ASSERT_NE(open, nullptr);
    QWidget *link = form.findChild<QWidget *>(QStringLiteral("OpenFileClickLink"));
    ASSERT_NE(link, nullptr);
    QAction *tool = form.findChild<QAction *>(QStringLiteral("ToolOpenFileClick"));
    ASSERT_NE(tool, nullptr);
    EXPECT_FALSE(open->isEnabled());
    EXPECT_FALSE(link->isEnabled());
    EXPECT_FALSE(tool->isEnabled());
    // These two work from the start, which shows that the disabled state above belongs to the
    // command that is not wired yet and not to the whole menu.
    EXPECT_TRUE(menuItem(QStringLiteral("Help contents"))->isEnabled());
    EXPECT_TRUE(menuItem(QStringLiteral("Exit"))->isEnabled());

    int runs = 0;
    // A single wiring enables the menu item, the link and the tool together, and all of them run
    // the same handler.
    form.wireCommand(MainCommand::OpenFile, [&] { ++runs; });
    EXPECT_TRUE(open->isEnabled());
    EXPECT_TRUE(link->isEnabled());
    EXPECT_TRUE(tool->isEnabled());
    open->trigger();
    tool->trigger();
    EXPECT_EQ(runs, 2);

    // A command has one carrier: a second wiring is a programming error, and the first stays.
    {
        // Turns the program stop into an exception that the test can catch, where the program
        // itself would end.
        platform::ThrowOnProgramStop stop;
        EXPECT_THROW(form.wireCommand(MainCommand::OpenFile, [] {}), platform::ProgramStopped);
    }
    EXPECT_EQ(boxes.last().text, QStringLiteral("Command wired twice: OpenFileClick"));
    EXPECT_EQ(boxes.last().icon, platform::MessageIcon::Error);
    // The count goes from 2 to 3, so the first handler is still the one that runs.
    open->trigger();
    EXPECT_EQ(runs, 3);

    // Every group editor sits in both the bar menu and the popup, disabled for now.
    int groupItems = 0;
    // Only submenus are searched, and only captions starting with "Group " are counted, so
    // separators and other items do not affect the total.
    for (QAction *sub : form.Menus.ParameterPopupMenu->actions())
        if (sub->menu())
            for (QAction *item : sub->menu()->actions())
                if (!item->isSeparator() && item->text().startsWith(QStringLiteral("Group "))) {
                    ++groupItems;
                    EXPECT_FALSE(item->isEnabled());
                }
    EXPECT_EQ(groupItems, 42);
}

TEST_F(MainWindow, FeedbackAndHomePageLinksGoToTheDesktop)
{
    TMainForm form;
    form.show();
    // Answers are queued before the click because the question is asked during it. After Cancel
    // nothing may reach the desktop.
    boxes.answer(ModalResult::Cancel);
    form.DummyLinkClick();
    EXPECT_TRUE(desktop.opened.isEmpty());
    boxes.answer(ModalResult::Ok);
    form.DummyLinkClick();
    ASSERT_EQ(desktop.opened.size(), 1);
    // In a mailto address the recipient is the path and the subject is part of the query, so they
    // are checked separately.
    EXPECT_EQ(desktop.opened[0].scheme(), QStringLiteral("mailto"));
    EXPECT_EQ(desktop.opened[0].path(), QStringLiteral("feedback@tolvane.example"));
    // Only the beginning is compared; the text after "Body=" is left open.
    EXPECT_TRUE(desktop.opened[0].query().startsWith(QStringLiteral("Subject=Report: Pemtra SCADA Version: 2.9.1.0&Body=")));
    EXPECT_EQ(boxes.last().text, QStringLiteral("If you require immediate support please contact the Tolvane "
                                                "technical support department.\r\rClick \"Ok\" to Submit "
                                                "comments, suggestion or bugs via e-mail."));
    form.btnHomePageClick();
    ASSERT_EQ(desktop.opened.size(), 2);
    EXPECT_EQ(desktop.opened[1].host(), QStringLiteral("www.tolvane.example"));
}

TEST_F(MainWindow, ShutDownQuestions)
{
    // One row is one attempt to close: the state before it, the answers given in order, and
    // whether the window closes and which services are called.
    struct Case {
        const char *name;
        bool modified;
        bool portOpen;
        std::vector<ModalResult> answers;
        bool saveSucceeds;
        bool closes;
        QStringList calls;
    };
    const QStringList ending = {QStringLiteral("EndProgram")};
    // The second question comes only after Ok and only with unsaved changes. A dismissed first
    // question counts as Cancel. Answering No closes without saving, while Yes closes only if the
    // save succeeds.
    const Case cases[] = {
        {"cancel", true, false, {ModalResult::Cancel}, false, false, {}},
        {"dismissed", false, false, {ModalResult::None}, false, false, {}},
        {"ok unmodified", false, false, {ModalResult::Ok}, false, true, ending},
        {"ok with the link open", false, true, {ModalResult::Ok}, false, true, ending},
        {"no save", true, false, {ModalResult::Ok, ModalResult::No}, false, true, ending},
        {"saved", true, false, {ModalResult::Ok, ModalResult::Yes}, true, true,
         QStringList{QStringLiteral("SaveFileClick")} + ending},
        // The save did not happen: the program stays open with its changes.
        {"save not done", true, false, {ModalResult::Ok, ModalResult::Yes}, false, false,
         {QStringLiteral("SaveFileClick")}},
    };
    for (const Case &c : cases) {
        platform::ScriptedMessages script;
        for (ModalResult answer : c.answers) script.answer(answer);
        TMainForm form;
        form.show();
        // Showing the form has recorded calls of its own, which are not part of closing.
        calls.clear();
        // Set after the form is shown, because the first showing clears the modified mark.
        AppState.Modified = c.modified;
        LinkState.PortOpen = c.portOpen;
        DialogResults.SearchText = QStringLiteral("P1-01");
        saveSucceeds = c.saveSucceeds;
        // Differs from the stored 9, so the stored value afterwards tells whether closing wrote
        // the settings: 17 if it did, 9 if the window stayed open.
        CommSettings.NodeAddress = 17;
        test::EventLogLines log;

        EXPECT_EQ(form.close(), c.closes) << c.name;
        EXPECT_EQ(calls, c.calls) << c.name;
        // Closing stores the communication settings and closes an open link.
        EXPECT_EQ(TReg(kCommSettingsRegistryPath).ReadInteger(kCommSettingsSubKey, QStringLiteral("ADDRESS"), 0),
                  c.closes ? 17 : 9)
            << c.name;
        // The line is expected only when the window really closes and the link was open. A refused
        // close must leave the link alone.
        EXPECT_EQ(log.lines.contains(QStringLiteral("Communication OFFLINE")), c.closes && c.portOpen) << c.name;
        // As many boxes as answers: no question was left out and none was added.
        ASSERT_EQ(script.shown().size(), c.answers.size()) << c.name;
        EXPECT_EQ(script.shown()[0].text, QStringLiteral("End Pemtra Software?"));
        EXPECT_EQ(script.shown()[0].icon, platform::MessageIcon::Confirmation);
        EXPECT_EQ(script.shown()[0].buttons, platform::ButtonOk | platform::ButtonCancel);
        if (c.answers.size() > 1) {
            EXPECT_EQ(script.shown()[1].text, QStringLiteral("Save Pemtra active parameter settings?"));
            EXPECT_EQ(script.shown()[1].buttons, platform::ButtonYes | platform::ButtonNo);
        }
        // The search text is also stored only on a real close. A window that stays open leaves no
        // entry.
        EXPECT_EQ(storedSetup(QStringLiteral("FILEHISTORY"), QStringLiteral("SF")),
                  c.closes ? QStringLiteral("P1-01") : QStringLiteral("<none>"))
            << c.name;
        EXPECT_EQ(form.isVisible(), !c.closes) << c.name;
        // Removes what a closing case stored and puts the address back to 9, so each case starts
        // from the same settings.
        test::SettingsSandbox::stored().remove(QStringLiteral("SOFTWARE/Tolvane/Pemtra/SETUP/FILEHISTORY/SF"));
        TReg(kCommSettingsRegistryPath).WriteInteger(kCommSettingsSubKey, QStringLiteral("ADDRESS"), 9);
    }
    LinkState.PortOpen = false;
}

TEST_F(MainWindow, ExitClosesTheWindowThroughTheQuestions)
{
    TMainForm form;
    form.show();
    boxes.answer(ModalResult::Cancel);
    // The command must go through the same questions as the window's close button. After Cancel
    // the window is still there, and only one question was asked.
    form.command(MainCommand::ExitProgram)->trigger();
    EXPECT_TRUE(form.isVisible());
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.last().text, QStringLiteral("End Pemtra Software?"));
}

TEST_F(MainWindow, LongLivedWindowsLoadTheOptionsAndReachTheHelp)
{
    // L3 is the stored form of AutoScanOnConnect. The option is set to false below so that the
    // true found later must come from loading.
    storeSetup(QStringLiteral("PRG"), QStringLiteral("L3"), QStringLiteral("1"));
    ProgramOptions.AutoScanOnConnect = false;
    InstallExceptionHandler(QStringLiteral(" (before)"));
    {
        TMainForm form;
        // Installed again because constructing the main window puts in a handler of its own. From
        // this marked ending, any change must come from creating the long-lived windows.
        InstallExceptionHandler(QStringLiteral(" (before)"));
        CreateLongLivedWindows(&form);
        EXPECT_NE(UserInformation, nullptr);
        EXPECT_NE(UserInformation2, nullptr);
        // The pointers have different types, so they are compared as plain addresses in one loop.
        for (const void *window : {static_cast<const void *>(StatusWin), static_cast<const void *>(WinV),
                                   static_cast<const void *>(ERRFORM), static_cast<const void *>(Serialsetup),
                                   static_cast<const void *>(ConnectedWindow), static_cast<const void *>(CTRLMETH)})
            EXPECT_NE(window, nullptr);
        ASSERT_NE(PSetup, nullptr);
        EXPECT_TRUE(ProgramOptions.AutoScanOnConnect);
        // The handler in force is the one the last window that installs one installed.
        QString lastEnding;
        // The list is in creation order and each installation replaces the one before, so the last
        // entry with an ending decides.
        for (const LongLivedWindow &window : LongLivedWindows())
            if (window.ExceptionEnding) lastEnding = QString::fromLatin1(window.ExceptionEnding);
        EXPECT_EQ(InstalledExceptionEnding(), lastEnding);

        test::ShownHelp help;
        // Asks for help through the window's own handler, and the recorder keeps the topic instead
        // of opening a viewer.
        PSetup->HelpClick();
        EXPECT_EQ(help.Topic(), QStringLiteral("Program_Setup"));
    }
    // Gone with the main window, and so out of reach.
    for (const void *window : {static_cast<const void *>(UserInformation), static_cast<const void *>(PSetup),
                               static_cast<const void *>(StatusWin), static_cast<const void *>(ERRFORM),
                               static_cast<const void *>(Serialsetup)})
        EXPECT_EQ(window, nullptr);
}

TEST_F(MainWindow, ProjectInformationCommandOpensTheWindowForEditing)
{
    TMainForm form;
    CreateLongLivedWindows(&form);
    QAction *command = form.command(MainCommand::UserInformation1);
    ASSERT_NE(command, nullptr);
    ASSERT_TRUE(command->isEnabled());

    ProjectInfo.ProjectName = QStringLiteral("Booster station");
    DialogResults.ProjectInfoViewOnly = true;  // left over from a view-only showing
    QWidget *shown = nullptr;
    bool acceptShown = false;
    {
        // The driver has to exist before the trigger, because the command returns only when the
        // modal window is closed. The driver's click on the cancel button is what closes it.
        test::AnswerWindow driver(QStringLiteral("UserInformation"), [&](QWidget *modal) {
            shown = modal;
            // Read while the window is open, since a button counts as visible only while its
            // window is shown.
            if (auto *accept = test::NamedChild<QWidget>(modal, "F3OK")) acceptShown = accept->isVisible();
            test::ClickNamed(modal, "ESCCANCEL");
        });
        command->trigger();
    }
    EXPECT_EQ(shown, UserInformation);
    EXPECT_TRUE(acceptShown);
    // The command must clear the leftover view-only mark itself, or the window would open without
    // its accept button.
    EXPECT_FALSE(DialogResults.ProjectInfoViewOnly);
    EXPECT_TRUE(DialogResults.ProjectInfoCancelled);
    EXPECT_EQ(ProjectInfo.ProjectName, QStringLiteral("Booster station"));

    // Not while a parameter transfer runs.
    TransferState.Busy = true;
    {
        // The command is triggered again while a transfer is marked as running, and no modal
        // window may appear.
        test::NoModalWindow idle;
        command->trigger();
    }
    TransferState.Busy = false;
}

TEST_F(MainWindow, CommunicationSetupCommandOpensTheSettingsWindow)
{
    TMainForm form;
    CreateLongLivedWindows(&form);
    QAction *command = form.command(MainCommand::SerialSetup);
    ASSERT_NE(command, nullptr);
    ASSERT_TRUE(command->isEnabled());
    QWidget *shown = nullptr;
    {
        // Cancelling must leave the link offline, and the window that was answered must be the
        // long-lived one, not a new instance.
        test::AnswerWindow driver(QStringLiteral("Serialsetup"), [&](QWidget *modal) {
            shown = modal;
            test::ClickNamed(modal, "CANCEL");
        });
        command->trigger();
    }
    EXPECT_EQ(shown, Serialsetup);
    EXPECT_FALSE(LinkState.Online);
}

TEST_F(MainWindow, ProgramPropertiesOpensThroughTheSettingsPassword)
{
    // The settings hold the hash, never the typed password, so the dialog later has to match
    // "Secret1" against it.
    const QString secret = HashPassword(QStringLiteral("Secret1"), QByteArray("test-salt-16byte"), 1000);
    storeSetup(QStringLiteral("PRG"), QStringLiteral("PW"), secret);
    storeSetup(QStringLiteral("PRG"), QStringLiteral("L52"), QStringLiteral("1"));
    TMainForm form;
    CreateLongLivedWindows(&form);
    // Creating the long-lived windows loads the options, so the icons are updated only after that;
    // before it the password would still be unknown to them.
    form.UpdatePasswordIcons();
    ASSERT_EQ(ProgramOptions.SettingsPassword, secret);

    // Offered on the File page, the Help page and in the "&File" menu, all enabled now.
    const QList<QWidget *> links = form.findChildren<QWidget *>(QStringLiteral("Programsetup1ClickLink"));
    EXPECT_EQ(links.size(), 2);
    for (const QWidget *link : links) EXPECT_TRUE(link->isEnabled());
    QAction *command = form.command(MainCommand::Programsetup1);
    ASSERT_NE(command, nullptr);
    EXPECT_TRUE(command->isEnabled());

    // Builds a step that types the given text into the password dialog and accepts it. The pointer
    // is captured by value, so it has to refer to a string that outlives the step, as a literal
    // does.
    auto typePassword = [](const char *typed) {
        return NamedWindows::Step{"PasswordDlg", [typed](QWidget *dialog) {
                                      if (auto *password = test::NamedChild<QLineEdit>(dialog, "Password"))
                                          password->setText(QString::fromLatin1(typed));
                                      test::ClickNamed(dialog, "OkButton");
                                  }};
    };
    // Builds a step that leaves the named window through the named button.
    auto cancel = [](const char *window, const char *button) {
        return NamedWindows::Step{window, [button](QWidget *shown) { test::ClickNamed(shown, button); }};
    };

    // Refused: nothing opens. The padlock beside "Program Properties" runs the same command.
    ASSERT_FALSE(form.Pages.PasswordIconSetup->isHidden());
    {
        // Only the password dialog is expected. One answered window means that the properties
        // window did not open after the refusal.
        NamedWindows windows({cancel("PasswordDlg", "CancelButton")});
        form.Pages.PasswordIconSetup->OnClick();
        EXPECT_EQ(windows.answered(), 1u);
    }

    // Accepted: the window opens; removing the password there hides every padlock.
    {
        // The steps follow the order in which the windows appear: first the password dialog, then
        // the properties window, where the password is removed and the change accepted.
        NamedWindows windows({typePassword("Secret1"), {"PSetup", [](QWidget *window) {
                                                            if (auto *remove = test::NamedChild<QAction>(window, "RemovePassword"))
                                                                remove->trigger();
                                                            test::ClickNamed(window, "CtrlOK");
                                                        }}});
        form.Pages.PasswordIconMain->OnClick();
        EXPECT_EQ(windows.answered(), 2u);
    }
    // Accepting the window takes the password out of the options, and the icons follow without a
    // further call from the test.
    EXPECT_TRUE(ProgramOptions.SettingsPassword.isEmpty());
    EXPECT_TRUE(form.Pages.PasswordIconMain->isHidden());
    EXPECT_TRUE(form.Pages.PasswordIcon->isHidden());

    // No password: straight to the window; the status strip is refreshed after it.
    {
        // Changed just before the command, so the panel can show this number only if the strip is
        // refreshed after the window closes, even though it was cancelled.
        DriveSelection.SoftwareNumber = 30031;
        NamedWindows windows({cancel("PSetup", "Cancel")});
        command->trigger();
        // One answered window: with no password set, the dialog is skipped.
        EXPECT_EQ(windows.answered(), 1u);
        EXPECT_EQ(form.Status.StatusPanel3->text(), QStringLiteral(" SW: 30031"));
    }
    ProgramOptions = {};
}

TEST(LongLivedWindowList, FollowsTheProgramsCreationOrder)
{
    // The full order of class names. The program's list may lack some of them, but those it has
    // must appear in this order.
    const char *order[] = {"TTrender", "TREVHIS1", "TCTRLMETH", "TStatusWin", "TMoni", "TPRMVIEW1", "TWinV",
                           "TERRFORM", "TSerialsetup", "TUserInformation", "TTRG", "TSCALE", "TPSetup",
                           "TSETMONI", "TSIGCOLOR", "TINITMODE", "TLoadTrendWindow", "TSearchIt",
                           "TUserInformation2", "TSMP", "TNWT", "TOSCTRANSFER", "TWinV2", "TQSetupSelection",
                           "TSimulator", "TWExample", "TWExample2", "TWExample3", "TWExample4", "TWExample5",
                           "TWExample6", "TWExample7", "TShowMessageVK", "TGroupPRM", "TWarning", "TOPERATOR",
                           "TConnectedWindow", "TGroupPRM2", "TPasswordDlg", "TWizardView2", "TQuickSetup",
                           "TQuickSetup2", "TQuickSetup3", "TNetworkTransfer", "TBG", "TForm1Flash",
                           "TERRFORMFLASH", "TSerialSetup2", "TShowMessageVK2", "TShowMessageVK3",
                           "TShowMessageVK4", "TShowMessageVK5", "TWizardMessages", "TUpdateAvailableDialog"};
    // Starts below the first index, so a window at position 0 also passes the strict comparison.
    int last = -1;
    for (const LongLivedWindow &window : LongLivedWindows()) {
        const auto at = std::find_if(std::begin(order), std::end(order),
                                     [&](const char *name) { return std::strcmp(name, window.ClassName) == 0; });
        ASSERT_NE(at, std::end(order)) << window.ClassName;
        const int position = static_cast<int>(at - std::begin(order));
        // Strictly greater, so a class listed twice fails just as one out of order does.
        EXPECT_GT(position, last) << window.ClassName;
        last = position;
    }
}

TEST(UnhandledException, EndsTheProgramWithTheTextOfTheHandlerInForce)
{
    // clearsAppRunning is the flag given with the handler: it decides whether AppRunning is reset
    // when an exception ends the program.
    struct Case {
        const char *ending;
        bool clearsAppRunning;
        QString expected;
        bool appRunningAfter;
    };
    // The box text is the prefix, the exception's own text and the installed ending, joined:
    // "EXCEPTION ERROR : ", "boom" and " Program Aborted!". The third case differs from the first
    // only in the flag, so AppRunning stays true.
    const Case cases[] = {
        {ProgramAbortedText, true, QStringLiteral("EXCEPTION ERROR : boom Program Aborted!"), false},
        {ProgramAbortedSpacedText, true, QStringLiteral("EXCEPTION ERROR : boom Program Aborted !"), false},
        {ProgramAbortedText, false, QStringLiteral("EXCEPTION ERROR : boom Program Aborted!"), true},
    };
    for (const Case &c : cases) {
        platform::ThrowOnProgramStop stop;
        platform::ScriptedMessages boxes;
        InstallExceptionHandler(QString::fromLatin1(c.ending), c.clearsAppRunning);
        AppState.AppRunning = true;
        bool delivered = false;
        // The runtime_error does not come out itself. It is caught and shown in the box, and the
        // program stop that follows is what arrives here as ProgramStopped.
        EXPECT_THROW(NotifyGuarded([&]() -> bool {
                         delivered = true;
                         throw std::runtime_error("boom");
                     }),
                     platform::ProgramStopped);
        // Shows that the guarded function really ran and that the stop did not come from something
        // before it.
        EXPECT_TRUE(delivered);
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_EQ(boxes.last().text, c.expected);
        EXPECT_EQ(boxes.last().icon, platform::MessageIcon::Error);
        EXPECT_EQ(boxes.last().buttons, platform::ButtonOk);
        EXPECT_EQ(AppState.AppRunning, c.appRunningAfter);
    }
    // The handler is global, so the usual ending is installed again for later tests.
    InstallExceptionHandler(QString::fromLatin1(ProgramAbortedText));
    AppState.AppRunning = false;
}

TEST(UnhandledException, ThrowsNothingWhenNothingIsThrownAndCatchesEveryKind)
{
    platform::ThrowOnProgramStop stop;
    platform::ScriptedMessages boxes;
    // Without an exception the function's own result is passed through unchanged, both true and
    // false, and no box is shown.
    EXPECT_TRUE(NotifyGuarded([] { return true; }));
    EXPECT_FALSE(NotifyGuarded([] { return false; }));
    EXPECT_TRUE(boxes.shown().empty());
    // An int carries no message text, so this checks that exceptions of other types are caught as
    // well. Only the fixed prefix of the box is compared.
    EXPECT_THROW(NotifyGuarded([]() -> bool { throw 42; }), platform::ProgramStopped);
    EXPECT_TRUE(boxes.last().text.startsWith(QStringLiteral("EXCEPTION ERROR : ")));
}

TEST(UnhandledException, CreatingTheMainWindowInstallsItsHandler)
{
    // Starts from the other ending, the one with a blank before the exclamation mark, so the text
    // found below can only come from the form's construction. The form does not need to be shown
    // for it.
    InstallExceptionHandler(QString::fromLatin1(ProgramAbortedSpacedText));
    TMainForm form;
    EXPECT_EQ(InstalledExceptionEnding(), QStringLiteral(" Program Aborted!"));
}
