/*
 * Builds the fixed layout of a modal dialog in the constructor and fills in its changing texts
 * when it is shown. The constructor leaves the version label empty and the link without an
 * address; showEvent supplies both just before the box appears. AboutClick is the way in: it makes
 * the box over the main window and blocks until the user closes it.
 */
#include "app/AboutBox.h"

#include "app/MainForm.h"
#include "app/MainStartup.h"
#include "app/RevisionHistoryWindow.h"
#include "platform/windows/ControlFactory.h"
#include "platform/windows/ExceptionHandler.h"
#include "platform/windows/Link.h"
#include "platform/windows/PumpPicture.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace pemtra {

TAboutBox::TAboutBox(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("About..."));
    // Its handler stays in force after the box is gone, until another window installs its own.
    InstallExceptionHandler(QString::fromLatin1(ProgramAbortedSpacedText), false);

    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    auto *picture = new platform::PumpPicture(this);
    picture->setObjectName(QStringLiteral("ProgramIcon"));
    picture->setRunning(true);
    picture->setFlowing(true);
    top->addWidget(picture);

    auto *texts = new QVBoxLayout;
    auto *product = platform::MakeLabel(this, QStringLiteral("Tolvane Pemtra SCADA"), {.Name = QStringLiteral("ProductName")});
    QFont large = product->font();
    large.setBold(true);
    // The enlargement is relative to the label's own font, so it follows the desktop's setting: 10
    // points become 14.
    large.setPointSizeF(large.pointSizeF() * 1.4);
    product->setFont(large);
    texts->addWidget(product);
    Version = platform::MakeLabel(this, QString(), {.Name = QStringLiteral("Version")});
    texts->addWidget(Version);
    texts->addWidget(platform::MakeLabel(this, QStringLiteral("Made by Tolvane"), {.Name = QStringLiteral("Copyright")}));
    URL = new platform::TLink(this);
    URL->setObjectName(QStringLiteral("URL"));
    URL->HoverColor = Qt::red;
    texts->addWidget(URL);
    texts->addStretch(1);
    top->addLayout(texts, 1);
    layout->addLayout(top);

    auto *buttons = new QHBoxLayout;
    BitBtn1 = platform::MakeButton(this, QStringLiteral("BitBtn1"), QStringLiteral("Revision History"),
                                   QStringLiteral("Revision History"));
    connect(BitBtn1, &QPushButton::clicked, this, &TAboutBox::BitBtn1Click);
    buttons->addWidget(BitBtn1);
    buttons->addStretch(1);
    CloseButton = platform::MakeButton(this, QStringLiteral("CloseButton"), QStringLiteral("&Close"));
    // Closing ends exec() with the Rejected result, which AboutClick does not read.
    connect(CloseButton, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(CloseButton);
    layout->addLayout(buttons);
}

void TAboutBox::BitBtn1Click()
{
    // The history window is shared and not owned here; before it has been created the button does
    // nothing.
    if (!REVHIS1) return;
    REVHIS1->exec();
}

void TAboutBox::showEvent(QShowEvent *event)
{
    setWindowTitle(QStringLiteral("About Tolvane Pemtra Software"));
    // Version and URL must already exist here, which holds because the constructor creates both
    // before the box can be shown.
    Version->setText(QStringLiteral("Version ") + QLatin1String(ProgramVersionText));
    URL->setText(QLatin1String(MakerWebSiteCaption));
    URL->setToolTip(QStringLiteral("Click here to visit our website"));
    URL->URL = QLatin1String(MakerWebSite);
    QDialog::showEvent(event);
}

void AboutClick()
{
    // The box lives on the stack although it has a parent: it is destroyed on return and takes
    // itself off the main window's child list, so it is not deleted twice.
    TAboutBox box(MainForm);
    box.exec();
}

} // namespace pemtra
