/*
 * Turns a paged report into one RTF byte string by walking its rich-text frames and appending
 * control words to a shared buffer. Write puts the header first, then the footer group, then the
 * body, an order RTF relies on because a footer has to stand before the text it applies to. Frame
 * walks paragraphs and tables, Table turns rows into cell definitions and contents, and both hand
 * paragraphs to Block, which sends text through the escaping and images to Picture. A flag set
 * around the footer decides whether page placeholders become live fields.
 */
#include "platform/windows/ReportRtfWriter.h"

#include "platform/windows/ReportDocument.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QTextBlock>
#include <QTextFrame>
#include <QTextTable>
#include <QUrl>

namespace pemtra::platform {

namespace {

int ReportPixelsToTwips(double pixels) { return qRound(pixels * 15); } // 1440 twips an inch, 96 pixels an inch
// An A4 width of 210 mm gives 210 / 25.4 * 1440 = 11905.5, rounded to 11906 twips.
int ReportMmToTwips(double mm) { return qRound(mm / 25.4 * 1440); }

class RtfReportWriter {
public:
    explicit RtfReportWriter(const ReportDocument &report) : m_report(report) {}

    QByteArray Write()
    {
        const QSizeF page = m_report.PageSizeMm();
        const QMarginsF margins = m_report.Margins();
        // The first brace opens the group for the whole document and is closed at the end of
        // Write.
        m_out = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}\n";
        // The page size comes in millimetres and the margins in pixels, hence the two conversions.
        // \margb is what remains of the page height below the top margin and the body, while the
        // report's own bottom margin goes to \footery as the footer's distance from the page edge.
        m_out += QStringLiteral("\\paperw%1\\paperh%2\\margl%3\\margt%4\\margr%5\\margb%6\\footery%7\n")
                     .arg(ReportMmToTwips(page.width()))
                     .arg(ReportMmToTwips(page.height()))
                     .arg(ReportPixelsToTwips(margins.left()))
                     .arg(ReportPixelsToTwips(margins.top()))
                     .arg(ReportPixelsToTwips(margins.right()))
                     // The footer sits in the bottom margin.
                     .arg(ReportPixelsToTwips(m_report.PageSize().height() - margins.top() - m_report.BodySize().height()))
                     .arg(ReportPixelsToTwips(margins.bottom()))
                     .toLatin1();
        if (!m_report.FooterHtml().isEmpty()) {
            QTextDocument footer;
            SetUpReportTextDocument(footer, m_report.FooterHtml());
            m_out += "{\\footer ";
            // Switched off again before the body is written, so a body text that happens to hold
            // "[Page#]" stays literal.
            m_pageFields = true;
            Frame(footer, footer.rootFrame());
            m_pageFields = false;
            m_out += "}\n";
        }
        Frame(m_report.Body(), m_report.Body().rootFrame());
        m_out += "}\n";
        return m_out;
    }

private:
    // The document travels along with the frame because layout and image resources belong to it,
    // and footer and body are two different documents. A table is itself a frame, so the cast has
    // to be tried before the plain recursion.
    void Frame(const QTextDocument &document, QTextFrame *frame)
    {
        for (auto it = frame->begin(); !it.atEnd(); ++it) {
            if (QTextFrame *child = it.currentFrame()) {
                if (auto *table = qobject_cast<QTextTable *>(child))
                    Table(document, table);
                else
                    Frame(document, child);
            } else {
                Block(document, it.currentBlock(), false);
                m_out += "\\par\n";
            }
        }
    }

    // Flattens whatever frames a cell holds, so a table inside a cell comes out as a run of
    // paragraphs in that cell. It takes an iterator because a cell is not a frame but offers the
    // same iterator.
    static void CellBlocks(QTextFrame::iterator it, std::vector<QTextBlock> &blocks)
    {
        for (; !it.atEnd(); ++it) {
            if (QTextFrame *child = it.currentFrame())
                CellBlocks(child->begin(), blocks);
            else
                blocks.push_back(it.currentBlock());
        }
    }

