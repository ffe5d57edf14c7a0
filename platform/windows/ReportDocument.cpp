/*
 * Turns a report job into a body laid out in pages plus a footer, and gives the result out as
 * painted pages, images, HTML or plain text. Build reads the template, has ReportHtmlFiller write
 * body and footer as HTML with the fill applied, measures the footer and lays the body out in the
 * height that remains. The output methods work from that stored state: they find a page by
 * multiplying its number with the body height, and set the footer's page numbers only when a page
 * is put out.
 */
#include "platform/windows/ReportDocument.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextTable>
#include <QUrl>
#include <cmath>

namespace pemtra::platform {

namespace {

constexpr double ReportDpi = 96.0;

// For example, a page width of 210 mm becomes 210 / 25.4 * 96 = 793.7 pixels.
double MmToReportPixels(double mm) { return mm / 25.4 * ReportDpi; }

// These elements are closed with " />" at once, so children a template gives them are not written.
bool IsReportVoidElement(const QString &element)
{
    return element == QLatin1String("img") || element == QLatin1String("br") || element == QLatin1String("hr");
}

// On these elements a fill colour becomes the background; on other elements it becomes the text
// colour.
bool IsReportTableBox(const QString &element)
{
    return element == QLatin1String("table") || element == QLatin1String("td") || element == QLatin1String("th");
}

const QRegularExpression &PlaceholderPattern()
{
    // The name between the brackets is captured without them: "[Qty]" gives "Qty". Empty brackets
    // do not match, and of "[a[b]" only "[b]" does.
    static const QRegularExpression pattern(QStringLiteral("\\[([^\\[\\]]+)\\]"));
    return pattern;
}

bool HoldsPlaceholder(const ReportNode &node)
{
    // A node with an empty element name is a text node, the one place where placeholders are
    // looked for; attributes are not searched.
    if (node.element.isEmpty())
        return PlaceholderPattern().match(node.text).hasMatch();
    for (const ReportNode &child : node.children)
        if (HoldsPlaceholder(child))
            return true;
    return false;
}

// Plain text as HTML: everything escaped, line breaks kept.
QString EscapedReportText(const QString &text)
{
    // Cleaning and escaping come before the breaks go in, otherwise the "<br />" tags would be
    // escaped too.
    QString html = ReportFormatText(text, ReportFormat::Pdf).toHtmlEscaped();
    // The pair CR LF must go first; the two single replacements after it would turn one line end
    // into two breaks.
    html.replace(QStringLiteral("\r\n"), QStringLiteral("<br />"));
    html.replace(QLatin1Char('\r'), QStringLiteral("<br />"));
    html.replace(QLatin1Char('\n'), QStringLiteral("<br />"));
    return html;
}

// As above, but the tags <b> and <u> (and their ends) pass.
QString TaggedReportText(const QString &text)
{
    // The pattern works on text that is already escaped, so a tag comes back only in its bare
    // form. "<B>" passes, "<b class=x>" stays visible text, and a typed "&lt;b&gt;" does not match
    // because its ampersands have become "&amp;".
    static const QRegularExpression allowed(QStringLiteral("&lt;(/?[bu])&gt;"),
                                            QRegularExpression::CaseInsensitiveOption);
    QString html = EscapedReportText(text);
    html.replace(allowed, QStringLiteral("<\\1>"));
    return html;
}

// Writes the template's nodes as HTML with the fill applied.
class ReportHtmlFiller {
public:
    // The fill is held by reference and must outlive the filler.
    explicit ReportHtmlFiller(const ReportFill &fill) : m_fill(fill) {}

    // Row -1 means outside the data band. Without the band, placeholders stay in the text as they
    // are, which is how "[Page#]" survives in the footer until FooterHtml sets it.
    QString Fill(const ReportNode &root, bool withBand)
    {
        m_withBand = withBand;
        QString html = QStringLiteral("<html>");
        Write(root, html, -1);
        html += QStringLiteral("</html>");
        return html;
    }

