#include "comm/LinkOpening.h"

#include "comm/CommSettingsView.h"
#include "comm/LinkOpening.h"
#include "comm/CommQuestions.h"
#include "comm/CommSettingsActions.h"
#include "comm/CommSettingsChecks.h"
#include "comm/CommSettingsForm.h"
#include "comm/CommSettingsStore.h"
#include "comm/CommSettingsView.h"
#include "comm/CommStatusLists.h"
#include "comm/DriveLink.h"
#include "comm/RequestLayer.h"
#include "comm/SerialLineLedger.h"
#include "comm/CommState.h"
#include "platform/Waits.h"
#include "platform/MessageLayer.h"

#include <algorithm>

namespace pemtra {

namespace {

constexpr uint16_t kPortSettleTicks = 5;  // 125 ms before the port is opened
constexpr int kConnectWaitMs = 2000;

enum class Identity { Drive, OtherDevice, NoAnswer };

// Closes whatever port is open; the caller takes the link offline.
void ClosePorts()
{
    DriveLink &link = DriveLink::instance();
    // Cleared first: the TCP client's disconnected event during the close
    // then knows that the program ended the connection, not the station.
    LinkState.PortOpen = false;
    if (link.COMM1.isOpen()) {
        // Answers thrown away unread would leave their frames owed.
        TakeSerialInput();
        link.COMM1.clearInput();
        link.COMM1.clearOutput();
        link.COMM1.close();
    }
    SerialPortClosed();
    if (link.IPPORT1.isConnected()) link.IPPORT1.disconnectFromHost();
}

// What a lost link was: a converter that did not echo as declared, a link on
// which nothing ever answered, a drive that answered later than the response
// delay lets a request wait, or one that stopped answering.
LinkLoss LossOfLink()
{
    if (const LinkLoss unanswered = WhyNothingAnswers(); unanswered != LinkLoss::NoDriveAnswered || LinkState.NoDriveAnswer)
        return unanswered;
    const qint64 latest = ActiveMedium() == LinkMedium::Serial ? SerialLineLateAnswersMs() : 0;
    if (latest > std::max(CommSettings.ResponseDelay, 0)) {
        LinkState.LossLatestAnswerMs = latest;
        LinkState.LossResponseDelayMs = std::max(CommSettings.ResponseDelay, 0);
        return LinkLoss::DriveAnswersLate;
    }
    return LinkLoss::DriveStoppedAnswering;
}

void LogLinkLoss(LinkLoss loss) { LogCommEvent(QStringLiteral("Communication OFFLINE: ") + LinkLossText(loss)); }

void NoteLinkLostAs(LinkLoss loss)
{
    LinkState.Loss = loss;
    SetLinkOffline();
    LogLinkLoss(loss);
}

// The software number at the identity register. Only a number of the product
// family lets writes through.
Identity CheckIdentity(uint8_t station)
{
    uint16_t value = 0;
    if (!ReadDriveRegisterQuiet(station, kSoftwareNumberRegister, value)) {
        TellIfTurnedAway();
        return Identity::NoAnswer;
    }
    return ConfirmDriveIdentity(value) ? Identity::Drive : Identity::OtherDevice;
}

// What the settings window sets when its settings are accepted, set here too,
// because the link is also opened from the stored settings without that
// window: a fresh transaction identifier, and the reply watchdog at the
// response delay of the medium being opened.
void PrepareExchanges(LinkMedium medium)
{
    InitTransactionId();
    ApplyWatchdogInterval(medium == LinkMedium::Serial ? 0 : 1, CommSettings.StationIndex);
}

// The station of the window's address field (hexadecimal); the field check
// keeps it in range, should it not be, the address in force is used.
uint8_t StationOfAddressField(const QString &text)
{
    const auto address = ParseNodeAddress(text);
    const int32_t station =
        address && *address >= kNodeAddressMin && *address <= kNodeAddressMax ? *address : CommSettings.NodeAddress;
    return static_cast<uint8_t>(station);
}

int SerialPortOfForm(const CommSettingsForm &form) { return std::clamp(form.PortIndex, 0, kSerialPortCount - 1) + 1; }

// The window's parity, stop-bit and data-format choices are kept but not
// used: the drive's line is always 8 data bits, no parity, one stop bit.
platform::SerialLineSettings SerialLineOfForm(const CommSettingsForm &form)
{
    platform::SerialLineSettings line;
    line.Rs485 = form.RtsControl;
    line.BaudRate = kBaudRates[static_cast<size_t>(std::clamp(form.BaudRateIndex, 0, int(kBaudRates.size()) - 1))];
    line.Parity = platform::SerialParity::None;
    line.StopBits = 1;
    line.DataBits = 8;
    return line;
}

// Every opening of the serial port, the one after a loss too, gives the line
// time to settle first.
bool OpenSettledSerialPort(int portNumber, const platform::SerialLineSettings &line)
{
    WaitDelay(kPortSettleTicks);
    return DriveLink::instance().COMM1.open(portNumber, line);
}

bool OpenSerial(const CommSettingsForm &form)
{
    DriveLink &link = DriveLink::instance();
    const int portNumber = SerialPortOfForm(form);
    const QString com = QStringLiteral("COM") + QString::number(portNumber);

    LinkState.PortOpen = false;
    // The register base follows the medium the link runs on, also when the
    // settings were only loaded (at start) and the medium never chosen anew.
    CommSettings.RegisterBase = 0;
    ClearStatusList(StatusList::Serial);
    if (link.IPPORT1.isConnected()) link.IPPORT1.disconnectFromHost();
    link.COMM1.close();

    if (!OpenSettledSerialPort(portNumber, SerialLineOfForm(form))) {
        SetLinkOffline();
        AddStatusLine(StatusList::Serial, QStringLiteral("Unable to open ") + com);
        platform::showWarning(QStringLiteral("Unable to open the selected Communication port!"));
        return false;
    }
    LinkState.PortOpen = true;
    LinkState.Online = true;
    link.COMM1.clearBuffers();
    AddStatusLine(StatusList::Serial, QStringLiteral("Connecting to Pemtra (") + com + QStringLiteral(")"));

    switch (CheckIdentity(StationOfAddressField(form.Address))) {
    case Identity::Drive:
        AddStatusLine(StatusList::Serial, QStringLiteral("Successfully connected to Pemtra (") + com + QStringLiteral(")"));
        break;
    case Identity::OtherDevice:
        AddStatusLine(StatusList::Serial,
                      QStringLiteral("Device connected is not an Pemtra (") + com + QStringLiteral(")"));
        break;
    case Identity::NoAnswer:
        LinkState.NoDriveAnswer = true;
        AddStatusLine(StatusList::Serial, QStringLiteral("Unable to connect to Pemtra (") + com + QStringLiteral(")"));
        if (const LinkLoss why = WhyNothingAnswers(); why != LinkLoss::NoDriveAnswered)
            AddStatusLine(StatusList::Serial, LinkLossText(why));
        break;
    }
    return true;
}

bool OpenTcp(const CommSettingsForm &form)
{
    DriveLink &link = DriveLink::instance();
    LinkState.PortOpen = false;
    CommSettings.RegisterBase = -1;
    if (link.COMM1.isOpen()) link.COMM1.close();
    ClearStatusList(StatusList::Ethernet);
    link.IPPORT1.disconnectFromHost();

    const int row = CommSettings.StationIndex >= 0 && CommSettings.StationIndex < kStationRows ? CommSettings.StationIndex : 0;
    const QString host = form.Hosts[static_cast<size_t>(row)].trimmed();
    // The direct address always uses the Modbus/TCP port.
    const QString portText = row == 0 ? QString::number(EthernetStationTableRecord::DirectPort)
                                      : form.Ports[static_cast<size_t>(row)].trimmed();
    bool portIsNumber = false;
    const uint portNumber = portText.toUInt(&portIsNumber);
    if (!IsValidStationHost(host) || !portIsNumber || portNumber == 0 || portNumber > 65535) {
        SetLinkOffline();
        platform::showWarning(QStringLiteral("The IP Address is not valid!"));
        return false;
    }
    const quint16 port = static_cast<quint16>(portNumber);
    const QString address = QStringLiteral(" (IP:") + host + QStringLiteral(":") + QString::number(port) + QStringLiteral(")");
    const QString target = row == 0 ? QStringLiteral("Pemtra") : form.Names[static_cast<size_t>(row)];
    AddStatusLine(StatusList::Ethernet, QStringLiteral("Connecting to ") + target + address);

    LinkState.TcpConnectError = false;
    if (!link.IPPORT1.connectAndWait(host, port, kConnectWaitMs)) {
        SetLinkOffline();
        link.IPPORT1.disconnectFromHost();
        AddStatusLine(StatusList::Ethernet, QStringLiteral("Timed out "));
        platform::showWarning(QStringLiteral("Time out: Unable to connect to the Pemtra!"));
        return false;
    }
    LinkState.PortOpen = true;
    LinkState.Online = true;

    // The same identity register as on the serial link: the status register
    // that used to be read here answers on any Modbus device and identifies nothing.
    switch (CheckIdentity(static_cast<uint8_t>(CommSettings.NodeAddress))) {
    case Identity::Drive:
        AddStatusLine(StatusList::Ethernet, QStringLiteral("Successfully Connected to Pemtra") + address);
        break;
    case Identity::OtherDevice:
        AddStatusLine(StatusList::Ethernet, QStringLiteral("Device connected is not an Pemtra") + address);
        break;
    case Identity::NoAnswer:
        LinkState.NoDriveAnswer = true;
        AddStatusLine(StatusList::Ethernet, QStringLiteral("Unable to connect to Pemtra") + address);
        break;
    }
    return true;
}

} // namespace

// Behind a converter that does not echo as declared no read passes, however
// the drive answers.
LinkLoss WhyNothingAnswers()
{
    if (ActiveMedium() == LinkMedium::Serial) {
        switch (SerialLineEcho()) {
        case LineEcho::AsDeclared: break;
        case LineEcho::SentBackUndeclared: return LinkLoss::EchoUndeclared;
        case LineEcho::DeclaredNotSentBack: return LinkLoss::EchoNotSentBack;
        }
    }
    return LinkLoss::NoDriveAnswered;
}

bool IsProductSoftwareNumber(int32_t softwareNumber)
{
    return softwareNumber >= kFirstProductSoftwareNumber && softwareNumber <= kLastProductSoftwareNumber;
}

bool ConfirmDriveIdentity(int32_t softwareNumber)
{
    // Whatever the number, something answered.
    LinkState.NoDriveAnswer = false;
    if (!IsProductSoftwareNumber(softwareNumber)) return false;
    if (LinkState.Online && LinkState.PortOpen) LinkState.WritesAllowed = true;
    return true;
}

bool OpenCommChannel()
{
    ConnectPortStatusEvents();
    // Whatever is found now, nothing is written to it before it is known.
    LinkState.WritesAllowed = false;
    // Nothing has answered on the new link yet: the strip claims no drive
    // while the identity read waits, and only its answer clears this.
    LinkState.NoDriveAnswer = true;
    LinkState.Loss = LinkLoss::None;
    const CommSettingsForm form = CurrentCommForm();
    bool opened = false;
    const LinkMedium medium = ActiveMedium();
    if (medium != LinkMedium::None) PrepareExchanges(medium);
    switch (medium) {
    case LinkMedium::Serial: opened = OpenSerial(form); break;
    case LinkMedium::Tcp: opened = OpenTcp(form); break;
    case LinkMedium::None: SetLinkOffline(); break;
    }
    if (LinkState.Online)
        LogCommOnline();
    else
        LogCommOffline();
    return opened;
}

bool CloseCommChannel()
{
    LinkState.Loss = LinkLoss::None;
    ClosePorts();
    SetLinkOffline();
    LogCommOffline();
    return true;
}

bool CloseLostLink()
{
    // Gone already (the station or the port went first): closed as ever, the
    // loss told once.
    if (!LinkState.Online && !LinkState.PortOpen) {
        ClosePorts();
        SetLinkOffline();
        LogCommOffline();
        return true;
    }
    // Known before the close, so the windows answering the notice see why.
    const LinkLoss loss = LossOfLink();
    LinkState.Loss = loss;
    ClosePorts();
    SetLinkOffline();
    LogLinkLoss(loss);
    return true;
}

void NoteLinkLost()
{
    if (!LinkState.Online && !LinkState.PortOpen) return;
    NoteLinkLostAs(LossOfLink());
}

void NotePortWentAway(int portNumber)
{
    if (!LinkState.Online && !LinkState.PortOpen) return;
    LinkState.LossPortNumber = portNumber;
    NoteLinkLostAs(LinkLoss::PortWentAway);
}

bool ReopenLostLink(bool writesAllowed)
{
    if (LinkState.PortOpen || LinkState.Loss == LinkLoss::None) return LinkState.PortOpen;
    DriveLink &link = DriveLink::instance();
    bool opened = false;
    switch (ActiveMedium()) {
    case LinkMedium::Serial:
        // The port that was lost, as it was opened, whatever the settings
        // window shows by now.
        link.COMM1.close();
        SerialPortClosed();
        opened = OpenSettledSerialPort(link.COMM1.portNumber(), link.COMM1.lineSettings());
        if (opened) link.COMM1.clearBuffers();
        break;
    case LinkMedium::Tcp:
        opened = link.IPPORT1.connectAndWait(link.IPPORT1.host(), link.IPPORT1.port(), kConnectWaitMs);
        // A connection half made must not linger into the next attempt.
        if (!opened) link.IPPORT1.disconnectFromHost();
        break;
    case LinkMedium::None: break;
    }
    if (!opened) return false;
    LinkState.PortOpen = true;
    LinkState.Online = true;
    LinkState.WritesAllowed = writesAllowed;
    LinkState.Loss = LinkLoss::None;
    LogCommOnline();
    return true;
}

void LogCommOnline() { LogCommEvent(QStringLiteral("Communication ONLINE")); }

void LogCommOffline() { LogCommEvent(QStringLiteral("Communication OFFLINE")); }

int AskDriveConnectedAndConfirm()
{
    const int answer = AskDriveConnected();
    if (answer == 2 && LinkState.PortOpen && LinkState.Online) LinkState.WritesAllowed = true;
    return answer;
}

} // namespace pemtra
