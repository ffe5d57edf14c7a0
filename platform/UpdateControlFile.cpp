/*
 * Reads the update server's control file into a version, two optional text names and a list of
 * files, and refuses the whole file at the first thing wrong. ParseUpdateControlFile works in two
 * passes: the lines fill one draft per file section, then the drafts are checked for completeness,
 * plain names and duplicates before they reach the result. CompareUpdateVersions stands apart and
 * compares version texts.
 */
#include "platform/UpdateControlFile.h"

#include <QList>
#include <QSet>

#include <algorithm>
#include <cctype>

namespace pemtra {

namespace {

bool IsVersionText(const QString &text)
{
    if (text.isEmpty()) return false;
    const QStringList parts = text.split(QLatin1Char('.'));
    for (const QString &part : parts) {
        if (part.isEmpty() || part.size() > 9) return false;
        for (QChar c : part)
            if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    }
    return true;
}

// The file entry being read, with what it has seen so far.
struct ControlFileEntryDraft {
    UpdateFileEntry Entry;
    // Flags and not a look at the values, since a size of 0 is valid and is also the default.
    bool HasName = false;
    bool HasSize = false;
    bool HasHash = false;
};

bool CompleteControlFileEntry(const ControlFileEntryDraft &draft)
{
    return draft.HasName && draft.HasSize && draft.HasHash;
}

} // namespace

bool IsPlainUpdateFileName(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) return false;
    for (QChar c : name)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7f) return false;
    // "C:NAME" names a folder on the drive on the systems the server also serves.
    return !name.contains(QLatin1Char(':'));
}

int CompareUpdateVersions(const QString &a, const QString &b)
{
    const QStringList left = a.split(QLatin1Char('.'));
    const QStringList right = b.split(QLatin1Char('.'));
    for (qsizetype n = 0; n < std::max(left.size(), right.size()); ++n) {
        // "2.10" against "2.9" compares 10 with 9 and gives 1; "2.9" against "2.9.0" fills in a 0
        // and gives 0. A part that is not a number also counts as 0.
        const qint64 l = n < left.size() ? left[n].toLongLong() : 0;
        const qint64 r = n < right.size() ? right[n].toLongLong() : 0;
        if (l != r) return l < r ? -1 : 1;
    }
    return 0;
}

ParsedUpdateControlFile ParseUpdateControlFile(const QByteArray &text)
{
    ParsedUpdateControlFile parsed;
    // A fresh result, so nothing read before the error gets out with it.
    const auto notFound = [] {
        ParsedUpdateControlFile bad;
        bad.Error = UpdateNotFoundError;
        return bad;
    };
    QString section;
    std::vector<ControlFileEntryDraft> drafts;
    bool sawUpdate = false;
    for (QByteArray line : text.split('\n')) {
        if (line.endsWith('\r')) line.chop(1);
        const QString trimmed = QString::fromUtf8(line).trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char(';'))) continue;
        if (trimmed.startsWith(QLatin1Char('['))) {
            if (!trimmed.endsWith(QLatin1Char(']'))) return notFound();
            section = trimmed.mid(1, trimmed.size() - 2).trimmed().toLower();
            // Each file section opens its own draft, even when the header repeats directly.
            if (section == QLatin1String("file")) drafts.emplace_back();
            if (section == QLatin1String("update")) sawUpdate = true;
            continue;
        }
        const qsizetype equals = trimmed.indexOf(QLatin1Char('='));
        // Covers both a line without "=" (-1) and one with an empty key (0). This holds in unknown
        // sections too, although their keys are then ignored.
        if (equals <= 0) return notFound();
        const QString key = trimmed.left(equals).trimmed().toLower();
        const QString value = trimmed.mid(equals + 1).trimmed();
        if (section == QLatin1String("update")) {
            if (key == QLatin1String("version")) parsed.File.Version = value;
            else if (key == QLatin1String("whatsnew")) parsed.File.WhatsNew = value;
            else if (key == QLatin1String("license")) parsed.File.License = value;
        } else if (section == QLatin1String("file")) {
            // The section is "file" only after its header added a draft, so drafts is not empty
            // here.
            ControlFileEntryDraft &draft = drafts.back();
            if (key == QLatin1String("name")) {
                draft.Entry.Name = value;
                draft.HasName = true;
            } else if (key == QLatin1String("size")) {
                bool ok = false;
                draft.Entry.Size = value.toLongLong(&ok);
                // ok is false for text that is no number and for one too large for 64 bits.
                if (!ok || draft.Entry.Size < 0) return notFound();
                draft.HasSize = true;
            } else if (key == QLatin1String("sha256")) {
                const QByteArray hex = value.toLatin1();
                if (hex.size() != 64) return notFound();
                // QByteArray::fromHex skips characters that are not hexadecimal, so without this
                // check a damaged hash would come out shorter than 32 bytes and not be refused
                // here.
                for (char c : hex)
                    if (!std::isxdigit(static_cast<unsigned char>(c))) return notFound();
                draft.Entry.Sha256 = QByteArray::fromHex(hex);
                draft.HasHash = true;
            }
        }
    }
    if (!sawUpdate || !IsVersionText(parsed.File.Version)) return notFound();

    QSet<QString> names;
    // Checked only now because the keys of an entry may come in any order. No file sections at all
    // is accepted and gives an empty list.
    for (const ControlFileEntryDraft &draft : drafts) {
        if (!CompleteControlFileEntry(draft)) return notFound();
        if (!IsPlainUpdateFileName(draft.Entry.Name)) {
            ParsedUpdateControlFile bad;
            bad.Error = UpdateSourceError;
            return bad;
        }
        // Two entries for one file would leave it unclear which one to check.
        if (names.contains(draft.Entry.Name)) return notFound();
        names.insert(draft.Entry.Name);
        parsed.File.Files.push_back(draft.Entry);
    }
    // Both texts are optional, but a name that is given must pass the same test as the files'
    // names.
    for (const QString &textName : {parsed.File.WhatsNew, parsed.File.License})
        if (!textName.isEmpty() && !IsPlainUpdateFileName(textName)) {
            ParsedUpdateControlFile bad;
            bad.Error = UpdateSourceError;
            return bad;
        }
    return parsed;
}

} // namespace pemtra
