// Report templates as the report layer reads them before it fills them.

#include "platform/windows/ReportTemplate.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cmath>

using namespace pemtra;
using fuzz::Require;

namespace {

QString g_path;

// Element and attribute names are kept in lower case, so a fill finds them
// however the template spells them; a text node has no name and no children.
void CheckNode(const platform::ReportNode &node)
{
    if (node.element.isEmpty()) {
        Require(node.attributes.empty() && node.children.empty(), "a text node is text only");
        return;
    }
    Require(node.text.isEmpty(), "an element has no text of its own");
    Require(node.element == node.element.toLower(), "element names are in lower case");
    for (const auto &[name, value] : node.attributes)
        Require(name == name.toLower(), "attribute names are in lower case");
    for (const platform::ReportNode &child : node.children) CheckNode(child);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::StartCore(argc, argv);
    g_path = fuzz::ScratchFolder() + QStringLiteral("/input.fr3");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::WriteInput(g_path, data, size);
    QString error;
    const std::optional<platform::ReportTemplate> report = platform::ReadReportTemplate(g_path, &error);
    if (!report) {
        Require(!error.isEmpty(), "a template that is refused says why");
        return 0;
    }
    Require(error.isEmpty(), "a template that is read has no error");
    const QSizeF page = report->PageSizeMm;
    const QMarginsF margins = report->MarginsMm;
    Require(std::isfinite(page.width()) && std::isfinite(page.height()) && page.width() >= 10 && page.height() >= 10,
            "the page is at least 10 mm each way");
    Require(margins.left() >= 0 && margins.top() >= 0 && margins.right() >= 0 && margins.bottom() >= 0,
            "margins are never negative");
    // Margins the template gives fit its page. The start margins are taken
    // as they are, also on a page too small for them.
    if (margins != QMarginsF(15, 10, 15, 10))
        Require(margins.left() + margins.right() < page.width() - 10 &&
                    margins.top() + margins.bottom() < page.height() - 10,
                "given margins leave more than 10 mm of the page");
    Require(report->Body.element == QLatin1String("body"), "the body is the template's body element");
    Require(report->Footer.element.isEmpty() || report->Footer.element == QLatin1String("footer"),
            "the footer is the template's footer element or none");
    CheckNode(report->Body);
    CheckNode(report->Footer);
    return 0;
}
