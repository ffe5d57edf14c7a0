// Playback in the real trend window on the offscreen platform: a recording
// loads through the source choice into the chart OSC1, the transport, the
// slide bar and automatic playback move it, and Abort in the loading window
// stops a load.

#include "comm/PollingState.h"
#include "drive_model/DriveState.h"
#include "drive_model/TextFileMachinery.h"
#include "platform/AppState.h"
#include "platform/FileDialogs.h"
#include "platform/MessageLayer.h"
#include "platform/StripChartData.h"
#include "platform/windows/StripChart.h"
#include "tests/DriveTableSandbox.h"
#include "tests/NamedWindows.h"
#include "tests/TestSupport.h"
#include "trend/TrendFile.h"
#include "trend/TrendPlayback.h"
#include "trend/TrendRecording.h"
#include "trend/TrendSignals.h"
#include "trend/TrendState.h"
#include "trend/windows/TrendPlaybackWindows.h"
#include "trend/windows/TrendRecorderWindow.h"
#include "tests/ScriptedFileDialogs.h"
#include "tests/ScriptedMessages.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTime>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace pemtra::test {
namespace {

class TrendWindowPlayback : public ::testing::Test {
protected:
    void SetUp() override
    {
        DriveTableSandbox::BuiltInMonitorTable();
        DriveSelection.CapacityCode = 34;
        DriveSelection.SoftwareNumber = 30030;
        QStringList names;
        ASSERT_TRUE(FillTrendSignalLists(QLatin1Char('U'), QStringLiteral("01"), names));
        ASSERT_TRUE(dir_.isValid());
        ProgramPaths.TempDir = dir_.path();
        for (int k = 1; k <= TrendChannelCount; ++k) {
            QComboBox *list = window_.Signal[static_cast<size_t>(k)];
            list->addItems(names);
            list->setCurrentIndex(0);
        }
        window_.show();
    }

    // "PTOSC.TMP" with channel 1 on the list's third signal, closed.
    void Record(int rows)
    {
        window_.Signal[1]->setCurrentIndex(2);
        TrendSignalSelection[1] = 3;
        ASSERT_TRUE(WriteTrendFileHeader(TrendRecordingPath()));
        for (int i = 0; i < rows; ++i) AppendTrendSample({double(i % 60), 0, 0, 0, 0, 0});
        ASSERT_TRUE(CloseTrendFile());
        window_.Signal[1]->setCurrentIndex(0);
    }

    // Restamps the recorded rows `ms` apart from noon, so the recording spans
    // the same time however slowly the machine wrote it.
    void StampRowsApart(int ms)
    {
        QFile file(TrendRecordingPath());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromLatin1(file.readAll());
        file.close();
        static const QRegularExpression stamp(QStringLiteral("TM=\\d\\d:\\d\\d:\\d\\d:\\d\\d\\d;"));
        const QTime noon(12, 0);
        QString out;
        qsizetype from = 0;
        int row = 0;
        for (QRegularExpressionMatchIterator it = stamp.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            out += text.mid(from, m.capturedStart() - from) + QStringLiteral("TM=") +
                   noon.addMSecs(row++ * ms).toString(QStringLiteral("hh:mm:ss:zzz")) + QLatin1Char(';');
            from = m.capturedEnd();
        }
        out += text.mid(from);
        ASSERT_GT(row, 0);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(out.toLatin1()), out.size());
    }

    // PlayBack1 with the source chosen by its button.
    void PlayBack(const char *sourceButton)
    {
        AnswerWindow driver(QStringLiteral("OSCTRANSFER"), [&](QWidget *modal) { ClickNamed(modal, sourceButton); });
        window_.PlayBack1->click();
        EXPECT_TRUE(driver.acted());
    }

    DriveTableSandbox tables_;
    QTemporaryDir dir_;
    platform::ScriptedMessages messages_;
    platform::ScriptedFileDialogs dialogs_;
    TTrender window_;
};

