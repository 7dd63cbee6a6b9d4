"""Stand-ins for what a desktop session offers a program: default
applications for kinds of files, and a file manager on the session bus.

A default application is a desktop entry in the home's applications
directory, made the default for some content types in the home's
mimeapps.list; its Exec is a fake program (harness/fakebin.py), so that what
the desktop's launcher started comes back through the fake-program log.
"""

import json
import os
import select
import subprocess
import time

_SERVICE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "file_manager_service.py")
_PYTHON = "/usr/bin/python3"
_DEFAULTS = "[Default Applications]"


def register_default_application(home, desktop_id, program, content_types, bus_activated=False):
    """Makes `desktop_id` (e.g. "csv-viewer.desktop"), which runs `program`
    with the paths of the files it is given (%F), the default application
    for each of content_types in `home`. A bus-activated one is started
    over the session bus instead, by its id (a bus name then)."""
    applications = os.path.join(home, ".local", "share", "applications")
    os.makedirs(applications, exist_ok=True)
    with open(os.path.join(applications, desktop_id), "w", encoding="utf-8") as entry:
        entry.write("[Desktop Entry]\nType=Application\n"
                    f"Name={desktop_id}\nExec={program} %F\n"
                    f"MimeType={';'.join(content_types)};\n"
                    + ("DBusActivatable=true\n" if bus_activated else ""))
    config = os.path.join(home, ".config")
    os.makedirs(config, exist_ok=True)
    path = os.path.join(config, "mimeapps.list")
    lines = []
    if os.path.exists(path):
        with open(path, encoding="utf-8") as existing:
            lines = existing.read().splitlines()
    if _DEFAULTS not in lines:
        lines.append(_DEFAULTS)
    at = lines.index(_DEFAULTS) + 1
    lines[at:at] = [f"{content_type}={desktop_id}" for content_type in content_types]
    with open(path, "w", encoding="utf-8") as mimeapps:
        mimeapps.write("\n".join(lines) + "\n")


class FileManager:
    """org.freedesktop.FileManager1 on the display's session bus while it
    runs; calls() is every call it answered, oldest first."""

    def __init__(self, display, directory):
        os.makedirs(directory, exist_ok=True)
        self._log_path = os.path.join(directory, "file-manager.calls")
        self._stderr = open(os.path.join(directory, "file-manager.log"), "wb")
        self._process = subprocess.Popen([_PYTHON, "-B", _SERVICE, self._log_path], env=display.env,
                                         stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                         stderr=self._stderr)
        try:
            self._wait_until_ready(30)
        except BaseException:
            self.stop()
            raise

    def _wait_until_ready(self, timeout):
        deadline = time.monotonic() + timeout
        out = self._process.stdout.fileno()
        while time.monotonic() < deadline:
            if select.select([out], [], [], 0.1)[0]:
                if os.read(out, 64).startswith(b"ready"):
                    return
                raise RuntimeError("the stand-in file manager did not start")
        raise RuntimeError(f"the stand-in file manager was not ready within {timeout} s")

    def calls(self):
        try:
            with open(self._log_path, encoding="utf-8") as log:
                return [json.loads(line) for line in log]
        except FileNotFoundError:
            return []

    def stop(self):
        """Leaves the bus: from now on nobody answers for file managers."""
        if self._process.poll() is None:
            self._process.terminate()
            self._process.wait(10)
        self._process.stdout.close()
        self._stderr.close()
