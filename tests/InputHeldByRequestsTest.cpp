// What the user types, clicks and turns in a window of the program while a
// drive request waits, and the window's close box clicked last: held back
// until the request has ended, then handled whole and in order, however the
// request ended, a shortcut with the window active as it was when typed. No
// piece of it reaches the window inside the request or while a box blocks
// the window: a box that comes with the request's end (its own "Error
// Detected", the transfer's question, the message that the set was cut
// short) keeps it until the box has closed. Input for a window that a box
// blocked before the request began is dropped, as the desktop drops it
// without a request, and so is input for a window the program closed
// meanwhile. The request's own box takes the user's clicks and keys at once.
//
// The rule that holds the input reads Qt's private window-system queue; these
// rows are what fails when a Qt update changes what it reads there.

#include "comm/CommState.h"
#include "comm/CommStatusLists.h"
#include "comm/LinkOpening.h"
#include "comm/RequestLayer.h"
#include "comm/TransferState.h"
#include "comm/windows/TransferProgressWindow.h"
#include "drive_model/DriveState.h"
#include "platform/AppState.h"
#include "platform/MainCommand.h"
#include "platform/MessageLayer.h"
#include "platform/Waits.h"
#include "platform/windows/WidgetFileDialogs.h"
#include "tests/DriveEmulator.h"
#include "tests/DriveTableSandbox.h"
#include "tests/EmulatorLink.h"
#include "tests/NamedWindows.h"
#include "tests/RealBoxes.h"
#include "tests/RunningProgram.h"
#include "tests/SettingsSandbox.h"
#include "tests/TestSupport.h"
#include "tests/UserInput.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QSpinBox>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pemtra::test {
namespace {

// A window of notes beside the program's own: an edit to type into, a
// button to click, a spin box to turn the wheel on, Ctrl+S to save. It notes
// each piece of input as it is handled, with whether a request was in flight
// and whether a box was up then.
class NotesWindow : public QObject {
public:
    struct Taken {
        QString what;
        bool inRequest;
        bool underBox;
        bool operator==(const Taken &) const = default;
    };

    explicit NotesWindow(const QString &name = QStringLiteral("Notes"))
    {
        window.setObjectName(name);
        window.resize(300, 120);
        button.setGeometry(10, 10, 120, 30);
        edit.setGeometry(10, 60, 200, 30);
        spin.setGeometry(140, 10, 80, 30);
        edit.installEventFilter(this);
        window.installEventFilter(this);
        connect(&button, &QPushButton::clicked, this, [this] { note(QStringLiteral("click")); });
        connect(&save, &QShortcut::activated, this, [this] { note(QStringLiteral("save")); });
        connect(&spin, &QSpinBox::valueChanged, this,
                [this](int value) { note(QStringLiteral("wheel to %1").arg(value)); });
    }

    void open()
    {
        taken.clear();
        edit.clear();
        {
            const QSignalBlocker quiet(&spin);
            spin.setValue(0);
        }
        window.show();
        window.activateWindow();
        edit.setFocus();
    }

