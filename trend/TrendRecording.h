#pragma once
// Recording to the trend file and saving it: the recording buttons, the
// recording rate, and saving "PTOSC.TMP" as a ".PTO" file. A save replaces
// its target only once the whole recording reached the disk beside it, and
// "PTOSC.TMP" stays in place as the last recording.

#include <QString>

namespace pemtra {

class TrendPlaybackView;

// "PTOSC.TMP" in the temporary folder.
QString TrendRecordingPath();

// Recording1: refused in playback-only mode and without a signal; offers to
// save an unsaved last recording, then writes a new header to "PTOSC.TMP".
void RecordingClick(TrendPlaybackView &view);
// Recording off as far as the buttons go: Recording1 on, Recording_Off1 off.
void RecordingButtonsOff(TrendPlaybackView &view);
// The recording buttons by TrendRecordingOn; with recording off also Save
// and Copy to Clipboard.
void SetRecordingButtons(TrendPlaybackView &view);
// Recording_Off1 and Stop: recording off, the file closed.
void Turn_record_off(TrendPlaybackView &view);
// SampleBox's entry: "1", "5", "10", "15", "20", "Custom" (the custom rate).
void SampleboxChange(TrendPlaybackView &view, int entry);
// SaveRecord1: asks and saves the last recording, or "No recording to save!".
void SaveRecordClick(TrendPlaybackView &view);
// The save dialog, the extension rule, the replace question and the save.
// The recording file must be closed.
void SaveScopeFile1();

} // namespace pemtra
