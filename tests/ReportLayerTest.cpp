/*
 * Takes filled report jobs through the report layer to plain text, PDF, HTML, RTF, a workbook,
 * images, the preview and the printer. Most tests start from the job that FixtureJob builds on one
 * template, change its fill, and read the result back with a reader for that format. The fixture
 * class holds a temporary folder and scripted message boxes and file dialogs, so an answer has to
 * be set before the export that asks for it, and what was shown can be checked afterwards.
 */
#include "platform/AppState.h"
#include "platform/FileDialogs.h"
#include "platform/MessageLayer.h"
#include "platform/windows/ReportDocument.h"
#include "platform/windows/ReportLayer.h"
#include "platform/windows/ReportPlainText.h"
#include "platform/windows/RtfReader.h"
#include "tests/NamedWindows.h"
#include "tests/TestSupport.h"
#include "tests/ScriptedFileDialogs.h"
#include "tests/ScriptedMessages.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <QXmlStreamReader>
#include <map>
#include <gtest/gtest.h>

using namespace pemtra;
using namespace pemtra::platform;

namespace {

// The macro comes from the build and has to expand to a string literal. The page totals, labels
// and cell references expected below depend on this template's layout.
const QString FixtureTemplate = QStringLiteral(PEMTRA_REPORT_FIXTURE);

// A job on the fixture template: the parameter table with `rows` rows.
ReportJob FixtureJob(int rows = 3)
{
    ReportJob job;
    job.TemplatePath = FixtureTemplate;
    job.FileSubject = QStringLiteral("Pemtra PROJECT Status");
    // The values of a band row follow this order, so the second string in a row is the one shown
    // under Value.
    job.Fill.SetBandFields({QStringLiteral("title"), QStringLiteral("value"), QStringLiteral("units")});
    // Row 2 reads P1-02, 20, Hz. The number is padded to two digits and simply grows wider from
    // 100 on, as in P1-400.
    for (int i = 1; i <= rows; ++i)
        job.Fill.AddBandRow({QStringLiteral("P1-%1").arg(i, 2, 10, QLatin1Char('0')), QString::number(i * 10),
                             QStringLiteral("Hz")});
    return job;
}

// The plain text puts a form feed between pages, so the list has one entry per page and index 2 is
// the page with footer 3/3.
QStringList Pages(const ReportJob &job) { return ReportPlainText(job).split(QLatin1Char('\f')); }

// A file that cannot be loaded gives -1, which matches no expected page count, so a missing PDF
// fails the comparison instead of passing as an empty document.
int PdfPageCount(const QString &path)
{
    QPdfDocument pdf;
    return pdf.load(path) == QPdfDocument::Error::None ? pdf.pageCount() : -1;
}

// Pages count from 0 here, while the footers count from 1: page 1 is the one that ends in 2/3.
QString PdfPageText(const QString &path, int page)
{
    QPdfDocument pdf;
    pdf.load(path);
    return pdf.getAllText(page).text();
}

// One part of a zip file, through the unzip tool.
QString ZipPart(const QString &zip, const QString &part)
{
    QProcess unzip;
    // With -p the tool writes the part to standard output and unpacks nothing to disk, so the test
    // folder stays as the export left it. The tool has to be on the path; without it the result is
    // empty and the cell checks fail.
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), zip, part});
    unzip.waitForFinished(10000);
    return QString::fromUtf8(unzip.readAllStandardOutput());
}

// The texts of a worksheet's cells by reference ("B7").
std::map<QString, QString> SheetCells(const QString &xml)
{
    std::map<QString, QString> cells;
    QXmlStreamReader reader(xml);
    QString ref;
    // A text belongs to the cell element opened last, whose r attribute gives the reference.
    // Pieces are appended, so a cell split into several runs comes out whole. Only t elements are
    // collected, so a cell without text gets no entry, and a number is found only if the sheet
    // stores it as text.
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement) continue;
        if (reader.name() == QLatin1String("c")) ref = reader.attributes().value("r").toString();
        else if (reader.name() == QLatin1String("t")) cells[ref] += reader.readElementText();
    }
    return cells;
}

// The test framework builds a new object for each test, so folder, messages and files start out
// empty every time, and the folder is deleted along with the object.
class ReportLayerTest : public ::testing::Test {
protected:
    QString Path(const QString &name) const { return folder.filePath(name); }

    QTemporaryDir folder;
    ScriptedMessages messages;
    ScriptedFileDialogs files;
};

// --- Filling ------------------------------------------------------------------

struct FillCase {
    // Also becomes the name of the test instance, so it has to be unique and made of letters,
    // digits and underscores.
    const char *what;
    // A plain function pointer: the lambdas in the table convert to it because they capture
    // nothing.
    void (*fill)(ReportFill &);
    const char *shown;    // in the page text
    const char *notShown; // nowhere in the report's text
};

// Adds the FillCase of the running instance to the folder and scripts of ReportLayerTest.
class ReportFillTest : public ReportLayerTest, public ::testing::WithParamInterface<FillCase> {};

TEST_P(ReportFillTest, ObjectsAreFilledByName)
{
    ReportJob job = FixtureJob();
    GetParam().fill(job.Fill);
    const QString text = ReportPlainText(job);
    EXPECT_TRUE(text.contains(QString::fromUtf8(GetParam().shown))) << text.toStdString();
    // An empty notShown means there is nothing to look for. Without this test the check would
    // fail, because any string contains the empty string.
    if (*GetParam().notShown) {
        EXPECT_FALSE(text.contains(QString::fromUtf8(GetParam().notShown))) << text.toStdString();
    }
    // Filling is silent: neither hidden objects nor stray tags may raise a message box.
    EXPECT_TRUE(messages.shown().empty());
}