    // Keys "a" and "b" into the edit, Ctrl+S, a wheel turn on the spin box, a
    // click on the button, the close box.
    void giveInput()
    {
        QueueUserKey(&edit, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QueueUserKey(&edit, Qt::Key_B, Qt::NoModifier, QStringLiteral("b"));
        QueueUserKey(&edit, Qt::Key_S, Qt::ControlModifier);
        QueueUserWheel(&spin, 1);
        QueueUserClick(&button);
        QueueUserClose(&window);
    }

    QString list() const
    {
        QStringList all;
        for (const Taken &t : taken)
            all << t.what + (t.inRequest ? QStringLiteral(" [in a request]") : QString()) +
                       (t.underBox ? QStringLiteral(" [under a box]") : QString());
        return all.isEmpty() ? QStringLiteral("nothing") : all.join(QStringLiteral(", "));
    }

    QWidget window;
    QPushButton button{QStringLiteral("Note"), &window};
    QLineEdit edit{&window};
    QSpinBox spin{&window};
    QShortcut save{QKeySequence(Qt::CTRL | Qt::Key_S), &window};
    std::vector<Taken> taken;

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (object == &edit && event->type() == QEvent::KeyPress)
            note(static_cast<QKeyEvent *>(event)->text());
        if (object == &window && event->type() == QEvent::Close && event->spontaneous()) note(QStringLiteral("close"));
        return false;
    }

private:
    void note(const QString &what)
    {
        taken.push_back({what, RequestInFlight(), QApplication::activeModalWidget() != nullptr});
    }
};

void PrintTo(const NotesWindow::Taken &taken, std::ostream *out)
{
    *out << taken.what.toStdString() << (taken.inRequest ? " in a request" : "") << (taken.underBox ? " under a box" : "");
}

constexpr int kParameterWrites = 12;  // of the set the drive gets before the trouble

bool IsParameterWrite(const EmulatorRequest &r)
{
    return r.function == 6 && r.reg != DriveEmulator::StoreCommandRegister &&
           r.reg != DriveEmulator::EnterCommandRegister;
}

// "Overwrite Pemtra parameters?" and any other box of the program, by its text.
NamedWindows::Step Box(const QString &startsWith, QMessageBox::StandardButton answer)
{
    return {QStringLiteral("MessageBox"), [startsWith, answer](QWidget *window) {
                auto *box = qobject_cast<QMessageBox *>(window);
                ASSERT_TRUE(box && box->button(answer));
                EXPECT_TRUE(box->text().startsWith(startsWith)) << box->text().toStdString();
                box->button(answer)->click();
            }};
}

NamedWindows::Step ErrorWindow(const char *button, std::function<void()> before = {})
{
    return {QStringLiteral("ERRFORM"), [button, before](QWidget *window) {
                if (before) before();
                ClickNamed(window, button);
            }};
}

// The error window answered by the user through the window system's queue,
// as the request's own box takes it: a click on a button, or a key. A box
// that did not take it stays open, and the helper fails the test.
NamedWindows::Step ErrorWindowClicked(const char *button, std::function<void()> before = {})
{
    return {QStringLiteral("ERRFORM"), [button, before](QWidget *window) {
                if (before) before();
                if (auto *b = NamedChild<QPushButton>(window, button)) QueueUserClick(b);
            }};
}

NamedWindows::Step ErrorWindowKeyed(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    return {QStringLiteral("ERRFORM"), [key, modifiers](QWidget *window) { QueueUserKey(window, key, modifiers); }};
}

class InputHeldByRequests : public ::testing::Test {
protected:
    void SetUp() override
    {
        ShowRealBoxesOfARunningProgram();
        ConnectPortStatusEvents();
        DriveSelection.SoftwareNumber = DriveEmulator::DefaultSoftwareNumber;
        DriveSelection.CapacityCode = DriveEmulator::DefaultCapacityCode;
        emulator = std::make_unique<DriveEmulator>(ParameterTable);
        MapComPortsAway();
        ConnectProgramToEmulator(*emulator, LinkMedium::Serial);
    }
    void TearDown() override
    {
        CloseCommChannel();
        DisconnectDriveLink();
        AppState.AppRunning = false;
        platform::setMessagePresenter({});
        platform::setOwnWindowPresenter({});
        platform::setFileDialogPresenter(nullptr);
    }

    uint8_t station() const { return static_cast<uint8_t>(CommSettings.NodeAddress); }

    // The notes get their input when the drive takes the first request that
    // `at` picks: inside that request's wait. `before` is given first, `after`
    // done after it, still inside the request.
    void GiveInputAt(std::function<bool(const EmulatorRequest &)> at, std::function<void()> before = {},
                     std::function<void()> after = {})
    {
        given = false;
        givenInRequest = false;
        auto done = std::make_shared<bool>(false);
        QObject::connect(
            emulator.get(), &DriveEmulator::requestReceived, &notes,
            [this, at = std::move(at), before = std::move(before), after = std::move(after),
             done](const EmulatorRequest &r) {
                if (*done || !at(r)) return;
                *done = true;
                given = true;
                if (before) before();
                notes.giveInput();
                if (after) after();
                givenInRequest = RequestInFlight();
            },
            Qt::QueuedConnection);
    }

