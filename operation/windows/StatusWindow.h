#pragma once
// "Status and Fault Diagnoses": the connected drive's lamps, pumps, terminals,
// values, set-point and feedback gauges, pump alarms and faults. Its Start
// button runs the status loop on the shared drive line until Stop or Close;
// a demo shows generated values without the drive. Made anew for each use and
// shown modally; the keypad opened from it is shown over it.

#include "operation/StatusBlock.h"
#include "operation/StatusLoop.h"
#include "operation/windows/StatusReport.h"
#include "platform/windows/ReportCommands.h"

#include <QDialog>
#include <array>

class QAction;
class QLabel;
class QLineEdit;
class QMenuBar;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTimer;

namespace pemtra::platform {
class AngularGauge;
class Led;
class LedBar;
class PumpPicture;
class SevenSegmentDisplay;
} // namespace pemtra::platform

namespace pemtra {

class TStatFault : public QDialog, private StatusLoop, public platform::ReportSource {
    Q_OBJECT
public:
    explicit TStatFault(QWidget *parent = nullptr);
    ~TStatFault() override;

    void FormShow();
    void StartStatClick();
    void STOPBClick();
    void CloseBClick();
    void FormClose();
    void DemoModeClick();
    void DigitalOperatorClick();
    void EnableOperator1Click();
    void BitBtn1Click();
    void Reset1Click();
    void Reset2Click();
    void ExportEMail1Click();
    // The status report of what the window shows now.
    void PreviewClick();
    void PrintClick();
    StatusReportInput ReportInput() const;
    platform::ReportFill ReportContents() const override;
    QWidget *ReportOwner() const override;
    void HELPClick();
    // The LED bar to `position`; the heartbeat lamp changes with every call.
    void Setbar(int position);
    // Shows StatusRegisterBlock (demo values first while the demo runs).
    void RefreshStatusDisplay();
    // The link went offline: the caption and the status bar say so, and
    // unless the demo runs, nothing of the drive shows as read any more.
    void ShowLinkOffline();

    QTabWidget *MonitorSelection = nullptr;

    QPushButton *StartB1 = nullptr;
    QPushButton *StopB1 = nullptr;
    QPushButton *DemoButton = nullptr;
    QPushButton *HelpButton = nullptr;
    QPushButton *Preview = nullptr;
    QPushButton *Print = nullptr;
    QPushButton *CloseButton = nullptr;
    QPushButton *DigitalOperator2 = nullptr;
    QPushButton *ResetMax1 = nullptr;
    QPushButton *ResetMax2 = nullptr;
    QPushButton *BitBtn1 = nullptr;

    QMenuBar *MainMenu1 = nullptr;
    QAction *Start1 = nullptr;
    QAction *Stop1 = nullptr;
    QAction *PrintPreview1 = nullptr;
    QAction *Print1 = nullptr;
    QAction *ExportEMail1 = nullptr;
    QAction *DemoMode1 = nullptr;
    QAction *Exit1 = nullptr;
    QAction *DigitalOperator1 = nullptr;
    QAction *EnableOperator1 = nullptr;
    QAction *Help1 = nullptr;

    QLabel *StatusPanel1 = nullptr;
    QLabel *StatusPanel2 = nullptr;
    QTimer *DemoTimer = nullptr;
    QTimer *Timer1 = nullptr;

    platform::Led *READY = nullptr;
    platform::Led *STOP = nullptr;
    platform::Led *RUN = nullptr;
    platform::Led *FAULT = nullptr;
    platform::Led *ALARM = nullptr;
    platform::Led *HB = nullptr;
    platform::Led *ALARM_LED = nullptr;
    platform::Led *PRECHARGE_ACTIVE_LED = nullptr;
    platform::Led *THURST_BEARING_ACTIVE_LED = nullptr;
    platform::Led *SLEEP_ACTIVE_LED = nullptr;
    std::array<platform::Led *, 7> S{};  // S1..S7
    platform::Led *M1 = nullptr;
    platform::Led *M3 = nullptr;
    // Each picture is a pump with its pipe: PUMP1..PUMP3 (the pipes PUMP_PIPE1..PUMP_PIPE3).
    std::array<platform::PumpPicture *, 3> PUMP{};
    platform::AngularGauge *L1 = nullptr;
    platform::AngularGauge *L2 = nullptr;
    platform::SevenSegmentDisplay *SETPOINT = nullptr;
    platform::SevenSegmentDisplay *FEEDBACK = nullptr;
    platform::LedBar *Gauge1 = nullptr;

    QLabel *U02 = nullptr;
    QLabel *U03 = nullptr;
    QLabel *U04 = nullptr;
    QLabel *U203 = nullptr;
    QLabel *U204 = nullptr;
    QLabel *U205 = nullptr;
    QLabel *U207 = nullptr;
    QLabel *U208 = nullptr;
    QLabel *U209 = nullptr;
    QLabel *U211 = nullptr;
    QLabel *U212 = nullptr;
    QLabel *PUMP_MODE = nullptr;
    QLabel *Alarm_Description = nullptr;
    QLabel *CURRENT_FAULT = nullptr;
    QLabel *CURRENT_FAULT2 = nullptr;
    QLabel *FAULT_CUR = nullptr;
    QLabel *LAST_FAULT = nullptr;
    QLabel *FAULT_DES = nullptr;
    QLabel *FAULT2ND = nullptr;
    QLabel *FAULT_DES2 = nullptr;
    QLabel *FAULT3RD = nullptr;
    QLabel *FAULT_DES3 = nullptr;
    QLabel *FAULT4TH = nullptr;
    QLabel *FAULT_DES4 = nullptr;
    QLabel *UpdateLabel = nullptr;

    // The "Export / E-Mail" page's fields.
    QLineEdit *Addr = nullptr;
    QLineEdit *SUBJECT = nullptr;
    QPlainTextEdit *Memo1 = nullptr;
    QLabel *MAILSTAT = nullptr;
    QPushButton *CreateMail = nullptr;

    // Every way the window closes (Close, the close box, Escape) ends the loop.
    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    // The timers' ticks.
    void DemoTimerTimer();
    void Timer1Timer();

    // The drive line's calls into the loop.
    bool BeginLoop() override;
    bool RunPass() override;
    void EndLoop() override;
    QObject *KeypadOwner() override;

    QWidget *BuildStatusPage();
    QWidget *BuildInputOutputPage();
    QWidget *BuildAlarmFaultPage();
    QWidget *BuildExportPage();
    void BuildMenus();
    void ShowDisplayModel(const StatusDisplayModel &model);
    void StopPumps();
    // Lamps dark, needles at their start, values without a number.
    void ClearReadings();
    void StopDemo();
    void ShowOperatorCommands();

    // Set while the Close button's handler closes the window, so that the
    // close request it makes does not run the handler again.
    bool m_closingByButton = false;
    // Start found the line busy; the loop starts once it is free.
    bool m_startWaiting = false;
};

} // namespace pemtra
