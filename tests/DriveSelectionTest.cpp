// The drive selection: Accept, Cancel and the table rebuild worked through
// plain controls; the scan against the drive emulator through the real port
// and socket; and the window itself on the offscreen platform.

#include "platform/windows/HelpTopics.h"
#include "comm/DriveLink.h"
#include "comm/DriveMatchCheck.h"
#include "comm/DriveSelectionLogic.h"
#include "comm/windows/DriveSelectionWindow.h"
#include "drive_model/DriveTableBuild.h"
#include "drive_model/DriveTables.h"
#include "comm/CommState.h"
#include "drive_model/DriveState.h"
#include "platform/AppState.h"
#include "platform/DialogResults.h"
#include "platform/ProgramOptions.h"
#include "platform/Waits.h"
#include "platform/MainCommand.h"
#include "platform/MessageLayer.h"
#include "platform/ProgramStop.h"
#include "tests/DriveEmulator.h"
#include "tests/EmulatorLink.h"
#include "tests/NamedWindows.h"
#include "tests/SettingsSandbox.h"
#include "tests/ShownHelp.h"
#include "tests/TestSupport.h"
#include "tests/ScriptedMessages.h"
#include "tests/ThrowOnProgramStop.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QAbstractItemView>
#include <QScopeGuard>
#include <gtest/gtest.h>

#include <memory>

namespace pemtra::test {
namespace {

using platform::MessageIcon;
using platform::ModalResult;

// Model list positions: codes 0 to 17 first, then 32 onwards.
constexpr int kModel3 = 3;      // capacity code 3
constexpr int kModel10 = 10;    // capacity code 10
// Codes 0 to 17 take positions 0 to 17, so code 32 sits at 18 and code 34 at 18 + (34 - 32) = 20.
constexpr int kModelOf34 = 20;  // capacity code 34, the emulator's
// Zero-based list position of software number 30032; in the one-based SoftwareVersionList the same
// entry is number 4.
constexpr int kVersionOf30032 = 3;

// The tests compare the message texts whole, carriage returns and wording included, so a text
// changed in the program has to be changed here too.
const QString kVersionQuestion = QStringLiteral(
    "The software version has been changed would you like to keep your current parameter settings?\r\rClick Yes to "
    "keep current settings for all commonly shared parameters, or click NO to set all parameters back to factory "
    "default.");
const QString kModelQuestion = QStringLiteral(
    "The Pemtra model has been changed, the program will now setup the software to work with the selected "
    "model.\r\rProceed?");
const QString kCreateQuestion =
    QStringLiteral("The Pemtra software version is not supported by this program!, Create software support file?");
const QString kFileCreated = QStringLiteral(
    "Flash file created!\rNOTICE : Program only supports standard parameter settings of the special software "
    "file!\rContact us for a customized Flash File.");
const QString kNotActivated = QStringLiteral("NOT POSSIBLE TO ACTIVATE SELECTED FLASH FILE!");
const QString kNotConnected = QStringLiteral(
    "You are currently not connected to an Pemtra.\r\rWould you like to setup and establish communication with the "
    "Pemtra?");

// Delivers the key straight to the given window, whichever widget has the focus. sendEvent returns
// after the event has been handled and does not take ownership, so the event can live on the
// stack.
void PressEscape(QWidget *window)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(window, &press);
}

// Keeps the order in which the messages were shown. Comparing the whole list therefore also proves
// that no further message appeared.
QStringList Texts(const platform::ScriptedMessages &messages)
{
    QStringList texts;
    for (const auto &request : messages.shown()) texts << request.text;
    return texts;
}

// The window's controls without a window: what the logic set, as a list would hold it.
struct PlainControls : DriveSelectionControls {
    QStringList versions;
    QStringList models;
    // -1 stands for no selection, here and in the model index.
    int version = -1;
    int model = -1;
    // The enabled flags start true, so a test that finds one false knows that the logic switched
    // it off.
    bool versionEnabled = true;
    bool modelEnabled = true;
    bool actionsEnabled = true;
    bool helpEnabled = true;
    int versionDropDown = 0;
    int modelDropDown = 0;

