/*
 * Runs the automatic update from check to restart inside one modal dialog whose pages form a
 * stack. InitAutoUpdate must accept its arguments before a check will run; the check functions
 * then ask the engine for a newer version, and Update Now starts RunUpdate, which moves through
 * the pages as one straight function. It waits for the user in process_next_step, a nested event
 * loop that ends on a button click or when the window closes. Engine failures come in separately
 * through StatusEvent, which reports them, cancels the engine and closes the window. Checks and
 * updates share the error flags, so both reset them at the start.
 */
#include "app/UpdateDialog.h"

#include "app/MainStartup.h"
#include "app/MainWindowServices.h"
#include "platform/AppState.h"
#include "platform/Keyring.h"
#include "platform/MessageLayer.h"
#include "platform/windows/ControlFactory.h"

#include <QApplication>
#include <QCheckBox>
#include <QEventLoop>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTextEdit>
#include <QVBoxLayout>

namespace pemtra {

TUpdateAvailableDialog *UpdateAvailableDialog = nullptr;

namespace {

const QString kNotInitialisedText = QStringLiteral("Automatic Update Not Initialized!");
const QString kNoUpdateText =
    QStringLiteral("No update available, you are currently using the most recent version of this software.");
const QString kMightBeAvailableText = QStringLiteral("Updates might be available for this software.");
const QString kNotifyOnStartCaption = QStringLiteral("Check for updates on startup of this program (recommended).");

using platform::LabelStyle;
using platform::MakeButton;
using platform::MakeLabel;

QLabel *UpdatePageTitle(QWidget *page, const QString &text)
{
    QLabel *label = MakeLabel(page, text, LabelStyle{.WordWrap = true, .PlainText = true});
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

QLabel *UpdatePageText(QWidget *page, const QString &text)
{
    return MakeLabel(page, text, LabelStyle{.WordWrap = true, .PlainText = true});
}

// A page's buttons, right-aligned in one row.
void AddUpdateButtons(QVBoxLayout *layout, std::initializer_list<QPushButton *> buttons)
{
    // The stretch in front takes the spare width and pushes the buttons to the right; the one
    // added to the page's own layout pushes the row to the bottom. Call this after the page's
    // other content has been added, because the row is appended last.
    auto *row = new QHBoxLayout;
    row->addStretch();
    for (QPushButton *button : buttons) row->addWidget(button);
    layout->addStretch();
    layout->addLayout(row);
}

QTextEdit *UpdateMemo(QWidget *page, const QString &name)
{
    auto *memo = new QTextEdit(page);
    memo->setObjectName(name);
    memo->setReadOnly(true);
    memo->setAcceptRichText(false);
    return memo;
}

} // namespace

// A code without a row in the table gives a null string, which StatusEvent takes as nothing to
// report. Code 8 gives "CAB Error #8", while 3 gives an empty text, so a new engine code stays
// silent until it gets a row here.
QString UpdateErrorText(int code)
{
    static const std::pair<int, const char *> texts[] = {
        {1, "Access Error #"},
        {2, "Update Not Found Error #"},
        {8, "CAB Error #"},
        {9, "Spawning Error #"},
        {10, "Incorrect Source Error #"},
        {11, "Signature Error #"},
        {16, "Post connection Failure Error #"},
        {17, "Post Error #"},
        {19, "File Replace Error #"},
        {255, "Automatic Update Error Code: #"},
    };
    for (const auto &[number, text] : texts)
        if (number == code) return QString::fromLatin1(text) + QString::number(code);
    return {};
}

TUpdateAvailableDialog::TUpdateAvailableDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("UpdateAvailableDialog"));
    setWindowTitle(QStringLiteral("Automatic Update"));
    buildPages();
    // Program Properties shows the notification setting before any check ran.
    REGIST.setPath(QString::fromLatin1(SetupPath));
    NotifyOnStart = REGIST.ReadBool(kUpdateNotificationSubKey, QStringLiteral("UpdateNotification"), false);
    connect(&m_engine, &UpdateEngine::failed, this, &TUpdateAvailableDialog::StatusEvent);
    connect(&m_engine, &UpdateEngine::fileProgress, this, &TUpdateAvailableDialog::FileProgress);
    m_engine.setProgramFolder(ProgramPaths.ProgramPath);
    m_engine.setCurrentVersion(QString::fromLatin1(ProgramVersionText));
    // Registered after buildPages, because a call to SetUpdateNotification through the view uses
    // the radio buttons made there.
    RegisterUpdateDialogView(this);
}

