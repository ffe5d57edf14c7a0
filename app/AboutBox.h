#pragma once
// "About...": the program's version, the maker's web site and the way to the
// revision history. Made for each showing and freed after it.

#include <QDialog>

class QLabel;
class QPushButton;

namespace pemtra {

namespace platform {
class TLink;
} // namespace platform

class TAboutBox : public QDialog {
public:
    explicit TAboutBox(QWidget *parent = nullptr);

    QLabel *Version = nullptr;
    platform::TLink *URL = nullptr;
    QPushButton *BitBtn1 = nullptr;
    QPushButton *CloseButton = nullptr;

    // Shows the revision history.
    void BitBtn1Click();

protected:
    void showEvent(QShowEvent *event) override;
};

// The main window's About command.
void AboutClick();

} // namespace pemtra
