/*
 * Two modal dialogs that ask for a choice before a setup wizard and hand it back through the
 * shared DialogResults instead of a return value. Each dialog's showEvent first stores the
 * "nothing chosen" answer, so leaving with Escape needs no code of its own; a button then
 * overwrites the answer and closes the dialog. The system-type dialog is built from one static
 * table whose rows stand in tab order, and a tab's index is also its row's index. DriveSelection's
 * software version decides at each showing whether the network tab can be reached.
 */
#include "wizard/windows/WizardEntryWindows.h"

#include "drive_model/DriveState.h"
#include "platform/DialogResults.h"
#include "platform/windows/ControlFactory.h"
#include "platform/windows/ExceptionHandler.h"
#include "platform/windows/Link.h"
#include "platform/windows/WindowFit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace pemtra {
namespace {

// From this software-version index on the drive runs a network of pumps.
constexpr int NetworkSoftwareIndex = 5;

// One tab of the system-type dialog. The constructor turns a row into widgets, and
// SelectSystemClick later looks the row up again by tab index, so the row order must stay the tab
// order.
struct SystemTabText {
    const char *TabName;
    const char *ImageName;
    const char *LinkName;
    const char *Caption;
    const char *Title;
    // The answer stored for this tab, which is not the tab's position: tabs 0, 1 and 2 give 0, 2
    // and 1.
    int SystemType;
    // An initializer_list does not own its elements. It is usable here because the rows are
    // static, which keeps the arrays behind the lists alive for the whole run; a row filled from a
    // list at run time would be left dangling.
    std::initializer_list<const char *> Features;
};

// In tab order; captions keep the doubled "&&" that shows one ampersand.
const SystemTabText SystemTabTexts[] = {
    {"WizardTab1", "Image1", "LINK1A", "Simplex : Single Pump System ", "Simplex Pump System", 0,
     {"Programmable Set Point && Scaling", "Control Pressure, Start Level && Start Time",
      "Sleep Mode Minimum Flow Protection", "Sleep Boost", "No Flow Detection", "Pre-Charge Control",
      "Thrust Bearing Control", "Automatic System Restart", "Utility Start Delay Timer", "Loss of Prime (LOP)",
      "Low && High Pressure Feedback Detection", "Transducer Loss Protection", "Flow Meter Data Logging",
      "Timed Run / Stop Control", "Impeller Anti-Jam Automatic Control", "Impeller De-Scale Automatic Control",
      "Low City Pressure", "Lube Pump Control"}},
    {"WizardTab3", "Image3", "Link3A", "Network Multiplex Pump System (2 to 8) ", "Network Multiplex Pump System", 2,
     {"Programmable Set Point && Scaling", "Control Pressure, Start Level && Time", "Sleep Mode Min, Flow Protection",
      "Sleep Boost", "No Flow Detection", "Pre-Charge Control", "Thrust Bearing Control", "Automatic System Restart",
      "Utility Start Delay Timer", "Loss of Prime (LOP)", "Low && High Pressure Detection",
      "Transducer Loss Protection", "Flow Meter Data Logging", "Low City Pressure", "Lube Pump Control",
      "Lead - Lag Control", "Friction Compensation", "Alternation"}},
    {"WizardTab2", "Image2", "Link2A", "Multiplex : 2 or 3 Pump System with contactors ",
     "Multiplex : 2 or 3 Pump System with contactors", 1,
     {"Programmable Set Point && Scaling", "Control Pressure, Start Level && Time",
      "Sleep Mode Minimum Flow Protection", "Sleep Boost", "No Flow Detection", "Pre-Charge Control",
      "Thrust Bearing Control", "Automatic System Restart", "Utility Start Delay Timer", "Loss of Prime (LOP)",
      "Low && High Pressure Feedback Detection", "Transducer Loss Protection", "Flow Meter Data Logging",
      "Low City Pressure", "Lube Pump Control", "Lead - Lag Control", "Friction Compensation"}},
};

// A static text shows "&&" as one ampersand, as a caption does.
QString ShownText(const char *caption)
{
    return QString::fromLatin1(caption).replace(QStringLiteral("&&"), QStringLiteral("&"));
}

} // namespace

TQSetupSelection *QSetupSelection = nullptr;