TEST_F(TrendWindowPlayback, TheLastRecordingPlaysAndTheTransportMovesIt)
{
    Record(300);
    // Under a second in all, so one fast step passes the last row.
    StampRowsApart(2);
    // A span shorter than the recording, so the axis can move along it.
    TrendViewState.Span = 1e-9;
    PlayBack("LastRecording");
    ASSERT_TRUE(TrendPlaybackMode);
    EXPECT_EQ(window_.OSC1->data().pointCount(), 300);
    EXPECT_EQ(window_.Signal[1]->currentIndex(), 2);
    EXPECT_TRUE(window_.OSC1->isChannelVisible(0));
    EXPECT_FALSE(window_.OSC1->isChannelVisible(1));
    EXPECT_TRUE(window_.windowTitle().startsWith(QStringLiteral("Trend Recorder Tolvane Pemtra Software : PTOSC.TMP : ")));
    EXPECT_FALSE(window_.LoadWindow->isVisible());
    EXPECT_TRUE(window_.PLAYBACKBAR->isEnabled());
    EXPECT_EQ(window_.PLAYBACKBAR->maximum(), 300);
    // The bar was set to its first row.
    EXPECT_EQ(window_.POSREADOUT->text(), QStringLiteral("1"));
    EXPECT_TRUE(window_.PlayBack1->isEnabled());
    const double start = window_.OSC1->xMinimum();
    EXPECT_DOUBLE_EQ(start, TrendViewState.SavedAxisMin);
    ASSERT_GT(TrendPlaybackLastTime, start + TrendViewState.Span);

    // Not back before the start, and not on once past the last row.
    window_.FastReverse1->click();
    EXPECT_DOUBLE_EQ(window_.OSC1->xMinimum(), start);
    window_.FastForward1->click();
    EXPECT_NEAR(window_.OSC1->xMinimum(), start + 1.0 / 86400, 1e-9);
    window_.FastForward1->click();
    window_.Forward1->click();
    EXPECT_NEAR(window_.OSC1->xMinimum(), start + 1.0 / 86400, 1e-9);
    window_.Reverse1->click();
    EXPECT_NEAR(window_.OSC1->xMinimum(), start + 0.9 / 86400, 1e-9);
    window_.HOMEStartPoint1->click();
    EXPECT_DOUBLE_EQ(window_.OSC1->xMinimum(), start);

    window_.PLAYBACKBAR->setValue(150);
    EXPECT_EQ(window_.POSREADOUT->text(), QStringLiteral("150"));
    EXPECT_NEAR(window_.OSC1->xMinimum(), start + (TrendPlaybackLastTime - start) / 2, 1e-9);

    // Automatic playback runs on Timer1 and ends by itself past the last row.
    window_.HOMEStartPoint1->click();
    window_.Timer1->start();
    window_.AutomaticPlayback1->click();
    EXPECT_TRUE(TrendAutoPlayback);
    EXPECT_FALSE(window_.Forward1->isEnabled());
    EXPECT_TRUE(window_.Speedbar->isEnabled());
    EXPECT_EQ(window_.Timer1->interval(), 275);
    EXPECT_TRUE(WaitFor([] { return !TrendAutoPlayback; }));
    EXPECT_GT(window_.OSC1->xMaximum(), TrendPlaybackLastTime);
    for (QPushButton *button : {window_.FastReverse1, window_.Reverse1, window_.Forward1, window_.FastForward1,
                                window_.HOMEStartPoint1, window_.AutomaticPlayback1})
        EXPECT_TRUE(button->isEnabled()) << button->objectName().toStdString();
    EXPECT_TRUE(messages_.shown().empty());
}

TEST_F(TrendWindowPlayback, AbortStopsALoadAndLeavesAnEmptyChart)
{
    Record(TrendFileLineLimit);
    const QString path = dir_.filePath(QStringLiteral("long.PTO"));
    ASSERT_TRUE(QFile::copy(TrendRecordingPath(), path));
    dialogs_.answer(path);
    // Abort is pressed once the loading window is up and lets messages through.
    QTimer abort;
    abort.setInterval(1);
    QObject::connect(&abort, &QTimer::timeout, [this, &abort] {
        if (!window_.LoadWindow || !window_.LoadWindow->isVisible()) return;
        abort.stop();
        window_.LoadWindow->Cancel->click();
    });
    abort.start();
    PlayBack("openTrend");
    EXPECT_FALSE(abort.isActive());
    EXPECT_EQ(window_.OSC1->data().pointCount(), 0);
    EXPECT_TRUE(FileReaderState.LoadCancelled);
    EXPECT_FALSE(window_.LoadWindow->isVisible());
    EXPECT_TRUE(window_.PlayBack1->isEnabled());
    EXPECT_TRUE(window_.Print1->isEnabled());
}

