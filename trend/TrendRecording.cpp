/*
 * Runs the recording buttons and copies the temporary recording to a .PTO file the user names.
 * RecordingClick starts a recording by writing a new header to the temporary file, Turn_record_off
 * closes that file, and SaveRecordClick leads to SaveScopeFile1, which makes the copy. They share
 * global flags: TrendRecordingOn drives the buttons, while TrendRecordFilePresent and
 * TrendRecordUnsaved decide whether there is something to save. RecordingClick and SaveRecordClick
 * close an open recording before they call SaveScopeFile1, because the copy opens it again by
 * path.
 */
#include "trend/TrendRecording.h"

#include "comm/PollingState.h"
#include "drive_model/Formatting.h"
#include "drive_model/ProjectInformation.h"
#include "drive_model/TextFileMachinery.h"
#include "drive_model/ValueConversions.h"
#include "platform/AppState.h"
#include "platform/FileDialogs.h"
#include "platform/MessageLayer.h"
#include "trend/TrendFile.h"
#include "trend/TrendPlayback.h"
#include "trend/TrendPlaybackView.h"
#include "trend/TrendRecorderView.h"
#include "trend/TrendState.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace pemtra {

namespace {

using platform::MessageIcon;
using platform::ModalResult;

constexpr char TrendFileFilter[] = "Pemtra Trend Recorder Files (*.PTO)|*.PTO|";
constexpr char TrendSaveError[] = "Error saving Trend Recorder file!";

bool AnySignalChosen(TrendPlaybackView &view)
{
    // Item -1 means nothing is selected and item 0 counts as no signal too, so a single list at 1
    // or higher is enough.
    for (int k = 1; k <= TrendChannelCount; ++k)
        if (view.Recorder().SelectedSignalItem(k) > 0) return true;
    return false;
}

void RecordingIdleControls(TrendPlaybackView &view)
{
    for (TrendControl c : {TrendControl::PlayBack1, TrendControl::SignalLists, TrendControl::SaveRecord1,
                           TrendControl::CopytoClipboard1})
        view.EnableControl(c, true);
}

void StartRecording(TrendPlaybackView &view)
{
    TrendRecordingOn = true;
    view.EnableControl(TrendControl::Recording1, false);
    view.EnableControl(TrendControl::Recording_Off1, true);
    WriteTrendFileHeader(TrendRecordingPath());
}

QString ProposedTrendFileName()
{
    // The project file's path comes first. Without one the project name is used, made safe on a
    // local copy so that ProjectInfo keeps its own text; the fixed name serves when both are
    // empty.
    if (!ProgramPaths.ProjectFile.isEmpty()) return ProgramPaths.ProjectFile;
    QString name = ProjectInfo.ProjectName;
    if (!name.isEmpty()) {
        MakeFileNameSafe(name);
        return name;
    }
    return QStringLiteral("Pemtra PROJECT.PTO");
}

// The recording written beside `target` and renamed over it, so the target
// is either the old file or the whole recording, never a part of it.
bool CopyRecordingOver(const QString &source, const QString &target)
{
    const QFileInfo existing(target);
    if (existing.exists() && !existing.isFile()) return false;
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) return false;
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly)) return false;
    // Copying in chunks of 1 << 16 = 65536 bytes keeps memory use independent of the recording's
    // length: 150000 bytes go as 65536, 65536 and 18928. A read error or a short write cancels the
    // QSaveFile, which leaves an existing target as it was.
    while (!in.atEnd()) {
        const QByteArray chunk = in.read(1 << 16);
        if (in.error() != QFileDevice::NoError || out.write(chunk) != chunk.size()) {
            out.cancelWriting();
            return false;
        }
    }
    return out.commit();
}

} // namespace

void RecordingButtonsOff(TrendPlaybackView &view)
{
    TrendRecordingOn = false;
    view.EnableControl(TrendControl::Recording1, true);
    view.EnableControl(TrendControl::Recording_Off1, false);
}

// Follows the flag without changing it, unlike RecordingButtonsOff. During a recording, Save and
// Copy are left as they stand, not switched off.
void SetRecordingButtons(TrendPlaybackView &view)
{
    view.EnableControl(TrendControl::Recording1, !TrendRecordingOn);
    view.EnableControl(TrendControl::Recording_Off1, TrendRecordingOn);
    if (!TrendRecordingOn) {
        view.EnableControl(TrendControl::SaveRecord1, true);
        view.EnableControl(TrendControl::CopytoClipboard1, true);
    }
}

QString TrendRecordingPath() { return ProgramPaths.TempDir + QStringLiteral("/PTOSC.TMP"); }

