#pragma once
// "Setup Wizard": one window class for the three setup wizards. Each window
// is built from its wizard's config (pages, bound controls, pump-count and
// summary variants) over its own unit state, and mirrors that state: it copies
// what the user typed or chose into the form, runs the engine at the event,
// and shows the form again. Made once at program start and reused.

#include <QDialog>
#include <QHash>
#include <QTimer>
#include <array>
#include <utility>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;

namespace pemtra::platform {
class Led;
} // namespace pemtra::platform

namespace pemtra {

struct WizardUnitState;

// What the wizards ask of the main window; the program registers it at start.
class WizardMainCommands {
public:
    virtual ~WizardMainCommands() = default;
    // The main window's write command with its own password and setting
    // checks: the one drive, or from pump mode 3 on the network transfer window.
    // `passwordAsked`: the wizard has just had the settings password typed,
    // so the command does not ask for it again. False when the line turned
    // the write away before anything was written (the user has been told).
    virtual bool WriteParameters(bool passwordAsked) = 0;
    // The communication settings window; the link state tells what came of it.
    virtual void CommunicationSetup() = 0;
};

// nullptr takes it away.
void RegisterWizardMainCommands(WizardMainCommands *commands);

class TQuickSetup : public QDialog {
    Q_OBJECT
public:
    explicit TQuickSetup(WizardUnitState &unit, QWidget *parent = nullptr);

    WizardUnitState &Unit() { return m_unit; }

    QTabWidget *WizardPages = nullptr;
    QPushButton *NextStep1 = nullptr;
    QPushButton *PrevStep1 = nullptr;
    QPushButton *StepSummary = nullptr;
    QPushButton *CloseWizard = nullptr;
    QPushButton *Help = nullptr;
    QPushButton *Print_Button = nullptr;
    QPushButton *GO1 = nullptr;
    QPushButton *GO2 = nullptr;
    QPushButton *WarningReviewButton = nullptr;
    QPushButton *WarningReviewButton2 = nullptr;
    QPushButton *MultiInfo = nullptr;
    QPushButton *DefaultButton = nullptr;
    QComboBox *PumpSystems = nullptr;  // the network wizard only
    QTimer *Timer1 = nullptr;
    QTimer *Warning_Flash = nullptr;

    // A bound or derived edit, a bound list, a label and any named control, by name.
    QLineEdit *Edit(const QString &name) const { return m_edits.value(name); }
    QComboBox *List(const QString &name) const { return m_lists.value(name); }
    QLabel *Label(const QString &name) const { return m_labels.value(name); }

    void NextPageClick();
    void BackStepButtonClick();
    // "Go!" of option 1: store, then the main window's write command.
    void TransmitParameters();
    // "Go!" of option 2: store into the program's parameter set only.
    void SaveParaClick();
    // "View Warnings".
    void WarningMemoClick();

    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    // The evaluation of the LEDs and warnings, twice a second.
    void Timer1Timer();

    void BuildPages();
    QWidget *AddPage(int index);
    void AddField(int page, const QString &control, bool listKind, bool shown, bool hasTitle, bool hasUnit);
    QLineEdit *AddEdit(QWidget *page, const QString &name, bool returnChecks = false);
    QLabel *AddLabel(QWidget *page, const QString &name, const QString &text = QString());
    QPushButton *AddButton(QWidget *page, const QString &name, const QString &caption);
    // A button at the right of the page's heading.
    QPushButton *AddPageButton(int page, const QString &name, const QString &caption);
    QRadioButton *AddRadio(QWidget *page, QButtonGroup *group, const QString &name, const QString &caption, int id);
    platform::Led *AddLed(QWidget *page, const QString &name);
    void AddChoicePages();
    void AddFunctionLeds();
    void AddSummaryPage();
    void AddFinalPage();
    void AddNetworkPumpRow(QWidget *page);

    void ShowRoutine();
    void FitToTallestPage();
    void PageChanged(int index);
    void SetActivePage(int page);
    void PageChange();
    void EditLeft(const QString &name);
    void ListChanged(const QString &name, int position);
    void H308Change(bool openExample);
    void P501Change();
    void O102Change();
    void ShowSleepLevelEdit();
    void ShowNetworkPumps();
    bool GoAllowed();
    void FinishGo();
    void Warning_FlashTimer();

    void ShowForm();
    void ShowIndicators();
    void ShowPageState();
    // The count of active warnings, their flashing notice and "View Warnings".
    void ShowWarningState();
    void ShowChoices();

    WizardUnitState &m_unit;
    std::array<QWidget *, 15> m_pages{};
    std::array<QHBoxLayout *, 15> m_headingRows{};
    QHash<QString, QLineEdit *> m_edits;
    QHash<QString, QComboBox *> m_lists;
    QHash<QString, QLabel *> m_labels;
    QHash<QString, QWidget *> m_named;  // every other named control
    QButtonGroup *m_pumpGroup = nullptr;
    QButtonGroup *m_runGroup = nullptr;
    QButtonGroup *m_refGroup = nullptr;
    QButtonGroup *m_sleepGroup = nullptr;
    QButtonGroup *m_minSpeedGroup = nullptr;
    std::array<QCheckBox *, 6> m_restartBoxes{};
    // The blinking marker and the frame of each choice button; either may be missing.
    QHash<QAbstractButton *, std::pair<QLabel *, QWidget *>> m_markers;
    // Set when the guarded part of this showing failed: a half-loaded wizard stores nothing.
    bool m_goBlocked = false;
    int m_pageChanges = 0;
};

// The three wizards by system type (0 single pump, 1 contactor, 2 network),
// made at program start; nullptr before and after.
extern std::array<TQuickSetup *, 3> QuickSetupWindows;

} // namespace pemtra
