#pragma once
// "Communications Setup": how the program reaches the drive, serial link or
// Modbus/TCP to the direct address or one of eight stations. Created once at
// start and kept for the whole run; while it exists its medium buttons SER1
// and SER2 tell every other part which medium is in use. The settings logic is
// in CommSettingsActions.h; this window maps it to its controls.

#include "comm/CommSettingsView.h"

#include <QDialog>
#include <array>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QToolButton;
class QWidget;

namespace pemtra {

class TSerialsetup : public QDialog, public CommSettingsView {
    Q_OBJECT

public:
    explicit TSerialsetup(QWidget *parent = nullptr);
    ~TSerialsetup() override;

    // Loads the stored settings into the window; runs when it is shown and is
    // called by commands that open the link with the stored settings.
    void FormShow() override;
    // Refills the line and timing fields from CommSettings and the status
    // lists from the ports; runs when the window is first activated after
    // being shown.
    void FormActivate();

    void OKBTNClick();
    void CANCELClick();
    void HELPClick();
    void TestComClick();
    void CommunicationPageChange(int index);
    void SER1Click();
    void SER2Click();
    void ECHOBClick(bool checked);
    void AdvancedClick();
    void BitBtn1Click();  // the USB converter picture

    // The fields as they stand, and filling them.
    CommSettingsForm form() const;
    void setForm(const CommSettingsForm &form);

    // 0 SER1, 1 SER2, 2 SER3, 3 SER4, -1 none.
    int checkedMedium() const;

    // What the drive link reads of the window while it exists.
    int SelectedMedium() const override { return checkedMedium(); }
    CommSettingsForm Form() const override { return form(); }


protected:
    void showEvent(QShowEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildSerialPage();
    QWidget *buildEthernetPage();
    QWidget *buildStationGrid();
    void fillLineFields(const CommSettingsForm &form);
    void showMediumTab();
    void setAdvancedPanelShown(bool shown);
    // The controls that would start another wait or close the window are off while one runs.
    void setWaiting(bool waiting);
    void refreshStatusLists();
    void runFieldCheck(QLineEdit *edit);

    QTabWidget *CommunicationPage = nullptr;
    QRadioButton *SER1 = nullptr;
    QRadioButton *SER2 = nullptr;
    QRadioButton *SER3 = nullptr;
    QRadioButton *SER4 = nullptr;
    QButtonGroup *m_media = nullptr;
    QPushButton *OkBtn = nullptr;
    QPushButton *CANCEL = nullptr;
    QPushButton *HELP = nullptr;
    QPushButton *TestCom = nullptr;
    QProgressBar *PBAR1 = nullptr;
    QLabel *StatusText = nullptr;  // says that the link is being opened or tested

    QRadioButton *RS232L = nullptr;
    QCheckBox *ECHOB = nullptr;
    QCheckBox *RTSControl = nullptr;
    QComboBox *Comport = nullptr;
    QComboBox *BAUDR = nullptr;
    QComboBox *PARITY = nullptr;
    QComboBox *STOPBITS = nullptr;
    QComboBox *DATAFORMAT = nullptr;
    QLineEdit *Address = nullptr;
    QLineEdit *BaseAddress = nullptr;
    QLineEdit *RESPONSE = nullptr;
    QLineEdit *TRANSMIT_DELAY = nullptr;
    QListWidget *ListStatusSer = nullptr;

    QButtonGroup *m_stations = nullptr;
    std::array<QRadioButton *, kStationRows> m_stationButtons{};  // DEFAULT_IP, S1..S8
    std::array<QLineEdit *, kStationRows> m_hosts{};              // IPADDR, IP1..IP8
    std::array<QLineEdit *, kStationRows> m_ports{};              // FixedPort502, Port1..Port8
    std::array<QLineEdit *, kStationRows> m_names{};              // -, Station1..Station8
    std::array<QLineEdit *, kStationRows> m_transmitIp{};
    std::array<QLineEdit *, kStationRows> m_responseIp{};
    QWidget *m_stationRows = nullptr;
    QWidget *AdvancedPanel = nullptr;
    QListWidget *ListStatus = nullptr;

    bool m_activatedSinceShow = false;
};

} // namespace pemtra
