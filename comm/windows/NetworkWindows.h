#pragma once
// The windows of a network of drives that share the pumping duty: the
// node-by-node download, the tree of the network's nodes and the network scan.

#include "comm/NetworkDownload.h"

#include <QDialog>

class QLCDNumber;
class QLabel;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace pemtra {

// "Network Systems Configuration": downloads the parameter set into every node.
class TNetworkTransfer : public QDialog {
    Q_OBJECT
public:
    explicit TNetworkTransfer(QWidget *parent = nullptr);

    // Shows the window modally. A command that asked for the settings password
    // right before says so, and "&Start" then does not ask again during this
    // showing; every other showing asks on each Start.
    int ShowModal(bool passwordJustAsked = false);

    void GO1Click();
    void ESCCANCELClick();

    int32_t NodeCount() const { return m_nodeCount; }

    QLCDNumber *NodeAddressDisplay = nullptr;   // defined on the network
    QLCDNumber *NodeAddressDisplay2 = nullptr;  // programmed so far
    QPushButton *GO1 = nullptr;
    QPushButton *CancelButton = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormShow();

    int32_t m_nodeCount = 0;
    bool m_passwordAsked = false;
};

// "Network Tree": NetworkNodeTable as a tree; in pick mode it returns a node.
class TNWT : public QDialog {
    Q_OBJECT
public:
    explicit TNWT(QWidget *parent = nullptr);

    void NETWORKItemClicked(QTreeWidgetItem *item);
    void SelectDriveClick();
    void CANCELSCANClick();

    QTreeWidget *NETWORK = nullptr;
    QPushButton *SelectDrive = nullptr;
    QPushButton *CloseButton = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormShow();
};

// "Drive Network": waits for Cancel while "scanning" (no scan is made).
class TNETWSCAN : public QDialog {
    Q_OBJECT
public:
    explicit TNETWSCAN(QWidget *parent = nullptr);

    void ESCCANCELClick();
    bool Cancelled() const { return m_cancelled; }

    QLCDNumber *NodeAddressDisplay = nullptr;
    QLabel *LabelMaxNode = nullptr;
    QProgressBar *ProgressBar1 = nullptr;
    QPushButton *ESCCANCEL = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool m_cancelled = false;
};

// The node picked in the network tree, -1 for none.
int32_t SelectNetworkNode();

// The network scan dialog, made for this showing only. Leaves
// TransferState.Busy as it found it: a transfer that is running keeps its guard.
void ShowNetworkScanDialog();

extern TNetworkTransfer *NetworkTransfer;
extern TNWT *NWT;

} // namespace pemtra