// Expected texts follow the form of ReportPlainText, which separates the cells of a row by tabs.
// An emptied cell therefore leaves two tabs side by side: with ValueField hidden, row 2 reads
// P1-02, tab, tab, Hz, and the row itself stays. A carriage return in a fill text comes out as a
// line feed.
INSTANTIATE_TEST_SUITE_P(
    Fills, ReportFillTest,
    ::testing::Values(
        FillCase{"TextReplacesContent", [](ReportFill &f) { f.SetText("ProjectName", "PUMP HOUSE"); },
                 "Project: PUMP HOUSE", "no project"},
        FillCase{"NameInAnyCase", [](ReportFill &f) { f.SetText("REPORTTITLE", "Parameters Comparison"); },
                 "Parameters Comparison", "Report title"},
        FillCase{"TagsInTextStayText", [](ReportFill &f) { f.SetText("ProjectName", "<b>A & B</b> <No Network>"); },
                 "Project: <b>A & B</b> <No Network>", ""},
        FillCase{"LineBreaksKept", [](ReportFill &f) { f.SetText("UserInfo", "line one\rline two\r\r"); },
                 "line one\nline two", "no information"},
        FillCase{"HiddenParagraphLeftOut", [](ReportFill &f) { f.SetVisible("comparelabel", false); },
                 "Report title", "Compare to:"},
        FillCase{"HiddenCellEmptiedRowKept", [](ReportFill &f) { f.SetVisible("ValueField", false); },
                 "P1-02\t\tHz", "\t20\t"},
        FillCase{"HiddenHeadCell", [](ReportFill &f) { f.SetVisible("ValueHead", false); }, "Parameter\t\tUnits",
                 "Value"},
        FillCase{"OnlyBoldAndUnderlinePass",
                 [](ReportFill &f) {
                     // The band field is called title, so this also shows that field names match
                     // in any case. The b and u tags turn into formatting and leave the text,
                     // while i and script stay as typed.
                     f.AllowTagsInField("TITLE");
                     f.AddBandRow({"<b><u>Group</u></b> <i>x</i> <script>", "", ""});
                 },
                 "Group <i>x</i> <script>", "<b>"},
        FillCase{"TagsOnlyInAllowedField",
                 [](ReportFill &f) {
                     // The permission covers the title field alone: the same kind of tag in the
                     // value field stays visible as text.
                     f.AllowTagsInField("title");
                     f.AddBandRow({"t", "<b>5</b>", ""});
                 },
                 "<b>5</b>", ""}),
    [](const auto &info) { return std::string(info.param.what); });

TEST_F(ReportLayerTest, TheDataBandRepeatsPerRowAndTheFooterCountsPages)
{
    const QStringList pages = Pages(FixtureJob(3));
    ASSERT_EQ(pages.size(), 3);
    // The footer is the last text of a page, hence endsWith. The total has to be right on page 1
    // already, so it must be known before the first footer is written.
    EXPECT_TRUE(pages[0].endsWith(QStringLiteral("footer line 1/3")));
    EXPECT_TRUE(pages[1].endsWith(QStringLiteral("footer line 2/3")));
    EXPECT_TRUE(pages[2].contains(QStringLiteral("Parameter\tValue\tUnits\nP1-01\t10\tHz\nP1-02\t20\tHz\nP1-03\t30\tHz\n"
                                                 "\nfooter line 3/3"))) // a table is followed by an empty paragraph
        << pages[2].toStdString();

    // With no rows the template's own band row, with its [title] placeholder, has to go too, which
    // leaves the head row directly above the footer. Filling the footer's text must not disturb
    // its page numbers.
    ReportJob none = FixtureJob(0);
    none.Fill.SetText(QStringLiteral("printfooter"), QStringLiteral("Tolvane"));
    const QStringList empty = Pages(none);
    EXPECT_FALSE(empty.join(QString()).contains(QStringLiteral("[title]")));
    EXPECT_TRUE(empty.last().endsWith(QStringLiteral("Units\n\nTolvane 3/3"))) << empty.last().toStdString();

    // A long band runs over pages; the table's head repeats on each.
    const QStringList many = Pages(FixtureJob(400));
    // How many pages 400 rows take depends on the fonts, so the test sets a lower bound and then
    // checks the last footer against the size of the list.
    ASSERT_GT(many.size(), 5);
    EXPECT_TRUE(many.last().contains(QStringLiteral("P1-400\t4000\tHz")));
    // Both markers have the same number and are replaced together: 12 pages would give 12/12.
    EXPECT_TRUE(many.last().endsWith(QStringLiteral("%1/%1").arg(many.size())));
    // Its head row repeats on every page.
    const auto report = ReportDocument::Build(FixtureJob(400), nullptr);
    ASSERT_TRUE(report);
    // The band table is told from other tables by its size: one head row and 400 band rows make
    // 401, which is more than 400. If no such table is found, -1 stays and the check below fails.
    int headRows = -1;
    for (QTextFrame *frame : report->Body().rootFrame()->childFrames())
        if (auto *table = qobject_cast<QTextTable *>(frame); table && table->rows() > 400)
            headRows = table->format().headerRowCount();
    EXPECT_EQ(headRows, 1);
}

