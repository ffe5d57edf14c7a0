#include "comm/DriveLine.h"

#include "comm/CommState.h"
#include "comm/RequestLayer.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <algorithm>
#include <vector>

namespace pemtra {

namespace {

KeypadLine *g_keypadLine = nullptr;
int g_loopDepth = 0;
bool g_cycleRunning = false;
std::vector<PollingLoopClient *> g_queuedStarts;
bool g_retryPosted = false;
// Bumped by every reset, so a retry posted before it does nothing after it.
unsigned g_lineGeneration = 0;

void RunQueuedStarts();

void PostQueuedStartRetry()
{
    if (g_queuedStarts.empty() || g_retryPosted) return;
    QCoreApplication *app = QCoreApplication::instance();
    if (!app) return;
    g_retryPosted = true;
    const unsigned generation = g_lineGeneration;
    QMetaObject::invokeMethod(
        app,
        [generation] {
            if (generation != g_lineGeneration) return;
            g_retryPosted = false;
            RunQueuedStarts();
        },
        Qt::QueuedConnection);
}

// The hand-over at the end of every turn, also of a turn without requests;
// an open keypad gets the token only at the end of a row.
void HandOverTurn(PollingLoopClient &client, bool rowEnded)
{
    if (!PollingState.KeypadActive) {
        if (client.KeypadRequested()) {
            client.KeypadRequested() = false;
            PollingState.Token = 2;
            if (g_keypadLine) g_keypadLine->ShowKeypadOver(client.KeypadOwner());
        } else {
            PollingState.Token = 1;
        }
    } else if (rowEnded && PollingState.Token <= 1) {
        PollingState.Token = 2;
    }
}

void RunLoop(PollingLoopClient &client)
{
    ++g_loopDepth;
    const bool began = client.BeginLoop();
    if (began) {
        client.LoopFlag() = true;
        if (PollingState.KeypadActive) PollingState.Token = 1;
        // A turn that made no request waits for the next event instead of
        // spinning: the keypad's timer, a click or the link's state.
        bool idle = false;
        for (;;) {
            QCoreApplication::processEvents(idle ? QEventLoop::WaitForMoreEvents : QEventLoop::AllEvents);
            if (client.StopRequested()) break;
            if (!LinkState.Online) {
                client.LoopFlag() = false;
                break;
            }
            idle = true;
            bool rowEnded = true;
            if (PollingState.Token == 1 && !g_cycleRunning && !RequestInProgress()) {
                idle = !client.RunPass();
                rowEnded = client.PassEndedRow();
            }
            HandOverTurn(client, rowEnded);
            if (client.StopRequested()) break;
        }
    }
    --g_loopDepth;
    if (began) client.EndLoop();
    PostQueuedStartRetry();
}

bool QueuedStart(const PollingLoopClient &client)
{
    return std::find(g_queuedStarts.begin(), g_queuedStarts.end(), &client) != g_queuedStarts.end();
}

void RunQueuedStarts()
{
    while (!g_queuedStarts.empty() && !DriveLineBusy()) {
        PollingLoopClient *client = g_queuedStarts.front();
        g_queuedStarts.erase(g_queuedStarts.begin());
        if (client->LoopFlag()) continue;
        RunLoop(*client);
    }
}

} // namespace

void RegisterKeypadLine(KeypadLine *keypad) { g_keypadLine = keypad; }

KeypadLine *RegisteredKeypadLine() { return g_keypadLine; }

PollingStart StartPollingLoop(PollingLoopClient &client)
{
    if (client.LoopFlag() || QueuedStart(client)) return PollingStart::Refused;
    if (DriveLineBusy()) {
        g_queuedStarts.push_back(&client);
        return PollingStart::Queued;
    }
    RunLoop(client);
    return PollingStart::Ran;
}

void CancelPollingStart(PollingLoopClient &client)
{
    std::erase(g_queuedStarts, &client);
}

bool DriveLineBusy() { return g_loopDepth > 0 || g_cycleRunning || RequestInProgress(); }

bool KeypadCycleRunning() { return g_cycleRunning; }

bool PollingLoopRunning() { return g_loopDepth > 0; }

bool AnyPollingLoop()
{
    return PollingState.StatusPolling || PollingState.MonitorPolling || PollingState.TrendRecording;
}

void KeypadTimerTick()
{
    if (!g_keypadLine || g_cycleRunning || RequestInProgress()) return;
    const bool loopRuns = AnyPollingLoop();
    if (loopRuns && PollingState.Token != 2) return;
    g_cycleRunning = true;
    g_keypadLine->RunKeypadCycle();
    g_cycleRunning = false;
    if (loopRuns) PollingState.Token = 1;
    // The keypad may have been closed (or unregistered) during the cycle. A
    // link that is offline gets no more cycles: each would fail at once and
    // come round again in 2 ms; the keypad waits for the link instead.
    if (PollingState.KeypadActive && LinkState.Online && g_keypadLine) g_keypadLine->SetKeypadTimer(true);
    PostQueuedStartRetry();
}

void WaitForKeypadTurn()
{
    // A loop on the stack below this showing cannot hand the token over until
    // the showing returns, so waiting there would never end; the tick rule
    // holds the keypad's first cycle until that hand-over instead.
    while (g_loopDepth == 0 && PollingState.Token != 2 && AnyPollingLoop() && LinkState.Online)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void OpenKeypadFromPoller(QObject *window, bool loopRunning, bool &keypadRequested)
{
    if (!PollingState.KeypadActive) {
        if (loopRunning) {
            keypadRequested = true;
            return;
        }
        PollingState.Token = 2;
    }
    if (g_keypadLine) g_keypadLine->ShowKeypadOver(window);
}

void ReleaseKeypadForStop()
{
    if (!g_keypadLine) return;
    if (PollingState.KeypadActive) g_keypadLine->CloseKeypad();
    g_keypadLine->SetKeypadTimer(false);
}

void DriveLineRequestEnded() { PostQueuedStartRetry(); }

void ResetDriveLine()
{
    g_keypadLine = nullptr;
    g_loopDepth = 0;
    g_cycleRunning = false;
    g_queuedStarts.clear();
    g_retryPosted = false;
    ++g_lineGeneration;
}

} // namespace pemtra
