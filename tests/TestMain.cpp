#include "app/InitGlobals.h"
#include "platform/windows/FrontWindow.h"
#include "platform/windows/HeldInput.h"
#include "tests/SettingsSandbox.h"

#include <QApplication>
#include <gtest/gtest.h>

namespace {

// Every test starts from the program's start values, whatever the test before it changed.
class ProgramRecordsReset : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo &) override { pemtra::ResetProgramRecords(pemtra::StateReset::BeforeTest); }
    // Calls a test left posted (a warning of a store that failed on purpose)
    // run now, before the next test's scripted boxes, when several tests run
    // in one process.
    void OnTestEnd(const ::testing::TestInfo &) override { QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall); }
};

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Tolvane"));
    QCoreApplication::setApplicationName(QStringLiteral("Pemtra"));
    // The program's windows come up in front as they do in the program.
    pemtra::platform::InstallFrontWindowRule();
    // What a request held back reaches its windows as in the program.
    pemtra::platform::InstallHeldInputRule();
    // Settings of a test that sets up no sandbox of its own still never reach the user's configuration.
    pemtra::test::SettingsSandbox settings;
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new ProgramRecordsReset);
    return RUN_ALL_TESTS();
}
