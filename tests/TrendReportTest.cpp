// The trend report: what the fill takes from the chart, the window's texts
// and the records (mode, playback, project), and the actions on the report
// layer with our shipped template: print of the last preparation, the PDF
// export and the e-mail with its attachment in the temporary folder.

#include "comm/CommState.h"
#include "comm/PollingState.h"
#include "drive_model/ProjectInformation.h"
#include "platform/AppState.h"
#include "platform/FileDialogs.h"
#include "platform/MessageLayer.h"
#include "platform/windows/StripChart.h"
#include "tests/NamedWindows.h"
#include "tests/ReportTestSupport.h"
#include "tests/SettingsSandbox.h"
#include "trend/TrendState.h"
#include "trend/windows/TrendRecorderWindow.h"
#include "trend/windows/TrendReport.h"
#include "trend/windows/TrendWindowReport.h"
#include "tests/ScriptedFileDialogs.h"
#include "tests/ScriptedMessages.h"

#include <QAction>
#include <QColorDialog>
#include <QComboBox>
#include <QDateTime>
#include <QFrame>
#include <QPrintPreviewDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPdfDocument>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace pemtra::test {
namespace {

// Builds the input that the report tests start from. Rows are numbered from 1, so index 0 of the
// arrays keeps its default. The names cover the cases the fill has to tell apart: a chosen signal
// in rows 1 and 3, the explicit text for no signal in row 4, and an empty name in rows 2, 5 and 6.
TrendReportInput SixSignals()
{
    TrendReportInput input;
    const char *names[] = {"", "Output Frequency", "", "Feedback", "No Signal Selected", "", ""};
    for (int k = 1; k <= 6; ++k) {
        const auto i = static_cast<size_t>(k);
        input.Signals[i] = QLatin1String(names[i]);
        // The hue moves by 50 a row, so no two rows share a colour and a mixed-up index shows. Row
        // 4 gets hue 4 * 50 = 200, the value the fill test expects for SIG4COLOR.
        input.Colours[i] = QColor::fromHsv(k * 50, 200, 200);
        input.Values[i] = QStringLiteral("%1: -").arg(k);
        input.Scales[i] = QStringLiteral("-");
    }
    // Row 1 alone gets a real reading and scale in place of the dashes. The print tests search the
    // PDF for this 45.00 Hz.
    input.Values[1] = QStringLiteral("1: 45.00 Hz");
    input.Scales[1] = QStringLiteral("60.00 Hz");
    return input;
}

TEST(TrendReportFill, SignalsColoursValuesAndScalesAsTheWindowShowsThem)
{
    // The user text and the project data do not travel in the input. The fill takes them from
    // program-wide records, so they have to be set before the call.
    ReportInfo.Text = QStringLiteral("first line\nsecond line\n");
    StoreProjectInfo(QStringLiteral("Plant"), QStringLiteral("Operator"), {});
    const platform::ReportFill fill = TrendReportBeforePrint(SixSignals(), nullptr);

    EXPECT_EQ(fill.Text(QStringLiteral("SIGNAL1")), QStringLiteral("Output Frequency"));
    // A list with nothing chosen prints as the choice of no signal.
    EXPECT_EQ(fill.Text(QStringLiteral("SIGNAL2")), QStringLiteral("No Signal Selected"));
    EXPECT_EQ(fill.Text(QStringLiteral("SIGNAL4")), QStringLiteral("No Signal Selected"));
    EXPECT_EQ(fill.Colour(QStringLiteral("SIG4COLOR")), QColor::fromHsv(200, 200, 200));
    EXPECT_EQ(fill.Text(QStringLiteral("SIGVAL1")), QStringLiteral("1: 45.00 Hz"));
    EXPECT_EQ(fill.Text(QStringLiteral("SIGVAL6")), QStringLiteral("6: -"));
    EXPECT_EQ(fill.Text(QStringLiteral("SCALE1")), QStringLiteral("60.00 Hz"));
    EXPECT_EQ(fill.Text(QStringLiteral("UserInfo")), QStringLiteral("first line\nsecond line\n"));
    EXPECT_EQ(fill.Text(QStringLiteral("ProjectName")), QStringLiteral("Plant"));
    EXPECT_EQ(fill.Text(QStringLiteral("UserName")), QStringLiteral("Operator"));
    EXPECT_EQ(fill.Text(QStringLiteral("PrintFooter")), QLatin1String(platform::ReportFooterText));
    // The node list stays hidden, and NODE01 has no text at all. That differs from an empty text,
    // which would count as a value that was filled in.
    EXPECT_EQ(fill.Visible(QStringLiteral("NetworkNodes")), false);
    EXPECT_FALSE(fill.Text(QStringLiteral("NODE01")));
    // Without a chart there is no picture.
    EXPECT_EQ(fill.Visible(QStringLiteral("CHART01")), false);

    // With the record cleared the fill still supplies UserInfo, as an empty string. A name left
    // unfilled would not compare equal to QString().
    ReportInfo.Text.clear();
    EXPECT_EQ(TrendReportBeforePrint(SixSignals(), nullptr).Text(QStringLiteral("UserInfo")), QString());
}

// Runs the fill once per combination of link, demo and playback, and checks the mode text together
// with the two playback fields.
TEST(TrendReportFill, TheModeAndThePlaybackFile)
{
    struct Case {
        bool online;
        bool demo;
        bool playback;
        const char *mode;
    };
    // In these rows demo beats playback while offline, so {false, true, true} gives DEMO MODE.
    // Online beats demo, so {true, true, false} gives ONLINE. With playback and no demo, the link
    // state moves into the brackets.
    const Case cases[] = {
        {false, true, false, "DEMO MODE"},         {false, true, true, "DEMO MODE"},
        {true, false, true, "Playback (ONLINE)"},  {false, false, true, "Playback (OFFLINE)"},
        {true, false, false, "ONLINE"},            {false, false, false, "OFFLINE"},
        {true, true, false, "ONLINE"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        // Link and playback state are globals, while the demo flag and the file name come with the
        // input. Each pass sets all of them, so nothing carries over from the row before.
        LinkState.Online = c.online;
        TrendPlaybackMode = c.playback;
        TrendReportInput input = SixSignals();
        input.DemoRunning = c.demo;
        // The file name is given in every row, also without playback. The visibility checks below
        // therefore show that the playback flag decides, not whether a name is present.
        input.PlaybackFile = QStringLiteral("/data/pump 3.PTO");
        const platform::ReportFill fill = TrendReportBeforePrint(input, nullptr);
        EXPECT_EQ(fill.Text(QStringLiteral("ONLINE_Label")), QLatin1String(c.mode));
        EXPECT_EQ(fill.Visible(QStringLiteral("PlaybackFileTitle")), c.playback);
        EXPECT_EQ(fill.Visible(QStringLiteral("PlaybackFile")), c.playback);
        if (c.playback) {
            EXPECT_EQ(fill.Text(QStringLiteral("PlaybackFile")), QStringLiteral("/data/pump 3.PTO"));
        }
    }
}

TEST(TrendReportFill, TheChartIsDrawnForThePrintedPage)
{
    // Chart channels count from 0 and report rows from 1, so channel 0 here belongs to row 1.
    platform::StripChart chart(6);
    chart.setChannelColour(0, Qt::red);
    const double now = 46000.5;
    chart.setXRange(now, now + 0.0001);
    chart.setYRange(0, 120);
    // The 20 points are 0.000005 apart, so the last lies at now + 0.000095, just inside the range
    // of 0.0001. The trace thus spans nearly the full width. The value 60 in a range of 0 to 120
    // puts it at half height.
    for (int row = 0; row < 20; ++row) chart.setChannelValue(chart.addPoint(now + row * 0.000005), 0, 60);
    const platform::ReportFill fill = TrendReportBeforePrint(SixSignals(), &chart);
    // This has to be a fatal check, because the next line dereferences the picture.
    ASSERT_TRUE(fill.Picture(QStringLiteral("CHART01")));
    const QImage picture = *fill.Picture(QStringLiteral("CHART01"));
    EXPECT_EQ(fill.Visible(QStringLiteral("CHART01")), true);
    // A chart never shown is laid out at a size of its own, then drawn finer.
    const double scale = TrendReportChartDpi / 96.0;
    EXPECT_EQ(picture.size(), chart.size() * scale);
    // The pixel ratio equals the enlargement, so the picture has more pixels but keeps the chart's
    // logical size when it is placed on the page.
    EXPECT_DOUBLE_EQ(picture.devicePixelRatio(), scale);
    EXPECT_GE(chart.width(), 400);
    // The trace crosses the middle of the picture.
    bool red = false;
    // One column is enough, because the flat trace runs through the middle of the x range. The
    // comparison wants the exact red, so a pixel blended with the background does not count. The
    // scan stops at the first hit.
    for (int y = 0; y < picture.height() && !red; ++y)
        red = picture.pixelColor(picture.width() / 2, y) == QColor(Qt::red);
    EXPECT_TRUE(red);
}

// A trend window as the report sees it: texts of its own and a real chart.
class ReportWindowStandIn : public TrendReport {
public:
    // Returns a copy of the current texts on each call. A test can change texts between two
    // actions, and only a preparation made after the change can pick it up.
    TrendReportInput TrendReportTexts() const override { return texts; }
    platform::StripChart *TrendReportChart() const override { return chart.get(); }
    QWidget *ReportOwner() const override { return owner.get(); }

    TrendReportInput texts = SixSignals();
    // Both widgets are made without a parent, so these pointers are their sole owners. The getters
    // above hand out plain pointers that stay valid only as long as this object.
    std::unique_ptr<QWidget> owner = std::make_unique<QWidget>();
    std::unique_ptr<platform::StripChart> chart = std::make_unique<platform::StripChart>(6);
};

class TrendReportActions : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both paths are globals and must point at the test folders before a report action runs.
        // The template is looked for in the first, and the mail attachment is written to the
        // second.
        ProgramPaths.ProgramPath = programFolder.path();
        ProgramPaths.TempDir = tempFolder.path();
        // A fatal failure in SetUp makes the test framework skip the test body, so no test runs
        // without its templates.
        ASSERT_TRUE(CopyShippedReportTemplates(programFolder.path()));
    }

