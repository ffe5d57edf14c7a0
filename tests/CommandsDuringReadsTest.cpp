// Every command of the main window given while the heartbeat reads the drive
// over the serial line: a click on a control that offers it, or the keys of
// its menu item, given by the user inside the read's wait. The read ends on
// the drive's answer with nothing of the command inside it, and the command
// runs after it, where its requests reach the drive and what it shows is what
// the drive holds.

#include "app/FileCommands.h"
#include "app/MainCommands.h"
#include "app/MainForm.h"
#include "app/MainMenus.h"
#include "comm/CommSettingsStore.h"
#include "comm/CommState.h"
#include "comm/RequestLayer.h"
#include "comm/DriveSelectionLogic.h"
#include "comm/windows/DriveSelectionWindow.h"
#include "drive_model/DriveState.h"
#include "drive_model/DriveTableBuild.h"
#include "drive_model/DriveTables.h"
#include "drive_model/ParameterFile.h"
#include "drive_model/ValueConversions.h"
#include "operation/OperationState.h"
#include "operation/windows/KeypadWindow.h"
#include "operation/windows/MonitorPanelWindow.h"
#include "operation/windows/StatusWindow.h"
#include "param_edit/windows/GroupEditorWindow.h"
#include "param_edit/windows/InitializeWindow.h"
#include "platform/AppState.h"
#include "platform/FileDialogs.h"
#include "platform/MainCommand.h"
#include "platform/MessageLayer.h"
#include "platform/ProgramOptions.h"
#include "platform/Reg.h"
#include "platform/Waits.h"
#include "platform/windows/AnalogDisplay.h"
#include "platform/windows/HelpTopics.h"
#include "platform/windows/NumericEdit.h"
#include "tests/DesktopStandIn.h"
#include "tests/DriveEmulator.h"
#include "tests/DriveTableSandbox.h"
#include "tests/EmulatorLink.h"
#include "tests/NamedWindows.h"
#include "tests/RunningProgram.h"
#include "tests/ScriptedFileDialogs.h"
#include "tests/ScriptedMessages.h"
#include "tests/SettingsSandbox.h"
#include "tests/ShownHelp.h"
#include "tests/TestSupport.h"
#include "tests/UserInput.h"
#include "trend/windows/TrendRecorderWindow.h"
#include "wizard/WizardRecords.h"
#include "wizard/windows/QuickSetupWindow.h"
#include "wizard/windows/WizardEntryWindows.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QRadioButton>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QToolBar>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace pemtra::test {
namespace {

using platform::ModalResult;

constexpr int kComPort = 5;  // ConnectProgramToEmulator's
// The heartbeat's answer comes this late, so the user's input surely comes
// while its read waits; every later answer comes at once.
constexpr int kLateByMs = 100;
// The serial response delay: the longest one try of a request waits for its
// answer. A read whose answer came kLateByMs after its frame and that returns
// later than both together did not end on its answer: something held it.
constexpr int kResponseDelayMs = 500;

enum Page { HomePage, FilePage, CommPage, ParameterPage, SimulatorPage, HelpPage };

// ---------------------------------------------------------------- controls

// Where the user gives a command: a control of the main window that offers
// it, clicked; or an item of the menu bar, by its keys (Alt and the menu's
// mnemonic, arrows, Return) or, where keys cannot reach it, by the mouse.
struct Control {
    enum class Kind { Widget, ToolStrip, MenuKeys, MenuMouse };
    Kind kind;
    QString name;        // the widget's or the tool-strip action's objectName
    int page = -1;       // the page that holds the widget; -1: always in view
    int shownPage = -1;  // the page shown when the command is given; -1: any
};

Control OnPage(const char *name, Page page) { return {Control::Kind::Widget, QLatin1String(name), page, page}; }
// The header band's icons and links, and the status panels.
Control AlwaysShown(const char *name, int shownPage = -1)
{
    return {Control::Kind::Widget, QLatin1String(name), -1, shownPage};
}
Control HotSpot(const char *name) { return OnPage(name, HomePage); }
Control Tool(MainCommand command)
{
    return {Control::Kind::ToolStrip, QStringLiteral("Tool") + QLatin1String(MainCommandHandler(command))};
}
Control MenuKeys() { return {Control::Kind::MenuKeys, QString(), -1, -1}; }
Control MenuMouse() { return {Control::Kind::MenuMouse, QString(), -1, -1}; }

// The menu-bar item that offers `command`, and the menus above it, outermost first.
bool FindMenuItem(QMenu *menu, MainCommand command, std::vector<QMenu *> &path, QAction *&item)
{
    path.push_back(menu);
    for (QAction *action : menu->actions()) {
        if (action->menu() && FindMenuItem(action->menu(), command, path, item)) return true;
        if (MainCommands::offeredBy(action) == command) {
            item = action;
            return true;
        }
    }
    path.pop_back();
    return false;
}

struct MenuRoute {
    std::vector<QMenu *> menus;  // the bar's menu first
    QAction *item = nullptr;
};

MenuRoute RouteTo(QMenuBar *bar, MainCommand command)
{
    MenuRoute route;
    for (QAction *title : bar->actions())
        if (title->menu() && FindMenuItem(title->menu(), command, route.menus, route.item)) return route;
    return {};
}

// How many steps of the arrow keys `target` is below the first item a menu
// opens with: the items a key can stop at lie between.
int KeyStepsTo(const QMenu *menu, const QAction *target)
{
    const bool disabledToo = menu->style()->styleHint(QStyle::SH_Menu_AllowActiveAndDisabled, nullptr, menu);
    int steps = 0;
    for (const QAction *action : menu->actions()) {
        if (action == target) return steps;
        if (!action->isSeparator() && action->isVisible() && (action->isEnabled() || disabledToo)) ++steps;
    }
    return -1;
}

struct Key {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
};

// The keys a user presses for `route`'s item: Alt and the menu's mnemonic
// open it with its first item active, Down moves on, Right opens a sub-menu
// at its first item, Return runs the item.
std::vector<Key> MenuKeysFor(QMenuBar *bar, const MenuRoute &route)
{
    std::vector<Key> keys;
    QAction *title = route.menus.front()->menuAction();
    const QKeySequence mnemonic = QKeySequence::mnemonic(title->text());
    if (mnemonic.isEmpty() || !bar->actions().contains(title)) {
        ADD_FAILURE() << "the menu " << title->text().toStdString() << " has no mnemonic";
        return {};
    }
    keys.push_back({mnemonic[0].key(), mnemonic[0].keyboardModifiers()});
    for (size_t level = 0; level < route.menus.size(); ++level) {
        const QAction *next = level + 1 < route.menus.size() ? route.menus[level + 1]->menuAction() : route.item;
        const int steps = KeyStepsTo(route.menus[level], next);
        if (steps < 0) {
            ADD_FAILURE() << next->text().toStdString() << " cannot be reached by the keys";
            return {};
        }
        for (int i = 0; i < steps; ++i) keys.push_back({Qt::Key_Down});
        keys.push_back({level + 1 < route.menus.size() ? Qt::Key_Right : Qt::Key_Return});
    }
    return keys;
}

// ---------------------------------------------------------------- what comes of a command

// The signs of a command as they come: its windows shown (tool tips and the
// menus of the bar are the user's, not the command's), its boxes and file
// dialogs, the page shown, the main window's caption; each with whether a
// request was in flight and whether the heartbeat's tick was still running.
class CommandSigns : public QObject {
public:
    struct Sign {
        QString what;
        bool requestInFlight;
        bool insideTick;
    };

