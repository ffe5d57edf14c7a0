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

// The monitor panel's decoding of register value `raw` of MonitorTable row
// `row` into MonitorReading (text, value, decimals, meter range); the value
// also becomes the row's value of the active control mode. Display types
// 0 to 11 are decoded; any other leaves MonitorReading.Text empty. A row
// without a scale where its type divides by one is a programming error of the
// table: the warning "Parameter table entry error !, NO. " with the row, and
// the program ends.
void DecodeMonitorValue(int row, uint16_t raw);

} // namespace pemtra
