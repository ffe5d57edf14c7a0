/*
 * Builds the menu bar, the parameter pop-up menu and the tool strip, and fills MainMenuControls
 * with the items that the window changes later. Each entry is a mirror of a command's action, so
 * it carries no logic of its own and is enabled or greyed together with the other controls of that
 * command. The parameter groups come from one table, GroupSubMenus, which addGroupMenus turns into
 * sub-menus for both the bar and the pop-up. Captions and order are fixed here; only visibility is
 * left to change at run time.
 */
#include "app/MainMenus.h"

#include "app/MainCommands.h"

#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QSizePolicy>
#include <QStyle>
#include <QToolBar>

namespace pemtra {

// The table is built on the first call and lives until the program ends, so callers may keep
// references into it. An item's last string is written out in full because it does not follow from
// the caption: H3 has "H3-02" and H5 has "H5-04".
const std::vector<GroupSubMenu> &GroupSubMenus()
{
    // Row order has a meaning: addGroupMenus sets separators by position and gives row 0 the extra
    // "Reset Pemtra" item. A row inserted in the middle shifts the pairs after it. The commands of
    // P6 to P9 are numbered 7, 8, 10 and 12, so they cannot be worked out from the group number.
    static const std::vector<GroupSubMenu> menus = {
        {"Group A: Initialization", "Group A", {{"Group A1: Initialization", MainCommand::GroupA1, "A1-01"}}},
        {"Group B: Command / PI Control",
         "Group B",
         {{"Group b1: Reference/Run Source", MainCommand::B1Parameters, "B1-01"},
          {"Group b2: DC Braking", MainCommand::GroupB2, "B2-01"},
          {"Group b3: Speed Search", MainCommand::GroupB3, "B3-01"},
          {"Group b4: Delay Timers", MainCommand::GroupB4, "B4-01"},
          {"Group b5: PI Control", MainCommand::GroupB5, "B5-01"},
          {"Group b8: Energy Saving", MainCommand::GroupB8, "B8-01"}}},
        {"Group C: Accel/Decel Times",
         "Group C",
         {{"Group C1: Acceleration/Deceleration Times", MainCommand::GroupC1, "C1-01"},
          {"Group C2: S-Curve Acceleration/Deceleration", MainCommand::GroupC2, "C2-01"},
          {"Group C4: Torque Compensation", MainCommand::GroupC4, "C4-01"},
          {"Group C6: Carrier Frequency", MainCommand::GroupC6, "C6-01"}}},
        {"Group D: Set-Points",
         "Group D",
         {{"Group d1: Set-Points (Preset References)", MainCommand::GroupD1, "D1-01"},
          {"Group d2: Reference Limits", MainCommand::GroupD2, "D2-01"},
          {"Group d3: Jump Frequencies", MainCommand::GroupD3, "D3-01"}}},
        {"Group E: Motor",
         "Group E",
         {{"Group E1: V/F Pattern", MainCommand::GroupE1, "E1-01"},
          {"Group E2: Pump Motor Setup", MainCommand::GroupE2, "E2-01"}}},
        {"Group F: Option Communication",
         "Group F",
         {{"Group F6: Communication Option Setup", MainCommand::GroupF6, "F6-01"}}},
        {"Group H: I/O Setup",
         "Group H",
         {{"Group H1: Digital Inputs Terminals", MainCommand::GroupH1, "H1-01"},
          {"Group H2: Digital Outputs Terminals", MainCommand::GroupH2, "H2-01"},
          {"Group H3: Analog Inputs Terminals", MainCommand::GroupH3, "H3-02"},
          {"Group H4: Analog Outputs Terminals", MainCommand::GroupH4, "H4-01"},
          {"Group H5: Serial Communication Setup", MainCommand::GroupH5, "H5-04"}}},
        {"Group L: Protection",
         "Group L",
         {{"Group L1: Motor Overload", MainCommand::GroupL1, "L1-01"},
          {"Group L2: Powerloss Ridethru", MainCommand::GroupL2, "L2-01"},
          {"Group L3: Stall Prevention", MainCommand::GroupL3, "L3-01"},
          {"Group L4: Reference Detection", MainCommand::GroupL4, "L4-01"},
          {"Group L5: Fault Restart", MainCommand::GroupL5, "L5-01"},
          {"Group L6: Torque Detection", MainCommand::GroupL6, "L6-01"},
          {"Group L8: Hardware Protection", MainCommand::GroupL8, "L8-01"}}},
        {"Group n: Tuning - Braking",
         "Group n",
         {{"Group n1: Hunting Prevention", MainCommand::GroupN1, "n1-01"},
          {"Group n3: Highslip Braking", MainCommand::GroupN3, "n3-01"}}},
        {"Group o: Operator Configuration",
         "Group o",
         {{"Group o1: Monitor Selection", MainCommand::GroupO1, "o1-01"},
          {"Group o2: Key Selection", MainCommand::GroupO2, "o2-01"}}},
        {"Group P: Pump Application",
         "Group P",
         {{"Group P1: Pump Basic", MainCommand::GroupP1, "P1-01"},
          {"Group P2: Pump Protection", MainCommand::GroupP2, "P2-01"},
          {"Group P3: Pump Multiplex", MainCommand::GroupP3, "P3-01"},
          {"Group P4: Pump Advanced", MainCommand::GroupP4, "P4-01"},
          {"Group P5: Pump Hand Mode", MainCommand::GroupP5, "P5-01"},
          {"Group P6: Flow Meter", MainCommand::dxBarButton7, "P6-01"},
          {"Group P7: Anti-Jam / Descale", MainCommand::dxBarButton8, "P7-01"},
          {"Group P8: Pressure and Level Control", MainCommand::dxBarButton10, "P8-01"},
          {"Group P9: Network Options", MainCommand::dxBarButton12, "P9-01"}}},
    };
    return menus;
}

namespace {

// A tool-strip picture that visibly fades while its command is disabled: many
// of the style's pictures are grey already, and its own disabled form of them
// hardly differs.
QIcon fadingIcon(QStyle::StandardPixmap which, const QSize &size)
{
    const QIcon base = QApplication::style()->standardIcon(which);
    // The canvas takes its size from the pixmap the style really delivers, which can be smaller
    // than the size asked for. It starts with undefined content, so it is made transparent before
    // painting.
    QPixmap faded(base.pixmap(size, QIcon::Disabled).size());
    faded.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixmap is copied into the icon; a pixmap
        // should not be copied while it is being painted on.
        QPainter painter(&faded);
        // At 0.3 a solid pixel with alpha 255 ends up at about 77, so the background shows through
        // clearly.
        painter.setOpacity(0.3);
        painter.drawPixmap(0, 0, base.pixmap(size, QIcon::Disabled));
    }
    QIcon icon;
    icon.addPixmap(base.pixmap(size), QIcon::Normal);
    // Giving the icon its own disabled picture keeps Qt from deriving one from the normal picture.
    icon.addPixmap(faded, QIcon::Disabled);
    return icon;
}

// addAction does not take ownership of an action, so the menu is also passed to mirror as the
// parent. The item is returned for callers that name, hide or keep it; hiding it leaves the
// command's other controls visible. Captions are read as Latin-1, so other characters would come
// out wrong.
QAction *addItem(QMenu *menu, MainCommands &commands, const char *caption, MainCommand command)
{
    QAction *item = commands.mirror(command, QString::fromLatin1(caption), menu);
    menu->addAction(item);
    return item;
}

// A group sub-menu; the first one also offers "Reset Pemtra".
void fillGroupMenu(QMenu *menu, MainCommands &commands, const GroupSubMenu &group, bool first)
{
    for (const GroupEditorItem &item : group.Items) addItem(menu, commands, item.Caption, item.Command);
    if (first) {
        menu->addSeparator();
        // Runs the same command as the "Reset Pemtra" item of the online menu, so both are enabled
        // and disabled together.
        addItem(menu, commands, "Reset Pemtra", MainCommand::InitializeDrive);
    }
}

// Sub-menus in pairs between separators: A, B / C, D / E, F / H, L / n, o / P.
void addGroupMenus(QMenu *menu, MainCommands &commands, bool popup)
{
    const auto &groups = GroupSubMenus();
    for (size_t i = 0; i < groups.size(); ++i) {
        // With the eleven groups of the table, separators come before indexes 2, 4, 6, 8 and 10.
        // The test for i > 0 keeps one from appearing at the top.
        if (i > 0 && i % 2 == 0) menu->addSeparator();
        // The two menus differ only in the sub-menu title, for example "Group A" in the pop-up and
        // "Group A: Initialization" in the bar. Every call makes its own set of mirrored items, so
        // the menus share commands but no QAction objects.
        QMenu *sub = menu->addMenu(QString::fromLatin1(popup ? groups[i].PopupCaption : groups[i].Caption));
        fillGroupMenu(sub, commands, groups[i], i == 0);
    }
}

void buildFileMenu(QMenu *menu, MainCommands &commands, MainMenuControls &controls)
{
    addItem(menu, commands, "New", MainCommand::New);
    menu->addSeparator();
    addItem(menu, commands, "Open... ", MainCommand::OpenFile);
    addItem(menu, commands, "Restore", MainCommand::OpenBackupfile);
    menu->addSeparator();
    addItem(menu, commands, "Save", MainCommand::SaveFile);
    addItem(menu, commands, "Save As...", MainCommand::SaveAs);
    menu->addSeparator();
    addItem(menu, commands, "&Project Information", MainCommand::UserInformation1);
    menu->addSeparator();
    addItem(menu, commands, "Program Properties", MainCommand::Programsetup1);
    menu->addSeparator();
    const MainCommand reopen[] = {MainCommand::HIS1, MainCommand::HIS2, MainCommand::HIS3, MainCommand::HIS4};
    // Counts from 1 to match the captions, the object names and the index into controls.HIS, whose
    // entry 0 is not set here. The command array starts at 0, hence n - 1.
    for (int n = 1; n <= 4; ++n) {
        // Held in a variable because addItem receives a bare pointer into it; the text is copied
        // into a QString before the variable goes away.
        const QByteArray caption = "Reopen file " + QByteArray::number(n);
        QAction *item = addItem(menu, commands, caption.constData(), reopen[n - 1]);
        item->setObjectName(QStringLiteral("HIS") + QString::number(n));
        // The entries start hidden, so an empty history shows none of them. The separators on
        // either side then fall together, since QMenu by default draws neighbouring separators as
        // one.
        item->setVisible(false);
        controls.HIS[n] = item;
    }
    menu->addSeparator();
    addItem(menu, commands, "Exit", MainCommand::ExitProgram);
}

void buildOnlineMenu(QMenu *menu, MainCommands &commands, MainMenuControls &controls)
{
    addItem(menu, commands, "Go Online/Offline", MainCommand::OLN);
    addItem(menu, commands, "Communication Setup", MainCommand::SerialSetup);
    menu->addSeparator();
    addItem(menu, commands, "Select Pemtra Model", MainCommand::ControllerSelection);
    addItem(menu, commands, "Reset Pemtra", MainCommand::InitializeDrive);
    menu->addSeparator();
    addItem(menu, commands, "Trending", MainCommand::TrendRecorder);
    addItem(menu, commands, "Status and Fault History", MainCommand::Diagnostics);
    addItem(menu, commands, "Signal Monitoring and PI Tuner", MainCommand::MonitorPanel);
    menu->addSeparator();
    addItem(menu, commands, "Digital Operator", MainCommand::ControlPanel);
    menu->addSeparator();
    // Kept in controls because UpdateStatusPanels switches its visibility with the flash mode.
    controls.FlashDriveSelection = addItem(menu, commands, "Flash Drive", MainCommand::FlashDriveSelection);
    controls.FlashDriveSelection->setObjectName(QStringLiteral("FlashDriveSelection"));
    controls.FlashDriveSelection->setVisible(false);  // shown only in flash mode
}

void buildParameterMenu(QMenu *menu, MainCommands &commands)
{
    addItem(menu, commands, "Pemtra Parameter Overview", MainCommand::ParameterOverview);
    menu->addSeparator();
    // False selects the full captions; the pop-up built in BuildMenus uses the short ones.
    addGroupMenus(menu, commands, false);
    menu->addSeparator();
    addItem(menu, commands, "Read all Parameters from Pemtra", MainCommand::ReadParameters);
    addItem(menu, commands, "Write Parameters to Pemtra", MainCommand::WriteParameters);
    addItem(menu, commands, "Restore Parameters to Default", MainCommand::RestoreDefault);
    menu->addSeparator();
    addItem(menu, commands, "Setup Wizard", MainCommand::Wizard);
    menu->addSeparator();
    addItem(menu, commands, "Compare Parameters to Pemtra", MainCommand::Compare);
    addItem(menu, commands, "Compare Pemtra Parameters to File", MainCommand::CompareFile);
    menu->addSeparator();
    addItem(menu, commands, "Modified Parameter List", MainCommand::ModifiedParameters);
    menu->addSeparator();
    addItem(menu, commands, "Search for Parameters", MainCommand::search);
}

void buildHelpMenu(QMenu *menu, MainCommands &commands)
{
    addItem(menu, commands, "Help contents", MainCommand::Help);
    menu->addSeparator();
    addItem(menu, commands, "Pemtra User Manual (PDF)", MainCommand::UserManual);
    addItem(menu, commands, "Pemtra Programming Manual (PDF)", MainCommand::UserProgrammingManual);
    addItem(menu, commands, "Pemtra Brochure (PDF)", MainCommand::Brochure);
    addItem(menu, commands, "Pemtra Cheat Sheet (PDF)", MainCommand::CheatSheet);
    menu->addSeparator();
    addItem(menu, commands, "Check for Updates", MainCommand::CheckforUpdates);
    menu->addSeparator();
    addItem(menu, commands, "Tolvane Home page", MainCommand::btnHomePage);
    menu->addSeparator();
    addItem(menu, commands, "About", MainCommand::About);
}

} // namespace

