#pragma once
// The keypad emulation without its window: one cycle serves at most one of
// the requests the keypad's keys queued in KeypadState and then reads the
// drive's state into a display model; the showing prepares the state and the
// texts that do not depend on the drive.

#include <QString>
#include <QStringList>
#include <array>

namespace pemtra {

// What the display's reference line shows (the radio buttons on "Monitors").
enum class KeypadDisplaySelection { Setpoint, HandReference, Monitor };

// The key or box a request disables while it talks to the drive.
enum class KeypadKey { None, Stop, Run, Hand, Setpoint, HandReference };

// The lamps of the operator front.
struct KeypadLeds {
    bool FWDLED = false;
    bool REVLED = false;
    bool FAULTLED = false;
    bool RUNLED = false;
    bool STOPLED = false;
    bool CSEQ = false;  // lit: the drive runs from the PC (its dark twin CSEQ2 shows otherwise)
    bool CREF = false;  // lit: the references can be changed from the PC (twin CREF2)
};

// The indication codes 2, 3, 4, 6, 7, 8 and 9; any other code does nothing.
void KeypadLedOn(KeypadLeds &leds, int code);
void KeypadLedOff(KeypadLeds &leds, int code);

// What the keypad window shows. It lives as long as the window: a read that
// fails leaves what an earlier cycle put there.
struct KeypadDisplayModel {
    KeypadLeds leds;
    bool ready = false;     // "Rdy"
    bool commLost = false;  // "Warning Communication Lost" blinks
    bool faultDisplayVisible = false;
    QString FLT0L, FLT0F, FLT0F1;
    QString caption;
    QString units;  // REFEXT and REFEXT2
    QString MaxFreqLabel;
    QString MaxFreqLabel2;
    // The reference line: which controls show, and the label above it.
    KeypadDisplaySelection referenceLine = KeypadDisplaySelection::Setpoint;
    QString REFLABEL = QStringLiteral("U1-01= ");
    QString AutoSetpointLabel;
    QString SIGMAIN, SIG1, SIG2;
    bool pcOnEnabled = true;   // ON1 and On2
    bool pcOffEnabled = true;  // OFF1 and Off2
    KeypadKey busyKey = KeypadKey::None;
};

// What a cycle needs of the window's controls, and what it changes there
// beyond the display model.
class KeypadPanel {
public:
    virtual ~KeypadPanel() = default;
    virtual KeypadDisplaySelection ChosenDisplay() const = 0;
    virtual void ChooseDisplay(KeypadDisplaySelection selection) = 0;
    // The selected position of Monitor1, Monitor2 or Monitor3 for line 1 to 3:
    // item index + 1, at least 1.
    virtual int MonitorPosition(int line) const = 0;
    virtual QString SetpointText() const = 0;       // REF1
    virtual QString HandReferenceText() const = 0;  // REF2
    virtual void ShowSetpoint(const QString &text) = 0;
    // REF2 and the hand-reference knob FKNOB2 (0..100).
    virtual void ShowHandReference(const QString &text, int knobPosition) = 0;
    // The model changed: while a request waits for the drive (its key
    // disabled), after it, and at the end of the cycle.
    virtual void ShowKeypadDisplay(const KeypadDisplayModel &model) = 0;
};

// Sets the operation register to 1 and the set-point register to 640.
bool InitKeypadRegisters();

// One keypad cycle after the window switched its cycle timer off. A status
// word that cannot be read shows the communication warning, and the monitor
// lines keep their signals with no reading for the value.
void RunKeypadCycle(KeypadPanel &panel, KeypadDisplayModel &model);

// The link went offline: the caption reads OFFLINE, the lamps of the drive's
// state are dark, the monitor lines show no reading and the communication
// warning blinks.
void ShowKeypadLinkOffline(KeypadPanel &panel, KeypadDisplayModel &model);

// The keypad's five monitor lists for the monitors of `letter` with a group
// digit of `digits`: fills KeypadState.KeypadMonitorList and MonitorCount and
// gives each list's entry texts. None qualifies: a beep, the warning "No
// Monitor signals Available !", and false.
bool FillKeypadMonitorLists(QChar letter, const QString &digits, QStringList &entries);

// The showing's first step: the request flags, the knobs' presses and the
// per-showing state cleared.
void ClearKeypadForShowing();

// What the showing sets that does not depend on a cycle.
struct KeypadShowing {
    QString caption;
    QString units;
    bool demo = false;       // fixed values, no cycle
    bool startCycle = false;  // Timer1 starts with 100 ms
    bool pcControlsEnabled = false;
    bool monitorListsEnabled = false;
    QString MaxFreqLabel2;  // set in demo mode only
    bool listsRefilled = false;
    QStringList monitorEntries;
};

// The showing after the wait for the line (caption, units, demo mode or the
// cycle, the monitor lists when the control mode changed); sets
// KeypadActive in the online case and clears it in demo mode.
KeypadShowing PrepareKeypadShowing();

// The entries the monitor lists select after a refill, by list.
inline constexpr std::array<int, 5> KeypadDefaultMonitorEntries{1, 5, 2, 6, 7};

// The set-point box's text of nothing shown yet: "0", "0.0", "0.00" or
// "0.000"; empty for any other decimal count (the box keeps its text).
QString KeypadSetpointZeroText(int decimals);
// The showing's last step: REF1 gets that text, which is also kept as the
// box's last value; any other decimal count leaves the box as it is.
void ShowKeypadSetpointZero(KeypadPanel &panel);

} // namespace pemtra
