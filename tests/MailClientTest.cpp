// Mail through the desktop's mail helper. The helper on PATH is a stand-in
// script that records its arguments and ends as each case needs, so no real
// mail client ever opens.
#include "platform/MailClient.h"
#include "platform/MessageLayer.h"
#include "tests/TestSupport.h"
#include "tests/MailClientWaitStandIn.h"
#include "tests/ScriptedMessages.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <sys/types.h>

using namespace pemtra;
using namespace std::chrono_literals;

namespace {

// The tests check how a mail request becomes a call of the desktop's helper program, and how the
// way that helper ends becomes a result code and a message box. The fixture points PATH at an
// empty temporary directory, and placeHelper puts a shell script there that writes down its
// arguments and then behaves as the case asks. A test sends a mail and reads back the return
// value, the recorded arguments and the boxes shown. The script and the test also signal each
// other through files in that directory, which is how the waiting tests control the timing.
const char NotAvailableText[] = "E-Mail function [MAPI] is not available.";

QString MailFailureText(const char *reason)
{
    return QStringLiteral("Error detected while sending mail [") + QLatin1String(reason) + QLatin1Char(']');
}

class MailThroughDesktop : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(helpers.isValid());
        previousPath = qgetenv("PATH");
        // PATH is replaced, not extended, so an installed helper cannot be found. A test that
        // never calls placeHelper therefore runs with no helper at all.
        qputenv("PATH", QFile::encodeName(helpers.path()));
    }
    void TearDown() override { qputenv("PATH", previousPath); }

    QString helperFile(const char *name) const { return helpers.filePath(QLatin1String(name)); }

    // The stand-in helper: records its arguments, then runs `ending`.
    void placeHelper(const QString &ending)
    {
        QFile script(helperFile("xdg-email"));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // The script sets its own PATH because the one it inherits holds only the temporary
        // directory, and the endings need sleep and touch. Each argument is followed by a NUL, the
        // one byte an argument cannot contain, so line breaks and spaces within arguments survive.
        // Both placeholders are filled in one pass, so a percent sign in the ending is not
        // replaced again.
        script.write(QStringLiteral("#!/bin/sh\nPATH=/usr/bin:/bin\nprintf '%s\\0' \"$@\" > '%1'\n%2\n")
                         .arg(helperFile("arguments"), ending)
                         .toLocal8Bit());
        // Closing writes out the buffered text before the script is made executable and run.
        script.close();
        ASSERT_TRUE(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }

    // The arguments the helper was started with; none when it never ran.
    std::optional<QStringList> recordedArguments() const
    {
        QFile file(helperFile("arguments"));
        if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
        // Every argument ends with a NUL, so "a", NUL, "b", NUL splits into "a", "b" and an empty
        // last piece, which is dropped below.
        QStringList arguments = QString::fromUtf8(file.readAll()).split(QChar(0));
        arguments.removeLast();  // after the last terminator
        return arguments;
    }

    int send(const QString &address, const QStringList &attachments = {})
    {
        return platform::SendMapiMail(QStringLiteral("Parameter Report"), QStringLiteral("See attached."),
                                      QStringLiteral("Pump room"), QStringLiteral("pumps@site.example"),
                                      QStringLiteral("Service"), address, attachments);
    }

    QTemporaryDir helpers;
    QByteArray previousPath;
    platform::ScriptedMessages boxes;
};

TEST_F(MailThroughDesktop, HandsTheMessageOverAsArgumentsNeverThroughAShell)
{
    placeHelper(QStringLiteral("exit 0"));
    // Quotes, a variable, a command substitution and a semicolon would all change if a shell ever
    // read the texts. They must arrive unaltered.
    const QString subject = QStringLiteral("Status \"Report\" $HOME `id` 'x'");
    const QString body = QStringLiteral("Line one\r\nLine two; echo no");
    EXPECT_EQ(platform::SendMapiMail(subject, body, QStringLiteral("Pump room"), QStringLiteral("pumps@site.example"),
                                     QStringLiteral("Service"), QStringLiteral("o'brien+pumps@site.example"),
                                     {QStringLiteral("attachment0=/tmp/a b.pdf"), QStringLiteral("attachment1=/tmp/$c.pdf")}),
              0);
    // Each "attachmentN=path" value becomes an "--attach" pair with the path alone, and the
    // recipient comes last without an option. The sender's name and address and the recipient's
    // name are not passed on.
    EXPECT_EQ(recordedArguments(),
              QStringList({"--utf8", "--subject", subject, "--body", body, "--attach", "/tmp/a b.pdf", "--attach",
                           "/tmp/$c.pdf", "o'brien+pumps@site.example"}));
    EXPECT_TRUE(boxes.shown().empty());
}

