/*
 * Shows what a drive scan found and lets the user turn the window off for later scans. The two
 * result labels are left empty here and are public, so they have to be filled in before the window
 * is shown, when it is sized to its text. Closing with the button saves the choice both in the
 * registry and in the running program's options.
 */
#include "comm/windows/ScanResultWindow.h"

#include "platform/ProgramOptions.h"
#include "platform/windows/WindowFit.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace pemtra {

TWinV *WinV = nullptr;

TWinV::TWinV(QWidget *parent) : QDialog(parent), REGIST(QStringLiteral("SOFTWARE\\Tolvane\\Pemtra\\SETUP"))
{
    setObjectName(QStringLiteral("WinV"));
    setWindowTitle(QStringLiteral("Scan Results"));
    setModal(true);

    DTLABEL = new QLabel(this);
    DTLABEL->setObjectName(QStringLiteral("DTLABEL"));
    FVLABEL = new QLabel(this);
    FVLABEL->setObjectName(QStringLiteral("FVLABEL"));
    ShowDialog = new QCheckBox(QStringLiteral("Hide Dialog"), this);
    ShowDialog->setObjectName(QStringLiteral("ShowDialog"));
    ShowDialog->setToolTip(QStringLiteral("Check to hide dialog next time."));
    CloseB = new QPushButton(QStringLiteral("&Close"), this);
    CloseB->setObjectName(QStringLiteral("CloseB"));
    CloseB->setToolTip(QStringLiteral("Close window"));
    connect(CloseB, &QPushButton::clicked, this, &TWinV::CloseBClick);

    auto *grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Pemtra Model:"), this), 0, 0);
    grid->addWidget(DTLABEL, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Software Version:"), this), 1, 0);
    grid->addWidget(FVLABEL, 1, 1);
    grid->setColumnStretch(1, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(ShowDialog);
    buttons->addStretch(1);
    buttons->addWidget(CloseB);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Automatic Scanning Results:"), this));
    layout->addLayout(grid);
    layout->addLayout(buttons);
}

// Sizes the window before the base class handles the event, because the length of the result texts
// is not known at construction.
void TWinV::showEvent(QShowEvent *event)
{
    // The findings are filled in just before the window shows.
    platform::FitWindowToText(this);
    QDialog::showEvent(event);
}

void TWinV::CloseBClick()
{
    // The box says "hide" while the stored option says "show", so the value is inverted: a ticked
    // box stores false.
    const bool show = !ShowDialog->isChecked();
    REGIST.OpenKey();
    REGIST.WriteBool(QStringLiteral("PRG"), QStringLiteral("L12"), show);
    REGIST.CloseKey();
    // Updates the option in memory too, so the choice counts at once and not only after the
    // settings are next read.
    ProgramOptions.ShowScanInfo = show;
    done(static_cast<int>(QDialog::Accepted));
}

} // namespace pemtra
