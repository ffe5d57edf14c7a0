#pragma once
// The keypad window as far as the drive line sees it, for the tests of the
// polling loops: registered with the line while it lives, its cycle timer
// runs the line's keypad tick, and its closing hands the token back.
// Derived stand-ins say what a cycle reads.

#include "comm/DriveLine.h"
#include "comm/PollingState.h"
#include "operation/OperationState.h"
#include "tests/ScriptedMessages.h"

#include <QObject>
#include <QTimer>
#include <optional>

namespace pemtra::test {

class KeypadLineStandIn : public KeypadLine {
public:
    KeypadLineStandIn()
    {
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            OnTick();
            KeypadTimerTick();
        });
        RegisterKeypadLine(this);
    }
    ~KeypadLineStandIn() override { RegisterKeypadLine(nullptr); }
    KeypadLineStandIn(const KeypadLineStandIn &) = delete;
    KeypadLineStandIn &operator=(const KeypadLineStandIn &) = delete;

    void SetKeypadTimer(bool on) override
    {
        if (on)
            timer.start();
        else
            timer.stop();
    }

    // The close query and the close handler together.
    void CloseKeypad() override
    {
        OnClose();
        KeypadState.Exiting = true;
        PollingState.KeypadActive = false;
        PollingState.Token = 1;
        timer.stop();
    }

    QTimer timer;

protected:
    // Each cycle first switches the timer off and ticks every 2 ms from then on.
    void BeginCycle()
    {
        timer.stop();
        timer.setInterval(2);
    }
    virtual void OnTick() {}
    virtual void OnClose() {}
};

// The answer to the boxes of a polling loop's failed start while the keypad
// is open: the request layer's own error window is aborted and the warning
// taken, keeping where the line was as the warning came.
class LineAtTheWarning : public platform::BoxAnswer {
public:
    explicit LineAtTheWarning(const KeypadLineStandIn &keypad) : m_keypad(keypad) {}

    platform::ModalResult answerBox(const platform::MessageBoxRequest &box) override
    {
        if (box.kind != platform::MessageKind::Standard) return platform::ModalResult::Abort;
        token = PollingState.Token;
        keypadTimer = m_keypad.timer.isActive();
        return platform::ModalResult::Ok;
    }

    std::optional<int> token;
    bool keypadTimer = false;

private:
    const KeypadLineStandIn &m_keypad;
};

} // namespace pemtra::test