TUpdateAvailableDialog::~TUpdateAvailableDialog()
{
    // The registration is cleared only if it still points here, so destroying an older dialog does
    // not remove a newer one's entry.
    if (RegisteredUpdateDialogView() == this) RegisterUpdateDialogView(nullptr);
}

// The numbers in UpdatePage are the order of the blocks below, since addWidget appends to the
// stack. A page put in between shifts the later ones, and the enum has to follow. The widgets
// belong to their page and are freed with the dialog; the members are plain pointers to those that
// later code needs.
void TUpdateAvailableDialog::buildPages()
{
    auto *outer = new QVBoxLayout(this);
    cxUpdatePageControl = new QStackedWidget(this);
    cxUpdatePageControl->setObjectName(QStringLiteral("cxUpdatePageControl"));
    outer->addWidget(cxUpdatePageControl);
    const auto newPage = [this] {
        auto *page = new QWidget(cxUpdatePageControl);
        cxUpdatePageControl->addWidget(page);
        return std::pair{page, new QVBoxLayout(page)};
    };
    // For the pages on which RunUpdate waits: 1 means go on and 2 means cancel. The click does no
    // update work itself, it hands the number to answerStep, and RunUpdate continues from where it
    // stopped.
    const auto stepButton = [this](QWidget *page, const char *name, const char *caption, int answer) {
        QPushButton *button = MakeButton(page, QString::fromLatin1(name), QString::fromLatin1(caption));
        connect(button, &QPushButton::clicked, this, [this, answer] { answerStep(answer); });
        return button;
    };
    // For the pages on which no step is being waited for; the click calls the method directly.
    const auto actionButton = [this](QWidget *page, const char *name, const char *caption,
                                     void (TUpdateAvailableDialog::*action)()) {
        QPushButton *button = MakeButton(page, QString::fromLatin1(name), QString::fromLatin1(caption));
        connect(button, &QPushButton::clicked, this, action);
        return button;
    };
    const auto notifyBox = [this](QWidget *page, const char *name) {
        auto *box = new QCheckBox(kNotifyOnStartCaption, page);
        box->setObjectName(QString::fromLatin1(name));
        connect(box, &QCheckBox::clicked, this, [this, box](bool checked) { NotificationBoxClick(box, checked); });
        return box;
    };

    {  // 0: first-start notice
        auto [page, layout] = newPage();
        layout->addWidget(UpdatePageTitle(page, QStringLiteral("Automatic Update Notification")));
        layout->addWidget(UpdatePageText(
            page, QStringLiteral("This software has a built-in automatic update function that can automatically "
                                 "notify you when a new update becomes available for download.")));
        R1 = new QRadioButton(
            QStringLiteral("Yes, I would like to enable the automatic update notification (recommended)."), page);
        R1->setObjectName(QStringLiteral("R1"));
        R2 = new QRadioButton(QStringLiteral("No, I would like to check for updates manually. (See info below)"),
                              page);
        R2->setObjectName(QStringLiteral("R2"));
        R2->setChecked(true);
        // Both boxes are created on later pages, but the pointers are read when the button is
        // clicked, and by then they exist. The click copies the choice to the boxes without
        // storing it; that is left to SaveNotificationSettings on Close.
        connect(R1, &QRadioButton::clicked, this, [this] {
            for (QCheckBox *box : {AutoUpdateNoteCheckBox, AutoUpdateNoteCheckBox2}) {
                QSignalBlocker block(box);
                box->setChecked(R1->isChecked());
            }
        });
        connect(R2, &QRadioButton::clicked, this, [this] {
            for (QCheckBox *box : {AutoUpdateNoteCheckBox, AutoUpdateNoteCheckBox2}) {
                QSignalBlocker block(box);
                box->setChecked(false);
            }
        });
        layout->addWidget(R1);
        layout->addWidget(R2);
        layout->addWidget(UpdatePageTitle(page, QStringLiteral("How to check for automatic updates manually:")));
        layout->addWidget(UpdatePageText(
            page, QStringLiteral("Select \"Check for updates\" located under the help menu in the main window.")));
        layout->addWidget(UpdatePageTitle(page, QStringLiteral("Important Note:")));
        layout->addWidget(UpdatePageText(
            page, QStringLiteral("In order for the automatic update notification to work properly you must grant this "
                                 "software access to the internet when using any type of firewall or internet "
                                 "security software.")));
        QPushButton *close = actionButton(page, "AutoUpdateNoteCloseBtn", "&Close", &TUpdateAvailableDialog::SaveNotificationSettings);
        QPushButton *proxy = actionButton(page, "ProxyFirstStartBtn", "&Proxy Settings", &TUpdateAvailableDialog::ProxyClick);
        AddUpdateButtons(layout, {proxy, close});
    }
    {  // 1: check now
        auto [page, layout] = newPage();
        layout->addWidget(UpdatePageTitle(page, QStringLiteral("Would you like to check for updates now?")));
        lblUpdateLabelStatus = UpdatePageText(page, QStringLiteral("An update might be available for this program."));
        lblUpdateLabelStatus->setObjectName(QStringLiteral("lblUpdateLabelStatus"));
        layout->addWidget(lblUpdateLabelStatus);
        AutoUpdateNoteCheckBox = notifyBox(page, "AutoUpdateNoteCheckBox");
        layout->addWidget(AutoUpdateNoteCheckBox);
        QPushButton *check = actionButton(page, "CheckforUpdateBtn", "&Check Now", &TUpdateAvailableDialog::CheckNowClick);
        QPushButton *cancel = actionButton(page, "DoNotCheckBtn", "&Cancel", &TUpdateAvailableDialog::closeWindow);
        QPushButton *proxy = actionButton(page, "ProxyBtn", "&Proxy Settings", &TUpdateAvailableDialog::ProxyClick);
        AddUpdateButtons(layout, {proxy, check, cancel});
    }
    {  // 2: update available
        auto [page, layout] = newPage();
        layout->addWidget(UpdatePageTitle(page, QStringLiteral("Updates are available!")));
        layout->addWidget(UpdatePageText(page, QStringLiteral("Click 'Update Now' button to start the update process")));
        layout->addWidget(
            UpdatePageText(page, QStringLiteral("The update process will display the following steps:")));
        for (const char *step : {"1 What's new in this update", "2 License Agreement", "3 Files available for update",
                                 "4 Download files", "5 Finalize Update"})
            layout->addWidget(UpdatePageText(page, QString::fromLatin1(step)));
        QPushButton *update = actionButton(page, "UpdateNowBtn", "&Update Now", &TUpdateAvailableDialog::UpdateNowClick);
        // Kept as a member because UpdateNowClick disables it while the update runs.
        CancelBtn = actionButton(page, "CancelBtn", "&Cancel", &TUpdateAvailableDialog::closeWindow);
        AddUpdateButtons(layout, {update, CancelBtn});
    }
    {  // 3: what's new
        auto [page, layout] = newPage();
        layout->addWidget(UpdatePageTitle(page, QStringLiteral("What's new in this update")));
        UpdateInfoMemo = UpdateMemo(page, QStringLiteral("UpdateInfoMemo"));
        // With a stretch of 1 the memo takes the spare height, ahead of the zero-factor stretch
        // that AddUpdateButtons puts above the button row.
        layout->addWidget(UpdateInfoMemo, 1);
        AddUpdateButtons(layout, {stepButton(page, "NextBtn", "&Next", 1), stepButton(page, "CancelBtn2", "&Cancel", 2)});
    }
    {  // 4: licence
        auto [page, layout] = newPage();
        layout->addWidget(UpdatePageTitle(page, QStringLiteral("License Agreement")));
        LicenseMemo = UpdateMemo(page, QStringLiteral("LicenseMemo"));
        layout->addWidget(LicenseMemo, 1);
        AcceptCheckBox1 = new QCheckBox(QStringLiteral("I accept the terms of the license agreement"), page);
        AcceptCheckBox1->setObjectName(QStringLiteral("AcceptCheckBox1"));
        layout->addWidget(AcceptCheckBox1);
        NextLicenseBtn = stepButton(page, "NextLicenseBtn", "&Next", 1);
        connect(AcceptCheckBox1, &QCheckBox::toggled, NextLicenseBtn, &QPushButton::setEnabled);
        AddUpdateButtons(layout, {NextLicenseBtn, stepButton(page, "CancelTab4Btn", "&Cancel", 2)});
    }
    {  // 5: file list
        auto [page, layout] = newPage();
        layout->addWidget(UpdatePageTitle(page, QStringLiteral("Files available for update")));
        layout->addWidget(
            UpdatePageText(page, QStringLiteral("Select files to update then press Next to start update process")));
        checklist = new QListWidget(page);
        checklist->setObjectName(QStringLiteral("checklist"));
        connect(checklist, &QListWidget::itemChanged, this, &TUpdateAvailableDialog::ChecklistChanged);
        layout->addWidget(checklist, 1);
        NextFilesBtn = stepButton(page, "NextFilesBtn", "&Next", 1);
        AddUpdateButtons(layout, {NextFilesBtn, stepButton(page, "CancelTab5Btn", "&Cancel", 2)});
    }
    {  // 6: download
        auto [page, layout] = newPage();
        layout->addWidget(UpdatePageTitle(page, QStringLiteral("Downloading files from update server...")));
        auto *active = new QHBoxLayout;
        active->addWidget(UpdatePageText(page, QStringLiteral("Active file: ")));
        lblFileName = UpdatePageText(page, QString());
        lblFileName->setObjectName(QStringLiteral("lblFileName"));
        active->addWidget(lblFileName, 1);
        layout->addLayout(active);
        auto *count = new QHBoxLayout;
        count->addWidget(UpdatePageText(page, QStringLiteral("Number of files: ")));
        lblFileCount = UpdatePageText(page, QString());
        lblFileCount->setObjectName(QStringLiteral("lblFileCount"));
        count->addWidget(lblFileCount, 1);
        layout->addLayout(count);
        ProgressSingleFile = new QProgressBar(page);
        ProgressSingleFile->setObjectName(QStringLiteral("ProgressSingleFile"));
        layout->addWidget(ProgressSingleFile);
        layout->addWidget(UpdatePageText(
            page, QStringLiteral("The automatic update will abort if the connection is lost for more than 20 sec.")));
        QPushButton *abort = actionButton(page, "AbortUpdateBtn", "&Abort Update", &TUpdateAvailableDialog::AbortUpdateClick);
        AddUpdateButtons(layout, {abort});
    }
    {  // 7: restart
        auto [page, layout] = newPage();
        layout->addWidget(UpdatePageTitle(page, QStringLiteral("Download completed.")));
        layout->addWidget(UpdatePageText(
            page, QStringLiteral("Click the 'Restart Now' button to install the update and restart your program.")));
        AddUpdateButtons(layout, {stepButton(page, "RestartBtn", "&Restart Now", 1),
                                  stepButton(page, "CancelTab7Btn", "&Cancel", 2)});
    }
    {  // 8: proxy
        auto [page, layout] = newPage();
        UseProxy = new QCheckBox(QStringLiteral("Use Proxy Server"), page);
        UseProxy->setObjectName(QStringLiteral("UseProxy"));
        layout->addWidget(UseProxy);
        const auto edit = [page, layout](const char *caption, const char *name, int limit) {
            QLineEdit *line = platform::MakeEdit(page, QString::fromLatin1(name), limit);
            auto *row = new QHBoxLayout;
            row->addWidget(MakeLabel(page, QString::fromLatin1(caption), LabelStyle{.Buddy = line}));
            row->addWidget(line, 1);
            layout->addLayout(row);
            return line;
        };
        ProxyAddress = edit("Address:", "ProxyAddress", 60);
        // Five characters are enough for the highest port, 65535. The text set next is replaced by
        // LoadProxySettings, which runs before this page is shown.
        ProxyPortNumber = edit("Port:", "ProxyPortNumber", 5);
        ProxyPortNumber->setText(QStringLiteral("8100"));
        ProxyUsername = edit("User name:", "ProxyUsername", 60);
        ProxyPassword = edit("Password:", "ProxyPassword", 60);
        ProxyPassword->setEchoMode(QLineEdit::Password);
        AutoUpdateNoteCheckBox2 = notifyBox(page, "AutoUpdateNoteCheckBox2");
        layout->addWidget(AutoUpdateNoteCheckBox2);
        QPushButton *accept = actionButton(page, "AcceptBtn", "&Accept", &TUpdateAvailableDialog::ProxyAcceptClick);
        QPushButton *cancel = actionButton(page, "CancelTab8Btn", "&Cancel", &TUpdateAvailableDialog::ProxyCancelClick);
        AddUpdateButtons(layout, {accept, cancel});
    }
}

