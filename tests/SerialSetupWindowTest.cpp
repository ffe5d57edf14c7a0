// "Communications Setup" and "USB Connection" offscreen: the controls by name,
// what showing fills in, the tabs choosing the medium, the field checks and key
// filters on the real edits, Accept, Cancel and Test. Test runs against the
// drive emulator on 127.0.0.1 only.

#include "comm/CommErrorReport.h"
#include "comm/LinkOpening.h"
#include "comm/CommSettingsStore.h"
#include "comm/CommSettingsView.h"
#include "comm/CommStatusLists.h"
#include "comm/DriveLink.h"
#include "comm/RequestLayer.h"
#include "comm/windows/SerialSetupWindow.h"
#include "comm/windows/UsbSetupWindow.h"
#include "drive_model/DriveTableBuild.h"
#include "drive_model/DriveTables.h"
#include "comm/CommState.h"
#include "platform/Waits.h"
#include "platform/MessageLayer.h"
#include "platform/ProgramStop.h"
#include "platform/Reg.h"
#include "platform/SerialPortLayer.h"
#include "tests/DriveEmulator.h"
#include "tests/NamedWindows.h"
#include "tests/EmulatorLink.h"
#include "tests/SettingsSandbox.h"
#include "tests/TestSupport.h"
#include "tests/ScriptedMessages.h"
#include "tests/ThrowOnProgramStop.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>
#include <gtest/gtest.h>

#include <memory>

namespace pemtra::test {
namespace {

// Builds a new settings reader on each call, so a test sees what has reached the store and not a
// value kept in the window or in CommSettings. A key that was not stored comes back as empty text,
// so a comparison with an expected value fails for it.
QString stored(const QString &name)
{
    return SettingsSandbox::stored()
        .value(TReg::SettingsKey(kCommSettingsRegistryPath, kCommSettingsSubKey, name))
        .toString();
}

// Writes through the program's own TReg under the same path and subkey the settings are loaded
// from. The window already exists by then, so a test has to call FormShow or show the window for
// the values to appear.
void store(const QString &name, const QString &text)
{
    TReg reg(kCommSettingsRegistryPath);
    reg.WriteString(kCommSettingsSubKey, name, text);
}

// Each test gets an empty settings folder and a new window that is built but not yet shown. The
// link, the timers and the settings in memory are shared by the whole process, which is why
// TearDown puts part of that state back.
class SerialSetupWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // No port opens unless a test puts the drive on it.
        MapComPortsAway();
        // Building the window here and not in the fixture's constructor puts it after the sandbox
        // has redirected the settings and after the ports are mapped away.
        window = std::make_unique<TSerialsetup>();
    }
    void TearDown() override
    {
        // The window goes first, while the link and the timers it works with are still there.
        window.reset();
        CloseCommChannel();
        TickTimers::instance().WatchdogTimer.stop();
        // Accept and Test set the interval from the typed response delay, 640 in one test for
        // example. Without this line the next test would start with that value.
        TickTimers::instance().setWatchdogInterval(25);
    }

