#pragma once
// "Selection": the drive selection window. The user picks the drive model and
// software version by hand or scans the connected drive for them; Accept
// rebuilds the drive tables for the choice. Created once at start-up and shown
// modally; the main window also uses its scan (scan-only mode) to identify the
// connected drive, and reads DialogResults.SelectionCancelled after it closes.

#include "comm/DriveSelectionLogic.h"
#include "platform/windows/BusyIndicator.h"

#include <QDialog>
#include <cstdint>
#include <optional>

class QComboBox;
class QLabel;
class QPushButton;
class QShowEvent;

namespace pemtra {

// What the window (or, while it is hidden, the command that scans) shows while a scan waits for the drive.
inline constexpr char ScanStatusText[] = "Scanning Pemtra, Please wait...";

class TCTRLMETH : public QDialog, private DriveSelectionControls {
public:
    explicit TCTRLMETH(QWidget *parent = nullptr);
    ~TCTRLMETH() override;

    void FormShow();
    // Accept: applies the choice and closes, unless an answer keeps the window open.
    void CTRLOKClick();
    // Cancel: puts the remembered selection back and closes.
    void CANCELClick();
    void SCANDRIVEClick();
    // Help topic "Selecting_Model".
    void HELPClick();

    void Update_Control_Table_and_Default_settings() { m_logic.Update_Control_Table_and_Default_settings(); }
    void Transfer_ScanData_to_Table() { m_logic.Transfer_ScanData_to_Table(); }
    // ScanInteractive or ScanOnly; true when the drive was identified.
    bool scandriveprocedure(int mode) { return m_logic.scandriveprocedure(mode); }

    const DriveSelectionLogic &logic() const { return m_logic; }

    QComboBox *FLASHNO = nullptr;
    QComboBox *DriveType = nullptr;
    QPushButton *ScanDrive = nullptr;
    QPushButton *CtrlOK = nullptr;
    QPushButton *Cancel = nullptr;
    QPushButton *Help = nullptr;
    QLabel *StatusText = nullptr;  // says that a scan goes on

    // Closing by Escape or the title bar counts as Cancel; not while a scan runs.
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FillVersions(const QStringList &texts) override;
    int VersionIndex() const override;
    void SetVersionIndex(int index) override;
    void SetVersionEnabled(bool enabled) override;
    void FillModels(const QStringList &texts) override;
    int ModelIndex() const override;
    void SetModelIndex(int index) override;
    void SetModelEnabled(bool enabled) override;
    void SetDropDownCounts(int versions, int models) override;
    void SetActionButtonsEnabled(bool enabled) override;
    void SetHelpEnabled(bool enabled) override;

    DriveSelectionLogic m_logic;
    bool m_scanning = false;
    std::optional<platform::BusyIndicator> m_busy;
};

// The window of the running program; the start-up sequence creates it.
extern TCTRLMETH *CTRLMETH;


} // namespace pemtra
