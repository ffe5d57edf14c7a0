/*
 * Builds the main window's header band and its six tab pages and connects their buttons and links
 * to commands. BuildHeaderBand fills the URL and PasswordIconMain fields of MainPageControls and
 * BuildPages fills the others, so the struct is complete only after both have run. Apart from the
 * home page, each page is a table of rows that linkPage turns into widgets, while homePage lays
 * buttons over a painted picture. Padlocks start out hidden, and their pointers are stored in the
 * controls so that they can be shown later. Tab order, page index and page name are tied together
 * by the order of the addTab calls.
 */
#include "app/MainPages.h"

#include "app/MainCommands.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace pemtra {

// The table is a function-local static, built on the first call, so the returned reference stays
// valid for the rest of the program. An entry's position is its identity: homePage uses the same
// index for the button's picture, command and slot in HotSpots, so reordering entries here means
// reordering them there too.
const std::array<HotSpotPlace, 7> &HotSpotPlaces()
{
    // Left and Top are pixels on the unscaled home picture. HotSpot4 at 634, 264, for example,
    // starts about 63 percent of the way across the 1002 pixel width.
    static const std::array<HotSpotPlace, 7> places = {{
        {"HotSpot1", "Pemtra Setup Wizard. Click here to start wizard.", 215, 264},
        {"HotSpot2", "Start a new Pemtra project.", 355, 264},
        {"HotSpot3", "Pemtra File Operations. Click here to view all options.", 492, 264},
        {"HotSpot4",
         "Establish communication, trender, monitor panel, PI Tuner, Status and Diagnostics. Click here to view all "
         "options.",
         634, 264},
        {"HotSpot5", "Pemtra Parameter Operations. Click here to view all options.", 773, 264},
        {"HotSpot6", "Search for Pemtra Parameters", 873, 375},
        {"HotSpot7", "Pemtra Program Help and Documentation. Click here to view all options.", 517, 423},
    }};
    return places;
}

