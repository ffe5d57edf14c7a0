#include "app/MainStatusStrip.h"

#include "app/MainCommands.h"
#include "app/MainForm.h"
#include "comm/CommSettingsView.h"
#include "comm/CommState.h"
#include "comm/Heartbeat.h"
#include "comm/LinkOpening.h"
#include "comm/PollingState.h"
#include "comm/RequestLayer.h"
#include "comm/TransferState.h"
#include "param_edit/DriveSettingChecks.h"
#include "param_edit/ParamEditState.h"
#include "platform/AppState.h"
#include "platform/MessageLayer.h"
#include "platform/ProgramEvents.h"
#include "platform/ProgramOptions.h"
#include "platform/ProgramStop.h"
#include "platform/windows/LedBar.h"

#include <QColor>
#include <QHBoxLayout>
#include <QPalette>
#include <QScopeGuard>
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

void SetTextColour(QLabel *label, const QColor &colour)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

// A notice of the serial line, hidden until the line tells it.
QLabel *LineNotice(QWidget *notices, const char *name)
{
    auto *label = new QLabel(notices);
    label->setObjectName(QString::fromLatin1(name));
    // A panel of its own, so that two notices side by side read as two.
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    label->setStyleSheet(QStringLiteral("QLabel { color: red; }"));
    // Narrower than its caption only where the strip has less room than both captions need.
    label->setMinimumWidth(1);
    label->setVisible(false);
    notices->layout()->addWidget(label);
    return label;
}

// A blinking control: shown when hidden, hidden when shown (also while the window itself is not on screen).
void ToggleVisible(QWidget *widget) { widget->setVisible(widget->isHidden()); }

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
    SetHeartbeatLed(c, false);
    bar->addWidget(c.HEARTBEAT);

    c.Panel4 = panel(bar, commands, "Panel4", MainCommand::ControllerSelection);
    c.Panel4->setToolTip(QStringLiteral("Firmware version selected, click here to change"));
    auto *panel4Layout = new QHBoxLayout(c.Panel4);
    panel4Layout->setContentsMargins(2, 2, 2, 2);
    // The panel is a label: without this the strip sizes it by its (empty) text, narrower than the bar.
    panel4Layout->setSizeConstraint(QLayout::SetMinimumSize);
    // One segment per step of the link-quality level: red for the lowest
    // four, yellow up to 15 and lime above.
    c.Comm_status_bar = new platform::LedBar(c.Panel4);
    c.Comm_status_bar->setObjectName(QStringLiteral("Comm_status_bar"));
    c.Comm_status_bar->setSegmentCount(20);
    c.Comm_status_bar->setMaximum(20);
    c.Comm_status_bar->setSections({{4, QColor(Qt::red)}, {15, QColor(Qt::yellow)}, {20, QColor(0, 255, 0)}});
    c.Comm_status_bar->setValue(0);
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

    // The serial line's notices stand side by side in the room the other
    // panels leave, each as wide as its caption; where the room is short they,
    // not the panels, are cut: the whole of each notice is in its hint.
    auto *notices = new QWidget(bar);
    notices->setObjectName(QStringLiteral("LineNotices"));
    notices->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto *noticesLayout = new QHBoxLayout(notices);
    noticesLayout->setContentsMargins(0, 0, 0, 0);
    c.Extra_Answers = LineNotice(notices, "Extra_Answers");
    c.Late_Answers = LineNotice(notices, "Late_Answers");
    c.Line_Echo = LineNotice(notices, "Line_Echo");
    noticesLayout->addStretch(1);
    bar->addWidget(notices, 1);

    QLabel *extra = c.Extra_Answers;
    QObject::connect(&ProgramEvents::instance(), &ProgramEvents::driveAnsweredUnasked, extra, [extra](const QString &text) {
        extra->setText(ExtraAnswersCaption());
        extra->setToolTip(text);
        extra->setVisible(true);
    });
    QObject::connect(&ProgramEvents::instance(), &ProgramEvents::linkWentOffline, extra, [extra] { extra->setVisible(false); });

    QLabel *late = c.Late_Answers;
    QObject::connect(&ProgramEvents::instance(), &ProgramEvents::driveAnswersLate, late,
                     [late](qint64 latestMs, qint64 responseDelayMs) {
                         // The line tells each new figure, and 0 once the drive is on time again.
                         if (latestMs <= 0) {
                             late->setVisible(false);
                             return;
                         }
                         late->setText(LateAnswersCaption(latestMs));
                         late->setToolTip(LateAnswersText(latestMs, responseDelayMs));
                         late->setVisible(true);
                     });
    QObject::connect(&ProgramEvents::instance(), &ProgramEvents::linkWentOffline, late, [late] { late->setVisible(false); });

    QLabel *echo = c.Line_Echo;
    QObject::connect(&ProgramEvents::instance(), &ProgramEvents::lineEchoNotAsDeclared, echo, [echo](const QString &text) {
        echo->setText(LineEchoCaption());
        echo->setToolTip(text);
        echo->setVisible(true);
    });
    QObject::connect(&ProgramEvents::instance(), &ProgramEvents::linkWentOffline, echo, [echo] { echo->setVisible(false); });

    c.STATUSPANEL4 = panel(bar, commands, "STATUSPANEL4", MainCommand::CheckforUpdates);
    c.STATUSPANEL4->setToolTip(QStringLiteral("Click here to update software"));
    c.STATUSPANEL4->setStyleSheet(QStringLiteral("QLabel { color: red; }"));
    c.STATUSPANEL4->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    c.STATUSPANEL4->setVisible(false);
    bar->addPermanentWidget(c.STATUSPANEL4);
}

} // namespace pemtra

