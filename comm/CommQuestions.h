#pragma once
// The two small windows the drive link's callers show: the "Scan Results" of
// a drive scan and the question whether a drive is connected. Asked through
// the message layer, so a test answers them by script and sees what was shown.

#include <QString>

namespace pemtra {

// Shows "Scan Results" modally with the software number (in decimal) and the
// model code text. The caller shows it only while ProgramOptions.ShowScanInfo is on.
void ShowScanResults(const QString &softwareText, const QString &modelText);

// Shows the drive-connected question with DialogResults.ConnectedQuestion and
// ConnectedNote and leaves the answer in DialogResults.ConnectedAnswer
// (0 closed, 1 No, 2 Yes), which it also returns.
int AskDriveConnected();

} // namespace pemtra
