/*
 * Carries the communication settings between the window's controls and the settings functions,
 * with CommSettingsForm as the carrier in both directions. Showing the window loads the stored
 * settings through setForm(), and the first activation after that refills the line fields and the
 * status lists. Accept and Test read the controls with form() and pass the result on, while the
 * buttons that could start a second wait are off. The checked button of m_media holds the medium:
 * the tabs set it and checkedMedium() reports it. Writes from code go through helpers that block
 * signals, and an event filter checks keys and focus changes in the watched fields.
 */
#include "comm/windows/SerialSetupWindow.h"

#include "platform/windows/ControlFactory.h"
#include "platform/windows/ExceptionHandler.h"
#include "platform/windows/HelpTopics.h"
#include "comm/CommSettingsView.h"
#include "comm/LinkOpening.h"
#include "comm/CommSettingsView.h"
#include "comm/CommSettingsActions.h"
#include "comm/CommSettingsChecks.h"
#include "comm/CommStatusLists.h"
#include "comm/DriveLink.h"
#include "comm/RequestLayer.h"
#include "comm/windows/UsbSetupWindow.h"
#include "comm/CommState.h"
#include "platform/windows/BusyIndicator.h"
#include "platform/MessageLayer.h"
#include "platform/ProgramEvents.h"
#include "platform/SerialPortLayer.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace pemtra {

namespace {

// These indexes must match the order of the addTab() calls in the constructor, since
// showMediumTab() sets the page by them and CommunicationPageChange() picks the medium by them.
constexpr int kSerialTab = 0;
constexpr int kEthernetTab = 1;

void setTextQuietly(QLineEdit *edit, const QString &text)
{
    // An equal text is left alone because QLineEdit::setText() would move the cursor to the end
    // and drop the selection and the undo history even when nothing changes.
    if (!edit || edit->text() == text) return;
    const QSignalBlocker blocker(edit);
    edit->setText(text);
}

void setIndexQuietly(QComboBox *combo, int index)
{
    // An index of -1 leaves the combo without a choice; that is what findText() gives for a text
    // missing from the list.
    const QSignalBlocker blocker(combo);
    combo->setCurrentIndex(index);
}

void setCheckedQuietly(QCheckBox *box, bool checked)
{
    const QSignalBlocker blocker(box);
    box->setChecked(checked);
}

// Checks the button of `id` in an exclusive group; an id without a button unchecks all.
void checkInGroup(QButtonGroup *group, int id)
{
    // This silences the group only. The buttons still emit their own signals, but the medium
    // handlers hang on clicked, which setChecked() does not emit.
    const QSignalBlocker blocker(group);
    if (QAbstractButton *button = group->button(id)) {
        button->setChecked(true);
        return;
    }
    // An exclusive group refuses to uncheck its checked button, so exclusivity is lifted for the
    // loop and put back after it. checkedId() is then -1.
    group->setExclusive(false);
    for (QAbstractButton *button : group->buttons()) button->setChecked(false);
    group->setExclusive(true);
}

// Focus that moves between the window's own controls; not the window losing or
// regaining the focus as a whole, and not a popup or a box opening above it.
bool movesWithinWindow(const QFocusEvent *event)
{
    // Without this test the warning box opened by runFieldCheck() would take the focus from the
    // field and start another check of the same field.
    return event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason;
}

} // namespace

