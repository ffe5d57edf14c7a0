#pragma once
// What the communication settings call in the link opening that is built on
// top of the request layer: opening and closing the link, and the event-log
// line of a closed link. Each starts as a named stand-in; the link opening
// puts its own in. The stand-ins contact nothing: opening says in the status
// list of the medium that it is not available and fails.

#include <QString>
#include <functional>

namespace pemtra {

struct CommLinkHooksRecord {
    // Opens the link for the medium and fields of the settings window
    // (CurrentCommForm); true when the port was opened or the connection made.
    std::function<bool()> OpenCommChannel;
    // Closes the link; afterwards it is offline in every case.
    std::function<bool()> CloseCommChannel;
    // Hands "Communication OFFLINE" to the event log.
    std::function<void()> LogCommOffline;
};

extern CommLinkHooksRecord CommLinkHooks;

// Puts every stand-in back.
void ResetCommLinkHooks();

// The status line the opening stand-in writes.
inline const QString kLinkOpeningNotAvailable = QStringLiteral("Not available: the link cannot be opened yet");

} // namespace pemtra
