/*
 * Reads a drive software definition file and lays its changes over the built-in parameter and
 * monitor tables. LoadFlashFile feeds each line to FlashFileLoad, which sends it to the handler of
 * the current section; the handlers change staged copies of records, not the tables. The staged
 * records reach the tables only after the whole file has passed and the mode is 1. Errors travel
 * through the shared FileReaderState: a handler reports the fault, sets LoadCancelled and returns,
 * and the read loop then ends. The software number and serial settings are not staged and go
 * straight into their global records.
 */
#include "drive_model/SoftwareDefinitionFile.h"

#include "drive_model/Formatting.h"
#include "drive_model/TextFileMachinery.h"
#include "platform/MessageLayer.h"
#include "platform/Reg.h"

#include <QDateTime>
#include <QFileInfo>
#include <QLocale>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <optional>

namespace pemtra {

// Four is the least width, not a limit: 42 gives "0042.PTF" and 12345 gives "12345.PTF".
QString FlashFileName(uint16_t softwareNumber)
{
    return QStringLiteral("%1.PTF").arg(softwareNumber, 4, 10, QLatin1Char('0'));
}

namespace {

// Longest text kept of a field or list item; SplitFlashLine drops further characters without an
// error.
constexpr int FieldLength = 50;
constexpr int CaseTitleLength = 20;

// The program folder and a name FlashFileName made; empty for any other name.
QString DefinitionFilePath(const QString &fileName)
{
    // Building the name again from its number rejects other spellings: "00042.PTF" has five
    // digits, but 42 gives "0042.PTF". As only digits come before the ending, the path cannot
    // leave the program folder.
    if (ProgramPaths.ProgramPath.isEmpty() || !fileName.endsWith(QLatin1String(".PTF"))) return {};
    const QString digits = fileName.chopped(4);
    if (digits.size() < 4 || digits.size() > 5) return {};
    for (QChar c : digits)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return {};
    const uint number = digits.toUInt();
    if (number > 65535 || FlashFileName(static_cast<uint16_t>(number)) != fileName) return {};
    return ProgramPaths.ProgramPath + QLatin1Char('/') + fileName;
}

struct Keyword {
    const char *text;
    double value;
};

// Keywords that stand for values the drive software works out itself.
constexpr Keyword DefaultKeywords[] = {
    {"MININPV", -1000000}, {"MAXINPV", -1000001}, {"DCBUSLVN", 1000001}, {"MINDCBUS", -1000002},
    {"MAXDCBUS", 1000002}, {"MAXINPV08", 1000000}, {"INVRC01", -999999}, {"INVRC02", -999998},
    {"INVRC03", -999997},  {"INVRC04", -999996},  {"INVRCI4+5", -999995}, {"INVRC06", -999994},
    {"INVRC07", -999993},  {"INVRC08", -999992},  {"INVRC09", -999991},   {"INVRC10", -999990},
};
constexpr Keyword MinimumKeywords[] = {
    {"MININPV", -1000000}, {"MINDCBUS", -1000001}, {"INVRC01", -999999}, {"INVRC02", -999998},
    {"INVRC03", -999997},  {"INVRC04", -999996},   {"INVRC05", -999995}, {"INVRC06", -999994},
    {"INVRC07", -999993},  {"INVRC08", -999992},   {"INVRC09", -999991}, {"INVRC10", -999990},
};
// The same word can have another number in each column: INVRC10 is -999990 as a minimum and 999999
// as a maximum. A field must therefore be looked up in the table of its own column.
constexpr Keyword MaximumKeywords[] = {
    {"MAXINPV", 1000000}, {"MAXDCBUS", 1000001}, {"INVRC10", 999999}, {"INVRC11", 999998},
    {"INVRC12", 999997},  {"INVRC13", 999996},   {"INVRC14", 999995}, {"INVRC15", 999994},
    {"INVRC16", 999993},  {"INVRC17", 999992},   {"INVRC18", 999991}, {"INVRC19", 999990},
    {"INVRC20", 999989},
};
constexpr Keyword ScaleKeywords[] = {{"INVRSTEP", 999100}};

// Keywords are compared first, exactly and with their case; other text goes on to TextToDecimal.
// The array is passed by reference so that N follows the table and a new keyword needs no count
// changed.
template <size_t N>
std::optional<double> NumberOrKeyword(const QString &field, const Keyword (&keywords)[N])
{
    for (const Keyword &k : keywords)
        if (field == QLatin1String(k.text)) return k.value;
    return TextToDecimal(field);
}

// Accepts ASCII digits only. QChar::isDigit would also accept digits of other scripts, and
// subtracting '0' from those in LeadingNumber would give a wrong number.
bool IsDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// Records keep their numbers as floats; a number beyond them would arrive as an infinity.
bool FitsFloat(double value) { return std::fabs(value) <= std::numeric_limits<float>::max(); }

bool IsAllowedScale(double scale)
{
    // Exact comparison works because these powers of ten have exact double values.
    return scale == 1 || scale == 10 || scale == 100 || scale == 1000 || scale == 10000;
}

// The number a line begins with: letter, digit, "-", two digits.
struct LineNumber {
    // letter keeps the case of the line, and numberText keeps the leading zero, so Text() gives
    // back "b1-01" as it was written.
    QChar letter;
    QChar digit;
    uint16_t number = 0;
    QString numberText;
    QString Text() const { return QString(letter) + digit + QLatin1Char('-') + numberText; }
};

// Looks at the first five characters only: "b1-01,Name" gives letter b, digit 1 and number 1.
// `letters` must be in upper case, since the line's letter is raised before the search.
std::optional<LineNumber> LeadingNumber(const QString &line, const QString &letters)
{
    if (line.size() < 5 || !letters.contains(line.at(0).toUpper()) || !IsDigit(line.at(1)) ||
        line.at(2) != QLatin1Char('-') || !IsDigit(line.at(3)) || !IsDigit(line.at(4)))
        return std::nullopt;
    LineNumber n;
    n.letter = line.at(0);
    n.digit = line.at(1);
    n.numberText = line.mid(3, 2);
    n.number = static_cast<uint16_t>((line.at(3).unicode() - '0') * 10 + (line.at(4).unicode() - '0'));
    return n;
}

// Ignores the case of the letter. More than one record can match, so the callers that change
// records go through the whole table instead of stopping at the first match.
bool Matches(const ParameterDef &def, const LineNumber &n)
{
    return def.GroupLetter.toUpper() == n.letter.toUpper() && def.GroupDigit == n.digit && def.Number == n.number;
}

// A parameter or monitor definition line, checked.
struct Definition {
    // Numbers stay doubles here so that ranges are compared before Redefine narrows them to float.
    // Check fills this in step by step, so after a failed Check it is only partly set.
    LineNumber id;
    QString name;
    QString unit;
    uint16_t reg = 0;
    std::array<double, 4> values{};
    double minimum = 0;
    double maximum = 0;
    double scale = 1;
    std::array<bool, 4> exists{};
    std::optional<int32_t> type;  // none: not a number
    bool changeableWhileRunning = false;
};

// A table as the file has changed it so far. A record is copied when a line
// first changes it, so a file that touches a few records does not copy the
// whole table, and the table itself stays as it was until ApplyTo.
template <typename Table>
class StagedTable {
public:
    // Keeps a reference, so the base table must outlive this object and stay unchanged until
    // ApplyTo.
    explicit StagedTable(const Table &base) : m_base(base) {}

