/*
 * Parses a template file into a tree of nodes and checks its page geometry. ReadReportTemplate
 * finds the root element, lets ReadTemplateChildren build the tree below it by recursion, and
 * moves the body and footer out of it. The page size is settled before the margins, because these
 * are checked against the size after any turn to landscape. Each step that fails leaves its reason
 * in `error` and ends the read with nullopt.
 */
#include "platform/windows/ReportTemplate.h"

#include <QFile>
#include <QPageSize>
#include <QXmlStreamReader>

namespace pemtra::platform {

// The first match wins. A missing attribute gives a null string, so callers testing isEmpty()
// treat missing and empty alike.
QString ReportNode::Attribute(const QString &name) const
{
    for (const auto &[key, value] : attributes)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

namespace {

// Our templates nest their elements 7 deep; a file nested far deeper is no
// template, and reading it on would take one call per level until the stack
// gives out.
constexpr int MaxTemplateDepth = 64;

// Reads the children of the element the reader stands on, which lies `depth`
// elements deep, up to its end.
void ReadTemplateChildren(QXmlStreamReader &reader, ReportNode &parent, int depth)
{
    // A nested call consumes its own element's end tag, so an end tag seen here closes the parent.
    // Malformed or truncated input gives Invalid, which ends the loop on every level.
    while (reader.readNext() != QXmlStreamReader::Invalid) {
        if (reader.isEndElement())
            return;
        if (reader.isStartElement()) {
            if (depth >= MaxTemplateDepth) {
                // Raising the error on the reader makes the next readNext of each outer call
                // return Invalid, so the whole recursion unwinds and the caller reports it like a
                // syntax error. The root's children are read with depth 1, so 64 levels pass and
                // the 65th is refused.
                reader.raiseError(QStringLiteral("its elements are nested more than %1 deep").arg(MaxTemplateDepth));
                return;
            }
            ReportNode child;
            child.element = reader.name().toString().toLower();
            for (const QXmlStreamAttribute &a : reader.attributes())
                child.attributes.emplace_back(a.name().toString().toLower(), a.value().toString());
            ReadTemplateChildren(reader, child, depth + 1);
            parent.children.push_back(std::move(child));
        } else if (reader.isCharacters() && !reader.isComment()) {
            // Indentation between elements is not text of the report.
            if (reader.isWhitespace() && reader.text().contains(QLatin1Char('\n')))
                continue;
            ReportNode text;
            text.text = reader.text().toString();
            parent.children.push_back(std::move(text));
        }
    }
}

// A named page wins over width and height, and A4 applies when neither `page` nor `width` is
// given.
std::optional<QSizeF> TemplatePageSize(const ReportNode &root, QString *error)
{
    const QString page = root.Attribute(QStringLiteral("page"));
    QSizeF size;
    if (!page.isEmpty()) {
        static const std::pair<const char *, QPageSize::PageSizeId> known[] = {
            {"a3", QPageSize::A3}, {"a4", QPageSize::A4}, {"a5", QPageSize::A5},
            {"letter", QPageSize::Letter}, {"legal", QPageSize::Legal}};
        for (const auto &[name, id] : known)
            if (page.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
                size = QPageSize::size(id, QPageSize::Millimeter);
        // A size that no name has filled is still the invalid default, which counts as empty.
        if (size.isEmpty()) {
            *error = QStringLiteral("unknown page size \"%1\"").arg(page);
            return std::nullopt;
        }
    } else if (!root.Attribute(QStringLiteral("width")).isEmpty()) {
        // A missing height fails the number conversion, so a width alone is refused.
        bool wOk = false, hOk = false;
        size = QSizeF(root.Attribute(QStringLiteral("width")).toDouble(&wOk),
                      root.Attribute(QStringLiteral("height")).toDouble(&hOk));
        if (!wOk || !hOk || size.width() < 10 || size.height() < 10) {
            *error = QStringLiteral("the page width and height must be millimetres of 10 or more");
            return std::nullopt;
        }
    } else {
        size = QPageSize::size(QPageSize::A4, QPageSize::Millimeter);
    }
    // Swaps the sides whatever their source: width 297 and height 210 marked as landscape come out
    // 210 wide.
    if (root.Attribute(QStringLiteral("orientation")).compare(QLatin1String("landscape"), Qt::CaseInsensitive) == 0)
        size.transpose();
    return size;
}

// Expects the page as finally oriented and demands more than 10 mm between opposite margins. On a
// 210 mm wide page, left and right may add up to 199 but not to 200.
std::optional<QMarginsF> TemplateMargins(const ReportNode &root, const QSizeF &page, QString *error)
{
    const QString text = root.Attribute(QStringLiteral("margins"));
    if (text.isEmpty())
        return QMarginsF(15, 10, 15, 10);
    // simplified() folds runs of white space into one blank, so extra blanks do not count as
    // values.
    const QStringList parts = text.simplified().split(QLatin1Char(' '));
    double values[4] = {};
    bool good = parts.size() == 4;
    // `good` is both the loop's condition and its result: a wrong count keeps the loop from
    // indexing the list, and the first unreadable or negative value ends it.
    for (int i = 0; good && i < 4; ++i) {
        values[i] = parts[i].toDouble(&good);
        good = good && values[i] >= 0;
    }
    const QMarginsF margins(values[0], values[1], values[2], values[3]);
    if (!good || margins.left() + margins.right() >= page.width() - 10 ||
        margins.top() + margins.bottom() >= page.height() - 10) {
        *error = QStringLiteral("the margins \"%1\" are not four millimetre values that fit the page").arg(text);
        return std::nullopt;
    }
    return margins;
}

} // namespace

std::optional<ReportTemplate> ReadReportTemplate(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return std::nullopt;
    }
    QXmlStreamReader reader(&file);
    ReportNode root;
    // Skips what may stand before the root, such as the XML declaration or comments. Input without
    // any element ends the loop too and is caught by the error check.
    while (!reader.atEnd() && !reader.isStartElement())
        reader.readNext();
    if (reader.isStartElement()) {
        root.element = reader.name().toString().toLower();
        for (const QXmlStreamAttribute &a : reader.attributes())
            root.attributes.emplace_back(a.name().toString().toLower(), a.value().toString());
        ReadTemplateChildren(reader, root, 1);
    }
    // Comes before the checks on the content, since a failed parse leaves only part of the tree.
    if (reader.hasError()) {
        *error = QStringLiteral("line %1: %2").arg(reader.lineNumber()).arg(reader.errorString());
        return std::nullopt;
    }
    if (root.element != QLatin1String("report")) {
        *error = QStringLiteral("it is not a report template (no <report> element)");
        return std::nullopt;
    }
    ReportTemplate result;
    bool hasBody = false;
    // Moving spares copying whole subtrees; afterwards only the root's attributes are still
    // needed. If an element occurs twice the later one counts, and a missing footer leaves an
    // empty node.
    for (ReportNode &child : root.children) {
        if (child.element == QLatin1String("body")) {
            result.Body = std::move(child);
            hasBody = true;
        } else if (child.element == QLatin1String("footer"))
            result.Footer = std::move(child);
    }
    if (!hasBody) {
        *error = QStringLiteral("it has no <body> element");
        return std::nullopt;
    }
    const auto page = TemplatePageSize(root, error);
    if (!page)
        return std::nullopt;
    const auto margins = TemplateMargins(root, *page, error);
    if (!margins)
        return std::nullopt;
    result.PageSizeMm = *page;
    result.MarginsMm = *margins;
    return result;
}

} // namespace pemtra::platform
