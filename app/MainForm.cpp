/*
 * Builds the main window and carries it from start-up to shut-down. The constructor assembles
 * menus, pages and strips around one set of commands, wires the commands handled here and starts
 * the status and heartbeat timers. The first show then runs FormShow, which loads the settings,
 * deals with a file named on the command line and starts the hand-over poll. UpdateStatusPanels
 * turns the shared link and drive state into the strip's texts. Closing passes through closeEvent,
 * which asks in FormCloseQuery and saves and ends in FormClose.
 */
#include "app/MainForm.h"

#include "app/CommandGuard.h"
#include "app/CommandLineFile.h"
#include "platform/windows/DesktopOpener.h"
#include "platform/windows/ExceptionHandler.h"
#include "platform/windows/HelpTopics.h"
#include "platform/windows/LedBar.h"
#include "app/MainStartup.h"
#include "app/MainWindowServices.h"
#include "comm/CommSettingsStore.h"
#include "comm/CommSettingsView.h"
#include "comm/LinkOpening.h"
#include "drive_model/DriveState.h"
#include "drive_model/SoftwareVersions.h"
#include "platform/ProgramEvents.h"
#include "app/SplashWindow.h"
#include "app/StartupLog.h"
#include "drive_model/Formatting.h"
#include "comm/CommState.h"
#include "platform/AppState.h"
#include "platform/DialogResults.h"
#include "platform/ProgramOptions.h"
#include "platform/Waits.h"
#include "platform/MessageLayer.h"
#include "platform/ProgramStop.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QScopeGuard>
#include <QScreen>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace pemtra {

TMainForm *MainForm = nullptr;

namespace {

// Subject and Body are two fields of one query, split at the ampersand, so neither text may
// contain a bare "&". QUrl encodes the spaces itself.
QUrl FeedbackAddress()
{
    QUrl address(QStringLiteral("mailto:") + QLatin1String(FeedbackMailbox));
    address.setQuery(QStringLiteral("Subject=Report: Pemtra SCADA Version: 2.9.1.0&Body=Enter your comments, "
                                    "suggestions or bug findings below, thank you for your feedback."));
    return address;
}

} // namespace

// The Build calls take m_commands, so it is made in the initialiser list. They also fill the
// pointers in Pages, Menus and Status, and must run before anything here uses those.
TMainForm::TMainForm(QWidget *parent) : QMainWindow(parent), m_commands(this)
{
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("Controller for Windows"));

    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    BuildMenus(this, m_commands, Menus);
    layout->addWidget(BuildHeaderBand(central, m_commands, Pages));
    layout->addWidget(BuildPages(central, m_commands, Pages), 1);
    layout->addWidget(BuildToolStrip(central, m_commands, Menus));
    setCentralWidget(central);
    BuildStatusStrip(statusBar(), m_commands, Status);
    // The layout can resize the picture at times other than the first show, and the hot spots
    // depend on its size, so eventFilter watches it.
    Pages.Image6->installEventFilter(this);

    resize(1002, 664);
    // Centres the window in the screen area left free by task bars. With a free area of 1920 by
    // 1040 at the origin, the window of 1002 by 664 goes to (459, 188). Without a screen the
    // position is left to the system.
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(0, 0), size());
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }

    m_handOver = new TurnOutsideRequests(this, [this] { ServeHandOverNow(); });
    MultiFileTimer.setInterval(2000);
    QObject::connect(&MultiFileTimer, &QTimer::timeout, this, [this] { MultiFileTimerTimer(); });
    SplashTimer.setInterval(1000);
    SplashTimer.setSingleShot(true);
    QObject::connect(&SplashTimer, &QTimer::timeout, this, [this] { SplashTimerTimer(); });
    // Both run for the whole life of the window; their handlers do nothing while the program is not running.
    Timer2.setInterval(500);
    QObject::connect(&Timer2, &QTimer::timeout, this, [this] { Timer2Timer(); });
    HeartbeatTimer.setInterval(2500);
    QObject::connect(&HeartbeatTimer, &QTimer::timeout, this, [this] { HeartbeatTimerTimer(); });

    wireOwnCommands();
    MainForm = this;
    RegisterMainCommandRunner(this);
    // The notices of the cores that this window answers.
    connect(&ProgramEvents::instance(), &ProgramEvents::ratingsChanged, this, &TMainForm::UpdateStatusPanels);
    connect(&ProgramEvents::instance(), &ProgramEvents::beep, this, [] { QApplication::beep(); });
    // The strip turns OFFLINE at once, not at the next status tick.
    connect(&ProgramEvents::instance(), &ProgramEvents::linkWentOffline, this, [this] {
        UpdateStatusPanels();
        ShowLinkQuality(Status);
        SetHeartbeatLed(Status, false);
        Status.HEARTBEAT->setVisible(false);
    });
    SetCommandWindow(this);

    // Window creation, in this order. The main window's unhandled-exception
    // handler ends its message with " Program Aborted!".
    InstallExceptionHandler(QString::fromLatin1(ProgramAbortedText));
    raise();
    REGIST.setPath(QString::fromLatin1(SetupPath));
    Status.Comm_status_bar->setMaximum(20);
    Status.Comm_status_bar->setValue(0);
    LinkState.StabilityLevel = 0;

    Timer2.start();
    HeartbeatTimer.start();
}

