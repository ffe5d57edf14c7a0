/*
 * Loads and saves the sectioned text format that carries the drive identity, parameter values and
 * project information. On a load, ParseParameterFileLine classifies each line and leaves what it
 * decoded in FileReaderState and FileDriveInfo; ReadParameterFile acts on the returned code,
 * records what has been seen and applies parameter values as they come. The two depend on each
 * other from line to line, since the current section and the seen flags decide how the next line
 * is taken. On a save, the sections are written in an order the reader accepts, and the file is
 * committed only after the last line.
 */
#include "drive_model/ParameterFile.h"

#include "drive_model/Formatting.h"
#include "drive_model/ValueConversions.h"
#include "drive_model/DriveState.h"
#include "drive_model/ProjectInformation.h"
#include "platform/AppState.h"
#include "drive_model/SoftwareVersions.h"
#include "drive_model/TextFileMachinery.h"
#include "platform/MessageLayer.h"
#include "platform/ProgramEvents.h"

namespace pemtra {

namespace {

using platform::MessageIcon;
using platform::ModalResult;

void SelectSection(TextSection section) { FileReaderState.Section = section; }

bool IsAsciiDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }
bool IsAsciiUpper(QChar c) { return c >= QLatin1Char('A') && c <= QLatin1Char('Z'); }

// A value line of the parameter section, on the trimmed, upper-cased line.
int ParseParameterValueLine(const QString &u)
{
    // The fixed shape is letter, digit, hyphen, two digits, as in "A1-01". A line without it, or
    // one shorter than 7 characters, is passed over without a report; beyond this test every
    // defect makes the line an error.
    if (u.size() < 7 || !IsAsciiUpper(u.at(0)) || !IsAsciiDigit(u.at(1)) || u.at(2) != QLatin1Char('-') ||
        !IsAsciiDigit(u.at(3)) || !IsAsciiDigit(u.at(4)))
        return LineParameterIgnored;

    DecodedParameterLine &p = FileReaderState.Parameter;
    p.GroupLetter = u.at(0);
    p.GroupDigit = u.at(1);
    p.NumberText = u.mid(3, 2);
    p.Number = static_cast<uint16_t>((u.at(3).unicode() - '0') * 10 + (u.at(4).unicode() - '0'));

    // Only letters, digits and "-" up to position 6, then the separator.
    qsizetype separator = -1;
    // Indexes 0 to 4 are settled by the shape test, so the separator can only stand at index 5:
    // "A1-01=" passes, while "A1-012=" fails when the "=" turns up at index 6.
    for (qsizetype i = 0; i < u.size(); ++i) {
        const QChar c = u.at(i);
        if (c == QLatin1Char(',') || c == QLatin1Char(':') || c == QLatin1Char('=')) {
            if (i + 1 > 6) return LineParameterError;
            separator = i;
            break;
        }
        if (i + 1 > 6 || !(IsAsciiUpper(c) || IsAsciiDigit(c) || c == QLatin1Char('-'))) return LineParameterError;
    }
    if (separator < 0) return LineParameterError;

    // The value: "-", "." and digits up to position 20, closed by ";".
    const qsizetype valueStart = separator + 1;
    // The value starts at index 6 and its ";" must come by index 19, which leaves room for 13
    // characters. A blank is refused as well, so "A1-01= 5;" is an error. Text behind the ";" is
    // never looked at, so a unit or a name may follow it.
    for (qsizetype i = valueStart; i < u.size(); ++i) {
        if (i + 1 > 20) return LineParameterError;
        const QChar c = u.at(i);
        if (c == QLatin1Char(';')) {
            if (i == valueStart) return LineParameterError;
            const std::optional<double> value = TextToDecimal(QStringView(u).mid(valueStart, i - valueStart));
            if (!value) return LineParameterError;  // "1.2.3", "-"
            p.Value = *value;
            return LineParameterValue;
        }
        if (!(IsAsciiDigit(c) || c == QLatin1Char('-') || c == QLatin1Char('.'))) return LineParameterError;
    }
    return LineParameterError;
}

} // namespace

