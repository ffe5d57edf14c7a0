#pragma once
// The trend recorder's signals: which monitor definitions its six lists
// offer, the engineering value of a register value, the plot range of each
// display type, and putting one channel's value into the chart and labels.

#include <QChar>
#include <QString>
#include <QStringList>
#include <cstdint>

namespace pemtra {

class TrendRecorderView;
struct ParameterDef;

// Builds TrendSignalMap from the MonitorTable definitions of `letter` with a
// group digit in `digits` that exist in the active control mode and software
// version and have a recordable display type; `names` gets their names in map
// order (the items of every list). Clears PollingState.TrendRecording. None
// qualifies: the warning "No Trend Recorder signals Available!" and false.
bool FillTrendSignalLists(QChar letter, const QString &digits, QStringList &names);

enum class TrendListsRefresh {
    Unchanged,  // built for the selected software version already
    Rebuilt,    // `names` holds the new items; every list goes back to item 0
    Empty,      // nothing to offer (the warning was shown); the lists stay empty
};
// The window's activation: the lists are rebuilt (letter U, digits 0 and 1)
// only when the selected software version differs from the one they were built for.
TrendListsRefresh RefreshTrendSignalLists(QStringList &names);

// The activation's reset of the full-scale defaults (60 Hz, 460 V, 6000) and
// of the command registers, which a loaded software definition file without
// the automatic initialisation mode supplies for versions not built in.
void ResetTrendFullScaleDefaults();

// The MonitorTable position of channel `channel`'s selection; 0 when the
// channel has none.
int TrendChannelPosition(int channel);
// The channel's definition has a scale of 0 or more ("No Signal Selected" has -1).
bool TrendChannelHasSignal(int channel);

// The engineering value of `raw` for the definition at MonitorTable position
// `position`, stored in single precision as its value of the active control
// mode and returned. A definition of scale 0 is a programming error of the
// table: "Parameter table entry error !, NO. " with the position, and the
// program ends.
double DecodeTrendMonitorValue(int position, uint16_t raw);

struct TrendPlotRange {
    double minimum = 0;
    double maximum = 0;
};
// The plot range of a definition by its display type, from the current
// MonitorFullScale values and the drive's rated current.
TrendPlotRange TrendPlotRangeOf(const ParameterDef &def);

// Plot_array: stores the range in TrendSample, puts the value (or its
// percent) into the chart at TrendCurrentRow, writes the channel's scale label
// and, with `showValue` above 0, its value label and TrendSample.Value. It
// processes no events: nothing may run between the channels of a row, which
// all go to TrendCurrentRow (the callers' loops keep the window going).
void PlotTrendChannel(TrendRecorderView &view, int showValue, double minimum, double maximum, double value,
                      int channel);

} // namespace pemtra
