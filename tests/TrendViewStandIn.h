#pragma once
// The trend window as the trend recorder's core sees it, for the tests: the
// lists' and trigger panel's choices the test sets, a chart of rows that
// keeps what was put into it, the labels and the control sets it was given.

#include "trend/TrendRecorderView.h"
#include "trend/TrendState.h"

#include <QObject>
#include <cmath>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace pemtra::test {

// What a test does while its run goes on: after a row was added (its
// index), and after every complete row was drawn.
class TrendRunScript {
public:
    virtual ~TrendRunScript() = default;
    virtual void RowAdded(int) {}
    virtual void RowDrawn() {}
};

// A test's own action after each added row, handed to the run as a parameter.
template <class Action>
class OnRowAdded : public TrendRunScript {
public:
    explicit OnRowAdded(Action action) : m_action(std::move(action)) {}
    void RowAdded(int row) override { m_action(row); }

private:
    Action m_action;
};

class TrendViewStandIn : public TrendRecorderView {
public:
    int SelectedSignalItem(int channel) const override { return items.at(static_cast<size_t>(channel)); }
    int TriggerChannelItem() const override { return triggerItem; }
    void SetTriggerChannelItem(int item) override { triggerItem = item; }
    QString TriggerLevelText() const override { return triggerLevel; }
    bool SingleShotTicked() const override { return singleShot; }

    int AddChartRow() override
    {
        const int row = nextRow++;
        ++rowsAdded;
        if (script) script->RowAdded(row);
        return row;
    }
    void ClearChart() override
    {
        chart.clear();
        nextRow = 0;
        ++clears;
    }
    void SetChartValue(int row, int channel, double value) override { chart[{row, channel}] = value; }
    std::optional<double> ChartValue(int row, int channel) const override
    {
        const auto it = chart.find({row, channel});
        if (it == chart.end()) return std::nullopt;
        return it->second;
    }
    void SuspendDrawing() override { drawingSuspended = true; }
    void ResumeDrawing() override
    {
        drawingSuspended = false;
        ++rowsDrawn;
        if (script) script->RowDrawn();
    }
    void ShowChartChannel(int channel, bool shown, const QString &title) override
    {
        channelShown.at(static_cast<size_t>(channel)) = shown;
        channelTitle.at(static_cast<size_t>(channel)) = title;
    }
    void StartTimeAxis(double minimum, double maximum) override { axis = {minimum, maximum}; }
    void SetYAxisRange(double minimum, double maximum) override { yAxis = {minimum, maximum}; }
    bool RealValuesShown() const override { return realValues; }
    int YAxisRanging() const override { return yAxisRanging; }

    bool ScalingTicked(int channel) const override { return scaling.at(static_cast<size_t>(channel)); }
    QString UnitEditText(int channel) const override { return unitEdit.at(static_cast<size_t>(channel)); }
    void SetUnitEditText(int channel, const QString &text) override { unitEdit.at(static_cast<size_t>(channel)) = text; }
    void SetValueLabel(int channel, const QString &text) override { valueLabel.at(static_cast<size_t>(channel)) = text; }
    void SetScaleLabel(int channel, const QString &text) override { scaleLabel.at(static_cast<size_t>(channel)) = text; }
    void EnableChannelControls(int channel, bool enabled) override
    {
        channelControls.at(static_cast<size_t>(channel)) = enabled;
    }
    void ApplyChannelSwitches() override { ++switchesApplied; }

    void ShowTrenderTab() override { ++trenderTabShown; }
    void StopAutomaticPlayback() override {}
    void DisableControlsForRun() override { controlsForRun = true; }
    void RestoreControls(TrendRestoreSet set) override
    {
        controlsForRun = false;
        restored.push_back(set);
    }
    void StartHeartBeat(int intervalMs) override { heartBeat = intervalMs; }
    void SetHeartBeatInterval(int intervalMs) override { heartBeat = intervalMs; }
    void StopHeartBeat() override { heartBeat = 0; }
    QObject *Window() override { return &window; }

    // The channel's value in a row, NaN when it has none.
    double At(int row, int channel) const { return ChartValue(row, channel).value_or(std::nan("")); }

    TrendChannels<int> items{-1, 0, 0, 0, 0, 0, 0};
    int triggerItem = 0;
    QString triggerLevel = QStringLiteral("0.00");
    bool singleShot = false;
    std::map<std::pair<int, int>, double> chart;
    int nextRow = 0;
    int rowsAdded = 0;
    int rowsDrawn = 0;
    int clears = 0;
    bool drawingSuspended = false;
    TrendChannels<bool> channelShown{};
    TrendChannels<QString> channelTitle;
    std::pair<double, double> axis{};
    std::pair<double, double> yAxis{};
    bool realValues = false;
    int yAxisRanging = 0;
    TrendChannels<bool> scaling{};
    TrendChannels<QString> unitEdit;
    TrendChannels<QString> valueLabel;
    TrendChannels<QString> scaleLabel;
    TrendChannels<bool> channelControls{};
    int switchesApplied = 0;
    int trenderTabShown = 0;
    bool controlsForRun = false;
    std::vector<TrendRestoreSet> restored;
    int heartBeat = 0;
    QObject window;
    // Told of every row added and every complete row drawn.
    TrendRunScript *script = nullptr;
};

} // namespace pemtra::test