namespace {

// Selects the icon's picture and hint and whether it is connected. Manual gets the information
// picture and the manual hint; the other two look alike, but a NoCommand icon does nothing when
// clicked. The link beside it works in all three cases.
enum class IconKind { Activate, Manual, NoCommand };

// One line of a link page. The tables fill it by position, so a row that needs a later field must
// also spell out the ones before it, and trailing fields left out keep the defaults below. Text is
// converted as Latin-1, so captions must stay within that character set.
struct PageRow {
    const char *Caption;
    MainCommand Command;
    const char *Description;
    IconKind Icon = IconKind::Activate;
    // Names the field of MainPageControls that receives this row's padlock, or null for a row
    // without one. A pointer to member lets the table pick the field without having the controls
    // object at hand. Each field should appear in one row only, because a second row would
    // overwrite the first padlock's pointer.
    ClickLabel *MainPageControls::*PasswordIcon = nullptr;
    // Replaces the link's default object name, which is the command's handler name followed by
    // "Link". Null keeps the default.
    const char *LinkName = nullptr;
};

// Draws the padlock in code as a shackle arc above a rounded body, so no image resource is needed.
QPixmap padlockPixmap()
{
    QPixmap pixmap(16, 16);
    // A new pixmap holds undefined pixels, so it is cleared before painting; otherwise the area
    // around the padlock could show garbage.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(90, 90, 90), 2));
    // Qt measures arc angles in sixteenths of a degree, counter-clockwise from three o'clock, so 0
    // and 180 * 16 = 2880 give the upper half of the ellipse. That half ends at y = 1 + 10 / 2 =
    // 6, just above the body, which starts at y = 7.
    painter.drawArc(QRectF(4, 1, 8, 10), 0, 180 * 16);
    // Without this the body would get the shackle's two pixel grey outline.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(200, 150, 20));
    painter.drawRoundedRect(QRectF(2, 7, 12, 8), 2, 2);
    return pixmap;
}

// Paints the background at exactly the design size that the HotSpotPlaces coordinates refer to.
// Changing its size without changing those coordinates would shift the buttons relative to the
// picture.
QPixmap homePicture()
{
    QPixmap pixmap(HomePictureWidth, HomePictureHeight);
    QPainter painter(&pixmap);
    QLinearGradient gradient(0, 0, 0, HomePictureHeight);
    gradient.setColorAt(0, QColor(232, 240, 250));
    gradient.setColorAt(1, QColor(190, 210, 235));
    // The gradient covers the whole pixmap, so no separate clearing is needed before it.
    painter.fillRect(pixmap.rect(), gradient);
    QFont title = painter.font();
    title.setPointSize(28);
    title.setBold(true);
    painter.setFont(title);
    painter.setPen(QColor(30, 60, 110));
    // The title is centred in the band from y = 60 to 120, clear of the hot spots, the highest of
    // which start at y = 264.
    painter.drawText(QRect(0, 60, HomePictureWidth, 60), Qt::AlignCenter, QStringLiteral("Tolvane Pemtra SCADA"));
    return pixmap;
}

// A padlock, hidden until a settings password is set; a click opens "Program Properties".
ClickLabel *passwordIcon(QWidget *parent, MainCommands &commands, const char *name, const char *hint)
{
    auto *icon = new ClickLabel(QString(), parent);
    icon->setObjectName(QString::fromLatin1(name));
    icon->setPixmap(padlockPixmap());
    icon->setToolTip(QString::fromLatin1(hint));
    icon->setCursor(Qt::PointingHandCursor);
    icon->bind(commands, MainCommand::Programsetup1, false);
    // An explicitly hidden child stays hidden when its page is shown, so the padlock appears only
    // after a later call makes it visible.
    icon->setVisible(false);
    return icon;
}

// Makes a flat 24 pixel button with one of the style's standard pictures. It has neither object
// name nor command yet; the callers add those, which is how linkPage can leave an icon
// unconnected.
QToolButton *iconButton(QWidget *parent, QStyle::StandardPixmap pixmap, const QString &hint)
{
    auto *button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIcon(QApplication::style()->standardIcon(pixmap));
    button->setIconSize(QSize(24, 24));
    button->setToolTip(hint);
    return button;
}

// A pointer to member carries no name at run time, so it is compared with each known field.
// Whatever matches none of them, null included, falls through to "PasswordIconSetup", so a new
// padlock field used in a row needs its own line here or two padlocks will share that name.
const char *passwordIconName(ClickLabel *MainPageControls::*member)
{
    if (member == &MainPageControls::PasswordIcon) return "PasswordIcon";
    if (member == &MainPageControls::PasswordIcon1) return "PasswordIcon1";
    if (member == &MainPageControls::PasswordIcon2) return "PasswordIcon2";
    if (member == &MainPageControls::PasswordIcon3) return "PasswordIcon3";
    if (member == &MainPageControls::PasswordOperator) return "PasswordOperator";
    return "PasswordIconSetup";
}

// Turns each row into one grid line: icon in column 0, link in 1, optional padlock in 2 and
// description in 3. The page is created without a parent; it gets one when BuildPages adds it as a
// tab.
QWidget *linkPage(const std::vector<PageRow> &rows, MainCommands &commands, MainPageControls &controls)
{
    auto *page = new QWidget;
    auto *grid = new QGridLayout(page);
    grid->setContentsMargins(24, 16, 24, 16);
    grid->setHorizontalSpacing(12);
    int line = 0;
    for (const PageRow &row : rows) {
        // The handler name is the stem of both object names. Commands such as Simulator and
        // Programsetup1 appear on two pages, so these names are unique only within a page, and a
        // search by name should start from the page.
        const QString handler = QString::fromLatin1(MainCommandHandler(row.Command));
        QToolButton *icon = iconButton(page,
                                       row.Icon == IconKind::Manual ? QStyle::SP_FileDialogInfoView
                                                                    : QStyle::SP_CommandLink,
                                       row.Icon == IconKind::Manual ? QStringLiteral("Click here to open manual")
                                                                    : QStringLiteral("Click here to activate"));
        icon->setObjectName(handler + QStringLiteral("Icon"));
        // Only the icon is skipped for NoCommand; the link below is bound for every row.
        if (row.Icon != IconKind::NoCommand) commands.bind(icon, row.Command);

        auto *link = new ClickLabel(QString::fromLatin1(row.Caption), page);
        link->setObjectName(row.LinkName ? QString::fromLatin1(row.LinkName) : handler + QStringLiteral("Link"));
        link->makeLink();
        link->setToolTip(QStringLiteral("Click here to activate function"));
        link->bind(commands, row.Command, true);

        auto *description = new QLabel(QString::fromLatin1(row.Description), page);

        grid->addWidget(icon, line, 0);
        grid->addWidget(link, line, 1);
        if (row.PasswordIcon) {
            ClickLabel *lock = passwordIcon(page, commands, passwordIconName(row.PasswordIcon),
                                            "This feature is password protected.");
            // Stores the padlock in the field the row chose, so that it can be reached without
            // searching by name.
            controls.*(row.PasswordIcon) = lock;
            grid->addWidget(lock, line, 2);
        }
        grid->addWidget(description, line, 3);
        ++line;
    }
    grid->setColumnStretch(3, 1);
    // After the loop, line is one past the last row. With the eight rows of the file page, the
    // empty row 8 takes the spare height and keeps the others together at the top.
    grid->setRowStretch(line, 1);
    return page;
}

// Stacks the picture over a line of links. The hot spots are children of the picture label but
// belong to no layout, so their positions are not managed here and have to be set from
// HotSpotPlaces.
QWidget *homePage(MainCommands &commands, MainPageControls &controls)
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 4);
    controls.Image6 = new QLabel(page);
    controls.Image6->setObjectName(QStringLiteral("Image6"));
    controls.Image6->setPixmap(homePicture());
    controls.Image6->setAlignment(Qt::AlignCenter);
    // A label with a pixmap normally asks for the pixmap's full size, which would keep the window
    // from shrinking below 1002 by 488. The tiny minimum and the Ignored policy let the layout
    // size it freely.
    controls.Image6->setMinimumSize(1, 1);
    controls.Image6->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    layout->addWidget(controls.Image6, 1);

    // Picture, command and short caption of each hot spot, in HotSpotPlaces order.
    struct HotSpotUse {
        QStyle::StandardPixmap Icon;
        const char *Caption;
        MainCommand Command;
    };
    // The loop below runs over HotSpots.size() and indexes this array unchecked, so it needs at
    // least seven entries. Index 3, for example, joins HotSpot4 with the "Online and Startup"
    // caption and the CommPage command.
    static const HotSpotUse uses[] = {
        {QStyle::SP_MediaPlay, "Setup Wizard", MainCommand::PumpWizard},
        {QStyle::SP_FileIcon, "New Project", MainCommand::New},
        {QStyle::SP_DirOpenIcon, "File", MainCommand::FilePage},
        {QStyle::SP_DriveNetIcon, "Online and Startup", MainCommand::CommPage},
        {QStyle::SP_FileDialogDetailedView, "Parameters", MainCommand::ParameterPage},
        {QStyle::SP_FileDialogContentsView, "Search", MainCommand::search},
        {QStyle::SP_DialogHelpButton, "Help", MainCommand::HelpPage},
    };
    for (size_t i = 0; i < controls.HotSpots.size(); ++i) {
        auto *spot = new QToolButton(controls.Image6);
        spot->setObjectName(QString::fromLatin1(HotSpotPlaces()[i].Name));
        spot->setToolTip(QString::fromLatin1(HotSpotPlaces()[i].Hint));
        spot->setIcon(QApplication::style()->standardIcon(uses[i].Icon));
        spot->setIconSize(QSize(32, 32));
        spot->setText(QString::fromLatin1(uses[i].Caption));
        // Icon, text and style must be set before the size hint is read below, since the hint
        // depends on them. The larger value wins in each direction: a hint of 130 by 55 gives a
        // button of 130 by 60.
        spot->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        // Wide enough for the whole caption ("Online and Startup").
        spot->setFixedSize(spot->sizeHint().expandedTo(QSize(110, 60)));
        commands.bind(spot, uses[i].Command);
        controls.HotSpots[i] = spot;
    }

    auto *links = new QHBoxLayout;
    controls.DummyLink = new ClickLabel(QStringLiteral("Submit Comments, Suggestions or Bugs"), page);
    controls.DummyLink->setObjectName(QStringLiteral("DummyLink"));
    controls.DummyLink->makeLink();
    controls.DummyLink->setToolTip(QStringLiteral("Click here to activate function"));
    controls.DummyLink->bind(commands, MainCommand::DummyLink, true);
    // Created with no text and no command, and kept hidden, so it takes no room in the line of
    // links.
    controls.FeedbackLink1 = new ClickLabel(QString(), page);
    controls.FeedbackLink1->setObjectName(QStringLiteral("FeedbackLink1"));
    controls.FeedbackLink1->setVisible(false);
    links->addStretch(1);
    links->addWidget(controls.DummyLink);
    links->addWidget(controls.FeedbackLink1);
    links->addSpacing(16);
    layout->addLayout(links);
    return page;
}