    explicit CommandSigns(TMainForm &form)
    {
        qApp->installEventFilter(this);
        connect(form.Pages.ParameterTabs, &QTabWidget::currentChanged, this,
                [this](int page) { note(QStringLiteral("page %1").arg(page)); });
        connect(&form, &QWidget::windowTitleChanged, this,
                [this](const QString &title) { note(QStringLiteral("title ") + title); });
    }
    ~CommandSigns() override { stop(); }
    CommandSigns(const CommandSigns &) = delete;
    CommandSigns &operator=(const CommandSigns &) = delete;

    // From now on, the boxes seen on their way to the presenter in place now.
    void start()
    {
        m_signs.clear();
        m_inner = platform::messagePresenter();
        platform::setMessagePresenter([this](const platform::MessageBoxRequest &box) {
            note(QStringLiteral("box ") + box.text);
            return m_inner(box);
        });
        m_watching = true;
        m_insideTick = true;
    }
    void tickReturned() { m_insideTick = false; }
    void stop()
    {
        if (!m_watching) return;
        m_watching = false;
        platform::setMessagePresenter(std::move(m_inner));
    }
    void note(const QString &what)
    {
        if (m_watching) m_signs.push_back({what, RequestInFlight(), m_insideTick});
    }

    const std::vector<Sign> &signs() const { return m_signs; }
    QString list() const
    {
        QStringList all;
        for (const Sign &s : m_signs)
            all << s.what.left(80) + (s.insideTick ? QStringLiteral(" [inside the tick]") : QString()) +
                       (s.requestInFlight ? QStringLiteral(" [request in flight]") : QString());
        return all.isEmpty() ? QStringLiteral("nothing") : all.join(QStringLiteral(" | "));
    }

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (event->type() != QEvent::Show || !object->isWidgetType()) return false;
        auto *window = static_cast<QWidget *>(object);
        if (!window->isWindow() || window->windowType() == Qt::ToolTip) return false;
        if (window->windowType() == Qt::Popup && window->objectName() != QLatin1String("ParameterPopupMenu"))
            return false;
        note(QStringLiteral("window ") + ExpectedName(window));
        return false;
    }

private:
    platform::MessagePresenter m_inner;
    std::vector<Sign> m_signs;
    bool m_watching = false;
    bool m_insideTick = false;
};

// File dialogs answered by script, each a sign as it comes.
class SignedFileDialogs : public platform::ScriptedFileDialogs {
public:
    explicit SignedFileDialogs(CommandSigns &signs) : m_signs(signs) {}
    QString PresentFileDialog(const platform::FileDialogRequest &request) override
    {
        m_signs.note(QStringLiteral("file dialog ") + request.title);
        return ScriptedFileDialogs::PresentFileDialog(request);
    }

private:
    CommandSigns &m_signs;
};

// ---------------------------------------------------------------- the rig

class Rig;
using Give = std::function<void()>;

struct Case {
    MainCommand command;
    Control control;
    // The first sign of the command: "window <name>", "box <text>", "file
    // dialog <title>", "page <n>", "title <caption>", "desktop <address>"
    // (what the desktop was asked to open); empty for a command not offered now.
    QString first;
    // Sets up the answers, gives the command (`give`) and checks what it did.
    std::function<void(Rig &, const Give &)> run;
};

// The started program on the serial line to the emulated drive, its main
// window shown and in front; the heartbeat runs only when the test fires it.
class Rig {
public:
    Rig()
    {
        // The stored link is the emulator's line, for the settings window and Go Online.
        TReg comm(kCommSettingsRegistryPath);
        const std::pair<const char *, int> stored[] = {{"MEDIUM", 0},
                                                       {"PORT", kComPort - 1},
                                                       {"ADDRESS", DriveEmulator::DefaultStation},
                                                       {"RESPONSE_DELAY2", kResponseDelayMs},
                                                       {"TRANSMISSION_DELAY2", 0}};
        for (const auto &[name, value] : stored) comm.WriteInteger(kCommSettingsSubKey, QLatin1String(name), value);

        form.show();
        form.Timer2.stop();
        form.HeartbeatTimer.stop();
        NoResultsWindowAfterReadOrOpen();
        ProgramOptions.ProjectInfoAfterLoad = false;
        ProgramOptions.AutoScanOnConnect = false;
        ProgramOptions.BackupOnConnect = false;
        ProgramOptions.FlashMode = true;  // "Flash Drive" shows, offered only offline
        DriveSelection.SoftwareNumber = DriveEmulator::DefaultSoftwareNumber;
        DriveSelection.CapacityCode = DriveEmulator::DefaultCapacityCode;
        if (!RebuildDriveTables()) ADD_FAILURE() << "the tables of the emulated drive were not built";
        emulator = std::make_unique<DriveEmulator>(ParameterTable);
        SetDriveWords();
        Connect();
        AppState.AppRunning = true;
        // The whole selection of the drive, as Go Online makes it.
        if (CTRLMETH && CTRLMETH->scandriveprocedure(ScanOnly))
            CTRLMETH->Transfer_ScanData_to_Table();
        else
            ADD_FAILURE() << "the drive was not identified";

        // A project, and four more in the file history for the reopen items.
        ParameterDef &accel = Accel();
        const float kept = accel.ActiveValue();
        fileAccel = accel.Default + 1;
        accel.ActiveValue() = fileAccel;
        project = program.folder.filePath(QStringLiteral("p.PTProj"));
        EXPECT_TRUE(WriteParameterFile(ParameterTable, project));
        for (size_t n = 1; n <= 4; ++n) {
            history.files[n] = program.folder.filePath(QStringLiteral("p%1.PTProj").arg(n));
            EXPECT_TRUE(WriteParameterFile(ParameterTable, history.files[n]));
        }
        accel.ActiveValue() = kept;
        history.apply();
        // The documents of the Help page, for the desktop's viewer.
        desktop.hasViewers = true;
        for (const char *name : {PdfDocument::ProgrammingManual, PdfDocument::UserManual, PdfDocument::Supplement,
                                 PdfDocument::Brochure, PdfDocument::SimplexCheatSheet,
                                 PdfDocument::ModbusTcpCardManual, PdfDocument::EtherNetIpCardManual})
            WriteFileBytes(program.folder.filePath(QLatin1String(name)), "%PDF-1.4\n");
    }
    ~Rig()
    {
        AppState.AppRunning = false;
        DisconnectDriveLink();
    }
    Rig(const Rig &) = delete;
    Rig &operator=(const Rig &) = delete;

