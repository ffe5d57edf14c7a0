#pragma once
// What the drive link asks of the "Communications Setup" window: the link opens
// with what the window shows, not with what is stored, and its medium buttons
// say which medium every request uses. The window registers itself while it
// exists; without it the stored settings answer, so the link works (and is
// tested) without any window.

#include "comm/CommSettingsForm.h"

#include <QString>

namespace pemtra {

class CommSettingsView {
public:
    virtual ~CommSettingsView() = default;
    // 0 the serial button, 1 the Modbus/TCP button, anything else neither.
    virtual int SelectedMedium() const = 0;
    // The window's fields as they stand.
    virtual CommSettingsForm Form() const = 0;
    // Loads the stored settings into the window (its show routine).
    virtual void FormShow() = 0;
};

// The window in force; nullptr takes it away.
void RegisterCommSettingsView(CommSettingsView *view);

enum class LinkMedium { None, Serial, Tcp };

// The medium every request uses, read again before each try.
LinkMedium ActiveMedium();

// The window's fields, or without the window the stored settings as the window would show them.
CommSettingsForm CurrentCommForm();

// Before opening the link with the stored settings: loads them into the
// window, or without the window into CommSettings.
void LoadCommSettingsIntoWindow();

// A line of the drive link for the program's event log.
void LogCommEvent(const QString &text);
// The notice box of the drive link.
void ShowCommNotice(const QString &text);

} // namespace pemtra