// MainTitle and MainLabel are created empty here and get their words in showEvent, just before the
// window is fitted to them.
TQSetupSelection::TQSetupSelection(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("QSetupSelection"));
    setWindowTitle(QStringLiteral("Setup Wizard Selection"));
    auto *layout = new QVBoxLayout(this);
    MainTitle = platform::MakeLabel(this, QString(), {.Name = QStringLiteral("MainTitle"), .PlainText = true});
    MainLabel = platform::MakeLabel(this, QString(),
                                    {.Name = QStringLiteral("MainLabel"), .WordWrap = true, .PlainText = true});
    layout->addWidget(MainTitle);
    layout->addWidget(MainLabel);
    for (const char *text :
         {"The setup wizard can be used Offline (e.g. inside the office) or Online (in the field). ",
          "Click Online when an Pemtra Controller is currently connected to this computer.",
          "Click Offline when no Pemtra Controller is connected to this computer."})
        layout->addWidget(platform::MakeLabel(this, QString::fromLatin1(text), {.WordWrap = true, .PlainText = true}));
    auto *buttons = new QHBoxLayout;
    // The accelerators have to differ within the window: Alt+F, Alt+O and Alt+C. Offline uses its
    // second letter because Online takes the O.
    OfflineSetup = platform::MakeButton(this, QStringLiteral("OfflineSetup"), QStringLiteral("O&ffline"));
    OnlineSetup = platform::MakeButton(this, QStringLiteral("OnlineSetup"), QStringLiteral("&Online"));
    CancelWizard = platform::MakeButton(this, QStringLiteral("CancelWizard"), QStringLiteral("&Cancel"));
    for (QPushButton *button : {OfflineSetup, OnlineSetup, CancelWizard}) buttons->addWidget(button);
    layout->addLayout(buttons);
    connect(OfflineSetup, &QPushButton::clicked, this, [this] { Choose(1); });
    connect(OnlineSetup, &QPushButton::clicked, this, [this] { Choose(2); });
    // Escape rejects the dialog, which leaves the cancel answer of the show.
    connect(CancelWizard, &QPushButton::clicked, this, [this] { Choose(0); });
}

// Stores the cancel answer 0 before the user can act, so that an answer from an earlier showing
// cannot survive an Escape. The texts are set before the fitting, since their wrapped height
// decides the window's size.
void TQSetupSelection::showEvent(QShowEvent *event)
{
    DialogResults.WizardRunMode = 0;
    MainTitle->setText(QStringLiteral("Welcome to the Pemtra Setup Wizard"));
    MainLabel->setText(QStringLiteral(
        "The Pemtra setup wizard allows you to configure the Pemtra by following a few application questions."));
    // The wrapped texts take the lines they need at the window's width.
    platform::FitWindowToText(this);
    QDialog::showEvent(event);
}

// Stores the answer, then closes: 1 offline, 2 online, 0 cancel. Cancel ends in accept() as well,
// so the dialog's result code does not tell it from a choice; WizardRunMode does.
void TQSetupSelection::Choose(int runMode)
{
    DialogResults.WizardRunMode = runMode;
    accept();
}

TWizardView2::TWizardView2(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("WizardView2"));
    setWindowTitle(QStringLiteral("Select System Type"));
    InstallExceptionHandler(QString::fromLatin1(ProgramAbortedText));
    auto *layout = new QVBoxLayout(this);
    SystemTabs = new QTabWidget(this);
    SystemTabs->setObjectName(QStringLiteral("SystemTabs"));
    // Each system's tab stays in sight: the window is as wide as its tabs.
    SystemTabs->tabBar()->setUsesScrollButtons(false);
    layout->addWidget(SystemTabs);
    // Builds one tab per table row. Tabs, Images and Links hold three entries each, so a fourth
    // row would need those arrays widened too.
    for (size_t i = 0; i < std::size(SystemTabTexts); ++i) {
        const SystemTabText &text = SystemTabTexts[i];
        auto *tab = new QWidget;
        tab->setObjectName(QString::fromLatin1(text.TabName));
        auto *tabLayout = new QVBoxLayout(tab);
        // The hint and the blinking arrow exist on the first tab alone, the one each showing opens
        // on. Timer1Timer relies on Arrow1 having been created here.
        if (i == 0) {
            tabLayout->addWidget(platform::MakeLabel(tab, QStringLiteral("Select Pump System by clicking on the tabs above."),
                                                     {.PlainText = true}));
            Arrow1 = platform::MakeLabel(tab, QString(), {.Name = QStringLiteral("Arrow1")});
            Arrow1->setPixmap(style()->standardIcon(QStyle::SP_ArrowUp).pixmap(32, 32));
            tabLayout->addWidget(Arrow1);
        }
        tabLayout->addWidget(platform::MakeLabel(tab, ShownText(text.Title), {.PlainText = true}));
        // The system's picture: a flat button, so a click chooses the system.
        auto *image = new QPushButton(tab);
        image->setObjectName(QString::fromLatin1(text.ImageName));
        image->setFlat(true);
        image->setIcon(style()->standardIcon(QStyle::SP_ComputerIcon));
        image->setIconSize(QSize(96, 96));
        tabLayout->addWidget(image);
        auto *link = new platform::TLink(QStringLiteral("Click here to select this system and Start the Setup Wizard"), tab);
        link->setObjectName(QString::fromLatin1(text.LinkName));
        tabLayout->addWidget(link);
        tabLayout->addWidget(platform::MakeLabel(tab, QStringLiteral("Features"), {.PlainText = true}));
        auto *features = new QListWidget(tab);
        // List items draw their text as it stands and do not treat an ampersand as an accelerator
        // mark, so the doubled one must be reduced first: "Low && High" becomes "Low & High".
        for (const char *feature : text.Features) features->addItem(ShownText(feature));
        tabLayout->addWidget(features);
        SystemTabs->addTab(tab, ShownText(text.Caption));
        Tabs[i] = tab;
        Images[i] = image;
        Links[i] = link;
        // Copied into a local so that both lambdas can hold the number by value; they run long
        // after this pass of the loop has ended.
        const int systemType = text.SystemType;
        // A click on the picture or the link stores this row's type directly and closes, without
        // going through the current tab as SelectSystemClick does.
        connect(image, &QPushButton::clicked, this, [this, systemType] {
            DialogResults.SystemType = systemType;
            accept();
        });
        connect(link, &platform::TLink::clicked, this, [this, systemType] {
            DialogResults.SystemType = systemType;
            accept();
        });
    }
    auto *buttons = new QHBoxLayout;
    PrevSystem = platform::MakeButton(this, QStringLiteral("PrevSystem"), QStringLiteral("&Previous System"));
    NextSystem = platform::MakeButton(this, QStringLiteral("NextSystem"), QStringLiteral("&Next System"));
    SelectSystem = platform::MakeButton(this, QStringLiteral("SelectSystem"), QStringLiteral("&Select System"));
    CloseB = platform::MakeButton(this, QStringLiteral("CloseB"), QStringLiteral("&Close"));
    for (QPushButton *button : {PrevSystem, NextSystem, SelectSystem, CloseB}) buttons->addWidget(button);
    layout->addLayout(buttons);
    connect(PrevSystem, &QPushButton::clicked, this, &TWizardView2::PrevSystemClick);
    connect(NextSystem, &QPushButton::clicked, this, &TWizardView2::NextSystemClick);
    connect(SelectSystem, &QPushButton::clicked, this, &TWizardView2::SelectSystemClick);
    // Unlike Cancel in the selection dialog above, Close rejects. It leaves -1, the same answer
    // that Escape leaves, because 0 is a real system type here.
    connect(CloseB, &QPushButton::clicked, this, [this] {
        DialogResults.SystemType = -1;
        reject();
    });
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // The arrow changes every 500 ms, so a full blink takes one second. The timer starts with the
    // window's construction and is not stopped when the window closes.
    Timer1->setInterval(500);
    connect(Timer1, &QTimer::timeout, this, &TWizardView2::Timer1Timer);
    Timer1->start();
}

