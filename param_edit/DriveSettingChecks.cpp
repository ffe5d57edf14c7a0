/*
 * Checks the drive's parameter settings for combinations that contradict each other and leaves the
 * text of the first conflict in ParameterViewState. CheckOPEErrors clears the old text and asks
 * FirstOpeFault, which reads the input, output and PI settings into an OpeInputs and tries the
 * rules in a fixed order. Values come from ParameterTable through small readers that cope with a
 * parameter the table lookup does not find. The rules pass back a pointer to a string literal, or
 * null for no conflict, so nothing has to be freed.
 */
#include "param_edit/DriveSettingChecks.h"

#include "drive_model/DriveState.h"
#include "drive_model/DriveTables.h"
#include "drive_model/Formatting.h"
#include "param_edit/ParamEditState.h"

#include <array>
#include <optional>

namespace pemtra {

namespace {

// The drive writes function codes in hexadecimal.
constexpr int FastStopNO = 0x15;
constexpr int FastStopNC = 0x17;
constexpr int UpCommand = 0x10;
constexpr int BaseblockNO = 0x08;
constexpr int BaseblockNC = 0x09;
constexpr int DriveEnable = 0x6A;
constexpr int MotorPreheat = 0x60;
// Looked for among the output codes in H2-01 to H2-03, not among the input codes like the
// constants above it.
constexpr int DriveEnableOutput = 0x38;
constexpr int ThermostatNO = 0x83;
constexpr int ThermostatNC = 0x87;
constexpr int DifferentialInput = 0x16;

// An index of 0 counts as not found, just like a negative one, so the caller gets an empty
// optional instead of table entry 0.
std::optional<float> OpeStoredValue(const char *number)
{
    const int32_t index = FindParameterIndex(QString::fromLatin1(number));
    if (index <= 0) return std::nullopt;
    return ParameterTable[index].ActiveValue();
}

// Function codes are stored as floats, so they are rounded before being compared with the integer
// constants: a stored 21.0 becomes 21 and matches FastStopNO (0x15).
std::optional<int> OpeRoundedValue(const char *number)
{
    const std::optional<float> value = OpeStoredValue(number);
    if (!value) return std::nullopt;
    return static_cast<int>(RoundHalfEven(*value));
}

int OpeCodeOr(const char *number, int absent) { return OpeRoundedValue(number).value_or(absent); }
double OpeNumberOr(const char *number, double absent) { return OpeStoredValue(number).value_or(absent); }

// The codes of the five inputs (x) and three outputs (y), plus the b5-01 setting. A value of -1
// stands for a parameter that was not found; it equals none of the codes the rules look for.
struct OpeInputs {
    std::array<int, 5> x{};
    std::array<int, 3> y{};
    int b5 = -1;

