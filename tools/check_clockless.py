#!/usr/bin/env python3
"""Checks that an object file reads no clock.

The serial line's account of frames places every frame by the order of the
frames alone; how late anything is, is for the line's wait policy to judge.
This holds only while the account's code calls nothing that tells the time,
which its object file shows: the functions it calls that are defined
elsewhere are listed as undefined symbols.

Finding none says something only when the object's own references were read,
by their C++ names: a stripped or empty file lists nothing. So the names given
with --expect, which the code is known to call, must be among them.

Exit code 0 when the references were read and none of them tells the time; 1
otherwise, with one line per clock found or a line saying what could not be
read.
"""

import argparse
import re
import subprocess
import sys

CLOCKS = [
    r"\bclock_gettime\b",
    r"\bgettimeofday\b",
    r"\btime\b",
    r"\bclock\b",
    r"std::chrono::",
    r"\bQElapsedTimer\b",
    r"\bQDateTime\b",
    r"\bQTime\b",
    r"\bQDeadlineTimer\b",
    r"\bSteadyMs\b",
    r"\bLineClock\b",
    r"\bnowMs\b",
]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("object")
    parser.add_argument("--expect", action="append", default=[], help="a name the object is known to call")
    args = parser.parse_args()
    try:
        listed = subprocess.run(["nm", "-C", "--undefined-only", args.object], capture_output=True, text=True,
                                check=True).stdout
    except (OSError, subprocess.CalledProcessError) as error:
        print(f"cannot read the symbols of {args.object}: {error}")
        return 1
    names = [line.split(None, 1)[-1].strip() for line in listed.splitlines() if line.strip()]
    missing = [name for name in args.expect if not any(name in symbol for symbol in names)]
    if missing:
        print(f"{args.object}: the references it must have are not listed ({', '.join(missing)}): nothing was read")
        return 1
    found = [symbol for symbol in names if any(re.search(clock, symbol) for clock in CLOCKS)]
    for symbol in found:
        print(f"{args.object} tells the time: {symbol}")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
