// The commands of the long-lived windows that reach the drive line, clicked
// or typed by the user while one of the line's reads waits for the drive: a
// read of the window's own polling loop, or a read of a keypad cycle beside
// the window (or of the keypad alone), or a parameter write of a transfer
// under its progress window. The running program talks to the emulated drive
// over the serial link; the read's answer comes late, and the user's input is
// queued in the window system while the read waits for it, as a real click
// or key is.
//
// Nothing of a command may happen inside the read: no input reaches a widget
// and no window, box or file dialog comes while a request is in flight, no
// request is turned away, and the read ends on the drive's answer. Then the
// command takes effect, what it sends reaches the drive, what the window shows
// is what the drive answered, and the line goes on (or stays quiet after a
// Stop).

#include "comm/CommState.h"
#include "comm/DriveLine.h"
#include "comm/ParameterTransfer.h"
#include "comm/PollingState.h"
#include "comm/RequestLayer.h"
#include "comm/TransferState.h"
#include "comm/windows/TransferProgressWindow.h"
#include "drive_model/DriveTables.h"
#include "drive_model/ValueConversions.h"
#include "operation/MonitorSetupFile.h"
#include "operation/MonitorState.h"
#include "operation/OperationState.h"
#include "operation/windows/KeypadWindow.h"
#include "operation/windows/MeterSelectionWindow.h"
#include "operation/windows/MonitorPanelWindow.h"
#include "operation/windows/SignalScalingWindow.h"
#include "operation/windows/StatusWindow.h"
#include "platform/MessageLayer.h"
#include "platform/ProgramOptions.h"
#include "platform/Waits.h"
#include "platform/windows/AnalogDisplay.h"
#include "platform/windows/AngularGauge.h"
#include "platform/windows/NumericEdit.h"
#include "platform/windows/LinearGauge.h"
#include "platform/windows/StripChart.h"
#include "tests/DriveEmulator.h"
#include "tests/DriveTableSandbox.h"
#include "tests/EmulatorLink.h"
#include "tests/NamedWindows.h"
#include "tests/ReportTestSupport.h"
#include "tests/RunningProgram.h"
#include "tests/ScriptedFileDialogs.h"
#include "tests/ScriptedMessages.h"
#include "tests/SettingsSandbox.h"
#include "tests/TestSupport.h"
#include "tests/UserInput.h"
#include "trend/TrendRecording.h"
#include "trend/TrendState.h"
#include "trend/windows/TrendDialogs.h"
#include "trend/windows/TrendRecorderWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDial>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QTabWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pemtra::test {
namespace {

using platform::ModalResult;
using Writes = std::vector<std::pair<uint16_t, uint16_t>>;

// The read that waits answers this late: long enough for any input queued in
// its wait to be taken inside it if a wait took input, and far inside the
// response delay below, so the answer is still the read's own.
constexpr int kLateMs = 200;
constexpr int kResponseDelayMs = 3000;
// Only bounds a failing case.
constexpr int kStepDeadlineMs = 20000;

constexpr uint16_t kOperation = 1;
constexpr uint16_t kStatusWord = 32;
constexpr uint16_t kOutputFrequency = 65;
constexpr uint16_t kOutputVoltage = 37;
constexpr uint16_t kOutputCurrent = 38;
constexpr uint16_t kRunSource = 385;
constexpr uint16_t kPGain = 422;
constexpr uint16_t kMaxFrequency = 771;
constexpr uint16_t kSetpoint = 640;

// What the loops' reads, the keypad's cycles and the status block find in the
// drive: ready with a fault to reset (OC), run (2 on the serial link) and
// reference from the PC, S3 running the drive in Hand Mode, PI control on,
// and the signals the windows poll.
const std::pair<uint16_t, uint16_t> kDriveWords[] = {
    {kStatusWord, 0x000C},    {128, 7},    {kOperation, 0},    {16, 0},    {kRunSource, 2},     {384, 0},
    {kSetpoint, 25},          {292, 0},    {293, 0},           {2320, 0},  {1024, 128},         {1025, 0},
    {1026, 0},                {1027, 0},   {1028, 0},          {421, 2},   {kPGain, 200},       {423, 30},
    {425, 7},                 {56, 100},   {57, 200},          {58, 300},  {1488, 1234},        {kMaxFrequency, 600},
    {kOutputFrequency, 4523}, {kOutputVoltage, 2345},          {kOutputCurrent, 123},           {49, 300},
    {1824, 760},              {1825, 755}, {43, 0x05},         {45, 0},    {1830, 96},          {1831, 0},
    {144, 2},                 {145, 9},    {146, 0},           {147, 11},  {130, 1234},         {131, 1000},
    {132, 8192},              {134, 2300}, {135, 310},         {136, 55},  {138, 0x03},         {139, 0x01},
};

// What the read that waits answers instead, once: 200.0 V, or a maximum of 55.0 Hz.
constexpr uint16_t kLateVoltage = 2000;
constexpr uint16_t kLateMaxFrequency = 550;

// Input a widget or a window of the program gets while a request is in
// flight: none may, the request's own windows aside (none comes here).
class InsideRequests : public QObject {
public:
    InsideRequests() { qApp->installEventFilter(this); }
    ~InsideRequests() override { qApp->removeEventFilter(this); }
    InsideRequests(const InsideRequests &) = delete;
    InsideRequests &operator=(const InsideRequests &) = delete;

