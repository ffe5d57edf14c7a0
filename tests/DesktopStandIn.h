#pragma once
// What the program hands to the desktop, as the tests take it: a test puts
// its own opener and viewer check in place. Without one nothing is opened
// (the desktop refuses) and no viewer is there, so no test ever starts a
// browser or a viewer.

#include "platform/windows/DesktopOpener.h"

#include <QString>
#include <QUrl>
#include <functional>

namespace pemtra {

using UrlOpener = std::function<bool(const QUrl &url)>;
using ViewerCheck = std::function<bool(const QString &mimeType)>;

// Each returns the one it replaced; an empty function puts none in place.
UrlOpener SetUrlOpener(UrlOpener opener);
ViewerCheck SetViewerCheck(ViewerCheck check);

} // namespace pemtra
