// The monitor panel window: its showing with the stored meter settings and
// the signal lists, its meters, kind changes and colours, Reset Max and the
// demo offline; and against the drive emulator over both media its loop as
// the buttons drive it, closing in mid-loop and the real keypad opened from it.

#include "operation/windows/MonitorPanelWindow.h"

#include "comm/CommState.h"
#include "comm/DriveLine.h"
#include "comm/PollingState.h"
#include "drive_model/DriveState.h"
#include "drive_model/DriveTables.h"
#include "drive_model/UnitTexts.h"
#include "operation/MeterRules.h"
#include "operation/MonitorState.h"
#include "operation/OperationState.h"
#include "operation/windows/KeypadWindow.h"
#include "platform/AppState.h"
#include "platform/FileDialogs.h"
#include "platform/MessageLayer.h"
#include "platform/ProgramOptions.h"
#include "platform/Reg.h"
#include "platform/windows/AnalogDisplay.h"
#include "platform/windows/AngularGauge.h"
#include "platform/windows/ColourNumbers.h"
#include "platform/windows/LinearGauge.h"
#include "platform/windows/StripChart.h"
#include "tests/DriveEmulator.h"
#include "tests/EmulatorLink.h"
#include "tests/KeypadTestSupport.h"
#include "tests/NamedWindows.h"
#include "tests/TestSupport.h"
#include "tests/ScriptedFileDialogs.h"

#include <QAction>
#include <QColorDialog>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QTemporaryDir>
#include <QDial>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>

namespace pemtra::test {
namespace {

constexpr int kComPort = 8;
const QString kSettings = QString::fromLatin1(MonitorSettingsPath);
const QString kMenu = QString::fromLatin1(MonitorSettingsSubKey);

QString Stored(const char *name) { return TReg(kSettings).ReadString(kMenu, QLatin1String(name), QStringLiteral("unset")); }

void Store(const char *name, int value) { TReg(kSettings).WriteInteger(kMenu, QLatin1String(name), value); }

// Which of a slot's six meters show.
std::vector<int> VisibleKinds(const MonitorMeterSlot &slot)
{
    std::vector<int> kinds;
    for (int kind = 0; kind <= 5; ++kind)
        if (!slot.Meter(kind)->isHidden()) kinds.push_back(kind);
    return kinds;
}

class MonitorPanelWindow : public ::testing::Test, protected KeypadTestParts {
protected:
    void SetUp() override
    {
        PrepareKeypadMonitors();
        DriveSelection.SoftwareVersionIndex = 6;
        DriveSelection.SoftwareNumber = 30031;
    }

