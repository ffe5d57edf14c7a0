// A transfer the drive stops answering part-way, on both media, with the
// program's real windows on the offscreen platform: "Error Detected" comes up
// in front of the stay-on-top "Data Transfer" window as the active modal
// window with the keyboard, its buttons answer, and the transfer ends as the
// answer says. The drive's own question windows and the action boxes (which
// stay on top themselves) come up in front the same way.

#include "comm/CommErrorReport.h"
#include "comm/CommQuestions.h"
#include "comm/CommState.h"
#include "comm/ParameterTransfer.h"
#include "comm/TransferState.h"
#include "comm/windows/CommErrorWindow.h"
#include "comm/windows/CommWindowPresenters.h"
#include "comm/windows/ConnectedWindow.h"
#include "comm/windows/ScanResultWindow.h"
#include "comm/windows/TransferProgressWindow.h"
#include "drive_model/DriveState.h"
#include "drive_model/DriveTables.h"
#include "platform/DialogResults.h"
#include "platform/MessageLayer.h"
#include "platform/ProgramOptions.h"
#include "platform/windows/ActionBoxes.h"
#include "platform/windows/FrontWindow.h"
#include "platform/windows/WidgetMessagePresenter.h"
#include "tests/DriveEmulator.h"
#include "tests/DriveTableSandbox.h"
#include "tests/EmulatorLink.h"
#include "tests/NamedWindows.h"
#include "tests/SettingsSandbox.h"
#include "tests/TestSupport.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace pemtra::test {
namespace {

using platform::ModalResult;

constexpr int kComPort = 7;
constexpr int kParameters = 10;
// The drive stops answering at this parameter request.
constexpr int kSilentFrom = 4;

uint16_t RegisterOf(int n) { return static_cast<uint16_t>(0x0100 + n); }

std::string MediumName(const ::testing::TestParamInfo<LinkMedium> &info)
{
    return info.param == LinkMedium::Serial ? "Rtu" : "Tcp";
}

// A window seen in front of `above` (the window it must cover): active,
// modal, with the keyboard and staying on top as that one does.
void ExpectInFrontOf(const WindowLook &look, const QWidget *above)
{
    EXPECT_TRUE(look.activeModal);
    EXPECT_TRUE(look.active);
    EXPECT_TRUE(look.keyboard);
    EXPECT_TRUE(look.staysOnTop);
    EXPECT_EQ(look.owner, above) << "owner: "
                                 << (look.owner ? look.owner->objectName().toStdString() : std::string("none"));
}

// The program's presenters and long-lived windows on a main window of their
// own: the standard boxes, "Error Detected", "Data Transfer" and the
// drive's question windows.
class ProgramWindows {
public:
    ProgramWindows()
    {
        platform::installWidgetMessagePresenter();
        installCommWindowPresenters();
        installActionBoxPresenter();
        mainWindow.setObjectName(QStringLiteral("MainWindow"));
        mainWindow.resize(600, 400);
        mainWindow.show();
        progress = new TStatusWin(&mainWindow);
        ERRFORM = new TERRFORM(&mainWindow);
        WinV = new TWinV(&mainWindow);
        ConnectedWindow = new TConnectedWindow(&mainWindow);
    }
    ~ProgramWindows()
    {
        platform::setMessagePresenter({});
        platform::setOwnWindowPresenter({});
        ERRFORM = nullptr;
        WinV = nullptr;
        ConnectedWindow = nullptr;
    }
    ProgramWindows(const ProgramWindows &) = delete;
    ProgramWindows &operator=(const ProgramWindows &) = delete;

    QWidget mainWindow;
    TStatusWin *progress = nullptr;
};

class TransferFront : public ::testing::TestWithParam<LinkMedium> {
protected:
    void SetUp() override
    {
        ProgramOptions.ConfirmDriveChange = false;
        DriveSelection.ControlMode = 0;
        DriveSelection.SoftwareVersionIndex = 6;
        for (int n = 1; n <= kParameters; ++n) {
            ParameterDef &def = ParameterTable[++ParameterTable.Count];
            def = ParameterDef{};
            def.GroupLetter = QLatin1Char('A');
            def.GroupDigit = QLatin1Char('1');
            def.Number = static_cast<uint16_t>(n);
            def.Register = RegisterOf(n);
            def.Name = QStringLiteral("Parameter %1").arg(n);
            def.Values.fill(static_cast<float>(n));
            def.Maximum = 100;
            def.Scale = 1;
            def.ExistsInMode.fill(true);
            def.Versions = AllVersions();
            def.Enabled = true;
        }
        emulator_ = std::make_unique<DriveEmulator>(ParameterTable);
        ConnectDriveLink(*emulator_, GetParam(), kComPort, 150, 15);
    }

