// The main window's Write Parameters on both media, with the program's real
// windows and its timers running, when the drive goes part-way: the station
// goes away (Modbus/TCP), the serial adapter is pulled, or the drive stops
// answering and the failures mount until the main window closes the link
// (serial). Whichever comes first, the transfer's "Error Detected" or
// the lost link, the user meets one path: the error window, whose Retry
// connects again and goes on with the set once the drive is back, or one
// message that says the link was lost and how much of the set was written.

#include "comm/CommState.h"
#include "comm/CommStatusLists.h"
#include "comm/LinkOpening.h"
#include "comm/ParameterTransfer.h"
#include "comm/windows/CommWindowPresenters.h"
#include "comm/windows/SerialSetupWindow.h"
#include "drive_model/DriveState.h"
#include "platform/AppState.h"
#include "platform/MainCommand.h"
#include "platform/MessageLayer.h"
#include "platform/ProgramEvents.h"
#include "platform/windows/ActionBoxes.h"
#include "platform/windows/WidgetMessagePresenter.h"
#include "tests/DriveEmulator.h"
#include "tests/DriveTableSandbox.h"
#include "tests/EmulatorLink.h"
#include "tests/NamedWindows.h"
#include "tests/RealBoxes.h"
#include "tests/RunningProgram.h"
#include "tests/SettingsSandbox.h"
#include "tests/TestSupport.h"

#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pemtra::test {
namespace {

constexpr int kComPort = 5;
// The drive goes at this parameter write.
constexpr int kGoesAt = 20;
const QString kStopped = QStringLiteral("the drive stopped answering");

// How the drive goes.
enum class Goes {
    RtuSilent,     // it stops answering on the serial link
    RtuUnplugged,  // the serial adapter is pulled: the port fails under the link
    TcpAway,       // its station goes away
};

std::string GoesName(const ::testing::TestParamInfo<Goes> &info)
{
    switch (info.param) {
    case Goes::RtuSilent: return "RtuSilent";
    case Goes::RtuUnplugged: return "RtuUnplugged";
    case Goes::TcpAway: break;
    }
    return "TcpAway";
}

bool IsParameterWrite(const EmulatorRequest &r)
{
    return r.function == 6 && r.reg != DriveEmulator::StoreCommandRegister &&
           r.reg != DriveEmulator::EnterCommandRegister;
}

// "Overwrite Pemtra parameters?", answered Yes.
NamedWindows::Step Overwrite()
{
    return {QStringLiteral("MessageBox"), [](QWidget *window) {
                auto *box = qobject_cast<QMessageBox *>(window);
                ASSERT_TRUE(box && box->button(QMessageBox::Yes));
                EXPECT_EQ(box->text(), QStringLiteral("Overwrite Pemtra parameters?"));
                box->button(QMessageBox::Yes)->click();
            }};
}

class LinkLostUnderWrite : public ::testing::TestWithParam<Goes> {
protected:
    void SetUp() override
    {
        ShowRealBoxesOfARunningProgram();
        ConnectPortStatusEvents();
        DriveSelection.SoftwareNumber = DriveEmulator::DefaultSoftwareNumber;
        DriveSelection.CapacityCode = DriveEmulator::DefaultCapacityCode;
        emulator = std::make_unique<DriveEmulator>(ParameterTable);
        // Only the emulator's port leads anywhere.
        MapComPortsAway();
        ConnectProgramToEmulator(*emulator, medium());
        ASSERT_FALSE(HasFatalFailure());
        // The link that was lost comes back, not what the window shows.
        ASSERT_NE(Serialsetup->form().PortIndex, kComPort - 1);
    }
    void TearDown() override
    {
        QObject::disconnect(m_goes);
        CloseCommChannel();
        DisconnectDriveLink();
        AppState.AppRunning = false;
        platform::setMessagePresenter({});
        platform::setOwnWindowPresenter({});
    }

    LinkMedium medium() const { return GetParam() == Goes::TcpAway ? LinkMedium::Tcp : LinkMedium::Serial; }
    // The station or the serial device goes away, rather than the drive falling silent.
    bool away() const { return GetParam() != Goes::RtuSilent; }
    // What the event log says of the loss: a serial device that goes away is
    // named; a silent drive or a station that ends the connection stopped
    // answering.
    QString lostLine() const
    {
        return QStringLiteral("Communication OFFLINE: ") +
               (GetParam() == Goes::RtuUnplugged ? QStringLiteral("the port COM%1 went away").arg(kComPort) : kStopped);
    }

