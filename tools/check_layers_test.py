#!/usr/bin/env python3
"""The layer check catches what it must and lets the rest pass, on small trees."""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_layers  # noqa: E402


def tree(files):
    root = tempfile.mkdtemp(prefix="layers-")
    for path, text in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as out:
            out.write(text)
    return root


class LayerCheck(unittest.TestCase):
    def faults(self, files, qt=None):
        qt_dirs = []
        if qt:
            qt_root = tempfile.mkdtemp(prefix="qt-")
            widgets = os.path.join(qt_root, "QtWidgets")
            os.makedirs(widgets)
            for name in qt:
                open(os.path.join(widgets, name), "w").close()
            qt_dirs.append(widgets)
        return check_layers.check(tree(files), qt_dirs)

    def test_includes_down_the_chain_pass(self):
        self.assertEqual(self.faults({
            "platform/Reg.h": "#include <QString>\n",
            "drive_model/Tables.cpp": '#include "platform/Reg.h"\n',
            "comm/Link.cpp": '#include "drive_model/Tables.h"\n#include "platform/Reg.h"\n',
            "trend/Recorder.cpp": '#include "comm/Link.h"\n',
            "flash/Protocol.cpp": '#include "platform/Crc16.h"\n',
            "comm/windows/Setup.cpp": '#include "trend/Recorder.h"\n#include "platform/windows/Box.h"\n',
            "app/Main.cpp": '#include "comm/windows/Setup.h"\n#include "trend/windows/Chart.h"\n',
            "tests/LinkTest.cpp": '#include "app/Main.h"\n',
        }), [])

    def test_each_forbidden_include_is_named(self):
        cases = {
            "platform/Waits.cpp": '#include "drive_model/Tables.h"\n',       # a core above
            "drive_model/Tables.cpp": '#include "comm/Link.h"\n',           # a core above
            "comm/Link.cpp": '#include "comm/windows/Setup.h"\n',          # its own windows
            "comm/Scan.cpp": '#include "app/Main.h"\n',                    # the program
            "trend/Recorder.cpp": '#include "wizard/Engine.h"\n',           # a core beside it
            "platform/windows/Box.cpp": '#include "comm/Link.h"\n',         # the platform's windows stay on the platform
            "drive_model/windows/Pick.cpp": '#include "comm/windows/Setup.h"\n',  # another subsystem's windows
            "comm/Frames.cpp": '#include "tests/DriveEmulator.h"\n',        # the tests
            "flash/Protocol.cpp": '#include "comm/ModbusFrames.h"\n',       # the flash tool stands on the platform only
        }
        faults = self.faults(cases)
        self.assertEqual(len(faults), len(cases), faults)
        for path in cases:
            self.assertTrue(any(f.startswith(path + ":1: ") for f in faults), path)

    def test_a_core_may_not_include_a_window_header(self):
        faults = self.faults({"comm/Link.cpp": "#include <QWidget>\n#include <QString>\n",
                              "comm/windows/Setup.cpp": "#include <QWidget>\n"}, qt=["QWidget"])
        self.assertEqual(faults, ["comm/Link.cpp:1: core file includes the window header <QWidget>"])

    def test_the_command_fails_on_a_fault(self):
        root = tree({"platform/Waits.cpp": '#include "comm/Link.h"\n'})
        self.assertEqual(check_layers.main(["--root", root]), 1)
        self.assertEqual(check_layers.main(["--root", tree({"platform/Waits.cpp": "#include <QTimer>\n"})]), 0)


if __name__ == "__main__":
    unittest.main()
