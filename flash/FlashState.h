#pragma once
// The records of the firmware flash tool: the state of its own serial link
// and of the tool window, and the lengths of its waits.

#include "platform/AppState.h"

#include <QString>
#include <array>
#include <cstdint>

namespace pemtra {

struct FlashLinkStateRecord {
    bool PortOpen = false;
    uint16_t PortIndex = 0;  // 0..19 for COM1..COM20
    bool ReplyReceived = false;
    int32_t ReplyCount = 0;
    std::array<uint8_t, 1001> ReplyBuffer{};
    uint8_t CommandRequestFunction = 0x72;
    uint8_t CommandReplyFunction = 0x72;
    uint8_t DataRequestFunction = 0x73;
    uint8_t DataReplyFunction = 0x73;
    uint16_t BlockFailures = 0;
    bool AbortRequested = false;
    bool ReplyExpired = true;
    uint16_t ReplyTicks = 0;
    bool DelayDone = true;
    uint16_t DelayTarget = 0;
    uint16_t DelayTicks = 0;
};

extern FlashLinkStateRecord FlashLinkState;

struct FlashToolStateRecord {
    bool Busy = false;
    bool FileChosen = false;
    uint16_t FileKind = 0;  // 2 once a valid image file is open
    QString FileName;       // the last valid image file
    QString LastFolder;     // PATH\ORG
    // Where the file dialog opens and what PATH\ORG stores: the tool's own
    // "current folder" (the process's folder at start).
    QString CurrentFolder;
    uint32_t Bank = 0x80;
    uint32_t Offset = 0x4000;
    std::array<QString, 4> History;  // H1..H4, newest first
    std::array<uint16_t, 255> BlockBuffer{};
    int Percent = 0;  // what the progress bar and the percent display show
};

extern FlashToolStateRecord FlashToolState;

// How long the flash waits last. Every wait of the tool counts ticks of its
// own timers: the tick wait 10 ms ticks (20 of them settle the port), the reply
// watchdog 10 ticks of 25 ms, and the wait for reply bytes 1500 ms. Tests
// shorten them.
struct FlashTimingRecord {
    int DelayTickMs = 10;
    int WatchdogTickMs = 25;
    int ReplyWaitMs = 1500;
};

extern FlashTimingRecord FlashTiming;

// InitFlashGlobals: the start values of the records above.
void ResetFlashState(StateReset kind);

} // namespace pemtra
