// Help topics by name in the program's own help window, with the help file
// shipped beside the program, and the PDF documents of the program folder. The
// desktop opener and the viewer check are replaced: no viewer starts.
#include "platform/windows/DesktopOpener.h"
#include "platform/windows/HelpTopics.h"
#include "platform/windows/HelpWindow.h"
#include "app/MainForm.h"
#include "platform/AppState.h"
#include "platform/MessageLayer.h"
#include "tests/NamedWindows.h"
#include "tests/SettingsSandbox.h"
#include "tests/TestSupport.h"
#include "tests/DesktopStandIn.h"
#include "tests/ScriptedMessages.h"

#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QToolButton>
#include <QWindow>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>

#include <cstring>
#include <optional>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace pemtra;

namespace {

// The topic names by the names of their constants.
const std::map<QString, QString> &TopicConstants()
{
    static const std::map<QString, QString> topics = {
        {"Welcome", HelpTopic::Welcome},
        {"EstablishCommunication", HelpTopic::EstablishCommunication},
        {"SelectingModel", HelpTopic::SelectingModel},
        {"ProgramSetup", HelpTopic::ProgramSetup},
        {"EditParameters", HelpTopic::EditParameters},
        {"GainBiasCalculator", HelpTopic::GainBiasCalculator},
        {"ParametersOperations", HelpTopic::ParametersOperations},
        {"DigitalOperator", HelpTopic::DigitalOperator},
        {"StatusAndDiagnosticsPanel", HelpTopic::StatusAndDiagnosticsPanel},
        {"MonitorPanel", HelpTopic::MonitorPanel},
        {"TrendRecorder", HelpTopic::TrendRecorder},
        {"SetupWizard", HelpTopic::SetupWizard},
        {"Simulation", HelpTopic::Simulation},
        {"FlashFunction", HelpTopic::FlashFunction},
    };
    return topics;
}

// Every topic a window of the program asks for: the argument of each GetHelp
// call in the sources, a topic constant or a quoted name. A call of another
// form is reported by its place, so a new caller cannot slip past the check.
QStringList TopicsTheProgramAsksFor(QStringList *unreadCalls)
{
    static const QRegularExpression call(QStringLiteral("\\bGetHelp\\(([^;]*)\\);"));
    static const QRegularExpression constant(QStringLiteral("HelpTopic::(\\w+)"));
    static const QRegularExpression quoted(QStringLiteral("\"([^\"]+)\""));
    const QDir root(QStringLiteral(PEMTRA_RESOURCES_DIR "/.."));
    QStringList topics;
    for (const char *folder : {"platform", "drive_model", "comm", "param_edit", "operation", "trend", "wizard",
                               "flash", "app"}) {
        QDirIterator files(root.filePath(QLatin1String(folder)), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                           QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            if (QFileInfo(path).baseName() == QLatin1String("HelpTopics")) continue;  // the entry point itself
            const QString text = QString::fromUtf8(test::FileBytes(path));
            for (auto it = call.globalMatch(text); it.hasNext();) {
                const QString argument = it.next().captured(1);
                const auto named = constant.match(argument);
                const auto literal = quoted.match(argument);
                if (named.hasMatch() && TopicConstants().count(named.captured(1)))
                    topics << TopicConstants().at(named.captured(1));
                else if (!named.hasMatch() && literal.hasMatch())
                    topics << literal.captured(1);
                else
                    *unreadCalls << root.relativeFilePath(path) + QStringLiteral(": GetHelp(") + argument + ')';
            }
        }
    }
    topics.removeDuplicates();
    topics.sort();
    return topics;
}

THelpWindow *ShownHelpWindow()
{
    for (QWidget *window : QApplication::topLevelWidgets())
        if (window->objectName() == QLatin1String("HelpWindow") && window->isVisible())
            return dynamic_cast<THelpWindow *>(window);
    return nullptr;
}

// The help window once it is shown; nullptr (and the test fails) when it does not come.
THelpWindow *WaitForHelpWindow()
{
    THelpWindow *shown = nullptr;
    test::WaitFor([&shown] { return (shown = ShownHelpWindow()) != nullptr; }, std::chrono::seconds(5));
    EXPECT_NE(shown, nullptr) << "no help window came";
    return shown;
}

// Whether the text at `position` lies inside the browser's visible area.
bool PositionVisible(const QTextBrowser &browser, int position)
{
    QTextCursor cursor(browser.document());
    cursor.setPosition(position);
    return browser.viewport()->rect().contains(browser.cursorRect(cursor));
}


// Clicks the link to `href` in the browser as a user does; false when the
// page shows no such link.
bool ClickLink(QTextBrowser &browser, const QString &href)
{
    const QTextDocument *document = browser.document();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.charFormat().isAnchor() || fragment.charFormat().anchorHref() != href) continue;
            QTextCursor cursor(browser.document());
            cursor.setPosition(fragment.position() + fragment.length() / 2);
            const QPoint middle = browser.cursorRect(cursor).center();
            QTest::mouseClick(browser.viewport(), Qt::LeftButton, {}, middle);
            return true;
        }
    return false;
}

