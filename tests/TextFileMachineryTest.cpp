/*
 * Runs the text helpers on small tables of inputs, and the line reader and writer on real files in
 * a temporary directory. Expected file contents are compared as raw bytes, so line ends and
 * encoding count. Reader and writer share the global FileReaderState, which lets one text file be
 * open at a time, so a test closes, commits or drops one before it opens the next. Failures show
 * up as message boxes, which a ScriptedMessages object made beforehand records for the test to
 * count.
 */
#include "drive_model/TextFileMachinery.h"
#include "platform/MessageLayer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include "tests/TestSupport.h"
#include "tests/ScriptedMessages.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace pemtra;

namespace {

// Opened without text translation, so CR LF stays visible to the comparison. A file that can't be
// opened gives the same empty array as an empty file; callers compare with non-empty content, so a
// missing file still fails there.
QByteArray ReadBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

// Truncates what was there, so a path can be reused from case to case. The QFile destructor
// flushes and closes, so the bytes are readable once this returns. A failed ASSERT leaves just
// this helper and the calling test goes on.
void WriteBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

TEST(TextFileMachinery, TrimsTouchOnlyBlanks)
{
    // Each row holds the input and what the three helpers must make of it. The blank inside "  a b
    // " survives both trims but not the removal, and the tab row must come back unchanged from all
    // three.
    struct Case {
        const char *text, *trailing, *leading, *removed;
    } cases[] = {
        {"  a b  ", "  a b", "a b  ", "ab"},
        {"   ", "", "", ""},
        {"", "", "", ""},
        {"\ta\t", "\ta\t", "\ta\t", "\ta\t"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // The helpers edit their argument in place, so each gets its own copy of the untrimmed
        // text.
        QString t = QString::fromLatin1(c.text), l = t, r = t;
        TrimTrailingBlanks(t);
        TrimLeadingBlanks(l);
        RemoveBlanks(r);
        EXPECT_EQ(t, QString::fromLatin1(c.trailing));
        EXPECT_EQ(l, QString::fromLatin1(c.leading));
        EXPECT_EQ(r, QString::fromLatin1(c.removed));
    }
}

TEST(TextFileMachinery, DecimalNumbersAreCheckedWhole)
{
    // German writes the decimal sign as a comma. With it as the default locale, "48.5" must still
    // be read and "1,5" still refused, which shows that the parsing does not follow the user's
    // locale.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    struct Case {
        const char *text;
        bool valid;
        double value;
    } cases[] = {
        {"48.5", true, 48.5}, {"-1", true, -1}, {".5", true, 0.5}, {"5.", true, 5},  {"  7", true, 7},
        {"1E3", true, 1000},  {"", false, 0},   {"-", false, 0},   {".", false, 0},  {"1.2.3", false, 0},
        {"1,5", false, 0},    {"12A", false, 0}, {"1 ", false, 0}, {"1-2", false, 0}, {"inf", false, 0},
        {"nan", false, 0},    {"1E", false, 0},
        {"+2.5", true, 2.5},  {"-0.25e1", true, -2.5}, {"1E400", false, 0},
        // Longer than the usual field: read the same way.
        {"0.00000000000000000000000000000000000000000000000000000000000000000000001", true, 1e-71},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const auto value = TextToDecimal(QString::fromLatin1(c.text));
        EXPECT_EQ(value.has_value(), c.valid);
        // Reading an empty optional would be undefined. A wrong accept or refusal has already been
        // reported by the check above.
        if (value && c.valid) {
            EXPECT_DOUBLE_EQ(*value, c.value);
        }
    }
    // The default locale belongs to the whole process, so later tests would otherwise run with the
    // German one.
    QLocale::setDefault(QLocale::system());
}

TEST(TextFileMachinery, WholeNumbersWithinTheirRange)
{
    // Both the upper bound and its hexadecimal form are accepted: $FFFF is 15*4096 + 15*256 +
    // 15*16 + 15 = 65535. One more, 65536, is refused below rather than clipped or wrapped to 0.
    EXPECT_EQ(TextToIntInRange(QStringLiteral("65535"), 0, 65535), 65535);
    EXPECT_EQ(TextToIntInRange(QStringLiteral("$FFFF"), 0, 65535), 65535);
    EXPECT_EQ(TextToIntInRange(QStringLiteral(" 12"), 0, 65535), 12);
    EXPECT_FALSE(TextToIntInRange(QStringLiteral("65536"), 0, 65535));
    EXPECT_FALSE(TextToIntInRange(QStringLiteral("-1"), 0, 65535));
    EXPECT_FALSE(TextToIntInRange(QStringLiteral("12A"), 0, 65535));
    EXPECT_FALSE(TextToIntInRange(QString(), 0, 65535));
}

TEST(TextFileMachinery, ReaderTakesLfAndCrLfAndCountsLines)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("lines.txt"));
    // LF, CR LF, a Latin-1 degree sign from an older installation, UTF-8, no final line end.
    WriteBytes(path, QByteArray("one\ntwo\r\n\xB0" "C\r\n\xC2\xB0" "F\n\nlast"));

    platform::ScriptedMessages messages;
    TextFileReader reader;
    ASSERT_TRUE(reader.Open(path));
    EXPECT_TRUE(FileReaderState.FileOpen);
    QStringList lines;
    // The end is asked for before each read, so the last line must be returned although no line
    // end follows it. A failed read leaves the test instead of looping on.
    while (!reader.AtEnd()) {
        QString line;
        ASSERT_TRUE(reader.ReadLine(line));
        lines.append(line);
    }
    // The single byte B0 and the UTF-8 pair C2 B0 both have to come out as the degree sign,
    // although they stand in the same file.
    EXPECT_EQ(lines, QStringList({QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("°C"),
                                  QStringLiteral("°F"), QString(), QStringLiteral("last")}));
    // The empty line and the unfinished last one count too: one, two, °C, °F, empty, last make 6.
    EXPECT_EQ(FileReaderState.LineNumber, 6);
    EXPECT_EQ(FileReaderState.LineNumberText, QStringLiteral("6"));
    EXPECT_TRUE(reader.Close());
    EXPECT_FALSE(FileReaderState.FileOpen);
    EXPECT_TRUE(messages.shown().empty());
}

