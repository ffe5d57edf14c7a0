#include "platform/windows/HelpTopics.h"

#include "platform/windows/DesktopOpener.h"
#include "platform/windows/EventLog.h"
#include "platform/AppState.h"
#include "platform/MessageLayer.h"

#include <QFileInfo>
#include <QUrl>

namespace pemtra {

namespace {

const QString kHtmlHelpType = QStringLiteral("application/vnd.ms-htmlhelp");
const QString kWinHelpType = QStringLiteral("application/winhlp");

// Whether a document can be handed to the desktop; if not, says why: no viewer
// for its type (the file is not even looked for then), or no such file.
bool DocumentCanBeShown(const QString &mimeType, const QString &path, const QString &noViewerText,
                        const QString &notFoundText)
{
    using namespace platform;
    if (!DesktopHasViewerFor(mimeType)) {
        showMessage(MessageIcon::Information, noViewerText, ButtonOk);
        return false;
    }
    if (!QFileInfo(path).isFile()) {
        showMessage(MessageIcon::Error, notFoundText, ButtonOk);
        return false;
    }
    return true;
}

// The desktop as the help system: it reports a help file it cannot show, as
// the manuals do, so "Program Help" never does nothing without a word.
HelpRouterRecord DesktopHelpRouter()
{
    HelpRouterRecord router;
    router.HtmlHelpAvailable = [] { return DesktopHasViewerFor(kHtmlHelpType); };
    router.ShowTopic = [](const QString &helpFile, HelpType type, const QString &) {
        if (!DocumentCanBeShown(type == HelpType::HtmlHelp ? kHtmlHelpType : kWinHelpType, helpFile,
                                QStringLiteral("This option requires a help viewer to be installed on your PC."),
                                QStringLiteral("Help File not found!")))
            return;
        OpenWithDesktop(QUrl::fromLocalFile(helpFile));
    };
    return router;
}

} // namespace

HelpRouterRecord &HelpRouter()
{
    static HelpRouterRecord router = DesktopHelpRouter();
    return router;
}

void ResetHelpRouter() { HelpRouter() = DesktopHelpRouter(); }

QString HelpFilePath(HelpType type)
{
    return ProgramPaths.ProgramPath + QStringLiteral("/Pemtra") +
           (type == HelpType::HtmlHelp ? QStringLiteral(".chm") : QStringLiteral(".hlp"));
}

void GetHelp(const QString &topic)
{
    const HelpRouterRecord router = HelpRouter();
    const HelpType type = router.HtmlHelpAvailable() ? HelpType::HtmlHelp : HelpType::WinHelp;
    router.ShowTopic(HelpFilePath(type), type, topic);
}

void OpenPdfDocument(const QString &fileName)
{
    const QString path = ProgramPaths.ProgramPath + QLatin1Char('/') + fileName;
    if (!DocumentCanBeShown(QStringLiteral("application/pdf"), path,
                            QStringLiteral("This option requires a PDF viewer to be installed on your PC."),
                            QStringLiteral("PDF File not found!")))
        return;
    // A viewer that fails to start reports that itself.
    OpenWithDesktop(QUrl::fromLocalFile(path));
    AddEventLogEntry(QStringLiteral("PDF File opened: ") + path);
}

} // namespace pemtra
