#pragma once
// What the program's sectioned text files share: parameter, project and backup
// files, monitor setup files, trend files and software definition files. One
// file at a time is open through a reader or a writer; both close it on every
// way out of the scope that made them, so no error or cancel leaves a file open.

#include <QByteArray>
#include <QDate>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

class QFile;
class QSaveFile;

namespace pemtra {

// The section a reader is in. Recognising a header makes it the current one
// and ends the others.
enum class TextSection : uint8_t {
    None,
    // Identity and information sections of the parameter, monitor setup and trend files.
    FileInfo,
    DriveType,
    FlashNumber,
    ControlMode,
    Parameters,
    ProjectName,
    UserName,
    Info,
    // Monitor setup files.
    MonitorSignals,
    MonitorNetworkNodes,
    MeterTypeSetup,
    // Software definition files.
    FlashFileInformation,
    FlashName,
    FlashParameters,
    FlashMonitor,
    DefaultParameters,
    CaseTitle,
    SerialAddress,
};

// A value line of the parameter section, as the parameter reader decoded it.
struct DecodedParameterLine {
    QChar GroupLetter;
    QChar GroupDigit;
    uint16_t Number = 0;
    QString NumberText;  // the two digits as written
    double Value = 0;
};

struct FileReaderStateRecord {
    TextSection Section = TextSection::None;
    // A valid value line of that section has been read.
    bool FlashNumberSeen = false;
    bool ControlModeSeen = false;
    bool DriveTypeSeen = false;
    bool FlashNameSeen = false;
    bool TimeBaseSeen = false;
    bool SignalInfoSeen = false;
    bool MeterInfoSeen = false;
    int InfoLineIndex = 0;  // information lines stored so far, 0 to 20
    QString LineText;       // the last name or information line, as read
    int LineNumber = 0;     // lines read so far; the current line's number
    QString LineNumberText; // LineNumber as decimal text of at most 6 characters
    bool LoadCancelled = false;
    int CaseTitleCount = 0;
    DecodedParameterLine Parameter;
    // True while a reader or writer has its file open.
    bool FileOpen = false;

    // Clears the section, the seen-flags, the information count and the
    // cancel flag, as every reader does at its start.
    void ResetForRead();
};

extern FileReaderStateRecord FileReaderState;

// Removes trailing (leading) blanks, character 32 only; RemoveBlanks removes every blank.
void TrimTrailingBlanks(QString &text);
void TrimLeadingBlanks(QString &text);
void RemoveBlanks(QString &text);

// A decimal number as the files write it: optional leading blanks, optional
// sign, digits with at most one ".", optional exponent; "." whatever the
// locale. Anything else (including "-", "1.2.3", blanks after the number)
// is no number.
std::optional<double> TextToDecimal(QStringView text);

// Whole numbers of the files ("$" hexadecimal allowed, as everywhere in the
// program) within a range; outside it, no number.
std::optional<int32_t> TextToIntInRange(const QString &text, int32_t minimum, int32_t maximum);

// The extension of a file name with its ".", empty when the name has none (a
// "." in a folder name is none); and the name without it.
QString FileNameExtension(const QString &fileName);
QString FileNameWithoutExtension(const QString &fileName);

// The header lines the program's writers put into [FILE INFO].
inline constexpr const char *FileTypeLine = "FILE TYPE  : TVN Pemtra FILE 2.9.1.0";
inline constexpr const char *DateLinePrefix = "DATE       : ";
// A date in the system's short date format, for the "DATE" line.
QString ShortDateText(const QDate &date);

// Reads one text file line by line. Lines may end with LF or CR LF; a line
// that is not valid UTF-8 is taken as Latin-1, as files of older Windows
// installations are written. Every failure shows "FILE ERROR!" once.
class TextFileReader {
public:
    TextFileReader();
    ~TextFileReader();
    TextFileReader(const TextFileReader &) = delete;
    TextFileReader &operator=(const TextFileReader &) = delete;

    // Opens the file for reading and counts lines from 1. False after "FILE
    // ERROR!" (also while another text file is open).
    bool Open(const QString &path);
    bool AtEnd() const;
    // The next line without its line end; counts it in FileReaderState. False
    // after "FILE ERROR!"; the file is then closed.
    bool ReadLine(QString &line);
    // False after "FILE ERROR!". Closing twice is harmless.
    bool Close();
    // Closes the file at the end of a read: false when the read was cancelled
    // (FileReaderState.LoadCancelled, also by the last line) or after "FILE ERROR!".
    bool FinishRead();
    bool IsOpen() const;

private:
    std::unique_ptr<QFile> m_file;
    // The bytes of the line being read, kept from line to line.
    QByteArray m_line;
};

// Writes one text file with CR LF line ends into a temporary file beside the
// target; only Commit replaces the target, and only when every byte reached
// the disk, so a failed or abandoned write leaves the previous file as it was.
// Text is written as UTF-8.
class TextFileWriter {
public:
    TextFileWriter();
    ~TextFileWriter();  // abandons an uncommitted write
    TextFileWriter(const TextFileWriter &) = delete;
    TextFileWriter &operator=(const TextFileWriter &) = delete;

    // False after "FILE ERROR!" (also while another text file is open, and
    // when the target is there but no regular file: a FIFO, a device, a folder).
    bool Open(const QString &path);
    void Write(const QString &text);
    void WriteLine(const QString &text = QString());
    // "[FILE INFO]", an empty line, the file type line and the date line.
    void WriteFileInfoHeader();
    // "[DRIVE TYPE]" with the model code and "[FLASH NO.]" with the software
    // number, each section followed by an empty line.
    void WriteDriveIdentity(const QString &modelCode, int32_t softwareNumber);
    // Replaces the target; false after "FILE ERROR!" (the target is then untouched).
    bool Commit();
    // Abandons the write; the target stays as it was.
    void Cancel();

private:
    void Release();
    std::unique_ptr<QSaveFile> m_file;
};

} // namespace pemtra
