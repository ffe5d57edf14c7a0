// A write of parameters that the drive stops answering part-way, through each
// command of the program that writes a set: the main window's write, an
// editor's group transmit, the setup wizard's Go and a network download.
// After the transfer has ended the user is told, in the same words on every
// path, that the drive holds a partly written set and how much of it; a write
// that stopped before its first value says nothing of the kind. The drive is
// the emulator on a pseudo-terminal; "Error Detected" is answered Abort.

#include "comm/CommState.h"
#include "comm/NetworkDownload.h"
#include "comm/ParameterTransfer.h"
#include "comm/TransferState.h"
#include "comm/windows/NetworkWindows.h"
#include "comm/windows/SerialSetupWindow.h"
#include "comm/windows/TransferProgressWindow.h"
#include "drive_model/DriveState.h"
#include "drive_model/DriveTables.h"
#include "param_edit/DriveSettingChecks.h"
#include "param_edit/ParamEditState.h"
#include "platform/AppState.h"
#include "platform/MainCommand.h"
#include "platform/MessageLayer.h"
#include "platform/ProgramOptions.h"
#include "platform/windows/NumericEdit.h"
#include "tests/ActiveValues.h"
#include "tests/DriveEmulator.h"
#include "tests/DriveTableSandbox.h"
#include "tests/EmulatorLink.h"
#include "tests/NamedWindows.h"
#include "tests/RunningProgram.h"
#include "tests/SettingsSandbox.h"
#include "wizard/WizardRecords.h"
#include "wizard/windows/QuickSetupWindow.h"
#include "wizard/windows/WizardEntryWindows.h"
#include "tests/ScriptedMessages.h"

#include <QDialog>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

namespace pemtra::test {
namespace {

using platform::MessageBoxRequest;
using platform::ModalResult;

constexpr uint16_t kStore = DriveEmulator::StoreCommandRegister;
constexpr uint16_t kEnter = DriveEmulator::EnterCommandRegister;

bool IsPartlyWrittenText(const QString &text) { return text.startsWith(QStringLiteral("The write was interrupted")); }

// What the user was told of a partly written set, and how things stood then.
struct Told {
    std::vector<QString> texts;    // every such box, in order
    int boxIndex = -1;             // the first one's place among all boxes shown
    bool progressShown = false;    // "Data Transfer" was still up
    size_t requestsThen = 0;       // what the drive had received by then
};

class PartlyWrittenSet : public ::testing::Test, public platform::BoxAnswer {
protected:
    void SetUp() override
    {
        AppState.AppRunning = true;
        NoResultsWindowAfterReadOrOpen();
        DriveSelection.SoftwareNumber = DriveEmulator::DefaultSoftwareNumber;
        DriveSelection.CapacityCode = DriveEmulator::DefaultCapacityCode;
        emulator = std::make_unique<DriveEmulator>(ParameterTable);
        ConnectProgramToEmulator(*emulator, LinkMedium::Serial);
        ASSERT_FALSE(HasFatalFailure());
        // Every box takes its first button ("Error Detected": Abort), except
        // the download's "Try again?"; a partly-written box is recorded.
        for (int i = 0; i < 200; ++i) messages.answerWith(*this);
    }
    ModalResult answerBox(const MessageBoxRequest &box) override
    {
        if (IsPartlyWrittenText(box.text)) {
            if (told.texts.empty()) {
                told.boxIndex = static_cast<int>(messages.shown().size()) - 1;
                told.progressShown = StatusWin && StatusWin->isVisible();
                told.requestsThen = emulator->requests().size();
            }
            told.texts.push_back(box.text);
        }
        if (box.title == QStringLiteral("Try again?")) return ModalResult::Cancel;
        return platform::unansweredResult(box);
    }
    void TearDown() override
    {
        DisconnectDriveLink();
        AppState.AppRunning = false;
    }

    void Run(MainCommand command) { EXPECT_TRUE(program.form.RunCommand(command)); }

    static bool IsParameterWrite(const EmulatorRequest &r)
    {
        return r.function == 6 && r.reg != kStore && r.reg != kEnter;
    }
    // The parameter values written: every write but the store and enter
    // commands, each once however often a late reply made the link send it,
    // less `others` at the start (a download's node number).
    int ParameterWrites(int others = 0) const
    {
        int count = 0;
        for (const EmulatorRequest &r : RequestsOnce(emulator->requests())) count += IsParameterWrite(r);
        return count - others;
    }

