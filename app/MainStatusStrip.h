#pragma once
// The status strip at the foot of the main window. Its panels are made here
// with their start texts and hints; the status refresh fills them.

class QFrame;
class QLabel;
class QStatusBar;

namespace pemtra {

namespace platform {
class LedBar;
}

class ClickLabel;
class MainCommands;

struct StatusStripControls {
    ClickLabel *StatusPanel1 = nullptr;  // communication status
    QLabel *HEARTBEAT = nullptr;         // blinks with each heartbeat; hidden at start
    ClickLabel *Panel4 = nullptr;        // holds the link-quality bar
    platform::LedBar *Comm_status_bar = nullptr;
    ClickLabel *StatusPanel3 = nullptr;  // software version
    ClickLabel *OPEPANEL = nullptr;      // holds OPE_LABEL
    QLabel *OPE_LABEL = nullptr;
    ClickLabel *StatusPanel2 = nullptr;  // drive model
    QLabel *Communication_Errors = nullptr;  // hidden at start
    // The serial line brought answers nobody asked for: shown from the
    // notice until the link goes offline; hidden at start.
    QLabel *Extra_Answers = nullptr;
    // The drive answers later than the response delay: the latest figure
    // the line told, hidden once it tells the drive is on time again or the
    // link goes offline; hidden at start.
    QLabel *Late_Answers = nullptr;
    // The serial converter does not echo as the link's settings say: shown
    // from the notice until the link goes offline; hidden at start.
    QLabel *Line_Echo = nullptr;
    ClickLabel *STATUSPANEL4 = nullptr;      // "Update Available"; hidden at start
    // The last refresh found setting faults; OPE_LABEL blinks while set.
    bool SettingFault = false;
    // The heartbeat LED is lit (it changes with each heartbeat exchange).
    bool HeartbeatLit = false;
};

void BuildStatusStrip(QStatusBar *bar, MainCommands &commands, StatusStripControls &controls);

// The setting-fault panel after a check of the parameter set: "-" in black,
// or the first five characters of the fault text in red with the whole text as hint.
void ShowSettingFaults(StatusStripControls &controls);

// The link-quality display of one status tick: the hint, the warning label and
// the bar, with LinkState.StabilityLevel one step nearer 20 - FailedCount.
void ShowLinkQuality(StatusStripControls &controls);

void SetHeartbeatLed(StatusStripControls &controls, bool lit);

} // namespace pemtra
