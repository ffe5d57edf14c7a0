#pragma once
// The windows before a setup wizard: "Setup Wizard Selection" asks whether
// the wizard runs offline or online, "Select System Type" picks the wizard.
// Their answers are DialogResults.WizardRunMode and DialogResults.SystemType;
// every way of closing without a choice leaves cancel (0) and no choice (-1).

#include <QDialog>
#include <QTimer>
#include <array>

class QLabel;
class QPushButton;
class QTabWidget;

namespace pemtra::platform {
class TLink;
}

namespace pemtra {

class TQSetupSelection : public QDialog {
    Q_OBJECT
public:
    explicit TQSetupSelection(QWidget *parent = nullptr);

    QLabel *MainTitle = nullptr;
    QLabel *MainLabel = nullptr;
    QPushButton *OfflineSetup = nullptr;
    QPushButton *OnlineSetup = nullptr;
    QPushButton *CancelWizard = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void Choose(int runMode);
};

// Made at program start; nullptr before and after.
extern TQSetupSelection *QSetupSelection;

class TWizardView2 : public QDialog {
    Q_OBJECT
public:
    explicit TWizardView2(QWidget *parent = nullptr);

    QTabWidget *SystemTabs = nullptr;
    std::array<QWidget *, 3> Tabs{};  // WizardTab1, WizardTab3, WizardTab2 in tab order
    std::array<QPushButton *, 3> Images{};      // Image1, Image3, Image2 in tab order
    std::array<platform::TLink *, 3> Links{};   // LINK1A, Link3A, Link2A in tab order
    QLabel *Arrow1 = nullptr;
    QPushButton *PrevSystem = nullptr;
    QPushButton *NextSystem = nullptr;
    QPushButton *SelectSystem = nullptr;
    QPushButton *CloseB = nullptr;
    QTimer *Timer1 = nullptr;

    void NextSystemClick();
    void PrevSystemClick();
    void SelectSystemClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool NetworkShown() const;
    void ChooseTab(int tab);
    // Blinks the arrow.
    void Timer1Timer();
};

} // namespace pemtra