    int countOf(int code) const
    {
        int count = 0;
        for (int function : x) count += function == code ? 1 : 0;
        return count;
    }
    bool anyInput(int code) const { return countOf(code) > 0; }
    bool anyOutput(int code) const
    {
        for (int function : y)
            if (function == code) return true;
        return false;
    }
};

// Functions that several inputs may share: the "not used" code and the external faults.
bool OpeMayRepeat(int function) { return function < 0 || function == 0x0F || (function >= 0x20 && function <= 0x2F); }

// Compares each input that may not repeat with all the others. With 24, 24, 0F, 03, 03
// (hexadecimal) the first three are skipped and the fourth matches the fifth, so the result is
// true.
bool OpeDuplicateInput(const OpeInputs &in)
{
    for (size_t i = 0; i < in.x.size(); ++i) {
        if (OpeMayRepeat(in.x[i])) continue;
        for (size_t j = 0; j < in.x.size(); ++j)
            if (j != i && in.x[j] == in.x[i]) return true;
    }
    return false;
}

// The V/f points must not fall below each other; a middle point of 0 is left out.
bool OpeVfOutOfOrder()
{
    const double fmax = OpeNumberOr("E1-04", -1.0);
    const double fa = OpeNumberOr("E1-06", -1.0);
    const double fb = OpeNumberOr("E1-07", -1.0);
    const double fmin = OpeNumberOr("E1-09", -1.0);
    const double fb2 = OpeNumberOr("E1-11", -1.0);
    // When E1-11 is in use it must lie between E1-06 and E1-04, ends included; at 0 only E1-04
    // against E1-06 is compared.
    if (fb2 != 0) {
        if (fmax < fb2 || fb2 < fa) return true;
    } else if (fmax < fa) {
        return true;
    }
    // E1-07 must be strictly below E1-06 but may equal E1-09. For example, E1-06 = 60, E1-07 = 3
    // and E1-09 = 1.5 pass, while E1-07 = 1 fails because it is below 1.5.
    if (fb != 0) return fa <= fb || fb < fmin;
    return fa <= fmin;
}

const char *const Ope13Long =
    "OPE13: Terminal A1 is being assigned to more than one of the following functions:\r"
    "-  Frequency Reference (b1-01 = 1)\r"
    "-  Dual Zone PI is enabled (b5-01 = 2)\r"
    "-  Flow Meter Enabled (P6-01 > 0)\r"
    "-  Water Level/Suction Pressure Control Enabled (P8-01>0)\r"
    "-  Hand Mode Ref Term A1 (P5-01 = 0)";
const char *const Ope13Short =
    "OPE13: Terminal A1 is being assigned to more than one of the following functions:\r"
    "-  Frequency Reference (b1-01 = 1)\r"
    "-  Hand Mode Ref Term A1 (P5-01 = 0)";

// The OPE13 message when terminal A1 serves more than one function, else null.
const char *OpeTerminalA1Conflict(int b5)
{
    const std::optional<int> r1 = OpeRoundedValue("b1-01");
    const std::optional<int> h5 = OpeRoundedValue("P5-01");
    // An empty optional never equals a number, so a parameter that was not found does not count as
    // a use of the terminal.
    const bool reference = r1 == 1;
    const bool handMode = h5 == 0;
    const int version = DriveSelection.SoftwareVersionIndex;
    // Versions 6 to 255 weigh all five uses, version 5 only the frequency reference and hand mode,
    // and any other version gets no OPE13 check.
    if (version >= 6 && version <= 255) {
        const std::optional<float> f6 = OpeStoredValue("P6-01");
        const std::optional<int> l8 = OpeRoundedValue("P8-01");
        const bool flowMeter = f6 && RoundScaled(*f6, 10) > 0;
        const int count = (reference ? 1 : 0) + (b5 == 2 ? 1 : 0) + (flowMeter ? 1 : 0) +
                          (l8 && *l8 > 0 ? 1 : 0) + (handMode ? 1 : 0);
        // Three uses always conflict. Two conflict only if neither is the frequency reference nor
        // hand mode: b5-01 = 2 with a flow meter gives the message, b1-01 = 1 with b5-01 = 2 does
        // not.
        if (count >= 3 || (count == 2 && !reference && !handMode)) return Ope13Long;
        return nullptr;
    }
    if (version == 5 && reference && handMode) return Ope13Short;
    return nullptr;
}

// The message of the first failing rule, null when all pass.
const char *FirstOpeFault()
{
    OpeInputs in;
    const char *const inputs[] = {"H1-01", "H1-02", "H1-03", "H1-04", "H1-05"};
    for (size_t i = 0; i < in.x.size(); ++i) in.x[i] = OpeCodeOr(inputs[i], -1);
    const char *const outputs[] = {"H2-01", "H2-02", "H2-03"};
    for (size_t i = 0; i < in.y.size(); ++i) in.y[i] = OpeCodeOr(outputs[i], -1);
    in.b5 = OpeCodeOr("b5-01", -1);

    // Runs before the pair rules, so a code entered twice gets this message. Once it passes, a
    // fast-stop or baseblock sum above 1 can only mean that both the NO and the NC form are
    // assigned.
    if (OpeDuplicateInput(in))
        return "OPE03: Digital input configuration is incorrect, no duplicate functions are allowed.";
    if (in.countOf(FastStopNO) + in.countOf(FastStopNC) > 1)
        return "OPE03: Digital input configuration is incorrect, fast-stop NO and NC commands are not allowed.";
    // Both 0 and the -1 of a missing b5-01 leave this rule out.
    if (in.b5 > 0 && in.anyInput(UpCommand))
        return "OPE03: Digital input configuration is incorrect, PI Control and MFI:Up Command is not allowed.";
    // These are three different codes, so the duplicate rule does not catch a mix of them; any two
    // together fail here.
    if (in.countOf(0x61) + in.countOf(0x62) + in.countOf(0x63) >= 2)
        return "OPE03: Digital input configuration is incorrect, multiple Speed-search commands are not allowed.";
    if (in.countOf(BaseblockNO) + in.countOf(BaseblockNC) > 1)
        return "OPE03: Digital input configuration is incorrect, multiple baseblock commands are not allowed.";
    // Works in one direction only: the output needs the input, but the input may be assigned
    // without the output.
    if (in.anyOutput(DriveEnableOutput) && !in.anyInput(DriveEnable))
        return "OPE03: One of the Multi-function outputs is programmed for 38 but none of the Multi-function "
               "inputs is programmed for 6A: Drive Enable.";
    if (in.anyInput(MotorPreheat) && in.anyInput(DriveEnable))
        return "OPE03: Multi-function inputs are programmed for 60:Motor Preheat and 6A:Drive Enable "
               "simultanuously.";
    const std::optional<int> a2 = OpeRoundedValue("H3-09");
    if (a2 && *a2 == DifferentialInput && in.b5 == 3)
        return "OPE07: Analog input A2 (H3-09) set for 16:Differential Input and B5-01: PI Control set to "
               "03: Fref = PI";
    if (OpeVfOutOfOrder())
        return "OPE10: V/f data setting fault: Check parameters (E1-04 ~ E1-11).  A minimum frequency/voltage "
               "value may be set higher than the maximum frequency/voltage.";
    const double cmax = OpeNumberOr("C6-03", -1.0);
    const double cmin = OpeNumberOr("C6-04", -1.0);
    const double cgain = OpeNumberOr("C6-05", -1.0);
    // The limits are compared only while the gain is above 6; with a gain of exactly 6, C6-04 may
    // exceed C6-03.
    if (cgain > 6 && cmin > cmax)
        return "OPE11: Carrier frequency data setting fault. Carrier frequency proportional gain C6-05 > 6 and "
               "C6-04 > C6-03. Upper/lower limit error of C6-03 to 5.0kHz";
    if (in.anyInput(ThermostatNO) && in.anyInput(ThermostatNC))
        return "OPE12: Both Normally Open (H1-XX = 83) and Normally Closed (H1-XX = 87) Thermostat Fault inputs "
               "have been programmed.";
    return OpeTerminalA1Conflict(in.b5);
}

} // namespace

// Returns true when no rule fails. The text is cleared first so that a message from an earlier
// check does not outlive the conflict; only one conflict is reported per call, and a further one
// shows up when the check is run again after the first is resolved.
bool CheckOPEErrors()
{
    ParameterViewState.OpeErrorText.clear();
    const char *fault = FirstOpeFault();
    if (!fault) return true;
    ParameterViewState.OpeErrorText = QString::fromLatin1(fault);
    return false;
}

} // namespace pemtra