    // The drive goes at its kGoesAt-th parameter write: it answers nothing
    // from there on, and a station goes away with it. With `lostFirst` the
    // link is lost before the error window could come: a station or serial
    // device that goes away answers that write before it goes, and for a
    // silent drive the failures are at the main window's limit already, so it
    // closes the link while the write is still tried.
    void DriveGoesAt(bool lostFirst)
    {
        auto count = std::make_shared<int>(0);
        m_gone = false;
        m_goes = QObject::connect(emulator.get(), &DriveEmulator::requestReceived, emulator.get(),
                                  [this, lostFirst, count](const EmulatorRequest &r) {
                                      if (!IsParameterWrite(r)) return;
                                      ++*count;
                                      // A write that still reaches a device on its way out is not answered.
                                      if (*count > kGoesAt && away() && !m_gone)
                                          emulator->setFaults(EmulatorFaults{.silent = true});
                                      // A pulled adapter takes the bytes not read yet with it: it goes
                                      // when the next write comes, its answer to this one taken.
                                      const int goesAt = lostFirst && GetParam() == Goes::RtuUnplugged ? kGoesAt + 1 : kGoesAt;
                                      if (*count == kGoesAt) failedWrite = r;
                                      if (*count != goesAt) return;
                                      if (!away() || !lostFirst) emulator->setFaults(EmulatorFaults{.silent = true});
                                      if (lostFirst && !away()) LinkState.FailedCount = 20;
                                      // After any answer, as a stopped station's connection ends.
                                      if (lostFirst ? away() : GetParam() == Goes::TcpAway)
                                          QTimer::singleShot(0, emulator.get(), [this] { GoAway(); });
                                  });
    }
    void GoAway()
    {
        m_gone = true;
        if (GetParam() == Goes::TcpAway)
            emulator->stopTcp();
        else
            emulator->endSerial();
    }
    void DriveStays() { QObject::disconnect(m_goes); }
    // The link lost while "Error Detected" is up: the station is gone
    // already, the adapter is pulled now, and for a silent drive the failures
    // close it at the main window's next tick.
    void LinkLostMeanwhile()
    {
        if (GetParam() == Goes::RtuSilent) LinkState.FailedCount = 20;
        if (GetParam() == Goes::RtuUnplugged) GoAway();
        EXPECT_TRUE(WaitFor([] { return !LinkState.PortOpen; })) << "the link stayed open";
    }
    // The drive answers again; a station that went away takes connections
    // again, and a pulled adapter is plugged in again: a new device under the
    // same port.
    void DriveBack()
    {
        emulator->clearFaults();
        if (GetParam() == Goes::TcpAway) {
            EXPECT_TRUE(emulator->startTcp());
        } else if (GetParam() == Goes::RtuUnplugged) {
            EXPECT_TRUE(emulator->startSerial());
            MapComPort(kComPort, emulator->serialDevicePath());
        }
        emulator->clearRequests();
    }

    void Run(MainCommand command) { EXPECT_TRUE(program.form.RunCommand(command)); }

