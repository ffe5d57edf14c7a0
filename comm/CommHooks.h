#pragma once
// What the drive link needs of the windows above it. The communication
// settings window and the main window fill these in when they are created;
// until then each falls back to a plain default, so the link works (and is
// tested) without any window.

#include <QString>
#include <functional>

namespace pemtra {

struct CommHooksRecord {
    // The medium checked in the communication settings window: 0 for its
    // serial button, 1 for its Modbus/TCP button, anything else for neither.
    // Unset: CommSettings.Medium.
    std::function<int()> SelectedMedium;
    // The program-wide event log. Unset: the text is dropped, as the log keeps nothing.
    std::function<void(const QString &text)> AddEventLogEntry;
    // The action message box with one Close button. Unset: a notice through the message layer.
    std::function<void(const QString &text)> ShowMessageVK;
};

extern CommHooksRecord CommHooks;

enum class LinkMedium { None, Serial, Tcp };

// The medium every request uses, read again before each try.
LinkMedium ActiveMedium();

// Through the hooks above.
void LogCommEvent(const QString &text);
void ShowCommNotice(const QString &text);

} // namespace pemtra
