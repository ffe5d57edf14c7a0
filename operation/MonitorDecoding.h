#pragma once
// Monitor signal values as the drive sends them, turned into the numbers and
// texts the operation windows show.

#include <QString>
#include <cstdint>

namespace pemtra {

struct DecodedMonitorValue {
    QString text;  // at most 20 characters
    double value = 0;
};

// The keypad's decoding of register value `raw` of MonitorTable row `row`
// (display types 0, 3, 4 and 6 to 11); the decoded value also becomes the
// row's value of the active control mode. A row whose scale is not above 0 is
// not decoded: empty text, and the row keeps its value.
DecodedMonitorValue DecodeKeypadMonitorValue(int row, uint16_t raw);

} // namespace pemtra