int TUpdateAvailableDialog::currentPage() const { return cxUpdatePageControl->currentIndex(); }

void TUpdateAvailableDialog::showPage(int page) { cxUpdatePageControl->setCurrentIndex(page); }

// One empty argument is enough to refuse: Initialised becomes false, nothing else is changed, and
// the checks then show an error box instead of running. On success the order matters: the settings
// path and FirstStartID must be in place before the two load calls, which read from that path and
// compare with that ID.
void TUpdateAvailableDialog::InitAutoUpdate(const QString &registryPath, const QString &applicationName,
                                            const QString &userId, const QString &password, const QString &url,
                                            const QString &firstStartId)
{
    for (const QString *argument : {&registryPath, &applicationName, &userId, &password, &url, &firstStartId})
        if (argument->isEmpty()) {
            Initialised = false;
            return;
        }
    Initialised = true;
    REGIST.setPath(registryPath);
    ApplicationName = applicationName;
    m_engine.setCredentials(userId, password);
    m_engine.setControlFileUrl(url);
    FirstStartID = firstStartId;
    ReturnPage = 0;
    LoadProxySettings();
    LoadNotificationSettings();
}

// Keeps the field, the radio buttons and the stored value in step. The two check boxes are not
// touched here; their click handler and the functions that open the dialog set them.
void TUpdateAvailableDialog::SetUpdateNotification(bool on)
{
    NotifyOnStart = on;
    (on ? R1 : R2)->setChecked(true);
    REGIST.WriteBool(kUpdateNotificationSubKey, QStringLiteral("UpdateNotification"), on);
}