    // Looks through the whole tree below the window, and both name and type have to match. A miss
    // is recorded as a failure but does not stop the test: the caller gets nullptr and must not go
    // on to use it. Calls that drop the result serve as a check that the control exists.
    template <typename T>
    T *child(const QString &name) const
    {
        T *found = window->findChild<T *>(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }
    QLineEdit *edit(const QString &name) const { return child<QLineEdit>(name); }

    // Typing goes through the key filter and the typing limit, as the user's does.
    static void type(QLineEdit *field, const QString &text)
    {
        for (QChar c : text) {
            // The key code is 0 and only the text carries the character, so this reaches filters
            // that judge the text. Backspace needs its own event with a real key code.
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(field, &press);
        }
    }
    // Hands the event straight to the field, so its entering or leaving handler runs at once,
    // without the real keyboard focus moving.
    static void focus(QLineEdit *field, QEvent::Type type)
    {
        QFocusEvent event(type, Qt::TabFocusReason);
        QApplication::sendEvent(field, &event);
    }
    // Replaces the text as a user would and then leaves the field, which sets off its range or
    // address check. Empty text types nothing, so the check sees an empty field. A caller must
    // expect the text to be corrected afterwards.
    static void retype(QLineEdit *field, const QString &text)
    {
        field->clear();
        type(field, text);
        focus(field, QEvent::FocusOut);
    }
    // Shown and activated, so the activation's refill is over before the test types.
    void showWindow()
    {
        window->show();
        window->activateWindow();
        // A failed assertion here returns from this helper only; the calling test carries on with
        // its next line.
        ASSERT_TRUE(WaitFor([&] { return window->isVisible() && window->isActiveWindow(); }));
        QCoreApplication::processEvents();
    }
    // The station rows are covered by the panel.
    bool stationRowsCovered() const
    {
        // Asks isHidden and not isVisible, because isHidden reads the widget's own state. The
        // answer therefore holds while the serial tab is in front and even when the window was
        // never shown. Both halves must agree: panel up and rows away.
        return !child<QWidget>("AdvancedPanel")->isHidden() && child<QWidget>("Station1")->parentWidget()->isHidden();
    }

    // Declared before the window so that the settings are redirected first and stay redirected
    // until after the window is gone.
    SettingsSandbox sandbox;
    std::unique_ptr<TSerialsetup> window;
};

} // namespace

// Names and captions are checked together because the other tests reach every control by its
// object name; a renamed control shows up here first.
TEST_F(SerialSetupWindow, ControlsAreFoundByTheirNames)
{
    EXPECT_EQ(window->windowTitle(), "Communications Setup");
    const std::pair<const char *, const char *> buttons[] = {
        {"OkBtn", "&Accept - Open Comm."}, {"CANCEL", "&Cancel - Close Comm."}, {"HELP", "&Help"},
        {"TestCom", "&Test"},              {"Advanced", "Advanced &Settings"},
    };
    for (const auto &[name, caption] : buttons) EXPECT_EQ(child<QPushButton>(name)->text(), caption);
    const std::pair<const char *, const char *> radios[] = {
        {"SER1", "Direct Serial Link"}, {"SER2", "Ethernet MODBUS/TCP"}, {"SER3", "Radio Link"},
        {"SER4", "TCP/IP Connection"},  {"RS232L", "Direct link (Operator / RS422 / RS485)"},
        {"RS485L", "RS485 (2 Wire multi-drop)"}, {"RS422L", "RS422 (4-Wire)"}, {"DEFAULT_IP", "Direct IP Connection"},
    };
    for (const auto &[name, caption] : radios) EXPECT_EQ(child<QRadioButton>(name)->text(), caption);
    EXPECT_EQ(child<QCheckBox>("ECHOB")->text(), "Echo Back Suppression");
    EXPECT_EQ(child<QCheckBox>("RTSControl")->text(), "RTS Control");
    for (const char *name : {"Address", "BaseAddress", "RESPONSE", "TRANSMIT_DELAY", "IPADDR", "FixedPort502",
                             "TRANSMIT_DELAY_IP", "RESPONSE_DELAY_IP"})
        edit(name);
    // Station controls are numbered from 1 to 8 and share their prefixes, so the row for station 3
    // is S3, Station3, IP3, Port3 and the two delays ending in 3.
    for (int n = 1; n <= 8; ++n) {
        child<QRadioButton>(QStringLiteral("S%1").arg(n));
        for (const char *prefix : {"Station", "IP", "Port", "TRANSMIT_DELAY_IP", "RESPONSE_DELAY_IP"})
            edit(QLatin1String(prefix) + QString::number(n));
    }
    EXPECT_FALSE(edit("FixedPort502")->isEnabled());
    EXPECT_EQ(edit("FixedPort502")->text(), "502");
    for (const char *name : {"Comport", "BAUDR", "PARITY", "STOPBITS", "DATAFORMAT"}) child<QComboBox>(name);
    EXPECT_EQ(child<QComboBox>("Comport")->count(), 20);
    // List positions count from 0 and ports from 1, so position 19 is Com20.
    EXPECT_EQ(child<QComboBox>("Comport")->itemText(19), "Com20");
    EXPECT_EQ(child<QComboBox>("PARITY")->itemText(2), "Even Parity");
    child<QListWidget>("ListStatusSer");
    child<QListWidget>("ListStatus");
    child<QProgressBar>("PBAR1");
    child<QToolButton>("Image33");
    child<QWidget>("AdvancedPanel");
    auto *tabs = child<QTabWidget>("CommunicationPage");
    EXPECT_EQ(tabs->tabText(0), "Serial RS232/RS485");
    EXPECT_EQ(tabs->tabText(1), "Ethernet");
    EXPECT_EQ(child<QLabel>("EX410Link")->text().contains("Ethernet Card Option Manual EX410 (PDF)"), true);
    EXPECT_EQ(child<QLabel>("EX420Link")->text().contains("Ethernet Card Option Manual EX420 (PDF)"), true);
}

