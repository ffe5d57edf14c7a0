// The flash tool's core: frames, reply checks, the image and its addresses,
// the history rules, and the block protocol and flash sequence against the
// boot-loader emulator on a pseudo-terminal.

#include "flash/FlashFrames.h"
#include "flash/FlashPort.h"
#include "flash/FlashProtocol.h"
#include "flash/FlashSettings.h"
#include "flash/FlashState.h"
#include "flash/FlashTool.h"
#include "platform/FileDialogs.h"
#include "platform/MessageLayer.h"
#include "platform/Reg.h"
#include "tests/FlashTestSupport.h"
#include "tests/SettingsSandbox.h"
#include "tests/TestSupport.h"
#include "tests/ScriptedFileDialogs.h"
#include "tests/ScriptedMessages.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace pemtra::test {
namespace {

using platform::MessageIcon;
using platform::ModalResult;

// Tests the flash tool from single frames up to a whole transfer. Frame, reply and address rules
// are checked as plain calls, then the settings tests work on a sandbox and temporary files, and
// the last groups send through a port joined to the emulator. Much of the state is global
// (FlashToolState, FlashLinkState, FlashTiming), so tests set what they need before a call.
// Scripted messages, dialogs and error windows supply the answers, which must be queued before the
// call that asks.
std::vector<uint8_t> Bytes(const QByteArray &bytes) { return {bytes.begin(), bytes.end()}; }

// Overwrites the last two bytes with the CRC of all bytes before them, low byte first. The input
// must already have room for these two, so a six-byte command reply is summed over its first four.
std::vector<uint8_t> WithCrc(std::vector<uint8_t> bytes)
{
    const uint16_t crc = FlashCrc16(std::span<const uint8_t>(bytes).first(bytes.size() - 2));
    bytes[bytes.size() - 2] = static_cast<uint8_t>(crc & 0xFF);
    bytes[bytes.size() - 1] = static_cast<uint8_t>(crc >> 8);
    return bytes;
}

// ------------------------------------------------------------------ frames

TEST(FlashFrames, CommandFrameCarriesItsCrcLowByteFirst)
{
    // The command number goes high byte first, as 0x00 0x06, while its CRC 0xC121 goes out as 0x21
    // 0xC1.
    EXPECT_EQ(Bytes(BuildFlashCommandFrame(1, 0x72, 6)), (std::vector<uint8_t>{0x01, 0x72, 0x00, 0x06, 0x21, 0xC1}));
    EXPECT_EQ(Bytes(BuildFlashCommandFrame(1, 0x72, 3)), (std::vector<uint8_t>{0x01, 0x72, 0x00, 0x03, 0xE1, 0xC2}));
}

TEST(FlashFrames, DataFrameCarriesBankOffsetCountAndWordsLowByteFirst)
{
    // Words 0x1100 to 0x111F have different high and low bytes, so a swapped byte order would
    // show.
    std::array<uint16_t, 32> words{};
    for (size_t i = 0; i < words.size(); ++i) words[i] = static_cast<uint16_t>(0x1100 + i);
    const auto frame = Bytes(BuildFlashDataFrame(1, 0x73, 0x0087, 0xFFC0, words));
    // 8 header bytes, 32 words of 2 bytes and 2 CRC bytes make 74.
    ASSERT_EQ(frame.size(), 74u);
    // Bank and offset go high byte first, unlike the data words. The 64 is the count in bytes, not
    // the 32 words.
    EXPECT_EQ((std::vector<uint8_t>(frame.begin(), frame.begin() + 10)),
              (std::vector<uint8_t>{0x01, 0x73, 0x00, 0x87, 0xFF, 0xC0, 0x00, 64, 0x00, 0x11}));
    // The last word, 0x111F, starts at 8 + 31 * 2 = 70 with its low byte.
    EXPECT_EQ(frame[70], 0x1F);
    EXPECT_EQ(frame[71], 0x11);
    // Recomputing the CRC changes nothing if the frame already carries the right one.
    EXPECT_EQ(frame, WithCrc(frame));

    std::array<uint16_t, 120> block{};
    // A full block is 8 + 240 + 2 bytes, the same length as a block reply.
    EXPECT_EQ(BuildFlashDataFrame(1, 0x73, 0x80, 0x4000, block).size(), 250);
}

// ------------------------------------------------------------- reply checks

std::vector<uint8_t> CommandReply() { return WithCrc({0x01, 0x72, 0x00, 0x06, 0, 0}); }

// Builds a 250-byte block reply. The 0x33 filler lies in bytes 4 to 247, which the check does not
// compare but the CRC does cover, so the CRC is computed last.
std::vector<uint8_t> BlockReply(uint8_t byteCount)
{
    std::vector<uint8_t> reply(250, 0x33);
    reply[0] = 0x01;
    reply[1] = 0x73;
    reply[2] = 0x00;
    reply[3] = byteCount;
    return WithCrc(reply);
}

// Fixes the order of the checks: received at all, length, address, function, byte count, CRC.
// Several cases carry two faults at once and expect the text of the earlier one.
TEST(FlashReplyChecks, TheFirstFailingTestDecides)
{
    using namespace FlashReplyText;
    // The values are address, function, whether a block reply is expected, and whether it answers
    // the last block, which must count 64 bytes instead of 240.
    const FlashReplyExpectation command{1, 0x72, false, false};
    const FlashReplyExpectation block{1, 0x73, true, false};
    const FlashReplyExpectation last{1, 0x73, true, true};
    // With keepCrc the CRC is renewed after the change, leaving the altered byte as the one fault.
    // Without it the CRC no longer fits either, which the order tests need.
    const auto changed = [](std::vector<uint8_t> bytes, size_t at, uint8_t value, bool keepCrc) {
        bytes[at] = value;
        return keepCrc ? WithCrc(bytes) : bytes;
    };
    struct Case {
        const char *what;
        std::vector<uint8_t> bytes;
        // The count is passed apart from the bytes, so a complete reply with a count of 5 still
        // tests as too short.
        int count;
        bool received;
        FlashReplyExpectation expected;
        const char *finding;  // nullptr: accepted
    };
    const Case cases[] = {
        {"intact command reply", CommandReply(), 6, true, command, nullptr},
        {"command bytes 2-3 are not compared", changed(CommandReply(), 2, 0xEE, true), 6, true, command, nullptr},
        {"intact block reply", BlockReply(240), 250, true, block, nullptr},
        {"block bytes 4-247 are not compared", changed(BlockReply(240), 100, 0x00, true), 250, true, block, nullptr},
        {"last block counts 64 bytes", BlockReply(64), 250, true, last, nullptr},
        {"nothing received", {}, 0, false, command, NoData},
        {"nothing received beats a short count", CommandReply(), 3, false, block, NoData},
        {"short command reply", CommandReply(), 5, true, command, NotEnough},
        {"short block reply", BlockReply(240), 249, true, block, NotEnough},
        {"wrong address before wrong function",
         changed(changed(CommandReply(), 1, 0x73, true), 0, 0x02, true), 6, true, command, Address},
        {"wrong address before a bad CRC", changed(CommandReply(), 0, 0x02, false), 6, true, command, Address},
        {"wrong function", changed(BlockReply(240), 1, 0xF3, true), 250, true, block, Function},
        {"wrong function before a wrong byte count", changed(changed(BlockReply(240), 3, 7, true), 1, 0x72, true),
         250, true, block, Function},
        {"byte 2 not 0", changed(BlockReply(240), 2, 1, true), 250, true, block, ByteCount},
        {"240 for the last block", BlockReply(240), 250, true, last, ByteCount},
        {"64 for an ordinary block", BlockReply(64), 250, true, block, ByteCount},
        {"wrong byte count before a bad CRC", changed(BlockReply(240), 3, 238, false), 250, true, block, ByteCount},
        {"bad command CRC", changed(CommandReply(), 5, 0x00, false), 6, true, command, Checksum},
        {"bad block CRC", changed(BlockReply(240), 248, 0x00, false), 250, true, block, Checksum},
    };
    // An accepted reply yields an empty string, so the null finding is turned into one for the
    // comparison.
    for (const Case &c : cases)
        EXPECT_EQ(CheckFlashReply(c.bytes, c.count, c.received, c.expected),
                  c.finding ? QString::fromLatin1(c.finding) : QString())
            << c.what;
}

// ---------------------------------------------------------------- the image

TEST(FlashImage, OnlyTheImageSizeIsValid)
{
    // 507904 and 507905 bytes both hold 253952 whole words, so one odd byte at the end is
    // tolerated. A word less or a word more is refused.
    const std::pair<int64_t, bool> sizes[] = {{507904, true}, {507905, true}, {507902, false},
                                              {507906, false}, {0, false},    {507904 - 496, false}};
    for (const auto &[size, valid] : sizes) EXPECT_EQ(IsValidFlashImageSize(size), valid) << size;
}

// 204 blocks of 240 bytes lead from offset 0x4000 to 0xFF40. The next step gives 0x10030, so the
// bank rises to 0x81 and offset 0x0030 remains.
TEST(FlashImage, BlocksAdvanceTheirAddressWithCarryIntoTheBank)
{
    // Steps from the default start address block by block, so an error in a single carry would
    // shift the later addresses too.
    const auto blockAddress = [](int index) {
        FlashAddress address;
        for (int k = 0; k < index; ++k) address = AdvanceFlashAddress(address, 240);
        return address;
    };
    struct Case {
        int index;
        FlashAddress address;
    };
    const Case cases[] = {
        {0, {0x80, 0x4000}},    {204, {0x80, 0xFF40}}, {205, {0x81, 0x0030}},
        {2115, {0x87, 0xFED0}}, {2116, {0x87, 0xFFC0}},
    };
    for (const Case &c : cases) EXPECT_EQ(blockAddress(c.index), c.address) << c.index;
    // The final 64 bytes fill 0xFFC0 to 0xFFFF, and the address after them is the first one of the
    // next bank.
    EXPECT_EQ(AdvanceFlashAddress(FlashAddress{0x87, 0xFFC0}, 64), (FlashAddress{0x88, 0x0000}))
        << "the image ends at bank 0x87, offset 0xFFFF";
}

TEST(FlashImage, ProgressRoundsHalvesToEven)
{
    // The amounts are in words: 120 of 253952 are 0.05 percent.
    EXPECT_EQ(FlashPercent(120, 253952), 0);
    // With 32 words still to go the value is 99.99, so 100 can show before the last block is sent.
    EXPECT_EQ(FlashPercent(2116 * 120, 253952), 100);
    EXPECT_EQ(FlashPercent(1, 8), 12);   // 12.5
    EXPECT_EQ(FlashPercent(3, 8), 38);   // 37.5
    EXPECT_EQ(FlashPercent(1, 200), 0);  // 0.5
}

// ------------------------------------------------------- history and ports

class FlashSettingsTest : public ::testing::Test {
protected:
    // Creates an empty file, because the history shows a name just when its file exists. The
    // content does not matter here.
    QString file(const char *name)
    {
        const QString path = folder.filePath(QLatin1String(name));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        return path;
    }
    // Reads back what the code under test stored. A key that was never written comes back as an
    // empty string.
    static QString stored(const char *key)
    {
        return SettingsSandbox::stored().value(QStringLiteral("SOFTWARE/Tolvane/Pemtra/COM/SETTINGS/") + key).toString();
    }

