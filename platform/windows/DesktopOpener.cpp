#include "platform/windows/DesktopOpener.h"

#include <QDesktopServices>
#include <QProcess>
#include <utility>

namespace pemtra {

namespace {

bool OpenWithDesktopServices(const QUrl &url) { return QDesktopServices::openUrl(url); }

// The same registry of applications that the desktop's open call consults.
bool QueryMimeDefault(const QString &mimeType)
{
    QProcess query;
    query.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"), mimeType});
    if (!query.waitForStarted(3000)) return false;
    if (!query.waitForFinished(3000)) {
        query.kill();
        query.waitForFinished(1000);
        return false;
    }
    return query.exitStatus() == QProcess::NormalExit && query.exitCode() == 0 &&
           !query.readAllStandardOutput().trimmed().isEmpty();
}

UrlOpener &opener()
{
    static UrlOpener instance = OpenWithDesktopServices;
    return instance;
}

ViewerCheck &viewerCheck()
{
    static ViewerCheck instance = QueryMimeDefault;
    return instance;
}

} // namespace

bool OpenWithDesktop(const QUrl &url)
{
    const UrlOpener current = opener();
    return current(url);
}

bool DesktopHasViewerFor(const QString &mimeType)
{
    const ViewerCheck current = viewerCheck();
    return current(mimeType);
}

UrlOpener SetUrlOpener(UrlOpener replacement)
{
    UrlOpener previous = std::move(opener());
    opener() = replacement ? std::move(replacement) : UrlOpener(OpenWithDesktopServices);
    return previous;
}

ViewerCheck SetViewerCheck(ViewerCheck replacement)
{
    ViewerCheck previous = std::move(viewerCheck());
    viewerCheck() = replacement ? std::move(replacement) : ViewerCheck(QueryMimeDefault);
    return previous;
}

} // namespace pemtra