// The sandbox is empty, so every value seen here comes from the program's own defaults, for the
// direct address as well as for all eight station rows.
TEST_F(SerialSetupWindow, NothingStoredShowsTheDefaults)
{
    showWindow();
    EXPECT_EQ(child<QTabWidget>("CommunicationPage")->currentIndex(), 0);
    EXPECT_TRUE(child<QRadioButton>("SER1")->isChecked());
    EXPECT_EQ(ActiveMedium(), LinkMedium::Serial);
    EXPECT_EQ(child<QComboBox>("Comport")->currentText(), "Com1");
    EXPECT_EQ(child<QComboBox>("BAUDR")->currentText(), "9600");
    EXPECT_EQ(child<QComboBox>("PARITY")->currentText(), "No Parity");
    EXPECT_EQ(edit("Address")->text(), "1F");
    EXPECT_EQ(edit("RESPONSE")->text(), "100");
    EXPECT_EQ(edit("TRANSMIT_DELAY")->text(), "0");
    EXPECT_EQ(edit("IPADDR")->text(), "192.168.1.20");
    EXPECT_EQ(edit("RESPONSE_DELAY_IP")->text(), "25");
    EXPECT_EQ(edit("TRANSMIT_DELAY_IP")->text(), "1");
    for (int n = 1; n <= 8; ++n) {
        const QString i = QString::number(n);
        EXPECT_EQ(edit("Station" + i)->text(), "STATION " + i);
        EXPECT_EQ(edit("IP" + i)->text(), "192.168.1.20");
        EXPECT_EQ(edit("Port" + i)->text(), "502");
        EXPECT_EQ(edit("RESPONSE_DELAY_IP" + i)->text(), "25");
        EXPECT_EQ(edit("TRANSMIT_DELAY_IP" + i)->text(), "1");
    }
    EXPECT_TRUE(child<QRadioButton>("DEFAULT_IP")->isChecked());
    EXPECT_TRUE(child<QRadioButton>("RS232L")->isChecked());
    EXPECT_FALSE(child<QCheckBox>("ECHOB")->isChecked());
    EXPECT_EQ(child<QProgressBar>("PBAR1")->value(), 0);
    // The direct address covers the station rows until Advanced is pressed.
    EXPECT_TRUE(stationRowsCovered());
    child<QPushButton>("Advanced")->click();
    EXPECT_TRUE(child<QWidget>("AdvancedPanel")->isHidden());
    EXPECT_FALSE(child<QWidget>("Station1")->parentWidget()->isHidden());
    // Position 2 is Com3, so its tooltip must give the device path of port number 3, not 2.
    EXPECT_EQ(child<QComboBox>("Comport")->itemData(2, Qt::ToolTipRole).toString(), platform::SerialDevicePath(3));
}