TSerialsetup::TSerialsetup(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Serialsetup"));
    setWindowTitle(QStringLiteral("Communications Setup"));
    InstallExceptionHandler(QLatin1String(ProgramAbortedText));

    auto *layout = new QVBoxLayout(this);

    // The medium buttons are not shown: the tabs check them.
    auto *panel1 = new QWidget(this);
    panel1->setObjectName(QStringLiteral("Panel1"));
    auto *panelLayout = new QHBoxLayout(panel1);
    SER1 = new QRadioButton(QStringLiteral("Direct Serial Link"), panel1);
    SER2 = new QRadioButton(QStringLiteral("Ethernet MODBUS/TCP"), panel1);
    SER3 = new QRadioButton(QStringLiteral("Radio Link"), panel1);
    SER4 = new QRadioButton(QStringLiteral("TCP/IP Connection"), panel1);
    m_media = new QButtonGroup(this);
    int id = 0;
    // Ids follow the list order from 0 while the object names count from 1, so SER2 gets id 1.
    // checkedMedium() returns these ids, and reordering the list would change what it reports.
    for (QRadioButton *button : {SER1, SER2, SER3, SER4}) {
        button->setObjectName(QStringLiteral("SER%1").arg(id + 1));
        m_media->addButton(button, id++);
        panelLayout->addWidget(button);
    }
    SER3->hide();
    SER4->hide();
    SER1->setChecked(true);
    connect(SER1, &QRadioButton::clicked, this, &TSerialsetup::SER1Click);
    connect(SER2, &QRadioButton::clicked, this, &TSerialsetup::SER2Click);
    panel1->hide();
    layout->addWidget(panel1);

    CommunicationPage = new QTabWidget(this);
    CommunicationPage->setObjectName(QStringLiteral("CommunicationPage"));
    CommunicationPage->addTab(buildSerialPage(), QStringLiteral("Serial RS232/RS485"));
    CommunicationPage->addTab(buildEthernetPage(), QStringLiteral("Ethernet"));
    // Connected after both tabs are in, because adding the first tab already changes the current
    // page and would run the handler during construction.
    connect(CommunicationPage, &QTabWidget::currentChanged, this, &TSerialsetup::CommunicationPageChange);
    layout->addWidget(CommunicationPage);

    auto *testPanel = new QHBoxLayout;
    TestCom = platform::MakeButton(this, QStringLiteral("TestCom"), QStringLiteral("&Test"),
                                   QStringLiteral("Click here to test communication"));
    PBAR1 = new QProgressBar(this);
    PBAR1->setObjectName(QStringLiteral("PBAR1"));
    PBAR1->setRange(0, 100);
    PBAR1->setValue(0);
    PBAR1->setTextVisible(false);
    PBAR1->setToolTip(QStringLiteral("Communication LED Test Bar"));
    testPanel->addWidget(TestCom);
    testPanel->addWidget(new QLabel(QStringLiteral("0%"), this));
    testPanel->addWidget(PBAR1, 1);
    testPanel->addWidget(new QLabel(QStringLiteral("100%"), this));
    layout->addLayout(testPanel);

    StatusText = new QLabel(this);
    StatusText->setObjectName(QStringLiteral("StatusText"));
    StatusText->setMinimumHeight(StatusText->fontMetrics().height());
    layout->addWidget(StatusText);

    auto *buttons = new QHBoxLayout;
    OkBtn = platform::MakeButton(this, QStringLiteral("OkBtn"), QStringLiteral("&Accept - Open Comm."),
                                 QStringLiteral("Open communication channel."));
    CANCEL = platform::MakeButton(this, QStringLiteral("CANCEL"), QStringLiteral("&Cancel - Close Comm."),
                                  QStringLiteral("Close communication channel."));
    HELP = platform::MakeButton(this, QStringLiteral("HELP"), QStringLiteral("&Help"));
    for (QPushButton *button : {OkBtn, CANCEL, HELP}) buttons->addWidget(button);
    layout->addLayout(buttons);

    connect(OkBtn, &QPushButton::clicked, this, &TSerialsetup::OKBTNClick);
    connect(CANCEL, &QPushButton::clicked, this, &TSerialsetup::CANCELClick);
    connect(HELP, &QPushButton::clicked, this, &TSerialsetup::HELPClick);
    connect(TestCom, &QPushButton::clicked, this, &TSerialsetup::TestComClick);
    // ECHOB and the edits watched below come from the page builders, so both pages have to be
    // built before this point.
    connect(ECHOB, &QCheckBox::clicked, this, &TSerialsetup::ECHOBClick);

    // Field checks when a field is entered and left, and the keys each field takes.
    std::vector<QLineEdit *> watched{Address, BaseAddress, RESPONSE, TRANSMIT_DELAY, m_ports[1]};
    for (int row = 0; row < kStationRows; ++row) {
        watched.push_back(m_hosts[row]);
        watched.push_back(m_transmitIp[row]);
        watched.push_back(m_responseIp[row]);
    }
    // Only edits in this list reach the key and focus checks of eventFilter(); a new field has to
    // be added here to get them.
    for (QLineEdit *edit : watched) edit->installEventFilter(this);

    InitTransactionId();
    ConnectPortStatusEvents();
    RegisterCommSettingsView(this);
    // The signal tells of later changes only, so the lists are filled once by hand right after
    // connecting.
    connect(&ProgramEvents::instance(), &ProgramEvents::commStatusChanged, this, &TSerialsetup::refreshStatusLists);
    refreshStatusLists();
    setForm(FormFromSettings());
}

