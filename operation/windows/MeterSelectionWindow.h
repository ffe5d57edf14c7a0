#pragma once
// "Meter Selection": the meter kind, LED colour, strip-chart time span and
// trace colour of one monitor slot (MeterSettings.MeterPanel, set by the
// caller). Accept keeps all four; Cancel puts the slot's kind back as it was
// when the window was shown.

#include <QDialog>
#include <array>

class QButtonGroup;
class QComboBox;
class QFrame;
class QPushButton;
class QRadioButton;

namespace pemtra {

namespace platform {
class AngularGauge;
class LedBar;
class LinearGauge;
class SevenSegmentDisplay;
class SlidingScale;
class StripChart;
class Tank;
} // namespace platform

class TSETMONI : public QDialog {
    Q_OBJECT
public:
    explicit TSETMONI(QWidget *parent = nullptr);

    void SpeedButton1Click();  // Accept
    void BitBtn1Click();       // Cancel
    void COLORBOXChange();
    void SIGCOLORBOXChange();

    // The kinds 0 to 5.
    QRadioButton *L1S = nullptr;   // "Angular Gauge"
    QRadioButton *LN1S = nullptr;  // "Linear Gauge"
    QRadioButton *LS1S = nullptr;  // "Sliding Scale"
    QRadioButton *DIG = nullptr;   // "LED Display"
    QRadioButton *Trend = nullptr; // "Trending"
    QRadioButton *Tank = nullptr;  // "Tank"

    // A sample of each kind; a click on one chooses its kind.
    platform::AngularGauge *L1 = nullptr;
    platform::LinearGauge *LN1 = nullptr;
    platform::SlidingScale *LS1 = nullptr;
    platform::SevenSegmentDisplay *DIG1 = nullptr;
    platform::LedBar *DIG1B = nullptr;
    platform::StripChart *CHART01 = nullptr;
    platform::Tank *TANK1 = nullptr;

    QComboBox *COLORBOX = nullptr;     // "LED Color:"
    QComboBox *TIMEBASE = nullptr;     // "Time Span:"
    QComboBox *SIGCOLORBOX = nullptr;  // "Color:"
    QFrame *Sig1Color = nullptr;
    QPushButton *SpeedButton1 = nullptr;
    QPushButton *BitBtn1 = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void CheckKind(int kind);
    void ShowTraceColour(int traceColour);

    QButtonGroup *m_kinds = nullptr;
    std::array<QWidget *, 7> m_samples{};
};

extern TSETMONI *SETMONI;

} // namespace pemtra
