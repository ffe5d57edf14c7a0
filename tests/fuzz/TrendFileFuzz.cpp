// Trend files as playback scans them before it plays them, then every data
// line again as playback reads it.

#include "drive_model/DriveState.h"
#include "drive_model/ProjectInformation.h"
#include "drive_model/TextFileMachinery.h"
#include "tests/fuzz/FuzzSupport.h"
#include "trend/TrendFile.h"
#include "trend/TrendState.h"

#include <QFile>
#include <cmath>

using namespace pemtra;
using fuzz::Require;

namespace {

QString g_path;

// The window's side of a scan: the units and boxes a good file gives it.
struct ScanWindow : TrendScanView {
    void CloseLoadingWindow() override {}
    void SetUnitEdits(const TrendChannels<QString> &units) override
    {
        for (const QString &unit : units)
            Require(unit.size() <= TrendFileContentRecord::UnitLength, "a unit is cut to three characters");
        unitsGiven = true;
    }
    void SetScalingBoxes(const TrendChannels<bool> &) override {}
    bool unitsGiven = false;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::StartCore(argc, argv);
    // One scratch file serves the whole run; each input overwrites it.
    g_path = fuzz::ScratchFolder() + QStringLiteral("/input.PTO");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::WriteInput(g_path, data, size);
    // The scan works in global state, so what an earlier input left there would otherwise reach
    // this one, and a failure would not repeat from its input alone.
    ResetTrendState(StateReset::BeforeTest);
    ProjectInfo = {};
    ScanWindow window;
    // Starts at an impossible count, so the check below also proves that the scan sets it when it
    // fails early.
    int rows = -1;
    const bool ok = ScanTrendFile(g_path, rows, &window);
    // Checked before the result is looked at, as a failed scan must close its file too.
    Require(!FileReaderState.FileOpen, "the file is closed after the scan");
    Require(rows >= 0, "the row count is never negative");
    Require(FileDriveInfo.SoftwareNumber >= 0 && FileDriveInfo.SoftwareNumber <= 65535,
            "the software number is a 16-bit number");
    Require(FileDriveInfo.ControlMode == 99, "a trend file sets no control mode");
    for (const QString &line : ProjectInfo.InfoLines)
        Require(line.size() <= ProjectInfoRecord::LineLength, "information lines are cut to their length");
    Require(TrendFileContent.TimeText.size() <= TrendFileContentRecord::TimeTextLength, "the time text fits");
    // A scan that stopped early may have counted just part of the rows, so a second pass has
    // nothing to compare with.
    if (!ok) return 0;
    Require(FileReaderState.FlashNumberSeen && FileReaderState.DriveTypeSeen && FileReaderState.SignalInfoSeen,
            "a file found good names its software, its drive and its signals");
    Require(window.unitsGiven == TrendFileContent.UnitsComplete, "the units go to the window when the line held six");

    // Playback's second pass counts the same rows, each with six finite values.
    QFile file(g_path);
    Require(file.open(QIODevice::ReadOnly), "a scanned file opens again");
    int dataLines = 0;
    // Takes the section back to none but leaves the scan's seen flags set; without them the
    // signals and data headers would be refused as out of order.
    BeginTrendFileRead();
    while (!file.atEnd()) {
        QByteArray bytes = file.readLine();
        // LF goes first and then one CR, as in the scan, so that both passes hand the parser the
        // same text.
        if (bytes.endsWith('\n')) bytes.chop(1);
        if (bytes.endsWith('\r')) bytes.chop(1);
        if (ParseTrendFileLine(QString::fromLatin1(bytes)) != TrendFileLine::DataLine) continue;
        ++dataLines;
        for (double value : TrendFileContent.DataValue) Require(std::isfinite(value), "a data value is a number");
    }
    Require(dataLines == rows, "both passes count the same data lines");
    return 0;
}