    DriveTableSandbox sandbox;
    SettingsSandbox settings;
    ProgramTables tables;
    RunningProgram program;
    std::unique_ptr<DriveEmulator> emulator;
    std::optional<EmulatorRequest> failedWrite;

private:
    QMetaObject::Connection m_goes;
    bool m_gone = false;
};

INSTANTIATE_TEST_SUITE_P(BothMedia, LinkLostUnderWrite,
                         ::testing::Values(Goes::RtuSilent, Goes::RtuUnplugged, Goes::TcpAway), GoesName);

// "Error Detected" first: Retry connects again and sends the failed write
// again, the error window coming again while the drive is still gone; with
// the drive back the set goes on to its end, and nothing says the link was lost.
TEST_P(LinkLostUnderWrite, RetryAfterTheErrorWindowConnectsAgainAndTheSetGoesOn)
{
    DriveGoesAt(false);
    EventLogLines log;
    ProgramEventCount offline(&ProgramEvents::linkWentOffline);
    NamedWindows windows({
        Overwrite(),
        {QStringLiteral("ERRFORM"),
         [&](QWidget *window) {
             LinkLostMeanwhile();
             ClickNamed(window, "RetryB");
         }},
        {QStringLiteral("ERRFORM"),
         [&](QWidget *window) {
             // The retry found no station or device where it went away; the
             // silent drive's serial port opened again.
             EXPECT_EQ(LinkState.Online, !away());
             DriveBack();
             ClickNamed(window, "RetryB");
         }},
    });

    Run(MainCommand::WriteParameters);

    EXPECT_EQ(windows.answered(), 3u);
    ASSERT_TRUE(failedWrite.has_value());
    // The failed write went out again first, and the set went on to the store command.
    const std::vector<EmulatorRequest> after = RequestsOnce(emulator->requests());
    ASSERT_GT(after.size(), 2u);
    EXPECT_EQ(after.front().function, 6);
    EXPECT_EQ(after.front().reg, failedWrite->reg);
    EXPECT_EQ(after.front().value, failedWrite->value);
    EXPECT_GT(std::count_if(after.begin(), after.end(), IsParameterWrite), 10);
    EXPECT_EQ(after.back().reg, DriveEmulator::StoreCommandRegister);
    EXPECT_EQ(emulator->registerValue(failedWrite->reg), failedWrite->value);

    EXPECT_TRUE(LinkState.Online);
    EXPECT_TRUE(LinkState.WritesAllowed);
    EXPECT_EQ(offline.count, 0);
    EXPECT_EQ(log.lines.count(lostLine()), 1) << log.lines.join('|').toStdString();
    EXPECT_GT(log.lines.lastIndexOf(QStringLiteral("Communication ONLINE")), log.lines.indexOf(lostLine()));
    TickCount ticks(program.form.Timer2);
    ASSERT_TRUE(WaitFor([&] { return ticks.ticks > 0; }));
    EXPECT_FALSE(program.form.Status.StatusPanel1->text().contains(QStringLiteral("OFFLINE")))
        << program.form.Status.StatusPanel1->text().toStdString();
}

// Whichever came first, the set that ends on a lost link ends in one message:
// the loss, and how much of the set the drive holds.
TEST_P(LinkLostUnderWrite, ASetEndedOnALostLinkSaysSoInOneMessage)
{
    const struct Case {
        const char *name;
        bool errorWindowFirst;
    } cases[] = {
        {"the error window first, answered Abort", true},
        {"the lost link first: no error window", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DriveGoesAt(!c.errorWindowFirst);
        EventLogLines log;
        ProgramEventCount offline(&ProgramEvents::linkWentOffline);
        QString told;
        std::vector<NamedWindows::Step> steps{Overwrite()};
        if (c.errorWindowFirst)
            steps.push_back({QStringLiteral("ERRFORM"), [&](QWidget *window) {
                                 LinkLostMeanwhile();
                                 ClickNamed(window, "AbortB");
                             }});
        steps.push_back({QStringLiteral("MessageBox"), [&](QWidget *window) {
                             auto *box = qobject_cast<QMessageBox *>(window);
                             ASSERT_TRUE(box && box->button(QMessageBox::Ok));
                             told = box->text();
                             box->button(QMessageBox::Ok)->click();
                         }});
        {
            NamedWindows windows(std::move(steps));
            Run(MainCommand::WriteParameters);
        }

        const QString start =
            platform::displayText(lostLine() + QStringLiteral(".\rThe write was interrupted: the Pemtra now holds a "
                                                             "partly written parameter set ("));
        EXPECT_TRUE(told.startsWith(start)) << told.toStdString();
        // The station or device that went after its answer holds that write too.
        const int written = !c.errorWindowFirst && away() ? kGoesAt : kGoesAt - 1;
        EXPECT_TRUE(told.startsWith(start + QString::number(written) + QStringLiteral(" of "))) << told.toStdString();
        EXPECT_FALSE(LinkState.Online);
        EXPECT_EQ(offline.count, 1);
        EXPECT_EQ(log.lines.count(lostLine()), 1) << log.lines.join('|').toStdString();
        program.form.UpdateStatusPanels();
        EXPECT_EQ(program.form.Status.StatusPanel1->text(),
                  lostLine().replace(QStringLiteral("Communication OFFLINE"), QStringLiteral(" OFFLINE")) + QLatin1Char(' '));

        // Online again for the next case.
        DriveStays();
        DriveBack();
        DisconnectDriveLink();
        ConnectProgramToEmulator(*emulator, medium());
        ASSERT_FALSE(HasFatalFailure());
    }
}

} // namespace
} // namespace pemtra::test