    static ParameterDef &Accel() { return ParameterTable[FindParameterIndex(QStringLiteral("C1-01"))]; }

    // What the monitor panel, the trend window, the keypad and the status
    // window read of the drive, each answering.
    void SetDriveWords()
    {
        const std::pair<uint16_t, uint16_t> words[] = {
            {1, 0},      {16, 0},     {32, 0x0004}, {37, 2301}, {38, 123},   {43, 0x05},  {45, 0},
            {49, 300},   {56, 100},   {57, 200},    {58, 300},  {65, 3000},  {0x0041, 4523}, {128, 0},
            {130, 1234}, {131, 1000}, {132, 8192},  {134, 2300}, {135, 310}, {136, 55},   {138, 0x03},
            {139, 0x01}, {144, 2},    {145, 9},     {146, 0},   {147, 11},   {292, 0},    {293, 0},
            {384, 0},    {385, 3},    {421, 2},     {422, 255}, {423, 50},   {425, 7},    {640, 25},
            {771, 500},  {772, 4600}, {0x0303, 600}, {0x0304, 4600}, {1024, 0}, {1025, 0}, {1026, 0},
            {1027, 0},   {1028, 0},   {1488, 1234}, {1537, 1},  {1538, 11000}, {1824, 760}, {1825, 755},
            {1830, 96},  {1831, 0},   {0x05D0, 1234}, {0x0720, 1234}, {0x0721, 0}, {0x0103, 0}, {2320, 0}};
        for (const auto &[reg, value] : words)
            if (!emulator->registerValue(reg)) emulator->setRegister(reg, value);
        emulator->setRegister(DriveEmulator::RunStateRegister, 0);
    }

    void Connect()
    {
        ConnectProgramToEmulator(*emulator, LinkMedium::Serial);
        CommSettings.NodeAddress = DriveEmulator::DefaultStation;
        CommSettings.ResponseDelay = kResponseDelayMs;
        // Its ten ticks are the reply time-out of a request.
        TickTimers::instance().setWatchdogInterval(kResponseDelayMs / 10);
    }

    // Gives `c`'s command as its control does while the heartbeat reads,
    // checks that nothing of it came inside the read, and lets the program
    // take it: returns once its first sign came and the command returned.
    void GiveDuringRead(const Case &c);
    void CheckFirstSign(const Case &c);

    // A case's scripts, made anew for each: answers a case left unused never reach the next.
    void BeginCase()
    {
        messages.emplace();
        dialogs.emplace(signs);
    }
    void EndCase()
    {
        signs.stop();
        dialogs.reset();
        messages.reset();
    }

    SettingsSandbox settings;
    DriveTableSandbox sandbox;
    platform::ScriptedMessages outsideCases;
    RecordingDesktop desktop;
    ProgramTables tables;
    RunningProgram program;
    TMainForm &form = program.form;
    std::unique_ptr<DriveEmulator> emulator;
    EventLogLines log;
    CommandSigns signs{form};
    std::optional<platform::ScriptedMessages> messages;
    std::optional<SignedFileDialogs> dialogs;
    QString project;
    float fileAccel = 0;  // C1-01 in the project files
    struct History {
        std::array<QString, 5> files;  // 1 to 4
        void apply() const
        {
            for (size_t n = 1; n <= 4; ++n) ProgramPaths.FileHistory[n] = files[n];
            RebuildFileHistoryMenu();
        }
    } history;

private:
    QWidget *ControlWidget(const Control &control);
    // The route to the bar's item that offers `command`; a test failure, and no item, when none does.
    MenuRoute MenuRouteTo(MainCommand command);
    void QueueInput(const Case &c);
};

QWidget *Rig::ControlWidget(const Control &control)
{
    QWidget *widget = nullptr;
    if (control.kind == Control::Kind::ToolStrip) {
        auto *item = form.Menus.ToolStrip->findChild<QAction *>(control.name);
        widget = item ? form.Menus.ToolStrip->widgetForAction(item) : nullptr;
    } else if (control.page >= 0) {
        widget = form.Pages.ParameterTabs->widget(control.page)->findChild<QWidget *>(control.name);
    } else {
        widget = form.findChild<QWidget *>(control.name);
    }
    if (!widget || !widget->isVisible()) ADD_FAILURE() << "no control " << control.name.toStdString() << " in view";
    return widget && widget->isVisible() ? widget : nullptr;
}

MenuRoute Rig::MenuRouteTo(MainCommand command)
{
    MenuRoute route = RouteTo(form.Menus.MenuBars, command);
    if (!route.item) ADD_FAILURE() << "no menu item offers " << MainCommandHandler(command);
    return route;
}

void Rig::QueueInput(const Case &c)
{
    switch (c.control.kind) {
    case Control::Kind::Widget:
    case Control::Kind::ToolStrip:
        if (QWidget *widget = ControlWidget(c.control)) QueueUserClick(widget);
        break;
    case Control::Kind::MenuKeys:
        if (const MenuRoute route = MenuRouteTo(c.command); route.item)
            for (const Key &key : MenuKeysFor(form.Menus.MenuBars, route)) QueueUserKey(&form, key.key, key.modifiers);
        break;
    case Control::Kind::MenuMouse:
        if (const MenuRoute route = MenuRouteTo(c.command); route.item) {
            QMenuBar *bar = form.Menus.MenuBars;
            QueueUserClick(bar, bar->actionGeometry(route.menus.front()->menuAction()).center());
        }
        break;
    }
}

