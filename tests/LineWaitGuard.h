#pragma once
// A wait on the drive line that never ended would hang the test: once armed,
// past its time the guard closes the drive link's ports, which ends every
// wait, and the test fails where the guard goes.

#include "comm/CommState.h"
#include "comm/DriveLink.h"
#include "platform/Waits.h"

#include <QTimer>
#include <gtest/gtest.h>

namespace pemtra::test {

class LineWaitGuard {
public:
    LineWaitGuard()
    {
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            m_fired = true;
            DriveLink::instance().COMM1.close();
            DriveLink::instance().IPPORT1.disconnectFromHost();
            LinkState.ReplyExpired = true;
            WakeWaits();
        });
    }
    ~LineWaitGuard()
    {
        m_timer.stop();
        EXPECT_FALSE(m_fired) << "a request waited on the line for ever";
    }
    LineWaitGuard(const LineWaitGuard &) = delete;
    LineWaitGuard &operator=(const LineWaitGuard &) = delete;

    void arm(int ms) { m_timer.start(ms); }
    void disarm() { m_timer.stop(); }

private:
    QTimer m_timer;
    bool m_fired = false;
};

} // namespace pemtra::test
