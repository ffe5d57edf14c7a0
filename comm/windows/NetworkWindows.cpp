/*
 * Builds and runs three modal dialogs: the download of parameters to one network node after
 * another, the tree of known nodes, and the wait window of the network scan. The download walks
 * the nodes from 1 upwards and asks the user, between nodes or after a failure, whether to go on.
 * The tree talks to its callers through the shared DialogResults record: NodePickMode decides how
 * it looks and reacts, and PickedNode carries the chosen node out. SelectNetworkNode must
 * therefore set both fields before it opens the tree.
 */
#include "comm/windows/NetworkWindows.h"

#include "comm/CommSettingsView.h"
#include "comm/CommState.h"
#include "platform/DialogResults.h"
#include "platform/MessageLayer.h"
#include "platform/ProgramOptions.h"
#include "platform/windows/ActionBoxes.h"
#include "platform/windows/ControlFactory.h"
#include "platform/windows/PasswordDialog.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLCDNumber>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace pemtra {

// Both pointers start out null; SelectNetworkNode checks NWT and answers -1 while no tree window
// exists.
TNetworkTransfer *NetworkTransfer = nullptr;
TNWT *NWT = nullptr;

namespace {

using platform::ModalResult;

// The display has two digits, so it can show 0 to 99; QLCDNumber emits overflow() for a wider
// value instead of showing it.
QLCDNumber *MakeNodeDisplay(QWidget *parent, const QString &name)
{
    auto *display = new QLCDNumber(2, parent);
    display->setObjectName(name);
    display->setSegmentStyle(QLCDNumber::Filled);
    display->setMinimumSize(60, 40);
    return display;
}

// Asks for plain text so that no caption is interpreted as rich text, and for word wrap so that
// the long instructions do not force a very wide dialog.
QLabel *MakeWrappedLabel(QWidget *parent, const QString &text)
{
    return platform::MakeLabel(parent, text, {.WordWrap = true, .PlainText = true});
}


} // namespace

TNetworkTransfer::TNetworkTransfer(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("NetworkTransfer"));
    setWindowTitle(QStringLiteral("Network Systems Configuration"));
    setModal(true);
    NodeAddressDisplay = MakeNodeDisplay(this, QStringLiteral("NodeAddressDisplay"));
    NodeAddressDisplay2 = MakeNodeDisplay(this, QStringLiteral("NodeAddressDisplay2"));
    GO1 = platform::MakeButton(this, QStringLiteral("GO1"), QStringLiteral("&Start"),
                               QStringLiteral("Transfer and write parameters to the drive"));
    CancelButton = platform::MakeButton(this, QStringLiteral("CancelButton"), QStringLiteral("&Cancel"));
    connect(GO1, &QPushButton::clicked, this, &TNetworkTransfer::GO1Click);
    connect(CancelButton, &QPushButton::clicked, this, &TNetworkTransfer::ESCCANCELClick);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(MakeWrappedLabel(
        this, QStringLiteral("Click the Start button to transfer all parameters to each of the Pemtra controllers on "
                             "the network. This program will automatically notify you when to connect the next "
                             "Pemtra controller to your computer.")));
    layout->addWidget(MakeWrappedLabel(
        this, QStringLiteral("The software will automatically set the correct node address for each of the Pemtra "
                             "controllers on the network.")));
    layout->addWidget(MakeWrappedLabel(this, QStringLiteral("Important Note:")));
    layout->addWidget(MakeWrappedLabel(
        this, QStringLiteral("1. Set parameter H5-01 (serial communication address) of each Pemtra controller to 1F "
                             "before continuing.")));
    layout->addWidget(MakeWrappedLabel(
        this, QStringLiteral("2. Recycle the power of the Pemtra controller after changing H5-01 (1F is its "
                             "default).")));
    auto *connection = new QHBoxLayout;
    // The captions stand side by side in list order, as a sketch of the possible connections from
    // computer to controller.
    for (const char *text : {"Serial Port  or", "USB/Serial Converter", "CN1", "RS232", "or", "Ethernet Option",
                             "Ethernet Network", "EX410 / EX420"})
        connection->addWidget(MakeWrappedLabel(this, QString::fromLatin1(text)));
    layout->addLayout(connection);
    auto *counts = new QHBoxLayout;
    counts->addWidget(MakeWrappedLabel(this, QStringLiteral("Pemtra controllers defined on the network:")));
    counts->addWidget(NodeAddressDisplay);
    counts->addWidget(MakeWrappedLabel(this, QStringLiteral("Pemtra controllers currently programmed:")));
    counts->addWidget(NodeAddressDisplay2);
    layout->addLayout(counts);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(GO1);
    buttons->addWidget(CancelButton);
    layout->addLayout(buttons);
}

