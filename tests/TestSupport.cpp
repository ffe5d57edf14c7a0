#include "tests/TestSupport.h"

#include "drive_model/DriveTables.h"
#include "platform/MessageLayer.h"
#include "platform/ProgramStop.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QThread>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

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

int ExitCodeWithFileSizeLimit(long long bytes, const std::function<int()> &body)
{
    std::fflush(nullptr);  // nothing buffered is written twice
    const pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
        // _exit: the child must not run the parent's exit handlers.
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(125);
        _exit(body());
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

QString NullDeviceIn(const QString &folder)
{
    if (geteuid() != 0) return QStringLiteral("/dev/null");
    const QString path = folder + QStringLiteral("/null");
    if (mknod(QFile::encodeName(path).constData(), S_IFCHR | 0666, makedev(1, 3)) != 0) return {};
    return path;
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
