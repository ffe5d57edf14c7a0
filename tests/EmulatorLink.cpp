/*
 * Connects the program's drive link to the emulator and helps tests read what passed over it.
 * ConnectDriveLink starts the emulator on the chosen medium, opens the program's side and then
 * marks the link as online; DisconnectDriveLink closes both media whichever was used. The request
 * helpers turn the emulator's log into shorter lists without changing it. Port mappings live in
 * QSettings and the rest in shared program state, so tests need their sandboxes in place first.
 */
#include "tests/EmulatorLink.h"

#include "comm/CommErrorReport.h"
#include "comm/LinkOpening.h"
#include "comm/CommStatusLists.h"
#include "comm/DriveLink.h"
#include "comm/RequestLayer.h"
#include "comm/CommState.h"
#include "comm/TransferSelection.h"
#include "comm/TransferState.h"
#include "platform/Waits.h"
#include "tests/ScriptedMessages.h"

#include <QSettings>
#include <algorithm>
#include <gtest/gtest.h>

namespace pemtra::test {

RequestWatch::RequestWatch(DriveEmulator &emulator, std::function<QString()> look)
{
    // Calls look at the moment a request arrives, which catches states that are gone once the
    // transfer ends.
    m_request = QObject::connect(&emulator, &DriveEmulator::requestReceived,
                                 [this, look = std::move(look)] { seen << look(); });
    // Ticks are counted only while events are processed, so a rising count shows that the program
    // doesn't freeze during a transfer.
    m_ticker.setInterval(5);
    QObject::connect(&m_ticker, &QTimer::timeout, [this] { ++ticks; });
    m_ticker.start();
}

// This connection has no receiver object, so it would outlive the watch and call into a destroyed
// one.
RequestWatch::~RequestWatch() { QObject::disconnect(m_request); }

void MapComPort(int portNumber, const QString &device)
{
    QSettings().setValue(QStringLiteral("SOFTWARE/Tolvane/Pemtra/COM/SETTINGS/DEVICE%1").arg(portNumber), device);
}

void MapComPortsAway()
{
    // Covers ports 1 to 20; port 5, for example, becomes ttyS4 in a folder that isn't there.
    for (int port = 1; port <= 20; ++port)
        MapComPort(port, QStringLiteral("/nonexistent-pemtra-test/ttyS%1").arg(port - 1));
}

QStringList StoredSettingsKeys()
{
    QStringList keys = QSettings().allKeys();
    // Device mappings are left out, so what the tests themselves stored doesn't look like a saved
    // setting.
    keys.removeIf([](const QString &key) { return key.startsWith(QLatin1String("SOFTWARE/Tolvane/Pemtra/COM/SETTINGS/DEVICE")); });
    return keys;
}

void ConnectDriveLink(DriveEmulator &emulator, LinkMedium medium, int comPort, int responseDelayMs, int watchdogMs)
{
    // No pause before sending, which keeps the tests quick.
    CommSettings.TransmitDelay = 0;
    CommSettings.TransmitDelayIp.fill(0);
    CommSettings.ResponseDelay = responseDelayMs;
    TickTimers::instance().setWatchdogInterval(watchdogMs);
    DriveLink &link = DriveLink::instance();
    if (medium == LinkMedium::Serial) {
        ASSERT_TRUE(emulator.startSerial());
        // The device path is read after the emulator's serial side has started, and the port is
        // mapped before it is opened.
        MapComPort(comPort, emulator.serialDevicePath());
        ASSERT_TRUE(link.COMM1.open(comPort, {})) << link.COMM1.errorText().toStdString();
        CommSettings.Medium = 0;
        CommSettings.RegisterBase = 0;
    } else {
        ASSERT_TRUE(emulator.startTcp());
        ASSERT_TRUE(link.IPPORT1.connectAndWait(QStringLiteral("127.0.0.1"), emulator.tcpPort(), 10000));
        CommSettings.Medium = 1;
        CommSettings.RegisterBase = -1;
    }
    // Set last: a failed assertion above returns early and leaves these flags untouched.
    LinkState.Online = true;
    LinkState.PortOpen = true;
    LinkState.WritesAllowed = true;
}

std::vector<EmulatorRequest> RequestsOnce(const std::vector<EmulatorRequest> &requests)
{
    std::vector<EmulatorRequest> out;
    for (const EmulatorRequest &r : requests) {
        // Compared with the last request kept, so A, A, B, A becomes A, B, A. An intended repeat
        // straight after the first is dropped too.
        const bool resend = !out.empty() && out.back().function == r.function && out.back().reg == r.reg &&
                            out.back().value == r.value;
        if (!resend) out.push_back(r);
    }
    return out;
}

std::vector<uint16_t> ReadRegisters(const std::vector<EmulatorRequest> &requests)
{
    std::vector<uint16_t> out;
    for (const EmulatorRequest &r : requests)
        if (r.function == 3) out.push_back(r.reg);
    return out;
}

std::vector<std::pair<uint16_t, uint16_t>> RegisterWrites(const std::vector<EmulatorRequest> &requests)
{
    std::vector<std::pair<uint16_t, uint16_t>> out;
    for (const EmulatorRequest &r : requests)
        if (r.function == 6) out.emplace_back(r.reg, r.value);
    return out;
}

std::optional<platform::MessageBoxRequest> LastStandardBox(const platform::ScriptedMessages &messages)
{
    // Searches from the newest box back and passes over other kinds; no standard box gives
    // nullopt.
    for (auto it = messages.shown().rbegin(); it != messages.shown().rend(); ++it)
        if (it->kind == platform::MessageKind::Standard) return *it;
    return std::nullopt;
}

void DisconnectDriveLink()
{
    DriveLink::instance().COMM1.close();
    DriveLink::instance().IPPORT1.disconnectFromHost();
    TickTimers::instance().setWatchdogInterval(25);
}

std::vector<std::pair<int, uint16_t>> ReceiveOwnValues(DriveEmulator &emulator, int count)
{
    SelectionCriteria criteria;
    criteria.Letters = AllGroupLetters();
    criteria.Digits = CharRange('0', '9');
    // Selected positions count from 1, which is why the loop below starts there.
    const int selected = SelectParameters(ParameterTable, TransferOperation::Receive, criteria);
    std::vector<std::pair<int, uint16_t>> received;  // table index, value in the drive
    for (int position = 1; position <= selected; ++position) {
        const int index = TransferState.SelectedIndexes[static_cast<size_t>(position)];
        ParameterDef &def = ParameterTable[index];
        // Two parameters on one register would overwrite each other's value, so the later one is
        // disabled.
        const bool shared = std::any_of(received.begin(), received.end(),
                                        [&](const auto &r) { return ParameterTable[r.first].Register == def.Register; });
        if (received.size() == static_cast<size_t>(count) || shared) {
            def.Enabled = false;
            continue;
        }
        // Scale 1 and a range up to 60000 let the raw register value through unchanged.
        def.Type = 0;
        def.Scale = 1;
        def.Minimum = 0;
        def.Maximum = 60000;
        // Values run 1001, 1002, 1003 and so on, so a mix-up between parameters shows. The result
        // can be shorter than count if too few parameters qualify.
        received.emplace_back(index, static_cast<uint16_t>(1001 + received.size()));
        emulator.setRegister(def.Register, received.back().second);
    }
    return received;
}

} // namespace pemtra::test