int ParseParameterFileLine(const QString &line)
{
    // Headers and keywords are compared on a trimmed upper-case copy and so match in either case;
    // the line itself stays untouched for the free texts, which keep their case and blanks.
    QString u = line;
    TrimLeadingBlanks(u);
    TrimTrailingBlanks(u);
    u = u.toUpper();

    // Headers are tested before any section content, so a header line switches the section from
    // wherever the reader stands.
    if (u == QLatin1String("[CONTROL MODE]")) {
        SelectSection(TextSection::ControlMode);
        return LineControlModeHeader;
    }
    if (u == QLatin1String("[DRIVE TYPE]")) {
        SelectSection(TextSection::DriveType);
        return LineDriveTypeHeader;
    }
    if (u == QLatin1String("[PARAMETERS PEMTRA]")) {
        // The parser only reads these two flags; ReadParameterFile sets them after a valid line of
        // each kind. On a refusal the section stays as it was, so no parameter line is decoded
        // without a known drive.
        if (!FileReaderState.FlashNumberSeen || !FileReaderState.DriveTypeSeen) return LineParametersTooEarly;
        SelectSection(TextSection::Parameters);
        return LineParametersHeader;
    }
    if (u == QLatin1String("[FLASH NO.]")) {
        SelectSection(TextSection::FlashNumber);
        return LineFlashNumberHeader;
    }
    if (u == QLatin1String("[FILE INFO]")) {
        SelectSection(TextSection::FileInfo);
        return LineOtherHeader;
    }
    if (u == QLatin1String("[PROJECT NAME]")) {
        SelectSection(TextSection::ProjectName);
        return LineOtherHeader;
    }
    if (u == QLatin1String("[USER NAME]")) {
        SelectSection(TextSection::UserName);
        return LineOtherHeader;
    }
    if (u == QLatin1String("[INFO]")) {
        SelectSection(TextSection::Info);
        return LineInfoHeader;
    }

    switch (FileReaderState.Section) {
    case TextSection::DriveType: {
        if (u.isEmpty()) return LineIgnored;
        const int32_t code = DriveIndexFromCode(u);
        if (code == NoCapacityCode) return LineDriveTypeError;
        FileDriveInfo.CapacityCode = code;
        return LineDriveType;
    }
    case TextSection::ControlMode:
        if (u.isEmpty()) return LineIgnored;
        if (u == QLatin1String("V/F CONTROL")) {
            FileDriveInfo.ControlMode = 0;
            return LineControlMode;
        }
        if (u == QLatin1String("VECTOR CONTROL")) {
            FileDriveInfo.ControlMode = 1;
            return LineControlMode;
        }
        return LineControlModeError;
    case TextSection::FlashNumber: {
        // Blanks inside the number are dropped too, so "1 234" is read as 1234. The length test
        // alone is not enough: "70000" has only five characters and is refused by the range.
        RemoveBlanks(u);
        if (u.isEmpty()) return LineIgnored;
        if (u.size() > 6) return LineFlashNumberError;
        // "12A" or a number beyond the 16-bit software number is the same line error.
        const std::optional<int32_t> number = TextToIntInRange(u, 0, 65535);
        if (!number) return LineFlashNumberError;
        FileDriveInfo.SoftwareNumber = *number;
        return LineFlashNumber;
    }
    case TextSection::Parameters:
        if (u.isEmpty()) return LineIgnored;
        return ParseParameterValueLine(u);
    case TextSection::ProjectName:
    case TextSection::UserName:
        // Blank lines are skipped, so when a section holds several filled lines, the last one is
        // the name that remains.
        if (u.isEmpty()) return LineIgnored;
        FileReaderState.LineText = line;
        return FileReaderState.Section == TextSection::ProjectName ? LineProjectName : LineUserName;
    case TextSection::Info:
        // Blank lines count here, unlike in the other sections, so the text keeps its spacing.
        // Lines beyond LineCount are dropped without an error.
        if (FileReaderState.InfoLineIndex >= ProjectInfoRecord::LineCount) return LineIgnored;
        FileReaderState.LineText = Limited(line, ProjectInfoRecord::LineLength);
        // Counted up before the return, because the caller stores the text under the new index;
        // the test above keeps that index from passing LineCount.
        ++FileReaderState.InfoLineIndex;
        return LineInfoText;
    default:
        return LineIgnored;
    }
}

void ApplyParameterFileLine(ParameterTableType &table)
{
    const DecodedParameterLine &p = FileReaderState.Parameter;
    // Only a message needs the number as text.
    auto number = [&] { return QString(p.GroupLetter) + p.GroupDigit + QLatin1Char('-') + p.NumberText; };
    bool found = false;
    // The loop runs on after a match, so records that share a number all take the value.
    for (int i = 1; i <= table.Count; ++i) {
        ParameterDef &def = table[i];
        // The number first: it rules out nearly every record without a case conversion.
        if (def.Number != p.Number || def.GroupLetter.toUpper() != p.GroupLetter ||
            def.GroupDigit.toUpper() != p.GroupDigit)
            continue;
        found = true;
        // Value and limits are compared as rounded scaled numbers because the limits are floats: a
        // minimum of 0.1 held as a float lies slightly above the double 0.1 and would refuse it,
        // while at scale 10 both come to 1.
        const double raw = RoundScaled(p.Value, def.Scale);
        if (raw < RoundScaled(def.Minimum, def.Scale) || raw > RoundScaled(def.Maximum, def.Scale)) {
            // Staging the active value lets the skipped parameter keep what it has, whatever was
            // staged for it before.
            def.StagedValue = def.ActiveValue();
            if (platform::showMessage(MessageIcon::Warning,
                                      QStringLiteral("Parameter ") + number() +
                                          QStringLiteral(" out of range!, parameter will be skipped!"),
                                      platform::ButtonOk | platform::ButtonCancel) == ModalResult::Cancel)
                FileReaderState.LoadCancelled = true;
        } else {
            def.StagedValue = static_cast<float>(p.Value);
        }
    }
    if (!found && platform::showMessage(MessageIcon::Error,
                                        QStringLiteral("Parameter ") + number() + QStringLiteral(" not supported!"),
                                        platform::ButtonOk | platform::ButtonCancel) == ModalResult::Cancel)
        FileReaderState.LoadCancelled = true;
}

