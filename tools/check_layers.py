#!/usr/bin/env python3
"""Checks that every #include of the program runs down its layers.

Each subsystem folder holds a core library (the folder itself) and a window
library (its windows/ folder). Cores form one chain:
platform -> drive_model -> comm -> {param_edit, operation, trend, wizard}, and
platform -> flash (the flash tool has its own port and protocol).
A core includes only its own folder and the cores below it, and no Qt Widgets
header. The platform's window library includes only the platform. A
subsystem's window library includes every core, the platform's windows and
its own windows, never another subsystem's windows. app/ sits above them all;
tests/ and bench/ may include anything.

Exit code 0 when every include is allowed, 1 with one line per forbidden
include otherwise.
"""

import argparse
import os
import re
import sys

CHAIN = ["platform", "drive_model", "comm"]
TOP_CORES = ["param_edit", "operation", "trend", "wizard", "flash"]
# The cores a top core stands on, where that is not the whole chain.
BELOW = {"flash": ["platform"]}
SUBSYSTEMS = CHAIN + TOP_CORES
ALL_CORES = set(SUBSYSTEMS)
FREE = {"tests", "bench", "tools"}

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def cores_below(folder):
    """The cores a core may include: itself and those below it."""
    if folder in TOP_CORES:
        return set(BELOW.get(folder, CHAIN)) | {folder}
    return set(CHAIN[: CHAIN.index(folder) + 1])


def layer_of(path):
    """(folder, is_window) of a source path relative to the root, or None when unchecked."""
    parts = path.split("/")
    if len(parts) < 2:
        return None
    folder = parts[0]
    if folder in FREE:
        return None
    if folder == "app":
        return ("app", True)
    if folder in ALL_CORES:
        return (folder, len(parts) > 2 and parts[1] == "windows")
    return None


def allowed(source_layer, target):
    folder, window = source_layer
    if folder == "app":
        return not (target[0] in FREE)
    tfolder, twindow = target
    if tfolder == "app" or tfolder in FREE:
        return False
    if not window:
        return not twindow and tfolder in cores_below(folder)
    if folder == "platform":
        return tfolder == "platform"
    if not twindow:
        return True
    return tfolder in ("platform", folder)


def widget_headers(qt_dirs):
    names = set()
    for d in qt_dirs:
        if os.path.isdir(d):
            names.update(n for n in os.listdir(d) if n.startswith("Q"))
            names.update(os.path.basename(d) + "/" + n for n in os.listdir(d) if n.startswith("Q"))
    return names


def check(root, qt_widget_dirs):
    forbidden_qt = widget_headers(qt_widget_dirs)
    faults = []
    for folder, _, files in os.walk(root):
        rel_folder = os.path.relpath(folder, root).replace(os.sep, "/")
        if rel_folder.split("/")[0].startswith(".") or rel_folder.split("/")[0].startswith("build"):
            continue
        for name in sorted(files):
            if not name.endswith((".h", ".cpp")):
                continue
            rel = name if rel_folder == "." else rel_folder + "/" + name
            layer = layer_of(rel)
            if layer is None:
                continue
            with open(os.path.join(folder, name), encoding="utf-8", errors="replace") as text:
                for number, line in enumerate(text, 1):
                    match = INCLUDE.match(line)
                    if not match:
                        continue
                    kind, header = match.groups()
                    where = f"{rel}:{number}: "
                    if kind == "<":
                        if not layer[1] and header in forbidden_qt:
                            faults.append(where + f"core file includes the window header <{header}>")
                        continue
                    target = layer_of(header)
                    if target is None and header.split("/")[0] in FREE:
                        faults.append(where + f"includes {header} of {header.split('/')[0]}/")
                        continue
                    if target is not None and not allowed(layer, target):
                        faults.append(where + f"includes {header}, above it or beside it")
    return faults


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    parser.add_argument("--qt-widgets-dir", action="append", default=[],
                        help="a folder of Qt window headers (QtWidgets, QtPrintSupport) a core may not include")
    args = parser.parse_args(argv)
    faults = check(os.path.abspath(args.root), args.qt_widgets_dir)
    for fault in faults:
        print(fault)
    print(f"layer check: {len(faults)} forbidden include(s)")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