    MonitorMeterSlot &Slot(TMoni &w, int slot) { return w.Slots[static_cast<size_t>(slot)]; }
};

TEST_F(MonitorPanelWindow, ShowingAppliesTheStoredMetersCorrectedAndFillsTheListsOncePerSoftware)
{
    Store("MONITORTB3", 40);
    Store("MONITORMTR2", -1);
    Store("MONITORMTR4", 5);
    Store("MONITORLEDC1", 9);
    Store("MONITORSIGC3", 2);
    Store("MONITORSIGC4", 1);
    Store("MONITORTB5", 7);
    TMoni w;
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Monitor Panel"));
    EXPECT_EQ(w.MonitorSelection->tabText(0), QStringLiteral("Monitor"));
    EXPECT_EQ(w.MonitorSelection->tabText(1), QStringLiteral("PI Tuner"));
    EXPECT_EQ(w.MonitorSelection->tabText(2), QStringLiteral("Export / E-Mail"));
    EXPECT_EQ(w.PGAIN_LBL->text(), QStringLiteral("2.00"));
    EXPECT_EQ(w.ITIME_LBL->text(), QStringLiteral("5.0"));

    // A tuning value left waiting by an earlier run is dropped.
    MonitorPanelState.PGainChanged = MonitorPanelState.ITimeChanged = MonitorPanelState.DTimeChanged = true;
    w.show();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Pemtra Monitor Panel : OFFLINE"));
    EXPECT_FALSE(MonitorPanelState.PGainChanged || MonitorPanelState.ITimeChanged || MonitorPanelState.DTimeChanged);
    // Corrected values are written back; the rest stay as they were.
    EXPECT_EQ(Stored("MONITORTB3"), QStringLiteral("26"));
    EXPECT_EQ(Stored("MONITORMTR2"), QStringLiteral("0"));
    EXPECT_EQ(Stored("MONITORLEDC1"), QStringLiteral("4"));
    EXPECT_EQ(Stored("MONITORMTR4"), QStringLiteral("5"));
    EXPECT_EQ(VisibleKinds(Slot(w, 2)), std::vector<int>{0});
    EXPECT_EQ(VisibleKinds(Slot(w, 4)), std::vector<int>{5});
    EXPECT_EQ(Slot(w, 3).CHART->channelColour(0), platform::ColourFromNumber(ColourBlue));
    EXPECT_EQ(Slot(w, 4).CHART->channelColour(0), platform::ColourFromNumber(ColourRed));
    EXPECT_EQ(Slot(w, 3).CHART->xAxisTitle(), QStringLiteral("Time Span: 24 hrs"));
    EXPECT_EQ(w.TIMEBASE->currentText(), QStringLiteral("30 sec"));
    EXPECT_EQ(w.PIDCHART->xAxisTitle(), QStringLiteral("Time Span: 30 sec"));

    const QStringList expected = [] {
        QStringList names;
        for (uint16_t row : MonitorSignalMap.Rows) names << MonitorTable[row].Name;
        return names;
    }();
    ASSERT_GT(expected.size(), 6);
    for (int slot = 1; slot <= 4; ++slot) {
        QComboBox *list = Slot(w, slot).MonSig;
        EXPECT_TRUE(list->isEnabled());
        EXPECT_EQ(list->currentIndex(), 0);
        QStringList items;
        for (int i = 0; i < list->count(); ++i) items << list->itemText(i);
        EXPECT_EQ(items, expected);
        EXPECT_EQ(Slot(w, slot).Node->currentText(), QStringLiteral("No Network"));
    }
    EXPECT_EQ(Slot(w, 1).MonSig->currentText(), QStringLiteral("No Signal Selected"));
    EXPECT_EQ(Slot(w, 1).V->backgroundColour(), platform::ColourFromNumber(16509401));
    EXPECT_FALSE(w.DemoMode->isEnabled());

    // The user's choice survives a second showing with the same software ...
    Slot(w, 2).MonSig->setCurrentIndex(3);
    EXPECT_EQ(Slot(w, 2).V->backgroundColour(), QColor(Qt::yellow));
    EXPECT_EQ(Slot(w, 2).MTR->text(), expected[3]);
    w.close();
    EXPECT_EQ(Stored("MONITORTB5"), QStringLiteral("7"));
    w.show();
    EXPECT_EQ(Slot(w, 2).MonSig->currentIndex(), 3);
    EXPECT_EQ(Slot(w, 4).CHART->channelColour(0), platform::ColourFromNumber(ColourRed));
    w.close();

    // ... and a new software fills the lists anew.
    DriveSelection.SoftwareNumber = 30032;
    w.show();
    EXPECT_EQ(Slot(w, 2).MonSig->currentIndex(), 0);
    EXPECT_EQ(MonitorPanelState.ListsSoftwareNumber, 30032);
    w.close();
    EXPECT_TRUE(messages_.shown().empty());
}

TEST_F(MonitorPanelWindow, NoEligibleSignalLeavesTheListsEmptyAndDisabled)
{
    DriveSelection.ControlMode = 3;  // the test's table holds no row for it
    DriveTableSandbox::ResetTables();
    TMoni w;
    w.show();
    for (int slot = 1; slot <= 4; ++slot) {
        EXPECT_FALSE(Slot(w, slot).MonSig->isEnabled());
        EXPECT_EQ(Slot(w, slot).MonSig->count(), 0);
    }
    ASSERT_EQ(messages_.shown().size(), 1u);
    EXPECT_EQ(messages_.shown()[0].text, QStringLiteral("No Monitor signals Available !"));
    w.close();
}

TEST_F(MonitorPanelWindow, AKindChangeStoresTheSlotAndShowsItsMeterAlone)
{
    TMoni w;
    w.show();
    struct Case {
        int slot;
        int kind;
        int led;
        int trace;
        int span;
    };
    const Case cases[] = {{3, 4, 2, 3, 9}, {3, 5, 1, 4, 0}, {1, 3, 3, 1, 26}, {4, 0, 0, 0, 2}};
    MonitorPanelState.ShowMeterDialog = false;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.slot * 10 + c.kind);
        const auto n = static_cast<size_t>(c.slot);
        MeterSettings.MeterKind[n] = c.kind;
        MeterSettings.LedColour[n] = c.led;
        MeterSettings.TraceColour[n] = c.trace;
        MeterSettings.TimeSpan[n] = c.span;
        w.MonitorSetup(c.slot);
        EXPECT_EQ(VisibleKinds(Slot(w, c.slot)), std::vector<int>{c.kind});
        const std::string suffix = std::to_string(c.slot);
        EXPECT_EQ(Stored(("MONITORMTR" + suffix).c_str()), QString::number(c.kind));
        EXPECT_EQ(Stored(("MONITORLEDC" + suffix).c_str()), QString::number(c.led));
        EXPECT_EQ(Stored(("MONITORSIGC" + suffix).c_str()), QString::number(c.trace));
        EXPECT_EQ(Stored(("MONITORTB" + suffix).c_str()), QString::number(c.span));
        EXPECT_EQ(Slot(w, c.slot).CHART->channelColour(0), platform::ColourFromNumber(TraceColourValue(c.trace)));
        EXPECT_EQ(Slot(w, c.slot).CHART->xAxisTitle(), TimeSpanTitle(c.span));
    }
    w.close();

