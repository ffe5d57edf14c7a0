// The tests' OpenWithDesktop and DesktopHasViewerFor, in place of the
// program's (platform/windows/DesktopOpener.cpp).
#include "tests/DesktopStandIn.h"

#include <utility>

namespace pemtra {

namespace {
UrlOpener &opener()
{
    static UrlOpener instance;
    return instance;
}

ViewerCheck &viewerCheck()
{
    static ViewerCheck instance;
    return instance;
}
} // namespace

bool OpenWithDesktop(const QUrl &url)
{
    // A copy, so an opener that replaces itself stays valid while it runs.
    const UrlOpener current = opener();
    return current && current(url);
}

bool DesktopHasViewerFor(const QString &mimeType)
{
    const ViewerCheck current = viewerCheck();
    return current && current(mimeType);
}

UrlOpener SetUrlOpener(UrlOpener replacement) { return std::exchange(opener(), std::move(replacement)); }

ViewerCheck SetViewerCheck(ViewerCheck replacement) { return std::exchange(viewerCheck(), std::move(replacement)); }

} // namespace pemtra
