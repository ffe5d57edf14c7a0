// The trend recorder's "Signal Colors", "Sample Rate" and "Triggering"
// windows on the offscreen platform, over a real strip chart and settings of
// the test's own: what each way of leaving them keeps or puts back.

#include "platform/Reg.h"
#include "platform/windows/ColourNumbers.h"
#include "platform/windows/NumericEdit.h"
#include "platform/windows/StripChart.h"
#include "tests/NamedWindows.h"
#include "tests/SettingsSandbox.h"
#include "trend/TrendColours.h"
#include "trend/TrendSettings.h"
#include "trend/TrendState.h"
#include "trend/windows/TrendDialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFocusEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <cstring>

namespace pemtra::test {
namespace {

// The trend window's swatches as the dialog sees them.
class SwatchesStandIn : public TrendColourSwatches {
public:
    // The signal number is the index itself, so place 0 exists but SetUp fills only 1 to 6. A
    // number outside 0 to 6 makes at() throw instead of touching memory past the array.
    QColor SwatchColour(int channel) const override { return colours.at(static_cast<size_t>(channel)); }
    void SetSwatchColour(int channel, const QColor &colour) override { colours.at(static_cast<size_t>(channel)) = colour; }
    std::array<QColor, 7> colours;
};

// What COLORSIGk holds, nullopt when it is not stored.
std::optional<QString> StoredColour(int channel)
{
    // Put together from the same path, sub key and value name that the tests write through TReg,
    // so a value stored there is found here.
    const QString key = TReg::SettingsKey(TrendSettingsPath, QLatin1String(TrendColoursSubKey),
                                          TrendColourValueName(channel));
    const QVariant value = SettingsSandbox::stored().value(key);
    // A missing value and a stored "0" must stay apart: black is stored as "0", and only isValid()
    // tells it from nothing stored.
    return value.isValid() ? std::optional<QString>(value.toString()) : std::nullopt;
}

// Holds one window, chart and set of swatches for a whole test. Signals count from 1 in the
// swatches, the window and the settings but from 0 in the chart, so signal 3 is swatch 3 and chart
// channel 2.
class SignalColors : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Trace and swatch start from the same default colour, so a later difference between them
        // comes from the window or the test. Signal 3 starts black, number 0.
        for (int k = 1; k <= 6; ++k) {
            const QColor colour = platform::ColourFromNumber(TrendDefaultColours[static_cast<size_t>(k)]);
            chart.setChannelColour(k - 1, colour);
            swatches.colours[static_cast<size_t>(k)] = colour;
        }
    }

    // Opens the window, picks `picked` for signal 3 in the colour dialog
    // (accepting it or not), then leaves the window by `leave`.
    void PickForSignal3(const QColor &picked, bool confirm, const std::function<void(TSIGCOLOR &)> &leave)
    {
        WindowScript script(QStringLiteral("SIGCOLOR"));
        // The step has to be in place before run() opens the window, because it is the step that
        // leaves the window again.
        script.then([&] {
            // Back from the colour dialog, with the window still open.
            EXPECT_TRUE(AnswerColourDialog([&] { window.BitBtn[3]->click(); }, picked, confirm));
            EXPECT_EQ(QApplication::activeModalWidget(), &window);
            // Taken before `leave` runs, so a test can tell what the pick itself changed from what
            // Accept or Cancel did afterwards.
            seenWhileOpen = {chart.channelColour(2), window.ColourOf(3), StoredColour(3)};
            leave(window);
        });
        script.run([&] { window.ShowFor(chart, swatches); });
    }

    // The trace, the window's own swatch and the stored text of signal 3 between the pick and the
    // leaving. Each PickForSignal3 overwrites it.
    struct Seen {
        QColor trace;
        QColor dialogSwatch;
        std::optional<QString> stored;
    };

    // Declared ahead of the chart and the window, so it is built before them and destroyed after
    // them.
    SettingsSandbox settings;
    platform::StripChart chart{6};
    SwatchesStandIn swatches;
    TSIGCOLOR window;
    Seen seenWhileOpen;
};

