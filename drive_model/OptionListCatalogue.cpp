// The built-in option lists of the list parameters, keyed by register.
// Each text is kept exactly as the drive documents it, typos and blanks included:
// files and users match on them.

#include "drive_model/OptionLists.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace pemtra {

namespace {

// The largest int16_t, used as an upper end that no int16_t value can exceed. Versions pairs it
// with INT16_MIN to leave the carrier out of the decision. The C6-02 items from version 5 on use
// it with a real lower end instead: "03-8.0 or 7.0kHz" has the range 3 to this limit, so it holds
// for a carrier index of 3, 6 or 20 alike, whereas the "03-8.0 kHz" item of the older versions
// stops at 6.
constexpr int16_t kNoCarrierLimit = INT16_MAX;

// Builds a condition on the software version index alone. Both ends belong to the range, which is
// why Versions(0, 0) stands for the single version 0. The carrier range is opened to the whole of
// int16_t, so the carrier index cannot rule such an item out. The four numbers are matched to the
// fields by position: version from, version to, carrier from, carrier to. All have the same type
// here, so two swapped values would still compile and quietly give another condition.
constexpr OptionItemCondition Versions(int16_t from, int16_t to) { return {from, to, INT16_MIN, kNoCarrierLimit}; }
// The same software versions, and only while the rounded CarrierUpperIndex lies in from..to.
constexpr OptionItemCondition Carrier(OptionItemCondition versions, int16_t from, int16_t to)
{
    // Just the version pair is taken from the condition passed in; its carrier pair is dropped, so
    // wrapping one Carrier call in another replaces the carrier range and does not narrow it.
    // Carrier(Below5, 3, 6) gives 0, 4, 3, 6, and Carrier(Below5, 2, 2) gives 0, 4, 2, 2. Together
    // they let code 03 of C6-02 read "8.0 kHz" for carrier 3 to 6 and "Not Used" for carrier 2.
    // For carrier 1 neither holds, which leaves codes 00, 01 and 0F in versions 0 to 4.
    return {versions.versionFrom, versions.versionTo, from, to};
}

// Still a bounded range: an index of -1 or 256 lies outside it, so "always" means each version
// index from 0 to 255. The other open-ended conditions below use the same outer limits, 0 at the
// bottom and 255 at the top. An index beyond 255 would therefore fall out of all of them at once,
// and raising the limit means changing From3, From5 and From6 along with this one. A list made up
// of these items alone reads the same in each version and for each carrier index.
constexpr OptionItemCondition Always = Versions(0, 255);
// One of three conditions that split code 11 of P1-02 between them. Version 0 reads "11-Ft: Feet",
// versions 1 and 2 read "11-Mtr: Meters", and version 3 onwards reads "11-Ft: Feet" again. A
// condition holds one unbroken range, so "0 or from 3" cannot be written as a single one. That is
// why the feet text stands in the list twice, once with this condition and once with From3.
constexpr OptionItemCondition Only0 = Versions(0, 0);
// Fills the gap between Only0 and From3 exactly, so each version index from 0 to 255 gets one text
// for code 11 of P1-02. Both ends have to move together with their neighbours. Widening this one
// to 1..3, for instance, would make meters and feet both apply in version 3 under the same code,
// while narrowing it to 1..1 would leave version 2 with no text for code 11 at all.
constexpr OptionItemCondition Only1To2 = Versions(1, 2);
// Starts right after Only1To2 ends. Its one item repeats the feet text of the Only0 item in P1-02,
// so a change of that wording has to be made in both places; otherwise version 0 and version 3
// would show different texts for the same code and unit.
constexpr OptionItemCondition From3 = Versions(3, 255);
// Ends at 4 so that it meets From5 without a gap or an overlap. The pair is used where a code
// keeps its number but changes its meaning. In P1-15, code 00 is "Closed @ Low Water" in version 4
// and "Low N.O.-Hi N.O." in version 5, and the list grows from two items to four. If the two
// ranges shared a version, that version would have two contradicting texts for one code. C6-02
// also combines this range with carrier limits through Carrier.
constexpr OptionItemCondition Below5 = Versions(0, 4);
// Serves the wording that H1-01 to H1-05 use in version 5 alone. Codes 73, 75 and 76 start there,
// and from version 6 the texts of 73 and 76 gain "(NO/NC)", while 75 reads the same in both sets.
// The version 5 rows stand after the version 6 rows in the list, which does no harm because the
// two conditions never hold together. Versions 0 to 4 get none of these codes, and code 72 joins
// them in version 6.
constexpr OptionItemCondition Only5 = Versions(5, 5);
// The other half of Below5, and also used alone for items that a list gains in version 5. Such an
// item can sit in the middle: "02-Enabled - 2 Zone" of b5-01 stands between 01 and 03 to keep the
// codes in order. In version 4 the items that apply are 00, 01 and 03, so the third one has code
// 03 and not 02. The place of an item among those that apply must therefore not be taken for its
// code; the code is in the text.
constexpr OptionItemCondition From5 = Versions(5, 255);
// Includes version 5, unlike Below5, and pairs with From6, not with From5. Using it next to From5
// would make both hold in version 5. A1-00 uses it alone to drop "06-Portuguese" from version 6
// on. P8-01 uses the pair to swap the whole list: version 5 offers "00-Disabled" and "01-Enabled",
// version 6 offers "00-Disabled", "01-Water Level Control" and "02-Suction Control". Code 01
// changes its meaning there, and "00-Disabled" is written once for each half.
constexpr OptionItemCondition Below6 = Versions(0, 5);
// Mostly marks items that are added to a list and leave the older ones as they are, such as
// "58-Low Suction" in H2-01. The same code can mean different things in two lists: 05 is the
// geothermal item of b1-01 from version 6, but "Timed Run" in b1-02, and there already from
// version 5. Both lists also skip code 04, so the item with code 05 is the fifth one and not the
// sixth. Conditions and codes have to be read for each list separately.
constexpr OptionItemCondition From6 = Versions(6, 255);

// A1-01 (0101)
constexpr OptionItemDef kA1_01[] = {
    {"00-Operation Only", Always},
    {"02-Advanced setup", Always},
};

// P5-03 (0114), P4-10 (011E), b1-08 (0187), b3-14 (019E), b8-01 (01CC), H5-05 (0429), H5-07 (042B),
// L8-05 (04B1), L8-07 (04B3), L8-09 (04B5), L8-15 (04BB), L8-18 (04BE), o2-01 (0505), o2-02 (0506),
// o2-05 (0509), o2-06 (050A), P5-04 (0513), n1-01 (0580), P9-51 (0874)
constexpr OptionItemDef kP5_03[] = {
    {"00-Disabled", Always},
    {"01-Enabled", Always},
};

// P4-07 (011B)
constexpr OptionItemDef kP4_07[] = {
    {"00:TL=N HL=N LL=N", Always},
    {"01:TL=N HL=N LL=Y", Always},
    {"02:TL=N HL=Y LL=N", Always},
    {"03:TL=N HL=Y LL=Y", Always},
    {"04:TL=Y HL=N LL=N", Always},
    {"05:TL=Y HL=N LL=Y", Always},
    {"06:TL=Y HL=Y LL=N", Always},
    {"07:TL=Y HL=Y LL=Y", Always},
};

// P4-08 (011C)
constexpr OptionItemDef kP4_08[] = {
    {"00:POC=N LOP=N SP=N", Always},
    {"01:POC=N LOP=N SP=Y", Always},
    {"02:POC=N LOP=Y SP=N", Always},
    {"03:POC=N LOP=Y SP=Y", Always},
    {"04:POC=Y LOP=N SP=N", Always},
    {"05:POC=Y LOP=N SP=Y", Always},
    {"06:POC=Y LOP=Y SP=N", Always},
    {"07:POC=Y LOP=Y SP=Y", Always},
};

// P2-19 (0122)
constexpr OptionItemDef kP2_19[] = {
    {"00-Outside Bandwidth", Always},
    {"01-Inside Bandwidth", Always},
};

// P5-01 (0124)
constexpr OptionItemDef kP5_01[] = {
    {"00-Analog Input A1", Always},
    {"01-Hand Reference (P5-02)", Always},
};

// b1-03 (0182)
constexpr OptionItemDef kb1_03[] = {
    {"00-Ramp to stop", Always},
    {"01-Coast to stop", Always},
    {"02-DC Injection to stop", Always},
    {"03-Coast with timer", Always},
};

// b1-04 (0183)
constexpr OptionItemDef kb1_04[] = {
    {"01-Reverse Disabled", Always},
    {"03-Exchange Phase, Reverse Disabled", Always},
};

// b1-07 (0186)
constexpr OptionItemDef kb1_07[] = {
    {"00-Cycle External Run Command", Always},
    {"01-Accept External Run Command", Always},
};

// b3-01 (0191)
constexpr OptionItemDef kb3_01[] = {
    {"00-Disabled (Est. Speed)", Always},
    {"01-Enabled (Est. Speed)", Always},
    {"02-Disabled (Current Detection)", Always},
    {"03-Enabled (Current Detection)", Always},
};

// b5-09 (01AD)
constexpr OptionItemDef kb5_09[] = {
    {"00-Normal", Always},
    {"01-Reverse", Always},
};

// b5-12 (01B0)
constexpr OptionItemDef kb5_12[] = {
    {"00-Disabled", Always},
    {"01-Alarm", Always},
    {"02-Fault", Always},
};

// C6-01 (0223)
constexpr OptionItemDef kC6_01[] = {
    {"01-Normal Duty 1", Always},
    {"02-Normal Duty 2", Always},
};

// E1-03 (0302)
constexpr OptionItemDef kE1_03[] = {
    {"00-General Purpose : 50 Hz", Always},
    {"01-General Purpose : 60 Hz Saturation", Always},
    {"02-General Purpose : 50 Hz Saturation", Always},
    {"03-General Purpose : 72 Hz", Always},
    {"04-Variable Torque 1 : 50 Hz", Always},
    {"05-Variable Torque 2 : 50 Hz", Always},
    {"06-Variable Torque 1 : 60 Hz", Always},
    {"07-Variable Torque 2 : 60 Hz", Always},
    {"08-High Starting Torque 1 : 50 Hz", Always},
    {"09-High Starting Torque 2 : 50 Hz", Always},
    {"0A-High Starting Torque 1 : 60 Hz", Always},
    {"0B-High Starting Torque 2 : 60 Hz", Always},
    {"0C-Constant HP Operation : 90 Hz", Always},
    {"0D-Constant HP Operation : 120 Hz", Always},
    {"0E-Constant HP Operation : 180 Hz", Always},
    {"0F-Custom V/f Pattern", Always},
    {"FF-Custom w/o limit", Always},
};

// F6-01 (03A2), F6-03 (03A4), H5-04 (0428), L1-03 (0482)
constexpr OptionItemDef kF6_01[] = {
    {"00-Ramp to stop", Always},
    {"01-Coast to stop", Always},
    {"02-Fast-stop", Always},
    {"03-Alarm only", Always},
};

// F6-02 (03A3)
constexpr OptionItemDef kF6_02[] = {
    {"00-Always detected", Always},
    {"01-Only during running", Always},
};

// F6-05 (03A6)
constexpr OptionItemDef kF6_05[] = {
    {"00-Amps Display", Always},
    {"01-100% / 8192", Always},
};

// H3-08 (0417)
constexpr OptionItemDef kH3_08[] = {
    {"00:0 to 10VDC", Always},
    {"02:4 to 20mA", Always},
    {"03:0 to 20mA", Always},
};

// H3-13 (041C)
constexpr OptionItemDef kH3_13[] = {
    {"00-Main Reference Terminal A1", Always},
    {"01-Main Reference Terminal A2", Always},
};

// H4-01 (041D), H4-04 (0420)
constexpr OptionItemDef kH4_01[] = {
    {"01: Frequency reference", Always},
    {"02: Output frequency", Always},
    {"03: Output current", Always},
    {"06: Output voltage", Always},
    {"07: DC-bus voltage", Always},
    {"08: Output kWatts", Always},
    {"15: Terminal A1 Level", Always},
    {"16: Terminal A2 Level", Always},
    {"18: Motor SEC current", Always},
    {"20: SFS output", Always},
    {"24: PI feedback", Always},
    {"31: Not Used", Always},
    {"36: PI Input", Always},
    {"37: PI Output", Always},
    {"38: PI Setpoint", Always},
    {"51: <Not Used>", Always},
    {"52: <Not Used>", Always},
    {"53: <Not Used>", Always},
};

// H4-07 (0423), H4-08 (0424)
constexpr OptionItemDef kH4_07[] = {
    {"00: 0-10 VDC", Always},
    {"02: 4-20 mA", Always},
};

// L1-01 (0480)
constexpr OptionItemDef kL1_01[] = {
    {"00: Disabled", Always},
    {"01: Standard Fan Cooled", Always},
    {"02: Standard Blower Cooled", Always},
    {"03: Vector Motor", Always},
};

// L1-04 (0483)
constexpr OptionItemDef kL1_04[] = {
    {"00-Ramp to stop", Always},
    {"01-Coast to stop", Always},
    {"02-Fast-stop", Always},
};

// L2-01 (0485)
constexpr OptionItemDef kL2_01[] = {
    {"00-Disabled", Always},
    {"01-Power loss ridethru time (L2-02)", Always},
    {"02-CPU power active", Always},
};

// L3-01 (048F), L3-04 (0492)
constexpr OptionItemDef kL3_01[] = {
    {"00-Disabled", Always},
    {"01-General purpose", Always},
    {"02-Intelligent", Always},
};

// L3-05 (0493)
constexpr OptionItemDef kL3_05[] = {
    {"00-Disabled", Always},
    {"01-Decel Time 1", Always},
    {"02-Decel Time 2", Always},
};

// L4-05 (049D)
constexpr OptionItemDef kL4_05[] = {
    {"00-Stop", Always},
    {"01-Run at L4-06 reference", Always},
};

// L5-02 (049F)
constexpr OptionItemDef kL5_02[] = {
    {"00-No fault relay", Always},
    {"01-Fault relay active", Always},
};

// L6-01 (04A1)
constexpr OptionItemDef kL6_01[] = {
    {"00-Disabled", Always},
    {"01-OT Speed agree, operation continues", Always},
    {"02-OT During running, operation continues", Always},
    {"03-OT Speed agree, output is shut OFF", Always},
    {"04-OT During running, output is shut OFF", Always},
    {"05-UT Speed agree, operation continues", Always},
    {"06-UT During running, operation continues", Always},
    {"07-UT Speed agree, output is shut OFF", Always},
    {"08-UT During running, output is shut OFF", Always},
};

// L8-01 (04AD)
constexpr OptionItemDef kL8_01[] = {
    {"00-Provided", Always},
    {"01-Not provided", Always},
};

// L8-03 (04AF)
constexpr OptionItemDef kL8_03[] = {
    {"00-Ramp to stop", Always},
    {"01-Coast to stop", Always},
    {"02-Fast-stop", Always},
    {"03-Alarm only", Always},
    {"04-Alarm and reduce output freq.", Always},
};

// L8-10 (04B6)
constexpr OptionItemDef kL8_10[] = {
    {"00-Fan On-Run Mode", Always},
    {"01-Fan Always On", Always},
};

// L1-06 (04E6)
constexpr OptionItemDef kL1_06[] = {
    {"00-Cold Motor", Always},
    {"01-Hot Motor", Always},
};

// o1-02 (0501)
constexpr OptionItemDef ko1_02[] = {
    {"01: Set-Point (Freq.Ref.)", Always},
    {"02: Output Frequency", Always},
    {"03: Output Current", Always},
    {"04: User Monitor set with o1-01", Always},
};

// o1-06 (0517)
constexpr OptionItemDef ko1_06[] = {
    {"00: 3 Monitor Sequential", Always},
    {"01: 3 Monitor Selectable", Always},
};

// P2-08 (0611)
constexpr OptionItemDef kP2_08[] = {
    {"00-Disabled", Always},
    {"01-Alarm", Always},
    {"02-Fault", Always},
    {"03-Auto Compensation", Always},
};

// P3-01 (0614)
constexpr OptionItemDef kP3_01[] = {
    {"00-Output Frequency", Always},
    {"01-Feedback", Always},
    {"02-Fout + Feedback", Always},
};

// P4-14 (082D)
constexpr OptionItemDef kP4_14[] = {
    {"00-Disable", Always},
    {"01-Enable", Always},
    {"02-Motor 1 Only", Always},
    {"03-Motor 2 Only", Always},
};

// P4-15 (082E)
constexpr OptionItemDef kP4_15[] = {
    {"00-Wait For Stop", Always},
    {"01-Immediate", Always},
};

// P4-21 (0834)
constexpr OptionItemDef kP4_21[] = {
    {"00-Normally Open", Always},
    {"01-Normally Closed", Always},
};

// P4-24 (0837)
constexpr OptionItemDef kP4_24[] = {
    {"00-Normally Open", Always},
    {"01-Normally Closed", Always},
};

// P4-27 (083A)
constexpr OptionItemDef kP4_27[] = {
    {"00-Low City Pressure", Always},
    {"01-Low Suction Pressure", Always},
    {"02-Low Water in Tank", Always},
};

// P6-02 (0841)
constexpr OptionItemDef kP6_02[] = {
    {"00-U.S. Gallons / min (GPM)", Always},
    {"01-U.S. Gallons / Hr   (GPH)", Always},
    {"02-U.S. Barrels / min (BPM)", Always},
    {"03-U.S. Barrels / hour (BPH)", Always},
    {"04-U.S. Barrels / day (BPD)", Always},
};

// P6-03 (0842)
constexpr OptionItemDef kP6_03[] = {
    {"00-No Reset", Always},
    {"01-Reset", Always},
};

// P6-07 (0846)
constexpr OptionItemDef kP6_07[] = {
    {"00-No Display", Always},
    {"01-Alarm Only", Always},
    {"02-Fault", Always},
    {"03-Auto-Restart (time set by P6-08)", Always},
};

// P6-11 (084A)
constexpr OptionItemDef kP6_11[] = {
    {"00-No Display", Always},
    {"01-Alarm Only", Always},
    {"02-Fault", Always},
    {"03-Auto Flow Accum Reset", Always},
};

// P6-14 (084D)
constexpr OptionItemDef kP6_14[] = {
    {"00-No Display", Always},
    {"01-Alarm Only", Always},
    {"02-Fault", Always},
    {"03-Auto-Restart (time set by L5-03)", Always},
};

// P7-01 (084F)
constexpr OptionItemDef kP7_01[] = {
    {"00-Disable", Always},
    {"01-Anti-Jam Enabled", Always},
    {"02-De-scale Enabled", Always},
    {"03-Force De-scale", Always},
};

// P4-39 (085E)
constexpr OptionItemDef kP4_39[] = {
    {"00-Disabled", Always},
    {"01-Alarm", Always},
    {"02-Fault", Always},
};

// P8-14 (086D)
constexpr OptionItemDef kP8_14[] = {
    {"00-Minutes (min)", Always},
    {"01-Seconds (sec)", Always},
};

// P9-50 (0878)
constexpr OptionItemDef kP9_50[] = {
    {"00-Analog Only", Always},
    {"01-Ana->Net,No Alrm", Always},
    {"02-Ana->Net, Alarm", Always},
    {"03-Network Only", Always},
};

// P9-02 (0881)
constexpr OptionItemDef kP9_02[] = {
    {"00-Analog Only", Always},
    {"01-Analog to Network,No Alarm", Always},
    {"02-Analog to Network, Alarm", Always},
    {"03-Network Only", Always},
};

// P9-04 (0883)
constexpr OptionItemDef kP9_04[] = {
    {"00-FIFO Auto", Always},
    {"01-FIFO Forced", Always},
    {"02-LIFO", Always},
    {"03-FIFO at Sleep", Always},
};

// P9-19 (0892)
constexpr OptionItemDef kP9_19[] = {
    {"00-Hours", Always},
    {"01-Minutes", Always},
};

// P9-20 (0893)
constexpr OptionItemDef kP9_20[] = {
    {"00-Always", Always},
    {"01-First/Alternation", Always},
    {"02-First Only", Always},
    {"03-Alternation Only", Always},
};

// P9-27 (089A)
constexpr OptionItemDef kP9_27[] = {
    {"00-Automatic", Always},
    {"01-Slave/Resume", Always},
    {"02-Slave/Stop", Always},
    {"03-Fault MSL", Always},
};

// A1-00 (0100)
constexpr OptionItemDef kA1_00[] = {
    {"00-English", Always},
    {"02-German", Always},
    {"03-French", Always},
    {"04-Italian", Always},
    {"05-Spanish", Always},
    {"06-Portuguese", Below6},
};

// P1-15 (010A)
constexpr OptionItemDef kP1_15[] = {
    {"00-Closed @ Low Water", Below5},
    {"01-Open @ Low Water", Below5},
    {"00-Low N.O.-Hi N.O.", From5},
    {"01-Low N.C.-Hi N.O.", From5},
    {"02-Low N.O.-Hi N.C.", From5},
    {"03-Low N.C.-Hi N.C.", From5},
};

// b1-01 (0180)
constexpr OptionItemDef kb1_01[] = {
    {"00-Digital Operator", Always},
    {"01-Terminal", Always},
    {"02-Serial Communication", Always},
    {"03-Option PCB", Always},
    {"05-Geothermal Mode ", From6},
};

// b1-02 (0181)
constexpr OptionItemDef kb1_02[] = {
    {"00-Digital Operator", Always},
    {"01-Terminal", Always},
    {"02-Serial Communication", Always},
    {"03-Option PCB", Always},
    {"05-Timed Run", From5},
};

// b5-01 (01A5)
constexpr OptionItemDef kb5_01[] = {
    {"00-Disabled", Always},
    {"01-Enabled", Always},
    {"02-Enabled - 2 Zone", From5},
    {"03-Fref+PI", Always},
};

// C6-02 (0224)
constexpr OptionItemDef kC6_02[] = {
    {"00-Low Noise", Below5},
    {"01-2.0 kHz", Below5},
    {"02-5.0 kHz", Carrier(Below5, 2, 6)},
    {"03-8.0 kHz", Carrier(Below5, 3, 6)},
    {"03-Not Used", Carrier(Below5, 2, 2)},
    {"04-10.0 kHz", Carrier(Below5, 4, 6)},
    {"04-Not Used", Carrier(Below5, 2, 3)},
    {"05-12.5 kHz", Carrier(Below5, 5, 6)},
    {"05-Not Used", Carrier(Below5, 2, 4)},
    {"06-15.0 kHz", Carrier(Below5, 6, 6)},
    {"06-Not Used", Carrier(Below5, 2, 5)},
    {"0F-Program", Below5},
    {"01-2.0 kHz", Carrier(From5, 1, kNoCarrierLimit)},
    {"02-5.1 kHz", Carrier(From5, 2, kNoCarrierLimit)},
    {"03-8.0 or 7.0kHz", Carrier(From5, 3, kNoCarrierLimit)},
    {"0F-Program", From5},
};

// H1-01 (0400), H1-02 (0401), H1-03 (0402), H1-04 (0403), H1-05 (0404)
constexpr OptionItemDef kH1_01[] = {
    {"00-3-wire sequence FWD/REV run select", Always},
    {"01-Local/remote selection", Always},
    {"02-Option/inverter selection", Always},
    {"03-Multi-step Set-Point 1", Always},
    {"04-Multi-step Set-Point 2", Always},
    {"07-Accel/decel time selection", Always},
    {"08-External baseblock N.O.", Always},
    {"09-External baseblock N.C.", Always},
    {"0A-Accel/decel Ramp Hold", Always},
    {"0C-Terminal A2 Enable", Always},
    {"0F-NOT USED", Always},
    {"10-MOP increase", Always},
    {"11-MOP decrease", Always},
    {"14-Fault reset", Always},
    {"15-Fast Stop N.O.", Always},
    {"17-Fast Stop N.C.", Always},
    {"18-Timer function", Always},
    {"19-PI Disabled", Always},
    {"1B-Program lockout", Always},
    {"20-Ext.Pump FLT NO,ALW,Ramp stop", Always},
    {"21-Ext.Pump FLT NC,ALW,Ramp stop", Always},
    {"22-Ext.Pump FLT NO,RUN,Ramp stop", Always},
    {"23-Ext.Pump FLT NC,RUN,Ramp stop", Always},
    {"24-Ext.Pump FLT NO,ALW,Coast stop", Always},
    {"25-Ext.Pump FLT NC,ALW,Coast stop", Always},
    {"26-Ext.Pump FLT NO,RUN,Coast stop", Always},
    {"27-Ext.Pump FLT NC,RUN,Coast stop", Always},
    {"28-Ext.Pump FLT NO,ALW,Fast stop", Always},
    {"29-Ext.Pump FLT NC,ALW,Fast stop", Always},
    {"2A-Ext.Pump FLT NO,RUN,Fast stop", Always},
    {"2B-Ext.Pump FLT NC,RUN,Fast stop", Always},
    {"2C-Ext.Pump FLT NO,ALW,Alarm only", Always},
    {"2D-Ext.Pump FLT NC,ALW,Alarm only", Always},
    {"2E-Ext.Pump FLT NO,RUN,Alarm only", Always},
    {"2F-Ext.Pump FLT NC,RUN,Alarm only", Always},
    {"30-PI Integral Reset", Always},
    {"31-PI Integral hold", Always},
    {"34-PI SFS Cancel", Always},
    {"35-Input Level Selection", Always},
    {"36-Option/Inv Selection 2", Always},
    {"60-Pre-heat", Always},
    {"61-External search command 1", Always},
    {"62-External search command 2", Always},
    {"64-External search command 3", Always},
    {"67-Communication Test Mode", Always},
    {"6A-Drive Enable", Always},
    {"6B-Communication/Inv Selection", Always},
    {"6C-Communication/Inv Selection 2", Always},
    {"72-Remote Drive Disable", From6},
    {"73-Low City Pressure (NO/NC)", From6},
    {"75-Reset Accum.", From6},
    {"76-High Water Level (NO/NC)", From6},
    {"73-Low City Pressure", Only5},
    {"75-Reset Accum.", Only5},
    {"76-High Water Level", Only5},
    {"80-Hand Mode", Always},
    {"81-Disable Sleep", Always},
    {"82-Activate Sleep", Always},
    {"83-Thermostat Fault (NO)", Always},
    {"84-Disable Pre-Charge", Always},
    {"85-Low Water Level", Always},
    {"86-Fixed Speed Auto", Always},
    {"87-Thermostat Fault (NC)", Always},
};

// H2-01 (040B), H2-02 (040C)
constexpr OptionItemDef kH2_01[] = {
    {"00-During Run 1", Always},
    {"01-Zero Speed", Always},
    {"02-Fref/Fout Agree 1", Always},
    {"03-Fref/Set Agree 1", Always},
    {"04-Frequency Detection 1", Always},
    {"05-Frequency Detection 2", Always},
    {"06-Inverter Ready", Always},
    {"07-During Undervoltage detection", Always},
    {"08-During Baseblock", Always},
    {"09-Operator Reference", Always},
    {"0A-Remote/Auto Operation", Always},
    {"0B-Torque Detection 1 N.O.", Always},
    {"0C-Reference Loss", Always},
    {"0D-Braking Resistor Fault", Always},
    {"0E-Fault", Always},
    {"0F-Not Used", Always},
    {"10-Minor Fault", Always},
    {"11-Reset Command Active", Always},
    {"12-Timer Output", Always},
    {"17-Overtorque detection 1 N.C.", Always},
    {"1A-Reverse Direction", Always},
    {"1E-Restart Enabled", Always},
    {"1F-Overload (OL1)", Always},
    {"20-OH prealarm", Always},
    {"38-Drive Enable", Always},
    {"39-Waiting to Run", Always},
    {"3A-OH Frequency Reduce", Always},
    {"3B-Run Source Com/Opt", Always},
    {"3D-Cooling Fan Error", Always},
    {"40-Pump 2 Control", Always},
    {"41-Pump 3 Control", Always},
    {"42-Pump Fault", Always},
    {"43-Motor 2 Alternate", From5},
    {"44-Sleep Active", From5},
    {"45-Start Level Delay", From5},
    {"46-Thrust Bearing", From5},
    {"47-Pre-Charge", From5},
    {"48-High Feedback", From5},
    {"49-Low Feedback", From5},
    {"4A-Transducer Loss", From5},
    {"4B-SetPoint Not Met", From5},
    {"4C-Loss of Prime", From5},
    {"4D-Thermostat Fault", From5},
    {"4E-Low Flow", From5},
    {"4F-Accum Level", From5},
    {"50-Utility Delay", From5},
    {"51-Run/Stop-Stop", From5},
    {"52-Run/Stop-Finish", From5},
    {"53-AntiJam/DeScale", From5},
    {"54-During Run 2", From5},
    {"55-Lube Pump", From5},
    {"56-High Flow", From5},
    {"57-Low Water Level", From5},
    {"58-Low Suction", From6},
};

// H3-09 (0418)
constexpr OptionItemDef kH3_09[] = {
    {"00-Frequency bias", Always},
    {"02-Auxiliary frequency reference", Always},
    {"0B-PI feedback", Always},
    {"0D-Frequency reference bias 2", Always},
    {"0E-Motor temperature", Always},
    {"16-PI differential", Always},
    {"1F-NOT USED", Always},
    {"20-Geothermal Temperature", From6},
};

// o1-01 (0500)
constexpr OptionItemDef ko1_01[] = {
    {"06: Output voltage", Always},
    {"07: DC Bus voltage", Always},
    {"08: Output kWatts", Always},
    {"10: Input Terminal Status", Always},
    {"11: Output Terminal Status", Always},
    {"12: Internal Control Status", Always},
    {"13: Elapsed Time", Always},
    {"14: Flash ID", Always},
    {"15: Terminal A1 Level", Always},
    {"16: Terminal A2 Level", Always},
    {"18: Motor SEC. Current", Always},
    {"20: SFS Output", Always},
    {"24: PI Feedback", Always},
    {"28: CPU ID", Always},
    {"34: OPE Detected", Always},
    {"36: PI Input", Always},
    {"37: PI Output", Always},
    {"38: PI Setpoint", Always},
    {"39: Transmit Error", Always},
    {"40: Fan Elapsed Time", Always},
    {"67: Network Activity", From5},
    {"68: Time to Alternate", From5},
    {"80: Geothermal Temperature Input", From6},
    {"90: Set-Point", Always},
    {"91: Pump Feedback", Always},
    {"94: Motor RPM", Always},
    {"95: Flow Rate", From6},
    {"96: Volume x 1", From6},
    {"97: Volume x 65535", From6},
    {"98: Water Level / Suction Pressure", From6},
    {"99: ANF Timer", From6},
};

// o1-07 (0518), o1-08 (0519)
constexpr OptionItemDef ko1_07[] = {
    {"01: Set-Point (Freq.Reference)", Always},
    {"02: Output Frequency", Always},
    {"03: Output Current", Always},
    {"06: Output Voltage", Always},
    {"07: DC Bus Voltage", Always},
    {"08: Output kWatts", Always},
    {"10: Input Terminal Status", Always},
    {"11: Output Terminal Status", Always},
    {"12: Internal Control Status", Always},
    {"13: Elapsed Time", Always},
    {"14: Flash ID", Always},
    {"15: Terminal A1 Level", Always},
    {"16: Terminal A2 Level", Always},
    {"18: Motor SEC. Current", Always},
    {"20: SFS Output", Always},
    {"24: PI Feedback", Always},
    {"28: CPU ID", Always},
    {"34: OPE Detected", Always},
    {"36: PI Input", Always},
    {"37: PI Output", Always},
    {"38: PI Setpoint", Always},
    {"39: Transmit Error", Always},
    {"40: Fan Elapsed Time", Always},
    {"67: Network Activity", From5},
    {"68: Time to Alternate", From5},
    {"80: Geothermal Temperature Input", From6},
    {"90: Set-Point", Always},
    {"91: Pump Feedback", Always},
    {"94: Motor RPM", Always},
    {"95: Flow Rate", From6},
    {"96: Volume x 1", From6},
    {"97: Volume x 65535", From6},
    {"98: Water Level / Suction Pressure", From6},
    {"99: ANF Timer", From6},
};

// P1-02 (0601)
constexpr OptionItemDef kP1_02[] = {
    {"00-WC: Inch of Water", Always},
    {"01-PSI: Lb/Square Inch", Always},
    {"02-GPM: Gallons per Minute", Always},
    {"03-F: Degrees Farenheit", Always},
    {"04-CFM: Cubic Feet per Minute", Always},
    {"05-CMH: Cubic Meter per Hour", Always},
    {"06-LPH: Liters/Hour", Always},
    {"07-LPS: Liters/Sec.", Always},
    {"08-Bar: Bar", Always},
    {"09-Pa: Pascals", Always},
    {"10-C: Degrees Celsius", Always},
    {"11-Mtr: Meters", Only1To2},
    {"11-Ft: Feet", Only0},
    {"11-Ft: Feet", From3},
    {"12-%: Percent", Always},
    {"13-RPM: Revs/Min", From5},
    {"14-Hz: Hertz", From5},
};

// P1-01 (0600)
constexpr OptionItemDef kP1_01[] = {
    {"00-Drive Only", Always},
    {"01-Drive + 1 Additional Pump", Always},
    {"02-Drive + 2 Additional Pumps", Always},
    {"03-Virella Network", From5},
};

// P2-01 (060A)
constexpr OptionItemDef kP2_01[] = {
    {"00-Output Frequency", Always},
    {"01-Output Current", Always},
    {"02-Feedback", Always},
    {"03-Output Speed (RPM)", From5},
    {"04-Low Flow", From5},
};

// P8-01 (0860)
constexpr OptionItemDef kP8_01[] = {
    {"00-Disabled", From6},
    {"01-Water Level Control", From6},
    {"02-Suction Control", From6},
    {"00-Disabled", Below6},
    {"01-Enabled", Below6},
};

// P8-09 (0868)
constexpr OptionItemDef kP8_09[] = {
    {"00-No Display (Digital Output Only)", Always},
    {"01-Alarm Only", Always},
    {"02-Fault", Always},
    {"03-Auto-Restart (time set by P8-12)", From6},
};

// P9-05 (0884)
constexpr OptionItemDef kP9_05[] = {
    {"00-Fixed Speed", Always},
    {"01-PI Regulation", Always},
    {"02-Turn Off", Always},
    {"03-Follow Lead Speed", From6},
};

// P9-08 (0887)
constexpr OptionItemDef kP9_08[] = {
    {"00-Output Frequency", Always},
    {"01-Feedback", Always},
    {"02-Fout + Feedback", Always},
    {"03-Flow Meter", From6},
};

// P9-12 (088B)
constexpr OptionItemDef kP9_12[] = {
    {"00-Output Frequency", Always},
    {"01-Feedback", Always},
    {"02-Feedback + Fout", Always},
    {"03-Flow Meter", From6},
};

// P9-01 (0880)
constexpr OptionItemDef kP9_01[] = {
    {"00-Next Available", Always},
    {"01-Lowest Runtime", Always},
    {"02-Stop History", From6},
};

// Rate Source has no known texts: neutral ones keep the code readable
// and the start-up build from stopping on a list parameter without a list.
// P9-40 (089D)
constexpr OptionItemDef kP9_40[] = {
    {"00-Source 0", Always},
    {"01-Source 1", Always},
};

// Network compatibility: the first networked special software (index 5)
// and the second one (index 6), which later versions follow.
// P9-99 (0875)
constexpr OptionItemDef kP9_99[] = {
    {"00-A-Version 30034", Always},
    {"01-B-Version 30035 and later", Always},
};

// Sorted by register for the lookup.
constexpr std::array<OptionCatalogueEntry, 108> kCatalogue{{
    {0x0100, kA1_00},  // A1-00
    {0x0101, kA1_01},  // A1-01
    {0x010A, kP1_15},  // P1-15
    {0x0114, kP5_03},  // P5-03
    {0x011B, kP4_07},  // P4-07
    {0x011C, kP4_08},  // P4-08
    {0x011E, kP5_03},  // P4-10
    {0x0122, kP2_19},  // P2-19
    {0x0124, kP5_01},  // P5-01
    {0x0180, kb1_01},  // b1-01
    {0x0181, kb1_02},  // b1-02
    {0x0182, kb1_03},  // b1-03
    {0x0183, kb1_04},  // b1-04
    {0x0186, kb1_07},  // b1-07
    {0x0187, kP5_03},  // b1-08
    {0x0191, kb3_01},  // b3-01
    {0x019E, kP5_03},  // b3-14
    {0x01A5, kb5_01},  // b5-01
    {0x01AD, kb5_09},  // b5-09
    {0x01B0, kb5_12},  // b5-12
    {0x01CC, kP5_03},  // b8-01
    {0x0223, kC6_01},  // C6-01
    {0x0224, kC6_02},  // C6-02
    {0x0302, kE1_03},  // E1-03
    {0x03A2, kF6_01},  // F6-01
    {0x03A3, kF6_02},  // F6-02
    {0x03A4, kF6_01},  // F6-03
    {0x03A6, kF6_05},  // F6-05
    {0x0400, kH1_01},  // H1-01
    {0x0401, kH1_01},  // H1-02
    {0x0402, kH1_01},  // H1-03
    {0x0403, kH1_01},  // H1-04
    {0x0404, kH1_01},  // H1-05
    {0x040B, kH2_01},  // H2-01
    {0x040C, kH2_01},  // H2-02
    {0x0417, kH3_08},  // H3-08
    {0x0418, kH3_09},  // H3-09
    {0x041C, kH3_13},  // H3-13
    {0x041D, kH4_01},  // H4-01
    {0x0420, kH4_01},  // H4-04
    {0x0423, kH4_07},  // H4-07
    {0x0424, kH4_07},  // H4-08
    {0x0428, kF6_01},  // H5-04
    {0x0429, kP5_03},  // H5-05
    {0x042B, kP5_03},  // H5-07
    {0x0480, kL1_01},  // L1-01
    {0x0482, kF6_01},  // L1-03
    {0x0483, kL1_04},  // L1-04
    {0x0485, kL2_01},  // L2-01
    {0x048F, kL3_01},  // L3-01
    {0x0492, kL3_01},  // L3-04
    {0x0493, kL3_05},  // L3-05
    {0x049D, kL4_05},  // L4-05
    {0x049F, kL5_02},  // L5-02
    {0x04A1, kL6_01},  // L6-01
    {0x04AD, kL8_01},  // L8-01
    {0x04AF, kL8_03},  // L8-03
    {0x04B1, kP5_03},  // L8-05
    {0x04B3, kP5_03},  // L8-07
    {0x04B5, kP5_03},  // L8-09
    {0x04B6, kL8_10},  // L8-10
    {0x04BB, kP5_03},  // L8-15
    {0x04BE, kP5_03},  // L8-18
    {0x04E6, kL1_06},  // L1-06
    {0x0500, ko1_01},  // o1-01
    {0x0501, ko1_02},  // o1-02
    {0x0505, kP5_03},  // o2-01
    {0x0506, kP5_03},  // o2-02
    {0x0509, kP5_03},  // o2-05
    {0x050A, kP5_03},  // o2-06
    {0x0513, kP5_03},  // P5-04
    {0x0517, ko1_06},  // o1-06
    {0x0518, ko1_07},  // o1-07
    {0x0519, ko1_07},  // o1-08
    {0x0580, kP5_03},  // n1-01
    {0x0600, kP1_01},  // P1-01
    {0x0601, kP1_02},  // P1-02
    {0x060A, kP2_01},  // P2-01
    {0x0611, kP2_08},  // P2-08
    {0x0614, kP3_01},  // P3-01
    {0x082D, kP4_14},  // P4-14
    {0x082E, kP4_15},  // P4-15
    {0x0834, kP4_21},  // P4-21
    {0x0837, kP4_24},  // P4-24
    {0x083A, kP4_27},  // P4-27
    {0x0841, kP6_02},  // P6-02
    {0x0842, kP6_03},  // P6-03
    {0x0846, kP6_07},  // P6-07
    {0x084A, kP6_11},  // P6-11
    {0x084D, kP6_14},  // P6-14
    {0x084F, kP7_01},  // P7-01
    {0x085E, kP4_39},  // P4-39
    {0x0860, kP8_01},  // P8-01
    {0x0868, kP8_09},  // P8-09
    {0x086D, kP8_14},  // P8-14
    {0x0874, kP5_03},  // P9-51
    {0x0875, kP9_99},  // P9-99
    {0x0878, kP9_50},  // P9-50
    {0x0880, kP9_01},  // P9-01
    {0x0881, kP9_02},  // P9-02
    {0x0883, kP9_04},  // P9-04
    {0x0884, kP9_05},  // P9-05
    {0x0887, kP9_08},  // P9-08
    {0x088B, kP9_12},  // P9-12
    {0x0892, kP9_19},  // P9-19
    {0x0893, kP9_20},  // P9-20
    {0x089A, kP9_27},  // P9-27
    {0x089D, kP9_40},  // P9-40
}};

// Makes the compiler check the order, since a row put in the wrong place would otherwise make the
// binary search below miss registers without any error at run time. Putting 0x0122 before 0x011E,
// for example, stops the build. Two rows with the same register do pass, because neither is less
// than the other; the lookup would then return the first and never reach the second. The row count
// is written out in the array type, so a new row also needs that number raised, or there are too
// many initialisers to compile.
static_assert(std::is_sorted(kCatalogue.begin(), kCatalogue.end(),
                             [](const auto &a, const auto &b) { return a.reg < b.reg; }));

} // namespace

