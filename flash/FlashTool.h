#pragma once
// The flash tool's work: choosing and checking an image file, the guard
// against leaving a running flash, and the flash sequence itself (command 6 at
// 9600 baud, the image in blocks at 38400 baud, command 3).

#include <QString>

namespace pemtra {

// Shows the flash's progress in percent (the progress bar and its digits),
// registered by the tool window.
class FlashProgressView {
public:
    virtual ~FlashProgressView() = default;
    virtual void ShowFlashProgress(int percent) = 0;
};
void RegisterFlashProgressView(FlashProgressView *view);
// FlashToolState.Percent and the registered view.
void SetFlashProgress(int percent);

// True when the caller must not go on: a flash runs and the user did not
// answer "Abort Transmission ?" with Yes (Yes requests the abort).
bool ConfirmAbortFlashing();

// The size check of an image file; "FILE ERROR !" when it cannot be read.
// FlashToolState.Busy is as before afterwards.
bool IsValidFlashFile(const QString &fileName);

enum class FlashFileOpening { None, Valid, Invalid };
// Opening a file, from the dialog (empty name) or from a history item. Valid:
// it is FlashToolState.FileName and on top of the history; Invalid: after the
// box "Flash File not Valid!", the earlier file stays current.
FlashFileOpening OpenFlashFile(const QString &historyFileName = QString());

enum class FlashOutcome { Failed, Completed, EndNotConfirmed };
// The flash sequence. Completed: every block and command 3 were confirmed;
// EndNotConfirmed: every block was, command 3 was not.
FlashOutcome FlashDriveFromFile(const QString &fileName);

// The Abort button: while busy, "Abort Flashing?" Yes requests the abort and
// sets the progress to 0.
void RequestFlashAbort();

namespace FlashToolText {
inline constexpr char CommError[] =
    "A communication error has been detected.\r\rPlease check the following items:\r\r"
    " - Correct Communication Port Selected?\r - Flash cable connected?\r - Drive powered up?\r\r"
    "Disconnect power to the drive and wait until capacitors discharge then re-apply power and try again.";
inline constexpr char FileError[] = "FILE ERROR !";
inline constexpr char NotValid[] = "Flash File not Valid!";
inline constexpr char ReadError[] = "Data read error !";
inline constexpr char Completed[] = "Flash process completed!";
inline constexpr char EndNotConfirmed[] =
    "Flash data sent, but the drive did not confirm the end of the flash process!";
inline constexpr char NoFile[] = "You have to open a Flash File first before you can flash a drive!";
} // namespace FlashToolText

} // namespace pemtra
