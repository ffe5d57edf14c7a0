#pragma once
// Help topics by name for every window, and the maker's PDF documents that lie
// in the program folder.

#include <QString>

namespace pemtra {

// The topic names the windows ask for.
namespace HelpTopic {
inline constexpr char Welcome[] = "Welcome";
inline constexpr char EstablishCommunication[] = "Establish_Communication";
inline constexpr char SelectingModel[] = "Selecting_Model";
inline constexpr char ProgramSetup[] = "Program_Setup";
inline constexpr char EditParameters[] = "Edit_Parameters";
inline constexpr char GainBiasCalculator[] = "Gain_Bias_Calculator";
inline constexpr char ParametersOperations[] = "Parameters_Operations";
inline constexpr char DigitalOperator[] = "Digital_Operator";
inline constexpr char StatusAndDiagnosticsPanel[] = "Status_and_Diagnostics_Panel";
inline constexpr char MonitorPanel[] = "Monitor_Panel";
inline constexpr char TrendRecorder[] = "Trend_Recorder";
inline constexpr char SetupWizard[] = "Setup_Wizard";
inline constexpr char Simulation[] = "Simulation";
inline constexpr char FlashFunction[] = "Flash_Function";
} // namespace HelpTopic

// The documents, each one fixed file name in the program folder.
namespace PdfDocument {
inline constexpr char ProgrammingManual[] = "Pemtra_Programming_Manual.pdf";
inline constexpr char UserManual[] = "Pemtra_User_Manual.pdf";
inline constexpr char Supplement[] = "Pemtra_Supplement.pdf";
inline constexpr char Brochure[] = "Pemtra_Brochure.pdf";
inline constexpr char SimplexCheatSheet[] = "Pemtra_Simplex_Cheat_Sheet.pdf";
inline constexpr char ModbusTcpCardManual[] = "Pemtra_EX410_Installation_Manual.pdf";
inline constexpr char EtherNetIpCardManual[] = "Pemtra_EX420_Installation_Manual.pdf";
} // namespace PdfDocument

// The help file of the program folder, Pemtra.html (shipped beside the program).
QString HelpFilePath();

// Shows the topic of that name in the help window, above the window that
// asked; a topic the file lacks shows the file from its start, and a missing
// help file says "Help File not found!". A help file the window will not read
// is named in the window with the reason.
void GetHelp(const QString &topic);

// Opens a document of the program folder (file name without folder) with the
// desktop's PDF viewer; says so when no viewer is registered or the file is missing.
void OpenPdfDocument(const QString &fileName);

} // namespace pemtra
