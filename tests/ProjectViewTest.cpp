// "New Project...": New shows it once the project was set up, and each of its
// choices on the started program, offline and against the emulated drive.

#include "app/ProjectView.h"

#include "app/FileCommands.h"
#include "app/MainCommands.h"
#include "comm/CommState.h"
#include "comm/TransferState.h"
#include "drive_model/DriveTableBuild.h"
#include "drive_model/DriveTables.h"
#include "param_edit/ParamEditState.h"
#include "param_edit/ParameterOverview.h"
#include "param_edit/windows/ParameterOverviewWindow.h"
#include "platform/AppState.h"
#include "platform/DialogResults.h"
#include "platform/MessageLayer.h"
#include "platform/windows/Link.h"
#include "tests/DriveTableSandbox.h"
#include "tests/NamedWindows.h"
#include "tests/RunningProgram.h"
#include "tests/SettingsSandbox.h"
#include "tests/ScriptedMessages.h"

#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace pemtra::test {
namespace {

using platform::ModalResult;

// Compared verbatim with the box shown offline, so the two carriage returns and the spacing are
// part of the expected text.
const QString kSetupQuestion = QStringLiteral(
    "This option is only available when communication with the Pemtra has been established!\r\rWould you "
    "like to setup communication now?");

// The mouse click is delivered synchronously, so whatever a choice opens runs inside this call.
// Anything that answers a modal window or a message must therefore be set up before it.
void Click(QWidget *link) { QTest::mouseClick(link, Qt::LeftButton); }

// Runs the started program with the launcher open on its main form. The member order matters: the
// sandboxes, the message script and the tables exist before the program starts, and the launcher,
// built last on the form, is destroyed before its parent could delete it.
class ProjectView : public ::testing::Test {
protected:
    void SetUp() override
    {
        NoResultsWindowAfterReadOrOpen();
        // Shown here so that a later isVisible() of false means the choice closed the launcher,
        // not that it was never open.
        launcher.show();
    }

    DriveTableSandbox sandbox;
    SettingsSandbox settings;
    platform::ScriptedMessages messages;
    ProgramTables tables;
    RunningProgram program;
    TProjectView launcher{&program.form};
};

TEST_F(ProjectView, FourChoicesEachAPictureAndALinkWithItsHint)
{
    EXPECT_EQ(launcher.windowTitle(), QStringLiteral("New Project..."));
    const char *const captions[] = {"Run Setup Wizard", "View/Edit Parameters", "Print all parameters",
                                    "Read all parameters from Pemtra"};
    const char *const hints[] = {"Run Setup Wizard", "View, Print Preview, Export or E-Mail all parameters",
                                 "Print parameter report", "Read all parameters from the Pemtra Controller"};
    // The index ties link, picture, caption and hint together. The other tests rely on the same
    // order: 0 wizard, 1 view, 2 print, 3 read.
    for (size_t i = 0; i < launcher.Links.size(); ++i) {
        EXPECT_EQ(launcher.Links[i]->text(), QLatin1String(captions[i]));
        EXPECT_EQ(launcher.Links[i]->toolTip(), QLatin1String(hints[i]));
        EXPECT_EQ(launcher.Pictures[i]->toolTip(), QLatin1String(hints[i]));
    }
    EXPECT_EQ(launcher.CloseB->text(), QStringLiteral("&Close"));
}

TEST_F(ProjectView, ViewEditClosesTheLauncherThenShowsTheProgramOverview)
{
    // Starts from a mode other than 0, so the 0 expected at the end proves that the choice set it.
    ParameterViewState.OverviewMode = 5;
    QString shown;
    AnswerWindow driver(QStringLiteral("PRMVIEW1"), [&](QWidget *modal) {
        // If some other window opens instead, its object name lands in the comparison below and
        // the failure names it.
        shown = modal == PRMVIEW1 ? modal->windowTitle() : modal->objectName();
        CloseWindow(modal);
    });
    Click(launcher.Links[1]);
    EXPECT_FALSE(launcher.isVisible());
    EXPECT_EQ(shown, QStringLiteral("Active Parameters: Program Memory"));
    EXPECT_EQ(ParameterViewState.OverviewMode, 0);
}

TEST_F(ProjectView, PrintAllAfterTheModifiedViewPrintsTheWholeProgramViewWithoutShowingTheOverview)
{
    ParameterDef &accel = ParameterTable[FindParameterIndex(QStringLiteral("C1-01"))];
    // One value away from its default gives the Modified view something to list.
    accel.ActiveValue() = accel.Default + 1;
    ParameterViewState.OverviewMode = 5;
    // Leaves the rows and the view of an earlier, filtered overview behind. Printing has to
    // replace both rather than reuse them.
    FillParameterOverview(static_cast<int16_t>(DriveSelection.ControlMode), DriveSelection.CapacityCode, QString(), 0,
                          0, OverviewView::Modified, false);
    // The count is taken now because the print refills the same rows.
    const size_t modifiedRows = OverviewReportRows.Rows.size();

    // Printing shows no window, the overview included.
    NoModalWindow none;
    // Clicks the picture, not the link, so this also covers that both start the same choice.
    Click(launcher.Pictures[2]);
    EXPECT_FALSE(launcher.isVisible());
    EXPECT_FALSE(PRMVIEW1->isVisible());
    EXPECT_EQ(ParameterViewState.OverviewMode, 0);
    EXPECT_EQ(OverviewFillArguments.View, OverviewView::Program);
    // The whole program must list more rows than the filtered view; an equal count would mean the
    // old rows were printed.
    EXPECT_GT(OverviewReportRows.Rows.size(), modifiedRows);
    EXPECT_EQ(PRMVIEW1->windowTitle(), QStringLiteral("Active Parameters: Program Memory"));
    EXPECT_EQ(PRMVIEW1->ReportContents().Text(QStringLiteral("ReportTitle")),
              QStringLiteral("Parameter Settings (Program)"));
    EXPECT_EQ(PRMVIEW1->ReportContents().BandRows().size(), OverviewReportRows.Rows.size());
}

TEST_F(ProjectView, ReadAllOfflineAsksToSetUpCommunicationAndStaysOpen)
{
    // No: nothing more.
    messages.answer(ModalResult::No);
    Click(launcher.Links[3]);
    // Fatal on a mismatch, since the next lines index the first message.
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.shown()[0].text, kSetupQuestion);
    EXPECT_EQ(messages.shown()[0].icon, platform::MessageIcon::Information);
    EXPECT_TRUE(launcher.isVisible());

