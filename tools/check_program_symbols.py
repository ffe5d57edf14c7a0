#!/usr/bin/env python3
"""Checks that the program's executable holds nothing that only the tests use.

The tests answer the program's boxes and dialogs with scripts of their own and
take the place of what the program hands outside (its end after a stop, the
desktop, the mail client, the main window's services) at link time, all in
tests/. None of it belongs in the program, and none of the names below may be
among the symbols the program's executable defines.

Finding none says something only when the program's own symbols were read, by
their C++ names: a stripped executable lists nothing, and a name left mangled
("16ScriptedMessages") would slip past the names below. So the main window's
constructor, which every build of the program defines, must be among them.

Exit code 0 when the program's symbols were read and none of the tests' is
there; 1 otherwise, with one line per symbol found or a line saying what could
not be read.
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

PROGRAM_OWN_SYMBOL = "pemtra::TMainForm::TMainForm("


def symbol_name(line):
    """The symbol's name on a line of `nm` output ("address type name")."""
    fields = line.split(maxsplit=2)
    return fields[2] if len(fields) == 3 else ""


def unread(symbol_lines):
    """Why the lines of `nm -C` output do not show the program's own symbols;
    empty when they do."""
    if any(symbol_name(line).startswith(PROGRAM_OWN_SYMBOL) for line in symbol_lines):
        return ""
    return (f"none of the program's own symbols read: {PROGRAM_OWN_SYMBOL}...) is not among its "
            f"{len(symbol_lines)} defined symbols (a stripped executable cannot show what it holds)")


def test_only_symbols(symbol_lines):
    """The lines of `nm -C` output that name a test-only symbol."""
    return [line for line in symbol_lines if PATTERN.search(symbol_name(line))]


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("program", help="the program's executable")
    args = parser.parse_args(argv)
    listing = subprocess.run(["nm", "-C", "--defined-only", args.program], capture_output=True, text=True)
    if listing.returncode != 0:
        print(f"nm could not read {args.program}: {listing.stderr.strip()}")
        return 1
    lines = listing.stdout.splitlines()
    if reason := unread(lines):
        print(f"{args.program}: {reason}")
        return 1
    found = test_only_symbols(lines)
    for line in found:
        print(line)
    print(f"program symbols: {len(found)} of the tests' own, among {len(lines)}")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
