// Building the controls of "Communications Setup": the two tabs with their
// groups. Behaviour is in SerialSetupWindow.cpp.

#include "comm/windows/SerialSetupWindow.h"

#include "platform/windows/ControlFactory.h"
#include "platform/windows/HelpTopics.h"
#include "comm/CommSettingsStore.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace pemtra {

namespace {

// Creates a widget and gives it its object name in one step. The remaining arguments go unchanged
// to the widget's constructor, so a parent passed among them becomes the owner; without one the
// caller has to see to ownership.
template <typename Widget, typename... Args>
Widget *named(const QString &name, Args &&...args)
{
    auto *widget = new Widget(std::forward<Args>(args)...);
    widget->setObjectName(name);
    return widget;
}

// Makes a label that looks like a link and opens a PDF document. The target "pdf" is only a
// placeholder that makes the text clickable; the document comes from fileName. The lambda keeps
// the bare pointer, not a copy of the text, so fileName must outlive the label, as a string
// constant does. The caption is escaped because the label renders it as HTML.
QLabel *manualLink(const QString &name, const QString &caption, const char *fileName, QWidget *parent)
{
    auto *link = named<QLabel>(name, QStringLiteral("<a href=\"pdf\">%1</a>").arg(caption.toHtmlEscaped()), parent);
    link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    QObject::connect(link, &QLabel::linkActivated, link, [fileName] { OpenPdfDocument(QLatin1String(fileName)); });
    return link;
}

} // namespace

// Builds the serial tab and stores the controls that other methods need in members. The page is
// returned without a parent, so the caller must put it into a widget that takes ownership.
QWidget *TSerialsetup::buildSerialPage()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);

    auto *type = new QGroupBox(QStringLiteral(" Connection Type "), page);
    auto *typeLayout = new QGridLayout(type);
    RS232L = named<QRadioButton>(QStringLiteral("RS232L"), QStringLiteral("Direct link (Operator / RS422 / RS485)"), type);
    RS232L->setChecked(true);
    auto *rs485 = named<QRadioButton>(QStringLiteral("RS485L"), QStringLiteral("RS485 (2 Wire multi-drop)"), type);
    auto *rs422 = named<QRadioButton>(QStringLiteral("RS422L"), QStringLiteral("RS422 (4-Wire)"), type);
    // The two other connection types exist but are not offered. With them hidden, the user cannot
    // move the selection away from RS232L, since clicking a checked radio button of an exclusive
    // set does not clear it.
    rs485->hide();
    rs422->hide();
    ECHOB = named<QCheckBox>(QStringLiteral("ECHOB"), QStringLiteral("Echo Back Suppression"), type);
    RTSControl = named<QCheckBox>(QStringLiteral("RTSControl"), QStringLiteral("RTS Control"), type);
    RTSControl->setToolTip(QStringLiteral("When checked RTS signal will be raised before start of the transmit operation "
                                          "and RTS line will be cleared immediately after the transmission ends."));
    auto *usb = named<QToolButton>(QStringLiteral("Image33"), type);
    usb->setIcon(style()->standardIcon(QStyle::SP_MessageBoxInformation));
    usb->setToolTip(QStringLiteral("Click here for USB converter information"));
    usb->setAutoRaise(true);
    connect(usb, &QToolButton::clicked, this, &TSerialsetup::BitBtn1Click);
    typeLayout->addWidget(RS232L, 0, 0);
    typeLayout->addWidget(rs485, 1, 0);
    typeLayout->addWidget(rs422, 2, 0);
    typeLayout->addWidget(ECHOB, 3, 0);
    typeLayout->addWidget(RTSControl, 4, 0);
    // Spans all five rows of the group, which centres the button beside the options.
    typeLayout->addWidget(usb, 0, 1, 5, 1, Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(type);

    auto *setup = new QGroupBox(QStringLiteral(" Setup "), page);
    auto *setupLayout = new QGridLayout(setup);
    QStringList ports;
    // The list starts with "Com1", so a port's position is its number minus one: "Com4" is at
    // position 3.
    for (int n = 1; n <= kSerialPortCount; ++n) ports << QStringLiteral("Com%1").arg(n);
    Comport = platform::MakeList(setup, QStringLiteral("Comport"), ports);
    BAUDR = platform::MakeList(setup, QStringLiteral("BAUDR"),
                               {QStringLiteral("2400"), QStringLiteral("4800"), QStringLiteral("9600"),
                                QStringLiteral("19200")});
    PARITY =
        platform::MakeList(setup, QStringLiteral("PARITY"),
                           {QStringLiteral("No Parity"), QStringLiteral("Odd Parity"), QStringLiteral("Even Parity")});
    STOPBITS = platform::MakeList(setup, QStringLiteral("STOPBITS"), {QStringLiteral("1"), QStringLiteral("2")});
    DATAFORMAT = platform::MakeList(setup, QStringLiteral("DATAFORMAT"), {kDataFormat7, kDataFormat8});
    Address = platform::MakeEdit(setup, QStringLiteral("Address"), 3);
    BaseAddress = platform::MakeEdit(setup, QStringLiteral("BaseAddress"));
    // These three controls are created and placed although the user does not see them, so their
    // member pointers are valid for code that reads or sets them. Hidden widgets take no space in
    // the layout, so the third grid row collapses.
    STOPBITS->hide();
    DATAFORMAT->hide();
    BaseAddress->hide();
    setupLayout->addWidget(Comport, 0, 0);
    setupLayout->addWidget(BAUDR, 0, 1);
    setupLayout->addWidget(PARITY, 0, 2);
    setupLayout->addWidget(new QLabel(QStringLiteral("Serial Communication Address (H5-01)"), setup), 1, 0, 1, 2);
    setupLayout->addWidget(Address, 1, 2);
    setupLayout->addWidget(STOPBITS, 2, 0);
    setupLayout->addWidget(DATAFORMAT, 2, 1);
    setupLayout->addWidget(BaseAddress, 2, 2);
    layout->addWidget(setup);

    auto *timing = new QGroupBox(QStringLiteral(" Connection Timing  "), page);
    auto *timingLayout = new QGridLayout(timing);
    RESPONSE = platform::MakeEdit(timing, QStringLiteral("RESPONSE"));
    TRANSMIT_DELAY = platform::MakeEdit(timing, QStringLiteral("TRANSMIT_DELAY"));
    timingLayout->addWidget(new QLabel(QStringLiteral("Response Delay:"), timing), 0, 0);
    timingLayout->addWidget(RESPONSE, 0, 1);
    timingLayout->addWidget(new QLabel(QStringLiteral("ms."), timing), 0, 2);
    timingLayout->addWidget(new QLabel(QStringLiteral("Transmission Delay:"), timing), 1, 0);
    timingLayout->addWidget(TRANSMIT_DELAY, 1, 1);
    timingLayout->addWidget(new QLabel(QStringLiteral("ms."), timing), 1, 2);
    layout->addWidget(timing);

    ListStatusSer = named<QListWidget>(QStringLiteral("ListStatusSer"), page);
    layout->addWidget(ListStatusSer);
    return page;
}

