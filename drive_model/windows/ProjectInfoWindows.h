#pragma once
// The two small windows that hold the free texts going with files and reports:
// "Project Information" edits ProjectInfo, "Report Information" the comment
// text of the monitor and trend reports (ReportInfo). Both are created once at
// start-up and shown modally; callers set the view-only flags in DialogResults
// before showing and read DialogResults.ProjectInfoCancelled afterwards.

#include "drive_model/ProjectInformation.h"

#include <QDialog>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace pemtra {

class TUserInformation : public QDialog, public ProjectInformationView {
public:
    // Modal, as the file writer asks for it before a save.
    void ShowProjectInformation() override { exec(); }
    explicit TUserInformation(QWidget *parent = nullptr);

    // The memo gets the 20 information lines (empty ones included) with the
    // caret at the start; the edits get the project and user names.
    void FillProjectInfoForm();
    // The first 20 memo lines (each cut to 80 characters) and the two edits
    // (cut to 60) into ProjectInfo.
    void StoreProjectInfoForm();

    // What showing does: marks the dialog cancelled until Accept or Close,
    // fills the fields and shows the buttons of the view-only or edit form.
    void FormShow();
    // Accept and Close: store and close. Cancel: close without storing.
    void OKBTNClick();
    void CANCELClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QLineEdit *m_projectName;
    QLineEdit *m_userName;
    QPlainTextEdit *m_userBlock;
    QPushButton *m_accept;
    QPushButton *m_cancel;
    QPushButton *m_close;
};

class TUserInformation2 : public QDialog {
public:
    explicit TUserInformation2(QWidget *parent = nullptr);

    // View-only: Close only and a read-only memo; otherwise Accept and Cancel
    // with an editable memo.
    void FormShow();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QPlainTextEdit *m_userBlock;
    QPushButton *m_accept;
    QPushButton *m_cancel;
    QPushButton *m_close;
};

// The windows of the running program; the start-up sequence creates them.
extern TUserInformation *UserInformation;
extern TUserInformation2 *UserInformation2;

// Fills the Project Information window from ProjectInfo (after a file was read).
void FillProjectInfoForm();

} // namespace pemtra
