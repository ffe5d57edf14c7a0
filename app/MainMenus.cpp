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

const std::vector<GroupSubMenu> &GroupSubMenus()
{
    static const std::vector<GroupSubMenu> menus = {
        {"Group A: Initialization", "Group A", {{"Group A1: Initialization", "GroupA1Click", "A1-01"}}},
        {"Group B: Command / PI Control",
         "Group B",
         {{"Group b1: Reference/Run Source", "B1ParametersClick", "B1-01"},
          {"Group b2: DC Braking", "GroupB2Click", "B2-01"},
          {"Group b3: Speed Search", "GroupB3Click", "B3-01"},
          {"Group b4: Delay Timers", "GroupB4Click", "B4-01"},
          {"Group b5: PI Control", "GroupB5Click", "B5-01"},
          {"Group b8: Energy Saving", "GroupB8Click", "B8-01"}}},
        {"Group C: Accel/Decel Times",
         "Group C",
         {{"Group C1: Acceleration/Deceleration Times", "GroupC1Click", "C1-01"},
          {"Group C2: S-Curve Acceleration/Deceleration", "GroupC2Click", "C2-01"},
          {"Group C4: Torque Compensation", "GroupC4Click", "C4-01"},
          {"Group C6: Carrier Frequency", "GroupC6Click", "C6-01"}}},
        {"Group D: Set-Points",
         "Group D",
         {{"Group d1: Set-Points (Preset References)", "GroupD1Click", "D1-01"},
          {"Group d2: Reference Limits", "GroupD2Click", "D2-01"},
          {"Group d3: Jump Frequencies", "GroupD3Click", "D3-01"}}},
        {"Group E: Motor",
         "Group E",
         {{"Group E1: V/F Pattern", "GroupE1Click", "E1-01"}, {"Group E2: Pump Motor Setup", "GroupE2Click", "E2-01"}}},
        {"Group F: Option Communication",
         "Group F",
         {{"Group F6: Communication Option Setup", "GroupF6Click", "F6-01"}}},
        {"Group H: I/O Setup",
         "Group H",
         {{"Group H1: Digital Inputs Terminals", "GroupH1Click", "H1-01"},
          {"Group H2: Digital Outputs Terminals", "GroupH2Click", "H2-01"},
          {"Group H3: Analog Inputs Terminals", "GroupH3Click", "H3-02"},
          {"Group H4: Analog Outputs Terminals", "GroupH4Click", "H4-01"},
          {"Group H5: Serial Communication Setup", "GroupH5Click", "H5-04"}}},
        {"Group L: Protection",
         "Group L",
         {{"Group L1: Motor Overload", "GroupL1Click", "L1-01"},
          {"Group L2: Powerloss Ridethru", "GroupL2Click", "L2-01"},
          {"Group L3: Stall Prevention", "GroupL3Click", "L3-01"},
          {"Group L4: Reference Detection", "GroupL4Click", "L4-01"},
          {"Group L5: Fault Restart", "GroupL5Click", "L5-01"},
          {"Group L6: Torque Detection", "GroupL6Click", "L6-01"},
          {"Group L8: Hardware Protection", "GroupL8Click", "L8-01"}}},
        {"Group n: Tuning - Braking",
         "Group n",
         {{"Group n1: Hunting Prevention", "GroupN1Click", "n1-01"},
          {"Group n3: Highslip Braking", "GroupN3Click", "n3-01"}}},
        {"Group o: Operator Configuration",
         "Group o",
         {{"Group o1: Monitor Selection", "GroupO1Click", "o1-01"},
          {"Group o2: Key Selection", "GroupO2Click", "o2-01"}}},
        {"Group P: Pump Application",
         "Group P",
         {{"Group P1: Pump Basic", "GroupP1Click", "P1-01"},
          {"Group P2: Pump Protection", "GroupP2Click", "P2-01"},
          {"Group P3: Pump Multiplex", "GroupP3Click", "P3-01"},
          {"Group P4: Pump Advanced", "GroupP4Click", "P4-01"},
          {"Group P5: Pump Hand Mode", "GroupP5Click", "P5-01"},
          {"Group P6: Flow Meter", "dxBarButton7Click", "P6-01"},
          {"Group P7: Anti-Jam / Descale", "dxBarButton8Click", "P7-01"},
          {"Group P8: Pressure and Level Control", "dxBarButton10Click", "P8-01"},
          {"Group P9: Network Options", "dxBarButton12Click", "P9-01"}}},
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
    QPixmap faded(base.pixmap(size, QIcon::Disabled).size());
    faded.fill(Qt::transparent);
    {
        QPainter painter(&faded);
        painter.setOpacity(0.3);
        painter.drawPixmap(0, 0, base.pixmap(size, QIcon::Disabled));
    }
    QIcon icon;
    icon.addPixmap(base.pixmap(size), QIcon::Normal);
    icon.addPixmap(faded, QIcon::Disabled);
    return icon;
}

QAction *addItem(QMenu *menu, MainCommands &commands, const char *caption, const char *handler)
{
    QAction *item = commands.mirror(QString::fromLatin1(handler), QString::fromLatin1(caption), menu);
    menu->addAction(item);
    return item;
}

// A group sub-menu; the first one also offers "Reset Pemtra".
void fillGroupMenu(QMenu *menu, MainCommands &commands, const GroupSubMenu &group, bool first)
{
    for (const GroupEditorItem &item : group.Items) addItem(menu, commands, item.Caption, item.Handler);
    if (first) {
        menu->addSeparator();
        addItem(menu, commands, "Reset Pemtra", "InitializeDriveClick");
    }
}

// Sub-menus in pairs between separators: A, B / C, D / E, F / H, L / n, o / P.
void addGroupMenus(QMenu *menu, MainCommands &commands, bool popup)
{
    const auto &groups = GroupSubMenus();
    for (size_t i = 0; i < groups.size(); ++i) {
        if (i > 0 && i % 2 == 0) menu->addSeparator();
        QMenu *sub = menu->addMenu(QString::fromLatin1(popup ? groups[i].PopupCaption : groups[i].Caption));
        fillGroupMenu(sub, commands, groups[i], i == 0);
    }
}

void buildFileMenu(QMenu *menu, MainCommands &commands, MainMenuControls &controls)
{
    addItem(menu, commands, "New", "NewClick");
    menu->addSeparator();
    addItem(menu, commands, "Open... ", "OpenFileClick");
    addItem(menu, commands, "Restore", "OpenBackupfileClick");
    menu->addSeparator();
    addItem(menu, commands, "Save", "SaveFileClick");
    addItem(menu, commands, "Save As...", "SaveAsClick");
    menu->addSeparator();
    addItem(menu, commands, "&Project Information", "UserInformation1Click");
    menu->addSeparator();
    addItem(menu, commands, "Program Properties", "Programsetup1Click");
    menu->addSeparator();
    for (int n = 1; n <= 4; ++n) {
        const QByteArray caption = "Reopen file " + QByteArray::number(n);
        const QByteArray handler = "HIS" + QByteArray::number(n) + "Click";
        QAction *item = addItem(menu, commands, caption.constData(), handler.constData());
        item->setObjectName(QStringLiteral("HIS") + QString::number(n));
        item->setVisible(false);
        controls.HIS[n] = item;
    }
    menu->addSeparator();
    addItem(menu, commands, "Exit", "ExitProgramClick");
}

void buildOnlineMenu(QMenu *menu, MainCommands &commands, MainMenuControls &controls)
{
    addItem(menu, commands, "Go Online/Offline", "OLNClick");
    addItem(menu, commands, "Communication Setup", "SerialSetupClick");
    menu->addSeparator();
    addItem(menu, commands, "Select Pemtra Model", "ControllerSelectionClick");
    addItem(menu, commands, "Reset Pemtra", "InitializeDriveClick");
    menu->addSeparator();
    addItem(menu, commands, "Trending", "TrendRecorderClick");
    addItem(menu, commands, "Status and Fault History", "DiagnosticsClick");
    addItem(menu, commands, "Signal Monitoring and PI Tuner", "MonitorPanelClick");
    menu->addSeparator();
    addItem(menu, commands, "Digital Operator", "ControlPanelClick");
    menu->addSeparator();
    controls.FlashDriveSelection = addItem(menu, commands, "Flash Drive", "FlashDriveSelectionClick");
    controls.FlashDriveSelection->setObjectName(QStringLiteral("FlashDriveSelection"));
    controls.FlashDriveSelection->setVisible(false);  // shown only in flash mode
}

void buildParameterMenu(QMenu *menu, MainCommands &commands)
{
    addItem(menu, commands, "Pemtra Parameter Overview", "ParameterOverviewClick");
    menu->addSeparator();
    addGroupMenus(menu, commands, false);
    menu->addSeparator();
    addItem(menu, commands, "Read all Parameters from Pemtra", "ReadParametersClick");
    addItem(menu, commands, "Write Parameters to Pemtra", "WriteParametersClick");
    addItem(menu, commands, "Restore Parameters to Default", "RestoreDefaultClick");
    menu->addSeparator();
    addItem(menu, commands, "Setup Wizard", "WizardClick");
    menu->addSeparator();
    addItem(menu, commands, "Compare Parameters to Pemtra", "CompareClick");
    addItem(menu, commands, "Compare Pemtra Parameters to File", "CompareFileClick");
    menu->addSeparator();
    addItem(menu, commands, "Modified Parameter List", "ModifiedParametersClick");
    menu->addSeparator();
    addItem(menu, commands, "Search for Parameters", "searchClick");
}

void buildHelpMenu(QMenu *menu, MainCommands &commands)
{
    addItem(menu, commands, "Help contents", "HelpClick");
    menu->addSeparator();
    addItem(menu, commands, "Pemtra User Manual (PDF)", "UserManualClick");
    addItem(menu, commands, "Pemtra Programming Manual (PDF)", "UserProgrammingManual");
    addItem(menu, commands, "Pemtra Brochure (PDF)", "Brochure");
    addItem(menu, commands, "Pemtra Cheat Sheet (PDF)", "CheatSheetClick");
    menu->addSeparator();
    addItem(menu, commands, "Check for Updates", "CheckforUpdatesClick");
    menu->addSeparator();
    addItem(menu, commands, "Tolvane Home page", "btnHomePageClick");
    menu->addSeparator();
    addItem(menu, commands, "About", "AboutClick");
}

} // namespace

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

    controls.ParameterPopupMenu = new QMenu(window);
    controls.ParameterPopupMenu->setObjectName(QStringLiteral("ParameterPopupMenu"));
    addGroupMenus(controls.ParameterPopupMenu, commands, true);
}