    // The trace colours of slots 3 and 4 come back from the registry on the next showing.
    MeterSettings = {};
    w.show();
    EXPECT_EQ(Slot(w, 3).CHART->channelColour(0), platform::ColourFromNumber(ColourLime));
    EXPECT_EQ(Slot(w, 4).CHART->channelColour(0), platform::ColourFromNumber(ColourBlack));
    EXPECT_EQ(VisibleKinds(Slot(w, 3)), std::vector<int>{5});
    EXPECT_EQ(VisibleKinds(Slot(w, 1)), std::vector<int>{3});
    w.close();
}

TEST_F(MonitorPanelWindow, AReadingReachesEveryMeterOfItsSlotAndResetMaxKeepsTheLowEnd)
{
    TMoni w;
    w.show();
    Slot(w, 2).MonSig->setCurrentIndex(1);
    MonitorMeterSlot &s = Slot(w, 2);
    const int points = s.CHART->data().pointCount();
    MonitorReading = {QStringLiteral("30.0"), 30.0, 1, 0.0, 60.0};
    w.UpdateMeterSlot(2);
    EXPECT_EQ(s.V->text(), QStringLiteral("30.0"));
    EXPECT_EQ(s.VA->text(), QStringLiteral("30.0"));
    EXPECT_DOUBLE_EQ(s.L->value(), 30.0);
    EXPECT_DOUBLE_EQ(s.LN->value(), 30.0);
    EXPECT_DOUBLE_EQ(s.L->maximum(), 60.0);
    EXPECT_EQ(s.LN->labelDecimals(), 1);
    // The round gauge numbers its scale with the reading's decimals.
    EXPECT_EQ(s.L->labelDecimals(), 1);
    QStringList numbers;
    for (const platform::GaugeTickLabel &label : s.L->tickLabels()) numbers << label.text;
    EXPECT_EQ(numbers, (QStringList{"0.0", "12.0", "24.0", "36.0", "48.0", "60.0"}));
    ASSERT_EQ(s.L->sections().size(), 3);
    EXPECT_DOUBLE_EQ(s.L->sections()[0].end, 48.0);
    EXPECT_EQ(s.CHART->data().pointCount(), points + 1);
    EXPECT_EQ(s.MTR->text(), Slot(w, 2).MonSig->currentText());

    w.ResetMaxClick(2);
    EXPECT_DOUBLE_EQ(s.L->minimumIndicator(), 30.0);
    EXPECT_DOUBLE_EQ(s.L->maximumIndicator(), 0.0);
    EXPECT_DOUBLE_EQ(s.LN->minimumIndicator(), 30.0);
    EXPECT_DOUBLE_EQ(s.LN->maximumIndicator(), 0.0);

    // A PID signal's range, then custom scaling that keeps the gauges symmetric.
    MonitorReading = {QStringLiteral("-5.0"), -5.0, 1, -100.0, 100.0};
    w.UpdateMeterSlot(2);
    ASSERT_EQ(s.L->sections().size(), 5);
    EXPECT_DOUBLE_EQ(s.L->sections()[0].end, -90.0);
    ScaleSettings.MonitorScaleActive[2] = true;
    ScaleSettings.MonitorScaleMax[2] = 50.0;
    MonitorReading = {QStringLiteral("-5.0"), -5.0, 1, -100.0, 100.0};
    w.UpdateMeterSlot(2);
    EXPECT_DOUBLE_EQ(s.L->minimum(), -50.0);
    EXPECT_DOUBLE_EQ(s.LN->maximum(), 50.0);

    // No value: the displays and gauges go grey; the chart keeps its points.
    MonitorReading.Text.clear();
    w.UpdateMeterSlot(2);
    EXPECT_FALSE(s.V->isEnabled());
    EXPECT_FALSE(s.L->isEnabled());
    EXPECT_EQ(s.CHART->data().pointCount(), points + 3);
    w.close();
}

