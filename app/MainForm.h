#pragma once
// The program's main window: the bar menu, the header band, six pages of
// links and icons, the tool strip and the status strip. It offers every
// command (MainCommands), runs the second half of the start-up when it is
// first shown, serves second starts, and asks before the program ends.

#include "app/MainCommands.h"
#include "app/MainMenus.h"
#include "app/MainPages.h"
#include "app/MainStatusStrip.h"
#include "platform/MainCommand.h"
#include "platform/Reg.h"
#include "platform/Waits.h"

#include <QMainWindow>
#include <QTimer>
#include <functional>

namespace pemtra {

class TMainForm : public QMainWindow, public MainCommandRunner {
public:
    explicit TMainForm(QWidget *parent = nullptr);
    ~TMainForm() override;

    // The action of a command, which every control offering it runs.
    QAction *command(MainCommand command) const { return m_commands.action(command); }
    // Makes every control of the command run `run` and enables them; once per
    // command (a second wiring stops the program as a programming error).
    void wireCommand(MainCommand command, std::function<void()> run);
    bool commandWired(MainCommand command) const { return m_commands.wired(command); }
    // A command asked for by another window, as a click on it would run it.
    bool RunCommand(MainCommand command) override;

    // Refreshes the status strip: link, drive model, software version and setting faults.
    void UpdateStatusPanels();
    // Shows whether the parameter set has setting faults, and the first one.
    void OPEPANELClick();

    // Page selection.
    void HomeClick();
    void FilePageClick();
    void CommPageClick();
    void ParameterPageClick();
    void HelpPageClick();
    void PreviousPageClick();
    void NextPageClick();

    // Pops up the parameter-group menu at the mouse position.
    void ParameterEditClick();

    // Help and documents.
    void HelpClick();
    void UserManualClick();
    void UserProgrammingManual();
    void SupplementManual();
    void Brochure();
    void CheatSheetClick();
    void EXS41Click();
    void EXS42Click();

    // Links out.
    void DummyLinkClick();
    void btnHomePageClick();

    // Closes the main window, which asks whether to end the program.
    void ExitProgramClick();

    // Shows the password icons of the actions the settings password guards.
    void UpdatePasswordIcons();

    // Places the hot spots on the centred home picture.
    void FormResize();

    // Shut-down: the questions (false keeps the window open), then the end.
    bool FormCloseQuery();
    void FormClose();

    TReg REGIST;
    QTimer MultiFileTimer;
    QTimer SplashTimer;
    QTimer Timer2;
    QTimer HeartbeatTimer;

    MainPageControls Pages;
    MainMenuControls Menus;
    StatusStripControls Status;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The status tick (Timer2, 500 ms): the strip, the link quality, and the
    // link closed once 20 requests in a row have failed.
    void Timer2Timer();
    // The heartbeat tick (HeartbeatTimer, 2500 ms): one exchange with an idle drive.
    void HeartbeatTimerTimer();
    // The handed-over file poll and the splash removal.
    void MultiFileTimerTimer();
    void ServeHandOverNow();
    void SplashTimerTimer();

    void FormShow();
    void wireOwnCommands();
    void selectPage(int index);

    MainCommands m_commands;
    bool m_shownOnce = false;
    // A file handed over opens windows and boxes: never inside a request's wait.
    TurnOutsideRequests *m_handOver = nullptr;
};

// The main window while it exists.
extern TMainForm *MainForm;

// The maker's addresses (reserved example domain).
inline constexpr char MakerWebSite[] = "https://www.tolvane.example";
inline constexpr char MakerWebSiteCaption[] = "www.tolvane.example";
inline constexpr char FeedbackMailbox[] = "feedback@tolvane.example";

} // namespace pemtra
