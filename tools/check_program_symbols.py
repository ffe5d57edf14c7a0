#!/usr/bin/env python3
"""Checks that the program's executable holds nothing that only the tests use.

The tests answer the program's boxes and dialogs with scripts of their own and
take the place of what the program hands outside (its end after a stop, the
desktop, the mail client, the main window's services) at link time, all in
tests/. None of it belongs in the program, and none of the names below may be
among the symbols the program's executable defines.

Exit code 0 when none is there, 1 with one line per symbol found otherwise.
"""

import argparse
import re
import subprocess
import sys

TEST_ONLY_NAMES = [
    "ScriptedMessages",
    "ScriptedFileDialogs",
    "scriptDepth",
    "ThrowOnProgramStop",
    "setProgramEnding",
    "SetUrlOpener",
    "SetViewerCheck",
    "RecordingDesktop",
    "BoxAnswer",
    "ReportMailer",
    "SetReportMailer",
    "SetMailClientWait",
    "SetMainWindowServices",
    "addTrustedCertificates",
]

PATTERN = re.compile(r"\b(" + "|".join(TEST_ONLY_NAMES) + r")\b")


def test_only_symbols(symbol_lines):
    """The lines of `nm -C` output that name a test-only symbol."""
    return [line for line in symbol_lines if PATTERN.search(line)]


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("program", help="the program's executable")
    args = parser.parse_args(argv)
    listing = subprocess.run(["nm", "-C", "--defined-only", args.program], capture_output=True, text=True)
    if listing.returncode != 0:
        print(f"nm could not read {args.program}: {listing.stderr.strip()}")
        return 1
    found = test_only_symbols(listing.stdout.splitlines())
    for line in found:
        print(line)
    print(f"program symbols: {len(found)} of the tests' own")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
