/*
 * Keeps one global table of callbacks that is filled before main() runs, so a caller can invoke an
 * entry without testing it for empty first. Replacing an entry is a plain assignment, and a reset
 * overwrites the whole table, replacements included.
 */
#include "app/MainWindowHooks.h"

#include <QCoreApplication>

namespace pemtra {

namespace {

// The stand-ins until the windows that provide these services exist.
void LoadCommSettingsNotBuilt() {}
void StoreCommSettingsNotBuilt() {}
void CloseCommChannelNotBuilt() {}
bool SaveFileNotBuilt() { return false; }
void OpenFileByNameNotBuilt(const QString &) {}
void RebuildFileHistoryMenuNotBuilt() {}
void InitAutoUpdateNotBuilt(const UpdateServerSettings &) {}
bool CheckForUpdateAutoNotBuilt() { return false; }
// Unlike the others this one acts: the running event loop returns 0.
void QuitMessageLoop() { QCoreApplication::exit(0); }

// Must set each member: an std::function left empty throws std::bad_function_call when called.
MainWindowHooksRecord StandIns()
{
    MainWindowHooksRecord hooks;
    hooks.LoadCommSettings = LoadCommSettingsNotBuilt;
    hooks.StoreCommSettings = StoreCommSettingsNotBuilt;
    hooks.CloseCommChannel = CloseCommChannelNotBuilt;
    hooks.SaveFileClick = SaveFileNotBuilt;
    hooks.OpenFileByName = OpenFileByNameNotBuilt;
    hooks.RebuildFileHistoryMenu = RebuildFileHistoryMenuNotBuilt;
    hooks.InitAutoUpdate = InitAutoUpdateNotBuilt;
    hooks.CheckForUpdateAuto = CheckForUpdateAutoNotBuilt;
    hooks.EndProgram = QuitMessageLoop;
    return hooks;
}

} // namespace

MainWindowHooksRecord MainWindowHooks = StandIns();

void ResetMainWindowHooks() { MainWindowHooks = StandIns(); }

} // namespace pemtra