TEST_F(ReportLayerTest, AnUnreadableTemplateWarnsAndNothingIsOutput)
{
    const QString notXml = Path(QStringLiteral("NOTXML.fr3"));
    const QString wrongRoot = Path(QStringLiteral("ROOT.fr3"));
    const QString badMargins = Path(QStringLiteral("MARGINS.fr3"));
    test::WriteFileBytes(notXml, "<report><body><p>open</body></report>");
    test::WriteFileBytes(wrongRoot, "<html><body/></html>");
    // This one is well-formed XML with the right root. It is refused for its margins value, which
    // the reason has to quote.
    test::WriteFileBytes(badMargins, "<report margins=\"10 10\"><body/></report>");
    const struct {
        QString path;
        QString reason;
    } cases[] = {
        {Path(QStringLiteral("MISSING.fr3")), QStringLiteral("No such file or directory")},
        {notXml, QStringLiteral("line 1: ")},
        {wrongRoot, QStringLiteral("no <report> element")},
        {badMargins, QStringLiteral("margins \"10 10\"")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        ReportJob job = FixtureJob();
        job.TemplatePath = c.path;
        const QString pdf = Path(QStringLiteral("out.pdf"));
        // Each of the four ways to output a report warns once by itself, which makes the four
        // boxes counted below.
        EXPECT_EQ(ExportReport(job, ReportFormat::Pdf), ReportOutcome::Failed);
        EXPECT_EQ(WriteReportPdf(job, pdf), ReportOutcome::Failed);
        EXPECT_EQ(PreviewReport(job), ReportOutcome::Failed);
        EXPECT_EQ(PrintReport(job), ReportOutcome::Failed);
        EXPECT_FALSE(QFile::exists(pdf));
        ASSERT_EQ(messages.shown().size(), 4u);
        const MessageBoxRequest &box = messages.last();
        EXPECT_EQ(box.icon, MessageIcon::Warning);
        EXPECT_TRUE(box.text.startsWith(QStringLiteral("The report template ") + c.path + QStringLiteral(" cannot be read:\r")))
            << box.text.toStdString();
        EXPECT_TRUE(box.text.contains(c.reason)) << box.text.toStdString();
        // Emptied so that the count of four holds for the next template as well.
        messages.clear();
    }
    // The template is read before a file name is asked for, so a bad one never brings up the save
    // dialog.
    EXPECT_TRUE(files.shown().empty());
}

// --- Outputs ------------------------------------------------------------------

TEST_F(ReportLayerTest, ThePdfHasThePagesAndFooters)
{
    const QString path = Path(QStringLiteral("mail.pdf"));
    ASSERT_EQ(WriteReportPdf(FixtureJob(), path), ReportOutcome::Written);
    EXPECT_EQ(PdfPageCount(path), 3);
    EXPECT_TRUE(PdfPageText(path, 1).contains(QStringLiteral("2/3")));
    EXPECT_TRUE(PdfPageText(path, 2).contains(QStringLiteral("P1-03")));

    const ReportJob big = FixtureJob(400);
    // Written over the three-page file at the same path, so the count below also shows that the
    // old file was replaced.
    ASSERT_EQ(WriteReportPdf(big, path), ReportOutcome::Written);
    // The PDF must have as many pages as the plain text, because other tests use the plain text's
    // pages as their measure.
    EXPECT_EQ(PdfPageCount(path), Pages(big).size());

    // The template's page: A5 turned, in points.
    ReportJob landscape = FixtureJob();
    landscape.TemplatePath = Path(QStringLiteral("WIDE.fr3"));
    test::WriteFileBytes(landscape.TemplatePath,
                         "<report page=\"a5\" orientation=\"landscape\"><body><p>wide</p></body></report>");
    ASSERT_EQ(WriteReportPdf(landscape, path), ReportOutcome::Written);
    QPdfDocument pdf;
    ASSERT_EQ(pdf.load(path), QPdfDocument::Error::None);
    // A5 is 148 by 210 mm, so turned it is 210 wide: 210 / 25.4 * 72 is about 595.3 points, and
    // 148 mm gives about 419.5. The tolerance of one point leaves room for rounding to whole
    // points.
    EXPECT_NEAR(pdf.pagePointSize(0).width(), 210 / 25.4 * 72, 1);
    EXPECT_NEAR(pdf.pagePointSize(0).height(), 148 / 25.4 * 72, 1);
}

TEST_F(ReportLayerTest, ExportAsksForItsFileWithTheFormatsFilterAndName)
{
    const struct {
        ReportFormat format;
        QString filter;
        QString suffix;
    } cases[] = {
        {ReportFormat::Pdf, "Adobe PDF Files (*.pdf)", "pdf"},   {ReportFormat::Xls, "Excel Workbook (*.xlsx)", "xlsx"},
        {ReportFormat::Rtf, "Rich Text Format (*.rtf)", "rtf"},  {ReportFormat::Html, "HTML File (*.html)", "html"},
        {ReportFormat::Jpg, "JPEG Image (*.jpg)", "jpg"},        {ReportFormat::Gif, "GIF Image (*.gif)", "gif"},
        {ReportFormat::Bmp, "Bitmap Image (*.bmp)", "bmp"},      {ReportFormat::Tiff, "TIFF Image (*.tif)", "tif"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.suffix.toStdString());
        // A cancelled dialog still records what it was asked, so the eight formats can be checked
        // without writing a file.
        files.cancel();
        EXPECT_EQ(ExportReport(FixtureJob(), c.format), ReportOutcome::Cancelled);
        const FileDialogRequest &asked = files.last();
        EXPECT_EQ(asked.mode, FileDialogMode::Save);
        EXPECT_EQ(asked.filter, c.filter);
        // The proposed name is the job's FileSubject with the format's suffix, for example "Pemtra
        // PROJECT Status.xlsx" for ReportFormat::Xls.
        EXPECT_EQ(asked.fileName, "Pemtra PROJECT Status." + c.suffix);
        EXPECT_EQ(asked.defaultSuffix, c.suffix);
    }
    // Cancelling must leave nothing behind, not even an empty file.
    EXPECT_TRUE(QDir(folder.path()).isEmpty());

    // A name chosen without its extension gets it.
    files.answer(Path(QStringLiteral("chosen")));
    EXPECT_EQ(ExportReport(FixtureJob(), ReportFormat::Pdf), ReportOutcome::Written);
    EXPECT_EQ(PdfPageCount(Path(QStringLiteral("chosen.pdf"))), 3);
    EXPECT_TRUE(messages.shown().empty());
}

TEST_F(ReportLayerTest, HtmlEscapesTextAndCarriesItsPictures)
{
    ReportJob job = FixtureJob();
    job.Fill.SetText(QStringLiteral("ProjectName"), QStringLiteral("<No Network> & \"more\""));
    QImage chart(40, 20, QImage::Format_RGB32);
    chart.fill(Qt::red);
    // The name is written CHART here and chart or Chart in other tests: pictures, like texts, are
    // matched in any case.
    job.Fill.SetPicture(QStringLiteral("CHART"), chart);
    job.Fill.SetColour(QStringLiteral("lamp"), QColor(0, 128, 0));
    const QString path = Path(QStringLiteral("report.html"));
    files.answer(path);
    ASSERT_EQ(ExportReport(job, ReportFormat::Html), ReportOutcome::Written);
    const QString html = QString::fromUtf8(test::FileBytes(path));
    // Equal counts mean that no line feed stands without a carriage return before it.
    EXPECT_EQ(html.count(QStringLiteral("\r\n")), html.count(QLatin1Char('\n')));
    EXPECT_TRUE(html.contains(QStringLiteral("&lt;No Network&gt; &amp; &quot;more&quot;"))) << html.toStdString();
    EXPECT_FALSE(html.contains(QStringLiteral("<No Network>")));
    // The picture is embedded as a base64 data URL, so the page can be moved or mailed without a
    // second file beside it.
    EXPECT_TRUE(html.contains(QStringLiteral("src=\"data:image/png;base64,")));
    EXPECT_FALSE(html.contains(QStringLiteral("report-picture")));
    // The lamp's colour in hexadecimal: 128 is 80, so (0, 128, 0) becomes #008000.
    EXPECT_TRUE(html.contains(QStringLiteral("#008000")));
    EXPECT_TRUE(html.contains(QStringLiteral("P1-03")));
}

TEST_F(ReportLayerTest, APictureComesOnlyFromTheFill)
{
    QImage chart(40, 20, QImage::Format_RGB32);
    chart.fill(Qt::red);
    ReportJob job = FixtureJob();
    // Built before the picture is set, so the two documents differ in nothing but the picture.
    const auto without = ReportDocument::Build(job, nullptr);
    job.Fill.SetPicture(QStringLiteral("chart"), chart);
    const auto with = ReportDocument::Build(job, nullptr);
    ASSERT_TRUE(without && with);
    EXPECT_FALSE(without->Html().contains(QStringLiteral("<img")));
    EXPECT_TRUE(with->Html().contains(QStringLiteral("<img")));
    // On the page: the red of the picture, 40 by 20 pixels (its edges may fall between pixels).
    const QImage page = with->PageImage(1);
    int red = 0;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x) {
            // A pixel counts as red when its red part is above half and the other two are below,
            // so a blended edge pixel falls clearly on one side or the other.
            const QColor c = page.pixelColor(x, y);
            red += c.red() > 128 && c.green() < 128 && c.blue() < 128;
        }
    // 40 by 20 makes 800 pixels. The allowance of 40 equals one row of the picture or two of its
    // columns.
    EXPECT_NEAR(red, 40 * 20, 40);
}

