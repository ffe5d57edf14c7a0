#pragma once
// Playing a trend file back in the chart: the loading sequence (source
// choice, scan, then every data line as a chart row with a date-time X
// value), the transport that moves the visible time window, and the trend
// window's periodic duties (clock, hints, automatic playback, lamps, status).
//
// Loading reads the file twice: the scan checks it and counts its rows, the
// data pass adds at most 50,000 rows with drawing suspended. Both passes let
// window messages through on a time slice, so Abort stops them at the next line.

#include <QString>

namespace pemtra {

class TrendPlaybackView;

// Time steps of the transport, in days: 0.1 s and 1 s.
constexpr double TrendPlaybackStep = 1.0 / 864000.0;
constexpr double TrendPlaybackFastStep = 1.0 / 86400.0;
// A row of a file without milliseconds lies this far after the one before (86.4 ms).
constexpr double TrendRowSpacingNoMilliseconds = 0.000001;
// Timer1 outside automatic playback.
constexpr int TrendClockIntervalMs = 250;

// PlayBack1: the source choice, the scan and the load; the controls back at the end.
void PlaybackClick(TrendPlaybackView &view);
// The file's signals and the controls around the load of `path`, then the X
// axis back to the first span.
void PlaybackTrendFile(TrendPlaybackView &view, const QString &path);
// The file's list positions to the six lists. A position the current list
// does not have plays as "No Signal Selected".
void ApplyTrendFileSignals(TrendPlaybackView &view);
// Clears the chart and adds the file's rows (at most 50,000).
void LoadTrendData(TrendPlaybackView &view, const QString &path);
// The data pass over rows `first` to `last`: true when the file was read to
// its end or past `last`; false when nothing could be read, at Abort, and at
// a time field that is no time of day.
bool ReadTrendDataLines(TrendPlaybackView &view, const QString &path, int first, int last);

// Transport: back and on by 0.1 s or 1 s within the recording, back to the
// first span (or, while it runs, the end of automatic playback), and
// automatic playback on or off.
void FASTREVERSE(TrendPlaybackView &view);
void REVNORMAL(TrendPlaybackView &view);
void FWDNORMAL(TrendPlaybackView &view);
void FASTFORWARD(TrendPlaybackView &view);
void HOME(TrendPlaybackView &view);
void AUTOMATIC(TrendPlaybackView &view);
// The slide bar at `position` (1 to the row count) shows that part of the recording.
void PLAYBACKBARChange(TrendPlaybackView &view, int position);
// Timer1's interval during automatic playback for a Speedbar position: 500 ms at 1 to 25 ms at 20.
int PlaybackSpeedInterval(int speedbarPosition);

// The window's timers: Timer1 (clock, chart hint, automatic playback, lamps),
// Timer2 (status panels) and Elapsedtime (time since the sampling started).
void Timer1Timer(TrendPlaybackView &view);
void Timer2Timer(TrendPlaybackView &view);
void ElapsedtimeTimer(TrendPlaybackView &view);

} // namespace pemtra
