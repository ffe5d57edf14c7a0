/*
 * Turns a request for a file name into a call of the one installed presenter. The open and save
 * functions fill a request through a shared helper, which converts the filter to Qt's form, and
 * hand it to askFileName. The presenter is a plain pointer that is not owned here.
 */
#include "platform/FileDialogs.h"

#include <QRegularExpression>

namespace pemtra::platform {

namespace {
FileDialogPresenter *installedFileDialogPresenter = nullptr;

QString filterEntry(QString description, const QString &patternList)
{
    // Matches only a bracketed group at the end, so brackets earlier in the description stay.
    static const QRegularExpression namedPatterns(QStringLiteral("\\s*\\([^)]*\\)\\s*$"));
    description.remove(namedPatterns);
    QStringList patterns;
    const QStringList given = patternList.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString &p : given)
        patterns << p.trimmed();
    // Lower-case spellings go after all the given ones, and one already listed is not added twice:
    // "*.PTP;*.txt" becomes "*.PTP *.txt *.ptp".
    for (const QString &p : given) {
        const QString lower = p.trimmed().toLower();
        if (!patterns.contains(lower))
            patterns << lower;
    }
    return description.trimmed() + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
}
} // namespace

QString qtFileFilter(const QString &windowsFilter)
{
    const QStringList parts = windowsFilter.split(QLatin1Char('|'));
    QStringList entries;
    // Takes description and patterns in pairs; a last part without a partner, such as the empty
    // one after a closing "|", is dropped.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty() && parts[i + 1].isEmpty())
            continue;
        entries << filterEntry(parts[i], parts[i + 1]);
    }
    return entries.join(QStringLiteral(";;"));
}

QString askFileName(const FileDialogRequest &request)
{
    // The empty text is the same answer a cancelled dialog gives, so callers need no case of their
    // own for it.
    return installedFileDialogPresenter ? installedFileDialogPresenter->PresentFileDialog(request) : QString();
}

static QString askWithFilter(FileDialogMode mode, const QString &title, const QString &windowsFilter,
                             const QString &fileName, const QString &folder)
{
    FileDialogRequest request;
    request.mode = mode;
    request.title = title;
    request.filter = qtFileFilter(windowsFilter);
    request.fileName = fileName;
    request.folder = folder;
    return askFileName(request);
}

QString askOpenFileName(const QString &title, const QString &windowsFilter, const QString &fileName,
                        const QString &folder)
{
    return askWithFilter(FileDialogMode::Open, title, windowsFilter, fileName, folder);
}

QString askSaveFileName(const QString &title, const QString &windowsFilter, const QString &fileName,
                        const QString &folder)
{
    return askWithFilter(FileDialogMode::Save, title, windowsFilter, fileName, folder);
}

void setFileDialogPresenter(FileDialogPresenter *presenter) { installedFileDialogPresenter = presenter; }

FileDialogPresenter *fileDialogPresenter() { return installedFileDialogPresenter; }

} // namespace pemtra::platform
