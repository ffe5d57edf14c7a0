#pragma once
// The program's own help window: the help file of the program folder in a
// browser, opened at a topic's heading. One window serves every topic; it
// stays usable while a modal window is up, because it is shown as a window of
// the window that asked for it.

#include "platform/windows/HelpBrowser.h"

#include <QDateTime>
#include <QString>
#include <QWidget>

class QPushButton;

namespace pemtra {

class THelpWindow : public QWidget {
public:
    THelpWindow();

    HelpBrowser *Browser = nullptr;
    QPushButton *BackButton = nullptr;
    QPushButton *ForwardButton = nullptr;
    QPushButton *CloseButton = nullptr;

    // Shows the topic named `topic` of the help file at `path` (read again
    // when the file changed), or the start of the file when it has no such
    // topic, and brings the window to the front above `asker`.
    void ShowTopic(const QString &path, const QString &topic, QWidget *asker);

    // Whether the shown file has a topic of that name.
    bool HasTopic(const QString &topic) const;
    // The place of the topic's heading in the shown file; -1 without one.
    int TopicPosition(const QString &topic) const;

private:
    // Reads the file unless it is the one shown, unchanged. A file the
    // browser refuses is not read; the window says why in its place.
    enum class Loading { Unchanged, Loaded, Refused };
    Loading Load(const QString &path);
    void PlaceAbove(QWidget *asker);

    QString m_path;
    QDateTime m_modified;
    qint64 m_size = -1;
};

// The help window, made when it is first asked for and kept until the
// program ends.
THelpWindow &HelpWindow();

} // namespace pemtra
