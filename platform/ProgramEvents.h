#pragma once
// The notices that travel up from the cores to the windows: a core emits, the
// program's start connects the windows that answer. A notice nobody connected
// is simply dropped, so the cores work (and are tested) without any window.

#include <QMetaMethod>
#include <QObject>
#include <QString>

namespace pemtra {

class ProgramEvents : public QObject {
    Q_OBJECT
public:
    static ProgramEvents &instance();

    // Whether a window answers the notice `signal` (a signal of this class).
    bool answered(const QMetaMethod &signal) const { return isSignalConnected(signal); }

signals:
    // A line for the program's event log ("Communication OFFLINE", ...).
    void eventLogEntry(const QString &text);
    // New drive ratings: the main window's status panels show them.
    void ratingsChanged();
    // The drive link's status lists changed ("Communications Setup" shows them).
    void commStatusChanged();
    // The system beep that goes with some warnings.
    void beep();
    // The drive link went offline, whichever way (closed, lost, or a port that
    // failed): every window that shows the link's state shows OFFLINE, and
    // what it showed of the drive is no reading any more.
    void linkWentOffline();
    // The drive link brought an answer nobody asked for (another device on
    // the drive's address, or an echo): readings just before may belong to
    // other requests. Once per link; `text` says it for the status strip.
    void driveAnsweredUnasked(const QString &text);
    // The serial converter does not send the requests back as the link's
    // settings say ("Echo Back Suppression"): reads fail until they do.
    // `text` says which; told each time it turns so.
    void lineEchoNotAsDeclared(const QString &text);
    // The drive answers later than the response delay allows a request to
    // wait (`latestMs` after its frame at the most, the delay
    // `responseDelayMs`): its reads may fail. Told again each time the figure
    // changes, up or down, while the link is open; `latestMs` 0 once the
    // drive has answered on time again for a while.
    void driveAnswersLate(qint64 latestMs, qint64 responseDelayMs);
    // A drive request went in flight with none before it: the user's input
    // given from now on is the request's to hold until it has ended.
    void requestBegan();

private:
    ProgramEvents() = default;
};

// Shorthands for the cores.
void LogEvent(const QString &text);
void Beep();

} // namespace pemtra
