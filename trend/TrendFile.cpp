/*
 * Writes trend recordings as text files and reads them back. A recording runs from
 * WriteTrendFileHeader through AppendTrendSample to CloseTrendFile, all on the one file in
 * g_recordFile. Reading goes line by line through ParseTrendFileLine, which keeps its place in
 * g_section and puts values into shared state such as TrendFileContent and FileDriveInfo.
 * ScanTrendFile resets that state, lets TakeTrendLine turn each outcome into a flag, a message or
 * a counted row, and at the end hands units and scaling to the view. A pass that calls the parser
 * directly has to start with BeginTrendFileRead.
 */
#include "trend/TrendFile.h"

#include "drive_model/DriveState.h"
#include "drive_model/DriveTables.h"
#include "drive_model/ProjectInformation.h"
#include "drive_model/SoftwareVersions.h"
#include "drive_model/TextFileMachinery.h"
#include "drive_model/ValueConversions.h"
#include "platform/MessageLayer.h"
#include "trend/TrendSignals.h"

#include <QCoreApplication>
#include <QDate>
#include <QFile>
#include <QTime>
#include <memory>
#include <optional>

namespace pemtra {

namespace {

using platform::MessageIcon;

// Not owned and null while no window is registered, so each use tests it first.
TrendRecordControls *g_recordControls = nullptr;
std::unique_ptr<QFile> g_recordFile;

// ------------------------------------------------------------------ writer

// Writes one line with CR LF and flushes it; false when any of it failed.
bool WriteTrendLine(const QString &text = QString())
{
    if (!g_recordFile) return false;
    const QByteArray bytes = text.toLatin1() + "\r\n";
    // Flushing each line hands it to the system at once, so a row that was reported as written
    // does not wait in Qt's buffer, and a full disk shows at the row it hits.
    return g_recordFile->write(bytes) == bytes.size() && g_recordFile->flush();
}

// "S1= 3;S2= 0;..." or "V1=0.00;..." and the like: six items of one letter.
template <typename ItemText>
QString TrendItemLine(QChar letter, ItemText itemText)
{
    QString line;
    for (int k = 1; k <= TrendChannelCount; ++k)
        line += letter + QString::number(k) + QLatin1Char('=') + itemText(k) + QLatin1Char(';');
    return line;
}

// A channel's plot limit, or 0.00 for a list with nothing selected.
QString TrendScaleItem(const TrendChannels<double> &limits, int channel)
{
    const auto c = static_cast<size_t>(channel);
    return TrendFileScaleText(TrendSignalSelection[c] < 1 ? 0.0 : limits[c]);
}

// A unit item runs up to its ";", so a unit keeps none of its own.
QString TrendUnitItem(int channel)
{
    QString unit = TrendSample.Unit[static_cast<size_t>(channel)];
    unit.remove(QLatin1Char(';'));
    return unit;
}

// Runs with the first row and not with the file header. Once a write fails, ok keeps the later
// ones from being tried. The data header comes last with no blank line after it, so the rows
// follow directly.
bool WriteTrendScalingHeaders()
{
    bool ok = WriteTrendLine(QStringLiteral("[TREND RECORDER MIN SCALING]")) && WriteTrendLine();
    ok = ok && WriteTrendLine(TrendItemLine(QLatin1Char('V'), [](int k) { return TrendScaleItem(TrendSample.Minimum, k); }));
    ok = ok && WriteTrendLine() && WriteTrendLine(QStringLiteral("[TREND RECORDER MAX SCALING]")) && WriteTrendLine();
    ok = ok && WriteTrendLine(TrendItemLine(QLatin1Char('Z'), [](int k) { return TrendScaleItem(TrendSample.Maximum, k); }));
    ok = ok && WriteTrendLine() && WriteTrendLine(QStringLiteral("[TREND RECORDER UNITS]")) && WriteTrendLine();
    ok = ok && WriteTrendLine(TrendItemLine(QLatin1Char('U'), TrendUnitItem));
    return ok && WriteTrendLine() && WriteTrendLine(QStringLiteral("[TREND RECORDER DATA]"));
}

// The reader finds fields by column, so the widths matter: with values of 8 characters each field
// is "S1=" plus 8, six of them with five separators make 71 columns, ";TM=" ends at 75, the time
// takes 12 and the last ";" is column 88.
QString TrendDataLine(const std::array<double, TrendChannelCount> &values)
{
    QString line;
    for (int k = 1; k <= TrendChannelCount; ++k) {
        if (k > 1) line += QLatin1Char(';');
        line += QLatin1Char('S') + QString::number(k) + QLatin1Char('=') +
                TrendFileValueField(values[static_cast<size_t>(k - 1)]);
    }
    return line + QStringLiteral(";TM=") + QTime::currentTime().toString(QStringLiteral("hh:mm:ss:zzz")) +
           QLatin1Char(';');
}

// The flag falls before the controls are told, so whatever they do in answer already finds
// recording off.
void SwitchRecordingOff()
{
    TrendRecordingOn = false;
    if (g_recordControls) g_recordControls->RecordingSwitchedOff();
}

// Lets a source of rows write to the file without knowing it; an exception from AppendTrendSample
// passes through to that source.
class FileRowSink : public TrendRowSink {
public:
    void AppendRow(const std::array<double, TrendChannelCount> &values) override { AppendTrendSample(values); }
};

// ------------------------------------------------------------------ reader

enum class TrendSection { None, FileInfo, ControlMode, DriveType, FlashNumber, Info, Signals, Minimum, Maximum,
                          ScaleActive, Units, Data };
// Lives from one parsed line to the next: a header line sets it, and the lines after it are read
// by its rule until another header comes.
TrendSection g_section = TrendSection::None;

struct TrendHeader {
    const char *text;
    TrendSection section;
};
// These headers are taken at any place and in any order. The signals and data headers are missing
// here because ParseTrendHeader accepts them only after other sections have been read.
constexpr TrendHeader TrendFreeHeaders[] = {
    {"[CONTROL MODE]", TrendSection::ControlMode},
    {"[DRIVE TYPE]", TrendSection::DriveType},
    {"[TREND RECORDER MIN SCALING]", TrendSection::Minimum},
    {"[TREND RECORDER MAX SCALING]", TrendSection::Maximum},
    {"[TREND RECORDER SCALE ACTIVE]", TrendSection::ScaleActive},
    {"[TREND RECORDER UNITS]", TrendSection::Units},
    {"[FLASH NO.]", TrendSection::FlashNumber},
    {"[FILE INFO]", TrendSection::FileInfo},
    {"[INFO]", TrendSection::Info},
};

bool TrendChannelDigit(QChar c) { return c >= QLatin1Char('1') && c <= QLatin1Char('6'); }

// One character at a 1-based column.
QChar TrendColumn(const QString &line, int column) { return line.at(column - 1); }

// A scaling, unit or scale-active line: items of `letter` ("V3=12.50;"),
// the n-th stored for channel n. `tail` is how many characters at least
// follow the letter.
TrendFileLine ParseTrendItems(const QString &line, QChar letter, qsizetype tail, TrendFileLine complete,
                              TrendFileLine error)
{
    // Items count by their order and not by their digit: in "V3=1.00;V1=2.00;" the first value
    // goes to channel 1. Values are stored as they are met, so an error in a later item leaves the
    // earlier ones changed.
    const qsizetype length = line.size();
    int items = 0;
    qsizetype i = 0;
    while (i < length) {
        if (line.at(i) != letter) {
            ++i;
            continue;
        }
        const qsizetype column = i + 1;
        // The length test stands first because it guards the two reads after it. With a tail of 7,
        // "V1=0.00;" has length 8 and column 1 is not above 8 - 7, so it passes; "V1=0.0;" has
        // length 7, and 1 is above 0, so it is an error.
        if (i + 2 >= length || !TrendChannelDigit(line.at(i + 1)) || line.at(i + 2) != QLatin1Char('=') ||
            column > length - tail)
            return error;
        qsizetype end = line.indexOf(QLatin1Char(';'), i + 1);
        // The last item may lack its ";" and then runs to the end of the line.
        if (end < 0) end = length;
        const QString value = line.mid(i + 3, end - i - 3);
        // Going on behind the ";" keeps a letter inside the value, such as a "U" in a unit, from
        // being taken for the start of another item.
        i = end + 1;
        ++items;
        // A seventh item and later ones must still have the right form, but their values are
        // neither converted nor stored.
        if (items > TrendChannelCount) continue;
        const auto c = static_cast<size_t>(items);
        if (letter == QLatin1Char('U')) {
            TrendFileContent.Units[c] = value.left(TrendFileContentRecord::UnitLength);
            continue;
        }
        const std::optional<double> number = TextToDecimal(value);
        if (!number) return error;
        if (letter == QLatin1Char('V'))
            TrendFileContent.ScaleMinimum[c] = *number;
        else if (letter == QLatin1Char('Z'))
            TrendFileContent.ScaleMaximum[c] = *number;
        else
            TrendFileContent.ScaleActive[c] = *number > 0;
    }
    return items >= TrendChannelCount ? complete : error;
}

// "S1= 3;S2= 0;...": the letter, the channel digit and ";" every 6 columns.
TrendFileLine ParseTrendSignalLine(const QString &line)
{
    // A shorter line is passed over without a message and does not count as signal information, so
    // a file with no other signal line fails at its data header or at the end of the scan.
    if (line.size() < 36) return TrendFileLine::Ignored;
    for (int k = 1; k <= TrendChannelCount; ++k) {
        const int at = (k - 1) * 6 + 1;
        // Here the digit must match the position, unlike in the scaling and data lines. For k = 2
        // the "S" is column 7, the "2" column 8 and the ";" column 12. The whole layout is checked
        // before the loop below stores anything.
        if (TrendColumn(line, at) != QLatin1Char('S') || TrendColumn(line, at + 1) != QChar(u'0' + k) ||
            TrendColumn(line, at + 5) != QLatin1Char(';'))
            return TrendFileLine::SignalLineError;
    }
    for (int k = 1; k <= TrendChannelCount; ++k) {
        const std::optional<double> index = TextToDecimal(line.mid((k - 1) * 6 + 3, 2));
        if (!index) return TrendFileLine::SignalLineError;
        TrendFileContent.SignalIndex[static_cast<size_t>(k)] = *index;
    }
    return TrendFileLine::SignalLineAccepted;
}

// "S1=   12.50;S2=...;TM=hh:mm:ss:zzz;": fields of 12 columns.
TrendFileLine ParseTrendDataLine(const QString &line)
{
    // Six fields of 12 columns make 72; the ";" that closes the sixth is the one before "TM=". A
    // shorter line is ignored and not counted as a row.
    if (line.size() < 72) return TrendFileLine::Ignored;
    for (int k = 1; k <= TrendChannelCount; ++k) {
        const int at = (k - 1) * 12 + 1;
        // Any digit from 1 to 6 will do, as the position of the field decides its channel.
        if (TrendColumn(line, at) != QLatin1Char('S') || !TrendChannelDigit(TrendColumn(line, at + 1)) ||
            TrendColumn(line, at + 11) != QLatin1Char(';'))
            return TrendFileLine::DataLineError;
    }
    // The time starts at index 75, behind 72 columns of fields and "TM=". With 12 characters and a
    // ";" the line is 88 long, with the 8 of "hh:mm:ss" it is 84. A line of another length still
    // gives a row but leaves TimeText as it was.
    if (line.size() == 88 && TrendColumn(line, 88) == QLatin1Char(';')) {
        TrendFileContent.HasMilliseconds = true;
        TrendFileContent.TimeText = line.mid(75, 12);
    } else if (line.size() == 84 && TrendColumn(line, 84) == QLatin1Char(';')) {
        TrendFileContent.TimeText = line.mid(75, 8);
    }
    for (int k = 1; k <= TrendChannelCount; ++k) {
        // For k = 2 this takes 8 characters from index 15, just behind "S2=". The view spares a
        // string copy for each value, which counts in a file made up mostly of data lines.
        const std::optional<double> value = TextToDecimal(QStringView(line).mid((k - 1) * 12 + 3, 8));
        if (!value) return TrendFileLine::DataLineError;
        TrendFileContent.DataValue[static_cast<size_t>(k)] = *value;
    }
    return TrendFileLine::DataLine;
}

TrendFileLine ParseTrendFlashNumber(QString text)
{
    RemoveBlanks(text);
    if (text.size() > 6) return TrendFileLine::FlashNumberError;
    // The range is tested on the 32-bit number, before the cast, which would turn 65536 into 0.
    const int32_t number = TrendFileFlashNumber(text);
    if (number > 65535) return TrendFileLine::FlashNumberError;
    FileDriveInfo.SoftwareNumber = static_cast<uint16_t>(number);
    return TrendFileLine::FlashNumberAccepted;
}

TrendFileLine ParseTrendDriveType(const QString &text)
{
    const int32_t code = DriveIndexFromCode(text);
    // Codes 18 to 31 and those from 120 up are refused, and CapacityCode then keeps what it held.
    if (!(code < 18 || (code >= 32 && code <= 119))) return TrendFileLine::DriveTypeError;
    FileDriveInfo.CapacityCode = code;
    return TrendFileLine::DriveTypeAccepted;
}

// A header line: its section becomes the current one, or the order error.
std::optional<TrendFileLine> ParseTrendHeader(const QString &line)
{
    // Most lines are data lines; they are told apart at their first character.
    if (!line.startsWith(QLatin1Char('['))) return std::nullopt;
    for (const TrendHeader &h : TrendFreeHeaders) {
        if (line != QLatin1String(h.text)) continue;
        g_section = h.section;
        return TrendFileLine::Ignored;
    }
    // The parser reads these flags but does not set them; TakeTrendLine does, from the outcomes. A
    // caller that uses the parser alone therefore needs the flags of an earlier scan, or both
    // headers below end in an order error.
    const bool identity = FileReaderState.FlashNumberSeen && FileReaderState.DriveTypeSeen;
    if (line == QLatin1String("[TREND RECORDER SIGNALS PEMTRA]")) {
        if (!identity) return TrendFileLine::OrderError;
        g_section = TrendSection::Signals;
        return TrendFileLine::Ignored;
    }
    if (line == QLatin1String("[TREND RECORDER DATA]")) {
        if (!identity || !FileReaderState.SignalInfoSeen) return TrendFileLine::OrderError;
        g_section = TrendSection::Data;
        return TrendFileLine::Ignored;
    }
    // A line in brackets that matches no header is ordinary text for the current section; under
    // [INFO] it is kept as an information line.
    return std::nullopt;
}

void ShowTrendScanError(const QString &text, TrendScanView *view)
{
    if (view) view->CloseLoadingWindow();
    platform::showMessage(MessageIcon::Error, text, platform::ButtonOk);
}

// Null means that the outcome is no line error, which TakeTrendLine relies on to tell the two
// apart.
const char *TrendLinePrompt(TrendFileLine outcome)
{
    switch (outcome) {
    case TrendFileLine::DataLineError: return "Error Trend Recorder data , line : ";
    case TrendFileLine::SignalLineError: return "Error Trend Recorder signal data , line : ";
    case TrendFileLine::UnitsLineError: return "Error Trend Recorder Unit Value line : ";
    case TrendFileLine::ScaleActiveLineError: return "Error Trend Recorder Active Scaling line : ";
    case TrendFileLine::MinimumLineError: return "Error Trend Recorder Minimum Scaling Value line : ";
    case TrendFileLine::MaximumLineError: return "Error Trend Recorder Maximum Scaling Value line : ";
    default: return nullptr;
    }
}

// What the scan does with one outcome; false ends the scan with false at once.
bool TakeTrendLine(TrendFileLine outcome, int &rowCount, TrendScanView *view)
{
    // Two ways lead out of a bad file. Errors in the identity or the order set LoadCancelled and
    // return true, so the scan ends at its next test of that flag; errors with a line number
    // return false and end it at once.
    switch (outcome) {
    case TrendFileLine::DataLine: ++rowCount; return true;
    case TrendFileLine::InfoLine:
        // The parser has already moved InfoLineIndex on to this line's slot, so each InfoLine
        // outcome has to be taken before the next line is parsed.
        ProjectInfo.InfoLines[static_cast<size_t>(FileReaderState.InfoLineIndex)] =
            FileReaderState.LineText.left(ProjectInfoRecord::LineLength);
        return true;
    case TrendFileLine::FlashNumberAccepted: FileReaderState.FlashNumberSeen = true; return true;
    case TrendFileLine::DriveTypeAccepted: FileReaderState.DriveTypeSeen = true; return true;
    case TrendFileLine::SignalLineAccepted: FileReaderState.SignalInfoSeen = true; return true;
    case TrendFileLine::UnitsLineComplete: TrendFileContent.UnitsComplete = true; return true;
    case TrendFileLine::ScaleActiveLineComplete: TrendFileContent.ScaleActiveComplete = true; return true;
    case TrendFileLine::FlashNumberError:
        ShowTrendScanError(QStringLiteral("FLASH NO. line Error, file transfer aborted!"), view);
        FileReaderState.LoadCancelled = true;
        return true;
    case TrendFileLine::DriveTypeError:
        ShowTrendScanError(QStringLiteral("DRIVE TYPE line Error, file transfer aborted!"), view);
        FileReaderState.LoadCancelled = true;
        return true;
    case TrendFileLine::OrderError:
        // Closed once here, and the messages below get no view, because up to three of them can
        // follow, one for each missing piece.
        if (view) view->CloseLoadingWindow();
        if (!FileReaderState.FlashNumberSeen)
            ShowTrendScanError(QStringLiteral("Flash number Information must be set before parameter section!, "
                                              "file transfer aborted!"),
                               nullptr);
        if (!FileReaderState.DriveTypeSeen)
            ShowTrendScanError(QStringLiteral("Drive Type Information must be set before parameter section!, "
                                              "file transfer aborted!"),
                               nullptr);
        if (!FileReaderState.SignalInfoSeen)
            ShowTrendScanError(QStringLiteral(" Signal Information must be before osc.data!"), nullptr);
        FileReaderState.LoadCancelled = true;
        return true;
    default: break;
    }
    if (const char *prompt = TrendLinePrompt(outcome)) {
        if (view) view->CloseLoadingWindow();
        const QString text = QString::fromLatin1(prompt) + QString::number(FileReaderState.LineNumber) +
                             QLatin1Char('!');
        const platform::ModalResult answer =
            platform::showMessage(MessageIcon::Confirmation, text, platform::ButtonOk | platform::ButtonCancel);
        // OK does not resume the scan: both answers end it, and Cancel also leaves the cancel flag
        // set for whoever looks at it afterwards.
        if (answer == platform::ModalResult::Cancel) FileReaderState.LoadCancelled = true;
        return false;
    }
    return true;
}

// The end of a scan that read every line: the file's units and scaling go
// to the window, or the first piece of identity it lacks is shown.
bool FinishTrendScan(const QString &path, TrendScanView *view)
{
    // Only the first missing piece is reported, in the order drive type, software number, signals.
    if (!FileReaderState.DriveTypeSeen) {
        ShowTrendScanError(QStringLiteral("Drive Type Information Missing!"), view);
        return false;
    }
    if (!FileReaderState.FlashNumberSeen) {
        ShowTrendScanError(path + QStringLiteral(" software version is missing! flash file not loaded!"), view);
        return false;
    }
    if (!FileReaderState.SignalInfoSeen) {
        ShowTrendScanError(QStringLiteral("Signal information missing!"), view);
        return false;
    }
    if (TrendFileContent.UnitsComplete && view) view->SetUnitEdits(TrendFileContent.Units);
    if (TrendFileContent.ScaleActiveComplete) {
        TrendChannels<bool> ticked{};
        // All boxes are cleared first, so answering No, or a file with no active channel, leaves
        // none ticked from before.
        if (view) view->SetScalingBoxes(ticked);
        bool any = false;
        for (int k = 1; k <= TrendChannelCount; ++k) any = any || TrendFileContent.ScaleActive[static_cast<size_t>(k)];
        // The test of any comes first, so the question is asked only when at least one channel has
        // special scaling.
        if (any && platform::showMessage(MessageIcon::Confirmation,
                                         QStringLiteral("This trend file contains special scaling, would you like to "
                                                        "activate the special scaling?"),
                                         platform::ButtonYes | platform::ButtonNo) == platform::ModalResult::Yes) {
            if (view) view->SetScalingBoxes(TrendFileContent.ScaleActive);
        }
    }
    return true;
}

// The scan's file: open while it lives, closed on every way out.
class TrendScanFile {
public:
    bool Open(const QString &path)
    {
        m_file.setFileName(path);
        if (path.isEmpty() || !m_file.open(QIODevice::ReadOnly)) return false;
        // Set only after a successful open, and Close clears it only for an open file, so the flag
        // follows the file.
        FileReaderState.FileOpen = true;
        return true;
    }
    ~TrendScanFile() { Close(); }
    TrendScanFile() = default;
    TrendScanFile(const TrendScanFile &) = delete;
    TrendScanFile &operator=(const TrendScanFile &) = delete;
    bool AtEnd() const { return m_file.atEnd(); }
    // The next line without its line end; false on a read error.
    bool ReadLine(QString &line)
    {
        QByteArray bytes = m_file.readLine();
        // An empty line still brings its line end, so no bytes before the end of the file means a
        // failed read. Taking it for a line could keep the scan loop turning without getting any
        // further.
        if (m_file.error() != QFileDevice::NoError || (bytes.isEmpty() && !m_file.atEnd())) return false;
        if (bytes.endsWith('\n')) bytes.chop(1);
        if (bytes.endsWith('\r')) bytes.chop(1);
        line = QString::fromLatin1(bytes);
        return true;
    }
    // False when closing found an error.
    bool Close()
    {
        if (!m_file.isOpen()) return true;
        // The error is fetched before the close, since closing can clear it.
        const bool ok = m_file.error() == QFileDevice::NoError;
        m_file.close();
        FileReaderState.FileOpen = false;
        return ok;
    }

private:
    QFile m_file;
};

} // namespace

void RegisterTrendRecordControls(TrendRecordControls *controls) { g_recordControls = controls; }

TrendLoadMessagePump::TrendLoadMessagePump() { m_clock.start(); }

void TrendLoadMessagePump::Pump()
{
    constexpr qint64 SliceMs = 16;
    // The scan calls this for each line, so the clock limits event handling to one pass per 16 ms.
    // Handlers run in the middle of the scan, which is how a cancel gets in. The clock restarts
    // after them, so their own time does not use up the next slice.
    if (m_clock.elapsed() < SliceMs) return;
    QCoreApplication::processEvents();
    m_clock.restart();
}

// Returns true when there was an error, so a caller can show the warning and leave in one test; 0
// shows nothing.
bool ReportTrendFileError(int ioResult)
{
    if (ioResult == 0) return false;
    platform::showWarning(QStringLiteral("TREND RECORDER DATA FILE ERROR!"));
    return true;
}

bool WriteTrendFileHeader(const QString &path)
{
    if (g_recordFile) CloseTrendFile();
    // A count of 0 is what makes the first AppendTrendSample write the scaling and unit sections.
    TrendRecordLineCount = 0;
    // Held locally until it is open, so g_recordFile does not take over a file that failed to
    // open.
    auto file = std::make_unique<QFile>(path);
    bool ok = !path.isEmpty() && file->open(QIODevice::WriteOnly | QIODevice::Truncate);
    if (ok) {
        g_recordFile = std::move(file);
        ok = WriteTrendLine(QStringLiteral("[FILE INFO]")) && WriteTrendLine() &&
             WriteTrendLine(QString::fromLatin1(FileTypeLine)) &&
             WriteTrendLine(QString::fromLatin1(DateLinePrefix) + ShortDateText(QDate::currentDate())) &&
             WriteTrendLine();
        for (int k = 1; k <= TrendChannelCount; ++k) {
            // A channel without a signal has no position above 0 and gets an empty name instead of
            // a read from the table. The reader stores nothing from these lines, as they stand
            // under [FILE INFO].
            const int position = TrendChannelPosition(k);
            const QString name = position > 0 ? MonitorTable[position].Name : QString();
            ok = ok && WriteTrendLine(QStringLiteral("Signal %1 : ").arg(k) + name);
        }
        // Drive type and software number have to stand before the signals header, because
        // ParseTrendHeader refuses that header until both have been accepted.
        ok = ok && WriteTrendLine() && WriteTrendLine(QStringLiteral("[DRIVE TYPE]")) && WriteTrendLine() &&
             WriteTrendLine(DriveCodeFromIndex2(DriveSelection.CapacityCode)) && WriteTrendLine() &&
             WriteTrendLine(QStringLiteral("[FLASH NO.]")) && WriteTrendLine() &&
             WriteTrendLine(QString::number(DriveSelection.SoftwareNumber)) && WriteTrendLine() && WriteTrendLine() &&
             WriteTrendLine(QStringLiteral("[TREND RECORDER SIGNALS PEMTRA]")) && WriteTrendLine();
        ok = ok && WriteTrendLine(TrendItemLine(QLatin1Char('S'), [](int k) {
                 // The number is written one lower and padded to two characters, since the reader
                 // takes exactly two columns: 4 becomes " 3" and 0 becomes "-1".
                 return QStringLiteral("%1").arg(TrendSignalSelection[static_cast<size_t>(k)] - 1, 2);
             }));
        ok = ok && WriteTrendLine();
    }
    if (!ok) {
        // Destroying the QFile closes it; lines already written stay on the disk.
        g_recordFile.reset();
        ReportTrendFileError(1);
        // Recording stays off, so that no row of this run meets a file that is not there.
        SwitchRecordingOff();
        return false;
    }
    TrendRecordFilePresent = true;
    TrendRecordUnsaved = false;
    TrendRecordFileOpen = true;
    return true;
}

void AppendTrendSample(const std::array<double, TrendChannelCount> &values)
{
    // A failure here throws before the count moves, while a failed data line below is reported
    // with a warning and a stop request. Callers have to be ready for both.
    if (TrendRecordLineCount == 0 && !WriteTrendScalingHeaders()) throw TrendFileIoError();
    // The row that reaches the limit is still written. The next one is dropped and the count set
    // back to the limit, so further calls warn again instead of counting on.
    if (++TrendRecordLineCount > TrendFileLineLimit) {
        TrendRecordLineCount = TrendFileLineLimit;
        platform::showWarning(QStringLiteral("Trend Recorder is full!"));
        TrendStopRequested = true;
        return;
    }
    if (g_recordControls) g_recordControls->ShowRecordCount(TrendRecordLineCount);
    if (!WriteTrendLine(TrendDataLine(values))) {
        ReportTrendFileError(1);
        TrendStopRequested = true;
        SwitchRecordingOff();
    }
    // Also set when the write failed, as rows before it may be in the file.
    TrendRecordUnsaved = true;
}

bool CloseTrendFile()
{
    if (!g_recordFile) {
        TrendRecordFileOpen = false;
        return true;
    }
    // Flushed by hand because QFile::close ignores errors from its own flush, and the last rows
    // could be lost unnoticed.
    const bool ok = g_recordFile->flush() && g_recordFile->error() == QFileDevice::NoError;
    g_recordFile->close();
    if (ReportTrendFileError(ok ? 0 : 1)) return false;
    g_recordFile.reset();
    TrendRecordFileOpen = false;
    return true;
}

TrendRowSink &TrendFileRowSink()
{
    // The sink has no state of its own, so one object serves all callers and the reference stays
    // valid between recordings.
    static FileRowSink sink;
    return sink;
}

void DropTrendRecordFile()
{
    // Unlike CloseTrendFile this reports no error and leaves the TrendRecord flags alone. The
    // controls are forgotten too and must be registered again before they hear of another
    // recording.
    g_recordFile.reset();
    g_recordControls = nullptr;
    g_section = TrendSection::None;
}

void BeginTrendFileRead() { g_section = TrendSection::None; }

TrendFileLine ParseTrendFileLine(const QString &line)
{
    // Headers and values are read from the trimmed copy, while information lines come from the
    // untouched line and keep their indentation.
    QString text = line;
    TrimLeadingBlanks(text);
    TrimTrailingBlanks(text);
    // Headers are looked for before the [INFO] case, otherwise that section would swallow the
    // header that ends it.
    if (const std::optional<TrendFileLine> header = ParseTrendHeader(text)) return *header;
    // Stands before the test for empty text, so blank information lines take up a slot and the
    // text keeps its spacing.
    if (g_section == TrendSection::Info) {
        if (FileReaderState.InfoLineIndex >= ProjectInfoRecord::LineCount) return TrendFileLine::Ignored;
        ++FileReaderState.InfoLineIndex;
        FileReaderState.LineText = line.left(200);
        return TrendFileLine::InfoLine;
    }
    if (text.isEmpty()) return TrendFileLine::Ignored;
    switch (g_section) {
    case TrendSection::DriveType: return ParseTrendDriveType(text);
    case TrendSection::FlashNumber: return ParseTrendFlashNumber(text);
    case TrendSection::Signals: return ParseTrendSignalLine(text);
    case TrendSection::Minimum:
        // The tail is the shortest item behind its letter: 7 for "1=0.00;", 4 for "1=1;" in the
        // active line, and 3 for "1=;", which lets an empty unit through.
        return ParseTrendItems(text, QLatin1Char('V'), 7, TrendFileLine::MinimumLineComplete,
                               TrendFileLine::MinimumLineError);
    case TrendSection::Maximum:
        return ParseTrendItems(text, QLatin1Char('Z'), 7, TrendFileLine::MaximumLineComplete,
                               TrendFileLine::MaximumLineError);
    case TrendSection::Units:
        return ParseTrendItems(text, QLatin1Char('U'), 3, TrendFileLine::UnitsLineComplete,
                               TrendFileLine::UnitsLineError);
    case TrendSection::ScaleActive:
        return ParseTrendItems(text, QLatin1Char('C'), 4, TrendFileLine::ScaleActiveLineComplete,
                               TrendFileLine::ScaleActiveLineError);
    case TrendSection::Data: return ParseTrendDataLine(text);
    default: break;
    }
    FileReaderState.LineText = line;
    return TrendFileLine::Ignored;
}

bool ScanTrendFile(const QString &path, int &rowCount, TrendScanView *view)
{
    rowCount = 0;
    FileDriveInfo.SoftwareNumber = 0;
    // The parser has no case for lines under [CONTROL MODE], so this value still stands after the
    // scan.
    FileDriveInfo.ControlMode = 99;
    FileReaderState.ResetForRead();
    FileReaderState.LineNumber = 0;
    BeginTrendFileRead();
    // Cleared here because FinishTrendScan goes by these two flags, and a file without such lines
    // would otherwise hand out the units or scaling of the one before.
    TrendFileContent.UnitsComplete = false;
    TrendFileContent.ScaleActiveComplete = false;

    TrendScanFile file;
    TrendLoadMessagePump pump;
    if (!file.Open(path)) {
        ReportTrendFileError(1);
        return false;
    }
    while (!file.AtEnd()) {
        // Tested before each read, so a cancel from the last line or from a handler takes effect
        // before another line is read.
        if (FileReaderState.LoadCancelled) {
            ReportTrendFileError(file.Close() ? 0 : 1);
            return false;
        }
        QString line;
        const bool read = file.ReadLine(line);
        // The loading window's Abort sets the cancel flag from here.
        pump.Pump();
        if (!read) {
            ReportTrendFileError(1);
            return false;
        }
        // Raised before the line is parsed, so a message names the line it is about, counted from
        // 1.
        ++FileReaderState.LineNumber;
        if (!TakeTrendLine(ParseTrendFileLine(line), rowCount, view)) return false;
    }
    // The test in the loop misses a cancel that came with the last line, so it is repeated here;
    // the destructor of file then does the closing.
    if (FileReaderState.LoadCancelled) return false;
    // The file is closed before the view is filled and the scaling question asked, so it is not
    // held open while a message waits for an answer.
    if (ReportTrendFileError(file.Close() ? 0 : 1)) return false;
    return FinishTrendScan(path, view);
}

} // namespace pemtra
