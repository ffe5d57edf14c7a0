// The main window's status strip against the drive emulator: the link texts
// and hints, the link-quality level over status ticks, the link closed after
// 20 failures, the serial line's notices and their room on a laptop's
// screen, the heartbeat and when it keeps out, and the setting-fault panel.

#include "app/MainForm.h"
#include "comm/CommSettingsView.h"
#include "comm/CommState.h"
#include "comm/LinkOpening.h"
#include "comm/DriveLink.h"
#include "comm/ModbusFrames.h"
#include "comm/PollingState.h"
#include "comm/RequestLayer.h"
#include "comm/TransferState.h"
#include "drive_model/DriveState.h"
#include "drive_model/DriveTableBuild.h"
#include "drive_model/DriveTables.h"
#include "drive_model/SoftwareVersions.h"
#include "param_edit/DriveSettingChecks.h"
#include "param_edit/ParamEditState.h"
#include "platform/AppState.h"
#include "platform/MessageLayer.h"
#include "platform/ProgramEvents.h"
#include "platform/ProgramOptions.h"
#include "platform/ProgramStop.h"
#include "platform/TimedWait.h"
#include "platform/windows/LedBar.h"
#include "tests/DriveEmulator.h"
#include "tests/EmulatorLink.h"
#include "tests/LaptopScreen.h"
#include "tests/ScriptedMessages.h"
#include "tests/ThrowOnProgramStop.h"
#include "tests/TestSupport.h"

#include <QFontMetrics>
#include <QImage>
#include <QPixmap>
#include <QScopeGuard>
#include <QStatusBar>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>

namespace pemtra::test {
namespace {

// goOnline passes this port number for both media; for a TCP link the address comes from the
// station table.
constexpr int kComPort = 6;
const QString kLoopback = QStringLiteral("127.0.0.1");

// The main window on the built-in tables with the program running; the test
// runs the ticks itself, so the window's own timers stay still.
class StatusStrip : public ::testing::Test {
protected:
    // The tables are built once for the whole suite and shared by its tests. A test that changes a
    // value in ParameterTable has to put it back, as the setting-fault test does with its scope
    // guard.
    static void SetUpTestSuite()
    {
        platform::ThrowOnProgramStop stop;
        BuildDriveTablesAtStartup();
    }

    void SetUp() override
    {
        MapComPortsAway();
        // Each station points at this machine, so whichever station a test selects, a TCP link
        // cannot reach out to a real drive.
        for (auto &row : EthernetStationTable.Rows) row.Host = kLoopback;
        form = std::make_unique<TMainForm>();
        // The constructor starts both timers, so they are stopped at once. Otherwise a tick of
        // their own could slip in whenever a test lets events run, and the exact tick counts below
        // would no longer hold.
        holdTimers();
        AppState.AppRunning = true;
        emulator = std::make_unique<DriveEmulator>(ParameterTable);
    }

    // The link is closed while the window and the emulator still exist. The window is then
    // destroyed by hand, because the members would otherwise go in reverse order and take the
    // emulator away first.
    void TearDown() override
    {
        CloseCommChannel();
        DisconnectDriveLink();
        AppState.AppRunning = false;
        form.reset();
    }

    // A heartbeat tick can start its timer again, so tests call this after firing one as well, not
    // only at the start.
    void holdTimers()
    {
        form->Timer2.stop();
        form->HeartbeatTimer.stop();
    }

    // A fatal check inside a helper ends only the helper, not the test that called it. That is why
    // callers follow this with ASSERT_FALSE(HasFatalFailure()).
    void goOnline(LinkMedium medium) { ConnectDriveLink(*emulator, medium, kComPort, 150, 15); }

    StatusStripControls &strip() { return form->Status; }
    QString qualityHint() { return strip().Comm_status_bar->toolTip(); }

