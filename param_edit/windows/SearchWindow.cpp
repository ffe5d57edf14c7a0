/*
 * Asks for a search text in a modal dialog and leaves the answer in the shared DialogResults
 * record. Each showing clears the request flag and puts the last text back in the box. Searching
 * stores the text and raises the flag before accepting, while every way of dismissing the dialog
 * ends in reject, which lowers the flag again.
 */
#include "param_edit/windows/SearchWindow.h"

#include "platform/DialogResults.h"
#include "platform/windows/ControlFactory.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace pemtra {

// The constructor does not set this pointer, so whoever creates the window has to.
TSearchIt *SearchIt = nullptr;

TSearchIt::TSearchIt(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("SearchIt"));
    setWindowTitle(QStringLiteral("Parameter Search"));
    setModal(true);

    QStringList words{QStringLiteral("%"),           QStringLiteral("Acceleration"), QStringLiteral("Anti-Jam"),
                      QStringLiteral("Anti-No-Flow"), QStringLiteral("Control"),      QStringLiteral("Deceleration"),
                      QStringLiteral("De-Scale"),     QStringLiteral("Flow"),         QStringLiteral("Flow Meter"),
                      QStringLiteral("Hz"),           QStringLiteral("Input"),        QStringLiteral("Level Control"),
                      QStringLiteral("Limit"),        QStringLiteral("Multi"),        QStringLiteral("Network"),
                      QStringLiteral("Output"),       QStringLiteral("PI"),           QStringLiteral("Pressure"),
                      QStringLiteral("Protection"),   QStringLiteral("Pump"),         QStringLiteral("Restart"),
                      QStringLiteral("Sec"),          QStringLiteral("Set-point"),    QStringLiteral("Suction"),
                      QStringLiteral("Thrust Bearing"), QStringLiteral("Water")};
    // Sorted without regard to case, so a new word can be added anywhere in the list above; "%"
    // comes first because it sorts before letters.
    words.sort(Qt::CaseInsensitive);
    SearchBox = platform::MakeList(this, QStringLiteral("SearchBox"), words);
    // Has to precede the connections below: a combo box has a line edit only once it is editable.
    SearchBox->setEditable(true);
    // Enter searches; it does not add the text to the word list.
    SearchBox->setInsertPolicy(QComboBox::NoInsert);
    SearchBox->setToolTip(QStringLiteral("Enter text then press enter or search button"));
    SearchButton = platform::MakeButton(this, QStringLiteral("SearchButton"), QStringLiteral("&Search"));
    F3OK = platform::MakeButton(this, QStringLiteral("F3OK"), QStringLiteral("&Close"), QStringLiteral("Close window"));
    connect(SearchBox->lineEdit(), &QLineEdit::returnPressed, this, &TSearchIt::SearchButtonClick);
    connect(SearchButton, &QPushButton::clicked, this, &TSearchIt::SearchButtonClick);
    connect(F3OK, &QPushButton::clicked, this, &TSearchIt::F3OKClick);

    auto *row = new QHBoxLayout;
    row->addWidget(platform::MakeLabel(this, QStringLiteral("Search for:"), {{}, SearchBox}));
    row->addWidget(SearchBox, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(SearchButton);
    buttons->addWidget(F3OK);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addLayout(buttons);
    setMinimumWidth(360);

    DialogResults.SearchRequested = false;
}

void TSearchIt::showEvent(QShowEvent *event)
{
    FormShow();
    QDialog::showEvent(event);
}

void TSearchIt::FormShow()
{
    DialogResults.SearchRequested = false;
    // Changes only the text in the box, so a last search that is not among the listed words shows
    // as well.
    SearchBox->setEditText(DialogResults.SearchText);
    SearchBox->setFocus();
}

void TSearchIt::SearchButtonClick()
{
    // Both results are written before accept ends the dialog, so they are ready when the caller
    // continues. The text is kept as typed, with any blanks around it.
    DialogResults.SearchRequested = true;
    DialogResults.SearchText = SearchBox->currentText();
    accept();
}

void TSearchIt::F3OKClick() { reject(); }

// Escape and the title bar reach this override through QDialog, the Close button through
// F3OKClick. SearchText is left alone: after a search for "Flow", typing "Hz" and pressing Escape
// brings "Flow" back next time.
void TSearchIt::reject()
{
    DialogResults.SearchRequested = false;
    QDialog::reject();
}

} // namespace pemtra