TEST_F(MonitorPanelWindow, ThePiChartCursorShowsEachChannelCutToFiveCharacters)
{
    TMoni w;
    w.show();
    struct Point {
        std::array<double, 3> values;
        std::array<const char *, 3> shown;
    };
    const Point points[] = {
        {{100.25, -1.0, 7.0}, {"100.2 %", "-1.00 %", "7.00 %"}},
        {{0.004, -12.345, 99.999}, {"0.00 %", "-12.3 %", "100.0 %"}},
    };
    const double start = platform::ChartTimeNow();
    std::array<int, std::size(points)> indices{};
    for (size_t p = 0; p < std::size(points); ++p) {
        indices[p] = w.PIDCHART->addPoint(start + static_cast<double>(p) * 1e-5);
        ASSERT_GE(indices[p], 0);
        for (int k = 0; k < 3; ++k)
            w.PIDCHART->setChannelValue(indices[p], k, points[p].values[static_cast<size_t>(k)]);
    }

    w.PIDCHARTClick();
    ASSERT_EQ(w.PIDCHART->mode(), platform::StripChart::Mode::Cursor);
    for (size_t p = 0; p < std::size(points); ++p) {
        SCOPED_TRACE(p);
        w.PIDCHART->setCursorIndex(indices[p]);
        EXPECT_EQ(w.PFBV->text(), QLatin1String(points[p].shown[0]));
        EXPECT_EQ(w.PINV->text(), QLatin1String(points[p].shown[1]));
        EXPECT_EQ(w.POTV->text(), QLatin1String(points[p].shown[2]));
    }

    // Stopped, Clear empties the chart.
    w.ClearGraph->click();
    EXPECT_EQ(w.PIDCHART->data().pointCount(), 0);
    w.close();
}

TEST_F(MonitorPanelWindow, ThePiSwatchesRecolourTheirChannelOnlyWhileTheLoopIsStopped)
{
    TMoni w;
    w.show();
    const QColor chosen(10, 20, 30);
    const QColor blue = platform::ColourFromNumber(ColourBlue);

    // While the loop runs no colour dialog comes up.
    PollingState.MonitorPolling = true;
    {
        NoModalWindow refused;
        w.SigColorMouseDown(2);
    }
    EXPECT_EQ(w.PIDCHART->channelColour(2), blue);
    PollingState.MonitorPolling = false;

    struct Case {
        const char *name;
        bool accept;
        QColor colour;  // the channel's and the swatch's afterwards
    };
    const Case cases[] = {{"cancelled", false, blue}, {"accepted", true, chosen}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(AnswerColourDialog([&] { w.SigColorMouseDown(2); }, chosen, c.accept));
        EXPECT_EQ(w.PIDCHART->channelColour(2), c.colour);
        EXPECT_EQ(w.SigColor[2]->palette().color(QPalette::Window), c.colour);
        EXPECT_EQ(w.PIDCHART->channelColour(0), platform::ColourFromNumber(ColourRed));
    }
    w.close();
}

TEST_F(MonitorPanelWindow, ASavedSetupComesBackThroughOpenWithItsMeters)
{
    QTemporaryDir dir;
    platform::ScriptedFileDialogs dialogs;
    TMoni w;
    w.show();
    MonitorPanelState.ShowMeterDialog = false;
    const int items[] = {0, 1, 2, 5, 0};
    const int kinds[] = {0, 3, 0, 5, 4};
    for (int slot = 1; slot <= 4; ++slot) {
        Slot(w, slot).MonSig->setCurrentIndex(items[slot]);
        MeterSettings.MeterKind[static_cast<size_t>(slot)] = kinds[slot];
        w.MonitorSetup(slot);
    }
    MonitorPanelState.ShowMeterDialog = true;
    const QString path = dir.filePath(QStringLiteral("plant.PTM"));
    dialogs.answer(path);
    w.SaveFile->click();
    ASSERT_TRUE(QFile::exists(path));

    for (int slot = 1; slot <= 4; ++slot) {
        Slot(w, slot).MonSig->setCurrentIndex(3);
        MeterSettings.MeterKind[static_cast<size_t>(slot)] = 1;
    }
    dialogs.answer(path);
    w.OpenFile->click();
    for (int slot = 1; slot <= 4; ++slot) {
        SCOPED_TRACE(slot);
        EXPECT_EQ(Slot(w, slot).MonSig->currentIndex(), items[slot]);
        EXPECT_EQ(VisibleKinds(Slot(w, slot)), std::vector<int>{kinds[slot]});
        EXPECT_EQ(Stored(("MONITORMTR" + std::to_string(slot)).c_str()), QString::number(kinds[slot]));
    }
    EXPECT_TRUE(MonitorPanelState.ShowMeterDialog);
    for (const platform::MessageBoxRequest &m : messages_.shown()) ADD_FAILURE() << m.text.toStdString();
    w.close();
}

