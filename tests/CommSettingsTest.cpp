// The communication settings without a window: loading with its repairs,
// storing, the field checks and key filters, and what Accept and Test take.

#include "comm/LinkOpening.h"
#include "comm/CommSettingsActions.h"
#include "comm/CommSettingsChecks.h"
#include "comm/CommSettingsStore.h"
#include "comm/CommSettingsView.h"
#include "comm/CommStatusLists.h"
#include "comm/CommState.h"
#include "platform/Waits.h"
#include "platform/MessageLayer.h"
#include "platform/Reg.h"
#include "drive_model/DriveTableBuild.h"
#include "drive_model/DriveTables.h"
#include "platform/ProgramStop.h"
#include "tests/DriveEmulator.h"
#include "tests/EmulatorLink.h"
#include "tests/SettingsSandbox.h"
#include "tests/TestSupport.h"
#include "tests/ScriptedMessages.h"
#include "tests/ThrowOnProgramStop.h"

#include <gtest/gtest.h>

using namespace pemtra;
using pemtra::test::SettingsSandbox;

namespace {

// Reads a value back through the sandbox and not through the loading code under test, building the
// key from the same path and subkey. A missing value and one stored as empty text both come back
// as an empty string; isStored() tells them apart.
QString stored(const QString &name)
{
    return SettingsSandbox::stored()
        .value(TReg::SettingsKey(kCommSettingsRegistryPath, kCommSettingsSubKey, name))
        .toString();
}

// Needed where a test claims that nothing was written: loading fills a missing value with a
// default in memory only, and stored() would show just an empty string for it.
bool isStored(const QString &name)
{
    return SettingsSandbox::stored().contains(TReg::SettingsKey(kCommSettingsRegistryPath, kCommSettingsSubKey, name));
}

// Plants a value the way the program keeps it, as text, even for numbers. That lets a test put in
// text that is no number, such as "fast". It must run before LoadCommSettings(), which reads the
// store once per call.
void store(const QString &name, const QString &text)
{
    TReg reg(kCommSettingsRegistryPath);
    reg.WriteString(kCommSettingsSubKey, name, text);
}

// The serial port of serialForm() below.
constexpr int kFormPort = 5;  // PortIndex 4

// gtest builds a new fixture object for each test, so the sandbox and the emulator are per test.
// CommSettings, LinkState, the status lists and the timers are globals that outlive it, which is
// why TearDown() has work to do.
class CommSettingsFixture : public ::testing::Test {
protected:
    // Runs once, before the first test of the fixture, so the tables are built before
    // installOpeningLink() hands ParameterTable to an emulator. The guard is declared ahead of the
    // build and lives to the end of the function, so it covers the whole build.
    static void SetUpTestSuite()
    {
        platform::ThrowOnProgramStop stop;
        BuildDriveTablesAtStartup();
    }
    // No port opens unless a test puts the drive on it.
    void SetUp() override { test::MapComPortsAway(); }
    // The timers are one instance for the whole process. A test that accepts a form leaves its own
    // interval there, 300 or 700 for instance, and a running watchdog could fire in the middle of
    // the next test.
    void TearDown() override
    {
        // The link closes first, while the emulator at its other end still exists: members are
        // destroyed only after TearDown() has returned.
        CloseCommChannel();
        TickTimers::instance().WatchdogTimer.stop();
        TickTimers::instance().setWatchdogInterval(25);
    }

    // A drive on the port of serialForm(): what the settings window sees of a port that answers.
    void installOpeningLink()
    {
        emulator = std::make_unique<test::DriveEmulator>(ParameterTable);
        // ASSERT_TRUE in a helper leaves the helper, not the test. If the emulator does not start,
        // the port stays unmapped and the test runs on with the failure recorded.
        ASSERT_TRUE(emulator->startSerial());
        // The path is asked for after startSerial() has succeeded. The map is keyed by the COM
        // number, 5, while the form carries the index, 4.
        test::MapComPort(kFormPort, emulator->serialDevicePath());
    }

    // Counts whole lines that are equal, not lines that begin alike: "Communication OFFLINE: the
    // drive stopped answering" does not count as "Communication OFFLINE". The tests that tell a
    // plain closing from a lost link rely on this.
    static int count(const QStringList &lines, const char *line) { return static_cast<int>(lines.count(QLatin1String(line))); }

    // Declared before the emulator, so it is constructed first and destroyed last; the settings
    // stay redirected for as long as the emulator exists.
    SettingsSandbox sandbox;
    std::unique_ptr<test::DriveEmulator> emulator;
};

} // namespace

// ------------------------------------------------------------------ loading

TEST_F(CommSettingsFixture, NothingStoredLoadsTheDefaultsAndWritesNothing)
{
    LoadCommSettings();
    const CommSettingsRecord &s = CommSettings;
    EXPECT_EQ(s.ResponseDelay, 100);
    EXPECT_EQ(s.TransmitDelay, 0);
    for (int row = 0; row < kStationRows; ++row) {
        EXPECT_EQ(s.TransmitDelayIp[row], 1) << row;
        EXPECT_EQ(s.ResponseDelayIp[row], 25) << row;
        EXPECT_EQ(EthernetStationTable.Rows[row].Host, "192.168.1.20") << row;
    }
    EXPECT_EQ(s.Medium, 0);
    EXPECT_EQ(s.PortIndex, 0);  // the registry's default, not the start value 1
    EXPECT_EQ(s.Parity, 0);
    EXPECT_EQ(s.StopBits, 2);
    EXPECT_EQ(s.DataBits, 8);
    EXPECT_EQ(s.BaudRateIndex, 2);
    EXPECT_EQ(s.NodeAddress, 31);
    EXPECT_EQ(s.StationIndex, 0);
    EXPECT_FALSE(s.EchoBack);  // start value true, missing value false
    EXPECT_FALSE(s.RtsControl);
    // Row 0 stands apart from the loop because it has no stored port or name of its own: the value
    // "PORT" is the serial port index, and saving writes neither PORT0 nor STATION0. Numbered
    // names start at row 1.
    EXPECT_EQ(EthernetStationTable.Rows[0].Port, "502");
    for (int row = 1; row < kStationRows; ++row) {
        EXPECT_EQ(EthernetStationTable.Rows[row].Port, "502");
        EXPECT_EQ(EthernetStationTable.Rows[row].Name, QStringLiteral("STATION %1").arg(row));
    }
    // Filling in a default for a missing value is not a repair, so the store must stay empty. Only
    // a value that is present and wrong may be written back.
    EXPECT_TRUE(test::StoredSettingsKeys().isEmpty());
}

