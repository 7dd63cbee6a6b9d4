"""The program's widgets as assistive technologies see them.

GTK programs register with the accessibility bus, which the display's
session bus starts on demand (at-spi2-core). Each look is a child process
(atspi_tree.py) run with the display's environment, so that every test world
reads its own bus and the test process needs nothing but the standard
library. Nothing in the program is opened for it: this is the interface a
screen reader uses.
"""

import json
import os
import subprocess

from .window import wait_until

_READER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "atspi_tree.py")
# The interpreter that has python3-gi, whichever runs the tests.
_PYTHON = "/usr/bin/python3"
_LOOK_TIMEOUT = 30


# The marks that keep a name's direction apart from the words around it:
# the left-to-right and right-to-left marks and the isolates.
_DIRECTION_MARKS = dict.fromkeys(map(ord, "\u200e\u200f\u2066\u2067\u2068\u2069"))


def plain(text):
    """`text` without its direction marks: the words a screen reader speaks."""
    return text.translate(_DIRECTION_MARKS)


class AccessibilityError(AssertionError):
    pass


class Widget(dict):
    """One widget: path (child indexes from the application), role, name,
    description, states (a set of AT-SPI state nicks), extents ([x, y,
    width, height] in its window, or None)."""

    @property
    def showing(self):
        return "showing" in self["states"]


class Accessibility:
    def __init__(self, display):
        self._env = display.env

    def _run(self, *args):
        result = subprocess.run([_PYTHON, "-B", _READER, *map(str, args)], env=self._env,
                                capture_output=True, text=True, timeout=_LOOK_TIMEOUT)
        if result.returncode != 0:
            raise AccessibilityError(f"reading the accessibility tree failed:\n{result.stderr}")
        return json.loads(result.stdout)

    def widgets(self, pid):
        """Every widget of the program, in tree order; [] before it has
        registered."""
        widgets = [Widget(w) for w in self._run(pid)]
        for widget in widgets:
            widget["states"] = set(widget["states"])
        return widgets

    def showing(self, pid, role=None, name=None):
        """The showing widgets of that role and name (either may be None for
        any). A program not on the accessibility bus at all is an error, not
        a program that shows none: [] must mean what it says."""
        widgets = self.widgets(pid)
        if not widgets:
            raise AccessibilityError(f"process {pid} is not on the accessibility bus")
        return [w for w in widgets if w.showing
                and (role is None or w["role"] == role) and (name is None or w["name"] == name)]

    def wait_for(self, pid, condition, timeout, what):
        """condition(widgets)'s first truthy value; fails after timeout, with
        the last tree seen."""
        seen = []

        def look():
            seen[:] = self.widgets(pid)
            return condition(seen)

        found = wait_until(look, timeout, interval=0.2)
        if not found:
            tree = "\n".join(f"{'  ' * len(w['path'])}{w['role']}: {w['name']!r} {sorted(w['states'])}"
                             for w in seen)
            raise AccessibilityError(f"{what} never came within {timeout} s; the program's widgets:\n{tree}")
        return found

    def act(self, pid, role, name, action="click"):
        """Run a widget's action (a button's "click"), or move the keyboard
        focus to it ("focus"), as a screen reader's user does."""
        answer = self._run(pid, role, name, action)
        if "error" in answer:
            raise AccessibilityError(answer["error"])

