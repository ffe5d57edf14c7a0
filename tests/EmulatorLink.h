#pragma once
// Connects the program's drive link to the drive emulator the way an opened
// link would be: the serial port through the emulator's pseudo-terminal, or
// Modbus/TCP on 127.0.0.1.

#include "comm/CommSettingsView.h"
#include "tests/DriveEmulator.h"

#include "comm/CommState.h"
#include "drive_model/DriveTables.h"
#include "platform/MessageLayer.h"
#include "tests/ScriptedMessages.h"

#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace pemtra::test {

// Points COM<portNumber> of the serial port layer at `device`.
void MapComPort(int portNumber, const QString &device);
// Points every serial port of the program at a device that cannot exist, so a
// test that opens the link without an emulator never reaches a real port.
void MapComPortsAway();

// Stands in for the "Communications Setup" window while it lives: its medium
// buttons (the stored medium unless the test says) and its fields.
struct SettingsWindowStandIn : CommSettingsView {
    SettingsWindowStandIn() { RegisterCommSettingsView(this); }
    ~SettingsWindowStandIn() override { RegisterCommSettingsView(nullptr); }
    SettingsWindowStandIn(const SettingsWindowStandIn &) = delete;
    SettingsWindowStandIn &operator=(const SettingsWindowStandIn &) = delete;
    int SelectedMedium() const override { return medium; }
    CommSettingsForm Form() const override { return form ? form() : FormFromSettings(); }
    void FormShow() override { LoadSettingsForShow(); }

    int medium = CommSettings.Medium;
    std::function<CommSettingsForm()> form;
};
// The settings keys a test stored, without the port map of the two above.
QStringList StoredSettingsKeys();

// Starts `emulator` on `medium` and opens the drive link to it, online and
// allowed to write, with no transmission delays so a test runs at the speed
// of the replies. A failure is a test failure (check HasFatalFailure()).
void ConnectDriveLink(DriveEmulator &emulator, LinkMedium medium, int comPort, int responseDelayMs, int watchdogMs);

// Closes both ports of the drive link and puts the watchdog interval back.
void DisconnectDriveLink();

// The requests the drive received, each once: the serial link's resends of a
// failed request follow it and repeat it exactly.
std::vector<EmulatorRequest> RequestsOnce(const std::vector<EmulatorRequest> &requests);
// The registers read (function 3), and the writes (function 6) as register and value.
std::vector<uint16_t> ReadRegisters(const std::vector<EmulatorRequest> &requests);
std::vector<std::pair<uint16_t, uint16_t>> RegisterWrites(const std::vector<EmulatorRequest> &requests);
// The last box shown that is not one of the program's own windows (such as
// the request layer's "Error Detected").
std::optional<platform::MessageBoxRequest> LastStandardBox(const platform::ScriptedMessages &messages);

// Puts the built-in parameter table back as it was when the test ends.
class ParameterTableRestore {
public:
    ParameterTableRestore() : m_saved(std::make_unique<ParameterTableType>(ParameterTable)) {}
    ~ParameterTableRestore() { ParameterTable = *m_saved; }
    ParameterTableRestore(const ParameterTableRestore &) = delete;
    ParameterTableRestore &operator=(const ParameterTableRestore &) = delete;

private:
    std::unique_ptr<ParameterTableType> m_saved;
};

// A whole-set receive of the built-in table (wrap it in a restore) down to
// `count` parameters with registers of their own, each taking any value up to
// 60000 as it comes and holding its own (1001, 1002, ...) in `emulator`; the
// others left out. Returns their table indexes and values.
std::vector<std::pair<int, uint16_t>> ReceiveOwnValues(DriveEmulator &emulator, int count);

// Looks at the program whenever the emulator receives a request (`look` says
// what it sees) and counts the ticks of a 5 ms timer meanwhile: what a window
// shows while it waits for the drive, and that its event loop keeps running.
class RequestWatch {
public:
    RequestWatch(DriveEmulator &emulator, std::function<QString()> look);
    ~RequestWatch();
    RequestWatch(const RequestWatch &) = delete;
    RequestWatch &operator=(const RequestWatch &) = delete;

    QStringList seen;
    int ticks = 0;

private:
    QTimer m_ticker;
    QMetaObject::Connection m_request;
};

} // namespace pemtra::test