// Returns the catalogue row of a register, or nullptr when the register has no built-in list, so
// callers must test the result. The pointer leads into a constant table that lives as long as the
// program: it stays valid and must not be freed. The versions and the carrier index play no part
// here. For 0x0224 the row refers to all 16 items of C6-02, although in version 5 with carrier
// index 2 just "01-2.0 kHz", "02-5.1 kHz" and the newer "0F-Program" meet their conditions.
// Sorting those out is left to whoever uses the list.
const OptionCatalogueEntry *FindOptionCatalogueEntry(uint16_t reg)
{
    // A binary search that relies on the order asserted above and needs about seven comparisons
    // for 108 rows. It stops at the first row whose register is not less than the one asked for,
    // which need not be a match: 0x0114 stops at its own row, but 0x0115 stops at 0x011B. The
    // comparison takes a row on the left and a plain number on the right because lower_bound calls
    // it in that order, so no dummy row has to be built for the search.
    const auto it = std::lower_bound(kCatalogue.begin(), kCatalogue.end(), reg,
                                     [](const OptionCatalogueEntry &e, uint16_t r) { return e.reg < r; });
    // The end test has to come first. For a register above the last one, such as 0x0900 after
    // 0x089D, the search returns end(), which must not be dereferenced, and && then skips the
    // second test. The register test catches the gaps: 0x0115 has landed on 0x011B and gives
    // nullptr, and so does 0, which lands on the first row, 0x0100. Without it the caller would
    // get the list of a neighbouring parameter. The &*it turns the iterator into a plain pointer,
    // since an array iterator is not a pointer with each library.
    return it != kCatalogue.end() && it->reg == reg ? &*it : nullptr;
}

} // namespace pemtra