    // An index outside the list turns into -1 instead of being stored: with nine versions 8 stays
    // 8, while 9 or -2 gives -1. A wrong index from the logic thus shows up in the tests.
    static int Clamp(int index, const QStringList &items) { return index >= 0 && index < items.size() ? index : -1; }
    // Filling selects the first entry, or nothing when the list is empty. Logic that refills a
    // list must therefore set the wanted index afterwards, or the earlier choice is lost.
    void FillVersions(const QStringList &texts) override { versions = texts, version = texts.isEmpty() ? -1 : 0; }
    int VersionIndex() const override { return version; }
    void SetVersionIndex(int index) override { version = Clamp(index, versions); }
    void SetVersionEnabled(bool enabled) override { versionEnabled = enabled; }
    void FillModels(const QStringList &texts) override { models = texts, model = texts.isEmpty() ? -1 : 0; }
    int ModelIndex() const override { return model; }
    void SetModelIndex(int index) override { model = Clamp(index, models); }
    void SetModelEnabled(bool enabled) override { modelEnabled = enabled; }
    void SetDropDownCounts(int v, int m) override { versionDropDown = v, modelDropDown = m; }
    void SetActionButtonsEnabled(bool enabled) override { actionsEnabled = enabled; }
    void SetHelpEnabled(bool enabled) override { helpEnabled = enabled; }
};

// What a rebuild leaves in the tables, row by row.
QStringList TableSignature()
{
    QStringList rows;
    // Puts everything the tests care about in one definition into a single string, so that two
    // table states can be compared as plain string lists.
    auto row = [&](const ParameterDef &p) {
        QStringList options;
        // Option items count from 1, so the loop runs up to and including Count.
        for (int k = 1; k <= p.Options.Count; ++k) options << p.Options.Items[k];
        int firstVersion = 0;
        while (firstVersion < 256 && !p.Versions.test(firstVersion)) ++firstVersion;
        // The first arg call fills %1 and %2 together, and each later call fills the lowest marker
        // left. The options come last, so a percent sign inside an option text cannot be taken for
        // a marker.
        rows << QStringLiteral("%1 %2 %3 %4 %5 %6 [%7 %8] v%9 %10")
                    .arg(p.NumberText(), p.Name)
                    .arg(p.Values[0])
                    .arg(p.Values[1])
                    .arg(p.Values[2])
                    .arg(p.Values[3])
                    .arg(p.Minimum)
                    .arg(p.Maximum)
                    .arg(firstVersion)
                    .arg(options.join(QLatin1Char('|')));
    };
    // Parameters come first and monitors second, both in table order, so a row that merely moved
    // makes two signatures differ as well.
    for (int i = 1; i <= ParameterTable.Count; ++i) row(ParameterTable[i]);
    for (int i = 1; i <= MonitorTable.Count; ++i) row(MonitorTable[i]);
    return rows;
}

// Sets the whole drive selection and builds the tables for it, as a file open does.
void SelectAndBuild(int version, int model)
{
    // RebuildDriveTables takes no arguments, so the complete selection has to be in place before
    // it is called.
    DriveSelection.SoftwareVersionIndex = version;
    DriveSelection.ModelIndex = model;
    // The window's indexes count from 0 and the tables from 1, hence the + 1: version 3 reads
    // entry 4, which holds 30032. The numbers used here fit into 16 bits.
    DriveSelection.SoftwareNumber = static_cast<uint16_t>(SoftwareVersionList[version + 1].SoftwareNumber);
    DriveSelection.CapacityCode = ModelList[model + 1].CapacityCode;
    // A failing ASSERT returns from this helper alone; the calling test is marked as failed but
    // runs on.
    ASSERT_TRUE(RebuildDriveTables());
}

// Leaves the selection and the tables as it built them. A test that wants a different starting
// point must select it again after calling this.
QStringList TablesFor(int version, int model)
{
    SelectAndBuild(version, model);
    return TableSignature();
}

// Holds the list positions together with the numbers they stand for, so an update that changes the
// index but forgets the software number or the capacity code is caught.
struct Selection {
    int version;
    int model;
    int32_t softwareNumber;
    int32_t capacityCode;
    bool operator==(const Selection &) const = default;
};

// Reads the global selection at the moment of the call. Take it after the action under test.
Selection Current()
{
    return {DriveSelection.SoftwareVersionIndex, DriveSelection.ModelIndex, DriveSelection.SoftwareNumber,
            DriveSelection.CapacityCode};
}

// Works out the expected selection from the lists alone, without touching DriveSelection, which
// makes it independent of what the logic stored there.
Selection Named(int version, int model)
{
    return {version, model, SoftwareVersionList[version + 1].SoftwareNumber, ModelList[model + 1].CapacityCode};
}

// GoogleTest finds this by argument-dependent lookup and uses it to print both sides when a
// comparison fails.
void PrintTo(const Selection &s, std::ostream *out)
{
    *out << "{version " << s.version << ", model " << s.model << ", number " << s.softwareNumber << ", code "
         << s.capacityCode << "}";
}

// ---------------------------------------------------------------- selection without a screen

class SelectionLogic : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The tables must exist before FormCreate, which fills the two lists from them and ends
        // the program when one is empty.
        BuildDriveTablesAtStartup();
        // An empty temporary folder serves as program folder, so the definition files found there
        // are those a test has put there itself.
        ProgramPaths.ProgramPath = dir.path();
        DialogResults.SelectionCancelled = false;
        DriveScanResult = {};
        logic.FormCreate();
    }

    void TearDown() override
    {
        DriveScanResult = {};
        // The tables and lists are global. Building them afresh removes versions that a test added
        // and selections that it made, so the next test starts from the built-in state.
        BuildDriveTablesAtStartup();
    }

    // The window shown for `version` and `model`, the tables built for them;
    // AppState.Modified set so that a rebuild (which clears it) shows.
    void ShowFor(int version, int model)
    {
        SelectAndBuild(version, model);
        logic.FormShow();
        AppState.Modified = true;
        // Drops what the set-up itself may have shown, so that the tests can count the messages of
        // the action that follows.
        messages.clear();
    }
    // Reads the flag that a rebuild clears, so the answer has a meaning only after ShowFor has set
    // it. A second check in the same test needs the flag set again.
    bool Rebuilt() const { return !AppState.Modified; }

    // Turns the end of the program into a ProgramStopped exception, which a test can expect
    // without the test run ending.
    platform::ThrowOnProgramStop stop;
    platform::ScriptedMessages messages;
    QTemporaryDir dir;
    PlainControls controls;
    // Declared after the controls it is built on: members are constructed in order and destroyed
    // in reverse, so the controls outlive the logic.
    DriveSelectionLogic logic{controls};
};

TEST_F(SelectionLogic, CreationFillsTheListsAndNamesTheLastBuiltInVersion)
{
    ASSERT_EQ(controls.versions.size(), 9);
    EXPECT_EQ(controls.versions[0], SoftwareVersionList[1].Text);
    EXPECT_EQ(controls.versions[8], SoftwareVersionList[9].Text);
    ASSERT_EQ(controls.models.size(), 44);
    EXPECT_EQ(controls.models[kModelOf34], ModelList[kModelOf34 + 1].Text);
    EXPECT_EQ(controls.model, 0);
    // Filling the list selected entry 0, so the 8 shows that creation sets the index itself: nine
    // entries, the last at position 8. The model list keeps the 0 from filling.
    EXPECT_EQ(controls.version, 8);
    EXPECT_EQ(DriveSelection.SoftwareVersionIndex, 8);
    EXPECT_EQ(DriveSelection.SoftwareNumber, 30037);
}

TEST_F(SelectionLogic, CreationWithAnEmptyListEndsTheProgram)
{
    struct Case {
        int32_t *count;
        QString text;
    };
    for (const Case &c : {Case{&SoftwareVersionList.Count, QStringLiteral("No software version entries available!")},
                          Case{&ModelList.Count, QStringLiteral("No Drive Models Available!")}}) {
        SCOPED_TRACE(c.text.toStdString());
        // Setting just the count to 0 makes the list look empty while its entries stay, so putting
        // the count back restores it. That happens before the ASSERT below, whose early return
        // could otherwise leave the list empty.
        const int32_t saved = *c.count;
        *c.count = 0;
        messages.clear();
        EXPECT_THROW(logic.FormCreate(), platform::ProgramStopped);
        *c.count = saved;
        ASSERT_EQ(messages.shown().size(), 1u);
        EXPECT_EQ(messages.last().text, c.text);
        EXPECT_EQ(messages.last().icon, MessageIcon::Warning);
    }
}

