/*
 * Builds a dialog from a table of four functions, giving each one an icon button and a text link
 * that run the same handler. Three handlers pass a command to RunMainCommand; the printing one
 * calls a printer object that other code must have registered beforehand. The dialog itself holds
 * no parameters, and none of the four handlers closes it.
 */
#include "wizard/windows/WizardResultsWindow.h"

#include "platform/MainCommand.h"
#include "platform/windows/ControlFactory.h"
#include "platform/windows/ExceptionHandler.h"
#include "platform/windows/Link.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace pemtra {
namespace {

// Not owned: nothing here deletes it, so whoever registers a printer must pass nullptr before
// destroying it, or a later print click would call through a dangling pointer.
ParameterReportPrinter *RegisteredReportPrinter = nullptr;

struct ResultsFunction {
    const char *ImageName;
    const char *LinkName;
    const char *Caption;
    const char *Hint;
    QStyle::StandardPixmap Picture;
    void (TWizardView::*Click)();
};

// Row order fixes both the grid row and the index in Images and Links. Those arrays hold four
// elements, so a fifth row here needs larger arrays too, or the constructor writes past their end.
const ResultsFunction ResultsFunctions[] = {
    {"Image1", "OvcURL1", "View all parameters", "View, Print Preview, Export or E-Mail all parameters",
     QStyle::SP_FileDialogDetailedView, &TWizardView::Image1Click},
    {"Image2", "OvcURL2", "View modified parameters", "View, Print Preview, Export or E-Mail all modified parameters",
     QStyle::SP_FileDialogContentsView, &TWizardView::Image2Click},
    {"Image3", "OvcURL3", "Print all parameters", "Print parameter report", QStyle::SP_FileIcon,
     &TWizardView::Image3Click},
    {"Image4", "OvcURL4", "Save parameters", "Save parameters to project", QStyle::SP_DialogSaveButton,
     &TWizardView::Image4Click},
};

} // namespace

void RegisterParameterReportPrinter(ParameterReportPrinter *printer)
{
    // A second registration simply replaces the first.
    RegisteredReportPrinter = printer;
}

TWizardView::TWizardView(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("WizardView"));
    setWindowTitle(QStringLiteral("Results..."));
    InstallExceptionHandler(QString::fromLatin1(ProgramAbortedText));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(platform::MakeLabel(this, QStringLiteral("Click icon to activate function"), {.PlainText = true}));
    auto *grid = new QGridLayout;
    // For example, i = 2 puts Image3 and OvcURL3 in grid row 2, stores them at index 2 and
    // connects both to Image3Click.
    for (size_t i = 0; i < std::size(ResultsFunctions); ++i) {
        const ResultsFunction &function = ResultsFunctions[i];
        auto *image = new QPushButton(this);
        image->setObjectName(QString::fromLatin1(function.ImageName));
        image->setFlat(true);
        // Push buttons in a QDialog are auto-default otherwise, and Enter could then trigger one
        // of these functions.
        image->setAutoDefault(false);
        image->setIcon(style()->standardIcon(function.Picture));
        image->setIconSize(QSize(48, 48));
        image->setToolTip(QString::fromLatin1(function.Hint));
        auto *link = new platform::TLink(QString::fromLatin1(function.Caption), this);
        link->setObjectName(QString::fromLatin1(function.LinkName));
        link->setToolTip(QString::fromLatin1(function.Hint));
        grid->addWidget(image, static_cast<int>(i), 0);
        grid->addWidget(link, static_cast<int>(i), 1);
        Images[i] = image;
        Links[i] = link;
        connect(image, &QPushButton::clicked, this, function.Click);
        connect(link, &platform::TLink::clicked, this, function.Click);
    }
    layout->addLayout(grid);
    CloseB = platform::MakeButton(this, QStringLiteral("CloseB"), QStringLiteral("&Close"));
    layout->addWidget(CloseB, 0, Qt::AlignRight);
    connect(CloseB, &QPushButton::clicked, this, &QDialog::accept);
}

void TWizardView::Image1Click()
{
    RunMainCommand(MainCommand::ParameterOverview);
}

void TWizardView::Image2Click()
{
    RunMainCommand(MainCommand::ModifiedParameters);
}

void TWizardView::Image3Click()
{
    // Without a registered printer the click does nothing and shows no message.
    if (RegisteredReportPrinter) RegisteredReportPrinter->PrintAllParameters();
}

void TWizardView::Image4Click()
{
    RunMainCommand(MainCommand::SaveAs);
}

} // namespace pemtra
