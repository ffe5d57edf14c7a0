/*
 * Builds the flash tool's window and turns its buttons, menu items and timer into calls on the
 * flash functions. Opening a file fills the information labels and the history menu; flashing then
 * takes the name from FlashToolState.FileName. TransmitClick stays inside FlashDriveFromFile for
 * the whole flash, while progress comes back through ShowFlashProgress and events handled between
 * blocks keep the other handlers reachable. Those handlers therefore test FlashToolState.Busy or
 * ask through ConfirmAbortFlashing before they touch the file or the port.
 */
#include "flash/windows/FlashToolWindow.h"

#include "flash/FlashProtocol.h"
#include "flash/FlashSettings.h"
#include "flash/FlashState.h"
#include "flash/windows/FlashPortSetupWindow.h"
#include "platform/MessageLayer.h"
#include "platform/windows/ControlFactory.h"
#include "platform/windows/HelpTopics.h"
#include "platform/windows/Led.h"
#include "platform/windows/SevenSegmentDisplay.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace pemtra {

TForm1Flash *Form1Flash = nullptr;

namespace {

// The steps under "Follow these steps to flash the Pemtra drive:"; the cable
// picture stands where step 3 would be.
const std::pair<const char *, const char *> kFlashSteps[] = {
    {"1", "Power down the Pemtra drive and wait until the charge indicator located within the Pemtra drive is off."},
    {"2", "Connect flash cable to this computer and the Pemtra drive by removing the Digital Operator and inserting the\n"
          "flash cable into the drive operator port. Note make sure switch is set to flash mode (left)."},
    {"4", "Power-up the Pemtra drive."},
    {"5", "This function uses the same serial port as setup in the main Pemtra SCADA program, to select a different port "
          "click on the file menu and select properties."},
    {"6", "Click \"Open\" button to select flash file to use."},
    {"7", "Click \"Flash\" button."},
    {"8", "When flash procedure is completed, power down the Pemtra drive and wait until the charge indicator located "
          "within the Pemtra drive is off."},
    {"9", "Disconnect flash cable, insert digital operator and power-up the Pemtra drive."},
};

// The dash stands until a file or port text replaces it.
QLabel *FlashInfoLabel(QWidget *parent, const char *name)
{
    return platform::MakeLabel(parent, QStringLiteral("-"), {.Name = QLatin1String(name), .PlainText = true});
}

} // namespace

