/*
 * Shows the progress of a parameter transfer and turns the user's wish to stop it into the shared
 * TransferAborted flag. The transfer drives the window through the TransferProgress interface, and
 * m_state decides whether a new position needs a redraw. Abort and closing the window set the flag
 * at once. Switching to another window first passes SwitchedAwayByUser(), then a posted call to
 * FormDeactivate(), which asks. m_hiddenByProgram and m_asking keep the program's own hiding and
 * boxes from being taken for the user's doing.
 */
#include "comm/windows/TransferProgressWindow.h"

#include "platform/windows/ExceptionHandler.h"
#include "comm/TransferState.h"
#include "platform/MessageLayer.h"
#include "platform/windows/WindowFit.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace pemtra {

// Set by the constructor and cleared by the destructor, so it is null while no window exists.
TStatusWin *StatusWin = nullptr;

TStatusWin::TStatusWin(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint |
                          Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("StatusWin"));
    setWindowTitle(QStringLiteral("Data Transfer"));
    InstallExceptionHandler(QLatin1String(ProgramAbortedText));

    Transfer_Label = new QLabel(m_state.Description, this);
    Transfer_Label->setObjectName(QStringLiteral("Transfer_Label"));
    PINF = new QLabel(this);
    PINF->setObjectName(QStringLiteral("PINF"));
    PV = new QLabel(this);
    PV->setObjectName(QStringLiteral("PV"));
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    Cancel = new QPushButton(QStringLiteral("&Abort"), this);
    Cancel->setObjectName(QStringLiteral("Cancel"));
    connect(Cancel, &QPushButton::clicked, this, &TStatusWin::AbortClick);

    auto *grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Parameter:"), this), 0, 0);
    grid->addWidget(PINF, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Value:"), this), 1, 0);
    grid->addWidget(PV, 1, 1);
    grid->setColumnStretch(1, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Transfer_Label);
    layout->addLayout(grid);
    layout->addWidget(ProgressBar1);
    layout->addWidget(Cancel, 0, Qt::AlignHCenter);
    setMinimumWidth(360);
    setFixedSize(sizeHint().expandedTo(minimumSize()));

    // Only prepares the call; event() posts it when the user switches away.
    m_askAbort = new TurnOutsideRequests(this, [this] { FormDeactivate(); });

    StatusWin = this;
    SetTransferProgress(this);
}

TStatusWin::~TStatusWin()
{
    // Both pointers are cleared only if they still point here, so a window that has taken over
    // since keeps its registration.
    if (CurrentTransferProgress() == this) SetTransferProgress(nullptr);
    if (StatusWin == this) StatusWin = nullptr;
}

void TStatusWin::SetStatusMinMax(uint16_t minimum, uint16_t maximum) { m_state.SetStatusMinMax(minimum, maximum); }

void TStatusWin::SetBar(uint16_t position, const QString &parameterText, const QString &valueText)
{
    // On false the labels and the bar keep what they show, which saves the redraw and the refit.
    if (!m_state.SetBar(position, parameterText, valueText)) return;
    // QProgressBar ignores a value outside its range, so a percent of 104 would leave the bar
    // where it was; clamped, it shows 100.
    ProgressBar1->setValue(std::clamp(m_state.Percent, 0, 100));
    PINF->setText(m_state.ParameterText);
    PV->setText(m_state.ValueText);
    platform::FitWindowToText(this);
}

void TStatusWin::SetInfo(const QString &text)
{
    m_state.Description = text;
    Transfer_Label->setText(text);
    platform::FitWindowToText(this);
}

void TStatusWin::ShowStatusWindow()
{
    m_hiddenByProgram = false;
    // Noted before the window is activated, so that SwitchedAwayByUser() can tell this modal
    // window from boxes opened later.
    m_modalAtShow = QApplication::activeModalWidget();
    // Centred only when it comes up from hidden, so a visible window stays where the user dragged
    // it. On a 1920x1040 area a 360x160 window goes to 959-179, 519-79, that is 780, 440.
    if (!isVisible()) {
        const QScreen *screen = parentWidget() ? parentWidget()->screen() : QApplication::primaryScreen();
        if (screen) move(screen->availableGeometry().center() - rect().center());
    }
    show();
    raise();
    activateWindow();
}

void TStatusWin::HideStatusWindow()
{
    // Set before hide(), because hiding can deactivate the window and event() would then ask about
    // an abort.
    m_hiddenByProgram = true;
    hide();
}

void TStatusWin::AbortClick() { TransferAborted = true; }

void TStatusWin::FormDeactivate()
{
    // The posted call may arrive after the transfer has hidden the window, so the conditions are
    // tested again. m_asking stops a second question while the first is open.
    if (m_hiddenByProgram || !isVisible() || m_asking) return;
    m_asking = true;
    raise();
    activateWindow();
    const bool abort = platform::showMessage(platform::MessageIcon::Confirmation,
                                             QStringLiteral("Abort Data Transfer?"),
                                             platform::ButtonYes | platform::ButtonNo) == platform::ModalResult::Yes;
    m_asking = false;
    // The transfer may have ended while the question was open; then there is
    // nothing left to stop, and a stale flag must not stop the next one.
    if (!abort || m_hiddenByProgram) return;
    TransferAborted = true;
    HideStatusWindow();
    // HideStatusWindow() has just set the flag, but this hiding was the user's choice, so
    // HiddenByProgram() must report false.
    m_hiddenByProgram = false;
}

bool TStatusWin::SwitchedAwayByUser(QWidget *activated) const
{
    if (m_hiddenByProgram || !isVisible() || m_asking) return false;
    // A message box, the "Error Detected" window or a question of the
    // transfer is modal and opened after this window was shown; the user
    // cannot switch away while one is open, so it is never a reason to ask.
    QWidget *modal = QApplication::activeModalWidget();
    if (modal && modal != m_modalAtShow) return false;
    // Covers an activated modal window that is not the topmost one. With `activated` null, another
    // application took over and the answer stays true.
    if (activated && activated != m_modalAtShow && activated->isModal()) return false;
    return true;
}

bool TStatusWin::event(QEvent *event)
{
    if (event->type() == QEvent::WindowDeactivate && SwitchedAwayByUser(QApplication::activeWindow())) {
        // Asked once the activation change is complete, not inside it, and
        // between two of the transfer's requests, never inside one's wait.
        m_askAbort->post();
    }
    return QWidget::event(event);
}

void TStatusWin::closeEvent(QCloseEvent *event)
{
    event->accept();
    // Closing a window that is already hidden aborts nothing and shows no message.
    if (!isVisible()) return;
    // Raised before the message box, so the flag is already up while the box waits for its answer.
    TransferAborted = true;
    QApplication::beep();
    platform::showMessage(platform::MessageIcon::Confirmation, QStringLiteral("Data Transfer Aborted"),
                          platform::ButtonOk);
}

} // namespace pemtra
