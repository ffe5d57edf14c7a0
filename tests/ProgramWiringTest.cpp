// What the program's start connects: the drive link's lines reach the event
// log, and the notices and requests that go up from the cores reach the real
// windows (the status strip after new ratings, the beep, the project
// information before a save, the communication setup from the drive
// selection). Only 127.0.0.1.

#include "app/CommWiring.h"
#include "app/FileCommands.h"
#include "app/LongLivedWindows.h"
#include "app/MainForm.h"
#include "comm/CommSettingsStore.h"
#include "comm/CommState.h"
#include "comm/CommStatusLists.h"
#include "comm/DriveLink.h"
#include "comm/LinkOpening.h"
#include "comm/windows/SerialSetupWindow.h"
#include "drive_model/DriveRatings.h"
#include "drive_model/DriveState.h"
#include "drive_model/DriveTableBuild.h"
#include "drive_model/DriveTables.h"
#include "drive_model/ParameterFile.h"
#include "drive_model/ProjectInformation.h"
#include "drive_model/SoftwareVersions.h"
#include "comm/windows/DriveSelectionWindow.h"
#include "drive_model/windows/ProjectInfoWindows.h"
#include "platform/AppState.h"
#include "platform/FileDialogs.h"
#include "platform/MainCommand.h"
#include "platform/MessageLayer.h"
#include "platform/ProgramEvents.h"
#include "platform/ProgramOptions.h"
#include "platform/ProgramStop.h"
#include "platform/Reg.h"
#include "tests/DriveEmulator.h"
#include "tests/EmulatorLink.h"
#include "tests/NamedWindows.h"
#include "tests/RunningProgram.h"
#include "tests/SettingsSandbox.h"
#include "tests/TestSupport.h"
#include "tests/ScriptedFileDialogs.h"
#include "tests/ScriptedMessages.h"
#include "tests/ThrowOnProgramStop.h"

#include <QLabel>
#include <QLineEdit>
#include <QMetaMethod>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace pemtra::test {
namespace {

// Runs the real communication and window code with settings and stations of its own. The drive
// tables are built once and shared by the whole suite, so a test that replaces them has to build
// them again before it ends.
class ProgramWiring : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The guard lives only as long as this function, so it covers the table build and not the
        // tests after it.
        platform::ThrowOnProgramStop stop;
        BuildDriveTablesAtStartup();
    }

    void SetUp() override
    {
        // The hosts are set before anything is wired, so a link opened through an unchanged row
        // stays on this machine.
        for (auto &row : EthernetStationTable.Rows) row.Host = QStringLiteral("127.0.0.1");
        WireCommunication();
    }

    void TearDown() override
    {
        // The link is closed while the presenters are still in place. They are set through a free
        // function and not tied to the fixture, so they are cleared here to keep one test's
        // presenters out of the next.
        CloseCommChannel();
        for (auto kind : {platform::MessageKind::CommError, platform::MessageKind::ScanResults,
                          platform::MessageKind::DriveConnected, platform::MessageKind::Notice,
                          platform::MessageKind::ActionBox})
            platform::setOwnWindowPresenter(kind, nullptr);
    }

    // As a member it is built before SetUp and destroyed after TearDown, so the closing of the
    // link still happens inside the sandbox.
    SettingsSandbox settings_;
};

TEST_F(ProgramWiring, SettingsOpenTheLinkAndItsLinesReachTheEventLog)
{
    DriveEmulator emulator(ParameterTable);
    ASSERT_TRUE(emulator.startTcp());
    CommSettings.Medium = 1;
    CommSettings.RegisterBase = -1;
    CommSettings.StationIndex = 1;
    // The row has to be the one StationIndex names: row 1 gets the port the emulator listens on
    // and keeps the loopback host from SetUp.
    EthernetStationTable.Rows[1].Port = QString::number(emulator.tcpPort());
    platform::ScriptedMessages messages;
    // The collector has to exist before the link opens, or the ONLINE line expected as the first
    // entry would be missed.
    EventLogLines log;

    ASSERT_TRUE(OpenCommChannel());
    EXPECT_TRUE(LinkState.Online);
    EXPECT_TRUE(LinkState.WritesAllowed);
    EXPECT_TRUE(CommStatusLists.Ethernet.last().startsWith(QStringLiteral("Successfully Connected to Pemtra")));

    CloseCommChannel();
    EXPECT_FALSE(LinkState.Online);
    EXPECT_FALSE(LinkState.PortOpen);
    EXPECT_FALSE(DriveLink::instance().IPPORT1.isConnected());
    EXPECT_TRUE(messages.shown().empty());
    // This stops the test on an empty list, because first() and last() need at least one entry.
    ASSERT_FALSE(log.lines.isEmpty());
    EXPECT_EQ(log.lines.first(), QStringLiteral("Communication ONLINE"));
    EXPECT_EQ(log.lines.last(), QStringLiteral("Communication OFFLINE"));
    // The program's own event log is connected to the same lines.
    EXPECT_TRUE(ProgramEvents::instance().answered(QMetaMethod::fromSignal(&ProgramEvents::eventLogEntry)));
}

