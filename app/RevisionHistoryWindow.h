#pragma once
// "Revision History": the revision history file of the program folder, read
// each time the window is shown. Without a readable file the window says so
// and closes again.

#include <QDialog>

class QPushButton;
class QTextEdit;

namespace pemtra {

class TurnOutsideRequests;

// The file's name in the program folder.
inline constexpr char RevisionHistoryFileName[] = "Pemtra_REV.RTF";

class TREVHIS1 : public QDialog {
public:
    explicit TREVHIS1(QWidget *parent = nullptr);

    QTextEdit *REVEDIT = nullptr;
    QPushButton *ok_button = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool LoadRevisionHistory();

    TurnOutsideRequests *m_tellUnavailable = nullptr;
};

// The window while it exists (made at start-up).
extern TREVHIS1 *REVHIS1;

} // namespace pemtra