    // Moves out the pictures collected by the Fill calls so far, so it belongs after the last of
    // them.
    std::vector<std::pair<QString, QImage>> TakePictures() { return std::move(m_pictures); }

private:
    // Appends one node and its children to `out`. `bandRow` is the record that placeholders take
    // their values from, or -1 outside the band.
    void Write(const ReportNode &node, QString &out, int bandRow)
    {
        if (node.element.isEmpty()) {
            out += bandRow >= 0 ? BandText(node.text, bandRow)
                                : ReportFormatText(node.text, ReportFormat::Pdf).toHtmlEscaped();
            return;
        }
        // The outermost table row that holds a placeholder is the band: it is written once per
        // record, so three records give three rows and no records give none. The test for bandRow
        // < 0 ends the recursion, because the same node is passed in again with its record number.
        if (m_withBand && bandRow < 0 && node.element == QLatin1String("tr") && HoldsPlaceholder(node)) {
            for (int row = 0; row < static_cast<int>(m_fill.BandRows().size()); ++row)
                Write(node, out, row);
            return;
        }
        const QString name = node.Attribute(QStringLiteral("name"));
        const bool named = !name.isEmpty();
        // An object whose visibility was never set gives nullopt, which is not equal to false, so
        // it stays visible.
        const bool hidden = named && m_fill.Visible(name) == false;
        const bool cell = node.element == QLatin1String("td") || node.element == QLatin1String("th");
        // A hidden object goes with its whole content, but a hidden cell is still written, empty,
        // further down.
        if (hidden && !cell)
            return;
        // Pictures come only from the fill, never from files.
        if (node.element == QLatin1String("img") && (!named || !m_fill.Picture(name) || m_fill.Picture(name)->isNull()))
            return;

        // A copy, so the template's node stays unchanged when it is written again for the next
        // record.
        auto attributes = node.attributes;
        if (named)
            ApplyObjectAttributes(node.element, name, attributes);
        out += QLatin1Char('<') + node.element;
        for (const auto &[key, value] : attributes)
            out += QLatin1Char(' ') + key + QStringLiteral("=\"") + value.toHtmlEscaped() + QLatin1Char('"');
        if (IsReportVoidElement(node.element)) {
            out += QStringLiteral(" />");
            return;
        }
        out += QLatin1Char('>');
        // A text from the fill replaces the element's children altogether. The test is whether a
        // text was set, so an empty one empties the object while an unset one leaves the
        // template's content.
        const std::optional<QString> text = named ? m_fill.Text(name) : std::nullopt;
        if (hidden) {
            // An emptied cell keeps its row's columns.
        } else if (text) {
            out += EscapedReportText(*text);
        } else {
            for (const ReportNode &child : node.children)
                Write(child, out, bandRow);
        }
        out += QStringLiteral("</") + node.element + QLatin1Char('>');
    }

    void ApplyObjectAttributes(const QString &element, const QString &name,
                               std::vector<std::pair<QString, QString>> &attributes)
    {
        // Overwrites an attribute the template already has, so that no key is written twice.
        auto set = [&attributes](const QString &key, const QString &value) {
            for (auto &[k, v] : attributes)
                if (k == key) {
                    v = value;
                    return;
                }
            attributes.emplace_back(key, value);
        };
        if (const auto colour = m_fill.Colour(name)) {
            if (IsReportTableBox(element)) {
                set(QStringLiteral("bgcolor"), colour->name());
            } else {
                // The colour is appended to the template's style, where the later declaration
                // wins: "font-size:9pt" with red becomes "font-size:9pt;color:#ff0000;". The
                // missing semicolon is added first, or the two declarations would run together.
                QString style;
                for (const auto &[k, v] : attributes)
                    if (k == QLatin1String("style"))
                        style = v;
                if (!style.isEmpty() && !style.trimmed().endsWith(QLatin1Char(';')))
                    style += QLatin1Char(';');
                set(QStringLiteral("style"), style + QStringLiteral("color:") + colour->name() + QLatin1Char(';'));
            }
        }
        // Write has already returned for an image without a name or a usable picture, so the
        // picture can be dereferenced here. The resource name is in lower case, like the fill's
        // own keys.
        if (element == QLatin1String("img")) {
            const QString resource = QStringLiteral("report-picture-%1.png").arg(name.toLower());
            set(QStringLiteral("src"), resource);
            m_pictures.emplace_back(resource, *m_fill.Picture(name));
        }
    }