QToolBar *BuildToolStrip(QWidget *parent, MainCommands &commands, MainMenuControls &controls)
{
    auto *strip = new QToolBar(parent);
    strip->setObjectName(QStringLiteral("ToolStrip"));
    strip->setMovable(false);
    strip->setFloatable(false);
    struct Tool {
        QStyle::StandardPixmap Icon;
        const char *Hint;
        const char *Handler;
    };
    static const Tool tools[] = {
        {QStyle::SP_DriveNetIcon, "Go Online/Offline", "OLNClick"},
        {QStyle::SP_FileIcon, "Start a New Pemtra Project", "NewClick"},
        {QStyle::SP_DialogOpenButton, "Open Pemtra File", "OpenFileClick"},
        {QStyle::SP_DialogSaveButton, "Save Pemtra File", "SaveFileClick"},
        {QStyle::SP_FileDialogDetailedView, "Pemtra Parameter Overview", "ParameterOverviewClick"},
        {QStyle::SP_FileDialogContentsView, "Edit Pemtra Parameters", "ParameterEditClick"},
        {QStyle::SP_ArrowDown, "Read All Parameters from Pemtra", "ReadParametersClick"},
        {QStyle::SP_ArrowUp, "Write Parameters to Pemtra", "WriteParametersClick"},
        {QStyle::SP_MediaSeekForward, "Pemtra Trending", "TrendRecorderClick"},
        {QStyle::SP_MessageBoxWarning, "Status and Fault History", "DiagnosticsClick"},
        {QStyle::SP_ComputerIcon, "PI Tuner and Signal Monitoring", "MonitorPanelClick"},
        {QStyle::SP_MediaPlay, "Control Pemtra with the digital operator", "ControlPanelClick"},
    };
    for (const Tool &tool : tools) {
        QAction *item = commands.mirror(QString::fromLatin1(tool.Handler), QString::fromLatin1(tool.Hint), strip);
        item->setObjectName(QStringLiteral("Tool") + QString::fromLatin1(tool.Handler));
        item->setIcon(fadingIcon(tool.Icon, strip->iconSize()));
        item->setToolTip(QString::fromLatin1(tool.Hint));
        strip->addAction(item);
    }
    auto *spacer = new QWidget(strip);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    strip->addWidget(spacer);
    controls.UpdateAvailable =
        commands.mirror(QStringLiteral("CheckforUpdatesClick"), QStringLiteral("Click here to download update."), strip);
    controls.UpdateAvailable->setObjectName(QStringLiteral("UpdateAvailable"));
    controls.UpdateAvailable->setIcon(fadingIcon(QStyle::SP_BrowserReload, strip->iconSize()));
    controls.UpdateAvailable->setToolTip(QStringLiteral("Click here to download update."));
    controls.UpdateAvailable->setVisible(false);
    strip->addAction(controls.UpdateAvailable);
    controls.ToolStrip = strip;
    return strip;
}

} // namespace pemtra
