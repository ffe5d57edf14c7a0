// The gain and bias calculator on the offscreen platform: terminals, signal
// kinds and presets switch ranges and pictures, leaving an edit limits it
// quietly, refusals go through the message layer, and only a transfer sets
// a terminal's result.

#include "param_edit/ParamEditState.h"
#include "param_edit/windows/GainBiasWindow.h"
#include "platform/MessageLayer.h"
#include "platform/windows/HelpTopics.h"
#include "platform/windows/NumericEdit.h"
#include "tests/NamedWindows.h"
#include "tests/ShownHelp.h"
#include "tests/ScriptedMessages.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pemtra::test {
namespace {

const char EqualLevels[] = "Minimum value has to be smaller than the maximum value entered!";
const char GainRefused[] = "Specified analog input range is not valid and exceeds allowed gain value (0.0 to "
                           "1000.0 %)!\r\rPlease adjust analog input range.";

class GainBiasWindow : public ::testing::Test {
protected:
    // The user types `text` and leaves the edit.
    static void Leave(platform::NumericEdit *edit, const char *text)
    {
        // Setting the text alone does not count as leaving. The focus event is sent by hand, so
        // the test does not depend on which widget has the real focus, and sendEvent returns only
        // after the handler has run.
        edit->setText(QString::fromLatin1(text));
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(edit, &out);
    }
    std::string Shown(const QLabel *label) const { return label->text().toStdString(); }
    // The one connection picture on show.
    QString Picture() const
    {
        QString shown;
        // isVisibleTo also answers while the window itself is not shown. The names are joined, so
        // two pictures on show give a longer text and none gives an empty one, and either fails
        // the comparison.
        for (const QLabel *picture : {window.SCH1, window.SCH2, window.SCH3, window.SCH4})
            if (picture->isVisibleTo(&window)) shown += picture->objectName();
        return shown;
    }
    std::vector<std::string> Warnings() const
    {
        std::vector<std::string> texts;
        for (const auto &box : messages.shown()) {
            // EXPECT is needed here, since ASSERT cannot be used in a function that returns a
            // value. Each call also checks that every box so far was a warning.
            EXPECT_EQ(box.icon, platform::MessageIcon::Warning);
            texts.push_back(box.text.toStdString());
        }
        return texts;
    }

