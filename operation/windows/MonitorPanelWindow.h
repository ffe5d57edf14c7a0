#pragma once
// "Monitor Panel": four drive signals on meters of the user's choice, the PID
// signals on a chart with the PI tuner, set-ups kept in files and a demo
// without a drive. Made once at program start and shown modally; its Start
// button runs the monitor loop on the shared drive line until Stop or Close.

#include "operation/MonitorLoop.h"
#include "operation/windows/MonitorReport.h"
#include "platform/windows/ReportCommands.h"

#include <QDialog>
#include <array>

class QAction;
class QCheckBox;
class QComboBox;
class QDial;
class QFrame;
class QLabel;
class QLineEdit;
class QMenuBar;
class QPlainTextEdit;
class QPushButton;
class QSlider;
class QTabWidget;
class QTimer;

namespace pemtra::platform {
class AnalogDisplay;
class AngularGauge;
class LedBar;
class LinearGauge;
class SevenSegmentDisplay;
class SlidingScale;
class StripChart;
class Tank;
} // namespace pemtra::platform

namespace pemtra {

// The controls of one meter slot; all six meters are updated, the chosen kind alone is visible.
struct MonitorMeterSlot {
    platform::AngularGauge *L = nullptr;
    platform::LinearGauge *LN = nullptr;
    platform::SlidingScale *LS = nullptr;
    QFrame *DIGP = nullptr;  // the seven-segment display and the LED bar
    platform::SevenSegmentDisplay *DIG = nullptr;
    platform::LedBar *DIGB = nullptr;
    platform::StripChart *CHART = nullptr;
    QFrame *TankPanel = nullptr;
    platform::Tank *TANK = nullptr;
    platform::LinearGauge *TANK_SCALE = nullptr;
    platform::AnalogDisplay *V = nullptr;   // "Signals" page
    platform::AnalogDisplay *VA = nullptr;  // "PI Tuner" page
    QLabel *UnitLabel = nullptr;            // LN1Label1, LN2Label1, LN3LABEL1, LN4LABEL1
    QLabel *EXTLABEL = nullptr;
    QLabel *MTR = nullptr;                  // "PI Tuner" page
    QComboBox *MonSig = nullptr;
    QComboBox *Node = nullptr;
    QPushButton *ResetMax = nullptr;
    QPushButton *SetScale = nullptr;
    QPushButton *SetMeter = nullptr;

    // The meter of kind 0 to 5.
    QWidget *Meter(int kind) const;
};

class TMoni : public QDialog, private MonitorPanelView, public platform::ReportSource {
    Q_OBJECT
public:
    explicit TMoni(QWidget *parent = nullptr);
    ~TMoni() override;

    void FormShow();
    void HELPClick();
    void GoPITunerClick();
    void BitBtn2Click();
    void Export1Click();
    void MonSigChange(int slot);
    void EnableOperator1Click();

    void StartBClick();
    void STOPBClick();
    void ExitButtonClick();
    void DigitalOperatorClick();

    // Meter kind change, Reset Max and Set Scale of slot 1 to 4.
    void MonitorSetup(int slot);
    void ResetMaxClick(int slot);
    void SetScaleClick(int slot);

    // The PI tuner.
    void SetClick(PiKnob knob);  // PGB, ITB, DTB
    void MoveKnob(PiKnob knob, int steps);
    void TIMEBASEChange();
    void PIDCHARTClick();
    void PIDCHARTCursorChange();
    void ClearGraphClick();
    void CopyGraphClick();
    void SigColorMouseDown(int channel);

    void OpenFileClick();
    void SaveFileClick();

    // The monitor report of what the panel shows now.
    void PreviewClick();
    void print1Click();
    MonitorReportInput ReportInput() const;
    platform::ReportFill ReportContents() const override;
    QWidget *ReportOwner() const override;

    // The link went offline: the caption and the status bar say so, and
    // unless the demo runs, no meter or value shows a reading any more.
    void ShowLinkOffline();

    void DemoModeClick();
    void PIDAUTOClick();

    // MonitorPanelView, public so the benchmarks and tests can show readings.
    void UpdateMeterSlot(int slot) override;
    void ResetAllGauges() override;

    // The monitor loop's step counter.
    int LoopStep() const { return m_loop.Step(); }

    QTabWidget *MonitorSelection = nullptr;
    QTabWidget *SignalPages = nullptr;  // holds the "Signals" page
    std::array<MonitorMeterSlot, 5> Slots{};  // [0] unused
    QComboBox *NODE5 = nullptr;

