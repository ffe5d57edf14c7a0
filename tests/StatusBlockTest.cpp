// The status and fault window's drive reads against the drive emulator over
// both media, and what its lamps, gauges and labels show for given words.

#include "comm/CommState.h"
#include "comm/PollingState.h"
#include "drive_model/DriveTables.h"
#include "operation/OperationState.h"
#include "operation/StatusBlock.h"
#include "platform/AppState.h"
#include "tests/DriveEmulator.h"
#include "tests/EmulatorLink.h"
#include "tests/SettingsSandbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace pemtra::test {
namespace {

const std::vector<uint16_t> kBlockReads{32,   65, 1538, 1537, 38,   37,  49,  1824, 1825,
                                        43,   45, 1830, 1831, 128,  144, 145, 146,  147};
const std::vector<uint16_t> kTraceReads{1288, 1488, 130, 131, 132, 134, 135, 136, 138, 139};

std::vector<uint16_t> Concat(std::vector<uint16_t> a, const std::vector<uint16_t> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

constexpr int kComPort = 6;

class StatusBlockLink : public ::testing::TestWithParam<LinkMedium> {
protected:
    void SetUp() override
    {
        MapComPortsAway();
        emulator_ = std::make_unique<DriveEmulator>(ParameterTable);
        // Each register holds a value of its own so a word read from the wrong one shows.
        for (uint16_t reg : Concat(kBlockReads, kTraceReads)) emulator_->setRegister(reg, uint16_t(reg + 1000));
        emulator_->setRegister(32, 0);  // stopped: no keep-alive
        emulator_->setRegister(1288, 35);
        emulator_->setRegister(1488, 1250);
        emulator_->setRegister(132, 8192);
        ConnectDriveLink(*emulator_, GetParam(), kComPort, 150, 15);
        if (HasFatalFailure()) return;
        emulator_->clearRequests();
    }

    void TearDown() override { DisconnectDriveLink(); }

    std::vector<uint16_t> reads() const
    {
        std::vector<uint16_t> out;
        for (const EmulatorRequest &r : emulator_->requests())
            if (r.function == 3) out.push_back(r.reg);
        return out;
    }

    // Every read of `reg` (resends too) is answered with an exception until
    // failReg_ is set back to 0.
    void FailReadsOf(uint16_t reg)
    {
        failReg_ = reg;
        QObject::connect(emulator_.get(), &DriveEmulator::requestReceived, emulator_.get(),
                         [this](const EmulatorRequest &r) {
                             if (failReg_ != 0 && r.function == 3 && r.reg == failReg_)
                                 emulator_->setFaults(EmulatorFaults{.exceptionCode = 4}, 1);
                         });
    }

    uint16_t failReg_ = 0;
    SettingsSandbox settings_;
    std::unique_ptr<DriveEmulator> emulator_;
};

std::string MediumName(const ::testing::TestParamInfo<LinkMedium> &info)
{
    return info.param == LinkMedium::Serial ? "Rtu" : "Tcp";
}

INSTANTIATE_TEST_SUITE_P(BothMedia, StatusBlockLink, ::testing::Values(LinkMedium::Serial, LinkMedium::Tcp),
                         MediumName);

TEST_P(StatusBlockLink, FirstPassReadsTheBlockThenTheTraceAndLaterPassesTheBlockOnly)
{
    StatusWindowState.FirstPass = true;
    EXPECT_TRUE(ReadStatusBlock());
    EXPECT_EQ(reads(), Concat(kBlockReads, kTraceReads));
    EXPECT_FALSE(StatusWindowState.FirstPass);
    EXPECT_EQ(StatusRegisterBlock.OutputFrequency, 1065);
    EXPECT_EQ(StatusRegisterBlock.FeedbackScaling, 2538);
    EXPECT_EQ(StatusRegisterBlock.FaultHistory4, 1147);
    EXPECT_EQ(StatusRegisterBlock.FaultFrequencyReference, 1130);
    EXPECT_EQ(StatusRegisterBlock.FaultOutputTerminals, 1139);
    EXPECT_EQ(StatusRegisterBlock.PumpMode, 0);

    emulator_->clearRequests();
    EXPECT_TRUE(ReadStatusBlock());
    EXPECT_EQ(reads(), kBlockReads);
}

TEST_P(StatusBlockLink, FirstFailedReadEndsThePassAndTheRestKeepTheirValues)
{
    StatusRegisterBlock.Feedback = 7;
    StatusRegisterBlock.InputTerminals = 8;
    StatusRegisterBlock.FaultHistory4 = 9;
    FailReadsOf(1825);
    EXPECT_FALSE(ReadStatusBlock());
    std::vector<uint16_t> read = reads();
    read.erase(std::unique(read.begin(), read.end()), read.end());  // the serial link's resends
    const std::vector<uint16_t> expected(kBlockReads.begin(), kBlockReads.begin() + 9);  // up to 1825
    EXPECT_EQ(read, expected);
    EXPECT_EQ(StatusRegisterBlock.Setpoint, 2824);
    EXPECT_EQ(StatusRegisterBlock.Feedback, 7);
    EXPECT_EQ(StatusRegisterBlock.InputTerminals, 8);
    EXPECT_EQ(StatusRegisterBlock.FaultHistory4, 9);
}

TEST_P(StatusBlockLink, FailedTraceReadIsTriedAgainOnTheNextPass)
{
    StatusWindowState.FirstPass = true;
    FailReadsOf(135);
    EXPECT_FALSE(ReadStatusBlock());
    EXPECT_TRUE(StatusWindowState.FirstPass);
    EXPECT_EQ(reads().back(), 135);

    failReg_ = 0;

    emulator_->clearRequests();
    EXPECT_TRUE(ReadStatusBlock());
    EXPECT_EQ(reads(), Concat(kBlockReads, kTraceReads));
    EXPECT_FALSE(StatusWindowState.FirstPass);
}

TEST_P(StatusBlockLink, FaultTraceCurrentIsInTenthsOfTheRatedCurrentByCapacityCode)
{
    struct Case {
        uint16_t capacityCode;
        uint16_t ratedRaw;
        uint16_t traceRaw;
        uint16_t tenths;
    };
    const Case cases[] = {{35, 1250, 8192, 125}, {10, 125, 8192, 125}, {3, 2000, 4096, 100}, {40, 2000, 4096, 1000}};
    for (const Case &c : cases) {
        emulator_->setRegister(1288, c.capacityCode);
        emulator_->setRegister(1488, c.ratedRaw);
        emulator_->setRegister(132, c.traceRaw);
        StatusWindowState.FirstPass = true;
        ASSERT_TRUE(ReadStatusBlock());
        EXPECT_EQ(StatusRegisterBlock.FaultOutputCurrent, c.tenths) << c.capacityCode;
    }
    EXPECT_EQ(BuildStatusDisplay(StatusRegisterBlock, false).u205, QStringLiteral("100.0"));
}

TEST_P(StatusBlockLink, StopOrOfflineEndsThePassWithoutARequest)
{
    StatusWindowState.StopRequested = true;
    EXPECT_FALSE(ReadStatusBlock());
    StatusWindowState.StopRequested = false;
    LinkState.Online = false;
    EXPECT_FALSE(ReadStatusBlock());
    EXPECT_TRUE(emulator_->requests().empty());
    LinkState.Online = true;
}

TEST_P(StatusBlockLink, RunningDriveIsKeptAliveOverModbusTcpWhileTheKeypadIsInactive)
{
    const bool tcp = GetParam() == LinkMedium::Tcp;
    emulator_->setRegister(32, 1);
    emulator_->setRegister(1, 0x0005);
    struct Case {
        uint16_t state385;
        bool keypadActive;
        bool written;
    };
    for (const Case c : {Case{3, false, tcp}, Case{2, false, false}, Case{3, true, false}}) {
        emulator_->setRegister(385, c.state385);
        PollingState.KeypadActive = c.keypadActive;
        emulator_->clearRequests();
        EXPECT_TRUE(ReadStatusBlock());
        std::vector<uint16_t> writes;
        for (const EmulatorRequest &r : emulator_->requests())
            if (r.function == 6) writes.insert(writes.end(), {r.reg, r.value});
        const std::vector<uint16_t> expected = c.written ? std::vector<uint16_t>{1, 5} : std::vector<uint16_t>{};
        EXPECT_EQ(writes, expected) << c.state385;
        const bool polled385 = reads().size() > kBlockReads.size();
        EXPECT_EQ(polled385, tcp && !c.keypadActive) << c.state385;
    }
}

// ------------------------------------------------------------------ the display

TEST(StatusDisplay, LampsPumpsAndValuesFollowTheWords)
{
    StatusRegisterBlockRecord block;
    block.StatusWord = 0x61;  // running, pumps 2 and 3
    block.OutputFrequency = 3154;
    block.InputTerminals = 0x45;  // S1, S3, S7
    block.OutputCurrent = 121;
    block.FaultOutputFrequency = 1234;
    block.FaultDcBusVoltage = 0xA000;
    block.FaultOutputTerminals = 0x0003;
    StatusDisplayModel m = BuildStatusDisplay(block, false);
    EXPECT_TRUE(m.run);
    EXPECT_FALSE(m.stop);
    EXPECT_TRUE(m.ready);
    EXPECT_FALSE(m.fault);
    EXPECT_FALSE(m.currentFaultVisible);
    EXPECT_TRUE(m.m1);
    EXPECT_TRUE(m.m3);
    EXPECT_EQ(m.inputs, (std::array<bool, 7>{true, false, true, false, false, false, true}));
    EXPECT_EQ(m.pumpsRunning, (std::array<bool, 3>{true, true, true}));
    EXPECT_EQ(m.u02, QStringLiteral("31.54"));
    EXPECT_EQ(m.u03, QStringLiteral("12.1"));
    EXPECT_EQ(m.u204, QStringLiteral("123.40"));
    EXPECT_EQ(m.u212, QStringLiteral("10100011"));
    EXPECT_EQ(m.pumpMode, QStringLiteral("Auto Mode"));

    block.StatusWord = 0x08;  // stopped with a fault
    block.PumpMode = 6;
    m = BuildStatusDisplay(block, false);
    EXPECT_TRUE(m.stop);
    EXPECT_TRUE(m.fault);
    EXPECT_TRUE(m.currentFaultVisible);
    EXPECT_FALSE(m.ready);
    EXPECT_EQ(m.pumpsRunning, (std::array<bool, 3>{false, false, false}));
    EXPECT_EQ(m.pumpMode, QStringLiteral("Hand Mode"));

    block.StatusWord = 0x01;  // running at 0 Hz: pump 1 stands
    block.OutputFrequency = 0;
    EXPECT_FALSE(BuildStatusDisplay(block, false).pumpsRunning[0]);
}

TEST(StatusDisplay, PumpAlarmLamps)
{
    struct Case {
        uint16_t alarms;
        bool alarm;
        const char *description;
        bool precharge, thrust, sleep;
    };
    const Case cases[] = {
        {0, false, "-", false, false, false},
        {64, true, "Low Feedback", false, false, false},
        {32, true, "High Feedback", false, false, false},
        {96, true, "Low Feedback", false, false, false},
        {4096, false, "-", true, false, false},
        {12288, false, "-", false, false, false},
        {0x4000, false, "-", false, true, false},
        {0xC000, false, "-", false, false, false},
        {2048, false, "-", false, false, true},
    };
    for (const Case &c : cases) {
        StatusRegisterBlockRecord block;
        block.PumpAlarms = c.alarms;
        const StatusDisplayModel m = BuildStatusDisplay(block, false);
        EXPECT_EQ(m.alarm, c.alarm) << c.alarms;
        EXPECT_EQ(m.alarmDescription, QString::fromLatin1(c.description)) << c.alarms;
        EXPECT_EQ(m.prechargeActive, c.precharge) << c.alarms;
        EXPECT_EQ(m.thrustBearingActive, c.thrust) << c.alarms;
        EXPECT_EQ(m.sleepActive, c.sleep) << c.alarms;
    }
}

TEST(StatusDisplay, GaugeRangesFromTheFeedbackScalingAndKeptWhileItIsZero)
{
    struct Case {
        uint16_t scaling;
        double fullScale;  // 0: range kept
    };
    const Case cases[] = {{30145, 0.145}, {145, 145}, {10000, 1000.0}, {20050, 0.5}, {0, 0}, {40000, 0}};
    for (const Case &c : cases) {
        StatusRegisterBlockRecord block;
        block.FeedbackScaling = c.scaling;
        block.Setpoint = 760;
        block.Feedback = 755;
        const StatusDisplayModel m = BuildStatusDisplay(block, false);
        ASSERT_EQ(m.gaugeRange.has_value(), c.fullScale != 0) << c.scaling;
        if (m.gaugeRange) {
            EXPECT_DOUBLE_EQ(m.gaugeRange->fullScale, c.fullScale) << c.scaling;
            EXPECT_DOUBLE_EQ(m.gaugeRange->sectionEnds[0], 0.2 * c.fullScale) << c.scaling;
            EXPECT_DOUBLE_EQ(m.gaugeRange->sectionEnds[1], 0.8 * c.fullScale) << c.scaling;
            EXPECT_DOUBLE_EQ(m.gaugeRange->sectionEnds[2], c.fullScale) << c.scaling;
        }
        EXPECT_DOUBLE_EQ(m.setpointPosition, 76.0);
        EXPECT_DOUBLE_EQ(m.feedbackPosition, 75.5);
    }
}

TEST(StatusDisplay, FaultLabelsAreFilledOnlyOutsideDemoMode)
{
    StatusRegisterBlockRecord block;
    block.FaultCode = 7;
    block.FaultHistory1 = 2;
    block.FaultHistory4 = 200;
    StatusDisplayModel m = BuildStatusDisplay(block, false);
    EXPECT_TRUE(m.faultsShown);
    EXPECT_EQ(m.currentFault.shortCode, QStringLiteral("OC"));
    EXPECT_EQ(m.currentFault.description, QStringLiteral("Overcurrent"));
    EXPECT_EQ(m.faultHistory[0].shortCode, QStringLiteral("UV1"));
    EXPECT_EQ(m.faultHistory[1].description, QStringLiteral("None"));
    EXPECT_EQ(m.faultHistory[3].shortCode, QStringLiteral("---"));
    EXPECT_EQ(m.faultHistory[3].description, QStringLiteral("Error"));

    m = BuildStatusDisplay(block, true);
    EXPECT_FALSE(m.faultsShown);
    EXPECT_TRUE(m.currentFault.shortCode.isEmpty());
}

} // namespace
} // namespace pemtra::test