    // Declared before the window, so the script is in place for the window's whole life, its
    // constructor and destructor included.
    platform::ScriptedMessages messages;
    TBG window;
};

TEST_F(GainBiasWindow, ControlsCarryTheirNamesAndStartAsLaidOut)
{
    EXPECT_EQ(window.windowTitle().toStdString(), "Analog Input Gain and Bias Adjustment Calculator");
    // The names are looked up as object names, not as members. Renaming a control in the window
    // breaks this lookup even when the code still compiles.
    for (const char *name : {"TERMA1", "TERMA2", "FuncSel", "MINLEV", "MAXLEV", "MinLabel", "MaxLabel", "Custom",
                             "preset", "Custom2", "ResistorValue", "MINLEV2", "MAXLEV2", "Gain", "Bias", "Calcu",
                             "F3OK", "CloseB", "Help", "SCH1", "SCH2", "SCH3", "SCH4"})
        EXPECT_NE(window.findChild<QWidget *>(QString::fromLatin1(name)), nullptr) << name;
    // The start state is terminal A1 with a custom range: A1 has no choice of signal kind, and
    // presets and resistor wait for their check boxes.
    EXPECT_TRUE(window.TERMA1->isChecked());
    EXPECT_FALSE(window.FuncSel->isEnabled());
    EXPECT_FALSE(window.preset->isEnabled());
    EXPECT_TRUE(window.Custom->isChecked());
    EXPECT_FALSE(window.ResistorValue->isEnabled());
    EXPECT_EQ(window.MINLEV->text().toStdString(), "0.0");
    EXPECT_EQ(window.MAXLEV->text().toStdString(), "10.0");
    EXPECT_EQ(window.ResistorValue->text().toStdString(), "240.0");
    EXPECT_EQ(Shown(window.Gain), "100.0");
    EXPECT_EQ(Picture(), QStringLiteral("SCH1"));
}

TEST_F(GainBiasWindow, ShowingSelectsTheStoredItemsWithoutRunningTheirHandlers)
{
    GainBiasSettings.SignalKind = 2;
    GainBiasSettings.PresetIndex = 1;
    // 3.0 is the lower end of no kind and no preset. If selecting the stored items ran their
    // handlers, it would be replaced by 0.0 or 10.0.
    GainBiasSettings.MinLevel = 3.0;
    GainBiasResult.A1Transferred = true;
    GainBiasResult.A2Transferred = true;
    window.show();
    EXPECT_EQ(window.FuncSel->currentIndex(), 2);
    EXPECT_EQ(window.preset->currentIndex(), 1);
    EXPECT_EQ(GainBiasSettings.MinLevel, 3.0);
    // The unit still reads Volt although kind 2 is stored, another sign that the handler of the
    // list did not run.
    EXPECT_EQ(Shown(window.MinLabel), "Volt");
    // Each showing starts with both flags clear, so a set flag afterwards means that this showing
    // ended in a transfer.
    EXPECT_FALSE(GainBiasResult.A1Transferred);
    EXPECT_FALSE(GainBiasResult.A2Transferred);
}

TEST_F(GainBiasWindow, TerminalsAndSignalKindsSwitchRangesPresetsAndPictures)
{
    window.show();
    // Choosing A2 selects kind 1 and with it 4 to 20 mA. The preset list grows to four and stands
    // on "20 - 4mA", but that preset is not applied while the custom range is ticked.
    window.TERMA2->click();
    EXPECT_EQ(GainBiasSettings.Terminal, 1);
    EXPECT_TRUE(window.FuncSel->isEnabled());
    EXPECT_EQ(window.FuncSel->currentIndex(), 1);
    EXPECT_EQ(Shown(window.MinLabel), "mA");
    EXPECT_EQ(Shown(window.MaxLabel), "mA");
    EXPECT_EQ(window.MINLEV->text().toStdString(), "4.0");
    EXPECT_EQ(window.MAXLEV->text().toStdString(), "20.0");
    EXPECT_EQ(window.preset->count(), 4);
    EXPECT_EQ(window.preset->currentText().toStdString(), "20 - 4mA");
    EXPECT_FALSE(window.Custom2->isEnabled());
    EXPECT_EQ(Picture(), QStringLiteral("SCH4"));
    EXPECT_EQ(Shown(window.Gain), "100.0");
    EXPECT_EQ(Shown(window.Bias), "0.0");

    // On A2 the picture follows the kind: SCH3 for voltage and SCH4 for both current kinds.
    window.FuncSel->setCurrentIndex(0);
    EXPECT_EQ(Shown(window.MinLabel), "Volt");
    EXPECT_EQ(window.MAXLEV->text().toStdString(), "10.0");
    EXPECT_EQ(Picture(), QStringLiteral("SCH3"));
    window.FuncSel->setCurrentIndex(2);
    EXPECT_EQ(window.MINLEV->text().toStdString(), "0.0");
    EXPECT_EQ(window.MAXLEV->text().toStdString(), "20.0");
    EXPECT_EQ(Picture(), QStringLiteral("SCH4"));

    // Going back to A1 forces kind 0 again, whatever was chosen on A2, because A1 takes voltage
    // only.
    window.TERMA1->click();
    EXPECT_EQ(GainBiasSettings.Terminal, 0);
    EXPECT_EQ(GainBiasSettings.SignalKind, 0);
    EXPECT_FALSE(window.FuncSel->isEnabled());
    EXPECT_EQ(window.preset->count(), 2);
    EXPECT_TRUE(window.Custom2->isEnabled());
    EXPECT_EQ(Picture(), QStringLiteral("SCH1"));
    EXPECT_TRUE(messages.shown().empty());
}

TEST_F(GainBiasWindow, PresetsSetTheRangeButLeaveUnitsAndPicture)
{
    window.show();
    window.TERMA2->click();
    // Clearing the custom box applies the preset the list already stands on, here "20 - 4mA". The
    // reversed full range gives gain 0.0 and bias 100.0 without a click on Calculate.
    window.Custom->click();
    EXPECT_TRUE(window.preset->isEnabled());
    EXPECT_FALSE(window.MINLEV->isEnabled());
    EXPECT_FALSE(window.FuncSel->isEnabled());
    EXPECT_EQ(window.MINLEV->text().toStdString(), "20.0");
    EXPECT_EQ(window.MAXLEV->text().toStdString(), "4.0");
    EXPECT_EQ(Shown(window.Gain), "0.0");
    EXPECT_EQ(Shown(window.Bias), "100.0");

    // The preset moves the signal list to kind 0 and sets 0 to 5 V, which gives 1000 / 5 = 200 %.
    // Unit labels and picture keep showing the current input until the custom range returns.
    window.preset->setCurrentIndex(0);
    EXPECT_EQ(GainBiasSettings.PresetIndex, 0);
    EXPECT_EQ(window.FuncSel->currentIndex(), 0);
    EXPECT_EQ(window.MAXLEV->text().toStdString(), "5.0");
    EXPECT_EQ(Shown(window.Gain), "200.0");
    EXPECT_EQ(Shown(window.MinLabel), "mA");
    EXPECT_EQ(Picture(), QStringLiteral("SCH4"));

    // Back to a custom range: the list's kind decides again.
    window.Custom->click();
    EXPECT_FALSE(window.preset->isEnabled());
    EXPECT_TRUE(window.FuncSel->isEnabled());
    EXPECT_EQ(Shown(window.MinLabel), "Volt");
    EXPECT_EQ(window.MAXLEV->text().toStdString(), "10.0");
    EXPECT_EQ(Picture(), QStringLiteral("SCH3"));
    EXPECT_TRUE(messages.shown().empty());
}

TEST_F(GainBiasWindow, LeavingAnEditLimitsItQuietly)
{
    window.show();
    // 12 is cut to 10.0, which equals the upper level. Calculating would refuse that range, so the
    // missing warning and the unchanged gain show that leaving an edit only limits it.
    Leave(window.MINLEV, "12");
    EXPECT_EQ(window.MINLEV->text().toStdString(), "10.0");
    EXPECT_EQ(GainBiasSettings.MinLevel, 10.0);
    EXPECT_EQ(Shown(window.Gain), "100.0");  // no calculation on leaving

    // The burden box hands the input over to the resistor and current edits and locks the voltage
    // levels, which are then derived from them.
    window.Custom2->click();
    EXPECT_TRUE(window.ResistorValue->isEnabled());
    EXPECT_FALSE(window.MINLEV->isEnabled());
    EXPECT_EQ(Picture(), QStringLiteral("SCH2"));
    Leave(window.ResistorValue, "150");
    EXPECT_EQ(window.ResistorValue->text().toStdString(), "200.0");
    Leave(window.ResistorValue, "2000");
    EXPECT_EQ(window.ResistorValue->text().toStdString(), "1000.0");
    EXPECT_TRUE(messages.shown().empty());

    // Equal burden currents: quiet on leaving a current, a warning on leaving the resistor.
    Leave(window.MINLEV2, "25");
    EXPECT_EQ(window.MINLEV2->text().toStdString(), "20.0");
    EXPECT_TRUE(messages.shown().empty());
    // Leaving the resistor runs the conversion with its warning, and the equal currents are
    // refused now. The list must hold exactly one text, so the earlier steps added none.
    Leave(window.ResistorValue, "250");
    EXPECT_EQ(Warnings(), std::vector<std::string>{EqualLevels});
}

TEST_F(GainBiasWindow, BurdenResistorTurnsTheCurrentsIntoVoltsAndCalculates)
{
    window.show();
    window.Custom2->click();
    // With 250 ohms, 4 mA becomes 1.0 V and 20 mA becomes 5.0 V. Gain 225.0 and bias -25.0 appear
    // without a click on Calculate, unlike after leaving a level edit.
    Leave(window.ResistorValue, "250");
    Leave(window.MINLEV2, "4");
    Leave(window.MAXLEV2, "20");
    EXPECT_EQ(window.MINLEV->text().toStdString(), "1.0");
    EXPECT_EQ(window.MAXLEV->text().toStdString(), "5.0");
    EXPECT_EQ(Shown(window.Gain), "225.0");
    EXPECT_EQ(Shown(window.Bias), "-25.0");
    EXPECT_TRUE(messages.shown().empty());
}

TEST_F(GainBiasWindow, ReturnStoresTheTypedLevelAsItIs)
{
    window.show();
    window.MINLEV->clear();
    // The edit drops the letter and keeps the minus sign. Return then stores -3.0 without the
    // limit of 0 that leaving the edit would apply.
    QTest::keyClicks(window.MINLEV, QStringLiteral("-3x"));
    QTest::keyClick(window.MINLEV, Qt::Key_Return);
    EXPECT_EQ(GainBiasSettings.MinLevel, -3.0);
    EXPECT_EQ(window.MINLEV->text().toStdString(), "-3.0");

    window.Custom2->click();
    window.ResistorValue->clear();
    // The resistor edit accepts no minus sign, so only "25" arrives. It stays below the lower
    // limit of 200 because the edit has not been left.
    QTest::keyClicks(window.ResistorValue, QStringLiteral("-25"));
    EXPECT_EQ(window.ResistorValue->text().toStdString(), "25");
}

TEST_F(GainBiasWindow, CalculateWarnsOfARefusedRange)
{
    window.show();
    window.TERMA2->click();
    // 20 down to 6 mA is a reversed range that does not end at 4.0, so Calculate refuses it.
    // Leaving the two edits adds no warning of its own.
    Leave(window.MAXLEV, "6");
    Leave(window.MINLEV, "20");
    window.Calcu->click();
    // Switching to A1 resets the range to volts, so the second refusal comes from the equal levels
    // alone.
    window.TERMA1->click();
    Leave(window.MINLEV, "5");
    Leave(window.MAXLEV, "5");
    window.Calcu->click();
    EXPECT_EQ(Warnings(), (std::vector<std::string>{"Maximum value has to \"4.0mA\" for reverse operation!",
                                                    EqualLevels}));
}

TEST_F(GainBiasWindow, TransferFillsTheTerminalsResultAndCloses)
{
    // The driver works inside exec(), which returns once the transfer has closed the window.
    AnswerWindow driver(QStringLiteral("BG"), [this](QWidget *) {
        Leave(window.MINLEV, "2");
        // Calculate is not pressed first, so the transfer has to work out the result itself. For 2
        // to 10 V the bias is -2/8 or -25 %, and the gain is 125 less 25, which is 100.
        window.F3OK->click();
    });
    EXPECT_EQ(window.exec(), QDialog::Accepted);
    EXPECT_TRUE(GainBiasResult.A1Transferred);
    EXPECT_FALSE(GainBiasResult.A2Transferred);
    EXPECT_EQ(GainBiasResult.A1.SignalKind, 0);
    EXPECT_EQ(GainBiasResult.A1.GainText.toStdString(), "100.0");
    EXPECT_EQ(GainBiasResult.A1.BiasText.toStdString(), "-25.0");
    EXPECT_TRUE(messages.shown().empty());
}

TEST_F(GainBiasWindow, TransferRefusesAGainBeyondTheDrivesRange)
{
    const struct {
        const char *min;
        const char *max;
        const char *gain;
    } ranges[] = {{"0", "0.5", "2000.0"}, {"8", "0", "-125.0"}};
    for (const auto &range : ranges) {
        // The same window and message script serve both passes, so the boxes of the first must be
        // cleared for the single warning to be checked.
        messages.clear();
        bool stayedOpen = false;
        AnswerWindow driver(QStringLiteral("BG"), [&](QWidget *) {
            Leave(window.MINLEV, range.min);
            Leave(window.MAXLEV, range.max);
            window.F3OK->click();
            stayedOpen = window.isVisible();
            // The refused transfer keeps the window open for correction, so it has to be closed
            // here for exec() to return.
            window.CloseB->click();
        });
        EXPECT_EQ(window.exec(), QDialog::Rejected);
        EXPECT_TRUE(stayedOpen);
        // The refused gain stays on show, so the user can see which number was out of range.
        EXPECT_EQ(Shown(window.Gain), range.gain);
        EXPECT_EQ(Warnings(), std::vector<std::string>{GainRefused});
        EXPECT_FALSE(GainBiasResult.A1Transferred);
    }
}

TEST_F(GainBiasWindow, CloseAfterAnEarlierTransferLeavesBothFlagsClear)
{
    // These stand for a transfer made in an earlier showing. Closing without a new one must clear
    // both flags but keep the stored texts, so callers have to go by the flags and not by the
    // texts.
    GainBiasResult.A1Transferred = true;
    GainBiasResult.A2Transferred = true;
    GainBiasResult.A1.GainText = QStringLiteral("150.0");
    AnswerWindow driver(QStringLiteral("BG"), [this](QWidget *) { window.CloseB->click(); });
    EXPECT_EQ(window.exec(), QDialog::Rejected);
    EXPECT_FALSE(GainBiasResult.A1Transferred);
    EXPECT_FALSE(GainBiasResult.A2Transferred);
    EXPECT_EQ(GainBiasResult.A1.GainText.toStdString(), "150.0");
}

TEST_F(GainBiasWindow, HelpOpensItsTopic)
{
    // The recorder has to exist before the click, since it catches the topic the button asks for.
    ShownHelp help;
    window.Help->click();
    EXPECT_EQ(help.Topic(), QStringLiteral("Gain_Bias_Calculator"));
}

} // namespace
} // namespace pemtra::test