    // Writes each row as \trowd, one \cellx per cell, then the contents in the same order. RTF
    // pairs the two by position, so both loops go over the same list of cells.
    void Table(const QTextDocument &document, QTextTable *table)
    {
        const QAbstractTextDocumentLayout *layout = document.documentLayout();
        const double left = layout->frameBoundingRect(table).left();
        const double padding = table->format().cellPadding() + table->format().border();
        const QByteArray borders = table->format().border() > 0
                                       ? "\\clbrdrt\\brdrs\\clbrdrl\\brdrs\\clbrdrb\\brdrs\\clbrdrr\\brdrs"
                                       : "";
        for (int row = 0; row < table->rows(); ++row) {
            m_out += "\\trowd\\trgaph60";
            std::vector<QTextTableCell> cells;
            // Steps by the column span, so a merged cell yields one \cellx: with four columns and
            // the first cell spanning two, columns 0, 2 and 3 are visited. The minimum of 1 keeps
            // the loop moving.
            for (int column = 0; column < table->columns();) {
                const QTextTableCell cell = table->cellAt(row, column);
                cells.push_back(cell);
                // \cellx wants the cell's right edge, not its width. The laid-out text edge plus
                // padding and border gives that edge; with a table left of 20, a text right of 215
                // and 4 of padding, 199 pixels become 2985 twips.
                const double right = layout->blockBoundingRect(cell.lastCursorPosition().block()).right() + padding;
                m_out += borders + "\\cellx" + QByteArray::number(ReportPixelsToTwips(right - left));
                column += std::max(1, cell.columnSpan());
            }
            m_out += '\n';
            for (const QTextTableCell &cell : cells) {
                // The lower rows of a cell spanning rows stay empty.
                std::vector<QTextBlock> blocks;
                if (cell.row() == row)
                    CellBlocks(cell.begin(), blocks);
                for (size_t i = 0; i < blocks.size(); ++i) {
                    Block(document, blocks[i], true);
                    // Paragraphs are only separated here, as \cell ends the last one; a further
                    // \par would add an empty line to the cell.
                    if (i + 1 < blocks.size())
                        m_out += "\\par ";
                }
                // Even an empty cell needs its paragraph marked as in the table, so that \cell
                // counts towards this row.
                if (blocks.empty())
                    m_out += "\\pard\\intbl";
                m_out += "\\cell\n";
            }
            m_out += "\\row\n";
        }
        // Resets the paragraph state, so the text that follows is no longer taken as part of the
        // table.
        m_out += "\\pard\n";
    }

    // Writes a paragraph without its end mark, since the caller knows whether \par or \cell has to
    // follow. \pard clears the alignment left by the paragraph before; left and justified text get
    // no control word.
    void Block(const QTextDocument &document, const QTextBlock &block, bool inTable)
    {
        const QTextBlockFormat format = block.blockFormat();
        if (format.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore)
            m_out += "\\page\n";
        m_out += inTable ? "\\pard\\intbl" : "\\pard";
        if (format.alignment() & Qt::AlignHCenter)
            m_out += "\\qc";
        else if (format.alignment() & Qt::AlignRight)
            m_out += "\\qr";
        m_out += ' ';
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat chars = fragment.charFormat();
            if (chars.isImageFormat()) {
                // Equal images standing side by side share one fragment, with one character for
                // each picture.
                for (int i = 0; i < fragment.length(); ++i)
                    Picture(document, chars.toImageFormat());
                continue;
            }
            // The braces confine bold, italic, underline and size to this fragment.
            m_out += '{';
            if (chars.fontWeight() >= QFont::Bold)
                m_out += "\\b";
            if (chars.fontItalic())
                m_out += "\\i";
            if (chars.fontUnderline())
                m_out += "\\ul";
            // \fs counts half points, so 10.5 pt is written as \fs21. A size that is not set gives
            // 0 and is left to the reader's default.
            if (chars.fontPointSize() > 0)
                m_out += "\\fs" + QByteArray::number(qRound(chars.fontPointSize() * 2));
            // This blank ends the last control word and is not shown; without it the text's first
            // letters would be read as part of that word.
            m_out += ' ';
            Text(fragment.text());
            m_out += '}';
        }
        if (format.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysAfter)
            m_out += "\\page";
    }

