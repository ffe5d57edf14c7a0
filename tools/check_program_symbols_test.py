#!/usr/bin/env python3
"""The program symbol check fails where it cannot read the program's symbols
and where a test-only one is there, on nm listings and on a small executable.

Usage: check_program_symbols_test.py SAMPLE, where SAMPLE is an executable that
defines the program's main window constructor and the tests' ScriptedMessages.
"""

import contextlib
import io
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_program_symbols  # noqa: E402

SAMPLE = None

OWN = "00000000000a0220 T pemtra::TMainForm::TMainForm(QWidget*)"
CLEAN = "0000000000086a80 T main"
SCRIPTED = "00000000000b1230 T pemtra::platform::ScriptedMessages::ScriptedMessages()"


def run(program):
    out = io.StringIO()
    with contextlib.redirect_stdout(out):
        code = check_program_symbols.main([program])
    return code, out.getvalue()


class Listings(unittest.TestCase):
    def test_a_listing_without_the_programs_own_symbols_is_unread(self):
        cases = {
            "stripped: nothing listed": [],
            "names left mangled": ["00000000000a0220 T _ZN6pemtra9TMainFormC1EP7QWidget",
                                   "00000000000b1230 T _ZN6pemtra8platform16ScriptedMessagesC1Ev"],
            "only a lambda of the constructor":
                ["0000000000094020 t QtPrivate::QFunctorSlotObject<pemtra::TMainForm::TMainForm(QWidget*)"
                 "::{lambda()#1}, 0, QtPrivate::List<>, void>::impl(int)", CLEAN],
        }
        for what, lines in cases.items():
            with self.subTest(what):
                self.assertIn("none of the program's own symbols read", check_program_symbols.unread(lines))

    def test_test_only_symbols_are_named(self):
        self.assertEqual(check_program_symbols.unread([CLEAN, OWN]), "")
        self.assertEqual(check_program_symbols.test_only_symbols([CLEAN, OWN]), [])
        self.assertEqual(check_program_symbols.test_only_symbols([CLEAN, OWN, SCRIPTED]), [SCRIPTED])


class Executables(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="symbols-")
        self.addCleanup(shutil.rmtree, self.folder)

    def test_a_test_only_symbol_fails_the_check(self):
        code, out = run(SAMPLE)
        self.assertEqual(code, 1, out)
        self.assertIn("pemtra::platform::ScriptedMessages::ScriptedMessages()", out)
        self.assertRegex(out, r"program symbols: [1-9]\d* of the tests' own")

    def test_a_stripped_executable_fails_the_check(self):
        stripped = os.path.join(self.folder, "stripped")
        subprocess.run(["strip", "--strip-all", "-o", stripped, SAMPLE], check=True)
        code, out = run(stripped)
        self.assertEqual(code, 1, out)
        self.assertIn("none of the program's own symbols read", out)
        self.assertNotIn("of the tests' own", out)

    def test_a_file_nm_cannot_read_fails_the_check(self):
        code, out = run(os.path.join(self.folder, "missing"))
        self.assertEqual(code, 1, out)
        self.assertIn("nm could not read", out)


if __name__ == "__main__":
    SAMPLE = sys.argv.pop(1)
    unittest.main()
