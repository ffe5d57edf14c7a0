#pragma once
// "Pump Simulator": a pump station with one, two or three pumps, the switches
// and sliders that stand for the drive's inputs, and the lamps, displays and
// strip chart that show what the pump model does. Created once at start,
// shown modally; every showing starts stopped, with all switches off and no
// latched fault.

#include "wizard/PumpSimulator.h"
#include "wizard/SimulatorClock.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QHash>
#include <QPointer>
#include <QTimer>
#include <array>
#include <utility>
#include <vector>

class QCheckBox;
class QDial;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QStackedWidget;

namespace pemtra::platform {
class Led;
class NumericEdit;
class SevenSegmentDisplay;
class StripChart;
class Tank;
} // namespace pemtra::platform

namespace pemtra {

class MotorPicture;
class PipePicture;
class ValvePicture;

class TSimulator : public QDialog, private SimulatorWork {
    Q_OBJECT
public:
    explicit TSimulator(QWidget *parent = nullptr);

    // Runs the model steps and ramp ticks due `elapsedMs` after the clock's
    // start, then shows the result; CaseTimer calls it with real time.
    void AdvanceClockTo(int64_t elapsedMs);
    const SimulatorClock &clock() const { return m_clock; }

    // A slider's value in its own units (the positions count its tick decimals).
    double SliderValue(const QSlider *slider) const;
    void MoveSlider(QSlider *slider, double value);
    // What the controls say now, as the model reads them.
    SimulatorPanelInputs PanelInputs() const;

    QStackedWidget *PumpSystem = nullptr;
    QPushButton *S1 = nullptr;
    std::array<QPushButton *, 5> InputSwitches{};  // S3..S7
    QLabel *S1Label = nullptr;
    std::array<QLabel *, 5> InputLabels{};  // S3Label..S7Label
    QPushButton *RESETBUTTON = nullptr;
    QDial *HANDMODEPOT = nullptr;
    QSlider *SetPoint = nullptr;
    QSlider *Feedback = nullptr;
    platform::SevenSegmentDisplay *SETPOINT_DISPLAY = nullptr;
    platform::SevenSegmentDisplay *FEEDBACK_DISPLAY = nullptr;
    platform::NumericEdit *Setpoint_edit = nullptr;
    platform::NumericEdit *Feedback_edit = nullptr;
    QCheckBox *SetPoint_PCT = nullptr;
    QCheckBox *Feedback_PCT = nullptr;
    platform::SevenSegmentDisplay *SETPOINT1 = nullptr;
    platform::SevenSegmentDisplay *FEEDBACK1 = nullptr;
    QLabel *Set_point_label = nullptr;
    QLabel *Feedback_Label = nullptr;
    QSlider *Output_Current = nullptr;
    QLabel *AMP_VALUE = nullptr;
    std::array<QSlider *, 3> ValveSliders{};     // ValvePercent, ValvePercent1, ValvePercent2
    std::array<ValvePicture *, 3> Valves{};      // VALVE1..VALVE3
    platform::SevenSegmentDisplay *FOUT = nullptr;
    platform::SevenSegmentDisplay *MOTORRPM_OUTPUT = nullptr;
    std::array<platform::SevenSegmentDisplay *, 3> FeedbackDisplays{};  // FB_MODE0..FB_MODE2
    platform::SevenSegmentDisplay *PIDOUTPUT = nullptr;
    QLabel *PI_OUTPUT = nullptr;
    platform::StripChart *PumpChart1 = nullptr;
    std::array<platform::Tank *, 3> Tanks{};
    QPushButton *Edit_Item_Button = nullptr;
    QPushButton *CloseButton = nullptr;
    QLabel *PumpProtectionLabel = nullptr;

    QTimer *CaseTimer = nullptr;
    QTimer *CHARTTIMER = nullptr;
    QTimer *Tank = nullptr;
    QTimer *InitializationTimer = nullptr;

    void Edit_Item_ButtonClick();
    void RESETBUTTONClick();
    void SetPointPositionChange();
    void FeedbackPositionChange();
    void Setpoint_editExit();
    void Feedback_editExit();
    void SetPoint_PCTClick();
    void Feedback_PCTClick();
    void Output_CurrentPositionChange();

    // The lamps, pictures and labels of the model's last step.
    void UpdateSimulatorView();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

public:
    void done(int result) override;

private:
    void Step() override;
    void RampTick() override;
    void CHARTTIMERTimer();
    void TankTimer();
    void InitializationTimerTimer();

    void BuildPumpPages();
    QWidget *BuildPumpPage(int page);
    void BuildControls(QWidget *panel);
    void StartCaseTimer();
    void ResetModelAndSwitches();
    void RefreshInputLabels();
    // The system unit (P1-02) in every unit label; gives the unit's text.
    QString ShowUnits();
    void ApplyFeedbackScaling();
    void ApplyCurrentRange();
    void SliderPositionChange(QSlider *slider, platform::SevenSegmentDisplay *display, QLineEdit *edit,
                              QCheckBox *percent, platform::SevenSegmentDisplay *readout);
    void EditExit(QLineEdit *edit, QSlider *slider);
    void PercentClick(QCheckBox *percent, QLabel *label, const char *percentText, const char *unitText);
    void FinishParameterEdit();
    platform::Led *AddLamp(QWidget *parent, const char *name, const QColor &colour);
    QLabel *NamedLabel(QWidget *parent, const char *name, const QString &text = QString());
    // A control of the window by name, looked up once: the view refreshes
    // up to 200 times a second.
    template <typename Widget>
    Widget *Named(const char *name);

    SimulatorClock m_clock;
    QElapsedTimer m_elapsed;
    // The pump mode before the parameter editing now open; the check waits
    // until the menu and the editor it opened have closed.
    QTimer m_editDone;
    bool m_editPending = false;
    int m_editPumpMode = 0;
    int m_editDriveCount = 0;

    // MOTORn_MODEm with the pump lamp PUMPn_MODEm beside it.
    std::vector<std::pair<MotorPicture *, platform::Led *>> m_motors;
    std::vector<PipePicture *> m_pipes;
    QHash<QString, QPointer<QWidget>> m_named;
};

// The window, created once at start.
extern TSimulator *Simulator;

// The main window's simulator command: the window, modally, without a guard.
void SimulatorClick();

} // namespace pemtra