    SettingsSandbox settings;
    QTemporaryDir folder;
};

// Entries keep their slots: a missing file or a repeat leaves a gap and nothing moves up. Names
// are compared with case, so a.DAT and A.DAT both stay, which needs a file system that tells them
// apart.
TEST_F(FlashSettingsTest, HistoryShowsEachExistingFileOnce)
{
    const QString a = file("a.DAT");
    const QString b = file("b.DAT");
    const QString upper = file("A.DAT");
    FlashToolState.History = {a, folder.filePath("gone.DAT"), a, upper};
    EXPECT_EQ(RebuildFlashHistory(), (std::array<QString, 4>{a, QString(), QString(), upper}));
    EXPECT_EQ(FlashToolState.History[2], QString()) << "the repeat is emptied in memory";

    // An entry with a leading asterisk shows as empty, and it does not turn the plain b after it
    // into a repeat.
    FlashToolState.History = {QLatin1Char('*') + b, b, QString(), QString()};
    EXPECT_EQ(RebuildFlashHistory(), (std::array<QString, 4>{QString(), b, QString(), QString()}));
}

// Adding pushes the older entries down without looking for repeats. Storage therefore holds a
// twice until a rebuild empties the second one in memory and a later addition writes all four
// slots again.
TEST_F(FlashSettingsTest, AddingPutsTheFileOnTopAndStoresAllFour)
{
    const QString a = file("a.DAT");
    const QString b = file("b.DAT");
    AddFlashHistory(a);
    AddFlashHistory(a);
    EXPECT_EQ(stored("FHISFLASH/H1"), a);
    EXPECT_EQ(stored("FHISFLASH/H2"), a);
    EXPECT_EQ(RebuildFlashHistory(), (std::array<QString, 4>{a, QString(), QString(), QString()}));
    AddFlashHistory(b);
    EXPECT_EQ(stored("FHISFLASH/H1"), b);
    EXPECT_EQ(stored("FHISFLASH/H2"), a);
    EXPECT_EQ(stored("FHISFLASH/H3"), QString()) << "the emptied repeat is stored by the next addition";

    // Memory is emptied first, so what appears after loading can only come from the settings.
    FlashToolState.History = {};
    LoadFlashHistory();
    EXPECT_EQ(FlashToolState.History[0], b);
    EXPECT_EQ(FlashToolState.History[1], a);
}

// The stored text is read as a number, cut to eight bits and then limited: 275 - 256 = 19 is kept,
// while -1 becomes 255 and falls back to 0. A leading $ marks hexadecimal, and text that is no
// number counts as 0.
TEST_F(FlashSettingsTest, PortIndexKeepsTheLowEightBitsBelowTwenty)
{
    const std::pair<const char *, int> cases[] = {{"19", 19}, {"20", 0}, {"275", 19}, {"256", 0},
                                                  {"-1", 0},  {"x", 0},  {"$0A", 10}};
    for (const auto &[text, index] : cases) {
        SettingsSandbox::stored().setValue(QStringLiteral("SOFTWARE/Tolvane/Pemtra/COM/SETTINGS/SETUP/PORT"),
                                           QLatin1String(text));
        EXPECT_EQ(LoadFlashPortIndex(), index) << text;
        // Loading also sets the shared link state, besides returning the index.
        EXPECT_EQ(FlashLinkState.PortIndex, index) << text;
    }
    // The index starts at 0 and the shown name at 1.
    EXPECT_EQ(FlashPortText(19), QStringLiteral("Com20"));
    SaveFlashPortIndex(7);
    EXPECT_EQ(stored("SETUP/PORT"), QStringLiteral("7"));
}

TEST_F(FlashSettingsTest, FolderOfTheDialogIsStoredAndAMissingOneForgotten)
{
    // This current folder matters again further down, as the place the dialog falls back to.
    ASSERT_TRUE(SetFlashCurrentFolder(folder.path()));
    SaveFlashFolder();
    EXPECT_EQ(stored("PATH/ORG"), folder.path());
    FlashToolState.LastFolder.clear();
    LoadFlashFolder();
    EXPECT_EQ(FlashToolState.LastFolder, folder.path());

    platform::ScriptedMessages messages;
    platform::ScriptedFileDialogs dialogs;
    // The remembered folder does not exist, so opening a file clears it and hands the dialog the
    // current folder instead. Cancelling gives None, not Invalid.
    FlashToolState.LastFolder = folder.filePath(QStringLiteral("gone"));
    dialogs.cancel();
    EXPECT_EQ(OpenFlashFile(), FlashFileOpening::None);
    EXPECT_EQ(FlashToolState.LastFolder, QString());
    EXPECT_EQ(dialogs.last().folder, folder.path()) << "the dialog opens where the tool was";
    EXPECT_EQ(dialogs.last().title, QStringLiteral("Open Flash File"));
}

// A valid choice updates the file name, the history and the stored folder. An invalid one shows an
// error and leaves the earlier name and history entry as they were.
TEST_F(FlashSettingsTest, OpeningChecksTheFileAndKeepsTheLastValidOne)
{
    platform::ScriptedMessages messages;
    platform::ScriptedFileDialogs dialogs;
    const QString good = WriteFlashFile(folder.filePath("good.DAT"), QByteArray(507905, '\1'));
    const QString bad = WriteFlashFile(folder.filePath("bad.DAT"), QByteArray(507902, '\1'));
    dialogs.answer(good);
    EXPECT_EQ(OpenFlashFile(), FlashFileOpening::Valid);
    EXPECT_EQ(FlashToolState.FileName, good);
    EXPECT_EQ(FlashToolState.FileKind, 2);
    EXPECT_EQ(stored("FHISFLASH/H1"), good);
    EXPECT_EQ(stored("PATH/ORG"), folder.path());

    dialogs.answer(bad);
    EXPECT_EQ(OpenFlashFile(), FlashFileOpening::Invalid);
    EXPECT_EQ(messages.last().text, QStringLiteral("Flash File not Valid!"));
    EXPECT_EQ(messages.last().icon, MessageIcon::Error);
    EXPECT_EQ(FlashToolState.FileName, good);
    EXPECT_EQ(stored("FHISFLASH/H1"), good);

    // The earlier error is dropped so that the next check sees only what the deleted file causes.
    messages.clear();
    // A path passed in that no longer exists ends quietly with None, whereas IsValidFlashFile on a
    // missing file shows a message.
    EXPECT_EQ(OpenFlashFile(folder.filePath("deleted.DAT")), FlashFileOpening::None);
    EXPECT_TRUE(messages.shown().empty());
}

// The check must leave Busy as it found it, true or false, and also when the file cannot be
// opened. Clearing it during a flash would make the running transfer look finished.
TEST_F(FlashSettingsTest, AFileCheckDuringAFlashLeavesItBusy)
{
    const QString good = WriteFlashFile(folder.filePath("good.DAT"), QByteArray(507904, '\1'));
    FlashToolState.Busy = true;
    EXPECT_TRUE(IsValidFlashFile(good));
    EXPECT_TRUE(FlashToolState.Busy);
    FlashToolState.Busy = false;
    platform::ScriptedMessages messages;
    EXPECT_FALSE(IsValidFlashFile(folder.filePath("none.DAT")));
    EXPECT_FALSE(FlashToolState.Busy);
    EXPECT_EQ(messages.last().text, QStringLiteral("FILE ERROR !"));
}

// True means the flash goes on and the caller has to stay; false means leaving may proceed. With
// no flash running the answer is false without a question.
TEST_F(FlashSettingsTest, LeavingARunningFlashNeedsAYes)
{
    platform::ScriptedMessages messages;
    EXPECT_FALSE(ConfirmAbortFlashing());
    EXPECT_TRUE(messages.shown().empty()) << "nothing to ask while no flash runs";
    FlashToolState.Busy = true;
    messages.answer(ModalResult::No);
    EXPECT_TRUE(ConfirmAbortFlashing());
    EXPECT_FALSE(FlashLinkState.AbortRequested);
    EXPECT_EQ(messages.last().text, QStringLiteral("Abort Transmission ?"));
    messages.answer(ModalResult::Yes);
    // Yes also raises AbortRequested, while No left it unset.
    EXPECT_FALSE(ConfirmAbortFlashing());
    EXPECT_TRUE(FlashLinkState.AbortRequested);
}

// --------------------------------------------- the protocol on the emulator

class FlashLine : public ::testing::Test {
protected:
    // Joins the port layer to the emulator but opens nothing; tests open the port themselves or
    // let the flash sequence do it.
    void SetUp() override { ConnectFlashPortTo(loader); }
    // Runs before the members are destroyed, so the port is closed while the emulator still
    // exists.
    void TearDown() override { CloseFlashPortNow(); }