    // Yes: the communication setup, which is closed without a link.
    messages.clear();
    // The list was emptied just before, so the count of one below belongs to this second question
    // alone.
    messages.answer(ModalResult::Yes);
    NamedWindows modals({{"Serialsetup", CloseWindow}});
    Click(launcher.Links[3]);
    EXPECT_EQ(modals.answered(), 1u);
    EXPECT_EQ(messages.shown().size(), 1u);
    EXPECT_TRUE(launcher.isVisible());
    EXPECT_FALSE(AppState.Modified);
}

TEST_F(ProjectView, TheWizardChoiceClosesTheLauncher)
{
    // Offline the wizard command asks for the run mode first; closing that ends it.
    NamedWindows modals({{"QSetupSelection", CloseWindow}});
    Click(launcher.Links[0]);
    EXPECT_FALSE(launcher.isVisible());
    EXPECT_TRUE(messages.shown().empty());
    EXPECT_EQ(modals.answered(), 1u);
}

TEST_F(ProjectView, NewShowsTheLauncherOnlyWhenTheProjectWasSetUp)
{
    AppState.Modified = false;
    // Builds a handler that presses the named button; it captures only the pointer, which stays
    // valid because the names are string literals.
    const auto click = [](const char *button) { return [button](QWidget *modal) { ClickNamed(modal, button); }; };
    {
        NamedWindows modals({{"UserInformation", click("F3OK")}, {"CTRLMETH", click("CtrlOK")}, {"ProjectView", CloseWindow}});
        NewClick();
        // Three answers prove that the launcher followed the two confirmed windows.
        EXPECT_EQ(modals.answered(), 3u);
    }
    {
        // The drive selection cancelled: no launcher.
        NamedWindows modals({{"UserInformation", click("F3OK")}, {"CTRLMETH", CloseWindow}});
        NewClick();
        EXPECT_EQ(modals.answered(), 2u);
    }
}

// The started program linked to the emulated drive over Modbus/TCP.
class ProjectViewOnTheDrive : public ProjectView {
protected:
    void SetUp() override
    {
        // The base set-up comes first because the link needs the program and launcher in place.
        // Messages are cleared last, so those from connecting don't count as messages of the test.
        ProjectView::SetUp();
        emulator = ConnectProgramToDefaultDrive();
        ASSERT_TRUE(emulator);
        // A fatal assertion inside the helper only leaves the helper, so it is checked here to
        // keep the test body from running on a broken link.
        ASSERT_FALSE(HasFatalFailure());
        messages.clear();
    }
    // Runs before the members are destroyed, so the link is dropped while the emulator still
    // exists.
    void TearDown() override { DisconnectDriveLink(); }

    std::unique_ptr<DriveEmulator> emulator;
};

TEST_F(ProjectViewOnTheDrive, ReadAllReadsTheDriveMarksTheProjectChangedAndCloses)
{
    ParameterDef &d101 = ParameterTable[FindParameterIndex(QStringLiteral("d1-01"))];
    // A value planted on the drive side only: finding 42 in the table afterwards means it came
    // over the link.
    emulator->setRegister(d101.Register, 42);
    AppState.Modified = false;
    Click(launcher.Links[3]);
    EXPECT_EQ(ParameterTable[FindParameterIndex(QStringLiteral("d1-01"))].ActiveValue(), 42);
    EXPECT_TRUE(TransferState.ValuesApplied);
    EXPECT_TRUE(AppState.Modified);
    EXPECT_FALSE(launcher.isVisible());
    // No message is expected; each one that did appear is reported with its text.
    for (const platform::MessageBoxRequest &m : messages.shown()) ADD_FAILURE() << m.text.toStdString();
}

} // namespace
} // namespace pemtra::test
