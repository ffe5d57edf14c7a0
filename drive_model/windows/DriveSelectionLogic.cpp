/*
 * Lets the user choose the drive model and software version, by hand or by scanning the connected
 * drive, and has the drive tables rebuilt for that choice. The applied choice is held in
 * DriveSelection, the findings of a scan in DriveScanResult, and the pair that OK compares with
 * and Cancel returns to in m_rememberedVersion and m_rememberedModel. FormCreate must fill the
 * lists before FormShow selects in them. A scan records what it found, and
 * Transfer_ScanData_to_Table applies it. Indices held here count from 0, while the version and
 * model tables count from 1.
 */
#include "drive_model/windows/DriveSelectionLogic.h"

#include "comm/DriveScan.h"
#include "drive_model/DriveTableBuild.h"
#include "drive_model/DriveTables.h"
#include "comm/CommState.h"
#include "drive_model/DriveState.h"
#include "platform/DialogResults.h"
#include "platform/ProgramOptions.h"
#include "drive_model/SoftwareDefinitionFile.h"
#include "platform/MessageLayer.h"
#include "platform/ProgramStop.h"

#include <algorithm>

namespace pemtra {

// SCANDRIVEClick tests the serial setup hook before calling it, so a hook that is not set is
// skipped.
DriveSelectionHooksRecord DriveSelectionHooks;

namespace {

using platform::MessageIcon;
using platform::ModalResult;

// Shown when a definition file for a chosen version cannot be applied: the
// first special software, built in and described by the tables alone.
constexpr int FallbackVersionIndex = 1;
// Upper limits for the rows of an opened list; FormShow takes the entry count when it is smaller.
constexpr int VersionDropDownMax = 8;
constexpr int ModelDropDownMax = 12;

void Warn(const QString &text)
{
    platform::showMessage(MessageIcon::Warning, text, platform::ButtonOk);
}

// `index` is 0-based and must lie within the list, since nothing is checked here: index 0 reads
// entry 1.
int32_t VersionNumberAt(int index) { return SoftwareVersionList[index + 1].SoftwareNumber; }

// 0-based index of the first software version with `number`, -1 for none.
int FirstVersionWithNumber(int32_t number)
{
    // Searching upwards lets the first of several entries with the same number win.
    for (int i = 1; i <= SoftwareVersionList.Count; ++i)
        if (SoftwareVersionList[i].SoftwareNumber == number) return i - 1;
    return -1;
}

// 0-based index of the last model with `capacityCode`, -1 for none.
int LastModelWithCode(int32_t capacityCode)
{
    // Searching downwards lets the last entry win: if entries 3 and 5 share a code, the result is
    // index 4.
    for (int i = ModelList.Count; i >= 1; --i)
        if (ModelList[i].CapacityCode == capacityCode) return i - 1;
    return -1;
}

// The buttons stay disabled while a scan runs and come back on every way out.
class ScanButtonsOff {
public:
    explicit ScanButtonsOff(DriveSelectionControls &controls) : m_controls(controls)
    {
        m_controls.SetActionButtonsEnabled(false);
    }
    ~ScanButtonsOff() { m_controls.SetActionButtonsEnabled(true); }
    // A copy would enable the buttons when it is destroyed, while the scan is still running.
    ScanButtonsOff(const ScanButtonsOff &) = delete;
    ScanButtonsOff &operator=(const ScanButtonsOff &) = delete;

private:
    // Held by reference, so the controls must outlive the guard.
    DriveSelectionControls &m_controls;
};

} // namespace

// Keeps the table's order, so that position i in the list is entry i + 1 of the table;
// VersionNumberAt relies on this.
QStringList DriveSelectionLogic::VersionTexts()
{
    QStringList texts;
    for (int i = 1; i <= SoftwareVersionList.Count; ++i) texts << SoftwareVersionList[i].Text;
    return texts;
}

void DriveSelectionLogic::Remember(int versionIndex, int modelIndex)
{
    m_rememberedVersion = versionIndex;
    m_rememberedModel = modelIndex;
}

void DriveSelectionLogic::FormCreate()
{
    m_controls.FillVersions({});
    m_controls.FillModels({});
    // Both tables need at least one entry, because the code below selects index 0 and reads a
    // version number without further checks.
    if (SoftwareVersionList.Count == 0) {
        Warn(QStringLiteral("No software version entries available!"));
        platform::stopProgram(QStringLiteral("No software version entries available!"));
    }
    if (ModelList.Count == 0) {
        Warn(QStringLiteral("No Drive Models Available!"));
        platform::stopProgram(QStringLiteral("No Drive Models Available!"));
    }
    m_controls.FillVersions(VersionTexts());
    QStringList models;
    for (int i = 1; i <= ModelList.Count; ++i) models << ModelList[i].Text;
    m_controls.FillModels(models);
    m_controls.SetModelIndex(0);

    // Index and number are set together, as the rest of the class expects them to describe the
    // same version.
    DriveSelection.SoftwareVersionIndex = SoftwareVersionList.LastBuiltInIndex;
    m_controls.SetVersionIndex(DriveSelection.SoftwareVersionIndex);
    DriveSelection.SoftwareNumber = static_cast<uint16_t>(VersionNumberAt(DriveSelection.SoftwareVersionIndex));
}

void DriveSelectionLogic::FormShow()
{
    // Counts as cancelled until CTRLOKClick says otherwise, so leaving the window in some other
    // way is no acceptance.
    DialogResults.SelectionCancelled = true;
    m_controls.SetVersionIndex(DriveSelection.SoftwareVersionIndex);
    m_controls.SetModelIndex(DriveSelection.ModelIndex);
    // With 5 versions the list opens 5 rows high, with 20 it stops at 8 and scrolls.
    m_controls.SetDropDownCounts(std::min<int>(SoftwareVersionList.Count, VersionDropDownMax),
                                 std::min<int>(ModelList.Count, ModelDropDownMax));
    // Taken before the standard-only case below moves the version to 0. If version 3 was selected,
    // OK then sees a change from 3 to 0, and Cancel goes back to 3.
    Remember(m_controls.VersionIndex(), m_controls.ModelIndex());
    if (ProgramOptions.StandardSoftwareOnly) {
        m_controls.SetVersionEnabled(false);
        m_controls.SetVersionIndex(0);
    } else {
        m_controls.SetVersionEnabled(true);
    }
}

// Returns true when the choice was taken, false when the user declined the question;
// DriveSelection and the tables are then untouched.
bool DriveSelectionLogic::CTRLOKClick()
{
    DialogResults.SelectionCancelled = false;
    const int version = m_controls.VersionIndex();
    const int model = m_controls.ModelIndex();

    // The update is still called for an unchanged pair, because DriveSelection may have been
    // changed by another command; it returns early when there is nothing to do.
    if (model == m_rememberedModel && version == m_rememberedVersion) {
        Update_Control_Table_and_Default_settings();
        return true;
    }
    // The model is the same, so only the version can differ here.
    if (model == m_rememberedModel) {
        const ModalResult answer = platform::showMessage(
            MessageIcon::Confirmation,
            QStringLiteral("The software version has been changed would you like to keep your current parameter "
                           "settings?\r\rClick Yes to keep current settings for all commonly shared parameters, or "
                           "click NO to set all parameters back to factory default."),
            platform::ButtonYes | platform::ButtonNo | platform::ButtonAbort);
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
        // Abort, or any answer other than Yes and No, leaves the selection alone.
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

// The pair restored is the one from FormShow, or from Transfer_ScanData_to_Table if that ran
// later.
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
    DriveSelection.SoftwareVersionIndex = FallbackVersionIndex;
    // The number has to follow the index before the tables are built a second time. The model and
    // its capacity code stay as chosen.
    DriveSelection.SoftwareNumber = static_cast<uint16_t>(VersionNumberAt(FallbackVersionIndex));
    RebuildDriveTables();
}

void DriveSelectionLogic::Update_Control_Table_and_Default_settings()
{
    // Saved before the controls' values overwrite them; otherwise asBefore would be true every
    // time.
    const int previousModel = DriveSelection.ModelIndex;
    const int previousVersion = DriveSelection.SoftwareVersionIndex;
    DriveSelection.ModelIndex = m_controls.ModelIndex();
    DriveSelection.SoftwareVersionIndex = m_controls.VersionIndex();
    // Nothing to do only when the tables already describe this selection:
    // the remembered one, and the one DriveSelection held until now (another
    // command may have selected a drive since the window last remembered).
    const bool asRemembered =
        DriveSelection.ModelIndex == m_rememberedModel && DriveSelection.SoftwareVersionIndex == m_rememberedVersion;
    const bool asBefore =
        DriveSelection.ModelIndex == previousModel && DriveSelection.SoftwareVersionIndex == previousVersion;
    // Example: the window remembers model 2 and still shows it, but another command has selected
    // model 5. asRemembered is true and asBefore is false, so the tables are rebuilt for model 2.
    if (asRemembered && asBefore) return;

    DriveSelection.CapacityCode = ModelList[DriveSelection.ModelIndex + 1].CapacityCode;
    DriveSelection.SoftwareNumber = static_cast<uint16_t>(VersionNumberAt(DriveSelection.SoftwareVersionIndex));
    // Comes last, since Rebuild takes no arguments and the selection must be complete by then.
    Rebuild();
}

// Call it after a scan that succeeded: a failed one can leave the indices in DriveScanResult from
// an earlier scan. The pair on screen is remembered before the scanned one replaces it, and the
// update reads its choice from the controls, so they are set first.
void DriveSelectionLogic::Transfer_ScanData_to_Table()
{
    Remember(m_controls.VersionIndex(), m_controls.ModelIndex());
    m_controls.SetModelIndex(DriveScanResult.ModelIndex);
    m_controls.SetVersionIndex(DriveScanResult.SoftwareVersionIndex);
    Update_Control_Table_and_Default_settings();
}

// Finds the list entry for a scanned version number, or offers to create one. Returns false when
// the version stays unidentified, which ends the scan. A known version moves the list's selection
// only in interactive mode.
bool DriveSelectionLogic::SoftwareVersionStep(int mode, int32_t softwareNumber)
{
    if (ProgramOptions.StandardSoftwareOnly) {
        // With standard software only, whatever number the drive reported is replaced by 0 and the
        // first entry is used.
        DriveScanResult.SoftwareNumber = 0;
        DriveScanResult.SoftwareVersionIndex = 0;
        m_controls.SetVersionIndex(0);
        return true;
    }
    const int found = FirstVersionWithNumber(softwareNumber);
    if (found >= 0) {
        DriveScanResult.SoftwareVersionIndex = static_cast<uint16_t>(found);
        if (mode == ScanInteractive) m_controls.SetVersionIndex(found);
        return true;
    }

    if (platform::showMessage(MessageIcon::Warning,
                              QStringLiteral("The Pemtra software version is not supported by this program!, "
                                             "Create software support file?"),
                              platform::ButtonYes | platform::ButtonNo) != ModalResult::Yes)
        return false;
    const auto number = static_cast<uint16_t>(softwareNumber);
    if (!CreateFlashFileSkeleton(number)) {
        // Without the file the version cannot be described: the scan has not
        // identified it.
        Warn(QStringLiteral("Unable to make flash file!"));
        return false;
    }
    // The entry is appended, so existing indices stay valid. The number is padded to five digits:
    // 312 becomes "00312 Firmware".
    AddSoftwareVersion(static_cast<uint16_t>(SoftwareVersionList.Count + 1), number,
                       QStringLiteral("%1 Firmware").arg(softwareNumber, 5, 10, QLatin1Char('0')));
    // The list holds texts filled in earlier, so it is filled again before the new last entry can
    // be selected.
    m_controls.FillVersions(VersionTexts());
    m_controls.SetVersionIndex(SoftwareVersionList.Count - 1);
    Warn(QStringLiteral("Flash file created!\rNOTICE : Program only supports standard parameter settings of the "
                        "special software file!\rContact us for a customized Flash File."));
    const int added = FirstVersionWithNumber(softwareNumber);
    DriveScanResult.SoftwareVersionIndex = static_cast<uint16_t>(added);
    if (mode == ScanInteractive) m_controls.SetVersionIndex(added);
    return true;
}

// Identifies the drive in two steps, version first and then model. A model that is not found
// returns false although the version step has already recorded its result and may have added a
// version.
bool DriveSelectionLogic::scandriveprocedure(int mode)
{
    const ScanButtonsOff buttonsOff(m_controls);
    // -1 stands for "not identified", so a scan that fails does not leave the numbers of an
    // earlier one behind.
    DriveScanResult.SoftwareNumber = -1;
    DriveScanResult.CapacityCode = -1;
    int32_t softwareNumber = -1;
    int32_t capacityCode = -1;
    ScanConnectedDrive(softwareNumber, capacityCode);
    DriveScanResult.SoftwareNumber = softwareNumber;
    DriveScanResult.CapacityCode = capacityCode;
    // Either number still below 0 ends the scan here without a message.
    if (softwareNumber < 0 || capacityCode < 0) return false;

    if (!SoftwareVersionStep(mode, softwareNumber)) return false;

    const int model = LastModelWithCode(capacityCode);
    if (model < 0) {
        Warn(QStringLiteral("DRIVE MODEL NOT SUPPORTED by PROGRAM!"));
        return false;
    }
    DriveScanResult.ModelIndex = static_cast<uint16_t>(model);
    if (mode == ScanInteractive) m_controls.SetModelIndex(model);
    return true;
}

void DriveSelectionLogic::SCANDRIVEClick()
{
    // The link is not tested again after the setup; the scan is tried either way.
    if (!LinkState.Online) {
        if (platform::showMessage(MessageIcon::Confirmation,
                                  QStringLiteral("You are currently not connected to an Pemtra.\r\rWould you like to "
                                                 "setup and establish communication with the Pemtra?"),
                                  platform::ButtonYes | platform::ButtonNo) != ModalResult::Yes)
            return;
        if (DriveSelectionHooks.SerialSetupClick) DriveSelectionHooks.SerialSetupClick();
    }
    // The guard in scandriveprocedure covers the action buttons alone, so help and both lists are
    // locked here for the length of the scan.
    m_controls.SetActionButtonsEnabled(false);
    m_controls.SetHelpEnabled(false);
    m_controls.SetVersionEnabled(false);
    m_controls.SetModelEnabled(false);
    // The result is not needed: a successful scan has already moved the lists, and the choice
    // reaches DriveSelection when it is confirmed with OK.
    scandriveprocedure(ScanInteractive);
    m_controls.SetActionButtonsEnabled(true);
    m_controls.SetHelpEnabled(true);
    m_controls.SetModelEnabled(true);
    // Follows the same rule as FormShow, so a scan does not unlock the version list in
    // standard-only mode.
    m_controls.SetVersionEnabled(!ProgramOptions.StandardSoftwareOnly);
}

} // namespace pemtra
