#pragma once
// "Backup Parameters": whether to back up the drive's parameters before
// going on. Made for each question and destroyed after it.

#include <QDialog>

class QPushButton;

namespace pemtra {

class TBackupView : public QDialog {
    Q_OBJECT
public:
    explicit TBackupView(QWidget *parent = nullptr);

    void OKBTNClick();   // Yes
    void CANCELClick();  // No

    QPushButton *CloseB = nullptr;
    QPushButton *ESCCANCEL = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
};

// Asks the question in a window of its own; the answer is also left in
// DialogResults.BackupWanted (false for No or closing).
bool AskBackupFirst(QWidget *parent);

} // namespace pemtra