TEST_F(ReportLayerTest, RtfKeepsTextFormatsTablesPicturesAndFooterFields)
{
    ReportJob job = FixtureJob();
    job.Fill.AllowTagsInField(QStringLiteral("title"));
    // Braces here, and the backslash and the letter beyond ASCII in the project name, are
    // characters that RTF cannot take as they are. They test the escaping.
    job.Fill.AddBandRow({QStringLiteral("<b><u>Group {1}</u></b>"), QString(), QString()});
    job.Fill.SetText(QStringLiteral("ProjectName"), QStringLiteral("Pump \\ Ü"));
    QImage chart(40, 20, QImage::Format_RGB32);
    chart.fill(Qt::blue);
    job.Fill.SetPicture(QStringLiteral("Chart"), chart);
    const QString path = Path(QStringLiteral("report.rtf"));
    files.answer(path);
    ASSERT_EQ(ExportReport(job, ReportFormat::Rtf), ReportOutcome::Written);
    // Latin-1 turns each byte into one character, so the raw file can be searched without any
    // decoding getting in the way.
    const QString rtf = QString::fromLatin1(test::FileBytes(path));
    EXPECT_EQ(rtf.count(QStringLiteral("\r\n")), rtf.count(QLatin1Char('\n')));
    EXPECT_TRUE(rtf.startsWith(QStringLiteral("{\\rtf1\\ansi")));
    EXPECT_TRUE(rtf.contains(QStringLiteral("{\\b\\ul\\fs20 Group \\{1\\}}"))) << rtf.toStdString();
    EXPECT_TRUE(rtf.contains(QStringLiteral("Pump \\\\ \\u220?")));
    EXPECT_TRUE(rtf.contains(QStringLiteral("\\pict\\pngblip\\picw40\\pich20")));
    EXPECT_EQ(rtf.count(QStringLiteral("\\row")), 6); // the shape's, the head's and four band rows
    EXPECT_TRUE(rtf.contains(QStringLiteral("P1-02}\\cell")));
    // Two breaks separate three pages.
    EXPECT_EQ(rtf.count(QStringLiteral("\\page")), 2);
    EXPECT_TRUE(rtf.contains(QStringLiteral("{\\footer ")));
    // The page numbers are live fields. The results 1 and 3 are what a reader shows until it works
    // them out itself.
    EXPECT_TRUE(rtf.contains(QStringLiteral("{\\field{\\*\\fldinst PAGE}{\\fldrslt 1}}/{\\field{\\*\\fldinst "
                                            "NUMPAGES}{\\fldrslt 3}}")));
    // Every group that opens closes.
    EXPECT_EQ(rtf.count(QLatin1Char('{')) - rtf.count(QStringLiteral("\\{")),
              rtf.count(QLatin1Char('}')) - rtf.count(QStringLiteral("\\}")));

    // Our own reader gets the texts and their formats back.
    QTextDocument read;
    ASSERT_TRUE(ReadRtf(test::FileBytes(path), read));
    const QString text = read.toPlainText();
    EXPECT_TRUE(text.contains(QStringLiteral("Project: Pump \\ \u00dc"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Network & pictures")));
    // find returns a cursor with the match selected. Its charFormat is that of the character
    // before the cursor's position, here the last one of the match.
    const QTextCursor group = read.find(QStringLiteral("Group {1}"));
    ASSERT_FALSE(group.isNull());
    EXPECT_EQ(group.charFormat().fontWeight(), QFont::Bold);
    EXPECT_TRUE(group.charFormat().fontUnderline());
}

TEST_F(ReportLayerTest, XlsxPutsTableRowsInRowsAndParagraphsInColumnA)
{
    // The export's working files get an empty folder of their own, apart from the workbook, so
    // that finding it empty at the end shows they were removed.
    ProgramPaths.TempDir = Path(QStringLiteral("private"));
    QDir(folder.path()).mkdir(QStringLiteral("private"));
    ReportJob job = FixtureJob(2);
    job.Fill.SetText(QStringLiteral("ProjectName"), QStringLiteral("A & <B>"));
    const QString path = Path(QStringLiteral("report.xlsx"));
    files.answer(path);
    ASSERT_EQ(ExportReport(job, ReportFormat::Xls), ReportOutcome::Written);
    const std::map<QString, QString> cells = SheetCells(ZipPart(path, QStringLiteral("xl/worksheets/sheet1.xml")));
    // Calling at() on the map would throw for a missing cell. The "(none)" text gives a readable
    // mismatch instead and lets the test ask for a cell that must be empty.
    auto at = [&cells](const QString &ref) { return cells.count(ref) ? cells.at(ref) : QStringLiteral("(none)"); };
    EXPECT_EQ(at("A1"), "Report title");
    EXPECT_EQ(at("A2"), "Project: A & <B>");
    EXPECT_EQ(at("A5"), "Network & pictures");
    // The table follows its heading paragraph, then the paragraph after it.
    int head = 0;
    // The row of the head depends on how many paragraphs come before it, so it is looked up.
    // mid(1) cuts off the one-letter column: A12 gives 12. If the head is missing, 0 stays and
    // stops the test below.
    for (const auto &[ref, text] : cells)
        if (text == "Parameter") head = ref.mid(1).toInt();
    ASSERT_GT(head, 5);
    EXPECT_EQ(at(QStringLiteral("A%1").arg(head - 1)), "Parameters");
    EXPECT_EQ(at(QStringLiteral("B%1").arg(head)), "Value");
    EXPECT_EQ(at(QStringLiteral("A%1").arg(head + 1)), "P1-01");
    // Row head + 2 is the second band row: P1-02 with 20 and Hz.
    EXPECT_EQ(at(QStringLiteral("B%1").arg(head + 2)), "20");
    EXPECT_EQ(at(QStringLiteral("C%1").arg(head + 2)), "Hz");
    // Two band rows end the table at head + 2, and the row right below has no text in column A.
    EXPECT_EQ(at(QStringLiteral("A%1").arg(head + 3)), "(none)");
    // The library's working files stay in the private temporary folder and go.
    EXPECT_TRUE(QDir(ProgramPaths.TempDir).isEmpty());
}

TEST_F(ReportLayerTest, ImagesHoldAllPagesAt96Dpi)
{
    for (const auto &[format, suffix] : {std::pair{ReportFormat::Jpg, "jpg"}, std::pair{ReportFormat::Gif, "gif"},
                                         std::pair{ReportFormat::Bmp, "bmp"}, std::pair{ReportFormat::Tiff, "tif"}}) {
        SCOPED_TRACE(suffix);
        const QString path = Path(QStringLiteral("report.") + QLatin1String(suffix));
        files.answer(path);
        ASSERT_EQ(ExportReport(FixtureJob(), format), ReportOutcome::Written);
        QImageReader reader(path);
        // Qt's format names differ from the suffix for two of the four: jpg is read as jpeg and
        // tif as tiff. suffix is a char pointer, so it is compared through std::string, by content
        // and not by address.
        EXPECT_EQ(reader.format(), suffix == std::string("jpg") ? "jpeg" : suffix == std::string("tif") ? "tiff" : suffix);
        // A4 at 96 dpi, three pages one below the other.
        EXPECT_EQ(reader.size(), QSize(794, 3 * 1123));
        const QImage image = reader.read();
        ASSERT_FALSE(image.isNull()) << reader.errorString().toStdString();
        // JPEG is lossy and may shift white a little, so the check asks for very light and not for
        // exact white.
        EXPECT_GT(QColor(image.pixel(5, 5)).lightness(), 240); // the white of the margin
    }
    EXPECT_TRUE(messages.shown().empty());
}

// A fill text may carry control characters from anywhere (a project name, a
// file): no output holds them, each format gets what it allows.
TEST_F(ReportLayerTest, EveryExportDropsTheControlCharactersOfTheFillText)
{
    ProgramPaths.TempDir = Path(QStringLiteral("private"));
    QDir(folder.path()).mkdir(QStringLiteral("private"));
    // This character lies beyond 16 bits and is stored as the surrogate pair D834 DD1E. It has to
    // survive, while the lone surrogate added below has to go.
    const QString clef = QString::fromUcs4(U"\U0001D11E");
    // The two jobs differ only in the characters to be dropped, so the clean one serves as the
    // expected result for the dirty one.
    auto jobWith = [&clef](bool dirty) {
        ReportJob job = FixtureJob(1);
        job.FileSubject = dirty ? QStringLiteral("Pemtra PROJECT\u0001 Status") : QStringLiteral("Pemtra PROJECT Status");
        QString name = QStringLiteral("Pump A");
        // Two controls below 0x20, the delete character, U+0085 from the upper control range, two
        // noncharacters and half a surrogate pair. The surrogate is added as a QChar because a C++
        // string literal may not name one. U+FDD0 after it is no low surrogate, so it stays
        // without a partner.
        if (dirty) name += QStringLiteral("\u0001\u001F\u007F\u0085\uFFFE") + QChar(0xD800) + QChar(0xFDD0);
        // The text _x0041_ has the form of a workbook's escape for the letter A and must still
        // come through as typed.
        job.Fill.SetText(QStringLiteral("ProjectName"), name + QStringLiteral("B ") + clef + QStringLiteral(" _x0041_ end"));
        job.Fill.AddBandRow({dirty ? QStringLiteral("P9-\u000299") : QStringLiteral("P9-99"),
                             dirty ? QStringLiteral("1\u000B0") : QStringLiteral("10"),
                             dirty ? QStringLiteral("Hz\u001B") : QStringLiteral("Hz")});
        return job;
    };
    const QString project = QStringLiteral("Project: Pump AB ") + clef + QStringLiteral(" _x0041_ end");
    auto holdsControls = [](const QString &text) {
        for (const QChar c : text)
            if ((c.unicode() < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') ||
                (c.unicode() >= 0x7F && c.unicode() <= 0x9F) || c.unicode() == 0xFFFE || c.unicode() == 0xFDD0)
                return true;
        // A high surrogate counts only if no low one follows, so the clef passes. The end of the
        // text is tested first, so the last character is not looked past.
        for (qsizetype i = 0; i < text.size(); ++i)
            if (text[i].isHighSurrogate() && (i + 1 == text.size() || !text[i + 1].isLowSurrogate())) return true;
        return false;
    };

    EXPECT_TRUE(ReportPlainText(jobWith(true)).contains(project));
    // The characters are dropped and not replaced by spaces or marks: "Pump A" and "B" close up to
    // "Pump AB".
    EXPECT_EQ(ReportPlainText(jobWith(true)), ReportPlainText(jobWith(false)));

    const struct {
        ReportFormat format;
        const char *suffix;
        // A std::function, because the checks below capture the expected text and the helpers by
        // reference, which a function pointer cannot hold.
        std::function<void(const QString &path)> check;
    } cases[] = {
        {ReportFormat::Html, "html",
         [&](const QString &path) {
             const QString html = QString::fromUtf8(test::FileBytes(path));
             EXPECT_FALSE(holdsControls(html));
             QTextDocument read;
             // Parsed back as well, because a character written as a numeric reference would not
             // show in the raw file but would break the match in the text.
             read.setHtml(html);
             EXPECT_TRUE(read.toPlainText().contains(project)) << read.toPlainText().toStdString();
             EXPECT_TRUE(read.toPlainText().contains(QStringLiteral("P9-99")));
         }},
        {ReportFormat::Rtf, "rtf",
         [&](const QString &path) {
             const QByteArray rtf = test::FileBytes(path);
             EXPECT_FALSE(holdsControls(QString::fromLatin1(rtf)));
             for (const char *code : {"\\u133?", "\\u-2?", "\\u-10240?", "\\u-560?"})
                 EXPECT_FALSE(rtf.contains(code)) << code;
             QTextDocument read;
             ASSERT_TRUE(ReadRtf(rtf, read));
             EXPECT_TRUE(read.toPlainText().contains(project)) << read.toPlainText().toStdString();
             EXPECT_TRUE(read.toPlainText().contains(QStringLiteral("P9-99")));
         }},
        {ReportFormat::Xls, "xlsx",
         [&](const QString &path) {
             const QString sheet = ZipPart(path, QStringLiteral("xl/worksheets/sheet1.xml"));
             EXPECT_FALSE(holdsControls(sheet));
             // The library writes what XML cannot hold as _xHHHH_, which a workbook reads back as the character.
             for (const char *code : {"_x0001_", "_x001F_", "_x007F_", "_x0002_", "_x000B_", "_x001B_"})
                 EXPECT_FALSE(sheet.contains(QLatin1String(code))) << code;
             // A literal _x0041_ stays text and is not read as an "A".
             EXPECT_TRUE(sheet.contains(QStringLiteral("Project: Pump AB ") + clef + QStringLiteral(" _x005F_x0041_ end")))
                 << sheet.toStdString();
             EXPECT_TRUE(sheet.contains(QStringLiteral("P9-99")));
         }},
        {ReportFormat::Pdf, "pdf",
         [&](const QString &path) {
             QPdfDocument pdf;
             // A failed ASSERT returns from this lambda and not from the test, so the remaining
             // formats are still tried.
             ASSERT_EQ(pdf.load(path), QPdfDocument::Error::None);
             // The job's FileSubject becomes the title of the document, so its U+0001 has to be
             // dropped on this path too.
             EXPECT_EQ(pdf.metaData(QPdfDocument::MetaDataField::Title).toString(), QStringLiteral("Pemtra PROJECT Status"));
             const QString text = pdf.getAllText(0).text();
             EXPECT_TRUE(text.contains(QStringLiteral("Pump AB"))) << text.toStdString();
             // The text layer as without them (a glyph the font lacks is read back as it is).
             const QString clean = Path(QStringLiteral("clean.pdf"));
             ASSERT_EQ(WriteReportPdf(jobWith(false), clean), ReportOutcome::Written);
             EXPECT_EQ(text, PdfPageText(clean, 0));
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.suffix);
        const QString path = Path(QStringLiteral("dirty.") + QLatin1String(c.suffix));
        files.answer(path);
        ASSERT_EQ(ExportReport(jobWith(true), c.format), ReportOutcome::Written);
        c.check(path);
    }
    // The pictures show nothing of them: the same picture as without.
    for (const auto &[format, suffix] : {std::pair{ReportFormat::Jpg, "jpg"}, std::pair{ReportFormat::Gif, "gif"},
                                         std::pair{ReportFormat::Bmp, "bmp"}, std::pair{ReportFormat::Tiff, "tif"}}) {
        SCOPED_TRACE(suffix);
        const QString dirty = Path(QStringLiteral("dirty.") + QLatin1String(suffix));
        const QString clean = Path(QStringLiteral("clean.") + QLatin1String(suffix));
        files.answer(dirty);
        ASSERT_EQ(ExportReport(jobWith(true), format), ReportOutcome::Written);
        files.answer(clean);
        ASSERT_EQ(ExportReport(jobWith(false), format), ReportOutcome::Written);
        // Exact equality works even for JPEG: the same pages through the same encoder give the
        // same pixels.
        EXPECT_EQ(QImage(dirty), QImage(clean));
    }
    EXPECT_TRUE(messages.shown().empty());
}

// --- Replacing and failing ------------------------------------------------------

TEST_F(ReportLayerTest, AnExistingFileIsReplacedOnlyWhenTheUserSaysSo)
{
    const QString path = Path(QStringLiteral("old.pdf"));
    test::WriteFileBytes(path, "old");
    files.answer(path);
    // Two questions are asked in turn, first the file dialog and then this box, so both answers
    // have to be ready before the export starts.
    messages.answer(ModalResult::No);
    // Saying No counts as Cancelled, like leaving the file dialog, and not as Failed. The old
    // bytes must be untouched.
    EXPECT_EQ(ExportReport(FixtureJob(), ReportFormat::Pdf), ReportOutcome::Cancelled);
    EXPECT_EQ(test::FileBytes(path), QByteArray("old"));
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.last().text, path + QStringLiteral(" already exists!\rDo you want to replace it?"));
    EXPECT_EQ(messages.last().buttons, ButtonYes | ButtonNo);

    files.answer(path);
    messages.answer(ModalResult::Yes);
    EXPECT_EQ(ExportReport(FixtureJob(), ReportFormat::Pdf), ReportOutcome::Written);
    EXPECT_EQ(PdfPageCount(path), 3);
}

TEST_F(ReportLayerTest, WriteErrorsNameTheFileAndTheReason)
{
    // Two paths that cannot be opened for writing: one whose folder does not exist, and one that
    // is itself a folder.
    const QString inMissingFolder = Path(QStringLiteral("gone/report.rtf"));
    const QString aFolder = Path(QStringLiteral("folder.rtf"));
    QDir(folder.path()).mkdir(QStringLiteral("folder.rtf"));
    for (const QString &path : {inMissingFolder, aFolder}) {
        SCOPED_TRACE(path.toStdString());
        files.answer(path);
        EXPECT_EQ(ExportReport(FixtureJob(), ReportFormat::Rtf), ReportOutcome::Failed);
        // The list is not cleared between the two paths, so the checks look at the last box and
        // not at the count.
        ASSERT_FALSE(messages.shown().empty());
        EXPECT_EQ(messages.last().icon, MessageIcon::Error);
        EXPECT_TRUE(messages.last().text.startsWith(QStringLiteral("The report could not be written to ") + path +
                                                    QStringLiteral(":\r")));
        // The system's wording of the reason can differ, so the test asks only that something
        // follows the colon: the text must be longer than the message with the path alone.
        EXPECT_GT(messages.last().text.size(), (QStringLiteral("The report could not be written to :\r") + path).size());
    }
    // The failed export must not have put a file in the folder's place.
    EXPECT_TRUE(QFileInfo(aFolder).isDir());

    // A disk that fills during the write keeps the old file.
    const QString full = Path(QStringLiteral("full.pdf"));
    test::WriteFileBytes(full, "old");
    // The limit of 2000 bytes is too small for this PDF, so writing breaks off partway. The lambda
    // reports through its exit code: 1 means the failure was not noticed, 2 that there was not
    // exactly one box naming the file, and 0 that all went as expected.
    const int code = test::ExitCodeWithFileSizeLimit(2000, [&full] {
        // Its own script, so that the count starts at zero although the fixture's script still
        // holds the boxes from above.
        ScriptedMessages boxes;
        if (WriteReportPdf(FixtureJob(), full) != ReportOutcome::Failed) return 1;
        return boxes.shown().size() == 1 && boxes.last().text.contains(full) ? 0 : 2;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(test::FileBytes(full), QByteArray("old"));
}

// --- Preview and print ------------------------------------------------------------

TEST_F(ReportLayerTest, PreviewShowsEveryPage)
{
    // Stays -1 if the window does not come up or has no preview in it, so the last check then
    // fails.
    int pages = -1;
    // PreviewReport returns only once its modal window is closed, so the driver has to be in place
    // before the call.
    test::AnswerWindow driver(QStringLiteral("QPrintPreviewDialog"), [&pages](QWidget *modal) {
        auto *preview = modal->findChild<QPrintPreviewWidget *>();
        if (preview) {
            // The preview may lay out its pages only after the window is up, so the count can
            // still be 0 at this point.
            test::WaitFor([preview] { return preview->pageCount() > 0; });
            pages = preview->pageCount();
        }
        test::CloseWindow(modal);
    });
    // Closing the preview gives Written, whereas closing the print dialog gives Cancelled.
    EXPECT_EQ(PreviewReport(FixtureJob()), ReportOutcome::Written);
    EXPECT_TRUE(driver.acted());
    EXPECT_EQ(pages, 3);
}

TEST_F(ReportLayerTest, PrintPrintsOnTheChosenPrinterOrNothingWhenCancelled)
{
    const QString path = Path(QStringLiteral("printed.pdf"));
    {
        // The block ends this driver's life before the next one, which waits for the same kind of
        // window, is set up.
        test::AnswerWindow driver(QStringLiteral("QPrintDialog"), [&path](QWidget *modal) {
            auto *dialog = qobject_cast<QPrintDialog *>(modal);
            ASSERT_NE(dialog, nullptr);
            // With PDF output and a file name set on the dialog's printer, the pages land in a
            // file that can be read back, and no real printer is needed.
            dialog->printer()->setOutputFormat(QPrinter::PdfFormat);
            dialog->printer()->setOutputFileName(path);
            // done() takes the printer as set here; accept() would read the dialog's fields back.
            dialog->done(QDialog::Accepted);
        });
        EXPECT_EQ(PrintReport(FixtureJob()), ReportOutcome::Written);
        EXPECT_TRUE(driver.acted());
    }
    EXPECT_EQ(PdfPageCount(path), 3);
    EXPECT_TRUE(PdfPageText(path, 2).contains(QStringLiteral("3/3")));

    // Removed so that its absence after the cancelled run shows that nothing was printed.
    QFile::remove(path);
    {
        test::AnswerWindow cancel(QStringLiteral("QPrintDialog"), test::CloseWindow);
        EXPECT_EQ(PrintReport(FixtureJob()), ReportOutcome::Cancelled);
    }
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(messages.shown().empty());

    // A printer that cannot take the pages: here a file in a folder that is not there.
    const QString nowhere = Path(QStringLiteral("gone/printed.pdf"));
    test::AnswerWindow failing(QStringLiteral("QPrintDialog"), [&nowhere](QWidget *modal) {
        auto *dialog = qobject_cast<QPrintDialog *>(modal);
        ASSERT_NE(dialog, nullptr);
        dialog->printer()->setOutputFormat(QPrinter::PdfFormat);
        dialog->printer()->setOutputFileName(nowhere);
        dialog->done(QDialog::Accepted);
    });
    // The dialog was accepted, so the failure has to come from the printing itself and must not be
    // reported as Cancelled.
    EXPECT_EQ(PrintReport(FixtureJob()), ReportOutcome::Failed);
    // The two runs before showed no box, as checked above, so the one counted here belongs to this
    // run.
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.last().icon, MessageIcon::Error);
    // When the printer writes to a file, the message names that file as the place that failed.
    EXPECT_TRUE(messages.last().text.startsWith(QStringLiteral("The report could not be printed on ") + nowhere))
        << messages.last().text.toStdString();
}

} // namespace