// One stored value and what loading makes of it. Where a value outside its
// range leaves the field alone, the field holds `before` going in.
struct LoadCase {
    const char *name;
    const char *stored;
    // Called after the load, so it reads the live field and not a copy made when the table was
    // built.
    std::function<int32_t()> field;
    // Presets the field before the load. The delay cases pass a function that does nothing, since
    // loading gives those fields a value whatever they held.
    std::function<void(int32_t)> setField;
    // Differs from `expected` where loading must change a preset field and equals it where loading
    // must leave the field alone. PARITY "3" starts at 1 and must still be 1; MEDIUM "7" starts at
    // 1 and must become 0.
    int32_t before;
    int32_t expected;
    const char *storedAfter;  // nullptr: as stored
};

// The table pins several rules. Delays, medium and port outside their range take a default, which
// is also written back: MEDIUM "7" becomes 0 and the store then holds "0". Parity, stop bits, data
// bits, baud rate, address and station leave the field as it was and the bad text in the store.
// TYPE "2" gives 0 without a write, and so does "fast" as a delay, which gives 100. For the
// switches any number but 0 is on, so ECHOBACK "2" reads as true.
TEST_F(CommSettingsFixture, LoadRepairsEachValueByItsRule)
{
    auto &s = CommSettings;
    // The row is captured by value because it is a parameter of the outer lambda and is gone when
    // the inner one runs. The settings can go by reference: `s` names the global, and the reset in
    // the loop assigns to that same object.
    const auto responseIp = [&s](int row) { return [&s, row] { return s.ResponseDelayIp[row]; }; };
    const auto transmitIp = [&s](int row) { return [&s, row] { return s.TransmitDelayIp[row]; }; };
    const auto none = [](int32_t) {};
    const LoadCase cases[] = {
        {"RESPONSE_DELAY2", "5", [&] { return s.ResponseDelay; }, none, 0, 5, nullptr},
        {"RESPONSE_DELAY2", "2000", [&] { return s.ResponseDelay; }, none, 0, 2000, nullptr},
        {"RESPONSE_DELAY2", "4", [&] { return s.ResponseDelay; }, none, 0, 100, "100"},
        {"RESPONSE_DELAY2", "2001", [&] { return s.ResponseDelay; }, none, 0, 100, "100"},
        {"RESPONSE_DELAY2", "fast", [&] { return s.ResponseDelay; }, none, 0, 100, nullptr},
        {"TRANSMISSION_DELAY2", "100", [&] { return s.TransmitDelay; }, none, 0, 100, nullptr},
        {"TRANSMISSION_DELAY2", "101", [&] { return s.TransmitDelay; }, none, 0, 0, "0"},
        {"TRANSMISSION_DELAY2", "-1", [&] { return s.TransmitDelay; }, none, 0, 0, "0"},
        {"TRANSMISSION_DELAY_IP", "0", transmitIp(0), none, 0, 0, nullptr},
        {"TRANSMISSION_DELAY_IP5", "101", transmitIp(5), none, 0, 1, "1"},
        {"TRANSMISSION_DELAY_IP8", "-3", transmitIp(8), none, 0, 1, "1"},
        {"RESPONSE_DELAY_IP", "2000", responseIp(0), none, 0, 2000, nullptr},
        {"RESPONSE_DELAY_IP3", "4", responseIp(3), none, 0, 25, "25"},
        {"RESPONSE_DELAY_IP8", "2001", responseIp(8), none, 0, 25, "25"},
        {"MEDIUM", "1", [&] { return s.Medium; }, [&](int32_t v) { s.Medium = v; }, 0, 1, nullptr},
        {"MEDIUM", "7", [&] { return s.Medium; }, [&](int32_t v) { s.Medium = v; }, 1, 0, "0"},
        {"MEDIUM", "2", [&] { return s.Medium; }, [&](int32_t v) { s.Medium = v; }, 1, 0, "0"},
        {"MEDIUM", "3", [&] { return s.Medium; }, [&](int32_t v) { s.Medium = v; }, 1, 0, "0"},
        {"MEDIUM", "-1", [&] { return s.Medium; }, [&](int32_t v) { s.Medium = v; }, 1, 0, "0"},
        {"TYPE", "2", [&] { return s.NetworkMode; }, [&](int32_t v) { s.NetworkMode = v; }, 1, 0, nullptr},
        {"PORT", "19", [&] { return s.PortIndex; }, [&](int32_t v) { s.PortIndex = v; }, 3, 19, nullptr},
        {"PORT", "25", [&] { return s.PortIndex; }, [&](int32_t v) { s.PortIndex = v; }, 3, 0, "0"},
        {"PORT", "20", [&] { return s.PortIndex; }, [&](int32_t v) { s.PortIndex = v; }, 3, 0, "0"},
        {"PORT", "-1", [&] { return s.PortIndex; }, [&](int32_t v) { s.PortIndex = v; }, 3, 0, "0"},
        {"PARITY", "2", [&] { return s.Parity; }, [&](int32_t v) { s.Parity = v; }, 1, 2, nullptr},
        {"PARITY", "3", [&] { return s.Parity; }, [&](int32_t v) { s.Parity = v; }, 1, 1, nullptr},
        {"STOPBITS", "1", [&] { return s.StopBits; }, [&](int32_t v) { s.StopBits = v; }, 2, 1, nullptr},
        {"STOPBITS", "3", [&] { return s.StopBits; }, [&](int32_t v) { s.StopBits = v; }, 1, 1, nullptr},
        {"DATABITS", "7", [&] { return s.DataBits; }, [&](int32_t v) { s.DataBits = v; }, 8, 7, nullptr},
        {"DATABITS", "9", [&] { return s.DataBits; }, [&](int32_t v) { s.DataBits = v; }, 7, 7, nullptr},
        {"BAUDRATE", "3", [&] { return s.BaudRateIndex; }, [&](int32_t v) { s.BaudRateIndex = v; }, 1, 3, nullptr},
        {"BAUDRATE", "4", [&] { return s.BaudRateIndex; }, [&](int32_t v) { s.BaudRateIndex = v; }, 1, 1, nullptr},
        {"ADDRESS", "32", [&] { return s.NodeAddress; }, [&](int32_t v) { s.NodeAddress = v; }, 31, 32, nullptr},
        {"ADDRESS", "40", [&] { return s.NodeAddress; }, [&](int32_t v) { s.NodeAddress = v; }, 31, 31, nullptr},
        {"ADDRESS", "0", [&] { return s.NodeAddress; }, [&](int32_t v) { s.NodeAddress = v; }, 5, 5, nullptr},
        {"IP_SELECT", "8", [&] { return s.StationIndex; }, [&](int32_t v) { s.StationIndex = v; }, 0, 8, nullptr},
        {"IP_SELECT", "9", [&] { return s.StationIndex; }, [&](int32_t v) { s.StationIndex = v; }, 2, 2, nullptr},
        {"ECHOBACK", "2", [&] { return int32_t(s.EchoBack); }, [&](int32_t v) { s.EchoBack = v; }, 0, 1, nullptr},
        {"ECHOBACK", "0", [&] { return int32_t(s.EchoBack); }, [&](int32_t v) { s.EchoBack = v; }, 1, 0, nullptr},
        {"USB", "1", [&] { return int32_t(s.RtsControl); }, [&](int32_t v) { s.RtsControl = v; }, 0, 1, nullptr},
    };
    for (const LoadCase &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " = " + c.stored);
        // A sandbox for each case, inside the fixture's own. Without it, a repair written by one
        // case, such as MEDIUM "0", would still be in the store for the next.
        SettingsSandbox fresh;
        // The order matters: clear, preset, store, load. Clearing after setField() would wipe out
        // the `before` value that the "field left alone" cases depend on.
        CommSettings = {};
        c.setField(c.before);
        store(QLatin1String(c.name), QLatin1String(c.stored));
        LoadCommSettings();
        EXPECT_EQ(c.field(), c.expected);
        // A null storedAfter means the text must be untouched, even where the field ignored it:
        // after PARITY "3" the store still says "3".
        EXPECT_EQ(stored(QLatin1String(c.name)), QLatin1String(c.storedAfter ? c.storedAfter : c.stored));
    }
}