    void openAt38400()
    {
        ASSERT_TRUE(OpenFlashPort38400());
        ASSERT_TRUE(FlashLinkState.PortOpen);
    }
    // Sends a block of zeros, where the word count decides how much of the 255-word buffer is
    // used. The offset comes before the bank here, the reverse of BuildFlashDataFrame.
    bool sendBlock(uint16_t words = 120)
    {
        std::array<uint16_t, 255> data{};
        return SendFlashBlock(1, 0x4000, 0x80, words, data);
    }
    QStringList messageTexts() const { return ShownTexts(messages); }

    SettingsSandbox settings;
    platform::ScriptedMessages messages;
    // Answers are used up in order. Once none are left, the error window counts as answered with
    // Abort.
    ScriptedFlashErrors errors;
    BootLoaderEmulator loader;
    QTemporaryDir folder;
};

// Commands get no silent resend, unlike blocks: the first bad reply already opens the window.
TEST_F(FlashLine, ACommandFailureShowsTheWindowAtOnce)
{
    openAt38400();
    loader.failNext(BootLoaderFault::BadCrc);
    errors.answers = {FlashRetry};
    EXPECT_TRUE(SendFlashCommand(1, 6));
    EXPECT_EQ(errors.shown, QStringList{FlashReplyText::Checksum});
    // The emulator records a command even when it spoils the reply, so the failed try and the
    // retry both count.
    EXPECT_EQ(loader.commands(), (std::vector<uint16_t>{6, 6}));

    loader.failNext(BootLoaderFault::WrongAddress);
    EXPECT_FALSE(SendFlashCommand(1, 3)) << "Abort";
    EXPECT_EQ(errors.shown.last(), QString::fromLatin1(FlashReplyText::Address));
    EXPECT_EQ(loader.commands().size(), 3u);
}

TEST_F(FlashLine, ABlockFailsSilentlyTwiceThenAsks)
{
    openAt38400();
    // Two bad replies use up the silent resends, and the third frame succeeds without a window.
    loader.failNext(BootLoaderFault::BadCrc, 2);
    EXPECT_TRUE(sendBlock());
    EXPECT_TRUE(errors.shown.isEmpty());
    EXPECT_EQ(loader.dataFrameCount(), 3);

    // Three more failures ask; after Retry two more pass silently before the
    // window shows again, and Abort ends the block.
    loader.failNext(BootLoaderFault::Silent, 6);
    errors.answers = {FlashRetry, FlashAbort};
    EXPECT_FALSE(sendBlock());
    EXPECT_EQ(errors.shown, (QStringList{FlashReplyText::NoData, FlashReplyText::NoData}));
    EXPECT_EQ(loader.dataFrameCount(), 3 + 6);
}

TEST_F(FlashLine, EachSpoiledReplyIsNamedByTheWindow)
{
    openAt38400();
    const std::pair<BootLoaderFault, const char *> cases[] = {
        {BootLoaderFault::Silent, FlashReplyText::NoData},
        {BootLoaderFault::Short, FlashReplyText::NoData},  // the bytes never all came
        {BootLoaderFault::WrongAddress, FlashReplyText::Address},
        {BootLoaderFault::WrongFunction, FlashReplyText::Function},
        {BootLoaderFault::WrongByteCount, FlashReplyText::ByteCount},
        {BootLoaderFault::BadCrc, FlashReplyText::Checksum},
    };
    for (const auto &[fault, text] : cases) {
        // The list is emptied for each fault, so the comparison below sees one window per case.
        errors.shown.clear();
        // Three failures are needed to get past the silent resends. With no answer queued, the
        // window then ends the block.
        loader.failNext(fault, 3);
        EXPECT_FALSE(sendBlock(32));
        EXPECT_EQ(errors.shown, QStringList{QString::fromLatin1(text)});
    }
}

// A pending abort outweighs the Retry button, so the third failed frame stays the last one.
TEST_F(FlashLine, RetryWithAnAbortPendingEndsTheBlock)
{
    openAt38400();
    loader.failNext(BootLoaderFault::Silent, 3);
    errors.answers = {FlashRetry};
    errors.abortWhileOpen = true;
    EXPECT_FALSE(sendBlock());
    EXPECT_EQ(loader.dataFrameCount(), 3) << "nothing is sent after the Retry";
}

// A send on a closed port fails before a frame goes out. It reports through a message box and not
// through the retry window, and each of the two sends reports on its own.
TEST_F(FlashLine, AClosedPortRefusesEverySend)
{
    CloseFlashPort();
    EXPECT_FALSE(SendFlashCommand(1, 6));
    EXPECT_FALSE(sendBlock());
    EXPECT_EQ(messageTexts(), QStringList(2, FlashText::Offline));
    EXPECT_EQ(messages.last().icon, MessageIcon::Error);
    EXPECT_TRUE(errors.shown.isEmpty()) << "no reply is waited for";
    EXPECT_TRUE(loader.frames().empty());
}

// The two ways of opening differ in who reports a failure: OpenFlashPort9600 shows a message
// itself, while OpenFlashPort leaves PortOpen false and says nothing.
TEST_F(FlashLine, APortThatWillNotOpen)
{
    FlashLinkState.PortIndex = 11;  // mapped away
    EXPECT_FALSE(OpenFlashPort9600());
    EXPECT_FALSE(FlashLinkState.PortOpen);
    EXPECT_EQ(messageTexts(), QStringList{FlashText::PortUnavailable});

    messages.clear();
    OpenFlashPort(11);
    EXPECT_FALSE(FlashLinkState.PortOpen);
    EXPECT_TRUE(messages.shown().empty()) << "the settings window says it in its own words";
    // Turns the port number into the index, which starts at 0.
    OpenFlashPort(FlashComPort - 1);
    EXPECT_TRUE(FlashLinkState.PortOpen);
    EXPECT_TRUE(CurrentFlashPort().isOpen());
}

TEST_F(FlashLine, ThePortClosedUnderAWaitEndsItAndTheResendFindsItOffline)
{
    openAt38400();
    loader.failNext(BootLoaderFault::Silent);
    // A wait of one minute makes the cause clear: if the block ends within 30 seconds, the closed
    // port ended it and not the timeout.
    FlashTiming.ReplyWaitMs = 60000;
    FlashTiming.WatchdogTickMs = 1;
    // The timer can fire only if the wait inside sendBlock keeps processing events.
    QTimer::singleShot(20, [] { CloseFlashPort(); });
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(sendBlock());
    EXPECT_LT(clock.elapsed(), 30000) << "the wait did not end with the port";
    // The broken wait counts as a first, silent failure. The resend then meets the closed port,
    // which gives one offline message and no error window.
    EXPECT_EQ(messageTexts(), QStringList{FlashText::Offline});
    EXPECT_TRUE(errors.shown.isEmpty());
}

TEST_F(FlashLine, AMissingReplyCountsAfterTheRealWaits)
{
    // Puts the default waits back, since this test measures them.
    FlashTiming = {};
    openAt38400();
    loader.failNext(BootLoaderFault::Silent);
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(sendBlock());
    const qint64 elapsed = clock.elapsed();
    // A timer may fire a hair early; the clock reads whole milliseconds.
    EXPECT_GE(elapsed, 1500 + 250 - 5) << "the reply wait and the watchdog";
    // The lost reply costs 1750 ms. Staying under another 1500 shows that the second wait stopped
    // on the reply and did not run out.
    EXPECT_LT(elapsed, 1750 + 1500) << "the resend's reply ends its wait when it is in";
    EXPECT_EQ(loader.dataFrameCount(), 2);
}

TEST_F(FlashLine, APacedLineTakesTheWireTimeOfFrameAndReply)
{
    openAt38400();
    // The emulator now takes the time a real line would need, plus 5 ms for writing.
    loader.setPaced(true, 5);
    // The wait must outlast the roughly 135 ms of the exchange, or the block would be sent again
    // and the frame count would be 2.
    FlashTiming.ReplyWaitMs = 1500;
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(sendBlock());
    // 250 bytes each way at 38400 baud, 10 bits a byte, and the loader's write time.
    EXPECT_GE(clock.elapsed(), 130 + 5);
    EXPECT_EQ(loader.dataFrameCount(), 1);
}

// ------------------------------------------------------ the flash sequence

class FlashSequence : public FlashLine {
protected:
    // The base setup has to run first, as it connects the emulator. The image is kept in memory as
    // well as on disk, to compare with what arrives.
    void SetUp() override
    {
        FlashLine::SetUp();
        image = FlashImageBytes();
        fileName = WriteFlashFile(folder.filePath(QStringLiteral("drive.DAT")), image);
        ASSERT_FALSE(fileName.isEmpty());
    }

