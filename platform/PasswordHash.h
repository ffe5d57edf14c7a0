#pragma once
// Passwords the program only checks are kept as salted PBKDF2 hashes in one
// self-describing text: "pbkdf2-sha256$<iterations>$<salt-b64>$<hash-b64>".

#include <QByteArray>
#include <QString>

namespace pemtra {

class TReg;

constexpr int kPasswordHashIterations = 100000;

// A fresh random salt each call, so equal passwords store differently; of
// kPasswordHashIterations rounds (one in the fuzz build, whose targets store
// passwords by the thousand to test what reads them). A stored hash names its
// own rounds, so every hash checks the same whatever the build.
QString HashPassword(const QString &password);
QString HashPassword(const QString &password, const QByteArray &salt, int iterations);

// Whether `stored` is a well-formed hash text.
bool IsPasswordHash(const QString &stored);

// True when `entry` is the password behind `stored`. An empty entry, an empty
// stored value and a damaged hash never match.
bool VerifyPassword(const QString &entry, const QString &stored);

// Reads a stored password value (empty when missing). A value that is not a hash
// is an old clear password: its hash replaces it in the settings.
QString ReadStoredPassword(TReg &reg, const QString &subKey, const QString &name);

} // namespace pemtra
