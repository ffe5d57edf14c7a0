#pragma once
// "Initialize Pemtra": the kind of initialization to send to the drive. The
// answer is DialogResults.InitializeKind and DialogResults.InitializeCancelled.

#include <QDialog>

class QPushButton;
class QRadioButton;

namespace pemtra {

class TINITMODE : public QDialog {
    Q_OBJECT
public:
    explicit TINITMODE(QWidget *parent = nullptr);

    void OPT0Click();
    void OPT1Click();  // also OPT2 to OPT4
    void InitializeButtonClick();
    void CancelClick();
    // Escape cancels.
    void reject() override;

    QRadioButton *OPT0 = nullptr;
    QRadioButton *OPT1 = nullptr;
    QRadioButton *OPT2 = nullptr;
    QRadioButton *OPT3 = nullptr;
    QRadioButton *OPT4 = nullptr;
    QPushButton *InitializeButton = nullptr;
    QPushButton *ESCCANCEL = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormShow();
};

extern TINITMODE *INITMODE;

} // namespace pemtra