TEST_F(SelectionLogic, ShowingMarksCancelledShowsTheSelectionAndRemembersIt)
{
    SelectAndBuild(6, kModel10);
    // The lists are moved away from the selection first; otherwise the checks below would pass
    // even if FormShow set nothing.
    controls.version = 2;
    controls.model = 1;
    logic.FormShow();
    EXPECT_TRUE(DialogResults.SelectionCancelled);
    EXPECT_EQ(controls.version, 6);
    EXPECT_EQ(controls.model, kModel10);
    EXPECT_EQ(logic.RememberedVersionIndex(), 6);
    EXPECT_EQ(logic.RememberedModelIndex(), kModel10);
    EXPECT_EQ(controls.versionDropDown, 8);
    EXPECT_EQ(controls.modelDropDown, 12);
    EXPECT_TRUE(controls.versionEnabled);

    // Option L1B: only the standard software can be chosen; what was shown is still remembered.
    ProgramOptions.StandardSoftwareOnly = true;
    logic.FormShow();
    EXPECT_FALSE(controls.versionEnabled);
    EXPECT_EQ(controls.version, 0);
    // The list shows 0 and yet 6 is remembered, so the forced entry does not replace the selection
    // that Cancel has to bring back.
    EXPECT_EQ(logic.RememberedVersionIndex(), 6);
}

TEST_F(SelectionLogic, AcceptWithoutChangesRebuildsNothing)
{
    ShowFor(6, kModel3);
    EXPECT_TRUE(logic.CTRLOKClick());
    // Showing set the cancelled mark. Accept has to clear it even when there is nothing to apply,
    // because the mark is how an accepted window is told from a cancelled one.
    EXPECT_FALSE(DialogResults.SelectionCancelled);
    EXPECT_FALSE(Rebuilt());
    EXPECT_TRUE(messages.shown().empty());
    EXPECT_EQ(Current(), Named(6, kModel3));
}

TEST_F(SelectionLogic, AcceptAsksByWhatChangedAndAppliesTheAnswer)
{
    // From version 6 and model 3.
    struct Case {
        const char *name;
        int version;
        int model;
        ModalResult answer;
        QString question;
        MessageIcon icon;
        platform::MessageButtons buttons;
        bool closes;
        Selection selection;  // afterwards
        // Kept apart from the selection because the two may differ. After "keep the parameters"
        // the selection names version 2 while the tables are still those built for version 6.
        Selection tables;     // what the tables describe afterwards
    };
    const auto yesNoAbort = platform::ButtonYes | platform::ButtonNo | platform::ButtonAbort;
    const auto yesNo = platform::ButtonYes | platform::ButtonNo;
    const Selection start = Named(6, kModel3);
    const Case cases[] = {
        {"version, keep the parameters", 2, kModel3, ModalResult::Yes, kVersionQuestion, MessageIcon::Confirmation,
         yesNoAbort, true, Named(2, kModel3), start},
        {"version, factory defaults", 2, kModel3, ModalResult::No, kVersionQuestion, MessageIcon::Confirmation,
         yesNoAbort, true, Named(2, kModel3), Named(2, kModel3)},
        {"version, abort", 2, kModel3, ModalResult::Abort, kVersionQuestion, MessageIcon::Confirmation, yesNoAbort,
         false, start, start},
        {"model, proceed", 6, kModel10, ModalResult::Yes, kModelQuestion, MessageIcon::Warning, yesNo, true,
         Named(6, kModel10), Named(6, kModel10)},
        {"model and version, proceed", 2, kModel10, ModalResult::Yes, kModelQuestion, MessageIcon::Warning, yesNo,
         true, Named(2, kModel10), Named(2, kModel10)},
        {"model, no", 6, kModel10, ModalResult::No, kModelQuestion, MessageIcon::Warning, yesNo, false, start,
         start},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Building the expected tables changes the global state, so it comes before ShowFor, which
        // puts version 6 and model 3 back as the starting point.
        const QStringList expectedTables = TablesFor(c.tables.version, c.tables.model);
        ShowFor(6, kModel3);
        controls.version = c.version;
        controls.model = c.model;
        messages.answer(c.answer);

        EXPECT_EQ(logic.CTRLOKClick(), c.closes);

        ASSERT_EQ(messages.shown().size(), 1u);
        EXPECT_EQ(messages.last().text, c.question);
        EXPECT_EQ(messages.last().icon, c.icon);
        EXPECT_EQ(messages.last().buttons, c.buttons);
        // The mark is clear even when the answer keeps the window open. A later Cancel sets it
        // again.
        EXPECT_FALSE(DialogResults.SelectionCancelled);
        EXPECT_EQ(Current(), c.selection);
        // A rebuild is expected exactly when the tables should end up different. For "version,
        // keep the parameters" the selection moves from 6 to 2, but the tables equal the start, so
        // Modified must still be set.
        EXPECT_EQ(Rebuilt(), !(c.tables == start));
        // Compared inside EXPECT_TRUE, so a failure reports a plain false instead of printing both
        // tables in full.
        EXPECT_TRUE(TableSignature() == expectedTables);
    }
}

TEST_F(SelectionLogic, CancelPutsTheRememberedSelectionBack)
{
    ShowFor(6, kModel3);
    controls.version = 2;
    controls.model = kModel10;
    messages.answer(ModalResult::Abort);
    EXPECT_FALSE(logic.CTRLOKClick());  // the window stays open
    // The refused Accept left the lists on the new choice; Cancel is what sets them back to the
    // remembered 6 and 3.
    logic.CANCELClick();
    EXPECT_TRUE(DialogResults.SelectionCancelled);
    EXPECT_EQ(controls.version, 6);
    EXPECT_EQ(controls.model, kModel3);
    EXPECT_EQ(Current(), Named(6, kModel3));
    EXPECT_FALSE(Rebuilt());
}

class FailedDefinitionFile : public SelectionLogic {
protected:
    void SetUp() override
    {
        SelectionLogic::SetUp();
        // A special software whose definition file is not in the program folder.
        AddSoftwareVersion(10, 30040, QStringLiteral("30040 Firmware"));
        // The first FormCreate ran before the version was added, so the lists are filled a second
        // time. One-based entry 10 then appears at list position 9, which the test selects.
        logic.FormCreate();
    }
};

