// Reading a megabyte of rich text in the revision history's style: headings
// in bold and colour, entries with tabs and line breaks, accented and Unicode
// characters. Goal: under 0.2 s.
#include "platform/windows/RtfReader.h"

#include <QGuiApplication>
#include <QTextDocument>
#include <benchmark/benchmark.h>

namespace {

// The size is checked before each entry, so the text ends up to one entry beyond 1 MiB.
QByteArray MegabyteOfRevisionHistory()
{
    // Raw literals keep the RTF backslashes as they are; the line ends are ordinary literals, so
    // they become real CR LF bytes.
    QByteArray rtf = R"({\rtf1\ansi\ansicpg1252\deff0{\fonttbl{\f0\fswiss Arial;}{\f1\fmodern Courier New;}})"
                     R"({\colortbl ;\red0\green0\blue160;\red160\green0\blue0;}{\info{\title Revision History}})"
                     "\r\n";
    for (int entry = 0; rtf.size() < 1024 * 1024; ++entry) {
        // The braces confine bold, underline, colour and size to the heading. Entry 3 reads
        // "Version 2.3.0".
        rtf += R"({\pard\b\ul\cf1\fs28 Version 2.)" + QByteArray::number(entry) + R"(.0\par})" "\r\n";
        for (int line = 0; line < 6; ++line) {
            rtf += R"(\pard\fs20 -\tab The monitor panel\'92s PI chart keeps its \i cursor\i0  while the loop runs )"
                   R"(at 50\'b0C \u8211? and {\b bold} values stay in {\cf2 red} until the drive answers.\line )"
                   R"(Second line of the entry with plain text only, as most of the file is.\par)"
                   "\r\n";
        }
    }
    // Closes the group opened by {\rtf1.
    rtf += "}";
    return rtf;
}

void BM_ReadMegabyteOfRtf(benchmark::State &state)
{
    const QByteArray rtf = MegabyteOfRevisionHistory();
    for (auto _ : state) {
        // A fresh document per pass, so none starts with the last one's text; creating and
        // destroying it is timed too.
        QTextDocument document;
        benchmark::DoNotOptimize(pemtra::platform::ReadRtf(rtf, document));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * rtf.size());
}
BENCHMARK(BM_ReadMegabyteOfRtf)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
