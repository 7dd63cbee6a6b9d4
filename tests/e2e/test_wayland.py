"""The program under Wayland: in a headless sway it opens one window with
the exact title and the desktop id as its app_id, its page process runs
confined and reaches the compositor through the socket's path, and closing
the window from the compositor ends the program with status 0.

    /usr/bin/python3 -B tests/e2e/test_wayland.py --build-dir <build>

sway refuses to run as root, so as root sway runs as the user "nobody"
(setpriv) and the program as the test's own user, connected to the
compositor's socket by its path: the build tree need not be readable by
anyone else (it may lie in root's 0700 home). No network is involved: the
variant started opens the shell's own page."""

import argparse
import glob
import json
import os
import pwd
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

import harness
from harness.processes import web_processes

APP_ID = harness.APP_ID
TITLE = "آب و فاضلاب"
VARIANT = "velmo-desktop-empty-url"
SWAY_CONFIG = "xwayland disable\n"
BUILD_DIR = None


def wait_until(condition, timeout, interval=0.1):
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value or time.monotonic() >= deadline:
            return value
        time.sleep(interval)


def views(tree):
    """Every window (view) in a sway tree."""
    found = []
    pending = [tree]
    while pending:
        node = pending.pop()
        if node.get("pid") and node.get("type") in ("con", "floating_con"):
            found.append(node)
        pending.extend(node.get("nodes", []) + node.get("floating_nodes", []))
    return found


class Wayland(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="velmo-wayland-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        os.chmod(self.dir, 0o755)
        self.runtime = os.path.join(self.dir, "runtime")
        self.home = os.path.join(self.dir, "home")
        os.mkdir(self.runtime, 0o700)
        os.mkdir(self.home)
        self.as_user = []
        if os.getuid() == 0:
            nobody = pwd.getpwnam("nobody")
            for path in (self.runtime, self.home):
                os.chown(path, nobody.pw_uid, nobody.pw_gid)
            self.as_user = ["setpriv", f"--reuid={nobody.pw_uid}", f"--regid={nobody.pw_gid}", "--clear-groups"]
        config = os.path.join(self.dir, "sway.config")
        with open(config, "w") as out:
            out.write(SWAY_CONFIG)
        self.logs = {}
        self.sway = self.spawn("sway", ["sway", "-c", config],
                               {"WLR_BACKENDS": "headless", "WLR_LIBINPUT_NO_DEVICES": "1"})
        sockets = wait_until(lambda: glob.glob(os.path.join(self.runtime, "sway-ipc.*.sock"))
                             and glob.glob(os.path.join(self.runtime, "wayland-*[0-9]")), 20)
        if not sockets:
            self.fail("sway did not start:\n" + self.log("sway"))
        self.swaysock = glob.glob(os.path.join(self.runtime, "sway-ipc.*.sock"))[0]
        # A path, so that a client with another runtime directory finds it.
        self.wayland_display = glob.glob(os.path.join(self.runtime, "wayland-*[0-9]"))[0]

    def spawn(self, name, command, extra_env, as_compositor_user=True):
        """as_compositor_user: run as the user sway runs as, with its home
        and runtime directory; otherwise as the test's own user, with a
        home and runtime directory of its own."""
        home, runtime, as_user = self.home, self.runtime, self.as_user
        if not as_compositor_user:
            home = os.path.join(self.dir, f"{name}-home")
            runtime = os.path.join(self.dir, f"{name}-runtime")
            os.mkdir(home)
            os.mkdir(runtime, 0o700)
            as_user = []
        env = {"PATH": "/usr/bin:/bin", "HOME": home, "XDG_RUNTIME_DIR": runtime,
               "LANG": "C.UTF-8", **extra_env}
        log = open(os.path.join(self.dir, f"{name}.log"), "wb")
        self.addCleanup(log.close)
        self.logs[name] = log.name
        process = subprocess.Popen([*as_user, *command], env=env, stdin=subprocess.DEVNULL,
                                   stdout=log, stderr=log, start_new_session=True)
        self.addCleanup(self.stop, process)
        return process

    @staticmethod
    def stop(process):
        if process.poll() is None:
            process.kill()
            process.wait()

    def log(self, name):
        with open(self.logs[name], "rb") as log:
            return log.read().decode("utf-8", "replace")[-6000:]

    def swaymsg(self, *args):
        done = subprocess.run([*self.as_user, "swaymsg", "-s", self.swaysock, *args],
                              env={"PATH": "/usr/bin:/bin"}, capture_output=True, text=True, check=True)
        return json.loads(done.stdout)

    def test_one_window_with_the_desktop_id_closed_by_the_compositor(self):
        binary = os.path.join(BUILD_DIR, "bin", VARIANT)
        self.assertTrue(os.access(binary, os.X_OK), f"{binary} is not built")
        # A private session bus, as a desktop session has.
        # A sanitized build's runtimes for the program alone, not for the bus.
        sanitized = [f"{name}={value}" for name, value in harness.sanitizer_env(binary).items()]
        product = self.spawn("product", ["dbus-run-session", "--", "env", *sanitized, binary],
                             {"WAYLAND_DISPLAY": self.wayland_display, "GDK_BACKEND": "wayland"},
                             as_compositor_user=False)
        shown = wait_until(lambda: views(self.swaymsg("-t", "get_tree", "-r")), 30)
        self.assertTrue(shown, "no window appeared:\n" + self.log("product"))
        time.sleep(1)  # a second window would have come by now
        windows = views(self.swaymsg("-t", "get_tree", "-r"))
        self.assertEqual([(w["app_id"], w["name"], w["shell"]) for w in windows],
                         [(APP_ID, TITLE, "xdg_shell")])

        # A page process that cannot open its display dies at once, and
        # again after each reload.
        pages = wait_until(lambda: web_processes(product.pid), 10)
        self.assertEqual(len(pages), 1, "no page process:\n" + self.log("product"))
        time.sleep(2)
        self.assertEqual(web_processes(product.pid), pages, self.log("product"))
        self.assertNotIn("crashed", self.log("product"))
        with open(f"/proc/{pages[0]}/status") as status:
            self.assertIn("Seccomp:\t2", status.read().splitlines())
        self.assertTrue(os.path.exists(f"/proc/{pages[0]}/root{self.wayland_display}"),
                        "the page process does not see the compositor's socket")

        self.assertEqual(self.swaymsg(f'[app_id="{APP_ID}"] kill'), [{"success": True}])
        try:
            status = product.wait(20)
        except subprocess.TimeoutExpired:
            self.fail("the program did not end when its window was closed:\n" + self.log("product"))
        self.assertEqual(status, 0, self.log("product"))


if __name__ == "__main__":
    parser = argparse.ArgumentParser(add_help=False)
    parser.add_argument("--build-dir", required=True)
    options, rest = parser.parse_known_args()
    BUILD_DIR = os.path.abspath(options.build_dir)
    if shutil.which("sway") is None:
        sys.exit("sway is not installed; scripts/install-deps.sh --test installs it")
    result = unittest.main(argv=[sys.argv[0], *rest], verbosity=2, exit=False).result
    sys.exit(0 if result.wasSuccessful() else 1)