TEST_F(FailedDefinitionFile, FallsBackToTheFirstSpecialSoftwareWithTablesToMatch)
{
    struct Case {
        const char *name;
        int model;
        QString question;
    };
    for (const Case &c : {Case{"only the version", kModel3, kVersionQuestion},
                          Case{"the model too", kModel10, kModelQuestion}}) {
        SCOPED_TRACE(c.name);
        // Version 1 is the first entry after the standard software at 0. The tables are expected
        // to equal those of a direct selection of that version with the model of the case.
        const QStringList fallbackTables = TablesFor(1, c.model);
        ShowFor(6, kModel3);
        controls.version = 9;
        controls.model = c.model;
        // Each question gets the answer that leads to a rebuild: No to the version question asks
        // for factory defaults, Yes to the model question proceeds. Yes to the version question
        // would keep the old tables.
        messages.answer(c.question == kVersionQuestion ? ModalResult::No : ModalResult::Yes);

        EXPECT_TRUE(logic.CTRLOKClick());

        const QStringList texts = Texts(messages);
        // Makes sure that there is a first text to look at. The exact number is left open, since
        // other messages may accompany the failed file.
        ASSERT_GE(texts.size(), 2);
        EXPECT_EQ(texts.first(), c.question);
        EXPECT_EQ(texts.count(kNotActivated), 1);
        EXPECT_EQ(controls.version, 1);
        // Index and software number must both belong to the fallback; 30040 must not stay behind
        // in the selection.
        EXPECT_EQ(Current(), Named(1, c.model));
        EXPECT_TRUE(TableSignature() == fallbackTables);
        EXPECT_FALSE(AppState.Modified);
    }
}

TEST_F(SelectionLogic, ScanDataBecomesTheSelection)
{
    const QStringList expected = TablesFor(2, kModel10);
    SelectAndBuild(6, kModel3);
    logic.FormShow();
    // The scan result is filled in by hand, so this checks the transfer alone, with no drive and
    // no question involved.
    DriveScanResult.SoftwareVersionIndex = 2;
    DriveScanResult.ModelIndex = kModel10;
    logic.Transfer_ScanData_to_Table();
    EXPECT_EQ(controls.version, 2);
    EXPECT_EQ(controls.model, kModel10);
    EXPECT_EQ(Current(), Named(2, kModel10));
    EXPECT_TRUE(TableSignature() == expected);
}

TEST_F(SelectionLogic, ScanDataRebuildsForADriveSelectedElsewhereSinceTheWindowWasShown)
{
    // The window last showed version 6, model 3; a file then selected version 2,
    // model 10 (and rebuilt). A scan of a drive with version 6, model 3 must
    // bring the tables back, although the hidden window's lists already show it.
    const QStringList expected = TablesFor(6, kModel3);
    // TablesFor has left version 6 and model 3 selected, so this is what the window shows and
    // remembers before the selection changes behind its back.
    logic.FormShow();
    SelectAndBuild(2, kModel10);
    DriveScanResult.SoftwareVersionIndex = 6;
    DriveScanResult.ModelIndex = kModel3;
    // A comparison with the window's own lists would find 6 and 3 on both sides and leave the
    // tables of version 2 in place. The transfer has to look at the current selection instead.
    logic.Transfer_ScanData_to_Table();
    EXPECT_EQ(Current(), Named(6, kModel3));
    EXPECT_TRUE(TableSignature() == expected);

    // The same through Accept on the hidden window (a scan followed by Accept):
    // the lists show what was remembered, so Accept sees no change.
    logic.FormShow();
    SelectAndBuild(2, kModel10);
    controls.version = 6;
    controls.model = kModel3;
    messages.clear();
    // No question, because the lists match what was remembered, but still a rebuild, because
    // DriveSelection names version 2 and model 10. The two decisions rest on different
    // comparisons.
    EXPECT_TRUE(logic.CTRLOKClick());
    EXPECT_TRUE(messages.shown().empty());
    EXPECT_EQ(Current(), Named(6, kModel3));
    EXPECT_TRUE(TableSignature() == expected);
}

// ---------------------------------------------------------------- scan against the drive emulator

constexpr int kComPort = 5;

class DriveScan : public SelectionLogic {
protected:
    // Chooses the transport for the whole fixture. The virtual call works in SetUp because the
    // test object is fully constructed by then; in a base constructor the override would not be
    // reached.
    virtual bool serial() const { return false; }

    void SetUp() override
    {
        // Has to run first: it builds the ParameterTable that the emulator is created from.
        SelectionLogic::SetUp();
        emulator = std::make_unique<DriveEmulator>(ParameterTable);
        emulator->setRegister(DriveEmulator::SoftwareNumberRegister, 30032);
        emulator->setRegister(DriveEmulator::CapacityCodeRegister, 34);
        TickTimers::instance().setWatchdogInterval(15);
        if (serial()) {
            // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs
            // against a link that did not open. TearDown still runs.
            ASSERT_TRUE(emulator->startSerial());
            MapComPort(kComPort, emulator->serialDevicePath());
            ASSERT_TRUE(link().COMM1.open(kComPort, {})) << link().COMM1.errorText().toStdString();
        } else {
            ASSERT_TRUE(emulator->startTcp());
            ASSERT_TRUE(link().IPPORT1.connectAndWait(QStringLiteral("127.0.0.1"), emulator->tcpPort(), 10000));
        }
        // Comes after the base set-up, whose building of the tables from scratch would reset these
        // records.
        ConnectLinkRecords();
        // The start differs from the emulated drive in both parts, version 6 against 3 and model 3
        // against 20, so a scan that takes effect can be told from one that does not.
        SelectAndBuild(6, kModel3);
        logic.FormShow();
        messages.clear();
    }

    void TearDown() override
    {
        // DriveLink is one shared instance, so both ways of connecting are closed here whichever
        // was used, and the records are then set back for the next test.
        link().COMM1.close();
        link().IPPORT1.disconnectFromHost();
        LinkState = {};
        CommSettings = {};
        ProgramOptions = {};
        TickTimers::instance().setWatchdogInterval(25);
        SelectionLogic::TearDown();
    }

    // The link records of an open link (a table rebuild from scratch resets them).
    void ConnectLinkRecords()
    {
        // Medium 0 goes with the serial port and 1 with the socket. The register base differs as
        // well, 0 against -1, so the two have to be switched together.
        CommSettings.Medium = serial() ? 0 : 1;
        CommSettings.RegisterBase = serial() ? 0 : -1;
        CommSettings.ResponseDelay = 150;
        CommSettings.TransmitDelay = 0;
        CommSettings.TransmitDelayIp.fill(0);
        // The connection was opened directly on the port object, so the state that marks the
        // program as online is set by hand.
        LinkState.Online = true;
        LinkState.PortOpen = true;
    }