TEST_F(MailThroughDesktop, EmptyFieldsAreLeftOutSoTheClientOpensAnEmptyMessage)
{
    placeHelper(QStringLiteral("exit 0"));
    // An empty subject or body must drop its option too, not send the option with an empty value.
    EXPECT_EQ(platform::SendMapiMail({}, {}, {}, {}, {}, {}, {}), 0);
    EXPECT_EQ(recordedArguments(), QStringList({"--utf8"}));
}

TEST_F(MailThroughDesktop, EachWayTheHelperEndsGivesItsResultAndBox)
{
    struct Case {
        const char *ending;
        int result;
        QString box;  // empty: none
    };
    // Exit codes 2, 3 and 5 have results of their own. Codes 1 and 4 and a death by signal all end
    // as the general failure, result 2.
    const Case cases[] = {
        {"exit 0", 0, {}},
        {"exit 1", 2, MailFailureText("EMAIL FAILURE")},
        {"exit 4", 2, MailFailureText("EMAIL FAILURE")},
        {"kill -s SEGV $$", 2, MailFailureText("EMAIL FAILURE")},
        {"exit 2", 11, MailFailureText("ATTACHMENT NOT FOUND")},
        {"exit 5", 12, MailFailureText("ATTACHMENT OPEN FAILURE")},
        {"exit 3", -1, QString::fromLatin1(NotAvailableText)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ending);
        boxes.clear();
        placeHelper(QString::fromLatin1(c.ending));
        EXPECT_EQ(send(QStringLiteral("service@site.example")), c.result);
        EXPECT_TRUE(recordedArguments().has_value());
        if (c.box.isEmpty()) {
            EXPECT_TRUE(boxes.shown().empty());
        } else {
            ASSERT_EQ(boxes.shown().size(), 1u);
            EXPECT_EQ(boxes.last().text, c.box);
            // Only the missing mail function has a negative result, and it is shown as
            // information. The positive codes are errors.
            EXPECT_EQ(boxes.last().icon,
                      c.result < 0 ? platform::MessageIcon::Information : platform::MessageIcon::Error);
            EXPECT_EQ(boxes.last().buttons, platform::ButtonOk);
        }
    }
}

TEST_F(MailThroughDesktop, NoHelperOnPathMeansNoMailClient)
{
    // No script was placed, so the start itself fails. The result and box are the same as for a
    // helper that exits with 3.
    EXPECT_EQ(send(QStringLiteral("service@site.example")), -1);
    EXPECT_EQ(test::ShownTexts(boxes), QStringList{NotAvailableText});
}

TEST_F(MailThroughDesktop, AnAddressThatWouldNotStayOneAddressIsRefused)
{
    placeHelper(QStringLiteral("exit 0"));
    // A leading dash would read as an option, "?" and "&" could add mail header fields, and a
    // comma, a space or a control character could split or alter the address. A complete "mailto:"
    // link is refused as well.
    const char *const refused[] = {
        "-x@site.example",          "--attach=/etc/passwd",   "a@site.example?cc=b@site.example",
        "a@site.example&to=b@site.example", "a@site.example,b@site.example", "a b@site.example",
        " a@site.example",          "a@site.example\n",       "a@site.example\x01",
        "mailto:a@site.example",
    };
    for (const char *address : refused) {
        SCOPED_TRACE(address);
        boxes.clear();
        EXPECT_EQ(send(QString::fromLatin1(address)), 25);
        // The helper would have written its arguments file on any start. No case in this loop may
        // create it, so its absence holds for every address so far.
        EXPECT_FALSE(recordedArguments().has_value()) << "the helper ran";
        EXPECT_EQ(test::ShownTexts(boxes), QStringList{MailFailureText("INVALID RECIPIENTS")});
    }
}