    int Count() const { return m_base.Count; }
    // Gives the staged copy if there is one, so a later line sees what earlier lines changed. A
    // reference taken before the first Change of that index still shows the base record.
    const ParameterDef &operator[](int index) const
    {
        const auto changed = m_changed.find(index);
        return changed == m_changed.end() ? m_base[index] : changed->second;
    }
    // try_emplace copies the base record on the first call for an index; later calls return the
    // same copy and so add to it. References stay valid while other records are staged, because
    // map nodes do not move.
    ParameterDef &Change(int index) { return m_changed.try_emplace(index, m_base[index]).first->second; }
    void ApplyTo(Table &table) const
    {
        for (const auto &[index, def] : m_changed) table[index] = def;
    }

private:
    const Table &m_base;
    std::map<int, ParameterDef> m_changed;
};

using StagedParameters = StagedTable<ParameterTableType>;
using StagedMonitors = StagedTable<MonitorTableType>;

// Handles one load. It holds references to the staged tables and the reader, which LoadFlashFile
// keeps alive, and leaves the current section in FileReaderState between calls of Line.
class FlashFileLoad {
public:
    FlashFileLoad(const QString &name, StagedParameters &parameters, StagedMonitors &monitors, TextFileReader &file)
        : m_name(name), m_parameters(parameters), m_monitors(monitors), m_file(file)
    {
    }

    void Line(const QString &raw);
    bool EndChecks();
    std::array<QString, 3> caseTitles;

private:
    // Only shows the message and sets the flag; it does not leave the handler. Each caller must
    // return by itself, or it would go on working with a line already refused.
    void Fail(const QString &text)
    {
        platform::showMessage(platform::MessageIcon::Error, m_name + text, platform::ButtonOk);
        FileReaderState.LoadCancelled = true;
    }
    QString LineNo() const { return FileReaderState.LineNumberText; }
    bool Header(const QString &header);
    void FlashNumberLine(QString line);
    void SerialAddressLine(const QString &raw);
    void MonitorLine(const QString &line);
    void ParameterLine(const QString &line);
    void DefaultLine(const QString &line);
    bool Split(const QString &line, int count, QStringList &fields);
    bool Check(const QStringList &fields, const LineNumber &id, Definition &d);
    bool ReadOptionList(const Definition &d, OptionList &list);
    void Redefine(ParameterDef &def, const Definition &d, const VersionSet &versions);
    void WidenVersions(const QString &groups);

