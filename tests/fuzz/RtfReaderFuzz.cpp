// Rich text as the program reads the files it shows (the revision history):
// any bytes into one document, which every read replaces.

#include "platform/windows/RtfReader.h"
#include "tests/fuzz/FuzzSupport.h"

#include <QByteArrayView>
#include <QChar>
#include <QGuiApplication>
#include <QTextDocument>
#include <memory>

using namespace pemtra;
using fuzz::Require;

namespace {

std::unique_ptr<QTextDocument> g_document;

// What the reader's own rule takes for rich text: "{\rtf" after blanks.
bool LooksLikeRtf(QByteArrayView bytes)
{
    qsizetype start = 0;
    while (start < bytes.size() && QChar::isSpace(static_cast<unsigned char>(bytes[start]))) ++start;
    return bytes.sliced(start).startsWith("{\\rtf");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // A text document lays out with fonts, which need the Gui application.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    fuzz::StartCore(argc, argv);
    g_document = std::make_unique<QTextDocument>();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray rtf(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    // The document still holds the text of the run before.
    const bool read = platform::ReadRtf(rtf, *g_document);
    Require(read == LooksLikeRtf(rtf), "only text that starts as rich text is read");
    if (!read) {
        Require(g_document->isEmpty(), "a refused text leaves the document empty");
        return 0;
    }
    // Every character, paragraph and line break of the document stands for at
    // least one byte of the input (a control word or escape for several), and
    // the document ends in one paragraph end of its own.
    Require(g_document->characterCount() <= static_cast<int>(size) + 1, "the text is never longer than its source");
    Require(g_document->isUndoAvailable() == false, "reading leaves nothing to undo");
    return 0;
}
