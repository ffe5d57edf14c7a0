#pragma once
// The help window's browser, which reads the help and nothing else: a link,
// an image or a style sheet is read only when it is a regular file of sane
// size in the folder of the help file shown. Anything else (another folder,
// reached by ".." or by a symbolic link, a device, a pipe, a web address) is
// never opened: a link to it leads nowhere and an image of it is not drawn.

#include <QTextBrowser>

namespace pemtra {

class HelpBrowser : public QTextBrowser {
public:
    explicit HelpBrowser(QWidget *parent);

    // The largest file the browser reads.
    static constexpr qint64 MaxFileBytes = 16 * 1024 * 1024;

    // The folder of the help file at `path` becomes the one the browser reads from.
    void setHelpFolderOf(const QString &path);

    // Why the browser would not read the file `name` stands for, in words
    // that follow "it is" ("not a regular file"); empty when it would read it.
    QString refusalOf(const QUrl &name) const;
    // Shows `text` in place of a page, with nothing to go back to.
    void showNotice(const QString &text);

    QVariant loadResource(int type, const QUrl &name) override;

protected:
    void doSetSource(const QUrl &name, QTextDocument::ResourceType type) override;

private:
    // The file of the help folder that `name` stands for, and why it is not
    // read (empty when it is).
    struct HelpFile {
        QString path;
        QString refusal;
    };
    HelpFile HelpFileOf(const QUrl &name) const;

    QString m_folder;
};

} // namespace pemtra