using P = MainPageControls;

} // namespace

// The band becomes a child of the given parent but is not added to a layout. The stretch after the
// web link pushes the padlock and the four buttons to the right edge.
QWidget *BuildHeaderBand(QWidget *parent, MainCommands &commands, MainPageControls &controls)
{
    auto *band = new QWidget(parent);
    band->setObjectName(QStringLiteral("HeaderBand"));
    auto *layout = new QHBoxLayout(band);
    layout->setContentsMargins(8, 4, 8, 4);

    auto *logo = new QLabel(QStringLiteral("Tolvane"), band);
    logo->setObjectName(QStringLiteral("Logo"));
    QFont logoFont = logo->font();
    logoFont.setPointSize(16);
    logoFont.setBold(true);
    logo->setFont(logoFont);
    layout->addWidget(logo);
    layout->addSpacing(16);

    // The link starts without text but is already bound, so setting its caption later is enough to
    // make it usable.
    controls.URL = new ClickLabel(QString(), band);
    controls.URL->setObjectName(QStringLiteral("URL"));
    controls.URL->makeLink();
    controls.URL->bind(commands, MainCommand::btnHomePage, false);
    layout->addWidget(controls.URL);
    layout->addStretch(1);

    controls.PasswordIconMain = passwordIcon(band, commands, "PasswordIconMain", "Password protection active");
    layout->addWidget(controls.PasswordIconMain);

    QToolButton *help = iconButton(band, QStyle::SP_DialogHelpButton, QStringLiteral("Program Help"));
    help->setObjectName(QStringLiteral("HelpIcon"));
    commands.bind(help, MainCommand::Help);
    QToolButton *home = iconButton(band, QStyle::SP_DirHomeIcon, QStringLiteral("Go to Home Page"));
    home->setObjectName(QStringLiteral("HomeIcon"));
    commands.bind(home, MainCommand::Home);
    QToolButton *previous = iconButton(band, QStyle::SP_ArrowBack, QStringLiteral("Go to previous page"));
    previous->setObjectName(QStringLiteral("PreviousPage"));
    commands.bind(previous, MainCommand::PreviousPage);
    QToolButton *next = iconButton(band, QStyle::SP_ArrowForward, QStringLiteral("Go to next page"));
    next->setObjectName(QStringLiteral("NextPage"));
    commands.bind(next, MainCommand::NextPage);
    for (QToolButton *button : {help, home, previous, next}) layout->addWidget(button);
    return band;
}