// The values are stored after the window was built, so this also shows that FormShow reads the
// settings and the constructor's state does not stick.
TEST_F(SerialSetupWindow, StoredModbusTcpAndStationShowTheEthernetTab)
{
    store("MEDIUM", "1");
    store("IP_SELECT", "4");
    store("ECHOBACK", "1");
    store("ADDRESS", "2");
    // Called directly, without showing the window; the checks below do not depend on visibility.
    window->FormShow();
    EXPECT_EQ(child<QTabWidget>("CommunicationPage")->currentIndex(), 1);
    EXPECT_TRUE(child<QRadioButton>("SER2")->isChecked());
    EXPECT_FALSE(child<QRadioButton>("SER1")->isChecked());
    EXPECT_EQ(ActiveMedium(), LinkMedium::Tcp);
    EXPECT_TRUE(child<QRadioButton>("S4")->isChecked());
    // A stored station uncovers the rows by itself, with no press of Advanced.
    EXPECT_FALSE(stationRowsCovered());
    EXPECT_TRUE(child<QCheckBox>("ECHOB")->isChecked());
    EXPECT_TRUE(LinkState.EchoActive);
    // The store holds the address in decimal and the field shows it in hexadecimal with two
    // digits: 2 becomes 02.
    EXPECT_EQ(edit("Address")->text(), "02");
    // The link opens with what the window shows.
    EXPECT_EQ(CurrentCommForm().StationIndex, 4);
}

TEST_F(SerialSetupWindow, TabsChooseTheMediumAtOnce)
{
    showWindow();
    auto *tabs = child<QTabWidget>("CommunicationPage");
    tabs->setCurrentIndex(1);
    EXPECT_TRUE(child<QRadioButton>("SER2")->isChecked());
    EXPECT_FALSE(child<QRadioButton>("SER1")->isChecked());
    // Changing the tab also switches the register base: -1 on Ethernet and back to 0 on the serial
    // tab.
    EXPECT_EQ(CommSettings.RegisterBase, -1);
    EXPECT_EQ(ActiveMedium(), LinkMedium::Tcp);
    // Two values are kept apart here: the active medium follows the tab at once, while the medium
    // in the settings keeps its old value until the choice is accepted.
    EXPECT_EQ(CommSettings.Medium, 0);  // nothing accepted yet
    tabs->setCurrentIndex(0);
    EXPECT_TRUE(child<QRadioButton>("SER1")->isChecked());
    EXPECT_EQ(CommSettings.RegisterBase, 0);
    EXPECT_EQ(ActiveMedium(), LinkMedium::Serial);
}

// The box starts unchecked with nothing stored, so the first click turns the setting on and the
// second turns it off, both without Accept.
TEST_F(SerialSetupWindow, EchoBoxTakesEffectAtOnce)
{
    showWindow();
    child<QCheckBox>("ECHOB")->click();
    EXPECT_TRUE(CommSettings.EchoBack);
    child<QCheckBox>("ECHOB")->click();
    EXPECT_FALSE(CommSettings.EchoBack);
}

TEST_F(SerialSetupWindow, LeavingAFieldChecksIt)
{
    showWindow();
    // Takes the warnings in place of real message boxes, which would otherwise wait for a user. It
    // has to live until the last focus event below.
    platform::ScriptedMessages messages;
    struct Case {
        const char *field;
        const char *typed;
        const char *shown;
        const char *message;  // nullptr: none
    };
    // A number out of range moves to the nearer limit: 3000 becomes 2000 and 0 becomes 5. An empty
    // delay becomes the upper limit, 100, not 0. Addresses are not moved to a limit: 21 is
    // hexadecimal for 33, above 20h, and the field returns to 1F. An incomplete IP address
    // likewise gives way to 192.168.1.20. A valid single digit is only padded, a to 0A.
    const Case cases[] = {
        {"Address", "21", "1F", "Serial Communication Address ranges from 1 - 20h"},
        {"Address", "a", "0A", nullptr},
        {"RESPONSE", "3000", "2000", "Response delay range 5 - 2000 ms"},
        {"RESPONSE", "0", "5", "Response delay range 5 - 2000 ms"},
        {"RESPONSE_DELAY_IP6", "4", "5", "Response delay range 5 - 2000 ms"},
        {"TRANSMIT_DELAY", "150", "100", "Transmission delay range 0 - 100 ms"},
        {"TRANSMIT_DELAY_IP", "", "100", "Transmission delay range 0 - 100 ms"},
        {"TRANSMIT_DELAY_IP2", "7", "7", nullptr},
        {"IPADDR", "192.168.1", "192.168.1.20", "The IP Address is not valid!"},
        {"IP3", "127.0.0.1", "127.0.0.1", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.field + std::string(" ") + c.typed);
        // Emptied for each case, so the count of one below belongs to this case alone.
        messages.clear();
        retype(edit(c.field), QLatin1String(c.typed));
        EXPECT_EQ(edit(c.field)->text(), QLatin1String(c.shown));
        if (c.message) {
            // Stops the test when no message came, since the lines below read the last one.
            ASSERT_EQ(messages.shown().size(), 1u);
            EXPECT_EQ(messages.last().text, QLatin1String(c.message));
            EXPECT_EQ(messages.last().icon, platform::MessageIcon::Warning);
        } else {
            EXPECT_TRUE(messages.shown().empty());
        }
    }
    // Entering a field checks it, too.
    edit("RESPONSE")->setText("1");
    focus(edit("RESPONSE"), QEvent::FocusIn);
    EXPECT_EQ(edit("RESPONSE")->text(), "5");
}