    QPushButton *Start1 = nullptr;
    QPushButton *Stop1 = nullptr;
    QPushButton *OpenFile = nullptr;
    QPushButton *SaveFile = nullptr;
    QPushButton *DemoButton = nullptr;
    QPushButton *HelpButton = nullptr;
    QPushButton *Preview = nullptr;
    QPushButton *Print = nullptr;
    QPushButton *CloseButton = nullptr;
    QPushButton *DigitalOperator2 = nullptr;
    QPushButton *GoPITuner = nullptr;

    QMenuBar *MainMenu1 = nullptr;
    QAction *StartB = nullptr;
    QAction *StopB = nullptr;
    QAction *PrintPreview1 = nullptr;
    QAction *Print1 = nullptr;
    QAction *Export1 = nullptr;
    QAction *DemoMode = nullptr;
    QAction *Exit1 = nullptr;
    QAction *DigitalOperator1 = nullptr;
    QAction *EnableOperator1 = nullptr;
    QAction *PITuner1 = nullptr;

    QLabel *StatusPanel1 = nullptr;
    QLabel *StatusPanel2 = nullptr;
    QTimer *Timer1 = nullptr;
    QTimer *PanelHeartBeat = nullptr;
    QTimer *DemoTimer = nullptr;

    // "PI Tuner" page.
    platform::StripChart *PIDCHART = nullptr;
    QLabel *PFBV = nullptr;
    QLabel *PINV = nullptr;
    QLabel *POTV = nullptr;
    std::array<QFrame *, 3> SigColor{};  // Sig1Color..Sig3Color
    QComboBox *TIMEBASE = nullptr;
    QPushButton *ClearGraph = nullptr;
    QPushButton *CopyGraph = nullptr;
    QPushButton *BitBtn2 = nullptr;  // "Monitors"
    QDial *PKNOB = nullptr;
    QDial *IKNOB = nullptr;
    QDial *DKNOB = nullptr;
    QLabel *PGAIN_LBL = nullptr;
    QLabel *ITIME_LBL = nullptr;
    QLabel *DTIME_LBL = nullptr;
    QPushButton *GainP = nullptr;
    QPushButton *GainM = nullptr;
    QPushButton *IPlus = nullptr;
    QPushButton *IMinus = nullptr;
    QPushButton *DPlus = nullptr;
    QPushButton *DMinus = nullptr;
    QPushButton *PGB = nullptr;
    QPushButton *ITB = nullptr;
    QPushButton *DTB = nullptr;
    QDial *iKnob3 = nullptr;
    QPushButton *BitBtn12 = nullptr;
    QPushButton *BitBtn13 = nullptr;
    QPushButton *BitBtn14 = nullptr;
    QCheckBox *PIDAUTO = nullptr;
    QSlider *SetPoint = nullptr;
    QSlider *Feedback = nullptr;

    // "Export / E-Mail" page.
    QLineEdit *Addr = nullptr;
    QLineEdit *SUBJECT = nullptr;
    QPlainTextEdit *Memo1 = nullptr;
    QLabel *MAILSTAT = nullptr;
    QPushButton *CreateMail = nullptr;

    // Every way the window closes ends the loop.
    void done(int result) override;

    void setVisible(bool visible) override;

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The timers' ticks.
    void Timer1Timer();
    void PanelHeartBeatTimer();
    void DemoTimerTimer();

    // MonitorPanelView
    int SelectedSignalItem(int slot) const override;
    void SetSignalListsEnabled(bool enabled) override;
    void ResetMaximumIndicators() override;
    void RestartMeterTimeAxes() override;
    void EnableDerivativeControls() override;
    int KnobPosition(PiKnob knob) const override;
    void SetKnobPosition(PiKnob knob, int position) override;
    void StartPidChart() override;
    void StopPidChart() override;
    void AddPidChartPoint(const PidChartPoint &point) override;
    void ShowSlotUnit(int slot, const QString &unit) override;
    void StartHeartBeat(int intervalMs) override;
    void SetHeartBeatInterval(int intervalMs) override;
    QObject *Window() override { return this; }

    QWidget *BuildMonitorPage();
    QWidget *BuildSlot(int slot, QWidget *parent);
    QWidget *BuildSignalsPage();
    QWidget *BuildPiTunerPage();
    QWidget *BuildExportPage();
    void BuildMenus();
    QDial *Knob(PiKnob knob) const;
    void ShowKnobText(PiKnob knob);
    void ApplyMeterColours(int slot);
    void ShowMeterKind(int slot);
    void RestartPiChartAxis();
    void ShowPidTexts(const std::array<QString, 3> &texts);
    void ClearSlotUnits();
    void FitToSignalLists();
    // The number displays of every slot, both pages, without a number.
    void ShowNoReadings();
    void StopDemo();
    void ShowOperatorCommands();

    MonitorLoop m_loop{*this};
    // Set while Close's handler closes the window, so the close request it
    // makes does not run the handler again.
    bool m_closingByButton = false;
};

extern TMoni *Moni;

} // namespace pemtra
