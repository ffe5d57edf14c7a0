#pragma once
// What tells the three setup wizards apart: pages and tab captions, the bound
// controls in their transfer order, the number ranges each binder accepts, the
// page each warning leads to, and the pump-count, summary and "Go!" variants.
// The window class is one; each wizard is an instance of it with its config.

#include <QString>
#include <array>
#include <vector>

namespace pemtra {

enum class WizardFieldKind { Edit, List };

// One control that edits a parameter. The control is named after the
// parameter (P1-01 -> `P101`, b1-01 -> `B101`); its title label is the name
// with "Label", its unit label the name with "Ext" (looked up ignoring case).
struct WizardField {
    QString parameter;  // "P1-01", as FindParameterIndex takes it
    QString control;    // "P101"
    WizardFieldKind kind = WizardFieldKind::Edit;
    int page = 0;
    bool shown = true;  // false: set by the wizard from choices, never by the user
    bool hasTitle = true;
    bool hasUnit = true;
};

// The four binders run for every table entry; a group they handle checks the
// entry's number against its ranges, and a number outside them ends the program.
enum class WizardBinder { Field, TransmitButton, Title, Unit };

struct NumberRange {
    int from = 1;
    int to = 99;
};

// The numbers one binder accepts in one group; an empty list: group not handled.
struct BinderGroupRanges {
    QString group;  // "P1", "b5", "o2" as the table writes the group
    std::array<std::vector<NumberRange>, 4> accepted;  // by WizardBinder
};

struct WizardPage {
    QString tab;
    QString heading;
    bool tabVisible = true;
};

// How the first page chooses the pump count.
enum class PumpCountVariant {
    OnePump,          // radios 1-3, page hidden, one pump checked at every showing
    TwoOrThreePumps,  // radios 2-3 (the one-pump radio hidden), two pumps at every showing
    PumpSystems,      // the "2 Pumps".."8 Pumps" list; P1-01 always its fourth option
};

enum class SummaryVariant {
    SinglePump,        // no multiplex line, pre-charge line shown
    ContactorMultiplex,  // P3 multiplex line and details, warnings 22 and 23
    NetworkMultiplex,    // P9 lead and lag lines, pre-charge line hidden
};

// Where the transmitting "Go!" sends the stored set.
enum class GoRoad {
    WriteCommand,     // the main window's write command (one drive)
    NetworkTransfer,  // the network transfer window (nodes 1 to P9-25)
};

struct WizardConfig {
    QString windowClass;  // "TQuickSetup", "TQuickSetup2", "TQuickSetup3"
    QString caption;      // "Setup Wizard"
    std::array<WizardPage, 15> pages;
    int firstPage = 1;
    bool skipsMultiplexPage = false;  // stepping passes over page 10
    std::vector<WizardField> fields;  // in transfer order
    std::vector<BinderGroupRanges> binderRanges;
    std::array<int, 24> warningPages{};  // [code 1..23] the page "View Warnings" opens
    PumpCountVariant pumpCount = PumpCountVariant::OnePump;
    SummaryVariant summary = SummaryVariant::SinglePump;
    GoRoad goRoad = GoRoad::WriteCommand;

    // The field of a control name (exact), nullptr when the wizard has none.
    const WizardField *FindField(const QString &control) const;
    // The accepted numbers of a binder in a group (letter in either case);
    // nullptr when the binder does not handle the group.
    const std::vector<NumberRange> *Accepted(WizardBinder binder, QChar letter, QChar digit) const;
};

// The control name of a parameter number: "b1-01" -> "B101".
QString WizardControlName(QChar letter, QChar digit, int number);

const WizardConfig &SinglePumpWizardConfig();
const WizardConfig &ContactorWizardConfig();
const WizardConfig &NetworkWizardConfig();

} // namespace pemtra