void Rig::GiveDuringRead(const Case &c)
{
    ASSERT_TRUE(LinkState.Online);
    if (c.control.shownPage >= 0) form.Pages.ParameterTabs->setCurrentIndex(c.control.shownPage);
    if (c.control.kind == Control::Kind::Widget || c.control.kind == Control::Kind::ToolStrip) {
        ASSERT_NE(ControlWidget(c.control), nullptr);
        // A tool-strip button runs its action, which offers the command.
        QObject *offer = c.control.kind == Control::Kind::ToolStrip
                             ? static_cast<QObject *>(form.Menus.ToolStrip->findChild<QAction *>(c.control.name))
                             : ControlWidget(c.control);
        EXPECT_EQ(MainCommands::offeredBy(offer), c.command) << "the control offers another command";
    }
    // The menu bar's keys reach the window in front.
    form.activateWindow();
    ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == &form; }));
    emulator->clearRequests();
    log.lines.clear();
    desktop.opened.clear();
    LinkState.FailedCount = 3;  // a heartbeat that took its answer clears it
    emulator->setFaults(EmulatorFaults{.lateByMs = kLateByMs}, 1);

    QElapsedTimer clock;
    qint64 givenAt = -1;
    bool givenInFlight = false;
    QObject inTheRead;
    QObject::connect(
        emulator.get(), &DriveEmulator::requestReceived, &inTheRead,
        [&] {
            if (givenAt >= 0) return;
            givenAt = clock.elapsed();
            givenInFlight = RequestInFlight();
            QueueInput(c);
        },
        Qt::QueuedConnection);
    signs.start();
    clock.start();
    FireTimer(form.HeartbeatTimer);
    form.HeartbeatTimer.stop();
    const qint64 returnedAt = clock.elapsed();
    const int inputLeft = QueuedUserInput();
    signs.tickReturned();
    QObject::disconnect(emulator.get(), nullptr, &inTheRead, nullptr);

    // The input came inside the read and stayed queued through it; the read
    // ended on the drive's answer; nothing of the command came inside it.
    ASSERT_GE(givenAt, 0) << "the heartbeat sent nothing";
    EXPECT_TRUE(givenInFlight) << "the input was given after the read, not inside it";
    EXPECT_GT(inputLeft, 0) << "the input was taken inside the heartbeat's tick";
    const std::vector<EmulatorRequest> heartbeat = emulator->requests();
    ASSERT_EQ(heartbeat.size(), 1u) << "the drive got more than the heartbeat's read inside its tick";
    EXPECT_EQ(heartbeat[0].function, 3);
    EXPECT_EQ(heartbeat[0].reg, DriveEmulator::SoftwareNumberRegister);
    EXPECT_EQ(LinkState.FailedCount, 0) << "the heartbeat's read did not take the drive's answer";
    EXPECT_LT(returnedAt - givenAt, kLateByMs + kResponseDelayMs) << "the read was held open";
    for (const CommandSigns::Sign &sign : signs.signs())
        EXPECT_FALSE(sign.insideTick) << "inside the heartbeat's read: " << sign.what.toStdString();
    EXPECT_TRUE(desktop.opened.isEmpty()) << "the desktop was asked to open something inside the heartbeat's read";

    // The program takes the input once the read has ended.
    if (c.control.kind == Control::Kind::MenuMouse) {
        const MenuRoute route = RouteTo(form.Menus.MenuBars, c.command);
        // No item: QueueInput failed the case already, and there is no menu to click in.
        if (!route.item) return;
        QMenu *menu = route.menus.front();
        ASSERT_TRUE(WaitFor([&] { return menu->isVisible(); }, std::chrono::milliseconds(kWindowDeadlineMs)))
            << "the menu did not open";
        QueueUserClick(menu, menu->actionGeometry(route.item).center());
        ASSERT_TRUE(WaitFor([] { return QueuedUserInput() == 0; }));
    }
    if (c.first.isEmpty()) {
        ASSERT_TRUE(WaitFor([] { return QueuedUserInput() == 0; }));
    } else {
        // What the desktop was asked to open is seen between the turns of the loop.
        qsizetype desktopSeen = 0;
        EXPECT_TRUE(WaitFor(
            [&] {
                for (; desktopSeen < desktop.opened.size(); ++desktopSeen)
                    signs.note(QStringLiteral("desktop ") + desktop.opened[desktopSeen].toString());
                return !signs.signs().empty() && !QApplication::activeModalWidget();
            },
            std::chrono::milliseconds(kWindowDeadlineMs)))
            << "nothing came of the command";
    }
}

void Rig::CheckFirstSign(const Case &c)
{
    const std::vector<CommandSigns::Sign> &seen = signs.signs();
    if (c.first.isEmpty()) {
        EXPECT_TRUE(seen.empty()) << signs.list().toStdString();
        return;
    }
    ASSERT_FALSE(seen.empty());
    EXPECT_TRUE(seen.front().what.startsWith(c.first))
        << "expected " << c.first.toStdString() << ", came " << signs.list().toStdString();
    EXPECT_FALSE(seen.front().requestInFlight) << "it came inside a request: " << signs.list().toStdString();
}

// ---------------------------------------------------------------- the answers

void JustGive(Rig &, const Give &give) { give(); }

// The window `name` comes; closed as its close box closes it.
std::function<void(Rig &, const Give &)> Closes(const char *name)
{
    return [name](Rig &, const Give &give) {
        AnswerWindow close(QLatin1String(name), CloseWindow);
        give();
    };
}

// A document of the Help page, handed to the desktop's viewer.
std::function<void(Rig &, const Give &)> OpensDocument(const char *fileName)
{
    return [fileName](Rig &rig, const Give &give) {
        give();
        EXPECT_EQ(rig.desktop.opened,
                  QList<QUrl>{QUrl::fromLocalFile(rig.program.folder.filePath(QLatin1String(fileName)))});
    };
}

// The group editor on the tab of its group's parameter.
std::function<void(Rig &, const Give &)> GroupEditor(const char *parameterNumber)
{
    return [parameterNumber](Rig &, const Give &give) {
        QString tab;
        {
            AnswerWindow close(QStringLiteral("TGroupPRM"), [&](QWidget *) {
                if (const QWidget *page = GroupPRM->ParameterTabs->currentWidget()) tab = page->objectName();
                GroupPRM->ESCCANCEL->click();
            });
            give();
        }
        EXPECT_EQ(tab.toUpper(), QStringLiteral("GROUP_") + QString::fromLatin1(parameterNumber).left(2).toUpper());
    };
}

