#pragma once
// The trend recorder's small windows: "Signal Colors" changes the six trace
// colours, "Sample Rate" edits the custom recording rate n of "1 out of n
// Samples is stored", and "Triggering", a trigger setup that the program
// makes but never shows. They work on what they are given (the chart and the
// trend window's swatches), not on the trend window itself.

#include "platform/Reg.h"
#include "trend/TrendColours.h"

#include <QColor>
#include <QDialog>
#include <array>

class QCheckBox;
class QComboBox;
class QFrame;
class QPushButton;

namespace pemtra {

namespace platform {
class NumericEdit;
class StripChart;
} // namespace platform

// The trend window's six colour swatches (channels 1..6), which give the
// report its colours.
class TrendColourSwatches {
public:
    virtual ~TrendColourSwatches() = default;
    virtual QColor SwatchColour(int channel) const = 0;
    virtual void SetSwatchColour(int channel, const QColor &colour) = 0;
};

// "Signal Colors". A colour picked here goes to the chart's trace and the
// settings at once; Accept gives the six colours to the trend window's
// swatches, Cancel (and Esc) puts the traces and the stored values it changed
// back as they were.
class TSIGCOLOR : public QDialog {
public:
    explicit TSIGCOLOR(QWidget *parent = nullptr);

    // Shows the window modally for `chart` and `swatches`.
    int ShowFor(platform::StripChart &chart, TrendColourSwatches &swatches);

    // Per channel 1..6 (index 0 unused).
    std::array<QFrame *, 7> SIGCOLOR{};
    std::array<QPushButton *, 7> BitBtn{};  // "Change"
    QPushButton *OKBTN = nullptr;
    QPushButton *CANCEL = nullptr;
    TReg REGIST;

    void FormShow();
    void BitBtnClick(int channel);
    void OKBTNClick();
    void CANCELClick();
    void reject() override;

    QColor ColourOf(int channel) const;

private:
    platform::StripChart *m_chart = nullptr;
    TrendColourSwatches *m_swatches = nullptr;
    TrendColourChanges m_changes{REGIST};
    std::array<QColor, 7> m_traceColoursOnShow;
};

// "Sample Rate": edits SampleRate. Made anew for each use by the trend window.
class TSMP : public QDialog {
public:
    explicit TSMP(QWidget *parent = nullptr);

    platform::NumericEdit *SAMPLER = nullptr;
    QPushButton *CtrlOK = nullptr;
    QPushButton *CANCEL = nullptr;

    void FormShow();
    // Return in the edit.
    void SAMPLERReturn();
    void SAMPLERExit();
    void BitBtn1Click();
    void CANCELClick();
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
};

// "Set Custom Rate": a fresh "Sample Rate" window over `owner`, made, shown
// modally and freed; the custom rate it leaves.
uint16_t AskCustomSampleRate(QWidget *owner);

// "Triggering": made at start, never shown. Its settings go to
// TriggerDialogSettings, which nothing reads.
class TTRG : public QDialog {
public:
    explicit TTRG(QWidget *parent = nullptr);

    QComboBox *Triggerchannel = nullptr;
    QComboBox *Edge = nullptr;
    platform::NumericEdit *TRIGGERLEV = nullptr;
    QCheckBox *Singleshot = nullptr;
    QPushButton *OKBTN = nullptr;

    void TriggerchannelChange();
    void EdgeChange();
    // Return in the level edit, and leaving it.
    void TRIGGERLEVExit();
    void BitBtn1Click();
};

// The windows of the running program; the start-up sequence creates them.
extern TSIGCOLOR *SignalColorsWindow;
extern TSMP *SampleRateWindow;
extern TTRG *TriggeringWindow;

} // namespace pemtra
