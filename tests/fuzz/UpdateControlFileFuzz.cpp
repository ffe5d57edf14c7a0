// The update server's control file as the update engine reads it. Whatever the
// server sends, a file read without an error names only plain file names, each
// once, with a size of 0 or more and a 32-byte SHA-256, and a version that
// compares equal to itself.

#include "platform/UpdateControlFile.h"
#include "tests/fuzz/FuzzSupport.h"

#include <QSet>

using namespace pemtra;
using fuzz::Require;

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::StartCore(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const ParsedUpdateControlFile parsed = ParseUpdateControlFile(text);
    Require(parsed.Error == UpdateNoError || parsed.Error == UpdateNotFoundError || parsed.Error == UpdateSourceError,
            "only the reader's own codes");
    if (parsed.Error) {
        Require(parsed.File.Files.empty(), "a refused file names nothing");
        return 0;
    }
    Require(CompareUpdateVersions(parsed.File.Version, parsed.File.Version) == 0, "a version equals itself");
    QSet<QString> names;
    for (const UpdateFileEntry &entry : parsed.File.Files) {
        Require(IsPlainUpdateFileName(entry.Name), "plain file names only");
        Require(!names.contains(entry.Name), "each file once");
        names.insert(entry.Name);
        Require(entry.Size >= 0, "no negative size");
        Require(entry.Sha256.size() == 32, "a whole SHA-256");
    }
    for (const QString &name : {parsed.File.WhatsNew, parsed.File.License})
        Require(name.isEmpty() || IsPlainUpdateFileName(name), "texts beside the control file");
    return 0;
}