    QString m_name;
    StagedParameters &m_parameters;
    StagedMonitors &m_monitors;
    TextFileReader &m_file;
};

// Returns true for any known header, even a refused one, so that Line does not also treat it as
// data. Parameters are refused until number and name were seen, and if both are missing both
// messages appear.
bool FlashFileLoad::Header(const QString &header)
{
    static const struct {
        const char *text;
        TextSection section;
    } headers[] = {
        {"[FLASH FILE INFORMATION]", TextSection::FlashFileInformation},
        {"[FLASH NO.]", TextSection::FlashNumber},
        {"[FLASH NAME]", TextSection::FlashName},
        {"[FLASH PARAMETERS]", TextSection::FlashParameters},
        {"[FLASH MONITOR]", TextSection::FlashMonitor},
        {"[DEFAULT PARAMETERS]", TextSection::DefaultParameters},
        {"[CASE TITLE]", TextSection::CaseTitle},
        {"[SERIAL ADDRESS]", TextSection::SerialAddress},
    };
    for (const auto &h : headers) {
        if (header != QLatin1String(h.text)) continue;
        if (h.section == TextSection::FlashParameters &&
            (!FileReaderState.FlashNumberSeen || !FileReaderState.FlashNameSeen)) {
            if (!FileReaderState.FlashNumberSeen)
                Fail(QStringLiteral(" software version information must be set before parameter section!, flash "
                                    "file not loaded!"));
            if (!FileReaderState.FlashNameSeen)
                Fail(QStringLiteral(" Flash ID Name information must be set before parameter section!, flash file "
                                    "not loaded!"));
            return true;
        }
        FileReaderState.Section = h.section;
        return true;
    }
    return false;
}

void FlashFileLoad::Line(const QString &raw)
{
    QString line = raw;
    TrimLeadingBlanks(line);
    TrimTrailingBlanks(line);
    // Read before Header can change it; a header line ends here, so its new section starts with
    // the next line.
    const TextSection section = FileReaderState.Section;
    // Names and units must keep their case in these sections, so the line is not raised for the
    // header test either. While one of them is current, the next header is recognised only in
    // upper case.
    const bool ownCase = section == TextSection::FlashName || section == TextSection::FlashParameters ||
                         section == TextSection::FlashMonitor;
    const QString upper = line.toUpper();
    if (Header(ownCase ? line : upper)) return;

    switch (section) {
    case TextSection::FlashNumber:
        FlashNumberLine(upper);
        break;
    case TextSection::FlashName:
        // The name is only noted as present; its text is not stored.
        if (!line.isEmpty()) FileReaderState.FlashNameSeen = true;
        break;
    case TextSection::CaseTitle:
        // The count is raised before use, so titles fill slots 1 and 2, and further lines are
        // ignored.
        if (!upper.isEmpty() && FileReaderState.CaseTitleCount < 2)
            caseTitles[static_cast<size_t>(++FileReaderState.CaseTitleCount)] = upper.left(CaseTitleLength);
        break;
    case TextSection::SerialAddress:
        // Gets the untrimmed line: the key letter must be the first character, and a leading blank
        // makes the line match nothing.
        SerialAddressLine(raw);
        break;
    case TextSection::FlashMonitor:
        MonitorLine(line);
        break;
    case TextSection::FlashParameters:
        ParameterLine(line);
        break;
    case TextSection::DefaultParameters:
        DefaultLine(upper);
        break;
    default:
        break;  // before the first header, and [FLASH FILE INFORMATION]
    }
}

void FlashFileLoad::FlashNumberLine(QString line)
{
    // `line` is a copy, so the blanks can be removed here: "1 2 3 4" is read as 1234. A blank line
    // is no error.
    RemoveBlanks(line);
    if (line.isEmpty()) return;
    // "12A" or a number beyond 16 bits is as wrong as a number that is too long.
    const std::optional<int32_t> number = line.size() >= 7 ? std::nullopt : TextToIntInRange(line, 0, 65535);
    if (!number) {
        Fail(QStringLiteral(" FLASH NO. line Error, flash file not loaded!"));
        return;
    }
    // Written at once, so the number remains in FileDriveInfo even if a later line stops the load.
    FileDriveInfo.SoftwareNumber = *number;
    FileReaderState.FlashNumberSeen = true;
}

void FlashFileLoad::SerialAddressLine(const QString &raw)
{
    if (raw.isEmpty()) return;
    if (raw == QLatin1String("AUTO INIT MODE")) {
        FlashDefinitionInfo.AutoInitMode = true;
        return;
    }
    if (raw == QLatin1String("NO AUTO INIT MODE")) {
        FlashDefinitionInfo.AutoInitMode = false;
        return;
    }
    const QChar kind = raw.at(0);
    if (kind == QLatin1Char('E')) {
        QString unit = raw.mid(1);
        TrimLeadingBlanks(unit);
        TrimTrailingBlanks(unit);
        FlashDefinitionInfo.ReferenceUnitText = unit;
        return;
    }
    if (raw.size() < 2) return;
    switch (kind.toUpper().unicode()) {
    case 'H':
    case 'L': {
        // "H400" sets the maximum to 400. A bad number keeps the earlier limit and clears
        // RangeValid, which the next valid H, L or P line sets again.
        const auto value = TextToIntInRange(raw.mid(1, 6), 0, 65535);
        FlashDefinitionInfo.RangeValid = value.has_value();
        if (value && kind.toUpper() == QLatin1Char('H')) FlashDefinitionInfo.SerialMaximum = *value;
        if (value && kind.toUpper() == QLatin1Char('L')) FlashDefinitionInfo.SerialMinimum = *value;
        break;
    }
    case 'P': {
        // Takes the signed 16-bit range here; zero, negative steps and steps that are no power of
        // ten are left to EndChecks.
        const auto value = TextToIntInRange(raw.mid(1, 5), -32768, 32767);
        FlashDefinitionInfo.RangeValid = value.has_value();
        if (value) FlashDefinitionInfo.SerialStep = *value;
        break;
    }
    case 'S': {
        const auto value = TextToIntInRange(raw.mid(1, 5), 0, 65535);
        // The register's own flag decides whether DefinitionFileControlRegisters uses it, so a bad
        // R line does not undo a good S line.
        FlashDefinitionInfo.RegistersValid = FlashDefinitionInfo.OperationRegisterValid = value.has_value();
        if (value) FlashDefinitionInfo.OperationRegister = *value;
        break;
    }
    case 'R': {
        const auto value = TextToIntInRange(raw.mid(1, 5), 0, 65535);
        FlashDefinitionInfo.RegistersValid = FlashDefinitionInfo.ReferenceRegisterValid = value.has_value();
        if (value) FlashDefinitionInfo.ReferenceRegister = *value;
        break;
    }
    default:
        break;
    }
}

bool FlashFileLoad::Split(const QString &line, int count, QStringList &fields)
{
    switch (SplitFlashLine(line, count, fields)) {
    case FlashSplitResult::Ok:
        return true;
    case FlashSplitResult::TooMany:
        Fail(QStringLiteral(" To many variables in Parameter line ") + LineNo() +
             QStringLiteral(" Error, flash file not loaded!"));
        return false;
    case FlashSplitResult::TooFew:
        Fail(QStringLiteral(" To few variables in Parameter line ") + LineNo() +
             QStringLiteral(" Error, flash file not loaded!"));
        return false;
    }
    return false;
}

// Checks the 18 fields of a definition: number, name, unit, register, four defaults, minimum,
// maximum, scale, four mode flags, type, running flag and one further number. The first fault is
// reported and ends the check. The order matters, since the defaults are compared with limits
// already stored in `d`.
bool FlashFileLoad::Check(const QStringList &fields, const LineNumber &id, Definition &d)
{
    // Fields are counted from 1 here, while fields.at counts from 0: numeric(4) reads
    // fields.at(3), the register.
    auto numeric = [&](int field) {
        QString text = fields.at(field - 1);
        RemoveBlanks(text);
        return text;
    };
    auto flag = [&](int field, QLatin1Char letter) { return numeric(field).toUpper() == QString(letter); };
    const QString rangeError = QStringLiteral(" Range check Error in line : ") + LineNo() +
                               QStringLiteral(", flash file not loaded!");
    const QString defaultError = QStringLiteral(" Default value not in range in Line : ") + LineNo() +
                                 QStringLiteral(", flash file not loaded!");

    d.id = id;
    d.name = fields.at(1);
    TrimLeadingBlanks(d.name);
    TrimTrailingBlanks(d.name);
    d.name = d.name.left(ParameterDef::NameLength);
    d.unit = fields.at(2);
    TrimLeadingBlanks(d.unit);
    TrimTrailingBlanks(d.unit);
    d.unit = d.unit.left(ParameterDef::UnitLength);
    for (size_t m = 0; m < 4; ++m) d.exists[m] = flag(12 + static_cast<int>(m), QLatin1Char('V'));
    d.changeableWhileRunning = flag(17, QLatin1Char('R'));
    // A missing or bad type is no error yet; MonitorLine and ParameterLine turn it into -1 and
    // refuse it with their own message.
    d.type = TextToIntInRange(numeric(16), 0, 255);

    // Numbers that do not fit their field are line errors, never a program stop.
    const auto reg = TextToIntInRange(numeric(4), 0, 65535);
    const auto minimum = NumberOrKeyword(numeric(9), MinimumKeywords);
    const auto maximum = NumberOrKeyword(numeric(10), MaximumKeywords);
    const auto further = TryStrToInt(numeric(18));  // kept by the drive's own tools; no record field holds it
    // Testing just the two limits for float range is enough, because each default must lie between
    // them further down.
    if (!reg || !minimum || !maximum || !further || *minimum > *maximum || !FitsFloat(*minimum) ||
        !FitsFloat(*maximum)) {
        Fail(rangeError);
        return false;
    }
    d.reg = static_cast<uint16_t>(*reg);
    d.minimum = *minimum;
    d.maximum = *maximum;

    const auto scale = NumberOrKeyword(numeric(11), ScaleKeywords);
    if (!scale || !IsAllowedScale(*scale)) {
        Fail(defaultError);
        return false;
    }
    d.scale = *scale;
    const bool list = d.type && *d.type == 1;
    for (size_t m = 0; m < 4; ++m) {
        const QString text = numeric(5 + static_cast<int>(m));
        std::optional<double> value;
        // Defaults of a list parameter are option codes, so they must be whole numbers and the
        // keywords are not looked up.
        if (list) {
            if (const auto whole = TryStrToInt(text)) value = *whole;
        } else {
            value = NumberOrKeyword(text, DefaultKeywords);
        }
        // Each of the four modes must pass, including modes whose exists flag is off.
        if (!value || *value < d.minimum || *value > d.maximum) {
            Fail(defaultError);
            return false;
        }
        d.values[m] = *value;
    }
    return true;
}

// Needs a definition that passed Check, since the casts to float and to the 8-bit type rely on its
// ranges. It does not touch Options; ParameterLine sets those itself.
void FlashFileLoad::Redefine(ParameterDef &def, const Definition &d, const VersionSet &versions)
{
    def.Register = d.reg;
    def.Name = d.name;
    def.Unit = d.unit;
    for (size_t m = 0; m < 4; ++m) def.Values[m] = static_cast<float>(d.values[m]);
    def.Minimum = static_cast<float>(d.minimum);
    def.Maximum = static_cast<float>(d.maximum);
    def.Scale = static_cast<float>(d.scale);
    def.ExistsInMode = d.exists;
    def.Type = static_cast<uint8_t>(d.type.value_or(0));
    def.Versions = versions;
    def.ChangeableWhileRunning = d.changeableWhileRunning;
    // The new defaults are what the editors, the overview and the writer compare with.
    def.Default = def.ActiveValue();
    // Replaces the staged value too, so an edit made before the load gives way to the file's
    // default.
    def.StagedValue = def.ActiveValue();
}

void FlashFileLoad::MonitorLine(const QString &line)
{
    if (line.isEmpty()) return;  // blank lines between definitions
    QString checked = line;
    // Only the first letter is raised, so name and unit keep their case; the empty line has
    // already returned, so index 0 exists.
    checked[0] = checked.at(0).toUpper();
    const auto id = LeadingNumber(checked, QStringLiteral("U"));
    // Monitors run from U1-01 to U1-44; anything else is refused before the fields are split.
    if (!id || id->digit != QLatin1Char('1') || id->number < 1 || id->number > 44) {
        Fail(QStringLiteral(" Unknown Parameter line : ") + LineNo() + QStringLiteral(", flash file not loaded!"));
        return;
    }
    QStringList fields;
    Definition d;
    if (!Split(checked, 18, fields) || !Check(fields, *id, d)) return;
    const int type = d.type.value_or(-1);
    // A list type passes all checks but changes nothing, and the load goes on.
    if (type == 1) return;
    if (!(type == 0 || (type >= 3 && type <= 8) || type == 12)) {
        Fail(QStringLiteral(" Unknown Type specified in Line : ") + LineNo() + QStringLiteral(", flash file not loaded!"));
        return;
    }
    bool found = false;
    for (int i = 1; i <= m_monitors.Count(); ++i) {
        if (!Matches(m_monitors[i], *id)) continue;
        found = true;
        Redefine(m_monitors.Change(i), d, VersionsFrom(5));
    }
    if (!found)
        Fail(QStringLiteral(" UNKNOWN MONITOR PARAMETER : LIST ") + id->Text() +
             QStringLiteral("! flash file not loaded!"));
}

void FlashFileLoad::WidenVersions(const QString &groups)
{
    // Pairs of letter and digit, e.g. "E3E4E5".
    for (int i = 1; i <= m_parameters.Count(); ++i) {
        const ParameterDef &def = m_parameters[i];
        // Takes two characters at a time: "E3E4E5" tests E3, E4 and E5. Unlike Matches, this
        // compares the letter with its case. Only Versions changes; limits and defaults stay.
        for (qsizetype g = 0; g + 1 < groups.size(); g += 2)
            if (def.GroupLetter == groups.at(g) && def.GroupDigit == groups.at(g + 1))
                m_parameters.Change(i).Versions = VersionsFrom(8);
    }
}

void FlashFileLoad::ParameterLine(const QString &line)
{
    // Blank and very short lines are skipped without an error. The two fixed lines below have 14
    // and 13 characters and so get past this test.
    if (line.size() <= 11) return;
    // The two fixed lines must be tested before LeadingNumber, which would refuse them because
    // they do not begin with a parameter number.
    if (line == QLatin1String("MOTOR 2 SELECT")) {
        WidenVersions(QStringLiteral("E3E4E5"));
        return;
    }
    if (line == QLatin1String("1040 SOFTWARE")) {
        WidenVersions(QStringLiteral("E3E4E5F8F9"));
        return;
    }
    const auto id = LeadingNumber(line, QStringLiteral("ABCDEFHLNOP"));
    if (!id) {
        Fail(QStringLiteral(" Unknown Parameter line : ") + LineNo() + QStringLiteral(", flash file not loaded!"));
        return;
    }
    QStringList fields;
    Definition d;
    if (!Split(line, 18, fields) || !Check(fields, *id, d)) return;
    const int type = d.type.value_or(-1);

    int first = 0;
    // The first match stands for the parameter in the type test; the staged table is read, so a
    // type changed by an earlier line counts.
    for (int i = 1; i <= m_parameters.Count() && first == 0; ++i)
        if (Matches(m_parameters[i], *id)) first = i;
    // A line may not turn a number into a list or the reverse, except for the P group, where the
    // file may give a new type.
    if (id->letter.toUpper() != QLatin1Char('P') && first != 0 && m_parameters[first].Type != type) {
        Fail((m_parameters[first].Type == 1 ? QStringLiteral(" Parameter is a Drop Down List in line : ")
                                            : QStringLiteral(" Parameter is not a Drop Down List in line : ")) +
             LineNo() + QStringLiteral(", flash file not loaded!"));
        return;
    }

    OptionList list;
    if (type == 1) {
        // The option lines are taken straight from the reader, so the main loop goes on with the
        // line after [LIST END].
        if (!ReadOptionList(d, list)) return;
    } else if (type != 0) {
        Fail(QStringLiteral(" Unknown Type specified in Line : ") + LineNo() + QStringLiteral(", flash file not loaded!"));
        return;
    }
    if (first == 0) {
        Fail(QStringLiteral(" UNKNOWN PARAMETER : LIST ") + id->Text() + QStringLiteral("! flash file not loaded!"));
        return;
    }
    // Starts at the first match, as no earlier record fits, and gives every matching record the
    // same definition and options.
    for (int i = first; i <= m_parameters.Count(); ++i) {
        if (!Matches(m_parameters[i], *id)) continue;
        ParameterDef &def = m_parameters.Change(i);
        Redefine(def, d, VersionsFrom(8));
        def.Options = list;  // empty for a numeric parameter
    }
}

// Reads the lines from [LIST START] to [LIST END] that follow a list parameter. An item such as
// "0A-Text,V,V,,V;" has the code 10, its text and one flag for each of the four modes. The lines
// are not trimmed, so the markers must match exactly. `d` must have passed Check, because its
// limits and defaults are used here.
bool FlashFileLoad::ReadOptionList(const Definition &d, OptionList &list)
{
    const QString number = d.id.Text();
    auto listError = [&](const QString &what, const QString &tail) {
        Fail(QLatin1Char(' ') + what + QStringLiteral(" : LIST ") + number + tail);
        return false;
    };
    QString line;
    if (m_file.AtEnd()) {
        Fail(QStringLiteral(" Unexpected end of flash file! flash file not loaded"));
        return false;
    }
    if (!m_file.ReadLine(line)) return false;
    if (line != QLatin1String("[LIST START]"))
        return listError(QStringLiteral("LIST HEADER DOES NOT MATCH"), QStringLiteral(" flash file not loaded!"));

    // Starts below every code, so that 00 can be the first item.
    int previous = -1;
    for (;;) {
        if (m_file.AtEnd()) {
            Fail(QStringLiteral(" Unexpected end of flash file! flash file not loaded!"));
            return false;
        }
        if (!m_file.ReadLine(line)) return false;
        if (line == QLatin1String("[LIST END]")) break;

        if (line.size() < 3)
            return listError(QStringLiteral("LIST ITEM ERROR"), QStringLiteral("! Flash file not loaded!"));
        const int high = HexDigitValue(line.at(0));
        const int low = HexDigitValue(line.at(1));
        if (high < 0 || low < 0 || (line.at(2) != QLatin1Char('-') && line.at(2) != QLatin1Char(':')))
            return listError(QStringLiteral("LIST ITEM IDENTIFICATION ERROR"),
                             QStringLiteral("! flash file not loaded!"));
        // Two hexadecimal digits: "1F" gives 1 * 16 + 15 = 31.
        const int code = high * 16 + low;
        // Requiring strictly rising codes also rules out duplicates.
        if (code <= previous)
            return listError(QStringLiteral("LIST ERROR, NOT IN ASCENDING ORDER!"),
                             QStringLiteral("! Flash file not loaded!"));
        if (code < d.minimum || code > d.maximum)
            return listError(QStringLiteral("LIST ERROR, LIST ITEM NOT IN SPECIFIED RANGE!"),
                             QStringLiteral("! Flash file not loaded!"));
        // Tested before the count is raised, so a full list of Capacity items passes and the next
        // item is refused.
        if (list.Count + 1 > OptionList::Capacity)
            return listError(QStringLiteral("MAX. NUMBER OF ITEMS EXCEEDED"), QStringLiteral("! flash file not loaded!"));
        const qsizetype end = line.indexOf(QLatin1Char(';'));
        const QStringList parts = end < 0 ? QStringList() : line.left(end).split(QLatin1Char(','));
        // Exactly the text and four flags. A line without a semicolon gives no parts, and a comma
        // inside the text gives one too many; both are refused.
        if (parts.size() != 5) return listError(QStringLiteral("LIST ITEM ERROR"), QStringLiteral("!"));

        previous = code;
        const size_t k = static_cast<size_t>(++list.Count);
        // The text keeps its code in front; the default check below reads the code back from the
        // first two characters.
        list.Items[k] = parts.at(0).left(FieldLength);
        for (size_t m = 0; m < 4; ++m) {
            QString flag = parts.at(static_cast<qsizetype>(m) + 1);
            RemoveBlanks(flag);
            list.ModeFlags[k][m] = flag.toUpper() == QLatin1String("V");
        }
    }

    if (list.Count == 0)
        return listError(QStringLiteral("LIST CONTAINS NO ITEMS"), QStringLiteral(" flash file not loaded!"));
    // One match is enough: the search stops at the first mode whose default is a listed code
    // flagged for that same mode. If mode 0 has the default 2, an item "02-" with V in its first
    // flag passes the list.
    bool defaultListed = false;
    for (size_t m = 0; m < 4 && !defaultListed; ++m)
        for (int k = 1; k <= list.Count && !defaultListed; ++k) {
            const QString &item = list.Items[static_cast<size_t>(k)];
            const int code = HexDigitValue(item.at(0)) * 16 + HexDigitValue(item.at(1));
            defaultListed = code == d.values[m] && list.ModeFlags[static_cast<size_t>(k)][m];
        }
    if (!defaultListed) return listError(QStringLiteral("DEFAULT VALUE NOT IN LIST"), QStringLiteral("!"));
    return true;
}

void FlashFileLoad::DefaultLine(const QString &line)
{
    // The shortest full line, "B1-01,0,0,0,0;", has 14 characters; shorter ones are skipped
    // without an error.
    if (line.size() <= 13) return;
    const auto id = LeadingNumber(line, QStringLiteral("ABCDEFHLNOP"));
    if (!id) {
        Fail(QStringLiteral(" Unknown Parameter line : ") + LineNo() + QStringLiteral(", flash file not loaded!"));
        return;
    }
    QStringList fields;
    if (!Split(line, 5, fields)) return;
    const QString defaultError = QStringLiteral(" Default value not in range in Line : ") + LineNo() +
                                 QStringLiteral(", flash file not loaded!");
    std::array<float, 4> values{};
    for (size_t m = 0; m < 4; ++m) {
        QString text = fields.at(static_cast<qsizetype>(m) + 1);
        RemoveBlanks(text);
        // Only whole numbers are accepted here, and keywords are not looked up, unlike in a full
        // definition line.
        const auto value = TryStrToInt(text);
        if (!value) {
            Fail(defaultError);
            return;
        }
        values[m] = static_cast<float>(*value);
    }
    // P parameters take their defaults without a range check.
    const bool checked = id->letter.toUpper() != QLatin1Char('P');
    for (int i = 1; i <= m_parameters.Count(); ++i) {
        const ParameterDef &def = m_parameters[i];
        if (!checked || !Matches(def, *id)) continue;
        // Each of the four values must fit every matching record. The limits come from the staged
        // records, so limits set earlier by a parameter line apply.
        for (float v : values)
            if (v < def.Minimum || v > def.Maximum) {
                Fail(defaultError);
                return;
            }
    }
    // Runs after all matches were checked. A number that no record has changes nothing and is not
    // reported.
    for (int i = 1; i <= m_parameters.Count(); ++i) {
        if (!Matches(m_parameters[i], *id)) continue;
        ParameterDef &def = m_parameters.Change(i);
        def.Values = values;
        def.Default = def.ActiveValue();
        def.StagedValue = def.ActiveValue();
    }
}

// Tests what can be known only at the end of the file. The serial limits and step are checked only
// if the last H, L or P line was valid, so a file without such lines skips them.
bool FlashFileLoad::EndChecks()
{
    if (!FileReaderState.FlashNameSeen) {
        Fail(QStringLiteral(" FLASH NAME INFORMATION MISSING! flash file not loaded!"));
        return false;
    }
    if (!FileReaderState.FlashNumberSeen) {
        Fail(QStringLiteral(" software version is missing! flash file not loaded!"));
        return false;
    }
    if (FlashDefinitionInfo.RangeValid) {
        const int32_t step = FlashDefinitionInfo.SerialStep;
        // With only "L100" in the file the maximum is still 0, so 0 < 100 is refused; with only
        // "H400" the minimum is 0 and the default step of 100 passes.
        if (FlashDefinitionInfo.SerialMaximum < FlashDefinitionInfo.SerialMinimum) {
            Fail(QStringLiteral(" Serial max < Serial min! flash file not loaded!"));
            return false;
        }
        if (step == 0) {
            Fail(QStringLiteral(" Serial ref. step = 0! flash file not loaded!"));
            return false;
        }
        if (step != 1 && step != 10 && step != 100 && step != 1000 && step != 10000) {
            Fail(QStringLiteral(" Serial ref. step wrong 1,10,100,1000,10000! flash file not loaded!"));
            return false;
        }
    }
    return true;
}

} // namespace

// Cuts a line at commas and ends at the first semicolon, so what follows it is ignored. A line
// without a semicolon is accepted too. Empty fields in the middle pass and are left to the caller,
// but the last one must hold text.
FlashSplitResult SplitFlashLine(const QString &line, int count, QStringList &fields)
{
    fields.clear();
    // The first field is added before the loop, so that fields.last() exists from the first
    // character on.
    fields.append(QString());
    for (QChar c : line) {
        if (c == QLatin1Char(',')) {
            if (fields.size() == count) return FlashSplitResult::TooMany;
            fields.append(QString());
        } else if (c == QLatin1Char(';')) {
            if (fields.size() < count) return FlashSplitResult::TooMany;
            break;
        } else if (fields.last().size() < FieldLength) {
            fields.last() += c;
        }
    }
    if (fields.size() < count || fields.last().isEmpty()) return FlashSplitResult::TooFew;
    return FlashSplitResult::Ok;
}

// Loads one definition file. The serial settings, software number and reader state are reset
// before the path is even checked, so a failed load does not leave those of an earlier file in
// force. Returns true only if the whole file passed; with a mode other than 1 it is checked, but
// the tables stay unchanged.
bool LoadFlashFile(const QString &fileName, ParameterTableType &table, int mode)
{
    // Both serial limits start at 0 for a load: a file that gives only one of
    // them is checked against 0, not against the maximum of 400 that the
    // record holds from program start.
    FlashDefinitionInfo = {};
    FlashDefinitionInfo.SerialMaximum = 0;
    FileDriveInfo.SoftwareNumber = 0;
    FileDriveInfo.ControlMode = 99;
    FileReaderState.ResetForRead();

    const QString path = DefinitionFilePath(fileName);
    if (path.isEmpty()) {
        CheckFileError(1);
        return false;
    }
    TextFileReader file;
    if (!file.Open(path)) return false;

    // Every line works on staged records; the tables change only after the whole file passed.
    StagedParameters parameters(table);
    StagedMonitors monitors(MonitorTable);
    FlashFileLoad load(fileName, parameters, monitors, file);
    while (!file.AtEnd() && !FileReaderState.LoadCancelled) {
        QString line;
        if (!file.ReadLine(line)) return false;
        load.Line(line);
    }
    // Ends a cancelled load before anything is applied; the staged records are simply dropped.
    if (FileReaderState.LoadCancelled || !file.IsOpen()) {
        file.Close();
        return false;
    }
    // A failed close skips the end checks and their messages.
    if (!file.Close() || !load.EndChecks()) return false;

    if (mode == 1) {
        // Nothing after this point can refuse the file, so the tables get all of its changes or
        // none.
        parameters.ApplyTo(table);
        monitors.ApplyTo(MonitorTable);
        FlashDefinitionInfo.CaseTitles = load.caseTitles;
    }
    // Set in every mode, but only on success. Until then DefinitionFileControlRegisters gives the
    // default registers, even if some S or R lines were already read.
    FlashDefinitionInfo.Loaded = true;
    return true;
}

// Writes a minimal file that LoadFlashFile accepts: it has a number and a name but no parameters
// or serial lines. Returns true when the file is there afterwards.
bool CreateFlashFileSkeleton(uint16_t softwareNumber)
{
    const QString fileName = FlashFileName(softwareNumber);
    if (ProgramPaths.ProgramPath.isEmpty()) {
        CheckFileError(1);
        return false;
    }
    const QString path = ProgramPaths.ProgramPath + QLatin1Char('/') + fileName;
    // An existing file counts as success and is left as it is, so definitions already entered are
    // kept.
    if (QFileInfo(path).isFile()) return true;

    TextFileWriter file;
    if (!file.Open(path)) return false;
    file.WriteLine(QStringLiteral("[FLASH FILE INFORMATION]"));
    file.WriteLine(QStringLiteral("FILE TYPE  : Pemtra FILE 2.9.1.0"));
    file.WriteLine(QString::fromLatin1(DateLinePrefix) +
                   QLocale::system().toString(QDateTime::currentDateTime(), QLocale::ShortFormat));
    file.WriteLine(QStringLiteral("[FLASH NO.]"));
    // The name without ".PTF", such as "0042", which FlashNumberLine reads as 42.
    file.WriteLine(fileName.chopped(4));
    file.WriteLine();
    file.WriteLine(QStringLiteral("[FLASH NAME]"));
    file.WriteLine();
    // This line serves as the name; EndChecks would refuse the file if the section held only blank
    // lines.
    file.WriteLine(QStringLiteral("Special software file"));
    return file.Commit();
}

ControlRegistersRecord DefinitionFileControlRegisters()
{
    ControlRegistersRecord registers;  // 1 and 640
    if (!FlashDefinitionInfo.Loaded) return registers;
    // Each register falls back on its own: a file with "S5" and no R line gives 5 and 640. The
    // cast loses nothing, as SerialAddressLine accepts only 0 to 65535.
    if (FlashDefinitionInfo.OperationRegisterValid)
        registers.OperationRegister = static_cast<uint16_t>(FlashDefinitionInfo.OperationRegister);
    if (FlashDefinitionInfo.ReferenceRegisterValid)
        registers.SetpointRegister = static_cast<uint16_t>(FlashDefinitionInfo.ReferenceRegister);
    return registers;
}

} // namespace pemtra
