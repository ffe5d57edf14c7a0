#pragma once
// "Warning" before the keypad controls the drive from the PC: the user
// confirms it is safe, and may hide the question for the future. The answer
// is DialogResults.KeypadWarningAccepted; the choice to hide it is the option
// "L28", written on every close.

#include "platform/Reg.h"

#include <QDialog>

class QCheckBox;
class QPushButton;

namespace pemtra {

class TWarning : public QDialog {
    Q_OBJECT
public:
    explicit TWarning(QWidget *parent = nullptr);

    void YesBtnClick();
    void CancelBtnClick();

    QCheckBox *ShowDialog = nullptr;  // "Hide dialog"
    QPushButton *YesBtn = nullptr;
    QPushButton *CancelBtn = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

private:
    TReg REGIST;
};

extern TWarning *Warning;

} // namespace pemtra