TForm1Flash::TForm1Flash(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint)
{
    setObjectName(QStringLiteral("Form1Flash"));
    setWindowTitle(QStringLiteral("Tolvane Zentora"));
    setModal(true);

    MainMenu = new QMenuBar(this);
    QMenu *file = MainMenu->addMenu(QStringLiteral("&File"));
    // Adds a menu entry and gives it an object name, so that it can be found by that name.
    const auto item = [this](QMenu *menu, const char *name, const QString &caption) {
        QAction *action = menu->addAction(caption);
        action->setObjectName(QLatin1String(name));
        return action;
    };
    OpenProject = item(file, "OpenProject", QStringLiteral("Open Flash File"));
    OpenProject->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    file->addSeparator();
    Transmit = item(file, "Transmit", QStringLiteral("Flash Drive"));
    Transmit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    file->addSeparator();
    PropertiesLargeButton1 = item(file, "PropertiesLargeButton1", QStringLiteral("Properties"));
    file->addSeparator();
    for (int n = 1; n <= 4; ++n) {
        QAction *history = item(file, "HIS", QStringLiteral("Report %1").arg(n));
        // Replaces the shared name from item() with HIS1 to HIS4. The entries stay hidden until
        // RebuildFlashHistoryMenu has a caption for them.
        history->setObjectName(QStringLiteral("HIS%1").arg(n));
        history->setVisible(false);
        // n is captured by value, so each entry keeps its own number from 1 to 4; entry n is
        // stored at HIS[n - 1].
        connect(history, &QAction::triggered, this, [this, n] { HISClick(n); });
        HIS[static_cast<size_t>(n - 1)] = history;
    }
    Exit = item(file, "Exit", QStringLiteral("E&xit"));
    QMenu *help = MainMenu->addMenu(QStringLiteral("&Help"));
    HelpLargeButton1 = item(help, "HelpLargeButton1", QStringLiteral("Help Contents"));
    HelpLargeButton1->setShortcut(QKeySequence(Qt::Key_F1));
    // The menu entries for opening and flashing share their handlers with the buttons below, so
    // checks belong in the handlers and not in one of the controls.
    connect(OpenProject, &QAction::triggered, this, &TForm1Flash::LoadFlashFile1Click);
    connect(Transmit, &QAction::triggered, this, &TForm1Flash::TransmitClick);
    connect(PropertiesLargeButton1, &QAction::triggered, this, &TForm1Flash::Communicationsetup1Click);
    connect(Exit, &QAction::triggered, this, &TForm1Flash::QuitClick);
    connect(HelpLargeButton1, &QAction::triggered, this, &TForm1Flash::HelpLargeButton1Click);

    OpenFile = platform::MakeButton(this, QStringLiteral("OpenFile"), QStringLiteral("&Open"));
    FlashDrive = platform::MakeButton(this, QStringLiteral("FlashDrive"), QStringLiteral("&Flash"));
    cancel_button = platform::MakeButton(this, QStringLiteral("cancel_button"), QStringLiteral("&Abort"));
    // Enabled by TransmitClick for the length of a flash.
    cancel_button->setEnabled(false);
    connect(OpenFile, &QPushButton::clicked, this, &TForm1Flash::LoadFlashFile1Click);
    connect(FlashDrive, &QPushButton::clicked, this, &TForm1Flash::TransmitClick);
    connect(cancel_button, &QPushButton::clicked, this, &TForm1Flash::ABORTClick);

    auto *info = new QGroupBox(QStringLiteral("File Information"), this);
    ACTIVE_FILE_NAME = FlashInfoLabel(info, "ACTIVE_FILE_NAME");
    FILETYPE = FlashInfoLabel(info, "FILETYPE");
    FILE_LICENSED_TO = FlashInfoLabel(info, "FILE_LICENSED_TO");
    PORTLABEL = FlashInfoLabel(info, "PORTLABEL");
    auto *infoGrid = new QGridLayout(info);
    int row = 0;
    for (const auto &[caption, label] : {std::pair{"Active File:", ACTIVE_FILE_NAME}, std::pair{"File Type:", FILETYPE},
                                         std::pair{"Licensed to:", FILE_LICENSED_TO}, std::pair{"Port:", PORTLABEL}}) {
        infoGrid->addWidget(platform::MakeLabel(info, QLatin1String(caption)), row, 0);
        // Caption and value share a row; the increment comes with the second of the two calls.
        infoGrid->addWidget(label, row++, 1);
    }
    infoGrid->setColumnStretch(1, 1);

    FLASHLED = new platform::Led(this);
    FLASHLED->setObjectName(QStringLiteral("FLASHLED"));
    FLASHLED->setColour(QColor(255, 0, 0));
    FlashProgress = new QProgressBar(this);
    FlashProgress->setObjectName(QStringLiteral("FlashProgress"));
    FlashProgress->setRange(0, 100);
    FlashProgress->setValue(0);
    PERCCOUNT = new platform::SevenSegmentDisplay(this);
    PERCCOUNT->setObjectName(QStringLiteral("PERCCOUNT"));
    PERCCOUNT->setDigitCount(3);
    PERCCOUNT->setText(QStringLiteral("0"));
    auto *progress = new QHBoxLayout;
    progress->addWidget(FLASHLED);
    progress->addWidget(platform::MakeLabel(this, QStringLiteral("Flashing Drive:")));
    progress->addWidget(FlashProgress, 1);
    progress->addWidget(PERCCOUNT);
    progress->addWidget(platform::MakeLabel(this, QStringLiteral("%")));

    auto *buttons = new QHBoxLayout;
    for (QPushButton *button : {OpenFile, FlashDrive, cancel_button}) buttons->addWidget(button);
    buttons->addStretch(1);

    auto *steps = new QGroupBox(QStringLiteral("Follow these steps to flash the Pemtra drive:"), this);
    auto *stepGrid = new QGridLayout(steps);
    row = 0;
    // Numbers come from the table and not from the row: the third row shows 4.
    for (const auto &[number, text] : kFlashSteps) {
        stepGrid->addWidget(platform::MakeLabel(steps, QLatin1String(number) + QLatin1Char('.')), row, 0, Qt::AlignTop);
        stepGrid->addWidget(platform::MakeLabel(steps, QString::fromLatin1(text), {.WordWrap = true, .PlainText = true}),
                            row++, 1);
    }
    stepGrid->setColumnStretch(1, 1);

    auto *layout = new QVBoxLayout(this);
    layout->setMenuBar(MainMenu);
    layout->addLayout(buttons);
    layout->addWidget(info);
    layout->addLayout(progress);
    layout->addWidget(steps, 1);
    setMinimumWidth(640);

    // One tick a second, so a full on and off cycle of the LED takes two seconds. The timer also
    // runs when no flash does, which lets Timer1Timer switch the LED off afterwards.
    Timer1.setInterval(1000);
    connect(&Timer1, &QTimer::timeout, this, &TForm1Flash::Timer1Timer);
    Timer1.start();
    // Comes last, because ShowFlashProgress uses the progress bar and the digits created above.
    RegisterFlashProgressView(this);
}