TEST_F(MailThroughDesktop, AttachmentsAreCountedUpToTheFirstMissingOrEmptyOne)
{
    placeHelper(QStringLiteral("exit 0"));
    struct Case {
        QStringList values;
        QStringList attached;
    };
    // Counting starts at attachment0 and stops at the first gap: with 0 and 2 given, only 0 is
    // attached, and with 1 alone, nothing is. An empty value counts as a gap. The last case shows
    // that neither the order of the list nor the case of the key matters.
    const Case cases[] = {
        {{}, {}},
        {{"attachment0=/r/one.pdf", "attachment2=/r/three.pdf"}, {"/r/one.pdf"}},
        {{"attachment1=/r/two.pdf"}, {}},
        {{"attachment0=/r/one.pdf", "attachment1=", "attachment2=/r/three.pdf"}, {"/r/one.pdf"}},
        {{"subject=x", "attachment1=/r/two.pdf", "Attachment0=/r/one.pdf"}, {"/r/one.pdf", "/r/two.pdf"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.values.join(QLatin1Char(' ')).toStdString());
        ASSERT_EQ(send(QStringLiteral("service@site.example"), c.values), 0);
        const auto arguments = recordedArguments();
        ASSERT_TRUE(arguments.has_value());
        QStringList attached;
        // Takes the argument after each "--attach". The bound n + 1 keeps the look-ahead inside
        // the list.
        for (qsizetype n = 0; n + 1 < arguments->size(); ++n)
            if (arguments->at(n) == QLatin1String("--attach")) attached << arguments->at(n + 1);
        EXPECT_EQ(attached, c.attached);
    }
}

// The helper goes on only once a timer of the program has run: the program's
// events are served while it waits, and the wait ends as the helper does.
TEST_F(MailThroughDesktop, TheProgramStaysLiveWhileTheHelperRuns)
{
    placeHelper(QStringLiteral("while [ ! -e '%1' ]; do sleep 0.01; done\ntouch '%2'")
                    .arg(helperFile("go"), helperFile("done")));
    // The timer can fire only if send serves events while it waits. Otherwise "go" is never
    // created and the script keeps looping.
    QTimer::singleShot(50, [this] { QFile(helperFile("go")).open(QIODevice::WriteOnly); });
    EXPECT_EQ(send(QStringLiteral("service@site.example")), 0);
    // The script creates "done" as its last step, so finding it right after send returns shows
    // that send waited for the script's end.
    EXPECT_TRUE(QFile::exists(helperFile("done")));
}

// A helper still running when the wait ends has the compose window open: that
// is success, and the helper goes on to its own end.
TEST_F(MailThroughDesktop, AHelperStillRunningAfterTheWaitIsLeftRunning)
{
    // Shortened so that the wait runs out while the script is still looping for "go".
    const auto previousWait = platform::SetMailClientWait(100ms);
    placeHelper(QStringLiteral("echo $$ > '%1'\nwhile [ ! -e '%2' ]; do sleep 0.01; done\ntouch '%3'")
                    .arg(helperFile("pid"), helperFile("go"), helperFile("done")));
    EXPECT_EQ(send(QStringLiteral("service@site.example")), 0);
    // Put back before the first ASSERT, which could leave the test early with the short wait still
    // in force.
    platform::SetMailClientWait(previousWait);
    EXPECT_TRUE(boxes.shown().empty());
    // The shell creates the file before echo fills it, so the test waits for content and not just
    // for the file.
    ASSERT_TRUE(test::WaitFor([this] { return !test::FileBytes(helperFile("pid")).trimmed().isEmpty(); }));
    const pid_t pid = test::FileBytes(helperFile("pid")).trimmed().toInt();
    ASSERT_GT(pid, 0);
    // Signal 0 sends nothing and only checks that the process exists.
    EXPECT_EQ(::kill(pid, 0), 0) << "the helper was ended";
    // Lets the script finish, and the wait below sees it done before the temporary directory is
    // removed.
    QFile(helperFile("go")).open(QIODevice::WriteOnly);
    EXPECT_TRUE(test::WaitFor([this] { return QFile::exists(helperFile("done")); }));
}

TEST(MailErrorTexts, EachResultCodeHasTheTextOfTheMailInterface)
{
    // Codes 15 and 16 share a text. 27 and -1 lie outside the named codes and give "UNKNOWN", as 7
    // does.
    const std::pair<int, const char *> texts[] = {
        {0, "SUCCESS"},          {1, "USER_ABORT"},           {2, "EMAIL FAILURE"},
        {3, "LOGON FAILURE"},    {4, "DISK FULL"},            {5, "INSUFFICIENT MEMORY"},
        {6, "ACCESS DENIED"},    {7, "UNKNOWN"},              {8, "TOO MANY SESSIONS"},
        {9, "TOO MANY FILES"},   {10, "TOO MANY RECIPIENTS"}, {11, "ATTACHMENT NOT FOUND"},
        {12, "ATTACHMENT OPEN FAILURE"}, {13, "ATTACHMENT WRITE FAILURE"}, {14, "UNKNOWN RECIPIENT"},
        {15, "NO MESSAGES / BAD RECIPIENT"}, {16, "NO MESSAGES / BAD RECIPIENT"}, {17, "INVALID MESSAGE"},
        {18, "MESSAGE TOO BIG"}, {19, "INVALID SESSION"},     {20, "MAIL TYPE NOT SUPPORTED"},
        {21, "AMBIGUOUS RECIPIENT"}, {22, "MESSAGE IN USE"},  {23, "NETWORK FAILURE"},
        {24, "INVALID EDIT FIELDS"}, {25, "INVALID RECIPIENTS"}, {26, "NO SUPPORTED"},
        {27, "UNKNOWN"},         {-1, "UNKNOWN"},
    };
    for (const auto &[code, text] : texts) EXPECT_EQ(platform::MapiErrorText(code), QLatin1String(text)) << code;
}

} // namespace