    std::unique_ptr<TMainForm> form;
    std::unique_ptr<DriveEmulator> emulator;
};

TEST_F(StatusStrip, LinkTextsAndHintsShowTheMediumAndStation)
{
    // The panel shows the node address as two hex digits: 31 is 0x1F, hence "[1F]" in the serial
    // text below.
    CommSettings.NodeAddress = 31;
    form->UpdateStatusPanels();
    EXPECT_EQ(strip().StatusPanel1->text(), QStringLiteral(" OFFLINE "));
    EXPECT_EQ(strip().StatusPanel1->toolTip(), QStringLiteral("Communication OFFLINE, click here to go ONLINE"));

    goOnline(LinkMedium::Serial);
    ASSERT_FALSE(HasFatalFailure());
    form->UpdateStatusPanels();
    EXPECT_EQ(strip().StatusPanel1->text(), QStringLiteral(" RS232/485 [1F]: ONLINE "));
    EXPECT_EQ(strip().StatusPanel1->toolTip(), QStringLiteral("Serial Connection RS232/RS485, ONLINE"));
    DisconnectDriveLink();

    emulator = std::make_unique<DriveEmulator>(ParameterTable);
    // A port other than 502 shows that the hint takes its number from the selected row and not
    // from a fixed default.
    EthernetStationTable.Rows[3] = {QStringLiteral("BOOSTER STATION 3"), kLoopback, QStringLiteral("5021")};
    goOnline(LinkMedium::Tcp);
    ASSERT_FALSE(HasFatalFailure());
    const struct {
        int station;
        QString text;
        QString hint;
    } stations[] = {
        {3, QStringLiteral(" BOOSTER STATION 3"), QStringLiteral("IP 127.0.0.1 : 5021")},
        {0, QStringLiteral(" Direct IP"), QStringLiteral("IP 127.0.0.1 : 502")},
    };
    for (const auto &s : stations) {
        SCOPED_TRACE(s.station);
        // Only the selected station changes here; the link stays as it was opened. The panel
        // therefore follows CommSettings at each update, and index 0 reads " Direct IP" in place
        // of a station name.
        CommSettings.StationIndex = s.station;
        form->UpdateStatusPanels();
        EXPECT_EQ(strip().StatusPanel1->text(), s.text);
        EXPECT_EQ(strip().StatusPanel1->toolTip(), s.hint);
    }
}

TEST_F(StatusStrip, SoftwareVersionAndModelPanels)
{
    // Software number 0 is shown by name as the standard version; another number is printed as it
    // is.
    const std::pair<int32_t, QString> versions[] = {{0, QStringLiteral(" SW: Pemtra (STD)")},
                                                    {30031, QStringLiteral(" SW: 30031")}};
    for (const auto &[number, text] : versions) {
        DriveSelection.SoftwareNumber = number;
        form->UpdateStatusPanels();
        EXPECT_EQ(strip().StatusPanel3->text(), text);
    }
    DriveSelection.CapacityCode = ModelList[3].CapacityCode;
    form->UpdateStatusPanels();
    // The expected text is built with the same lookup the program uses, so this checks that the
    // panel shows the selected model with a leading blank, not the model code itself.
    EXPECT_EQ(strip().StatusPanel2->text(), QLatin1Char(' ') + DriveCodeFromIndex(ModelList[3].CapacityCode));
}

TEST_F(StatusStrip, FlashDriveIsShownInFlashModeAndOfferedOnlyOffline)
{
    QAction *flash = form->Menus.FlashDriveSelection;
    form->UpdateStatusPanels();
    EXPECT_FALSE(flash->isVisible());
    ProgramOptions.FlashMode = true;
    form->UpdateStatusPanels();
    EXPECT_TRUE(flash->isVisible());
    // Not offered before the flash tool is there.
    EXPECT_FALSE(flash->isEnabled());

    // An empty handler is enough to stand for the flash tool: the entry becomes enabled because
    // its command is wired, whatever the command does.
    form->wireCommand(MainCommand::FlashDriveSelection, [] {});
    form->UpdateStatusPanels();
    EXPECT_TRUE(flash->isEnabled());
    goOnline(LinkMedium::Tcp);
    ASSERT_FALSE(HasFatalFailure());
    form->UpdateStatusPanels();
    EXPECT_FALSE(flash->isEnabled());
    // Greying the menu entry is not the only barrier. The command itself refuses too while online,
    // so a caller that goes round the menu gets false.
    EXPECT_FALSE(form->RunCommand(MainCommand::FlashDriveSelection));
}

// The level after each tick, with the hint and the warning label after the last one.
struct QualityCase {
    const char *name;
    int32_t startLevel;
    int32_t failedCount;
    // One entry for each tick. The last level is repeated where the case reaches its target, to
    // show that the level stays there and does not overshoot.
    std::vector<int32_t> levels;
    QString hint;
    // When it is not empty it needs as many entries as levels, because both are read with the same
    // tick index.
    std::vector<bool> warningShown;  // after each tick; empty: hidden throughout
};

TEST_F(StatusStrip, LevelMovesOneStepPerTickTowardTwentyLessTheFailures)
{
    // The target is 20 less the failures, and the hint gives five percent a step: 5 failures lead
    // to level 15, "Good 75%". Levels 6 and 5 mark the border between Medium and Poor. The warning
    // goes by the failures and not by the level: with 15 failures it blinks from the first tick,
    // while the level is still 19, and with 14 it stays hidden even at level 6.
    const QualityCase cases[] = {
        {"FreshLink", 0, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 20},
         QStringLiteral("Communication stability: Excellent 100%"), {}},
        {"Good", 20, 5, {19, 18, 17, 16, 15, 15}, QStringLiteral("Communication stability: Good 75%"), {}},
        {"Medium", 7, 10, {8, 9, 10, 10, 10}, QStringLiteral("Communication stability: Medium 50%"), {}},
        {"MediumFalling", 13, 14, {12, 11, 10, 9, 8, 7, 6, 6}, QStringLiteral("Communication stability: Medium 30%"), {}},
        {"Poor", 20, 15, {19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 5},
         QStringLiteral("Communication stability: Poor 25%"),
         {true, false, true, false, true, false, true, false, true, false, true, false, true, false, true, false}},
        {"AlmostLost", 2, 19, {1, 1}, QStringLiteral("Communication stability: Poor 5%"), {true, false}},
    };
    goOnline(LinkMedium::Tcp);
    ASSERT_FALSE(HasFatalFailure());
    for (const QualityCase &c : cases) {
        SCOPED_TRACE(c.name);
        LinkState.StabilityLevel = c.startLevel;
        // The warning changes over at each tick, so it has to start hidden for the expected
        // sequence to begin with true.
        strip().Communication_Errors->setVisible(false);
        for (size_t tick = 0; tick < c.levels.size(); ++tick) {
            // The count is set again before each tick, so the target stays the same whatever a
            // tick leaves in it.
            LinkState.FailedCount = c.failedCount;
            FireTimer(form->Timer2);
            EXPECT_EQ(LinkState.StabilityLevel, c.levels[tick]) << "tick " << tick;
            EXPECT_EQ(strip().Comm_status_bar->value(), c.levels[tick]) << "tick " << tick;
            const bool warning = c.warningShown.empty() ? false : c.warningShown[tick];
            // The window is never shown in this test, and a child of a hidden window is not
            // visible even when it is switched on. isHidden() tells the label's own state, which
            // is what the tick sets.
            EXPECT_EQ(!strip().Communication_Errors->isHidden(), warning) << "tick " << tick;
        }
        EXPECT_EQ(qualityHint(), c.hint);
        EXPECT_TRUE(LinkState.Online);
    }
}

TEST_F(StatusStrip, QualityBarLightsItsSegmentsUpToTheLevelInTheirSectionColours)
{
    platform::LedBar *bar = strip().Comm_status_bar;
    bar->resize(100, 12);
    const QColor red(Qt::red), yellow(Qt::yellow), lime(0, 255, 0);
    // The cases sit on the borders of the sections: 1 to 4 red, 5 to 15 yellow, 16 to 20 lime.
    // Level 5 also shows that segment 5 is lit and segment 6 is not.
    const struct {
        int level;
        std::vector<std::pair<int, QColor>> lit;  // segment 1..20 and its colour
        std::vector<int> dark;
    } cases[] = {
        {20, {{1, red}, {4, red}, {5, yellow}, {15, yellow}, {16, lime}, {20, lime}}, {}},
        {5, {{1, red}, {4, red}, {5, yellow}}, {6, 15, 16, 20}},
        {0, {}, {1, 5, 20}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.level);
        bar->setValue(c.level);
        const QImage image = bar->grab().toImage();
        const auto at = [&](int segment) {
            // This is the middle of a segment when the width is cut into 20 equal parts. At 100
            // pixels segment 1 is read at 100 * 1 / 40 = 2 and segment 20 at 100 * 39 / 40 = 97.
            // The size comes from the image, since a scaled screen grabs more pixels than the
            // widget's 100.
            return image.pixelColor(image.width() * (2 * segment - 1) / 40, image.height() / 2);
        };
        for (const auto &[segment, colour] : c.lit) EXPECT_EQ(at(segment), colour) << "segment " << segment;
        // The unlit colour is left open; a dark segment only must not have one of the three lit
        // colours.
        for (int segment : c.dark) {
            EXPECT_NE(at(segment), red) << "segment " << segment;
            EXPECT_NE(at(segment), yellow) << "segment " << segment;
            EXPECT_NE(at(segment), lime) << "segment " << segment;
        }
    }
}

TEST_F(StatusStrip, TwentyFailuresCloseTheLinkAndTheNextTickShowsOffline)
{
    goOnline(LinkMedium::Tcp);
    ASSERT_FALSE(HasFatalFailure());
    LinkState.StabilityLevel = 3;
    // One failure below the limit: the target is 20 - 19 = 1, so the level drops one step from 3
    // to 2 and the link stays open.
    LinkState.FailedCount = 19;
    FireTimer(form->Timer2);
    EXPECT_TRUE(LinkState.Online);
    EXPECT_EQ(LinkState.StabilityLevel, 2);

    LinkState.FailedCount = 20;
    // The label is switched on first, so that the check below proves that closing the link hides
    // it; it might otherwise have been hidden all along.
    strip().Communication_Errors->setVisible(true);
    FireTimer(form->Timer2);
    EXPECT_FALSE(LinkState.Online);
    EXPECT_FALSE(LinkState.PortOpen);
    EXPECT_EQ(LinkState.FailedCount, 0);
    EXPECT_EQ(LinkState.StabilityLevel, 0);
    EXPECT_EQ(qualityHint(), QStringLiteral("Offline"));
    EXPECT_EQ(strip().Comm_status_bar->value(), 0);
    EXPECT_TRUE(strip().Communication_Errors->isHidden());

    // The reason appears in the link panel with the tick after the closing one, and the closed
    // link must not bring back another quality hint.
    FireTimer(form->Timer2);
    EXPECT_EQ(strip().StatusPanel1->text(), QStringLiteral(" OFFLINE: the drive stopped answering "));
    EXPECT_EQ(qualityHint(), QStringLiteral("Offline"));
}

TEST_F(StatusStrip, AnswerNobodyAskedForShowsUntilTheLinkGoesOffline)
{
    goOnline(LinkMedium::Serial);
    ASSERT_FALSE(HasFatalFailure());
    uint16_t value = 0;
    // An ordinary read comes first, to show that an answer that was asked for does not raise the
    // notice.
    EXPECT_TRUE(ReadDriveRegisterQuiet(31, DriveEmulator::SoftwareNumberRegister, value));
    EXPECT_TRUE(strip().Extra_Answers->isHidden());
    // A read reply of the drive's station that no request is owed, on the line before the next read.
    QByteArray frame = QByteArray::fromHex("1f03021234");
    const uint16_t crc = CalcModbusCrc(frame);
    frame.append(static_cast<char>(crc & 0xFF));
    frame.append(static_cast<char>(crc >> 8));
    emulator->sendNoise(frame);
    // The next read must find the whole frame already waiting. If it started earlier, the stray
    // bytes could arrive during its own wait and the test would check a different case.
    ASSERT_TRUE(platform::WaitUntilOrTimeout([] { return DriveLink::instance().COMM1.bytesWaiting() >= 7; }, 5000));
    EXPECT_TRUE(ReadDriveRegisterQuiet(31, DriveEmulator::SoftwareNumberRegister, value));
    // The stray frame held 1234, so the right number here shows that it was not taken for the
    // answer.
    EXPECT_EQ(value, DriveEmulator::DefaultSoftwareNumber);

    EXPECT_FALSE(strip().Extra_Answers->isHidden());
    EXPECT_EQ(strip().Extra_Answers->text(), ExtraAnswersCaption());
    EXPECT_EQ(strip().Extra_Answers->toolTip(), ExtraAnswersText());
    CloseCommChannel();
    EXPECT_TRUE(strip().Extra_Answers->isHidden());
}

// A drive that answers later than the response delay: once a link, the strip
// says how late, the whole of it in the hint, and the event log says it too.
TEST_F(StatusStrip, ADriveThatAnswersLateIsToldOnceUntilTheLinkGoesOffline)
{
    goOnline(LinkMedium::Serial);
    ASSERT_FALSE(HasFatalFailure());
    EventLogLines log;
    // With the delay at 100 ms and the emulator answering after 150 ms, each answer misses the
    // wait of the frame it belongs to.
    CommSettings.ResponseDelay = 100;
    uint16_t value = 0;
    EXPECT_TRUE(ReadDriveRegisterQuiet(31, DriveEmulator::SoftwareNumberRegister, value));
    EXPECT_TRUE(strip().Late_Answers->isHidden());
    // Each try's answer comes in the next try's wait, 150 ms after its frame;
    // the next read, of another register, waits for the resend's answer.
    emulator->setFaults(EmulatorFaults{.lateByMs = 150}, 5);
    EXPECT_TRUE(ReadDriveRegisterQuiet(31, DriveEmulator::SoftwareNumberRegister, value));
    EXPECT_EQ(value, DriveEmulator::DefaultSoftwareNumber);
    EXPECT_TRUE(ReadDriveRegisterQuiet(31, DriveEmulator::StatusRegister, value));

    ASSERT_FALSE(strip().Late_Answers->isHidden());
    // More than one answer came late during the two reads, yet the log may hold only one such line
    // for this link.
    const QStringList told = log.lines.filter(QStringLiteral("late; the response delay is 100 ms"));
    ASSERT_EQ(told.size(), 1) << log.lines.join('|').toStdString();
    const QString text = told.front().mid(QStringLiteral("Communication Error: ").size());
    EXPECT_EQ(strip().Late_Answers->toolTip(), text);
    // As late as it came after the last frame it could answer, at the least the 50 ms over the delay.
    const int latest = text.section(QLatin1Char(' '), 5, 5).toInt();
    EXPECT_EQ(text, LateAnswersText(latest, 100));
    EXPECT_GE(latest, 100);
    EXPECT_EQ(strip().Late_Answers->text(), LateAnswersCaption(latest));
    CloseCommChannel();
    EXPECT_TRUE(strip().Late_Answers->isHidden());
}

// The line tells each new figure of how late the drive answers, up or down,
// and 0 once it is on time again: the strip follows each, the whole of it in
// the hint, beside the notice of answers nobody asked for, which stays.
TEST_F(StatusStrip, LateNoticeFollowsEveryFigureTheLineTells)
{
    QLabel *late = strip().Late_Answers;
    QLabel *extra = strip().Extra_Answers;
    // The notices are driven by the program events alone, with no link open, so the figures can be
    // chosen freely and do not depend on timing.
    emit ProgramEvents::instance().driveAnsweredUnasked(ExtraAnswersText());
    const struct {
        qint64 latestMs;
        qint64 responseDelayMs;
    } told[] = {{151, 100}, {300, 100}, {600, 100}, {250, 100}, {0, 100}, {138, 100}, {420, 300}};
    // The figures rise to 600, fall to 250, go to 0 and come back with 138. The notice must
    // therefore appear again after it was hidden, and the last entry changes the response delay
    // that the hint quotes.
    for (const auto &t : told) {
        SCOPED_TRACE(t.latestMs);
        emit ProgramEvents::instance().driveAnswersLate(t.latestMs, t.responseDelayMs);
        EXPECT_FALSE(extra->isHidden());
        if (t.latestMs == 0) {
            EXPECT_TRUE(late->isHidden());
            continue;
        }
        ASSERT_FALSE(late->isHidden());
        EXPECT_EQ(late->text(), LateAnswersCaption(t.latestMs));
        // The caption is also checked for the plain figure, because the comparison above uses the
        // program's own function on both sides and would miss a figure that function left out.
        EXPECT_TRUE(late->text().contains(QString::number(t.latestMs) + QStringLiteral(" ms"))) << late->text().toStdString();
        EXPECT_EQ(late->toolTip(), LateAnswersText(t.latestMs, t.responseDelayMs));
    }
    EXPECT_EQ(extra->text(), ExtraAnswersCaption());
    EXPECT_EQ(extra->toolTip(), ExtraAnswersText());

    emit ProgramEvents::instance().linkWentOffline();
    EXPECT_TRUE(late->isHidden());
    EXPECT_TRUE(extra->isHidden());
}

// Whether the label's text stands whole in it: the room QLabel leaves its
// text (less the indent it gives text in a frame) against the text's width.
::testing::AssertionResult TextStandsWhole(const QLabel *label)
{
    const QFontMetrics metrics = label->fontMetrics();
    // A negative indent is QLabel's default. Qt then indents the text by half the width of an x if
    // the label has a frame, and not at all without one.
    const int indent = label->indent() >= 0 ? label->indent()
                       : label->frameWidth() > 0 ? metrics.horizontalAdvance(QLatin1Char('x')) / 2
                                                 : 0;
    // contentsRect() already leaves out the frame, so only the indent is still to be taken off.
    const int room = label->contentsRect().width() - indent;
    const int need = metrics.horizontalAdvance(label->text());
    if (need <= room) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << label->objectName().toStdString() << " \"" << label->text().toStdString()
                                         << "\" needs " << need << " px, has " << room;
}

// Both notices of the serial line at once, on the strip at its most crowded:
// the link panel with its longest texts, the heartbeat, the quality bar, the
// version and model panels at their widest and the update notice, on the
// main window at its first size and maximised on a laptop's screen;
// maximised, also the warning that the link is about to be lost (beside it
// the first size leaves no room for both captions with the panels at their
// widest). Each caption stands whole, and so does every panel beside them.
TEST_F(StatusStrip, BothLineNoticesStandWholeSideBySideOnALaptopScreen)
{
    const QSize firstSize = form->size();
    const auto selected = DriveSelection;
    // The guard also runs when an ASSERT leaves the test early. The selection and the link state
    // are globals, so without it the unknown model and the loss would reach the tests that follow.
    const auto restored = qScopeGuard([selected] {
        DriveSelection = selected;
        LinkState.Loss = LinkLoss::None;
        LinkState.NoDriveAnswer = false;
    });
    goOnline(LinkMedium::Serial);
    ASSERT_FALSE(HasFatalFailure());
    DriveSelection.SoftwareNumber = 0;  // " SW: Pemtra (STD)"
    DriveSelection.CapacityCode = -1;   // a model the program does not know: " UNKNOWN"

    struct LinkPanel {
        const char *name;
        std::function<void()> set;
    };
    // The order matters: the second entry closes the channel, so the state with the port open has
    // to be tried first.
    const LinkPanel linkPanels[] = {
        {"port open, no drive answered yet", [] { LinkState.NoDriveAnswer = true; }},
        {"link lost",
         [] {
             CloseCommChannel();
             LinkState.Loss = LinkLoss::DriveStoppedAnswering;
         }},
    };
    const struct {
        const char *name;
        QSize size;
        bool warning;
    } windows[] = {{"first size", firstSize, false}, {"maximised", MaximisedOnLaptop(), true}};
    // Five digits: later than a request's five tries at the longest response delay.
    constexpr qint64 kLatestMs = 99999;

    QStatusBar *bar = form->statusBar();
    QLabel *extra = strip().Extra_Answers;
    QLabel *late = strip().Late_Answers;
    // The two notices share a container of their own, so their geometry is given in its
    // coordinates and has to be mapped before it can be compared with the panels.
    QWidget *notices = extra->parentWidget();
    form->show();
    for (const LinkPanel &panel : linkPanels) {
        SCOPED_TRACE(panel.name);
        panel.set();
        form->UpdateStatusPanels();
        // No ticks run here, so the heartbeat and the update notice are switched on by hand to
        // take up their room.
        strip().HEARTBEAT->setVisible(true);
        strip().STATUSPANEL4->setText(QStringLiteral("Update Available"));
        strip().STATUSPANEL4->setVisible(true);
        // Both notices are raised again for each link state, because closing the channel for the
        // second one hides them.
        emit ProgramEvents::instance().driveAnsweredUnasked(ExtraAnswersText());
        emit ProgramEvents::instance().driveAnswersLate(kLatestMs, 100);
        for (const auto &window : windows) {
            SCOPED_TRACE(window.name);
            strip().Communication_Errors->setVisible(window.warning);
            form->resize(window.size);
            ASSERT_TRUE(WaitFor([&] { return form->size() == window.size && bar->width() == form->width(); }));
            // The strip is laid out once its controls stay where they are.
            const auto geometries = [&] {
                QList<QRect> now;
                for (const QWidget *child : bar->findChildren<QWidget *>()) now << child->geometry();
                return now;
            };
            QList<QRect> before;
            int still = 0;
            WaitFor([&] {
                const QList<QRect> now = geometries();
                // The layout counts as settled after two readings in a row that match the one
                // before. The first reading is compared with an empty list, so at least three are
                // taken.
                still = now == before ? still + 1 : 0;
                before = now;
                return still >= 2;
            });

            // What the strip shows, side by side: its panels and the two notices, in its own coordinates.
            ASSERT_TRUE(extra->isVisible());
            ASSERT_TRUE(late->isVisible());
            QList<QPair<QWidget *, QRect>> shown;
            for (QLabel *label : {extra, late}) {
                EXPECT_TRUE(notices->rect().contains(label->geometry())) << label->objectName().toStdString();
                shown.append({label, QRect(label->mapTo(bar, QPoint(0, 0)), label->size())});
            }
            // Direct children of the bar already have their geometry in its coordinates. The
            // notices' container is left out, since it would overlap the two labels inside it that
            // are already listed.
            for (QWidget *child : bar->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
                if (child != notices && child->isVisible() && !child->size().isEmpty())
                    shown.append({child, child->geometry()});
            EXPECT_GE(late->x(), extra->geometry().right());
            for (qsizetype i = 0; i < shown.size(); ++i) {
                const auto &[control, place] = shown[i];
                const std::string name = control->objectName().toStdString();
                EXPECT_TRUE(bar->rect().contains(place)) << name;
                if (auto *label = qobject_cast<QLabel *>(control); label && !label->text().isEmpty()) {
                    EXPECT_TRUE(TextStandsWhole(label));
                }
                // Starting at i + 1 compares each pair once and no control with itself. Panels
                // that merely touch share no pixel and do not count as overlapping.
                for (qsizetype j = i + 1; j < shown.size(); ++j)
                    if (place.intersects(shown[j].second))
                        ADD_FAILURE() << name << " and " << shown[j].first->objectName().toStdString() << " overlap";
            }
        }
    }
}

TEST_F(StatusStrip, TicksDoNothingWhileTheProgramIsNotRunning)
{
    goOnline(LinkMedium::Tcp);
    ASSERT_FALSE(HasFatalFailure());
    AppState.AppRunning = false;
    // The count is past the 20 that would close a running program's link, so a tick that ignored
    // AppRunning would show at once.
    LinkState.FailedCount = 25;
    FireTimer(form->Timer2);
    FireTimer(form->HeartbeatTimer);
    EXPECT_TRUE(LinkState.Online);
    EXPECT_EQ(LinkState.StabilityLevel, 0);
    // The requests were not cleared after going online, so this also expects that opening the link
    // sends the drive nothing.
    EXPECT_TRUE(emulator->requests().empty());
    EXPECT_TRUE(strip().HEARTBEAT->isHidden());
}

TEST_F(StatusStrip, TimersRunAtTheirIntervals)
{
    // The fixture has stopped the timers of its own window, so the intervals are read from a
    // second one straight after construction.
    TMainForm fresh;
    EXPECT_TRUE(fresh.Timer2.isActive());
    EXPECT_EQ(fresh.Timer2.interval(), 500);
    EXPECT_TRUE(fresh.HeartbeatTimer.isActive());
    EXPECT_EQ(fresh.HeartbeatTimer.interval(), 2500);
}

// ------------------------------------------------------------------ heartbeat

TEST_F(StatusStrip, HeartbeatExchangesWithAnIdleDriveAndBlinks)
{
    const LinkMedium media[] = {LinkMedium::Serial, LinkMedium::Tcp};
    for (LinkMedium medium : media) {
        SCOPED_TRACE(medium == LinkMedium::Serial ? "serial" : "tcp");
        goOnline(medium);
        ASSERT_FALSE(HasFatalFailure());
        CommSettings.NodeAddress = DriveEmulator::DefaultStation;
        // Only what the tick itself sends may count, so earlier requests are cleared first.
        emulator->clearRequests();
        LinkState.FailedCount = 6;
        // The lamp changes over from its last state, and that state carries over from the serial
        // round to the TCP one. The check therefore compares with the state before the tick and
        // not with a fixed value.
        const bool litBefore = strip().HeartbeatLit;

        FireTimer(form->HeartbeatTimer);
        holdTimers();

        EXPECT_FALSE(strip().HEARTBEAT->isHidden());
        EXPECT_NE(strip().HeartbeatLit, litBefore);
        EXPECT_FALSE(emulator->requests().empty());
        EXPECT_TRUE(ProgramOptions.SerialHeartbeat);
        if (medium == LinkMedium::Serial) {
            // On the serial line an answered heartbeat clears the failures counted so far, here 6,
            // and so lets the quality level climb again.
            EXPECT_EQ(LinkState.FailedCount, 0);
        }
        DisconnectDriveLink();
        emulator = std::make_unique<DriveEmulator>(ParameterTable);
    }
}

TEST_F(StatusStrip, HeartbeatKeepsOutWhileTheLineIsInUse)
{
    goOnline(LinkMedium::Tcp);
    ASSERT_FALSE(HasFatalFailure());
    struct Use {
        const char *name;
        std::function<void()> set;
        // The tick starts its timer again only when it gets this far. The timer is stopped before
        // each tick, so isActive() afterwards tells the two ways out apart: polling, the keypad
        // and a transfer end the tick early, a busy request does not.
        bool ranThrough;  // the tick got as far as the request check
    };
    const Use uses[] = {
        {"monitor polling", [] { PollingState.MonitorPolling = true; }, false},
        {"trend recording", [] { PollingState.TrendRecording = true; }, false},
        {"keypad", [] { PollingState.KeypadActive = true; }, false},
        {"status polling", [] { PollingState.StatusPolling = true; }, false},
        {"transfer", [] { TransferState.Busy = true; }, false},
        {"request", [] { LinkState.RequestBusy = true; }, true},
    };
    for (const Use &use : uses) {
        SCOPED_TRACE(use.name);
        emulator->clearRequests();
        use.set();
        const bool litBefore = strip().HeartbeatLit;
        FireTimer(form->HeartbeatTimer);
        EXPECT_TRUE(emulator->requests().empty());
        EXPECT_EQ(strip().HeartbeatLit, litBefore);
        EXPECT_EQ(form->HeartbeatTimer.isActive(), use.ranThrough);
        holdTimers();
        // The uses must not add up: a flag left set would hold the heartbeat back in the next
        // round, and that round would prove nothing about its own flag.
        PollingState = {};
        TransferState.Busy = false;
        LinkState.RequestBusy = false;
    }
}

TEST_F(StatusStrip, HeartbeatLedGoesOutOfflineAndWithoutAMedium)
{
    // The heartbeat asks the settings window for the selected medium at each tick, so the test can
    // change the medium under an open link by setting a number here.
    SettingsWindowStandIn window;
    goOnline(LinkMedium::Tcp);
    ASSERT_FALSE(HasFatalFailure());
    window.medium = 1;
    FireTimer(form->HeartbeatTimer);
    ASSERT_TRUE(strip().HeartbeatLit);
    ASSERT_FALSE(strip().HEARTBEAT->isHidden());

    window.medium = 2;  // neither serial nor Modbus/TCP
    emulator->clearRequests();
    FireTimer(form->HeartbeatTimer);
    EXPECT_FALSE(strip().HeartbeatLit);
    EXPECT_TRUE(strip().HEARTBEAT->isHidden());
    EXPECT_TRUE(emulator->requests().empty());

    // The lamp is lit again first; otherwise the offline half would start with it already out and
    // prove nothing.
    window.medium = 1;
    FireTimer(form->HeartbeatTimer);
    ASSERT_TRUE(strip().HeartbeatLit);
    CloseCommChannel();
    FireTimer(form->HeartbeatTimer);
    EXPECT_FALSE(strip().HeartbeatLit);
    EXPECT_TRUE(strip().HEARTBEAT->isHidden());
    // Offline, the timer keeps running, so the heartbeat can come back by itself once a link is
    // open again.
    EXPECT_TRUE(form->HeartbeatTimer.isActive());
    holdTimers();
}

// A settings window that fails while the heartbeat reads its medium buttons.
struct FailingSettingsWindow : SettingsWindowStandIn {
    // The error is thrown from inside the tick, at the point where it reads the medium. Clearing
    // failing lets the same window answer as usual for the second tick.
    int SelectedMedium() const override
    {
        if (failing) throw std::runtime_error("settings window gone");
        return SettingsWindowStandIn::SelectedMedium();
    }
    bool failing = true;
};

TEST_F(StatusStrip, HeartbeatRunsAgainAfterATickThatFailed)
{
    FailingSettingsWindow window;
    goOnline(LinkMedium::Tcp);
    ASSERT_FALSE(HasFatalFailure());
    window.medium = 1;

    // An exception must not leave a timer's handler, since Qt does not carry exceptions through
    // its event loop. The tick has to catch it and still start the timer again, or a single
    // failure would end the heartbeat for good.
    EXPECT_NO_THROW(FireTimer(form->HeartbeatTimer));
    EXPECT_TRUE(form->HeartbeatTimer.isActive());
    EXPECT_TRUE(emulator->requests().empty());

    window.failing = false;
    FireTimer(form->HeartbeatTimer);
    holdTimers();
    EXPECT_FALSE(emulator->requests().empty());
}

// ------------------------------------------------------------------ setting faults

TEST_F(StatusStrip, SettingFaultPanelShowsAndTellsTheFirstFault)
{
    const int32_t h1_01 = FindParameterIndex(QStringLiteral("H1-01"));
    const int32_t h1_02 = FindParameterIndex(QStringLiteral("H1-02"));
    ASSERT_GT(h1_01, 0);
    ASSERT_GT(h1_02, 0);
    // The table is shared by the whole suite, so both values are kept here and put back by the
    // guard, even if an ASSERT ends the test early.
    const float kept[] = {ParameterTable[h1_01].ActiveValue(), ParameterTable[h1_02].ActiveValue()};
    const auto putBack = qScopeGuard([&] {
        ParameterTable[h1_01].ActiveValue() = kept[0];
        ParameterTable[h1_02].ActiveValue() = kept[1];
    });
    const struct {
        const char *name;
        float h1_01;
        // Both inputs hold the same number in both sets. 0x0F stands for an unused input and may
        // be repeated; 0x05 is a function, and giving it to two inputs is the fault reported as
        // OPE03.
        float h1_02;
        bool passes;
    } sets[] = {{"unused inputs", 0x0F, 0x0F, true}, {"duplicate input", 0x05, 0x05, false}};
    for (const auto &set : sets) {
        SCOPED_TRACE(set.name);
        ParameterTable[h1_01].ActiveValue() = set.h1_01;
        ParameterTable[h1_02].ActiveValue() = set.h1_02;
        const bool passes = set.passes;
        ASSERT_EQ(CheckOPEErrors(), passes) << ParameterViewState.OpeErrorText.toStdString();
        const QString fault = ParameterViewState.OpeErrorText;
        // The message recorder lives for one round only, so the count of one box below belongs to
        // this set alone.
        platform::ScriptedMessages boxes;

        // The check above left its text in ParameterViewState, and this update brings it to the
        // label and both hints. The click on the panel then shows the same text in a box.
        form->UpdateStatusPanels();
        EXPECT_TRUE(form->RunCommand(MainCommand::OPEPANEL));

        QLabel *label = strip().OPE_LABEL;
        ASSERT_EQ(boxes.shown().size(), 1u);
        if (passes) {
            EXPECT_EQ(label->text(), QStringLiteral("-"));
            EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(Qt::black));
            EXPECT_EQ(label->toolTip(), QStringLiteral("Active Parameter Setting Faults"));
            EXPECT_EQ(strip().OPEPANEL->toolTip(), QStringLiteral("Active Parameter Setting Faults"));
            EXPECT_EQ(boxes.last().text, QStringLiteral("No Active Parameter Setting Errors."));
            EXPECT_EQ(boxes.last().icon, platform::MessageIcon::Information);
        } else {
            EXPECT_EQ(label->text(), QStringLiteral("OPE03"));
            EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(Qt::red));
            EXPECT_EQ(label->toolTip(), fault);
            EXPECT_EQ(strip().OPEPANEL->toolTip(), fault);
            EXPECT_EQ(boxes.last().text, QStringLiteral("PARAMETER SETTING ERROR: \r\r") + fault);
            EXPECT_EQ(boxes.last().icon, platform::MessageIcon::Warning);
        }

        // A fault blinks the label with the status ticks; without one it stays.
        for (int tick = 0; tick < 3; ++tick) {
            FireTimer(form->Timer2);
            // With a fault the first tick hides the label, the second shows it and the third hides
            // it again. The set without a fault runs first, so the label is still showing when the
            // blinking begins.
            EXPECT_EQ(label->isHidden(), !passes && tick % 2 == 0) << "tick " << tick;
        }
    }
}

} // namespace
} // namespace pemtra::test