// SetUpdateNotification writes the value back as well, so a setting that was missing is stored as
// false. The notice is due when the stored ID differs from FirstStartID. A missing ID reads as
// empty and FirstStartID is not empty after InitAutoUpdate, so a first run shows the notice, and
// so does a run with a changed ID.
void TUpdateAvailableDialog::LoadNotificationSettings()
{
    SetUpdateNotification(REGIST.ReadBool(kUpdateNotificationSubKey, QStringLiteral("UpdateNotification"), false));
    ShowFirstStartNotice =
        REGIST.ReadString(kUpdateNotificationSubKey, QStringLiteral("FirstTimeStartID"), QString()) != FirstStartID;
}

// Close button of the first-start page. The ID is stored with the choice, so the notice does not
// return under the same ID. Closing the window by its title bar skips this method:
// ShowFirstStartNotice stays true and the notice appears again the next time the dialog is shown.
void TUpdateAvailableDialog::SaveNotificationSettings()
{
    NotifyOnStart = R1->isChecked();
    {
        SettingsBatch batch(QStringLiteral("update settings"));
        REGIST.WriteBool(kUpdateNotificationSubKey, QStringLiteral("UpdateNotification"), NotifyOnStart);
        REGIST.WriteString(kUpdateNotificationSubKey, QStringLiteral("FirstTimeStartID"), FirstStartID);
    }
    ShowFirstStartNotice = false;
    closeWindow();
}