// Covers what the fields refuse while typing, as opposed to the checks made on leaving them.
TEST_F(SerialSetupWindow, FieldsTakeOnlyTheirKeysAndTypingStopsAtTheLimit)
{
    showWindow();
    const struct {
        const char *field;
        const char *typed;
        const char *shown;
    } cases[] = {
        {"Address", "1g-F0", "1F0"},                  // hexadecimal, three characters
        {"RESPONSE", "12x3", "123"},
        {"RESPONSE_DELAY_IP1", "1234567", "12345"},  // five characters
        {"IPADDR", "10.a0.0.1:5", "10.0.0.15"},
        {"IP8", "1.2.3.4.5.6.7.8.9.10.11", "1.2.3.4.5.6.7.8.9.10"},
        {"Port1", "5a0.2", "502"},
        {"Port2", "50x", "50x"},  // only the first station's port is filtered
        {"Station1", "Pump station number one!", "Pump station number on"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.field);
        QLineEdit *field = edit(c.field);
        // The field is never left here, so the range checks do not run. That is why 1F0 and 12345
        // may stay although both are out of range.
        field->clear();
        type(field, QLatin1String(c.typed));
        EXPECT_EQ(field->text(), QLatin1String(c.shown));
    }
    // Backspace passes every filter.
    QLineEdit *address = edit("Address");
    address->setText("1F");
    address->end(false);
    // The text of this event is a control character that is no hexadecimal digit, so a filter
    // looking only at allowed digits would swallow it. With the cursor at the end it removes the
    // F.
    QKeyEvent backspace(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier, QStringLiteral("\b"));
    QApplication::sendEvent(address, &backspace);
    EXPECT_EQ(address->text(), "1");
}

TEST_F(SerialSetupWindow, AcceptOnEthernetWithStationThreeStoresAndSetsTheWatchdog)
{
    // The emulator must listen before the port field is filled, because its port number is only
    // known then.
    DriveEmulator emulator(ParameterTable);
    ASSERT_TRUE(emulator.startTcp());
    // Collects from here on, so the ONLINE line written during the click below is caught.
    EventLogLines log;
    showWindow();
    child<QTabWidget>("CommunicationPage")->setCurrentIndex(1);
    child<QPushButton>("Advanced")->click();
    child<QRadioButton>("S3")->click();
    // Typed only after the window is shown and S3 is chosen; showing the window refills the fields
    // and would overwrite earlier entries.
    retype(edit("RESPONSE_DELAY_IP3"), "640");
    retype(edit("Station3"), "Lift station");
    retype(edit("IP3"), "127.0.0.1");
    edit("Port3")->setText(QString::number(emulator.tcpPort()));
    child<QPushButton>("OkBtn")->click();

    EXPECT_EQ(window->result(), QDialog::Accepted);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(stored("IP_SELECT"), "3");
    EXPECT_EQ(stored("MEDIUM"), "1");
    EXPECT_EQ(stored("RESPONSE_DELAY_IP3"), "640");
    EXPECT_EQ(stored("STATION3"), "Lift station");
    EXPECT_EQ(stored("IP3"), "127.0.0.1");
    // The interval comes from the response delay of the chosen station, 640 in row 3, not from the
    // direct address, whose delay is still the default 25.
    EXPECT_EQ(TickTimers::instance().watchdogInterval(), 640);
    EXPECT_EQ(LinkState.StabilityLevel, 20);
    // "Accept - Open Comm." opens the link with the new settings.
    EXPECT_EQ(log.lines.count(QStringLiteral("Communication ONLINE")), 1);
    EXPECT_TRUE(LinkState.Online);
}