    QStringList seen;

    // A window it saw shown inside a request holds that request until it is
    // answered: the test answers it there, not after.
    bool ShownInside(const QWidget *window) const { return m_shownInside.contains(window); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!RequestInFlight() || !watched->isWidgetType()) return false;
        auto *widget = static_cast<QWidget *>(watched);
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::KeyPress:
            seen << QStringLiteral("input to \"%1\"").arg(widget->objectName());
            break;
        case QEvent::Show:
            if (widget->isWindow() && widget->windowType() != Qt::ToolTip && widget->windowType() != Qt::Popup) {
                seen << QStringLiteral("the window \"%1\" shown").arg(ExpectedName(widget));
                m_shownInside.insert(widget);
            }
            break;
        default: break;
        }
        return false;
    }

private:
    QSet<const QWidget *> m_shownInside;
};

// A box the program shows, answered and looked at: whether a request was in flight then.
struct AnsweredBox : platform::BoxAnswer {
    explicit AnsweredBox(ModalResult result) : result(result) {}
    ModalResult answerBox(const platform::MessageBoxRequest &box) override
    {
        text = box.text;
        inFlight = RequestInFlight();
        return result;
    }
    ModalResult result;
    QString text;
    bool inFlight = false;
};

// The file dialogs, answered by script, and whether a request was in flight as each came.
class FileDialogsSeen : public platform::ScriptedFileDialogs {
public:
    QString PresentFileDialog(const platform::FileDialogRequest &request) override
    {
        inFlight.push_back(RequestInFlight());
        return ScriptedFileDialogs::PresentFileDialog(request);
    }
    std::vector<bool> inFlight;
};

// The test's own steps, as a user's, never inside a request's wait: a
// timer's step that comes there is done once no request is in flight.
void RunOutsideRequests(const std::function<void()> &action)
{
    if (!RequestInFlight()) {
        action();
        return;
    }
    QTimer::singleShot(1, qApp, [action] { RunOutsideRequests(action); });
}

std::function<void()> OutsideRequests(std::function<void()> action)
{
    return [action = std::move(action)] { RunOutsideRequests(action); };
}

// Whether a click on the middle of `control` reaches it: shown, enabled and
// not covered by another control of its window.
bool UnderTheMouse(QWidget *control)
{
    if (!control || !control->isVisible() || !control->isEnabled()) return false;
    QWidget *window = control->window();
    QWidget *hit = window->childAt(control->mapTo(window, control->rect().center()));
    return hit == control || control->isAncestorOf(hit);
}

// Which window the command belongs to.
enum class Window { Monitor, Trend, Status, Keypad, Transfer };

// Which read waits when the command is given: one of the window's own
// polling loop, or one of the keypad's cycles (the keypad opened over the
// idle window, or shown alone), or a write of the transfer.
enum class During { Loop, Keypad, Transfer };

struct Key {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    const char *text = "";
};

struct Box {
    const char *text;
    ModalResult answer;
};

struct Case {
    const char *name = "";
    Window window = Window::Monitor;
    During during = During::Loop;
    std::function<QWidget *()> control = {};  // clicked while the read waits
    std::vector<Key> keys = {};               // then typed
    std::function<void()> setup = {};         // before the reads start
    std::function<void()> ready = {};         // once they run, before the read that waits
    std::vector<NamedWindows::Step> windows = {};  // the command's windows, in turn
    std::vector<Box> boxes = {};                   // and its boxes
    std::function<bool()> effect = {};             // the command took effect (its windows answered)
    // Afterwards, with the index of the read that waited in the drive's log.
    std::function<void(size_t late)> check = {};
    bool lineGoesOn = true;  // false: the command stops the line
};

class WindowCommandsDuringPolls : public ::testing::Test {
protected:
    void SetUp() override
    {
        MapComPortsAway();
        DriveSelection.SoftwareNumber = DriveEmulator::DefaultSoftwareNumber;
        DriveSelection.CapacityCode = DriveEmulator::DefaultCapacityCode;
        ASSERT_TRUE(RebuildDriveTables());
        ASSERT_TRUE(CopyShippedReportTemplates(program_.folder.path()));
        emulator_ = std::make_unique<DriveEmulator>(ParameterTable);
        ConnectProgramToEmulator(*emulator_, LinkMedium::Serial);
        ASSERT_FALSE(HasFatalFailure());
        CommSettings.ResponseDelay = kResponseDelayMs;
        // The Digital Operator commands show, and nothing asks for a password.
        ProgramOptions.ShowKeypadWarning = false;
        ProgramOptions.PasswordForKeypad = false;
        ProgramOptions.PasswordForDrive = false;
        ASSERT_NE(Moni, nullptr);
        ASSERT_NE(Trender, nullptr);
        ASSERT_NE(OPERATOR, nullptr);
        ASSERT_NE(StatusWin, nullptr);
    }