// Runs before QWidget deletes the child widgets, so no progress call can reach a deleted bar.
TForm1Flash::~TForm1Flash() { RegisterFlashProgressView(nullptr); }

void TForm1Flash::ShowFlashProgress(int percent)
{
    FlashProgress->setValue(percent);
    PERCCOUNT->setText(QString::number(percent));
}

// Loading comes before showing: the port label needs the loaded port index, and the menu needs the
// loaded history.
void TForm1Flash::FormShow()
{
    cancel_button->setEnabled(false);
    LoadFlashFolder();
    LoadFlashPortIndex();
    ShowPortLabel();
    LoadFlashHistory();
    RebuildFlashHistoryMenu();
}

void TForm1Flash::ShowPortLabel() { PORTLABEL->setText(FlashPortText(FlashLinkState.PortIndex)); }

void TForm1Flash::showEvent(QShowEvent *event)
{
    FormShow();
    QDialog::showEvent(event);
}

void TForm1Flash::FormClose()
{
    // Makes a running flash stop at its next check. The flag stays set until the next flash clears
    // it.
    FlashLinkState.AbortRequested = true;
    if (FlashLinkState.PortOpen) CloseFlashPort();
    SaveFlashFolder();
}

void TForm1Flash::closeEvent(QCloseEvent *event)
{
    FormClose();
    event->accept();
    // Ends the dialog directly. QDialog's own closeEvent would call reject(), which in this class
    // clicks Abort and leaves the window open.
    done(QDialog::Rejected);
}

// click() does nothing on a disabled button, so Escape has no effect while Abort is disabled.
void TForm1Flash::reject() { cancel_button->click(); }

void TForm1Flash::LoadFlashFile1Click()
{
    // Ignored quietly during a flash, so the abort question in pemtra::OpenFlashFile does not come
    // up from here; a history entry does lead to it.
    if (FlashToolState.Busy) return;
    // The empty name selects the file dialog instead of a history entry.
    OpenFlashFile(QString());
}

void TForm1Flash::HISClick(int item)
{
    // Entries count from 1 and the array from 0: HIS2 opens History[1].
    OpenFlashFile(FlashToolState.History[static_cast<size_t>(item - 1)]);
}

