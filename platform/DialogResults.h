#pragma once
// Answers of modal dialogs, kept where the dialog's caller reads them.

#include <QString>
#include <cstdint>

namespace pemtra {

// Answers of modal dialogs, set by the dialog and read by its caller after it
// closes. Not touched by InitGlobals; each dialog's owner adds its members.
struct DialogResultsRecord {
    bool PasswordAccepted = false;
    QString SearchText;  // the last search text, kept in the registry between runs
    bool ProjectInfoCancelled = false;
    bool ProjectInfoViewOnly = false;
    bool ReportInfoViewOnly = false;
    // The drive-connected question: its two texts, and the answer (0 closed, 1 No, 2 Yes).
    QString ConnectedQuestion;
    QString ConnectedNote;
    int32_t ConnectedAnswer = 0;
    // The drive selection window: set when it is shown, cleared by Accept, set again by Cancel.
    bool SelectionCancelled = false;
    // The network tree: picking a node (set by SelectNetworkNode) and the node picked, -1 none.
    bool NodePickMode = false;
    int32_t PickedNode = -1;
    // The parameter search, initialize and backup questions.
    bool SearchRequested = false;
    int32_t InitializeKind = -1;  // 0 two-wire, 1 three-wire, 2 user, 3 general purpose
    bool InitializeCancelled = false;
    bool BackupWanted = false;
    // The keypad warning: set by Accept, cleared when it is shown.
    bool KeypadWarningAccepted = false;
    // The setup wizard's run mode (0 cancel, 1 offline, 2 online) and system
    // type (-1 none, 0 single pump, 1 contactors, 2 network).
    int32_t WizardRunMode = 0;
    int32_t SystemType = -1;
};

extern DialogResultsRecord DialogResults;

} // namespace pemtra