// exec() blocks until the dialog closes, so the flag is in force for exactly one showing. Clearing
// it afterwards makes a later showing through plain exec() ask for the password again.
int TNetworkTransfer::ShowModal(bool passwordJustAsked)
{
    m_passwordAsked = passwordJustAsked;
    const int result = exec();
    m_passwordAsked = false;
    return result;
}

// Fills in the counts before the base class handles the event, so the dialog does not appear with
// the figures of an earlier showing.
void TNetworkTransfer::showEvent(QShowEvent *event)
{
    FormShow();
    QDialog::showEvent(event);
}

void TNetworkTransfer::FormShow()
{
    NodeAddressDisplay2->display(0);
    const int32_t count = NetworkNodeCountSetting();
    // On a negative setting the method leaves early: m_nodeCount and the first display keep what
    // they held before, which is 0 for the count if no showing has set it yet.
    if (count < 0) return;
    m_nodeCount = count;
    NodeAddressDisplay->display(count);
}

// Writes the parameter set to nodes 1 to m_nodeCount in turn. The early returns leave the dialog
// open, so the user can press Start again; the run then begins at node 1, not at the node where it
// stopped. Only a complete run reaches accept().
void TNetworkTransfer::GO1Click()
{
    // The order of the test matters: when the password was asked just before the showing, the
    // short circuit skips the second question.
    if (!m_passwordAsked && !SettingsPasswordGranted(ProgramOptions.PasswordForDrive)) return;
    NodeAddressDisplay2->display(0);
    if (NetworkDownloadRefused(m_nodeCount)) return;
    // This object must stay a named local: it lives through the whole loop and the closing
    // message, and is destroyed on each way out from here on, including the returns inside the
    // loop.
    const NetworkDownloadScope scope;
    // The loop header has no increment because a node number only advances after a successful
    // transfer. With three nodes and one failure at node 2, answering Yes gives the sequence 1, 2,
    // 2, 3.
    for (int32_t node = 1; node <= m_nodeCount;) {
        if (TransferParametersToNode(node)) {
            NodeAddressDisplay2->display(node);
            // Over a cable the user has to move the plug to the next controller, so the loop waits
            // here for OK; over TCP the message is skipped and the next node follows at once. Any
            // other answer ends the run, although the node just written already counts as
            // programmed.
            if (ActiveMedium() != LinkMedium::Tcp &&
                TShowMessageVK3::Execute(QStringLiteral("Unplug cable from the Pemtra controller, insert the digital "
                                                        "operator and turn-off power to the Pemtra Controller."),
                                         QStringLiteral("Parameter transfer succesful!"), 1) != ModalResult::Ok)
                return;
            ++node;
        } else if (TShowMessageVK3::Execute(QStringLiteral("Parameter Transfer to the Pemtra ") + QString::number(node) +
                                                QStringLiteral(" controller failed."),
                                            QStringLiteral("Try again?"), 3) != ModalResult::Yes) {
            // Any answer but Yes gives up; the second display still shows the last node that
            // succeeded.
            return;
        }
    }
    TShowMessageVK4::Execute(QString(), QStringLiteral("To complete setup, power up all Pemtra controllers in the system."),
                             0);
    accept();
}

void TNetworkTransfer::ESCCANCELClick() { reject(); }

TNWT::TNWT(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("NWT"));
    setWindowTitle(QStringLiteral("Network Tree"));
    setModal(true);
    NETWORK = new QTreeWidget(this);
    NETWORK->setObjectName(QStringLiteral("NETWORK"));
    NETWORK->setHeaderHidden(true);
    SelectDrive = platform::MakeButton(this, QStringLiteral("SelectDrive"), QStringLiteral("&Select node"));
    CloseButton = platform::MakeButton(this, QStringLiteral("CloseButton"), QStringLiteral("&Close"));
    // The signal also delivers the clicked column; the lambda drops it because the tree has a
    // single column of text.
    connect(NETWORK, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item) { NETWORKItemClicked(item); });
    connect(SelectDrive, &QPushButton::clicked, this, &TNWT::SelectDriveClick);
    connect(CloseButton, &QPushButton::clicked, this, &TNWT::CANCELSCANClick);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(SelectDrive);
    buttons->addWidget(CloseButton);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(NETWORK, 1);
    layout->addLayout(buttons);
    resize(360, 420);
}

void TNWT::showEvent(QShowEvent *event)
{
    FormShow();
    QDialog::showEvent(event);
}