    // Prints through the real print dialog but diverts the printer to a PDF file. The dialog is
    // modal, so the driver has to exist before Print1Click, which returns only after the driver
    // has closed the dialog. The path is returned even if the print failed; PdfText then yields an
    // empty string.
    QString PrintToPdf()
    {
        const QString path = tempFolder.filePath(QStringLiteral("printed.pdf"));
        // A test may print twice to this same path. Without the removal, a second print that wrote
        // nothing would be judged by the first one's file.
        QFile::remove(path);
        AnswerWindow driver(QStringLiteral("QPrintDialog"), [&path](QWidget *modal) {
            auto *dialog = qobject_cast<QPrintDialog *>(modal);
            // Inside the lambda a failed ASSERT leaves only the lambda, not PrintToPdf.
            ASSERT_NE(dialog, nullptr);
            dialog->printer()->setOutputFormat(QPrinter::PdfFormat);
            dialog->printer()->setOutputFileName(path);
            dialog->done(QDialog::Accepted);
        });
        EXPECT_EQ(report.Print1Click(), platform::ReportOutcome::Written);
        return path;
    }

    // Reads the text of the first page only. A file that cannot be loaded gives an empty string,
    // which also satisfies a check that some text is absent, so pair such a check with one for
    // text that must be there.
    static QString PdfText(const QString &path)
    {
        QPdfDocument pdf;
        if (pdf.load(path) != QPdfDocument::Error::None) return QString();
        return pdf.getAllText(0).text();
    }