    void TearDown() override
    {
        DisconnectDriveLink();
        TransferAborted = false;
    }

    // The drive answers nothing from the kSilentFrom-th parameter request of
    // `function` on, until the test brings it back.
    QMetaObject::Connection SilentPartWay(uint8_t function)
    {
        auto count = std::make_shared<int>(0);
        return QObject::connect(emulator_.get(), &DriveEmulator::requestReceived, emulator_.get(),
                                [this, function, count](const EmulatorRequest &r) {
                                    if (r.function != function || r.reg > RegisterOf(kParameters)) return;
                                    if (++*count == kSilentFrom) emulator_->setFaults(EmulatorFaults{.silent = true});
                                });
    }

    SettingsSandbox settings_;
    DriveTableSandbox tables_;
    std::unique_ptr<DriveEmulator> emulator_;
    ProgramWindows windows_;
};

TEST_P(TransferFront, ErrorWindowComesUpInFrontOfTheProgressWindowAndItsAnswerDecides)
{
    const struct Case {
        const char *name;
        bool write;
        bool retry;
    } cases[] = {
        {"write, Retry", true, true},
        {"write, Abort", true, false},
        {"read, Retry", false, true},
        {"read, Abort", false, false},
    };
    TStatusWin *progress = windows_.progress;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        emulator_->clearFaults();
        emulator_->clearRequests();
        TransferAborted = false;
        for (int n = 1; n <= kParameters; ++n) {
            ParameterTable[n].Values.fill(static_cast<float>(n));
            emulator_->setRegister(RegisterOf(n), static_cast<uint16_t>(c.write ? 0 : 50 + n));
        }
        const QMetaObject::Connection silence = SilentPartWay(c.write ? 6 : 3);

        WindowLook errorLook;
        bool progressShown = false;
        WindowLook partlyWrittenLook;
        QString partlyWrittenText;
        bool progressHiddenThen = false;
        std::vector<NamedWindows::Step> steps{{QStringLiteral("ERRFORM"), [&](QWidget *window) {
                                                   progressShown = progress->isVisible();
                                                   errorLook = LookAt(window);
                                                   if (c.retry) emulator_->clearFaults();
                                                   ClickNamed(window, c.retry ? "RetryB" : "AbortB");
                                               }}};
        if (c.write && !c.retry)
            steps.push_back({QStringLiteral("MessageBox"), [&](QWidget *window) {
                                 progressHiddenThen = !progress->isVisible();
                                 partlyWrittenLook = LookAt(window);
                                 auto *box = qobject_cast<QMessageBox *>(window);
                                 ASSERT_NE(box, nullptr);
                                 partlyWrittenText = box->text();
                                 box->button(QMessageBox::Ok)->click();
                             }});
        NamedWindows windows(std::move(steps));

        TransferResult result;
        if (c.write) {
            result = TransmitAllParameters(ParameterTable, 0, TransmitEverything);
            TellIfPartlyWritten(result);
        } else {
            result = ReceiveAndApplyAllParameters(0);
        }
        QObject::disconnect(silence);

        EXPECT_TRUE(progressShown);
        ExpectInFrontOf(errorLook, progress);
        EXPECT_EQ(result.Succeeded, c.retry);
        EXPECT_EQ(TransferAborted, !c.retry);
        EXPECT_FALSE(progress->isVisible());
        for (int n = 1; n <= kParameters; ++n) {
            SCOPED_TRACE(n);
            const bool through = c.retry || n < kSilentFrom;
            if (c.write) {
                EXPECT_EQ(emulator_->registerValue(RegisterOf(n)), through ? n : 0);
            } else {
                // An interrupted read changes none of the program's values.
                EXPECT_EQ(ParameterTable[n].Values[0], c.retry ? 50 + n : n);
            }
        }
        if (c.write && !c.retry) {
            EXPECT_EQ(result.Written, kSilentFrom - 1);
            EXPECT_TRUE(progressHiddenThen);
            EXPECT_EQ(partlyWrittenText,
                      platform::displayText(PartlyWrittenText({.Written = kSilentFrom - 1, .ToWrite = kParameters})));
            EXPECT_TRUE(partlyWrittenLook.activeModal);
            EXPECT_TRUE(partlyWrittenLook.keyboard);
        }
        // The long-lived window is back on the main window, for the next time.
        EXPECT_EQ(ERRFORM->parentWidget(), &windows_.mainWindow);
        EXPECT_EQ(OwnerOf(ERRFORM), &windows_.mainWindow);
        EXPECT_FALSE(platform::StaysOnTop(ERRFORM));
    }
}

