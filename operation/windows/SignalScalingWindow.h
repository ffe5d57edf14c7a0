#pragma once
// "Signal Scaling": the maximum of one monitor signal's meter
// (ScaleSettings.ScaleSignal, set by the caller) and its custom scaling
// switch. The maximum stays above 0 and at most 2000 and is kept in the
// settings; the switch lives only as long as the program runs.

#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;

namespace pemtra {

namespace platform {
class NumericEdit;
} // namespace platform

class TSCALE : public QDialog {
    Q_OBJECT
public:
    explicit TSCALE(QWidget *parent = nullptr);

    void MaxLReturn();
    void MaxLExit();
    void BitBtn1Click();  // Accept
    void BitBtn2Click();  // Cancel

    platform::NumericEdit *MaxL = nullptr;  // "Maximum:"
    QLabel *Comment = nullptr;
    QCheckBox *CB1 = nullptr;  // "Activate scaling"
    QPushButton *OKBTN = nullptr;
    QPushButton *CANCEL = nullptr;

    // The caption names the signal; the window is as wide as its title bar
    // needs for it before it goes up.
    void setVisible(bool visible) override;

protected:
    void showEvent(QShowEvent *event) override;
};

extern TSCALE *SCALE;

} // namespace pemtra