TEST_F(MonitorPanelWindow, OfflineTheDemoFillsTheSlotsInTurnAndStartOnlyExplains)
{
    AppState.DemoMode = true;
    TMoni w;
    w.show();
    EXPECT_TRUE(w.DemoMode->isEnabled());
    EXPECT_TRUE(MonitorPanelState.PidOn);
    FireTimer(*w.Timer1);
    EXPECT_EQ(w.StatusPanel1->text(), QStringLiteral("OFFLINE"));
    EXPECT_EQ(w.StatusPanel2->text(), QStringLiteral(" STATUS: OFF"));

    w.DemoButton->click();
    EXPECT_EQ(Slot(w, 1).MonSig->currentText(), QStringLiteral("System Set-point"));
    EXPECT_EQ(Slot(w, 4).MonSig->currentText(), QStringLiteral("Output Voltage"));
    ASSERT_TRUE(WaitFor([&] { return w.PIDCHART->data().pointCount() >= 5; }));
    FireTimer(*w.Timer1);
    EXPECT_EQ(w.StatusPanel2->text(), QStringLiteral(" STATUS: DEMO RUNNING"));
    struct Shown {
        const char *unit;
        double low;
        double high;
    };
    // Shown without decimals.
    const Shown shown[] = {{"PSI", 140, 141}, {"PSI", 140, 142}, {"Hz", 45, 46}, {"V", 345, 347}};
    for (int slot = 1; slot <= 4; ++slot) {
        SCOPED_TRACE(slot);
        const Shown &e = shown[slot - 1];
        EXPECT_EQ(Slot(w, slot).EXTLABEL->text(), QLatin1String(e.unit));
        EXPECT_EQ(Slot(w, slot).V->unitsText(), QLatin1Char(' ') + QLatin1String(e.unit));
        const double value = Slot(w, slot).V->text().toDouble();
        EXPECT_GE(value, e.low);
        EXPECT_LE(value, e.high);
        EXPECT_FALSE(Slot(w, slot).MonSig->isEnabled());
    }
    // The chart takes no cursor while the demo runs.
    w.PIDCHARTClick();
    EXPECT_EQ(w.PIDCHART->mode(), platform::StripChart::Mode::Plot);

    // Start stops the demo, then explains why the loop cannot run.
    w.Start1->click();
    EXPECT_FALSE(w.DemoTimer->isActive());
    ASSERT_EQ(messages_.shown().size(), 1u);
    EXPECT_TRUE(messages_.shown()[0].text.startsWith(QStringLiteral("You are currently OFFLINE, in order to use the monitor panel")));
    EXPECT_FALSE(Slot(w, 1).MonSig->isEnabled());
    EXPECT_DOUBLE_EQ(Slot(w, 1).L->value(), 0.0);
    w.PIDCHARTClick();
    EXPECT_EQ(w.PIDCHART->mode(), platform::StripChart::Mode::Cursor);
    w.close();
    EXPECT_FALSE(w.DemoTimer->isActive());
}

// Stop clicked as a demo tick comes waits until the tick is done: the meters
// are left reset, none showing that tick's value after the Stop.
TEST_F(MonitorPanelWindow, StopAsADemoTickComesLeavesEveryMeterReset)
{
    AppState.DemoMode = true;
    TMoni w;
    w.show();
    w.DemoButton->click();
    ASSERT_TRUE(WaitFor([&] { return Slot(w, 1).V->text() != NoReadingText; }));
    {
        AsTheNextTickComes user(*w.DemoTimer, [&w] {
            QMetaObject::invokeMethod(w.Stop1, [&w] { w.Stop1->click(); }, Qt::QueuedConnection);
        });
        ASSERT_TRUE(WaitFor([&] { return user.acted() && !w.DemoTimer->isActive(); }));
    }
    QCoreApplication::processEvents();
    for (int slot = 1; slot <= 4; ++slot) {
        SCOPED_TRACE(slot);
        EXPECT_EQ(Slot(w, slot).V->text(), NoReadingText);
        EXPECT_DOUBLE_EQ(Slot(w, slot).L->value(), 0.0);
    }
    w.close();
}