// The proxy page's widgets are the working copy of these settings: they are filled here, and
// TransferProxySettings then reads them back for the engine. Edits that were not accepted are
// therefore overwritten whenever a check starts or the page is opened.
void TUpdateAvailableDialog::LoadProxySettings()
{
    UseProxy->setChecked(REGIST.ReadBool(kUpdateProxySubKey, QStringLiteral("USE"), false));
    ProxyAddress->setText(REGIST.ReadString(kUpdateProxySubKey, QStringLiteral("ADDR"), QString()));
    ProxyPortNumber->setText(QString::number(REGIST.ReadInteger(kUpdateProxySubKey, QStringLiteral("PORT"), 8080)));
    ProxyUsername->setText(REGIST.ReadString(kUpdateProxySubKey, QStringLiteral("UN"), QString()));
    ProxyPassword->setText(
        MoveClearSecretToKeyring(REGIST, kUpdateProxySubKey, QStringLiteral("PW"), kProxyPasswordSecret));
    TransferProxySettings();
}

void TUpdateAvailableDialog::SaveProxySettings()
{
    // The password never goes into the settings; one the keyring does not
    // take serves this run only. The keyring may keep the program waiting,
    // so it is asked before the batch opens: nothing waits inside one.
    WriteSecret(kProxyPasswordSecret, ProxyPassword->text());
    {
        SettingsBatch batch(QStringLiteral("proxy settings"));
        REGIST.WriteBool(kUpdateProxySubKey, QStringLiteral("USE"), UseProxy->isChecked());
        REGIST.WriteString(kUpdateProxySubKey, QStringLiteral("ADDR"), ProxyAddress->text());
        REGIST.WriteInteger(kUpdateProxySubKey, QStringLiteral("PORT"), StrToIntDef(ProxyPortNumber->text(), 8080));
        REGIST.WriteString(kUpdateProxySubKey, QStringLiteral("UN"), ProxyUsername->text());
        // Removes a password that may still stand in the settings in clear text, in the same batch
        // as the other values.
        REGIST.DeleteValue(kUpdateProxySubKey, QStringLiteral("PW"));
    }
    TransferProxySettings();
}