    QByteArray image;
    QString fileName;
};

TEST_F(FlashSequence, TheWholeImageArrivesInItsBlocks)
{
    // Gets one entry per frame, so it shares its index with frames(): 0 is the start command, 1 to
    // 2117 are the blocks and 2118 is the end command.
    std::vector<int> progress;
    loader.connect(&loader, &BootLoaderEmulator::frameReceived, [&progress](int) { progress.push_back(FlashToolState.Percent); });
    EXPECT_EQ(FlashDriveFromFile(fileName), FlashOutcome::Completed);
    EXPECT_EQ(loader.image(), image);
    EXPECT_EQ(loader.badFrames(), 0);
    // 2116 blocks of 120 words and one of 32 make the 253952 words; the other two frames are the
    // commands.
    ASSERT_EQ(loader.frames().size(), 2u + 2117u);
    const auto &frames = loader.frames();
    EXPECT_TRUE(frames.front().isCommand);
    EXPECT_EQ(frames.front().command, 6);
    // The start command goes out at 9600 baud, and the blocks and the end command at 38400.
    EXPECT_EQ(frames.front().baudRate, 9600);
    EXPECT_EQ(frames.back().command, 3);
    EXPECT_EQ(frames.back().baudRate, 38400);
    const auto &first = frames[1];
    EXPECT_EQ(first.baudRate, 38400);
    EXPECT_EQ((std::pair{first.bank, first.offset}), (std::pair<uint16_t, uint16_t>{0x80, 0x4000}));
    EXPECT_EQ((std::pair{frames[1 + 205].bank, frames[1 + 205].offset}), (std::pair<uint16_t, uint16_t>{0x81, 0x0030}));
    const auto &last = frames[1 + 2116];
    EXPECT_EQ(last.words.size(), 32u);
    EXPECT_EQ((std::pair{last.bank, last.offset}), (std::pair<uint16_t, uint16_t>{0x87, 0xFFC0}));
    // Each frame arrives while the progress of the blocks before it shows:
    // 2105 blocks are 99.47 percent, 2106 are 99.51.
    EXPECT_EQ(progress[1], 0);
    EXPECT_EQ(progress[1 + 2105], 99);
    EXPECT_EQ(progress[1 + 2106], 100);
    EXPECT_EQ(FlashToolState.Percent, 100);
    EXPECT_FALSE(FlashToolState.Busy);
    EXPECT_TRUE(FlashLinkState.PortOpen) << "the port stays open";
    EXPECT_TRUE(messages.shown().empty());
}

// With no answer queued the error window ends the start command. One message then follows, and no
// block is sent.
TEST_F(FlashSequence, AnUnansweredStartCommandNamesTheLikelyCauses)
{
    loader.failNext(BootLoaderFault::Silent);
    EXPECT_EQ(FlashDriveFromFile(fileName), FlashOutcome::Failed);
    EXPECT_EQ(errors.shown, QStringList{FlashReplyText::NoData});
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.last().icon, MessageIcon::Information);
    EXPECT_EQ(messages.last().text, QString::fromLatin1(FlashToolText::CommError));
    EXPECT_TRUE(messages.last().text.startsWith(QStringLiteral("A communication error has been detected.\r\r")));
    EXPECT_EQ(loader.frames().size(), 1u);
    EXPECT_FALSE(FlashToolState.Busy);
}

