"""Starting a build of the product with nothing from the test's own
environment, and watching it end."""

import functools
import itertools
import os
import shutil
import signal
import subprocess
import urllib.parse

# What the builds under test open as their panel: the address a default
# build gets (VELMO_PANEL_URL at the default application host). Its origin,
# and its request target as the servers see it, follow from it.
PANEL = "https://app.velmo.example/app/raviv-utilities?standalone=1"
_PANEL_PARTS = urllib.parse.urlsplit(PANEL)
PANEL_ORIGIN = f"{_PANEL_PARTS.scheme}://{_PANEL_PARTS.netloc}"
PANEL_TARGET = f"{_PANEL_PARTS.path}?{_PANEL_PARTS.query}"

# The application id that a default build installs under.
APP_ID = "io.velmo.desktop.raviv-utilities"
# The settings of the tests' package builds: as CI builds everything, a
# warning in the Release build fails them. One for all, so that two
# packages of one commit can be the same.
PACKAGE_SETTINGS = ("-DCMAKE_COMPILE_WARNING_AS_ERROR=ON",)

_starts = itertools.count(1)

# The sanitizers' runtimes, in the order the dynamic loader must see them.
_SANITIZER_RUNTIMES = ("libasan.so", "libubsan.so")
# Findings stop the process that has them. Leaks are the unit tables'
# business: every program the product starts gets the runtimes too, and
# their own leaks at exit would change their exit status.
_SANITIZER_OPTIONS = {
    "ASAN_OPTIONS": "detect_leaks=0:halt_on_error=1:abort_on_error=1",
    "UBSAN_OPTIONS": "print_stacktrace=1:halt_on_error=1",
}


@functools.cache
def sanitizer_env(binary):
    """What the environment of a build with -DVELMO_SANITIZE=ON needs, {}
    for any other build. The engine's page process loads the web-process
    extension, which is built with the sanitizers, into a program that is
    not, and AddressSanitizer's runtime refuses to start anywhere but first
    in the list of libraries: preloaded, it is first in every process."""
    # A wrapper named by its bare name (unshare, say) is looked up as exec does.
    linked = subprocess.run(["ldd", shutil.which(binary) or binary], env={}, capture_output=True, text=True,
                            check=True).stdout
    paths = {}
    for line in linked.splitlines():
        name, _, rest = line.strip().partition(" => ")
        runtime = next((r for r in _SANITIZER_RUNTIMES if name.startswith(r)), None)
        if runtime and rest:
            paths[runtime] = rest.split(" (", 1)[0]
    if not paths:
        return {}
    return {**_SANITIZER_OPTIONS, "LD_PRELOAD": " ".join(paths[r] for r in _SANITIZER_RUNTIMES if r in paths)}


class Product:
    """One run of a binary.

    The environment is built from scratch: a desktop session's variables
    would change what the engine does (with XDG_CURRENT_DESKTOP=GNOME, GIO's
    proxy resolver ignores https_proxy and the product would reach nothing).
    """

    def __init__(self, binary, *, display, network, fakebin, work_dir,
                 args=(), extra_env=None, tmpdir=None, home=None):
        """home: an existing home directory to start in (another run's, say)
        instead of a fresh one. extra_env: variables to set, or with None to
        leave unset."""
        number = next(_starts)
        self.binary = binary
        self.args = list(args)
        self._dir = os.path.join(work_dir, f"run-{number}")
        runtime = os.path.join(self._dir, "runtime")
        if home is None:
            home = os.path.join(self._dir, "home")
            os.makedirs(home)
        self.home = home
        os.makedirs(runtime, mode=0o700)
        os.chmod(runtime, 0o700)
        self.env = {
            "DISPLAY": display.name,
            "DBUS_SESSION_BUS_ADDRESS": display.bus_address,
            "HOME": home,
            # Where the cache would be anyway; said explicitly because Mesa
            # otherwise looks up the real home of the user.
            "XDG_CACHE_HOME": os.path.join(home, ".cache"),
            "XDG_RUNTIME_DIR": runtime,
            "PATH": f"{fakebin.directory}:/usr/bin:/bin",
            "https_proxy": network.proxy_url,
            "http_proxy": network.proxy_url,
            "FAKE_LOG": fakebin.log_path,
        }
        if tmpdir is not None:
            self.env["TMPDIR"] = tmpdir
        self.env.update(sanitizer_env(binary))
        self.env.update(extra_env or {})
        # None in extra_env: the variable is not set at all.
        self.env = {name: value for name, value in self.env.items() if value is not None}
        self._stdout_path = os.path.join(self._dir, "stdout")
        self._stderr_path = os.path.join(self._dir, "stderr")
        with open(self._stdout_path, "wb") as out, open(self._stderr_path, "wb") as err:
            # Its own process group, so that stopping it also stops the
            # engine's helper processes.
            self.process = subprocess.Popen([binary, *self.args], env=self.env,
                                            cwd=home, stdin=subprocess.DEVNULL,
                                            stdout=out, stderr=err,
                                            start_new_session=True)
        self.pid = self.process.pid

    def wait(self, timeout):
        """The exit status (negative: the signal), or None if it still runs
        after timeout; then it is killed."""
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            self.stop()
            return None

    def running(self):
        return self.process.poll() is None

    def stop(self):
        if self.process.poll() is None:
            try:
                os.killpg(self.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            self.process.wait()

    def stderr(self):
        with open(self._stderr_path, "rb") as err:
            return err.read().decode("utf-8", "replace")

    def stdout(self):
        with open(self._stdout_path, "rb") as out:
            return out.read().decode("utf-8", "replace")

    def summary(self, limit=6000):
        status = self.process.poll()
        state = "still running" if status is None else f"exit status {status}"
        stderr = self.stderr()
        if len(stderr) > limit:
            stderr = "[...]\n" + stderr[-limit:]
        return (f"{self.binary} {' '.join(self.args)} (pid {self.pid}, {state})\n"
                f"stderr:\n{stderr or '(empty)'}\nstdout:\n{self.stdout()[-limit:] or '(empty)'}")