// How many pixels of the browser as shown are of `colour`.
int PixelsOf(QTextBrowser &browser, QColor colour)
{
    const QImage shown = browser.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int count = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) count += shown.pixel(x, y) == colour.rgb();
    return count;
}

void WritePicture(const QString &path, QColor colour)
{
    QImage picture(24, 24, QImage::Format_RGB32);
    picture.fill(colour);
    ASSERT_TRUE(picture.save(path, "PNG"));
}

// While it lives, this thread reaches files as a user who is not root does:
// run as root, the test takes the file system identity of "nobody" (the
// folders from `top` down to the program folder made searchable for it);
// run as any other user, it is one already.
class ActingAsUserNotRoot {
public:
    explicit ActingAsUserNotRoot(const QString &top)
    {
        if (::geteuid() != 0) return;
        for (QString dir = ProgramPaths.ProgramPath;; dir = QFileInfo(dir).path()) {
            EXPECT_EQ(::chmod(QFile::encodeName(dir).constData(), 0755), 0) << dir.toStdString();
            if (dir == top || dir.size() <= top.size()) break;
        }
        ::setfsgid(kNobody);
        ::setfsuid(kNobody);
        m_switched = true;
        EXPECT_EQ(::setfsuid(static_cast<uid_t>(-1)), static_cast<int>(kNobody));
    }
    ~ActingAsUserNotRoot()
    {
        if (!m_switched) return;
        ::setfsuid(0);
        ::setfsgid(0);
    }
    ActingAsUserNotRoot(const ActingAsUserNotRoot &) = delete;
    ActingAsUserNotRoot &operator=(const ActingAsUserNotRoot &) = delete;

private:
    static constexpr uid_t kNobody = 65534;
    bool m_switched = false;
};

// Ends the test program, as a failure, should `work` not be done by the
// deadline: reading a pipe or a device would otherwise hold it up for good.
class HangWatch {
public:
    explicit HangWatch(const char *work)
        : m_thread([this, work] {
              std::unique_lock lock(m_mutex);
              if (!m_ended.wait_for(lock, std::chrono::seconds(30), [this] { return m_done; })) {
                  std::fprintf(stderr, "still %s after 30 s: it hangs\n", work);
                  std::_Exit(EXIT_FAILURE);
              }
          })
    {
    }
    ~HangWatch()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_ended.notify_all();
        m_thread.join();
    }
    HangWatch(const HangWatch &) = delete;
    HangWatch &operator=(const HangWatch &) = delete;

private:
    std::mutex m_mutex;
    std::condition_variable m_ended;
    bool m_done = false;
    std::thread m_thread;
};

} // namespace

