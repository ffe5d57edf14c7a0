#pragma once
// What the flash tests share: the boot-loader emulator on a COM port of the
// tool, short waits, an answering error window, and image files.

#include "flash/FlashProtocol.h"
#include "flash/FlashState.h"
#include "platform/MessageLayer.h"
#include "tests/BootLoaderEmulator.h"
#include "tests/EmulatorLink.h"
#include "tests/ScriptedMessages.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <gtest/gtest.h>

namespace pemtra::test {

// Stands in for the error window while it lives: answers from a queue
// (Abort when it is empty), records each message, and may ask for an abort
// while "open", as the user's Abort in the progress window would.
class ScriptedFlashErrors : public FlashErrorWindow {
public:
    ScriptedFlashErrors() { RegisterFlashErrorWindow(this); }
    ~ScriptedFlashErrors() override { RegisterFlashErrorWindow(nullptr); }
    ScriptedFlashErrors(const ScriptedFlashErrors &) = delete;
    ScriptedFlashErrors &operator=(const ScriptedFlashErrors &) = delete;

    int ShowFlashCommError(const QString &message) override
    {
        shown << message;
        if (abortWhileOpen) FlashLinkState.AbortRequested = true;
        if (answers.empty()) return FlashAbort;
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }

    std::deque<int> answers;
    QStringList shown;
    bool abortWhileOpen = false;
};

// The texts of the boxes shown so far.
inline QStringList ShownTexts(const platform::ScriptedMessages &messages)
{
    QStringList texts;
    for (const auto &request : messages.shown()) texts << request.text;
    return texts;
}

// The image bytes of a valid file: every word differs from its neighbours.
inline QByteArray FlashImageBytes(qsizetype size = 507904)
{
    QByteArray bytes(size, '\0');
    uint32_t state = 0x12345678;
    for (qsizetype i = 0; i < size; ++i) {
        state = state * 1103515245u + 12345u;
        bytes[i] = static_cast<char>(state >> 16);
    }
    return bytes;
}

inline QString WriteFlashFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) return {};
    return path;
}

// The tool's port COM<FlashComPort> is the emulator's pseudo-terminal, every
// other port leads nowhere; the waits are short unless a test puts them back.
constexpr int FlashComPort = 3;

inline void ConnectFlashPortTo(BootLoaderEmulator &loader)
{
    MapComPortsAway();
    ASSERT_TRUE(loader.start());
    MapComPort(FlashComPort, loader.devicePath());
    FlashLinkState.PortIndex = FlashComPort - 1;
    FlashTiming.DelayTickMs = 1;
    FlashTiming.WatchdogTickMs = 2;
    FlashTiming.ReplyWaitMs = 150;
}

} // namespace pemtra::test