    void TearDown() override
    {
        TransferAborted = false;
        DisconnectDriveLink();
    }

    const std::vector<EmulatorRequest> &Log() const { return emulator_->requests(); }

    int ReadsOf(uint16_t reg, size_t from = 0) const
    {
        int n = 0;
        for (size_t i = from; i < Log().size(); ++i) n += Log()[i].function == 3 && Log()[i].reg == reg;
        return n;
    }

    Writes WritesFrom(size_t from) const
    {
        Writes writes;
        for (size_t i = from; i < Log().size(); ++i)
            if (Log()[i].function == 6) writes.emplace_back(Log()[i].reg, Log()[i].value);
        return writes;
    }

    // The window the command belongs to, shown modally as the program shows it.
    QDialog *WindowFor(Window window)
    {
        switch (window) {
        case Window::Monitor: return Moni;
        case Window::Trend: return Trender;
        case Window::Keypad: return OPERATOR;
        case Window::Status:
            status_ = std::make_unique<TStatFault>(&program_.form);
            return status_.get();
        case Window::Transfer: break;
        }
        return nullptr;
    }

    // Slot 1 of the panel polls the output voltage, channels 1 and 2 of the
    // recorder the voltage and the current: none of them a keypad cycle reads.
    void ChooseSignals(Window window)
    {
        const auto choose = [](QComboBox *list, const char *name) {
            const int item = *name ? list->findText(QLatin1String(name)) : 0;
            ASSERT_GE(item, 0) << name;
            list->setCurrentIndex(item);
        };
        if (window == Window::Monitor)
            for (int slot = 1; slot <= 4; ++slot)
                choose(Moni->Slots[static_cast<size_t>(slot)].MonSig, slot == 1 ? "Output Voltage" : "");
        if (window == Window::Trend)
            for (int k = 1; k <= 6; ++k)
                choose(Trender->Signal[static_cast<size_t>(k)], k == 1 ? "Output Voltage" : k == 2 ? "Output Current" : "");
    }

    // The loop's start, or the keypad opened over the idle window.
    void StartReads(Window window, During during)
    {
        if (during == During::Keypad && window != Window::Keypad) {
            if (window == Window::Monitor) Moni->DigitalOperator2->click();
            if (window == Window::Trend) Trender->DigitalOperator2->click();
            if (window == Window::Status) status_->DigitalOperator2->click();
            return;
        }
        if (window == Window::Monitor) Moni->Start1->click();
        if (window == Window::Trend) Trender->START1->click();
        if (window == Window::Status) status_->StartB1->click();
    }

    bool ReadsRun(During during) const
    {
        if (during == During::Keypad)
            return OPERATOR->isVisible() && OPERATOR->windowTitle().contains(QStringLiteral("PC Control")) &&
                   ReadsOf(kRunSource) >= 2;
        return ReadsOf(kOutputVoltage) >= 2;
    }

    // Whether the window shows what the read that waited answered; looked at
    // once the next request (the panel, the recorder) or the next pass or
    // cycle (the status window, the keypad) has begun.
    bool ShowsTheLateAnswer(Window window, During during) const
    {
        if (during == During::Keypad) return OPERATOR->MaxFreqLabel2->text() == QStringLiteral("55.00");
        switch (window) {
        case Window::Monitor: {
            // Every reading of slot 1 is a point of its strip chart.
            const platform::StripChart *chart = Moni->Slots[1].CHART;
            for (int row = 0; row < chart->data().pointCount(); ++row)
                if (const std::optional<double> v = chart->data().value(row, 0); v && std::abs(*v - 200.0) < 1e-3)
                    return true;
            return false;
        }
        case Window::Trend: {
            // In percent of the 460 V full scale.
            const platform::StripChart *chart = Trender->OSC1;
            for (int row = 0; row < chart->data().pointCount(); ++row)
                if (const std::optional<double> v = chart->data().value(row, 0); v && std::abs(*v - 100 * 200.0 / 460) < 1e-3)
                    return true;
            return false;
        }
        case Window::Status: return status_->U04->text() == QStringLiteral("200.0");
        default: return true;
        }
    }

    // Every reader still on the line made two rounds since `from`: a
    // polling loop two reads of the output voltage, the keypad two cycles
    // (each reads the run source).
    bool LineGoesOn(size_t from) const
    {
        return (!AnyPollingLoop() || (PollingLoopRunning() && ReadsOf(kOutputVoltage, from) >= 2)) &&
               (!PollingState.KeypadActive || ReadsOf(kRunSource, from) >= 2);
    }

    void CloseTheWindow(Window window)
    {
        switch (window) {
        case Window::Monitor: Moni->CloseButton->click(); break;
        case Window::Trend: Trender->CloseButton->click(); break;
        case Window::Status: status_->CloseButton->click(); break;
        case Window::Keypad: OPERATOR->close(); break;
        case Window::Transfer: break;
        }
    }

    void Run(const Case &c);

