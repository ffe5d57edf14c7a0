#pragma once
// The drive being described: the selection, what the last scan and the last
// file said of the drive, and the registers a definition file may supply.

#include "platform/AppState.h"

#include <QString>
#include <array>
#include <cstdint>

namespace pemtra {

struct DriveSelectionRecord {
    int32_t ControlMode = 0;
    int32_t SoftwareVersionIndex = 6;
    int32_t ModelIndex = 0;
    uint16_t SoftwareNumber = 0;
    int32_t CapacityCode = 0;
};

// What the last scan of the connected drive found: the numbers read (-1 when
// not read) and the list indexes of the matching software version and model.
struct DriveScanResultRecord {
    int32_t SoftwareNumber = -1;
    int32_t CapacityCode = -1;
    uint16_t ModelIndex = 0;
    uint16_t SoftwareVersionIndex = 0;
};

struct FileDriveInfoRecord {
    uint16_t ControlMode = 0;
    int32_t SoftwareNumber = 0;
    int32_t CapacityCode = 0;
};

struct ControlRegistersRecord {
    uint16_t OperationRegister = 1;
    uint16_t SetpointRegister = 0x0280;
};

struct FlashDefinitionInfoRecord {
    int32_t ReferenceRegister = 1;
    int32_t OperationRegister = 0;
    int32_t SerialMaximum = 400;
    int32_t SerialMinimum = 0;
    int32_t SerialStep = 100;
    bool AutoInitMode = false;
    bool RegistersValid = false;  // the last S or R line held a valid register
    bool RangeValid = false;      // the last H, L or P line held a valid number
    // Each register is taken from the file only where its own line was valid.
    bool OperationRegisterValid = false;
    bool ReferenceRegisterValid = false;
    QString ReferenceUnitText;
    std::array<QString, 3> CaseTitles;  // [1..2] used
    bool Loaded = false;
};

// Full-scale values for converting monitor registers, shared by the monitor
// panel and the trend recorder: the current values a conversion uses, and
// per signal slot 1 to 6 the values read at the start of a polling run,
// copied into the current ones before a slot's read. Index 0 is unused.
struct MonitorFullScaleRecord {
    static constexpr int UnitTextLength = 5;
    float MaxFrequency = 0;
    float MaxVoltage = 0;
    float FeedbackMax = 0;
    float Scale05D0 = 0;
    QString UnitText;
    std::array<uint16_t, 7> SlotDivisor{};
    std::array<float, 7> SlotMaxFrequency{};
    std::array<float, 7> SlotMaxVoltage{};
    // 100.0 until the first successful read.
    std::array<float, 7> Slot05D0{0, 100.0f, 100.0f, 100.0f, 100.0f, 100.0f, 100.0f};
    std::array<float, 7> SlotFeedbackMax{};
    std::array<QString, 7> SlotUnitText;
};

extern DriveSelectionRecord DriveSelection;
extern FileDriveInfoRecord FileDriveInfo;
extern DriveScanResultRecord DriveScanResult;
extern ControlRegistersRecord ControlRegisters;
extern FlashDefinitionInfoRecord FlashDefinitionInfo;
// Not touched at program start, only before a test.
extern MonitorFullScaleRecord MonitorFullScale;

// The drive model's records and, at program start, its tables (emptied, to be
// built by the table builders).
void ResetDriveModelState(StateReset kind);

} // namespace pemtra