void TWizardView2::Timer1Timer()
{
    // isHidden() reports the arrow's own hidden flag, so the blink keeps alternating while another
    // tab is in front or the window is closed. isVisible() would be false in both cases, whatever
    // the flag says.
    Arrow1->setVisible(Arrow1->isHidden());
}

// Read afresh at each call, so a drive selected between two showings counts. Index 4 hides the
// network tab, index 5 shows it.
bool TWizardView2::NetworkShown() const
{
    return DriveSelection.SoftwareVersionIndex >= NetworkSoftwareIndex;
}

void TWizardView2::showEvent(QShowEvent *event)
{
    // Index 1 is the network row of the table. A hidden tab keeps its index and still counts in
    // count(), so the multiplex tab stays at index 2 and the table lookup stays right.
    SystemTabs->setTabVisible(1, NetworkShown());
    DialogResults.SystemType = -1;
    SystemTabs->setCurrentIndex(0);
    QDialog::showEvent(event);
}

void TWizardView2::ChooseTab(int tab)
{
    SystemTabs->setCurrentIndex(tab);
}

// Steps one tab to the right and stops at the last one. With the network tab hidden the step must
// jump over index 1, so 0 goes straight to 2 and 2 stays; otherwise the path is 0, 1, 2.
void TWizardView2::NextSystemClick()
{
    const int tab = SystemTabs->currentIndex();
    if (!NetworkShown()) {
        if (tab == 0) ChooseTab(2);
    } else if (tab < SystemTabs->count() - 1) {
        ChooseTab(tab + 1);
    }
}

// The mirror of NextSystemClick: 2 goes straight to 0 when the network tab is hidden, otherwise 2,
// 1, 0. The first tab stays where it is.
void TWizardView2::PrevSystemClick()
{
    const int tab = SystemTabs->currentIndex();
    if (!NetworkShown()) {
        if (tab == 2) ChooseTab(0);
    } else if (tab > 0) {
        ChooseTab(tab - 1);
    }
}

void TWizardView2::SelectSystemClick()
{
    const int tab = SystemTabs->currentIndex();
    // Translates the tab position into the system type: tab 1 gives 2 (network), tab 2 gives 1
    // (contactors). A negative index, Qt's value for no current tab, gives 0 instead of reading
    // before the table.
    DialogResults.SystemType = tab >= 0 ? SystemTabTexts[tab].SystemType : 0;
    accept();
}

} // namespace pemtra