TEST_F(ProgramWiring, StartUpLoadsAndShutDownStoresTheCommunicationSettings)
{
    // The address is written to the store and not to CommSettings, so the 5 below can only arrive
    // through LoadCommSettings.
    TReg(kCommSettingsRegistryPath).WriteInteger(kCommSettingsSubKey, QStringLiteral("ADDRESS"), 5);

    LoadCommSettings();
    EXPECT_EQ(CommSettings.NodeAddress, 5);

    CommSettings.NodeAddress = 7;
    SaveCommSettings();
    // The value in memory is spoiled after saving; the 7 read afterwards therefore comes from the
    // store and is not left over.
    CommSettings.NodeAddress = 1;
    LoadCommSettings();
    EXPECT_EQ(CommSettings.NodeAddress, 7);
}

TEST_F(ProgramWiring, NewRatingsRefreshTheStatusStripAndWarningsBeep)
{
    RunningProgram program;
    AppState.AppRunning = true;
    // The code is taken from a row of the built tables, so the test holds no fixed capacity code
    // and the row is known to exist.
    const int32_t capacityCode = ModelList[3].CapacityCode;
    DriveSelection.CapacityCode = capacityCode;
    DriveSelection.SoftwareNumber = 0;
    SetDriveDependentDefaults();
    auto *panel = program.form.findChild<QLabel *>(QStringLiteral("StatusPanel2"));
    ASSERT_NE(panel, nullptr);
    // The strip puts one space before the drive code, so the expected text is built the same way.
    EXPECT_EQ(panel->text(), QLatin1Char(' ') + DriveCodeFromIndex(capacityCode));
    EXPECT_EQ(program.form.findChild<QLabel *>(QStringLiteral("StatusPanel3"))->text(), " SW: Pemtra (STD)");

    // The beep of the cores sounds through the main window.
    EXPECT_TRUE(ProgramEvents::instance().answered(QMetaMethod::fromSignal(&ProgramEvents::beep)));
    // The flag is global and outlives the program object, so it is put back for the next test.
    AppState.AppRunning = false;
}

TEST_F(ProgramWiring, SavingAFileOpensTheRealProjectInformationWhenAsked)
{
    RunningProgram program;
    ASSERT_NE(UserInformation, nullptr);
    platform::ScriptedMessages messages;
    messages.answer(platform::ModalResult::Yes);
    QWidget *shown = nullptr;
    // The driver has to be ready before SaveAsClick, since the modal window holds that call until
    // it is closed. The callback runs while the window is open: it remembers which window came up,
    // enters a name and presses the accept button, which lets the save go on.
    AnswerWindow driver(QStringLiteral("UserInformation"), [&](QWidget *modal) {
        shown = modal;
        if (auto *name = NamedChild<QLineEdit>(modal, "ProjectName")) name->setText(QStringLiteral("Pump house"));
        ClickNamed(modal, "F3OK");
    });
    platform::ScriptedFileDialogs dialogs;
    // The dialog answers with the bare name "p", yet the file is read back as p.PTProj, so the
    // extension is added on the way.
    dialogs.answer(program.folder.filePath(QStringLiteral("p")));
    ASSERT_TRUE(SaveAsClick());
    EXPECT_TRUE(ReadParameterFile(program.folder.filePath(QStringLiteral("p.PTProj")), ParameterTable, false));
    // Comparing pointers proves that the program's own window was used and not a second one of the
    // same name.
    EXPECT_EQ(shown, UserInformation);
    EXPECT_EQ(ProjectInfo.ProjectName, "Pump house");
    // Exactly one question is expected, and the check also guards the call to last() that follows.
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.last().text,
              "Would you like to change or view the project information before saving this file?");
}