TEST_F(SignalColors, APickedColourGoesToTheTraceAndTheSettingsAtOnceAndAcceptGivesItToTheWindow)
{
    const QColor picked(10, 200, 30);
    PickForSignal3(picked, true, [](TSIGCOLOR &w) { w.OKBTN->click(); });
    EXPECT_EQ(seenWhileOpen.trace, picked);
    EXPECT_EQ(seenWhileOpen.dialogSwatch, picked);
    // An optional compared with a plain string is equal only when it holds a value, so this also
    // fails when nothing was stored.
    EXPECT_EQ(seenWhileOpen.stored, QString::number(platform::ColourNumber(picked)));

    EXPECT_EQ(chart.channelColour(2), picked);
    EXPECT_EQ(StoredColour(3), QString::number(platform::ColourNumber(picked)));
    EXPECT_EQ(swatches.colours[3], picked);
    // The others were given back as they were and never stored.
    EXPECT_EQ(swatches.colours[1], platform::ColourFromNumber(255));
    // Accept hands over all the swatches but does not store the unpicked ones: signal 1 still has
    // no value.
    EXPECT_EQ(StoredColour(1), std::nullopt);
}

TEST_F(SignalColors, DiscardingPutsBackTheTraceAndTheStoredValueItChanged)
{
    const QColor picked(10, 200, 30);
    const QColor black = platform::ColourFromNumber(0);
    struct Case {
        const char *name;
        // nullopt means that the value is absent when the window opens. Discarding must then
        // remove what the pick stored, not write the old colour's "0".
        std::optional<QString> storedBefore;
        std::function<void(TSIGCOLOR &)> leave;
    };
    // All cases share the fixture's window and chart. Each discard has to bring signal 3 back to
    // black, which is also where the next case starts.
    const Case cases[] = {
        {"Cancel, nothing stored before", std::nullopt, [](TSIGCOLOR &w) { w.CANCEL->click(); }},
        {"Cancel, a value stored before", QStringLiteral("0"), [](TSIGCOLOR &w) { w.CANCEL->click(); }},
        {"Esc", QStringLiteral("0"),
         [](TSIGCOLOR &w) {
             // Sent straight to the window, so it needs no keyboard focus. sendEvent returns after
             // delivery, so an event on the stack is enough.
             QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
             QApplication::sendEvent(&w, &escape);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TReg settingsKey{TrendSettingsPath};
        // Each case sets its own starting value, since the settings carry over from the case
        // before.
        if (c.storedBefore)
            settingsKey.WriteString(QLatin1String(TrendColoursSubKey), TrendColourValueName(3), *c.storedBefore);
        else
            settingsKey.DeleteValue(QLatin1String(TrendColoursSubKey), TrendColourValueName(3));
        PickForSignal3(picked, true, c.leave);
        EXPECT_EQ(seenWhileOpen.trace, picked);
        EXPECT_FALSE(window.isVisible());
        EXPECT_EQ(chart.channelColour(2), black);
        EXPECT_EQ(StoredColour(3), c.storedBefore);
        EXPECT_EQ(swatches.colours[3], black);
    }
}

TEST_F(SignalColors, AColourDialogLeftWithoutAColourChangesNothing)
{
    // Left by Accept on purpose: with Cancel, an unchanged colour could also come from putting the
    // old one back.
    PickForSignal3(QColor(10, 200, 30), false, [](TSIGCOLOR &w) { w.OKBTN->click(); });
    EXPECT_EQ(seenWhileOpen.trace, platform::ColourFromNumber(0));
    EXPECT_EQ(seenWhileOpen.stored, std::nullopt);
    EXPECT_EQ(swatches.colours[3], platform::ColourFromNumber(0));
}

TEST_F(SignalColors, ShowsTheWindowsSwatchesWhateverItShowedLastTime)
{
    // Changed in the swatches only, while the trace keeps its default. ColourOf(5) can therefore
    // match only if the window reads the swatches and not the chart.
    swatches.colours[5] = QColor(1, 2, 3);
    WindowScript script(QStringLiteral("SIGCOLOR"));
    script.then([&] {
        EXPECT_EQ(window.ColourOf(5), QColor(1, 2, 3));
        EXPECT_EQ(window.ColourOf(2), platform::ColourFromNumber(16711680));
        EXPECT_EQ(window.SIGCOLOR[5]->toolTip(), QStringLiteral("Click here to change trace color"));
        window.OKBTN->click();
    });
    script.run([&] { window.ShowFor(chart, swatches); });
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Signal Colors"));
}

// --- Sample Rate

void Leave(QWidget *edit)
{
    // The event is delivered directly, so the edit's leaving handler runs even though the window
    // was never shown and the edit never had the focus.
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(edit, &out);
}

TEST(SampleRateDialog, TypingReturnAndLeavingTheEdit)
{
    // One text is followed through two stages on the same edit, first Return and then leaving.
    // Return already lifts -7 to 1 but lets 0 stand; leaving turns that 0 into 1 as well.
    struct Case {
        const char *typed;
        const char *afterReturn;  // nullptr: Return not pressed
        // Not looked at when afterReturn is nullptr; the 0 in those rows only fills the place.
        uint16_t rateAfterReturn;
        const char *afterLeaving;
        uint16_t rateAfterLeaving;
    };
    const Case cases[] = {
        {"25", "25", 25, "25", 25},
        {"0", "0", 0, "1", 1},          // 0 waits for the edit to be left
        {"", nullptr, 0, "1", 1},      // an empty text is 0
        {"-7", "1", 1, "1", 1},        // no negative rate
        {"12a.5", "125", 125, "125", 125},  // letters and "." never reach the edit
        {"99999", "9999", 9999, "9999", 9999},  // four characters at most
        {"1-2", nullptr, 0, "1", 1},   // no number
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        TSMP window;
        // Called by hand, as this test never shows the window.
        window.FormShow();
        window.SAMPLER->clear();
        QTest::keyClicks(window.SAMPLER, QLatin1String(c.typed));
        // Rows without Return show that leaving alone reads the text: "1-2" reaches the edit
        // whole, is no number, and ends as 1.
        if (c.afterReturn) {
            QTest::keyClick(window.SAMPLER, Qt::Key_Return);
            EXPECT_EQ(window.SAMPLER->text(), QLatin1String(c.afterReturn));
            EXPECT_EQ(SampleRate, c.rateAfterReturn);
        }
        Leave(window.SAMPLER);
        EXPECT_EQ(window.SAMPLER->text(), QLatin1String(c.afterLeaving));
        EXPECT_EQ(SampleRate, c.rateAfterLeaving);
    }
}

TEST(SampleRateDialog, ShowsTheRateAndAcceptOrCancelDecideWhatStays)
{
    struct Case {
        const char *name;
        uint16_t rateBefore;
        const char *shown;
        const char *button;  // nullptr: Esc
        // In the last row Cancel leaves 1 and not the 0 from before: opening the window has
        // already lifted the rate to the 1 it shows.
        uint16_t rateAfter;
    };
    const Case cases[] = {
        {"Accept", 10, "10", "CtrlOK", 42},
        {"Cancel", 10, "10", "CANCEL", 10},
        {"Esc", 7, "7", nullptr, 7},
        {"a rate of 0 shows 1", 0, "1", "CANCEL", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SampleRate = c.rateBefore;
        TSMP window;
        // Before it is shown the edit holds 10 whatever SampleRate is, even in the rows with 7 and
        // 0. The rate appears only once the window opens.
        EXPECT_EQ(window.SAMPLER->text(), QStringLiteral("10"));
        WindowScript script(QStringLiteral("SMP"));
        script.then([&] {
            EXPECT_EQ(window.SAMPLER->text(), QLatin1String(c.shown));
            window.SAMPLER->setText(QStringLiteral("42"));
            // setText presses no key, so the Return handler is called directly. The Cancel and Esc
            // rows thus have an entered 42 to undo.
            window.SAMPLERReturn();
            if (c.button) {
                ClickNamed(&window, c.button);
            } else {
                QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QApplication::sendEvent(&window, &escape);
            }
        });
        script.exec(window);
        EXPECT_EQ(SampleRate, c.rateAfter);
    }
}

TEST(SampleRateDialog, AcceptTakesTheTextEvenWhenTheEditWasNotLeft)
{
    TSMP window;
    WindowScript script(QStringLiteral("SMP"));
    script.then([&] {
        // A 0 shows that Accept applies the same lower limit as leaving the edit. Neither Return
        // nor a focus event comes before the click.
        window.SAMPLER->setText(QStringLiteral("0"));
        window.CtrlOK->click();
    });
    script.exec(window);
    EXPECT_EQ(SampleRate, 1);
}

TEST(SampleRateDialog, EachUseHasAWindowOfItsOwnAndGivesTheRateItLeaves)
{
    for (const char *button : {"CtrlOK", "CANCEL"}) {
        SCOPED_TRACE(button);
        SampleRate = 10;
        WindowScript script(QStringLiteral("SMP"));
        script.then([&script, button] {
            // AskCustomSampleRate makes the window itself, so the script is the only way to reach
            // it. A failed ASSERT here ends just this step, not the test.
            auto *window = dynamic_cast<TSMP *>(script.window());
            ASSERT_NE(window, nullptr);
            EXPECT_EQ(window->SAMPLER->text(), QStringLiteral("10"));
            // Entered without Return, so the 250 counts only if Accept reads the text; Cancel must
            // give the 10 from before.
            window->SAMPLER->setText(QStringLiteral("250"));
            ClickNamed(window, button);
        });
        // Outlives the call, so its children can be searched afterwards for a window left behind.
        QWidget owner;
        uint16_t rate = 0;
        script.run([&] { rate = AskCustomSampleRate(&owner); });
        // strcmp compares the names themselves; == on the two pointers would compare addresses.
        EXPECT_EQ(rate, std::strcmp(button, "CtrlOK") == 0 ? 250 : 10);
        EXPECT_EQ(SampleRate, rate);
        // The window went with its use.
        EXPECT_TRUE(owner.findChildren<TSMP *>().isEmpty());
    }
}

// --- Triggering

TEST(TriggeringDialog, KeepsWhatIsChosenAndNothingElseReadsIt)
{
    TTRG window;
    EXPECT_EQ(window.Triggerchannel->currentText(), QStringLiteral("Auto"));
    EXPECT_EQ(window.Edge->currentText(), QStringLiteral("Rise"));
    EXPECT_EQ(window.TRIGGERLEV->text(), QStringLiteral("0.00"));
    EXPECT_EQ(window.Singleshot->text(), QStringLiteral("Single Shot Triggering"));

    window.Triggerchannel->setCurrentIndex(4);
    EXPECT_EQ(TriggerDialogSettings.Channel, 0);  // set from code: no handler
    // Qt emits activated only for a user's choice, not for setCurrentIndex, so the test emits it
    // by hand to run the handler.
    window.Triggerchannel->activated(4);
    window.Edge->setCurrentIndex(1);
    window.Edge->activated(1);
    EXPECT_EQ(TriggerDialogSettings.Channel, 4);
    EXPECT_TRUE(TriggerDialogSettings.FallingEdge);

    window.TRIGGERLEV->clear();
    // The x does not survive: the text becomes -3.5, and Return rewrites it with two decimals as
    // -3.50.
    QTest::keyClicks(window.TRIGGERLEV, QStringLiteral("-3.5x"));
    QTest::keyClick(window.TRIGGERLEV, Qt::Key_Return);
    EXPECT_EQ(window.TRIGGERLEV->text(), QStringLiteral("-3.50"));
    // Exact comparison works because -3.5 has an exact binary form.
    EXPECT_EQ(TriggerDialogSettings.Level, -3.5);
    window.TRIGGERLEV->setText(QStringLiteral("12345678"));
    // Leaving formats the text as Return does, but this eight-digit value comes out with one
    // decimal instead of two.
    Leave(window.TRIGGERLEV);
    EXPECT_EQ(window.TRIGGERLEV->text(), QStringLiteral("12345678.0"));
    // The trend window's own trigger stays as it was.
    EXPECT_EQ(TriggerSettings.Channel, 0);
    // The dialog's own FallingEdge is true by now, so false here shows that the two settings are
    // separate objects.
    EXPECT_FALSE(TriggerSettings.FallingEdge);
}

} // namespace
} // namespace pemtra::test
