/*
 * Drives the project and report information windows through their named controls and checks what
 * reaches the shared records. Showing a window copies the record into its fields, and the
 * view-only flag in DialogResults decides which buttons appear, so both have to be set before the
 * window is shown. Project information is written back by accepting, or by the close button in
 * view-only mode, while cancelling leaves it alone. The report window behaves differently: its
 * edited text is kept even after cancel.
 */
#include "platform/DialogResults.h"
#include "drive_model/windows/ProjectInfoWindows.h"
#include "drive_model/ProjectInformation.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

using namespace pemtra;

namespace {

// Gives each test a new window and a known record. The record and the flags are global, so they
// are reset on both sides of a test.
class ProjectInfoWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ProjectInfo = {};
        DialogResults.ProjectInfoViewOnly = false;
        DialogResults.ProjectInfoCancelled = false;
        ProjectInfo.ProjectName = QStringLiteral("Station");
        ProjectInfo.UserName = QStringLiteral("Engineer");
        // The lines count from 1, and 1 and 20 are the two ends of the block; the empty lines
        // between them show whether positions are kept.
        ProjectInfo.InfoLines[1] = QStringLiteral("line one");
        ProjectInfo.InfoLines[20] = QStringLiteral("line twenty");
    }
    void TearDown() override
    {
        ProjectInfo = {};
        DialogResults.ProjectInfoViewOnly = false;
    }

    // Finds a child by both type and object name, so a control of the wrong type counts as
    // missing. EXPECT is used because ASSERT returns without a value and cannot stand in a
    // function that returns one.
    template <typename T>
    T *Control(const char *name)
    {
        T *control = window.findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(control, nullptr) << name;
        return control;
    }

    // The window is built before SetUp fills the record, so the sample texts can reach its fields
    // only when it is shown.
    TUserInformation window;
};

} // namespace

TEST_F(ProjectInfoWindowTest, ControlsCaptionsAndHints)
{
    EXPECT_EQ(window.objectName(), QStringLiteral("UserInformation"));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Project Information"));
    EXPECT_EQ(Control<QPushButton>("F3OK")->text(), QStringLiteral("&Accept"));
    EXPECT_EQ(Control<QPushButton>("F3OK")->toolTip(), QStringLiteral("Accept user information"));
    EXPECT_EQ(Control<QPushButton>("ESCCANCEL")->text(), QStringLiteral("&Cancel"));
    EXPECT_EQ(Control<QPushButton>("ESCCANCEL")->toolTip(), QStringLiteral("Discard changes"));
    EXPECT_EQ(Control<QPushButton>("CloseB")->text(), QStringLiteral("&Close"));
    EXPECT_EQ(Control<QPushButton>("CloseB")->toolTip(), QStringLiteral("Close user information screen"));
    // These calls need no check around them, since Control itself reports a missing child.
    Control<QLineEdit>("ProjectName");
    Control<QLineEdit>("username");
    Control<QPlainTextEdit>("USERBLOCK");
}

TEST_F(ProjectInfoWindowTest, ShowingFillsTheFieldsAndPicksTheButtons)
{
    // One window goes through both modes, so the second pass also has to undo the button choice of
    // the first.
    for (bool viewOnly : {false, true}) {
        SCOPED_TRACE(viewOnly);
        DialogResults.ProjectInfoViewOnly = viewOnly;
        // FormShow is called directly, which fills the fields without putting the window on the
        // screen.
        window.FormShow();
        // Showing marks the dialog as cancelled in advance, so every way out that does not store
        // counts as a cancel.
        EXPECT_TRUE(DialogResults.ProjectInfoCancelled);
        EXPECT_EQ(Control<QLineEdit>("ProjectName")->text(), QStringLiteral("Station"));
        EXPECT_EQ(Control<QLineEdit>("username")->text(), QStringLiteral("Engineer"));
        auto *memo = Control<QPlainTextEdit>("USERBLOCK");
        // Only two lines have text, but the empty ones are kept, which leaves "line twenty" as
        // block 20.
        EXPECT_EQ(memo->blockCount(), 20);
        EXPECT_EQ(memo->toPlainText().split(QLatin1Char('\n')).last(), QStringLiteral("line twenty"));
        EXPECT_EQ(memo->textCursor().position(), 0);
        // The text can be edited in both modes; view-only changes the buttons, not the memo.
        EXPECT_FALSE(memo->isReadOnly());
        // isHidden reports whether the button itself was hidden. isVisible would be false for all
        // three here, because their window is not on the screen.
        EXPECT_EQ(Control<QPushButton>("F3OK")->isHidden(), viewOnly);
        EXPECT_EQ(Control<QPushButton>("ESCCANCEL")->isHidden(), viewOnly);
        EXPECT_EQ(Control<QPushButton>("CloseB")->isHidden(), !viewOnly);
    }
}