TSerialsetup::~TSerialsetup()
{
    // Takes back the pointer registered in the constructor, so that nobody asks a destroyed window
    // for its medium or form.
    RegisterCommSettingsView(nullptr);
}

int TSerialsetup::checkedMedium() const { return m_media->checkedId(); }

// Most choices travel as indexes and are -1 when nothing is chosen; the data format travels as its
// text. Row 0 has no name edit, so its name stays empty.
CommSettingsForm TSerialsetup::form() const
{
    CommSettingsForm f;
    f.CheckedMedium = m_media->checkedId();
    f.StationIndex = m_stations->checkedId();
    f.PortIndex = Comport->currentIndex();
    f.BaudRateIndex = BAUDR->currentIndex();
    f.ParityIndex = PARITY->currentIndex();
    f.StopBitsIndex = STOPBITS->currentIndex();
    f.DataFormat = DATAFORMAT->currentText();
    f.Address = Address->text();
    f.BaseAddress = BaseAddress->text();
    f.ResponseDelay = RESPONSE->text();
    f.TransmitDelay = TRANSMIT_DELAY->text();
    f.EchoBack = ECHOB->isChecked();
    f.RtsControl = RTSControl->isChecked();
    for (int row = 0; row < kStationRows; ++row) {
        f.TransmitDelayIp[row] = m_transmitIp[row]->text();
        f.ResponseDelayIp[row] = m_responseIp[row]->text();
        f.Hosts[row] = m_hosts[row]->text();
        f.Ports[row] = m_ports[row]->text();
        f.Names[row] = m_names[row] ? m_names[row]->text() : QString();
    }
    return f;
}

// Writes the serial line and timing fields only. FormActivate() relies on this to leave the
// medium, the station and the host rows as they are.
void TSerialsetup::fillLineFields(const CommSettingsForm &f)
{
    setIndexQuietly(BAUDR, f.BaudRateIndex);
    setTextQuietly(Address, f.Address);
    setTextQuietly(BaseAddress, f.BaseAddress);
    setTextQuietly(RESPONSE, f.ResponseDelay);
    setTextQuietly(TRANSMIT_DELAY, f.TransmitDelay);
    for (int row = 0; row < kStationRows; ++row) {
        setTextQuietly(m_transmitIp[row], f.TransmitDelayIp[row]);
        setTextQuietly(m_responseIp[row], f.ResponseDelayIp[row]);
    }
    setCheckedQuietly(RTSControl, f.RtsControl);
    setCheckedQuietly(ECHOB, f.EchoBack);
    setIndexQuietly(PARITY, f.ParityIndex);
    setIndexQuietly(Comport, f.PortIndex);
    setIndexQuietly(STOPBITS, f.StopBitsIndex);
    // The format comes as text, so its index is looked up first; an unknown text clears the
    // choice.
    setIndexQuietly(DATAFORMAT, DATAFORMAT->findText(f.DataFormat));
}

void TSerialsetup::setForm(const CommSettingsForm &f)
{
    fillLineFields(f);
    checkInGroup(m_media, f.CheckedMedium);
    checkInGroup(m_stations, f.StationIndex);
    for (int row = 0; row < kStationRows; ++row) {
        setTextQuietly(m_hosts[row], f.Hosts[row]);
        // Row 0 is the direct address: its port is not filled from the form and it has no name
        // edit.
        if (row > 0) {
            setTextQuietly(m_ports[row], f.Ports[row]);
            setTextQuietly(m_names[row], f.Names[row]);
        }
    }
}

// The order matters: setForm() has to check the medium button before showMediumTab() reads it, and
// the panel choice at the end depends on the loaded station.
void TSerialsetup::FormShow()
{
    PBAR1->setValue(0);
    const CommSettingsForm f = LoadSettingsForShow();
    setForm(f);
    {
        const QSignalBlocker blocker(RS232L);
        RS232L->setChecked(true);
    }
    // Which device each port name stands for, as the settings map it now.
    for (int n = 1; n <= Comport->count(); ++n)
        Comport->setItemData(n - 1, platform::SerialDevicePath(n), Qt::ToolTipRole);
    showMediumTab();
    setAdvancedPanelShown(f.StationIndex == 0);
}