// An answer in the progress window's own question ("Abort Data Transfer?")
// comes up in front of it too.
TEST_P(TransferFront, QuestionOfTheProgressWindowComesUpInFrontOfIt)
{
    TStatusWin *progress = windows_.progress;
    QWidget other;
    other.setObjectName(QStringLiteral("Other"));
    WindowLook look;
    QString question;
    NamedWindows windows({{QStringLiteral("MessageBox"), [&](QWidget *window) {
                               look = LookAt(window);
                               auto *box = qobject_cast<QMessageBox *>(window);
                               ASSERT_TRUE(box && box->button(QMessageBox::Yes));
                               question = box->text();
                               box->button(QMessageBox::Yes)->click();
                           }}});
    // The user switches to another window of the program while the third value goes out.
    int writes = 0;
    QObject::connect(emulator_.get(), &DriveEmulator::requestReceived, emulator_.get(),
                     [&](const EmulatorRequest &r) {
                         if (r.function == 6 && r.reg <= RegisterOf(kParameters) && ++writes == 3) {
                             other.show();
                             other.activateWindow();
                         }
                     });

    const TransferResult result = TransmitAllParameters(ParameterTable, 0, TransmitEverything);

    EXPECT_EQ(question, QStringLiteral("Abort Data Transfer?"));
    ExpectInFrontOf(look, progress);
    EXPECT_FALSE(result.Succeeded);
    EXPECT_TRUE(TransferAborted);
}

INSTANTIATE_TEST_SUITE_P(BothMedia, TransferFront, ::testing::Values(LinkMedium::Serial, LinkMedium::Tcp),
                         MediumName);

// ------------------------------------------------------------------ the other windows of the drive link

class LinkWindowsFront : public ::testing::Test {
protected:
    void SetUp() override { ProgramOptions.ShowScanInfo = true; }
    void TearDown() override
    {
        CommErrorState = {};
        DialogResults = {};
    }

    SettingsSandbox settings_;
    ProgramWindows windows_;
};

// Each of the link's own windows, asked while "Data Transfer" shows.
TEST_F(LinkWindowsFront, EachComesUpInFrontOfTheProgressWindow)
{
    const struct Case {
        const char *window;
        const char *button;
        std::function<void()> ask;
    } cases[] = {
        {"ERRFORM", "AbortB", [] { EXPECT_EQ(ReportCommError(QStringLiteral("m"), 0, 1), AnswerAbort); }},
        {"WinV", "CloseB", [] { ShowScanResults(QStringLiteral("30030"), QStringLiteral("CIMR")); }},
        {"ConnectedWindow", "YesBtn", [] { EXPECT_EQ(AskDriveConnected(), 2); }},
    };
    TStatusWin *progress = windows_.progress;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.window);
        progress->ShowStatusWindow();
        ASSERT_TRUE(WaitFor([progress] { return progress->isActiveWindow(); }));
        WindowLook look;
        {
            NamedWindows windows({{QString::fromLatin1(c.window), [&](QWidget *window) {
                                       look = LookAt(window);
                                       ClickNamed(window, c.button);
                                   }}});
            c.ask();
        }
        ExpectInFrontOf(look, progress);
        progress->HideStatusWindow();
    }
}

// An action box stays on top itself; "Error Detected" raised while it is up
// (the drive fails during a network download's step) comes up in front of it.
TEST_F(LinkWindowsFront, ErrorWindowComesUpInFrontOfAnActionBox)
{
    QWidget *actionBox = nullptr;
    WindowLook look;
    NamedWindows windows({
        {QStringLiteral("ShowMessageVK2"),
         [&](QWidget *window) {
             actionBox = window;
             QTimer::singleShot(0, window, [] { ReportCommError(QStringLiteral("m"), 0, 1); });
         }},
        {QStringLiteral("ERRFORM"),
         [&](QWidget *window) {
             look = LookAt(window);
             ClickNamed(window, "AbortB");
         }},
        {QStringLiteral("ShowMessageVK2"), [](QWidget *window) { ClickNamed(window, "CancelButton"); }},
    });

    EXPECT_EQ(TShowMessageVK2::Execute(QStringLiteral("comment"), QStringLiteral("title"), 3), ModalResult::Cancel);

    ASSERT_NE(actionBox, nullptr);
    ExpectInFrontOf(look, actionBox);
}

} // namespace
} // namespace pemtra::test
