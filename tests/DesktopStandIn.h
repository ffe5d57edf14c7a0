#pragma once
// What the program hands to the desktop, as the tests take it: while a
// RecordingDesktop lives, each address the program opens is recorded there
// (and taken), and each viewer asked for is recorded and answered from it;
// the one it replaced comes back when it ends. Without one nothing is opened
// (the desktop refuses) and no viewer is there, so no test ever starts a
// browser or a viewer.

#include "platform/windows/DesktopOpener.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace pemtra {

class RecordingDesktop {
public:
    RecordingDesktop();
    ~RecordingDesktop();
    RecordingDesktop(const RecordingDesktop &) = delete;
    RecordingDesktop &operator=(const RecordingDesktop &) = delete;

    QList<QUrl> opened;
    QStringList askedViewers;  // the document types asked for ("application/pdf")
    bool hasViewers = false;   // the answer to each of them

private:
    RecordingDesktop *m_previous;
};

} // namespace pemtra
