#pragma once
// "Trend Recorder": up to six drive signals in the strip chart OSC1, sampled
// by the trend loop on the shared drive line, with the view settings kept in
// the registry, the keypad, and a demo without a drive. Made once at program
// start and shown modally by the main window's trend command.
//
// This file builds every control of the window and runs the view, the
// settings, Start/Stop/Close with the keypad, and the demo. Recording to file,
// saving and playback (with the transport and the Timer1, Timer2 and
// Elapsedtime duties), the report with its export and e-mail page, and the
// colour and sample-rate dialogs are wired onto these controls by their own
// files.

#include "platform/Reg.h"
#include "trend/TrendFile.h"
#include "trend/TrendLoop.h"
#include "trend/TrendRecorderView.h"
#include "trend/TrendSettings.h"
#include "platform/windows/StripChart.h"

#include <QDialog>
#include <array>

class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPushButton;
class QScrollBar;
class QSlider;
class QTabWidget;
class QTimer;

namespace pemtra::platform {
class Led;
} // namespace pemtra::platform

namespace pemtra {

class TLoadTrendWindow;
class TrendRecorderPlayback;

// The trend recorder's own small dialogs ("Signal Colors", "Sample Rate"),
// built in their own files and handed to the window at start.
class TrendDialogs {
public:
    virtual ~TrendDialogs() = default;
    // "Signal Colors", modal.
    virtual void ShowSignalColors() = 0;
    // "Sample Rate", made, shown modally and freed; returns the custom rate it leaves.
    virtual uint16_t AskSampleRate() = 0;
};

// Per channel 1..6 (index 0 unused).
template <typename T>
using TrendControls = std::array<T *, 7>;

class TTrender : public QDialog,
                 public TrendRecorderView,
                 public TrendRecordControls,
                 public TrendScanView {
    Q_OBJECT
public:
    explicit TTrender(QWidget *parent = nullptr);
    ~TTrender() override;

    // ------------------------------------------------------------- handlers
    void FormShow();
    void FormActivate();
    void BitBtn2Click();
    void Export1Click();
    void HELPClick();

    void StartBClick();
    void StopBClick();
    void ClearBClick();
    void CloseBClick();
    void DigitalOperatorClick();
    void EnableOperator1Click();
    void Enable_control();
    void Disable_control();
    void Turn_record_off();

    void TIMEBASEChange();
    void GridSelectChange();
    void AMPMClick();
    void Showlegend1Click();
    void REALVALClick();
    void YAXISRANGINGChange();
    void AutoScaleCheckBoxClick();
    void MaxScaleAdjustClick();
    void MinScaleAdjustClick();
    void WChange(int channel);
    void SIGCOLORMouseDown(int channel);
    void CSRCLRMouseDown();
    void TimeSelectChange();
    void SCCClick(int channel);
    void SignalChange(int channel);
    void OSC1MouseDown(Qt::MouseButton button);
    void OSC1DblClick();
    void OSC1CursorChange();
    void CursorModeOn1Click();
    void NormalModeOn1Click();
    void ScrollModeOn1Click();
    void ZoomModeOn1Click();
    void TRIGGERLEVExit();
    void EdgeChange();
    void TriggerchannelChange();
    void CustRateClick();
    void SetSignalColorsClick();
    void Comments1Click();
    void CopytoClipboard1Click();
    // Leaving MINL1..MINL6 or MAXL1..MAXL6 of the hidden scaling panel.
    void ScaleLimitExit(int channel, bool minimum);

    void DemoModeClick();

    // The swatch colour of SIGCOLOR1..SIGCOLOR6 or CSRCLR.
    static QColor SwatchColour(const QFrame *swatch);
    static void PaintSwatch(QFrame *swatch, const QColor &colour);
    // The custom minimum and maximum of the hidden scaling panel.
    double CustomMinimum(int channel) const { return m_customMinimum[static_cast<size_t>(channel)]; }
    double CustomMaximum(int channel) const { return m_customMaximum[static_cast<size_t>(channel)]; }
    // The channel the chart's cursor follows, 0..5.
    int CursorChannel() const { return m_cursorChannel; }

    // Every way the window closes ends a run and stores the settings.
    void done(int result) override;

    // ---------------------------------------------------------------- tabs
    QTabWidget *MainPageControl = nullptr;
    QWidget *TrenderPage = nullptr;  // "Trender"
    QWidget *SetupPage = nullptr;    // "Setup"
    QWidget *ExportPage = nullptr;   // "Export / E-Mail", filled by the report
    QWidget *NetworkPage = nullptr;  // "Network", never shown

    // ------------------------------------------------------- chart and signals
    platform::StripChart *OSC1 = nullptr;
    TrendControls<QComboBox> Signal{};       // Signal1..Signal6
    TrendControls<QCheckBox> SCC{};          // S1CC..S6CC
    TrendControls<QComboBox> W{};            // W1..W6
    TrendControls<QFrame> SIGCOLOR{};        // SIGCOLOR1..SIGCOLOR6
    TrendControls<QLabel> SC{};              // S1C..S6C
    TrendControls<QLabel> SIGSCALE{};        // SIG1SCALE..SIG6SCALE
    TrendControls<QComboBox> NODE{};         // NODE1..NODE6 ("Network" tab)

    // ------------------------------------------------------------- setup
    QComboBox *TimeBase = nullptr;
    QScrollBar *PKNOB = nullptr;
    QLabel *Timebase_label = nullptr;
    QLabel *MinTime_Label = nullptr;
    QComboBox *GridSelect = nullptr;
    QCheckBox *AMPM = nullptr;
    QCheckBox *Showlegend1 = nullptr;
    QCheckBox *RealVal = nullptr;
    QComboBox *YAXISRANGING = nullptr;
    QCheckBox *AutoScaleCheckBox = nullptr;
    QCheckBox *MaxScaleAdjust = nullptr;
    QCheckBox *MinScaleAdjust = nullptr;
    QComboBox *TimeSelect = nullptr;
    QFrame *CSRCLR = nullptr;
    QGroupBox *Trigger1 = nullptr;
    QComboBox *Triggerchannel = nullptr;
    QComboBox *Edge = nullptr;
    QLineEdit *TRIGGERLEV = nullptr;
    QCheckBox *Singleshot = nullptr;
    QComboBox *SampleBox = nullptr;
    QPushButton *CustRate = nullptr;
    QPushButton *BitBtn1 = nullptr;  // "Change signal colors" on the chart page
    QPushButton *BitBtn2 = nullptr;  // back to the "Trender" tab
    QPushButton *BitBtn3 = nullptr;  // "Change signal colors" on the setup page

    // The custom scaling panel, never shown.
    QGroupBox *Scaling = nullptr;
    TrendControls<QCheckBox> CB{};        // CB1..CB6
    TrendControls<QLineEdit> SIGUNIT{};   // SIG1UNIT..SIG6UNIT
    TrendControls<QLineEdit> MINL{};      // MINL1..MINL6
    TrendControls<QLineEdit> MAXL{};      // MAXL1..MAXL6

    // ------------------------------------------------------- tool bar buttons
    QPushButton *START1 = nullptr;
    QPushButton *STOP1 = nullptr;
    QPushButton *CLEAR1 = nullptr;
    QPushButton *CloseButton = nullptr;
    QPushButton *PlayBack1 = nullptr;
    QPushButton *Recording1 = nullptr;
    QPushButton *Recording_Off1 = nullptr;
    QPushButton *SaveRecord1 = nullptr;
    QPushButton *Preview = nullptr;
    QPushButton *Print1 = nullptr;
    QPushButton *DemoMode = nullptr;
    QPushButton *DigitalOperator2 = nullptr;
    QPushButton *HelpButton = nullptr;
    QPushButton *ZoomModeOn1 = nullptr;
    QPushButton *ScrollModeOn1 = nullptr;
    QPushButton *NormalModeOn1 = nullptr;
    QPushButton *CursorModeOn1 = nullptr;

    // ------------------------------------------------------------- playback
    QPushButton *FastReverse1 = nullptr;
    QPushButton *Reverse1 = nullptr;
    QPushButton *Forward1 = nullptr;
    QPushButton *FastForward1 = nullptr;
    QPushButton *HOMEStartPoint1 = nullptr;
    QPushButton *AutomaticPlayback1 = nullptr;
    QScrollBar *PLAYBACKBAR = nullptr;
    QLabel *POSREADOUT = nullptr;
    QSlider *Speedbar = nullptr;  // 1 (500 ms) .. 20 (25 ms), 10 at the start

    // ---------------------------------------------------- lamps and status
    platform::Led *TRGLED = nullptr;
    platform::Led *RECORDLED = nullptr;
    QLabel *StatusPanel1 = nullptr;
    QLabel *StatusPanel2 = nullptr;
    QLabel *Timedisplay = nullptr;
    QLabel *Datedisplay = nullptr;
    QLabel *Timelabel = nullptr;

    // ---------------------------------------------------------------- menu
    QMenuBar *MainMenu1 = nullptr;
    QMenu *File1 = nullptr;
    QAction *StartB = nullptr;
    QAction *StopB = nullptr;
    QAction *PrintPreview1 = nullptr;  // "Print preview"
    QAction *PrintMenu1 = nullptr;     // "Print..." (Ctrl+P)
    QAction *Export1 = nullptr;        // "&Export" (Ctrl+E)
    QAction *DemoMode1 = nullptr;      // "Demo Mode" (Alt+D)
    QAction *Exit1 = nullptr;
    QMenu *Edit1 = nullptr;
    QAction *CopytoClipboard1 = nullptr;  // "Copy" (Ctrl+C)
    QAction *SignalColors1 = nullptr;     // "Signal Colors"
    QAction *Comments1 = nullptr;         // "Trend Information" (Alt+I)
    QMenu *Control1 = nullptr;
    QAction *DigitalOperator1 = nullptr;
    QAction *EnableOperator1 = nullptr;
    QMenu *HelpMenu1 = nullptr;
    QAction *Help1 = nullptr;

    // -------------------------------------------------------------- timers
    QTimer *Timer1 = nullptr;          // 250 ms
    QTimer *Timer2 = nullptr;          // 500 ms, always running
    QTimer *Elapsedtime = nullptr;     // 1000 ms
    QTimer *DemoTimer = nullptr;       // 100 ms
    QTimer *PanelHeartBeat = nullptr;  // 1000 ms, then 5000 ms

    // The registry key of the view settings.
    TReg REGIST;
    // The loading window while a trend file loads; the playback sets it.
    TLoadTrendWindow *LoadWindow = nullptr;
    // The colour and sample-rate dialogs; without them the buttons do no more
    // than their own part.
    TrendDialogs *Dialogs = nullptr;

    // TrendRecorderView
    int SelectedSignalItem(int channel) const override;
    int TriggerChannelItem() const override;
    void SetTriggerChannelItem(int item) override;
    QString TriggerLevelText() const override;
    bool SingleShotTicked() const override;
    int AddChartRow() override;
    void ClearChart() override;
    void SetChartValue(int row, int channel, double value) override;
    std::optional<double> ChartValue(int row, int channel) const override;
    void SuspendDrawing() override;
    void ResumeDrawing() override;
    void ShowChartChannel(int channel, bool shown, const QString &title) override;
    void StartTimeAxis(double minimum, double maximum) override;
    void SetYAxisRange(double minimum, double maximum) override;
    bool RealValuesShown() const override;
    int YAxisRanging() const override;
    bool ScalingTicked(int channel) const override;
    QString UnitEditText(int channel) const override;
    void SetUnitEditText(int channel, const QString &text) override;
    void SetValueLabel(int channel, const QString &text) override;
    void SetScaleLabel(int channel, const QString &text) override;
    void EnableChannelControls(int channel, bool enabled) override;
    void ApplyChannelSwitches() override;
    void ShowTrenderTab() override;
    void StopAutomaticPlayback() override;
    void DisableControlsForRun() override;
    void RestoreControls(TrendRestoreSet set) override;
    void StartHeartBeat(int intervalMs) override;
    void SetHeartBeatInterval(int intervalMs) override;
    void StopHeartBeat() override;
    QObject *Window() override { return this; }

    // TrendRecordControls
    void ShowRecordCount(int count) override;
    void RecordingSwitchedOff() override;

    // TrendScanView
    void CloseLoadingWindow() override;
    void SetUnitEdits(const TrendChannels<QString> &units) override;
    void SetScalingBoxes(const TrendChannels<bool> &ticked) override;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *BuildTrenderPage();
    QWidget *BuildSetupPage();
    QWidget *BuildNetworkPage();
    QGroupBox *BuildScalingPanel(QWidget *parent);
    void BuildMenus();
    void BuildTimers();
    void PanelHeartBeatTimer();
    void DemoTimerTimer();
    void ConnectHandlers();
    void ApplySettings(const TrendSettingsRecord &settings);
    TrendSettingsRecord CurrentSettings() const;
    void ApplyYRange();
    void SetChartHints(bool on);
    void SetChartMode(platform::StripChart::Mode mode, const QString &hint);
    void SetRecordingButtons();
    bool PlaybackOnly() const;
    // While samples stream in, the chart and the channel labels are drawn
    // at most once a frame; the labels' texts wait for the frame's end.
    void HoldPainting();
    void PaintFrame();

    TrendChannels<double> m_customMinimum{};
    TrendChannels<double> m_customMaximum{};
    int m_cursorChannel = 0;
    bool m_closingByButton = false;
    QString m_chartHint;
    QTimer *m_frame = nullptr;
    bool m_frameHeld = false;
    TrendChannels<std::optional<QString>> m_pendingValue;
    TrendChannels<std::optional<QString>> m_pendingScale;

    TrendLoop m_loop{*this, &TrendFileRowSink()};

public:
    // Recording, saving and playback on these controls; made by the constructor.
    TrendRecorderPlayback *Playback = nullptr;
    // The X axis labelled with times of day, 12- or 24-hour by AMPM.
    void ApplyTimeFormat();
};

extern TTrender *Trender;

} // namespace pemtra