    // Copies the text between placeholders escaped and puts the record's values in their place.
    // With "12" for Qty, "Count: [Qty] pcs" matches from 7 to 12, `done` moves to 12 and the
    // result is "Count: 12 pcs". A placeholder for an unknown field disappears.
    QString BandText(const QString &text, int row) const
    {
        QString html;
        qsizetype done = 0;
        auto matches = PlaceholderPattern().globalMatch(text);
        while (matches.hasNext()) {
            const QRegularExpressionMatch match = matches.next();
            html += ReportFormatText(text.mid(done, match.capturedStart() - done), ReportFormat::Pdf).toHtmlEscaped();
            const QString field = match.captured(1);
            if (const auto value = m_fill.BandValue(row, field))
                html += m_fill.TagsAllowed(field) ? TaggedReportText(*value) : EscapedReportText(*value);
            done = match.capturedEnd();
        }
        return html + ReportFormatText(text.mid(done), ReportFormat::Pdf).toHtmlEscaped();
    }

    const ReportFill &m_fill;
    bool m_withBand = false;
    std::vector<std::pair<QString, QImage>> m_pictures;
};

// Draws the part of a document inside `clip`, which is in the document's own coordinates. Text
// without a colour of its own is set to black, so that the palette of the user's desktop does not
// reach the paper.
void DrawReportText(QPainter &painter, const QTextDocument &document, const QRectF &clip)
{
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = clip;
    context.palette.setColor(QPalette::Text, Qt::black);
    document.documentLayout()->draw(&painter, context);
}

bool IsReportControl(char32_t c)
{
    // Tab and the line ends are let through before the range test, which would otherwise count
    // them as control characters.
    if (c == '\t' || c == '\n' || c == '\r') return false;
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

// The mask finds the last two code points of each plane, such as 0xFFFE, 0xFFFF and 0x1FFFE.
bool IsReportNoncharacter(char32_t c) { return (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE; }

// "_x" four hexadecimal digits "_": what a workbook reads as a character code.
const QRegularExpression &WorkbookCharacterCode()
{
    // The first underscore stays outside the capture, because the replacement writes it anew as a
    // code.
    static const QRegularExpression pattern(QStringLiteral("_(x[0-9A-Fa-f]{4}_)"));
    return pattern;
}

} // namespace

QString ReportFormatText(const QString &text, ReportFormat format)
{
    QString clean;
    clean.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A surrogate pair is judged as one code point and kept or dropped as a whole; the extra
        // step of `i` passes over its second half.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            const char32_t code = QChar::surrogateToUcs4(c, text.at(i + 1));
            if (!IsReportNoncharacter(code)) clean.append(c).append(text.at(i + 1));
            ++i;
            continue;
        }
        const char32_t code = c.unicode();
        // A surrogate that gets here has no partner, since pairs were dealt with above.
        if (c.isSurrogate() || IsReportControl(code) || IsReportNoncharacter(code)) continue;
        clean.append(c);
    }
    // For example, "_x0041_" becomes "_x005F_x0041_", which a workbook shows as the typed text and
    // not as the letter A.
    if (format == ReportFormat::Xls) clean.replace(WorkbookCharacterCode(), QStringLiteral("_x005F_\\1"));
    return clean;
}

void SetUpReportTextDocument(QTextDocument &document, const QString &html)
{
    // The documents are filled once and then only read, so no undo history is kept.
    document.setUndoRedoEnabled(false);
    // Qt's default document margin would add to the report's margins and make the text narrower
    // than the computed width.
    document.setDocumentMargin(0);
    document.setHtml(html);
}

std::unique_ptr<ReportDocument> ReportDocument::Build(const ReportJob &job, QString *error)
{
    // The steps below write their reason through `error`, so a caller's null pointer is replaced
    // by one to a local string.
    QString unasked;
    if (!error)
        error = &unasked;
    auto read = ReadReportTemplate(job.TemplatePath, error);
    if (!read)
        return nullptr;
    // The constructor is private, which std::make_unique could not reach.
    std::unique_ptr<ReportDocument> report(new ReportDocument);
    report->m_template = std::move(*read);
    // Refers to the member, as `read` has just been moved from.
    const ReportTemplate &t = report->m_template;
    report->m_pageSize = QSizeF(MmToReportPixels(t.PageSizeMm.width()), MmToReportPixels(t.PageSizeMm.height()));
    report->m_margins = QMarginsF(MmToReportPixels(t.MarginsMm.left()), MmToReportPixels(t.MarginsMm.top()),
                                  MmToReportPixels(t.MarginsMm.right()), MmToReportPixels(t.MarginsMm.bottom()));
    // With a 210 mm page and side margins of 10 mm this is 793.7 - 2 * 37.8 = 718.1 pixels.
    const double width = report->m_pageSize.width() - report->m_margins.left() - report->m_margins.right();

    ReportHtmlFiller filler(job.Fill);
    if (!t.Footer.children.empty())
        report->m_footerHtml = filler.Fill(t.Footer, false);
    const QString bodyHtml = filler.Fill(t.Body, true);
    // The list is complete only now, as filling is what collects the pictures.
    report->m_pictures = filler.TakePictures();

    double footerHeight = 0;
    if (!report->m_footerHtml.isEmpty()) {
        // Laid out with wide numbers, so no page's footer is taller than its room.
        QString widest = report->m_footerHtml;
        widest.replace(QStringLiteral("[Page#]"), QStringLiteral("8888"));
        widest.replace(QStringLiteral("[TotalPages#]"), QStringLiteral("8888"));
        QTextDocument footer;
        SetUpReportTextDocument(footer, widest);
        footer.setTextWidth(width);
        // Rounded up so that a fraction of a pixel is not cut: 31.2 becomes 32.
        footerHeight = std::ceil(footer.size().height());
    }
    // The body gets what margins and footer leave. On a 297 mm page with 10 mm margins and a
    // footer of 32 pixels that is 1122.5 - 75.6 - 32 = 1014.9.
    const double height =
        report->m_pageSize.height() - report->m_margins.top() - report->m_margins.bottom() - footerHeight;
    // 20 pixels are about 5 mm. The limit also keeps zero and negative heights out of the page
    // layout and out of the division in PlainText.
    if (height < 20) {
        *error = QStringLiteral("its footer leaves no room on the page");
        return nullptr;
    }
    report->m_bodySize = QSizeF(width, height);

    QTextDocument &body = report->m_body;
    SetUpReportTextDocument(body, bodyHtml);
    // Resources go in after the HTML, which starts a document afresh.
    for (const auto &[name, picture] : report->m_pictures)
        body.addResource(QTextDocument::ImageResource, QUrl(name), picture);
    // This splits the flow into pages of exactly the body size; PaintPage and PlainText rely on
    // that height to find a page.
    body.setPageSize(report->m_bodySize);
    return report;
}

// At least 1, so that page 0 exists for the loops and the clamp in PlainText has a valid upper
// bound.
int ReportDocument::PageCount() const { return std::max(1, m_body.pageCount()); }

QString ReportDocument::FooterHtml(int page) const
{
    // Works on a copy, so the stored footer keeps its marks for the other pages. Page 0 of 3 gets
    // "1" and "3".
    QString html = m_footerHtml;
    html.replace(QStringLiteral("[Page#]"), QString::number(page + 1));
    html.replace(QStringLiteral("[TotalPages#]"), QString::number(PageCount()));
    return html;
}

void ReportDocument::PaintPage(QPainter &painter, int page) const
{
    // The body is one long flow, so the painter is moved up by the pages before this one. With a
    // body height of 1000 and a top margin of 40, page 2 starts at 2000 in the flow, is shifted by
    // -1960 and lands at 40.
    const double top = page * m_bodySize.height();
    painter.save();
    painter.translate(m_margins.left(), m_margins.top() - top);
    const QRectF clip(0, top, m_bodySize.width(), m_bodySize.height());
    // Keeps the neighbouring pages out of the margins, and intersecting respects a clip the caller
    // has set.
    painter.setClipRect(clip, Qt::IntersectClip);
    DrawReportText(painter, m_body, clip);
    painter.restore();

    if (m_footerHtml.isEmpty())
        return;
    // Built anew for each page because the numbers differ, and with the width Build measured it
    // at, so that its lines break alike.
    QTextDocument footer;
    SetUpReportTextDocument(footer, FooterHtml(page));
    footer.setTextWidth(m_bodySize.width());
    painter.save();
    // The footer starts right under the body area, in the room Build kept for it.
    painter.translate(m_margins.left(), m_margins.top() + m_bodySize.height());
    DrawReportText(painter, footer, QRectF(QPointF(0, 0), footer.size()));
    painter.restore();
}

bool ReportDocument::PaintPages(QPagedPaintDevice &device) const
{
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    // Brings layout pixels to device units: a printer at 1200 dpi gets 12.5, a writer set to 96
    // dpi gets 1.
    const double scaleX = device.logicalDpiX() / ReportDpi;
    const double scaleY = device.logicalDpiY() / ReportDpi;
    for (int page = 0; page < PageCount(); ++page) {
        // A new page is asked for only between pages, so no blank one follows the last. A refusal
        // ends the output with false, like a failed begin.
        if (page > 0 && !device.newPage())
            return false;
        painter.save();
        painter.scale(scaleX, scaleY);
        PaintPage(painter, page);
        painter.restore();
    }
    return painter.end();
}

QImage ReportDocument::PageImage(int page) const
{
    // The size is rounded to whole pixels: 793.7 by 1122.5 becomes 794 by 1123.
    QImage image(m_pageSize.toSize(), QImage::Format_RGB32);
    // The image carries its resolution, 96 / 0.0254 = 3780 dots per metre, so that it can be shown
    // at its true size.
    image.setDotsPerMeterX(qRound(ReportDpi / 0.0254));
    image.setDotsPerMeterY(qRound(ReportDpi / 0.0254));
    // A new QImage holds undefined pixels, so it is filled before anything is painted.
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    PaintPage(painter, page);
    return image;
}

QImage ReportDocument::AllPagesImage() const
{
    const QSize page = m_pageSize.toSize();
    QImage image(page.width(), page.height() * PageCount(), QImage::Format_RGB32);
    image.setDotsPerMeterX(qRound(ReportDpi / 0.0254));
    image.setDotsPerMeterY(qRound(ReportDpi / 0.0254));
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < PageCount(); ++i) {
        painter.save();
        // The offset uses the same rounded height as the image, so pages join without a gap: at
        // 1123 pixels page 2 starts at 2246. Save and restore keep the offsets from adding up.
        painter.translate(0, i * page.height());
        PaintPage(painter, i);
        painter.restore();
    }
    return image;
}