// Rebuilds the tree from NetworkNodeTable on each showing, so changes to the table since the last
// one appear. NETWORKItemClicked parses the texts made here, so their format must change in both
// places together.
void TNWT::FormShow()
{
    SelectDrive->setVisible(DialogResults.NodePickMode);
    // In pick mode the title is left alone because SelectNetworkNode has already set its own;
    // otherwise that title would remain from an earlier pick.
    if (!DialogResults.NodePickMode) setWindowTitle(QStringLiteral("Network Tree"));
    // clear() deletes the old items, so no pointer to an item may be kept across showings. The new
    // items belong to the tree through their parents.
    NETWORK->clear();
    auto *root = new QTreeWidgetItem(NETWORK, {QStringLiteral("DRIVE MASTER NETWORK")});
    // Nodes are numbered from 1, and the same number indexes the table; entry 0 is not shown.
    for (int i = 1; i <= NetworkNodeTableRecord::NodeCount; ++i) {
        const NetworkNode &node = NetworkNodeTable.Nodes[static_cast<size_t>(i)];
        if (!node.Present) continue;
        // Pads the number to three digits, for example 7 to "007", so that it can be read back
        // from the first three characters.
        const QString number = QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0'));
        auto *item = new QTreeWidgetItem(root, {number + QStringLiteral(" Pemtra: ") + node.Name});
        // The revision is stored in hundredths: 1034 appears as "10.34".
        new QTreeWidgetItem(item, {number + QStringLiteral(": Firmware Rev.#") +
                                       QString::number(node.FirmwareRevision / 100.0, 'f', 2)});
    }
    root->setExpanded(true);
}

void TNWT::NETWORKItemClicked(QTreeWidgetItem *item)
{
    // Forgets the previous pick first, so that a click on the root line, which matches neither
    // pattern below, leaves no node chosen.
    DialogResults.PickedNode = -1;
    if (!DialogResults.NodePickMode || !item) return;
    const QString text = item->text(0).left(30);
    // A node line and the firmware line below it both start with the node number, so a click on
    // either picks the same node.
    if (text.contains(QStringLiteral(" Pemtra"), Qt::CaseInsensitive) ||
        text.contains(QStringLiteral(": Firmware Rev.#"), Qt::CaseInsensitive)) {
        bool ok = false;
        // toInt() reads base 10 by default, so "007" gives 7 and the leading zeros do not matter.
        const int32_t node = text.left(3).toInt(&ok);
        if (ok) DialogResults.PickedNode = node;
    }
}

void TNWT::SelectDriveClick()
{
    // Keeps the window open until a node line has been clicked; -1 stands for no pick.
    if (DialogResults.PickedNode <= 0) {
        platform::showMessage(platform::MessageIcon::Information, QStringLiteral("Please select Network node first!"));
        return;
    }
    accept();
}

void TNWT::CANCELSCANClick() { reject(); }

TNETWSCAN::TNETWSCAN(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("NETWSCAN"));
    setWindowTitle(QStringLiteral("Drive Network"));
    setModal(true);
    NodeAddressDisplay = MakeNodeDisplay(this, QStringLiteral("NodeAddressDisplay"));
    // The maximum is read once, at construction. That suffices because ShowNetworkScanDialog
    // builds a new dialog for each showing.
    LabelMaxNode = platform::MakeLabel(this, QString::number(ProgramOptions.ScanNodeCount),
                                       {.Name = QStringLiteral("LabelMaxNode")});
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ESCCANCEL = platform::MakeButton(this, QStringLiteral("ESCCANCEL"), QStringLiteral("&Cancel"));
    connect(ESCCANCEL, &QPushButton::clicked, this, &TNETWSCAN::ESCCANCELClick);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(platform::MakeLabel(this, QStringLiteral("Scanning Network, Please wait...")));
    auto *node = new QHBoxLayout;
    node->addWidget(platform::MakeLabel(this, QStringLiteral("Node Address:")));
    node->addWidget(NodeAddressDisplay);
    node->addWidget(platform::MakeLabel(this, QStringLiteral("Maximum Node to Scan:")));
    node->addWidget(LabelMaxNode);
    layout->addLayout(node);
    layout->addWidget(ProgressBar1);
    layout->addWidget(ESCCANCEL, 0, Qt::AlignRight);
}

void TNETWSCAN::showEvent(QShowEvent *event)
{
    m_cancelled = false;
    QDialog::showEvent(event);
}

void TNETWSCAN::ESCCANCELClick()
{
    // Set before the dialog closes, so Cancelled() already answers true when exec() returns.
    m_cancelled = true;
    reject();
}

int32_t SelectNetworkNode()
{
    // Both fields must be set before exec(), because FormShow reads the mode while the window is
    // being shown and SelectDriveClick tests the pick.
    DialogResults.PickedNode = -1;
    DialogResults.NodePickMode = true;
    if (!NWT) return -1;
    NWT->setWindowTitle(QStringLiteral("Select Network Node"));
    NWT->exec();
    return DialogResults.PickedNode;
}

void ShowNetworkScanDialog()
{
    // The dialog lives on the stack and is gone when the function returns. Its parent is whichever
    // window is active, or none if the program has no active window.
    TNETWSCAN dialog(QApplication::activeWindow());
    dialog.exec();
}

} // namespace pemtra