// Words of the drive for one case, put back as they were after it.
class DriveWords {
public:
    DriveWords(DriveEmulator &drive, std::initializer_list<std::pair<uint16_t, uint16_t>> words) : m_drive(drive)
    {
        for (const auto &[reg, value] : words) {
            m_kept.emplace_back(reg, drive.registerValue(reg));
            drive.setRegister(reg, value);
        }
    }
    ~DriveWords()
    {
        for (const auto &[reg, value] : m_kept) {
            if (value)
                m_drive.setRegister(reg, *value);
            else
                m_drive.removeRegister(reg);
        }
    }
    DriveWords(const DriveWords &) = delete;
    DriveWords &operator=(const DriveWords &) = delete;

private:
    DriveEmulator &m_drive;
    std::vector<std::pair<uint16_t, std::optional<uint16_t>>> m_kept;
};

// The requests the command sent, each once.
std::vector<EmulatorRequest> Sent(const Rig &rig) { return RequestsOnce(rig.emulator->requests()); }

bool Read(const Rig &rig, uint16_t reg)
{
    const std::vector<uint16_t> reads = ReadRegisters(Sent(rig));
    return std::find(reads.begin(), reads.end(), reg) != reads.end();
}

// A polling loop that reads `reg` in each of its passes has shown what its
// first pass read once it reads the register again.
bool PassShown(const Rig &rig, uint16_t reg)
{
    const std::vector<uint16_t> reads = ReadRegisters(rig.emulator->requests());
    return std::count(reads.begin(), reads.end(), reg) >= 2;
}

// A write of the whole set as the drive got it: the store command last, the
// parameter changed for it at its new value, and every other parameter the
// program wrote at the value the program holds.
void ExpectSetWritten(const Rig &rig, const ParameterDef &changed, float value)
{
    const auto writes = RegisterWrites(Sent(rig));
    ASSERT_FALSE(writes.empty()) << "nothing was written";
    EXPECT_EQ(writes.back().first, DriveEmulator::StoreCommandRegister);
    EXPECT_FLOAT_EQ(changed.ActiveValue(), value);
    EXPECT_EQ(rig.emulator->registerValue(changed.Register), EncodeRawValue(changed, value));
    std::map<uint16_t, std::vector<const ParameterDef *>> byRegister;
    for (int i = 1; i <= ParameterTable.Count; ++i) byRegister[ParameterTable[i].Register].push_back(&ParameterTable[i]);
    int parameters = 0;
    for (const auto &[reg, written] : writes) {
        const auto owners = byRegister.find(reg);
        if (owners == byRegister.end() || owners->second.size() != 1) continue;
        const ParameterDef &def = *owners->second.front();
        EXPECT_EQ(written, EncodeRawValue(def, def.ActiveValue())) << def.NumberText().toStdString();
        ++parameters;
    }
    EXPECT_GT(parameters, 1);
}

// Offline the wizards ask for the run mode first; online they start at the
// system type. The single-pump wizard's Go! writes the set it stored.
std::function<void(Rig &, const Give &)> WizardWrites(const char *startLevel)
{
    return [startLevel](Rig &rig, const Give &give) {
        ParameterDef &p104 = ParameterTable[FindParameterIndex(QStringLiteral("P1-04"))];
        NamedWindows modals(
            {{"WizardView2",
              [](QWidget *modal) {
                  auto *chooser = qobject_cast<TWizardView2 *>(modal);
                  ASSERT_NE(chooser, nullptr);
                  chooser->SystemTabs->setCurrentIndex(0);
                  chooser->SelectSystem->click();
              }},
             {"QuickSetup",
              [startLevel](QWidget *modal) {
                  auto *wizard = qobject_cast<TQuickSetup *>(modal);
                  ASSERT_NE(wizard, nullptr);
                  auto *edit = qobject_cast<platform::NumericEdit *>(wizard->Edit(QStringLiteral("P104")));
                  ASSERT_NE(edit, nullptr);
                  edit->setText(QLatin1String(startLevel));
                  emit edit->left();
                  // On the Final page with the listed warnings acknowledged.
                  wizard->WizardPages->setCurrentIndex(13);
                  WizardMessages.AcknowledgeAll();
                  wizard->WizardPages->setCurrentIndex(14);
                  wizard->GO1->click();
              }},
             {"WizardView", CloseWindow}});
        // "Overwrite Pemtra parameters?" and the exit question take their first buttons.
        give();
        EXPECT_EQ(modals.answered(), 3u);
        ExpectSetWritten(rig, p104, QString::fromLatin1(startLevel).toFloat());
    };
}

// ---------------------------------------------------------------- the table

