// The "Data Transfer" window on the offscreen platform: what it shows, its
// Abort button, and when switching away from it asks "Abort Data Transfer?".

#include "comm/DriveLink.h"
#include "comm/ParameterTransfer.h"
#include "comm/RequestLayer.h"
#include "comm/windows/TransferProgressWindow.h"
#include "drive_model/DriveTables.h"
#include "comm/CommState.h"
#include "comm/TransferState.h"
#include "drive_model/DriveState.h"
#include "platform/ProgramOptions.h"
#include "platform/Waits.h"
#include "platform/MessageLayer.h"
#include "tests/DriveEmulator.h"
#include "tests/NamedWindows.h"
#include "tests/SettingsSandbox.h"
#include "tests/DriveTableSandbox.h"
#include "tests/TestSupport.h"
#include "tests/ScriptedMessages.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace pemtra::test {
namespace {

using platform::ModalResult;

// The tests tell this question from other boxes by its text alone, so it must match the window's
// wording exactly.
const QString kAbortQuestion = QStringLiteral("Abort Data Transfer?");

class TransferProgressWindow : public ::testing::Test {
protected:
    // TransferAborted is global and is cleared before and after each test, so that an abort in one
    // test can't be taken for one in the next.
    void SetUp() override { TransferAborted = false; }
    void TearDown() override
    {
        TransferAborted = false;
        other_.hide();
    }

    // Shows the window as a transfer does and waits until it has the focus.
    void ShowAndActivate()
    {
        window_.SetBar(0, QString(), QString());
        window_.ShowStatusWindow();
        window_.SetStatusMinMax(0, 3);
        window_.SetInfo(QStringLiteral("Transferring Data to the Pemtra"));
        // The question comes when the window loses the focus, so a test that switched away before
        // it had the focus would prove nothing. A failed wait leaves just this helper, not the
        // calling test.
        ASSERT_TRUE(WaitFor([this] { return window_.isActiveWindow(); }));
    }

    // The user clicks another window of the program. (The question brings the
    // progress window back to the front, so the other one may not stay active.)
    void ActivateOtherWindow()
    {
        // A hidden window can't become active, so it is shown first.
        other_.show();
        other_.activateWindow();
    }

    // Counts the recorded boxes with the question's text, each comparison adding 0 or 1. The count
    // covers the whole life of the recorder, so a second question makes it 2.
    size_t AbortQuestions(const platform::ScriptedMessages &messages) const
    {
        size_t n = 0;
        for (const auto &m : messages.shown()) n += m.text == kAbortQuestion;
        return n;
    }

