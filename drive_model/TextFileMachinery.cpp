#include "drive_model/TextFileMachinery.h"

#include "drive_model/Formatting.h"
#include "platform/Reg.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>
#include <QStringDecoder>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <unistd.h>

namespace pemtra {

FileReaderStateRecord FileReaderState;

void FileReaderStateRecord::ResetForRead()
{
    Section = TextSection::None;
    FlashNumberSeen = false;
    ControlModeSeen = false;
    DriveTypeSeen = false;
    FlashNameSeen = false;
    TimeBaseSeen = false;
    SignalInfoSeen = false;
    MeterInfoSeen = false;
    InfoLineIndex = 0;
    LineText.clear();
    LoadCancelled = false;
    CaseTitleCount = 0;
    Parameter = {};
}

void TrimTrailingBlanks(QString &text)
{
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1) == QLatin1Char(' ')) --end;
    text.truncate(end);
}

void TrimLeadingBlanks(QString &text)
{
    qsizetype start = 0;
    while (start < text.size() && text.at(start) == QLatin1Char(' ')) ++start;
    text.remove(0, start);
}

void RemoveBlanks(QString &text) { text.remove(QLatin1Char(' ')); }

std::optional<double> TextToDecimal(QStringView text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text.at(i) == QLatin1Char(' ')) ++i;
    const qsizetype start = i;
    auto isDigit = [&](qsizetype at) { return at < n && text.at(at) >= QLatin1Char('0') && text.at(at) <= QLatin1Char('9'); };
    if (i < n && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+'))) ++i;
    int digits = 0;
    while (isDigit(i)) ++i, ++digits;
    if (i < n && text.at(i) == QLatin1Char('.')) {
        ++i;
        while (isDigit(i)) ++i, ++digits;
    }
    if (digits == 0) return std::nullopt;
    if (i < n && (text.at(i) == QLatin1Char('E') || text.at(i) == QLatin1Char('e'))) {
        ++i;
        if (i < n && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+'))) ++i;
        if (!isDigit(i)) return std::nullopt;
        while (isDigit(i)) ++i;
    }
    if (i != n) return std::nullopt;
    // The number is plain ASCII now; from_chars reads it with "." whatever the
    // user's locale and without the locale lookups of QString::toDouble, which
    // a trend file of 300,000 values would feel. What it leaves (a very long
    // text, a value beyond double) goes the slow way, which decides as before.
    char ascii[64];
    qsizetype length = 0;
    for (qsizetype at = start; at < n && length < static_cast<qsizetype>(sizeof ascii); ++at)
        if (!(at == start && text.at(at) == QLatin1Char('+'))) ascii[length++] = static_cast<char>(text.at(at).unicode());
    double value = 0;
    const std::from_chars_result read = std::from_chars(ascii, ascii + length, value);
    if (read.ec == std::errc() && read.ptr == ascii + length && length < static_cast<qsizetype>(sizeof ascii)) {
        if (!std::isfinite(value)) return std::nullopt;
        return value;
    }
    // QString::toDouble reads with the C locale, so "." whatever the user's locale.
    bool ok = false;
    value = text.mid(start).toDouble(&ok);
    if (!ok || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::optional<int32_t> TextToIntInRange(const QString &text, int32_t minimum, int32_t maximum)
{
    const std::optional<int32_t> value = TryStrToInt(text);
    if (!value || *value < minimum || *value > maximum) return std::nullopt;
    return value;
}

QString FileNameExtension(const QString &fileName)
{
    const QFileInfo info(fileName);
    if (!info.fileName().contains(QLatin1Char('.'))) return QString();
    return QLatin1Char('.') + info.suffix();
}

QString FileNameWithoutExtension(const QString &fileName)
{
    return fileName.left(fileName.size() - FileNameExtension(fileName).size());
}

QString ShortDateText(const QDate &date) { return QLocale::system().toString(date, QLocale::ShortFormat); }

namespace {

// A view of the read line: chopping the line itself would copy it.
QString DecodeLine(QByteArrayView bytes)
{
    if (bytes.endsWith('\n')) bytes.chop(1);
    if (bytes.endsWith('\r')) bytes.chop(1);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError()) text = QString::fromLatin1(bytes);
    return text;
}

} // namespace

// ---------------------------------------------------------------- reader

TextFileReader::TextFileReader() = default;

TextFileReader::~TextFileReader()
{
    if (m_file) {
        m_file->close();
        FileReaderState.FileOpen = false;
    }
}

bool TextFileReader::IsOpen() const { return m_file != nullptr; }

bool TextFileReader::Open(const QString &path)
{
    FileReaderState.LineNumber = 0;
    FileReaderState.LineNumberText = QStringLiteral("0");
    // Every reader and writer shares FileReaderState; one opened while another
    // waits in a message box would overwrite the other's state.
    if (m_file || FileReaderState.FileOpen) {
        CheckFileError(1);
        return false;
    }
    auto file = std::make_unique<QFile>(path);
    if (path.isEmpty() || !file->open(QIODevice::ReadOnly)) {
        CheckFileError(1);
        return false;
    }
    m_file = std::move(file);
    FileReaderState.FileOpen = true;
    return true;
}

bool TextFileReader::AtEnd() const { return !m_file || m_file->atEnd(); }

bool TextFileReader::ReadLine(QString &line)
{
    line.clear();
    if (!m_file) {
        CheckFileError(1);
        return false;
    }
    // In blocks as QIODevice::readLine() reads a line of unknown length, but
    // into one buffer for the whole file instead of a fresh read-ahead-sized
    // array for every line.
    qsizetype used = 0;
    for (;;) {
        if (m_line.size() - used < 2) m_line.resize(std::max<qsizetype>(256, m_line.size() * 2));
        const qint64 read = m_file->readLine(m_line.data() + used, m_line.size() - used);
        if (read <= 0) break;
        used += static_cast<qsizetype>(read);
        // Short of a full buffer the line or the file has ended.
        if (m_line.at(used - 1) == '\n' || used < m_line.size() - 1) break;
    }
    const QByteArrayView bytes(m_line.constData(), used);
    if (m_file->error() != QFileDevice::NoError || (bytes.isEmpty() && !m_file->atEnd())) {
        m_file->close();
        m_file.reset();
        FileReaderState.FileOpen = false;
        CheckFileError(1);
        return false;
    }
    line = DecodeLine(bytes);
    ++FileReaderState.LineNumber;
    FileReaderState.LineNumberText = QString::number(FileReaderState.LineNumber).left(6);
    return true;
}

bool TextFileReader::Close()
{
    if (!m_file) return true;
    const bool failed = m_file->error() != QFileDevice::NoError;
    m_file->close();
    m_file.reset();
    FileReaderState.FileOpen = false;
    return !CheckFileError(failed ? 1 : 0);
}

bool TextFileReader::FinishRead()
{
    if (FileReaderState.LoadCancelled) {
        Close();
        return false;
    }
    return Close();
}

// ---------------------------------------------------------------- writer

TextFileWriter::TextFileWriter() = default;

TextFileWriter::~TextFileWriter() { Cancel(); }

void TextFileWriter::Release()
{
    m_file.reset();
    FileReaderState.FileOpen = false;
}

bool TextFileWriter::Open(const QString &path)
{
    if (m_file || FileReaderState.FileOpen) {
        CheckFileError(1);
        return false;
    }
    // A save renames its temporary file over the target: that would put a
    // plain file in place of a FIFO or a device, so only a regular file (or
    // none yet) may be replaced.
    const QFileInfo target(path);
    auto file = std::make_unique<QSaveFile>(path);
    if (path.isEmpty() || (target.exists() && !target.isFile()) || !file->open(QIODevice::WriteOnly)) {
        CheckFileError(1);
        return false;
    }
    m_file = std::move(file);
    FileReaderState.FileOpen = true;
    return true;
}

void TextFileWriter::Write(const QString &text)
{
    // A failed write is remembered by the file and reported once by Commit.
    if (m_file) m_file->write(text.toUtf8());
}

void TextFileWriter::WriteLine(const QString &text)
{
    Write(text);
    if (m_file) m_file->write("\r\n", 2);
}

void TextFileWriter::WriteFileInfoHeader()
{
    WriteLine(QStringLiteral("[FILE INFO]"));
    WriteLine();
    WriteLine(QString::fromLatin1(FileTypeLine));
    WriteLine(QString::fromLatin1(DateLinePrefix) + ShortDateText(QDate::currentDate()));
}

void TextFileWriter::WriteDriveIdentity(const QString &modelCode, int32_t softwareNumber)
{
    WriteLine(QStringLiteral("[DRIVE TYPE]"));
    WriteLine();
    WriteLine(modelCode);
    WriteLine();
    WriteLine(QStringLiteral("[FLASH NO.]"));
    WriteLine();
    WriteLine(QString::number(softwareNumber));
    WriteLine();
}

bool TextFileWriter::Commit()
{
    if (!m_file) {
        CheckFileError(1);
        return false;
    }
    // The commit renames even when the last buffered data could not be
    // written (a full disk, a quota, a file-size limit) and ignores a failed
    // sync, so both happen and are checked here, before the target is replaced.
    const bool ok = m_file->flush() && m_file->error() == QFileDevice::NoError && ::fsync(m_file->handle()) == 0 &&
                    m_file->commit();
    Release();
    return !CheckFileError(ok ? 0 : 1);
}

void TextFileWriter::Cancel()
{
    // A save file destroyed without commit removes its temporary file.
    if (m_file) Release();
}

} // namespace pemtra