TEST_F(FlashSequence, AbortStopsBeforeTheNextBlock)
{
    // Frames are numbered from 0 with the start command first, so frame 10 is the tenth block. The
    // Yes is queued before the request because the request asks at once.
    loader.connect(&loader, &BootLoaderEmulator::frameReceived, [this](int frame) {
        if (frame != 10) return;
        messages.answer(ModalResult::Yes);
        RequestFlashAbort();
    });
    EXPECT_EQ(FlashDriveFromFile(fileName), FlashOutcome::Failed);
    EXPECT_EQ(loader.dataFrameCount(), 10) << "the block under way is completed";
    EXPECT_EQ(FlashToolState.Percent, 0);
    EXPECT_EQ(messageTexts(), QStringList{QStringLiteral("Abort Flashing?")});
    EXPECT_FALSE(FlashToolState.Busy);
}

// Resends take the next frame numbers, so faults at 100, 101 and 102 hit three tries of the same
// block. Retry sends frame 103, which succeeds, and the image still arrives complete.
TEST_F(FlashSequence, BlockFailuresEndWithRetryOrAbort)
{
    loader.planFault(100, BootLoaderFault::WrongFunction);
    loader.planFault(101, BootLoaderFault::WrongFunction);
    loader.planFault(102, BootLoaderFault::WrongFunction);
    errors.answers = {FlashRetry};
    EXPECT_EQ(FlashDriveFromFile(fileName), FlashOutcome::Completed);
    EXPECT_EQ(loader.image(), image);
    EXPECT_EQ(errors.shown, QStringList{FlashReplyText::Function});

    // Frame numbers run on over both flashes, so the faults of the second are planned from the
    // current total.
    const int start = static_cast<int>(loader.frames().size());
    for (int n = 0; n < 3; ++n) loader.planFault(start + 50 + n, BootLoaderFault::Silent);
    EXPECT_EQ(FlashDriveFromFile(fileName), FlashOutcome::Failed);
    // Frames start to start + 52 were sent: the start command, 49 good blocks and three tries of
    // the next.
    EXPECT_EQ(static_cast<int>(loader.frames().size()), start + 53);
    EXPECT_EQ(loader.commands().back(), 6) << "no end command after an abandoned block";
    EXPECT_TRUE(FlashLinkState.PortOpen);
}

