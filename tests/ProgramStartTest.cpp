// Starts the real program, waits for its main window and ends it the way a
// desktop session does.
#include "tests/TestSupport.h"

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>

TEST(ProgramStart, StartsShowsItsMainWindowAndClosesCleanly)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // Settings of its own, so the instance lock of another program run, which follows the settings, never
    // makes this a second start; and a runtime folder of its own, as a desktop session gives.
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")) && !env.contains(QStringLiteral("DISPLAY")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("pemtra.startup.info=true"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::SeparateChannels);
    QByteArray errors;
    QObject::connect(&program, &QProcess::readyReadStandardError, [&] { errors += program.readAllStandardError(); });
    program.start(QStringLiteral(PEMTRA_EXECUTABLE), {});
    ASSERT_TRUE(program.waitForStarted(10000));

    EXPECT_TRUE(pemtra::test::WaitFor([&] { return errors.contains("main window shown"); }, std::chrono::seconds(30)))
        << errors.constData();
    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    ASSERT_TRUE(pemtra::test::WaitFor([&] { return program.state() == QProcess::NotRunning; }, std::chrono::seconds(30)));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << errors.constData();
}