    // Returns once the program has taken, or dropped, all the input given
    // before: a key given to a window of its own then comes behind it, what
    // a request held or a box kept included (both are put back from the
    // event loop, so the key is given from there too).
    void WaitForInputGivenBefore()
    {
        witness.open();
        QMetaObject::invokeMethod(
            &witness, [this] { QueueUserKey(&witness.edit, Qt::Key_Z, Qt::NoModifier, QStringLiteral("z")); },
            Qt::QueuedConnection);
        EXPECT_TRUE(WaitFor([this] { return !witness.taken.empty() && QueuedUserInput() == 0; }))
            << "the key given last never came";
    }

    // The notes took nothing: no key, shortcut, wheel turn, click or close.
    void ExpectNotesUntouched()
    {
        EXPECT_TRUE(notes.taken.empty()) << notes.list().toStdString();
        EXPECT_EQ(notes.edit.text(), QString());
        EXPECT_EQ(notes.spin.value(), 0);
    }

    DriveTableSandbox sandbox;
    SettingsSandbox settings;
    ProgramTables tables;
    RunningProgram program;
    std::unique_ptr<DriveEmulator> emulator;
    NotesWindow notes;
    NotesWindow witness{QStringLiteral("Witness")};
    bool given = false;
    bool givenInRequest = false;
};

TEST_F(InputHeldByRequests, ReachesItsWindowWholeAndInOrderOnceTheRequestHasEndedHoweverItEnded)
{
    const auto first = [](const EmulatorRequest &) { return true; };
    const auto parameterWrite = [](int n) {
        return [n, count = std::make_shared<int>(0)](const EmulatorRequest &r) {
            return IsParameterWrite(r) && ++*count == n;
        };
    };
    // The drive goes silent at the write the input comes in.
    const auto silentAtParameterWrite = [this](int n) {
        auto count = std::make_shared<int>(0);
        return QObject::connect(emulator.get(), &DriveEmulator::requestReceived, emulator.get(),
                                [this, n, count](const EmulatorRequest &r) {
                                    if (!IsParameterWrite(r) || ++*count != n) return;
                                    emulator->setFaults(EmulatorFaults{.silent = true});
                                    // The failures at the main window's limit: its next tick closes the link.
                                    LinkState.FailedCount = 20;
                                });
    };

    const struct Row {
        const char *name;
        std::function<void()> run;
    } rows[] = {
        {"the drive answers",
         [&] {
             emulator->setFaults(EmulatorFaults{.lateByMs = 100}, 1);
             GiveInputAt(first);
             NoModalWindow none;
             uint16_t value = 0;
             EXPECT_TRUE(ReadDriveRegister(station(), DriveEmulator::SoftwareNumberRegister, value));
             EXPECT_EQ(value, DriveEmulator::DefaultSoftwareNumber);
         }},
        {"the drive is silent, its error window answered Retry",
         [&] {
             emulator->setFaults(EmulatorFaults{.silent = true});
             GiveInputAt(first);
             NamedWindows windows({ErrorWindow("RetryB", [this] { emulator->clearFaults(); })});
             uint16_t value = 0;
             EXPECT_TRUE(ReadDriveRegister(station(), DriveEmulator::SoftwareNumberRegister, value));
             EXPECT_EQ(value, DriveEmulator::DefaultSoftwareNumber);
         }},
        {"the drive is silent, its error window answered Abort",
         [&] {
             emulator->setFaults(EmulatorFaults{.silent = true});
             GiveInputAt(first);
             NamedWindows windows({ErrorWindow("AbortB")});
             uint16_t value = 1;
             EXPECT_FALSE(ReadDriveRegister(station(), DriveEmulator::SoftwareNumberRegister, value));
             EXPECT_EQ(value, 0);
         }},
        {"the drive is silent, its error window answered Ignore",
         [&] {
             emulator->setFaults(EmulatorFaults{.silent = true});
             GiveInputAt(first);
             NamedWindows windows({ErrorWindow("Ignore")});
             uint16_t value = 1;
             bool ignored = false;
             EXPECT_TRUE(ReadDriveRegisterLogged(station(), DriveEmulator::SoftwareNumberRegister, value, ignored));
             EXPECT_TRUE(ignored);
         }},
        // The error window answered by the user as the notes were: through
        // the window system's queue, which the window takes at once.
        {"the drive is silent, the user clicks Retry in its error window",
         [&] {
             emulator->setFaults(EmulatorFaults{.silent = true});
             GiveInputAt(first);
             NamedWindows windows({ErrorWindowClicked("RetryB", [this] { emulator->clearFaults(); })});
             uint16_t value = 0;
             EXPECT_TRUE(ReadDriveRegister(station(), DriveEmulator::SoftwareNumberRegister, value));
             EXPECT_EQ(value, DriveEmulator::DefaultSoftwareNumber);
         }},
        {"the drive is silent, the user presses Escape in its error window (Abort)",
         [&] {
             emulator->setFaults(EmulatorFaults{.silent = true});
             GiveInputAt(first);
             NamedWindows windows({ErrorWindowKeyed(Qt::Key_Escape)});
             uint16_t value = 1;
             EXPECT_FALSE(ReadDriveRegister(station(), DriveEmulator::SoftwareNumberRegister, value));
             EXPECT_EQ(value, 0);
         }},
        {"the drive is silent, the user presses Alt+I in its error window (Ignore)",
         [&] {
             emulator->setFaults(EmulatorFaults{.silent = true});
             GiveInputAt(first);
             NamedWindows windows({ErrorWindowKeyed(Qt::Key_I, Qt::AltModifier)});
             uint16_t value = 1;
             bool ignored = false;
             EXPECT_TRUE(ReadDriveRegisterLogged(station(), DriveEmulator::SoftwareNumberRegister, value, ignored));
             EXPECT_TRUE(ignored);
         }},
        // The user closes the transfer's window during a write of the set: it
        // says the transfer is aborted, and then what the drive holds.
        {"a transfer the user aborts",
         [&] {
             GiveInputAt(parameterWrite(kParameterWrites), [] { QueueUserClose(StatusWin); });
             NamedWindows windows({Box(QStringLiteral("Overwrite Pemtra parameters?"), QMessageBox::Yes),
                                   Box(QStringLiteral("Data Transfer Aborted"), QMessageBox::Ok),
                                   Box(QStringLiteral("The write was interrupted"), QMessageBox::Ok)});
             EXPECT_TRUE(program.form.RunCommand(MainCommand::WriteParameters));
             EXPECT_TRUE(TransferAborted);
         }},
        {"the link lost at 20 failures",
         [&] {
             const QMetaObject::Connection silence = silentAtParameterWrite(kParameterWrites);
             GiveInputAt(parameterWrite(kParameterWrites));
             NamedWindows windows({Box(QStringLiteral("Overwrite Pemtra parameters?"), QMessageBox::Yes),
                                   Box(QStringLiteral("Communication OFFLINE"), QMessageBox::Ok)});
             EXPECT_TRUE(program.form.RunCommand(MainCommand::WriteParameters));
             QObject::disconnect(silence);
             EXPECT_FALSE(LinkState.Online);
         }},
    };

    const std::vector<NotesWindow::Taken> whole{{QStringLiteral("a"), false, false},
                                                {QStringLiteral("b"), false, false},
                                                {QStringLiteral("save"), false, false},
                                                {QStringLiteral("wheel to 1"), false, false},
                                                {QStringLiteral("click"), false, false},
                                                {QStringLiteral("close"), false, false}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        emulator->clearFaults();
        if (!LinkState.Online) {
            DisconnectDriveLink();
            ConnectProgramToEmulator(*emulator, LinkMedium::Serial);
            ASSERT_FALSE(HasFatalFailure());
        }
        notes.open();
        row.run();
        QObject::disconnect(emulator.get(), nullptr, &notes, nullptr);

        ASSERT_TRUE(given) << "the drive got no request to give the input in";
        EXPECT_TRUE(givenInRequest) << "the input was given outside the request";
        EXPECT_TRUE(WaitFor([&] { return notes.taken.size() >= whole.size(); })) << notes.list().toStdString();
        EXPECT_EQ(notes.taken, whole) << notes.list().toStdString();
        EXPECT_EQ(notes.edit.text(), QStringLiteral("ab"));
        EXPECT_FALSE(notes.window.isVisible());
        EXPECT_EQ(QueuedUserInput(), 0);
    }
}

// A box up before the request began (a file dialog, a message) blocks the
// notes: what the user gives them is dropped, as the desktop drops it, also
// when a poll's read happens to be in flight at that moment, and nothing of
// it comes once the box has closed.
TEST_F(InputHeldByRequests, ForAWindowABoxBlockedIsDroppedWhetherOrNotARequestRan)
{
    platform::installWidgetFileDialogPresenter();
    const struct Box {
        const char *name;
        QString windowName;
        std::function<void()> open;
    } boxes[] = {
        {"a file dialog", QStringLiteral("FileDialog"),
         [] {
             platform::FileDialogRequest request;
             request.title = QStringLiteral("Open Pemtra Project File");
             request.folder = QDir::tempPath();
             platform::askFileName(request);
         }},
        {"a message box", QStringLiteral("MessageBox"),
         [] {
             platform::showMessage(platform::MessageIcon::Information, QStringLiteral("Noted."), platform::ButtonOk);
         }},
    };
    for (const Box &box : boxes) {
        for (const bool poll : {false, true}) {
            SCOPED_TRACE(std::string(box.name) + (poll ? ", a poll's read in flight" : ", no request"));
            emulator->clearFaults();
            notes.open();
            // The box's own loop takes what is given while it is up: the
            // notes' input, given inside a read the box's loop runs, or
            // without one. Then the user closes the box.
            const auto underTheBox = [&](QWidget *window) {
                if (poll) {
                    emulator->setFaults(EmulatorFaults{.lateByMs = 100}, 1);
                    GiveInputAt([](const EmulatorRequest &) { return true; });
                    uint16_t value = 0;
                    EXPECT_TRUE(ReadDriveRegister(station(), DriveEmulator::SoftwareNumberRegister, value));
                    QObject::disconnect(emulator.get(), nullptr, &notes, nullptr);
                    EXPECT_TRUE(given && givenInRequest) << "the input was not given inside the read";
                } else {
                    notes.giveInput();
                }
                EXPECT_TRUE(WaitFor([] { return QueuedUserInput() == 0; }));
                CloseWindow(window);
            };
            NamedWindows windows({{box.windowName, underTheBox}});
            box.open();
            WaitForInputGivenBefore();
            ExpectNotesUntouched();
            EXPECT_TRUE(notes.window.isVisible()) << "the close box was clicked under the box";
        }
    }
}

// The program closes the notes inside the request, as a window closes itself
// when the link goes, after the user gave them a key and a click: none of it
// is handed to the closed window, however the request ended.
TEST_F(InputHeldByRequests, ForAWindowClosedInTheRequestIsDropped)
{
    const auto first = [](const EmulatorRequest &) { return true; };
    const auto closeNotes = [this] { notes.window.close(); };
    const struct Row {
        const char *name;
        std::function<void()> run;
    } rows[] = {
        {"the drive answers",
         [&] {
             emulator->setFaults(EmulatorFaults{.lateByMs = 100}, 1);
             GiveInputAt(first, {}, closeNotes);
             NoModalWindow none;
             uint16_t value = 0;
             EXPECT_TRUE(ReadDriveRegister(station(), DriveEmulator::SoftwareNumberRegister, value));
         }},
        {"the drive is silent, the user clicks Abort in its error window",
         [&] {
             emulator->setFaults(EmulatorFaults{.silent = true});
             GiveInputAt(first, {}, closeNotes);
             NamedWindows windows({ErrorWindowClicked("AbortB")});
             uint16_t value = 1;
             EXPECT_FALSE(ReadDriveRegister(station(), DriveEmulator::SoftwareNumberRegister, value));
         }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        emulator->clearFaults();
        notes.open();
        row.run();
        QObject::disconnect(emulator.get(), nullptr, &notes, nullptr);
        ASSERT_TRUE(given) << "the drive got no request to give the input in";
        EXPECT_TRUE(givenInRequest) << "the notes were closed outside the request";
        WaitForInputGivenBefore();
        ExpectNotesUntouched();
        EXPECT_FALSE(notes.window.isVisible());
    }
}

} // namespace
} // namespace pemtra::test
