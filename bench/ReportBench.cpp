// Time of the parameter report at its largest: 400 rows of six columns filled
// into a template, laid out and written as a PDF (goal: under 1 s), and the
// same report filled, laid out and its first page drawn as the preview shows
// it (goal: under 0.3 s).

#include "platform/windows/ReportDocument.h"
#include "platform/windows/ReportLayer.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace pemtra::platform;

namespace {

// A template laid out like the parameter report: a title block, then the
// parameter list with its head repeated on every page.
const char ReportBenchTemplate[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<report page="A4" margins="10 10 10 10">
  <body style="font-size: 8pt">
    <p name="ReportTitle" style="font-size: 14pt; font-weight: bold">Parameter Settings (Program)</p>
    <p>Drive Type / Model: <span name="ModelNumber">-</span></p>
    <p>Project: <span name="ProjectName">-</span> User: <span name="UserName">-</span></p>
    <p name="UserInfo">-</p>
    <table border="1" cellspacing="0" cellpadding="1" width="100%">
      <thead><tr><th>Parameter</th><th>Program Setting</th><th>Drive Setting</th><th>Eng. Units</th>
        <th>Program Setting Information</th><th>Drive Setting Information</th></tr></thead>
      <tr><td>[title]</td><td>[value]</td><td>[value2]</td><td>[units]</td><td>[info]</td><td>[info2]</td></tr>
    </table>
  </body>
  <footer><p align="center"><span name="PrintFooter">-</span> [Page#]/[TotalPages#]</p></footer>
</report>
)";

// Laying out text needs the GUI application: one for the run, offscreen.
void EnsureReportBenchApplication()
{
    // Each ReportBenchFiles calls this, but Qt allows one application object per process, so later
    // calls leave here.
    if (QApplication::instance())
        return;
    // Qt picks its platform plugin while the application is constructed, so the variable has to be
    // set before that. A platform the user has already set stays in force.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // QApplication keeps a reference to argc and uses the argv strings for as long as it lives, so
    // all three are static like the application itself; plain locals would dangle once this
    // function returns.
    static int argc = 1;
    static char name[] = "report_bench";
    static char *argv[] = {name, nullptr};
    static QApplication application(argc, argv);
}

// A temporary folder holding the template and receiving the PDF. The folder is deleted with the
// object, so it must outlive every use of the two paths.
class ReportBenchFiles {
public:
    ReportBenchFiles()
    {
        EnsureReportBenchApplication();
        // The file is local to the constructor: its destructor flushes and closes it, so the
        // template is whole on disk before Template() is handed to a job.
        QFile file(folder.filePath(QStringLiteral("PRMREPORT.fr3")));
        file.open(QIODevice::WriteOnly);
        file.write(ReportBenchTemplate);
    }
    QString Template() const { return folder.filePath(QStringLiteral("PRMREPORT.fr3")); }
    QString Output() const { return folder.filePath(QStringLiteral("Pemtra PROJECT Parameters.pdf")); }

private:
    QTemporaryDir folder;
};

// Builds ten groups of 40 rows, each a heading and 39 parameters, so 390 of the 400 rows are
// parameters. Row 40 is "Group 2"; row 41 is "P2-01 Acceleration time" with the value 20.5 in both
// value columns.
ReportJob ParameterReportJob(const QString &templatePath)
{
    ReportJob job;
    job.TemplatePath = templatePath;
    job.FileSubject = QStringLiteral("Pemtra PROJECT Parameters");
    job.Fill.SetText(QStringLiteral("ModelNumber"), QStringLiteral("PMX-4015"));
    job.Fill.SetText(QStringLiteral("ProjectName"), QStringLiteral("Booster station"));
    job.Fill.SetText(QStringLiteral("UserName"), QStringLiteral("Service"));
    job.Fill.SetText(QStringLiteral("UserInfo"), QStringLiteral("Line one\rLine two\r\r"));
    job.Fill.SetText(QStringLiteral("PrintFooter"), QStringLiteral("Pemtra Intelligent Pump Controller for Windows"));
    // The names match the bracketed fields of the template's table row, and their order is the
    // order of the six values in each AddBandRow below. Change one and the others must follow.
    job.Fill.SetBandFields({QStringLiteral("title"), QStringLiteral("value"), QStringLiteral("value2"),
                            QStringLiteral("units"), QStringLiteral("info"), QStringLiteral("info2")});
    // The group headings carry bold and underline tags in this column; the other columns hold
    // plain text.
    job.Fill.AllowTagsInField(QStringLiteral("title"));
    for (int row = 0; row < 400; ++row) {
        if (row % 40 == 0) {
            job.Fill.AddBandRow({QStringLiteral("<b><u>Group %1</u></b>").arg(row / 40 + 1), QString(), QString(),
                                 QString(), QString(), QString()});
            continue;
        }
        // The second number is padded to two digits, so row 1 gives P1-01 and row 399 gives
        // P10-39.
        job.Fill.AddBandRow({QStringLiteral("P%1-%2 Acceleration time").arg(row / 40 + 1).arg(row % 40, 2, 10, QLatin1Char('0')),
                             QString::number(row * 0.5, 'f', 1), QString::number(row * 0.5, 'f', 1),
                             QStringLiteral("s"), QStringLiteral("0.0 to 6000.0"), QStringLiteral("0.0 to 6000.0")});
    }
    return job;
}

} // namespace

static void BM_ParameterReportPdf(benchmark::State &state)
{
    // Writing the template and building the job stay outside the loop and are not timed. Each pass
    // then writes to the same output path.
    const ReportBenchFiles files;
    const ReportJob job = ParameterReportJob(files.Template());
    for (auto _ : state) {
        if (WriteReportPdf(job, files.Output()) != ReportOutcome::Written)
            state.SkipWithError("the PDF was not written");
    }
}
BENCHMARK(BM_ParameterReportPdf)->Unit(benchmark::kMillisecond);

static void BM_ParameterReportFirstPreviewPage(benchmark::State &state)
{
    const ReportBenchFiles files;
    const ReportJob job = ParameterReportJob(files.Template());
    int pages = 0;
    for (auto _ : state) {
        QString error;
        // The report is built anew in each pass, so filling and layout are timed together with
        // drawing page 0.
        const auto report = ReportDocument::Build(job, &error);
        const QImage page = report->PageImage(0);
        // Uses the pixels, so that the drawing can't be dropped as unused work.
        benchmark::DoNotOptimize(page.constBits());
        pages = report->PageCount();
    }
    state.counters["pages"] = pages;
}
BENCHMARK(BM_ParameterReportFirstPreviewPage)->Unit(benchmark::kMillisecond);

// This main creates no application, which is why ReportBenchFiles sees to one.
BENCHMARK_MAIN();