// ---------------------------------------------------------------- on the emulator

class MonitorPanelWindowLink : public ::testing::TestWithParam<LinkMedium>, protected KeypadTestParts {
protected:
    void SetUp() override
    {
        MapComPortsAway();
        PrepareKeypadMonitors();
        DriveSelection.SoftwareVersionIndex = 6;
        ProgramOptions.ShowKeypadWarning = false;  // the Digital Operator commands show
        ProgramOptions.PasswordForKeypad = false;
        ConnectDrive(GetParam(), kComPort,
                     {{421, 0}, {422, 255}, {423, 50}, {425, 7}, {771, 600}, {1538, 11000}, {1537, 1},
                      {772, 4600}, {1288, 33}, {1488, 1234}, {56, 100}, {57, 200}, {58, 300}, {385, 0},
                      {0x0720, 1234}, {0x0041, 4523}, {0x0025, 2345}});
    }

    void TearDown() override { DisconnectDrive(); }

    void Select(TMoni &w, const char *s1, const char *s2, const char *s3, const char *s4)
    {
        const char *names[] = {s1, s2, s3, s4};
        for (int slot = 1; slot <= 4; ++slot) {
            QComboBox *list = w.Slots[static_cast<size_t>(slot)].MonSig;
            const int item = list->findText(QLatin1String(names[slot - 1]));
            ASSERT_GE(item, 0) << names[slot - 1];
            list->setCurrentIndex(item);
        }
    }

    MonitorMeterSlot &Slot(TMoni &w, int slot) { return w.Slots[static_cast<size_t>(slot)]; }
};

std::string MediumName(const ::testing::TestParamInfo<LinkMedium> &info)
{
    return info.param == LinkMedium::Serial ? "Rtu" : "Tcp";
}

INSTANTIATE_TEST_SUITE_P(BothMedia, MonitorPanelWindowLink, ::testing::Values(LinkMedium::Serial, LinkMedium::Tcp),
                         MediumName);

TEST_P(MonitorPanelWindowLink, StartShowsTheStepsOnTheMetersUntilStopAndCloseStoresThePiSpan)
{
    TMoni w;
    WindowScript script(QStringLiteral("Moni"));
    QString activeText;
    script.then([&] {
              EXPECT_EQ(w.windowTitle(), QStringLiteral("Pemtra Monitor Panel : ONLINE"));
              FireTimer(*w.Timer1);
              EXPECT_EQ(w.StatusPanel2->text(),
                        QStringLiteral(" STATUS: OFF (Click start button to activate monitor real-time)"));
              Select(w, "System Set-point", "Output Frequency", "No Signal Selected", "Output Voltage");
              w.TIMEBASE->setCurrentIndex(8);
              w.PIDCHARTClick();
              EXPECT_EQ(w.PIDCHART->mode(), platform::StripChart::Mode::Cursor);
              w.Start1->click();
          })
        .when("every polled slot shown twice",
              [&] {
                  return emulator_->requests().size() > 20 && Slot(w, 4).V->text() == QStringLiteral("234.5");
              },
              [&] {
                  FireTimer(*w.Timer1);
                  activeText = w.StatusPanel2->text();
                  EXPECT_FALSE(Slot(w, 1).MonSig->isEnabled());
                  EXPECT_EQ(w.PIDCHART->toolTip(), QStringLiteral("PID Chart"));
                  EXPECT_EQ(w.PIDCHART->mode(), platform::StripChart::Mode::Plot);
                  EXPECT_EQ(Slot(w, 1).V->text(), QStringLiteral("123.4"));
                  EXPECT_EQ(Slot(w, 1).EXTLABEL->text(), SystemUnitsText(1).left(5));
                  EXPECT_EQ(Slot(w, 2).V->text(), QStringLiteral("45.23"));
                  EXPECT_EQ(Slot(w, 2).VA->unitsText(), QStringLiteral(" Hz"));
                  EXPECT_DOUBLE_EQ(Slot(w, 2).L->value(), 45.23);
                  EXPECT_DOUBLE_EQ(Slot(w, 2).LN->maximum(), 60.0);
                  EXPECT_DOUBLE_EQ(Slot(w, 4).L->maximum(), 460.0);
                  EXPECT_TRUE(w.PanelHeartBeat->isActive());
                  w.Stop1->click();
              })
        .when("the loop left", [&] { return !PollingLoopRunning(); },
              [&] {
                  EXPECT_TRUE(Slot(w, 1).MonSig->isEnabled());
                  EXPECT_DOUBLE_EQ(Slot(w, 2).L->value(), 0.0);
                  EXPECT_EQ(Slot(w, 2).VA->text(), QStringLiteral("45.23"));
                  EXPECT_FALSE(w.PanelHeartBeat->isActive());
                  EXPECT_EQ(w.PIDCHART->toolTip(), QStringLiteral("Click here to activate cursor"));
                  w.CloseButton->click();
              });
    script.exec(w);
    EXPECT_EQ(activeText, QStringLiteral(" STATUS: ACTIVE"));
    EXPECT_FALSE(PollingState.MonitorPolling);
    EXPECT_EQ(Stored("MONITORTB5"), QStringLiteral("8"));
    // PID mode 0: no PI step.
    for (const EmulatorRequest &r : emulator_->requests()) EXPECT_NE(r.reg, 56);
    for (const platform::MessageBoxRequest &m : messages_.shown()) ADD_FAILURE() << m.text.toStdString();
}