    QString DefinitionFile(const char *name) const { return dir.filePath(QString::fromLatin1(name)); }
    static DriveLink &link() { return DriveLink::instance(); }

    SettingsSandbox settings;
    // Created in SetUp instead of being a plain member, since its constructor needs the finished
    // ParameterTable.
    std::unique_ptr<DriveEmulator> emulator;
};

// Repeats the fixture over COMM1 and the emulator's serial device; just the choice of transport
// differs.
class DriveScanRtu : public DriveScan {
protected:
    bool serial() const override { return true; }
};

// Shared by the socket and the serial test, so both transports are held to the same result. It
// expects the lists and the selection to start at version 6 and model 3.
void ExpectKnownDriveSelectedInTheLists(DriveSelectionLogic &logic, PlainControls &controls,
                                        const platform::ScriptedMessages &messages)
{
    EXPECT_TRUE(logic.scandriveprocedure(ScanInteractive));
    EXPECT_EQ(controls.version, kVersionOf30032);
    EXPECT_EQ(controls.model, kModelOf34);
    EXPECT_EQ(DriveScanResult.SoftwareNumber, 30032);
    EXPECT_EQ(DriveScanResult.CapacityCode, 34);
    EXPECT_EQ(DriveScanResult.SoftwareVersionIndex, kVersionOf30032);
    EXPECT_EQ(DriveScanResult.ModelIndex, kModelOf34);
    // An interactive scan moves the lists and fills the scan result, but the selection stays at
    // version 6 and model 3 until Accept.
    EXPECT_EQ(Current(), Named(6, kModel3));
    EXPECT_TRUE(controls.actionsEnabled);
    EXPECT_TRUE(messages.shown().empty());
}

TEST_F(DriveScan, KnownDriveIsSelectedInTheListsAndAcceptApplesIt)
{
    const QStringList expected = TablesFor(kVersionOf30032, kModelOf34);
    // TablesFor selected the emulated drive, and the check that a scan leaves the selection alone
    // needs the old one back.
    SelectAndBuild(6, kModel3);
    ExpectKnownDriveSelectedInTheLists(logic, controls, messages);

    // Version and model both change here, 6 to 3 and 3 to 20. The model question covers both, so
    // one answer is enough.
    messages.answer(ModalResult::Yes);
    EXPECT_TRUE(logic.CTRLOKClick());
    EXPECT_EQ(messages.last().text, kModelQuestion);
    EXPECT_EQ(Current(), Named(kVersionOf30032, kModelOf34));
    EXPECT_TRUE(TableSignature() == expected);
}

TEST_F(DriveScanRtu, KnownDriveIsSelectedInTheLists)
{
    ExpectKnownDriveSelectedInTheLists(logic, controls, messages);
}

TEST_F(DriveScan, ScanOnlyFillsTheResultAndLeavesTheSelectionAndTheLists)
{
    const QStringList expected = TablesFor(kVersionOf30032, kModelOf34);
    SelectAndBuild(6, kModel3);
    // Set after the build, which clears it. Still finding it set after the scan proves that the
    // scan did not rebuild the tables.
    AppState.Modified = true;

    EXPECT_TRUE(logic.scandriveprocedure(ScanOnly));
    EXPECT_EQ(DriveScanResult.SoftwareVersionIndex, kVersionOf30032);
    EXPECT_EQ(DriveScanResult.ModelIndex, kModelOf34);
    EXPECT_EQ(controls.version, 6);
    EXPECT_EQ(controls.model, kModel3);
    EXPECT_EQ(Current(), Named(6, kModel3));
    EXPECT_TRUE(AppState.Modified);

    // Applying the result is a separate step for the caller; until then the scan has changed
    // nothing but DriveScanResult.
    logic.Transfer_ScanData_to_Table();
    EXPECT_EQ(Current(), Named(kVersionOf30032, kModelOf34));
    EXPECT_TRUE(TableSignature() == expected);
}

TEST_F(DriveScan, StandardSoftwareOnlyTakesVersionZeroWhateverTheDriveRuns)
{
    ProgramOptions.StandardSoftwareOnly = true;
    for (int mode : {ScanOnly, ScanInteractive}) {
        SCOPED_TRACE(mode);
        // Moved away from 0 in each round, so that the second mode has to set it again as well.
        controls.version = 6;
        DriveScanResult = {};
        EXPECT_TRUE(logic.scandriveprocedure(mode));
        // The register holds 30032, but with this option the number in the result is 0. The model
        // is still taken from the drive.
        EXPECT_EQ(DriveScanResult.SoftwareNumber, 0);
        EXPECT_EQ(DriveScanResult.SoftwareVersionIndex, 0);
        EXPECT_EQ(DriveScanResult.ModelIndex, kModelOf34);
        // Holds for both modes. Without the option, ScanOnly leaves the version list where it was.
        EXPECT_EQ(controls.version, 0);
        EXPECT_EQ(Current(), Named(6, kModel3));
    }
}

TEST_F(DriveScan, ModelThatIsNotInTheListIsNotSupported)
{
    // Code 18 falls into the gap between 17 and 32. List position 18 does exist and belongs to
    // code 32, so a search that confused positions with codes would accept this drive.
    emulator->setRegister(DriveEmulator::CapacityCodeRegister, 18);
    for (int mode : {ScanOnly, ScanInteractive}) {
        SCOPED_TRACE(mode);
        messages.clear();
        EXPECT_FALSE(logic.scandriveprocedure(mode));
        EXPECT_EQ(Texts(messages), QStringList{QStringLiteral("DRIVE MODEL NOT SUPPORTED by PROGRAM!")});
        EXPECT_EQ(messages.last().icon, MessageIcon::Warning);
        EXPECT_EQ(controls.model, kModel3);
        EXPECT_EQ(Current(), Named(6, kModel3));
        EXPECT_TRUE(controls.actionsEnabled);
    }
}

