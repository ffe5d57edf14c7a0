// The keypad warning: its answer, and the "Hide dialog" choice kept in the
// settings however the window is closed.

#include "operation/windows/KeypadWarningWindow.h"

#include "platform/DialogResults.h"
#include "platform/ProgramOptions.h"
#include "platform/Reg.h"
#include "tests/NamedWindows.h"
#include "tests/SettingsSandbox.h"

#include <QCheckBox>
#include <QPushButton>
#include <functional>
#include <gtest/gtest.h>

namespace pemtra::test {
namespace {

// Reads the entry back through a new TReg, so the test compares what was stored and not the option
// held in memory. The default "unset" equals neither "1" nor "0", so an entry that was not written
// fails the check.
QString StoredL28()
{
    return TReg(QStringLiteral("SOFTWARE\\Tolvane\\Pemtra\\SETUP"))
        .ReadString(QStringLiteral("PRG"), QStringLiteral("L28"), QStringLiteral("unset"));
}

TEST(KeypadWarning, AnswerAndHideChoiceOnEveryWayOfClosing)
{
    struct Case {
        const char *name;
        bool showBefore;
        bool hide;  // "Hide dialog" as the user leaves it
        std::function<void(TWarning &)> close;
        bool accepted;
        bool showAfter;
    };
    // The close-box row differs from Cancel: both refuse, but Cancel keeps the ticked choice (L28
    // reads 0) while the close box drops it (L28 stays 1).
    const Case cases[] = {
        {"accept", true, false, [](TWarning &w) { w.YesBtn->click(); }, true, true},
        {"accept hiding", true, true, [](TWarning &w) { w.YesBtn->click(); }, true, false},
        {"cancel hiding", true, true, [](TWarning &w) { w.CancelBtn->click(); }, false, false},
        {"close box", true, true, [](TWarning &w) { w.close(); }, false, true},
        {"accept showing again", false, false, [](TWarning &w) { w.YesBtn->click(); }, true, true},
    };
    for (const Case &c : cases) {
        SettingsSandbox settings;
        ProgramOptions.ShowKeypadWarning = c.showBefore;
        DialogResults.KeypadWarningAccepted = true;  // cleared when shown
        TWarning warning;
        bool hideShown = false;
        {
            // Set up before exec(), which blocks until the dialog closes. The callback notes the
            // box's state before changing it.
            AnswerWindow driver(QStringLiteral("Warning"), [&](QWidget *) {
                hideShown = warning.ShowDialog->isChecked();
                warning.ShowDialog->setChecked(c.hide);
                c.close(warning);
            });
            warning.exec();
        }
        // The box is the inverse of the option: showBefore false must show it ticked.
        EXPECT_EQ(hideShown, !c.showBefore) << c.name;
        EXPECT_EQ(DialogResults.KeypadWarningAccepted, c.accepted) << c.name;
        EXPECT_EQ(ProgramOptions.ShowKeypadWarning, c.showAfter) << c.name;
        EXPECT_EQ(StoredL28(), c.showAfter ? QStringLiteral("1") : QStringLiteral("0")) << c.name;
    }
}

} // namespace
} // namespace pemtra::test