// The ports are mapped away, so this shows that the fields are stored and the watchdog is set
// without any drive answering.
TEST_F(SerialSetupWindow, AcceptOnTheSerialLinkStoresTheFields)
{
    showWindow();
    child<QComboBox>("Comport")->setCurrentIndex(5);
    child<QComboBox>("BAUDR")->setCurrentIndex(3);
    child<QComboBox>("PARITY")->setCurrentIndex(2);
    child<QCheckBox>("RTSControl")->setChecked(true);
    retype(edit("Address"), "20");
    retype(edit("RESPONSE"), "350");
    retype(edit("TRANSMIT_DELAY"), "4");
    child<QPushButton>("OkBtn")->click();

    // Lists are stored as positions, so PORT 5 stands for Com6 and PARITY 2 for Even Parity. The
    // address is typed in hexadecimal and stored in decimal: 20 becomes 32. IP_SELECT 0 is the
    // direct address, as no station was chosen.
    const std::pair<const char *, const char *> expected[] = {
        {"MEDIUM", "0"},   {"PORT", "5"},       {"BAUDRATE", "3"}, {"PARITY", "2"},          {"ADDRESS", "32"},
        {"STOPBITS", "1"}, {"DATABITS", "8"},   {"USB", "1"},      {"RESPONSE_DELAY2", "350"}, {"TRANSMISSION_DELAY2", "4"},
        {"IP_SELECT", "0"},
    };
    for (const auto &[name, text] : expected) EXPECT_EQ(stored(QLatin1String(name)), QLatin1String(text)) << name;
    EXPECT_EQ(TickTimers::instance().watchdogInterval(), 350);
}

TEST_F(SerialSetupWindow, CancelStoresNothingAndClosesTheLink)
{
    EventLogLines log;
    showWindow();
    child<QTabWidget>("CommunicationPage")->setCurrentIndex(1);
    retype(edit("IPADDR"), "127.0.0.1");
    retype(edit("RESPONSE_DELAY_IP"), "900");
    child<QPushButton>("CANCEL")->click();
    EXPECT_EQ(window->result(), QDialog::Rejected);
    // The line is logged once even though this test never opened the link itself.
    EXPECT_EQ(log.lines.count(QStringLiteral("Communication OFFLINE")), 1);
    EXPECT_TRUE(test::StoredSettingsKeys().isEmpty());
    // Row 0 of the table belongs to the direct address, the one typed into IPADDR; stations 1 to 8
    // use the rows of their own number.
    EXPECT_EQ(EthernetStationTable.Rows[0].Host, "192.168.1.20");
    // Shown again, the window shows what is stored.
    showWindow();
    EXPECT_EQ(edit("IPADDR")->text(), "192.168.1.20");
    EXPECT_EQ(edit("RESPONSE_DELAY_IP")->text(), "25");
}

