/*
 * Example windows that differ only in their caption, texts and tabs, which each subclass passes to
 * the shared WizardExampleWindow constructor. That base builds an optional tab bar above a stack
 * of pictures, and OpenOnTab keeps the bar, the stack and the remembered tab in step, whether the
 * user clicks a tab or code picks one. Two subclasses add behaviour: one hides a tab for older
 * drive software, the other maps a signal type to a tab.
 */
#include "wizard/windows/WizardExampleWindows.h"

#include "drive_model/DriveState.h"
#include "platform/windows/ControlFactory.h"
#include "platform/windows/WindowFit.h"

#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QTabBar>
#include <QVBoxLayout>

namespace pemtra {
namespace {

// From this software-version index on the start level may be a delta.
constexpr int DeltaStartSoftwareIndex = 5;

// The picture comes from the parent's style, so the parent must not be null. The label passes to
// the page stack when it is added there.
QLabel *ExamplePicture(QWidget *parent)
{
    auto *picture = new QLabel(parent);
    picture->setPixmap(parent->style()->standardIcon(QStyle::SP_FileDialogInfoView).pixmap(128, 128));
    picture->setAlignment(Qt::AlignCenter);
    return picture;
}

} // namespace

TWExample *WExample = nullptr;
TWExample2 *WExample2 = nullptr;
TWExample3 *WExample3 = nullptr;
TWExample4 *WExample4 = nullptr;
TWExample5 *WExample5 = nullptr;
TWExample6 *WExample6 = nullptr;
TWExample7 *WExample7 = nullptr;

// An empty `tabCaptions` leaves Tabs null, and an empty `texts` adds no labels. Code that uses
// Tabs has to allow for null unless its own window passes captions.
WizardExampleWindow::WizardExampleWindow(const QString &objectName, const QString &caption, const QStringList &texts,
                                         const QStringList &tabCaptions, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(objectName);
    setWindowTitle(caption);
    platform::FitWidthToTitle(this);
    auto *layout = new QVBoxLayout(this);
    if (!tabCaptions.isEmpty()) {
        Tabs = new QTabBar(this);
        Tabs->setObjectName(QStringLiteral("Tabs"));
        for (const QString &tab : tabCaptions) Tabs->addTab(tab);
        layout->addWidget(Tabs);
    }
    m_pages = new QStackedWidget(this);
    // Page i belongs to tab i, and a window without tabs still gets one picture. With three tabs
    // the pictures are pages 0 to 2 and the blank page is 3; without tabs they are 0 and 1.
    for (qsizetype i = 0; i < std::max<qsizetype>(tabCaptions.size(), 1); ++i) m_pages->addWidget(ExamplePicture(this));
    m_pages->addWidget(new QWidget(this));  // shown when no tab is active
    layout->addWidget(m_pages);
    for (const QString &text : texts) layout->addWidget(platform::MakeLabel(this, text, {.WordWrap = true, .PlainText = true}));
    F3OK = platform::MakeButton(this, QStringLiteral("F3OK"), QStringLiteral("&Close"), QStringLiteral("Close window"));
    layout->addWidget(F3OK, 0, Qt::AlignRight);
    connect(F3OK, &QPushButton::clicked, this, &QDialog::accept);
    // Connected last, since adding the first tab already makes it current and OpenOnTab needs
    // m_pages. The initial m_activeTab of 0 matches that first tab.
    if (Tabs) connect(Tabs, &QTabBar::currentChanged, this, [this](int tab) { OpenOnTab(tab); });
}

// Accepts any position. With three tabs, 1 shows page 1, while 5 or -1 sets m_activeTab to -1 and
// shows the last page, the blank one. A window without tabs counts as having one, so 0 is its
// valid position.
void WizardExampleWindow::OpenOnTab(int tab)
{
    const int tabs = Tabs ? Tabs->count() : 1;
    m_activeTab = tab >= 0 && tab < tabs ? tab : -1;
    m_pages->setCurrentIndex(m_activeTab >= 0 ? m_activeTab : m_pages->count() - 1);
    if (Tabs && m_activeTab >= 0) {
        // Moving the bar from code would emit currentChanged and call this method again; the
        // blocker keeps the change to one pass.
        const QSignalBlocker blocker(Tabs);
        Tabs->setCurrentIndex(m_activeTab);
    }
}

TWExample::TWExample(QWidget *parent)
    : WizardExampleWindow(QStringLiteral("WExample"), QStringLiteral("Scaling Example"),
                          {QStringLiteral("P1-02 System units: PSI"), QStringLiteral("P1-03 Feedback Scaling: 150 (PSI)"),
                           QStringLiteral("10V or 20mA Feedback Signal equals 150 PSI"),
                           QStringLiteral("Number of decimal places programmed set to 0 (85 PSI)"),
                           QStringLiteral("P1-02 System units: GPM"), QStringLiteral("P1-03 Feedback Scaling: 10300 (GPM)"),
                           QStringLiteral("10V or 20mA Feedback Signal equals 300 PSI"),
                           QStringLiteral("Number of decimal places programmed set to 1 (200.0 GPM)"),
                           QStringLiteral("First digit of P1-03 determines number of decimal places for Set-point.")},
                          {}, parent)
{
}

// The delta tab must stay second, because showEvent hides it by index 1, and the captions must not
// be empty, because showEvent uses Tabs without a null check.
TWExample2::TWExample2(QWidget *parent)
    : WizardExampleWindow(QStringLiteral("WExample2"), QStringLiteral("System Start"), {},
                          {QStringLiteral("Absolute Start Level (P1-04 > 0) "),
                           QStringLiteral("Delta Start Level (P1-04 < 0) ")},
                          parent)
{
}

// Visibility is settled at each showing, as the selected drive may have changed since the last
// one. If the delta tab was left active and is now hidden, the window falls back to the absolute
// start level.
void TWExample2::showEvent(QShowEvent *event)
{
    const bool delta = DriveSelection.SoftwareVersionIndex >= DeltaStartSoftwareIndex;
    Tabs->setTabVisible(1, delta);
    if (!delta && ActiveTab() == 1) OpenOnTab(0);
    WizardExampleWindow::showEvent(event);
}

// With neither texts nor tabs, this window is just one picture and the close button.
TWExample3::TWExample3(QWidget *parent)
    : WizardExampleWindow(QStringLiteral("WExample3"), QStringLiteral("Pump Protection"), {}, {}, parent)
{
}

TWExample4::TWExample4(QWidget *parent)
    : WizardExampleWindow(QStringLiteral("WExample4"), QStringLiteral("Sleep Function"),
                          {QStringLiteral("Sleep mode operation depends on Sleep Mode selection parameter P2-01."),
                           QStringLiteral("For sleep function to be active Start Level (P1-04) has to be programmed.")},
                          {QStringLiteral("P2-01 = 0: Output Frequency  "), QStringLiteral("P2-01 = 1: Output Current  "),
                           QStringLiteral("P2-01 = 2: Feedback Signal  ")},
                          parent)
{
}

TWExample5::TWExample5(QWidget *parent)
    : WizardExampleWindow(QStringLiteral("WExample5"), QStringLiteral("Pre-charge function"), {},
                          {QStringLiteral("Pre-charge Feedback  "), QStringLiteral("Pre-charge Timer  "),
                           QStringLiteral("Pre-charge \"Low Water\" Input  ")},
                          parent)
{
}

TWExample6::TWExample6(QWidget *parent)
    : WizardExampleWindow(QStringLiteral("WExample6"), QStringLiteral("Thrust Bearing Function"),
                          {QStringLiteral("Thurst bearing function is disabled when pre-charge mode is enabled."),
                           QStringLiteral("Thrust bearing frequency becomes the new minimum pump frequency if the thrust "
                                          "bearing frequency is greater than the minimum pump frequency P1-06 ")},
                          {}, parent)
{
}

TWExample7::TWExample7(QWidget *parent)
    : WizardExampleWindow(QStringLiteral("WExample7"), QStringLiteral("Feedback Signal Wiring Information"), {},
                          {QStringLiteral("0 - 20mA / 4 - 20mA: Feedback Signal"),
                           QStringLiteral("0 - 10V: Feedback Signal  ")},
                          parent)
{
}

// The tabs run the other way round from the list: position 0 opens tab 1 (0 - 10V), any other
// position opens tab 0 (the current loop).
void TWExample7::OpenForSignalType(int listPosition)
{
    OpenOnTab(listPosition == 0 ? 1 : 0);
}

} // namespace pemtra