    // Members are destroyed in reverse order: the report goes first, then the folders with their
    // files, and the settings sandbox last. Keep the report at the end so that everything it uses
    // outlives it.
    SettingsSandbox settings;
    platform::ScriptedMessages messages;
    QTemporaryDir programFolder;
    QTemporaryDir tempFolder;
    ReportWindowStandIn report;
};

TEST_F(TrendReportActions, PrintPreparesWhenNothingWasPreparedElsePrintsTheLastPreparation)
{
    if (!ReportLayerWrites()) GTEST_SKIP() << "the report layer is still the placeholder that writes nothing";
    // Nothing is prepared yet, so the first print has to prepare the report itself, with the 45.00
    // Hz of row 1.
    EXPECT_FALSE(report.ReportPrepared());
    QString text = PdfText(PrintToPdf());
    EXPECT_TRUE(text.contains(QStringLiteral("45.00 Hz"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Trend Report")));
    EXPECT_TRUE(text.contains(QStringLiteral("1/1")));
    EXPECT_FALSE(text.contains(QStringLiteral("No Network")));

    // A preview prepares; what changes afterwards waits for the next preparation.
    {
        // The braces end this driver's life before PrintToPdf sets up its own for the print
        // dialog.
        AnswerWindow close(QStringLiteral("QPrintPreviewDialog"), CloseWindow);
        EXPECT_EQ(report.PreviewClick(), platform::ReportOutcome::Written);
        EXPECT_TRUE(close.acted());
    }
    // The value changes from 45 to 50 after the preview. The next print must still show 45.00 Hz,
    // because it reuses the pages the preview prepared.
    report.texts.Values[1] = QStringLiteral("1: 50.00 Hz");
    text = PdfText(PrintToPdf());
    EXPECT_TRUE(text.contains(QStringLiteral("45.00 Hz"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("50.00 Hz")));
    EXPECT_TRUE(messages.shown().empty());
}

TEST_F(TrendReportActions, PdfExportProposesTheTrendFileNameAndAsksBeforeReplacing)
{
    if (!ReportLayerWrites()) GTEST_SKIP() << "the report layer is still the placeholder that writes nothing";
    platform::ScriptedFileDialogs dialogs;
    const QString chosen = tempFolder.filePath(QStringLiteral("trend.pdf"));
    // The answer has to be queued before the export, which asks for the file name while it runs.
    // The chosen name differs from the proposed one on purpose: the dialog must propose the trend
    // name, yet the file must appear where the user chose.
    dialogs.answer(chosen);
    EXPECT_EQ(platform::ExportReportOf(report, platform::ReportFormat::Pdf), platform::ReportOutcome::Written);
    ASSERT_EQ(dialogs.shown().size(), 1u);
    EXPECT_EQ(dialogs.last().fileName, QStringLiteral("Pemtra PROJECT Trend.pdf"));
    EXPECT_TRUE(PdfText(chosen).contains(QStringLiteral("Output Frequency")));
    EXPECT_TRUE(report.ReportPrepared());

    // Replacing the file is the user's choice.
    dialogs.answer(chosen);
    // The file exists from the first export, so the second raises a question, and this No answers
    // it. Only the question is checked here, not the outcome of the export.
    messages.answer(platform::ModalResult::No);
    platform::ExportReportOf(report, platform::ReportFormat::Pdf);
    EXPECT_FALSE(messages.shown().empty());
}

TEST_F(TrendReportActions, MailAttachesThePdfFromTheTemporaryFolder)
{
    if (!ReportLayerWrites()) GTEST_SKIP() << "the report layer is still the placeholder that writes nothing";
    // The page is the parent of every control below and deletes them when it goes out of scope.
    QWidget page;
    platform::ReportMailControls mail;
    mail.Addr = new QLineEdit(&page);
    mail.SUBJECT = new QLineEdit(QStringLiteral("Trend of pump 3"), &page);
    mail.Memo1 = new QPlainTextEdit(QStringLiteral("See the chart."), &page);
    mail.MAILSTAT = new QLabel(QStringLiteral("-"), &page);
    mail.CreateMail = new QPushButton(&page);
    // The mailer gets the status label so that it can note the label's text at the moment of
    // sending. It has to exist before MailReportOf, as that status is gone once the call returns.
    RecordingReportMailer mailer(mail.MAILSTAT);
    platform::MailReportOf(report, mail);
    // Fatal, because front() on an empty list is undefined.
    ASSERT_EQ(mailer.sent.size(), 1u);
    const RecordedReportMail &sent = mailer.sent.front();
    EXPECT_EQ(sent.Mail.AttachmentPath, tempFolder.filePath(QStringLiteral("Pemtra PROJECT Trend.pdf")));
    EXPECT_TRUE(sent.AttachmentThere);
    // An empty "To:" leaves the recipient to the mail client.
    EXPECT_EQ(sent.Mail.RecipientAddress, QString());
    EXPECT_EQ(sent.Mail.Subject, QStringLiteral("Trend of pump 3"));
    EXPECT_EQ(sent.StatusWhileSending, QStringLiteral("Opening email program..."));
    // The label held the opening message during the send and is back to its dash afterwards.
    EXPECT_EQ(mail.MAILSTAT->text(), QStringLiteral("-"));
    EXPECT_TRUE(mail.CreateMail->isEnabled());
    // No chart file is left beside the attachment.
    EXPECT_EQ(QDir(tempFolder.path()).entryList(QDir::Files), QStringList{QStringLiteral("Pemtra PROJECT Trend.pdf")});
}

// Needs no check for a writing report layer, since the missing template ends the action before
// anything would be written.
TEST_F(TrendReportActions, AMissingTemplateIsShownAndNothingIsWritten)
{
    QFile::remove(programFolder.filePath(QStringLiteral("TRENDREPORT.fr3")));
    platform::ScriptedFileDialogs dialogs;
    EXPECT_EQ(platform::ExportReportOf(report, platform::ReportFormat::Jpg), platform::ReportOutcome::Failed);
    // The failure comes before the file dialog, so the user is not asked for a name in vain.
    EXPECT_TRUE(dialogs.shown().empty());
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_TRUE(messages.last().text.contains(QStringLiteral("TRENDREPORT.fr3"))) << messages.last().text.toStdString();
}


// The real trend window with its report attached.
class TrendWindowReportTest : public TrendReportActions {
protected:
    TTrender window;
    // Must stay below window: members are initialised in order of declaration, and this one needs
    // the finished window. It is a reference, so the fixture does not own the attached report.
    TrendWindowReport &attached = AttachTrendReport(window);
};

TEST_F(TrendWindowReportTest, PrintAndItsMenuItemPrintTheWindowsSignalsAndChart)
{
    if (!ReportLayerWrites()) GTEST_SKIP() << "the report layer is still the placeholder that writes nothing";
    // Index 0 is the new entry only because the list starts out empty. An entry added by the
    // window itself would be selected instead.
    window.Signal[2]->addItem(QStringLiteral("Output Current"));
    window.Signal[2]->setCurrentIndex(0);
    window.SC[2]->setText(QStringLiteral("2: 12.5 A"));
    const TrendReportInput texts = attached.TrendReportTexts();
    EXPECT_EQ(texts.Signals[2], QStringLiteral("Output Current"));
    EXPECT_EQ(texts.Values[2], QStringLiteral("2: 12.5 A"));
    EXPECT_FALSE(texts.DemoRunning);
    EXPECT_EQ(attached.TrendReportChart(), window.OSC1);

    struct Case {
        const char *name;
        std::function<void()> print;
    };
    // The button and the menu item must lead to the same print, so both run through identical
    // checks.
    const Case cases[] = {{"Print1", [&] { window.Print1->click(); }},
                          {"Print...", [&] { window.PrintMenu1->trigger(); }}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = tempFolder.filePath(QStringLiteral("printed.pdf"));
        QFile::remove(path);
        // A new driver for each pass, as each click opens a dialog of its own and blocks until
        // that is closed.
        AnswerWindow driver(QStringLiteral("QPrintDialog"), [&path](QWidget *modal) {
            auto *dialog = qobject_cast<QPrintDialog *>(modal);
            ASSERT_NE(dialog, nullptr);
            dialog->printer()->setOutputFormat(QPrinter::PdfFormat);
            dialog->printer()->setOutputFileName(path);
            dialog->done(QDialog::Accepted);
        });
        c.print();
        EXPECT_TRUE(driver.acted());
        const QString text = PdfText(path);
        EXPECT_TRUE(text.contains(QStringLiteral("Output Current"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("2: 12.5 A")));
        EXPECT_TRUE(text.contains(QStringLiteral("OFFLINE")));
    }
    EXPECT_TRUE(messages.shown().empty());
}

TEST_F(TrendWindowReportTest, PreviewAndItsMenuItemShowTheReport)
{
    for (const std::function<void()> &preview :
         std::initializer_list<std::function<void()>>{[&] { window.Preview->click(); },
                                                      [&] { window.PrintPreview1->trigger(); }}) {
        // Set anew for each of the two ways in, so that the button's preview cannot pass for the
        // menu item's.
        bool previewed = false;
        AnswerWindow driver(QStringLiteral("QPrintPreviewDialog"), [&previewed](QWidget *modal) {
            previewed = qobject_cast<QPrintPreviewDialog *>(modal) != nullptr;
            CloseWindow(modal);
        });
        preview();
        EXPECT_TRUE(previewed);
    }
    EXPECT_TRUE(attached.ReportPrepared());
}

TEST_F(TrendWindowReportTest, TheExportPageHoldsTheMailFieldsAndTheEightFormats)
{
    // The controls are looked up by object name, so renaming one breaks this test even if the page
    // looks the same.
    for (const char *name : {"Addr", "SUBJECT", "Memo1", "MAILSTAT", "CreateMail", "PDF", "XLS", "RTF", "HTM", "JPG",
                             "GIF", "BMP", "TIFF"})
        EXPECT_NE(window.ExportPage->findChild<QWidget *>(QLatin1String(name)), nullptr) << name;
    EXPECT_EQ(attached.Mail.MAILSTAT->text(), QStringLiteral("-"));

    platform::ScriptedFileDialogs dialogs;
    // Cancelling is enough to show that the button reaches the file dialog. The check below leaves
    // the extension open and compares only the start of the proposed name.
    dialogs.cancel();
    window.ExportPage->findChild<QPushButton *>(QStringLiteral("TIFF"))->click();
    ASSERT_EQ(dialogs.shown().size(), 1u);
    EXPECT_TRUE(dialogs.last().fileName.startsWith(QStringLiteral("Pemtra PROJECT Trend"))) << dialogs.last().fileName.toStdString();
}

TEST_F(TrendWindowReportTest, SignalColorsAcceptedPaintTheWindowsSwatchesAndTheReportsColours)
{
    const QColor picked(0, 128, 255);
    // All six start black, so a change in row 4 stands out and row 1 can prove that the other rows
    // were left alone.
    for (int k = 1; k <= 6; ++k) attached.SetSwatchColour(k, Qt::black);
    // Two windows are answered here, one nested in the other. Clicking BitBtn4 opens the colour
    // dialog, which the second entry answers, and only then does the first entry go on to OKBTN.
    // Hence the count of 2 below.
    NamedWindows colours({{"SIGCOLOR",
                           [&](QWidget *dialog) {
                               ClickNamed(dialog, "BitBtn4");
                               ClickNamed(dialog, "OKBTN");
                           }},
                          {"QColorDialog", [&](QWidget *colourDialog) {
                               auto *chooser = qobject_cast<QColorDialog *>(colourDialog);
                               ASSERT_NE(chooser, nullptr);
                               chooser->setCurrentColor(picked);
                               chooser->accept();
                           }}});
    attached.ShowSignalColors();
    EXPECT_EQ(colours.answered(), 2u);
    EXPECT_EQ(attached.SwatchColour(4), picked);
    // Swatch 4 is chart channel 3, since swatches count from 1 and channels from 0.
    EXPECT_EQ(window.OSC1->channelColour(3), picked);
    EXPECT_EQ(attached.TrendReportTexts().Colours[4], picked);
    EXPECT_EQ(attached.TrendReportTexts().Colours[1], QColor(Qt::black));
}

TEST_F(TrendWindowReportTest, TheColourAndRateButtonsOpenTheirWindows)
{
    // The window reaches its dialogs through this pointer, so attaching the report must have set
    // it before the buttons are used.
    EXPECT_EQ(window.Dialogs, &attached);
    for (QPushButton *button : {window.BitBtn1, window.BitBtn3}) {
        AnswerWindow accept(QStringLiteral("SIGCOLOR"), [](QWidget *modal) {
            EXPECT_EQ(modal->windowTitle(), QStringLiteral("Signal Colors"));
            ClickNamed(modal, "OKBTN");
        });
        button->click();
        EXPECT_TRUE(accept.acted()) << button->objectName().toStdString();
    }

    window.SampleBox->setCurrentIndex(5);
    // Enters 0 and confirms. The dialog accepts the click and closes, but both the sample rate and
    // the decimation must read 1 afterwards.
    AnswerWindow rate(QStringLiteral("SMP"), [](QWidget *modal) {
        EXPECT_EQ(modal->windowTitle(), QStringLiteral("Sample Rate"));
        if (auto *edit = NamedChild<QLineEdit>(modal, "SAMPLER")) edit->setText(QStringLiteral("0"));
        ClickNamed(modal, "CtrlOK");
    });
    window.CustRate->click();
    EXPECT_TRUE(rate.acted());
    // A rate of 0 never reaches the recorder.
    EXPECT_EQ(TrendSampleRate, 1);
    EXPECT_EQ(RecordDecimation, 1);
}

} // namespace
} // namespace pemtra::test
