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
// showing one topic of a help file. The program's router shows the HTML help in
// the program's own help window (HelpWindow.h), so it always says HTML; the
// older type stays for a router that knows it.
struct HelpRouterRecord {
    std::function<bool()> HtmlHelpAvailable;
    std::function<void(const QString &helpFile, HelpType type, const QString &topic)> ShowTopic;
};

// The router in use (the program's until replaced). Tests replace its members.
HelpRouterRecord &HelpRouter();
// Puts the program's router back.
void ResetHelpRouter();

// The help file of the program folder for a help type: Pemtra.html (shipped
// beside the program) or the older Pemtra.hlp.
QString HelpFilePath(HelpType type);

// Shows the topic of that name in the help window, above the window that
// asked; a topic the file lacks shows the file from its start, and a missing
// help file says "Help File not found!".
void GetHelp(const QString &topic);

// Opens a document of the program folder (file name without folder) with the
// desktop's PDF viewer; says so when no viewer is registered or the file is missing.
void OpenPdfDocument(const QString &fileName);

} // namespace pemtra
