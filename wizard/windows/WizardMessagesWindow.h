#pragma once
// "Active Warnings": the check list of the warnings the wizards' page change
// found, shared by the three wizards. The list itself is the record
// WizardMessages; the window shows it while open and writes the user's checks
// and the selection back at once. Made once at program start.

#include <QDialog>

class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace pemtra {

class TWizardMessages : public QDialog {
    Q_OBJECT
public:
    explicit TWizardMessages(QWidget *parent = nullptr);

    QListWidget *WarningListBox1 = nullptr;
    QPushButton *WarningReviewButton2 = nullptr;
    QPushButton *BitBtn1 = nullptr;
    QPushButton *F3OK = nullptr;
    QPushButton *CloseB = nullptr;

    // The code of the warning chosen to go to; -1 when closed otherwise.
    int SelectedWarningCode = -1;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FitToWarnings();
    int SelectedRow() const;
    void GoToWarning();
    void ItemChecked(QListWidgetItem *item);
};

// Made at program start; nullptr before and after.
extern TWizardMessages *WizardMessagesWindow;

} // namespace pemtra
