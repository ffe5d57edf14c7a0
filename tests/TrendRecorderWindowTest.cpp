// The trend window on the offscreen platform: its controls as the other
// parts of the recorder find them by name; its showing with the stored view
// settings and its closing that stores them; the view's handlers; the demo;
// and against the drive emulator over both media a run from Start to Stop
// with the real keypad opened beside it.

#include "trend/windows/TrendRecorderWindow.h"

#include "comm/CommState.h"
#include "comm/DriveLine.h"
#include "comm/PollingState.h"
#include "drive_model/DriveState.h"
#include "drive_model/DriveTables.h"
#include "drive_model/ProjectInformation.h"
#include "platform/AppState.h"
#include "platform/DialogResults.h"
#include "platform/MessageLayer.h"
#include "platform/ProgramOptions.h"
#include "platform/Reg.h"
#include "platform/windows/ColourNumbers.h"
#include "platform/windows/StripChart.h"
#include "tests/DriveEmulator.h"
#include "tests/EmulatorLink.h"
#include "tests/KeypadTestSupport.h"
#include "tests/NamedWindows.h"
#include "tests/SettingsSandbox.h"
#include "tests/TestSupport.h"
#include "trend/TrendSettings.h"
#include "trend/TrendState.h"
#include "tests/ScriptedMessages.h"

#include <QAction>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace pemtra::test {
namespace {

// The recorder's other parts look these controls up by object name, so a renamed or dropped name
// still compiles and shows only at run time. The lookup is repeated here for single widgets,
// per-channel widgets, actions and timers. findChild searches the whole tree below the window, so
// the depth of a control in tabs or group boxes does not matter, but its type does: a match must
// also cast to the requested class.
TEST(TrendWindowControls, EveryNamedControlIsThere)
{
    TTrender window;
    const char *const widgets[] = {
        "OSC1", "MainPageControl", "TimeBase", "PKNOB", "Timebase_label", "MinTime_Label", "GridSelect", "AMPM",
        "Showlegend1", "RealVal", "YAXISRANGING", "AutoScaleCheckBox", "MaxScaleAdjust", "MinScaleAdjust",
        "TimeSelect", "CSRCLR", "ZoomModeOn1", "ScrollModeOn1", "NormalModeOn1", "CursorModeOn1", "Trigger1",
        "Triggerchannel", "Edge", "TRIGGERLEV", "Singleshot", "SampleBox", "CustRate", "DigitalOperator2", "Scaling",
        "START1", "STOP1", "CLEAR1", "CloseButton", "PlayBack1", "FastReverse1", "Reverse1", "Forward1",
        "FastForward1", "HOMEStartPoint1", "AutomaticPlayback1", "PLAYBACKBAR", "POSREADOUT", "Speedbar",
        "Recording1", "Recording_Off1", "SaveRecord1", "Print1", "Preview", "TRGLED", "RECORDLED", "StatusPanel1",
        "StatusPanel2", "Timedisplay", "Datedisplay", "Timelabel", "HelpButton", "DemoMode", "BitBtn1", "BitBtn2",
        "BitBtn3", "ExportPage"};
    for (const char *name : widgets)
        EXPECT_NE(window.findChild<QWidget *>(QLatin1String(name)), nullptr) << name;
    for (int k = 1; k <= 6; ++k) {
        // Each pattern is filled with the channel number, so "S%1CC" becomes "S3CC" for channel 3.
        // Eleven patterns over six channels give 66 lookups.
        for (const QString &name :
             {QStringLiteral("Signal%1"), QStringLiteral("S%1CC"), QStringLiteral("W%1"), QStringLiteral("SIGCOLOR%1"),
              QStringLiteral("S%1C"), QStringLiteral("SIG%1SCALE"), QStringLiteral("NODE%1"), QStringLiteral("CB%1"),
              QStringLiteral("SIG%1UNIT"), QStringLiteral("MINL%1"), QStringLiteral("MAXL%1")})
            EXPECT_NE(window.findChild<QWidget *>(name.arg(k)), nullptr) << name.arg(k).toStdString();
    }
    // Actions are plain QObjects and not widgets, so the QWidget lookups above would miss them.
    for (const char *name : {"StartB", "StopB", "PrintPreview1", "PrintMenu1", "Export1", "DemoMode1", "Exit1",
                             "CopytoClipboard1", "SignalColors1", "Comments1", "DigitalOperator1",
                             "EnableOperator1", "Help1"})
        EXPECT_NE(window.findChild<QAction *>(QLatin1String(name)), nullptr) << name;

    const std::pair<const char *, int> timers[] = {
        {"Timer1", 250}, {"Timer2", 500}, {"Elapsedtime", 1000}, {"DemoTimer", 100}, {"PanelHeartBeat", 1000}};
    for (const auto &[name, interval] : timers) {
        const auto *timer = window.findChild<QTimer *>(QLatin1String(name));
        // A missing timer ends the test here, because the next line dereferences the pointer.
        ASSERT_NE(timer, nullptr) << name;
        // These are the intervals of a freshly built window. Later use changes some of them:
        // automatic playback runs Timer1 at 275 ms, and the heartbeat goes to 5000 ms after its
        // first tick.
        EXPECT_EQ(timer->interval(), interval) << name;
    }
}

// The window is not shown here, so the checks ask for states that hold before showing. isHidden is
// true just for a widget hidden explicitly, while isVisible would be false for every child of an
// unshown window and would prove nothing.
TEST(TrendWindowControls, TabsAndHiddenParts)
{
    TTrender window;
    QTabWidget *tabs = window.MainPageControl;
    ASSERT_EQ(tabs->count(), 4);
    const char *const titles[] = {"Trender", "Setup", "Export / E-Mail", "Network"};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(tabs->tabText(i), QLatin1String(titles[i]));
    EXPECT_TRUE(tabs->isTabVisible(0));
    EXPECT_FALSE(tabs->isTabVisible(3));
    EXPECT_TRUE(window.Scaling->isHidden());
    for (int k = 1; k <= 6; ++k) {
        // The window's control arrays are indexed by channel number from 1, which is why the loops
        // run from 1 to 6 and not from 0.
        EXPECT_FALSE(window.NODE[static_cast<size_t>(k)]->isEnabled());
        EXPECT_EQ(window.NODE[static_cast<size_t>(k)]->currentText(), QStringLiteral("No Network"));
    }
    EXPECT_EQ(window.PKNOB->minimum(), 1);
    EXPECT_EQ(window.PKNOB->maximum(), 100);
}

// Reads a value back as raw text. The fallback "unset" tells a value that was never written from
// one stored as an empty string or as "0".
QString Stored(const char *subKey, const char *name)
{
    return TReg(TrendSettingsPath).ReadString(QLatin1String(subKey), QLatin1String(name), QStringLiteral("unset"));
}

// Settings are stored as text, numbers and switches included, so a test can also plant values that
// the window itself would not write.
void Store(const char *subKey, const char *name, const char *text)
{
    TReg(TrendSettingsPath).WriteString(QLatin1String(subKey), QLatin1String(name), QLatin1String(text));
}

// Selects the signals of channels 1 to 6 by name; "" is "No Signal Selected".
void Select(TTrender &w, std::array<const char *, 6> names)
{
    // Channel k takes names[k - 1]. A name missing from the list makes findText return -1, which
    // the assertion catches before it could clear the list's choice. A failed ASSERT leaves just
    // this function, so the calling test runs on with the remaining channels unset.
    for (int k = 1; k <= 6; ++k) {
        QComboBox *list = w.Signal[static_cast<size_t>(k)];
        const char *name = names[static_cast<size_t>(k - 1)];
        const int item = *name ? list->findText(QLatin1String(name)) : 0;
        ASSERT_GE(item, 0) << name;
        list->setCurrentIndex(item);
    }
}

// The tests create their windows as locals, so each window is destroyed before the sandboxes and
// scripted messages held here. Something a window does while closing or being destroyed therefore
// still meets them.
class TrendWindow : public ::testing::Test {
protected:
    // The monitor table is in place before a test builds its window, since the first showing fills
    // the signal lists and the tests then pick signals by name.
    void SetUp() override { DriveTableSandbox::BuiltInMonitorTable(); }