    TStatusWin window_;
    QWidget other_;
};

TEST_F(TransferProgressWindow, IsTheTransfersDisplayWithItsControlsAndCaption)
{
    // The test registers nothing itself, so making the window is enough for transfers to find it.
    EXPECT_EQ(CurrentTransferProgress(), &window_);
    EXPECT_EQ(window_.windowTitle(), QStringLiteral("Data Transfer"));
    EXPECT_EQ(window_.Cancel->text(), QStringLiteral("&Abort"));
    EXPECT_EQ(window_.Transfer_Label->text(), QStringLiteral("-"));
    EXPECT_FALSE(window_.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(window_.windowFlags() & Qt::WindowStaysOnTopHint);
    // Looked up by object name, which other code and tests may use to find these controls.
    for (const char *name : {"Transfer_Label", "PINF", "PV", "ProgressBar1", "Cancel"})
        EXPECT_NE(window_.findChild<QWidget *>(QString::fromLatin1(name)), nullptr) << name;
}

TEST_F(TransferProgressWindow, BarShowsPercentOnlyOnceAMaximumIsSet)
{
    // Without a maximum there is nothing to take a percentage of. The call must leave the bar at 0
    // and also ignore the two texts.
    window_.SetBar(1, QStringLiteral("A"), QStringLiteral("B"));
    EXPECT_EQ(window_.ProgressBar1->value(), 0);
    EXPECT_TRUE(window_.PINF->text().isEmpty());

    window_.SetStatusMinMax(0, 3);
    window_.SetInfo(QStringLiteral("Receiving Data from the Pemtra"));
    EXPECT_EQ(window_.Transfer_Label->text(), QStringLiteral("Receiving Data from the Pemtra"));
    std::vector<int> percents;
    // Percentages are rounded, not cut off: 1 of 3 is 33.3 and shows 33, 2 of 3 is 66.7 and shows
    // 67, and 3 of 3 shows 100.
    for (uint16_t position = 1; position <= 3; ++position) {
        window_.SetBar(position, QStringLiteral("Name %1").arg(position), QStringLiteral("%1.0 Hz").arg(position));
        percents.push_back(window_.ProgressBar1->value());
    }
    EXPECT_EQ(percents, (std::vector<int>{33, 67, 100}));
    EXPECT_EQ(window_.PINF->text(), QStringLiteral("Name 3"));
    EXPECT_EQ(window_.PV->text(), QStringLiteral("3.0 Hz"));
}

TEST_F(TransferProgressWindow, LongestTextsAreShownInFullWhileTheWindowIsUp)
{
    ShowAndActivate();
    // Taken once the window is up, as the size to compare with after the long texts are set.
    const QSize first = window_.size();
    // A parameter name of the longest kind (55 characters) with its number, and a long value.
    window_.SetBar(1, QStringLiteral("P4-13 ") + QString(55, QLatin1Char('W')),
                   QStringLiteral("-32768.0000 kWh/m3"));
    window_.SetInfo(QStringLiteral("Transferring Data to the Pemtra, Please wait until the transfer has ended"));
    for (const QLabel *label : {window_.PINF, window_.PV, window_.Transfer_Label})
        EXPECT_TRUE(ShowsAllOfItsText(label));
    // It grows for a long text and does not shrink back for a short one, so it never jumps about.
    const QSize grown = window_.size();
    EXPECT_GT(grown.width(), first.width());
    window_.SetBar(2, QStringLiteral("A1-01 Access"), QStringLiteral("2"));
    EXPECT_EQ(window_.size(), grown);
}

TEST_F(TransferProgressWindow, AbortButtonStopsTheTransfer)
{
    ShowAndActivate();
    // click() runs the button's handler before it returns, so the flag can be checked at once
    // without waiting.
    window_.Cancel->click();
    EXPECT_TRUE(TransferAborted);
}

TEST_F(TransferProgressWindow, HidingByTheProgramNeverAsks)
{
    platform::ScriptedMessages messages;
    ShowAndActivate();
    window_.HideStatusWindow();
    EXPECT_FALSE(window_.isVisible());
    // Focus moves on after the window was hidden, as it does when a transfer ends and the user
    // carries on elsewhere.
    ActivateOtherWindow();
    ASSERT_TRUE(WaitFor([this] { return other_.isActiveWindow(); }));
    // Lets a question that was put off to the event loop come up before the count of zero is
    // taken.
    QApplication::processEvents();
    EXPECT_EQ(AbortQuestions(messages), 0u);
    EXPECT_FALSE(TransferAborted);
}

TEST_F(TransferProgressWindow, SwitchingToAnotherWindowAsksAndNoKeepsTheTransferRunning)
{
    platform::ScriptedMessages messages;
    // The answer is set before the focus moves, because the question comes up inside the event
    // loop while WaitFor runs.
    messages.answer(ModalResult::No);
    ShowAndActivate();
    ActivateOtherWindow();
    // Waited for rather than checked directly, since the change of the active window is delivered
    // through the event loop.
    ASSERT_TRUE(WaitFor([&] { return AbortQuestions(messages) == 1; }));
    EXPECT_EQ(messages.last().icon, platform::MessageIcon::Confirmation);
    EXPECT_EQ(messages.last().buttons, platform::ButtonYes | platform::ButtonNo);
    EXPECT_FALSE(TransferAborted);
    EXPECT_TRUE(window_.isVisible());

    // Yes stops the transfer and hides the window.
    messages.answer(ModalResult::Yes);
    ASSERT_TRUE(WaitFor([this] { return window_.isActiveWindow(); }));  // brought back to the front
    ActivateOtherWindow();
    // The total is now 2 because the first question is still in the record.
    ASSERT_TRUE(WaitFor([&] { return AbortQuestions(messages) == 2; }));
    EXPECT_TRUE(TransferAborted);
    EXPECT_FALSE(window_.isVisible());
}

TEST_F(TransferProgressWindow, YesAfterTheTransferEndedLeavesNoAbortForTheNextOne)
{
    platform::ScriptedMessages messages;
    // An answer that acts before it replies. By the time the window receives the Yes it has
    // already been hidden, which is the order of events this test is about.
    struct EndsWhileAsked : platform::BoxAnswer {
        explicit EndsWhileAsked(TStatusWin &window) : window(window) {}
        ModalResult answerBox(const platform::MessageBoxRequest &) override
        {
            window.HideStatusWindow();  // the transfer ends while the question is open
            return ModalResult::Yes;
        }
        TStatusWin &window;
    } endsWhileAsked(window_);
    messages.answerWith(endsWhileAsked);
    ShowAndActivate();
    ActivateOtherWindow();
    ASSERT_TRUE(WaitFor([&] { return AbortQuestions(messages) == 1; }));
    // The late Yes has to be dropped. If it set the flag, the next transfer would find itself
    // aborted.
    EXPECT_FALSE(TransferAborted);
}

TEST_F(TransferProgressWindow, ModalWindowsThatTheProgramOpensDuringTheTransferDoNotAsk)
{
    platform::ScriptedMessages messages;
    ShowAndActivate();
    // The "Error Detected" window or a warning of the transfer: a real modal
    // window that takes the focus from the progress window.
    QDialog box;
    // AnswerWindow finds the dialog by this name.
    box.setObjectName(QStringLiteral("ErrorBox"));
    // Set up before exec(), which blocks until the dialog is closed. It waits for the dialog to
    // become active first, so the progress window has really lost the focus when the dialog goes
    // away.
    AnswerWindow closer(QStringLiteral("ErrorBox"), [&box](QWidget *modal) {
        EXPECT_TRUE(WaitFor([modal] { return modal->isActiveWindow(); }));
        box.accept();
    });
    box.exec();
    // Shows that the dialog was seen and closed by the helper; without that, the absence of a
    // question would mean little.
    EXPECT_TRUE(closer.acted());
    QApplication::processEvents();
    EXPECT_EQ(AbortQuestions(messages), 0u);
    EXPECT_FALSE(TransferAborted);

    // A window that was already modal when the transfer started (the command
    // runs from it) is one the user switches to: that asks.
    window_.HideStatusWindow();
    QDialog owner;
    // Shown with show() and not exec(), so the dialog is modal while the test itself goes on.
    owner.setModal(true);
    owner.show();
    ASSERT_TRUE(WaitFor([&] { return owner.isActiveWindow(); }));
    messages.answer(ModalResult::No);
    // The order makes the difference between the two cases: here the modal dialog is up before the
    // progress window is shown, above it was opened afterwards.
    ShowAndActivate();
    owner.activateWindow();
    // The first half asked nothing, so this question brings the total to exactly 1.
    ASSERT_TRUE(WaitFor([&] { return AbortQuestions(messages) == 1; }));
    owner.hide();
}

TEST_F(TransferProgressWindow, ClosingTheWindowAbortsWithAMessage)
{
    platform::ScriptedMessages messages;
    ShowAndActivate();
    window_.close();
    EXPECT_TRUE(TransferAborted);
    // front() needs at least one box. The abort message has to be the first one shown, and closing
    // must not raise the question as well, though it also takes the focus away.
    ASSERT_FALSE(messages.shown().empty());
    EXPECT_EQ(messages.shown().front().text, QStringLiteral("Data Transfer Aborted"));
    EXPECT_EQ(AbortQuestions(messages), 0u);
}

// ------------------------------------------------------------------ a transfer with the window

// Six parameters A1-01..A1-06 and a drive on 127.0.0.1.
class TransferWithProgressWindow : public ::testing::Test {
protected:
    // Puts the global options, tables and link state into a known condition by hand, so that a
    // transfer can start straight away with no connection dialog or drive detection before it.
    void SetUp() override
    {
        ProgramOptions = {};
        ProgramOptions.ConfirmDriveChange = false;
        DriveSelection.ControlMode = 0;
        DriveSelection.SoftwareVersionIndex = 6;
        for (uint16_t n = 1; n <= 6; ++n) {
            // The count is raised before it is used as an index, so entries start at 1. The entry
            // is then reset, so nothing is left in the fields not set here.
            ParameterDef &def = ParameterTable[++ParameterTable.Count];
            def = ParameterDef{};
            def.GroupLetter = QLatin1Char('A');
            def.GroupDigit = QLatin1Char('1');
            def.Number = n;
            def.Register = static_cast<uint16_t>(0x0100 + n);
            def.Name = QStringLiteral("Parameter %1").arg(n);
            def.Values.fill(n);
            def.Maximum = 100;
            def.Scale = 10;
            def.ExistsInMode.fill(true);
            def.Versions = AllVersions();
            def.Enabled = true;
        }
        // Made after the table is filled, because the emulator is built from it.
        emulator_ = std::make_unique<DriveEmulator>(ParameterTable);
        ASSERT_TRUE(emulator_->startTcp());
        ASSERT_TRUE(link().IPPORT1.connectAndWait(QStringLiteral("127.0.0.1"), emulator_->tcpPort(), 10000));
        // Cleared first, so that settings left by another test can't mix with the few set here.
        CommSettings = {};
        CommSettings.Medium = 1;
        CommSettings.RegisterBase = -1;
        CommSettings.TransmitDelayIp.fill(0);
        // The timers are shared by the whole process, which is why TearDown sets another interval
        // again.
        TickTimers::instance().setWatchdogInterval(15);
        LinkState = {};
        LinkState.Online = LinkState.PortOpen = LinkState.WritesAllowed = true;
        TransferAborted = false;
    }

    void TearDown() override
    {
        // The emulator is a member and still exists here, so the connection is closed before its
        // other end goes away.
        link().IPPORT1.disconnectFromHost();
        LinkState = {};
        CommSettings = {};
        ProgramOptions = {};
        TransferAborted = false;
        TickTimers::instance().setWatchdogInterval(25);
    }

    static DriveLink &link() { return DriveLink::instance(); }

    // Calls `action` for every parameter write the drive receives.
    void OnParameterWrite(std::function<void(const EmulatorRequest &)> action)
    {
        // The emulator is also the context object, so the connection ends with it. Actions that
        // capture a test's locals by reference rely on the writes arriving while the test body
        // runs.
        QObject::connect(emulator_.get(), &DriveEmulator::requestReceived, emulator_.get(),
                         [action](const EmulatorRequest &r) {
                             // Function 6 writes a single register. The bound on the register
                             // leaves out the store command, which would otherwise be counted as a
                             // parameter.
                             if (r.function == 6 && r.reg < StoreCommandRegister) action(r);
                         });
    }

    // Members are destroyed in reverse order: the window and the emulator go first, then the
    // sandboxes around the tables and settings.
    SettingsSandbox settings_;
    DriveTableSandbox tables_;
    std::unique_ptr<DriveEmulator> emulator_;
    TStatusWin window_;
};

TEST_F(TransferWithProgressWindow, AbortButtonDuringATransmitStopsItWithTheStoreCommand)
{
    platform::ScriptedMessages messages;
    // One entry for each write, taken as the drive receives it, so it shows the parameters already
    // done: 0 of 6, then 1 of 6 = 16.7 rounded to 17, then 2 of 6 = 33.3 rounded to 33.
    std::vector<int> percents;
    int writes = 0;
    OnParameterWrite([&](const EmulatorRequest &) {
        percents.push_back(window_.ProgressBar1->value());
        EXPECT_TRUE(window_.isVisible());
        // The user presses Abort while the third value is on its way.
        if (++writes == 3) window_.Cancel->click();
    });

    EXPECT_FALSE(TransmitAllParameters(ParameterTable, 0, TransmitEverything).Succeeded);

    // The value under way when Abort is pressed still arrives, and no fourth one is sent.
    EXPECT_EQ(writes, 3);
    // The bar before each write: 0, then 1 and 2 of 6.
    EXPECT_EQ(percents, (std::vector<int>{0, 17, 33}));
    ASSERT_FALSE(emulator_->requests().empty());
    // The abort does not cut off the closing step: the last request the drive sees is still the
    // store command.
    EXPECT_EQ(emulator_->requests().back().reg, StoreCommandRegister);
    EXPECT_FALSE(window_.isVisible());
    // An abort by the button is the user's own choice, so no box confirms it or reports an error.
    EXPECT_TRUE(messages.shown().empty());
}

TEST_F(TransferWithProgressWindow, ErrorWindowDuringATransmitDoesNotAskToAbort)
{
    platform::ScriptedMessages messages;
    // The drive refuses the second value; the "Error Detected" window opens as
    // a real modal window over the progress window and is answered Ignore.
    OnParameterWrite([this](const EmulatorRequest &r) {
        // The refusal must hit the write of A1-02 and no other, because the closing message lists
        // that parameter alone.
        if (r.reg == 0x0102) emulator_->setFaults(EmulatorFaults{.exceptionCode = 3}, 1);
    });
    // Opens an actual dialog instead of just returning an answer, because a scripted reply would
    // not take the focus from the progress window.
    struct RealErrorWindow : platform::BoxAnswer {
        ModalResult answerBox(const platform::MessageBoxRequest &request) override
        {
            EXPECT_EQ(request.kind, platform::MessageKind::CommError);
            QDialog errorWindow;
            errorWindow.setObjectName(QStringLiteral("ErrorBox"));
            AnswerWindow answer(QStringLiteral("ErrorBox"), [&](QWidget *modal) {
                // Kept for the check after the transfer: if the dialog never became active, the
                // lack of an abort question would prove nothing.
                hadFocus = WaitFor([modal] { return modal->isActiveWindow(); });
                // Gives the progress window the chance to react to the lost focus while the dialog
                // is still open.
                QApplication::processEvents();
                errorWindow.accept();
            });
            errorWindow.exec();
            return ModalResult::Ignore;
        }
        bool hadFocus = false;
    } errorWindow;
    messages.answerWith(errorWindow);

    // With the error ignored, the transfer goes on and counts as succeeded although one value was
    // not written.
    EXPECT_TRUE(TransmitAllParameters(ParameterTable, 0, TransmitEverything).Succeeded);

    EXPECT_TRUE(errorWindow.hadFocus);
    EXPECT_FALSE(TransferAborted);
    std::vector<QString> shown;
    for (const auto &m : messages.shown()) shown.push_back(m.text);
    // The error window and the closing list make two; an abort question would be a third. The size
    // must hold before shown[1] is read.
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1], QStringLiteral("These parameter values were not written to the Pemtra:\r"
                                       "A1-02 Parameter 2 (refused by the Pemtra)"));
    EXPECT_EQ(emulator_->requests().back().reg, StoreCommandRegister);
}

} // namespace
} // namespace pemtra::test