// Cuts both global routes to the window before its members are destroyed. MainForm is cleared only
// if it still points here, so another window's pointer survives.
TMainForm::~TMainForm()
{
    if (MainForm == this) MainForm = nullptr;
    RegisterMainCommandRunner(nullptr);
}

// The result tells the caller whether the command was triggered, not whether it succeeded.
// Triggering a disabled action would do nothing silently, hence the test first.
bool TMainForm::RunCommand(MainCommand command)
{
    QAction *action = m_commands.action(command);
    if (!action->isEnabled()) return false;
    action->trigger();
    return true;
}

// Starts from the plain word ONLINE or OFFLINE, then prefixes it for a serial link, replaces it
// with the station for TCP, or adds the reason for a lost link. The shared state is read afresh on
// each call, so change LinkState first and call this afterwards.
void TMainForm::UpdateStatusPanels()
{
    QString text = LinkState.Online ? QStringLiteral("ONLINE ") : QStringLiteral("OFFLINE ");
    // Hides this one menu item without disabling the command, whose action is handled separately
    // below. The wired test there keeps an unwired command disabled; without it, going offline
    // would enable an action that has nothing to run.
    Menus.FlashDriveSelection->setVisible(ProgramOptions.FlashMode);
    // The flash tool takes the serial port for itself, so it is offered only while the link is closed.
    command(MainCommand::FlashDriveSelection)
        ->setEnabled(!LinkState.Online && commandWired(MainCommand::FlashDriveSelection));
    if (LinkState.Online) {
        const CommSettingsForm form = CurrentCommForm();
        // An open port on which nothing answered is not a drive online, and
        // behind a converter not echoing as declared the drive is not to blame.
        const QString noDrive = LinkLossText(WhyNothingAnswers());
        if (ActiveMedium() == LinkMedium::Serial) {
            if (LinkState.NoDriveAnswer) text = noDrive + QLatin1Char(' ');
            // Node address 31 gives "RS232/485 [1F]: ONLINE ". toUpper acts on the prefix alone,
            // so the loss text added after it keeps its case.
            text = QStringLiteral("RS232/485 [%1]: ").arg(CommSettings.NodeAddress, 2, 16, QLatin1Char('0')).toUpper() + text;
            Status.StatusPanel1->setToolTip(LinkState.NoDriveAnswer
                                                ? QStringLiteral("Serial Connection RS232/RS485, port open, ") + noDrive
                                                : QStringLiteral("Serial Connection RS232/RS485, ONLINE"));
        } else if (ActiveMedium() == LinkMedium::Tcp) {
            // Station 0 is shown as "Direct IP" with the fixed port 502; other stations take name
            // and port from the form at their index. The host is looked up by index in both cases.
            const int station = form.StationIndex;
            text = station == 0 ? QStringLiteral("Direct IP") : form.Names[static_cast<size_t>(station)];
            const QString port = station == 0 ? QStringLiteral("502") : form.Ports[static_cast<size_t>(station)];
            QString hint = QStringLiteral("IP ") + form.Hosts[static_cast<size_t>(station)] + QStringLiteral(" : ") + port;
            if (LinkState.NoDriveAnswer) {
                text += QStringLiteral(": ") + noDrive;
                hint += QStringLiteral(", ") + noDrive;
            }
            Status.StatusPanel1->setToolTip(hint);
        }
    } else if (LinkState.Loss != LinkLoss::None) {
        const QString loss = LinkLossText(LinkState.Loss);
        text = QStringLiteral("OFFLINE: ") + loss + QLatin1Char(' ');
        Status.StatusPanel1->setToolTip(QStringLiteral("Communication OFFLINE: ") + loss +
                                        QStringLiteral(", click here to go ONLINE"));
    } else {
        Status.StatusPanel1->setToolTip(QStringLiteral("Communication OFFLINE, click here to go ONLINE"));
    }
    Status.StatusPanel1->setText(QLatin1Char(' ') + text);
    Status.StatusPanel2->setText(QLatin1Char(' ') + DriveCodeFromIndex(DriveSelection.CapacityCode));
    Status.StatusPanel3->setText(DriveSelection.SoftwareNumber == 0
                                     ? QStringLiteral(" SW: Pemtra (STD)")
                                     : QStringLiteral(" SW: ") + QString::number(DriveSelection.SoftwareNumber));
    ShowSettingFaults(Status);
}

