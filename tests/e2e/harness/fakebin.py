"""Stand-ins for the outside programs the product starts.

Each script appends its argument vector to one shared log before it runs its
body. Fields are NUL-terminated, so arguments with spaces, new lines or no
characters at all come back exactly. A record begins with $0, which is the
script's absolute path because the directory is an absolute PATH entry.
"""

import os

_RECORD = "printf '%s\\0' \"$0\" \"$@\" >> \"$FAKE_LOG\"\n"


class FakeBin:
    def __init__(self, directory):
        os.makedirs(directory, exist_ok=True)
        self.directory = directory
        self.log_path = os.path.join(directory, ".calls")
        self._scripts = set()

    def add(self, name, body=""):
        """A program `name` that records its call, then runs body (sh)."""
        path = os.path.join(self.directory, name)
        with open(path, "w") as script:
            script.write("#!/bin/sh\n" + _RECORD + body + "\n")
        os.chmod(path, 0o755)
        self._scripts.add(path)
        return path

    def calls(self):
        """Every recorded call, oldest first, as [program name, arg1, ...]."""
        try:
            with open(self.log_path, "rb") as log:
                fields = log.read().split(b"\0")[:-1]
        except FileNotFoundError:
            return []
        calls = []
        for field in (f.decode("utf-8", "surrogateescape") for f in fields):
            if field in self._scripts:
                calls.append([os.path.basename(field)])
            elif calls:
                calls[-1].append(field)
            else:
                raise ValueError(f"call log does not begin with a program: {field!r}")
        return calls