// Pages are added in a fixed order, and each is then named through its index, 0 for HomePage to 5
// for HelpPage. Inserting a page means renumbering the widget() calls after it, or the names land
// on the wrong pages.
QTabWidget *BuildPages(QWidget *parent, MainCommands &commands, MainPageControls &controls)
{
    auto *tabs = new QTabWidget(parent);
    tabs->setObjectName(QStringLiteral("ParameterTabs"));
    controls.ParameterTabs = tabs;

    tabs->addTab(homePage(commands, controls), QStringLiteral("  Home   "));
    tabs->widget(0)->setObjectName(QStringLiteral("HomePage"));

    // The row tables need to live only while linkPage runs, because it copies their text into the
    // widgets.
    const std::vector<PageRow> filePage = {
        {"Start a New Pemtra Project", MainCommand::New, "Start a new project with default parameter settings."},
        {"Project Information", MainCommand::UserInformation1, "View or edit the project and user information."},
        {"Program Properties", MainCommand::Programsetup1, "Change the program options and the settings password."},
        {"Open Pemtra File", MainCommand::OpenFile, "Open a previously saved Pemtra Parameter File."},
        {"Open File and Send to Pemtra", MainCommand::OpenandSend,
         "Open a previously saved Pemtra Parameter File and send it to the Pemtra Controller.", IconKind::Activate,
         &P::PasswordIcon3},
        {"Save Pemtra File", MainCommand::SaveFile, "Save the active parameter settings to the Pemtra Parameter File."},
        {"Save as...", MainCommand::SaveAs, "Save the active parameter settings to a new Pemtra Parameter File."},
        {"Restore Pemtra with Backup File", MainCommand::OpenBackupfile,
         "Restore the Pemtra Controller with a previously saved backup file."},
    };
    tabs->addTab(linkPage(filePage, commands, controls), QStringLiteral("  File  "));
    tabs->widget(1)->setObjectName(QStringLiteral("FilePage"));

    // The operator row sets the link name "ControlPanel", so that link does not follow the handler
    // naming used by the others.
    const std::vector<PageRow> onlinePage = {
        {"Go Online / Offline", MainCommand::OLN, "Establish or close communication with the Pemtra Controller."},
        {"Communication Setup", MainCommand::SerialSetup, "Set up the serial or Ethernet communication."},
        {"Select Pemtra Model", MainCommand::ControllerSelection, "Select the Pemtra model and software version."},
        {"Reset / Initialize Pemtra", MainCommand::InitializeDrive,
         "Reset the Pemtra Controller to its factory default settings.", IconKind::Activate, &P::PasswordIcon1},
        {"Pemtra Application Simulator", MainCommand::Simulator, "Try the pump application settings on the simulator."},
        {"Trending", MainCommand::TrendRecorder, "Record and view Pemtra signals in real time."},
        {"Status and Fault History", MainCommand::Diagnostics, "View the Pemtra status and fault history."},
        {"Signal Monitoring and PI Tuner", MainCommand::MonitorPanel,
         "Monitor Pemtra signals and tune the PI control."},
        {"Digital Operator Control", MainCommand::ControlPanel,
         "Operate the Pemtra Controller with the digital operator.", IconKind::Activate, &P::PasswordOperator,
         "ControlPanel"},
    };
    tabs->addTab(linkPage(onlinePage, commands, controls), QStringLiteral("Online and Startup  "));
    tabs->widget(2)->setObjectName(QStringLiteral("CommPage"));

    // The edit row has a padlock and a working link, but its icon is deliberately left unconnected
    // through NoCommand.
    const std::vector<PageRow> parameterPage = {
        {"Pemtra Parameter Overview", MainCommand::ParameterOverview, "View all program parameters at a glance."},
        {"Edit Pemtra Parameters", MainCommand::ParameterEdit, "Edit the Pemtra parameters group by group.",
         IconKind::NoCommand, &P::PasswordIcon2},
        {"Read All Parameters from Pemtra", MainCommand::ReadParameters,
         "Read all Parameters from the Pemtra Controller."},
        {"Write Parameters to Pemtra", MainCommand::WriteParameters, "Write all Parameters to the Pemtra Controller.",
         IconKind::Activate, &P::PasswordIcon},
        {"Restore Parameters to Default", MainCommand::RestoreDefault,
         "Restore the program parameters to their factory default values."},
        {"Setup Wizard", MainCommand::PumpWizard, "Set up the pump application step by step."},
        {"Compare Parameters to Pemtra", MainCommand::Compare,
         "Compare the program parameters with those of the Pemtra Controller."},
        {"Compare Pemtra Parameters to File", MainCommand::CompareFile,
         "Compare a previously saved Pemtra Parameter File with the Pemtra Controller."},
        {"Modified Parameters", MainCommand::ModifiedParameters,
         "List the parameters changed from their default values."},
        {"Search for Parameters", MainCommand::search, "Search the parameters by number or name."},
    };
    tabs->addTab(linkPage(parameterPage, commands, controls), QStringLiteral("  Parameters  "));
    tabs->widget(3)->setObjectName(QStringLiteral("ParameterPage"));

    const std::vector<PageRow> simulatorPage = {
        {"Pemtra Application Simulator", MainCommand::Simulator,
         "Try the pump application settings without a Pemtra Controller."},
    };
    tabs->addTab(linkPage(simulatorPage, commands, controls), QStringLiteral(" Simulator  "));
    tabs->widget(4)->setObjectName(QStringLiteral("SimulatorPage"));

    // The supplement row passes nullptr for the padlock only to reach the link name after it.
    // Program Properties carries a padlock here, unlike the same command's row on the file page.
    const std::vector<PageRow> helpPage = {
        {"Program Help", MainCommand::Help, "Open the program help.", IconKind::NoCommand},
        {"Pemtra User Manual", MainCommand::UserManual, "Open the Pemtra User Manual.", IconKind::Manual},
        {"Pemtra Programming Manual", MainCommand::UserProgrammingManual, "Open the Pemtra Programming Manual.",
         IconKind::Manual},
        {"Pemtra Supplement", MainCommand::SupplementManual, "Open the Pemtra Supplement.", IconKind::Manual, nullptr,
         "Link1"},
        {"Pemtra Brochure", MainCommand::Brochure, "Open the Pemtra Brochure.", IconKind::Manual},
        {"Pemtra Simplex Cheat Sheet", MainCommand::CheatSheet,
         "Open the quick start guide for single-pump applications.", IconKind::Manual},
        {"Ethernet Card Option Manual EX410", MainCommand::EXS41,
         "Open the Modbus/TCP option card installation manual.", IconKind::Manual},
        {"Ethernet Card Option Manual EX420", MainCommand::EXS42,
         "Open the EtherNet/IP option card installation manual.", IconKind::Manual},
        {"About", MainCommand::About, "Show the program version and the revision history."},
        {"Program Properties", MainCommand::Programsetup1, "Change the program options and the settings password.",
         IconKind::Activate, &P::PasswordIconSetup},
        {"Check for Updates", MainCommand::CheckforUpdates, "Check for a newer version of this program."},
    };
    tabs->addTab(linkPage(helpPage, commands, controls), QStringLiteral("Help  "));
    tabs->widget(5)->setObjectName(QStringLiteral("HelpPage"));
    return tabs;
}

} // namespace pemtra
