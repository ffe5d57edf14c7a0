#pragma once
// What the drive selection window does: choosing the drive model and software
// version that the program describes, by hand or by scanning the connected
// drive, and rebuilding the drive tables for the choice. The window only holds
// the controls; everything that decides lives here and works on them through
// DriveSelectionControls, so it runs (and is tested) without a screen.

#include <QStringList>
#include <functional>

namespace pemtra {

// The controls of the selection window as the logic sees them. Index setters
// run no change handler; an index outside the list selects nothing (-1).
class DriveSelectionControls {
public:
    virtual ~DriveSelectionControls() = default;

    // FLASHNO: the software versions.
    virtual void FillVersions(const QStringList &texts) = 0;
    virtual int VersionIndex() const = 0;
    virtual void SetVersionIndex(int index) = 0;
    virtual void SetVersionEnabled(bool enabled) = 0;
    // DriveType: the models.
    virtual void FillModels(const QStringList &texts) = 0;
    virtual int ModelIndex() const = 0;
    virtual void SetModelIndex(int index) = 0;
    virtual void SetModelEnabled(bool enabled) = 0;
    // How many items each list shows when dropped down.
    virtual void SetDropDownCounts(int versions, int models) = 0;
    // CtrlOK, Cancel and ScanDrive together; Help on its own.
    virtual void SetActionButtonsEnabled(bool enabled) = 0;
    virtual void SetHelpEnabled(bool enabled) = 0;
};

// Scan modes of scandriveprocedure.
enum ScanMode : int { ScanInteractive = 0, ScanOnly = 1 };

class DriveSelectionLogic {
public:
    explicit DriveSelectionLogic(DriveSelectionControls &controls) : m_controls(controls) {}

    // Creation: both lists filled from the built-in tables (an empty list
    // ends the program), model 0 and the last built-in version selected; the
    // drive selection names that version.
    void FormCreate();
    // Showing: the window counts as cancelled until Accept, the lists show
    // DriveSelection and remember it; option L1B locks the version to 0.
    void FormShow();
    // Accept. True when the window closes; false when the user's answer keeps it open.
    bool CTRLOKClick();
    // Cancel: the remembered selection comes back; the window closes.
    void CANCELClick();
    // The scan button: offers the communication setup while offline, then scans.
    void SCANDRIVEClick();

    // Applies the two lists to DriveSelection and rebuilds the tables when the
    // selection changed. A software definition file that cannot be applied
    // falls back to software-version index 1 and rebuilds for it.
    void Update_Control_Table_and_Default_settings();
    // Applies the last scan (DriveScanResult) as the selection.
    void Transfer_ScanData_to_Table();
    // Identifies the connected drive. ScanInteractive selects it in the
    // lists; ScanOnly fills DriveScanResult. Neither changes DriveSelection.
    // True when both the software version and the model were identified.
    bool scandriveprocedure(int mode);

    int RememberedVersionIndex() const { return m_rememberedVersion; }
    int RememberedModelIndex() const { return m_rememberedModel; }

private:
    // The texts of SoftwareVersionList, in list order.
    static QStringList VersionTexts();
    void Remember(int versionIndex, int modelIndex);
    void Rebuild();

    DriveSelectionControls &m_controls;
    int m_rememberedVersion = 0;
    int m_rememberedModel = 0;
};

} // namespace pemtra