TEST_F(DriveScan, DeviceOfAnotherProductOrNoAnswerIdentifiesNothing)
{
    emulator->setRegister(DriveEmulator::SoftwareNumberRegister, 1000);
    EXPECT_FALSE(logic.scandriveprocedure(ScanOnly));
    // -1 marks a value as not identified. Both fields must hold it after a failed scan, so that
    // nobody takes old numbers for the drive now connected.
    EXPECT_EQ(DriveScanResult.SoftwareNumber, -1);
    EXPECT_EQ(DriveScanResult.CapacityCode, -1);
    EXPECT_TRUE(controls.actionsEnabled);

    emulator->setRegister(DriveEmulator::SoftwareNumberRegister, 30032);
    // Now the software number is valid and the capacity code cannot be read. Half an
    // identification counts as none: the number must be -1 as well, although register and list
    // both know 30032.
    emulator->removeRegister(DriveEmulator::CapacityCodeRegister);
    messages.clear();
    EXPECT_FALSE(logic.scandriveprocedure(ScanInteractive));
    EXPECT_EQ(DriveScanResult.SoftwareNumber, -1);
    EXPECT_EQ(DriveScanResult.CapacityCode, -1);
    EXPECT_EQ(controls.version, 6);
    EXPECT_TRUE(controls.actionsEnabled);
}

