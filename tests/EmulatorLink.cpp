#include "tests/EmulatorLink.h"

#include "comm/CommErrorReport.h"
#include "comm/CommLinkHooks.h"
#include "comm/CommStatusLists.h"
#include "comm/DriveLink.h"
#include "comm/RequestLayer.h"
#include "drive_model/ProgramState.h"
#include "drive_model/Waits.h"

#include <QSettings>
#include <gtest/gtest.h>

namespace pemtra::test {

RequestWatch::RequestWatch(DriveEmulator &emulator, std::function<QString()> look)
{
    m_request = QObject::connect(&emulator, &DriveEmulator::requestReceived,
                                 [this, look = std::move(look)] { seen << look(); });
    m_ticker.setInterval(5);
    QObject::connect(&m_ticker, &QTimer::timeout, [this] { ++ticks; });
    m_ticker.start();
}

RequestWatch::~RequestWatch() { QObject::disconnect(m_request); }

void MapComPort(int portNumber, const QString &device)
{
    QSettings().setValue(QStringLiteral("SOFTWARE/Tolvane/Pemtra/COM/SETTINGS/DEVICE%1").arg(portNumber), device);
}

void ConnectDriveLink(DriveEmulator &emulator, LinkMedium medium, int comPort, int responseDelayMs, int watchdogMs)
{
    CommSettings.TransmitDelay = 0;
    CommSettings.TransmitDelayIp.fill(0);
    CommSettings.ResponseDelay = responseDelayMs;
    TickTimers::instance().setWatchdogInterval(watchdogMs);
    DriveLink &link = DriveLink::instance();
    if (medium == LinkMedium::Serial) {
        ASSERT_TRUE(emulator.startSerial());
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
    LinkState.Online = true;
    LinkState.PortOpen = true;
    LinkState.WritesAllowed = true;
}

void DisconnectDriveLink()
{
    DriveLink::instance().COMM1.close();
    DriveLink::instance().IPPORT1.disconnectFromHost();
    TickTimers::instance().setWatchdogInterval(25);
}

void ResetCommunicationRecords()
{
    LinkState = {};
    CommSettings = {};
    EthernetStationTable = {};
    CommHooks = {};
    CommErrorState = {};
    CommStatusLists.Serial.clear();
    CommStatusLists.Ethernet.clear();
    ResetCommLinkHooks();
    ClearReceiveBuffer();
}

} // namespace pemtra::test
