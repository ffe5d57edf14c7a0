#pragma once
// "Scan Results": the model and software version found on the connected
// drive, with a box to stop showing the window after later scans.

#include "platform/Reg.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;

namespace pemtra {

class TWinV : public QDialog {
    Q_OBJECT
public:
    explicit TWinV(QWidget *parent = nullptr);

    // Stores the "Hide Dialog" choice as option L12 and closes.
    void CloseBClick();

    QLabel *DTLABEL = nullptr;  // model code text
    QLabel *FVLABEL = nullptr;  // software number
    QCheckBox *ShowDialog = nullptr;
    QPushButton *CloseB = nullptr;
    TReg REGIST;

protected:
    void showEvent(QShowEvent *event) override;
};

extern TWinV *WinV;

} // namespace pemtra
