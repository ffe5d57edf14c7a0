// The parameter report: its title and comparison objects by overview mode,
// the choice of template, the network drawing by the number of drives, the
// rows of the overview with their group headers, and the overview window's
// report pages, menu and outputs.

#include "param_edit/windows/ParameterReport.h"
#include "param_edit/windows/ParameterOverviewWindow.h"

#include "drive_model/DriveState.h"
#include "drive_model/DriveTableBuild.h"
#include "drive_model/DriveTables.h"
#include "drive_model/ProjectInformation.h"
#include "platform/AppState.h"
#include "platform/FileDialogs.h"
#include "platform/MessageLayer.h"
#include "tests/DriveTableSandbox.h"
#include "tests/ReportTestSupport.h"
#include "tests/SettingsSandbox.h"
#include "tests/ScriptedFileDialogs.h"
#include "tests/ScriptedMessages.h"

#include <QAction>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <optional>

namespace pemtra {
namespace {

// The first tests hand-build an input and check the pure results: which texts, pictures and
// visibilities a fill sets, and which template is chosen. The fixture tests go the whole way, from
// the drive tables through the overview's last fill to the window's report contents, export and
// mail. A fill is queried by object name and answers with an optional, where no value means the
// template's own setting stays. Template and title depend on OverviewMode, which lives in
// ParameterViewState apart from the view that was filled. The objects listed here are shown
// together for a comparison and hidden together in the other modes with a title of their own.
const char *const kComparisonObjects[] = {"DRIVECOMPARELABEL", "ModelNumber2Label", "SoftwareVersion2Label",
                                          "Value2Label",       "Value2Field",       "Info2Label",
                                          "Info2Field",        "ModelNumber2",      "SoftwareVersion2"};

// The second drive is filled in for every mode, so a test can see that its data is held back
// outside the comparison. Pump mode and number of drives keep the struct's defaults until a test
// sets them.
ParameterReportInput ReportInput(int32_t mode)
{
    ParameterReportInput input;
    input.OverviewMode = mode;
    input.DriveType = QStringLiteral("4A0011");
    input.Software = QStringLiteral("Pemtra (STD)");
    input.DriveType2 = QStringLiteral("4A0018");
    input.Software2 = QStringLiteral("30040");
    return input;
}

TEST(ParameterReport, TitleAndComparisonObjectsFollowTheOverviewMode)
{
    struct Case {
        int32_t mode;
        const char *title;  // nullptr: the template's own
        bool comparison;
    };
    // Mode 9 shares the title of mode 0, while mode 3 stands for a mode the report does not know
    // and must leave the template untouched.
    const Case cases[] = {{0, "Parameter Settings (Program)", false}, {9, "Parameter Settings (Program)", false},
                          {1, "Parameters Settings (Drive)", false},  {2, "Parameters Comparison", true},
                          {5, "Modified Parameters", false},         {3, nullptr, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        const platform::ReportFill fill = ParameterReportFill(ReportInput(c.mode));
        if (!c.title) {
            // These check that no value was set at all, which differs from an empty text or from
            // being hidden.
            EXPECT_FALSE(fill.Text(QStringLiteral("ReportTitle")));
            EXPECT_FALSE(fill.Text(QStringLiteral("ModelNumber")));
            EXPECT_FALSE(fill.Visible(QStringLiteral("Value2Field")));
            continue;
        }
        // The name is written in lower case here and in mixed case above; object names are found
        // regardless of case.
        EXPECT_EQ(fill.Text(QStringLiteral("reporttitle")), QString::fromLatin1(c.title));
        EXPECT_EQ(fill.Text(QStringLiteral("ModelNumber")), QStringLiteral("4A0011"));
        EXPECT_EQ(fill.Text(QStringLiteral("SoftwareVersion")), QStringLiteral("Pemtra (STD)"));
        // Comparing an optional with false fails when it is empty, so outside the comparison these
        // objects have to be hidden explicitly, not just left alone.
        for (const char *object : kComparisonObjects)
            EXPECT_EQ(fill.Visible(QLatin1String(object)), c.comparison) << object;
        // The second model number is absent outside the comparison, even though the input carries
        // one.
        EXPECT_EQ(fill.Text(QStringLiteral("ModelNumber2")).has_value(), c.comparison);
    }
    const platform::ReportFill comparison = ParameterReportFill(ReportInput(2));
    EXPECT_EQ(comparison.Text(QStringLiteral("ModelNumber2")), QStringLiteral("4A0018"));
    EXPECT_EQ(comparison.Text(QStringLiteral("SoftwareVersion2")), QStringLiteral("30040"));
}

TEST(ParameterReport, NetworkTemplateOnlyForTheProgramAndModifiedViewsOfANetworkedPumpMode)
{
    struct Case {
        int32_t mode;
        double pumpMode;
        const char *chosen;
    };
    // The pump mode is a floating-point value and the switch lies just above 2.5: 2.6 picks the
    // network template and 2.5 the plain one. Modes 1, 2 and 9 stay with the plain template even
    // at pump mode 3.
    const Case cases[] = {{0, 3, "PRMREPORT2.fr3"}, {5, 4, "PRMREPORT2.fr3"}, {0, 2.6, "PRMREPORT2.fr3"},
                          {0, 2.5, "PRMREPORT.fr3"}, {5, 0, "PRMREPORT.fr3"},  {1, 3, "PRMREPORT.fr3"},
                          {2, 3, "PRMREPORT.fr3"},  {9, 3, "PRMREPORT.fr3"}};
    for (const Case &c : cases)
        EXPECT_EQ(ParameterReportTemplate(c.mode, c.pumpMode), QString::fromLatin1(c.chosen))
            << c.mode << " " << c.pumpMode;
}

TEST(ParameterReport, NetworkDrawingShowsOneNodePerDriveAndEndsTheBusAtTheLast)
{
    const QImage middle(QStringLiteral(":/reports/NETWORK_MIDDLE.png"));
    const QImage end(QStringLiteral(":/reports/NETWORK_END.png"));
    ASSERT_FALSE(middle.isNull());
    ASSERT_FALSE(end.isNull());
    // If both pictures were the same, the checks below could not tell a middle link from an end
    // link.
    ASSERT_NE(middle, end);
    enum Link { Untouched, Middle, End, Hidden };
    struct Case {
        double p925;
        const char *memo;
        // The index is the number in the object's name, so the first two slots are padding; their
        // empty braces give Untouched, the enum's first value.
        Link links[9];   // [2..8]
        // An empty optional means the fill leaves the node as the template has it.
        std::optional<bool> nodes[9];  // [1..8]
    };
    // With 4 drives, links 2 and 3 get the middle picture, link 4 the end picture, 5 to 8 are
    // hidden, and nodes 1 to 4 are shown. 12 drives are limited to 8, in the memo too. One drive
    // hides all the links but leaves node 1 alone, and 0 sets the memo and touches nothing else.
    const Case cases[] = {
        {4, "4", {{}, {}, Middle, Middle, End, Hidden, Hidden, Hidden, Hidden},
         {{}, true, true, true, true, false, false, false, false}},
        {12, "8", {{}, {}, Middle, Middle, Middle, Middle, Middle, Middle, End},
         {{}, true, true, true, true, true, true, true, true}},
        {2, "2", {{}, {}, End, Hidden, Hidden, Hidden, Hidden, Hidden, Hidden},
         {{}, true, true, false, false, false, false, false, false}},
        {1, "1", {{}, {}, Hidden, Hidden, Hidden, Hidden, Hidden, Hidden, Hidden},
         {{}, std::nullopt, false, false, false, false, false, false, false}},
        {0, "0", {{}, {}, Untouched, Untouched, Untouched, Untouched, Untouched, Untouched, Untouched}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.p925);
        ParameterReportInput input = ReportInput(0);
        // The network is drawn for a networked pump mode, so this has to be set or the number of
        // drives would have no effect.
        input.PumpMode = 3;
        input.NetworkDrives = c.p925;
        const platform::ReportFill fill = ParameterReportFill(input);
        EXPECT_EQ(fill.Text(QStringLiteral("P925MEMO")), QString::fromLatin1(c.memo));
        for (int n = 2; n <= 8; ++n) {
            const QString object = QStringLiteral("NETWORK_SYSTEM%1").arg(n);
            const std::optional<QImage> picture = fill.Picture(object);
            switch (c.links[n]) {
            case Untouched:
                // An empty optional is wanted here; a link hidden by the fill would hold false and
                // pass this check as well, but the expected state is that neither visibility nor
                // picture was set.
                EXPECT_FALSE(fill.Visible(object)) << n;
                EXPECT_FALSE(picture) << n;
                break;
            case Middle:
            case End:
                // A shown link needs both its visibility and its picture, because the picture
                // depends on whether the bus goes on past this drive.
                EXPECT_EQ(fill.Visible(object), true) << n;
                EXPECT_EQ(picture, c.links[n] == Middle ? middle : end) << n;
                break;
            case Hidden: EXPECT_EQ(fill.Visible(object), false) << n; break;
            }
        }
        // This loop starts at 1, unlike the one for the links: the first drive has a node but no
        // link leading to it.
        for (int n = 1; n <= 8; ++n)
            EXPECT_EQ(fill.Visible(QStringLiteral("NODE%1").arg(n)), c.nodes[n]) << n;
    }

    // A pump mode without a network draws nothing.
    ParameterReportInput single = ReportInput(0);
    // Four drives are given as well, so an empty result can come from the pump mode alone.
    single.PumpMode = 2;
    single.NetworkDrives = 4;
    const platform::ReportFill fill = ParameterReportFill(single);
    EXPECT_FALSE(fill.Text(QStringLiteral("P925MEMO")));
    EXPECT_FALSE(fill.Visible(QStringLiteral("NODE2")));
}

// The report of the overview's last fill on the built-in tables.
class ParameterReportOfTheOverview : public ::testing::Test {
protected:
    void SetUp() override
    {
        BuildDriveTablesAtStartup();
        RebuildDriveTables();
        // Both folders are temporary and belong to the test. Templates are looked up in the
        // program folder, and the PDF for a mail is written to the temporary one.
        ProgramPaths.ProgramPath = programFolder.path();
        ProgramPaths.TempDir = tempFolder.path();
    }
    static void Fill(int16_t view) { FillParameterOverview(0, 0, QString(), 0, 0, view, false); }
    // The reference points into the live table, so an assignment through it changes what the next
    // fill and report see. The number has to exist in the built-in tables, as the index is not
    // checked.
    static ParameterDef &Parameter(const char *number)
    {
        return ParameterTable[FindParameterIndex(QLatin1String(number))];
    }

    test::DriveTableSandbox sandbox;
    test::SettingsSandbox settings;
    platform::ScriptedMessages messages;
    QTemporaryDir programFolder;
    QTemporaryDir tempFolder;
    // Declared last, so it is destroyed before the folders and sandboxes it may still use. It is
    // also constructed before SetUp sets the paths, so they have to be read when output is made.
    TPRMVIEW1 window;
};

TEST_F(ParameterReportOfTheOverview, RowsKeepTheGroupHeadersBoldAndUnderlinedWithEmptyValues)
{
    Fill(OverviewView::Program);
    // The input is gathered from the program's current state, so the fill has to come first.
    const platform::ReportFill fill = ParameterReportFill(CurrentParameterReportInput());
    EXPECT_EQ(fill.BandFields(), (QStringList{"title", "value", "value2", "units", "info", "info2"}));
    // The report takes over all rows of the fill, headers included, although no group was opened
    // in the window; what is folded on the screen does not shorten the report.
    ASSERT_EQ(fill.BandRows().size(), OverviewReportRows.Rows.size());
    ASSERT_GT(fill.BandRows().size(), 2u);
    // The optional is dereferenced without a check, which the size assertions above make possible.
    const QString header = *fill.BandValue(0, QStringLiteral("title"));
    EXPECT_TRUE(header.startsWith(QStringLiteral("<b><u>"))) << header.toStdString();
    EXPECT_TRUE(header.endsWith(QStringLiteral("</u></b>"))) << header.toStdString();
    // The header's other fields must be present and empty: a missing field would give an empty
    // optional, which is not equal to an empty string.
    for (const char *field : {"value", "value2", "units", "info", "info2"})
        EXPECT_EQ(fill.BandValue(0, QLatin1String(field)), QString()) << field;
    EXPECT_EQ(fill.BandValue(1, QStringLiteral("title")), OverviewReportRows.Rows[1].Title);
    EXPECT_EQ(fill.BandValue(1, QStringLiteral("value")), OverviewReportRows.Rows[1].Value);
    // Only the title may carry the header's tags.
    EXPECT_TRUE(fill.TagsAllowed(QStringLiteral("title")));
    // With tags switched off, a "<" in a value or unit is printed as it is instead of being read
    // as formatting.
    for (const char *field : {"value", "value2", "units", "info", "info2"})
        EXPECT_FALSE(fill.TagsAllowed(QLatin1String(field))) << field;
}

TEST_F(ParameterReportOfTheOverview, InformationNamesAndFooterComeFromTheProjectInformation)
{
    // The names contain "<" and "&" to show that they reach the report unescaped, and the empty
    // second line shows that gaps are kept.
    StoreProjectInfo(QStringLiteral("Plant <A>"), QStringLiteral("Operator & Co"),
                     {QStringLiteral("first line"), QString(), QStringLiteral("third <line>")});
    Fill(OverviewView::Program);
    const platform::ReportFill fill = window.ReportContents();
    EXPECT_EQ(fill.Text(QStringLiteral("ProjectName")), QStringLiteral("Plant <A>"));
    EXPECT_EQ(fill.Text(QStringLiteral("UserName")), QStringLiteral("Operator & Co"));
    // Twenty lines, empty ones included, and one more break.
    const QString info = *fill.Text(QStringLiteral("UserInfo"));
    EXPECT_TRUE(info.startsWith(QStringLiteral("first line\n\nthird <line>\n"))) << info.toStdString();
    // Twenty lines with a break after each make 20, and the extra one makes 21; the lines beyond
    // the three stored here are empty.
    EXPECT_EQ(info.count(QLatin1Char('\n')), 21);
    // The three footers are spelled in different case and must all get the same text.
    for (const char *footer : {"PRINTFOOTER", "PrintFooter2", "printfooter3"})
        EXPECT_EQ(fill.Text(QLatin1String(footer)), QLatin1String(platform::ReportFooterText)) << footer;
    EXPECT_TRUE(fill.Text(QStringLiteral("PRINTFOOTER"))->contains(
        QStringLiteral("Pemtra Intelligent Pump Controller for Windows")));
}

TEST_F(ParameterReportOfTheOverview, TheWindowChoosesTemplateAndTitleByTheModeAtTheMomentOfTheOutput)
{
    // P1-01 supplies the pump mode and P9-25 the number of drives, so 3 and 4 lead to the network
    // template and a memo of "4".
    Parameter("P1-01").Values[0] = 3;
    Parameter("P9-25").Values[0] = 4;
    ParameterViewState.OverviewMode = 0;
    Fill(OverviewView::Program);
    EXPECT_EQ(window.ReportTemplateName(), QStringLiteral("PRMREPORT2.fr3"));
    EXPECT_EQ(window.ReportContents().Text(QStringLiteral("P925MEMO")), QStringLiteral("4"));
    const platform::ReportJob job = platform::MakeReportJob(window);
    // The job joins the program folder and the template name into a full path, taking the folder
    // from the paths set in SetUp.
    EXPECT_EQ(job.TemplatePath, programFolder.filePath(QStringLiteral("PRMREPORT2.fr3")));
    EXPECT_EQ(job.FileSubject, QStringLiteral("Pemtra PROJECT Parameters"));
    // Every report says when it was made.
    EXPECT_FALSE(job.Fill.Text(QStringLiteral("ReportDate")).value_or(QString()).isEmpty());

    // The drive view prints the plain template whatever P1-01 holds.
    ParameterViewState.OverviewMode = 1;
    // P1-01 still holds 3 and nothing was filled again; changing the mode alone is enough, since
    // the name is worked out on each call.
    EXPECT_EQ(window.ReportTemplateName(), QStringLiteral("PRMREPORT.fr3"));

    ParameterViewState.OverviewMode = 5;
    Parameter("P1-01").Values[0] = 0;
    // One above its default makes C1-01 a modified parameter, so the view has at least one row to
    // report.
    Parameter("C1-01").Values[0] = Parameter("C1-01").Default + 1;
    Fill(OverviewView::Modified);
    const platform::ReportFill modified = window.ReportContents();
    EXPECT_EQ(window.ReportTemplateName(), QStringLiteral("PRMREPORT.fr3"));
    EXPECT_EQ(modified.Text(QStringLiteral("ReportTitle")), QStringLiteral("Modified Parameters"));
    // Explicitly hidden is required here; an object that was merely left alone would not equal
    // false.
    EXPECT_EQ(modified.Visible(QStringLiteral("Value2Field")), false);
    EXPECT_EQ(modified.Visible(QStringLiteral("Info2Field")), false);
}

TEST_F(ParameterReportOfTheOverview, PagesMenuAndButtonsOfTheReport)
{
    window.show();
    QTabWidget *pages = window.ReportSelection();
    QStringList captions;
    for (int i = 0; i < pages->count(); ++i) captions << pages->tabText(i);
    // The order counts, because the checks below and the other tests address the pages by index: 1
    // is the export page and 2 the mail page.
    EXPECT_EQ(captions, (QStringList{"Overview", "Export", "E-Mail"}));
    EXPECT_EQ(window.Print1->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_P));
    EXPECT_EQ(window.PrintButton->toolTip(), QStringLiteral("Print parameter overview"));
    EXPECT_EQ(window.PreviewButton->toolTip(), QStringLiteral("Preview parameter overview before printing"));
    // The menu entry selects the page and also resizes the page area, which needs more height for
    // the mail form than for the export buttons.
    window.Export1->trigger();
    EXPECT_EQ(pages->currentIndex(), 1);
    EXPECT_EQ(pages->height(), 121);
    window.EMail1->trigger();
    EXPECT_EQ(pages->currentIndex(), 2);
    EXPECT_EQ(pages->height(), 289);
    // The dash is the idle text; the mail test expects it back once sending is over.
    EXPECT_EQ(window.MAILSTAT->text(), QStringLiteral("-"));
    // The buttons are found by object name on the export page, the same way the export test finds
    // the one it clicks.
    for (const char *format : {"PDF", "XLS", "RTF", "HTM", "JPG", "GIF", "BMP", "TIFF"})
        EXPECT_NE(pages->widget(1)->findChild<QPushButton *>(QLatin1String(format)), nullptr) << format;
}

TEST_F(ParameterReportOfTheOverview, ExportsProposeTheProjectFileNameAndWriteTheChosenFile)
{
    // Skipped rather than failed, as no file can appear while the report layer writes nothing.
    if (!test::ReportLayerWrites()) GTEST_SKIP() << "the report layer is still the placeholder that writes nothing";
    // The program folder starts out empty, so without the copied templates there would be nothing
    // to build the report from.
    ASSERT_TRUE(test::CopyShippedReportTemplates(programFolder.path()));
    Fill(OverviewView::Program);
    platform::ScriptedFileDialogs dialogs;
    const QString chosen = tempFolder.filePath(QStringLiteral("parameters.pdf"));
    // The answer must be waiting before the click, because the file dialog is asked for during the
    // click itself.
    dialogs.answer(chosen);
    window.ReportSelection()->widget(1)->findChild<QPushButton *>(QStringLiteral("PDF"))->click();
    ASSERT_EQ(dialogs.shown().size(), 1u);
    // Only the start of the proposed name is compared, which leaves the ending open.
    EXPECT_TRUE(dialogs.last().fileName.startsWith(QStringLiteral("Pemtra PROJECT Parameters")))
        << dialogs.last().fileName.toStdString();
    EXPECT_TRUE(QFile::exists(chosen));
}

TEST_F(ParameterReportOfTheOverview, MailSendsThePdfFromTheTemporaryFolderWithTheWindowsTexts)
{
    if (!test::ReportLayerWrites()) GTEST_SKIP() << "the report layer is still the placeholder that writes nothing";
    ASSERT_TRUE(test::CopyShippedReportTemplates(programFolder.path()));
    Fill(OverviewView::Program);
    // The mailer is given the status label so it can note the text at the moment of sending;
    // afterwards the label is back at its dash and the text would be lost.
    test::RecordingReportMailer mailer(window.MAILSTAT);
    window.SUBJECT->setText(QStringLiteral("Settings"));
    window.Memo1->setPlainText(QStringLiteral("See attached."));
    // An empty recipient still opens the mail client.
    window.CreateMail->click();
    ASSERT_EQ(mailer.sent.size(), 1u);
    const test::RecordedReportMail &sent = mailer.sent.front();
    EXPECT_EQ(sent.Mail.Subject, QStringLiteral("Settings"));
    EXPECT_EQ(sent.Mail.Body, QStringLiteral("See attached."));
    EXPECT_EQ(sent.Mail.RecipientAddress, QString());
    // The attachment is named after the report and not after the mail, so the subject "Settings"
    // does not appear in the file name.
    EXPECT_EQ(sent.Mail.AttachmentPath, tempFolder.filePath(QStringLiteral("Pemtra PROJECT Parameters.pdf")));
    // This was noted while the mail was being sent, so the PDF has to be written before the mail
    // client is called.
    EXPECT_TRUE(sent.AttachmentThere);
    EXPECT_EQ(sent.StatusWhileSending, QStringLiteral("Opening email program..."));
    EXPECT_EQ(window.MAILSTAT->text(), QStringLiteral("-"));
    // The button has to be usable again after sending, or a second mail could not be created from
    // the same window.
    EXPECT_TRUE(window.CreateMail->isEnabled());
}

} // namespace
} // namespace pemtra
