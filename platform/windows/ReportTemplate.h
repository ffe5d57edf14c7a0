#pragma once
// A report template: well-formed XHTML in the subset Qt's rich text knows,
// inside a root of our own that gives the page.
//
//   <report page="A4" orientation="portrait" margins="15 10 15 10">
//     <body> ...the pages' flow... </body>
//     <footer> ...painted at the foot of every page... [Page#]/[TotalPages#] </footer>
//   </report>
//
// - page: "A4", "A3", "A5", "Letter" or "Legal"; or width="210" height="297" in
//   millimetres. orientation: "portrait" or "landscape". margins: left, top,
//   right, bottom in millimetres.
// - An object is any element with a name="..." attribute (matched without
//   regard to case). A fill's text replaces the element's content; hiding
//   leaves the element out (a table cell is emptied, so its row keeps its
//   columns); a colour is the background of a table or cell (`bgcolor`) and
//   the text colour of anything else. An `img` shows the picture the fill
//   gives it and is left out without one: pictures never come from files.
// - The data band: a table row (`tr`) whose text holds "[field]" placeholders
//   is written once per band row with the placeholders replaced (field names
//   in any case; an unknown field gives nothing). A `thead` row repeats at
//   the top of every page the table runs onto.
// - In the footer "[Page#]" and "[TotalPages#]" become the page's number and
//   the number of pages. A page break: style="page-break-before: always".
// - Being XML, named entities other than XML's own are written as numeric
//   references (&#160; for a fixed blank).

#include <QMarginsF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

namespace pemtra::platform {

// One element or one piece of text of the template's body or footer.
struct ReportNode {
    QString element; // empty for a text node
    std::vector<std::pair<QString, QString>> attributes;
    QString text; // a text node's text
    std::vector<ReportNode> children;

    QString Attribute(const QString &name) const;
};

struct ReportTemplate {
    QSizeF PageSizeMm{210, 297};
    QMarginsF MarginsMm{15, 10, 15, 10};
    ReportNode Body;
    ReportNode Footer;
};

// Reads the template at `path`; nullopt with the reason in `error` when the
// file cannot be opened or is not a template.
std::optional<ReportTemplate> ReadReportTemplate(const QString &path, QString *error);

} // namespace pemtra::platform
