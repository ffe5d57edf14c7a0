/*
 * Ties the trend report to the window's controls: its buttons and menu entries start preview and
 * print, and its export page is built here. When a report is prepared, the current texts, swatch
 * colours and demo state are read from the window. The same object also opens the window's colour
 * and sample-rate dialogs.
 */
#include "trend/windows/TrendWindowReport.h"

#include "platform/windows/ReportCommands.h"
#include "trend/TrendState.h"

#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace pemtra {

// The window must have built its controls before this runs, since they are used unchecked. As the
// QObject parent, the window also deletes this object.
TrendWindowReport::TrendWindowReport(TTrender &window) : QObject(&window), m_window(window)
{
    connect(window.Preview, &QPushButton::clicked, this, [this] { PreviewClick(); });
    connect(window.PrintPreview1, &QAction::triggered, this, [this] { PreviewClick(); });
    connect(window.Print1, &QPushButton::clicked, this, [this] { Print1Click(); });
    connect(window.PrintMenu1, &QAction::triggered, this, [this] { Print1Click(); });
    const platform::ReportExportPageControls page =
        platform::BuildReportExportPageOn(window.ExportPage, QStringLiteral("Select format to export trends."), *this);
    Mail = page;
    auto *layout = new QVBoxLayout(window.ExportPage);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page.Page);
    // From here on the window's dialog requests reach this object.
    window.Dialogs = this;
}

TrendReportInput TrendWindowReport::TrendReportTexts() const
{
    TrendReportInput input;
    // Starts at 1 because entry 0 of the control arrays stays null.
    for (int k = 1; k <= TrendChannelCount; ++k) {
        const auto i = static_cast<size_t>(k);
        input.Signals[i] = m_window.Signal[i]->currentText();
        input.Colours[i] = SwatchColour(k);
        input.Values[i] = m_window.SC[i]->text();
        input.Scales[i] = m_window.SIGSCALE[i]->text();
    }
    input.PlaybackFile = TrendPlaybackFileName;
    // The demo counts as running for as long as its timer is active.
    input.DemoRunning = m_window.DemoTimer->isActive();
    return input;
}

platform::StripChart *TrendWindowReport::TrendReportChart() const { return m_window.OSC1; }

QWidget *TrendWindowReport::ReportOwner() const { return &m_window; }

void TrendWindowReport::ShowSignalColors()
{
    if (SignalColorsWindow) {
        SignalColorsWindow->ShowFor(*m_window.OSC1, *this);
        return;
    }
    // Without a shared window, a local one serves for this single call and is gone on return.
    TSIGCOLOR window(&m_window);
    window.ShowFor(*m_window.OSC1, *this);
}

uint16_t TrendWindowReport::AskSampleRate() { return AskCustomSampleRate(&m_window); }

QColor TrendWindowReport::SwatchColour(int channel) const
{
    // The channel must be 1..6: at() throws above 6, and entry 0 holds no frame.
    return TTrender::SwatchColour(m_window.SIGCOLOR.at(static_cast<size_t>(channel)));
}

void TrendWindowReport::SetSwatchColour(int channel, const QColor &colour)
{
    TTrender::PaintSwatch(m_window.SIGCOLOR.at(static_cast<size_t>(channel)), colour);
}

// The caller must not delete the result, which lives as long as the window.
TrendWindowReport &AttachTrendReport(TTrender &window) { return *new TrendWindowReport(window); }

} // namespace pemtra
