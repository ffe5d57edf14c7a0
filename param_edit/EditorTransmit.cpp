#include "param_edit/EditorTransmit.h"

#include "comm/CommState.h"
#include "comm/DriveMatchCheck.h"
#include "comm/ParameterTransfer.h"
#include "comm/TransferProgress.h"
#include "comm/TransferSelection.h"
#include "comm/TransferState.h"
#include "drive_model/DependencyRules.h"
#include "drive_model/DriveState.h"
#include "drive_model/DriveTableBuild.h"
#include "drive_model/DriveTables.h"
#include "platform/AppState.h"
#include "platform/MessageLayer.h"

namespace pemtra {

namespace {

// The editor's controls stand in the active column only while the bracket
// lives; whatever way the transfer ends, the program's values come back.
class EditorTransmitBracket {
public:
    // rowIndex: the row's table index for a row transmit, 0 for a page or group.
    EditorTransmitBracket(EditorTransmitHost &host, int32_t rowIndex) : m_host(host), m_rowIndex(rowIndex)
    {
        TransferState.Busy = true;
        CopyActiveToStaged();
        m_host.SaveControls();
        // An abort of an earlier transfer must not stop this one.
        TransferAborted = false;
        m_host.SetTransmitButtonsEnabled(false, m_rowIndex);
    }

    ~EditorTransmitBracket()
    {
        HideStatusWindow();
        m_host.SetTransmitButtonsEnabled(true, m_rowIndex);
        CopyStagedToActive();
        // Units, scales and Enabled flags were derived from the edited values;
        // left so, they would reach the next save or transfer.
        UpdateAllDependencies();
        // The rules may clamp a set-point of the program's own set: the
        // program's values win, exactly as they were.
        CopyStagedToActive();
        TransferState.Busy = false;
    }

    EditorTransmitBracket(const EditorTransmitBracket &) = delete;
    EditorTransmitBracket &operator=(const EditorTransmitBracket &) = delete;

private:
    EditorTransmitHost &m_host;
    int32_t m_rowIndex;
};

const QString EditorNotConnectedText = QStringLiteral(
    "You are currently not connected to an Pemtra.\r\rPlease establish communication with the Pemtra first");

void InformAboutTransmit(const QString &text)
{
    platform::showMessage(platform::MessageIcon::Information, text, platform::ButtonOk);
}

// False, after telling the user, while no drive is connected.
bool EditorLinkOnlineOrSaySo(OfflineTextEnding ending)
{
    if (LinkState.Online) return true;
    InformAboutTransmit(ending == OfflineTextEnding::Exclamation ? EditorNotConnectedText + QLatin1Char('!')
                                                                 : EditorNotConnectedText);
    return false;
}

bool IsSetpointEditorLetter(QChar letter) { return letter == QLatin1Char('d') || letter == QLatin1Char('D'); }

bool IsSetpointEditorGroup(QChar letter, QChar digit)
{
    return IsSetpointEditorLetter(letter) && digit == QLatin1Char('1');
}

CharSet TransmitGroupSet(QChar c)
{
    CharSet set;
    if (c.unicode() < set.size()) set.set(c.unicode());
    return set;
}

uint16_t EditorTransmitColumn() { return static_cast<uint16_t>(DriveSelection.ControlMode); }

bool TransmitEditorSet(const CharSet &letters, const CharSet &digits, uint16_t minNumber, uint16_t maxNumber)
{
    const TransferResult result = TransmitParameterSet(ParameterTable, letters, digits, minNumber, maxNumber,
                                                       EditorTransmitColumn(), TransferState.NonKvaOnly,
                                                       TransferState.SameVoltageClass, true);
    TellIfPartlyWritten(result);
    return result.Succeeded;
}

// The set-points take their scale from the feedback scaling, so it goes alone first.
bool TransmitFeedbackScaling() { return TransmitEditorSet(Chars({'P'}), Chars({'1'}), 3, 3); }

// Page and group: checked alike, then `transfer` inside the bracket once the drive matches.
template <typename Transfer>
void TransmitEditorSets(EditorTransmitHost &host, Transfer transfer)
{
    if (TransferState.Busy) return;
    if (!EditorLinkOnlineOrSaySo(OfflineTextEnding::Exclamation)) return;
    EditorTransmitBracket bracket(host, 0);
    DriveMatchScope match;
    if (match.Matches()) transfer();
}

} // namespace

void TransmitEditorRow(EditorTransmitHost &host, int32_t index, OfflineTextEnding ending)
{
    // Inside a running transfer a second bracket would save the edited values
    // over the program's ones.
    if (TransferState.Busy) return;
    if (index < 1 || index > ParameterTable.Count) return;
    if (!EditorLinkOnlineOrSaySo(ending)) return;
    const ParameterDef &def = ParameterTable[index];
    if (def.Skip) {
        InformAboutTransmit(QStringLiteral("This is a monitor parameter and can not be changed.\rUse the online "
                                       "monitoring function in this program to view this parameter."));
        return;
    }
    if (def.AccessLevel > 0 && !AppState.AdvancedAccess) {
        InformAboutTransmit(QStringLiteral("You currently do not have permission to edit/transmit parameter in the "
                                       "advanced parameter group.\rCheck the \"Edit/View advanced parameters\" "
                                       "checkbox to enable this feature."));
        return;
    }

    EditorTransmitBracket bracket(host, index);
    DriveMatchScope match;
    if (!match.Matches()) return;
    UpdateAllDependencies();
    if (IsSetpointEditorGroup(def.GroupLetter, def.GroupDigit) && !TransmitFeedbackScaling()) return;
    TellIfLineBusy(TransmitSingleParameter(ParameterTable, index, EditorTransmitColumn()), false);
}

void TransmitEditorPage(EditorTransmitHost &host, QChar letter, QChar digit)
{
    TransmitEditorSets(host, [&] {
        if (IsSetpointEditorGroup(letter, digit) && !TransmitFeedbackScaling()) return;
        TransmitEditorSet(TransmitGroupSet(letter), TransmitGroupSet(digit), 1, 99);
    });
}

void TransmitEditorGroup(EditorTransmitHost &host, QChar letter)
{
    TransmitEditorSets(host, [&] {
        if (IsSetpointEditorLetter(letter) && !TransmitFeedbackScaling()) return;
        TransmitEditorSet(TransmitGroupSet(letter), CharRange('1', '9'), 1, 99);
    });
}

} // namespace pemtra