TEST_P(MonitorPanelWindowLink, TheHeartBeatTimerBringsTheKeepAliveASecondAfterStartThenEveryFiveSeconds)
{
    // A running drive under the PC.
    emulator_->setRegister(385, 3);
    emulator_->setRegister(DriveEmulator::StatusRegister, 0x0001);
    emulator_->setRegister(1, 5);
    const bool tcp = GetParam() == LinkMedium::Tcp;
    auto count = [&](uint8_t function, uint16_t reg) {
        size_t n = 0;
        for (const EmulatorRequest &r : emulator_->requests())
            if (r.function == function && r.reg == reg) ++n;
        return n;
    };
    TMoni w;
    WindowScript script(QStringLiteral("Moni"));
    bool heartBeatAfterStop = true;
    script.then([&] {
              Select(w, "Output Frequency", "No Signal Selected", "No Signal Selected", "No Signal Selected");
              w.Start1->click();
          })
        .when("Start set the heartbeat", [&] { return w.PanelHeartBeat->isActive(); },
              [&] { EXPECT_EQ(w.PanelHeartBeat->interval(), 1000); })
        // Over Modbus/TCP the operation command goes back to the drive; the serial link keeps no connection alive.
        .when("the first keep-alive",
              [&] { return w.PanelHeartBeat->interval() == 5000 && (!tcp || count(6, 1) == 1); },
              [&] {
                  EXPECT_EQ(count(3, 385), tcp ? 1u : 0u);
                  emulator_->clearRequests();
              })
        .when("the loop goes on", [&] { return count(3, 0x0041) >= 2; }, [&] { w.Stop1->click(); })
        .when("the loop left", [&] { return !PollingLoopRunning(); },
              [&] {
                  heartBeatAfterStop = w.PanelHeartBeat->isActive();
                  w.CloseButton->click();
              });
    script.exec(w);
    // The next keep-alive was five seconds away.
    EXPECT_EQ(count(3, 385), 0u);
    EXPECT_EQ(count(6, 1), 0u);
    EXPECT_FALSE(heartBeatAfterStop);
    for (const platform::MessageBoxRequest &m : messages_.shown()) ADD_FAILURE() << m.text.toStdString();
}

