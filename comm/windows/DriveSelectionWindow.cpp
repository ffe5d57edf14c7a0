/*
 * Forms the visible side of the drive selection: it builds the controls, passes showing,
 * accepting, cancelling and scanning on to m_logic, and offers the functions that fill the lists,
 * read or set their indexes and switch controls on and off. The logic holds the decisions and gets
 * this window by reference. List changes made by code run with signals blocked, so they do not
 * look like choices of the user. During a scan m_scanning holds off closing, and m_busy exists
 * while the action buttons are off.
 */
#include "comm/windows/DriveSelectionWindow.h"

#include "platform/windows/ControlFactory.h"
#include "platform/windows/HelpTopics.h"
#include "drive_model/DriveState.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

namespace pemtra {

TCTRLMETH *CTRLMETH = nullptr;

namespace {

void SelectIndex(QComboBox *list, int index)
{
    // The blocker lasts until the function returns and then restores the list's earlier signal
    // state, so nested use does no harm.
    const QSignalBlocker block(list);
    // An index outside the list becomes -1, which Qt shows as no selection: with 3 items 2 is
    // kept, while 3 gives -1.
    list->setCurrentIndex(index >= 0 && index < list->count() ? index : -1);
}

void Refill(QComboBox *list, const QStringList &texts)
{
    // Both clear() and addItems() can change the current index and would signal it half way
    // through the refill. An empty combo box usually makes its first new item current, so a caller
    // that wants another choice, or none, has to set the index afterwards.
    const QSignalBlocker block(list);
    list->clear();
    list->addItems(texts);
}

} // namespace

// m_logic is handed a window whose controls do not exist yet. They are made in the body, which is
// why FormCreate, the call that fills the lists, stands at its very end.
TCTRLMETH::TCTRLMETH(QWidget *parent) : QDialog(parent), m_logic(*this)
{
    setObjectName(QStringLiteral("CTRLMETH"));
    setWindowTitle(QStringLiteral("Selection"));
    setModal(true);

    // The two lists are made before the group boxes because the labels there name them as buddies.
    // Adding them to the grid later moves them into the group box, which then owns them.
    FLASHNO = platform::MakeList(this, QStringLiteral("FLASHNO"), {}, platform::ListDrop::BelowBox);
    DriveType = platform::MakeList(this, QStringLiteral("DriveType"), {}, platform::ListDrop::BelowBox);
    ScanDrive = platform::MakeButton(this, QStringLiteral("ScanDrive"), QStringLiteral("&Scan Pemtra"));
    CtrlOK = platform::MakeButton(this, QStringLiteral("CtrlOK"), QStringLiteral("&Accept"));
    Cancel = platform::MakeButton(this, QStringLiteral("Cancel"), QStringLiteral("&Cancel"));
    Help = platform::MakeButton(this, QStringLiteral("Help"), QStringLiteral("&help"));

    auto *title = platform::MakeLabel(this, QStringLiteral("Pemtra Selection"), {.WordWrap = true});
    QFont titleFont = title->font();
    titleFont.setBold(true);
    title->setFont(titleFont);

    auto *manual = new QGroupBox(QStringLiteral("Pemtra Manual Selection (Online or Offline)"), this);
    auto *manualGrid = new QGridLayout(manual);
    manualGrid->addWidget(
        platform::MakeLabel(
            manual,
            QStringLiteral("Select Pemtra Model and Software version then press Accept to confirm selection."),
            {.WordWrap = true}),
        0, 0, 1, 2);
    auto *versionLabel =
        platform::MakeLabel(manual, QStringLiteral("Software Version"), {.Buddy = FLASHNO, .WordWrap = true});
    auto *modelLabel =
        platform::MakeLabel(manual, QStringLiteral("Pemtra Model"), {.Buddy = DriveType, .WordWrap = true});
    manualGrid->addWidget(versionLabel, 1, 0);
    manualGrid->addWidget(FLASHNO, 1, 1);
    manualGrid->addWidget(modelLabel, 2, 0);
    manualGrid->addWidget(DriveType, 2, 1);
    manualGrid->setColumnStretch(1, 1);

    auto *automatic = new QGroupBox(QStringLiteral("Pemtra Automatic Selection (Online only)"), this);
    auto *automaticLayout = new QVBoxLayout(automatic);
    automaticLayout->addWidget(
        platform::MakeLabel(automatic,
                            QStringLiteral("Click on the Pemtra Scan button and the software will determine the model "
                                           "of the Pemtra currently connected to this computer. Press Accept to "
                                           "confirm."),
                            {.WordWrap = true}));
    auto *scanRow = new QHBoxLayout;
    scanRow->addStretch(1);
    scanRow->addWidget(ScanDrive);
    automaticLayout->addLayout(scanRow);

    StatusText = new QLabel(this);
    StatusText->setObjectName(QStringLiteral("StatusText"));
    // Keeps one line of height while the label is empty, so the layout does not jump when a status
    // text appears.
    StatusText->setMinimumHeight(StatusText->fontMetrics().height());

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(Help);
    buttons->addStretch(1);
    buttons->addWidget(CtrlOK);
    buttons->addWidget(Cancel);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addWidget(manual);
    layout->addWidget(automatic);
    layout->addWidget(StatusText);
    layout->addLayout(buttons);
    resize(460, 380);

    connect(CtrlOK, &QPushButton::clicked, this, &TCTRLMETH::CTRLOKClick);
    connect(Cancel, &QPushButton::clicked, this, &TCTRLMETH::CANCELClick);
    connect(ScanDrive, &QPushButton::clicked, this, &TCTRLMETH::SCANDRIVEClick);
    connect(Help, &QPushButton::clicked, this, &TCTRLMETH::HELPClick);

    // The list items come from the built-in tables, whatever the layout held.
    m_logic.FormCreate();
}

TCTRLMETH::~TCTRLMETH()
{
    // Only the window the global points to clears it; destroying another instance leaves the
    // pointer alone.
    if (CTRLMETH == this) CTRLMETH = nullptr;
}

void TCTRLMETH::FormShow() { m_logic.FormShow(); }

void TCTRLMETH::CTRLOKClick()
{
    // When the logic answers false the window stays open and the selection can be changed.
    if (m_logic.CTRLOKClick()) accept();
}

void TCTRLMETH::CANCELClick()
{
    m_logic.CANCELClick();
    // Calls the base class by name: the reject() of this class leads back here, and the two would
    // call each other without end.
    QDialog::reject();
}

void TCTRLMETH::reject()
{
    // Escape and the close box arrive here without passing the Cancel button, so disabling that
    // button does not stop them. During a scan they are dropped, which keeps the window open while
    // SCANDRIVEClick is still running.
    if (m_scanning) return;
    CANCELClick();
}

void TCTRLMETH::SCANDRIVEClick()
{
    // Held for the whole call, because events handled during the scan can reach reject() before
    // the logic returns.
    m_scanning = true;
    m_logic.SCANDRIVEClick();
    m_scanning = false;
}

void TCTRLMETH::HELPClick() { GetHelp(QString::fromLatin1(HelpTopic::SelectingModel)); }

void TCTRLMETH::showEvent(QShowEvent *event)
{
    // Spontaneous show events come from the window system, for example when a minimized window is
    // restored. FormShow is left out for them, so it runs only when the program itself shows the
    // window.
    if (!event->spontaneous()) FormShow();
    QDialog::showEvent(event);
}

void TCTRLMETH::FillVersions(const QStringList &texts) { Refill(FLASHNO, texts); }
// Gives -1 while no version is selected, as ModelIndex does for the model; the logic has to expect
// that value.
int TCTRLMETH::VersionIndex() const { return FLASHNO->currentIndex(); }
void TCTRLMETH::SetVersionIndex(int index) { SelectIndex(FLASHNO, index); }
void TCTRLMETH::SetVersionEnabled(bool enabled) { FLASHNO->setEnabled(enabled); }
void TCTRLMETH::FillModels(const QStringList &texts) { Refill(DriveType, texts); }
int TCTRLMETH::ModelIndex() const { return DriveType->currentIndex(); }
void TCTRLMETH::SetModelIndex(int index) { SelectIndex(DriveType, index); }
void TCTRLMETH::SetModelEnabled(bool enabled) { DriveType->setEnabled(enabled); }

void TCTRLMETH::SetDropDownCounts(int versions, int models)
{
    // A count of 0 becomes 1 and 12 stays 12, so the open list has room for at least one row.
    FLASHNO->setMaxVisibleItems(std::max(versions, 1));
    DriveType->setMaxVisibleItems(std::max(models, 1));
}

// Repeating a call with the same value changes nothing: a second false keeps the m_busy already
// there, and a second true resets an empty one. Help is not among these buttons and is switched by
// SetHelpEnabled.
void TCTRLMETH::SetActionButtonsEnabled(bool enabled)
{
    CtrlOK->setEnabled(enabled);
    Cancel->setEnabled(enabled);
    ScanDrive->setEnabled(enabled);
    // The buttons are off exactly while a scan waits for the drive.
    if (enabled)
        m_busy.reset();
    else if (!m_busy)
        m_busy.emplace(this, StatusText, QString::fromLatin1(ScanStatusText));
}

void TCTRLMETH::SetHelpEnabled(bool enabled) { Help->setEnabled(enabled); }

} // namespace pemtra
