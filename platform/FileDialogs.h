#pragma once
// The one road for every file dialog of the program, like the message layer:
// commands ask this layer, the program installs a presenter that shows real
// dialogs, tests install a script that answers and records what was asked.

#include <QString>
#include <QStringList>

namespace pemtra::platform {

enum class FileDialogMode { Open, Save };

struct FileDialogRequest {
    FileDialogMode mode = FileDialogMode::Open;
    QString title;
    // In Qt form, e.g. "Pemtra SCADA Project (*.PTP *.PTProj *.ptp *.ptproj)".
    QString filter;
    QString fileName;  // the proposed name
    QString folder;    // where the dialog starts; empty: the current folder
    // Empty for the program's own save commands: they fix the extension
    // themselves and ask their own replace question.
    QString defaultSuffix;
};

// Who shows file dialogs: the window layer registers the real dialogs at
// start, a test its script.
class FileDialogPresenter {
public:
    virtual ~FileDialogPresenter() = default;
    // The chosen file, or an empty text when the dialog was cancelled.
    virtual QString PresentFileDialog(const FileDialogRequest &request) = 0;
};

// Turns a filter written as "Description|*.A;*.B|..." into Qt's form, each
// pattern followed by its lower-case spelling: project files come from
// Windows, where names are matched without regard to case. A description that
// already names its patterns in brackets keeps only its words.
QString qtFileFilter(const QString &windowsFilter);

// Shows a dialog through the installed presenter. Without one nothing blocks
// and the answer is "cancelled".
QString askFileName(const FileDialogRequest &request);
QString askOpenFileName(const QString &title, const QString &windowsFilter, const QString &fileName = {},
                        const QString &folder = {});
QString askSaveFileName(const QString &title, const QString &windowsFilter, const QString &fileName = {},
                        const QString &folder = {});

// nullptr: none (every dialog counts as cancelled). The presenter must outlive its registration.
void setFileDialogPresenter(FileDialogPresenter *presenter);
FileDialogPresenter *fileDialogPresenter();

} // namespace pemtra::platform
