"""The include-structure check that scripts/test.sh runs after the layout
check: the rooms of src/shell/ stand floor on floor, and a file includes
nothing from its own floor's other rooms or from above.

    /usr/bin/python3 -B tests/build/test_include_structure.py

Each case runs the script on a small tree of its own."""

import os
import shutil
import subprocess
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SCRIPT = os.path.join(ROOT, "scripts", "include-structure.py")

# A comment with a ")" in it, as the real list has.
LAYERS = """\
# set(VELMO_SHELL_FLOORS "not this one")
set(VELMO_SHELL_FLOORS
    "transport"      # the ground (the messages)
    "engine window"  # side by side
    "calls"
    "."              # the application
)
"""

# Every include that may be made: down a floor, or two; within a room; out of
# src/shell/ (a layer below it, a room that no floor names); into src/shell/
# from outside it; a file beside the including one; a header of the build's own.
CLEAN = {
    "src/base/Result.h": "",
    "src/os/Spawn.h": '#include "base/Result.h"\n',
    "src/shell/transport/Protocol.h": '#include "base/Result.h"\n',
    "src/shell/engine/Pages.h": '#include "shell/transport/Protocol.h"\n#include "os/Spawn.h"\n',
    "src/shell/window/Window.h": '#include "shell/transport/Protocol.h"\n',
    "src/shell/window/Window.cpp": '#include "shell/window/Window.h"\n#include "Local.h"\n',
    "src/shell/calls/Router.cpp": '#include "shell/window/Window.h"\n#include "shell/engine/Pages.h"\n',
    "src/shell/App.cpp": '#include "shell/calls/Router.h"\n#include "shell/transport/Protocol.h"\n',
    "src/app/main.cpp": '#include "shell/App.h"\n#include "shell/calls/Router.h"\n#include "generated/Settings.h"\n',
}


class IncludeStructure(unittest.TestCase):
    def run_on(self, files, layers=LAYERS):
        tree = tempfile.mkdtemp(prefix="include-structure-")
        self.addCleanup(shutil.rmtree, tree, ignore_errors=True)
        for path, text in {"cmake/Layers.cmake": layers, **files}.items():
            os.makedirs(os.path.dirname(os.path.join(tree, path)), exist_ok=True)
            with open(os.path.join(tree, path), "w") as out:
                out.write(text)
        return subprocess.run([SCRIPT, "--root", tree], capture_output=True, text=True)

    def test_the_rooms_and_what_they_include(self):
        result = self.run_on(CLEAN)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(
            result.stdout.splitlines(),
            [
                "app              shell shell/calls",
                "base             -",
                "os               base",
                "shell            shell/calls shell/transport",
                "shell/calls      shell/engine shell/window",
                "shell/engine     os shell/transport",
                "shell/transport  base",
                "shell/window     shell/transport",
            ],
        )

    def test_an_include_from_a_floor_to_its_own_or_a_higher_one_fails(self):
        cases = {
            "up one floor": ("src/shell/transport/Reply.cpp", '#include "shell/window/Window.h"\n',
                             "src/shell/transport/Reply.cpp:1: shell/transport (floor 0) includes "
                             "shell/window/Window.h (floor 1)"),
            "up to the application": ("src/shell/calls/Gate.cpp", '\n#include "shell/App.h"\n',
                                      "src/shell/calls/Gate.cpp:2: shell/calls (floor 2) includes shell/App.h (floor 3)"),
            "across one floor": ("src/shell/engine/Cookies.cpp", '#include "base/Result.h"\n#include "shell/window/Window.h"\n',
                                 "src/shell/engine/Cookies.cpp:2: shell/engine (floor 1) includes "
                                 "shell/window/Window.h (floor 1)"),
        }
        for name, (path, text, expected) in cases.items():
            with self.subTest(name):
                result = self.run_on({**CLEAN, path: text})
                self.assertEqual(result.returncode, 1, result.stdout)
                self.assertIn(f"  {expected}\n", result.stderr)
                # The structure is printed all the same, to see where it went wrong.
                self.assertIn("shell/transport  base", result.stdout)

    def test_a_room_that_no_floor_names_fails(self):
        # Even one whose files include nothing yet: its place is decided first.
        for files in ({"src/shell/printing/Print.cpp": ""},
                      {"src/shell/printing/Print.cpp": '#include "shell/transport/Protocol.h"\n'}):
            with self.subTest(files):
                result = self.run_on({**CLEAN, **files})
                self.assertEqual(result.returncode, 1)
                self.assertIn("src/shell/printing/ is on no floor of VELMO_SHELL_FLOORS", result.stderr)

    def test_a_room_on_two_floors_fails(self):
        layers = LAYERS.replace('"calls"', '"calls window"')
        result = self.run_on(CLEAN, layers)
        self.assertEqual(result.returncode, 1)
        self.assertIn("room window is on two floors", result.stderr)


if __name__ == "__main__":
    unittest.main()
