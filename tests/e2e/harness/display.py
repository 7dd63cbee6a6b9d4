"""A virtual display with a window manager and a private session bus."""

import os
import select
import subprocess
import time


class _Child:
    """A helper process whose output goes to a log file."""

    def __init__(self, name, command, log_dir, env=None, **kwargs):
        self.name = name
        self.log_path = os.path.join(log_dir, f"{name}.log")
        self._log = open(self.log_path, "wb")
        self.process = subprocess.Popen(command, env=env, stdin=subprocess.DEVNULL,
                                        stderr=self._log, **kwargs)

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self._log.close()

    def log(self):
        with open(self.log_path, "rb") as log:
            return log.read().decode("utf-8", "replace")


def _read_line(fd, timeout, what):
    deadline = time.monotonic() + timeout
    data = b""
    while not data.endswith(b"\n"):
        remaining = deadline - time.monotonic()
        if remaining <= 0 or not select.select([fd], [], [], remaining)[0]:
            raise RuntimeError(f"{what} did not start within {timeout} s")
        chunk = os.read(fd, 256)
        if not chunk:
            raise RuntimeError(f"{what} exited before it was ready")
        data += chunk
    return data.decode().strip()


class Display:
    """Xvfb 1920x1080x24 on a free display number, openbox managing it, and
    a session bus. `env` is what X clients need to reach them."""

    def __init__(self, work_dir):
        self._children = []
        os.makedirs(work_dir, exist_ok=True)
        self._work_dir = work_dir
        try:
            self.name = self._start_x()
            self.env = dict(os.environ, DISPLAY=self.name)
            self.bus_address = self._start_bus()
            self.env["DBUS_SESSION_BUS_ADDRESS"] = self.bus_address
            self._start_window_manager()
        except BaseException:
            self.close()
            raise

    def _start_x(self):
        read_end, write_end = os.pipe()
        try:
            xvfb = _Child("xvfb", ["Xvfb", "-displayfd", str(write_end),
                                   "-screen", "0", "1920x1080x24",
                                   "-nolisten", "tcp", "-noreset"],
                          self._work_dir, pass_fds=[write_end],
                          stdout=subprocess.DEVNULL)
            self._children.append(xvfb)
            os.close(write_end)
            write_end = None
            return ":" + _read_line(read_end, 30, "Xvfb")
        finally:
            os.close(read_end)
            if write_end is not None:
                os.close(write_end)

    def _start_bus(self):
        bus = _Child("dbus", ["dbus-daemon", "--session", "--nofork", "--nopidfile",
                              f"--address=unix:path={self._work_dir}/bus",
                              "--print-address"],
                     self._work_dir, env=self.env, stdout=subprocess.PIPE)
        self._children.append(bus)
        return _read_line(bus.process.stdout.fileno(), 30, "dbus-daemon")

    def _start_window_manager(self):
        wm = _Child("openbox", ["openbox", "--sm-disable"], self._work_dir,
                    env=self.env, stdout=subprocess.DEVNULL)
        self._children.append(wm)
        # A manager is in charge once it has announced itself on the root.
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            if wm.process.poll() is not None:
                raise RuntimeError("openbox exited:\n" + wm.log())
            check = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"],
                                   env=self.env, capture_output=True, text=True)
            if "window id" in check.stdout:
                return
            time.sleep(0.05)
        raise RuntimeError("openbox did not take over the display")

    def logs(self):
        return "\n".join(f"--- {c.name} ---\n{c.log()}" for c in self._children)

    def close(self):
        for child in reversed(self._children):
            child.stop()
        self._children = []
