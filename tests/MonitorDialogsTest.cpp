// The monitor panel's meter selection and signal scaling dialogs: what they
// show of the slot or signal, what Accept keeps and Cancel leaves, and the
// maxima kept in the settings.

#include "operation/windows/MeterSelectionWindow.h"
#include "operation/windows/SignalScalingWindow.h"

#include "operation/MeterRules.h"
#include "operation/MonitorState.h"
#include "platform/Reg.h"
#include "platform/windows/AngularGauge.h"
#include "platform/windows/LedBar.h"
#include "platform/windows/LinearGauge.h"
#include "platform/windows/NumericEdit.h"
#include "platform/windows/SevenSegmentDisplay.h"
#include "platform/windows/SlidingScale.h"
#include "platform/windows/StripChart.h"
#include "platform/windows/Tank.h"
#include "tests/NamedWindows.h"
#include "tests/SettingsSandbox.h"
#include "tests/TestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

namespace pemtra::test {
namespace {

// Runs the two dialogs with their real widgets and compares the globals ScaleSettings and
// MeterSettings before and after each close. RunModal arms a driver that works the controls from
// inside exec, so values seen on screen are copied to locals there and checked once the dialog has
// returned. The tests fill the globals before a dialog is built, because the dialog takes its
// signal or slot from them. The scaling tests also read the stored maximum back with StoredScale,
// where "unset" means that nothing has been written for that signal.
QString StoredScale(int signal)
{
    return TReg(QStringLiteral("SOFTWARE\\Tolvane\\Pemtra\\SCL\\SETTINGS"))
        .ReadString(QStringLiteral("SCALE"), QStringLiteral("MSCALE%1").arg(signal), QStringLiteral("unset"));
}

// Runs the dialog modally; `act` works on it while it is up.
template <typename Dialog>
int RunModal(Dialog &dialog, const std::function<void()> &act)
{
    // The driver has to exist before exec, which does not return until the dialog closes; it finds
    // the window by its object name. The widget it hands over is ignored because `act` already
    // captures the dialog. If the window was not found, acted() is false and the test fails
    // instead of passing with nothing done.
    AnswerWindow driver(dialog.objectName(), [&](QWidget *) { act(); });
    const int result = dialog.exec();
    EXPECT_TRUE(driver.acted());
    return result;
}

// Types each text into a fresh dialog for signal 4 and follows it to the edit, the record and the
// settings. Accept holds the number between 1 and 2000 and writes it with two decimals, so "5000"
// becomes "2000.00" and an empty edit becomes "1.00". The same text is what StoredScale finds
// afterwards.
TEST(SignalScalingDialog, TypedMaximumIsClampedOnAcceptAndStored)
{
    const struct {
        const char *typed;
        bool active;
        const char *kept;  // the edit's text, also what is stored
        double maximum;
    } cases[] = {
        {"5000", true, "2000.00", 2000},
        {"0", false, "1.00", 1},
        {"", true, "1.00", 1},
        {"-7x5", true, "75.00", 75},  // only digits and "." reach the edit
        {"123456789", false, "2000.00", 2000},
        {"12.5", true, "12.50", 12.5},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        SettingsSandbox settings;
        // The record is global, so it is emptied for each case; otherwise the 2000 kept by the
        // first case would be shown in the second in place of the expected 100.00.
        ScaleSettings = {};
        ScaleSettings.ScaleSignal = 4;
        TSCALE dialog;
        QString caption;
        QString shown;
        const int result = RunModal(dialog, [&] {
            caption = dialog.windowTitle();
            shown = dialog.MaxL->text();
            // The edit opens with "100.00" in it, so it is cleared first or the typed digits would
            // be added to that text. Key clicks are used rather than setText because they pass
            // through the edit's key handling, which drops the "-" and "x" of "-7x5".
            dialog.MaxL->clear();
            QTest::keyClicks(dialog.MaxL, QLatin1String(c.typed));
            dialog.CB1->setChecked(c.active);
            dialog.OKBTN->click();
        });
        EXPECT_EQ(result, QDialog::Accepted);
        EXPECT_EQ(caption, "Monitor Signal 4 Scaling");
        EXPECT_EQ(shown, "100.00");
        EXPECT_EQ(dialog.MaxL->text(), QLatin1String(c.kept));
        EXPECT_EQ(ScaleSettings.MonitorScaleMax[4], c.maximum);
        EXPECT_EQ(ScaleSettings.MonitorScaleActive[4], c.active);
        EXPECT_EQ(StoredScale(4), QLatin1String(c.kept));
        // The neighbouring signal still has its default of 100, so Accept has changed the entry of
        // its own signal and not this one.
        EXPECT_EQ(ScaleSettings.MonitorScaleMax[3], 100);
    }
}

// Separates two steps of the edit's handling: Return formats 5000 as "5000.00" without limiting
// it, and leaving then limits it to "2000.00". The dialog is not shown here, so no focus really
// changes and MaxLExit is called directly.
TEST(SignalScalingDialog, ReturnAndLeavingRewriteTheNumber)
{
    SettingsSandbox settings;
    TSCALE dialog;
    dialog.MaxL->clear();
    QTest::keyClicks(dialog.MaxL, QStringLiteral("5000"));
    QTest::keyClick(dialog.MaxL, Qt::Key_Return);
    // Return only rewrites; the range holds once the edit is left.
    EXPECT_EQ(dialog.MaxL->text(), "5000.00");
    dialog.MaxLExit();
    EXPECT_EQ(dialog.MaxL->text(), "2000.00");
}

// Enters 55, a number Accept would have kept unchanged, and ticks the switch, so the untouched
// record and the "unset" entry can only be due to Cancel.
TEST(SignalScalingDialog, CancelKeepsEverything)
{
    SettingsSandbox settings;
    ScaleSettings.ScaleSignal = 2;
    TSCALE dialog;
    const int result = RunModal(dialog, [&] {
        dialog.MaxL->setText(QStringLiteral("55"));
        dialog.CB1->setChecked(true);
        dialog.CANCEL->click();
    });
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_EQ(ScaleSettings.MonitorScaleMax[2], 100);
    EXPECT_FALSE(ScaleSettings.MonitorScaleActive[2]);
    EXPECT_EQ(StoredScale(2), "unset");
}

// Accepts 250 for signal 5, empties the record as a new program run would, and builds a second
// dialog. The maximum comes back from the settings at construction, before the dialog is shown,
// while the switch starts unchecked again.
TEST(SignalScalingDialog, MaximumSurvivesARestartButTheSwitchDoesNot)
{
    SettingsSandbox settings;
    // A stored text that is no number must not become the maximum: signal 3 still has 100 after
    // the dialog has been built. The entry is written first because building the dialog is what
    // loads the maxima.
    TReg(QStringLiteral("SOFTWARE\\Tolvane\\Pemtra\\SCL\\SETTINGS"))
        .WriteString(QStringLiteral("SCALE"), QStringLiteral("MSCALE3"), QStringLiteral("no number"));
    {
        ScaleSettings.ScaleSignal = 5;
        TSCALE dialog;
        EXPECT_EQ(ScaleSettings.MonitorScaleMax[3], 100);
        RunModal(dialog, [&] {
            dialog.MaxL->setText(QStringLiteral("250"));
            dialog.CB1->setChecked(true);
            dialog.OKBTN->click();
        });
        // Confirms that the switch really was on before the record is emptied, so the unchecked
        // box found later is the result of the restart.
        EXPECT_TRUE(ScaleSettings.MonitorScaleActive[5]);
    }
    // The program starts again.
    ScaleSettings = {};
    ScaleSettings.ScaleSignal = 5;
    TSCALE dialog;
    EXPECT_EQ(ScaleSettings.MonitorScaleMax[5], 250);
    // Both locals start with the opposite of the expected result, so the checks after the run fail
    // if the callback did not fill them.
    bool active = true;
    QString comment = QStringLiteral("not emptied");
    RunModal(dialog, [&] {
        active = dialog.CB1->isChecked();
        comment = dialog.Comment->text();
        EXPECT_EQ(dialog.MaxL->text(), "250.00");
        dialog.CANCEL->click();
    });
    EXPECT_FALSE(active);
    EXPECT_TRUE(comment.isEmpty());
}

// The swatch shows its colour as the label's Window palette colour, so the tests read it there and
// no pixels need to be grabbed.
QColor SwatchColour(const TSETMONI &dialog) { return dialog.Sig1Color->palette().color(QPalette::Window); }

// Turns the six radio buttons into a meter kind. The position in the array is the number returned,
// so its order has to match the values of the Meter constants it is compared with. No checked
// button gives -1, and a second one gives 99, which matches no kind and so exposes buttons that
// are not exclusive.
int CheckedKind(const TSETMONI &dialog)
{
    const QRadioButton *kinds[] = {dialog.L1S, dialog.LN1S, dialog.LS1S, dialog.DIG, dialog.Trend, dialog.Tank};
    int checked = -1;
    for (int kind = 0; kind < 6; ++kind)
        if (kinds[kind]->isChecked()) checked = checked < 0 ? kind : 99;
    return checked;
}

// Opens the dialog for slot 3 with its settings filled in, picks the tank by its sample and
// another time span, and accepts. The kind and the time span of slot 3 change, while its colours
// and the kinds of the other slots keep their values.
TEST(MeterSelectionDialog, ShowsTheSlotAndAcceptKeepsTheChoice)
{
    MeterSettings.MeterPanel = 3;
    MeterSettings.MeterKind = {0, 1, 1, MeterSlidingScale, 1};
    MeterSettings.LedColour[3] = 1;
    MeterSettings.TimeSpan[3] = 40;
    MeterSettings.TraceColour[3] = 3;
    TSETMONI dialog;
    int kindShown = -1;
    int ledShown = -1;
    QString spanShown;
    int traceShown = -1;
    QColor swatch;
    const int result = RunModal(dialog, [&] {
        kindShown = CheckedKind(dialog);
        ledShown = dialog.COLORBOX->currentIndex();
        spanShown = dialog.TIMEBASE->currentText();
        traceShown = dialog.SIGCOLORBOX->currentIndex();
        swatch = SwatchColour(dialog);
        QTest::mouseClick(dialog.TANK1, Qt::LeftButton);
        dialog.TIMEBASE->setCurrentIndex(5);
        dialog.SpeedButton1->click();
    });
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(dialog.windowTitle(), "Meter Selection");
    EXPECT_EQ(kindShown, MeterSlidingScale);
    // KindAtShow still has the sliding scale although the slot now holds the tank, so it records
    // the kind found at opening and does not follow the choice.
    EXPECT_EQ(MeterSettings.KindAtShow, MeterSlidingScale);
    EXPECT_EQ(ledShown, 1);
    EXPECT_EQ(spanShown, "24 hrs");
    EXPECT_EQ(traceShown, 3);
    EXPECT_EQ(swatch, QColor(255, 255, 0));
    EXPECT_EQ(MeterSettings.MeterKind, (std::array<int32_t, 5>{0, 1, 1, MeterTank, 1}));
    EXPECT_EQ(MeterSettings.LedColour[3], 1);
    EXPECT_EQ(MeterSettings.TimeSpan[3], 5);
    EXPECT_EQ(MeterSettings.TraceColour[3], 3);
}

// Works the controls without showing the dialog. A click on a sample checks the radio button of
// its kind, and both LED samples lead to the same one. Choosing from a colour list checks the kind
// that uses the colour and recolours its sample or swatch at once.
TEST(MeterSelectionDialog, SamplesAndColourListsCheckTheirKind)
{
    TSETMONI dialog;
    const std::pair<QWidget *, int> samples[] = {
        {dialog.L1, MeterAngularGauge}, {dialog.LN1, MeterLinearGauge}, {dialog.LS1, MeterSlidingScale},
        {dialog.DIG1, MeterLedDisplay}, {dialog.DIG1B, MeterLedDisplay}, {dialog.CHART01, MeterTrending},
        {dialog.TANK1, MeterTank}};
    for (const auto &[sample, kind] : samples) {
        QTest::mouseClick(sample, Qt::LeftButton);
        EXPECT_EQ(CheckedKind(dialog), kind) << sample->objectName().toStdString();
    }

    // Starts from the angular gauge so that the LED kind found next must come from the colour list
    // and not from an earlier click.
    dialog.L1S->setChecked(true);
    dialog.COLORBOX->setCurrentIndex(2);
    EXPECT_EQ(CheckedKind(dialog), MeterLedDisplay);
    EXPECT_EQ(dialog.DIG1->segmentColour(), QColor(0, 0, 255));

    dialog.SIGCOLORBOX->setCurrentIndex(4);
    EXPECT_EQ(CheckedKind(dialog), MeterTrending);
    EXPECT_EQ(SwatchColour(dialog), QColor(0, 255, 0));
}

// Moves the kind, LED colour and time span away from the stored values and then leaves by the
// button or the close box. Both end as Rejected with the slot as it was, so edits stay in the
// controls until Accept.
TEST(MeterSelectionDialog, CancelOrCloseKeepsTheSlotAsItWas)
{
    const std::pair<const char *, std::function<void(TSETMONI &)>> closings[] = {
        {"cancel", [](TSETMONI &d) { d.BitBtn1->click(); }},
        {"close box", [](TSETMONI &d) { d.close(); }},
    };
    for (const auto &[name, close] : closings) {
        MeterSettings = {};
        MeterSettings.MeterPanel = 2;
        MeterSettings.MeterKind[2] = MeterLinearGauge;
        MeterSettings.LedColour[2] = 2;
        MeterSettings.TimeSpan[2] = 7;
        MeterSettings.TraceColour[2] = 1;
        TSETMONI dialog;
        const int result = RunModal(dialog, [&] {
            QTest::mouseClick(dialog.CHART01, Qt::LeftButton);
            dialog.COLORBOX->setCurrentIndex(3);
            dialog.TIMEBASE->setCurrentIndex(20);
            close(dialog);
        });
        EXPECT_EQ(result, QDialog::Rejected) << name;
        EXPECT_EQ(MeterSettings.MeterKind[2], MeterLinearGauge) << name;
        EXPECT_EQ(MeterSettings.LedColour[2], 2) << name;
        EXPECT_EQ(MeterSettings.TimeSpan[2], 7) << name;
        EXPECT_EQ(MeterSettings.TraceColour[2], 1) << name;
    }
}

// Opens a slot whose stored colour numbers may lie outside the lists and accepts without touching
// anything. LED colour 4 and trace colour 9 select entries 0 and 4, and Accept stores those
// entries, so the bad numbers do not survive. The pair 3 and 2 lies inside the lists and passes
// through unchanged.
TEST(MeterSelectionDialog, ColoursOutsideTheListsSelectWhatTheMeterShows)
{
    const struct {
        int32_t led;
        int32_t trace;
        int ledShown;    // also what Accept stores
        int traceShown;
    } cases[] = {
        {4, 9, 0, 4},    // corrected settings: lime on the meter
        {-1, -2, 0, 0},  // lime and black
        {3, 2, 3, 2},
    };
    for (const auto &c : cases) {
        MeterSettings = {};
        MeterSettings.MeterPanel = 1;
        MeterSettings.MeterKind[1] = MeterAngularGauge;
        MeterSettings.LedColour[1] = c.led;
        MeterSettings.TraceColour[1] = c.trace;
        TSETMONI dialog;
        int kindShown = -1;
        RunModal(dialog, [&] {
            kindShown = CheckedKind(dialog);
            dialog.SpeedButton1->click();
        });
        // Selecting the stored colours is no user choice: the kind stays.
        EXPECT_EQ(kindShown, MeterAngularGauge) << c.led;
        EXPECT_EQ(MeterSettings.MeterKind[1], MeterAngularGauge) << c.led;
        EXPECT_EQ(MeterSettings.LedColour[1], c.ledShown) << c.led;
        EXPECT_EQ(MeterSettings.TraceColour[1], c.traceShown) << c.trace;
    }
}

} // namespace
} // namespace pemtra::test
