// The trend window on the offscreen platform: its controls as the other
// parts of the recorder find them by name.

#include "tests/TestSupport.h"
#include "trend/windows/TrendRecorderWindow.h"

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QScrollBar>
#include <QTabWidget>
#include <QTimer>
#include <gtest/gtest.h>

namespace pemtra::test {
namespace {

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
        for (const QString &name :
             {QStringLiteral("Signal%1"), QStringLiteral("S%1CC"), QStringLiteral("W%1"), QStringLiteral("SIGCOLOR%1"),
              QStringLiteral("S%1C"), QStringLiteral("SIG%1SCALE"), QStringLiteral("NODE%1"), QStringLiteral("CB%1"),
              QStringLiteral("SIG%1UNIT"), QStringLiteral("MINL%1"), QStringLiteral("MAXL%1")})
            EXPECT_NE(window.findChild<QWidget *>(name.arg(k)), nullptr) << name.arg(k).toStdString();
    }
    for (const char *name : {"StartB", "StopB", "PrintPreview1", "PrintMenu1", "Export1", "DemoMode1", "Exit1",
                             "CopytoClipboard1", "SignalColors1", "Comments1", "DigitalOperator1",
                             "EnableOperator1", "Help1"})
        EXPECT_NE(window.findChild<QAction *>(QLatin1String(name)), nullptr) << name;

    const std::pair<const char *, int> timers[] = {
        {"Timer1", 250}, {"Timer2", 500}, {"Elapsedtime", 1000}, {"DemoTimer", 100}, {"PanelHeartBeat", 1000}};
    for (const auto &[name, interval] : timers) {
        const auto *timer = window.findChild<QTimer *>(QLatin1String(name));
        ASSERT_NE(timer, nullptr) << name;
        EXPECT_EQ(timer->interval(), interval) << name;
    }
}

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
        EXPECT_FALSE(window.NODE[static_cast<size_t>(k)]->isEnabled());
        EXPECT_EQ(window.NODE[static_cast<size_t>(k)]->currentText(), QStringLiteral("No Network"));
    }
    EXPECT_EQ(window.PKNOB->minimum(), 1);
    EXPECT_EQ(window.PKNOB->maximum(), 100);
}

} // namespace
} // namespace pemtra::test