TEST_F(SerialSetupWindow, ActivatingFillsTheStatusListsOnce)
{
    showWindow();
    // showWindow has already activated the window, so this is a further activation, which must not
    // add the first line again.
    window->FormActivate();
    EXPECT_EQ(child<QListWidget>("ListStatus")->item(0)->text(), "Ready to Connect");
    EXPECT_EQ(child<QListWidget>("ListStatusSer")->item(0)->text(), "Ready to Connect");
    AddStatusLine(StatusList::Serial, "Diconnected COM1");
    // One line from the first activation and one added just now; a repeated fill would change the
    // count.
    EXPECT_EQ(child<QListWidget>("ListStatusSer")->count(), 2);
    // Coming back to the window (after a message box, say) keeps what was typed.
    retype(edit("Address"), "05");
    // Sent directly, so the activation handler runs again without another window having to take
    // the focus first.
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(window.get(), &activate);
    EXPECT_EQ(edit("Address")->text(), "05");
    EXPECT_EQ(child<QListWidget>("ListStatusSer")->count(), 2);
}

TEST_F(SerialSetupWindow, TestWhenThePortDoesNotOpenSaysSoAndReadsNothing)
{
    showWindow();
    child<QPushButton>("TestCom")->click();
    auto *list = child<QListWidget>("ListStatusSer");
    // Guards the line below, which reads the last item by count minus one and would have no item
    // in an empty list.
    ASSERT_GE(list->count(), 1);
    EXPECT_FALSE(list->item(list->count() - 1)->text().startsWith(QStringLiteral("Successfully")));
    EXPECT_FALSE(LinkState.Online);
    EXPECT_EQ(child<QProgressBar>("PBAR1")->value(), 0);
    // The buttons must be usable again after a failed test, or the window could not be left
    // through them.
    for (const char *name : {"OkBtn", "CANCEL", "HELP", "TestCom"}) EXPECT_TRUE(child<QPushButton>(name)->isEnabled());
    EXPECT_TRUE(test::StoredSettingsKeys().isEmpty());
}

// Test against a drive on 127.0.0.1, reached through a station row.
class SerialSetupWindowDrive : public SerialSetupWindow {
protected:
    // Runs once before the first test of this suite, because every emulator is built from
    // ParameterTable. The guard covers just the building of the tables.
    static void SetUpTestSuite()
    {
        platform::ThrowOnProgramStop stop;
        BuildDriveTablesAtStartup();
    }
    void SetUp() override
    {
        // The base part comes first because it creates the window that the steps below fill in.
        SerialSetupWindow::SetUp();
        emulator = std::make_unique<DriveEmulator>(ParameterTable);
        ASSERT_TRUE(emulator->startTcp());
        showWindow();
        child<QTabWidget>("CommunicationPage")->setCurrentIndex(1);
        child<QPushButton>("Advanced")->click();
        child<QRadioButton>("S2")->click();
        retype(edit("IP2"), "127.0.0.1");
        edit("Port2")->setText(QString::number(emulator->tcpPort()));
        // 5 and 0 are the lowest delays the fields accept, which keeps the ten reads short and
        // raises no warning on leaving the field.
        retype(edit("RESPONSE_DELAY_IP2"), "5");
        retype(edit("TRANSMIT_DELAY_IP2"), "0");
    }

    // The status reads of the test, after the link opening's identity read.
    std::vector<EmulatorRequest> statusReads() const
    {
        std::vector<EmulatorRequest> reads;
        for (const EmulatorRequest &r : emulator->requests())
            if (r.reg == DriveEmulator::StatusRegister) reads.push_back(r);
        return reads;
    }

    // As a member it outlives TearDown, so the link is closed while the drive is still listening.
    std::unique_ptr<DriveEmulator> emulator;
};

// Each read answered moves the bar on by a tenth, so ten reads end at 100.
TEST_F(SerialSetupWindowDrive, TenStatusReadsFillTheBar)
{
    child<QPushButton>("TestCom")->click();
    EXPECT_EQ(child<QProgressBar>("PBAR1")->value(), 100);
    const std::vector<EmulatorRequest> reads = statusReads();
    ASSERT_EQ(reads.size(), 10u);
    // Function 3 is the MODBUS request for reading holding registers.
    for (const EmulatorRequest &r : reads) EXPECT_EQ(r.function, 3);
    EXPECT_EQ(TickTimers::instance().watchdogInterval(), 5);
    // Test takes the typed settings into memory in order to open the link, but writes none of them
    // to the store.
    EXPECT_EQ(CommSettings.StationIndex, 2);
    EXPECT_TRUE(test::StoredSettingsKeys().isEmpty());
    EXPECT_TRUE(child<QPushButton>("OkBtn")->isEnabled());
}

