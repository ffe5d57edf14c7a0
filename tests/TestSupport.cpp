#include "tests/TestSupport.h"

#include "drive_model/DriveTables.h"
#include "platform/MessageLayer.h"
#include "platform/ProgramStop.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLabel>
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

::testing::AssertionResult ShowsAllOfItsText(const QLabel *label)
{
    const QWidget *window = label->window();
    const int lines = static_cast<int>(label->text().count(QLatin1Char('\n'))) + 1;
    const int needed = label->wordWrap() ? label->heightForWidth(label->width()) : label->sizeHint().height();
    const QRect inWindow(label->mapTo(window, QPoint(0, 0)), label->size());
    if (label->height() < needed || label->height() < lines * label->fontMetrics().lineSpacing())
        return ::testing::AssertionFailure() << label->objectName().toStdString() << " is " << label->height()
                                             << " high for " << lines << " lines that need " << needed;
    if (!label->wordWrap() && label->width() < label->sizeHint().width())
        return ::testing::AssertionFailure() << label->objectName().toStdString() << " is cut at the right";
    if (!window->rect().contains(inWindow)) return ::testing::AssertionFailure() << "outside its window";
    if (window->width() > 1366 || window->height() > 768) return ::testing::AssertionFailure() << "window too big";
    return ::testing::AssertionSuccess();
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
