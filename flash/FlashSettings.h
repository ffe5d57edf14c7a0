#pragma once
// What the flash tool keeps in the settings under
// "SOFTWARE\Tolvane\Pemtra\COM\SETTINGS": its file history (FHISFLASH H1..H4),
// the last folder of its file dialog (PATH ORG) and the port (SETUP PORT),
// which is the same value the drive link's communication settings read.

#include <QString>
#include <array>
#include <cstdint>

namespace pemtra {

inline constexpr char FlashSettingsPath[] = "SOFTWARE\\Tolvane\\Pemtra\\COM\\SETTINGS";

// The port index a stored PORT value gives: its low 8 bits, 20 or more is COM1.
uint16_t FlashPortIndexFromStored(int32_t stored);
// TSerialSetup2.Load_baud: FlashLinkState.PortIndex from SETUP\PORT (default 0).
uint16_t LoadFlashPortIndex();
// TSerialSetup2.Save_baud: the low 8 bits of the index into SETUP\PORT.
void SaveFlashPortIndex(int index);
// The text of port index 0..19: "Com1".."Com20".
QString FlashPortText(int index);

// TSerialSetup2.Load_path: FlashToolState.LastFolder from PATH\ORG.
void LoadFlashFolder();
// TSerialSetup2.save_path: the tool's current folder into FlashToolState.LastFolder and PATH\ORG.
void SaveFlashFolder();
// The folder the flash tool's file dialog works in. The tool once changed the
// process's folder for its dialog; it keeps one of its own instead, so nothing
// else in the program resolves names against the flash tool's folder.
QString FlashCurrentFolder();
// Goes to `folder`; false, staying where it is, when that is no folder.
bool SetFlashCurrentFolder(const QString &folder);

// FlashToolState.History from FHISFLASH\H1..H4 (default "").
void LoadFlashHistory();
// AddFlashHistory: the file on top, the others one down, all four stored.
void AddFlashHistory(const QString &fileName);
// RebuildFlashHistoryMenu's rules: entries equal (case-sensitive) to an
// earlier one are emptied in FlashToolState.History (not stored until the next
// AddFlashHistory); the result holds the caption of each of the four items,
// empty for an item that stays hidden (no file of that name, or a name
// beginning with "*").
std::array<QString, 4> RebuildFlashHistory();

} // namespace pemtra