    // The drive answers nothing from its `n`-th parameter write on (counting
    // `others` writes before the set), or the user presses the progress
    // window's Abort while that value goes out.
    void StopAtWrite(int n, bool userAborts = false, int others = 0)
    {
        StopAt(n + others, userAborts, IsParameterWrite);
    }
    // The drive answers nothing from its `n`-th read of the run state on.
    void StopAtRunStateRead(int n)
    {
        StopAt(n, false, [](const EmulatorRequest &r) {
            return r.function == 3 && r.reg == DriveEmulator::RunStateRegister;
        });
    }
    void StopAt(int n, bool userAborts, std::function<bool(const EmulatorRequest &)> counts)
    {
        emulator->clearRequests();
        emulator->clearFaults();
        told = {};
        auto count = std::make_shared<int>(0);
        auto last = std::make_shared<std::optional<EmulatorRequest>>();
        m_stop = QObject::connect(emulator.get(), &DriveEmulator::requestReceived, emulator.get(),
                                  [this, n, userAborts, count, last, counts](const EmulatorRequest &r) {
                                      // A write resent after a late reply repeats it exactly: counted once.
                                      const bool resend = r.function == 6 && *last && (*last)->function == r.function &&
                                                          (*last)->reg == r.reg && (*last)->value == r.value;
                                      *last = r;
                                      if (resend || !counts(r) || ++*count != n) return;
                                      if (userAborts)
                                          StatusWin->Cancel->click();
                                      else
                                          emulator->setFaults(EmulatorFaults{.silent = true});
                                  });
    }
    void DriveAnswersAgain()
    {
        QObject::disconnect(m_stop);
        emulator->clearFaults();
        emulator->clearRequests();
        told = {};
    }

    // Told once, after the transfer ended and nothing more went to the drive,
    // that `written` of `toWrite` values are in the drive.
    void ExpectToldOnce(int written, int toWrite)
    {
        ASSERT_EQ(told.texts.size(), 1u);
        EXPECT_EQ(told.texts.front(), PartlyWrittenText({.Written = written, .ToWrite = toWrite}));
        EXPECT_EQ(messages.shown()[static_cast<size_t>(told.boxIndex)].icon, platform::MessageIcon::Warning);
        EXPECT_FALSE(told.progressShown);
        EXPECT_EQ(told.requestsThen, emulator->requests().size());
    }

