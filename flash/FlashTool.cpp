/*
 * Picks and checks a flash image, then sends it to the drive block by block while reporting
 * progress and watching for an abort. FlashToolState carries the busy flag, the chosen file, the
 * current address and the block buffer; FlashLinkState carries the abort flag. An abort is just
 * that flag: the flash polls it and returns by itself. OpenFlashFile has to leave a valid file
 * name behind before the window passes it to FlashDriveFromFile. Events are processed between
 * blocks, so other functions here can be entered while a flash is still on the stack.
 */
#include "flash/FlashTool.h"

#include "flash/FlashFrames.h"
#include "flash/FlashProtocol.h"
#include "flash/FlashSettings.h"
#include "flash/FlashState.h"
#include "platform/FileDialogs.h"
#include "platform/MessageLayer.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

namespace pemtra {

namespace {

using platform::MessageIcon;

// Returned by reference so that RegisterFlashProgressView can assign the static pointer; it is
// null while no view is registered.
FlashProgressView *&RegisteredFlashProgressView()
{
    static FlashProgressView *view = nullptr;
    return view;
}

void ShowFlashFileError() { platform::showMessage(MessageIcon::Warning, QString::fromLatin1(FlashToolText::FileError)); }

// Busy for the whole flash, whichever way it ends.
struct FlashBusyScope {
    FlashBusyScope() { FlashToolState.Busy = true; }
    ~FlashBusyScope() { FlashToolState.Busy = false; }
    // A copy's destructor would clear Busy while the flash still runs.
    FlashBusyScope(const FlashBusyScope &) = delete;
    FlashBusyScope &operator=(const FlashBusyScope &) = delete;
};

// Reads up to `wordCount` words into the block buffer; -1 on an I/O error.
int ReadFlashWords(QFile &file, int wordCount)
{
    // Room for one full block, so wordCount must not exceed FlashWordsPerBlock.
    char bytes[2 * FlashWordsPerBlock];
    const qint64 got = file.read(bytes, 2 * wordCount);
    if (got < 0) return -1;
    // An odd trailing byte is dropped: 5 bytes read give 2 words.
    const int words = static_cast<int>(got / 2);
    // The low byte comes first in the file: bytes 34 12 become 0x1234. Without the uint8_t casts,
    // a low byte such as 0x80 would be sign-extended where char is signed and fill the high byte
    // with ones.
    for (int i = 0; i < words; ++i)
        FlashToolState.BlockBuffer[static_cast<size_t>(i)] =
            static_cast<uint16_t>(static_cast<uint8_t>(bytes[2 * i]) | static_cast<uint8_t>(bytes[2 * i + 1]) << 8);
    return words;
}

// Reads the next block's words from the image and sends them to the block's
// address; false ends the flash, after the box that says why where one is due.
bool SendNextFlashBlock(QFile &file, int wordCount)
{
    const int words = ReadFlashWords(file, wordCount);
    if (words < 0) {
        ShowFlashFileError();
        return false;
    }
    // The file shrank since its check: words that were not read are never sent.
    if (words < wordCount) {
        platform::showMessage(MessageIcon::Error, QString::fromLatin1(FlashToolText::ReadError));
        return false;
    }
    // Last look at the flag before the block goes out; an abort ends the flash without a box here.
    if (FlashLinkState.AbortRequested) return false;
    return SendFlashBlock(FlashSlave, static_cast<uint16_t>(FlashToolState.Offset),
                          static_cast<uint16_t>(FlashToolState.Bank), static_cast<uint16_t>(wordCount),
                          FlashToolState.BlockBuffer);
}

} // namespace

// Null unregisters. The pointer is not owned, so a view has to unregister before it is destroyed.
void RegisterFlashProgressView(FlashProgressView *view) { RegisteredFlashProgressView() = view; }

void SetFlashProgress(int percent)
{
    // Stored even when no view is registered.
    FlashToolState.Percent = percent;
    if (FlashProgressView *view = RegisteredFlashProgressView()) view->ShowFlashProgress(percent);
}

bool ConfirmAbortFlashing()
{
    if (!FlashToolState.Busy) return false;
    const auto answer = platform::showMessage(MessageIcon::Confirmation, QStringLiteral("Abort Transmission ?"),
                                              platform::ButtonYes | platform::ButtonNo);
    if (answer != platform::ModalResult::Yes) return true;
    // The answer Yes returns false at once, so the caller goes on although the flash has not ended
    // yet; it stops at its next check of the flag.
    FlashLinkState.AbortRequested = true;
    return false;
}

bool IsValidFlashFile(const QString &fileName)
{
    // A check made while a flash runs must not end that flash's busy state.
    const bool wasBusy = FlashToolState.Busy;
    FlashToolState.Busy = true;
    bool valid = false;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        ShowFlashFileError();
    } else {
        // The size alone decides here; the contents are not looked at.
        valid = IsValidFlashImageSize(file.size());
        file.close();
    }
    FlashToolState.Busy = wasBusy;
    return valid;
}

