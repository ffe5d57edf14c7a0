#include "platform/windows/WidgetFileDialogs.h"

#include "platform/windows/WindowFit.h"

#include <QDir>
#include <QFileDialog>
#include <QHeaderView>

namespace pemtra::platform {

QString WidgetFileDialogs::PresentFileDialog(const FileDialogRequest &request)
{
    QFileDialog dialog(nullptr, request.title);
    dialog.setObjectName(QStringLiteral("FileDialog"));
    // Qt's own dialog: the one some desktop themes offer instead is shown by
    // the window system, out of the front-window rule's reach.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    const bool saving = request.mode == FileDialogMode::Save;
    dialog.setAcceptMode(saving ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(saving ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // The commands ask their own replace questions; the dialog must not ask first.
    if (saving)
        dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog.setDefaultSuffix(request.defaultSuffix);
    if (!request.filter.isEmpty()) {
        dialog.setNameFilters(request.filter.split(QStringLiteral(";;")));
        dialog.selectNameFilter(dialog.nameFilters().constFirst());
    }
    if (!request.folder.isEmpty())
        dialog.setDirectory(request.folder);
    if (!request.fileName.isEmpty() && !request.fileName.contains(QLatin1Char('*')))
        dialog.selectFile(request.fileName);
    // The list of files in detail: each column's caption whole once a file is selected.
    for (QHeaderView *header : dialog.findChildren<QHeaderView *>()) FitColumnsToBoldCaptions(header);
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    const QStringList chosen = dialog.selectedFiles();
    return chosen.isEmpty() ? QString() : QDir::toNativeSeparators(chosen.constFirst());
}

void installWidgetFileDialogPresenter()
{
    static WidgetFileDialogs dialogs;
    setFileDialogPresenter(&dialogs);
}

} // namespace pemtra::platform