    DriveTableSandbox sandbox_;
    SettingsSandbox settings_;
    platform::ScriptedMessages messages_;
    FileDialogsSeen dialogs_;
    ProgramTables tables_;
    RunningProgram program_;
    std::unique_ptr<DriveEmulator> emulator_;
    std::unique_ptr<TStatFault> status_;
    QTemporaryDir files_;
    // The answers of the boxes the cases expect; an answer a failing case
    // left queued stays valid.
    std::deque<AnsweredBox> boxes_;
};

void WindowCommandsDuringPolls::Run(const Case &c)
{
    SCOPED_TRACE(c.name);
    emulator_->clearFaults();
    for (const auto &[reg, value] : kDriveWords) emulator_->setRegister(reg, value);
    emulator_->clearRequests();
    messages_.clear();
    TransferAborted = false;
    EventLogLines log;
    InsideRequests inside;

    const size_t boxesBefore = boxes_.size();
    for (const Box &box : c.boxes) messages_.answerWith(boxes_.emplace_back(box.answer));
    const size_t fileDialogsBefore = dialogs_.inFlight.size();
    size_t windowsAnswered = 0;
    std::vector<NamedWindows::Step> steps;
    for (const NamedWindows::Step &step : c.windows)
        steps.push_back({step.name, [&windowsAnswered, &inside, act = step.act](QWidget *window) {
                             const auto answer = [&windowsAnswered, act, shown = QPointer<QWidget>(window)] {
                                 ++windowsAnswered;
                                 if (act && shown) act(shown);
                             };
                             if (inside.ShownInside(window))
                                 answer();
                             else
                                 RunOutsideRequests(answer);
                         }});

    // The read that waits: the next one of the output voltage (the loops)
    // or of the maximum frequency (a keypad cycle), or the transfer's third
    // parameter write. Its answer, late, differs from the drive's answers
    // before and after it; the input is queued in its wait.
    const bool keypadRead = c.during == During::Keypad;
    const uint16_t lateRegister = keypadRead ? kMaxFrequency : kOutputVoltage;
    bool armed = false;
    std::optional<size_t> late;
    bool queuedInFlight = false;
    bool lateShown = false;
    int parameterWrites = 0;
    const auto give = [&] {
        queuedInFlight = RequestInFlight();
        QWidget *control = c.control();
        if (!control || !QueueUserClick(control)) return;
        for (const Key &key : c.keys) QueueUserKey(control, key.key, key.modifiers, QString::fromLatin1(key.text));
    };
    const QMetaObject::Connection watch = QObject::connect(
        emulator_.get(), &DriveEmulator::requestReceived, emulator_.get(), [&](const EmulatorRequest &r) {
            const size_t index = Log().size() - 1;
            if (late && !lateShown && index > *late && (c.window == Window::Monitor || c.window == Window::Trend ||
                                                        (r.function == 3 && r.reg == kStatusWord)))
                lateShown = ShowsTheLateAnswer(c.window, c.during);
            if (c.during == During::Transfer) {
                if (r.function != 6 || r.reg >= StoreCommandRegister || ++parameterWrites != 3) return;
            } else if (!armed || r.function != 3 || r.reg != lateRegister) {
                return;
            }
            armed = false;
            late = index;
            if (c.during != During::Transfer) {
                const uint16_t usual = *emulator_->registerValue(lateRegister);
                emulator_->setRegister(lateRegister, keypadRead ? kLateMaxFrequency : kLateVoltage);
                // Put back once this answer is made.
                QTimer::singleShot(0, emulator_.get(), [this, lateRegister, usual] {
                    emulator_->setRegister(lateRegister, usual);
                });
            }
            emulator_->setFaults(EmulatorFaults{.lateByMs = kLateMs}, 1);
            give();
        });

    std::optional<size_t> quietFrom;  // the line's log when a stopping command took effect
    if (c.window == Window::Transfer) {
        NamedWindows windows(steps);
        const TransferResult result = TransmitAllParameters(ParameterTable, 0, TransmitEverything);
        EXPECT_TRUE(WaitFor(c.effect));
        if (late && c.check) c.check(*late);
        EXPECT_FALSE(result.Succeeded);
        EXPECT_EQ(result.Written, parameterWrites);
        EXPECT_EQ(result.LineBusy, 0);
    } else {
        QDialog *window = WindowFor(c.window);
        ASSERT_NE(window, nullptr);
        NamedWindows windows(steps, kStepDeadlineMs);
        WindowScript script(ExpectedName(window), kStepDeadlineMs);
        // A step's condition is looked at as soon as the step before it was
        // posted: each waits for the action before it to have run.
        bool started = false;
        bool readied = false;
        std::optional<size_t> atEffect;  // the drive's log when the command took effect
        script
            .then(OutsideRequests([&] {
                ChooseSignals(c.window);
                if (c.setup) c.setup();
                // A loop's start runs the loop: the steps after it come from inside.
                started = true;
                StartReads(c.window, c.during);
            }))
            .when("the reads run", [&] { return started && ReadsRun(c.during); }, OutsideRequests([&] {
                      if (c.ready) c.ready();
                      readied = true;
                  }))
            .when("the control shown", [&] { return readied && UnderTheMouse(c.control()); }, [&] { armed = true; })
            .when("the command taken",
                  [&] {
                      if (!late || windowsAnswered != c.windows.size() || (c.effect && !c.effect())) return false;
                      atEffect = Log().size();
                      if (!c.lineGoesOn) quietFrom = atEffect;
                      return true;
                  })
            .when("the line going on after it",
                  [&] { return !c.lineGoesOn || (lateShown && LineGoesOn(*atEffect)); },
                  OutsideRequests([&] {
                      if (c.check) c.check(*late);
                      CloseTheWindow(c.window);
                  }));
        script.exec(*window);
    }
    QObject::disconnect(watch);
    EXPECT_TRUE(WaitFor([] { return !PollingLoopRunning() && !KeypadCycleRunning() && !RequestInProgress(); }));
    if (OPERATOR->isVisible()) OPERATOR->close();
    status_.reset();

    // Nothing of the command inside the read.
    ASSERT_TRUE(late.has_value()) << "the read never came";
    EXPECT_TRUE(queuedInFlight) << "the input was queued outside the read";
    for (const QString &seen : inside.seen) ADD_FAILURE() << "inside a request: " << seen.toStdString();
    for (size_t i = fileDialogsBefore; i < dialogs_.inFlight.size(); ++i)
        EXPECT_FALSE(dialogs_.inFlight[i]) << "a file dialog came inside a request";
    std::vector<QString> shown;
    for (const platform::MessageBoxRequest &m : messages_.shown()) shown.push_back(m.text);
    std::vector<QString> expected;
    for (const Box &box : c.boxes) expected.push_back(QString::fromLatin1(box.text));
    EXPECT_EQ(shown, expected);
    for (size_t i = boxesBefore; i < boxes_.size(); ++i)
        EXPECT_FALSE(boxes_[i].inFlight) << "the box \"" << boxes_[i].text.toStdString() << "\" came inside a request";
    for (const QString &line : log.lines) {
        EXPECT_FALSE(line.contains(TurnedAwayText())) << line.toStdString();
        EXPECT_FALSE(line.startsWith(QStringLiteral("Communication Error"))) << line.toStdString();
    }
    // The read ended on the drive's answer: it was not sent again, and the
    // window shows what it answered.
    if (*late + 1 < Log().size()) {
        const EmulatorRequest &read = Log()[*late];
        const EmulatorRequest &next = Log()[*late + 1];
        EXPECT_FALSE(next.function == read.function && next.reg == read.reg && next.value == read.value)
            << "the read that waited was sent again";
    }
    if (c.lineGoesOn && c.during != During::Transfer) {
        EXPECT_TRUE(lateShown) << "the window does not show the answer of the read that waited";
    }
    // A command that stopped the line left it quiet.
    if (quietFrom) {
        EXPECT_EQ(Log().size(), *quietFrom) << "requests after the line stopped";
    }
    EXPECT_FALSE(AnyPollingLoop());
    EXPECT_FALSE(PollingState.KeypadActive);
}