    SettingsSandbox settings_;
    DriveTableSandbox tables_;
    platform::ScriptedMessages messages_;
};

// Starts from empty settings, checks each default in the view, then closes and checks what was
// written. The two halves belong together: showing alone must write nothing, and close must write
// the defaults just seen.
TEST_F(TrendWindow, NothingStoredShowsTheDefaultViewAndCloseStoresItWithoutColours)
{
    TTrender w;
    w.show();
    platform::StripChart &chart = *w.OSC1;
    EXPECT_TRUE(TrendViewState.ViewReady);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Trend Recorder Tolvane Pemtra Software"));
    EXPECT_FALSE(chart.isLegendVisible());
    EXPECT_EQ(chart.timeLabelFormat(), QStringLiteral("hh:mm:ss.zzz ap"));
    EXPECT_EQ(chart.gridStyle(), platform::StripChart::GridStyle::Solid);
    EXPECT_EQ(chart.yMinimum(), 0);
    EXPECT_EQ(chart.yMaximum(), 120);
    EXPECT_EQ(chart.yAxisTitle(), QStringLiteral("%"));
    EXPECT_TRUE(chart.autoScale() && chart.autoScaleMaximum() && chart.autoScaleMinimum());
    EXPECT_TRUE(w.AutoScaleCheckBox->isChecked() && w.MaxScaleAdjust->isChecked() && w.MinScaleAdjust->isChecked());
    EXPECT_EQ(w.TimeBase->currentText(), QStringLiteral("20 s"));
    EXPECT_EQ(w.PKNOB->value(), 50);
    // The span is in days: 10 s / 86400 is about 0.00011574. The tolerance is tighter than the
    // rounding, as the full quotient 0.000115740740... lies about 7e-10 away and would fail, so
    // the rounded constant is what counts.
    EXPECT_NEAR(TrendViewState.Span, 0.00011574, 1e-12);
    // The knob is a percentage of the time base: 50 % of 20 s is 10.00 s. The minimum label below
    // is the knob's lowest position, 1 % of 20 s, which gives 0.20.
    EXPECT_EQ(w.Timebase_label->text(), QStringLiteral("10.00 s"));
    EXPECT_EQ(w.MinTime_Label->text(), QStringLiteral("0.20"));
    // Wider tolerance than for the span itself, because the difference of two axis limits carries
    // their rounding.
    EXPECT_NEAR(chart.xMaximum() - chart.xMinimum(), TrendViewState.Span, 1e-9);
    const int32_t colours[] = {255, 16711680, 0, 32768, 8388736, 16776960};
    // Chart channels count from 0 and the window's controls from 1, hence k - 1 for the chart and
    // k for the control arrays.
    for (int k = 1; k <= 6; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(w.W[static_cast<size_t>(k)]->currentText(), QStringLiteral("2X"));
        // The line width is 2 * (list index + 1). "2X" is index 1 and gives 4; the stored "1" for
        // CHANNELLW4 further down is the same index.
        EXPECT_EQ(chart.channelWidth(k - 1), 4);
        EXPECT_EQ(chart.channelColour(k - 1), platform::ColourFromNumber(colours[k - 1]));
        EXPECT_EQ(TTrender::SwatchColour(w.SIGCOLOR[static_cast<size_t>(k)]),
                  platform::ColourFromNumber(colours[k - 1]));
        EXPECT_EQ(w.Signal[static_cast<size_t>(k)]->currentText(), QStringLiteral("No Signal Selected"));
        // The first showing builds the lists, which leaves the labels empty.
        EXPECT_EQ(w.SC[static_cast<size_t>(k)]->text(), QStringLiteral("-"));
        EXPECT_EQ(w.SIGSCALE[static_cast<size_t>(k)]->text(), QStringLiteral("-"));
    }
    EXPECT_TRUE(w.Timer1->isActive());
    EXPECT_TRUE(w.Elapsedtime->isActive());
    EXPECT_TRUE(w.Recording1->isEnabled());
    EXPECT_FALSE(w.Recording_Off1->isEnabled());
    // With nothing stored, showing the window must leave the store empty. This has to be checked
    // before close, which writes the whole view.
    EXPECT_TRUE(SettingsSandbox::stored().allKeys().isEmpty());

    w.close();
    EXPECT_FALSE(w.Timer1->isActive());
    EXPECT_FALSE(w.Elapsedtime->isActive());
    // Lists are stored as their index and switches as 0 or 1. TIMEBASE "1" is therefore the entry
    // "20 s", not a time, while TIMEBASE_KNB holds the knob position itself.
    const std::pair<const char *, const char *> stored[] = {
        {"LEGEND", "0"}, {"AMPM", "1"}, {"Grid", "0"}, {"YSCALE", "0"}, {"TIMEBASE", "1"}, {"TIMEBASE_KNB", "50"},
        {"AUTOY", "1"}, {"MAXY", "1"}, {"MINY", "1"}, {"REALVAL", "0"}};
    for (const auto &[name, text] : stored) EXPECT_EQ(Stored("OSC", name), QLatin1String(text)) << name;
    EXPECT_EQ(Stored("SIGNAL4", "CHANNELLW4"), QStringLiteral("1"));
    EXPECT_EQ(Stored("SCALE", "OSCALE2MAX"), QStringLiteral("100.00"));
    // Close leaves colours out. They are written when a swatch's colour dialog is accepted, so an
    // untouched default stays unset.
    EXPECT_EQ(Stored("COLORS", "COLORSIG1"), QStringLiteral("unset"));
    // No box is expected in this test. Reporting each one with its text shows in the log what the
    // window complained about.
    for (const platform::MessageBoxRequest &m : messages_.shown()) ADD_FAILURE() << m.text.toStdString();
}

// Mixes valid and out-of-range settings, checks how each comes back, then changes the view through
// its controls and checks what close writes. Checks of the store made before close show repairs
// written during showing; those after close show the final view.
TEST_F(TrendWindow, StoredSettingsComeBackRepairedAndChangesGoBackAtClose)
{
    // Grid 6 and YSCALE 2 are values the lists do not take; the others are valid. Both fall back
    // to index 0, but they differ in the store, as the checks after showing tell.
    const std::pair<const char *, const char *> osc[] = {
        {"LEGEND", "1"}, {"AMPM", "0"}, {"Grid", "6"}, {"YSCALE", "2"}, {"TIMEBASE", "2"}, {"TIMEBASE_KNB", "50"},
        {"AUTOY", "0"}, {"REALVAL", "1"}};
    for (const auto &[name, text] : osc) Store("OSC", name, text);
    Store("COLORS", "COLORSIG3", "8388736");
    Store("SIGNAL2", "CHANNELLW2", "3");
    // Out of range for the line widths. It falls back to index 0, which gives width 2, and close
    // then stores "0". The neighbouring channel's 3 is valid and gives 2 * (3 + 1) = 8.
    Store("SIGNAL1", "CHANNELLW1", "7");
    Store("SCALE", "OSCALE4MIN", "-50.00");
    Store("SCALE", "OSCALE_ACTIVE4", "1");
    Store("SCALE", "OSCALE_UNIT4", "bar");

    TTrender w;
    w.show();
    platform::StripChart &chart = *w.OSC1;
    EXPECT_TRUE(chart.isLegendVisible());
    EXPECT_EQ(chart.timeLabelFormat(), QStringLiteral("hh:mm:ss.zzz"));
    EXPECT_EQ(w.GridSelect->currentIndex(), 0);
    EXPECT_EQ(chart.yMinimum(), 0);
    // The repaired Y range is written back during showing, whereas the repaired grid below is
    // corrected only in the view and its old "6" stays until close.
    EXPECT_EQ(Stored("OSC", "YSCALE"), QStringLiteral("0"));
    EXPECT_EQ(Stored("OSC", "Grid"), QStringLiteral("6"));
    // Time base index 2 is 30 s, so knob 50 gives 15.00 s and the lowest knob position 0.30 s.
    EXPECT_EQ(w.Timebase_label->text(), QStringLiteral("15.00 s"));
    EXPECT_EQ(w.MinTime_Label->text(), QStringLiteral("0.30"));
    EXPECT_FALSE(chart.autoScale());
    EXPECT_TRUE(w.RealVal->isChecked());
    EXPECT_EQ(chart.yAxisTitle(), QStringLiteral("Actual Values"));
    EXPECT_EQ(chart.channelColour(2), platform::ColourFromNumber(8388736));
    EXPECT_EQ(chart.channelWidth(1), 8);
    EXPECT_EQ(chart.channelWidth(0), 2);
    // Channel 3 has no stored width and keeps the default of 4, so a bad or changed value in one
    // channel does not spread to its neighbours.
    EXPECT_EQ(chart.channelWidth(2), 4);
    EXPECT_EQ(w.MINL[4]->text(), QStringLiteral("-50.00"));
    EXPECT_DOUBLE_EQ(w.CustomMinimum(4), -50);
    EXPECT_TRUE(w.CB[4]->isChecked());
    EXPECT_EQ(w.SIGUNIT[4]->text(), QStringLiteral("bar"));
    // Showing applied the real values without asking.
    EXPECT_TRUE(messages_.shown().empty());

    // The handlers act now that the view is ready.
    w.Showlegend1->setChecked(false);
    w.AMPM->setChecked(true);
    w.GridSelect->setCurrentIndex(5);
    w.YAXISRANGING->setCurrentIndex(1);
    w.W[3]->setCurrentIndex(2);
    // At 100 the knob takes the full 30 s time base. In days that is 30 / 86400 = 0.00034722, the
    // axis width expected below.
    w.PKNOB->setValue(100);
    w.MaxScaleAdjust->setChecked(false);
    EXPECT_FALSE(chart.isLegendVisible());
    EXPECT_EQ(chart.timeLabelFormat(), QStringLiteral("hh:mm:ss.zzz ap"));
    EXPECT_EQ(chart.gridStyle(), platform::StripChart::GridStyle::None);
    EXPECT_EQ(chart.yMinimum(), -120);
    EXPECT_EQ(chart.channelWidth(2), 6);
    EXPECT_FALSE(chart.autoScaleMaximum());
    EXPECT_EQ(w.Timebase_label->text(), QStringLiteral("30.00 s"));
    EXPECT_NEAR(chart.xMaximum() - chart.xMinimum(), 0.00034722, 1e-9);
    // The saved axis must follow a changed time base. A left click in the chart goes back to the
    // saved limits, so stale ones would bring back the old width.
    EXPECT_DOUBLE_EQ(TrendViewState.SavedAxisMax - TrendViewState.SavedAxisMin, chart.xMaximum() - chart.xMinimum());

    w.close();
    const std::pair<const char *, const char *> after[] = {
        {"LEGEND", "0"}, {"AMPM", "1"}, {"Grid", "5"}, {"YSCALE", "1"}, {"TIMEBASE", "2"}, {"TIMEBASE_KNB", "100"},
        {"MAXY", "0"}, {"REALVAL", "1"}};
    for (const auto &[name, text] : after) EXPECT_EQ(Stored("OSC", name), QLatin1String(text)) << name;
    EXPECT_EQ(Stored("SIGNAL1", "CHANNELLW1"), QStringLiteral("0"));
    EXPECT_EQ(Stored("SIGNAL3", "CHANNELLW3"), QStringLiteral("2"));
    EXPECT_EQ(Stored("SCALE", "OSCALE_UNIT4"), QStringLiteral("bar"));
    EXPECT_EQ(Stored("COLORS", "COLORSIG1"), QStringLiteral("unset"));
}

// 101 is just above the knob's range of 1 to 100. The bad knob takes the time base with it: both
// show their defaults, although only the knob's value is corrected in the store.
TEST_F(TrendWindow, AnOutOfRangeKnobPutsTheTimeBaseOnTwentySecondsAndWritesOnlyTheKnob)
{
    Store("OSC", "TIMEBASE", "5");
    Store("OSC", "TIMEBASE_KNB", "101");
    TTrender w;
    w.show();
    EXPECT_EQ(w.TimeBase->currentText(), QStringLiteral("20 s"));
    EXPECT_EQ(w.PKNOB->value(), 50);
    // Both stored values must be read before the close at the end, because close writes the time
    // base as shown and would replace the "5".
    EXPECT_EQ(Stored("OSC", "TIMEBASE_KNB"), QStringLiteral("50"));
    EXPECT_EQ(Stored("OSC", "TIMEBASE"), QStringLiteral("5"));
    w.close();
}

// Channel 2 of the window is channel 1 of the chart and COLORSIG2 in the store, so one pick is
// checked in three places.
TEST_F(TrendWindow, ASwatchPicksItsColourAndStoresItAtOnce)
{
    TTrender w;
    w.show();
    const QColor chosen(10, 20, 30);
    struct Case {
        const char *name;
        bool accept;
        QColor colour;
        const char *stored;
    };
    // The cancelled case comes first, because the accepted one leaves a colour in chart and store.
    // The stored number has red in the lowest byte: 10 + 20 * 256 + 30 * 65536 = 1971210.
    const Case cases[] = {{"cancelled", false, platform::ColourFromNumber(16711680), "unset"},
                          {"accepted", true, chosen, "1971210"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The call that opens the dialog is handed over as a lambda, since the modal dialog must
        // be answered while that call is still running.
        EXPECT_TRUE(AnswerColourDialog([&] { w.SIGCOLORMouseDown(2); }, chosen, c.accept));
        EXPECT_EQ(w.OSC1->channelColour(1), c.colour);
        EXPECT_EQ(TTrender::SwatchColour(w.SIGCOLOR[2]), c.colour);
        EXPECT_EQ(Stored("COLORS", "COLORSIG2"), QLatin1String(c.stored));
    }
    w.close();
}

TEST_F(TrendWindow, RealValuesAskBeforeClearingTheChartAndNoPutsTheBoxBack)
{
    TTrender w;
    w.show();
    // Before the view is ready the box only changes.
    TrendViewState.ViewReady = false;
    w.RealVal->setChecked(true);
    w.RealVal->setChecked(false);
    // Without a ready view, ticking and unticking the box must not ask. That is what lets showing
    // restore a stored REALVAL silently.
    EXPECT_TRUE(messages_.shown().empty());
    TrendViewState.ViewReady = true;

    // One point with a value makes clearing visible: the count stays 1 after No and drops to 0
    // after Yes.
    w.OSC1->setChannelValue(w.OSC1->addPoint(platform::ChartTimeNow()), 0, 50);
    // The answer is queued before the click, because the question opens and closes inside
    // setChecked.
    messages_.answer(platform::ModalResult::No);
    w.RealVal->setChecked(true);
    // Exactly one box: putting the tick back after No changes the box again, and that change must
    // not raise a second question.
    ASSERT_EQ(messages_.shown().size(), 1u);
    EXPECT_TRUE(messages_.last().text.startsWith(QStringLiteral("Switching the Y-axis readout will clear")));
    EXPECT_FALSE(w.RealVal->isChecked());
    EXPECT_EQ(w.OSC1->data().pointCount(), 1);

    messages_.answer(platform::ModalResult::Yes);
    w.RealVal->setChecked(true);
    EXPECT_TRUE(w.RealVal->isChecked());
    EXPECT_EQ(w.OSC1->data().pointCount(), 0);
    EXPECT_EQ(w.OSC1->yAxisTitle(), QStringLiteral("Actual Values"));

    w.YAXISRANGING->setCurrentIndex(1);
    // Going back to percent clears the chart as well and therefore asks again, so this needs its
    // own answer.
    messages_.answer(platform::ModalResult::Yes);
    w.RealVal->setChecked(false);
    EXPECT_EQ(w.OSC1->yAxisTitle(), QStringLiteral("%"));
    // The Y range chosen while real values were shown takes effect on the percent axis: index 1
    // runs from -120.
    EXPECT_EQ(w.OSC1->yMinimum(), -120);
    w.close();
}

// Goes through the setup controls one by one. Setting text from code does not move the focus, so
// the exit handlers are called directly after each edit.
TEST_F(TrendWindow, SignalChoiceTriggerPanelAndScalingEdits)
{
    TTrender w;
    w.show();
    Select(w, {"Output Frequency", "", "", "", "", ""});
    EXPECT_TRUE(w.SCC[1]->isChecked());
    EXPECT_TRUE(w.SCC[1]->isEnabled());
    EXPECT_TRUE(w.SC[1]->isEnabled());
    // Item 0 is "No Signal Selected". Choosing it must both untick the channel and disable its
    // label, undoing what the selection above switched on.
    w.Signal[1]->setCurrentIndex(0);
    EXPECT_FALSE(w.SCC[1]->isChecked());
    EXPECT_FALSE(w.SC[1]->isEnabled());

    w.TRIGGERLEV->setText(QStringLiteral("50"));
    w.TRIGGERLEVExit();
    EXPECT_EQ(TriggerSettings.Level, 50);
    EXPECT_EQ(w.TRIGGERLEV->text(), QStringLiteral("50.00"));
    w.Edge->setCurrentIndex(1);
    EXPECT_TRUE(TriggerSettings.FallingEdge);
    // Armed by hand, so that the check after the channel choice proves that choosing a channel
    // without a signal disarms the trigger.
    TriggerSettings.Armed = true;
    w.Triggerchannel->setCurrentIndex(3);  // Signal 3 shows no signal
    EXPECT_FALSE(TriggerSettings.Armed);
    // Set to something other than 0 first. Otherwise the check could pass without the handler
    // having written the channel.
    TriggerSettings.Channel = 2;
    w.Triggerchannel->setCurrentIndex(0);
    EXPECT_EQ(TriggerSettings.Channel, 0);

    // The hidden scaling panel refuses a crossed limit and holds the rest.
    w.MINL[1]->setText(QStringLiteral("150"));
    // The second argument tells which field was left: true for the minimum, false for the maximum.
    // 150 lies above the channel's maximum, so the edit is refused and the field returns to 0.00.
    w.ScaleLimitExit(1, true);
    EXPECT_EQ(messages_.last().text, QStringLiteral("Minimum level exceeds maximum level!"));
    EXPECT_EQ(w.MINL[1]->text(), QStringLiteral("0.00"));
    w.MAXL[1]->setText(QStringLiteral("5000"));
    w.ScaleLimitExit(1, false);
    // A limit that is merely too large is held at the bound without being refused: 5000 becomes
    // 2000.
    EXPECT_EQ(w.MAXL[1]->text(), QStringLiteral("2000.00"));
    EXPECT_DOUBLE_EQ(w.CustomMaximum(1), 2000);

    // The custom rate takes the dialog's rate only while "Custom" is chosen.
    struct Rate : TrendDialogs {
        void ShowSignalColors() override { ++colours; }
        uint16_t AskSampleRate() override { return 25; }
        int colours = 0;
    } dialogs;
    w.Dialogs = &dialogs;
    // "Custom" is not chosen yet, so the dialog's 25 is remembered in TrendSampleRate while the
    // decimation in force stays 1.
    w.CustRateClick();
    EXPECT_EQ(TrendSampleRate, 25);
    EXPECT_EQ(RecordDecimation, 1);
    // Index 5 is "Custom". From here on the dialog's rate also becomes the decimation.
    w.SampleBox->setCurrentIndex(5);
    w.CustRateClick();
    EXPECT_EQ(RecordDecimation, 25);
    // The button and the menu action both lead to the signal colours, so the counter must reach 2.
    w.BitBtn3->click();
    w.SignalColors1->trigger();
    EXPECT_EQ(dialogs.colours, 2);
    // The window holds a plain pointer to a local that was declared after it and is destroyed
    // before it. Clearing the pointer keeps the window from holding a dangling one.
    w.Dialogs = nullptr;
    w.close();
}

// Builds a small chart by hand and reads it through the cursor in three ways: percent with the
// live scaling, real values as they stand, and percent with the scaling of a loaded file. The
// flags and scaling are globals set directly, without a running poll or a loaded recording.
TEST_F(TrendWindow, TheCursorReadsEachShownChannelBackInItsOwnUnits)
{
    TTrender w;
    w.show();
    Select(w, {"Output Frequency", "Output Voltage", "", "", "", ""});
    // The selection is stored as the list index plus one, so a channel without a signal holds 1,
    // not 0.
    for (int k = 1; k <= 6; ++k) TrendSignalSelection[static_cast<size_t>(k)] = w.Signal[static_cast<size_t>(k)]->currentIndex() + 1;
    TrendSample.Minimum[1] = 0;
    TrendSample.Maximum[1] = 60;
    // A negative minimum shows which formula applies. 25 % reads as 25 % of the maximum 400, that
    // is 100.0 V; interpolating from -400 to 400 would give -200.
    TrendSample.Minimum[2] = -400;
    TrendSample.Maximum[2] = 400;
    const double now = platform::ChartTimeNow();
    w.OSC1->setXRange(now, now + 0.0001);
    TrendViewState.SavedAxisMin = now;
    TrendViewState.SavedAxisMax = now + 0.0001;
    // The rows lie at 0, 0.00004 and 0.00008 days inside an axis 0.0001 wide. They hold the same
    // values, so the reading does not depend on which row the cursor stands on.
    for (int i = 0; i < 3; ++i) {
        const int row = w.OSC1->addPoint(now + i * 0.00004);
        w.OSC1->setChannelValue(row, 0, 50);
        w.OSC1->setChannelValue(row, 1, 25);
    }
    w.SCC[2]->setChecked(false);
    // A scroll leaves the saved axis; a left click puts it back and shows the cursor.
    w.OSC1->scrollX(0.00005);
    w.OSC1MouseDown(Qt::LeftButton);
    EXPECT_EQ(w.OSC1->mode(), platform::StripChart::Mode::Cursor);
    EXPECT_DOUBLE_EQ(w.OSC1->xMinimum(), now);
    // 50 % of the maximum 60 is 30.00 Hz.
    EXPECT_EQ(w.SC[1]->text(), QStringLiteral("1: 30.00 Hz"));
    // Channel 2 has data but is switched off, and channel 3 has no signal. Both read as a dash.
    EXPECT_EQ(w.SC[2]->text(), QStringLiteral("2: -"));
    EXPECT_EQ(w.SC[3]->text(), QStringLiteral("3: -"));
    // Switching a channel on in cursor mode reads it at once.
    w.SCC[2]->setChecked(true);
    EXPECT_EQ(w.SC[2]->text(), QStringLiteral("2: 100.0 V"));
    // Real values on the axis are read as they stand; playback takes the file's units and scaling.
    {
        // Signals are blocked while the box is ticked, because its handler would ask and clear the
        // chart that the next reading needs. The blocker ends with this scope, and the handler
        // works again afterwards.
        const QSignalBlocker blocker(w.RealVal);
        w.RealVal->setChecked(true);
    }
    // The cursor itself has not moved, so the handler is called by hand to read the same position
    // under the new setting.
    w.OSC1CursorChange();
    EXPECT_EQ(w.SC[1]->text(), QStringLiteral("1: 50.00 Hz"));
    {
        const QSignalBlocker blocker(w.RealVal);
        w.RealVal->setChecked(false);
    }
    // Same point, other source: 50 % of the file's maximum 200 gives 100.00. The odd unit "Hz!"
    // shows that the unit comes from the file and not from the drive's table.
    TrendPlaybackMode = true;
    TrendFileContent.ScaleMinimum[1] = 0;
    TrendFileContent.ScaleMaximum[1] = 200;
    TrendFileContent.Units[1] = QStringLiteral("Hz!");
    w.OSC1CursorChange();
    EXPECT_EQ(w.SC[1]->text(), QStringLiteral("1: 100.00 Hz!"));
    // The playback flag is global and would otherwise carry into the mode checks below and into
    // later tests.
    TrendPlaybackMode = false;

    // The right button ends the cursor; scroll mode takes no click.
    w.OSC1MouseDown(Qt::RightButton);
    EXPECT_EQ(w.OSC1->mode(), platform::StripChart::Mode::Plot);
    w.ScrollModeOn1->click();
    w.OSC1MouseDown(Qt::LeftButton);
    EXPECT_EQ(w.OSC1->mode(), platform::StripChart::Mode::Scroll);
    EXPECT_EQ(w.OSC1->toolTip(), QStringLiteral("Hold left mouse button down to scroll"));
    w.ZoomModeOn1->click();
    EXPECT_EQ(w.OSC1->toolTip(), QStringLiteral("Hold right mouse button down to draw zoom box"));
    w.NormalModeOn1->click();
    EXPECT_EQ(w.OSC1->mode(), platform::StripChart::Mode::Plot);

    // The same handler maximises and restores, so it is called twice to see both directions.
    w.OSC1DblClick();
    EXPECT_TRUE(w.windowState() & Qt::WindowMaximized);
    w.OSC1DblClick();
    EXPECT_FALSE(w.windowState() & Qt::WindowMaximized);
    w.close();
}

TEST_F(TrendWindow, TheHeartBeatMarksAKeepAliveDueAfterASecondThenEveryFiveSeconds)
{
    TTrender w;
    w.StartHeartBeat(1000);
    EXPECT_EQ(w.PanelHeartBeat->interval(), 1000);
    // Cleared by hand, so that the flag found after the tick was set by that tick.
    TrendViewState.HeartbeatDue = false;
    FireTimer(*w.PanelHeartBeat);
    EXPECT_TRUE(TrendViewState.HeartbeatDue);
    EXPECT_TRUE(w.PanelHeartBeat->isActive());
    // The first tick comes after the interval given at the start; the tick itself then stretches
    // the interval to 5 s and leaves the timer running.
    EXPECT_EQ(w.PanelHeartBeat->interval(), 5000);
    w.StopHeartBeat();
    EXPECT_FALSE(w.PanelHeartBeat->isActive());
}

// Each case sets the recording flags directly instead of pressing Record, so no recording file is
// opened. The boxes are compared as a whole list, which checks their order and number as well as
// their text.
TEST_F(TrendWindow, ClosingWithRecordingOnAsksToSaveAndSwitchesItOff)
{
    struct Case {
        const char *name;
        platform::ModalResult answer;
        bool unsaved;
        std::vector<QString> boxes;
    };
    const QString ask = QStringLiteral("Save recorder data?");
    const Case cases[] = {
        {"no", platform::ModalResult::No, true, {ask}},
        {"yes without data", platform::ModalResult::Yes, false, {ask, QStringLiteral("No data recorded!")}},
        // Saving a recording that holds data is the saving's own part.
        {"yes with data", platform::ModalResult::Yes, true, {ask}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TTrender w;
        w.show();
        // Drops boxes left by an earlier case, so the list below holds those of this close alone.
        messages_.clear();
        TrendRecordingOn = true;
        TrendRecordUnsaved = c.unsaved;
        // Disabled by hand, so that finding it enabled after the close proves that switching
        // recording off gives the channel boxes back.
        w.SCC[4]->setEnabled(false);
        messages_.answer(c.answer);
        w.CloseButton->click();
        std::vector<QString> shown;
        for (const platform::MessageBoxRequest &m : messages_.shown()) shown.push_back(m.text);
        EXPECT_EQ(shown, c.boxes);
        EXPECT_FALSE(TrendRecordingOn);
        EXPECT_TRUE(w.SCC[4]->isEnabled());
        EXPECT_FALSE(w.isVisible());
    }

    // Escape closes as the window's close does: recording goes off as by Stop.
    TTrender w;
    w.show();
    TrendRecordingOn = true;
    // QDialog calls reject for Escape. The window overrides nothing visible to the user here:
    // recording must still go off and the two record buttons must swap back.
    w.reject();
    EXPECT_FALSE(TrendRecordingOn);
    EXPECT_TRUE(w.Recording1->isEnabled());
    EXPECT_FALSE(w.Recording_Off1->isEnabled());
}

TEST_F(TrendWindow, TrendInformationOpensTheReportInformationForEditing)
{
    struct Shown : ReportInformationView {
        // Copies the flag at the moment of showing, because what matters is its value when the
        // view opens and not after the call.
        void ShowReportInformation() override { viewOnly = DialogResults.ReportInfoViewOnly; ++count; }
        bool viewOnly = true;
        int count = 0;
    } information;
    RegisterReportInformationView(&information);
    TTrender w;
    // Preset to view-only, as an earlier use could have left it. The command has to reset it
    // before showing.
    DialogResults.ReportInfoViewOnly = true;
    w.Comments1->trigger();
    // The registration holds a pointer to a local, so it is withdrawn before the test's end and
    // before the checks.
    RegisterReportInformationView(nullptr);
    EXPECT_EQ(information.count, 1);
    EXPECT_FALSE(information.viewOnly);
}

TEST_F(TrendWindow, OfflineTheDemoDrawsTwoSignalsUntilClickedAgain)
{
    TTrender w;
    w.show();
    // Leaves the trend tab first, so that tab 0 after the click shows that the demo brought it
    // forward.
    w.MainPageControl->setCurrentIndex(1);
    w.DemoMode->click();
    EXPECT_TRUE(w.DemoTimer->isActive());
    EXPECT_TRUE(TrendViewState.DemoActive);
    EXPECT_EQ(w.MainPageControl->currentIndex(), 0);
    EXPECT_EQ(w.Signal[1]->currentIndex(), 1);
    EXPECT_EQ(w.Signal[2]->currentIndex(), 2);
    EXPECT_EQ(w.OSC1->channelTitle(0), QStringLiteral("Demo (Simulation)"));
    EXPECT_TRUE(w.OSC1->isChannelVisible(1));
    EXPECT_FALSE(w.OSC1->isChannelVisible(2));
    EXPECT_EQ(MonitorFullScale.SlotUnitText[1], QStringLiteral("PSI"));

    // Ticks by hand; the timer may add its own between them.
    for (int tick = 0; tick < 5; ++tick) FireTimer(*w.DemoTimer);
    // The demo marks itself as sampling in the shared polling state, just as a run on the drive
    // does. Ending or closing it must clear the flag again.
    EXPECT_TRUE(PollingState.TrendRecording);
    ASSERT_GE(w.OSC1->data().pointCount(), 5);
    for (int row = 0; row < w.OSC1->data().pointCount(); ++row) {
        // A row holds an optional value per channel. An empty one means that the row was added but
        // this channel was not set, which the assertion catches before the dereference.
        const std::optional<double> drawn[] = {w.OSC1->data().value(row, 0), w.OSC1->data().value(row, 1)};
        ASSERT_TRUE(drawn[0] && drawn[1]) << "row " << row << " lacks a signal";
        const double first = *drawn[0];
        const double second = *drawn[1];
        // The demo's first signal moves within 75.0 to 75.9 and its second within 75.0 to 77.9;
        // the small margin takes up rounding.
        EXPECT_GE(first, 75.0 - 1e-4);
        EXPECT_LE(first, 75.9 + 1e-4);
        EXPECT_GE(second, 75.0 - 1e-4);
        EXPECT_LE(second, 77.9 + 1e-4);
        EXPECT_FALSE(w.OSC1->data().value(row, 2));
    }
    // The labels follow at the end of the frame.
    EXPECT_TRUE(WaitFor([&] { return w.SC[1]->text().startsWith(QStringLiteral("1: 75.")); }));
    // The timer ticks on its own as well.
    const int ticked = w.OSC1->data().pointCount();
    // More than two further rows without a tick by hand show that the timer itself drives the
    // demo.
    EXPECT_TRUE(WaitFor([&] { return w.OSC1->data().pointCount() > ticked + 2; }));

    // The mouse modes wait while the demo runs.
    w.CursorModeOn1->click();
    EXPECT_EQ(w.OSC1->mode(), platform::StripChart::Mode::Plot);
    // The menu action ends a demo that the button started, so both work on the same switch.
    w.DemoMode1->trigger();
    EXPECT_FALSE(w.DemoTimer->isActive());
    EXPECT_FALSE(PollingState.TrendRecording);
    w.CursorModeOn1->click();
    EXPECT_EQ(w.OSC1->mode(), platform::StripChart::Mode::Cursor);
    EXPECT_EQ(w.OSC1->toolTip(), QStringLiteral("CURSOR MODE: Click right mouse button to hide cursor"));

    // Closing stops a demo; the next showing starts without it.
    w.DemoMode->click();
    w.close();
    EXPECT_FALSE(w.DemoTimer->isActive());
    EXPECT_FALSE(PollingState.TrendRecording);
    w.show();
    EXPECT_FALSE(TrendViewState.DemoActive);
    w.close();
    for (const platform::MessageBoxRequest &m : messages_.shown()) ADD_FAILURE() << m.text.toStdString();
}

// Demo Mode clicked off and on again as a tick comes, while another window
// is slow to answer: the clicks wait until the tick is done, so the restarted
// demo's first tick never runs inside it, and each row has both signals.
TEST_F(TrendWindow, TheDemoTurnedOffAndOnAsATickComesNeverTicksInsideThatTick)
{
    TTrender w;
    w.show();
    w.DemoMode->click();
    // Waits until the demo is drawing by itself before it is disturbed.
    ASSERT_TRUE(WaitFor([&] { return w.OSC1->data().pointCount() >= 2; }));
    {
        // The lambda runs as the timer's next tick comes and merely queues work: a click that
        // turns the demo off, one that turns it on, and a sleep of two intervals. Queued calls run
        // in this order once events are processed.
        AsTheNextTickComes user(*w.DemoTimer, [&w] {
            for (int click = 0; click < 2; ++click)
                QMetaObject::invokeMethod(w.DemoMode, [&w] { w.DemoMode->click(); }, Qt::QueuedConnection);
            // Longer than the demo's interval: its restarted timer is due
            // when the program next looks.
            QMetaObject::invokeMethod(
                &w, [&w] { QThread::msleep(2 * static_cast<unsigned long>(w.DemoTimer->interval())); },
                Qt::QueuedConnection);
        });
        // Waiting inside the scope keeps the helper alive until it has acted.
        ASSERT_TRUE(WaitFor([&] { return user.acted(); }));
    }
    ASSERT_TRUE(WaitFor([&] { return w.OSC1->data().pointCount() >= 3; }));
    // Two clicks cancel out, so the demo must be running again. If just one had arrived, it would
    // be off here.
    EXPECT_TRUE(w.DemoTimer->isActive());
    w.DemoMode->click();
    const platform::StripChartData &data = w.OSC1->data();
    for (int row = 0; row < data.pointCount(); ++row) {
        EXPECT_TRUE(data.value(row, 0)) << "row " << row << " lacks the first signal";
        EXPECT_TRUE(data.value(row, 1)) << "row " << row << " lacks the second signal";
    }
    for (const platform::MessageBoxRequest &m : messages_.shown()) ADD_FAILURE() << m.text.toStdString();
}

TEST_F(TrendWindow, OnlineTheDemoOnlyExplains)
{
    TTrender w;
    w.show();
    // Set after showing, so the window opens as an offline one and only the click meets the online
    // state.
    LinkState.Online = true;
    // Set by hand to show that the click ends playback even though the demo itself is refused.
    TrendPlaybackMode = true;
    w.DemoMode->click();
    // Put back right after the click and ahead of the assertions, because a failing ASSERT leaves
    // the test and would pass a global online state to the next one.
    LinkState.Online = false;
    EXPECT_FALSE(w.DemoTimer->isActive());
    EXPECT_FALSE(TrendPlaybackMode);
    ASSERT_EQ(messages_.shown().size(), 1u);
    EXPECT_EQ(messages_.last().text, QStringLiteral("Demo mode can only be used offline."));
    w.close();
}

TEST_F(TrendWindow, StartOfflineOnlyExplains)
{
    TTrender w;
    w.show();
    Select(w, {"Output Frequency", "", "", "", "", ""});
    // Start brings the trend tab forward even when it then refuses to run, which the tab check
    // after the click shows.
    w.MainPageControl->setCurrentIndex(1);
    w.START1->click();
    EXPECT_EQ(w.MainPageControl->currentIndex(), 0);
    ASSERT_EQ(messages_.shown().size(), 1u);
    EXPECT_TRUE(messages_.last().text.startsWith(QStringLiteral("You are currently OFFLINE")));
    EXPECT_TRUE(w.Signal[1]->isEnabled());
    w.close();
}

// ---------------------------------------------------------------- on the emulator

constexpr int kComPort = 8;

// Runs each test once per medium. The emulator, the keypad and the scripted messages used below
// come from KeypadTestParts.
class TrendWindowLink : public ::testing::TestWithParam<LinkMedium>, protected KeypadTestParts {
protected:
    void SetUp() override
    {
        MapComPortsAway();
        PrepareKeypadMonitors();
        DriveTableSandbox::BuiltInMonitorTable();
        ProgramOptions.ShowKeypadWarning = false;  // the Digital Operator commands show
        ProgramOptions.PasswordForKeypad = false;
        // The register values reappear in the tests: 4523 in 0x0041 is shown as 45.23 Hz and 2345
        // in 0x0025 as 234.5 V. Changing them here means changing the expected labels and the
        // percentage computed from them.
        ConnectDrive(GetParam(), kComPort,
                     {{0x0303, 600}, {0x0602, 11000}, {0x0601, 1}, {0x0304, 4600}, {0x0508, 33}, {0x05D0, 1234},
                      {0x0041, 4523}, {0x0025, 2345}, {0x0026, 100}, {0x0181, 0}, {0x0720, 0}, {421, 2}});
    }

    // GoogleTest calls this after a failed ASSERT too, so the link is closed before the next
    // medium connects.
    void TearDown() override { DisconnectDrive(); }
};

// Gives each run a readable suffix in place of an index. GoogleTest accepts only letters, digits
// and underscores here.
std::string MediumName(const ::testing::TestParamInfo<LinkMedium> &info)
{
    return info.param == LinkMedium::Serial ? "Rtu" : "Tcp";
}

INSTANTIATE_TEST_SUITE_P(BothMedia, TrendWindowLink, ::testing::Values(LinkMedium::Serial, LinkMedium::Tcp),
                         MediumName);

// The run is written as a script of steps, each waiting for its condition while the window is
// executed. The order matters: rows must be drawn before the keypad is asked for, and the keypad
// must be up before Stop can show that it goes away with the run.
TEST_P(TrendWindowLink, StartDrawsRowsUntilStopAndTheKeypadTakesItsTurnsBeside)
{
    keypad_ = std::make_unique<TOPERATOR>(&home_);
    // Makes this keypad the program-wide one. It is the one expected to show when the window's
    // Digital Operator button is clicked.
    OPERATOR = keypad_.get();
    TOPERATOR &k = *keypad_;
    TTrender w;
    WindowScript script(QStringLiteral("Trender"));
    // Starts as false, so a script that never reached the drawing step fails at the check after
    // the run.
    bool controlsDisabled = false;
    int rowsAtKeypad = 0;
    script.then([&] {
              Select(w, {"Output Frequency", "", "Output Voltage", "", "", ""});
              w.START1->click();
          })
        .when("rows drawn and shown",
              [&] { return w.OSC1->data().pointCount() >= 3 && w.SC[3]->text() == QStringLiteral("3: 234.5 V"); },
              [&] {
                  controlsDisabled = !w.Signal[1]->isEnabled() &&
                                     !w.PlayBack1->isEnabled() && !w.Trigger1->isEnabled();
                  EXPECT_TRUE(PollingState.TrendRecording);
                  EXPECT_TRUE(w.PanelHeartBeat->isActive());
                  EXPECT_EQ(w.SC[1]->text(), QStringLiteral("1: 45.23 Hz"));
                  EXPECT_EQ(w.SC[3]->text(), QStringLiteral("3: 234.5 V"));
                  // Full scale is 60.00 Hz, so the chart's percent value and the label's Hz value
                  // can be checked against each other.
                  EXPECT_EQ(w.SIGSCALE[1]->text(), QStringLiteral("100% = 60.00 Hz"));
                  EXPECT_EQ(w.OSC1->channelTitle(0), QStringLiteral("Output Frequency"));
                  EXPECT_FALSE(w.OSC1->isChannelVisible(1));
                  // Takes the row before the newest, as the newest may not have all its values
                  // yet. The step waited for at least three rows, so the index is valid.
                  const int last = w.OSC1->data().pointCount() - 2;
                  // 100 * 45.23 / 60 is about 75.383 %: the chart holds percent of full scale
                  // while the label shows the unit.
                  EXPECT_NEAR(*w.OSC1->data().value(last, 0), 100 * 45.23 / 60, 1e-3);
                  // A chart click during sampling does nothing.
                  w.OSC1MouseDown(Qt::LeftButton);
                  EXPECT_EQ(w.OSC1->mode(), platform::StripChart::Mode::Plot);
                  w.DigitalOperator2->click();
              })
        .when("the keypad shown", [&] { return k.isVisible(); },
              [&] {
                  EXPECT_TRUE(PollingState.KeypadActive);
                  // The click leaves a request for the keypad; once the keypad is up, the request
                  // must be gone or it would be served again.
                  EXPECT_FALSE(TrendKeypadRequested);
                  // Baseline for the next step: two more rows prove that sampling continues with
                  // the keypad open.
                  rowsAtKeypad = w.OSC1->data().pointCount();
              })
        .when("the loop goes on beside the keypad", [&] { return w.OSC1->data().pointCount() >= rowsAtKeypad + 2; },
              [&] { w.STOP1->click(); })
        .when("the loop left", [&] { return !PollingLoopRunning(); },
              [&] {
                  // Stop takes the keypad down along with the loop, although only the trend
                  // window's button was pressed.
                  EXPECT_FALSE(k.isVisible());
                  EXPECT_FALSE(PollingState.TrendRecording);
                  EXPECT_FALSE(w.PanelHeartBeat->isActive());
                  EXPECT_TRUE(w.Signal[1]->isEnabled());
                  EXPECT_TRUE(w.PlayBack1->isEnabled());
                  EXPECT_TRUE(w.Trigger1->isEnabled());
                  EXPECT_TRUE(w.Recording1->isEnabled());
                  EXPECT_TRUE(w.CLEAR1->isEnabled());
                  // The hints are back on, in plot mode: the window's own, or the clock's when it ticked since.
                  EXPECT_EQ(w.OSC1->mode(), platform::StripChart::Mode::Plot);
                  const QString hint = w.OSC1->toolTip();
                  EXPECT_TRUE(hint == QStringLiteral("Click here to activate cursor, right button to hide cursor") ||
                              hint == QStringLiteral("DRAW MODE: Click here to activate the measurement cursor"))
                      << hint.toStdString();
                  // Closing from the last step is what lets the call that executes the window
                  // return.
                  w.CloseButton->click();
              });
    script.exec(w);
    // Evaluated here because the controls are enabled again by now; the value was taken while rows
    // were being drawn.
    EXPECT_TRUE(controlsDisabled);
    EXPECT_FALSE(w.isVisible());
    EXPECT_FALSE(PollingState.KeypadActive);
    EXPECT_EQ(Stored("OSC", "TIMEBASE"), QStringLiteral("1"));
    for (const platform::MessageBoxRequest &m : messages_.shown()) ADD_FAILURE() << m.text.toStdString();
}

// Two ways for Start to fail, which hand back different sets of controls. Both run in the same
// window, so the second also shows that a refused start does not block a later one.
TEST_P(TrendWindowLink, ARefusedOrFailedStartGivesTheControlsBack)
{
    TTrender w;
    w.show();
    // The lists and print always come back; playback and the trigger panel as asked.
    const auto ExpectControlsBack = [&](bool playbackAndTrigger) {
        EXPECT_TRUE(w.Signal[1]->isEnabled());
        EXPECT_EQ(w.PlayBack1->isEnabled(), playbackAndTrigger);
        EXPECT_EQ(w.Trigger1->isEnabled(), playbackAndTrigger);
        EXPECT_TRUE(w.Print1->isEnabled());
        EXPECT_FALSE(PollingState.TrendRecording);
    };
    // No signal chosen: the lists, playback and trigger panel come back (set C).
    w.START1->click();
    ASSERT_EQ(messages_.shown().size(), 1u);
    EXPECT_EQ(messages_.last().text,
              QStringLiteral("No trend signals selected, please use dropdown boxes below to select signals."));
    ExpectControlsBack(true);

    // A failed full-scale read: the lists come back, the trigger panel and playback stay off (set D).
    Select(w, {"Output Frequency", "", "", "", "", ""});
    // Without this register the drive cannot answer the full-scale read, so the failure comes
    // before sampling begins.
    emulator_->removeRegister(0x0304);
    messages_.clear();
    // The communication error window gives up; the warning is taken.
    struct GiveUp : platform::BoxAnswer {
        // Tells the two boxes apart by kind: a standard message is taken with Ok, any other, here
        // the communication error window, is given up with Abort.
        platform::ModalResult answerBox(const platform::MessageBoxRequest &box) override
        {
            return box.kind == platform::MessageKind::Standard ? platform::ModalResult::Ok : platform::ModalResult::Abort;
        }
    } giveUp;
    // Queued twice, once for the communication error window and once for the warning that follows
    // it.
    messages_.answerWith(giveUp);
    messages_.answerWith(giveUp);
    w.START1->click();
    EXPECT_TRUE(WaitFor([] { return !PollingLoopRunning(); }));
    EXPECT_EQ(messages_.last().text,
              QStringLiteral("Communication failed, Trend recorder stopped!, Press Start to Retry."));
    // Playback and the trigger panel stay off after a failed read, unlike after the refusal above,
    // while the lists and Print are usable again.
    ExpectControlsBack(false);
    w.close();
}

// Closes the window while sampling is still going on, without pressing Stop first.
TEST_P(TrendWindowLink, TheCloseBoxEndsARunInMidLoop)
{
    TTrender w;
    WindowScript script(QStringLiteral("Trender"));
    // Only channel 2 gets a signal, so the run also has to cope with an empty first channel.
    script.then([&] {
              Select(w, {"", "Output Frequency", "", "", "", ""});
              w.START1->click();
          })
        .when("rows drawn", [&] { return w.OSC1->data().pointCount() >= 2; }, [&] { w.close(); });
    script.exec(w);
    EXPECT_FALSE(w.isVisible());
    // Closing asks the loop to end, but it may still be finishing a read. Waiting here keeps it
    // from outliving the window, which is a local of this test.
    EXPECT_TRUE(WaitFor([] { return !PollingLoopRunning(); }));
    EXPECT_FALSE(PollingState.TrendRecording);
    // The view settings are stored on this way out too, not just after a regular Stop.
    EXPECT_EQ(Stored("OSC", "LEGEND"), QStringLiteral("0"));
    for (const platform::MessageBoxRequest &m : messages_.shown()) ADD_FAILURE() << m.text.toStdString();
}

} // namespace
} // namespace pemtra::test