TEST_F(ProjectInfoWindowTest, AcceptStoresWithinTheLimits)
{
    window.FormShow();
    QStringList lines;
    // The input goes past each limit: 25 lines where 20 are kept, and a second line of 100
    // characters where 80 are kept.
    for (int k = 1; k <= 25; ++k) lines.append(k == 2 ? QString(100, QLatin1Char('x')) : QStringLiteral("row %1").arg(k));
    Control<QPlainTextEdit>("USERBLOCK")->setPlainText(lines.join(QLatin1Char('\n')));
    Control<QLineEdit>("ProjectName")->setText(QString(70, QLatin1Char('p')));
    Control<QLineEdit>("username")->setText(QStringLiteral("Someone"));
    Control<QPushButton>("F3OK")->click();

    EXPECT_FALSE(DialogResults.ProjectInfoCancelled);
    EXPECT_EQ(window.result(), QDialog::Accepted);
    // The 70 characters entered are cut to 60.
    EXPECT_EQ(ProjectInfo.ProjectName, QString(60, QLatin1Char('p')));
    EXPECT_EQ(ProjectInfo.UserName, QStringLiteral("Someone"));
    EXPECT_EQ(ProjectInfo.InfoLines[1], QStringLiteral("row 1"));
    EXPECT_EQ(ProjectInfo.InfoLines[2], QString(80, QLatin1Char('x')));
    // Row 20 lands in the last line; rows 21 to 25 are dropped and do not push earlier ones out.
    EXPECT_EQ(ProjectInfo.InfoLines[20], QStringLiteral("row 20"));
}

TEST_F(ProjectInfoWindowTest, CancelAndTheCloseBoxStoreNothing)
{
    const ProjectInfoRecord original = ProjectInfo;
    // SetUp leaves the cancelled flag false, so the true value checked next comes from showing the
    // window.
    window.show();
    EXPECT_TRUE(DialogResults.ProjectInfoCancelled);
    Control<QLineEdit>("ProjectName")->setText(QStringLiteral("changed"));
    window.close();  // the close box
    EXPECT_TRUE(DialogResults.ProjectInfoCancelled);
    EXPECT_EQ(ProjectInfo.ProjectName, original.ProjectName);

    window.show();
    Control<QLineEdit>("ProjectName")->setText(QStringLiteral("changed"));
    Control<QPushButton>("ESCCANCEL")->click();
    EXPECT_TRUE(DialogResults.ProjectInfoCancelled);
    EXPECT_EQ(ProjectInfo.ProjectName, original.ProjectName);
    EXPECT_EQ(ProjectInfo.InfoLines, original.InfoLines);
    // The next showing refills the fields.
    window.show();
    EXPECT_EQ(Control<QLineEdit>("ProjectName")->text(), original.ProjectName);
    window.close();
}

