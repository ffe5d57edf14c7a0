// Our shipped report templates hold every object their report fills and the
// fields of its data band, and read as the XML the report layer takes; the
// build places them beside the program.

#include "operation/windows/MonitorReport.h"
#include "operation/windows/StatusReport.h"
#include "param_edit/windows/ParameterReport.h"
#include "platform/MessageLayer.h"
#include "platform/windows/ReportLayer.h"
#include "platform/windows/ReportTemplate.h"
#include "tests/ReportTestSupport.h"
#include "tests/TestSupport.h"
#include "trend/windows/TrendReport.h"
#include "tests/ScriptedMessages.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <QSet>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

namespace pemtra::test {
namespace {

// The object names of a template, in lower case.
QSet<QString> TemplateObjects(const QString &text)
{
    QSet<QString> names;
    QXmlStreamReader xml(text);
    // atEnd() also turns true at a parse error, so malformed XML ends the loop rather than hanging
    // it. The names gathered up to that point are still returned, and the check after the loop
    // reports the error.
    while (!xml.atEnd()) {
        // The lower-casing here pairs with toLower() at the lookups: the lists below write
        // PRINTFOOTER for one report and PrintFooter for another. Elements without a name are
        // passed over.
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.attributes().hasAttribute(QStringLiteral("name")))
            names.insert(xml.attributes().value(QStringLiteral("name")).toString().toLower());
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return names;
}

// Whether the fill fills, shows, hides or draws `object`.
bool Fills(const platform::ReportFill &fill, const QString &object)
{
    // One kind of fill is enough. The name goes in as the list spells it, not lower-cased as for
    // the template.
    return fill.Text(object) || fill.Visible(object) || fill.Picture(object) || fill.Colour(object);
}

// Each listed name is checked from both sides: the template must have the object, and a fill built
// from sample input must set it. Nothing here finds an object outside the lists, so a name that a
// report newly fills has to be added to its list to be covered.
TEST(ReportTemplates, EachTemplateHoldsEveryObjectItsReportFills)
{
    ParameterReportInput network;
    network.PumpMode = 3;
    // Eight drives match the loop below, which asks for NODE1 to NODE8.
    network.NetworkDrives = 8;
    const ParameterReportInput comparison = [] {
        // The lambda lets the input be const although a field is set after its construction.
        ParameterReportInput input;
        input.OverviewMode = 2;
        return input;
    }();
    MonitorReportInput monitor;
    // A default QImage is null; this one has a size, so the fill has a picture to give for
    // CHART01. Its pixels are never set or looked at.
    monitor.Chart = QImage(10, 10, QImage::Format_RGB32);

    QStringList parameterObjects = {"ReportTitle", "ModelNumber", "SoftwareVersion", "ModelNumber2",
                                    "SoftwareVersion2", "DRIVECOMPARELABEL", "ModelNumber2Label",
                                    "SoftwareVersion2Label", "Value2Label", "Value2Field", "Info2Label",
                                    "Info2Field", "ProjectName", "UserName", "UserInfo", "PRINTFOOTER"};
    QStringList networkObjects = parameterObjects;
    networkObjects << "P925MEMO";
    for (int n = 1; n <= 8; ++n) {
        networkObjects << QStringLiteral("NODE%1").arg(n);
        // The first drive has a NODE name but no NETWORK_SYSTEM name, so the loop adds 8 + 7 = 15
        // names.
        if (n >= 2) networkObjects << QStringLiteral("NETWORK_SYSTEM%1").arg(n);
    }
    const QStringList statusObjects = {
        "UserInfo",      "ProjectName",   "UserName",      "PrintFooter",   "VAL1",          "VAL2",
        "MONVAL1",       "MONVAL2",       "MONVAL3",       "READY_ACTIVE",  "RUN_ACTIVE",    "STOP_ACTIVE",
        "ALARM_ACTIVE",  "FAULT_ACTIVE",  "CUSTOM1STATUS", "CUSTOM2STATUS", "CUSTOM3STATUS", "AlarLabel",
        "FaultLabel1",   "FaultLabel1D",  "FaultLabel2",   "FaultLabel2D",  "FaultLabel3",   "FaultLabel3D",
        "FaultLabel4",   "FaultLabel4D",  "FaultLabel5",   "FaultLabel5D",  "DIGIN_Label",   "DIGOUT_Label",
        "ONLINE_Label"};
    QStringList monitorObjects = {"UserInfo", "ProjectName", "UserName", "PrintFooter", "PIDSIG1", "PIDSIG2",
                                  "PIDSIG3",  "PIDVAL1",     "PIDVAL2",  "CHART01",     "ONLINE_Label"};
    for (int n = 1; n <= 4; ++n)
        monitorObjects << QStringLiteral("SIGNAL%1").arg(n) << QStringLiteral("VAL%1").arg(n)
                       << QStringLiteral("NODE%1").arg(n);

    QStringList trendObjects = {"UserInfo",          "ProjectName",  "UserName",     "PrintFooter", "CHART01",
                                "PlaybackFileTitle", "PlaybackFile", "ONLINE_Label", "NetworkNodes"};
    for (int n = 1; n <= 6; ++n)
        trendObjects << QStringLiteral("SIGNAL%1").arg(n) << QStringLiteral("SIG%1COLOR").arg(n)
                     << QStringLiteral("SIGVAL%1").arg(n) << QStringLiteral("SCALE%1").arg(n);

    struct Case {
        const char *name;
        QStringList objects;
        // A single input need not reach every object: PRMREPORT2.fr3 is checked with a comparison
        // and a network fill together.
        std::vector<platform::ReportFill> fills;  // one of them fills each object
    };
    const Case cases[] = {
        {"PRMREPORT.fr3", parameterObjects, {ParameterReportFill(comparison)}},
        {"PRMREPORT2.fr3", networkObjects, {ParameterReportFill(comparison), ParameterReportFill(network)}},
        {"STATUSREPORT.fr3", statusObjects, {StatusReportFill(StatusReportInput())}},
        {"MONREPORT.fr3", monitorObjects, {MonitorReportFill(monitor)}},
        {"TRENDREPORT.fr3", trendObjects, {TrendReportBeforePrint(TrendReportInput(), nullptr)}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString text = ShippedReportTemplate(c.name);
        // An unreadable file comes back as an empty text. The assertion then ends the whole test,
        // so the templates after it are not checked in that run.
        ASSERT_FALSE(text.isEmpty());
        const QSet<QString> inTemplate = TemplateObjects(text);
        for (const QString &object : c.objects) {
            EXPECT_TRUE(inTemplate.contains(object.toLower())) << object.toStdString();
            EXPECT_TRUE(std::any_of(c.fills.begin(), c.fills.end(),
                                    [&](const platform::ReportFill &fill) { return Fills(fill, object); }))
                << object.toStdString();
        }
        EXPECT_TRUE(text.contains(QStringLiteral("[Page#]/[TotalPages#]")));
        // Asked for in lower case, as the set holds it, and kept out of the lists because those
        // would also demand a fill for it.
        EXPECT_TRUE(inTemplate.contains(QStringLiteral("reportdate")));
        EXPECT_TRUE(text.contains(QStringLiteral("Pemtra Intelligent Pump Controller for Windows")));
    }
    // Field names are matched in the raw text, brackets and case included, since they are no
    // object names.
    for (const char *name : {"PRMREPORT.fr3", "PRMREPORT2.fr3"})
        for (const char *field : {"[title]", "[value]", "[value2]", "[units]", "[info]", "[info2]"})
            EXPECT_TRUE(ShippedReportTemplate(name).contains(QLatin1String(field))) << name << " " << field;
}

TEST(ReportTemplates, TheBuildPlacesThemBesideTheProgram)
{
    // absolutePath() drops the file name and leaves the folder of the built program.
    const QString programFolder = QFileInfo(QStringLiteral(PEMTRA_EXECUTABLE)).absolutePath();
    for (const char *name : {"PRMREPORT.fr3", "PRMREPORT2.fr3", "STATUSREPORT.fr3", "MONREPORT.fr3", "TRENDREPORT.fr3"})
        EXPECT_TRUE(QFileInfo::exists(programFolder + QLatin1Char('/') + QLatin1String(name))) << name;
}

// A template whose elements lie `depth` deep: <report>, <body>, then spans.
QByteArray NestedTemplate(int depth)
{
    QByteArray text = "<report><body>";
    // <report> and <body> are levels 1 and 2, so the spans start at 3: a depth of 7 gives five
    // spans, 64 gives 62. A depth below 2 still yields those two levels.
    for (int level = 3; level <= depth; ++level) text += "<span>";
    text += "deep";
    for (int level = 3; level <= depth; ++level) text += "</span>";
    return text + "</body></report>";
}

TEST(ReportTemplates, ATemplateNestedFarDeeperThanOursIsABrokenTemplate)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("DEEP.fr3"));
    struct Case {
        // 64 and 65 pin both sides of the limit; 10000 shows that extreme nesting ends in the same
        // error.
        int depth;
        bool reads;
    } const cases[] = {{7, true}, {64, true}, {65, false}, {10000, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.depth);
        // Every case writes to the same path, so the last one leaves its file for the PDF part
        // below. It must therefore stay a depth that is refused.
        WriteFileBytes(path, NestedTemplate(c.depth));
        QString error;
        const auto read = platform::ReadReportTemplate(path, &error);
        EXPECT_EQ(read.has_value(), c.reads) << error.toStdString();
        if (!c.reads) {
            EXPECT_TRUE(error.contains(QStringLiteral("nested more than 64 deep"))) << error.toStdString();
        }
    }

    // The report is refused with the warning of any other broken template.
    platform::ScriptedMessages messages;
    platform::ReportJob job;
    job.TemplatePath = path;
    EXPECT_EQ(platform::WriteReportPdf(job, folder.filePath(QStringLiteral("deep.pdf"))), platform::ReportOutcome::Failed);
    // An assertion, because last() below needs a message to look at.
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.last().icon, platform::MessageIcon::Warning);
    // The box shows the path with the platform's separators, hence the conversion. Only the start
    // is compared; the reason follows after the \r.
    EXPECT_TRUE(messages.last().text.startsWith(QStringLiteral("The report template ") + QDir::toNativeSeparators(path) +
                                                QStringLiteral(" cannot be read:\r")))
        << messages.last().text.toStdString();
    // A refused report must not leave an empty or partial PDF behind.
    EXPECT_FALSE(QFileInfo::exists(folder.filePath(QStringLiteral("deep.pdf"))));
}

} // namespace
} // namespace pemtra::test