    void Text(const QString &text)
    {
        if (m_pageFields) {
            static const QString page = QStringLiteral("[Page#]");
            static const QString total = QStringLiteral("[TotalPages#]");
            // Cuts the text at whichever placeholder comes next. "Page [Page#]/[TotalPages#]"
            // gives "Page ", a field, "/" and a second field, with `at` going 0, 12, 26. Matching
            // is case-sensitive, and a placeholder has to lie within one fragment.
            for (qsizetype at = 0; at < text.size();) {
                const qsizetype nextPage = text.indexOf(page, at);
                const qsizetype nextTotal = text.indexOf(total, at);
                qsizetype next = nextPage < 0 ? nextTotal : nextTotal < 0 ? nextPage : std::min(nextPage, nextTotal);
                if (next < 0) {
                    PlainText(text.mid(at));
                    return;
                }
                PlainText(text.mid(at, next - at));
                const bool isPage = next == nextPage;
                // \fldrslt holds the value shown until the reader updates the field.
                m_out += isPage ? "{\\field{\\*\\fldinst PAGE}{\\fldrslt 1}}"
                                : "{\\field{\\*\\fldinst NUMPAGES}{\\fldrslt " +
                                      QByteArray::number(m_report.PageCount()) + "}}";
                at = next + (isPage ? page.size() : total.size());
            }
            return;
        }
        PlainText(text);
    }

    void PlainText(const QString &text)
    {
        // The text passes through ReportFormatText before escaping, so the braces and backslashes
        // checked here include those it returns. Control characters other than the tab are
        // dropped.
        for (const QChar c : ReportFormatText(text, ReportFormat::Rtf)) {
            const char16_t u = c.unicode();
            if (u == '\\' || u == '{' || u == '}') {
                m_out += '\\';
                m_out += static_cast<char>(u);
            } else if (u == '\t') {
                m_out += "\\tab ";
            } else if (c == QChar::LineSeparator) {
                m_out += "\\line ";
            } else if (c == QChar::ObjectReplacementCharacter) {
                continue;
            } else if (u >= 0x20 && u < 0x80) {
                m_out += static_cast<char>(u);
            } else if (u >= 0x80) {
                m_out += "\\u" + QByteArray::number(static_cast<qint16>(u)) + '?';
            }
        }
    }

    // The image comes from the document's resources and is encoded anew as PNG; one that is not
    // found leaves no trace in the output. \picw and \pich give the pixels, the goal values the
    // shown size: a 200 pixel wide image set to a width of 100 gets \picw200 and \picwgoal1500.
    void Picture(const QTextDocument &document, const QTextImageFormat &format)
    {
        const QVariant resource = document.resource(QTextDocument::ImageResource, QUrl(format.name()));
        const QImage image = resource.value<QImage>();
        if (image.isNull())
            return;
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        const double width = format.width() > 0 ? format.width() : image.width();
        const double height = format.height() > 0 ? format.height() : image.height();
        m_out += QStringLiteral("{\\pict\\pngblip\\picw%1\\pich%2\\picwgoal%3\\pichgoal%4\n")
                     .arg(image.width())
                     .arg(image.height())
                     .arg(ReportPixelsToTwips(width))
                     .arg(ReportPixelsToTwips(height))
                     .toLatin1();
        const QByteArray hex = png.toHex();
        // Breaks the hex digits into lines of 128, that is 64 bytes each; readers skip line ends
        // in picture data.
        for (qsizetype at = 0; at < hex.size(); at += 128)
            m_out += hex.mid(at, 128) + '\n';
        m_out += '}';
    }

    // Held by reference, so the report has to outlive the writer.
    const ReportDocument &m_report;
    QByteArray m_out;
    bool m_pageFields = false;
};

} // namespace

QByteArray ReportRtf(const ReportDocument &report) { return RtfReportWriter(report).Write(); }

} // namespace pemtra::platform
