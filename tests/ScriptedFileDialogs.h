#pragma once
// The tests' answer to the file-dialog layer: installed as the presenter for
// its lifetime, it answers from a queue (cancelled when the queue is empty)
// and records each request; the presenter it replaced comes back when it ends.

#include "platform/FileDialogs.h"

#include <QString>
#include <vector>

namespace pemtra::platform {

class ScriptedFileDialogs : public FileDialogPresenter {
public:
    ScriptedFileDialogs();
    ~ScriptedFileDialogs() override;
    ScriptedFileDialogs(const ScriptedFileDialogs &) = delete;
    ScriptedFileDialogs &operator=(const ScriptedFileDialogs &) = delete;

    // The chosen path; an empty text cancels.
    void answer(const QString &path) { m_answers.push_back(path); }
    void cancel() { m_answers.push_back(QString()); }
    const std::vector<FileDialogRequest> &shown() const { return m_shown; }
    const FileDialogRequest &last() const { return m_shown.back(); }
    void clear() { m_shown.clear(); }

    QString PresentFileDialog(const FileDialogRequest &request) override;

private:
    std::vector<FileDialogRequest> m_shown;
    std::vector<QString> m_answers;
    FileDialogPresenter *m_previous;
};

} // namespace pemtra::platform
