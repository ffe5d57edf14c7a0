/*
 * Turns a wizard form and its indicators into the sentences of the summary, checks the digital
 * inputs for conflicts and works out the next or previous page. Small helpers read texts, unit
 * captions and list positions; the text builders join these into sentences, which are written back
 * as labels of the same form. FillSummary and FillSummaryAfterInputCheck write separate halves, so
 * that the caller can stop between them when DigitalInputCheck reports a failure.
 * BuildMultiplexSummary first updates the multiplex warnings, then returns its detail sentences
 * instead of storing them in labels. Where a feature has an indicator, an unlit one gives the
 * disabled text.
 */
#include "wizard/WizardSummary.h"

#include "drive_model/DriveRatings.h"
#include "drive_model/DriveState.h"
#include "drive_model/ValueConversions.h"

#include <cmath>

namespace pemtra {

namespace {

// Pages count from 0, so 15 pages end at page 14. WizardFlow.cpp defines the last page and the
// digital I/O page again under its own names; a change here has to be made there too.
constexpr int PageCount = 15;
constexpr int MultiplexPage = 10;
constexpr int DigitalIoPage = 11;

const QString Disabled = QStringLiteral("DISABLED");
const QString InvalidSetting = QStringLiteral("<Invalid Setting>");

// An unknown control name is not an error: value() hands back a default control without adding it
// to the container, and the text of that default is used.
QString T(const WizardForm &form, const char *control) { return form.controls.value(QString::fromLatin1(control)).text; }

// V(x): the control's text, a blank and the caption of its unit label.
QString V(const WizardForm &form, const char *control)
{
    return T(form, control) + QLatin1Char(' ') + form.Label(QString::fromLatin1(control) + QStringLiteral("Ext"));
}

QString ListText(const WizardForm &form, const char *control) { return form.SelectedText(QString::fromLatin1(control)); }

int Pos(const WizardForm &form, const char *control) { return form.Position(QString::fromLatin1(control)); }
double Num(const WizardForm &form, const char *control) { return form.Value(QString::fromLatin1(control)); }
// The index operator adds the label if the form does not have it yet, so no label needs to exist
// beforehand.
void Write(WizardForm &form, const char *label, const QString &text) { form.labels[QString::fromLatin1(label)] = text; }

// Any position of B5-09 other than 0 counts as reverse. The start, precharge and multiplex
// sentences all take their direction from here, while SleepText reads the position itself.
bool ReverseDirection(const WizardForm &form) { return Pos(form, "B509") != 0; }
// The same limit of 5 decides in SelectSleepMode whether sleep mode 3 is mapped to frequency, so
// the two places have to agree.
bool NewerSoftware() { return DriveSelection.SoftwareVersionIndex >= 5; }

// The order matters: FillSummary pairs these by index with its own labels, H101 with H1S up to
// H105 with H5S.
constexpr const char *DigitalInputs[] = {"H101", "H102", "H103", "H104", "H105"};

QString PumpSystemText(const WizardForm &form)
{
    // The configuration is tested before the choice, so a pump count left in the choices has no
    // effect on the text of a network wizard.
    if (form.config->pumpCount == PumpCountVariant::PumpSystems) return QStringLiteral("Multiplex Network");
    switch (form.choices.pumpCount) {
    case 0: return QStringLiteral("Simplex (Single Pump)");
    case 1: return QStringLiteral("System with 2 Pumps");
    case 2: return QStringLiteral("System with 3 Pumps");
    default: return InvalidSetting;
    }
}

QString VoltageClass()
{
    // The higher limit has to be tested first. A maximum of 480 fails the first test and passes
    // the second, giving the 460V text; exactly 400 passes neither and gives 230V.
    if (DriveRatings.InputVoltageMax > 700) return QStringLiteral("575V / ");
    if (DriveRatings.InputVoltageMax > 400) return QStringLiteral("460V / ");
    return QStringLiteral("230V / ");
}

QString FeedbackLossText(const WizardForm &form, const WizardIndicators &indicators)
{
    if (!indicators.Led(WizardLed::FeedbackLoss)) return Disabled;
    const double level = Num(form, "B513");
    QString signal;
    // B5-13 is a percentage of the signal span, turned here into the electrical value. A level of
    // 50 gives 5.00 V at position 0, 12.00 mA at position 1, where the span of 16 mA starts at 4
    // mA, and 10.00 mA at position 2, where it starts at zero.
    switch (Pos(form, "H308")) {
    case 0: signal = FormatFixed(level * 10 / 100, 2) + QStringLiteral(" V"); break;
    case 1: signal = FormatFixed(level * 16 / 100 + 4, 2) + QStringLiteral(" mA"); break;
    case 2: signal = FormatFixed(level * 20 / 100, 2) + QStringLiteral(" mA"); break;
    default: break;
    }
    const QString sentence = signal + QStringLiteral(" / ") + V(form, "B514");
    // Position 0 of B5-12 gives the disabled text even though the indicator is lit. A position
    // outside 0 to 2 gives the sentence without a leading word.
    switch (Pos(form, "B512")) {
    case 0: return Disabled;
    case 1: return QStringLiteral("ALARM: ") + sentence;
    case 2: return QStringLiteral("FAULT: ") + sentence;
    default: return sentence;
    }
}

QString StartLevelText(const WizardForm &form)
{
    const bool reverse = ReverseDirection(form);
    const QString forTime = QStringLiteral(" for ") + V(form, "P105");
    // Older software takes P1-04 as an absolute level whatever its sign; the split on the sign
    // further down applies to index 5 and above.
    if (!NewerSoftware())
        return (reverse ? QStringLiteral("Starts: when feedback exceeds ") : QStringLiteral("Start: when feedback falls below ")) +
               V(form, "P104") + forTime;
    // The sign selects the meaning. A level of 12 is quoted as it stands, whereas -5 in normal
    // direction becomes an offset of 5.0 below the set-point. The value is negated because the
    // wording already carries the plus or minus.
    const double level = Num(form, "P104");
    if (level > 0)
        return (reverse ? QStringLiteral("Start when feedback exceeds ") : QStringLiteral("Start when feedback falls below ")) +
               V(form, "P104") + forTime;
    // A start level of 0 or below is relative to the set-point.
    const QString offset = FormatFixed(-level, 1) + QLatin1Char(' ') + form.Label(QStringLiteral("P104Ext"));
    return (reverse ? QStringLiteral("Start when when feedback > (system set-point + ")
                    : QStringLiteral("Start when feedback < (system set-point - ")) +
           offset + QStringLiteral(") for ") + V(form, "P105");
}

// Has three outcomes: the disabled text, a full sentence, or no value when the mode and direction
// have no wording. On no value FillSummary does not touch the sleep label, so it keeps its earlier
// text.
std::optional<QString> SleepText(const WizardForm &form, const WizardIndicators &indicators)
{
    if (!indicators.Led(WizardLed::Sleep)) return Disabled;
    const int mode = Pos(form, "P201");
    const int direction = Pos(form, "B509");
    QString start;
    if (direction == 0) {
        // The order of the tests matters. The minimum speed note wins over every mode and quotes
        // P1-06 instead of P2-02. Choice 3 with the list at 0, the pair SelectSleepMode leaves on
        // older software, must be caught before plain mode 0; otherwise the summary would quote
        // the frequency and not the RPM the user entered.
        if (indicators.sleepMinSpeedNote)
            start = QStringLiteral("Activates when output frequency equals ") + V(form, "P106");
        else if (mode == 0 && form.choices.sleepMode == 3)
            start = QStringLiteral("Activates when motor rpm falls below ") + T(form, "MotorRPM2") + QLatin1Char(' ') +
                    form.Label(QStringLiteral("P202Ext"));
        else if (mode == 0)
            start = QStringLiteral("Activates when output frequency falls below ") + V(form, "P202");
        else if (mode == 1)
            start = QStringLiteral("Activates when output current level falls below ") + V(form, "P202");
        else if (mode == 2)
            start = QStringLiteral("Activates when feedback level rises above ") + V(form, "P202");
    } else if (direction == 1) {
        // Frequency and current fall below their level in both directions. The feedback condition
        // of mode 2 turns round: it falls below P2-02 here, but rises above it in normal
        // direction.
        if (mode == 0) start = QStringLiteral("Activates when output Frequency falls below ") + V(form, "P202");
        else if (mode == 1) start = QStringLiteral("Activates when output Current level falls below ") + V(form, "P202");
        else if (mode == 2) start = QStringLiteral("Activates when feedback level falls below ") + V(form, "P202");
    }
    if (start.isEmpty()) return std::nullopt;
    return start + QStringLiteral(" for ") + V(form, "P203");
}

QString MonitorLine(const WizardForm &form, const char *list)
{
    // The unit is looked up from the list position, since a monitor list has no fixed unit label
    // of its own.
    return ListText(form, list) + QLatin1Char(' ') + MonitorChoiceUnitText(form, Pos(form, list));
}

void FillPrechargeAndThrust(WizardForm &form, const WizardIndicators &indicators)
{
    // All four labels are reset first because the branches below write just those that apply.
    // Without this, a precharge or thrust sentence from an earlier page change would remain after
    // the feature was switched off.
    Write(form, "SPECIAL_START", QString());
    Write(form, "SPECIAL_STARTA", QString());
    Write(form, "SPECIAL_START2", QStringLiteral("-"));
    Write(form, "SPECIAL_START2A", QStringLiteral("-"));
    if (!indicators.Led(WizardLed::Precharge)) {
        Write(form, "SPECIAL_START", Disabled);
    } else {
        Write(form, "SPECIAL_START", QStringLiteral("Upon start pre-charge is activated running motor at ") +
                                         V(form, "P402") + QStringLiteral(" for ") + V(form, "P403"));
        QString end = QStringLiteral("Deactivates when timer expires");
        // The timer is named in all cases; the feedback level is added as a second way out when
        // P4-01 is above 0. Its wording follows the direction, since in reverse operation the
        // feedback falls towards the level.
        if (Num(form, "P401") > 0)
            end += (ReverseDirection(form) ? QStringLiteral(" or feedback level falls below ")
                                           : QStringLiteral(" or feedback level rises above ")) +
                   V(form, "P401");
        // The option is recognised by the first two characters of the selected text, not by its
        // position. One matching input is enough, and the break keeps the clause from appearing
        // twice.
        for (const char *input : DigitalInputs)
            if (ListText(form, input).left(2) == QLatin1String("85")) {
                end += QStringLiteral(" or Low Water input is no longer active");
                break;
            }
        Write(form, "SPECIAL_START2", end);
    }
    if (!indicators.Led(WizardLed::Thrust)) {
        Write(form, "SPECIAL_STARTA", Disabled);
        return;
    }
    Write(form, "SPECIAL_STARTA", QStringLiteral("Upon start thrust mode is active and pump motor accelerates to ") +
                                      V(form, "P405") + QStringLiteral(" using an acceleration time of ") +
                                      V(form, "P404"));
    // Depends on the control being enabled, not on its value. With P4-06 disabled the line keeps
    // the dash written at the top.
    if (form.controls.value(QStringLiteral("P406")).enabled)
        Write(form, "SPECIAL_START2A", QStringLiteral("Thrust deceleration time: ") + V(form, "P406"));
}

// --- Multiplex sentences -----------------------------------------------------------

QString TimedSentence(const WizardForm &form, const QString &start, const char *level, const char *time)
{
    // No blank is put between the opening and the level, so the start text must end with one. With
    // P3-02 at 59.0 Hz and P3-04 at 2 sec, the result ends in "59.0 Hz for 2 sec".
    return start + V(form, level) + QStringLiteral(" for ") + V(form, time);
}

QString TwoLevelSentence(const WizardForm &form, const QString &start, const char *frequency, const QString &clause,
                         const char *error, const char *time)
{
    // The clause sits between two values and must bring its own blanks at both ends. The single
    // time at the end covers both conditions.
    return start + V(form, frequency) + clause + V(form, error) + QStringLiteral(" for ") + V(form, time);
}

// Fills two entries for two pumps and four for three; the fifth stays as the caller passed it. The
// entries change meaning with the pump count: entry 1 switches pump 2 off in a system of two, but
// pump 3 on in a system of three.
void ContactorSentences(const WizardForm &form, int mode, bool threePumps, std::array<QString, 5> &details)
{
    const bool reverse = ReverseDirection(form);
    const QString less = QStringLiteral("is less than ");
    const QString exceeds = QStringLiteral("exceeds ");
    // In normal direction a pump is added when the error is less than P3-03 and removed when it
    // exceeds P3-05. Reverse operation swaps the two phrases while the parameters stay the same.
    const QString addError = reverse ? exceeds : less;     // the error that adds a pump
    const QString removeError = reverse ? less : exceeds;  // the error that removes one
    if (mode == 0) {
        if (!threePumps) {
            details[0] = TimedSentence(form, QStringLiteral("PUMP 2 turns ON when the output frequency remains "), "P302", "P304");
            details[1] = TimedSentence(form, QStringLiteral("PUMP 2 turns OFF when the output frequency falls below "), "P309", "P306");
            return;
        }
        // Pumps 2 and 3 share the ON level P3-02 and its delay, so their order comes from the
        // condition that pump 2 already runs. Switching off uses separate levels: P3-10 for pump
        // 3, then P3-09 for pump 2 once pump 3 is off.
        details[0] = TimedSentence(form, QStringLiteral("PUMP 2 turns ON when the output frequency remains above "), "P302", "P304");
        details[1] = TimedSentence(form, QStringLiteral("PUMP 3 turns ON when Pump 2 is ON and the output frequency remains above "), "P302", "P304");
        details[2] = TimedSentence(form, QStringLiteral("PUMP 2 turns OFF when PUMP 3 is OFF and the output frequency falls below "), "P309", "P306");
        details[3] = TimedSentence(form, QStringLiteral("PUMP 3 turns OFF when output frequency falls below "), "P310", "P306");
        return;
    }
    if (mode == 1) {
        // This sentence is the same for two and three pumps, so it is written before the split.
        details[0] = TimedSentence(form, QStringLiteral("PUMP 2 turns ON when the system regulation error ") + addError, "P303", "P304");
        if (!threePumps) {
            details[1] = TimedSentence(form, QStringLiteral("PUMP 2 turns OFF when the system regulation error ") + removeError, "P305", "P306");
            return;
        }
        // With regulation error alone there is no separate level for pump 3: both pumps use P3-03
        // to start and P3-05 to stop, and just the condition on the other pump sets the sentences
        // apart.
        details[1] = TimedSentence(form, QStringLiteral("PUMP 3 turns ON when Pump 2 is ON and system regulation error ") + addError, "P303", "P304");
        details[2] = TimedSentence(form, QStringLiteral("PUMP 2 turns OFF when PUMP 3 is OFF and the system regulation error ") + removeError, "P305", "P306");
        details[3] = TimedSentence(form, QStringLiteral("PUMP 3 turns OFF when the system regulation error ") + removeError, "P305", "P306");
        return;
    }
    // Everything other than modes 0 and 1 ends up here. BuildMultiplexSummary lets through 0 to 2
    // alone, so this is mode 2, where frequency and error must both hold for the same delay.
    const QString addClause = QStringLiteral(" and the system regulation error ") + addError;
    // The two-pump removing sentence of the normal direction reads "is exceeds".
    const QString removeClause = QStringLiteral(" and the system regulation error ") +
                                 (!threePumps && !reverse ? QStringLiteral("is exceeds ") : removeError);
    details[0] = TwoLevelSentence(form, QStringLiteral("PUMP 2 turns ON when the output frequency remains above "), "P302", addClause, "P303", "P304");
    if (!threePumps) {
        details[1] = TwoLevelSentence(form, QStringLiteral("PUMP 2 turns OFF when the output frequency falls below "), "P309", removeClause, "P305", "P306");
        return;
    }
    details[1] = TwoLevelSentence(form, QStringLiteral("PUMP 3 turns ON when PUMP 2 is ON and the output frequency remains above "), "P302", addClause, "P303", "P304");
    details[2] = TwoLevelSentence(form, QStringLiteral("PUMP 2 turns OFF when PUMP 3 is OFF and the output frequency falls below "), "P309", removeClause, "P305", "P306");
    details[3] = TwoLevelSentence(form, QStringLiteral("PUMP 3 turns OFF when the output frequency falls below "), "P310", removeClause, "P305", "P306");
}

// P9-08 and P9-12 are read independently, so a pump may join by frequency and leave by feedback. A
// list outside positions 0 to 2 gives an empty detail line and leaves its operation label
// unchanged.
void NetworkLines(WizardForm &form, std::array<QString, 5> &details)
{
    const bool reverse = ReverseDirection(form);
    const QString less = QStringLiteral("is less than ");
    const QString exceeds = QStringLiteral("exceeds ");
    QString lead;
    switch (Pos(form, "P908")) {
    case 0:
        Write(form, "MULTIPLEX_OPERATION", QStringLiteral("Lead based on output frequency"));
        lead = TimedSentence(form, QStringLiteral("New Pump turns ON when the output frequency remains "), "P909", "P911");
        break;
    case 1:
        Write(form, "MULTIPLEX_OPERATION", QStringLiteral("Lead based on feedback signal"));
        // In normal direction a pump joins when the error is less than P9-10; in reverse
        // operation, when it exceeds that level.
        lead = TimedSentence(form, QStringLiteral("New Pump turns ON when the system regulation error ") + (reverse ? exceeds : less), "P910", "P911");
        break;
    case 2:
        Write(form, "MULTIPLEX_OPERATION", QStringLiteral("Lead based on output frequency and feedback"));
        lead = TwoLevelSentence(form, QStringLiteral("New Pump turns ON when the output frequency remains above "), "P909",
                                QStringLiteral(" and the system regulation error ") + (reverse ? exceeds : less), "P910", "P911");
        break;
    default: break;
    }
    QString lag;
    switch (Pos(form, "P912")) {
    case 0:
        Write(form, "MULTIPLEX_OPERATION2", QStringLiteral("Lag based on output frequency"));
        lag = TimedSentence(form, QStringLiteral("Lag Pump turns OFF when the output frequency falls below "), "P913", "P915");
        break;
    case 1:
        Write(form, "MULTIPLEX_OPERATION2", QStringLiteral("Lag based on feedback signal"));
        // The phrases are the opposite of those for the joining pump: in normal direction the lag
        // pump leaves when the error exceeds P9-14.
        lag = TimedSentence(form, QStringLiteral("Lag Pump turns OFF when the system regulation error ") + (reverse ? less : exceeds), "P914", "P915");
        break;
    case 2:
        Write(form, "MULTIPLEX_OPERATION2", QStringLiteral("Lag based on output frequency and feedback"));
        lag = TwoLevelSentence(form, QStringLiteral("Lag Pump turns OFF when the output frequency falls below "), "P913",
                               QStringLiteral(" and the system regulation error ") +
                                   (reverse ? less : QStringLiteral("is exceeds ")),
                               "P914", "P915");
        break;
    default: break;
    }
    details[0] = lead;
    details[1] = lag;
}

} // namespace

// --- Stepping -------------------------------------------------------------------------

int NextWizardPage(const WizardConfig &config, int page)
{
    // The last page returns itself, so stepping forward from page 14 stays there and the caller
    // needs no check of its own.
    if (page >= PageCount - 1) return page;
    const int next = page + 1;
    // When the multiplex page is skipped, page 9 leads to 11; PreviousWizardPage mirrors this and
    // leads from 11 back to 9.
    return config.skipsMultiplexPage && next == MultiplexPage ? next + 1 : next;
}

int PreviousWizardPage(const WizardConfig &config, int page)
{
    // A configuration that skips the multiplex page also cannot step back to page 0: page 1
    // returns itself. Other configurations go down to 0.
    const int first = config.skipsMultiplexPage ? 1 : 0;
    if (page <= first) return page;
    const int previous = page - 1;
    return config.skipsMultiplexPage && previous == MultiplexPage ? previous - 1 : previous;
}

// --- Summary -------------------------------------------------------------------------

void FillSummary(WizardForm &form, const WizardIndicators &indicators)
{
    const WizardChoices &c = form.choices;
    Write(form, "PUMP_SYSTEM_01", PumpSystemText(form));
    // VoltageClass brings its own separator, which is why none follows it here. A result looks
    // like "460V / 10.0 A. / 60.0 Hz / 3450 RPM".
    Write(form, "PUMP_MOTOR_SETUP", VoltageClass() + T(form, "E201") + QStringLiteral(" A. / ") + T(form, "E106") +
                                        QStringLiteral(" Hz / ") + T(form, "MotorRPM") + QStringLiteral(" RPM"));
    // With the keypad as run source, P4-10 decides whether auto start is mentioned; position 0 and
    // an unselected list both give the plain keypad text. A source other than 0 or 1 is shown as
    // invalid.
    Write(form, "PUMP_START_MODE",
          c.runSource == 0   ? (Pos(form, "P410") < 1 ? QStringLiteral("Keypad") : QStringLiteral("Keypad + Auto Start"))
          : c.runSource == 1 ? QStringLiteral("Terminals")
                             : InvalidSetting);
    Write(form, "PUMP_REF_MODE",
          c.refSource == 0 ? QStringLiteral("Keypad") : c.refSource == 1 ? QStringLiteral("Terminals") : InvalidSetting);
    // The order ranks the sources. Warning 19 puts P4-05 first, the speed the thrust sentence also
    // quotes; next comes the minimum motor speed with its own unit label, if that choice is set;
    // P1-06 is the fallback.
    Write(form, "PUMP_MIN_SPEED",
          indicators.warnings[19] ? V(form, "P405")
          : c.minMotorSpeed ? T(form, "MIN_MOTOR_SPEED") + QLatin1Char(' ') + form.Label(QStringLiteral("MIN_SPEED_RPM_LABEL"))
                            : V(form, "P106"));
    // The unit of C1-01 follows both times.
    const QString timeUnit = form.Label(QStringLiteral("C101Ext"));
    Write(form, "ACC_DEC_TIME", T(form, "C101") + QLatin1Char(' ') + timeUnit + QStringLiteral(" / ") + T(form, "C102") +
                                    QLatin1Char(' ') + timeUnit);
    Write(form, "HANDMODE_REF", Pos(form, "P501") == 0 ? QStringLiteral("Analog Input A1 (0-10V)")
                                                       : QStringLiteral("Preset ") + V(form, "P502"));
    // Uses the number held for the set-point display, not the text of a control. Its unit label is
    // written in ShowWizard from the position of P1-02.
    Write(form, "PUMP_SCALING", FormatFixed(form.setpointDisplay.value, form.setpointDisplay.precision, 32) +
                                    QLatin1Char(' ') + form.Label(QStringLiteral("SCALING_UNITS")));
    Write(form, "PUMP_FEEDBACK_LOSS", FeedbackLossText(form, indicators));
    Write(form, "PUMP_START_LEVEL", indicators.Led(WizardLed::StartLevel) ? StartLevelText(form) : Disabled);
    Write(form, "LOW_FEEDBACK", indicators.Led(WizardLed::LowFeedback)
                                    ? QStringLiteral("Below ") + V(form, "P107") + QStringLiteral(", fault after ") + V(form, "P108")
                                    : Disabled);
    // The units are borrowed from P1-07 and P1-08, so the high limit reads in the same units as
    // the low one. V() would look for labels named after P1-09 and P1-10 instead.
    Write(form, "HIGH_FEEDBACK",
          indicators.Led(WizardLed::HighFeedback)
              ? QStringLiteral("Above ") + T(form, "P109") + QLatin1Char(' ') + form.Label(QStringLiteral("P107Ext")) +
                    QStringLiteral(", fault after ") + T(form, "P110") + QLatin1Char(' ') + form.Label(QStringLiteral("P108Ext"))
              : Disabled);
    if (const std::optional<QString> sleep = SleepText(form, indicators)) Write(form, "PUMP_SLEEP_MODE", *sleep);
    Write(form, "NOT_MAINTAIN_SETPOINT",
          indicators.Led(WizardLed::Protection)
              ? QStringLiteral("Fault system when system regulation error exceeds ") + V(form, "P111") +
                    QStringLiteral(" for ") + V(form, "P112")
              : Disabled);
    const char *inputLabels[] = {"H1S", "H2S", "H3S", "H4S", "H5S"};
    for (size_t i = 0; i < 5; ++i) Write(form, inputLabels[i], ListText(form, DigitalInputs[i]));
    Write(form, "M1M2", ListText(form, "H201"));
    Write(form, "M3M4", ListText(form, "H202"));
    // Below position 3, O1-02 names the monitor itself. From 3 on it points to the user monitor,
    // so both the text and the unit come from O1-01.
    Write(form, "Line1", Pos(form, "O102") >= 3
                             ? ListText(form, "O101") + QLatin1Char(' ') + UserMonitorUnitText(form, Pos(form, "O101"))
                             : MonitorLine(form, "O102"));
    Write(form, "Line2", MonitorLine(form, "O107"));
    Write(form, "Line3", MonitorLine(form, "O108"));
    FillPrechargeAndThrust(form, indicators);
}

void FillSummaryAfterInputCheck(WizardForm &form, const WizardIndicators &indicators)
{
    const int cycling = Pos(form, "P208");
    // Either condition disables the line: an unlit indicator, or P2-08 at 0 even while the
    // indicator is lit.
    if (!indicators.Led(WizardLed::OverCycling) || cycling == 0) {
        Write(form, "PUMP_OVER_CYCLING", Disabled);
    } else {
        // Rounding serves just to choose between singular and plural; the count is shown as
        // entered. A value of 1.2 rounds to 1 and reads "time", while 2 reads "times".
        const QString times = T(form, "P206") + (std::nearbyint(Num(form, "P206")) == 1
                                                     ? QStringLiteral(" time during normal operation")
                                                     : QStringLiteral(" times during normal operation"));
        if (cycling == 1) Write(form, "PUMP_OVER_CYCLING", QStringLiteral("Show alarm when system cycles ") + times);
        if (cycling == 2) Write(form, "PUMP_OVER_CYCLING", QStringLiteral("Fault when system cycles ") + times);
        if (cycling == 3)
            Write(form, "PUMP_OVER_CYCLING", QStringLiteral("Compensate set-point by ") + V(form, "P209") +
                                                 QStringLiteral(" when system cycles ") + times);
    }
    Write(form, "PI_CONTROL", ReverseDirection(form) ? QStringLiteral("Reverse Operation") : QStringLiteral("Normal Operation"));
    Write(form, "PI_CONTROL2", QStringLiteral("Proportional Gain: ") + T(form, "B502") + QStringLiteral(", Integral Time: ") +
                                   V(form, "B503"));
    if (!indicators.Led(WizardLed::Restart)) {
        Write(form, "AUTO_RESTART_INFO", Disabled);
        return;
    }
    const WizardChoices &c = form.choices;
    // This array, the restart indicators and the name parts below share one index, so their order
    // must change together. Index 3, for example, is the first box of P4-08, the fourth indicator
    // and "SP ".
    const std::array<bool, 6> checked = {c.restartP407[0], c.restartP407[1], c.restartP407[2],
                                         c.restartP408[0], c.restartP408[1], c.restartP408[2]};
    const char *parts[] = {"LL ", "HL ", "TL ", "SP ", "LOP ", "POC"};
    QString restarts;
    // A ticked box is listed only while its own indicator is lit too, so a restart ticked for a
    // feature whose indicator is off does not appear. With no part left, the standard text stands
    // alone without its comma.
    for (size_t k = 0; k < checked.size(); ++k)
        if (checked[k] && indicators.restartLeds[k].lit) restarts += QLatin1String(parts[k]);
    Write(form, "AUTO_RESTART_INFO",
          restarts.isEmpty() ? QStringLiteral("Pemtra Std") : QStringLiteral("Pemtra Std, ") + restarts);
}

std::optional<QString> DigitalInputCheck(const WizardForm &form)
{
    // On the digital I/O page the user is fixing the inputs: nothing is reported.
    if (!form.wizardShown || form.activePage == DigitalIoPage) return std::nullopt;
    std::array<int, 5> codes{};
    // Inputs are compared by the option code taken from the selected text, not by list position.
    for (size_t i = 0; i < codes.size(); ++i) codes[i] = WizardOptionCode(ListText(form, DigitalInputs[i]), 1);
    for (size_t i = 0; i < codes.size(); ++i)
        for (size_t j = i + 1; j < codes.size(); ++j) {
            // Two inputs on 0x24 pass, while two on 0x10 fail. Both ends of the exempt range, 0x20
            // and 0x2F, may repeat. The first clash ends the check.
            const int code = codes[i];
            // Multi-function codes 0F and 20 to 2F may repeat.
            if (code == codes[j] && code != 0x0F && (code < 0x20 || code > 0x2F))
                return QStringLiteral("OPE03: Digital input configuration is incorrect, no duplicate functions are allowed.");
        }
    // Two equal fast-stop codes were already reported as duplicates above, so a count over 1 here
    // means that 0x15 and 0x17 are both in use.
    const auto fastStops = std::count_if(codes.begin(), codes.end(), [](int c) { return c == 0x15 || c == 0x17; });
    if (fastStops > 1)
        return QStringLiteral("OPE03: Digital input configuration is incorrect, no duplicate functions are allowed."
                              "Digital input configuration is incorrect, fast-stop NO and NC commands are not allowed.");
    return std::nullopt;
}

MultiplexSummary BuildMultiplexSummary(WizardForm &form, WizardIndicators &indicators)
{
    MultiplexSummary result;
    // Runs ahead of the early returns, so the warnings are brought up to date even when the pump
    // count is 0. Because it changes the indicators, callers must read them for the warning list
    // after this call.
    SetMultiplexWarnings(form, indicators);
    // The network summary depends on P9-08 and P9-12; neither the pump choice nor P3-01 is
    // consulted.
    if (form.config->summary == SummaryVariant::NetworkMultiplex) {
        result.multiInfoShown = result.multiplexLit = true;
        NetworkLines(form, result.details);
        return result;
    }
    const int pumps = form.choices.pumpCount;
    // A single pump has no multiplex operation: the label reads disabled and the detail entries
    // stay empty, which clears older sentences once the caller copies them.
    if (pumps == 0) {
        Write(form, "MULTIPLEX_OPERATION", Disabled);
        return result;
    }
    result.multiInfoShown = result.multiplexLit = true;
    const int mode = Pos(form, "P301");
    const char *lines[] = {"Lead/Lag based on output frequency", "Lead/Lag based on feedback signal",
                           "Lead/Lag based on output frequency and feedback"};
    // This test must stay ahead of the array access below, as a negative position from a list
    // without a selection would index before the first line.
    if (mode < 0 || mode > 2) return result;
    Write(form, "MULTIPLEX_OPERATION", QString::fromLatin1(lines[mode]));
    if (pumps == 1 || pumps == 2) ContactorSentences(form, mode, pumps == 2, result.details);
    return result;
}

QString MultiplexDetailsText(const std::array<QString, 5> &details, int count)
{
    QString text = QStringLiteral("Multiplex Operation Details\r\r");
    // Both limits are needed: a count of 7 still stops after the five entries, and a count of 0 or
    // less gives the heading alone. An empty entry within the count still adds its line breaks.
    for (int i = 0; i < count && i < static_cast<int>(details.size()); ++i)
        text += details[static_cast<size_t>(i)] + QStringLiteral("\r\r");
    return text;
}

} // namespace pemtra