void TMainForm::wireCommand(MainCommand command, std::function<void()> run)
{
    m_commands.wire(command, std::move(run));
}

void TMainForm::wireOwnCommands()
{
    const std::pair<MainCommand, void (TMainForm::*)()> own[] = {
        {MainCommand::Home, &TMainForm::HomeClick},
        {MainCommand::FilePage, &TMainForm::FilePageClick},
        {MainCommand::CommPage, &TMainForm::CommPageClick},
        {MainCommand::ParameterPage, &TMainForm::ParameterPageClick},
        {MainCommand::HelpPage, &TMainForm::HelpPageClick},
        {MainCommand::PreviousPage, &TMainForm::PreviousPageClick},
        {MainCommand::NextPage, &TMainForm::NextPageClick},
        {MainCommand::ParameterEdit, &TMainForm::ParameterEditClick},
        {MainCommand::Help, &TMainForm::HelpClick},
        {MainCommand::UserManual, &TMainForm::UserManualClick},
        {MainCommand::UserProgrammingManual, &TMainForm::UserProgrammingManual},
        {MainCommand::SupplementManual, &TMainForm::SupplementManual},
        {MainCommand::Brochure, &TMainForm::Brochure},
        {MainCommand::CheatSheet, &TMainForm::CheatSheetClick},
        {MainCommand::EXS41, &TMainForm::EXS41Click},
        {MainCommand::EXS42, &TMainForm::EXS42Click},
        {MainCommand::DummyLink, &TMainForm::DummyLinkClick},
        {MainCommand::btnHomePage, &TMainForm::btnHomePageClick},
        {MainCommand::ExitProgram, &TMainForm::ExitProgramClick},
        {MainCommand::OPEPANEL, &TMainForm::OPEPANELClick},
    };
    // The handler is captured by value because the table is gone once this function returns, while
    // the wired function is called later.
    for (const auto &[command, handler] : own) m_commands.wire(command, [this, handler] { (this->*handler)(); });
}

void TMainForm::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Qt sends a show event again when a minimised window is restored, but the start-up may run
    // only once. The flag is set before FormShow, so an event loop opened by one of its steps
    // cannot start it again.
    if (m_shownOnce) return;
    m_shownOnce = true;
    FormShow();
    FormResize();
    qCInfo(lcStartup) << "main window shown";
}

