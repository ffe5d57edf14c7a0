#include "platform/windows/HelpBrowser.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pemtra {

namespace {

// The bytes of the regular file at `path`, at most `limit` of them; none for
// anything else. Opened without waiting, so a pipe put in the file's place
// cannot hold the program up.
QByteArray ReadRegularFile(const QString &path, qint64 limit)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return {};
    QByteArray bytes;
    struct stat status {};
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size <= limit) {
        bytes.resize(static_cast<qsizetype>(status.st_size));
        qsizetype read = 0;
        while (read < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + read, static_cast<size_t>(bytes.size() - read));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            read += n;
        }
        // A file that shrank meanwhile is taken as it is now.
        bytes.truncate(read);
    }
    ::close(fd);
    return bytes;
}

} // namespace

HelpBrowser::HelpBrowser(QWidget *parent) : QTextBrowser(parent)
{
    // Nothing leaves the help for the desktop either.
    setOpenExternalLinks(false);
}

void HelpBrowser::setHelpFolderOf(const QString &path) { m_folder = QFileInfo(path).canonicalPath(); }

HelpBrowser::HelpFile HelpBrowser::HelpFileOf(const QUrl &name) const
{
    const QUrl url = name.isRelative() ? source().resolved(name) : name;
    if (m_folder.isEmpty() || !url.isLocalFile()) return {{}, QStringLiteral("not a file of the help folder")};
    // Symbolic links and ".." resolved: the file itself must lie in the folder.
    const QFileInfo file(QFileInfo(url.toLocalFile()).canonicalFilePath());
    if (file.filePath().isEmpty()) return {{}, QStringLiteral("not there")};
    if (file.absolutePath() != m_folder) return {{}, QStringLiteral("not a file of the help folder")};
    if (!file.isFile()) return {{}, QStringLiteral("not a regular file")};
    if (file.size() > MaxFileBytes)
        return {{}, QStringLiteral("larger than %1 MB").arg(MaxFileBytes / (1024 * 1024))};
    // Opened to see, not judged by its mode bits: those do not tell what this
    // user may read (access lists, a file system mounted read-protected).
    const int fd = ::open(QFile::encodeName(file.filePath()).constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return {{}, QStringLiteral("not readable (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)))};
    ::close(fd);
    return {file.filePath(), {}};
}

QString HelpBrowser::refusalOf(const QUrl &name) const { return HelpFileOf(name).refusal; }

void HelpBrowser::showNotice(const QString &text)
{
    // Back would lead to a page of a help file no longer shown.
    clearHistory();
    setPlainText(text);
}

QVariant HelpBrowser::loadResource(int type, const QUrl &name)
{
    const QString path = HelpFileOf(name).path;
    const QByteArray bytes = path.isEmpty() ? QByteArray() : ReadRegularFile(path, MaxFileBytes);
    if (type == QTextDocument::ImageResource) {
        // A picture that cannot be shown is an empty one: for no picture at
        // all, the document would load the file by its name itself.
        QImage picture = QImage::fromData(bytes);
        if (picture.isNull()) {
            picture = QImage(1, 1, QImage::Format_ARGB32);
            picture.fill(Qt::transparent);
        }
        return picture;
    }
    // Nothing, as an empty text: for no answer at all, the document would
    // read the file itself.
    return QVariant::fromValue(bytes);
}

void HelpBrowser::doSetSource(const QUrl &name, QTextDocument::ResourceType type)
{
    if (HelpFileOf(name).path.isEmpty()) return;
    QTextBrowser::doSetSource(name, type);
}

} // namespace pemtra
