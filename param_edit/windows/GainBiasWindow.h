#pragma once
// "Analog Input Gain and Bias Adjustment Calculator": works out the gain and
// bias of analog input A1 or A2 from the signal range a sensor really
// delivers, and hands them to the group editor through GainBiasResult. Made
// once at start-up; it keeps its inputs from one opening to the next.

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace pemtra {

namespace platform {
class NumericEdit;
}

class TBG : public QDialog {
    Q_OBJECT
public:
    explicit TBG(QWidget *parent = nullptr);

    void TERMA1Click();
    void TERMA2Click();
    void FuncSelChange();
    void CustomClick();
    void presetChange();
    void Custom2Click();
    void MINLEVExit();
    void MAXLEVExit();
    void MINLEV2Exit();
    void MAXLEV2Exit();
    void ResistorValueExit();
    void CalcuClick();
    void F3OKClick();
    void CloseBClick();
    void HelpClick();

    // Shows gain and bias of the range in GainBiasSettings; true when the
    // range is valid. A refused range is a warning only with `showMessages`.
    bool CalculateGainBias(bool showMessages);
    // With the burden resistor in use, its currents as the voltage range;
    // true when done or not needed.
    bool ConvertBurdenCurrent(bool showMessages);
    // The selected preset's range and signal kind, then the calculation.
    void ApplyGainBiasPreset();
    // Checks the shown result and fills GainBiasResult; true on success.
    bool TransferClick();

    QRadioButton *TERMA1 = nullptr;
    QRadioButton *TERMA2 = nullptr;
    QComboBox *FuncSel = nullptr;
    platform::NumericEdit *MINLEV = nullptr;
    platform::NumericEdit *MAXLEV = nullptr;
    QLabel *MinLabel = nullptr;
    QLabel *MaxLabel = nullptr;
    QCheckBox *Custom = nullptr;
    QComboBox *preset = nullptr;
    QCheckBox *Custom2 = nullptr;
    platform::NumericEdit *ResistorValue = nullptr;
    platform::NumericEdit *MINLEV2 = nullptr;
    platform::NumericEdit *MAXLEV2 = nullptr;
    QLabel *Gain = nullptr;
    QLabel *Bias = nullptr;
    QPushButton *Calcu = nullptr;
    QPushButton *F3OK = nullptr;
    QPushButton *CloseB = nullptr;
    QPushButton *Help = nullptr;
    QLabel *SCH1 = nullptr;  // A1 voltage input
    QLabel *SCH2 = nullptr;  // A1 with burden resistor
    QLabel *SCH3 = nullptr;  // A2 voltage input
    QLabel *SCH4 = nullptr;  // A2 current input

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormShow();
    void SelectTerminal(int terminal);
    void MINLEVReturn();
    void MAXLEVReturn();
    void ShowLevels();
    void ShowPicture(QLabel *picture);
};

extern TBG *BG;

} // namespace pemtra