QString ReportDocument::Html() const
{
    // Covers the body alone, without the footer. Qt writes the pictures by their resource names,
    // which mean nothing outside this document, so each name is replaced by the picture's data.
    QString html = m_body.toHtml();
    for (const auto &[name, picture] : m_pictures) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        html.replace(QStringLiteral("src=\"%1\"").arg(name),
                     QStringLiteral("src=\"data:image/png;base64,%1\"").arg(QString::fromLatin1(png.toBase64())));
    }
    return html;
}

QString ReportDocument::PlainText() const
{
    std::vector<QString> pages(PageCount());
    const QAbstractTextDocumentLayout *layout = m_body.documentLayout();
    const QTextTable *lastTable = nullptr;
    int lastRow = -1;
    for (QTextBlock block = m_body.begin(); block.isValid(); block = block.next()) {
        // A block belongs to the page its top lies on, even when it runs on to the next: a top of
        // 2100 with a body height of 1000 gives page 2. The clamp keeps the index inside `pages`.
        const int page = std::clamp(static_cast<int>(layout->blockBoundingRect(block).top() / m_bodySize.height()), 0,
                                    PageCount() - 1);
        const auto *table = qobject_cast<const QTextTable *>(m_body.frameAt(block.position()));
        // Outside a table the row is -1 and the table null, so such blocks are joined by line
        // ends.
        const int row = table ? table->cellAt(block.position()).row() : -1;
        QString &text = pages[page];
        // Compares with the block before: the same table and row give a tab, anything else a new
        // line.
        if (!text.isEmpty())
            text += table && table == lastTable && row == lastRow ? QLatin1Char('\t') : QLatin1Char('\n');
        // Qt holds a line break inside a block as a line separator and a picture as an object
        // replacement character; the first becomes a line end, the second is dropped.
        text += block.text().replace(QChar::LineSeparator, QLatin1Char('\n')).remove(QChar::ObjectReplacementCharacter);
        lastTable = table;
        lastRow = row;
    }
    QStringList result;
    for (int page = 0; page < PageCount(); ++page) {
        QString text = pages[page];
        if (!m_footerHtml.isEmpty()) {
            QTextDocument footer;
            SetUpReportTextDocument(footer, FooterHtml(page));
            text += QLatin1Char('\n') + footer.toPlainText();
        }
        result << text;
    }
    return result.join(QLatin1Char('\f'));
}

} // namespace pemtra::platform