TEST_F(DriveScan, UnknownSpecialSoftwareGetsAStarterDefinitionFileWhenTheUserWantsOne)
{
    // A number that passes as special software but has no entry in the list, which is the case
    // that leads to the question about a support file.
    emulator->setRegister(DriveEmulator::SoftwareNumberRegister, 30045);
    struct Case {
        const char *name;
        int mode;
        ModalResult answer;
        // False points the program path at a folder that does not exist, so creating the file
        // fails.
        bool writable;
        bool identified;
        QStringList texts;
    };
    const Case cases[] = {
        {"interactive, yes", ScanInteractive, ModalResult::Yes, true, true, {kCreateQuestion, kFileCreated}},
        {"scan only, yes", ScanOnly, ModalResult::Yes, true, true, {kCreateQuestion, kFileCreated}},
        {"no", ScanInteractive, ModalResult::No, true, false, {kCreateQuestion}},
        {"yes, but the folder cannot take it", ScanOnly, ModalResult::Yes, false, false,
         {kCreateQuestion, QStringLiteral("FILE ERROR!"), QStringLiteral("Unable to make flash file!")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        // Brings the version list back to the nine built-in entries, as an earlier case may have
        // added a tenth. It also resets the link records, which is why they are set again straight
        // after.
        BuildDriveTablesAtStartup();
        ConnectLinkRecords();
        // The folder "gone" is never created inside the temporary one, so a file cannot be written
        // there.
        ProgramPaths.ProgramPath = c.writable ? folder.path() : folder.filePath(QStringLiteral("gone"));
        logic.FormCreate();
        SelectAndBuild(6, kModel3);
        logic.FormShow();
        messages.clear();
        // A leftover index that the scan must replace: once the file is made, the result has to be
        // 9 and not 4.
        DriveScanResult.SoftwareVersionIndex = 4;  // from an earlier scan
        // Whether the buttons were off while the question was open.
        struct Question : platform::BoxAnswer {
            Question(const PlainControls &controls, ModalResult answer) : controls(controls), answer(answer) {}
            ModalResult answerBox(const platform::MessageBoxRequest &request) override
            {
                EXPECT_EQ(request.icon, MessageIcon::Warning);
                EXPECT_EQ(request.buttons, platform::ButtonYes | platform::ButtonNo);
                // Read while the question is open. After the scan the buttons are enabled again,
                // so a check made then could not show that they had been off.
                buttonsOff = !controls.actionsEnabled;
                return answer;
            }
            const PlainControls &controls;
            const ModalResult answer;
            bool buttonsOff = false;
        } question(controls, c.answer);
        messages.answerWith(question);

        EXPECT_EQ(logic.scandriveprocedure(c.mode), c.identified);

        EXPECT_EQ(Texts(messages), c.texts);
        EXPECT_TRUE(question.buttonsOff);
        EXPECT_TRUE(controls.actionsEnabled);
        EXPECT_EQ(Current(), Named(6, kModel3));
        EXPECT_EQ(QFileInfo::exists(folder.filePath(QStringLiteral("30045.PTF"))), c.identified);
        if (!c.identified) {
            // Refusing and failing to write end alike: no tenth version and no longer list.
            EXPECT_EQ(SoftwareVersionList.Count, 9);
            EXPECT_EQ(controls.versions.size(), 9);
            continue;
        }
        // Stops the test before entry 10 is read if the version was not added.
        ASSERT_EQ(SoftwareVersionList.Count, 10);
        EXPECT_EQ(SoftwareVersionList[10].SoftwareNumber, 30045);
        EXPECT_EQ(SoftwareVersionList[10].Text, QStringLiteral("30045 Firmware"));
        EXPECT_EQ(controls.versions.size(), 10);
        EXPECT_EQ(controls.versions.last(), QStringLiteral("30045 Firmware"));
        // The new version is entry 10 of the one-based list and so index 9 for the window and the
        // scan result.
        EXPECT_EQ(DriveScanResult.SoftwareVersionIndex, 9);
        EXPECT_EQ(DriveScanResult.ModelIndex, kModelOf34);
        if (c.mode == ScanInteractive) {
            EXPECT_EQ(controls.version, 9);
            EXPECT_EQ(controls.model, kModelOf34);
        }

        // Applying the scan loads the new file for the new version.
        messages.clear();
        // Silence is the point here: a definition file that could not be used would bring up the
        // message that it cannot be activated and a fallback to version 1.
        logic.Transfer_ScanData_to_Table();
        EXPECT_TRUE(messages.shown().empty()) << Texts(messages).join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(Current(), Named(9, kModelOf34));
        EXPECT_EQ(DriveSelection.SoftwareNumber, 30045);
        EXPECT_TRUE(FlashDefinitionInfo.Loaded);
    }
}

// ---------------------------------------------------------------- the window

class SelectionWindow : public DriveScan {
protected:
    void SetUp() override
    {
        // The tables have to stand before the window is made, since creating it already fills the
        // two lists.
        DriveScan::SetUp();
        window = std::make_unique<TCTRLMETH>();
        // Creation leaves the last built-in version selected, index 8, so the starting selection
        // is made again after it.
        SelectAndBuild(6, kModel3);
        AppState.Modified = true;
        messages.clear();
    }

    void TearDown() override
    {
        // The window goes first, while the link and the tables it works with are still in place.
        window.reset();
        DriveScan::TearDown();
    }

    // Finds a child by its object name and type and gives null when either does not match. A
    // renamed control therefore makes these tests fail.
    template <typename T>
    T *control(const char *name) const
    {
        return window->findChild<T *>(QString::fromLatin1(name));
    }

    std::unique_ptr<TCTRLMETH> window;
};

TEST_F(SelectionWindow, HasItsControlsAndTexts)
{
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Selection"));
    EXPECT_EQ(CTRLMETH, nullptr);  // only the start-up sequence makes it the program's
    const std::pair<const char *, const char *> buttons[] = {
        {"ScanDrive", "&Scan Pemtra"}, {"CtrlOK", "&Accept"}, {"Cancel", "&Cancel"}, {"Help", "&help"}};
    for (const auto &[name, text] : buttons) {
        auto *button = control<QPushButton>(name);
        ASSERT_NE(button, nullptr) << name;
        EXPECT_EQ(button->text(), QString::fromLatin1(text));
    }
    auto *versions = control<QComboBox>("FLASHNO");
    auto *models = control<QComboBox>("DriveType");
    ASSERT_NE(versions, nullptr);
    ASSERT_NE(models, nullptr);
    EXPECT_EQ(versions->count(), 9);
    EXPECT_EQ(versions->itemText(0), QStringLiteral("Pemtra Standard Software"));
    EXPECT_EQ(models->count(), 44);

    // Labels and group titles go into one list, because the test asks that a text appears in the
    // window, not which widget carries it.
    QStringList texts;
    for (auto *label : window->findChildren<QLabel *>()) texts << label->text();
    for (auto *box : window->findChildren<QGroupBox *>()) texts << box->title();
    for (const char *text :
         {"Pemtra Selection", "Pemtra Manual Selection (Online or Offline)",
          "Select Pemtra Model and Software version then press Accept to confirm selection.",
          "Pemtra Automatic Selection (Online only)",
          "Click on the Pemtra Scan button and the software will determine the model of the Pemtra currently "
          "connected to this computer. Press Accept to confirm.",
          "Software Version", "Pemtra Model"})
        EXPECT_TRUE(texts.contains(QString::fromLatin1(text))) << text;
}

TEST_F(SelectionWindow, AcceptCancelAndEscapeWhenShownModally)
{
    const QStringList expected = TablesFor(6, kModel10);
    // TablesFor has selected model 10, so the start is chosen again; the window takes over the
    // selection when it is shown.
    SelectAndBuild(6, kModel3);
    AppState.Modified = true;

    // Cancel, by the button and by Escape: nothing changes.
    for (bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "escape" : "button");
        // Must exist before exec, which does not return until the window closes. The driver finds
        // the modal window by its name and acts on it from inside exec.
        AnswerWindow driver(QStringLiteral("CTRLMETH"), [&](QWidget *modal) {
            // Another model is picked first, so that Cancel and Escape have a change to undo.
            if (auto *models = NamedChild<QComboBox>(modal, "DriveType")) models->setCurrentIndex(kModel10);
            if (escape)
                PressEscape(window.get());
            else
                ClickNamed(modal, "Cancel");
        });
        EXPECT_EQ(window->exec(), QDialog::Rejected);
        // Shows that the driver did its work and that the window was not closed in some other way.
        EXPECT_TRUE(driver.acted());
        EXPECT_TRUE(DialogResults.SelectionCancelled);
        EXPECT_EQ(control<QComboBox>("DriveType")->currentIndex(), kModel3);
        EXPECT_EQ(Current(), Named(6, kModel3));
        EXPECT_TRUE(AppState.Modified);
    }

    // Another model, answered Yes.
    messages.answer(ModalResult::Yes);
    AnswerWindow driver(QStringLiteral("CTRLMETH"), [&](QWidget *modal) {
        if (auto *models = NamedChild<QComboBox>(modal, "DriveType")) models->setCurrentIndex(kModel10);
        ClickNamed(modal, "CtrlOK");
    });
    EXPECT_EQ(window->exec(), QDialog::Accepted);
    // One message over all three rounds, so neither the button nor Escape asked anything.
    EXPECT_EQ(Texts(messages), QStringList{kModelQuestion});
    EXPECT_FALSE(DialogResults.SelectionCancelled);
    EXPECT_EQ(Current(), Named(6, kModel10));
    EXPECT_TRUE(TableSignature() == expected);
}

TEST_F(DriveScan, TransmitCheckIdentifiesTheDriveWithNoWindowOfTheProgram)
{
    // The check before a transmission has to identify the drive without relying on the program's
    // selection window, so the test first makes sure that there is none.
    ASSERT_EQ(CTRLMETH, nullptr);
    SelectAndBuild(kVersionOf30032, kModelOf34);
    EXPECT_TRUE(CheckDriveMatchesSelection());
    EXPECT_TRUE(messages.shown().empty());
    // Shows that the drive was really read: the index comes from the scan, not from the selection
    // that happens to match.
    EXPECT_EQ(DriveScanResult.SoftwareVersionIndex, kVersionOf30032);
    EXPECT_EQ(Current(), Named(kVersionOf30032, kModelOf34));

    emulator->setRegister(DriveEmulator::CapacityCodeRegister, 18);  // a model the program does not know
    EXPECT_FALSE(CheckDriveMatchesSelection());
    EXPECT_EQ(Texts(messages), QStringList{QStringLiteral("DRIVE MODEL NOT SUPPORTED by PROGRAM!")});
}

TEST_F(SelectionWindow, HelpShowsTheSelectionTopic)
{
    ShownHelp help;
    control<QPushButton>("Help")->click();
    EXPECT_EQ(help.Topic(), QStringLiteral("Selecting_Model"));
}

TEST_F(SelectionWindow, StandardSoftwareOnlyLocksTheVersionList)
{
    ProgramOptions.StandardSoftwareOnly = true;
    window->show();
    EXPECT_FALSE(control<QComboBox>("FLASHNO")->isEnabled());
    EXPECT_EQ(control<QComboBox>("FLASHNO")->currentIndex(), 0);
    // The option is read when the window is shown, so it takes a hide and a new show for the
    // change to reach the list.
    window->hide();
    ProgramOptions.StandardSoftwareOnly = false;
    window->show();
    EXPECT_TRUE(control<QComboBox>("FLASHNO")->isEnabled());
    // Back to 6: the 0 forced by the option was a matter of display and did not become the
    // selection.
    EXPECT_EQ(control<QComboBox>("FLASHNO")->currentIndex(), 6);
    window->hide();
}

TEST_F(SelectionWindow, ScanButtonOffersTheSetupWhileOfflineAndLocksTheWindowDuringTheScan)
{
    LinkState.Online = false;
    // The main window's communication setup: it brings the link online.
    struct MainWindowCommands : MainCommandRunner {
        int setups = 0;
        bool RunCommand(MainCommand command) override
        {
            // Returning false reports a command as not handled, so a request for something else
            // does not pass for a successful setup.
            if (command != MainCommand::SerialSetup) return false;
            ++setups;
            LinkState.Online = true;
            return true;
        }
    } commands;
    RegisterMainCommandRunner(&commands);
    // The runner is a local object, and a failing ASSERT may leave the test early. The guard is
    // declared after it and so unregisters it before it is destroyed.
    const auto unregister = qScopeGuard([] { RegisterMainCommandRunner(nullptr); });
    const int &setups = commands.setups;
    window->show();

    // No: nothing is opened, nothing is asked of the drive.
    messages.answer(ModalResult::No);
    control<QPushButton>("ScanDrive")->click();
    EXPECT_EQ(Texts(messages), QStringList{kNotConnected});
    EXPECT_EQ(messages.last().icon, MessageIcon::Confirmation);
    EXPECT_EQ(setups, 0);
    // The refusal must stop everything before the first request; the emulator would have recorded
    // one.
    EXPECT_TRUE(emulator->requests().empty());

    // Yes: the setup runs, then the scan; an unknown software number asks while
    // every control but the window itself is disabled.
    LinkState.Online = false;
    emulator->setRegister(DriveEmulator::SoftwareNumberRegister, 30045);
    messages.clear();
    // Answers the question about the connection. The object queued further down takes the next
    // one, about the support file.
    messages.answer(ModalResult::Yes);
    // The controls enabled while the scan asks.
    struct WhileAsked : platform::BoxAnswer {
        explicit WhileAsked(QWidget *window) : window(window) {}
        ModalResult answerBox(const platform::MessageBoxRequest &) override
        {
            // Collects the names that are still enabled instead of a yes or no, so a failure tells
            // which control was forgotten.
            for (const char *name : {"FLASHNO", "DriveType", "ScanDrive", "CtrlOK", "Cancel", "Help"})
                if (window->findChild<QWidget *>(QString::fromLatin1(name))->isEnabled())
                    enabled << QString::fromLatin1(name);
            PressEscape(window);  // no way out while the scan runs
            return ModalResult::Yes;
        }
        QWidget *const window;
        QStringList enabled;
    } whileAsked(window.get());
    messages.answerWith(whileAsked);
    control<QPushButton>("ScanDrive")->click();
    EXPECT_EQ(setups, 1);
    EXPECT_EQ(Texts(messages), (QStringList{kNotConnected, kCreateQuestion, kFileCreated}));
    EXPECT_TRUE(whileAsked.enabled.isEmpty()) << whileAsked.enabled.join(QLatin1Char(' ')).toStdString();
    // Escape was pressed while the question was open, so a window still visible here means that
    // the key was ignored.
    EXPECT_TRUE(window->isVisible());
    for (const char *name : {"FLASHNO", "DriveType", "ScanDrive", "CtrlOK", "Cancel", "Help"})
        EXPECT_TRUE(control<QWidget>(name)->isEnabled()) << name;
    // The yes to the support file added a version: nine entries became ten, and the new one at
    // position 9 is selected.
    EXPECT_EQ(control<QComboBox>("FLASHNO")->count(), 10);
    EXPECT_EQ(control<QComboBox>("FLASHNO")->currentIndex(), 9);
    EXPECT_EQ(control<QComboBox>("DriveType")->currentIndex(), kModelOf34);
    EXPECT_EQ(Current(), Named(6, kModel3));
    window->hide();
}

TEST_F(SelectionWindow, ScanShowsThatItWaitsForTheDriveAndTheWindowKeepsWorking)
{
    window->show();
    auto *status = control<QLabel>("StatusText");
    ASSERT_NE(status, nullptr);
    // Joins the cursor and the status text into one string, so one comparison covers both. A
    // hidden label counts as empty, which gives "idle | " at rest.
    auto look = [&] {
        return QStringList{window->cursor().shape() == Qt::BusyCursor ? "busy" : "idle",
                           status->isVisible() ? status->text() : QString()}
            .join(QStringLiteral(" | "));
    };
    // Answers held back by 40 ms give the event loop time to run timers during the wait. With
    // instant answers the tick count could stay at 0.
    emulator->setFaults(EmulatorFaults{.lateByMs = 40});

    // Set up before the click, because the scan runs inside it and is over when click returns.
    RequestWatch watch(*emulator, look);
    control<QPushButton>("ScanDrive")->click();

    // The software number and the capacity code.
    EXPECT_EQ(watch.seen, QStringList(2, QStringLiteral("busy | Scanning Pemtra, Please wait...")));
    EXPECT_GT(watch.ticks, 0);  // the window's timers ran while it waited
    EXPECT_EQ(look(), QStringLiteral("idle | "));
    EXPECT_EQ(control<QComboBox>("DriveType")->currentIndex(), kModelOf34);
    window->hide();
}

TEST_F(SelectionWindow, DropDownsShowAtMostEightVersionsAndTwelveModels)
{
    window->show();
    const struct {
        const char *name;
        int rows;
    } lists[] = {{"FLASHNO", 8}, {"DriveType", 12}};
    for (const auto &list : lists) {
        SCOPED_TRACE(list.name);
        auto *box = control<QComboBox>(list.name);
        // A list with no more entries than rows would fit without any limit and prove nothing.
        // Here it is 9 entries against 8 rows and 44 against 12.
        ASSERT_GT(box->count(), list.rows);
        box->showPopup();
        QAbstractItemView *view = box->view();
        // The popup may need a moment to appear, and its height is of no use before that.
        ASSERT_TRUE(WaitFor([&] { return view->isVisible(); }));
        const int rowHeight = view->sizeHintForRow(0);
        // The height may fall short of the full number of rows by up to one. With 8 rows of 20
        // pixels, say, anything from 140 to 160 passes, while a ninth row at 180 fails.
        EXPECT_LE(view->viewport()->height(), list.rows * rowHeight);
        EXPECT_GE(view->viewport()->height(), (list.rows - 1) * rowHeight);
        box->hidePopup();
    }
    window->hide();
}

} // namespace
} // namespace pemtra::test
