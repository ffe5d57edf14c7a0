#pragma once
// Handing a file or an address to the desktop: the registered viewer of a
// document, the browser for a web address, the mail client for "mailto:".
// Never through a command line of our own, so a name can never become a command.
// In a file of its own (DesktopOpener.cpp) that only the program links, so that
// no test ever starts a browser or a viewer.

#include <QString>
#include <QUrl>

namespace pemtra {

// Opens `url` with the desktop; false when the desktop refused it.
bool OpenWithDesktop(const QUrl &url);

// Whether the desktop has an application registered for `mimeType`
// ("application/pdf").
bool DesktopHasViewerFor(const QString &mimeType);

} // namespace pemtra
