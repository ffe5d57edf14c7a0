#pragma once
// Help topics by name for every window, and the maker's PDF documents that lie
// in the program folder.

#include <QString>
#include <functional>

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

enum class HelpType { HtmlHelp, WinHelp };

// What shows a topic: whether the HTML form of the help can be shown here, and
// showing one topic of a help file. The desktop cannot be asked for a topic by
// name, so the desktop router opens the help file itself; a viewer that can
// jump to a topic replaces it.
struct HelpRouterRecord {
    std::function<bool()> HtmlHelpAvailable;
    std::function<void(const QString &helpFile, HelpType type, const QString &topic)> ShowTopic;
};

// The router in use (the desktop's until replaced). Tests replace its members.
HelpRouterRecord &HelpRouter();
// Puts the desktop's router back.
void ResetHelpRouter();

// The help file of the program folder for a help type: Pemtra.chm or Pemtra.hlp.
QString HelpFilePath(HelpType type);

// Shows the topic of that name. A missing help file or topic is for the help
// viewer to report.
void GetHelp(const QString &topic);

// Opens a document of the program folder (file name without folder) with the
// desktop's PDF viewer; says so when no viewer is registered or the file is missing.
void OpenPdfDocument(const QString &fileName);

} // namespace pemtra
