/*
 * Turns passwords into salted hash texts and checks entries against them. HashPassword derives a
 * key and packs scheme, rounds, salt and key into one text; parse takes such a text apart and
 * refuses one out of shape. VerifyPassword derives a key from the entry with the salt and rounds
 * the text names, then compares. ReadStoredPassword ties this to the settings and may write while
 * it reads.
 */
#include "platform/PasswordHash.h"

#include "platform/Reg.h"

#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QStringList>
#include <algorithm>

namespace pemtra {

namespace {

// Part of every stored text: with another value here parse refuses existing hashes, and
// ReadStoredPassword would hash them again as if they were clear passwords.
const QString kScheme = QStringLiteral("pbkdf2-sha256");
constexpr int kSaltBytes = 16;
// Also the exact length parse demands of a stored key, so a change makes existing hashes
// unreadable.
constexpr int kKeyBytes = 32;
// A stored text cannot make a check run for minutes.
constexpr int kMaxIterations = 5000000;
#ifdef PEMTRA_FUZZ_BUILD
constexpr int kNewHashIterations = 1;
#else
constexpr int kNewHashIterations = kPasswordHashIterations;
#endif

struct ParsedHash {
    int iterations = 0;
    QByteArray salt;
    QByteArray key;
};

bool parse(const QString &stored, ParsedHash &out)
{
    const QStringList parts = stored.split(QLatin1Char('$'));
    // Base64 has no "$", so a well-formed text splits into exactly four parts.
    if (parts.size() != 4 || parts[0] != kScheme) return false;
    bool ok = false;
    out.iterations = parts[1].toInt(&ok);
    if (!ok || out.iterations < 1 || out.iterations > kMaxIterations) return false;
    const auto salt = QByteArray::fromBase64Encoding(parts[2].toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    const auto key = QByteArray::fromBase64Encoding(parts[3].toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!salt || !key || salt.decoded.isEmpty() || key.decoded.size() != kKeyBytes) return false;
    out.salt = salt.decoded;
    out.key = key.decoded;
    return true;
}

QByteArray deriveKey(const QString &password, const QByteArray &salt, int iterations)
{
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt, iterations,
                                              kKeyBytes);
}

// Gathers the differences of all bytes instead of stopping at the first, so the time taken does
// not tell where two keys of equal length part.
bool sameBytes(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size()) return false;
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

} // namespace

QString HashPassword(const QString &password, const QByteArray &salt, int iterations)
{
    return kScheme + QLatin1Char('$') + QString::number(iterations) + QLatin1Char('$') +
           QString::fromLatin1(salt.toBase64()) + QLatin1Char('$') +
           QString::fromLatin1(deriveKey(password, salt, iterations).toBase64());
}

QString HashPassword(const QString &password)
{
    QByteArray salt(kSaltBytes, Qt::Uninitialized);
    // The range is counted in 32-bit words: 16 / 4 = 4. A salt size that is no multiple of 4 would
    // leave its last bytes unset.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(salt.data()), kSaltBytes / 4);
    return HashPassword(password, salt, kNewHashIterations);
}

bool IsPasswordHash(const QString &stored)
{
    ParsedHash parsed;
    return parse(stored, parsed);
}

bool VerifyPassword(const QString &entry, const QString &stored)
{
    if (entry.isEmpty()) return false;
    ParsedHash parsed;
    if (!parse(stored, parsed)) return false;
    return sameBytes(deriveKey(entry, parsed.salt, parsed.iterations), parsed.key);
}

QString ReadStoredPassword(TReg &reg, const QString &subKey, const QString &name)
{
    const QString stored = reg.ReadString(subKey, name, QString());
    if (stored.isEmpty() || IsPasswordHash(stored)) return stored;
    // No hash can be mistaken for an old clear password: a hash text is far
    // longer than any password the program ever accepted.
    const QString hashed = HashPassword(stored);
    reg.WriteString(subKey, name, hashed);
    return hashed;
}

} // namespace pemtra
