#pragma once
// Secrets the program must send on (the update server's and the proxy's
// passwords) live in the desktop keyring, never in plain settings. Each call
// waits for the keyring in a nested event loop, at most a few seconds.

#include <QString>
#include <optional>

namespace pemtra {

// The keyring entries of the program.
inline const QString kUpdatePasswordSecret = QStringLiteral("UpdatePassword");
inline const QString kProxyPasswordSecret = QStringLiteral("ProxyPassword");

// The stored secret, an empty text when none is stored, nothing when the
// keyring cannot be reached.
std::optional<QString> ReadSecret(const QString &key);
// Stores the secret; an empty one removes the entry. False when the keyring
// did not take it.
bool WriteSecret(const QString &key, const QString &secret);

class TReg;

// A password still stored in clear in the settings moves to the keyring and
// leaves the settings; the keyring's secret after that, empty when none. A clear
// value the keyring cannot take stays where it is and is used as it is.
QString MoveClearSecretToKeyring(TReg &reg, const QString &subKey, const QString &valueName, const QString &key);

} // namespace pemtra
