/*
 * Shows step-by-step help for finding the COM port of a USB to serial converter. The constructor
 * builds two tab sets from the one table kSteps, one worded for newer systems and one for older
 * ones. Each showing then makes just the set visible that fits the running system.
 */
#include "comm/windows/UsbSetupWindow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QOperatingSystemVersion>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace pemtra {

namespace {

// One page of the guide: `first` is shared by both tab sets, while the line under it is `second`
// for newer systems and `secondOlder` for older ones.
struct Step {
    const char *first;
    const char *second;
    const char *secondOlder;
};

// The number of entries sets the number of tabs and Next buttons, so a step can be added here
// alone.
constexpr Step kSteps[] = {
    {"Click Windows Start Button.", "Select \"My Computer\", click right mouse button and select \"Properties\".",
     "Select \"My Computer\", click right mouse button and select \"Properties\"."},
    {"Select \"Hardware\" Tab.", "Click on \"Device Manager\", located on the left side in the task bar.",
     "Click on \"Device Manager\"."},
    {"Select Communication Port in the communication setup.",
     "Check which Communication Port (COM X) has been selected for the USB to serial converter.",
     "Check which Communication Port (COM X) has been selected for the USB to serial converter."},
};

} // namespace

TUSBSetup::TUSBSetup(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("USBSetup"));
    setWindowTitle(QStringLiteral("USB Connection"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);

    auto *layout = new QVBoxLayout(this);
    WindowVISTATabs = buildSteps("WindowVISTATabs", "VistaNextStep", true);
    WindowXPTabs = buildSteps("WindowXPTabs", "XPNextStep", false);
    layout->addWidget(WindowVISTATabs);
    layout->addWidget(WindowXPTabs);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *close = new QPushButton(QStringLiteral("&Close"), this);
    close->setObjectName(QStringLiteral("CloseButton"));
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    // Ties the dialog to the layout's size hint, so it shrinks to the visible tab set when the
    // other is hidden.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

// Major version 5, as in Windows XP, gives false; 6 and above give true, and so does a system
// other than Windows.
bool TUSBSetup::UsesNewerSystemSteps()
{
    const QOperatingSystemVersion system = QOperatingSystemVersion::current();
    return system.type() != QOperatingSystemVersion::Windows || system.majorVersion() > 5;
}

QTabWidget *TUSBSetup::buildSteps(const char *name, const char *nextPrefix, bool newerSystem)
{
    auto *tabs = new QTabWidget(this);
    tabs->setObjectName(QLatin1String(name));
    const int count = static_cast<int>(std::size(kSteps));
    for (int i = 0; i < count; ++i) {
        auto *page = new QWidget(tabs);
        auto *pageLayout = new QVBoxLayout(page);
        pageLayout->addWidget(new QLabel(QLatin1String(kSteps[i].first), page));
        pageLayout->addWidget(new QLabel(QLatin1String(newerSystem ? kSteps[i].second : kSteps[i].secondOlder), page));
        pageLayout->addStretch();
        // The last page has nowhere to go and gets no button: three steps give VistaNextStep1 and
        // VistaNextStep2 only.
        if (i + 1 < count) {
            auto *next = new QPushButton(QStringLiteral("&Next Step"), page);
            next->setObjectName(QLatin1String(nextPrefix) + QString::number(i + 1));
            // `tabs` is also the context object, so the connection ends with it, and `i` is
            // captured by value to keep each button's own target.
            connect(next, &QPushButton::clicked, tabs, [tabs, i] { tabs->setCurrentIndex(i + 1); });
            auto *row = new QHBoxLayout;
            row->addStretch();
            row->addWidget(next);
            pageLayout->addLayout(row);
        }
        tabs->addTab(page, QStringLiteral("Step %1").arg(i + 1));
    }
    return tabs;
}

void TUSBSetup::showEvent(QShowEvent *event)
{
    // Chosen before the base handler runs, so both sets are never seen together.
    const bool newer = UsesNewerSystemSteps();
    WindowVISTATabs->setVisible(newer);
    WindowXPTabs->setVisible(!newer);
    QDialog::showEvent(event);
}

} // namespace pemtra
