#include "platform/windows/WidgetFileDialogs.h"

#include "platform/windows/WindowFit.h"

#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QStyle>
#include <QTreeView>

#include <algorithm>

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
    // And each file's size, type and date whole, as the desktop's locale and
    // file types word them (the dialog's own widths are those of short ones),
    // with the dialog as wide as its columns where the screen has the room.
    auto *details = dialog.findChild<QTreeView *>();
    auto *files = dialog.findChild<QFileSystemModel *>();
    if (details && files)
        QObject::connect(files, &QFileSystemModel::directoryLoaded, &dialog, [&dialog, details] {
            QHeaderView *columns = details->header();
            for (int column = 1; column < columns->count(); ++column) {
                const int before = columns->sectionSize(column);
                details->resizeColumnToContents(column);
                if (columns->sectionSize(column) < before) columns->resizeSection(column, before);
            }
            // Room for the vertical scroll bar too: a folder longer than the
            // list shows brings it in as soon as its files are listed.
            const int need = columns->length() + 2 * details->frameWidth() +
                             details->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, details);
            const int wanted = dialog.width() + need - details->width();
            if (wanted > dialog.width()) dialog.resize(std::min(wanted, WindowRoom(&dialog).width()), dialog.height());
        });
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
