"""Stand-ins for the outside programs the product starts.

Each script appends its argument vector to one shared log before it runs its
body. Fields are NUL-terminated, so arguments with spaces, new lines or no
characters at all come back exactly. A record begins with $0, which is the
script's absolute path because the directory is an absolute PATH entry.

A script may also record the environment it was started with, exactly as
exec handed it over (from /proc, before the shell running the script adds
anything), in a second log: $0, its entries, then an empty field.
"""

import os

_RECORD = "printf '%s\\0' \"$0\" \"$@\" >> \"$FAKE_LOG\"\n"
# Gathered first and appended in one write, so that two programs' records
# never interleave.
_RECORD_ENVIRONMENT = ("{ printf '%%s\\0' \"$0\"; /bin/cat /proc/$$/environ; printf '\\0'; } > '%(log)s.'$$ && "
                       "/bin/cat '%(log)s.'$$ >> '%(log)s' && /bin/rm '%(log)s.'$$\n")


class FakeBin:
    def __init__(self, directory):
        os.makedirs(directory, exist_ok=True)
        self.directory = directory
        self.log_path = os.path.join(directory, ".calls")
        self._environments_path = os.path.join(directory, ".environments")
        self._scripts = set()

    def add(self, name, body="", environment=False):
        """A program `name` that records its call (and with `environment`
        its environment), then runs body (sh)."""
        path = os.path.join(self.directory, name)
        record = _RECORD + (_RECORD_ENVIRONMENT % {"log": self._environments_path} if environment else "")
        with open(path, "w") as script:
            script.write("#!/bin/sh\n" + record + body + "\n")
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

    def environments(self, name):
        """The environment of each call of program `name` that records it,
        oldest first, as {variable: value}."""
        try:
            with open(self._environments_path, "rb") as log:
                fields = log.read().split(b"\0")
        except FileNotFoundError:
            return []
        found, program, entries = [], None, {}
        for field in (f.decode("utf-8", "surrogateescape") for f in fields):
            if program is None:
                program = field
            elif field:
                variable, _, value = field.partition("=")
                entries.setdefault(variable, value)
            else:
                if os.path.basename(program) == name:
                    found.append(entries)
                program, entries = None, {}
        return found
