// The status and monitor reports: what each fills from its window (lamps,
// terminals, values, faults, the link or demo, the PI tuner and its chart),
// the template and file names, and the e-mail and export flows on the report
// layer.

#include "operation/windows/MonitorPanelWindow.h"
#include "operation/windows/MonitorReport.h"
#include "operation/windows/StatusReport.h"
#include "operation/windows/StatusWindow.h"

#include "comm/CommState.h"
#include "drive_model/DriveState.h"
#include "drive_model/ProjectInformation.h"
#include "platform/AppState.h"
#include "platform/FileDialogs.h"
#include "platform/MessageLayer.h"
#include "platform/windows/AnalogDisplay.h"
#include "platform/windows/Led.h"
#include "platform/windows/StripChart.h"
#include "tests/KeypadTestSupport.h"
#include "tests/ReportTestSupport.h"
#include "tests/SettingsSandbox.h"
#include "tests/TestSupport.h"
#include "tests/ScriptedFileDialogs.h"
#include "tests/ScriptedMessages.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace pemtra::test {
namespace {

TEST(StatusReport, LampsTerminalsValuesAndFaultsAsTheWindowShowsThem)
{
    StatusReportInput input;
    input.Setpoint = QStringLiteral("12.3");
    input.SetpointUnit = QStringLiteral("PSI");
    input.Feedback = QStringLiteral("0.0");
    input.FeedbackUnit = QStringLiteral("PSI");
    input.Monitors = {QStringLiteral("45.00"), QStringLiteral("3.20"), QStringLiteral("460.0")};
    input.MonitorUnits = {QStringLiteral("Hz"), QStringLiteral("A"), QStringLiteral("V")};
    input.Ready = true;
    input.Fault = true;
    input.Sleep = true;
    input.AlarmDescription = QStringLiteral("Low Feedback <LFB>");
    // Each pair lands in FaultLabelN (the code) and FaultLabelND (the description), counted from
    // 1. The blank that ends "PUF " is there on purpose: the code has to reach the report
    // untrimmed.
    input.Faults = {{{QStringLiteral("OC"), QStringLiteral("Overcurrent")},
                     {QStringLiteral("OV"), QStringLiteral("Overvoltage fault")},
                     {QStringLiteral("---"), QStringLiteral("None")},
                     {QStringLiteral("---"), QStringLiteral("None")},
                     {QStringLiteral("PUF "), QStringLiteral("Fuse Blown")}}};
    // The array counts from 0 and the terminals from S1, so the true values at 1 and 4 become
    // "(S2) (S5) ". Each name brings its own trailing blank, which the expected text keeps.
    input.Inputs = {false, true, false, false, true, false, false};
    const platform::ReportFill fill = StatusReportFill(input);

    // The lamps the input leaves unset (run, stop, alarm) have to read "OFF", so this table also
    // relies on the defaults of StatusReportInput. The alarm text keeps its angle brackets,
    // because the fill holds plain text; escaping is for the export that writes markup.
    const std::pair<const char *, const char *> expected[] = {
        {"VAL1", "12.30 PSI"},         {"VAL2", "0.00 PSI"},
        {"MONVAL1", "45.00 Hz"},       {"MONVAL2", "3.20 A"},
        {"MONVAL3", "460.0 V"},        {"READY_ACTIVE", "ON"},
        {"RUN_ACTIVE", "OFF"},         {"STOP_ACTIVE", "OFF"},
        {"ALARM_ACTIVE", "OFF"},       {"FAULT_ACTIVE", "ON"},
        {"CUSTOM1STATUS", "OFF"},      {"CUSTOM2STATUS", "OFF"},
        {"CUSTOM3STATUS", "ON"},       {"AlarLabel", "Low Feedback <LFB>"},
        {"FaultLabel1", "OC"},         {"FaultLabel1D", "Overcurrent"},
        {"FaultLabel2", "OV"},         {"FaultLabel2D", "Overvoltage fault"},
        {"FaultLabel5", "PUF "},       {"FaultLabel5D", "Fuse Blown"},
        {"DIGIN_Label", "(S2) (S5) "}, {"DIGOUT_Label", ""},
        {"ONLINE_Label", "OFFLINE"},   {"PrintFooter", platform::ReportFooterText}};
    for (const auto &[object, text] : expected)
        EXPECT_EQ(fill.Text(QLatin1String(object)), QString::fromLatin1(text)) << object;

    // Each output flag stands for a contact pair: M1 prints "(M1-M2) " and M3 prints "(M3-M4) ".
    // Both together come in that order, and clearing M1 must leave the other pair alone.
    input.M1 = true;
    input.M3 = true;
    EXPECT_EQ(StatusReportFill(input).Text(QStringLiteral("DIGOUT_Label")), QStringLiteral("(M1-M2) (M3-M4) "));
    input.M1 = false;
    EXPECT_EQ(StatusReportFill(input).Text(QStringLiteral("DIGOUT_Label")), QStringLiteral("(M3-M4) "));
}

TEST(StatusReport, LinkTextNamesTheDemoOnlyWhileOffline)
{
    struct Case {
        bool online;
        bool demo;
        const char *text;
    };
    // These are the four combinations of the two flags. The link outranks the demo: online with
    // the demo flag still set reads "ONLINE", and the flag only chooses between the two offline
    // texts.
    const Case cases[] = {{false, true, "DEMO MODE"}, {false, false, "OFFLINE"}, {true, false, "ONLINE"},
                          {true, true, "ONLINE"}};
    for (const Case &c : cases) EXPECT_EQ(ReportLinkText(c.online, c.demo), QString::fromLatin1(c.text));
}

// A report window over a program folder and a temporary folder of its own.
class ReportWindows : public ::testing::Test {
protected:
    // The paths have to be in place before a test asks a window for its report job: the template
    // is looked for under ProgramPath, and the mail attachment is put under TempDir. Only two
    // information lines are stored, so the rest of the project's lines are empty in the report.
    void SetUp() override
    {
        ProgramPaths.ProgramPath = programFolder.path();
        ProgramPaths.TempDir = tempFolder.path();
        StoreProjectInfo(QStringLiteral("Plant"), QStringLiteral("Operator"),
                         {QStringLiteral("line 1"), QStringLiteral("line 2")});
    }

