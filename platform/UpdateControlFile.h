#pragma once
// The update server's control file: a small INI of our own naming the newest
// version, the what's-new and licence texts beside it, and every file of the
// update with its size and SHA-256, so nothing unchecked is ever installed.
//
//   [Update]
//   Version=2.9.2.0
//   WhatsNew=WHATSNEW.TXT
//   License=LICENSE.TXT
//   [File]
//   Name=PEMTRA.HLP
//   Size=1234
//   SHA256=<64 hexadecimal digits>
//   [File]
//   ...

#include <QByteArray>
#include <QString>
#include <vector>

namespace pemtra {

// The update engine's error codes, as the update dialog shows them.
enum UpdateErrorCode : int {
    UpdateNoError = 0,
    // No connection, refused credentials (401/403) or a program folder that cannot be written.
    UpdateAccessError = 1,
    // Nothing at the address (404) or a control file that does not read.
    UpdateNotFoundError = 2,
    // The program could not be started anew.
    UpdateSpawnError = 9,
    // A file name that is not a plain name inside the program folder.
    UpdateSourceError = 10,
    // A downloaded file whose size or SHA-256 differs from the control file's.
    UpdateSignatureError = 11,
    // An old file that could not be replaced.
    UpdateReplaceError = 19,
};

struct UpdateFileEntry {
    QString Name;
    qint64 Size = 0;
    QByteArray Sha256;  // 32 bytes
};

struct UpdateControlFile {
    QString Version;
    QString WhatsNew;  // empty: none
    QString License;   // empty: none
    std::vector<UpdateFileEntry> Files;
};

struct ParsedUpdateControlFile {
    UpdateControlFile File;
    // UpdateNoError, UpdateNotFoundError for a file that does not read, or
    // UpdateSourceError for a name that would leave the program folder.
    int Error = UpdateNoError;
};

// Accepts LF and CR LF, ";" comments and blank lines; keys and section names
// ignore case; unknown keys are skipped.
ParsedUpdateControlFile ParseUpdateControlFile(const QByteArray &text);

// A plain file name: no folder part, not "." or "..", no control characters.
bool IsPlainUpdateFileName(const QString &name);

// Dotted version numbers compared part by part ("2.10" is above "2.9"); a
// missing part counts as 0. Negative, zero or positive as `a` is below, equal
// to or above `b`.
int CompareUpdateVersions(const QString &a, const QString &b);

} // namespace pemtra