TEST_P(MonitorPanelWindowLink, TheCloseBoxEndsTheLoopAndTheDigitalOperatorOpensTheRealKeypadOverThePanel)
{
    emulator_->setRegister(421, 2);
    keypad_ = std::make_unique<TOPERATOR>(&home_);
    OPERATOR = keypad_.get();
    TOPERATOR &k = *keypad_;
    TMoni w;
    WindowScript script(QStringLiteral("Moni"));
    size_t pidPointsAtKeypad = 0;
    script.then([&] {
              Select(w, "Output Frequency", "No Signal Selected", "No Signal Selected", "No Signal Selected");
              w.Start1->click();
          })
        .when("PI points", [&] { return w.PIDCHART->data().pointCount() >= 3; },
              [&] {
                  EXPECT_EQ(w.PFBV->text(), QStringLiteral("10.00 %"));
                  EXPECT_EQ(w.DKNOB->value(), 7);
                  EXPECT_TRUE(w.DTB->isEnabled());
                  // While the loop runs the chart takes no cursor and keeps its points.
                  const int points = w.PIDCHART->data().pointCount();
                  w.PIDCHARTClick();
                  EXPECT_EQ(w.PIDCHART->mode(), platform::StripChart::Mode::Plot);
                  w.ClearGraph->click();
                  EXPECT_GE(w.PIDCHART->data().pointCount(), points);
                  w.DigitalOperator2->click();
              })
        .when("the keypad shown", [&] { return k.isVisible(); },
              [&] {
                  EXPECT_EQ(k.parentWidget(), &w);
                  EXPECT_TRUE(PollingState.KeypadActive);
                  EXPECT_FALSE(MonitorPanelState.KeypadRequested);
                  pidPointsAtKeypad = static_cast<size_t>(w.PIDCHART->data().pointCount());
              })
        .when("the loop goes on beside the keypad",
              [&] { return static_cast<size_t>(w.PIDCHART->data().pointCount()) >= pidPointsAtKeypad + 2; },
              [&] { w.close(); });
    script.exec(w);
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(WaitFor([] { return !PollingLoopRunning(); }));
    EXPECT_FALSE(k.isVisible());
    EXPECT_FALSE(PollingState.KeypadActive);
    EXPECT_FALSE(PollingState.MonitorPolling);
    EXPECT_EQ(Stored("MONITORTB5"), QStringLiteral("4"));
    for (const platform::MessageBoxRequest &m : messages_.shown()) ADD_FAILURE() << m.text.toStdString();
}

// What the screen shows of a widget in its window, and that part of the
// window drawn whole just now.
QImage OnScreen(QWidget &widget)
{
    const QRect box(widget.mapTo(widget.window(), QPoint()), widget.size());
    return widget.screen()->grabWindow(widget.window()->winId(), box.x(), box.y(), box.width(), box.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

QImage DrawnWhole(QWidget &widget)
{
    QWidget &window = *widget.window();
    const QRect box(widget.mapTo(&window, QPoint()), widget.size());
    QImage image(box.size(), QImage::Format_RGB32);
    image.fill(Qt::magenta);
    window.render(&image, QPoint(), QRegion(box));
    return image;
}

// A press and a release that reach the button only when the loop processes events.
void PostClick(QPushButton &button)
{
    const QPointF centre = QRectF(button.rect()).center();
    const QPointF global = button.mapToGlobal(centre);
    QCoreApplication::postEvent(&button, new QMouseEvent(QEvent::MouseButtonPress, centre, global, Qt::LeftButton,
                                                         Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(&button, new QMouseEvent(QEvent::MouseButtonRelease, centre, global, Qt::LeftButton,
                                                         Qt::NoButton, Qt::NoModifier));
}

TEST_P(MonitorPanelWindowLink, EachReadingRedrawsItsMetersOnScreenAndAClickIsServedBetweenPacedReads)
{
    TMoni w;
    WindowScript script(QStringLiteral("Moni"));
    platform::AngularGauge *gauge = Slot(w, 1).L;
    QImage at45;
    QImage at12;
    size_t requestsAtClick = 0;
    const auto shows = [&](double value) {
        return std::abs(gauge->value() - value) < 1e-9 && OnScreen(*gauge) == DrawnWhole(*gauge);
    };
    script.then([&] {
              Select(w, "Output Frequency", "No Signal Selected", "No Signal Selected", "No Signal Selected");
              ASSERT_TRUE(gauge->isVisible());
              // Answers as late as a 9,600 Bd line brings them.
              EmulatorFaults paced;
              paced.lateByMs = 23;
              emulator_->setFaults(paced);
              w.Start1->click();
          })
        .when("45.23 Hz on the gauge", [&] { return shows(45.23); },
              [&] {
                  at45 = OnScreen(*gauge);
                  emulator_->setRegister(0x0041, 1234);
              })
        .when("12.34 Hz on the gauge", [&] { return shows(12.34); },
              [&] {
                  at12 = OnScreen(*gauge);
                  EXPECT_EQ(Slot(w, 1).V->text(), QStringLiteral("12.34"));
                  requestsAtClick = emulator_->requests().size();
                  PostClick(*w.Stop1);
              })
        .when("the loop left", [&] { return !PollingLoopRunning(); }, [&] { w.CloseButton->click(); });
    script.exec(w);
    EXPECT_NE(at45, at12);
    // The click was served within the round it came in, not after the loop.
    EXPECT_LE(emulator_->requests().size(), requestsAtClick + 8);
    EXPECT_FALSE(PollingState.MonitorPolling);
    for (const platform::MessageBoxRequest &m : messages_.shown()) ADD_FAILURE() << m.text.toStdString();
}

} // namespace
} // namespace pemtra::test