// Lines are read in blocks into one buffer that grows with the longest line:
// lengths about each block size, with and without their line end, and a
// line end that falls on a block's last byte, come back whole.
TEST(TextFileMachinery, ReaderTakesLinesOfAnyLength)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("long.txt"));
    platform::ScriptedMessages messages;
    for (const int length : {1, 253, 254, 255, 256, 257, 509, 510, 511, 512, 1021, 1022, 1023, 70000}) {
        for (const char *end : {"\n", "\r\n", ""}) {
            // The line end is traced in hex, as 0d0a for CR LF, because the raw characters would
            // be invisible in a failure message.
            SCOPED_TRACE(testing::Message() << length << " bytes, end " << QByteArray(end).toHex().constData());
            QByteArray text;
            // The letters run through the alphabet, so a block lost or read twice shifts the text
            // and shows in the comparison, which a single repeated letter would reveal by length
            // alone.
            for (int i = 0; i < length; ++i) text += static_cast<char>('a' + i % 26);
            // A shorter line after a long one shows whether remains of the long one stay in the
            // buffer. For length 1 it is 1/3 = 0 characters, an empty line.
            const QByteArray shorter = text.left(length / 3);
            WriteBytes(path, text + "\n" + shorter + "\r\n" + text + end);

            TextFileReader reader;
            ASSERT_TRUE(reader.Open(path));
            QStringList lines;
            while (!reader.AtEnd()) {
                QString line;
                ASSERT_TRUE(reader.ReadLine(line));
                lines.append(line);
            }
            EXPECT_TRUE(reader.Close());
            // Must hold before the list is indexed. It is 3 for the empty line end as well, since
            // the last text then ends with the file.
            ASSERT_EQ(lines.size(), 3);
            EXPECT_EQ(lines[0], QString::fromLatin1(text));
            EXPECT_EQ(lines[1], QString::fromLatin1(shorter));
            EXPECT_EQ(lines[2], QString::fromLatin1(text));
        }
    }
    EXPECT_TRUE(messages.shown().empty());
}

