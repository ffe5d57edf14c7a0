// The tests' OpenWithDesktop and DesktopHasViewerFor, in place of the
// program's (platform/windows/DesktopOpener.cpp).
#include "tests/DesktopStandIn.h"

namespace pemtra {

namespace {
RecordingDesktop *desktop = nullptr;
} // namespace

RecordingDesktop::RecordingDesktop() : m_previous(desktop) { desktop = this; }

RecordingDesktop::~RecordingDesktop() { desktop = m_previous; }

bool OpenWithDesktop(const QUrl &url)
{
    if (!desktop) return false;
    desktop->opened << url;
    return true;
}

bool DesktopHasViewerFor(const QString &mimeType)
{
    if (!desktop) return false;
    desktop->askedViewers << mimeType;
    return desktop->hasViewers;
}

} // namespace pemtra
