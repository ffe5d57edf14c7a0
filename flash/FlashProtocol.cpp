/*
 * Carries out one exchange at a time on the flash port: a frame is sent, the reply is collected in
 * FlashLinkState, checked there, and the frame is repeated until the reply is confirmed or the
 * attempt is given up. SendFlashCommand and SendFlashBlock are the loops that do this, and they
 * need a port opened beforehand by one of the open functions. Each round begins with
 * ClearFlashReply, since the checks judge whatever the record holds. PortOpen is the tool's own
 * view of the port and is cleared when an open or a write fails, so a later send reports the tool
 * as offline.
 */
#include "flash/FlashProtocol.h"

#include "flash/FlashPort.h"
#include "flash/FlashState.h"
#include "platform/MessageLayer.h"
#include "platform/TimedWait.h"

#include <algorithm>
#include <functional>

namespace pemtra {

namespace {

FlashErrorWindow *&RegisteredFlashErrorWindow()
{
    // The pointer is only borrowed: nothing here deletes the window, so it must stay alive until
    // another one or nullptr is registered.
    static FlashErrorWindow *window = nullptr;
    return window;
}

// Waits until `condition` holds or the reply watchdog (10 of its ticks) runs out.
void WaitFlashWatchdog(const std::function<bool()> &condition)
{
    RestartFlashWatchdog();
    if (!platform::WaitUntilOrTimeout(condition, 10 * FlashTiming.WatchdogTickMs)) {
        // Running out is only noted in the record. Callers get no result and judge by the reply
        // fields instead.
        FlashLinkState.ReplyExpired = true;
        FlashLinkState.ReplyTicks = 0;
    }
}

// Waits for `length` reply bytes and takes them into the reply buffer.
void ReadFlashReply(int length)
{
    FlashPort &port = CurrentFlashPort();
    // After a failed wait the record stays as ClearFlashReply left it, and the check then reports
    // that no data came.
    if (!port.waitForBytes(length, FlashTiming.ReplyWaitMs)) return;
    const QByteArray bytes = port.read(length);
    // The copy is limited to the size of the reply buffer, so a longer read cannot write past its
    // end.
    std::copy_n(bytes.constData(), std::min<qsizetype>(bytes.size(), FlashLinkState.ReplyBuffer.size()),
                reinterpret_cast<char *>(FlashLinkState.ReplyBuffer.data()));
    FlashLinkState.ReplyCount = static_cast<int32_t>(bytes.size());
    FlashLinkState.ReplyReceived = true;
}

QString FlashReplyFinding(const FlashReplyExpectation &expected)
{
    // The first wait is for the reply as such, the second for its full length; without a reply the
    // second is skipped. At the default timing each lasts at most 250 ms.
    WaitFlashWatchdog([] { return FlashLinkState.ReplyReceived; });
    if (FlashLinkState.ReplyReceived) {
        const int length = FlashReplyLength(expected);
        WaitFlashWatchdog([length] { return FlashLinkState.ReplyCount >= length; });
    }
    return CheckFlashReply(FlashLinkState.ReplyBuffer, FlashLinkState.ReplyCount, FlashLinkState.ReplyReceived,
                           expected);
}

bool ReopenFlashPort(int baudRate)
{
    FlashPort &port = CurrentFlashPort();
    // The baud rate is given only when opening, so changing it means closing first. PortOpen is
    // false until the new open succeeds, which keeps frames from being sent during the settling
    // wait.
    port.close();
    FlashLinkState.PortOpen = false;
    WaitFlashDelay(20);
    if (!port.open(FlashLinkState.PortIndex + 1, baudRate)) {
        platform::showMessage(platform::MessageIcon::Error, QString::fromLatin1(FlashText::PortUnavailable));
        FlashLinkState.PortOpen = false;
        return false;
    }
    FlashLinkState.PortOpen = true;
    WaitFlashDelay(20);
    return true;
}

} // namespace

void RegisterFlashErrorWindow(FlashErrorWindow *window) { RegisteredFlashErrorWindow() = window; }

int ShowFlashCommError(const QString &message)
{
    FlashErrorWindow *window = RegisteredFlashErrorWindow();
    // Without a window the answer must be Abort, as Retry would keep the send loops going with
    // nobody to stop them.
    return window ? window->ShowFlashCommError(message) : FlashAbort;
}

void ClearFlashReply()
{
    // The buffer keeps its old bytes; they do no harm because CheckFlashReply tests the flag and
    // the count before it looks at a byte.
    FlashLinkState.ReplyReceived = false;
    FlashLinkState.ReplyCount = 0;
}

void RestartFlashWatchdog()
{
    FlashLinkState.ReplyExpired = true;
    FlashLinkState.ReplyTicks = 0;
    FlashLinkState.ReplyExpired = false;
}

void WaitFlashDelay(uint16_t ticks)
{
    FlashLinkState.DelayDone = true;
    FlashLinkState.DelayTarget = ticks;
    FlashLinkState.DelayDone = false;
    // The condition never holds, so the wait runs its full length.
    platform::WaitUntilOrTimeout([] { return false; }, ticks * FlashTiming.DelayTickMs);
    FlashLinkState.DelayTicks = 0;
    FlashLinkState.DelayDone = true;
}

bool SendFlashFrame(const QByteArray &frame)
{
    if (!FlashLinkState.PortOpen) {
        platform::showMessage(platform::MessageIcon::Error, QString::fromLatin1(FlashText::Offline));
        return false;
    }
    FlashPort &port = CurrentFlashPort();
    // The port object can be closed while the record still says open; the record is then corrected
    // here.
    if (!port.isOpen()) {
        FlashLinkState.PortOpen = false;
        return false;
    }
    // Clearing must come before sending, or leftovers of an earlier reply would be taken for the
    // start of the new one.
    port.clearInput();
    port.clearOutput();
    if (!port.send(frame)) {
        FlashLinkState.PortOpen = false;
        return false;
    }
    return true;
}

void OpenFlashPort(uint16_t portIndex)
{
    // The index passed in is not stored in FlashLinkState.PortIndex, which is what the two reopen
    // functions go by.
    FlashLinkState.PortOpen = false;
    WaitFlashDelay(20);
    if (!CurrentFlashPort().open(portIndex + 1, 9600)) return;
    FlashLinkState.PortOpen = true;
    WaitFlashDelay(20);
}

void CloseFlashPort()
{
    FlashLinkState.PortOpen = false;
    FlashPort &port = CurrentFlashPort();
    if (!port.isOpen()) return;
    port.close();
    WaitFlashDelay(20);
}

bool OpenFlashPort9600() { return ReopenFlashPort(9600); }
bool OpenFlashPort38400() { return ReopenFlashPort(38400); }

bool SendFlashCommand(uint8_t slave, uint16_t command)
{
    const QByteArray frame = BuildFlashCommandFrame(slave, FlashLinkState.CommandRequestFunction, command);
    for (;;) {
        ClearFlashReply();
        if (!SendFlashFrame(frame)) return false;
        ReadFlashReply(FlashCommandLength);
        const int answer = CheckFlashCommandReply(slave, FlashLinkState.CommandReplyFunction);
        if (answer == FlashConfirmed) return true;
        // Any other answer sends the same frame again; there is no limit on the rounds.
        if (answer == FlashAbort) return false;
    }
}

bool SendFlashBlock(uint8_t slave, uint16_t offset, uint16_t bank, uint16_t wordCount, std::span<const uint16_t> data)
{
    // The smaller of the two counts is taken because a span must not be asked for more words than
    // it has.
    const QByteArray frame = BuildFlashDataFrame(slave, FlashLinkState.DataRequestFunction, bank, offset,
                                                 data.first(std::min<size_t>(wordCount, data.size())));
    FlashLinkState.BlockFailures = 0;
    for (;;) {
        ClearFlashReply();
        if (!SendFlashFrame(frame)) return false;
        RestartFlashWatchdog();
        ReadFlashReply(FlashBlockReplyLength);
        // A block is recognised as the last one purely by its 32 words, which makes the check
        // expect a byte count of 64 instead of 240.
        switch (CheckFlashBlockReply(slave, FlashLinkState.DataReplyFunction, wordCount == FlashLastBlockWords)) {
        case FlashConfirmed: return true;
        case FlashRetry:
            // A requested abort takes effect here only after the user has answered Retry;
            // otherwise the zeroed counter allows three fresh attempts.
            if (FlashLinkState.AbortRequested) return false;
            FlashLinkState.BlockFailures = 0;
            break;
        case FlashResend: break;
        default: return false;
        }
    }
}

int CheckFlashCommandReply(uint8_t slave, uint8_t expectedFunction)
{
    const QString finding = FlashReplyFinding({slave, expectedFunction, false, false});
    return finding.isEmpty() ? FlashConfirmed : ShowFlashCommError(finding);
}

int CheckFlashBlockReply(uint8_t slave, uint8_t expectedFunction, bool lastBlock)
{
    const QString finding = FlashReplyFinding({slave, expectedFunction, true, lastBlock});
    if (finding.isEmpty()) return FlashConfirmed;
    // Failures one and two return FlashResend, the third opens the window. SendFlashBlock zeroes
    // the counter for each block, so failures do not add up across blocks.
    if (++FlashLinkState.BlockFailures < 3) return FlashResend;
    return ShowFlashCommError(finding);
}

} // namespace pemtra