void RecordingClick(TrendPlaybackView &view)
{
    if (TrendAutoPlayback) HOME(view);
    if (AppState.TrendOffline) {
        platform::showMessage(MessageIcon::Information, QStringLiteral("Option not active, playback mode only!"));
        return;
    }
    if (!AnySignalChosen(view)) {
        platform::showMessage(MessageIcon::Information,
                              QStringLiteral("No trend signals selected, please use dropdown boxes below to "
                                             "select signals."));
        return;
    }
    view.EnableControl(TrendControl::SaveRecord1, false);
    view.EnableControl(TrendControl::CopytoClipboard1, false);
    view.EnableControl(TrendControl::PlayBack1, true);
    view.EnableControl(TrendControl::SignalLists, false);

    // Looked up on disk again at each start, because SaveRecordClick later relies on the same flag
    // to tell whether there is a recording.
    TrendRecordFilePresent = QFileInfo::exists(TrendRecordingPath());
    if (TrendRecordFilePresent && TrendRecordUnsaved) {
        const ModalResult answer =
            platform::showMessage(MessageIcon::Information, QStringLiteral("Save previous recording?"),
                                  platform::ButtonYes | platform::ButtonNo | platform::ButtonCancel);
        // Yes and No both close the file, since StartRecording is about to write a new header to
        // the same path. Any other answer counts as Cancel: the controls disabled above are given
        // back and the old recording stays.
        if (answer == ModalResult::Yes || answer == ModalResult::No) {
            if (TrendRecordFileOpen) CloseTrendFile();
            if (answer == ModalResult::Yes) SaveScopeFile1();
        } else {
            view.Enable_control();
            RecordingButtonsOff(view);
            RecordingIdleControls(view);
            return;
        }
    }
    StartRecording(view);
}

void Turn_record_off(TrendPlaybackView &view)
{
    if (TrendAutoPlayback) HOME(view);
    view.Enable_control();
    // TrendRecordingOn goes false before the file is closed, so from here on the flag no longer
    // announces a recording whose file is going away.
    RecordingButtonsOff(view);
    CloseTrendFile();
    RecordingIdleControls(view);
}

void SampleboxChange(TrendPlaybackView &view, int entry)
{
    view.EnableControl(TrendControl::CustRate, false);
    switch (entry) {
    case 0: RecordDecimation = 1; break;
    case 1: RecordDecimation = 5; break;
    case 2: RecordDecimation = 10; break;
    case 3: RecordDecimation = 15; break;
    case 4: RecordDecimation = 20; break;
    case 5:
        RecordDecimation = TrendCustomRate(TrendSampleRate);
        view.EnableControl(TrendControl::CustRate, true);
        break;
    // An entry outside the list, such as -1 for no selection, records at 10, the same as entry 2.
    default: RecordDecimation = 10; break;
    }
}

void SaveRecordClick(TrendPlaybackView &view)
{
    if (TrendAutoPlayback) HOME(view);
    // Both flags are needed: the file stays in place after a save, so its presence alone does not
    // mean unsaved data.
    if (!(TrendRecordFilePresent && TrendRecordUnsaved)) {
        platform::showMessage(MessageIcon::Information, QStringLiteral("No recording to save!"));
        return;
    }
    if (platform::showMessage(MessageIcon::Information, QStringLiteral("Save recording?"),
                              platform::ButtonYes | platform::ButtonNo) != ModalResult::Yes)
        return;
    if (TrendRecordFileOpen) CloseTrendFile();
    SaveScopeFile1();
}

void SaveScopeFile1()
{
    const QString chosen = platform::askSaveFileName(QStringLiteral("Save File"), QString::fromLatin1(TrendFileFilter),
                                                     ProposedTrendFileName());
    if (!chosen.isEmpty()) {
        const QString extension = FileNameExtension(chosen);
        if (!extension.isEmpty() && extension != QLatin1String(".PTO"))
            platform::showWarning(QStringLiteral("The Extension specified does not match the trend recorder's file "
                                                 "extension, the program will automatically update the specified "
                                                 "extension to the correct extension."));
        // A missing extension is added without a warning; a different one is replaced, so
        // "pump.txt" becomes "pump.PTO".
        const QString target = FileNameWithoutExtension(chosen) + QStringLiteral(".PTO");
        // The test uses the final name, because the extension rule may have turned the chosen name
        // into that of another, existing file. Declining keeps the recording marked unsaved, so it
        // can be saved again.
        if (QFileInfo::exists(target) &&
            platform::showMessage(MessageIcon::Warning,
                                  target + QStringLiteral(" already exists!\rDo you want to replace it?"),
                                  platform::ButtonYes | platform::ButtonNo) != ModalResult::Yes) {
            TrendRecordFilePresent = true;
            TrendRecordUnsaved = true;
            return;
        }
        // The recording stays in "PTOSC.TMP" whatever happens to the target,
        // and counts as unsaved until a copy of it is in place.
        if (!CopyRecordingOver(TrendRecordingPath(), target)) {
            platform::showWarning(QString::fromLatin1(TrendSaveError));
            return;
        }
    }
    TrendRecordUnsaved = false;
}

} // namespace pemtra