// With the proxy switched off the engine gets a default-constructed setting without address, user
// or password, although the page and the stored settings keep them. A port that is not a number
// becomes 8080.
void TUpdateAvailableDialog::TransferProxySettings()
{
    UpdateProxySettings proxy;
    proxy.Use = UseProxy->isChecked();
    if (proxy.Use) {
        proxy.Address = ProxyAddress->text();
        proxy.Port = StrToIntDef(ProxyPortNumber->text(), 8080);
        proxy.User = ProxyUsername->text();
        proxy.Password = ProxyPassword->text();
    }
    m_engine.setProxy(proxy);
}

// The check made without being asked for. The first-start notice comes first because its answer
// can change NotifyOnStart, which is tested right after it. Engine errors are kept silent here; a
// failed check looks like no update. The result stays in UpdateFound, so that a later
// ShowUpdateDialog opens on the page that offers the update.
bool TUpdateAvailableDialog::CheckForUpdateAuto()
{
    if (!Initialised) {
        platform::showMessage(platform::MessageIcon::Error, kNotInitialisedText);
        return false;
    }
    if (ShowFirstStartNotice) ShowUpdateDialog(QString());
    if (!NotifyOnStart) return false;
    LoadProxySettings();
    Checking = true;
    SuppressErrors = true;
    ErrorReported = false;
    UpdateFound = m_engine.checkForNewVersion() && !m_engine.updateFileList().isEmpty();
    Checking = false;
    SuppressErrors = false;
    return UpdateFound;
}

bool TUpdateAvailableDialog::CheckForUpdate(bool showNoUpdate)
{
    if (!Initialised) {
        platform::showMessage(platform::MessageIcon::Error, kNotInitialisedText);
        return false;
    }
    LoadProxySettings();
    Checking = true;
    SuppressErrors = false;
    ErrorReported = false;
    // A newer version counts only if it also lists files: with an empty list there would be
    // nothing to select or download. While the engine works, StatusEvent may set ErrorReported,
    // which is read below.
    const bool found = m_engine.checkForNewVersion() && !m_engine.updateFileList().isEmpty();
    // One box per check: after an error no "no update" follows.
    if (!found && showNoUpdate && !ErrorReported)
        platform::showMessage(platform::MessageIcon::Information, kNoUpdateText);
    Checking = false;
    return found;
}

// CheckForUpdate is called with false so that the label can be set before the "no update" box
// opens. After a reported error neither branch runs: StatusEvent has already shown its box and
// closed the window, and UpdateFound keeps its old value.
void TUpdateAvailableDialog::CheckNowClick()
{
    if (!Initialised) {
        platform::showMessage(platform::MessageIcon::Error, kNotInitialisedText);
        return;
    }
    LoadProxySettings();
    Checking = true;
    SuppressErrors = false;
    ErrorReported = false;
    lblUpdateLabelStatus->setText(QStringLiteral("Checking for updates..."));
    if (CheckForUpdate(false)) {
        lblUpdateLabelStatus->setText(QStringLiteral("Update Available"));
        showPage(UpdatePageAvailable);
        UpdateFound = true;
    } else if (!ErrorReported) {
        UpdateFound = false;
        lblUpdateLabelStatus->setText(kMightBeAvailableText);
        platform::showMessage(platform::MessageIcon::Information, kNoUpdateText);
    }
    Checking = false;
}

// A pending first-start notice goes before everything else; otherwise an update found earlier
// leads straight to page 2 and anything else to page 1. The call blocks in exec until the dialog
// closes and returns 0 whatever the user did, so callers have to look at the fields for the
// outcome.
int TUpdateAvailableDialog::ShowUpdateDialog(const QString &title)
{
    if (ShowFirstStartNotice) showPage(UpdatePageFirstStart);
    else showPage(UpdateFound ? UpdatePageAvailable : UpdatePageCheckNow);
    lblUpdateLabelStatus->setText(kMightBeAvailableText);
    setWindowTitle(title.isEmpty() ? QStringLiteral("Check for Update") : title + QStringLiteral(" - Check for Update"));
    for (QCheckBox *box : {AutoUpdateNoteCheckBox, AutoUpdateNoteCheckBox2}) {
        QSignalBlocker block(box);
        box->setChecked(NotifyOnStart);
    }
    exec();
    return 0;
}

void TUpdateAvailableDialog::ShowProxySettingDialog()
{
    // -1 marks that the dialog was opened for the proxy page alone, so Accept and Cancel close it
    // instead of going back to a page.
    ReturnPage = -1;
    LoadProxySettings();
    showPage(UpdatePageProxy);
    {
        QSignalBlocker block(AutoUpdateNoteCheckBox2);
        AutoUpdateNoteCheckBox2->setChecked(NotifyOnStart);
    }
    exec();
}