// A fault on frame 2118, the end command, comes after all data has arrived. The outcome is
// therefore separate from both Completed and Failed, though the image is whole.
TEST_F(FlashSequence, AnUnconfirmedEndIsNoSuccess)
{
    loader.planFault(1 + 2117, BootLoaderFault::BadCrc);
    EXPECT_EQ(FlashDriveFromFile(fileName), FlashOutcome::EndNotConfirmed);
    EXPECT_EQ(errors.shown, QStringList{FlashReplyText::Checksum});
    EXPECT_EQ(loader.image(), image);
}

// The size is checked when a file is chosen, not when the flash starts, so a later change shows up
// as a read error. A block that cannot be filled completely is not sent.
TEST_F(FlashSequence, AFileCutShortAfterItsCheckSendsOnlyWhatWasRead)
{
    ASSERT_TRUE(IsValidFlashFile(fileName));
    ASSERT_TRUE(QFile::resize(fileName, 2 * 1000));
    EXPECT_EQ(FlashDriveFromFile(fileName), FlashOutcome::Failed);
    EXPECT_EQ(messageTexts(), QStringList{FlashToolText::ReadError});
    EXPECT_EQ(loader.dataFrameCount(), 8) << "1000 words: 8 whole blocks, the ninth is never sent";
    EXPECT_EQ(loader.commands(), std::vector<uint16_t>{6});

    // The file grows again to 253940 words. After 2116 full blocks 20 words remain, where the last
    // block needs 32.
    ASSERT_TRUE(QFile::resize(fileName, 2 * 253940));
    messages.clear();
    EXPECT_EQ(FlashDriveFromFile(fileName), FlashOutcome::Failed);
    EXPECT_EQ(messageTexts(), QStringList{FlashToolText::ReadError}) << "the last block is short";
    // The emulator's count goes on from the first flash, hence the 8.
    EXPECT_EQ(loader.dataFrameCount(), 8 + 2116);
}

TEST_F(FlashSequence, ThePortClosedDuringAFlashEndsItOffline)
{
    // The port closes while frame 20 is being handled. Whatever is sent next, a resend or the
    // following block, finds it offline, so no frame beyond the twentieth block arrives.
    loader.connect(&loader, &BootLoaderEmulator::frameReceived, [](int frame) {
        if (frame == 20) CloseFlashPort();
    });
    EXPECT_EQ(FlashDriveFromFile(fileName), FlashOutcome::Failed);
    EXPECT_EQ(messageTexts(), QStringList{FlashText::Offline});
    EXPECT_LE(loader.dataFrameCount(), 20);
    EXPECT_FALSE(FlashToolState.Busy);
}

} // namespace
} // namespace pemtra::test