// Starts from the current controls, lets FillLineFields() replace the line values, and writes only
// those back. Each status list is then reduced to one line that tells whether its port is open
// now.
void TSerialsetup::FormActivate()
{
    CommSettingsForm f = form();
    FillLineFields(f);
    fillLineFields(f);
    const bool tcp = DriveLink::instance().IPPORT1.isConnected();
    const bool serial = DriveLink::instance().COMM1.isOpen();
    ClearStatusList(StatusList::Ethernet);
    AddStatusLine(StatusList::Ethernet, tcp ? QStringLiteral("Connected") : QStringLiteral("Ready to Connect"));
    ClearStatusList(StatusList::Serial);
    AddStatusLine(StatusList::Serial, serial ? QStringLiteral("Connected") : QStringLiteral("Ready to Connect"));
}

void TSerialsetup::showEvent(QShowEvent *event)
{
    // Cleared before the window appears, so that the activation which follows the showing runs
    // FormActivate() once.
    m_activatedSinceShow = false;
    FormShow();
    QDialog::showEvent(event);
}

bool TSerialsetup::event(QEvent *event)
{
    // Only the first activation after showing: coming back from a message box
    // or another window must not overwrite what the user has typed meanwhile.
    if (event->type() == QEvent::WindowActivate && isVisible() && !m_activatedSinceShow) {
        // Set before the refill, so an activation arriving during it cannot start a second one.
        m_activatedSinceShow = true;
        FormActivate();
    }
    return QDialog::event(event);
}

void TSerialsetup::showMediumTab()
{
    // Blocked because this only follows the checked button; otherwise CommunicationPageChange()
    // would run and set the button and RegisterBase again. With SER2 unchecked, even with no
    // medium checked, the serial tab is shown.
    const QSignalBlocker blocker(CommunicationPage);
    CommunicationPage->setCurrentIndex(SER2->isChecked() ? kEthernetTab : kSerialTab);
}

// The two are alternatives, one visible at a time. FormShow() picks the panel for station 0, the
// direct address, and the rows for stations 1 to 8.
void TSerialsetup::setAdvancedPanelShown(bool shown)
{
    AdvancedPanel->setVisible(shown);
    m_stationRows->setVisible(!shown);
}

void TSerialsetup::OKBTNClick()
{
    AcceptResult result;
    {
        // Opening the link tries the drive up to five times the response delay.
        setWaiting(true);
        // The enclosing block ends the indicator before the result is handled and the window
        // closes.
        const platform::BusyIndicator busy(this, StatusText, QStringLiteral("Opening communication, Please wait..."));
        result = AcceptCommSettings(form());
        setWaiting(false);
    }
    // Comes before the early return, so the replacement address is in the field even when the
    // window stays open for a correction.
    if (result.AddressRejected) setTextQuietly(Address, result.AddressText);
    if (result.KeepWindowOpen) return;
    accept();
}

void TSerialsetup::CANCELClick()
{
    // The channel is closed first, while the window still stands, and the dialog then ends as
    // rejected.
    CloseCommChannel();
    reject();
}

void TSerialsetup::HELPClick() { GetHelp(QLatin1String(HelpTopic::EstablishCommunication)); }

void TSerialsetup::setWaiting(bool waiting)
{
    for (QWidget *control : std::initializer_list<QWidget *>{SER1, SER2, OkBtn, CANCEL, HELP, TestCom})
        control->setEnabled(!waiting);
    // Only the tab bar is turned off, not the pages, so the medium cannot change during the wait
    // while the fields stay readable.
    CommunicationPage->tabBar()->setEnabled(!waiting);
}

void TSerialsetup::TestComClick()
{
    setWaiting(true);
    const platform::BusyIndicator busy(this, StatusText, QStringLiteral("Testing communication, Please wait..."));
    PBAR1->setValue(0);
    // Preparation and test share this one reading of the controls, so edits made while the test
    // runs do not reach it.
    const CommSettingsForm f = form();
    PrepareCommTest(f);
    RunCommTest(f, [this](int percent) { PBAR1->setValue(percent); });
    setWaiting(false);
}