    DriveTableSandbox sandbox;
    SettingsSandbox settings;
    platform::ScriptedMessages messages;
    ProgramTables tables;
    RunningProgram program;
    std::unique_ptr<DriveEmulator> emulator;
    Told told;

private:
    QMetaObject::Connection m_stop;
};

TEST_F(PartlyWrittenSet, MainWindowsWriteTellsHowMuchOfTheSetTheDriveHolds)
{
    Run(MainCommand::WriteParameters);
    const int whole = ParameterWrites();
    ASSERT_GT(whole, 30);
    EXPECT_TRUE(told.texts.empty());

    const struct {
        const char *name;
        std::function<void()> stop;
        int written;  // -1: nothing was written, nothing is told
    } cases[] = {
        {"the drive stops answering", [this] { StopAtWrite(20); }, 19},
        // The value on its way was confirmed.
        {"the user aborts", [this] { StopAtWrite(20, true); }, 20},
        {"the first write fails", [this] { StopAtWrite(1); }, -1},
        // Between the feedback scaling and the rest: the group pass never selected its values.
        {"the group pass cannot read the run state", [this] { StopAtRunStateRead(3); }, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        c.stop();
        Run(MainCommand::WriteParameters);
        if (c.written < 0)
            EXPECT_TRUE(told.texts.empty());
        else
            ExpectToldOnce(c.written, whole);
        DriveAnswersAgain();
    }
}

TEST_F(PartlyWrittenSet, EditorsGroupTransmitTellsHowMuchOfTheGroupTheDriveHolds)
{
    TGroupPRM *editor = GroupPRM;
    ASSERT_NE(editor, nullptr);
    editor->FillControls(FindParameterIndex(QStringLiteral("b1-01")), false);
    editor->show();
    editor->TransmitGroup->click();
    const int whole = ParameterWrites();
    ASSERT_GT(whole, 4);
    EXPECT_TRUE(told.texts.empty());

    StopAtWrite(4);
    editor->TransmitGroup->click();
    ExpectToldOnce(3, whole);
    editor->hide();
}

TEST_F(PartlyWrittenSet, WizardsGoTellsHowMuchOfTheSetTheDriveHolds)
{
    StopAtWrite(20);
    {
        NamedWindows windows({
            {QStringLiteral("WizardView2"),
             [](QWidget *window) {
                 auto *chooser = qobject_cast<TWizardView2 *>(window);
                 ASSERT_NE(chooser, nullptr);
                 chooser->SystemTabs->setCurrentIndex(0);
                 chooser->SelectSystem->click();
             }},
            {QStringLiteral("QuickSetup"),
             [](QWidget *window) {
                 // Go runs the write in a loop of its own: pressed once this step is done.
                 QTimer::singleShot(0, window, [window] {
                     auto *wizard = qobject_cast<TQuickSetup *>(window);
                     if (!wizard) {
                         ADD_FAILURE() << "\"QuickSetup\" is no wizard window";
                         return;
                     }
                     wizard->WizardPages->setCurrentIndex(13);
                     WizardMessages.AcknowledgeAll();
                     wizard->WizardPages->setCurrentIndex(14);
                     ClickNamed(wizard, "GO1");
                 });
             }},
            {QStringLiteral("WizardView"), [](QWidget *window) { CloseWindow(window); }},
        });
        Run(MainCommand::Wizard);
    }
    const Told interrupted = told;

    // The same set written in full, with the values the wizard stored.
    DriveAnswersAgain();
    Run(MainCommand::WriteParameters);
    const int whole = ParameterWrites();
    ASSERT_GT(whole, 30);

    told = interrupted;
    ASSERT_EQ(told.texts.size(), 1u);
    EXPECT_EQ(told.texts.front(), PartlyWrittenText({.Written = 19, .ToWrite = whole}));
    EXPECT_FALSE(told.progressShown);
}

TEST_F(PartlyWrittenSet, NetworkDownloadTellsBeforeItAsksToTryTheNodeAgain)
{
    SetTable("P1-01", 3);
    SetTable("P9-25", 1);
    ASSERT_TRUE(CheckOPEErrors()) << ParameterViewState.OpeErrorText.toStdString();
    const auto download = [] {
        return NamedWindows::Step{QStringLiteral("NetworkTransfer"), [](QWidget *window) {
                                      ClickNamed(window, "GO1");
                                      if (window->isVisible()) CloseWindow(window);
                                  }};
    };
    {
        NamedWindows windows({download()});
        Run(MainCommand::WriteParameters);
    }
    const int whole = ParameterWrites(1);
    ASSERT_GT(whole, 30);
    EXPECT_TRUE(told.texts.empty());

    StopAtWrite(20, false, 1);
    {
        NamedWindows windows({download()});
        Run(MainCommand::WriteParameters);
    }
    ExpectToldOnce(19, whole);
    ASSERT_GT(messages.shown().size(), static_cast<size_t>(told.boxIndex + 1));
    EXPECT_EQ(messages.shown()[static_cast<size_t>(told.boxIndex + 1)].title, QStringLiteral("Try again?"));
}

TEST(PartlyWrittenText, OnlyForATransmitThatStoppedAfterWritingPartOfItsValues)
{
    const struct {
        const char *name;
        TransferResult result;
        const char *text;  // nullptr: none
    } cases[] = {
        {"stopped part-way", {.Written = 3, .Failed = 1, .ToWrite = 10},
         "The write was interrupted: the Pemtra now holds a partly written parameter set (3 of 10 values "
         "written).\rWrite the parameters again before running the motor."},
        {"stopped before the first write", {.Failed = 1, .ToWrite = 10}, nullptr},
        {"every value written, the store command failed", {.Written = 10, .ToWrite = 10}, nullptr},
        {"succeeded with a value refused and passed on", {.Written = 9, .Refused = 1, .ToWrite = 10, .Succeeded = true},
         nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PartlyWrittenText(c.result), c.text ? QString::fromLatin1(c.text) : QString());
    }
}

} // namespace
} // namespace pemtra::test
