#pragma once
// Shows that a long wait goes on (opening the drive link takes up to five
// tries of the response delay, a scan twice that): a busy cursor over the
// waiting window and a status text, from construction to destruction. The
// waits process events, so the window keeps repainting and its controls keep
// answering; a box that opens during the wait is a window of its own and shows
// the normal cursor. Indicators nest: each puts back what it found.

#include <QCursor>
#include <QPointer>
#include <QString>

class QLabel;
class QStatusBar;
class QWidget;

namespace pemtra::platform {

class BusyIndicator {
public:
    // The text goes to `status`, or, without one, to the status bar of
    // `window` when it is a main window.
    BusyIndicator(QWidget *window, QLabel *status, const QString &text);
    ~BusyIndicator();
    BusyIndicator(const BusyIndicator &) = delete;
    BusyIndicator &operator=(const BusyIndicator &) = delete;

private:
    QPointer<QWidget> m_window;
    bool m_hadCursor = false;
    QCursor m_previousCursor;
    QPointer<QLabel> m_status;
    QString m_previousText;
    bool m_statusWasHidden = false;
    QPointer<QStatusBar> m_bar;
    QString m_previousMessage;
};

} // namespace pemtra::platform