void TSerialsetup::CommunicationPageChange(int index)
{
    if (index == kEthernetTab) {
        // setChecked() does not emit clicked, so the click handler is called by hand to bring
        // RegisterBase in line with the button.
        SER2->setChecked(true);
        SER2Click();
    } else {
        SER1->setChecked(true);
        // Another index, such as -1 for no page, checks SER1 but leaves RegisterBase alone.
        if (index == kSerialTab) SER1Click();
    }
}

// RegisterBase goes into CommSettings as soon as the medium changes, not on Accept: 0 for the
// serial link, -1 for Ethernet.
void TSerialsetup::SER1Click() { CommSettings.RegisterBase = 0; }

void TSerialsetup::SER2Click() { CommSettings.RegisterBase = -1; }

void TSerialsetup::ECHOBClick(bool checked) { CommSettings.EchoBack = checked; }

void TSerialsetup::AdvancedClick() { setAdvancedPanelShown(false); }

void TSerialsetup::BitBtn1Click()
{
    TUSBSetup usb(this);
    usb.exec();
}

void TSerialsetup::refreshStatusLists()
{
    // Both lists are rebuilt in full from CommStatusLists, so repeated signals cannot double a
    // line.
    ListStatusSer->clear();
    ListStatusSer->addItems(CommStatusLists.Serial);
    ListStatus->clear();
    ListStatus->addItems(CommStatusLists.Ethernet);
}

// Picks the check by comparing the edit's pointer with the known fields. The base address, the
// port and the hosts match none and return untouched; hosts are checked in eventFilter() when they
// are left.
void TSerialsetup::runFieldCheck(QLineEdit *edit)
{
    FieldCheckResult result;
    const auto isIn = [edit](const auto &edits) { return std::find(edits.begin(), edits.end(), edit) != edits.end(); };
    if (edit == Address)
        result = CheckAddressField(edit->text(), CommSettings.NodeAddress);
    else if (edit == RESPONSE || isIn(m_responseIp))
        result = CheckResponseDelayField(edit->text());
    else if (edit == TRANSMIT_DELAY || isIn(m_transmitIp))
        result = CheckTransmitDelayField(edit->text());
    else
        return;
    // The text goes back before the warning opens, so the field already shows the result behind
    // the box.
    setTextQuietly(edit, result.Text);
    if (!result.refused()) return;
    if (result.Beep) Beep();
    platform::showMessage(platform::MessageIcon::Warning, result.Message, platform::ButtonOk);
}

bool TSerialsetup::eventFilter(QObject *watched, QEvent *event)
{
    auto *edit = qobject_cast<QLineEdit *>(watched);
    if (!edit) return QDialog::eventFilter(watched, event);
    const auto host = std::find(m_hosts.begin(), m_hosts.end(), edit);

    if (event->type() == QEvent::KeyPress) {
        const QString text = static_cast<QKeyEvent *>(event)->text();
        // Keys without text, such as arrows and Shift, are left to the edit.
        if (text.isEmpty()) return false;
        const QChar key = text.front();
        // Chords such as copy and paste pass; the filters are about what is typed.
        if (!key.isPrint() && key != QLatin1Char('\b')) return false;
        bool accepted = true;
        if (host != m_hosts.end())
            accepted = IsHostFieldKey(key);
        else if (edit == m_ports[1])
            accepted = IsPortFieldKey(key);
        else
            accepted = IsHexFieldKey(key);
        // Returning true swallows the key, so a refused character never reaches the edit.
        return !accepted;
    }
    if (event->type() == QEvent::FocusIn && movesWithinWindow(static_cast<QFocusEvent *>(event))) {
        runFieldCheck(edit);
    } else if (event->type() == QEvent::FocusOut && movesWithinWindow(static_cast<QFocusEvent *>(event))) {
        if (host != m_hosts.end()) {
            // The position in m_hosts is also the row of the station table: leaving m_hosts[3]
            // checks against the host in Rows[3].
            const int row = static_cast<int>(host - m_hosts.begin());
            const FieldCheckResult result = CheckStationHostField(edit->text(), EthernetStationTable.Rows[row].Host);
            setTextQuietly(edit, result.Text);
            if (result.refused()) platform::showMessage(platform::MessageIcon::Warning, result.Message, platform::ButtonOk);
        } else {
            runFieldCheck(edit);
        }
    }
    // Focus events are only observed; the edit must still get them to draw its cursor and end its
    // editing.
    return false;
}

} // namespace pemtra