void TMainForm::FormShow()
{
    SplashTimer.start();
    Status.SettingFault = false;
    REGIST.setPath(QString::fromLatin1(SetupPath));
    setWindowTitle(QStringLiteral("Tolvane Pemtra Software"));
    Pages.URL->setText(QString::fromLatin1(MakerWebSiteCaption));
    Pages.URL->Url = QUrl(QString::fromLatin1(MakerWebSite));
    Pages.FeedbackLink1->Url = FeedbackAddress();
    LoadCommSettings();
    Status.STATUSPANEL4->setText(QStringLiteral("Update Available"));
    const bool updateFound = RunStartupUpdateCheck(REGIST);
    Status.STATUSPANEL4->setVisible(updateFound);
    Menus.UpdateAvailable->setVisible(updateFound);
    UpdatePasswordIcons();
    Status.StatusPanel2->setToolTip(QStringLiteral("Pemtra model selected, click here to change"));
    selectPage(0);
    ReadStartupSettings(REGIST);
    RebuildTablesAtStart();
    AppState.CommandLineFileExists = NamesExistingFile(AppState.CommandLineFile);
    EndFirstStart(REGIST);
    OpenCommandLineFileAtStart();
    Services().RebuildFileHistoryMenu();
    // Started last, so that no handed-over file is served while the start-up steps above are still
    // running.
    MultiFileTimer.start();
}

// The number is the tab's position, so inserting or moving a page changes what the handlers below
// open. Page 4 has no handler of its own among them; NextPageClick reaches it from page 3.
void TMainForm::selectPage(int index) { Pages.ParameterTabs->setCurrentIndex(index); }

void TMainForm::HomeClick() { selectPage(0); }
void TMainForm::FilePageClick() { selectPage(1); }
void TMainForm::CommPageClick() { selectPage(2); }
void TMainForm::ParameterPageClick() { selectPage(3); }
void TMainForm::HelpPageClick() { selectPage(5); }

void TMainForm::PreviousPageClick()
{
    const int current = Pages.ParameterTabs->currentIndex();
    if (current > 0) selectPage(current - 1);
}

void TMainForm::NextPageClick()
{
    const int current = Pages.ParameterTabs->currentIndex();
    // There is no wrap-around: with six pages the last index is 5, and 5 < 5 is false. With no
    // pages both sides are -1 and nothing happens.
    if (current < Pages.ParameterTabs->count() - 1) selectPage(current + 1);
}

void TMainForm::ParameterEditClick() { Menus.ParameterPopupMenu->popup(QCursor::pos()); }

void TMainForm::HelpClick() { GetHelp(QString::fromLatin1(HelpTopic::Welcome)); }
void TMainForm::UserManualClick() { OpenPdfDocument(QString::fromLatin1(PdfDocument::UserManual)); }
void TMainForm::UserProgrammingManual() { OpenPdfDocument(QString::fromLatin1(PdfDocument::ProgrammingManual)); }
void TMainForm::SupplementManual() { OpenPdfDocument(QString::fromLatin1(PdfDocument::Supplement)); }
void TMainForm::Brochure() { OpenPdfDocument(QString::fromLatin1(PdfDocument::Brochure)); }
void TMainForm::CheatSheetClick() { OpenPdfDocument(QString::fromLatin1(PdfDocument::SimplexCheatSheet)); }
void TMainForm::EXS41Click() { OpenPdfDocument(QString::fromLatin1(PdfDocument::ModbusTcpCardManual)); }
void TMainForm::EXS42Click() { OpenPdfDocument(QString::fromLatin1(PdfDocument::EtherNetIpCardManual)); }

void TMainForm::DummyLinkClick()
{
    using namespace platform;
    const ModalResult answer = showMessage(
        MessageIcon::Confirmation,
        QStringLiteral("If you require immediate support please contact the Tolvane technical support "
                       "department.\r\rClick \"Ok\" to Submit comments, suggestion or bugs via e-mail."),
        ButtonOk | ButtonCancel);
    if (answer == ModalResult::Ok) OpenWithDesktop(Pages.FeedbackLink1->Url);
}

void TMainForm::btnHomePageClick() { OpenWithDesktop(Pages.URL->Url); }

// Goes through close() rather than quitting directly, so that closeEvent can still ask and refuse.
void TMainForm::ExitProgramClick() { close(); }

