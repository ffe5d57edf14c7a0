#pragma once
// "Pemtra Connected?": asks whether a drive is connected before the program
// scans it. The texts come from DialogResults, the answer goes back there.

#include <QDialog>

class QLabel;
class QPushButton;

namespace pemtra {

class TConnectedWindow : public QDialog {
    Q_OBJECT
public:
    explicit TConnectedWindow(QWidget *parent = nullptr);

    void YesBtnClick();     // answer 2
    void CancelBtnClick();  // answer 1

    QLabel *Comment = nullptr;
    QLabel *Comment2 = nullptr;
    QLabel *Check_Warning = nullptr;
    QPushButton *YesBtn = nullptr;
    QPushButton *CancelBtn = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormShow();
};

extern TConnectedWindow *ConnectedWindow;

} // namespace pemtra
