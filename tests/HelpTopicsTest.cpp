// Help topics by name and the PDF documents of the program folder. The help
// router, the viewer check and the desktop opener are replaced: no viewer starts.
#include "platform/windows/DesktopOpener.h"
#include "platform/windows/HelpTopics.h"
#include "app/MainForm.h"
#include "platform/AppState.h"
#include "platform/MessageLayer.h"
#include "tests/SettingsSandbox.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace pemtra;

namespace {

struct ShownTopic {
    QString file;
    HelpType type;
    QString topic;
};

} // namespace

class HelpAndManuals : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A program folder whose name would need quoting on any command line.
        ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("Pemtra #1 & 'more'")));
        ProgramPaths.ProgramPath = folder.filePath(QStringLiteral("Pemtra #1 & 'more'"));
        HelpRouter().HtmlHelpAvailable = [this] { return htmlHelp; };
        HelpRouter().ShowTopic = [this](const QString &file, HelpType type, const QString &topic) {
            topics.push_back({file, type, topic});
        };
        previousOpener = SetUrlOpener([this](const QUrl &url) {
            opened << url;
            return true;
        });
        previousCheck = SetViewerCheck([this](const QString &mime) {
            askedViewers << mime;
            return pdfViewer;
        });
    }
    void TearDown() override
    {
        ResetHelpRouter();
        SetUrlOpener(previousOpener);
        SetViewerCheck(previousCheck);
    }

    void placeDocument(const char *name)
    {
        QFile file(ProgramPaths.ProgramPath + QLatin1Char('/') + QString::fromLatin1(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    test::SettingsSandbox settings;
    QTemporaryDir folder;
    platform::ScriptedMessages boxes;
    UrlOpener previousOpener;
    ViewerCheck previousCheck;
    bool htmlHelp = true;
    bool pdfViewer = true;
    std::vector<ShownTopic> topics;
    QList<QUrl> opened;
    QStringList askedViewers;
};

TEST_F(HelpAndManuals, EveryTopicGoesToTheHelpFileOfTheAvailableHelpType)
{
    const char *const names[] = {
        HelpTopic::Welcome,          HelpTopic::EstablishCommunication,    HelpTopic::SelectingModel,
        HelpTopic::ProgramSetup,     HelpTopic::EditParameters,            HelpTopic::GainBiasCalculator,
        HelpTopic::ParametersOperations, HelpTopic::DigitalOperator,       HelpTopic::StatusAndDiagnosticsPanel,
        HelpTopic::MonitorPanel,     HelpTopic::TrendRecorder,             HelpTopic::SetupWizard,
        HelpTopic::Simulation,       HelpTopic::FlashFunction,
    };
    // The names the help file's topics carry.
    const QStringList expected = {
        "Welcome",         "Establish_Communication", "Selecting_Model",
        "Program_Setup",   "Edit_Parameters",         "Gain_Bias_Calculator",
        "Parameters_Operations", "Digital_Operator",  "Status_and_Diagnostics_Panel",
        "Monitor_Panel",   "Trend_Recorder",          "Setup_Wizard",
        "Simulation",      "Flash_Function",
    };
    for (bool html : {true, false}) {
        htmlHelp = html;
        topics.clear();
        for (const char *name : names) GetHelp(QString::fromLatin1(name));
        ASSERT_EQ(topics.size(), static_cast<size_t>(expected.size()));
        for (size_t i = 0; i < topics.size(); ++i) {
            EXPECT_EQ(topics[i].topic, expected[static_cast<qsizetype>(i)]);
            EXPECT_EQ(topics[i].type, html ? HelpType::HtmlHelp : HelpType::WinHelp);
            EXPECT_EQ(topics[i].file,
                      ProgramPaths.ProgramPath + (html ? QStringLiteral("/Pemtra.chm") : QStringLiteral("/Pemtra.hlp")));
        }
    }
    EXPECT_TRUE(boxes.shown().empty());
}

TEST_F(HelpAndManuals, ProgramHelpAsksForTheWelcomeTopic)
{
    TMainForm form;
    auto *icon = form.findChild<QToolButton *>(QStringLiteral("HelpIcon"));
    auto *link = dynamic_cast<ClickLabel *>(form.findChild<QWidget *>(QStringLiteral("HelpClickLink")));
    ASSERT_NE(icon, nullptr);
    ASSERT_NE(link, nullptr);
    icon->click();
    link->OnClick();
    ASSERT_EQ(topics.size(), 2u);
    for (const ShownTopic &shown : topics) EXPECT_EQ(shown.topic, QStringLiteral("Welcome"));
}

TEST_F(HelpAndManuals, OpensAnExistingDocumentAsALocalFile)
{
    placeDocument(PdfDocument::UserManual);
    OpenPdfDocument(QString::fromLatin1(PdfDocument::UserManual));
    EXPECT_TRUE(boxes.shown().empty());
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(opened[0].isLocalFile());
    EXPECT_EQ(opened[0].toLocalFile(),
              ProgramPaths.ProgramPath + QLatin1Char('/') + QString::fromLatin1(PdfDocument::UserManual));
    EXPECT_EQ(askedViewers, QStringList{QStringLiteral("application/pdf")});
}

TEST_F(HelpAndManuals, SaysWhyADocumentCannotBeShown)
{
    struct Case {
        const char *name;
        bool viewer;
        bool fileThere;
        bool folderInstead;
        platform::MessageIcon icon;
        QString text;
    };
    const QString noViewer = QStringLiteral("This option requires a PDF viewer to be installed on your PC.");
    const QString notFound = QStringLiteral("PDF File not found!");
    const Case cases[] = {
        // Without a viewer the file is not even looked for.
        {"no viewer, file there", false, true, false, platform::MessageIcon::Information, noViewer},
        {"no viewer, no file", false, false, false, platform::MessageIcon::Information, noViewer},
        {"file missing", true, false, false, platform::MessageIcon::Error, notFound},
        {"a folder of that name", true, false, true, platform::MessageIcon::Error, notFound},
    };
    for (const Case &c : cases) {
        QTemporaryDir own;
        ProgramPaths.ProgramPath = own.path();
        if (c.fileThere) placeDocument(PdfDocument::Brochure);
        if (c.folderInstead) QDir(own.path()).mkdir(QString::fromLatin1(PdfDocument::Brochure));
        pdfViewer = c.viewer;
        boxes.clear();
        OpenPdfDocument(QString::fromLatin1(PdfDocument::Brochure));
        ASSERT_EQ(boxes.shown().size(), 1u) << c.name;
        EXPECT_EQ(boxes.last().text, c.text) << c.name;
        EXPECT_EQ(boxes.last().icon, c.icon) << c.name;
        EXPECT_EQ(boxes.last().buttons, platform::ButtonOk) << c.name;
        EXPECT_TRUE(opened.isEmpty()) << c.name;
    }
}

TEST_F(HelpAndManuals, EachManualCommandOpensItsDocument)
{
    const std::pair<MainCommand, const char *> commands[] = {
        {MainCommand::UserManual, PdfDocument::UserManual},
        {MainCommand::UserProgrammingManual, PdfDocument::ProgrammingManual},
        {MainCommand::SupplementManual, PdfDocument::Supplement},
        {MainCommand::Brochure, PdfDocument::Brochure},
        {MainCommand::CheatSheet, PdfDocument::SimplexCheatSheet},
        {MainCommand::EXS41, PdfDocument::ModbusTcpCardManual},
        {MainCommand::EXS42, PdfDocument::EtherNetIpCardManual},
    };
    TMainForm form;
    for (const auto &[id, document] : commands) {
        const char *handler = MainCommandHandler(id);
        placeDocument(document);
        opened.clear();
        QAction *command = form.command(id);
        ASSERT_TRUE(command->isEnabled()) << handler;
        command->trigger();
        ASSERT_EQ(opened.size(), 1) << handler;
        EXPECT_EQ(opened[0].toLocalFile(), ProgramPaths.ProgramPath + QLatin1Char('/') + QString::fromLatin1(document));
    }
    EXPECT_TRUE(boxes.shown().empty());
}

TEST_F(HelpAndManuals, ProgramHelpSaysWhyTheHelpCannotBeShown)
{
    struct Case {
        const char *name;
        QStringList viewers;  // the types the desktop can show
        const char *fileThere;
        const char *opened;  // nullptr: a box instead
        platform::MessageIcon icon;
        QString text;
    };
    const QString noViewer = QStringLiteral("This option requires a help viewer to be installed on your PC.");
    const QString notFound = QStringLiteral("Help File not found!");
    const QString html = QStringLiteral("application/vnd.ms-htmlhelp");
    const QString winHelp = QStringLiteral("application/winhlp");
    const Case cases[] = {
        {"no viewer at all", {}, "Pemtra.chm", nullptr, platform::MessageIcon::Information, noViewer},
        {"html help without its file", {html}, nullptr, nullptr, platform::MessageIcon::Error, notFound},
        {"html help", {html}, "Pemtra.chm", "Pemtra.chm", platform::MessageIcon::None, {}},
        {"only the older help", {winHelp}, "Pemtra.hlp", "Pemtra.hlp", platform::MessageIcon::None, {}},
        {"older help without its file", {winHelp}, "Pemtra.chm", nullptr, platform::MessageIcon::Error, notFound},
    };
    ResetHelpRouter();
    TMainForm form;
    for (const Case &c : cases) {
        QTemporaryDir own;
        ProgramPaths.ProgramPath = own.path();
        if (c.fileThere) placeDocument(c.fileThere);
        SetViewerCheck([&c](const QString &mime) { return c.viewers.contains(mime); });
        boxes.clear();
        opened.clear();
        form.command(MainCommand::Help)->trigger();
        if (c.opened) {
            EXPECT_TRUE(boxes.shown().empty()) << c.name;
            ASSERT_EQ(opened.size(), 1) << c.name;
            EXPECT_EQ(opened[0].toLocalFile(), own.filePath(QString::fromLatin1(c.opened))) << c.name;
            continue;
        }
        EXPECT_TRUE(opened.isEmpty()) << c.name;
        ASSERT_EQ(boxes.shown().size(), 1u) << c.name;
        EXPECT_EQ(boxes.last().text, c.text) << c.name;
        EXPECT_EQ(boxes.last().icon, c.icon) << c.name;
    }
}