// Without a password no icon shows, whatever the options say. With a password and only
// PasswordForEdit set, PasswordIconMain, PasswordIconSetup and PasswordIcon2 show and the other
// four stay hidden.
void TMainForm::UpdatePasswordIcons()
{
    const bool password = !ProgramOptions.SettingsPassword.isEmpty();
    Pages.PasswordIconMain->setVisible(password);
    Pages.PasswordIconSetup->setVisible(password);
    Pages.PasswordIcon->setVisible(password && ProgramOptions.PasswordForDrive);
    Pages.PasswordIcon1->setVisible(password && ProgramOptions.PasswordForDrive);
    Pages.PasswordIcon3->setVisible(password && ProgramOptions.PasswordForDrive);
    Pages.PasswordOperator->setVisible(password && ProgramOptions.PasswordForKeypad);
    Pages.PasswordIcon2->setVisible(password && ProgramOptions.PasswordForEdit);
}

void TMainForm::FormResize()
{
    const QSize picture = Pages.Image6->size();
    for (size_t i = 0; i < Pages.HotSpots.size(); ++i) {
        const HotSpotPlace &place = HotSpotPlaces()[i];
        const double left = (picture.width() - HomePictureWidth) / 2.0 + place.Left;
        const double top = (picture.height() - HomePictureHeight) / 2.0 + place.Top;
        Pages.HotSpots[i]->move(static_cast<int>(RoundHalfEven(left)), static_cast<int>(RoundHalfEven(top)));
    }
}

bool TMainForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Pages.Image6 && event->type() == QEvent::Resize) FormResize();
    return QMainWindow::eventFilter(watched, event);
}

void TMainForm::MultiFileTimerTimer() { m_handOver->run(); }

void TMainForm::ServeHandOverNow()
{
    // Serving a file can open boxes that run their own event loop. With the timer still going, a
    // tick there could start a second poll inside this one.
    MultiFileTimer.stop();
    // Served again after every poll, whatever happened in it: a poll that
    // stopped early must not end the hand-over for the rest of the run.
    const auto restart = qScopeGuard([this] { MultiFileTimer.start(); });
    try {
        ServeHandOver(REGIST);
    } catch (const platform::ProgramStopped &) {
        // Passed on because the catch-all below would otherwise swallow the program's stop.
        throw;
    } catch (...) {
        // A failed poll is dropped; the next one comes in two seconds.
    }
}

void TMainForm::SplashTimerTimer()
{
    SplashTimer.stop();
    // The pointer is null when there is no splash, and is set to null again below so that nobody
    // uses the deleted window.
    if (!LOADING) return;
    LOADING->hide();
    delete LOADING;
    LOADING = nullptr;
}

bool TMainForm::FormCloseQuery()
{
    using namespace platform;
    if (showMessage(MessageIcon::Confirmation, QStringLiteral("End Pemtra Software?"), ButtonOk | ButtonCancel) !=
        ModalResult::Ok)
        return false;
    // With nothing modified one question is enough. Otherwise any answer but Yes ends the program
    // without saving.
    if (!AppState.Modified) return true;
    const ModalResult save = showMessage(MessageIcon::Confirmation,
                                         QStringLiteral("Save Pemtra active parameter settings?"), ButtonYes | ButtonNo);
    // A save that was cancelled or failed keeps the program open, so unsaved work is never lost silently.
    if (save == ModalResult::Yes) return Services().SaveFileClick();
    return true;
}

// Runs once the closing is agreed. The poll stops first, so no new file arrives during the
// shut-down; the settings are stored before the port is closed, and EndProgram comes last.
void TMainForm::FormClose()
{
    MultiFileTimer.stop();
    SaveCommSettings();
    REGIST.WriteString(QStringLiteral("FILEHISTORY"), QStringLiteral("SF"), DialogResults.SearchText);
    if (LinkState.PortOpen) CloseCommChannel();
    Services().EndProgram();
}

void TMainForm::closeEvent(QCloseEvent *event)
{
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    event->accept();
    FormClose();
}

} // namespace pemtra