TEST_F(ProjectInfoWindowTest, CloseInViewOnlyModeStoresTheEdits)
{
    DialogResults.ProjectInfoViewOnly = true;
    // ShowProjectInformation has no window argument and uses the registered one, so the fixture's
    // window is registered first.
    RegisterProjectInformationView(&window);
    // The modal path the file writer takes; the button is pressed once the window is up.
    QTimer::singleShot(0, &window, [this] {
        // This runs from the event loop once the window is up. Text set before the showing would
        // be replaced when the fields are filled from the record.
        Control<QPlainTextEdit>("USERBLOCK")->setPlainText(QStringLiteral("noted while viewing"));
        Control<QPushButton>("CloseB")->click();
    });
    ShowProjectInformation();
    // The window is destroyed with the fixture, so the registration must not outlast the test.
    RegisterProjectInformationView(nullptr);
    EXPECT_FALSE(DialogResults.ProjectInfoCancelled);
    EXPECT_EQ(ProjectInfo.InfoLines[1], QStringLiteral("noted while viewing"));
    // The single line replaces the whole block, so the lines after it are stored as empty and keep
    // no old text.
    EXPECT_TRUE(ProjectInfo.InfoLines[2].isEmpty());
    EXPECT_EQ(ProjectInfo.ProjectName, QStringLiteral("Station"));
}

TEST(ProjectInformation, ClearEmptiesEverything)
{
    StoreProjectInfo(QStringLiteral("a"), QStringLiteral("b"), {QStringLiteral("c")});
    // One line was stored, but the list is filled up to its fixed length of 20 with empty texts.
    EXPECT_EQ(ProjectInfoLines().size(), 20);
    EXPECT_EQ(ProjectInfoLines().first(), QStringLiteral("c"));
    ClearProjectInfo();
    EXPECT_TRUE(ProjectInfo.ProjectName.isEmpty());
    EXPECT_TRUE(ProjectInfo.UserName.isEmpty());
    // A cleared record still gives 20 empty lines and not an empty list.
    EXPECT_EQ(ProjectInfoLines(), QStringList(20, QString()));
}

TEST(ReportInformationWindow, ButtonsMemoAndText)
{
    ReportInfo.Text = QStringLiteral("first comment");
    DialogResults.ReportInfoViewOnly = false;
    TUserInformation2 window;
    EXPECT_EQ(window.objectName(), QStringLiteral("UserInformation2"));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Report Info"));
    auto *memo = window.findChild<QPlainTextEdit *>(QStringLiteral("USERBLOCK"));
    auto *accept = window.findChild<QPushButton *>(QStringLiteral("F3OK"));
    auto *cancel = window.findChild<QPushButton *>(QStringLiteral("ESCCANCEL"));
    auto *close = window.findChild<QPushButton *>(QStringLiteral("CloseB"));
    // The test stops here if a control is missing, because the pointers are used directly from now
    // on.
    ASSERT_TRUE(memo && accept && cancel && close);
    EXPECT_EQ(accept->text(), QStringLiteral("&Accept"));
    EXPECT_EQ(cancel->text(), QStringLiteral("&Cancel"));
    EXPECT_EQ(close->text(), QStringLiteral("&Close"));

    window.show();
    // The title changes on showing: the window is built as "Report Info" and becomes "Report
    // Information".
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Report Information"));
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("first comment"));
    EXPECT_FALSE(memo->isReadOnly());
    EXPECT_TRUE(close->isHidden());
    memo->setPlainText(QStringLiteral("edited"));
    cancel->click();  // closes without undoing the edit
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(ReportInfo.Text, QStringLiteral("edited"));

    DialogResults.ReportInfoViewOnly = true;
    window.show();
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("edited"));
    // Unlike the project window, this one locks its memo in view-only mode.
    EXPECT_TRUE(memo->isReadOnly());
    EXPECT_TRUE(accept->isHidden());
    EXPECT_TRUE(cancel->isHidden());
    EXPECT_FALSE(close->isHidden());
    close->click();
    EXPECT_FALSE(window.isVisible());
    // No fixture cleans up after this test, so it resets the global flag and the report text
    // itself.
    DialogResults.ReportInfoViewOnly = false;
    ReportInfo = {};
}
