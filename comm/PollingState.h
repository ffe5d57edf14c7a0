#pragma once
// The one drive line shared by the keypad and the polling windows, and the
// trend recorder's sample rate until the recorder has a home of its own.

#include <cstdint>

namespace pemtra {

struct PollingStateRecord {
    int32_t Token = 1;
    bool KeypadActive = false;
    bool StatusPolling = false;
    bool MonitorPolling = false;
    bool TrendRecording = false;
};

extern PollingStateRecord PollingState;
extern uint16_t TrendSampleRate;

} // namespace pemtra