bool ReadParameterFile(const QString &fileName, ParameterTableType &table, bool apply)
{
    // The file's project information replaces the program's only after a whole successful read.
    ProjectInfoRecord fileInfo;
    // The software number and mode of an earlier file are overwritten before anything can fail. 99
    // is neither of the two modes the parser stores, so a file without a control mode line can be
    // told apart; it can still load, since ControlModeSeen is not asked for at the end.
    FileDriveInfo.SoftwareNumber = 0;
    FileDriveInfo.ControlMode = 99;
    FileReaderState.ResetForRead();

    TextFileReader file;
    if (!file.Open(fileName)) return false;

    auto abort = [](const char *text) {
        platform::showMessage(MessageIcon::Error, QString::fromLatin1(text), platform::ButtonOk);
        FileReaderState.LoadCancelled = true;
    };

    while (!file.AtEnd()) {
        // The reports raise this flag from inside the switch, so testing it here ends the read
        // before another line is taken.
        if (FileReaderState.LoadCancelled) break;
        QString line;
        if (!file.ReadLine(line)) return false;
        switch (ParseParameterFileLine(line)) {
        case LineParameterValue:
            if (apply) ApplyParameterFileLine(table);
            break;
        case LineInfoText:
            fileInfo.InfoLines[static_cast<size_t>(FileReaderState.InfoLineIndex)] = FileReaderState.LineText;
            break;
        case LineParameterError:
            Beep();
            if (platform::showMessage(MessageIcon::Confirmation,
                                      QStringLiteral("Error in line : ") + FileReaderState.LineNumberText +
                                          QLatin1Char('!'),
                                      platform::ButtonOk | platform::ButtonCancel) == ModalResult::Cancel)
                FileReaderState.LoadCancelled = true;
            break;
        case LineFlashNumberError:
            abort("Software Version NO. line Error, file transfer aborted!");
            break;
        case LineFlashNumber:
            // Set as soon as the line is accepted, because the parser refuses the parameter
            // section until both this flag and DriveTypeSeen are set.
            FileReaderState.FlashNumberSeen = true;
            break;
        case LineControlMode:
            FileReaderState.ControlModeSeen = true;
            break;
        case LineDriveType:
            FileReaderState.DriveTypeSeen = true;
            break;
        case LineControlModeError:
            abort("CONTROL MODE line Error, file transfer aborted!");
            break;
        case LineDriveTypeError:
            abort("Mode Type line Error, file transfer aborted!");
            break;
        case LineParametersTooEarly:
            // Two separate tests, so a file that lacks both items gets both messages before the
            // read ends.
            if (!FileReaderState.FlashNumberSeen)
                platform::showMessage(MessageIcon::Error,
                                      QStringLiteral("Software version information must be set before parameter "
                                                     "section!, file transfer aborted!"),
                                      platform::ButtonOk);
            if (!FileReaderState.DriveTypeSeen)
                platform::showMessage(MessageIcon::Error,
                                      QStringLiteral("Drive Type Information must be set before parameter "
                                                     "section!, file transfer aborted!"),
                                      platform::ButtonOk);
            FileReaderState.LoadCancelled = true;
            break;
        case LineProjectName:
            fileInfo.ProjectName = Limited(FileReaderState.LineText, ProjectInfoRecord::NameLength);
            break;
        case LineUserName:
            fileInfo.UserName = Limited(FileReaderState.LineText, ProjectInfoRecord::NameLength);
            break;
        default:
            break;
        }
    }
    // A cancel on the last line ends the read as one on any other line does.
    if (!file.FinishRead()) return false;

    if (FileReaderState.FlashNumberSeen && FileReaderState.DriveTypeSeen) {
        ProjectInfo = fileInfo;
        return true;
    }
    platform::showMessage(MessageIcon::Error,
                          FileReaderState.DriveTypeSeen ? QStringLiteral("Pemtra software version is missing!")
                                                        : QStringLiteral("DRIVE TYPE INFORMATION MISSING!"),
                          platform::ButtonOk);
    return false;
}

