#include "param_edit/EditorTransmit.h"

namespace pemtra {

void TransmitEditorRow(EditorTransmitHost &, int32_t, OfflineTextEnding) {}
void TransmitEditorPage(EditorTransmitHost &, QChar, QChar) {}
void TransmitEditorGroup(EditorTransmitHost &, QChar) {}

} // namespace pemtra
