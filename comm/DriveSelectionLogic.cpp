/*
 * Runs the choice of software version and drive model behind a set of controls, and brings
 * DriveSelection and the drive tables into line with it. FormCreate fills the lists, and FormShow
 * loads the current selection and remembers it as the reference for OK and Cancel. OK compares the
 * controls with that pair to choose between its questions. A scan from the button only moves the
 * controls, while Transfer_ScanData_to_Table also applies the scanned drive at once. Both ways of
 * applying go through Update_Control_Table_and_Default_settings, which rebuilds the tables when
 * they may no longer fit the selection.
 */
#include "comm/DriveSelectionLogic.h"

#include "comm/DriveIdentification.h"
#include "drive_model/DriveTableBuild.h"
#include "drive_model/DriveTables.h"
#include "comm/CommState.h"
#include "drive_model/DriveState.h"
#include "platform/DialogResults.h"
#include "platform/MainCommand.h"
#include "platform/ProgramOptions.h"
#include "drive_model/SoftwareDefinitionFile.h"
#include "platform/MessageLayer.h"
#include "platform/ProgramStop.h"

#include <algorithm>

namespace pemtra {

namespace {

using platform::MessageIcon;
using platform::ModalResult;

// Shown when a definition file for a chosen version cannot be applied: the
// first special software, built in and described by the tables alone.
constexpr int FallbackVersionIndex = 1;
constexpr int VersionDropDownMax = 8;
constexpr int ModelDropDownMax = 12;


// Takes the 0-based index used by the controls and DriveSelection; the list itself counts from 1,
// so index 0 reads entry 1. The index is not checked, so -1 must not get here.
int32_t VersionNumberAt(int index) { return SoftwareVersionList[index + 1].SoftwareNumber; }

// The buttons stay disabled while a scan runs and come back on every way out.
class ScanButtonsOff {
public:
    explicit ScanButtonsOff(DriveSelectionControls &controls) : m_controls(controls)
    {
        m_controls.SetActionButtonsEnabled(false);
    }
    ~ScanButtonsOff() { m_controls.SetActionButtonsEnabled(true); }
    ScanButtonsOff(const ScanButtonsOff &) = delete;
    ScanButtonsOff &operator=(const ScanButtonsOff &) = delete;

private:
    DriveSelectionControls &m_controls;
};

} // namespace

QStringList DriveSelectionLogic::VersionTexts()
{
    QStringList texts;
    for (int i = 1; i <= SoftwareVersionList.Count; ++i) texts << SoftwareVersionList[i].Text;
    return texts;
}

// Keeps the pair that OK compares against and Cancel returns to. It holds positions in the
// controls, not software numbers or capacity codes.
void DriveSelectionLogic::Remember(int versionIndex, int modelIndex)
{
    m_rememberedVersion = versionIndex;
    m_rememberedModel = modelIndex;
}

void DriveSelectionLogic::FormCreate()
{
    m_controls.FillVersions({});
    m_controls.FillModels({});
    // Both lists are checked before anything is selected, because the lines further down index
    // into them.
    if (SoftwareVersionList.Count == 0) {
        platform::showWarning(QStringLiteral("No software version entries available!"));
        platform::stopProgram(QStringLiteral("No software version entries available!"));
    }
    if (ModelList.Count == 0) {
        platform::showWarning(QStringLiteral("No Drive Models Available!"));
        platform::stopProgram(QStringLiteral("No Drive Models Available!"));
    }
    m_controls.FillVersions(VersionTexts());
    QStringList models;
    for (int i = 1; i <= ModelList.Count; ++i) models << ModelList[i].Text;
    m_controls.FillModels(models);
    m_controls.SetModelIndex(0);

    // The start selection is the last built-in version. Only the index and the number are set
    // here; the drive tables are not rebuilt.
    DriveSelection.SoftwareVersionIndex = SoftwareVersionList.LastBuiltInIndex;
    m_controls.SetVersionIndex(DriveSelection.SoftwareVersionIndex);
    DriveSelection.SoftwareNumber = static_cast<uint16_t>(VersionNumberAt(DriveSelection.SoftwareVersionIndex));
}

void DriveSelectionLogic::FormShow()
{
    // Counts as cancelled from the start, so a window left without OK is treated like Cancel.
    DialogResults.SelectionCancelled = true;
    m_controls.SetVersionIndex(DriveSelection.SoftwareVersionIndex);
    m_controls.SetModelIndex(DriveSelection.ModelIndex);
    m_controls.SetDropDownCounts(std::min<int>(SoftwareVersionList.Count, VersionDropDownMax),
                                 std::min<int>(ModelList.Count, ModelDropDownMax));
    // Remembered before the standard-only option moves the control to 0. With version 3 selected
    // and the option on, the pair holds 3 while the control shows 0, so OK treats it as a changed
    // version.
    Remember(m_controls.VersionIndex(), m_controls.ModelIndex());
    if (ProgramOptions.StandardSoftwareOnly) {
        m_controls.SetVersionEnabled(false);
        m_controls.SetVersionIndex(0);
    } else {
        m_controls.SetVersionEnabled(true);
    }
}

// Three cases: nothing changed, only the version changed, or the model changed, with or without
// the version. False means the user declined the change, and DriveSelection then keeps its values.
bool DriveSelectionLogic::CTRLOKClick()
{
    DialogResults.SelectionCancelled = false;
    const int version = m_controls.VersionIndex();
    const int model = m_controls.ModelIndex();

    if (model == m_rememberedModel && version == m_rememberedVersion) {
        // Called even though the controls are unchanged, because DriveSelection may have been
        // moved by another command since; otherwise the call returns without a rebuild.
        Update_Control_Table_and_Default_settings();
        return true;
    }
    if (model == m_rememberedModel) {
        const ModalResult answer = platform::showMessage(
            MessageIcon::Confirmation,
            QStringLiteral("The software version has been changed would you like to keep your current parameter "
                           "settings?\r\rClick Yes to keep current settings for all commonly shared parameters, or "
                           "click NO to set all parameters back to factory default."),
            platform::ButtonYes | platform::ButtonNo | platform::ButtonAbort);
        // No means factory defaults, so the tables are rebuilt for the new version. Yes, below,
        // must not take this path, since it is to keep the current settings.
        if (answer == ModalResult::No) {
            Update_Control_Table_and_Default_settings();
            return true;
        }
        if (answer == ModalResult::Yes) {
            // The user keeps the parameter set as it is: the tables keep the
            // variants of the previous version, only the name changes.
            DriveSelection.SoftwareVersionIndex = version;
            DriveSelection.SoftwareNumber = static_cast<uint16_t>(VersionNumberAt(version));
            return true;
        }
        return false;
    }
    const ModalResult answer = platform::showMessage(
        MessageIcon::Warning,
        QStringLiteral("The Pemtra model has been changed, the program will now setup the software to work with "
                       "the selected model.\r\rProceed?"),
        platform::ButtonYes | platform::ButtonNo);
    if (answer != ModalResult::Yes) return false;
    Update_Control_Table_and_Default_settings();
    return true;
}

// Returns to the pair last given to Remember. After Transfer_ScanData_to_Table that is what the
// controls showed just before the scanned drive was put in.
void DriveSelectionLogic::CANCELClick()
{
    DialogResults.SelectionCancelled = true;
    m_controls.SetVersionIndex(m_rememberedVersion);
    m_controls.SetModelIndex(m_rememberedModel);
    DriveSelection.SoftwareVersionIndex = m_rememberedVersion;
    DriveSelection.ModelIndex = m_rememberedModel;
}

void DriveSelectionLogic::Rebuild()
{
    if (RebuildDriveTables()) return;
    // The definition file could not be applied (RebuildDriveTables said so):
    // the selection and the tables go to a version the program describes itself.
    m_controls.SetVersionIndex(FallbackVersionIndex);
    // Index and number have to change together before the second rebuild, so that the rebuild
    // finds a consistent selection.
    DriveSelection.SoftwareVersionIndex = FallbackVersionIndex;
    DriveSelection.SoftwareNumber = static_cast<uint16_t>(VersionNumberAt(FallbackVersionIndex));
    RebuildDriveTables();
}

void DriveSelectionLogic::Update_Control_Table_and_Default_settings()
{
    // Both old values must be taken before the next lines overwrite them; the asBefore test
    // depends on them.
    const int previousModel = DriveSelection.ModelIndex;
    const int previousVersion = DriveSelection.SoftwareVersionIndex;
    DriveSelection.ModelIndex = m_controls.ModelIndex();
    DriveSelection.SoftwareVersionIndex = m_controls.VersionIndex();
    // Nothing to do only when the tables already describe this selection:
    // the remembered one, and the one DriveSelection held until now (another
    // command may have selected a drive since the window last remembered).
    const bool asRemembered =
        DriveSelection.ModelIndex == m_rememberedModel && DriveSelection.SoftwareVersionIndex == m_rememberedVersion;
    // Example: the window remembers model 2 and version 5, another command selects model 3, and
    // the controls still show 2 and 5. asRemembered is true but asBefore is false, so the tables
    // are rebuilt for model 2.
    const bool asBefore =
        DriveSelection.ModelIndex == previousModel && DriveSelection.SoftwareVersionIndex == previousVersion;
    if (asRemembered && asBefore) return;

    // Capacity code and software number are derived from the new indexes before Rebuild, which may
    // still replace the version and its number by the fallback.
    DriveSelection.CapacityCode = ModelList[DriveSelection.ModelIndex + 1].CapacityCode;
    DriveSelection.SoftwareNumber = static_cast<uint16_t>(VersionNumberAt(DriveSelection.SoftwareVersionIndex));
    Rebuild();
}

void DriveSelectionLogic::Transfer_ScanData_to_Table()
{
    // Has to come before the controls are overwritten: it saves the choice from before the scan
    // for Cancel. The scan indexes used next are valid only after a scan that identified both
    // version and model.
    Remember(m_controls.VersionIndex(), m_controls.ModelIndex());
    m_controls.SetModelIndex(DriveScanResult.ModelIndex);
    m_controls.SetVersionIndex(DriveScanResult.SoftwareVersionIndex);
    Update_Control_Table_and_Default_settings();
}

bool DriveSelectionLogic::scandriveprocedure(int mode)
{
    // Lives to the end of the method, so the buttons also stay off while IdentifyConnectedDrive
    // shows its questions.
    const ScanButtonsOff buttonsOff(m_controls);
    const DriveIdentity identity = IdentifyConnectedDrive();
    if (identity.VersionAdded) {
        m_controls.FillVersions(VersionTexts());
        // The added version is the last entry, and the control counts from 0: with 9 versions it
        // is index 8. The list must be refilled first, or the control would have no such entry.
        m_controls.SetVersionIndex(SoftwareVersionList.Count - 1);
    }
    // The standard-only option shows the standard software however the scan ends.
    if (identity.VersionIndex >= 0 && (mode == ScanInteractive || ProgramOptions.StandardSoftwareOnly))
        m_controls.SetVersionIndex(identity.VersionIndex);
    // In other modes the model control is left alone; the found index is then available in
    // DriveScanResult.ModelIndex.
    if (identity.ModelIndex >= 0 && mode == ScanInteractive) m_controls.SetModelIndex(identity.ModelIndex);
    return identity.Identified();
}

void DriveSelectionLogic::SCANDRIVEClick()
{
    if (!LinkState.Online) {
        if (platform::showMessage(MessageIcon::Confirmation,
                                  QStringLiteral("You are currently not connected to an Pemtra.\r\rWould you like to "
                                                 "setup and establish communication with the Pemtra?"),
                                  platform::ButtonYes | platform::ButtonNo) != ModalResult::Yes)
            return;
        RunMainCommand(MainCommand::SerialSetup);
    }
    m_controls.SetActionButtonsEnabled(false);
    m_controls.SetHelpEnabled(false);
    m_controls.SetVersionEnabled(false);
    m_controls.SetModelEnabled(false);
    // The result is not needed here: whatever was identified already shows in the controls, and
    // DriveSelection does not change until OK is clicked.
    scandriveprocedure(ScanInteractive);
    m_controls.SetActionButtonsEnabled(true);
    m_controls.SetHelpEnabled(true);
    m_controls.SetModelEnabled(true);
    // With the standard-only option the version is fixed, so its control stays disabled after the
    // scan, as FormShow left it.
    m_controls.SetVersionEnabled(!ProgramOptions.StandardSoftwareOnly);
}

} // namespace pemtra
