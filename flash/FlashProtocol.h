#pragma once
// The block protocol on the flash port: opening the port at the protocol's
// two rates, sending a command or a data block until it is confirmed or
// abandoned, the reply checks with their silent resends, and the two waits
// everything rests on (a tick wait and a reply watchdog). Every wait keeps the
// program running, so the tool's window stays usable during a flash.

#include "flash/FlashFrames.h"

#include <QString>
#include <cstdint>
#include <span>

namespace pemtra {

// The flash tool's error window ("Error Information:", Abort, a disabled
// Ignore, Retry), registered by the window library.
class FlashErrorWindow {
public:
    virtual ~FlashErrorWindow() = default;
    // FlashRetry or FlashAbort.
    virtual int ShowFlashCommError(const QString &message) = 0;
};
// nullptr: none; every failure then counts as answered with Abort.
void RegisterFlashErrorWindow(FlashErrorWindow *window);
int ShowFlashCommError(const QString &message);

void ClearFlashReply();
void RestartFlashWatchdog();
// Waits that many ticks of the tool's tick wait (20 ticks: 200 ms).
void WaitFlashDelay(uint16_t ticks);

// False with the OFFLINE box while the port is closed; false without a box,
// the port counted closed, when the bytes cannot be written.
bool SendFlashFrame(const QByteArray &frame);

// The port settings window's open: COM<portIndex + 1> at 9600 baud, no box on failure.
void OpenFlashPort(uint16_t portIndex);
void CloseFlashPort();
// Reopen COM<FlashLinkState.PortIndex + 1>; false after the box "The selected
// communication port is unavailable!".
bool OpenFlashPort9600();
bool OpenFlashPort38400();

bool SendFlashCommand(uint8_t slave, uint16_t command);
// The first `wordCount` words of `data`.
bool SendFlashBlock(uint8_t slave, uint16_t offset, uint16_t bank, uint16_t wordCount,
                    std::span<const uint16_t> data);

// The checks of the reply now in FlashLinkState, each after its watchdog waits.
// A command shows every failure at once; a block fails silently (FlashResend)
// until its third failure in a row shows the window.
int CheckFlashCommandReply(uint8_t slave, uint8_t expectedFunction);
int CheckFlashBlockReply(uint8_t slave, uint8_t expectedFunction, bool lastBlock);

namespace FlashText {
inline constexpr char Offline[] = "Communication status: OFFLINE, please select communication setup!";
inline constexpr char PortUnavailable[] = "The selected communication port is unavailable!";
} // namespace FlashText

} // namespace pemtra