    // Members are destroyed in reverse order, so the two temporary folders are removed first and
    // the settings sandbox goes last.
    SettingsSandbox settings;
    platform::ScriptedMessages messages;
    QTemporaryDir programFolder;
    QTemporaryDir tempFolder;
};

TEST_F(ReportWindows, StatusReportOfTheOfflineDemoWithItsLitInputs)
{
    TStatFault w;
    w.show();
    w.DemoButton->click();
    ASSERT_TRUE(w.DemoTimer->isActive());
    // The lamps are set by hand after the demo has started, so the expected terminals do not
    // depend on what the demo lights. The test runs no event loop between here and ReportContents,
    // so no DemoTimer tick changes them in between.
    for (size_t i = 0; i < w.S.size(); ++i) w.S[i]->setLit(i == 1 || i == 4);
    w.M1->setLit(false);
    w.M3->setLit(false);
    const platform::ReportFill fill = w.ReportContents();
    EXPECT_EQ(fill.Text(QStringLiteral("ONLINE_Label")), QStringLiteral("DEMO MODE"));
    EXPECT_EQ(fill.Text(QStringLiteral("DIGIN_Label")), QStringLiteral("(S2) (S5) "));
    EXPECT_EQ(fill.Text(QStringLiteral("DIGOUT_Label")), QString());
    // The demo decides the number, so the report is compared with what U02 shows at this moment
    // and only the unit is fixed.
    EXPECT_EQ(fill.Text(QStringLiteral("MONVAL1")), w.U02->text() + QStringLiteral(" Hz"));
    EXPECT_EQ(fill.Text(QStringLiteral("ProjectName")), QStringLiteral("Plant"));
    // Each information line with its break, empty ones included.
    const QString info = *fill.Text(QStringLiteral("UserInfo"));
    EXPECT_TRUE(info.startsWith(QStringLiteral("line 1\nline 2\n\n")));
    // The count of 20 breaks stands for 20 information lines: the two stored in SetUp and 18 empty
    // ones. Dropping the empty lines would shift whatever the template prints below them.
    EXPECT_EQ(info.count(QLatin1Char('\n')), 20);

    const platform::ReportJob job = platform::MakeReportJob(w);
    EXPECT_EQ(job.TemplatePath, programFolder.filePath(QStringLiteral("STATUSREPORT.fr3")));
    EXPECT_EQ(job.FileSubject, QStringLiteral("Pemtra PROJECT Status"));
    EXPECT_EQ(platform::ReportMailAttachmentPath(w), tempFolder.filePath(QStringLiteral("Pemtra PROJECT Status.pdf")));
    w.close();
}

TEST_F(ReportWindows, MailWithoutATemplateSendsNothingAndTheStatusReturns)
{
    TStatFault w;
    RecordingReportMailer mailer(w.MAILSTAT);
    w.Addr->setText(QStringLiteral("service@tolvane.example"));
    // The program folder is a fresh temporary one without STATUSREPORT.fr3, so no PDF can be made.
    // The click must then give up before the mailer is called, and still put the status text back
    // to "-" and leave the button usable.
    w.CreateMail->click();
    EXPECT_TRUE(mailer.sent.empty());
    EXPECT_EQ(w.MAILSTAT->text(), QStringLiteral("-"));
    EXPECT_TRUE(w.CreateMail->isEnabled());
    EXPECT_FALSE(QFile::exists(platform::ReportMailAttachmentPath(w)));
}

TEST_F(ReportWindows, StatusMailHandsThePdfAndTheWindowsTextsToTheMailClient)
{
    if (!ReportLayerWrites()) GTEST_SKIP() << "the report layer is still the placeholder that writes nothing";
    ASSERT_TRUE(CopyShippedReportTemplates(programFolder.path()));
    TStatFault w;
    // The mailer is given the status label so that it can note the label's text during the
    // hand-over. By the time click() returns the label is back at "-", so the text in between
    // could not be checked from here.
    RecordingReportMailer mailer(w.MAILSTAT);
    w.Addr->setText(QStringLiteral("service@tolvane.example"));
    w.SUBJECT->setText(QStringLiteral("Pump 3"));
    w.Memo1->setPlainText(QStringLiteral("Fault at start-up."));
    w.CreateMail->click();
    // This has to be an ASSERT: front() on an empty list is undefined, so the test must end here
    // if nothing was sent.
    ASSERT_EQ(mailer.sent.size(), 1u);
    const RecordedReportMail &sent = mailer.sent.front();
    EXPECT_EQ(sent.Mail.RecipientAddress, QStringLiteral("service@tolvane.example"));
    EXPECT_EQ(sent.Mail.Subject, QStringLiteral("Pump 3"));
    EXPECT_EQ(sent.Mail.Body, QStringLiteral("Fault at start-up."));
    EXPECT_EQ(sent.Mail.AttachmentPath, tempFolder.filePath(QStringLiteral("Pemtra PROJECT Status.pdf")));
    EXPECT_TRUE(sent.AttachmentThere);
    EXPECT_EQ(sent.StatusWhileSending, QStringLiteral("Opening email program..."));
    EXPECT_EQ(w.MAILSTAT->text(), QStringLiteral("-"));
}

class MonitorReportWindow : public ReportWindows, protected KeypadTestParts {
protected:
    void SetUp() override
    {
        // The override replaces the base SetUp, so it is called by hand. Without it the report
        // paths and the project information would not be set for these tests.
        ReportWindows::SetUp();
        PrepareKeypadMonitors();
        DriveSelection.SoftwareVersionIndex = 6;
        DriveSelection.SoftwareNumber = 30031;
        AppState.DemoMode = true;
    }
};

TEST_F(MonitorReportWindow, DemoReportCarriesTheSignalsThePiTunerItsChartAndNoNetwork)
{
    TMoni w;
    w.show();
    w.DemoButton->click();
    // The demo feeds the chart over time, so the test waits until five points are there before it
    // takes the report.
    ASSERT_TRUE(WaitFor([&] { return w.PIDCHART->data().pointCount() >= 5; }));
    const platform::ReportFill fill = w.ReportContents();
    for (int slot = 1; slot <= 4; ++slot) {
        SCOPED_TRACE(slot);
        // The slots are used from index 1, matching the numbers in the report's object names;
        // element 0 is not touched.
        const MonitorMeterSlot &s = w.Slots[static_cast<size_t>(slot)];
        EXPECT_EQ(fill.Text(QStringLiteral("SIGNAL%1").arg(slot)), s.MonSig->currentText());
        // The units text begins with its own blank.
        EXPECT_EQ(fill.Text(QStringLiteral("VAL%1").arg(slot)), s.V->text() + QLatin1Char(' ') + s.V->unitsText());
        EXPECT_EQ(fill.Text(QStringLiteral("NODE%1").arg(slot)), QStringLiteral("<No Network>"));
    }
    EXPECT_EQ(fill.Text(QStringLiteral("SIGNAL1")), QStringLiteral("System Set-point"));
    EXPECT_EQ(fill.Text(QStringLiteral("PIDSIG1")), w.PFBV->text());
    EXPECT_TRUE(fill.Text(QStringLiteral("PIDSIG3"))->endsWith(QStringLiteral(" %")));
    EXPECT_EQ(fill.Text(QStringLiteral("PIDVAL1")), w.PGAIN_LBL->text());
    // The integral time gets "s." with no blank before it, unlike the monitor values, whose units
    // text brings its own blank.
    EXPECT_EQ(fill.Text(QStringLiteral("PIDVAL2")), w.ITIME_LBL->text() + QStringLiteral("s."));
    EXPECT_EQ(fill.Text(QStringLiteral("ONLINE_Label")), QStringLiteral("DEMO MODE"));
    EXPECT_EQ(fill.Visible(QStringLiteral("CHART01")), true);
    // The picture is dereferenced below, so a missing one must end the test here.
    ASSERT_TRUE(fill.Picture(QStringLiteral("CHART01")));
    // The chart's page was never shown: the chart is drawn at a size of its own.
    EXPECT_GE(fill.Picture(QStringLiteral("CHART01"))->width(), 400);
    EXPECT_EQ(w.ReportTemplateName(), QStringLiteral("MONREPORT.fr3"));
    EXPECT_EQ(platform::MakeReportJob(w).FileSubject, QStringLiteral("Pemtra PROJECT Monitor"));
    w.close();
}

TEST(MonitorReport, AChartThatCouldNotBeTakenHidesItsPicture)
{
    // An input left at its defaults carries no chart. The fill then says outright that CHART01 is
    // hidden, besides giving no picture for it.
    const platform::ReportFill fill = MonitorReportFill(MonitorReportInput());
    EXPECT_EQ(fill.Visible(QStringLiteral("CHART01")), false);
    EXPECT_FALSE(fill.Picture(QStringLiteral("CHART01")));
}

TEST_F(MonitorReportWindow, HtmlExportEscapesTheNodesAndNamesTheDemo)
{
    if (!ReportLayerWrites()) GTEST_SKIP() << "the report layer is still the placeholder that writes nothing";
    ASSERT_TRUE(CopyShippedReportTemplates(programFolder.path()));
    TMoni w;
    w.show();
    w.DemoButton->click();
    platform::ScriptedFileDialogs dialogs;
    const QString chosen = tempFolder.filePath(QStringLiteral("monitor.htm"));
    // The answer is queued before the click, because the export asks for its file name while
    // click() is still running.
    dialogs.answer(chosen);
    w.findChild<QPushButton *>(QStringLiteral("HTM"))->click();
    ASSERT_EQ(dialogs.shown().size(), 1u);
    EXPECT_TRUE(dialogs.last().fileName.startsWith(QStringLiteral("Pemtra PROJECT Monitor")))
        << dialogs.last().fileName.toStdString();
    QFile file(chosen);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(file.readAll());
    // The fill carries the node text as "<No Network>", as the demo report test shows, so the
    // escaping has to happen on the way into the HTML. Left raw, a browser would take it for a tag
    // and show nothing. Both checks are needed: the escaped form present and the raw one absent.
    EXPECT_TRUE(html.contains(QStringLiteral("&lt;No Network&gt;")));
    EXPECT_FALSE(html.contains(QStringLiteral("<No Network>")));
    EXPECT_TRUE(html.contains(QStringLiteral("DEMO MODE")));
    w.close();
}

} // namespace
} // namespace pemtra::test
