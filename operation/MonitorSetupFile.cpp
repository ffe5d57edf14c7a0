/*
 * Saves the monitor panel's signals and meter types as a .PTM text file and loads them again.
 * Reading goes line by line: ClassifyMonitorSetupLine interprets a line by the section in
 * FileReaderState, and ReadMonitorSetupFile turns the answer into the Seen flags, which the
 * classifier in turn checks before it lets the signal section begin. Flash number and drive type
 * must therefore come before the signals, and the writer keeps that order. LoadMonitorSetup
 * finally passes on only numbers that fit the present signal list and the known meter types.
 */
#include "operation/MonitorSetupFile.h"

#include "drive_model/DriveState.h"
#include "drive_model/Formatting.h"
#include "drive_model/ProjectInformation.h"
#include "drive_model/SoftwareVersions.h"
#include "drive_model/TextFileMachinery.h"
#include "operation/MonitorState.h"
#include "platform/AppState.h"
#include "platform/FileDialogs.h"
#include "platform/MessageLayer.h"

#include <QFileInfo>
#include <utility>

namespace pemtra {

namespace {

using platform::MessageIcon;
using platform::ModalResult;

constexpr int SetupSlotCount = 4;
// The shortest value line: four fields of six characters, "S1= 1;".
constexpr int SetupValueLineLength = 24;
const QString SetupExtension = QStringLiteral(".PTM");
const QString SetupFilter = QStringLiteral("Pemtra Monitor Files (*.PTM)|*.PTM|");

// Section headers other than the signal section's.
struct SetupHeader {
    const char *Text;
    TextSection Section;
};
// Compared with a trimmed, upper-cased line, so the texts here must be in capitals. The signal
// section is handled apart because it may begin only after flash number and drive type.
constexpr SetupHeader SetupHeaders[] = {
    {"[CONTROL MODE]", TextSection::ControlMode},
    {"[DRIVE TYPE]", TextSection::DriveType},
    {"[MONITOR NETWORK NODES]", TextSection::MonitorNetworkNodes},
    {"[METER TYPE SETUP]", TextSection::MeterTypeSetup},
    {"[FLASH NO.]", TextSection::FlashNumber},
    {"[FILE INFO]", TextSection::FileInfo},
    {"[INFO]", TextSection::Info},
};

// Codes 18 to 31 and those from 120 up are refused.
bool SetupCapacityCodeValid(int32_t code) { return code < 18 || (code >= 32 && code <= 119); }

// A signal or meter line on the trimmed, upper-cased text: "S1= 1;S2= 2;..."
// with the letter, the slot digit and ";" at fixed places, and a number of at
// most two characters in each field. The values are stored only when all four hold.
MonitorSetupLine ClassifySetupValueLine(const QString &u, QChar letter, std::array<double, 5> &stored,
                                        MonitorSetupLine valid)
{
    // The blank lines the writer puts around a value line are shorter than this and pass without
    // an error. The check also keeps the fixed positions below within the text.
    if (u.size() < SetupValueLineLength) return MonitorSetupLine::Ignored;
    std::array<double, 5> values{};
    for (int slot = 1; slot <= SetupSlotCount; ++slot) {
        // Each field takes six characters: slot 3 starts at 12, has its number at 15 and 16 and
        // its ";" at 17.
        const qsizetype at = (slot - 1) * 6;
        if (u.at(at) != letter || u.at(at + 1) != QChar(u'0' + slot) || u.at(at + 5) != QLatin1Char(';'))
            return MonitorSetupLine::MalformedLine;
        const std::optional<double> value = TextToDecimal(u.mid(at + 3, 2));
        if (!value) return MonitorSetupLine::MalformedLine;
        values[static_cast<size_t>(slot)] = *value;
    }
    stored = values;
    return valid;
}

// "S1= 1;S2= 2;S3= 5;S4= 6;": each value right-aligned in two characters.
QString SetupValueLine(QChar letter, const std::array<int32_t, 5> &values)
{
    // A value must fit in two characters. 100 would widen its field and shift the ";" the reader
    // looks for, so the line would be refused; -1 still fits.
    QString line;
    for (int slot = 1; slot <= SetupSlotCount; ++slot)
        line += letter + QString::number(slot) + QLatin1Char('=') +
                QStringLiteral("%1").arg(values[static_cast<size_t>(slot)], 2) + QLatin1Char(';');
    return line;
}

void ShowSetupError(const char *text)
{
    platform::showMessage(MessageIcon::Error, QString::fromLatin1(text), platform::ButtonOk);
}

void SetupLoadAborted(const char *text)
{
    // Does not leave the reading itself: the loop in ReadMonitorSetupFile sees the flag before it
    // takes the next line.
    ShowSetupError(text);
    FileReaderState.LoadCancelled = true;
}

QString ProposedSetupName()
{
    // The project's file name goes before the project name, and the fixed name is the last resort.
    // MakeFileNameSafe works on a copy, so ProjectInfo keeps its text.
    if (!ProgramPaths.ProjectFile.isEmpty()) return ProgramPaths.ProjectFile;
    if (!ProjectInfo.ProjectName.isEmpty()) {
        QString name = ProjectInfo.ProjectName;
        MakeFileNameSafe(name);
        return name;
    }
    return QStringLiteral("Pemtra PROJECT.PTM");
}

} // namespace

MonitorSetupLine ClassifyMonitorSetupLine(const QString &line, MonitorSetupValues &values)
{
    QString u = line;
    TrimLeadingBlanks(u);
    TrimTrailingBlanks(u);
    u = u.toUpper();

    // Headers are looked for before the section's own content, so a section needs no end mark: it
    // lasts until the next header.
    for (const SetupHeader &header : SetupHeaders) {
        if (u != QLatin1String(header.Text)) continue;
        FileReaderState.Section = header.Section;
        return MonitorSetupLine::Header;
    }
    if (u == QLatin1String("[MONITOR SIGNALS PEMTRA]")) {
        // The caller sets both flags from the results FlashNumber and DriveType of earlier lines;
        // a caller that does not will never get into the signal section.
        if (!FileReaderState.FlashNumberSeen || !FileReaderState.DriveTypeSeen) return MonitorSetupLine::SignalsTooEarly;
        FileReaderState.Section = TextSection::MonitorSignals;
        return MonitorSetupLine::Header;
    }

    switch (FileReaderState.Section) {
    case TextSection::DriveType: {
        if (u.isEmpty()) return MonitorSetupLine::Ignored;
        const int32_t code = DriveIndexFromCode(u);
        if (!SetupCapacityCodeValid(code)) return MonitorSetupLine::DriveTypeError;
        // Goes straight into the shared FileDriveInfo, unlike signal and meter values, so it stays
        // there even when a later line makes the load fail.
        FileDriveInfo.CapacityCode = code;
        return MonitorSetupLine::DriveType;
    }
    case TextSection::FlashNumber: {
        // Blanks inside the number are dropped as well, so "1 2 3" is read as 123.
        RemoveBlanks(u);
        if (u.isEmpty()) return MonitorSetupLine::Ignored;
        if (u.size() >= 7) return MonitorSetupLine::FlashNumberError;
        // Text that is no 16-bit number is the same line error, not a software number of 0.
        const std::optional<int32_t> number = TextToIntInRange(u, 0, 65535);
        if (!number) return MonitorSetupLine::FlashNumberError;
        FileDriveInfo.SoftwareNumber = *number;
        return MonitorSetupLine::FlashNumber;
    }
    case TextSection::MonitorSignals:
        return ClassifySetupValueLine(u, QLatin1Char('S'), values.Signal, MonitorSetupLine::SignalLine);
    case TextSection::MeterTypeSetup:
        return ClassifySetupValueLine(u, QLatin1Char('M'), values.Meter, MonitorSetupLine::MeterLine);
    // The remaining sections are skipped line by line; the node values that WriteMonitorSetupFile
    // writes are thus not read back.
    default:
        return MonitorSetupLine::Ignored;
    }
}

bool WriteMonitorSetupFile(const QString &fileName, const MonitorSetupSignals &chosen)
{
    TextFileWriter file;
    if (!file.Open(fileName)) return false;
    file.WriteFileInfoHeader();
    file.WriteLine();
    for (int slot = 1; slot <= SetupSlotCount; ++slot)
        file.WriteLine(QStringLiteral("Signal %1 : ").arg(slot) + chosen.SignalText[static_cast<size_t>(slot)]);
    file.WriteLine();
    for (int slot = 1; slot <= SetupSlotCount; ++slot)
        file.WriteLine(QStringLiteral("Node %1 : No Network").arg(slot));
    file.WriteLine();
    // Must stand before the signal section: the reader refuses signals while the flash number or
    // drive type is unknown.
    file.WriteDriveIdentity(DriveCodeFromIndex2(DriveSelection.CapacityCode), DriveSelection.SoftwareNumber);
    file.WriteLine(QStringLiteral("[MONITOR SIGNALS PEMTRA]"));
    file.WriteLine();
    std::array<int32_t, 5> signalIndexes{};
    for (int slot = 1; slot <= SetupSlotCount; ++slot)
        signalIndexes[static_cast<size_t>(slot)] = chosen.SignalIndex[static_cast<size_t>(slot)];
    file.WriteLine(SetupValueLine(QLatin1Char('S'), signalIndexes));
    file.WriteLine();
    file.WriteLine(QStringLiteral("[MONITOR NETWORK NODES]"));
    file.WriteLine();
    // The empty braces give four zeros: "N1= 0;N2= 0;N3= 0;N4= 0;".
    file.WriteLine(SetupValueLine(QLatin1Char('N'), {}));
    file.WriteLine();
    file.WriteLine(QStringLiteral("[METER TYPE SETUP]"));
    file.WriteLine();
    // The meter types come from the panel's settings in MeterSettings, not from the caller's
    // selection.
    file.WriteLine(SetupValueLine(QLatin1Char('M'), MeterSettings.MeterKind));
    return file.Commit();
}

bool ReadMonitorSetupFile(const QString &fileName, MonitorSetupValues &values)
{
    FileDriveInfo.SoftwareNumber = 0;
    FileDriveInfo.ControlMode = 99;
    // The section and the Seen flags are shared state; without this reset, flags from an earlier
    // file could let an incomplete one pass.
    FileReaderState.ResetForRead();
    // Filled in place of the caller's values, which are replaced only once the whole file has been
    // accepted.
    MonitorSetupValues read;

    TextFileReader file;
    if (!file.Open(fileName)) return false;
    while (!file.AtEnd()) {
        // Set while the previous line was handled, after its message was shown.
        if (FileReaderState.LoadCancelled) break;
        QString line;
        if (!file.ReadLine(line)) return false;
        switch (ClassifyMonitorSetupLine(line, read)) {
        case MonitorSetupLine::FlashNumber:
            FileReaderState.FlashNumberSeen = true;
            break;
        case MonitorSetupLine::FlashNumberError:
            SetupLoadAborted("FLASH NO. line Error, file transfer aborted !");
            break;
        case MonitorSetupLine::DriveType:
            FileReaderState.DriveTypeSeen = true;
            break;
        case MonitorSetupLine::DriveTypeError:
            SetupLoadAborted("DRIVE TYPE line Error, file transfer aborted !");
            break;
        case MonitorSetupLine::SignalsTooEarly: {
            // Each box whose information is still missing, in this order.
            const std::pair<bool, const char *> boxes[] = {
                {FileReaderState.FlashNumberSeen,
                 "Flash number Information must be set before parameter section !, file transfer aborted !"},
                {FileReaderState.DriveTypeSeen,
                 "Drive Type Information must be set before parameter section !, file transfer aborted !"},
                {FileReaderState.TimeBaseSeen, " Timebase Information must be before osc.data !"},
                {FileReaderState.SignalInfoSeen, " Signal Information must be before osc.data !"},
            };
            // Both the flash number and the drive type may be missing, so this can show several
            // boxes one after the other.
            for (const auto &[seen, text] : boxes)
                if (!seen) ShowSetupError(text);
            FileReaderState.LoadCancelled = true;
            break;
        }
        case MonitorSetupLine::SignalLine:
            FileReaderState.SignalInfoSeen = true;
            break;
        case MonitorSetupLine::MeterLine:
            FileReaderState.MeterInfoSeen = true;
            break;
        case MonitorSetupLine::MalformedLine:
            if (platform::showMessage(MessageIcon::Confirmation,
                                      QStringLiteral("Error in line : ") + FileReaderState.LineNumberText +
                                          QStringLiteral(" !"),
                                      platform::ButtonOk | platform::ButtonCancel) == ModalResult::Cancel)
                FileReaderState.LoadCancelled = true;
            file.Close();
            return false;
        // Headers and ignored lines need nothing more; the classifier has already switched the
        // section.
        default:
            break;
        }
    }
    // A load that was aborted is never applied, also when the faulty line was the last.
    if (!file.FinishRead()) return false;

    // The meter line is not required: without it the load succeeds and LoadMonitorSetup leaves the
    // meter types at their defaults.
    if (FileReaderState.FlashNumberSeen && FileReaderState.DriveTypeSeen && FileReaderState.SignalInfoSeen) {
        values = read;
        return true;
    }
    // Only the first missing item is named, the drive type before the flash number and that before
    // the signals.
    const char *missing = !FileReaderState.DriveTypeSeen   ? "DRIVE TYPE INFORMATION MISSING !"
                          : !FileReaderState.FlashNumberSeen ? " FLASH NUMBER MISSING !"
                                                             : " SIGNAL INFORMATION MISSING !";
    ShowSetupError(missing);
    return false;
}

bool SaveMonitorSetup(const MonitorSetupSignals &chosen)
{
    const QString answer =
        platform::askSaveFileName(QStringLiteral("Save Pemtra Monitor Files"), SetupFilter, ProposedSetupName());
    // An empty answer means that no file was chosen, and nothing is written.
    if (answer.isEmpty()) return false;
    const QString extension = FileNameExtension(answer);
    // Compared to the letter: "test.ptm" becomes "test.PTM".
    if (!extension.isEmpty() && extension != SetupExtension)
        platform::showWarning(QStringLiteral("The Extension specified does not match the monitor panel's file "
                                             "extension, the program will automatically update the specified "
                                             "extension to the correct extension."));
    // The question about replacing is asked for the corrected name, since that is the file
    // written: for "test.txt" it looks for "test.PTM".
    const QString fileName = FileNameWithoutExtension(answer) + SetupExtension;
    if (QFileInfo::exists(fileName) &&
        platform::showMessage(MessageIcon::Warning, fileName + QStringLiteral(" already exists!\rDo you want to replace it?"),
                              platform::ButtonYes | platform::ButtonNo) != ModalResult::Yes)
        return false;
    return WriteMonitorSetupFile(fileName, chosen);
}

MonitorSetupLoad LoadMonitorSetup()
{
    // Returned as it stands, with nothing loaded, when no file is chosen or the file is refused.
    MonitorSetupLoad load;
    const QString fileName =
        platform::askOpenFileName(QStringLiteral("Open File"), SetupFilter, QStringLiteral("*.PTM"));
    if (fileName.isEmpty()) return load;
    MonitorSetupValues values;
    if (!ReadMonitorSetupFile(fileName, values)) return load;
    load.Loaded = true;
    // The signal numbers are positions in the lists, so MonitorSignalMap must already be filled
    // for the present lists; its size is the limit.
    const auto items = static_cast<double>(MonitorSignalMap.Rows.size());
    for (int slot = 1; slot <= SetupSlotCount; ++slot) {
        const auto n = static_cast<size_t>(slot);
        const double item = RoundHalfEven(values.Signal[n]);
        // The range is tested before the cast to int. With 30 rows in the map, item 29 is taken,
        // while 45 or -1 is dropped and the slot keeps the default of MonitorSetupLoad.
        if (FileReaderState.SignalInfoSeen && item >= 0 && item < items) load.SignalItem[n] = static_cast<int>(item);
        const double kind = RoundHalfEven(values.Meter[n]);
        // MeterTank is the highest type accepted; a number above it leaves the slot's default in
        // place without failing the load.
        if (FileReaderState.MeterInfoSeen && kind >= 0 && kind <= static_cast<double>(MeterTank))
            load.MeterKind[n] = static_cast<int32_t>(kind);
    }
    return load;
}

} // namespace pemtra