FlashFileOpening OpenFlashFile(const QString &historyFileName)
{
    // A remembered folder that cannot be set is forgotten before the dialog starts from
    // FlashCurrentFolder().
    if (!SetFlashCurrentFolder(FlashToolState.LastFolder)) FlashToolState.LastFolder.clear();
    if (ConfirmAbortFlashing()) return FlashFileOpening::None;
    QString fileName = historyFileName;
    if (!fileName.isEmpty()) {
        // A history entry whose file is gone ends here without a box.
        if (!QFileInfo::exists(fileName)) return FlashFileOpening::None;
    } else {
        fileName = platform::askOpenFileName(QStringLiteral("Open Flash File"), QStringLiteral("Flash Files (*.DAT)|*.DAT"),
                                             QString(), FlashCurrentFolder());
        if (fileName.isEmpty()) return FlashFileOpening::None;
        // The dialog leaves its folder as the current one.
        SetFlashCurrentFolder(QFileInfo(fileName).absolutePath());
    }
    // Set before the check, so it is true after an invalid file too; FileKind and FileName change
    // for a valid one only.
    FlashToolState.FileChosen = true;
    SaveFlashFolder();
    if (!IsValidFlashFile(fileName)) {
        platform::showMessage(MessageIcon::Error, QString::fromLatin1(FlashToolText::NotValid));
        return FlashFileOpening::Invalid;
    }
    // TransmitClick starts a flash only for kind 2.
    FlashToolState.FileKind = 2;
    FlashToolState.FileName = fileName;
    AddFlashHistory(fileName);
    return FlashFileOpening::Valid;
}

FlashOutcome FlashDriveFromFile(const QString &fileName)
{
    // Its destructor runs on each return below, so no path has to reset Busy itself.
    const FlashBusyScope busy;
    if (!OpenFlashPort9600()) return FlashOutcome::Failed;
    if (!SendFlashCommand(FlashSlave, FlashStartCommand)) {
        platform::showMessage(MessageIcon::Information, QString::fromLatin1(FlashToolText::CommError));
        return FlashOutcome::Failed;
    }
    if (!OpenFlashPort38400()) return FlashOutcome::Failed;
    // Drops a request left by an earlier flash or by closing the window, which would otherwise
    // stop this flash at its first block.
    FlashLinkState.AbortRequested = false;
    SetFlashProgress(0);
    // Bank and Offset address the first block. AdvanceFlashAddress moves them on during the loop,
    // so each flash has to set them anew.
    FlashToolState.Bank = 0x80;
    FlashToolState.Offset = 0x4000;

    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        ShowFlashFileError();
        return FlashOutcome::Failed;
    }
    const int64_t wordCount = FlashWordCount(file.size());
    int64_t wordsSent = 0;
    for (int block = 0; block < FlashFullBlocks; ++block) {
        if (!SendNextFlashBlock(file, FlashWordsPerBlock)) return FlashOutcome::Failed;
        wordsSent += FlashWordsPerBlock;
        // An abort confirmed during the block has set the progress to 0, and 0 it stays.
        if (FlashLinkState.AbortRequested) return FlashOutcome::Failed;
        SetFlashProgress(FlashPercent(wordsSent, wordCount));
        // Two per word sent. This has to follow the send, because SendNextFlashBlock takes the
        // block's address from Offset and Bank.
        AdvanceFlashAddress(2 * FlashWordsPerBlock);
        // Lets the Abort button, the menu and the LED timer work between blocks; their handlers
        // may set the flag, hence the second check right after.
        QCoreApplication::processEvents();
        if (FlashLinkState.AbortRequested) return FlashOutcome::Failed;
    }
    if (!SendNextFlashBlock(file, FlashLastBlockWords)) return FlashOutcome::Failed;
    file.close();
    // Reached only after the last block was sent successfully, so a missing confirmation here is
    // told apart from a failed transfer.
    return SendFlashCommand(FlashSlave, FlashEndCommand) ? FlashOutcome::Completed : FlashOutcome::EndNotConfirmed;
}

void RequestFlashAbort()
{
    if (!FlashToolState.Busy) return;
    const auto answer = platform::showMessage(MessageIcon::Confirmation, QStringLiteral("Abort Flashing?"),
                                              platform::ButtonYes | platform::ButtonNo);
    if (answer != platform::ModalResult::Yes) return;
    FlashLinkState.AbortRequested = true;
    SetFlashProgress(0);
}

} // namespace pemtra
