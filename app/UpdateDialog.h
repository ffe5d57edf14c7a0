/*
 * One modal dialog serves the start-up check, the check on request, the update itself and the
 * proxy settings. InitAutoUpdate comes first, as both check functions refuse to run without it;
 * after a successful CheckForUpdateAuto, ShowUpdateDialog opens directly on the offer. The public
 * flags carry the state between these calls and the engine's signals. Other code can reach the
 * notification and proxy settings through the UpdateDialogView base.
 */
#pragma once
// "Automatic Update": looks for a newer version of the program on the update
// server and walks the user through installing it, one page per step; keeps
// its own settings (notification at start, first-start notice, proxy).

#include "platform/ProgramOptionsStore.h"
#include "platform/Reg.h"
#include "platform/UpdateEngine.h"

#include <QDialog>

class QCheckBox;
class QEventLoop;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTextEdit;

namespace pemtra {

inline const QString kUpdateNotificationSubKey = QStringLiteral("AutomaticUpdate\\UpdateNotification");
inline const QString kUpdateProxySubKey = QStringLiteral("AutomaticUpdate\\ProxySettings");

// The pages of cxUpdatePageControl.
enum UpdatePage : int {
    // These values are stack indexes and must match the order in which buildPages adds the pages.
    UpdatePageFirstStart = 0,
    UpdatePageCheckNow = 1,
    UpdatePageAvailable = 2,
    UpdatePageWhatsNew = 3,
    UpdatePageLicense = 4,
    UpdatePageFiles = 5,
    UpdatePageDownload = 6,
    UpdatePageRestart = 7,
    UpdatePageProxy = 8,
};

// The text of an engine error code followed by the code, empty for a code
// that is not shown.
QString UpdateErrorText(int code);

class TUpdateAvailableDialog : public QDialog, public UpdateDialogView {
    Q_OBJECT
public:
    explicit TUpdateAvailableDialog(QWidget *parent = nullptr);
    ~TUpdateAvailableDialog() override;

    void InitAutoUpdate(const QString &registryPath, const QString &applicationName, const QString &userId,
                        const QString &password, const QString &url, const QString &firstStartId);
    bool CheckForUpdateAuto();
    // Returns whether an update was found but leaves UpdateFound alone; the caller decides what to
    // do with the answer.
    bool CheckForUpdate(bool showNoUpdate);
    int ShowUpdateDialog(const QString &title);
    void ShowProxySettingDialog() override;
    void SetUpdateNotification(bool on) override;
    bool UpdateNotification() const override { return NotifyOnStart; }

    UpdateEngine &Engine() { return m_engine; }
    int currentPage() const;

    bool Initialised = false;
    bool NotifyOnStart = false;
    bool UpdateFound = false;
    // True while a check is running; FileProgress then leaves the download page alone.
    bool Checking = false;
    bool SuppressErrors = false;
    bool ErrorReported = false;
    // 0 while a step waits, 1 to go on, 2 to cancel.
    int32_t StepAnswer = 0;
    // The page shown after the proxy page, or -1 to close the dialog instead.
    int32_t ReturnPage = 0;
    QString ApplicationName;
    QString FirstStartID;
    bool ShowFirstStartNotice = false;

    // Reads and writes below the path set last: SetupPath from the constructor, then the one given
    // to InitAutoUpdate.
    TReg REGIST;

protected:
    void done(int result) override;

private:
    void buildPages();
    void showPage(int page);
    void LoadNotificationSettings();
    void SaveNotificationSettings();
    void LoadProxySettings();
    void SaveProxySettings();
    void TransferProxySettings();
    void CheckNowClick();
    void UpdateNowClick();
    void RunUpdate();
    void ProxyClick();
    void ProxyAcceptClick();
    void ProxyCancelClick();
    void AbortUpdateClick();
    void NotificationBoxClick(QCheckBox *box, bool checked);
    void ChecklistChanged();
    void FileProgress(const QString &name, qint64 size, qint64 position);
    void StatusEvent(int code);
    void answerStep(int answer);
    int process_next_step();
    void closeWindow();

    UpdateEngine m_engine;
    // Points to a local loop inside process_next_step and is null when no step is waiting.
    QEventLoop *m_stepLoop = nullptr;
    // True while RunUpdate is on the stack; closing the window then also cancels the engine.
    bool m_updateRunning = false;

    QStackedWidget *cxUpdatePageControl = nullptr;
    QRadioButton *R1 = nullptr;
    QRadioButton *R2 = nullptr;
    QLabel *lblUpdateLabelStatus = nullptr;
    QCheckBox *AutoUpdateNoteCheckBox = nullptr;
    QPushButton *CancelBtn = nullptr;
    QTextEdit *UpdateInfoMemo = nullptr;
    QTextEdit *LicenseMemo = nullptr;
    QCheckBox *AcceptCheckBox1 = nullptr;
    QPushButton *NextLicenseBtn = nullptr;
    QListWidget *checklist = nullptr;
    QPushButton *NextFilesBtn = nullptr;
    QLabel *lblFileName = nullptr;
    QLabel *lblFileCount = nullptr;
    QProgressBar *ProgressSingleFile = nullptr;
    QCheckBox *UseProxy = nullptr;
    QLineEdit *ProxyAddress = nullptr;
    QLineEdit *ProxyPortNumber = nullptr;
    QLineEdit *ProxyUsername = nullptr;
    QLineEdit *ProxyPassword = nullptr;
    QCheckBox *AutoUpdateNoteCheckBox2 = nullptr;
};

// The one update dialog of the program; nullptr before it is created.
extern TUpdateAvailableDialog *UpdateAvailableDialog;

} // namespace pemtra
