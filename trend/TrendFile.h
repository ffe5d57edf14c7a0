#pragma once
// Trend files: the recording file "PTOSC.TMP" that the sampling loop fills
// line by line, and the scan that checks a trend file (".PTO" or the
// recording) before playback. Single-byte text with CR LF line ends in
// sections headed by names in square brackets; see the writer for the lines.
//
// The recording file is written line by line and flushed after every line,
// so that what was recorded is on disk whenever the recording stops.

#include "trend/TrendState.h"

#include <QElapsedTimer>
#include <QString>
#include <array>
#include <stdexcept>

namespace pemtra {

// What the recording shows of itself in the window: the sample read-out
// POSREADOUT, and the recording buttons once recording was switched off by
// a file error (Recording1 enabled, Recording_Off1 disabled). The trend
// window registers itself; without it nothing is shown.
class TrendRecordControls {
public:
    virtual ~TrendRecordControls() = default;
    virtual void ShowRecordCount(int count) = 0;
    virtual void RecordingSwitchedOff() = 0;
};
void RegisterTrendRecordControls(TrendRecordControls *controls);

// A failure in the scaling, unit or data headers that the first data line
// writes: the sampling loop ends on it.
struct TrendFileIoError : std::runtime_error {
    TrendFileIoError() : std::runtime_error("trend file header not written") {}
};

// Closes an open recording, then creates `path` anew with the file
// information, the drive, the software number and the signal line of the
// current selection. Success marks the recording file open and present and
// clears TrendRecordUnsaved. A failure shows "TREND RECORDER DATA FILE
// ERROR!" and switches recording off, leaving the three flags as they were.
bool WriteTrendFileHeader(const QString &path);

// One completed sample row, channels 1 to 6 (0.0 for a channel without a
// signal). The first row of a recording writes the scaling, unit and data
// headers first from TrendSample (a failure there throws TrendFileIoError).
// The 50,001st row shows "Trend Recorder is full!", requests the stop and
// writes nothing; a failed data line shows the file error, requests the stop
// and switches recording off. Every row that is not refused as full marks
// the recording unsaved.
void AppendTrendSample(const std::array<double, TrendChannelCount> &values);

// Closes the recording file; false after the file error, and the file then
// still counts as open.
bool CloseTrendFile();

// For a non-zero I/O result: the warning "TREND RECORDER DATA FILE ERROR!", true.
bool ReportTrendFileError(int ioResult);

// Where the sampling loop hands every n-th complete row.
class TrendRowSink {
public:
    virtual ~TrendRowSink() = default;
    virtual void AppendRow(const std::array<double, TrendChannelCount> &values) = 0;
};
// The sink that appends to the recording file.
TrendRowSink &TrendFileRowSink();

// What a line of a trend file is.
enum class TrendFileLine {
    Ignored,
    OrderError,
    DriveTypeAccepted,
    DriveTypeError,
    FlashNumberAccepted,
    FlashNumberError,
    SignalLineAccepted,
    SignalLineError,
    MinimumLineComplete,
    MinimumLineError,
    MaximumLineComplete,
    MaximumLineError,
    UnitsLineComplete,
    UnitsLineError,
    ScaleActiveLineComplete,
    ScaleActiveLineError,
    DataLine,
    DataLineError,
    InfoLine,
};

// Every pass over a trend file starts here, the scan and playback's data
// pass alike: no section is open before the file's first header, whatever
// section the pass before ended in.
void BeginTrendFileRead();

// Classifies one line in the current section and stores its values in
// TrendFileContent, FileDriveInfo and FileReaderState.
TrendFileLine ParseTrendFileLine(const QString &line);

// What a scan asks of the window around it: the loading window is closed
// before every message, and a file found good gives its units and special
// scaling to the unit edits and scaling boxes.
class TrendScanView {
public:
    virtual ~TrendScanView() = default;
    virtual void CloseLoadingWindow() = 0;
    virtual void SetUnitEdits(const TrendChannels<QString> &units) = 0;
    virtual void SetScalingBoxes(const TrendChannels<bool> &ticked) = 0;
};

// The first pass over a trend file before playback: true when it may be
// played; `rowCount` gets the number of data lines accepted. Every refused
// line is shown with its physical line number, and either answer ends the scan.
bool ScanTrendFile(const QString &path, int &rowCount, TrendScanView *view = nullptr);

// Lets window messages through about 60 times a second while a trend file
// is read, instead of at every line: a long file reads at the speed of
// reading, and the loading window's Abort still stops it at the next line.
class TrendLoadMessagePump {
public:
    TrendLoadMessagePump();
    void Pump();

private:
    QElapsedTimer m_clock;
};

// Forgets an open recording without writing (the records' reset).
void DropTrendRecordFile();

} // namespace pemtra
