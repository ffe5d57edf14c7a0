#include "app/MainStatusStrip.h"

#include "app/MainCommands.h"

#include <QHBoxLayout>
#include <QProgressBar>
#include <QStatusBar>

namespace pemtra {

namespace {

ClickLabel *panel(QStatusBar *bar, MainCommands &commands, const char *name, MainCommand command)
{
    auto *label = new ClickLabel(QString(), bar);
    label->setObjectName(QString::fromLatin1(name));
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    label->setMinimumWidth(60);
    // A status panel shows state; it is not greyed out while its command is not available.
    label->bind(commands, command, false);
    return label;
}

} // namespace

void BuildStatusStrip(QStatusBar *bar, MainCommands &commands, StatusStripControls &c)
{
    bar->setObjectName(QStringLiteral("StatusStrip"));

    c.StatusPanel1 = panel(bar, commands, "StatusPanel1", MainCommand::OLN);
    c.StatusPanel1->setMinimumWidth(200);
    bar->addWidget(c.StatusPanel1);

    c.HEARTBEAT = new QLabel(bar);
    c.HEARTBEAT->setObjectName(QStringLiteral("HEARTBEAT"));
    c.HEARTBEAT->setFixedSize(12, 12);
    c.HEARTBEAT->setToolTip(QStringLiteral("Serial Heartbeat"));
    c.HEARTBEAT->setVisible(false);
    bar->addWidget(c.HEARTBEAT);

    c.Panel4 = panel(bar, commands, "Panel4", MainCommand::ControllerSelection);
    c.Panel4->setToolTip(QStringLiteral("Firmware version selected, click here to change"));
    auto *panel4Layout = new QHBoxLayout(c.Panel4);
    panel4Layout->setContentsMargins(2, 2, 2, 2);
    c.Comm_status_bar = new QProgressBar(c.Panel4);
    c.Comm_status_bar->setObjectName(QStringLiteral("Comm_status_bar"));
    c.Comm_status_bar->setRange(0, 20);
    c.Comm_status_bar->setValue(0);
    c.Comm_status_bar->setTextVisible(false);
    c.Comm_status_bar->setFixedWidth(100);
    c.Comm_status_bar->setAttribute(Qt::WA_TransparentForMouseEvents);
    panel4Layout->addWidget(c.Comm_status_bar);
    bar->addWidget(c.Panel4);

    c.StatusPanel3 = panel(bar, commands, "StatusPanel3", MainCommand::ControllerSelection);
    c.StatusPanel3->setToolTip(QStringLiteral("Software version selected, click here to change"));
    bar->addWidget(c.StatusPanel3);

    c.OPEPANEL = panel(bar, commands, "OPEPANEL", MainCommand::OPEPANEL);
    auto *opeLayout = new QHBoxLayout(c.OPEPANEL);
    opeLayout->setContentsMargins(4, 0, 4, 0);
    c.OPE_LABEL = new QLabel(QStringLiteral("-"), c.OPEPANEL);
    c.OPE_LABEL->setObjectName(QStringLiteral("OPE_LABEL"));
    c.OPE_LABEL->setToolTip(QStringLiteral("Active Parameter Setting Faults"));
    c.OPE_LABEL->setAttribute(Qt::WA_TransparentForMouseEvents);
    c.OPEPANEL->setToolTip(QStringLiteral("Active Parameter Setting Faults"));
    opeLayout->addWidget(c.OPE_LABEL);
    bar->addWidget(c.OPEPANEL);

    c.StatusPanel2 = panel(bar, commands, "StatusPanel2", MainCommand::ControllerSelection);
    bar->addWidget(c.StatusPanel2);

    c.Communication_Errors = new QLabel(QStringLiteral("Communication is about to be lost!"), bar);
    c.Communication_Errors->setObjectName(QStringLiteral("Communication_Errors"));
    c.Communication_Errors->setStyleSheet(QStringLiteral("QLabel { color: red; font-weight: bold; }"));
    c.Communication_Errors->setVisible(false);
    bar->addWidget(c.Communication_Errors);

    c.STATUSPANEL4 = panel(bar, commands, "STATUSPANEL4", MainCommand::CheckforUpdates);
    c.STATUSPANEL4->setToolTip(QStringLiteral("Click here to update software"));
    c.STATUSPANEL4->setStyleSheet(QStringLiteral("QLabel { color: red; }"));
    c.STATUSPANEL4->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    c.STATUSPANEL4->setVisible(false);
    bar->addPermanentWidget(c.STATUSPANEL4);
}

} // namespace pemtra