TEST_F(TrendWindowPlayback, TheRecordingControlsAndTheStatusAreWired)
{
    window_.SaveRecord1->click();
    ASSERT_FALSE(messages_.shown().empty());
    EXPECT_EQ(messages_.last().text, QStringLiteral("No recording to save!"));

    window_.Signal[1]->setCurrentIndex(2);
    window_.Recording1->click();
    EXPECT_TRUE(TrendRecordingOn);
    EXPECT_TRUE(TrendRecordFileOpen);
    EXPECT_FALSE(window_.Recording1->isEnabled());
    EXPECT_TRUE(window_.Recording_Off1->isEnabled());
    window_.Recording_Off1->click();
    EXPECT_FALSE(TrendRecordingOn);
    EXPECT_FALSE(TrendRecordFileOpen);
    EXPECT_TRUE(window_.Recording1->isEnabled());

    TrendSampleRate = 40;
    window_.SampleBox->setCurrentIndex(5);
    EXPECT_EQ(RecordDecimation, 40);
    EXPECT_TRUE(window_.CustRate->isEnabled());
    window_.SampleBox->setCurrentIndex(1);
    EXPECT_EQ(RecordDecimation, 5);
    EXPECT_FALSE(window_.CustRate->isEnabled());

    // Timer2 keeps the status panels.
    EXPECT_TRUE(WaitFor([this] { return window_.StatusPanel2->text() == QStringLiteral(" STATUS: OFF"); }));
    EXPECT_EQ(window_.StatusPanel1->text(), QStringLiteral("OFFLINE"));
}

// Playback after the demo: the demo ends and the window is shown afresh, so
// the chart no longer holds the demo's rows.
TEST_F(TrendWindowPlayback, PlaybackEndsTheDemoAndShowsTheWindowAfresh)
{
    window_.DemoTimer->start();
    TrendViewState.DemoActive = true;
    window_.OSC1->addPoint(platform::ChartTimeNow());
    PlayBack("TeThemeButton3");
    EXPECT_FALSE(window_.DemoTimer->isActive());
    EXPECT_FALSE(TrendViewState.DemoActive);
    EXPECT_EQ(window_.OSC1->data().pointCount(), 0);
    EXPECT_TRUE(window_.PlayBack1->isEnabled());
}

// Close with a recording on: Yes saves the rows under a name of the user's,
// or says that nothing was recorded.
TEST_F(TrendWindowPlayback, CloseOffersToSaveTheRecording)
{
    for (const bool withRows : {true, false}) {
        SCOPED_TRACE(withRows ? "rows recorded" : "header only");
        window_.show();
        window_.Signal[1]->setCurrentIndex(2);
        // Shown again, the saved last recording counts as unsaved: No starts anew.
        if (!withRows) messages_.answer(platform::ModalResult::No);
        window_.Recording1->click();
        ASSERT_TRUE(TrendRecordingOn);
        if (withRows) AppendTrendSample({12.5, 0, 0, 0, 0, 0});
        const QString target = dir_.filePath(withRows ? QStringLiteral("saved") : QStringLiteral("unused"));
        dialogs_.answer(target);
        messages_.answer(platform::ModalResult::Yes);
        window_.CloseButton->click();
        EXPECT_FALSE(TrendRecordingOn);
        EXPECT_FALSE(TrendRecordFileOpen);
        EXPECT_EQ(QFile::exists(target + QStringLiteral(".PTO")), withRows);
        if (withRows) {
            EXPECT_FALSE(TrendRecordUnsaved);
            int rows = 0;
            EXPECT_TRUE(ScanTrendFile(target + QStringLiteral(".PTO"), rows));
            EXPECT_EQ(rows, 1);
        } else {
            EXPECT_EQ(messages_.last().text, QStringLiteral("No data recorded!"));
        }
        EXPECT_TRUE(QFile::exists(TrendRecordingPath()));
    }
}

} // namespace
} // namespace pemtra::test
