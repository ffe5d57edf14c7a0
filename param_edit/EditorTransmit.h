#pragma once
// Sending what an editor shows to the drive without changing the program's
// parameter set: the editor's controls are stored into the active column only
// for the transfer, and the column is put back exactly afterwards.
//
// The settings password is the window's to ask before it calls here.

#include <QChar>
#include <cstdint>

namespace pemtra {

// What a transmit needs of the editor window it runs for.
class EditorTransmitHost {
public:
    virtual ~EditorTransmitHost() = default;
    // Stores every control into the active column of ParameterTable (and runs
    // the table-wide dependency rules), as Accept does.
    virtual void SaveControls() = 0;
    // Enables or disables the window's buttons for the time of a transfer:
    // for a row (rowIndex > 0, the row's table index) Cancel, Accept and the
    // row's transmit button; for a page or group (rowIndex 0) Accept only.
    virtual void SetTransmitButtonsEnabled(bool enabled, int32_t rowIndex) = 0;
};

// How the "not connected" text of a transmit ends.
enum class OfflineTextEnding { Plain, Exclamation };

// One row's parameter (table index `index`); a set-point goes only after P1-03
// was sent alone.
void TransmitEditorRow(EditorTransmitHost &host, int32_t index, OfflineTextEnding ending);
// Every parameter of one group (letter and digit), as the active tab shows it.
void TransmitEditorPage(EditorTransmitHost &host, QChar letter, QChar digit);
// Every group of the editor's letter.
void TransmitEditorGroup(EditorTransmitHost &host, QChar letter);

} // namespace pemtra
