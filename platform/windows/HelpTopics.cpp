#include "platform/windows/HelpTopics.h"

#include "platform/windows/DesktopOpener.h"
#include "platform/windows/EventLog.h"
#include "platform/AppState.h"
#include "platform/MessageLayer.h"

#include <QFileInfo>
#include <QUrl>

namespace pemtra {

namespace {

HelpRouterRecord DesktopHelpRouter()
{
    HelpRouterRecord router;
    router.HtmlHelpAvailable = [] { return DesktopHasViewerFor(QStringLiteral("application/vnd.ms-htmlhelp")); };
    router.ShowTopic = [](const QString &helpFile, HelpType, const QString &) {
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
    using namespace platform;
    if (!DesktopHasViewerFor(QStringLiteral("application/pdf"))) {
        showMessage(MessageIcon::Information,
                    QStringLiteral("This option requires a PDF viewer to be installed on your PC."), ButtonOk);
        return;
    }
    const QString path = ProgramPaths.ProgramPath + QLatin1Char('/') + fileName;
    if (!QFileInfo(path).isFile()) {
        showMessage(MessageIcon::Error, QStringLiteral("PDF File not found!"), ButtonOk);
        return;
    }
    // A viewer that fails to start reports that itself.
    OpenWithDesktop(QUrl::fromLocalFile(path));
    AddEventLogEntry(QStringLiteral("PDF File opened: ") + path);
}

} // namespace pemtra
