#pragma once
// "Trending" of the main window: the trend recorder, modally; offline it
// plays trend files back only.

namespace pemtra {

class ReportInformationView;

void TrendRecorderClick();

// The "Report Information" window as the trend window opens it for editing.
ReportInformationView &ReportInformationWindow();

} // namespace pemtra