TEST_F(WindowCommandsDuringPolls, WaitForTheReadThenTakeEffectAndReachTheDrive)
{
    TMoni &moni = *Moni;
    TTrender &trend = *Trender;
    TOPERATOR &keypad = *OPERATOR;
    const QString setupFile = files_.filePath(QStringLiteral("panel.PTM"));
    const QString savedSetup = files_.filePath(QStringLiteral("saved.PTM"));
    const QString savedTrend = files_.filePath(QStringLiteral("saved.PTO"));

    // The command's writes reached the drive, which holds them.
    const auto wrote = [this](Writes expected) {
        return [this, expected] {
            for (const auto &[reg, value] : expected)
                if (emulator_->registerValue(reg) != value) return false;
            return WritesFrom(0).size() >= expected.size();
        };
    };
    // They came after the read that waited, each once.
    const auto wroteOnce = [this](Writes expected) {
        return [this, expected](size_t late) { EXPECT_EQ(WritesFrom(late), expected); };
    };
    // Typed into a box: its text cleared first (the cursor to its end, then
    // back over as many characters as the longest box holds), Return last.
    std::vector<Key> clearBox = {{Qt::Key_End}};
    for (int i = 0; i < 10; ++i) clearBox.push_back({Qt::Key_Backspace, Qt::NoModifier, "\b"});
    const auto typed = [&clearBox](std::vector<Key> keys) {
        std::vector<Key> all = clearBox;
        all.insert(all.end(), keys.begin(), keys.end());
        all.push_back({Qt::Key_Return, Qt::NoModifier, "\r"});
        return all;
    };

    const Case cases[] = {
        // ------------------------------------------------------------ monitor panel
        {.name = "monitor: Stop",
         .window = Window::Monitor,
         .during = During::Loop,
         .control = [&] { return moni.Stop1; },
         .effect = [] { return !PollingState.MonitorPolling && !PollingLoopRunning(); },
         .check =
             [&](size_t) {
                 // Every meter is left reset, none showing the read that was in flight at the Stop.
                 for (int slot = 1; slot <= 4; ++slot) {
                     SCOPED_TRACE(slot);
                     EXPECT_DOUBLE_EQ(moni.Slots[static_cast<size_t>(slot)].L->value(), 0.0);
                     EXPECT_EQ(moni.Slots[static_cast<size_t>(slot)].V->text(), NoReadingText);
                 }
                 EXPECT_TRUE(moni.Slots[1].MonSig->isEnabled());
             },
         .lineGoesOn = false},
        {.name = "monitor: Start beside the keypad",
         .window = Window::Monitor,
         .during = During::Keypad,
         .control = [&] { return moni.Start1; },
         .effect = [&] { return PollingState.MonitorPolling && PollingLoopRunning() && moni.LoopStep() >= 1; },
         .check =
             [&](size_t) {
                 EXPECT_TRUE(keypad.isVisible());
                 EXPECT_EQ(moni.Slots[1].V->text(), QStringLiteral("234.5"));
             }},
        {.name = "monitor: Digital Operator",
         .window = Window::Monitor,
         .during = During::Loop,
         .control = [&] { return moni.DigitalOperator2; },
         .effect = [&] { return keypad.isVisible(); },
         .check = [&](size_t) { EXPECT_EQ(keypad.parentWidget(), &moni); }},
        {.name = "monitor: Meter Type",
         .window = Window::Monitor,
         .during = During::Loop,
         .control = [&] { return moni.Slots[1].SetMeter; },
         .windows = {{QStringLiteral("SETMONI"),
                      [](QWidget *window) {
                          if (auto *linear = NamedChild<QRadioButton>(window, "LN1S")) linear->click();
                          ClickNamed(window, "SpeedButton1");
                      }}},
         .effect = [&] { return !SETMONI->isVisible(); },
         .check =
             [&](size_t) {
                 // The readings go on on the linear gauge, alone.
                 EXPECT_FALSE(moni.Slots[1].LN->isHidden());
                 EXPECT_TRUE(moni.Slots[1].L->isHidden());
                 EXPECT_DOUBLE_EQ(moni.Slots[1].LN->value(), 234.5);
             }},
        {.name = "monitor: Set Scale",
         .window = Window::Monitor,
         .during = During::Loop,
         .control = [&] { return moni.Slots[1].SetScale; },
         .windows = {{QStringLiteral("SCALE"),
                      [](QWidget *) {
                          SCALE->MaxL->setText(QStringLiteral("300.00"));
                          SCALE->CB1->setChecked(true);
                          SCALE->OKBTN->click();
                      }}},
         .effect = [] { return !SCALE->isVisible(); },
         .check =
             [&](size_t) {
                 EXPECT_TRUE(ScaleSettings.MonitorScaleActive[1]);
                 EXPECT_DOUBLE_EQ(moni.Slots[1].LN->maximum(), 300.0);
                 EXPECT_DOUBLE_EQ(moni.Slots[1].LN->value(), 234.5);
             }},
        {.name = "monitor: Open",
         .window = Window::Monitor,
         .during = During::Loop,
         .control = [&] { return moni.OpenFile; },
         .setup =
             [&] {
                 MonitorSetupSignals chosen;
                 for (const auto &[slot, name] : {std::pair{1, "Output Voltage"}, std::pair{2, "Output Current"}}) {
                     chosen.SignalText[slot] = QLatin1String(name);
                     chosen.SignalIndex[slot] = moni.Slots[slot].MonSig->findText(chosen.SignalText[slot]);
                 }
                 ASSERT_TRUE(WriteMonitorSetupFile(setupFile, chosen));
                 dialogs_.answer(setupFile);
             },
         // Open stops the panel first.
         .effect =
             [&] {
                 return !PollingLoopRunning() && moni.Slots[2].MonSig->currentText() == QStringLiteral("Output Current");
             },
         .check = [&](size_t) { EXPECT_TRUE(moni.Slots[2].MonSig->isEnabled()); },
         .lineGoesOn = false},
        {.name = "monitor: Save",
         .window = Window::Monitor,
         .during = During::Loop,
         .control = [&] { return moni.SaveFile; },
         .setup = [&] { dialogs_.answer(savedSetup); },
         // Save stops the panel first.
         .effect = [&] { return !PollingLoopRunning() && QFile::exists(savedSetup); },
         .check =
             [&](size_t) {
                 MonitorSetupValues values;
                 EXPECT_TRUE(ReadMonitorSetupFile(savedSetup, values));
                 EXPECT_EQ(values.Signal[1], moni.Slots[1].MonSig->currentIndex());
             },
         .lineGoesOn = false},
        {.name = "monitor: PI tuner Set P-Gain",
         .window = Window::Monitor,
         .during = During::Loop,
         .control = [&] { return moni.PGB; },
         .ready =
             [&] {
                 moni.MonitorSelection->setCurrentIndex(1);
                 moni.PKNOB->setValue(300);
             },
         .effect = wrote({{kPGain, 300}, {StoreCommandRegister, 0}}),
         .check =
             [&](size_t late) {
                 // The value with its store command, once, at the next PI step.
                 EXPECT_EQ(WritesFrom(late), (Writes{{kPGain, 300}, {StoreCommandRegister, 0}}));
                 EXPECT_FALSE(MonitorPanelState.PGainChanged);
                 EXPECT_EQ(moni.PGAIN_LBL->text(), QStringLiteral("3.00"));
             }},
        // ------------------------------------------------------------ trend recorder
        {.name = "trend: Stop",
         .window = Window::Trend,
         .during = During::Loop,
         .control = [&] { return trend.STOP1; },
         .effect = [] { return !PollingState.TrendRecording && !PollingLoopRunning(); },
         .check =
             [&](size_t) {
                 EXPECT_TRUE(trend.Signal[1]->isEnabled());
                 EXPECT_TRUE(trend.Trigger1->isEnabled());
             },
         .lineGoesOn = false},
        {.name = "trend: Start beside the keypad",
         .window = Window::Trend,
         .during = During::Keypad,
         .control = [&] { return trend.START1; },
         .effect = [&] { return PollingState.TrendRecording && PollingLoopRunning() && ReadsOf(kOutputCurrent) >= 1; },
         .check =
             [&](size_t) {
                 EXPECT_TRUE(keypad.isVisible());
                 EXPECT_GE(trend.OSC1->data().pointCount(), 2);
             }},
        {.name = "trend: Digital Operator",
         .window = Window::Trend,
         .during = During::Loop,
         .control = [&] { return trend.DigitalOperator2; },
         .effect = [&] { return keypad.isVisible(); },
         .check = [&](size_t) { EXPECT_EQ(keypad.parentWidget(), &trend); }},
        {.name = "trend: Signal Colors",
         .window = Window::Trend,
         .during = During::Loop,
         .control = [&] { return trend.BitBtn1; },
         .windows = {{QStringLiteral("SIGCOLOR"), [](QWidget *window) { ClickNamed(window, "OKBTN"); }}},
         .effect = [] { return !SignalColorsWindow->isVisible(); }},
        {.name = "trend: Record to file",
         .window = Window::Trend,
         .during = During::Keypad,
         .control = [&] { return trend.Recording1; },
         .setup =
             [] {
                 QFile::remove(TrendRecordingPath());
                 TrendRecordFilePresent = false;
                 TrendRecordUnsaved = false;
             },
         .effect = [] { return TrendRecordingOn && QFile::exists(TrendRecordingPath()); },
         .check =
             [&](size_t) {
                 EXPECT_FALSE(trend.Recording1->isEnabled());
                 trend.Recording_Off1->click();
                 EXPECT_FALSE(TrendRecordingOn);
             }},
        {.name = "trend: Sample Rate",
         .window = Window::Trend,
         .during = During::Keypad,
         .control = [&] { return trend.CustRate; },
         .ready =
             [&] {
                 trend.MainPageControl->setCurrentIndex(1);
                 trend.SampleBox->setCurrentIndex(5);
             },
         .windows = {{QStringLiteral("SMP"),
                      [](QWidget *window) {
                          if (auto *rate = NamedChild<QLineEdit>(window, "SAMPLER")) rate->setText(QStringLiteral("7"));
                          ClickNamed(window, "CtrlOK");
                      }}},
         .effect = [] { return RecordDecimation == 7; },
         .check = [](size_t) { EXPECT_EQ(TrendSampleRate, 7); }},
        {.name = "trend: Trigger level",
         .window = Window::Trend,
         .during = During::Keypad,
         .control = [&] { return trend.TRIGGERLEV; },
         .keys = typed({{Qt::Key_4, Qt::NoModifier, "4"}, {Qt::Key_0, Qt::NoModifier, "0"}}),
         .ready = [&] { trend.MainPageControl->setCurrentIndex(1); },
         .effect = [] { return TriggerSettings.Level == 40; },
         .check = [&](size_t) { EXPECT_EQ(trend.TRIGGERLEV->text(), TrendTriggerLevelText(40)); }},
        {.name = "trend: Save",
         .window = Window::Trend,
         .during = During::Keypad,
         .control = [&] { return trend.SaveRecord1; },
         .setup =
             [&] {
                 // A recording made before, not yet saved.
                 QFile recording(TrendRecordingPath());
                 ASSERT_TRUE(recording.open(QIODevice::WriteOnly));
                 recording.write("recorded\r\n");
                 recording.close();
                 TrendRecordFilePresent = true;
                 TrendRecordUnsaved = true;
                 dialogs_.answer(savedTrend);
             },
         .boxes = {{"Save recording?", ModalResult::Yes}},
         .effect = [&] { return !TrendRecordUnsaved && QFile::exists(savedTrend); },
         .check =
             [&](size_t) {
                 QFile saved(savedTrend);
                 ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
                 EXPECT_EQ(saved.readAll(), QByteArray("recorded\r\n"));
             }},
        // ------------------------------------------------------------ status window
        {.name = "status: Stop",
         .window = Window::Status,
         .during = During::Loop,
         .control = [&] { return status_->StopB1; },
         .effect = [] { return !PollingState.StatusPolling && !PollingLoopRunning(); },
         // The pass the Stop came in was the last: no pass began after it.
         .check = [&](size_t late) { EXPECT_EQ(ReadsOf(kStatusWord, late), 0); },
         .lineGoesOn = false},
        {.name = "status: Start beside the keypad",
         .window = Window::Status,
         .during = During::Keypad,
         .control = [&] { return status_->StartB1; },
         .effect = [&] { return PollingState.StatusPolling && ReadsOf(kOutputVoltage) >= 1; },
         .check = [&](size_t) { EXPECT_TRUE(keypad.isVisible()); }},
        {.name = "status: Digital Operator",
         .window = Window::Status,
         .during = During::Loop,
         .control = [&] { return status_->DigitalOperator2; },
         .effect = [&] { return keypad.isVisible(); },
         .check = [&](size_t) { EXPECT_EQ(keypad.parentWidget(), status_.get()); }},
        {.name = "status: Preview",
         .window = Window::Status,
         .during = During::Loop,
         .control = [&] { return status_->Preview; },
         .windows = {{QStringLiteral("QPrintPreviewDialog"), [](QWidget *window) { CloseWindow(window); }}}},
        // ------------------------------------------------------------ keypad
        {.name = "keypad: AUTO",
         .window = Window::Keypad,
         .during = During::Keypad,
         .control = [&] { return keypad.Run; },
         .effect = wrote({{kOperation, 1}}),
         .check = wroteOnce({{kOperation, 1}})},
        {.name = "keypad: OFF",
         .window = Window::Keypad,
         .during = During::Keypad,
         .control = [&] { return keypad.STOP1; },
         .setup = [&] { emulator_->setRegister(kOperation, 1); },
         .effect = wrote({{kOperation, 0}}),
         .check = wroteOnce({{kOperation, 0}})},
        // Over the serial link the hand bit of S3 is 64, beside the run bit.
        {.name = "keypad: HAND",
         .window = Window::Keypad,
         .during = During::Keypad,
         .control = [&] { return keypad.HAND; },
         .effect = wrote({{292, 1}, {kOperation, 65}}),
         .check =
             [&](size_t late) {
                 EXPECT_EQ(WritesFrom(late), (Writes{{292, 1}, {kOperation, 65}}));
                 // The drive's hand reference shows.
                 EXPECT_TRUE(keypad.SELECTION02->isChecked());
                 EXPECT_EQ(keypad.REF2->text(), QStringLiteral("0.00"));
             }},
        {.name = "keypad: RESET",
         .window = Window::Keypad,
         .during = During::Keypad,
         .control = [&] { return keypad.Image10; },
         .effect = wrote({{kOperation, 8}}),
         .check = wroteOnce({{kOperation, 8}})},
        {.name = "keypad: set-point typed",
         .window = Window::Keypad,
         .during = During::Keypad,
         .control = [&] { return keypad.REF1; },
         .keys = typed({{Qt::Key_3, Qt::NoModifier, "3"}, {Qt::Key_1, Qt::NoModifier, "1"}}),
         // No fault: the fault display would cover the box.
         .setup = [&] { emulator_->setRegister(kStatusWord, 0x0004); },
         .ready = [&] { keypad.SELECTION01->setChecked(true); },
         .effect = wrote({{kSetpoint, 31}, {2320, 0}}),
         .check =
             [&](size_t late) {
                 // One Return, one set-point with its enter command.
                 EXPECT_EQ(WritesFrom(late), (Writes{{kSetpoint, 31}, {2320, 0}}));
                 EXPECT_EQ(keypad.REF1->text(), QStringLiteral("31"));
             }},
        {.name = "keypad: PC Control OFF",
         .window = Window::Keypad,
         .during = During::Keypad,
         .control = [&] { return keypad.OFF1; },
         .effect = wrote({{kRunSource, 0}, {384, 0}, {2320, 0}}),
         .check =
             [&](size_t late) {
                 EXPECT_EQ(WritesFrom(late), (Writes{{kRunSource, 0}, {384, 0}, {2320, 0}}));
                 // The next cycles find the PC's control off.
                 EXPECT_TRUE(keypad.ON1->isEnabled());
                 EXPECT_EQ(keypad.windowTitle(), QStringLiteral("Pemtra Keypad : ONLINE"));
             }},
        // ------------------------------------------------------------ transfer
        {.name = "transfer: Abort",
         .window = Window::Transfer,
         .during = During::Transfer,
         .control = [] { return StatusWin->Cancel; },
         .effect = [] { return TransferAborted && !StatusWin->isVisible(); },
         .check =
             [&](size_t late) {
                 // The write in flight went through and was the last, then the store command.
                 EXPECT_EQ(emulator_->registerValue(Log()[late].reg), Log()[late].value);
                 EXPECT_EQ(WritesFrom(late + 1), (Writes{{StoreCommandRegister, 0}}));
             }},
    };
    for (const Case &c : cases) {
        Run(c);
        if (HasFatalFailure()) return;
    }
}

} // namespace
} // namespace pemtra::test