namespace pemtra {

void ShowSettingFaults(StatusStripControls &c)
{
    if (CheckOPEErrors()) {
        c.SettingFault = false;
        SetTextColour(c.OPE_LABEL, Qt::black);
        c.OPE_LABEL->setText(QStringLiteral("-"));
        c.OPE_LABEL->setToolTip(QStringLiteral("Active Parameter Setting Faults"));
        c.OPEPANEL->setToolTip(QStringLiteral("Active Parameter Setting Faults"));
        return;
    }
    const QString &fault = ParameterViewState.OpeErrorText;
    SetTextColour(c.OPE_LABEL, Qt::red);
    c.OPE_LABEL->setText(fault.left(5));
    c.OPE_LABEL->setToolTip(fault);
    c.OPEPANEL->setToolTip(fault);
    c.SettingFault = true;
}

void ShowLinkQuality(StatusStripControls &c)
{
    const int32_t failed = LinkState.FailedCount;
    QString hint = c.Comm_status_bar->toolTip();
    if (failed >= 15) {
        ToggleVisible(c.Communication_Errors);
        hint = QStringLiteral("Communication stability: Poor");
    } else {
        if (failed >= 10)
            hint = QStringLiteral("Communication stability: Medium");
        else if (failed >= 5)
            hint = QStringLiteral("Communication stability: Good");
        else if (LinkState.Online)
            hint = QStringLiteral("Communication stability: Excellent");
        c.Communication_Errors->setVisible(false);
    }

    const int32_t target = 20 - failed;
    if (LinkState.StabilityLevel < target)
        ++LinkState.StabilityLevel;
    else if (LinkState.StabilityLevel > target && LinkState.StabilityLevel > 0)
        --LinkState.StabilityLevel;

    if (LinkState.Online && LinkState.NoDriveAnswer) {
        // No quality to show of a link on which nothing answers.
        LinkState.StabilityLevel = 0;
        hint = QStringLiteral("Communication stability: ") + LinkLossText(WhyNothingAnswers());
        c.Comm_status_bar->setValue(0);
    } else if (LinkState.Online) {
        hint += QLatin1Char(' ') + QString::number(LinkState.StabilityLevel * 100 / 20) + QLatin1Char('%');
        c.Comm_status_bar->setValue(LinkState.StabilityLevel);
    } else {
        LinkState.StabilityLevel = 0;
        hint = QStringLiteral("Offline");
        c.Communication_Errors->setVisible(false);
        c.Comm_status_bar->setValue(0);
    }
    c.Comm_status_bar->setToolTip(hint);
}

void SetHeartbeatLed(StatusStripControls &c, bool lit)
{
    c.HeartbeatLit = lit;
    c.HEARTBEAT->setStyleSheet(lit ? QStringLiteral("QLabel { background: lime; border: 1px solid gray; }")
                                   : QStringLiteral("QLabel { background: darkgreen; border: 1px solid gray; }"));
}

void TMainForm::OPEPANELClick()
{
    using namespace platform;
    if (CheckOPEErrors())
        showMessage(MessageIcon::Information, QStringLiteral("No Active Parameter Setting Errors."), ButtonOk);
    else
        showWarning(QStringLiteral("PARAMETER SETTING ERROR: \r\r") + ParameterViewState.OpeErrorText);
}

void TMainForm::Timer2Timer()
{
    if (!AppState.AppRunning) return;
    UpdateStatusPanels();
    if (LinkState.FailedCount > 19) {
        CloseLostLink();
        LinkState.FailedCount = 0;
    }
    ShowLinkQuality(Status);
    if (Status.SettingFault)
        ToggleVisible(Status.OPE_LABEL);
    else
        Status.OPE_LABEL->setVisible(true);
}

void TMainForm::HeartbeatTimerTimer()
{
    if (!AppState.AppRunning || PollingState.MonitorPolling || PollingState.TrendRecording ||
        PollingState.KeypadActive || PollingState.StatusPolling || TransferState.Busy)
        return;
    HeartbeatTimer.stop();
    // Started again whatever happens in the tick: one failed exchange must not
    // end the heartbeat for the rest of the run.
    const auto again = qScopeGuard([this] { HeartbeatTimer.start(); });
    try {
        ProgramOptions.SerialHeartbeat = true;
        if (ActiveMedium() == LinkMedium::None) {
            Status.HEARTBEAT->setVisible(false);
            SetHeartbeatLed(Status, false);
        } else if (LinkState.Online) {
            // The lamp blinks for a drive that answers; until one does, the
            // exchanges go on in the dark.
            const bool drive = !LinkState.NoDriveAnswer;
            Status.HEARTBEAT->setVisible(drive);
            if (!drive) SetHeartbeatLed(Status, false);
            if (!LinkState.RequestBusy) {
                if (drive) SetHeartbeatLed(Status, !Status.HeartbeatLit);
                PollDriveHeartbeat(CommSettings.NodeAddress);
            }
        } else {
            SetHeartbeatLed(Status, false);
            Status.HEARTBEAT->setVisible(false);
        }
    } catch (const platform::ProgramStopped &) {
        throw;
    } catch (...) {
        // A failed tick is dropped; the next one comes in 2.5 seconds.
    }
}

} // namespace pemtra