// Hosts go through a validity check and are replaced and written back when they fail; names and
// ports are only cut to length. An empty stored host (IP4) counts as invalid and is repaired,
// whereas a host that was never stored (IP6) gets no write.
TEST_F(CommSettingsFixture, LoadTakesOnlyValidStationAddressesAndCutsTexts)
{
    store("IP", "127.0.0.1");
    store("IP1", "999.1.1.1");
    store("IP2", "192.168.001.020");  // could be read as octal
    store("IP3", "drive-3.plant");
    store("IP4", "");
    store("IP5", "a_b");
    store("STATION6", "A station name longer than twenty-two");
    store("PORT7", "5020000");
    LoadCommSettings();
    const auto &rows = EthernetStationTable.Rows;
    EXPECT_EQ(rows[0].Host, "127.0.0.1");
    EXPECT_EQ(rows[3].Host, "drive-3.plant");
    for (int row : {1, 2, 4, 5}) {
        EXPECT_EQ(rows[row].Host, "192.168.1.20") << row;
        EXPECT_EQ(stored(StationValueName("IP", row)), "192.168.1.20") << row;
    }
    EXPECT_FALSE(isStored("IP6"));  // missing values are not written
    // Cut to 22 characters; the blank after "longer" is the 22nd and is not trimmed off.
    EXPECT_EQ(rows[6].Name, "A station name longer ");
    // Cut to six characters: the seven of "5020000" lose the last one.
    EXPECT_EQ(rows[7].Port, "502000");
}

// The two port index functions work on the same PORT value that LoadCommSettings() reads, with the
// same range 0 to 19. An index written as 20 is stored as 0 and not refused, so a reader never
// finds it out of range.
TEST_F(CommSettingsFixture, FlashToolPortIndexSharesTheRule)
{
    TReg reg(kCommSettingsRegistryPath);
    EXPECT_EQ(ReadSerialPortIndex(reg), 0);
    WriteSerialPortIndex(reg, 12);
    EXPECT_EQ(stored("PORT"), "12");
    LoadCommSettings();
    EXPECT_EQ(CommSettings.PortIndex, 12);
    WriteSerialPortIndex(reg, 20);
    EXPECT_EQ(stored("PORT"), "0");
}

// ------------------------------------------------------------------ storing