// Builds the Ethernet tab. The arrays of station controls share one index: 0 is the direct
// connection made here, and 1 upwards are the rows made by buildStationGrid. Like the serial page,
// the result has no parent yet.
QWidget *TSerialsetup::buildEthernetPage()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);

    auto *documentation = new QGroupBox(QStringLiteral(" Documentation "), page);
    auto *docLayout = new QVBoxLayout(documentation);
    docLayout->addWidget(manualLink(QStringLiteral("EX410Link"), QStringLiteral("Ethernet Card Option Manual EX410 (PDF)"),
                                    PdfDocument::ModbusTcpCardManual, documentation));
    docLayout->addWidget(manualLink(QStringLiteral("EX420Link"), QStringLiteral("Ethernet Card Option Manual EX420 (PDF)"),
                                    PdfDocument::EtherNetIpCardManual, documentation));
    layout->addWidget(documentation);

    auto *setup = new QGroupBox(QStringLiteral(" Setup "), page);
    auto *setupLayout = new QVBoxLayout(setup);
    // Radio buttons exclude each other by themselves only among siblings, but the direct button
    // and the station buttons have different parents; the group makes them one exclusive set. It
    // must exist before buildStationGrid runs, because that method adds its buttons to it.
    m_stations = new QButtonGroup(this);

    auto *direct = new QGridLayout;
    m_stationButtons[0] = named<QRadioButton>(QStringLiteral("DEFAULT_IP"), QStringLiteral("Direct IP Connection"), setup);
    m_hosts[0] = platform::MakeEdit(setup, QStringLiteral("IPADDR"), EthernetStationTableRecord::HostLength);
    m_ports[0] = named<QLineEdit>(QStringLiteral("FixedPort502"), QString::number(EthernetStationTableRecord::DirectPort), setup);
    // The direct connection uses a fixed port, so the field shows the number but takes no input.
    m_ports[0]->setEnabled(false);
    m_transmitIp[0] = platform::MakeEdit(setup, QStringLiteral("TRANSMIT_DELAY_IP"));
    m_responseIp[0] =
        platform::MakeEdit(setup, QStringLiteral("RESPONSE_DELAY_IP"), EthernetStationTableRecord::ResponseDelayLength);
    // The id equals the index into the control arrays, so the id of the checked button leads
    // straight to its fields.
    m_stations->addButton(m_stationButtons[0], 0);
    const QStringList headings{QStringLiteral("IP Address"), QStringLiteral("Port"), QStringLiteral("Transmission Delay"),
                               QStringLiteral("Response Delay")};
    // The radio button below spans columns 0 and 1, so the headings start at column 2: "IP
    // Address" lands in column 2 above the host field and "Response Delay" in column 5.
    for (int column = 0; column < headings.size(); ++column)
        direct->addWidget(new QLabel(headings[column], setup), 0, column + 2);
    direct->addWidget(m_stationButtons[0], 1, 0, 1, 2);
    direct->addWidget(m_hosts[0], 1, 2);
    direct->addWidget(m_ports[0], 1, 3);
    direct->addWidget(m_transmitIp[0], 1, 4);
    direct->addWidget(m_responseIp[0], 1, 5);
    setupLayout->addLayout(direct);

    // The station rows and the panel that covers them share one place.
    auto *place = new QWidget(setup);
    auto *placeLayout = new QGridLayout(place);
    placeLayout->setContentsMargins(0, 0, 0, 0);
    // The grid comes back without a parent; the next line hands it to the shared place, which then
    // owns it.
    m_stationRows = buildStationGrid();
    m_stationRows->setParent(place);
    // Created after the station rows have joined the same parent, so it lies above them in the
    // stacking order. Swapping these steps would put the rows on top and the button beneath them.
    AdvancedPanel = named<QWidget>(QStringLiteral("AdvancedPanel"), place);
    auto *panelLayout = new QVBoxLayout(AdvancedPanel);
    auto *advanced = named<QPushButton>(QStringLiteral("Advanced"), QStringLiteral("Advanced &Settings"), AdvancedPanel);
    connect(advanced, &QPushButton::clicked, this, &TSerialsetup::AdvancedClick);
    // The equal stretches above and below keep the button in the middle of the panel, whatever
    // height the station rows give it.
    panelLayout->addStretch();
    panelLayout->addWidget(advanced, 0, Qt::AlignCenter);
    panelLayout->addStretch();
    // Both widgets go into the same cell, so they get the same area and the tab keeps its size
    // whichever of them is visible.
    placeLayout->addWidget(m_stationRows, 0, 0);
    placeLayout->addWidget(AdvancedPanel, 0, 0);
    setupLayout->addWidget(place);
    layout->addWidget(setup);

    ListStatus = named<QListWidget>(QStringLiteral("ListStatus"), page);
    layout->addWidget(ListStatus);
    return page;
}

