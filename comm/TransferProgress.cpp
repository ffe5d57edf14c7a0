/*
 * Passes the progress calls of a running transfer on to the one display held in g_progress and
 * does the percent arithmetic a display needs. The maximum has to be set before the bar moves,
 * since TransferProgressState ignores a bar while its maximum is 0.
 */
#include "comm/TransferProgress.h"

#include "comm/TransferState.h"
#include "drive_model/Formatting.h"

#include <QCoreApplication>

namespace pemtra {

namespace {
// Not owned: nothing here deletes it, so whoever installs a display must install nullptr before
// destroying it.
TransferProgress *g_progress = nullptr;
}

bool TransferAbortRequested()
{
    // Events run first because a handler among them may set TransferAborted; reading the flag
    // earlier would miss that click.
    QCoreApplication::processEvents();
    return TransferAborted;
}

void SetTransferProgress(TransferProgress *progress) { g_progress = progress; }

TransferProgress *CurrentTransferProgress() { return g_progress; }

void SetStatusMinMax(uint16_t minimum, uint16_t maximum)
{
    if (g_progress) g_progress->SetStatusMinMax(minimum, maximum);
}

void SetBar(uint16_t position, const QString &parameterText, const QString &valueText)
{
    if (g_progress) g_progress->SetBar(position, parameterText, valueText);
}

void SetInfo(const QString &text)
{
    if (g_progress) g_progress->SetInfo(text);
}

void ShowStatusWindow()
{
    if (g_progress) g_progress->ShowStatusWindow();
}

void HideStatusWindow()
{
    if (g_progress) g_progress->HideStatusWindow();
}

int ProgressPercent(uint16_t position, uint16_t maximum)
{
    if (maximum == 0) return 0;
    // The cast makes the division floating point. 1 of 8 is 12.5 and gives 12, the even neighbour;
    // a position beyond the maximum gives more than 100.
    return static_cast<int>(RoundHalfEven(static_cast<double>(position) / maximum * 100.0));
}

void TransferProgressState::SetStatusMinMax(uint16_t, uint16_t maximum) { Maximum = maximum; }

bool TransferProgressState::SetBar(uint16_t position, const QString &parameterText, const QString &valueText)
{
    if (Maximum == 0) return false;
    Percent = ProgressPercent(position, Maximum);
    ParameterText = parameterText;
    ValueText = valueText;
    return true;
}

} // namespace pemtra
