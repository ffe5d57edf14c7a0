#pragma once
// "Keypad": the drive's digital operator on the PC. Its keys only queue
// requests; its cycle timer runs one keypad cycle per tick through the drive
// line, which lets it take turns with the polling windows. Made once at
// start; shown modally by the main window or over a polling window.

#include "comm/DriveLine.h"
#include "operation/KeypadCommands.h"
#include "operation/KeypadCycle.h"

#include <QDialog>
#include <QPointer>

class QAction;
class QComboBox;
class QDial;
class QFrame;
class QLabel;
class QLineEdit;
class QMenuBar;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTimer;

namespace pemtra {

namespace platform {
class Led;
}

class OperatorFront;

class TOPERATOR : public QDialog, public KeypadLine, private KeypadPanel {
    Q_OBJECT
public:
    explicit TOPERATOR(QWidget *parent = nullptr);
    ~TOPERATOR() override;

    // KeypadLine
    void RunKeypadCycle() override;  // Update_status
    void SetKeypadTimer(bool on) override;
    // Also runs the close handling of a window that is not showing.
    void CloseKeypad() override;
    void ShowKeypadOver(QObject *window) override;

    // The close handling also for a window that is not showing.
    void FormCloseQuery();
    void FormClose();

    // Handlers.
    void RunClick();
    void HANDClick();
    void STOP1Click();
    void RESET2MouseDown();
    void On1Click();
    void Off1Click();
    void UPKEYMouseDown();
    void DOWNKEYMouseDown();
    void Image14Click();
    void HELPClick();
    void ExitClick();
    void FKNOBMouseDown();
    void FKNOBPositionChange();
    void FKNOBMouseUp();
    void FKNOB2MouseDown();
    void FKNOB2PositionChange();
    void FKNOB2MouseUp();
    void REF1Exit();
    void REF2Exit();
    // A key typed into either box ('\r' for Return, '\b' for Backspace); false
    // when the key is consumed or dropped. Return applies the box as leaving it does.
    bool REF1KeyPress(QLineEdit *box, QChar key);

    const KeypadDisplayModel &display() const { return m_display; }

    OperatorFront *Image4 = nullptr;
    platform::Led *FWDLED = nullptr;
    platform::Led *REVLED = nullptr;
    platform::Led *FAULTLED = nullptr;
    platform::Led *CSEQ = nullptr;
    platform::Led *CSEQ2 = nullptr;
    platform::Led *CREF = nullptr;
    platform::Led *CREF2 = nullptr;
    platform::Led *RUNLED = nullptr;
    platform::Led *STOPLED = nullptr;
    QLabel *ReadyLabel = nullptr;
    QFrame *FAULTDISPLAY = nullptr;
    QLabel *FLT0L = nullptr;
    QLabel *FLT0F = nullptr;
    QLabel *FLT0F1 = nullptr;
    QFrame *REFSHAPE = nullptr;
    QLabel *REFLABEL = nullptr;
    QLineEdit *REF1 = nullptr;
    QLineEdit *REF2 = nullptr;
    QLabel *REFEXT = nullptr;
    QLabel *REFEXT_HAND = nullptr;
    QLabel *AutoSetpointLabel = nullptr;
    QLabel *SIGMAIN = nullptr;
    QLabel *SIG1 = nullptr;
    QLabel *SIG2 = nullptr;
    QPushButton *STOP1 = nullptr;
    QPushButton *Run = nullptr;
    QPushButton *HAND = nullptr;
    QPushButton *Image10 = nullptr;
    QPushButton *UPKEY1 = nullptr;
    QPushButton *DOWNKEY1 = nullptr;
    QPushButton *Image14 = nullptr;
    QPushButton *Image11 = nullptr;
    QPushButton *Image12 = nullptr;
    QPushButton *Image13 = nullptr;
    QPushButton *HelpButton = nullptr;
    QLabel *COMMLOSTLABEL = nullptr;
    QComboBox *Monitor1 = nullptr;
    QComboBox *Monitor2 = nullptr;
    QComboBox *Monitor3 = nullptr;
    QComboBox *Monitor4 = nullptr;
    QComboBox *Monitor5 = nullptr;
    QRadioButton *SELECTION01 = nullptr;
    QRadioButton *SELECTION02 = nullptr;
    QRadioButton *SELECTION03 = nullptr;
    QDial *FKNOB = nullptr;
    QLabel *MaxFreqLabel = nullptr;
    QLabel *REFEXT2 = nullptr;
    QDial *FKNOB2 = nullptr;
    QLabel *MaxFreqLabel2 = nullptr;
    QPushButton *ON1 = nullptr;
    QPushButton *OFF1 = nullptr;
    QAction *On2 = nullptr;
    QAction *Off2 = nullptr;
    QAction *GetHelp1 = nullptr;
    QAction *Exit1 = nullptr;
    QComboBox *Node1 = nullptr;
    QTabWidget *PageControl = nullptr;
    QTimer *Timer1 = nullptr;
    QTimer *CommLostTimer = nullptr;
    QTimer *BlinkTimer = nullptr;
    // Runs only while the link is offline and the keypad waits for it.
    QTimer *LinkWaitTimer = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The timers' ticks.
    void Timer1Timer();
    void BlinkTimerTimer();
    void CommLostTimerTimer();
    // The warning's text red (lit) or not drawn.
    void LightCommLostWarning(bool lit);
    void LinkWaitTimerTimer();
    // The cycle stops until the link is online again.
    void WaitForLink();

    // KeypadPanel
    KeypadDisplaySelection ChosenDisplay() const override;
    void ChooseDisplay(KeypadDisplaySelection selection) override;
    int MonitorPosition(int line) const override;
    QString SetpointText() const override;
    QString HandReferenceText() const override;
    void ShowSetpoint(const QString &text) override;
    void ShowHandReference(const QString &text, int knobPosition) override;
    void ShowKeypadDisplay(const KeypadDisplayModel &model) override;

    void FormCreate();
    void FormShow();
    void BuildFront();
    void BuildPages();
    void BuildMenu();
    void ShowReferenceLine(KeypadDisplaySelection selection);
    void SetMonitorListsEnabled(bool enabled);
    void SetPcControlsEnabled(bool onEnabled, bool offEnabled);
    // The link and the lamps the commands judge by.
    KeypadLamps Lamps() const;
    // What a command leaves to the window: `box` names the reference box and knob concerned.
    void ApplyOutcome(const KeypadCommandOutcome &outcome, KeypadBox box = KeypadBox::Setpoint);
    // Back to the window it was made for, after being shown over another.
    void ReturnHome();

    QMenuBar *m_menu = nullptr;
    KeypadDisplayModel m_display;
    QWidget *m_home = nullptr;
    Qt::WindowFlags m_homeFlags;
    QPointer<QWidget> m_owner;
    bool m_demo = false;
    bool m_closing = false;
    bool m_commLostLit = true;
};

extern TOPERATOR *OPERATOR;

} // namespace pemtra
