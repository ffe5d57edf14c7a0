#pragma once
// The main window's bar menu, the parameter-group popup and the tool strip.

#include "platform/MainCommand.h"

#include <QString>
#include <array>
#include <vector>

class QAction;
class QMainWindow;
class QMenu;
class QMenuBar;
class QToolBar;
class QWidget;

namespace pemtra {

class MainCommands;

// A group editor item: its caption, its command and the parameter whose group it opens.
struct GroupEditorItem {
    const char *Caption;
    MainCommand Command;
    const char *ParameterNumber;
};

// A group sub-menu: its caption in the bar menu, its caption in the popup and its items.
struct GroupSubMenu {
    const char *Caption;
    const char *PopupCaption;
    std::vector<GroupEditorItem> Items;
};

// The eleven group sub-menus in menu order.
const std::vector<GroupSubMenu> &GroupSubMenus();

struct MainMenuControls {
    QMenuBar *MenuBars = nullptr;
    std::array<QAction *, 5> HIS{};  // [1..4]: "Reopen file 1" to "Reopen file 4", hidden
    QAction *FlashDriveSelection = nullptr;
    QMenu *ParameterPopupMenu = nullptr;
    QToolBar *ToolStrip = nullptr;
    QAction *UpdateAvailable = nullptr;  // hidden until the start-up check finds an update
};

// Builds the bar menu into `window` and the popup, both owned by `window`.
void BuildMenus(QMainWindow *window, MainCommands &commands, MainMenuControls &controls);

// The tool strip; the caller places it.
QToolBar *BuildToolStrip(QWidget *parent, MainCommands &commands, MainMenuControls &controls);

} // namespace pemtra