std::vector<Case> CommandTable()
{
    std::vector<Case> cases = {
        {MainCommand::About, OnPage("AboutClickLink", HelpPage), "window AboutBox", Closes("AboutBox")},
        {MainCommand::Brochure, OnPage("BrochureIcon", HelpPage), "desktop file:",
         OpensDocument(PdfDocument::Brochure)},
        {MainCommand::btnHomePage, AlwaysShown("URL"), "desktop https://www.tolvane.example",
         [](Rig &rig, const Give &give) {
             give();
             EXPECT_EQ(rig.desktop.opened, QList<QUrl>{QUrl(QString::fromLatin1(MakerWebSite))});
         }},
        {MainCommand::CheatSheet, OnPage("CheatSheetClickLink", HelpPage), "desktop file:",
         OpensDocument(PdfDocument::SimplexCheatSheet)},
        {MainCommand::CheckforUpdates, OnPage("CheckforUpdatesClickLink", HelpPage), "window UpdateAvailableDialog",
         Closes("UpdateAvailableDialog")},
        {MainCommand::CommPage, HotSpot("HotSpot4"), "page 2", JustGive},
        // The drive's values against the program's: d1-01 differs.
        {MainCommand::Compare, OnPage("CompareClickLink", ParameterPage), "window StatusWin",
         [](Rig &rig, const Give &give) {
             ParameterDef &d101 = ParameterTable[FindParameterIndex(QStringLiteral("d1-01"))];
             const float program = d101.ActiveValue();
             DriveWords drive(*rig.emulator, {{d101.Register, EncodeRawValue(d101, program + 7)}});
             {
                 AnswerWindow differences(QStringLiteral("PRMVIEW1"), CloseWindow);
                 give();
             }
             EXPECT_TRUE(Read(rig, d101.Register));
             EXPECT_EQ(d101.ActiveValue(), program);
             EXPECT_FLOAT_EQ(d101.StagedValue, program + 7);
             EXPECT_TRUE(RegisterWrites(Sent(rig)).empty());
         }},
        // The file's values replace the program's, then the drive's are read against them.
        {MainCommand::CompareFile, OnPage("CompareFileClickLink", ParameterPage),
         "box Open a previously saved Pemtra parameter file",
         [](Rig &rig, const Give &give) {
             ParameterDef &accel = Rig::Accel();
             DriveWords drive(*rig.emulator, {{accel.Register, EncodeRawValue(accel, rig.fileAccel + 2)}});
             rig.messages->answer(ModalResult::Yes);
             rig.dialogs->answer(rig.project);
             {
                 AnswerWindow differences(QStringLiteral("PRMVIEW1"), CloseWindow);
                 give();
             }
             EXPECT_FLOAT_EQ(Rig::Accel().ActiveValue(), rig.fileAccel);
             EXPECT_TRUE(Read(rig, Rig::Accel().Register));
             EXPECT_FLOAT_EQ(Rig::Accel().StagedValue, rig.fileAccel + 2);
         }},
        // The drive scanned from the selection window: its identity, read.
        {MainCommand::ControllerSelection, AlwaysShown("StatusPanel2"), "window CTRLMETH",
         [](Rig &rig, const Give &give) {
             DriveScanResult.SoftwareNumber = 0;
             DriveScanResult.CapacityCode = 0;
             {
                 AnswerWindow scan(QStringLiteral("CTRLMETH"), [](QWidget *window) {
                     ClickNamed(window, "ScanDrive");
                     ClickNamed(window, "Cancel");
                 });
                 give();
             }
             EXPECT_TRUE(Read(rig, DriveEmulator::SoftwareNumberRegister));
             EXPECT_TRUE(Read(rig, DriveEmulator::CapacityCodeRegister));
             EXPECT_EQ(DriveScanResult.SoftwareNumber, DriveEmulator::DefaultSoftwareNumber);
             EXPECT_EQ(DriveScanResult.CapacityCode, DriveEmulator::DefaultCapacityCode);
         }},
        // The keypad after its warning: the drive's maximum frequency and set-point on it.
        {MainCommand::ControlPanel, Tool(MainCommand::ControlPanel), "window Warning",
         [](Rig &rig, const Give &give) {
             // A ready drive under this link's control.
             DriveWords drive(*rig.emulator, {{32, 0x0004}, {384, 0}, {385, 3}, {640, 25}, {771, 500}});
             QString maxFrequency;
             QString setpoint;
             NamedWindows warning({{"Warning", [](QWidget *window) { ClickNamed(window, "YesBtn"); }}});
             WindowScript keypad(QStringLiteral("OPERATOR"));
             // The scaling is read in every cycle, the set-point in the first.
             keypad.when("a cycle shown", [&] { return PassShown(rig, 771); },
                         [&] {
                             maxFrequency = OPERATOR->MaxFreqLabel2->text();
                             setpoint = OPERATOR->REF1->text();
                             OPERATOR->close();
                         });
             keypad.run(give);
             EXPECT_TRUE(Read(rig, 771));
             EXPECT_TRUE(Read(rig, 640));
             EXPECT_EQ(maxFrequency, QStringLiteral("50.00"));
             EXPECT_EQ(setpoint, QStringLiteral("25"));
         }},
        // The status window's first pass: the output frequency the drive holds.
        {MainCommand::Diagnostics, Tool(MainCommand::Diagnostics), "window StatFault",
         [](Rig &rig, const Give &give) {
             DriveWords drive(*rig.emulator, {{65, 3000}});
             QString shown;
             WindowScript status(QStringLiteral("StatFault"));
             status.then([&] { ClickNamed(status.window(), "StartB1"); })
                 .when("a pass shown", [&] { return PassShown(rig, 65); },
                       [&] {
                           if (auto *w = qobject_cast<TStatFault *>(status.window())) shown = w->U02->text();
                           status.window()->close();
                       });
             status.run(give);
             EXPECT_TRUE(Read(rig, 65));
             EXPECT_EQ(shown, QStringLiteral("30.00"));
         }},
        {MainCommand::DummyLink, OnPage("DummyLink", HomePage), "box If you require immediate support",
         [](Rig &rig, const Give &give) {
             rig.messages->answer(ModalResult::Cancel);
             give();
             EXPECT_TRUE(rig.desktop.opened.isEmpty());
         }},
        {MainCommand::ExitProgram, MenuKeys(), "box End Pemtra Software?",
         [](Rig &rig, const Give &give) {
             rig.messages->answer(ModalResult::Cancel);
             give();
             EXPECT_TRUE(rig.form.isVisible());
         }},
        {MainCommand::EXS41, OnPage("EXS41ClickLink", HelpPage), "desktop file:",
         OpensDocument(PdfDocument::ModbusTcpCardManual)},
        {MainCommand::EXS42, OnPage("EXS42ClickIcon", HelpPage), "desktop file:",
         OpensDocument(PdfDocument::EtherNetIpCardManual)},
        {MainCommand::FilePage, HotSpot("HotSpot3"), "page 1", JustGive},
        // The flash tool takes the serial port for itself: not offered while the link is open.
        {MainCommand::FlashDriveSelection, MenuMouse(), QString(),
         [](Rig &rig, const Give &give) {
             rig.form.UpdateStatusPanels();
             EXPECT_FALSE(rig.form.command(MainCommand::FlashDriveSelection)->isEnabled());
             NoModalWindow none;
             give();
             if (QWidget *menu = QApplication::activePopupWidget()) menu->close();
         }},
        {MainCommand::Help, AlwaysShown("HelpIcon"), "window HelpWindow",
         [](Rig &, const Give &give) {
             ShownHelp help;
             give();
             EXPECT_EQ(ShownHelp::Topic(), QLatin1String(HelpTopic::Welcome));
         }},
        {MainCommand::HelpPage, HotSpot("HotSpot7"), "page 5", JustGive},
        {MainCommand::Home, AlwaysShown("HomeIcon", ParameterPage), "page 0", JustGive},
        // The kind chosen goes to the drive, then the store command.
        {MainCommand::InitializeDrive, OnPage("InitializeDriveClickLink", CommPage), "window INITMODE",
         [](Rig &rig, const Give &give) {
             {
                 AnswerWindow choose(QStringLiteral("INITMODE"), ChooseSecondInitializeKind);
                 give();
             }
             EXPECT_TRUE(Read(rig, DriveEmulator::RunStateRegister));
             EXPECT_EQ(rig.emulator->commandWrites(0x0103), (std::vector<uint16_t>{3330}));
             EXPECT_EQ(rig.emulator->commandWrites(DriveEmulator::StoreCommandRegister), (std::vector<uint16_t>{0}));
         }},
        {MainCommand::ModifiedParameters, OnPage("ModifiedParametersClickLink", ParameterPage), "window PRMVIEW1",
         [](Rig &, const Give &give) {
             Rig::Accel().ActiveValue() = Rig::Accel().Default + 1;
             AnswerWindow close(QStringLiteral("PRMVIEW1"), CloseWindow);
             give();
         }},
        // The panel's loop: the output frequency the drive holds, on the first meter.
        {MainCommand::MonitorPanel, Tool(MainCommand::MonitorPanel), "window Moni",
         [](Rig &rig, const Give &give) {
             DriveWords drive(*rig.emulator, {{0x0041, 4523}});
             QString shown;
             WindowScript panel(QStringLiteral("Moni"));
             panel.then([&] {
                      QComboBox *list = Moni->Slots[1].MonSig;
                      const int item = list->findText(QStringLiteral("Output Frequency"));
                      ASSERT_GE(item, 0);
                      list->setCurrentIndex(item);
                      Moni->Start1->click();
                  })
                 .when("a reading shown", [] { return Moni->Slots[1].V->text() != NoReadingText; },
                       [&] {
                           shown = Moni->Slots[1].V->text();
                           Moni->close();
                       });
             panel.run(give);
             EXPECT_TRUE(Read(rig, 0x0041));
             EXPECT_EQ(shown, QStringLiteral("45.23"));
         }},
        // After a project: the program's caption first, then the project information.
        {MainCommand::New, Tool(MainCommand::New), "title Tolvane Pemtra Software",
         [](Rig &rig, const Give &give) {
             rig.form.setWindowTitle(QStringLiteral("Pemtra Software: p.PTProj"));
             AnswerWindow cancel(QStringLiteral("UserInformation"), CloseWindow);
             give();
         }},
        {MainCommand::NextPage, AlwaysShown("NextPage", HomePage), "page 1", JustGive},
        // Go Online: the settings window opens the link again, then the drive is identified.
        {MainCommand::OLN, Tool(MainCommand::OLN), "window Serialsetup",
         [](Rig &rig, const Give &give) {
             struct ConnectedYes : platform::BoxAnswer {
                 ModalResult answerBox(const platform::MessageBoxRequest &box) override
                 {
                     return box.kind == platform::MessageKind::DriveConnected ? ModalResult::Yes
                                                                             : platform::firstOfferedResult(box.buttons);
                 }
             } yes;
             rig.messages->answerWith(yes);
             DriveScanResult.SoftwareNumber = 0;
             {
                 AnswerWindow accept(QStringLiteral("Serialsetup"), [](QWidget *window) { ClickNamed(window, "OkBtn"); });
                 give();
             }
             EXPECT_TRUE(LinkState.Online);
             EXPECT_TRUE(Read(rig, DriveEmulator::SoftwareNumberRegister));
             EXPECT_EQ(DriveScanResult.SoftwareNumber, DriveEmulator::DefaultSoftwareNumber);
             EXPECT_EQ(DriveScanResult.CapacityCode, DriveEmulator::DefaultCapacityCode);
         }},
        // The file opened, then sent: its C1-01 reaches the drive.
        {MainCommand::OpenandSend, OnPage("OpenandSendClickLink", FilePage), "file dialog Open Pemtra File",
         [](Rig &rig, const Give &give) {
             rig.dialogs->answer(rig.project);
             rig.messages->answer(ModalResult::Yes);  // download
             rig.messages->answer(ModalResult::Yes);  // overwrite
             give();
             ExpectSetWritten(rig, Rig::Accel(), rig.fileAccel);
         }},
        {MainCommand::OpenBackupfile, OnPage("OpenBackupfileClickLink", FilePage), "file dialog Open Pemtra Backup File",
         [](Rig &rig, const Give &give) {
             rig.emulator->setRegister(Rig::Accel().Register, EncodeRawValue(Rig::Accel(), Rig::Accel().Default));
             rig.dialogs->answer(rig.project);
             rig.messages->answer(ModalResult::Yes);  // download
             rig.messages->answer(ModalResult::Yes);  // overwrite
             give();
             ExpectSetWritten(rig, Rig::Accel(), rig.fileAccel);
         }},
        {MainCommand::OpenFile, Tool(MainCommand::OpenFile), "file dialog Open Pemtra File", JustGive},
        {MainCommand::OPEPANEL, AlwaysShown("OPEPANEL"), "box No Active Parameter Setting Errors.", JustGive},
        {MainCommand::ParameterEdit, Tool(MainCommand::ParameterEdit), "window ParameterPopupMenu",
         [](Rig &rig, const Give &give) {
             give();
             rig.form.Menus.ParameterPopupMenu->close();
         }},
        {MainCommand::ParameterOverview, Tool(MainCommand::ParameterOverview), "window PRMVIEW1", Closes("PRMVIEW1")},
        {MainCommand::ParameterPage, HotSpot("HotSpot5"), "page 3", JustGive},
        {MainCommand::PreviousPage, AlwaysShown("PreviousPage", ParameterPage), "page 2", JustGive},
        {MainCommand::Programsetup1, OnPage("Programsetup1ClickLink", FilePage), "window PSetup", Closes("PSetup")},
        {MainCommand::PumpWizard, HotSpot("HotSpot1"), "window WizardView2", WizardWrites("12.5")},
        // The drive's values into the program: d1-01 as the drive holds it.
        {MainCommand::ReadParameters, Tool(MainCommand::ReadParameters), "window StatusWin",
         [](Rig &rig, const Give &give) {
             ParameterDef &d101 = ParameterTable[FindParameterIndex(QStringLiteral("d1-01"))];
             const float before = d101.ActiveValue();
             DriveWords drive(*rig.emulator, {{d101.Register, EncodeRawValue(d101, before + 4)}});
             give();
             EXPECT_TRUE(Read(rig, d101.Register));
             EXPECT_FLOAT_EQ(d101.ActiveValue(), before + 4);
             EXPECT_TRUE(RegisterWrites(Sent(rig)).empty());
             d101.ActiveValue() = before;
         }},
        // The defaults, downloaded: C1-01 back at its default in the drive.
        {MainCommand::RestoreDefault, OnPage("RestoreDefaultClickLink", ParameterPage),
         "box Restore program parameters to factory default values",
         [](Rig &rig, const Give &give) {
             rig.emulator->setRegister(Rig::Accel().Register, EncodeRawValue(Rig::Accel(), Rig::Accel().Default + 1));
             rig.messages->answer(ModalResult::Yes);  // restore
             rig.messages->answer(ModalResult::Yes);  // download
             rig.messages->answer(ModalResult::Yes);  // overwrite
             give();
             ExpectSetWritten(rig, Rig::Accel(), Rig::Accel().Default);
         }},
        {MainCommand::SaveAs, OnPage("SaveAsClickLink", FilePage), "file dialog Save Pemtra File", JustGive},
        // Saved to the project without a dialog, after the project information question.
        {MainCommand::SaveFile, Tool(MainCommand::SaveFile),
         "box Would you like to change or view the project information",
         [](Rig &rig, const Give &give) {
             ProgramPaths.ProjectFile = rig.project;
             rig.messages->answer(ModalResult::No);
             give();
             EXPECT_TRUE(rig.dialogs->shown().empty());
         }},
        {MainCommand::search, HotSpot("HotSpot6"), "window SearchIt", Closes("SearchIt")},
        // The settings window's Test: ten status reads fill its bar.
        {MainCommand::SerialSetup, OnPage("SerialSetupClickLink", CommPage), "window Serialsetup",
         [](Rig &rig, const Give &give) {
             int bar = -1;
             {
                 AnswerWindow test(QStringLiteral("Serialsetup"), [&](QWidget *window) {
                     ClickNamed(window, "TestCom");
                     if (auto *progress = NamedChild<QProgressBar>(window, "PBAR1")) bar = progress->value();
                     ClickNamed(window, "OkBtn");
                 });
                 give();
             }
             EXPECT_EQ(bar, 100);
             int statusReads = 0;
             for (uint16_t reg : ReadRegisters(rig.emulator->requests())) statusReads += reg == DriveEmulator::StatusRegister;
             EXPECT_EQ(statusReads, 10);
         }},
        {MainCommand::Simulator, OnPage("SimulatorClickLink", SimulatorPage), "window TSimulator", Closes("TSimulator")},
        {MainCommand::SupplementManual, OnPage("Link1", HelpPage), "desktop file:",
         OpensDocument(PdfDocument::Supplement)},
        // The trend's recording: the output frequency the drive holds, on its first signal.
        {MainCommand::TrendRecorder, Tool(MainCommand::TrendRecorder), "window Trender",
         [](Rig &rig, const Give &give) {
             DriveWords drive(*rig.emulator, {{0x0041, 4523}});
             QString shown;
             WindowScript trend(QStringLiteral("Trender"));
             trend.then([&] {
                      QComboBox *list = Trender->Signal[1];
                      const int item = list->findText(QStringLiteral("Output Frequency"));
                      ASSERT_GE(item, 0);
                      list->setCurrentIndex(item);
                      Trender->START1->click();
                  })
                 // Its labels change as its frames are painted.
                 .when("a reading shown", [] { return Trender->SC[1]->text().contains(QLatin1String("Hz")); },
                       [&] {
                           shown = Trender->SC[1]->text();
                           Trender->CloseButton->click();
                       });
             trend.run(give);
             EXPECT_TRUE(Read(rig, 0x0041));
             EXPECT_EQ(shown, QStringLiteral("1: 45.23 Hz"));
         }},
        {MainCommand::UserInformation1, OnPage("UserInformation1ClickLink", FilePage), "window UserInformation",
         Closes("UserInformation")},
        {MainCommand::UserManual, OnPage("UserManualClickIcon", HelpPage), "desktop file:",
         OpensDocument(PdfDocument::UserManual)},
        {MainCommand::UserProgrammingManual, OnPage("UserProgrammingManualLink", HelpPage), "desktop file:",
         OpensDocument(PdfDocument::ProgrammingManual)},
        {MainCommand::Wizard, MenuKeys(), "window WizardView2", WizardWrites("13.5")},
        // The whole set: C1-01 changed for it.
        {MainCommand::WriteParameters, Tool(MainCommand::WriteParameters), "box Overwrite Pemtra parameters?",
         [](Rig &rig, const Give &give) {
             Rig::Accel().ActiveValue() = Rig::Accel().Default + 2;
             rig.messages->answer(ModalResult::Yes);
             give();
             ExpectSetWritten(rig, Rig::Accel(), Rig::Accel().Default + 2);
         }},
    };
    // The file history's items: their project opened again by name, which
    // names it in the caption. The history as the rig made it: other cases
    // add to it.
    const MainCommand reopen[] = {MainCommand::HIS1, MainCommand::HIS2, MainCommand::HIS3, MainCommand::HIS4};
    for (int n = 1; n <= 4; ++n)
        cases.push_back({reopen[n - 1], MenuKeys(), QStringLiteral("title Pemtra Software: p%1.PTProj").arg(n),
                         [n](Rig &rig, const Give &give) {
                             rig.history.apply();
                             rig.form.setWindowTitle(QStringLiteral("Tolvane Pemtra Software"));
                             give();
                             EXPECT_EQ(ProgramPaths.ProjectFile, rig.history.files[static_cast<size_t>(n)]);
                         }});
    // The group editors, only on the Parameters menu.
    for (const GroupSubMenu &menu : GroupSubMenus())
        for (const GroupEditorItem &item : menu.Items)
            cases.push_back({item.Command, MenuKeys(), "window TGroupPRM", GroupEditor(item.ParameterNumber)});
    return cases;
}

