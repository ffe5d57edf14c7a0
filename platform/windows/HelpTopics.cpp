#include "platform/windows/HelpTopics.h"

#include "platform/windows/DesktopOpener.h"
#include "platform/windows/EventLog.h"
#include "platform/windows/HelpWindow.h"
#include "platform/AppState.h"
#include "platform/MessageLayer.h"

#include <QApplication>
#include <QFileInfo>
#include <QUrl>

namespace pemtra {

namespace {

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

// The window that asked for help: the one the user works in, else the modal
// window that is up.
QWidget *HelpAsker()
{
    QWidget *active = QApplication::activeWindow();
    if (active && !dynamic_cast<THelpWindow *>(active)) return active;
    return QApplication::activeModalWidget();
}

} // namespace

QString HelpFilePath() { return ProgramPaths.ProgramPath + QStringLiteral("/Pemtra.html"); }

void GetHelp(const QString &topic)
{
    const QString helpFile = HelpFilePath();
    const QFileInfo file(helpFile);
    // Anything else in the help file's place (a folder, a pipe, a file too
    // large or one this user may not read) is there: the help window names it
    // and says why it is not shown.
    if (!file.exists()) {
        platform::showMessage(platform::MessageIcon::Error, QStringLiteral("Help File not found!"), platform::ButtonOk);
        return;
    }
    HelpWindow().ShowTopic(helpFile, topic, HelpAsker());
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