namespace {

int DecimalsOf(const ParameterDef &def)
{
    // Option codes are written without decimals whatever the scale. Otherwise the scale decides:
    // 100 gives two decimals, so 12.5 appears as 12.50, and a scale not listed here also gets two.
    if (def.Type == 1) return 0;
    if (def.Scale == 1) return 0;
    if (def.Scale == 10) return 1;
    if (def.Scale == 100) return 2;
    if (def.Scale == 1000) return 3;
    if (def.Scale == 10000) return 4;
    return 2;
}

bool IsWritten(const ParameterDef &def)
{
    if (!ParameterExists(def)) return false;
    // Level 0 is written for everyone, a positive level only with advanced access, and a negative
    // level never.
    return def.AccessLevel == 0 || (def.AccessLevel > 0 && AppState.AdvancedAccess);
}

// The text after the unit and marker of a list parameter; false when no
// available option has the value's code (the write is then abandoned).
bool ListLineText(const ParameterDef &def, int position, QString &text)
{
    const double code = RoundHalfEven(def.ActiveValue());
    const size_t mode = static_cast<size_t>(DriveSelection.ControlMode);
    const QString where = QString(def.GroupLetter) + def.GroupDigit + QStringLiteral(" NO. ") + QString::number(position);
    bool available = false;
    QString option;
    for (int k = 1; k <= def.Options.Count && k <= OptionList::Capacity; ++k) {
        const QString &item = def.Options.Items[static_cast<size_t>(k)];
        if (OptionItemCode(item, 1) != code) continue;
        option = item;
        if (def.Options.ModeFlags[static_cast<size_t>(k)][mode]) {
            available = true;
        } else {
            // A disabled match is reported but does not end the search, so a later item with the
            // same code that is enabled in this mode still lets the line be written. Without one,
            // the message below follows and the write fails.
            Beep();
            platform::showMessage(MessageIcon::Warning, QStringLiteral("PARAMETER SETTING DISABLED : ") + where,
                                  platform::ButtonOk);
        }
    }
    if (!available) {
        Beep();
        platform::showMessage(MessageIcon::Warning,
                              QStringLiteral("PARAMETER SETTING NOT FOUND LIST NO ") + QString::number(position) +
                                  QStringLiteral(" OPERTATION ABORTED!"),
                              platform::ButtonOk);
        return false;
    }
    text = PadRightText(def.Name, 30) + QStringLiteral(" - ") + option.left(40);
    return true;
}

} // namespace

bool WriteParameterFile(const ParameterTableType &table, const QString &fileName)
{
    TextFileWriter file;
    if (!file.Open(fileName)) return false;
    file.WriteFileInfoHeader();
    file.WriteLine();
    // The identity has to precede the parameter section, since the reader gives up at that header
    // unless it already has a drive type and a software number.
    file.WriteDriveIdentity(DriveCodeFromIndex2(DriveSelection.CapacityCode), DriveSelection.SoftwareNumber);
    file.WriteLine(QStringLiteral("[PARAMETERS PEMTRA]"));
    file.WriteLine();

    for (int i = 1; i <= table.Count; ++i) {
        const ParameterDef &def = table[i];
        if (!IsWritten(def)) continue;
        const float value = def.ActiveValue();
        QString line = def.NumberText() + QLatin1Char('=') + FloatField(DecimalsOf(def), 15, value) +
                       PadRightText(def.Unit, 7);
        // Marks a value that differs from the default once both are rounded at the parameter's
        // scale. Smaller differences do not count: at scale 10, 5.02 against a default of 5.0
        // comes to 50 on both sides and gets blanks.
        line += RoundScaled(value, def.Scale) != RoundScaled(def.Default, def.Scale) ? QStringLiteral("*=>")
                                                                                     : QStringLiteral("   ");
        if (def.Type == 1) {
            QString text;
            if (!ListLineText(def, i, text)) {
                // One option without a usable text abandons the whole file, so a set with a
                // missing parameter is never committed.
                file.Cancel();
                return false;
            }
            line += text;
        } else {
            line += def.Name;
        }
        file.WriteLine(line);
    }

    file.WriteLine();
    file.WriteLine(QStringLiteral("[PROJECT NAME]"));
    file.WriteLine(ProjectInfo.ProjectName);
    file.WriteLine(QStringLiteral("[USER NAME]"));
    file.WriteLine(ProjectInfo.UserName);
    file.WriteLine();
    file.WriteLine(QStringLiteral("[INFO]"));
    // Blank lines are written too, because the reader counts them in this section; leaving one out
    // would move the lines after it up by one on the next load.
    for (int k = 1; k <= ProjectInfoRecord::LineCount; ++k) file.WriteLine(ProjectInfo.InfoLines[static_cast<size_t>(k)]);
    return file.Commit();
}

} // namespace pemtra