QString Described(const Control &control)
{
    switch (control.kind) {
    case Control::Kind::ToolStrip: return QStringLiteral("tool strip ") + control.name;
    case Control::Kind::MenuKeys: return QStringLiteral("menu keys");
    case Control::Kind::MenuMouse: return QStringLiteral("menu by mouse");
    case Control::Kind::Widget: break;
    }
    return control.name +
           (control.shownPage >= 0 ? QStringLiteral(" on page %1").arg(control.shownPage) : QString());
}

TEST(CommandsDuringReads, EachCommandRunsAfterTheHeartbeatsReadAndReachesTheDrive)
{
    Rig rig;
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    const std::vector<Case> table = CommandTable();
    for (MainCommand command : AllMainCommands)
        EXPECT_EQ(std::count_if(table.begin(), table.end(), [command](const Case &c) { return c.command == command; }), 1)
            << MainCommandHandler(command) << " has no case of its own";

    for (const Case &c : table) {
        SCOPED_TRACE(std::string(MainCommandHandler(c.command)) + " by " + Described(c.control).toStdString());
        if (!LinkState.Online) {
            ADD_FAILURE() << "the link was left offline";
            DisconnectDriveLink();
            rig.Connect();
        }
        AppState.Modified = false;
        rig.BeginCase();
        c.run(rig, [&] { rig.GiveDuringRead(c); });
        rig.signs.stop();
        rig.CheckFirstSign(c);
        rig.EndCase();
        // No request met the line in use.
        for (const QString &line : rig.log.lines) EXPECT_FALSE(line.contains(TurnedAwayText())) << line.toStdString();
        EXPECT_FALSE(RequestInFlight());
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
}

} // namespace
} // namespace pemtra::test