class HelpAndManuals : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A program folder whose name would need quoting on any command line.
        ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("Pemtra #1 & 'more'")));
        ProgramPaths.ProgramPath = folder.filePath(QStringLiteral("Pemtra #1 & 'more'"));
        desktop.hasViewers = true;
    }
    void TearDown() override
    {
        if (THelpWindow *shown = ShownHelpWindow()) shown->hide();
    }

    // The help file as the build places it beside the program, copied into the test's program folder.
    void shipHelpFile()
    {
        const QString shipped = QFileInfo(QStringLiteral(PEMTRA_EXECUTABLE)).absolutePath() + QStringLiteral("/Pemtra.html");
        ASSERT_TRUE(QFile::exists(shipped)) << "the build places no help file beside the program";
        ASSERT_TRUE(QFile::copy(shipped, HelpFilePath()));
    }

    void placeDocument(const char *name)
    {
        QFile file(ProgramPaths.ProgramPath + QLatin1Char('/') + QString::fromLatin1(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    test::SettingsSandbox settings;
    QTemporaryDir folder;
    platform::ScriptedMessages boxes;
    RecordingDesktop desktop;
};

TEST_F(HelpAndManuals, EveryTopicTheProgramAsksForIsShownAtItsHeading)
{
    QStringList unreadCalls;
    const QStringList topics = TopicsTheProgramAsksFor(&unreadCalls);
    EXPECT_TRUE(unreadCalls.isEmpty()) << unreadCalls.join('\n').toStdString();
    QStringList constants;
    for (const auto &[name, topic] : TopicConstants()) constants << topic;
    constants.sort();
    // Every topic name is asked for by some window, and no window asks for another.
    EXPECT_EQ(topics, constants);

    shipHelpFile();
    for (const QString &topic : topics) {
        SCOPED_TRACE(topic.toStdString());
        GetHelp(topic);
        THelpWindow *help = WaitForHelpWindow();
        ASSERT_NE(help, nullptr);
        EXPECT_TRUE(boxes.shown().empty());
        EXPECT_EQ(help->Browser->source().fragment(), topic);
        EXPECT_EQ(help->Browser->source().toLocalFile(), HelpFilePath());
        const int heading = help->TopicPosition(topic);
        ASSERT_GE(heading, 0) << "the help file has no section for it";
        EXPECT_TRUE(PositionVisible(*help->Browser, heading));
        // A section of its own, not the start of the file, for every topic but the first.
        if (topic != QLatin1String(HelpTopic::Welcome)) {
            EXPECT_GT(help->Browser->verticalScrollBar()->value(), 0);
        }
    }
    // One window served them all.
    int helpWindows = 0;
    for (QWidget *window : QApplication::topLevelWidgets()) helpWindows += window->objectName() == QLatin1String("HelpWindow");
    EXPECT_EQ(helpWindows, 1);
}

TEST_F(HelpAndManuals, ATopicTheFileLacksShowsTheStartOfTheFile)
{
    shipHelpFile();
    GetHelp(QString::fromLatin1(HelpTopic::FlashFunction));
    THelpWindow *help = WaitForHelpWindow();
    ASSERT_NE(help, nullptr);
    ASSERT_GT(help->Browser->verticalScrollBar()->value(), 0);

    for (const QString &topic : {QStringLiteral("No_Such_Topic"), QString()}) {
        GetHelp(topic);
        EXPECT_TRUE(help->isVisible());
        EXPECT_EQ(help->Browser->verticalScrollBar()->value(), 0) << topic.toStdString();
        EXPECT_TRUE(help->Browser->source().fragment().isEmpty());
        EXPECT_TRUE(PositionVisible(*help->Browser, 0));
        help->Browser->verticalScrollBar()->setValue(help->Browser->verticalScrollBar()->maximum());
    }
    EXPECT_TRUE(boxes.shown().empty());
}

TEST_F(HelpAndManuals, OnlyAMissingHelpFileSaysSo)
{
    struct Case {
        const char *what;
        std::function<void()> place;
    };
    const QString file = HelpFilePath();
    const Case cases[] = {
        {"no file", [] {}},
        {"a link to a file that is gone",
         [&file] { ASSERT_TRUE(QFile::link(ProgramPaths.ProgramPath + QStringLiteral("/Gone.html"), file)); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        c.place();
        boxes.clear();
        GetHelp(QString::fromLatin1(HelpTopic::MonitorPanel));
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_EQ(boxes.last().text, QStringLiteral("Help File not found!"));
        EXPECT_EQ(boxes.last().icon, platform::MessageIcon::Error);
        EXPECT_EQ(boxes.last().buttons, platform::ButtonOk);
        EXPECT_EQ(ShownHelpWindow(), nullptr);
        QFile::remove(file);
    }
    // A file that is there, even one without the topic, is shown without a word.
    test::WriteFileBytes(file, "<html><body><p>Nothing here yet.</p></body></html>");
    boxes.clear();
    GetHelp(QString::fromLatin1(HelpTopic::MonitorPanel));
    ASSERT_NE(WaitForHelpWindow(), nullptr);
    EXPECT_TRUE(boxes.shown().empty());
    EXPECT_TRUE(ShownHelpWindow()->Browser->toPlainText().contains(QStringLiteral("Nothing here yet.")));
}

// A help file the window will not read leaves no empty window: it names the
// file and says why, and the help shows again once the file is fit to read.
TEST_F(HelpAndManuals, TheHelpWindowSaysWhyItShowsNoHelpFile)
{
    const QString file = HelpFilePath();
    const QByteArray fileName = QFile::encodeName(file);
    struct Case {
        const char *what;
        std::function<void()> place;
        QString why;
        bool asUserNotRoot = false;  // the help asked for by a user who is not root
    };
    const Case cases[] = {
        {"a help file too large to be help",
         [&file] {
             QFile big(file);
             ASSERT_TRUE(big.open(QIODevice::WriteOnly));
             ASSERT_TRUE(big.resize(HelpBrowser::MaxFileBytes + 1));
         },
         QStringLiteral("larger than 16 MB")},
        {"a folder in the help file's place", [&file] { ASSERT_TRUE(QDir().mkdir(file)); },
         QStringLiteral("not a regular file")},
        // Nobody writes to it: opening it to read would hang.
        {"a pipe in the help file's place", [&fileName] { ASSERT_EQ(::mkfifo(fileName.constData(), 0600), 0); },
         QStringLiteral("not a regular file")},
        {"a help file this user may not read",
         [&file] {
             test::WriteFileBytes(file, "<html><body><p>Nobody may read this.</p></body></html>");
             ASSERT_TRUE(QFile::setPermissions(file, {}));
         },
         QStringLiteral("not readable (%1)").arg(QString::fromLocal8Bit(std::strerror(EACCES))), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Another help shown before, with a topic to go back to.
        shipHelpFile();
        GetHelp(QString::fromLatin1(HelpTopic::Welcome));
        GetHelp(QString::fromLatin1(HelpTopic::TrendRecorder));
        ASSERT_NE(WaitForHelpWindow(), nullptr);
        ASSERT_TRUE(QFile::remove(file));
        c.place();
        {
            std::optional<ActingAsUserNotRoot> user;
            if (c.asUserNotRoot) user.emplace(folder.path());
            const HangWatch watch("showing a refused help file");
            GetHelp(QString::fromLatin1(HelpTopic::MonitorPanel));
        }
        THelpWindow *help = WaitForHelpWindow();
        ASSERT_NE(help, nullptr);
        EXPECT_EQ(help->Browser->toPlainText(),
                  QStringLiteral("The help file %1 is not shown: it is %2.").arg(file, c.why));
        EXPECT_FALSE(help->BackButton->isEnabled());
        EXPECT_TRUE(boxes.shown().empty());
        if (!QFile::remove(file)) {
            ASSERT_TRUE(QDir().rmdir(file));
        }
    }
    // Fit to read again: the topic is shown.
    shipHelpFile();
    GetHelp(QString::fromLatin1(HelpTopic::MonitorPanel));
    THelpWindow *help = WaitForHelpWindow();
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->Browser->source().fragment(), QLatin1String(HelpTopic::MonitorPanel));
    EXPECT_FALSE(help->Browser->toPlainText().contains(QStringLiteral("is not shown")));
}

TEST_F(HelpAndManuals, TheHelpWindowIsUsableAboveAModalWindowAndComesBackFromTheTaskBar)
{
    shipHelpFile();
    // Left minimized from an earlier look.
    GetHelp(QString::fromLatin1(HelpTopic::Welcome));
    THelpWindow *help = WaitForHelpWindow();
    ASSERT_NE(help, nullptr);
    help->showMinimized();

    QDialog modal;
    modal.setObjectName(QStringLiteral("AskingWindow"));
    bool helpShown = false, ownedByTheModalWindow = false, closedByItsButton = false;
    test::AnswerWindow driver(QStringLiteral("AskingWindow"), [&](QWidget *asking) {
        // The window's help button.
        GetHelp(QString::fromLatin1(HelpTopic::TrendRecorder));
        helpShown = ShownHelpWindow() == help && !help->isMinimized() &&
                    help->Browser->source().fragment() == QLatin1String(HelpTopic::TrendRecorder);
        ownedByTheModalWindow = help->windowHandle() && help->windowHandle()->transientParent() == asking->windowHandle();
        // A click that comes from the window system: a window the modal one blocks would not get it.
        const QPoint centre = help->CloseButton->mapTo(help, help->CloseButton->rect().center());
        QTest::mouseClick(help->windowHandle(), Qt::LeftButton, {}, centre);
        closedByItsButton = test::WaitFor([help] { return !help->isVisible(); });
        test::CloseWindow(asking);
    });
    modal.exec();
    ASSERT_TRUE(driver.acted());
    EXPECT_TRUE(helpShown);
    EXPECT_TRUE(ownedByTheModalWindow);
    EXPECT_TRUE(closedByItsButton);
}

TEST_F(HelpAndManuals, ProgramHelpShowsTheWelcomeTopic)
{
    shipHelpFile();
    TMainForm form;
    auto *icon = form.findChild<QToolButton *>(QStringLiteral("HelpIcon"));
    auto *link = dynamic_cast<ClickLabel *>(form.findChild<QWidget *>(QStringLiteral("HelpClickLink")));
    ASSERT_NE(icon, nullptr);
    ASSERT_NE(link, nullptr);
    const std::function<void()> askers[] = {[icon] { icon->click(); }, [link] { link->OnClick(); },
                                            [&form] { form.command(MainCommand::Help)->trigger(); }};
    for (const auto &ask : askers) {
        if (THelpWindow *shown = ShownHelpWindow()) shown->hide();
        ask();
        THelpWindow *help = WaitForHelpWindow();
        ASSERT_NE(help, nullptr);
        EXPECT_EQ(help->Browser->source().fragment(), QStringLiteral("Welcome"));
    }
    EXPECT_TRUE(boxes.shown().empty());
}

TEST_F(HelpAndManuals, OpensAnExistingDocumentAsALocalFile)
{
    placeDocument(PdfDocument::UserManual);
    OpenPdfDocument(QString::fromLatin1(PdfDocument::UserManual));
    EXPECT_TRUE(boxes.shown().empty());
    ASSERT_EQ(desktop.opened.size(), 1);
    EXPECT_TRUE(desktop.opened[0].isLocalFile());
    EXPECT_EQ(desktop.opened[0].toLocalFile(),
              ProgramPaths.ProgramPath + QLatin1Char('/') + QString::fromLatin1(PdfDocument::UserManual));
    EXPECT_EQ(desktop.askedViewers, QStringList{QStringLiteral("application/pdf")});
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
        desktop.hasViewers = c.viewer;
        boxes.clear();
        OpenPdfDocument(QString::fromLatin1(PdfDocument::Brochure));
        ASSERT_EQ(boxes.shown().size(), 1u) << c.name;
        EXPECT_EQ(boxes.last().text, c.text) << c.name;
        EXPECT_EQ(boxes.last().icon, c.icon) << c.name;
        EXPECT_EQ(boxes.last().buttons, platform::ButtonOk) << c.name;
        EXPECT_TRUE(desktop.opened.isEmpty()) << c.name;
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
        desktop.opened.clear();
        QAction *command = form.command(id);
        ASSERT_TRUE(command->isEnabled()) << handler;
        command->trigger();
        ASSERT_EQ(desktop.opened.size(), 1) << handler;
        EXPECT_EQ(desktop.opened[0].toLocalFile(), ProgramPaths.ProgramPath + QLatin1Char('/') + QString::fromLatin1(document));
    }
    EXPECT_TRUE(boxes.shown().empty());
}

// The help window reads the help file's folder and nothing else: a link or a
// picture outside it (by its path, by "..", by a symbolic link), of a device
// or a pipe, or too large to be help, is not read; a link to it leads nowhere.
// Pages and pictures beside the help file are shown.
TEST_F(HelpAndManuals, TheHelpWindowReadsOnlyRegularFilesOfTheHelpFolder)
{
    const QDir help(ProgramPaths.ProgramPath);
    const QDir other(folder.filePath(QStringLiteral("other")));
    ASSERT_TRUE(QDir().mkpath(other.path()));
    test::WriteFileBytes(other.filePath(QStringLiteral("secret.html")), "<p>Secret text</p>");
    // Colours the window shows nowhere else (links are blue, for one).
    const QColor outside(20, 200, 90), beside(230, 20, 140);
    WritePicture(other.filePath(QStringLiteral("picture.png")), outside);
    WritePicture(help.filePath(QStringLiteral("good.png")), beside);
    test::WriteFileBytes(help.filePath(QStringLiteral("more.html")), "<p>More text</p>");
    ASSERT_TRUE(QFile::link(other.filePath(QStringLiteral("secret.html")), help.filePath(QStringLiteral("out.html"))));
    ASSERT_TRUE(QFile::link(other.filePath(QStringLiteral("picture.png")), help.filePath(QStringLiteral("out.png"))));
    ASSERT_EQ(::mkfifo(QFile::encodeName(help.filePath(QStringLiteral("pipe"))).constData(), 0600), 0);
    {
        QFile big(help.filePath(QStringLiteral("big.html")));
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        ASSERT_TRUE(big.resize(HelpBrowser::MaxFileBytes + 1));
    }
    const QString hostname = QString::fromUtf8(test::FileBytes(QStringLiteral("/etc/hostname"))).trimmed();

    const char *const refused[] = {"file:///etc/hostname", "file:///dev/zero", "pipe", "../other/secret.html",
                                   "out.html", "big.html", "https://tolvane.example/"};
    QByteArray page = "<html><body><p>Start text</p>"
                      "<p><img src=\"good.png\"><img src=\"file:///dev/zero\"><img src=\"pipe\">"
                      "<img src=\"../other/picture.png\"><img src=\"out.png\"></p><p>";
    for (const char *link : refused) page += QByteArray("<a href=\"") + link + "\">" + link + "</a><br>";
    page += "<a href=\"more.html\">more</a></p></body></html>";
    test::WriteFileBytes(HelpFilePath(), page);

    THelpWindow *window = nullptr;
    {
        const HangWatch watch("showing the help");
        GetHelp(QString::fromLatin1(HelpTopic::Welcome));
        window = WaitForHelpWindow();
    }
    ASSERT_NE(window, nullptr);
    QTextBrowser &browser = *window->Browser;
    const QUrl start = QUrl::fromLocalFile(HelpFilePath());
    ASSERT_TRUE(browser.toPlainText().contains(QStringLiteral("Start text")));
    // The picture beside the help file is shown, the one outside is not.
    EXPECT_GT(PixelsOf(browser, beside), 0);
    EXPECT_EQ(PixelsOf(browser, outside), 0);

    for (const char *link : refused) {
        SCOPED_TRACE(link);
        const HangWatch watch("following a link of the help");
        ASSERT_TRUE(ClickLink(browser, QString::fromLatin1(link)));
        QApplication::processEvents();
        EXPECT_EQ(browser.source().adjusted(QUrl::RemoveFragment), start);
        EXPECT_TRUE(browser.toPlainText().contains(QStringLiteral("Start text")));
        EXPECT_FALSE(browser.toPlainText().contains(QStringLiteral("Secret text")));
        if (!hostname.isEmpty()) {
            EXPECT_FALSE(browser.toPlainText().contains(hostname));
        }
    }
    EXPECT_TRUE(desktop.opened.isEmpty());

    // A page beside the help file is followed, and Back leads home.
    ASSERT_TRUE(ClickLink(browser, QStringLiteral("more.html")));
    EXPECT_TRUE(test::WaitFor([&browser] { return browser.toPlainText().contains(QStringLiteral("More text")); }));
    EXPECT_EQ(browser.source(), QUrl::fromLocalFile(help.filePath(QStringLiteral("more.html"))));
    window->BackButton->click();
    EXPECT_TRUE(browser.toPlainText().contains(QStringLiteral("Start text")));
    EXPECT_TRUE(boxes.shown().empty());
}