void TUpdateAvailableDialog::ProxyClick()
{
    // The page to go back to: 0 when called from the first-start notice, 1 from the check page.
    ReturnPage = currentPage();
    // Shown as stored, so what a cancelled page held is gone.
    LoadProxySettings();
    showPage(UpdatePageProxy);
}

void TUpdateAvailableDialog::ProxyAcceptClick()
{
    // The port matters only while the proxy is in use, so with the box cleared any text passes and
    // SaveProxySettings stores 8080 for one that is not a number. With the box set, 0, 65536 and
    // an empty field are refused.
    const auto port = TryStrToInt(ProxyPortNumber->text().trimmed());
    if (UseProxy->isChecked() && (!port || *port < 1 || *port > 65535)) {
        // The page stays until the port is one a proxy can have.
        ProxyPortNumber->setFocus();
        ProxyPortNumber->selectAll();
        return;
    }
    SaveProxySettings();
    ProxyCancelClick();
}

// Also the last step of a successful Accept. It discards nothing itself: values left in the fields
// are replaced by the next LoadProxySettings.
void TUpdateAvailableDialog::ProxyCancelClick()
{
    if (ReturnPage < 0) closeWindow();
    else showPage(ReturnPage);
}

// Takes effect and is stored at once, even on the proxy page, where Cancel does not undo it. The
// box on the other page is set to match, since both show the same setting.
void TUpdateAvailableDialog::NotificationBoxClick(QCheckBox *box, bool checked)
{
    SetUpdateNotification(checked);
    QCheckBox *other = box == AutoUpdateNoteCheckBox ? AutoUpdateNoteCheckBox2 : AutoUpdateNoteCheckBox;
    QSignalBlocker block(other);
    other->setChecked(checked);
}

// RunUpdate returns in the same way after success, failure or cancel, so the clean-up stands here
// once. m_updateRunning is cleared before closeWindow; otherwise done would cancel the engine
// after an update that had run to its end.
void TUpdateAvailableDialog::UpdateNowClick()
{
    CancelBtn->setEnabled(false);
    m_updateRunning = true;
    RunUpdate();
    m_updateRunning = false;
    CancelBtn->setEnabled(true);
    closeWindow();
}

// The whole update in one function: each engine call that fails and each step that is cancelled
// returns early, and UpdateNowClick then closes the window. If the window was closed while an
// engine call was running, the next process_next_step sees that and answers cancel.
void TUpdateAvailableDialog::RunUpdate()
{
    ErrorReported = false;
    SuppressErrors = false;

    // No value means the fetch failed and ends the update. A text that is merely empty still gets
    // its page.
    const std::optional<QString> whatsNew = m_engine.fetchWhatsNew();
    if (!whatsNew) return;
    if (!Checking) {
        UpdateInfoMemo->setPlainText(*whatsNew);
        showPage(UpdatePageWhatsNew);
        if (process_next_step() != 1) return;
    }

    const std::optional<QString> license = m_engine.fetchLicense();
    if (!license) return;
    if (!Checking) {
        AcceptCheckBox1->setChecked(false);
        // Needed besides clearing the box: toggled is sent only on a change, so a box that was
        // already clear would leave Next enabled, as it is when newly created.
        NextLicenseBtn->setEnabled(false);
        LicenseMemo->setPlainText(*license);
        showPage(UpdatePageLicense);
        if (process_next_step() != 1) return;
    }

    {
        // Each new row would otherwise send itemChanged and recount the list while it is being
        // filled. The count is made once, by the call to ChecklistChanged after the block.
        QSignalBlocker block(checklist);
        checklist->clear();
        for (const QString &name : m_engine.updateFileList()) {
            auto *item = new QListWidgetItem(name, checklist);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Checked);
        }
    }
    ChecklistChanged();
    int answer = 1;
    if (!Checking) {
        showPage(UpdatePageFiles);
        answer = process_next_step();
    }
    // Cancel here ends the update: nothing is downloaded.
    if (answer != 1) {
        m_engine.cancel();
        return;
    }
    // The names of the ticked rows, in list order. Next is disabled at zero ticks, so a user who
    // got here by that button has chosen at least one.
    QStringList names;
    for (int n = 0; n < checklist->count(); ++n)
        if (checklist->item(n)->checkState() == Qt::Checked) names << checklist->item(n)->text();
    ProgressSingleFile->reset();
    if (!Checking) showPage(UpdatePageDownload);
    // Gives the download page a chance to be drawn before the download starts.
    QCoreApplication::processEvents();
    if (!m_engine.download(names)) return;

    showPage(UpdatePageRestart);
    // The files are downloaded but not installed at this point, so cancelling here still leaves
    // the program as it was.
    if (process_next_step() != 1) {
        m_engine.cancel();
        return;
    }
    // The order is fixed by the short circuit: restart is tried only after install succeeded, and
    // the program ends only when both did. If either fails, it keeps running.
    if (!m_engine.install() || !m_engine.restart()) return;
    Services().EndProgram();
}