TEST(TextFileMachinery, OpenFailuresShowFileError)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.txt"));
    WriteBytes(path, "x\r\n");
    platform::ScriptedMessages messages;

    TextFileReader missing;
    EXPECT_FALSE(missing.Open(dir.filePath(QStringLiteral("missing.txt"))));
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.last().text, QStringLiteral("FILE ERROR!"));
    EXPECT_EQ(messages.last().icon, platform::MessageIcon::Warning);
    EXPECT_FALSE(FileReaderState.FileOpen);

    // A second text file while one is open would share the reader state: refused.
    TextFileReader first;
    ASSERT_TRUE(first.Open(path));
    TextFileReader second;
    // Even the same path is refused, since the limit is on open text files and not on names. The
    // writer below is held to the same limit.
    EXPECT_FALSE(second.Open(path));
    TextFileWriter writer;
    EXPECT_FALSE(writer.Open(dir.filePath(QStringLiteral("b.txt"))));
    // One box each for the missing file, the second reader and the writer.
    EXPECT_EQ(messages.shown().size(), 3u);
    first.Close();
    // The reader refused before can be used again, so a failed Open must leave the object ready
    // for another try.
    EXPECT_TRUE(second.Open(path));
}

TEST(TextFileMachinery, ReaderLeftByAnEarlyReturnClosesItsFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.txt"));
    WriteBytes(path, "x\r\ny\r\n");
    {
        TextFileReader reader;
        ASSERT_TRUE(reader.Open(path));
        QString line;
        // One of the two lines is read, so the file is still open when the scope ends and the
        // destructor has to release the shared state.
        reader.ReadLine(line);
    }
    EXPECT_FALSE(FileReaderState.FileOpen);
}

TEST(TextFileMachinery, WriterUsesCrLfAndReplacesOnlyOnCommit)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.txt"));
    WriteBytes(path, "old\r\n");
    platform::ScriptedMessages messages;
    {
        TextFileWriter writer;
        ASSERT_TRUE(writer.Open(path));
        writer.WriteLine(QStringLiteral("new"));
        writer.Cancel();
    }
    EXPECT_EQ(ReadBytes(path), QByteArray("old\r\n"));
    {
        // The inner scope matters: the writer has to be destroyed before the target is read back.
        TextFileWriter writer;
        ASSERT_TRUE(writer.Open(path));
        writer.WriteLine(QStringLiteral("new"));
        // Left without commit: abandoned.
    }
    EXPECT_EQ(ReadBytes(path), QByteArray("old\r\n"));
    {
        TextFileWriter writer;
        ASSERT_TRUE(writer.Open(path));
        // Write adds no line end, so "a" and "b" share a line, while WriteLine without text gives
        // a bare CR LF.
        writer.Write(QStringLiteral("a"));
        writer.WriteLine(QStringLiteral("b"));
        writer.WriteLine();
        writer.WriteLine(QStringLiteral("°C"));
        EXPECT_TRUE(writer.Commit());
    }
    // The literal is split after \xB0 because a hex escape takes in all hex digits that follow,
    // and the C would become part of it.
    EXPECT_EQ(ReadBytes(path), QByteArray("ab\r\n\r\n\xC2\xB0" "C\r\n"));
    EXPECT_TRUE(messages.shown().empty());
    // No temporary file is left beside the target.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({QStringLiteral("out.txt")}));
}