TEST_F(SerialSetupWindowDrive, TestStopsAtTheFirstFailedRead)
{
    platform::ScriptedMessages messages;  // the error window, answered Abort
    messages.answer(platform::ModalResult::Abort);
    // The link opens; the first status read gets no answer.
    QObject::connect(emulator.get(), &DriveEmulator::requestReceived, [this](const EmulatorRequest &r) {
        // The fault is switched on only when the first status read arrives. Set any earlier, it
        // would also silence the identity read, and the link would not open at all.
        if (r.reg == DriveEmulator::StatusRegister) emulator->setFaults(EmulatorFaults{.silent = true});
    });
    child<QPushButton>("TestCom")->click();
    EXPECT_EQ(child<QProgressBar>("PBAR1")->value(), 0);
    // One request, one error window and an empty bar together show that Abort ends the run, with
    // no retry and none of the nine remaining reads.
    EXPECT_EQ(statusReads().size(), 1u);
    EXPECT_EQ(messages.shown().size(), 1u);
    EXPECT_TRUE(child<QPushButton>("TestCom")->isEnabled());
}

TEST_F(SerialSetupWindow, UsbPictureOpensTheUsbWindow)
{
    // The window lives only while it is shown: what it was is noted then.
    QString title;
    QWidget *owner = nullptr;
    // Set up before the click, since the USB window is dealt with while the click is still being
    // handled. The two variables above are declared first because the callback writes to them.
    AnswerWindow close(QStringLiteral("USBSetup"), [&](QWidget *modal) {
        title = modal->windowTitle();
        owner = modal->parentWidget();
        ClickNamed(modal, "CloseButton");
    });
    child<QToolButton>("Image33")->click();
    EXPECT_TRUE(close.acted());
    EXPECT_EQ(title, "USB Connection");
    // The USB window must belong to the setup window, so that it stays in front of it.
    EXPECT_EQ(owner, window.get());
}

// Needs no settings and no link, so it runs without the fixture and builds the window directly.
TEST(UsbSetupWindow, StepsMoveOnAndCloseCloses)
{
    TUSBSetup usb;
    EXPECT_EQ(usb.windowTitle(), "USB Connection");
    auto *vista = usb.findChild<QTabWidget *>("WindowVISTATabs");
    auto *xp = usb.findChild<QTabWidget *>("WindowXPTabs");
    ASSERT_NE(vista, nullptr);
    ASSERT_NE(xp, nullptr);
    usb.show();
    ASSERT_TRUE(WaitFor([&] { return usb.isVisible(); }));
    EXPECT_TRUE(TUSBSetup::UsesNewerSystemSteps());
    EXPECT_TRUE(vista->isVisible());
    EXPECT_FALSE(xp->isVisible());
    EXPECT_EQ(vista->count(), 3);
    EXPECT_EQ(vista->tabText(2), "Step 3");
    usb.findChild<QPushButton *>("VistaNextStep1")->click();
    EXPECT_EQ(vista->currentIndex(), 1);
    usb.findChild<QPushButton *>("VistaNextStep2")->click();
    EXPECT_EQ(vista->currentIndex(), 2);
    bool olderText = false;
    // The steps for older systems are built even though their tabs stay hidden, so their labels
    // can be found by searching below the hidden widget.
    for (QLabel *label : xp->findChildren<QLabel *>()) olderText |= label->text() == "Click on \"Device Manager\".";
    EXPECT_TRUE(olderText);
    auto *close = usb.findChild<QPushButton *>("CloseButton");
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->text(), "&Close");
    close->click();
    // The window is a local object, so closing only hides it and it can still be asked.
    EXPECT_FALSE(usb.isVisible());
}

} // namespace pemtra::test
