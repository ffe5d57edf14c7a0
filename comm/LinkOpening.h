#pragma once
// Opening and closing the drive link for the medium and fields of the
// communication settings window (or, without the window, the stored
// settings), with the identity check whose outcome goes into the window's
// status list.
//
// A device that does not prove to be the drive (another product's software
// number, or no answer to the identity read) still gets an open link, so the
// user can read from it and see what it is, but LinkState.WritesAllowed stays
// clear and the request layer sends it no write until the user confirms,
// through the drive-connected question, that it is the drive.

#include "comm/CommState.h"

#include <QString>

namespace pemtra {

// Opens the link on the medium checked in the settings window: the serial
// port of the window's fields, or the Modbus/TCP connection to the station of
// CommSettings.StationIndex. Like accepting the settings, it starts the
// transaction identifier afresh and sets the reply watchdog's interval to the
// response delay of that medium (or station). True when the port was opened
// or the connection made, whatever the identity read gave; the link is then
// online. False (with its status line and warning) when the port cannot be
// opened, the station does not answer within 2000 ms or its address or port
// text is not valid; the link is then offline. A link on which nothing
// answered the identity read is online with LinkState.NoDriveAnswer set, so
// that nothing claims a drive is there until one answers.
bool OpenCommChannel();

// Closes whatever is open. Afterwards the link is offline and writes are
// refused until the next opening identifies the drive; true when it closed
// without error.
bool CloseCommChannel();

// Closes the link of a drive that stopped answering (its failures reached the
// limit) as CloseCommChannel does, but the event log says why ("Communication
// OFFLINE: the drive stopped answering", or "...: no drive answered" when
// nothing answered since the opening) and LinkState.Loss keeps it for the
// status strip until the link is opened or closed again. A link that went
// offline before (NoteLinkLost) is closed as CloseCommChannel closes it, its
// loss kept and not told twice.
bool CloseLostLink();

// The link ended under the program (the station closed the connection, the
// serial port failed): offline, with the log line and LinkState.Loss as
// CloseLostLink gives them. Nothing when the link was not open.
void NoteLinkLost();
// Why nothing answers on the link: the serial converter does not echo as
// "Echo Back Suppression" says, else no drive answered.
LinkLoss WhyNothingAnswers();
// The serial device of the open link went away (an adapter pulled): lost as
// NoteLinkLost has it, the loss naming port "COM<portNumber>".
void NotePortWentAway(int portNumber);

// A link lost under the program (NoteLinkLost, CloseLostLink) made again for
// the user's Retry of the request it was lost under, whatever the settings
// window shows by now: the Modbus/TCP connection to the same station, or the
// same serial port with the line settings it was opened with, after the
// settle wait of an opening. Nothing is read to identify the device: it is
// the one the request began on, so writes are allowed as `writesAllowed`
// says (as they were then).
// True when the link is online again (the loss forgotten, "Communication
// ONLINE" logged); false, and the link left as it was, when it cannot be
// made or was closed on purpose.
bool ReopenLostLink(bool writesAllowed);

// "Communication ONLINE" / "Communication OFFLINE" into the event log.
void LogCommOnline();
void LogCommOffline();

// Asks the drive-connected question (DialogResults.ConnectedQuestion and
// ConnectedNote set by the caller) and gives its answer (0 closed, 1 No,
// 2 Yes, also in DialogResults.ConnectedAnswer). Yes while the link is open is
// the user's word that the device is the drive: writes to it are allowed from
// then on.
int AskDriveConnectedAndConfirm();

// The identity register the opening reads on both media, and the software
// numbers of the product family.
inline constexpr uint16_t kSoftwareNumberRegister = 0x004D;
inline constexpr int32_t kFirstProductSoftwareNumber = 30030;
inline constexpr int32_t kLastProductSoftwareNumber = 30069;
bool IsProductSoftwareNumber(int32_t softwareNumber);

// What every identity read (the opening's, the heartbeat's, the scan's) does
// with the software number it found: any number is an answer (it clears
// LinkState.NoDriveAnswer); a number of the product family confirms the
// device as the drive, and while the link is open writes to it are allowed
// from then on. True for a number of the family.
bool ConfirmDriveIdentity(int32_t softwareNumber);

} // namespace pemtra