TEST(TextFileMachinery, WriterWithNoFileToReplaceShowsFileError)
{
    QTemporaryDir dir;
    const QString plainFile = dir.filePath(QStringLiteral("plain"));
    WriteBytes(plainFile, "x");
    // A save renames over its target: a FIFO or a device must not become a plain file.
    const QString fifo = dir.filePath(QStringLiteral("fifo"));
    // With no reader at the other end, a plain open of a FIFO for writing blocks, so a writer that
    // opened its target directly would hang here.
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString device = test::NullDeviceIn(dir.path());
    ASSERT_FALSE(device.isEmpty());
    platform::ScriptedMessages messages;
    // The paths stand for a missing folder, a plain file used as a folder, a FIFO, a device and a
    // folder as the target itself.
    for (const QString &path : {dir.filePath(QStringLiteral("gone/out.txt")), plainFile + QStringLiteral("/out.txt"),
                                fifo, device, dir.path()}) {
        SCOPED_TRACE(path.toStdString());
        // Emptied for each path, so that the count of one below belongs to this path alone.
        messages.clear();
        TextFileWriter writer;
        EXPECT_FALSE(writer.Open(path));
        ASSERT_EQ(messages.shown().size(), 1u);
        EXPECT_EQ(messages.last().text, QStringLiteral("FILE ERROR!"));
        // A refused Open that left the state open would make the next path fail for that reason
        // instead of its own.
        EXPECT_FALSE(FileReaderState.FileOpen);
    }
    EXPECT_FALSE(QFileInfo(fifo).isFile());
    EXPECT_FALSE(QFileInfo(device).isFile());
    // The names "plain" and "fifo" have no dot and so fall outside the filter.
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("*.*")}, QDir::Files | QDir::System), QStringList())
        << "no temporary file is left";
}

TEST(TextFileMachinery, WriteThatOutgrowsTheDiskFailsAndKeepsThePreviousFile)
{
    // What the writer in the child reports by its exit code.
    constexpr int kCommitted = 1, kFileErrorShown = 2;
    struct Case {
        const char *what;
        int lines;
    } cases[] = {
        {"the last buffered data fails", 10},  // all of it still buffered when the commit comes
        {"a write on the way fails", 2000},    // more than the buffer holds
    };
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.txt"));
    const QByteArray previous = "previous\r\n";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes(path, previous);
        const int reported = test::ExitCodeWithFileSizeLimit(64, [&] {
            platform::ScriptedMessages messages;
            TextFileWriter writer;
            // 100 has neither the 1 nor the 2 bit, so a failed Open can't be taken for either
            // outcome.
            if (!writer.Open(path)) return 100;
            for (int k = 0; k < c.lines; ++k) writer.WriteLine(QStringLiteral("line %1 of the new file").arg(k));
            const bool committed = writer.Commit();
            // Exactly one box: in the long case many writes and the commit come after the first
            // failure, and they must not repeat the message.
            const bool fileError = messages.shown().size() == 1 && messages.last().text == QStringLiteral("FILE ERROR!");
            return (committed ? kCommitted : 0) | (fileError ? kFileErrorShown : 0);
        });
        EXPECT_EQ(reported, kFileErrorShown);
        EXPECT_EQ(ReadBytes(path), previous);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({QStringLiteral("out.txt")}));
    }
}

TEST(TextFileMachinery, FileInfoHeader)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("h.txt"));
    TextFileWriter writer;
    ASSERT_TRUE(writer.Open(path));
    writer.WriteFileInfoHeader();
    ASSERT_TRUE(writer.Commit());
    // The whole file is compared, so the spacing, the version text and the final line end are all
    // fixed here, and no line may follow the date.
    EXPECT_EQ(QString::fromUtf8(ReadBytes(path)),
              QStringLiteral("[FILE INFO]\r\n\r\nFILE TYPE  : TVN Pemtra FILE 2.9.1.0\r\nDATE       : ") +
                  ShortDateText(QDate::currentDate()) + QStringLiteral("\r\n"));
}
