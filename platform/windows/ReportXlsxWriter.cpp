/*
 * Writes the report into a single worksheet, one row per paragraph or table row in document order.
 * Frame and Table share a row counter that only moves forward, which the library's constant-memory
 * mode requires, because a finished row can't be returned to. Put picks the cell format and does
 * the writing. WriteReportXlsx opens the workbook, runs the walk and closes it, and closing is
 * what completes the file.
 */
#include "platform/windows/ReportXlsxWriter.h"

#include "platform/windows/ReportDocument.h"

#include <QFile>
#include <QFileInfo>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextFrame>
#include <QTextTable>
#include <xlsxwriter.h>

namespace pemtra::platform {

namespace {

// Qt marks paragraph ends in a selection with its own separator, so two paragraphs "A" and "B"
// become "A" and "B" with a newline between. The placeholder character of an embedded picture is
// dropped.
QString XlsxCellText(const QTextTableCell &cell)
{
    QTextCursor cursor = cell.firstCursorPosition();
    cursor.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
    QString text = cursor.selectedText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    text.remove(QChar::ObjectReplacementCharacter);
    return text;
}

// A cell is written with one format, so the first piece of visible text in its first paragraph
// decides for the whole cell. If that paragraph is blank, the cell is not bold.
bool XlsxCellBold(const QTextTableCell &cell)
{
    const QTextBlock block = cell.firstCursorPosition().block();
    for (auto it = block.begin(); !it.atEnd(); ++it)
        if (!it.fragment().text().trimmed().isEmpty())
            return it.fragment().charFormat().fontWeight() >= QFont::Bold;
    return false;
}

class XlsxReportSheet {
public:
    XlsxReportSheet(lxw_workbook *book, lxw_worksheet *sheet) : m_sheet(sheet)
    {
        // The library has no way to combine formats when writing, so bold with wrapping needs a
        // third one. The workbook owns all three and frees them when it is closed.
        m_bold = workbook_add_format(book);
        format_set_bold(m_bold);
        m_wrapped = workbook_add_format(book);
        format_set_text_wrap(m_wrapped);
        m_boldWrapped = workbook_add_format(book);
        format_set_bold(m_boldWrapped);
        format_set_text_wrap(m_boldWrapped);
    }

    void Frame(QTextFrame *frame)
    {
        for (auto it = frame->begin(); !it.atEnd(); ++it) {
            if (QTextFrame *child = it.currentFrame()) {
                if (auto *table = qobject_cast<QTextTable *>(child))
                    Table(table);
                else
                    Frame(child);
                continue;
            }
            QString text = it.currentBlock().text();
            text.replace(QChar::LineSeparator, QLatin1Char('\n'));
            text.remove(QChar::ObjectReplacementCharacter);
            if (!text.trimmed().isEmpty())
                Put(0, text, false);
            // Blank paragraphs advance the row as well, which keeps the report's vertical gaps in
            // the sheet.
            ++m_row;
        }
    }

private:
    void Table(QTextTable *table)
    {
        for (int row = 0; row < table->rows(); ++row) {
            for (int column = 0; column < table->columns(); ++column) {
                const QTextTableCell cell = table->cellAt(row, column);
                // A merged cell is returned for every position it covers, and only its top left
                // one is written. For a cell at column 1 spanning two, column 2 reports column 1
                // and is skipped, so later cells keep their own columns.
                if (cell.row() != row || cell.column() != column)
                    continue;
                const QString text = XlsxCellText(cell);
                if (!text.isEmpty())
                    Put(column, text, XlsxCellBold(cell));
            }
            ++m_row;
        }
    }

    void Put(int column, const QString &text, bool bold)
    {
        // Line breaks within a cell show as separate lines only when its format wraps text; a null
        // format means the default one.
        const bool lines = text.contains(QLatin1Char('\n'));
        lxw_format *format = bold ? (lines ? m_boldWrapped : m_bold) : (lines ? m_wrapped : nullptr);
        // Values go in as strings even if they look like numbers, so "007" keeps its zeros.
        worksheet_write_string(m_sheet, static_cast<lxw_row_t>(m_row), static_cast<lxw_col_t>(column),
                               ReportFormatText(text, ReportFormat::Xls).toUtf8().constData(), format);
    }

    lxw_worksheet *m_sheet;
    lxw_format *m_bold;
    lxw_format *m_wrapped;
    lxw_format *m_boldWrapped;
    // The next row to write, counted from 0.
    int m_row = 0;
};

} // namespace

bool WriteReportXlsx(const ReportDocument &report, const QString &path, QString *error)
{
    // The library's own working files go beside the workbook, and rows are
    // written in order, so a sheet need not be held whole in memory.
    QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    // The option takes a non-const pointer, hence the separate byte array, which lives until after
    // the workbook is closed.
    options.tmpdir = folder.data();
    lxw_workbook *book = workbook_new_opt(QFile::encodeName(path).constData(), &options);
    if (!book) {
        *error = QStringLiteral("the workbook could not be created");
        return false;
    }
    lxw_worksheet *sheet = workbook_add_worksheet(book, nullptr);
    XlsxReportSheet(book, sheet).Frame(report.Body().rootFrame());
    // Closing assembles the file, so an error in writing it shows up here. It also frees the
    // workbook, which must not be used afterwards whatever the result.
    const lxw_error closed = workbook_close(book);
    if (closed != LXW_NO_ERROR) {
        *error = QString::fromUtf8(lxw_strerror(closed));
        return false;
    }
    return true;
}

} // namespace pemtra::platform
