#include "tests/TestSupport.h"

#include "drive_model/DriveTables.h"
#include "platform/MessageLayer.h"
#include "platform/ProgramStop.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <gtest/gtest.h>

namespace pemtra::test {

bool WaitFor(const std::function<bool()> &condition, std::chrono::milliseconds deadline)
{
    QDeadlineTimer timer(deadline);
    while (!condition()) {
        if (timer.hasExpired()) return condition();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::sendPostedEvents();
        QThread::msleep(1);
    }
    return true;
}

DriveTableSandbox::DriveTableSandbox() : m_selection(DriveSelection), m_ratings(DriveRatings) { ResetTables(); }

DriveTableSandbox::~DriveTableSandbox()
{
    DriveSelection = m_selection;
    DriveRatings = m_ratings;
    ResetTables();
}

void DriveTableSandbox::ResetTables()
{
    ParameterTable.Count = 0;
    MonitorTable.Count = 0;
    RunningListNumber = 0;
    LastParameterListNumber = 0;
    LastMonitorListNumber = 0;
}

QString StopMessage(const std::function<void()> &action)
{
    platform::ScriptedMessages messages;
    platform::ThrowOnProgramStop stop;
    try {
        action();
    } catch (const platform::ProgramStopped &) {
        EXPECT_EQ(messages.shown().size(), 1u);
        EXPECT_EQ(messages.last().icon, platform::MessageIcon::Error);
        EXPECT_EQ(messages.last().buttons, platform::ButtonOk);
        return messages.last().text;
    }
    EXPECT_TRUE(messages.shown().empty());
    return {};
}

} // namespace pemtra::test