// Must run before UpdateStatusPanels or ParameterEditClick, which use pointers stored here without
// testing them. The window takes ownership of the bar through setMenuBar.
void BuildMenus(QMainWindow *window, MainCommands &commands, MainMenuControls &controls)
{
    auto *bar = new QMenuBar(window);
    bar->setObjectName(QStringLiteral("MenuBars"));
    buildFileMenu(bar->addMenu(QStringLiteral("&File")), commands, controls);
    buildOnlineMenu(bar->addMenu(QStringLiteral("&Online and Startup")), commands, controls);
    buildParameterMenu(bar->addMenu(QStringLiteral("&Parameters")), commands);
    buildHelpMenu(bar->addMenu(QStringLiteral("&Help")), commands);
    window->setMenuBar(bar);
    controls.MenuBars = bar;

    // Belongs to no bar: ParameterEditClick opens it at the mouse. The window is its parent and
    // deletes it.
    controls.ParameterPopupMenu = new QMenu(window);
    controls.ParameterPopupMenu->setObjectName(QStringLiteral("ParameterPopupMenu"));
    addGroupMenus(controls.ParameterPopupMenu, commands, true);
}

QToolBar *BuildToolStrip(QWidget *parent, MainCommands &commands, MainMenuControls &controls)
{
    auto *strip = new QToolBar(parent);
    strip->setObjectName(QStringLiteral("ToolStrip"));
    // The caller puts the strip into an ordinary layout and not into a tool-bar area of the
    // window, so dragging and floating are switched off.
    strip->setMovable(false);
    strip->setFloatable(false);
    struct Tool {
        QStyle::StandardPixmap Icon;
        const char *Hint;
        MainCommand Command;
    };
    // Row order is the order of the buttons from left to right. The hint serves as both the
    // caption and the tool tip.
    static const Tool tools[] = {
        {QStyle::SP_DriveNetIcon, "Go Online/Offline", MainCommand::OLN},
        {QStyle::SP_FileIcon, "Start a New Pemtra Project", MainCommand::New},
        {QStyle::SP_DialogOpenButton, "Open Pemtra File", MainCommand::OpenFile},
        {QStyle::SP_DialogSaveButton, "Save Pemtra File", MainCommand::SaveFile},
        {QStyle::SP_FileDialogDetailedView, "Pemtra Parameter Overview", MainCommand::ParameterOverview},
        {QStyle::SP_FileDialogContentsView, "Edit Pemtra Parameters", MainCommand::ParameterEdit},
        {QStyle::SP_ArrowDown, "Read All Parameters from Pemtra", MainCommand::ReadParameters},
        {QStyle::SP_ArrowUp, "Write Parameters to Pemtra", MainCommand::WriteParameters},
        {QStyle::SP_MediaSeekForward, "Pemtra Trending", MainCommand::TrendRecorder},
        {QStyle::SP_MessageBoxWarning, "Status and Fault History", MainCommand::Diagnostics},
        {QStyle::SP_ComputerIcon, "PI Tuner and Signal Monitoring", MainCommand::MonitorPanel},
        {QStyle::SP_MediaPlay, "Control Pemtra with the digital operator", MainCommand::ControlPanel},
    };
    for (const Tool &tool : tools) {
        QAction *item = commands.mirror(tool.Command, QString::fromLatin1(tool.Hint), strip);
        // The name is built from the command's handler, so listing a command twice would give two
        // items the same object name.
        item->setObjectName(QStringLiteral("Tool") + QString::fromLatin1(MainCommandHandler(tool.Command)));
        // The pictures are drawn at the strip's present icon size, so a change of that size
        // belongs before this loop.
        item->setIcon(fadingIcon(tool.Icon, strip->iconSize()));
        item->setToolTip(QString::fromLatin1(tool.Hint));
        strip->addAction(item);
    }
    // An empty widget that takes up all spare width and so pushes the update button to the far end
    // of the strip.
    auto *spacer = new QWidget(strip);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    strip->addWidget(spacer);
    controls.UpdateAvailable =
        commands.mirror(MainCommand::CheckforUpdates, QStringLiteral("Click here to download update."), strip);
    controls.UpdateAvailable->setObjectName(QStringLiteral("UpdateAvailable"));
    controls.UpdateAvailable->setIcon(fadingIcon(QStyle::SP_BrowserReload, strip->iconSize()));
    controls.UpdateAvailable->setToolTip(QStringLiteral("Click here to download update."));
    // Stays hidden until FormShow has the result of the update check. The "Check for Updates" menu
    // item runs the same command and remains visible.
    controls.UpdateAvailable->setVisible(false);
    strip->addAction(controls.UpdateAvailable);
    controls.ToolStrip = strip;
    return strip;
}

} // namespace pemtra
