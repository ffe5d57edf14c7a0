#pragma once
// The setup wizards' page change without windows: stepping between pages,
// the Summary page's texts, the digital input check (OPE03) and the multiplex
// texts. The texts go into the form's label captions under the Summary
// page's label names (`PUMP_SYSTEM_01`, `PUMP_SLEEP_MODE`, ...); a text that
// no case of its rule covers keeps its previous caption.

#include "wizard/WizardWarnings.h"

#include <QString>
#include <array>
#include <optional>

namespace pemtra {

// "Next Step" and "Previous Step" from `page`; the same page when there is
// nowhere to go. The single-pump wizard passes over the multiplex page and
// never steps back to page 0.
int NextWizardPage(const WizardConfig &config, int page);
int PreviousWizardPage(const WizardConfig &config, int page);

// The Summary page's texts written before the digital input check.
void FillSummary(WizardForm &form, const WizardIndicators &indicators);
// The texts written after it: over-cycling, PI control and automatic restart.
void FillSummaryAfterInputCheck(WizardForm &form, const WizardIndicators &indicators);

// The digital input check (OPE03): the message of a failure that is reported,
// none while the wizard is still being shown or on the digital I/O page.
std::optional<QString> DigitalInputCheck(const WizardForm &form);

// The multiplex step of the page change: the warnings 22 and 23, the summary
// line and the `MultiplexDetails` texts of the wizard's multiplex kind.
struct MultiplexSummary {
    bool multiInfoShown = false;  // `MultiInfo`
    bool multiplexLit = false;    // `Multiplex_OPR`
    std::array<QString, 5> details;
};
MultiplexSummary BuildMultiplexSummary(WizardForm &form, WizardIndicators &indicators);

// The multiplex details box of `MultiInfo`: the first `count` details.
QString MultiplexDetailsText(const std::array<QString, 5> &details, int count);

} // namespace pemtra
