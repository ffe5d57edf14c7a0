#pragma once
// TForm1Flash ("Tolvane Zentora"): the firmware flash tool. The user opens a
// raw image file, sees its name and the port, and flashes it into the drive;
// Abort, the menu and the history stay usable while the flash runs.

#include "flash/FlashTool.h"

#include <QDialog>
#include <QTimer>
#include <array>

class QAction;
class QLabel;
class QMenuBar;
class QProgressBar;
class QPushButton;

namespace pemtra {

namespace platform {
class Led;
class SevenSegmentDisplay;
} // namespace platform

class TForm1Flash : public QDialog, public FlashProgressView {
    Q_OBJECT
public:
    // Registers itself as the flash's progress display for as long as it lives.
    explicit TForm1Flash(QWidget *parent = nullptr);
    ~TForm1Flash() override;

    void ShowFlashProgress(int percent) override;

    void LoadFlashFile1Click();
    void TransmitClick();
    void ABORTClick();
    void Communicationsetup1Click();
    void QuitClick();
    void HelpLargeButton1Click();
    void HISClick(int item);  // 1..4

    QPushButton *OpenFile = nullptr;
    QPushButton *FlashDrive = nullptr;
    QPushButton *cancel_button = nullptr;
    QLabel *ACTIVE_FILE_NAME = nullptr;
    QLabel *FILETYPE = nullptr;
    QLabel *FILE_LICENSED_TO = nullptr;
    QLabel *PORTLABEL = nullptr;
    platform::Led *FLASHLED = nullptr;
    QProgressBar *FlashProgress = nullptr;
    platform::SevenSegmentDisplay *PERCCOUNT = nullptr;
    QMenuBar *MainMenu = nullptr;
    QAction *OpenProject = nullptr;
    QAction *Transmit = nullptr;
    QAction *PropertiesLargeButton1 = nullptr;
    std::array<QAction *, 4> HIS{};
    QAction *Exit = nullptr;
    QAction *HelpLargeButton1 = nullptr;
    QTimer Timer1;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    // Escape is the Abort button, never a way out of the window.
    void reject() override;

private:
    void FormShow();
    void FormClose();
    // The flash LED's blink.
    void Timer1Timer();
    void OpenFlashFile(const QString &historyFileName);
    void ShowFlashFileInfo(const QString &fileName);
    void RebuildFlashHistoryMenu();
    void ShowPortLabel();
};

extern TForm1Flash *Form1Flash;

} // namespace pemtra