TEST_F(ProgramWiring, TheDriveSelectionRunsTheCommunicationSetupOfTheMainWindow)
{
    RunningProgram program;
    ASSERT_NE(Serialsetup, nullptr);
    QWidget *shown = nullptr;
    // The window is modal, so the callback has to close it or RunMainCommand below would not
    // return.
    AnswerWindow driver(QStringLiteral("Serialsetup"), [&](QWidget *modal) {
        shown = modal;
        CloseWindow(modal);
    });
    EXPECT_TRUE(RunMainCommand(MainCommand::SerialSetup));
    EXPECT_EQ(shown, Serialsetup);
}

TEST_F(ProgramWiring, ScanAfterTheSettingsWindowShowsItsWaitOnTheMainWindow)
{
    DriveEmulator emulator(ParameterTable);
    ASSERT_TRUE(emulator.startTcp());
    emulator.setRegister(DriveEmulator::SoftwareNumberRegister, 30032);
    emulator.setRegister(DriveEmulator::CapacityCodeRegister, 34);
    // The connection is described in the settings store before the program object is made, so the
    // settings window works from stored values as it would for a user.
    TReg comm(kCommSettingsRegistryPath);
    auto store = [&comm](const char *name, const QString &text) {
        comm.WriteString(kCommSettingsSubKey, QString::fromLatin1(name), text);
    };
    store("MEDIUM", QStringLiteral("1"));
    store("IP", QStringLiteral("127.0.0.1"));
    // All rows get the loopback host, but only row 2 gets the emulator's port, and IP_SELECT picks
    // that row.
    for (int row = 1; row <= EthernetStationTableRecord::StationCount; ++row)
        store(QStringLiteral("IP%1").arg(row).toLatin1().constData(), QStringLiteral("127.0.0.1"));
    store("PORT2", QString::number(emulator.tcpPort()));
    store("IP_SELECT", QStringLiteral("2"));
    store("RESPONSE_DELAY2", QStringLiteral("150"));
    platform::ScriptedMessages messages;

    RunningProgram program;  // loads the program options
    TMainForm &form = program.form;
    // These two are set after the program object is made, because making it loads the program
    // options and would overwrite them.
    ProgramOptions.AutoScanOnConnect = true;
    ProgramOptions.ShowScanInfo = false;
    // For each request the emulator receives, the callback notes which window is up, the cursor
    // and the status text, joined by " | ". With no status text the entry ends in the separator,
    // as in "settings window | idle | ".
    RequestWatch watch(emulator, [&] {
        return QStringList{Serialsetup->isVisible() ? "settings window" : "main window",
                           form.cursor().shape() == Qt::BusyCursor ? "busy" : "idle",
                           form.statusBar()->currentMessage()}
            .join(QStringLiteral(" | "));
    });
    {
        AnswerWindow accept(QStringLiteral("Serialsetup"), [](QWidget *window) { ClickNamed(window, "OkBtn"); });
        // No explicit wait follows, so the checks below rely on the settings window, the link
        // opening and the scan all being over when the trigger returns.
        form.command(MainCommand::SerialSetup)->trigger();
    }

    // The identity read while the settings window opens the link, then the scan's two reads.
    const QString scanning = QStringLiteral("main window | busy | Scanning Pemtra, Please wait...");
    // The whole list is compared, so the order and the number of requests count as well: a fourth
    // read, or a scan started while the settings window is still visible, fails here.
    EXPECT_EQ(watch.seen, (QStringList{QStringLiteral("settings window | idle | "), scanning, scanning}));
    EXPECT_EQ(form.cursor().shape(), Qt::ArrowCursor);
    EXPECT_TRUE(form.statusBar()->currentMessage().isEmpty());
    // This is the value put into the emulator's capacity register above, so it shows that the
    // scan's answer reached the selection.
    EXPECT_EQ(DriveSelection.CapacityCode, 34);
    // The scan selected another drive: the start-up tables for the next test.
    BuildDriveTablesAtStartup();
}

} // namespace
} // namespace pemtra::test