TEST_F(CommSettingsFixture, SaveWritesEveryValueAndRepairsTheDelays)
{
    auto &s = CommSettings;
    s.Medium = 1;
    s.NetworkMode = 0;
    s.PortIndex = 4;
    s.Parity = 2;
    s.BaudRateIndex = 3;
    s.NodeAddress = 17;
    s.StopBits = 1;
    s.DataBits = 7;
    s.EchoBack = true;
    s.RtsControl = true;
    // Out of range on purpose, as are 200 below and the entries 101, 4 and 2001 in the two lists.
    // Saving corrects them both in the store and in CommSettings itself.
    s.ResponseDelay = 3000;
    s.TransmitDelay = 200;
    s.TransmitDelayIp = {0, 101, 2, 3, 4, 5, 6, 7, 100};
    // One entry per station row. Saving repairs a bad station response delay to 5, unlike loading,
    // which gives 25: rows 1 and 2 hold 4 and 2001 and both end as 5. The edge values 5 and 2000
    // pass unchanged.
    s.ResponseDelayIp = {5, 4, 2001, 30, 40, 50, 60, 70, 2000};
    s.StationIndex = 6;
    EthernetStationTable.Rows[0].Host = "127.0.0.1";
    EthernetStationTable.Rows[2] = {"Pump house", "10.0.0.2", "1502"};
    // Invalid in memory while the store holds a valid address for the same row, planted on the
    // next line. Saving must skip the row: writing the text, or a default, would lose the address
    // the user had.
    EthernetStationTable.Rows[5].Host = "not valid!";
    store("IP5", "10.0.0.5");

    SaveCommSettings();

    const std::pair<const char *, const char *> expected[] = {
        {"MEDIUM", "1"}, {"TYPE", "0"}, {"PORT", "4"}, {"PARITY", "2"}, {"BAUDRATE", "3"}, {"ADDRESS", "17"},
        {"STOPBITS", "1"}, {"DATABITS", "7"}, {"ECHOBACK", "1"}, {"USB", "1"}, {"RESPONSE_DELAY2", "100"},
        {"TRANSMISSION_DELAY2", "0"}, {"TRANSMISSION_DELAY_IP", "0"}, {"TRANSMISSION_DELAY_IP1", "1"},
        {"TRANSMISSION_DELAY_IP8", "100"}, {"RESPONSE_DELAY_IP", "5"}, {"RESPONSE_DELAY_IP1", "5"},
        {"RESPONSE_DELAY_IP2", "5"}, {"RESPONSE_DELAY_IP3", "30"}, {"RESPONSE_DELAY_IP8", "2000"},
        {"IP", "127.0.0.1"}, {"IP1", "192.168.1.20"}, {"IP2", "10.0.0.2"}, {"PORT2", "1502"},
        {"STATION2", "Pump house"}, {"STATION8", "STATION 8"}, {"PORT8", "502"}, {"IP_SELECT", "6"},
        {"IP5", "10.0.0.5"},  // an invalid address never replaces the stored one
    };
    for (const auto &[name, text] : expected) EXPECT_EQ(stored(QLatin1String(name)), QLatin1String(text)) << name;
    // The repairs hold in the settings in force, too.
    EXPECT_EQ(s.ResponseDelay, 100);
    EXPECT_EQ(s.TransmitDelay, 0);
    EXPECT_EQ(s.TransmitDelayIp[1], 1);
    EXPECT_EQ(s.ResponseDelayIp[1], 5);
    EXPECT_EQ(s.ResponseDelayIp[2], 5);
    // The serial port index occupies the plain name "PORT", here "4", so a port value for row 0
    // would be easy to confuse with it. Row 0 has neither a port nor a name in the store.
    EXPECT_FALSE(isStored("PORT0"));
    EXPECT_FALSE(isStored("STATION0"));
}

// Each value set here differs from what loading gives for a missing value, for example address 2
// against 31 and delay 1234 against 25. A value that was not saved therefore shows up as a default
// and fails the comparison.
TEST_F(CommSettingsFixture, SavedSettingsLoadBackUnchanged)
{
    auto &s = CommSettings;
    s.Medium = 1;
    s.PortIndex = 7;
    s.NodeAddress = 2;
    s.ResponseDelayIp[4] = 1234;
    s.StationIndex = 4;
    s.EchoBack = true;
    EthernetStationTable.Rows[4] = {"Well 4", "127.0.0.1", "1502"};
    SaveCommSettings();
    // Copied after the save, so it holds the settings as saving left them, any repairs included.
    const CommSettingsRecord saved = CommSettings;
    // Both globals are cleared, the station table too; otherwise a load that read nothing would
    // still find the saved values in memory and pass.
    CommSettings = {};
    EthernetStationTable = {};
    LoadCommSettings();
    EXPECT_EQ(CommSettings.Medium, saved.Medium);
    EXPECT_EQ(CommSettings.PortIndex, saved.PortIndex);
    EXPECT_EQ(CommSettings.NodeAddress, saved.NodeAddress);
    EXPECT_EQ(CommSettings.ResponseDelayIp, saved.ResponseDelayIp);
    EXPECT_EQ(CommSettings.TransmitDelayIp, saved.TransmitDelayIp);
    EXPECT_EQ(CommSettings.StationIndex, 4);
    EXPECT_TRUE(CommSettings.EchoBack);
    EXPECT_EQ(EthernetStationTable.Rows[4].Name, "Well 4");
    EXPECT_EQ(EthernetStationTable.Rows[4].Host, "127.0.0.1");
    EXPECT_EQ(EthernetStationTable.Rows[4].Port, "1502");
}

// ------------------------------------------------------------------ field checks