// Builds the rows for the named stations and fills the control arrays from index 1. The widget has
// no parent on return, and m_stations must already exist.
QWidget *TSerialsetup::buildStationGrid()
{
    auto *rows = new QWidget;
    auto *grid = new QGridLayout(rows);
    grid->setContentsMargins(0, 0, 0, 0);
    // Starts at 1 because index 0 belongs to the direct connection. That entry gets no name field
    // in either builder, so code that walks m_names has to start at 1 as well.
    for (int row = 1; row < kStationRows; ++row) {
        // The row number ends each object name, for example "S3", "Station3" and "IP3" for row 3,
        // so a control can be found by name.
        const QString n = QString::number(row);
        m_stationButtons[row] = named<QRadioButton>(QStringLiteral("S") + n, rows);
        m_names[row] = platform::MakeEdit(rows, QStringLiteral("Station") + n, EthernetStationTableRecord::NameLength);
        m_hosts[row] = platform::MakeEdit(rows, QStringLiteral("IP") + n, EthernetStationTableRecord::HostLength);
        m_ports[row] = platform::MakeEdit(rows, QStringLiteral("Port") + n, EthernetStationTableRecord::PortLength);
        m_transmitIp[row] = platform::MakeEdit(rows, QStringLiteral("TRANSMIT_DELAY_IP") + n);
        m_responseIp[row] = platform::MakeEdit(rows, QStringLiteral("RESPONSE_DELAY_IP") + n,
                                               EthernetStationTableRecord::ResponseDelayLength);
        // Continues the ids after the direct connection's 0, again equal to the array index.
        m_stations->addButton(m_stationButtons[row], row);
        // Grid row 0 stays empty and takes no height; the columns follow the order of the direct
        // connection's fields, with the station name in column 1.
        grid->addWidget(m_stationButtons[row], row, 0);
        grid->addWidget(m_names[row], row, 1);
        grid->addWidget(m_hosts[row], row, 2);
        grid->addWidget(m_ports[row], row, 3);
        grid->addWidget(m_transmitIp[row], row, 4);
        grid->addWidget(m_responseIp[row], row, 5);
    }
    return rows;
}

} // namespace pemtra
