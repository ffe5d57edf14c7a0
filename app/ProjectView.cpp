/*
 * Builds a dialog of four picture-and-link pairs and turns a click on either half of a pair into
 * main-window commands. The look table, the ProjectChoice values and the Links and Pictures arrays
 * share one index, which ties a row to its command. Both halves end in ChoiceClick, which closes
 * the dialog and runs the command, except for reading: ReadAllParameters needs a live link first
 * and otherwise leaves the dialog open.
 */
#include "app/ProjectView.h"

#include "app/MainCommands.h"
#include "app/OverviewCommands.h"
#include "comm/CommState.h"
#include "comm/TransferState.h"
#include "drive_model/DriveState.h"
#include "param_edit/ParamEditState.h"
#include "param_edit/ParameterOverview.h"
#include "param_edit/windows/ParameterOverviewWindow.h"
#include "platform/AppState.h"
#include "platform/MainCommand.h"
#include "platform/MessageLayer.h"
#include "platform/windows/ControlFactory.h"
#include "platform/windows/ExceptionHandler.h"
#include "platform/windows/Link.h"

#include <QGridLayout>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace pemtra {

namespace {

struct ProjectChoiceLook {
    const char *name;
    const char *caption;
    const char *hint;
    QStyle::StandardPixmap picture;
};

// Row i belongs to the ProjectChoice of value i, because the constructor casts the row index: row
// 3, "ReadLink", becomes ReadParameters. Reordering only one of the two makes a caption run
// another choice's command. The loop runs to Links.size(), so a missing row would be read past the
// end.
const ProjectChoiceLook ProjectChoiceLooks[] = {
    {"WizardLink", "Run Setup Wizard", "Run Setup Wizard", QStyle::SP_MediaPlay},
    {"ViewLink", "View/Edit Parameters", "View, Print Preview, Export or E-Mail all parameters",
     QStyle::SP_FileDialogDetailedView},
    {"PrintLink", "Print all parameters", "Print parameter report", QStyle::SP_DialogSaveButton},
    {"ReadLink", "Read all parameters from Pemtra", "Read all parameters from the Pemtra Controller",
     QStyle::SP_ArrowDown},
};

} // namespace

TProjectView::TProjectView(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ProjectView"));
    setWindowTitle(QStringLiteral("New Project..."));
    setModal(true);
    InstallExceptionHandler(QString::fromLatin1(ProgramAbortedText));

    auto *choices = new QGridLayout;
    for (size_t i = 0; i < Links.size(); ++i) {
        const ProjectChoiceLook &look = ProjectChoiceLooks[i];
        const auto choice = static_cast<ProjectChoice>(i);
        // The picture's object name is derived from the link's, so row 0 gives "WizardLinkPicture"
        // beside "WizardLink" and the two stay distinguishable.
        QPushButton *picture = platform::MakeButton(this, QLatin1String(look.name) + QStringLiteral("Picture"),
                                                    QString(), QLatin1String(look.hint));
        picture->setIcon(style()->standardIcon(look.picture));
        picture->setIconSize(QSize(32, 32));
        picture->setFlat(true);
        // The choice is captured by value, since the loop's variables are gone by the time of a
        // click.
        connect(picture, &QPushButton::clicked, this, [this, choice] { ChoiceClick(choice); });
        auto *link = new platform::TLink(QLatin1String(look.caption), this);
        link->setObjectName(QLatin1String(look.name));
        link->setToolTip(QLatin1String(look.hint));
        link->HoverColor = Qt::red;
        connect(link, &platform::TLink::clicked, this, [this, choice] { ChoiceClick(choice); });
        Pictures[i] = picture;
        Links[i] = link;
        choices->addWidget(picture, static_cast<int>(i), 0);
        choices->addWidget(link, static_cast<int>(i), 1);
    }
    choices->setColumnStretch(1, 1);

    CloseB = platform::MakeButton(this, QStringLiteral("CloseB"), QStringLiteral("&Close"));
    connect(CloseB, &QPushButton::clicked, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(platform::MakeLabel(this, QStringLiteral("Click icon to activate function"), {.PlainText = true}));
    layout->addLayout(choices);
    layout->addWidget(CloseB, 0, Qt::AlignRight);
}

// Closing comes before the command in the first three cases, so the command's windows do not open
// over this modal dialog. accept() only hides it and sets the result; the rest of the case still
// runs before control goes back to the dialog's event loop.
void TProjectView::ChoiceClick(ProjectChoice choice)
{
    switch (choice) {
    case ProjectChoice::SetupWizard:
        accept();
        RunMainCommand(MainCommand::Wizard);
        return;
    case ProjectChoice::ViewParameters:
        accept();
        RunMainCommand(MainCommand::ParameterOverview);
        return;
    case ProjectChoice::PrintParameters:
        accept();
        pemtra::PrintAllParameters();
        return;
    case ProjectChoice::ReadParameters:
        ReadAllParameters();
        return;
    }
}

void TProjectView::ReadAllParameters()
{
    if (LinkState.Online) {
        // Cleared first, so that a true value afterwards comes from this read and not from an
        // earlier transfer.
        TransferState.ValuesApplied = false;
        RunMainCommand(MainCommand::ReadParameters);
        // Modified is only ever set here: a read that applied nothing leaves the mark of earlier
        // edits alone. The dialog closes in both cases.
        if (TransferState.ValuesApplied) AppState.Modified = true;
        accept();
        return;
    }
    const platform::ModalResult answer = platform::showMessage(
        platform::MessageIcon::Information,
        QStringLiteral("This option is only available when communication with the Pemtra has been "
                       "established!\r\rWould you like to setup communication now?"),
        platform::ButtonYes | platform::ButtonNo);
    if (answer != platform::ModalResult::Yes) return;
    RunMainCommand(MainCommand::SerialSetup);
    // The link is tested again because the setup may end without a connection. Even when online
    // the read is not started; the dialog is still open for another click.
    if (LinkState.Online)
        platform::showMessage(platform::MessageIcon::None, QStringLiteral("Click option and try again."));
}

} // namespace pemtra
