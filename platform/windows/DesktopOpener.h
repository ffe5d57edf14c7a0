#pragma once
// Handing a file or an address to the desktop: the registered viewer of a
// document, the browser for a web address, the mail client for "mailto:".
// Never through a command line of our own, so a name can never become a command.
// Tests replace both the opener and the viewer check, so no viewer ever starts.

#include <QString>
#include <QUrl>
#include <functional>

namespace pemtra {

using UrlOpener = std::function<bool(const QUrl &url)>;
using ViewerCheck = std::function<bool(const QString &mimeType)>;

// Opens `url` with the desktop; false when the desktop refused it.
bool OpenWithDesktop(const QUrl &url);

// Whether the desktop has an application registered for `mimeType`
// ("application/pdf").
bool DesktopHasViewerFor(const QString &mimeType);

// Replace the opener or the check; an empty function restores the desktop's.
// Each returns the one it replaced.
UrlOpener SetUrlOpener(UrlOpener opener);
ViewerCheck SetViewerCheck(ViewerCheck check);

} // namespace pemtra
