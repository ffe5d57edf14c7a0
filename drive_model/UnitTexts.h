#pragma once
// Group titles, the unit texts of the selection parameters, and the titles of
// the level-control parameters.

#include <QString>
#include <cstdint>

namespace pemtra {

// The code in upper case, a blank and its title ("P8 ..."); unknown codes: code and blank.
QString GetGroupTitle(const QString &groupCode);

QString SystemUnitsText(uint16_t value);   // P1-02
QString SleepUnitsText(uint16_t value);    // P2-01
QString FlowUnitsText(uint16_t value);     // P6-02
QString HoursMinutesText(uint16_t value);  // P9-19
QString SpeedUnitsText(uint16_t value);    // sleep type
QString LevelUnitsText(uint16_t value);    // P8-01
QString MinutesSecondsText(uint16_t value);

// Title of P8-02 to P8-14 and P9-51 under water-level (selection 0, 1) or
// suction-pressure (2) control. With strip above 0 the leading number and its
// blank are removed from a title longer than 6 characters.
bool P8ParameterTitle(uint16_t controlSelection, const QString &number, int32_t strip, QString &title);

} // namespace pemtra
