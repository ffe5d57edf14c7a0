#pragma once
// "Data Transfer": the modeless window that shows a parameter transfer's
// progress while it runs, and through which the user stops it, with its
// Abort button or by switching to another window (after a question).

#include "comm/TransferProgress.h"
#include "platform/Waits.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

namespace pemtra {

class TStatusWin : public QWidget, public TransferProgress {
    Q_OBJECT
public:
    // Becomes the transfers' progress display for as long as it lives.
    explicit TStatusWin(QWidget *parent = nullptr);
    ~TStatusWin() override;

    void SetStatusMinMax(uint16_t minimum, uint16_t maximum) override;
    void SetBar(uint16_t position, const QString &parameterText, const QString &valueText) override;
    void SetInfo(const QString &text) override;
    void ShowStatusWindow() override;
    void HideStatusWindow() override;

    void AbortClick();
    // The user switched away from the window: asks "Abort Data Transfer?".
    void FormDeactivate();

    bool HiddenByProgram() const { return m_hiddenByProgram; }

    QLabel *Transfer_Label = nullptr;
    QLabel *PINF = nullptr;
    QLabel *PV = nullptr;
    QProgressBar *ProgressBar1 = nullptr;
    QPushButton *Cancel = nullptr;

protected:
    bool event(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    // Whether losing the activation to `activated` (nullptr: another
    // application) is the user's doing rather than a box the program opened.
    bool SwitchedAwayByUser(QWidget *activated) const;

    TransferProgressState m_state;
    bool m_hiddenByProgram = false;
    bool m_asking = false;
    TurnOutsideRequests *m_askAbort = nullptr;
    // The modal window that was already open when the window was shown (the
    // command the transfer runs in may be inside one); any other modal window
    // that takes the activation was opened by the program during the transfer.
    QPointer<QWidget> m_modalAtShow;
};

extern TStatusWin *StatusWin;

} // namespace pemtra