TEST(CommSettingsChecks, AddressField)
{
    // The field is typed and shown in hexadecimal with two digits: "1" becomes "01" and "020"
    // becomes "20", which is 32, the highest address. "21" is 33 and is refused. The second
    // argument, 10, is the address to fall back on, so a refused field shows "0A".
    struct Case {
        const char *typed;
        const char *shown;
        bool refused;
    };
    const Case cases[] = {
        {"1F", "1F", false}, {"1f", "1F", false}, {"1", "01", false}, {"020", "20", false}, {"20", "20", false},
        {"21", "0A", true},  {"0", "0A", true},   {"", "0A", true},   {"FFF", "0A", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        const FieldCheckResult r = CheckAddressField(QLatin1String(c.typed), 10);
        EXPECT_EQ(r.Text, QLatin1String(c.shown));
        EXPECT_EQ(r.refused(), c.refused);
        if (c.refused) {
            EXPECT_EQ(r.Message, "Serial Communication Address ranges from 1 - 20h");
        }
    }
}

TEST(CommSettingsChecks, DelayFields)
{
    // A refused response delay goes to one of its limits: "3000" to 2000, "4" or an empty field to
    // 5. A refused transmission delay goes to 100 in each case here, even when empty. Text with
    // letters is refused in both fields, but the response field does not send it to one fixed
    // limit: "12A" gives 2000 and "A0" gives 5.
    struct Case {
        bool response;
        const char *typed;
        const char *shown;
        bool refused;
    };
    const Case cases[] = {
        {true, "5", "5", false},       {true, "2000", "2000", false}, {true, "150", "150", false},
        {true, "3000", "2000", true},  {true, "0", "5", true},        {true, "4", "5", true},
        {true, "", "5", true},         {true, "12A", "2000", true},   {true, "A0", "5", true},
        {true, "99999999999", "2000", true},
        {false, "0", "0", false},      {false, "100", "100", false},  {false, "150", "100", true},
        {false, "", "100", true},      {false, "1F", "100", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        const FieldCheckResult r =
            c.response ? CheckResponseDelayField(QLatin1String(c.typed)) : CheckTransmitDelayField(QLatin1String(c.typed));
        EXPECT_EQ(r.Text, QLatin1String(c.shown));
        EXPECT_EQ(r.refused(), c.refused);
        // The beep belongs to a refusal only; a value taken as typed is silent.
        EXPECT_EQ(r.Beep, c.refused);
        if (c.refused) {
            EXPECT_EQ(r.Message, c.response ? "Response delay range 5 - 2000 ms" : "Transmission delay range 0 - 100 ms");
        }
    }
}

TEST(CommSettingsChecks, StationAddresses)
{
    for (const char *valid : {"127.0.0.1", "192.168.1.20", "0.0.0.0", "255.255.255.255", "drive", "drive-1.plant",
                              "a1.b2", "pump.example"}) {
        EXPECT_TRUE(IsValidStationHost(QLatin1String(valid))) << valid;
    }
    // Text of digits and dots must be a full IPv4 address: four parts, none above 255, none with a
    // leading zero. "192.168.1" is therefore refused and not accepted as a host name. In names a
    // hyphen may not begin or end the text, and blanks, underscores, a closing dot, a port or a
    // prefix length make it invalid.
    for (const char *invalid : {"", "192.168.1", "192.168.1.256", "192.168.01.2", "1.2.3.4.5", "1..2.3", ".1.2.3",
                                "-drive", "drive-", "dri ve", "drive_1", "host.", "a.b.c.d.e.f.g.h.i.j.k",
                                "127.0.0.1:502", "1.2.3.4/24"}) {
        EXPECT_FALSE(IsValidStationHost(QLatin1String(invalid))) << invalid;
    }
    // The second argument is the address to return to. On a refusal Text holds it, so the caller
    // can put it straight back into the field.
    const FieldCheckResult refused = CheckStationHostField("300.1.1.1", "127.0.0.1");
    EXPECT_EQ(refused.Text, "127.0.0.1");
    EXPECT_EQ(refused.Message, "The IP Address is not valid!");
    EXPECT_FALSE(CheckStationHostField("10.1.1.1", "127.0.0.1").refused());
}

// The filters decide single keys as they are typed; the checks above judge the finished text.
// Backspace arrives as a character as well, so each filter must let it through or the user could
// not delete.
TEST(CommSettingsChecks, KeyFilters)
{
    const QString hex = QStringLiteral("0123456789ABCDEFabcdef\b");
    const QString host = QStringLiteral("0123456789.\b");
    const QString port = QStringLiteral("0123456789\b");
    const QString others = QStringLiteral("gGzZ.-$ :/xX");
    for (QChar c : hex) EXPECT_TRUE(IsHexFieldKey(c)) << int(c.unicode());
    for (QChar c : host) EXPECT_TRUE(IsHostFieldKey(c)) << int(c.unicode());
    for (QChar c : port) EXPECT_TRUE(IsPortFieldKey(c)) << int(c.unicode());
    for (QChar c : others) {
        EXPECT_FALSE(IsHexFieldKey(c)) << int(c.unicode());
        // The dot is the one character in `others` that a filter accepts, and only the host
        // field's does.
        EXPECT_EQ(IsHostFieldKey(c), c == QLatin1Char('.')) << int(c.unicode());
        EXPECT_FALSE(IsPortFieldKey(c)) << int(c.unicode());
    }
    // Letters that are hexadecimal digits are missing from `others`, so they are tried here. The
    // host field takes no letters at the keyboard, although IsValidStationHost() accepts a name
    // such as "drive-1.plant" that was stored.
    for (QChar c : {QChar('A'), QChar('f')}) {
        EXPECT_FALSE(IsHostFieldKey(c));
        EXPECT_FALSE(IsPortFieldKey(c));
    }
}

// ------------------------------------------------------------------ Accept and Test

namespace {

// Starts from the settings in force, so the station fields keep valid contents, then gives each
// serial field a value other than the default that loading supplies. A test that finds these
// values in the store knows they came from the form.
CommSettingsForm serialForm()
{
    CommSettingsForm f = FormFromSettings();
    f.CheckedMedium = 0;
    // Hexadecimal, as the field shows it; the store keeps decimal, so the tests look for "10".
    f.Address = "0A";
    f.BaudRateIndex = 3;
    // Index 4 is COM5 and must stay one below kFormPort, or installOpeningLink() puts the drive on
    // a port the form does not open.
    f.PortIndex = 4;
    f.ParityIndex = 1;
    f.StopBitsIndex = 1;
    f.DataFormat = kDataFormat7;
    f.ResponseDelay = "300";
    f.TransmitDelay = "2";
    f.EchoBack = true;
    f.RtsControl = true;
    return f;
}

} // namespace

TEST_F(CommSettingsFixture, AcceptOnTheSerialLinkTakesAndStoresTheSerialFields)
{
    platform::ScriptedMessages messages;
    // Without a drive on the port, accepting would ask whether to go on offline, and nothing would
    // be stored until that was answered with Yes.
    installOpeningLink();
    const CommSettingsForm form = serialForm();
    const AcceptResult result = AcceptCommSettings(form);
    EXPECT_FALSE(result.AddressRejected);
    EXPECT_TRUE(messages.shown().empty());

    const std::pair<const char *, const char *> expected[] = {
        {"MEDIUM", "0"},          {"TYPE", "0"},   {"PORT", "4"},     {"PARITY", "1"},
        {"BAUDRATE", "3"},        {"ADDRESS", "10"}, {"STOPBITS", "1"}, {"DATABITS", "7"},
        {"ECHOBACK", "1"},        {"USB", "1"},    {"RESPONSE_DELAY2", "300"}, {"TRANSMISSION_DELAY2", "2"},
        {"IP_SELECT", "0"},       {"IP", "192.168.1.20"}, {"STATION1", "STATION 1"},
    };
    for (const auto &[name, text] : expected) EXPECT_EQ(stored(QLatin1String(name)), QLatin1String(text)) << name;
    // The base depends on the medium: 0 on the serial link, -1 on Modbus TCP.
    EXPECT_EQ(CommSettings.RegisterBase, 0);
    EXPECT_EQ(LinkState.StabilityLevel, 20);
    // On the serial link the watchdog runs at the serial response delay of the form, "300".
    EXPECT_EQ(TickTimers::instance().watchdogInterval(), 300);
}

// Only the fields of the checked medium are taken. The delays of all stations are read, but the
// watchdog follows the chosen one: station 3 has "700", so the interval is 700. No drive is set
// up, since only the settings taken and stored are looked at.
TEST_F(CommSettingsFixture, AcceptOnModbusTcpTakesTheStationDelaysAndTheirWatchdog)
{
    CommSettingsForm form = FormFromSettings();
    form.CheckedMedium = 1;
    form.StationIndex = 3;
    form.ResponseDelayIp[3] = "700";
    form.TransmitDelayIp[3] = "9";
    form.ResponseDelayIp[5] = "junk";  // a field the check did not repair takes the stored default
    form.Names[3] = "Booster";
    form.Hosts[3] = "127.0.0.1";
    form.Ports[3] = "1502";
    form.Address = "21";  // the serial address is not looked at on this medium
    AcceptCommSettings(form);

    EXPECT_EQ(stored("MEDIUM"), "1");
    EXPECT_EQ(stored("IP_SELECT"), "3");
    EXPECT_EQ(stored("RESPONSE_DELAY_IP3"), "700");
    EXPECT_EQ(stored("TRANSMISSION_DELAY_IP3"), "9");
    EXPECT_EQ(stored("RESPONSE_DELAY_IP5"), "5");
    EXPECT_EQ(stored("STATION3"), "Booster");
    EXPECT_EQ(stored("IP3"), "127.0.0.1");
    EXPECT_EQ(stored("PORT3"), "1502");
    // Still the earlier address, 31: the "21" in the form is neither taken nor refused on this
    // medium.
    EXPECT_EQ(stored("ADDRESS"), "31");
    EXPECT_EQ(CommSettings.RegisterBase, -1);
    EXPECT_EQ(TickTimers::instance().watchdogInterval(), 700);
}

TEST_F(CommSettingsFixture, AcceptWithAnAddressOutOfRangeKeepsTheSerialSettingsButStores)
{
    platform::ScriptedMessages messages;
    CommSettingsForm form = serialForm();
    // Hexadecimal 21 is 33, one above the highest address.
    form.Address = "21";
    const AcceptResult result = AcceptCommSettings(form);
    EXPECT_TRUE(result.AddressRejected);
    // The address in force, 31, in the field's own notation, ready to replace the refused text.
    EXPECT_EQ(result.AddressText, "1F");
    // One message also shows that no opening was tried: this test has no drive on the port, and a
    // failed opening would have brought up messages of its own.
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.last().icon, platform::MessageIcon::Warning);
    EXPECT_EQ(messages.last().text, "Address ranges from 1 - MAX_INVERTER_NETWORK");
    EXPECT_EQ(CommSettings.NodeAddress, 31);
    EXPECT_EQ(CommSettings.BaudRateIndex, 2);
    EXPECT_EQ(stored("ADDRESS"), "31");
    // The form asks for 3. One bad address holds back the whole serial group, not just the
    // address, and the store receives the settings still in force.
    EXPECT_EQ(stored("BAUDRATE"), "2");
    EXPECT_EQ(stored("MEDIUM"), "0");
    EXPECT_EQ(LinkState.StabilityLevel, 20);
}

TEST_F(CommSettingsFixture, AcceptReopensTheLinkWithTheNewSettings)
{
    platform::ScriptedMessages messages;
    installOpeningLink();
    test::EventLogLines log;
    // Both lambdas count the log anew at each call, so the expected numbers below are running
    // totals, not differences.
    const auto opens = [&] { return count(log.lines, "Communication ONLINE"); };
    const auto closes = [&] { return count(log.lines, "Communication OFFLINE"); };
    EXPECT_FALSE(AcceptCommSettings(serialForm()).KeepWindowOpen);
    EXPECT_EQ(closes(), 0);  // nothing was open
    EXPECT_EQ(opens(), 1);
    // The same form again: an unchanged setting is no reason to skip the reopening.
    AcceptCommSettings(serialForm());
    EXPECT_EQ(closes(), 1);  // the open link goes down before it opens with the new settings
    EXPECT_EQ(opens(), 2);
    EXPECT_TRUE(LinkState.Online);
    EXPECT_TRUE(messages.shown().empty());

    // A refused address takes no link settings and so reopens nothing.
    CommSettingsForm refused = serialForm();
    refused.Address = "21";
    AcceptCommSettings(refused);
    EXPECT_EQ(opens(), 2);
}

TEST_F(CommSettingsFixture, AcceptWhenTheLinkDoesNotOpenAsksWhetherToGoOnOffline)
{
    platform::ScriptedMessages messages;
    test::EventLogLines log;
    const QStringList &logged = log.lines;
    // No drive is on the port, and no device either: the opening says so first.
    messages.answer(platform::ModalResult::Ok);
    // Replies are queued in the order the messages appear: Ok for the notice that the port cannot
    // be opened, then No for the question whether to ignore it.
    messages.answer(platform::ModalResult::No);
    const AcceptResult kept = AcceptCommSettings(serialForm());
    EXPECT_TRUE(kept.KeepWindowOpen);
    ASSERT_EQ(messages.shown().size(), 2u);
    EXPECT_EQ(messages.shown()[0].text, "Unable to open the selected Communication port!");
    EXPECT_EQ(messages.last().text, "Communication port not opened!, Ignore?");
    EXPECT_EQ(messages.last().icon, platform::MessageIcon::Error);
    EXPECT_EQ(messages.last().buttons, platform::ButtonYes | platform::ButtonNo);
    // With No the window stays open and the store is untouched, so the user can correct the form
    // or leave with the old settings. With Yes, below, the same form is stored although the link
    // is offline.
    EXPECT_TRUE(test::StoredSettingsKeys().isEmpty());

    messages.answer(platform::ModalResult::Ok);
    messages.answer(platform::ModalResult::Yes);
    EXPECT_FALSE(AcceptCommSettings(serialForm()).KeepWindowOpen);
    EXPECT_EQ(stored("ADDRESS"), "10");
    EXPECT_TRUE(logged.contains("Communication OFFLINE, Invalid communication port selected"));
    EXPECT_FALSE(LinkState.Online);
}

TEST_F(CommSettingsFixture, AcceptKeepsAnInvalidStationAddressOutOfTheSettings)
{
    // Stored and then loaded, so the old address is both in the store and in the table before the
    // form replaces one part of it.
    store("IP2", "10.0.0.2");
    LoadCommSettings();
    CommSettingsForm form = FormFromSettings();
    // Three parts only, so invalid. The check works row by row: row 2 keeps its old address while
    // row 4 of the same form is taken.
    form.Hosts[2] = "10.0.0";
    form.Hosts[4] = "10.0.0.4";
    AcceptCommSettings(form);
    EXPECT_EQ(EthernetStationTable.Rows[2].Host, "10.0.0.2");
    EXPECT_EQ(stored("IP2"), "10.0.0.2");
    EXPECT_EQ(stored("IP4"), "10.0.0.4");
}

TEST_F(CommSettingsFixture, TestTakesTheTimingOfTheCheckedMediumAndStoresNothing)
{
    CommSettingsForm form = FormFromSettings();
    form.ResponseDelay = "400";
    form.ResponseDelayIp[2] = "80";
    form.StationIndex = 2;
    form.EchoBack = true;

    form.CheckedMedium = 0;
    // Takes the form into the settings in force without saving, so the test runs with what the
    // user sees. The station index is taken even with the serial medium checked.
    PrepareCommTest(form);
    EXPECT_EQ(TickTimers::instance().watchdogInterval(), 400);
    EXPECT_EQ(CommSettings.StationIndex, 2);
    EXPECT_TRUE(CommSettings.EchoBack);

    form.CheckedMedium = 1;
    PrepareCommTest(form);
    // The same form with the other medium: the watchdog now follows the delay of station 2, 80,
    // and no longer the serial 400.
    EXPECT_EQ(TickTimers::instance().watchdogInterval(), 80);
    EXPECT_EQ(CommSettings.ResponseDelayIp[2], 80);
    EXPECT_TRUE(test::StoredSettingsKeys().isEmpty());
}

TEST_F(CommSettingsFixture, TestWhenTheLinkDoesNotOpenReadsNothing)
{
    std::vector<int> progress;
    // The callback gathers the percentages reported. With no drive on the port the run ends before
    // the first read, so it returns 0 and never reports progress, but it does leave a line in the
    // serial status list.
    const int reads = RunCommTest(serialForm(), [&](int percent) { progress.push_back(percent); });
    EXPECT_EQ(reads, 0);
    EXPECT_TRUE(progress.empty());
    EXPECT_FALSE(CommStatusLists.Serial.isEmpty());
    EXPECT_TRUE(CommStatusLists.Ethernet.isEmpty());
    EXPECT_FALSE(LinkState.Online);
}

TEST_F(CommSettingsFixture, WindowLessFormAndMediumComeFromTheStoredSettings)
{
    store("MEDIUM", "1");
    store("IP_SELECT", "5");
    store("ECHOBACK", "1");
    // Cleared first, so that true afterwards can only come from the stored ECHOBACK.
    LinkState.EchoActive = false;
    LoadCommSettingsIntoWindow();
    EXPECT_TRUE(LinkState.EchoActive);
    EXPECT_EQ(ActiveMedium(), LinkMedium::Tcp);
    const CommSettingsForm form = CurrentCommForm();
    EXPECT_EQ(form.CheckedMedium, 1);
    EXPECT_EQ(form.StationIndex, 5);
    EXPECT_EQ(form.Ports[0], "502");
    // No address is stored, so this is the default 31 in hexadecimal.
    EXPECT_EQ(form.Address, "1F");
    EXPECT_EQ(form.DataFormat, "8 Bits");
}

// The port handlers are called directly, without a socket. The text passed to IPPORT1Connected()
// is the address on success and the reason on failure.
TEST_F(CommSettingsFixture, PortEventsWriteTheStatusListsAndTheLinkState)
{
    test::EventLogLines log;
    // PortOpen is what tells the two kinds of disconnection apart: still set, the station ended
    // the link; already cleared, the program did.
    LinkState.PortOpen = LinkState.Online = true;
    IPPORT1Connected(true, "127.0.0.1");
    IPPORT1ReadyToSend();
    EXPECT_FALSE(LinkState.TcpConnectError);
    IPPORT1Connected(false, "refused");
    EXPECT_TRUE(LinkState.TcpConnectError);
    // Cleared again, because the failed connection above has already set it and would hide whether
    // IPPORT1Error() does so too.
    LinkState.TcpConnectError = false;
    IPPORT1Error("reset by peer");
    EXPECT_TRUE(LinkState.TcpConnectError);
    // Still open: the station ended the connection.
    IPPORT1Disconnected();
    EXPECT_FALSE(LinkState.PortOpen);
    EXPECT_FALSE(LinkState.Online);
    EXPECT_EQ(count(log.lines, "Communication OFFLINE: the drive stopped answering"), 1);
    EXPECT_EQ(LinkState.Loss, LinkLoss::DriveStoppedAnswering);
    // Closed by the program first (PortOpen cleared): the plain line.
    LinkState.Online = true;
    IPPORT1Disconnected();
    EXPECT_FALSE(LinkState.Online);
    EXPECT_EQ(count(log.lines, "Communication OFFLINE"), 1);
    // "Disconnected" appears twice in a row: a repeated line of this kind is kept, unlike a
    // repeated error.
    EXPECT_EQ(CommStatusLists.Ethernet,
              (QStringList{"Connected: 127.0.0.1", "Ready to send data.", "Connection failed: refused",
                           "Error: reset by peer", "Disconnected", "Disconnected"}));
    COMM1Close(3);
    COMM1CommError(9);
    EXPECT_EQ(CommStatusLists.Serial, (QStringList{"Diconnected COM3", "Error 9"}));
}

TEST_F(CommSettingsFixture, APortErrorRepeatedIsListedOnceAndAListKeepsItsNewestLines)
{
    // A failing port reports the same error again and again: one line, until
    // something else happened.
    for (int i = 0; i < 1000; ++i) COMM1CommError(6);
    // Any other line ends the run of equal errors, so the next "Error 6" is listed again and the
    // one after it is dropped.
    COMM1Close(3);
    COMM1CommError(6);
    COMM1CommError(6);
    EXPECT_EQ(CommStatusLists.Serial, (QStringList{"Error 6", "Diconnected COM3", "Error 6"}));
    for (int i = 0; i < 1000; ++i) IPPORT1Error("reset by peer");
    EXPECT_EQ(CommStatusLists.Ethernet, QStringList{"Error: reset by peer"});

    // Errors that take turns, and lines of any kind: the newest lines, in order.
    for (int i = 0; i < 3 * kStatusListLines; ++i) COMM1CommError(i % 2 == 0 ? 5 : 6);
    // The loop above alternates 5 for even i and 6 for odd, so no line repeats the one before.
    // With N lines kept out of 3N, the oldest left is i = 2N, always even, hence "Error 5". The
    // newest is 3N - 1, which is odd, and so "Error 6", only while kStatusListLines is even.
    ASSERT_EQ(CommStatusLists.Serial.size(), kStatusListLines);
    EXPECT_EQ(CommStatusLists.Serial.front(), "Error 5");
    EXPECT_EQ(CommStatusLists.Serial.back(), "Error 6");
    for (int i = 0; i < kStatusListLines + 5; ++i) AddStatusLine(StatusList::Ethernet, QString::number(i));
    ASSERT_EQ(CommStatusLists.Ethernet.size(), kStatusListLines);
    // The loop adds the numbers 0 to N + 4, five more than the list holds, so 0 to 4 drop off the
    // front together with the earlier error line.
    EXPECT_EQ(CommStatusLists.Ethernet.front(), "5");
    EXPECT_EQ(CommStatusLists.Ethernet.back(), QString::number(kStatusListLines + 4));
}

TEST_F(CommSettingsFixture, TheSerialDeviceGoneEndsTheLinkOnItAsALostLink)
{
    test::EventLogLines log;
    // The port the program had closed itself (PortOpen cleared first): nothing to end.
    COMM1DeviceLost(3);
    EXPECT_EQ(LinkState.Loss, LinkLoss::None);
    EXPECT_TRUE(log.lines.isEmpty());

    // Sets up by hand the state of an open link that may write; no port is involved. Losing the
    // device must clear all three flags and record why the link ended.
    LinkState.PortOpen = LinkState.Online = LinkState.WritesAllowed = true;
    COMM1DeviceLost(3);
    EXPECT_FALSE(LinkState.Online);
    EXPECT_FALSE(LinkState.PortOpen);
    EXPECT_FALSE(LinkState.WritesAllowed);
    EXPECT_EQ(LinkState.Loss, LinkLoss::PortWentAway);
    // Told once, however often the port says it, naming the port.
    COMM1DeviceLost(3);
    // The whole log is compared, so a second line from the repeated call would fail. That call
    // finds PortOpen already cleared and has nothing left to end.
    EXPECT_EQ(log.lines, QStringList{"Communication OFFLINE: the port COM3 went away"});
}
