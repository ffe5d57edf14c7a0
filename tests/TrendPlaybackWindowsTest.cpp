// The playback source choice and the loading window on the offscreen
// platform: what each way of leaving the choice answers, and that Abort and
// Escape stop a load at its next line.

#include "drive_model/TextFileMachinery.h"
#include "tests/NamedWindows.h"
#include "tests/TestSupport.h"
#include "trend/windows/TrendPlaybackWindows.h"

#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <gtest/gtest.h>

namespace pemtra::test {
namespace {

// Table-driven tests run ChooseSource once per way of leaving the window, then a fixture drives
// the loading window directly. Because ChooseSource holds the calling thread until the choice is
// made, an AnswerWindow must be set up beforehand with the callback that will click, press or
// close. The loading window does not block, so its tests call it and check it in sequence. What
// links that window to the load is the global FileReaderState.LoadCancelled.
struct SourceCase {
    const char *name;
    const char *button;  // nullptr: the Escape key
    TrendSource expected;
};

class TrendSourceChoice : public ::testing::TestWithParam<SourceCase> {};

TEST_P(TrendSourceChoice, AnswersByTheWayItWasLeft)
{
    TOSCTRANSFER window;
    const SourceCase &c = GetParam();
    AnswerWindow driver(QStringLiteral("OSCTRANSFER"), [&c](QWidget *modal) {
        if (c.button == nullptr) {
            // sendEvent delivers at once and takes no ownership, so the event can live on the
            // stack.
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(modal, &escape);
        } else {
            ClickNamed(modal, c.button);
        }
    });
    EXPECT_EQ(window.ChooseSource(), c.expected);
    // Proves the answer came from the callback, which matters most for the two cases that expect
    // None.
    EXPECT_TRUE(driver.acted());
}

// The lambda turns each case's name into the test suffix, so names must be unique and hold only
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Buttons, TrendSourceChoice,
                         ::testing::Values(SourceCase{"LastRecording", "LastRecording", TrendSource::LastRecording},
                                           SourceCase{"OpenFile", "openTrend", TrendSource::FileFromDisk},
                                           SourceCase{"Cancel", "TeThemeButton3", TrendSource::None},
                                           SourceCase{"Escape", nullptr, TrendSource::None}),
                         [](const auto &info) { return std::string(info.param.name); });

// One window object is asked twice: a LastRecording left over from the first round would show up
// as the second answer, since a plain close picks nothing. The inner scope ends the first driver
// before the second is made.
TEST(TrendSourceChoiceAgain, ForgetsTheLastAnswer)
{
    TOSCTRANSFER window;
    {
        AnswerWindow driver(QStringLiteral("OSCTRANSFER"), [](QWidget *modal) { ClickNamed(modal, "LastRecording"); });
        ASSERT_EQ(window.ChooseSource(), TrendSource::LastRecording);
    }
    AnswerWindow driver(QStringLiteral("OSCTRANSFER"), [](QWidget *modal) { modal->close(); });
    EXPECT_EQ(window.ChooseSource(), TrendSource::None);
}

class TrendLoadWindow : public ::testing::Test {
protected:
    // The flag is global and outlives the fixture, so it is cleared on both sides of each test.
    void SetUp() override { FileReaderState.LoadCancelled = false; }
    void TearDown() override { FileReaderState.LoadCancelled = false; }
    TLoadTrendWindow window_;
};

TEST_F(TrendLoadWindow, ShowsWithoutBlockingAndStartsAtZero)
{
    // Starts from 40 so that the 0 checked below can only come from ShowLoading.
    window_.LoadBar->setValue(40);
    window_.ShowLoading(nullptr);
    EXPECT_TRUE(window_.isVisible());
    EXPECT_FALSE(window_.isModal());
    EXPECT_EQ(window_.LoadBar->value(), 0);
    EXPECT_EQ(window_.MainLabel->text(), QStringLiteral("Please wait loading Trend Recorder file..."));
    EXPECT_FALSE(window_.windowFlags() & Qt::WindowCloseButtonHint);
    window_.HideLoading();
    EXPECT_FALSE(window_.isVisible());
    // Hiding the window at the end of a load must not count as cancelling it.
    EXPECT_FALSE(FileReaderState.LoadCancelled);
}

TEST_F(TrendLoadWindow, AbortAndEscapeCancelTheLoad)
{
    for (const bool byKey : {false, true}) {
        SCOPED_TRACE(byKey ? "Escape" : "Abort");
        // Both passes share one window and one flag; without this reset the Escape pass would
        // succeed on the true left by Abort.
        FileReaderState.LoadCancelled = false;
        window_.ShowLoading(nullptr);
        if (byKey) {
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(&window_, &escape);
        } else {
            window_.Cancel->click();
        }
        EXPECT_TRUE(FileReaderState.LoadCancelled);
        EXPECT_FALSE(window_.isVisible());
    }
}

} // namespace
} // namespace pemtra::test
