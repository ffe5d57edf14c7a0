#pragma once
// "Program Properties": the program options on five pages. Created once at
// start-up, which loads ProgramOptions; shown modally by the main window. The
// settings logic is in ProgramOptionsStore.h; this window only maps it to its
// controls. The drive selection is opened through the main window's command.

#include "platform/ProgramOptionsStore.h"
#include "platform/Reg.h"

#include <QDialog>
#include <map>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QTabWidget;

namespace pemtra {

class TPSetup : public QDialog {
    Q_OBJECT

public:
    explicit TPSetup(QWidget *parent = nullptr);

    // Refills every control from the settings; runs whenever the window is shown.
    void FormShow();
    void SaveClick();
    void CancelClick();
    void HelpClick();
    void BackStepButtonClick();
    void NextStepButtonClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildPages();
    void L15Click(bool checked);
    void PasswordEditChange();
    void RemovePassword();
    void SCANNODEExit();
    void ProxyLinkClick();
    void fillControls(const ProgramOptionsForm &form);
    void collectControls();
    void showPasswordState();

    TReg REGIST;
    ProgramOptionsForm m_form;
    bool m_l1WhenShown = false;
    std::map<QString, QCheckBox *> m_checks;
    QRadioButton *m_l24 = nullptr;
    QRadioButton *m_l25 = nullptr;
    QTabWidget *m_tabs = nullptr;
    QLineEdit *m_password = nullptr;
    QAction *m_removePassword = nullptr;
    QLabel *m_passwordDisabled = nullptr;
    QLineEdit *m_scanNode = nullptr;
};

} // namespace pemtra