// Recounts the whole list on each change instead of tracking single ticks. The count appears on
// the download page as the number of files, and Next needs at least one.
void TUpdateAvailableDialog::ChecklistChanged()
{
    int checked = 0;
    for (int n = 0; n < checklist->count(); ++n)
        if (checklist->item(n)->checkState() == Qt::Checked) ++checked;
    lblFileCount->setText(QString::number(checked));
    NextFilesBtn->setEnabled(checked > 0);
}

// Progress during a check is ignored. The maximum is at least 1, because Qt shows a bar with the
// range 0 to 0 as a busy indicator; a size of 500 bytes gives 500 / 1024 = 0 and is raised to 1. A
// file of 3 GiB gives 3145728, well inside an int.
void TUpdateAvailableDialog::FileProgress(const QString &name, qint64 size, qint64 position)
{
    if (Checking) return;
    lblFileName->setText(QStringLiteral("Downloading ") + QFileInfo(name).fileName());
    // The bar counts in KiB so that files past 2 GiB still fit its range.
    ProgressSingleFile->setMaximum(static_cast<int>(std::max<qint64>(size / 1024, 1)));
    // Limited to the maximum because QProgressBar ignores a value outside its range, and the bar
    // would then stop short of its end.
    ProgressSingleFile->setValue(static_cast<int>(std::min<qint64>(position / 1024, ProgressSingleFile->maximum())));
}

void TUpdateAvailableDialog::AbortUpdateClick()
{
    if (platform::showMessage(platform::MessageIcon::Confirmation, QStringLiteral("Abort update process?"),
                              platform::ButtonYes | platform::ButtonCancel) != platform::ModalResult::Yes)
        return;
    // Set before the cancel, so that a failure the engine reports as a result of it brings up no
    // error box. The next check or update sets the flag anew.
    SuppressErrors = true;
    m_engine.cancel();
    closeWindow();
}

// Reports the first error of a run and ends it. A code without text is dropped entirely: no box,
// no cancel, and ErrorReported stays false.
void TUpdateAvailableDialog::StatusEvent(int code)
{
    if (SuppressErrors) return;
    const QString text = UpdateErrorText(code);
    if (text.isEmpty() || ErrorReported) return;
    // Set before the box opens, because the box runs its own event loop and a second failure
    // arriving meanwhile would open another. CheckForUpdate and CheckNowClick also read it to
    // leave out their "no update" message.
    ErrorReported = true;
    m_engine.cancel();
    platform::showMessage(platform::MessageIcon::Error, QStringLiteral("Update aborted : ") + text +
                                                            QStringLiteral("\r\rPlease check your connection or "
                                                                           "retry at a later time."));
    closeWindow();
}

// The answer is stored before the loop is told to quit, since process_next_step tests it as soon
// as exec returns. Without a waiting loop the number has no effect, because the next step starts
// again from 0.
void TUpdateAvailableDialog::answerStep(int answer)
{
    StepAnswer = answer;
    if (m_stepLoop) m_stepLoop->quit();
}

// Waits for an answer while the window keeps handling events. Should the loop end without one, it
// is entered again as long as the window is visible. A window that is already hidden skips the
// wait, leaves the answer at 0 and returns 2. Only a 1 means go on.
int TUpdateAvailableDialog::process_next_step()
{
    StepAnswer = 0;
    QEventLoop loop;
    m_stepLoop = &loop;
    while (StepAnswer == 0 && isVisible()) loop.exec();
    // The loop is a local object, so the pointer must not outlive this call; done and answerStep
    // also take null to mean that no step is waiting.
    m_stepLoop = nullptr;
    return StepAnswer == 1 ? 1 : 2;
}

// Several paths may close the same window, such as StatusEvent and then UpdateNowClick. The test
// lets the first one through and makes the later calls do nothing.
void TUpdateAvailableDialog::closeWindow()
{
    if (isVisible()) reject();
}

// The common end of accept, reject and the title bar's close button, so the running update is
// stopped here and not in the separate buttons.
void TUpdateAvailableDialog::done(int result)
{
    // Closed during a step: that step is cancelled, and with it the update.
    if (m_stepLoop) answerStep(2);
    if (m_updateRunning) m_engine.cancel();
    QDialog::done(result);
}

} // namespace pemtra
