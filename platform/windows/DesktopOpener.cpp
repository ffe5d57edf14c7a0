/*
 * Passes URLs to Qt's desktop services and asks xdg-mime for a MIME type's default application.
 */
#include "platform/windows/DesktopOpener.h"

#include <QDesktopServices>
#include <QProcess>

namespace pemtra {

bool OpenWithDesktop(const QUrl &url) { return QDesktopServices::openUrl(url); }

// The same registry of applications that the desktop's open call consults.
bool DesktopHasViewerFor(const QString &mimeType)
{
    // The waits block the caller, for about 7 s at worst: 3 + 3 + 1.
    QProcess query;
    query.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"), mimeType});
    if (!query.waitForStarted(3000)) return false;
    if (!query.waitForFinished(3000)) {
        query.kill();
        query.waitForFinished(1000);
        return false;
    }
    // Blank output means no registered application, even with exit code 0.
    return query.exitStatus() == QProcess::NormalExit && query.exitCode() == 0 &&
           !query.readAllStandardOutput().trimmed().isEmpty();
}

} // namespace pemtra