void TForm1Flash::OpenFlashFile(const QString &historyFileName)
{
    // The namespace is needed: the member of the same name would otherwise be found and call
    // itself. After a cancelled or invalid opening the labels keep showing the earlier file.
    if (pemtra::OpenFlashFile(historyFileName) != FlashFileOpening::Valid) return;
    ShowFlashFileInfo(FlashToolState.FileName);
    RebuildFlashHistoryMenu();
}

void TForm1Flash::ShowFlashFileInfo(const QString &fileName)
{
    // Shows the name without its folder. The two texts below are fixed and not read from the file.
    ACTIVE_FILE_NAME->setText(QFileInfo(fileName).fileName());
    FILETYPE->setText(QStringLiteral("Dat File"));
    FILE_LICENSED_TO->setText(QStringLiteral("Tolvane"));
}

void TForm1Flash::RebuildFlashHistoryMenu()
{
    const auto captions = RebuildFlashHistory();
    for (size_t n = 0; n < HIS.size(); ++n) {
        // An empty caption hides its entry, so a history of two files shows two entries.
        HIS[n]->setVisible(!captions[n].isEmpty());
        if (!captions[n].isEmpty()) HIS[n]->setText(captions[n]);
    }
}

void TForm1Flash::TransmitClick()
{
    if (!FlashToolState.FileChosen) {
        platform::showMessage(platform::MessageIcon::Information, QString::fromLatin1(FlashToolText::NoFile));
        return;
    }
    // Has to come before the port is closed: the Flash button stays enabled during a flash, and a
    // second click would otherwise close the port in use.
    if (FlashToolState.Busy) return;
    // FlashDriveFromFile opens the port itself, at the speed each stage needs.
    if (FlashLinkState.PortOpen) CloseFlashPort();
    // OpenFlashFile sets 2 for a file that passed the check; for another kind nothing is sent.
    if (FlashToolState.FileKind != 2) return;
    cancel_button->setEnabled(true);
    Transmit->setEnabled(false);
    // Returns only when the flash has ended. Abort has to be enabled before this call, since it is
    // of use only while the call runs.
    switch (FlashDriveFromFile(FlashToolState.FileName)) {
    case FlashOutcome::Completed:
        platform::showMessage(platform::MessageIcon::Confirmation, QString::fromLatin1(FlashToolText::Completed));
        break;
    case FlashOutcome::EndNotConfirmed:
        platform::showMessage(platform::MessageIcon::Information, QString::fromLatin1(FlashToolText::EndNotConfirmed));
        break;
    // No box here: a failed step shows its own where one is due, and an abort was the user's
    // choice.
    case FlashOutcome::Failed: break;
    }
    // Reached after each of the three outcomes, so the controls return to their idle state even
    // when the flash failed.
    Transmit->setEnabled(true);
    cancel_button->setEnabled(false);
}

void TForm1Flash::ABORTClick() { RequestFlashAbort(); }

void TForm1Flash::Communicationsetup1Click()
{
    // The abort question comes first; when it is answered with anything but Yes during a flash,
    // the port setup stays closed.
    if (ConfirmAbortFlashing() || !SerialSetup2) return;
    SerialSetup2->exec();
    // Right after Cancel too, because CANCELClick puts the list back to the earlier port before
    // the dialog ends.
    PORTLABEL->setText(SerialSetup2->PortText());
}

void TForm1Flash::QuitClick()
{
    if (!ConfirmAbortFlashing()) CloseFlashPort();
}

void TForm1Flash::HelpLargeButton1Click() { GetHelp(QString::fromLatin1(HelpTopic::FlashFunction)); }

// While busy, each tick inverts the LED: off, on, off. Once Busy is false, the next tick turns it
// off and it stays off.
void TForm1Flash::Timer1Timer() { FLASHLED->setLit(FlashToolState.Busy && !FLASHLED->isLit()); }

} // namespace pemtra
