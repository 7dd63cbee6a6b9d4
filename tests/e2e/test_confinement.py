"""The page process is confined: what a page process taken over by an
exploit could reach, read from /proc while the panel runs; media and the
file chooser working for the page all the same; the program starting
confined whatever the state of the user's home and buses; and the fatal
text where the system cannot make the sandbox.

The test's namespaces stand in for the machines: an overlay hides a program
from /usr/bin, and a user namespace of the test's own switches user
namespaces off below it, so that nothing of the machine's settings changes.
"""

import ctypes
import hashlib
import io
import math
import os
import shutil
import signal
import struct
import subprocess
import time
import urllib.parse
import wave

import harness
from harness import PANEL, steps
from harness.processes import web_processes
from harness.puppet import Puppet, calls_page

APP_NAME = "Velmo-water-utilities"
FATAL = "error while running velmo desktop shell: the page process cannot be confined: "
RUN_UNCONFINED = ", or set WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1 to run pages unconfined at your own risk"
OFF_SWITCH = "WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS"
# Long enough for a page process that dies at once to have died three times.
WATCHED_FOR = 4
# An ordinary user (not root) below the test's own user namespace, as the
# product runs on a desktop: the sandbox then needs a user namespace of its
# own. The inner namespace maps this uid to the test's.
ORDINARY_UID = 1000
# An image that any loader reads: the program's own icon.
ICON = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "icons", "32x32.png")

# Says whether it has the page API, and draws, so that the engine composites.
_REPORTING_PAGE = """<!doctype html>
<meta charset="utf-8"><title>panel</title>
<style>div { width: 300px; height: 300px; background: linear-gradient(red, blue); will-change: transform; }</style>
<div></div>
<script>
"use strict";
(async () => {
  let api;
  try {
    api = await window.__VELMO_SHELL__.invoke("shell.app.name", {});
  } catch (error) {
    api = "failed: " + String(error);
  }
  document.querySelector("div").animate([{transform: "rotate(0)"}, {transform: "rotate(360deg)"}],
                                        {duration: 1000, iterations: Infinity});
  await fetch("/__result", {method: "POST", body: JSON.stringify({name: "panel", api})});
})();
</script>
"""


# Plays a second of a tone (muted, so that no gesture is needed), then
# reads the file the user picks with the chooser, both in the confined page
# process; media decode there, while the file comes through the engine's
# network process.
_MEDIA_AND_FILE_PAGE = """<!doctype html>
<meta charset="utf-8"><title>panel</title>
<input type="file" id="file">
<script>
"use strict";
const report = body => fetch("/__result", {method: "POST", body: JSON.stringify(body)});
const input = document.getElementById("file");
input.addEventListener("change", async () => {
  let text;
  try {
    text = await input.files[0].text();
  } catch (error) {
    text = "failed: " + String(error);
  }
  await report({name: "chosen", text});
});
(async () => {
  const audio = document.createElement("audio");
  const events = [];
  for (const type of ["playing", "ended", "error"]) audio.addEventListener(type, () => events.push(type));
  const ended = new Promise(resolve => audio.addEventListener("ended", resolve));
  audio.muted = true;
  audio.src = "/tone.wav";
  document.body.appendChild(audio);
  await audio.play().catch(() => {});
  await Promise.race([ended, new Promise(resolve => setTimeout(resolve, 10000))]);
  input.focus();
  await report({name: "played", events});
})();
</script>
"""


def tone():
    """One second of a quiet sine at 8 kHz, as a WAV file."""
    out = io.BytesIO()
    with wave.open(out, "wb") as file:
        file.setnchannels(1)
        file.setsampwidth(2)
        file.setframerate(8000)
        file.writeframes(b"".join(struct.pack("<h", int(3000 * math.sin(i / 5))) for i in range(8000)))
    return out.getvalue()


def resolved(value):
    return {"outcome": "resolved", "value": value}


def answers_of(report):
    return [{key: answer[key] for key in ("outcome", "value")} for answer in report["answers"]]


def as_ordinary_user(limit=None):
    """The argument vector before the product's own that starts it as an
    ordinary user in a user namespace below one of the test's own, which
    allows `limit` more user namespaces below it (None: the kernel's)."""
    limit_step = f"echo {limit} > /proc/sys/user/max_user_namespaces && " if limit is not None else ""
    return ["unshare", "--user", "--map-root-user", "sh", "-c",
            limit_step + f'exec unshare --user --map-user={ORDINARY_UID} --map-group={ORDINARY_UID} -- "$0"']


def namespaces(pid):
    return {kind: os.readlink(f"/proc/{pid}/ns/{kind}") for kind in ("mnt", "pid", "net", "uts", "user")}


def status_fields(pid, *names):
    with open(f"/proc/{pid}/status") as status:
        fields = dict(line.split(":\t", 1) for line in status.read().splitlines() if ":\t" in line)
    return {name: fields[name].strip() for name in names}


def shader_caches(pid):
    """The directories of the graphics driver's shader caches that `pid` has mapped."""
    with open(f"/proc/{pid}/maps") as maps:
        return {os.path.dirname(line.split()[-1]) for line in maps if line.rstrip().endswith("mesa_shader_cache/index")}


def sees(pid, path):
    """Whether process `pid` finds `path` in its own mount namespace."""
    return os.path.exists(f"/proc/{pid}/root{path}")


def page_cache(home):
    """The cache directory of the page processes of a run in `home`."""
    return os.path.join(home, ".cache", "velmo-desktop", "page-processes")


def mounts_below(pid, directory):
    """{mount point: "rw" or "ro"} of process `pid`'s mounts at or below
    `directory`, as its own mount namespace has them."""
    found = {}
    with open(f"/proc/{pid}/mountinfo") as mounts:
        for line in mounts:
            fields = line.split()
            point = fields[4].replace("\\040", " ")
            if point == directory or point.startswith(directory + "/"):
                found[point] = fields[5].split(",")[0]
    return found


class Opened:
    """Which files of the given directories any process opens, from now on
    (inotify: the kernel's own word, whoever opens them)."""

    IN_OPEN = 0x20
    IN_NONBLOCK = 0o4000

    def __init__(self, directories):
        self._libc = ctypes.CDLL(None, use_errno=True)
        self._fd = self._libc.inotify_init1(self.IN_NONBLOCK)
        if self._fd < 0:
            raise OSError(ctypes.get_errno(), "inotify_init1")
        self._watched = {}
        for directory in directories:
            watch = self._libc.inotify_add_watch(self._fd, os.fsencode(directory), self.IN_OPEN)
            if watch < 0:
                raise OSError(ctypes.get_errno(), f"inotify_add_watch {directory}")
            self._watched[watch] = directory

    def files(self):
        """The files opened since the last call."""
        found = set()
        while True:
            try:
                data = os.read(self._fd, 65536)
            except BlockingIOError:
                return found
            at = 0
            while at < len(data):
                watch, _mask, _cookie, length = struct.unpack_from("iIII", data, at)
                name = data[at + 16:at + 16 + length].rstrip(b"\0").decode()
                found.add(os.path.join(self._watched[watch], name))
                at += 16 + length

    def close(self):
        os.close(self._fd)


def recently_used(home, path):
    """`path` among the files that the user in `home` used lately, as GTK
    keeps them: the file chooser opens on those."""
    uri = file_uri(path)
    # Now: GTK leaves out what was used longer ago than its settings keep.
    added = time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime())
    with open(os.path.join(home, ".local", "share", "recently-used.xbel"), "w") as file:
        file.write(f"""<?xml version="1.0" encoding="UTF-8"?>
<xbel version="1.0" xmlns:bookmark="http://www.freedesktop.org/standards/desktop-bookmarks"
      xmlns:mime="http://www.freedesktop.org/standards/shared-mime-info">
  <bookmark href="{uri}" added="{added}" modified="{added}" visited="{added}">
    <info><metadata owner="http://freedesktop.org"><mime:mime-type type="text/plain"/>
      <bookmark:applications><bookmark:application name="editor" exec="'editor %u'" modified="{added}" count="1"/>
      </bookmark:applications></metadata></info>
  </bookmark>
</xbel>
""")


def file_uri(path):
    """The address of `path` as GLib writes it."""
    return "file://" + urllib.parse.quote(path, safe="/!$&'()*+,;=:@")


def plant_thumbnails(cache, path):
    """A thumbnail of `path` in each folder below the cache directory `cache`
    where GIO looks for one; returns those folders."""
    name = hashlib.md5(file_uri(path).encode()).hexdigest() + ".png"
    folders = [os.path.join(cache, "thumbnails", size) for size in ("normal", "large", "x-large", "xx-large")]
    for folder in folders:
        os.makedirs(folder, exist_ok=True)
        shutil.copyfile(ICON, os.path.join(folder, name))
    return folders


def mount(*arguments):
    subprocess.run(["mount", *arguments], check=True, stderr=subprocess.PIPE)


def unmount(path):
    subprocess.run(["umount", "--lazy", path], stderr=subprocess.DEVNULL)


class ConfinedTestCase(harness.E2ETestCase):
    def scratch(self, name):
        """A new empty directory of this world's."""
        path = os.path.join(self.world.dir, f"{name}-{len(os.listdir(self.world.dir))}")
        os.makedirs(path)
        return path

    def start_wrapped(self, wrapper, variant="velmo-desktop", **options):
        """Start `variant` through the argument vector `wrapper`, which
        execs it in the same process."""
        if not wrapper:
            return self.start(variant, **options)
        # The wrapper is no build of ours: the runtimes a sanitized build needs
        # are the variant's.
        options["extra_env"] = {**harness.sanitizer_env(self.binary(variant)), **options.get("extra_env", {})}
        return self.start_program(wrapper[0], args=[*wrapper[1:], self.binary(variant)], **options)

    def the_web_process(self, product):
        pids = harness.wait_until(lambda: web_processes(product.pid), 30)
        self.assertTrue(pids, "no web process found:\n" + product.stderr())
        self.assertEqual(len(pids), 1, pids)
        return pids[0]

    def assert_confined(self, product, pid, own_user_namespace):
        outside, inside = namespaces(product.pid), namespaces(pid)
        for kind in ("mnt", "pid", "net", "uts"):
            self.assertNotEqual(inside[kind], outside[kind], f"the page process shares the {kind} namespace")
        if own_user_namespace:
            self.assertNotEqual(inside["user"], outside["user"], "an ordinary user's sandbox has no user namespace")
        self.assertEqual(status_fields(pid, "Seccomp", "NoNewPrivs"), {"Seccomp": "2", "NoNewPrivs": "1"})


class PageProcess(ConfinedTestCase):
    @classmethod
    def sites(cls):
        sites = harness.Sites()
        steps.add_routes(sites)
        return sites

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.world.fakebin.add("spd-say", "exit 0")
        cls.world.fakebin.add("xdg-open", "exit 0")

    def test_the_panels_page_process_sees_none_of_the_users_files_and_the_panel_calls_every_command(self):
        # As the test's namespace root, where the sandbox needs no user
        # namespace, and as an ordinary user, whose sandbox makes one.
        for who, wrapper in (("root", []), ("an ordinary user", as_ordinary_user())):
            with self.subTest(who=who):
                self.run_the_panel_as(wrapper, own_user_namespace=bool(wrapper))

    def run_the_panel_as(self, wrapper, own_user_namespace):
        home = self.scratch("home")
        planted = {
            "a key": os.path.join(home, ".ssh", "id_ed25519"),
            "a document": os.path.join(home, "Documents", "letter.txt"),
            "a download": os.path.join(home, "Downloads", "statement.pdf"),
            "another program's cache": os.path.join(home, ".cache", "fontconfig", "fonts.cache-8"),
        }
        for path in planted.values():
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as file:
                file.write("the user's own\n")
        os.makedirs(os.path.join(home, ".config"))
        with open(os.path.join(home, ".config", "user-dirs.dirs"), "w") as dirs:
            dirs.write('XDG_DOWNLOAD_DIR="$HOME/Downloads"\n')
        tmpdir = self.scratch("tmp")
        prefix = os.path.basename(home) + "-"
        self.network.sites.add(PANEL, calls_page(prefix, "velmo://update-progress"))
        product = self.start_wrapped(wrapper, home=home, tmpdir=tmpdir)
        page = Puppet(self.network, prefix, product)
        installer = os.path.join(tmpdir, "velmo-update", "velmo_2.0_amd64.deb")
        calls_before = len(self.world.fakebin.calls())

        report = page.run({"calls": [
            ["tts_available", {}], ["tts_speak", {"text": "سلام"}], ["tts_stop", {}],
            ["velmo_update_begin", {"filename": "velmo_2.0_amd64.deb", "total": 4}],
            ["velmo_update_chunk", {"data": "VkVMTQ=="}],
        ]})
        self.assertEqual(answers_of(report), [resolved(True), resolved(None), resolved(None),
                                              resolved(installer), resolved(4)])
        self.assertEqual(report["events"], ['{"received":4,"total":4,"percent":100}'])

        pid = self.the_web_process(product)
        self.assert_confined(product, pid, own_user_namespace)
        # The engine's network process caches what the panel loads, its own
        # scripts among them: none of that for the page process to rewrite.
        planted["the shell's network cache"] = os.path.join(home, ".cache", "velmo-desktop", "WebKitCache")
        for what, path in planted.items():
            self.assertTrue(sees(product.pid, path), f"the program itself lost sight of {what}")
            self.assertFalse(sees(pid, path), f"the page process sees {what}: {path}")
        # Of the user's cache directory, its own and nothing else.
        self.assertEqual(mounts_below(pid, os.path.join(home, ".cache")), {page_cache(home): "rw"})

        self.assertEqual(answers_of(page.run({"calls": [["velmo_update_install", {}]]})), [resolved(installer)])
        self.assertEqual(product.wait(20), 0)
        self.assertEqual(self.world.fakebin.calls()[calls_before:],
                         [["spd-say", "-C"], ["spd-say", "-r", "0", "--", "سلام"], ["spd-say", "-C"],
                          ["xdg-open", installer]])


class WhatRunsElsewhere(ConfinedTestCase):
    """What the page process cannot do itself still works for the page."""

    @classmethod
    def sites(cls):
        sites = harness.Sites()
        sites.add(PANEL, _MEDIA_AND_FILE_PAGE)
        sites.add("https://app.velmo.example/tone.wav", tone(), "audio/wav")
        return sites

    def test_media_play_and_a_file_the_user_picks_reaches_the_page(self):
        home = self.scratch("home")
        letter = os.path.join(home, "Documents", "letter.txt")
        os.makedirs(os.path.dirname(letter))
        with open(letter, "w") as file:
            file.write("dear panel")
        # The chooser opens on the files used lately, and draws each with its
        # thumbnail where GIO finds one: none may be what a page process taken
        # over left in its cache directory, for this program to decode
        # outside the sandbox.
        os.makedirs(os.path.join(home, ".local", "share"))
        recently_used(home, letter)
        opened = Opened(plant_thumbnails(page_cache(home), letter))
        self.addCleanup(opened.close)
        product = self.start(home=home)
        window = self.x.wait_for_window(product.pid)
        self.assertEqual(self.wait_for_report("played")["events"], ["playing", "ended"])
        self.assertFalse(sees(self.the_web_process(product), letter))
        # What the media framework and the graphics driver keep between runs
        # is in the page processes' own directory, not among the user's.
        for cache in ("gstreamer-1.0", "mesa_shader_cache"):
            self.assertTrue(os.listdir(os.path.join(page_cache(home), cache)), cache)
        self.assertFalse(os.path.exists(os.path.join(home, ".cache", "gstreamer-1.0")))
        # The program's own driver keeps its compiled shaders where the
        # page processes cannot write: it would run them outside the sandbox.
        web_process = self.the_web_process(product)
        self.assertEqual(shader_caches(web_process), {os.path.join(page_cache(home), "mesa_shader_cache")})
        self.assertEqual(shader_caches(product.pid), {os.path.join(home, ".cache", "mesa_shader_cache")})

        # Space on the focused input opens the chooser, in the program itself.
        self.x.press(window, "space")
        self.a11y.wait_for(product.pid, lambda ws: [w for w in ws if w.showing and w["role"] == "file chooser"],
                           30, "the file chooser")
        chooser = [w for w in self.x.visible_windows(product.pid) if w != window]
        self.assertEqual(len(chooser), 1, "one file chooser")
        # The location entry drops keys until it has settled, and completes
        # what was typed a moment later; no state of the chooser says when.
        self.x.press(chooser[0], "ctrl+l")
        time.sleep(1)
        self.x.type(chooser[0], letter)
        time.sleep(1)
        self.x.press(chooser[0], "Return")
        self.assertEqual(self.wait_for_report("chosen")["text"], "dear panel")
        self.assertEqual(opened.files(), set())


class ReportingPanel(ConfinedTestCase):
    """The panel says whether it has the page API, and draws."""

    @classmethod
    def sites(cls):
        sites = harness.Sites()
        sites.add(PANEL, _REPORTING_PAGE)
        return sites


class Starts(ReportingPanel):
    """A first start on a new account, a home that cannot be written to, one
    on a full disk, no accessibility bus, no session bus at all: the panel
    works confined, as on any other start (which has both buses)."""

    def home_on(self, kind):
        """A home directory (which may not exist) of the given kind."""
        base = self.scratch(f"home-{kind}")
        home = os.path.join(base, "home")
        if kind == "missing":
            return home
        os.makedirs(home)
        if kind == "read-only":
            mount("--bind", home, home)
            mount("-o", "remount,bind,ro", home)
        elif kind == "full":
            mount("-t", "tmpfs", "-o", "size=256k", "tmpfs", home)
            filler = os.open(os.path.join(home, "filler"), os.O_WRONLY | os.O_CREAT)
            try:
                while os.write(filler, b"\0" * 4096):
                    pass
            except OSError:
                pass
            os.close(filler)
        self.addCleanup(unmount, home)
        return home

    def test_the_panel_works_confined_whatever_the_home_and_the_buses(self):
        cases = {"missing": {}, "read-only": {}, "full": {},
                 "without an accessibility bus": {"NO_AT_BRIDGE": "1"},
                 "without a session bus": {"DBUS_SESSION_BUS_ADDRESS": "disabled:"},
                 # Names no directory: the home's cache is the one.
                 "with a relative cache directory": {"XDG_CACHE_HOME": "cache"}}
        for kind, environment in cases.items():
            with self.subTest(start=kind):
                home = self.home_on(kind) if not environment else self.scratch("home")
                results = len(self.network.results)
                product = self.start(extra_env={"HOME": home, "XDG_CACHE_HOME": os.path.join(home, ".cache"),
                                                **environment})
                report = self.network.results.wait_for(
                    lambda r: isinstance(r["report"], dict) and r["report"].get("name") == "panel", 60,
                    start=results)
                self.assertIsNotNone(report, "the panel never reported:\n" + product.stderr())
                self.assertEqual(report["report"]["api"], APP_NAME)
                pid = self.the_web_process(product)
                self.assert_confined(product, pid, own_user_namespace=False)
                # Of the home, the engine's data and the page processes' cache
                # (none where it cannot be made, in a read-only home).
                data = os.path.join(home, ".local", "share", "velmo-desktop")
                self.assertEqual({point for point in mounts_below(pid, home) if not point.startswith(data + "/")},
                                 set() if kind == "read-only" else {page_cache(home)})

                time.sleep(WATCHED_FOR)
                self.assertEqual(web_processes(product.pid), [pid], "the page process was replaced")
                lines = product.stderr().splitlines()
                self.assertEqual([l for l in lines if l.startswith("the web process")], [])
                notices = [l for l in lines if l.startswith("no room left")]
                if kind == "full":
                    self.assertEqual(notices, [f"no room left on the disk of {page_cache(home)}: "
                                               "the graphics shader cache is off for this run"])
                else:
                    self.assertEqual(notices, [])
                if kind == "missing":
                    self.assertEqual(os.stat(home).st_mode & 0o777, 0o700)
                product.stop()


class CannotConfine(ReportingPanel):
    """Where the sandbox cannot be made, the program stops before any page
    process starts and says what is missing; the engine's own switch lets
    the user run pages unconfined instead."""

    def hide_from_usr_bin(self, name):
        """Mount /usr/bin again without `name`, for this test only."""
        layer = self.scratch(f"without-{name}")
        os.mknod(os.path.join(layer, name), 0o600 | 0o020000, os.makedev(0, 0))  # an overlay's whiteout
        mount("-t", "overlay", "overlay", "-o", f"lowerdir={layer}:/usr/bin", "/usr/bin")
        self.addCleanup(unmount, "/usr/bin")

    def assert_stops_with(self, product, text):
        self.assertEqual(product.wait(30), -signal.SIGABRT, product.stderr())
        self.assertEqual(product.stderr().splitlines()[-1], FATAL + text + RUN_UNCONFINED)
        self.assertEqual(web_processes(product.pid), [])
        self.assertEqual(self.x.visible_windows(product.pid), [])

    def test_what_is_missing_is_said_before_any_page_process_starts(self):
        for program, package in (("bwrap", "bubblewrap"), ("xdg-dbus-proxy", "xdg-dbus-proxy")):
            with self.subTest(missing=program):
                self.hide_from_usr_bin(program)
                proxied = len(self.network.proxied)
                self.assert_stops_with(self.start(), f"/usr/bin/{program} cannot be run (No such file or "
                                                     f"directory (os error 2)); install the {package} package")
                self.assertEqual(self.network.proxied.items()[proxied:], [])
                self.doCleanups()

        with self.subTest(missing="user namespaces"):
            # One more user namespace is allowed below the test's own: the
            # one the program runs in as an ordinary user, and none for its
            # sandbox.
            self.assert_stops_with(
                self.start_wrapped(as_ordinary_user(limit=1)),
                "this user may not make the user namespaces that its sandbox needs (No space left on device "
                "(os error 28)); raise user.max_user_namespaces above 0 (as root: sysctl -w "
                "user.max_user_namespaces=15000)")

        with self.subTest(missing="a home that cannot be made"):
            read_only = self.scratch("read-only-parent")
            mount("--bind", read_only, read_only)
            mount("-o", "remount,bind,ro", read_only)
            self.addCleanup(unmount, read_only)
            home = os.path.join(read_only, "home")
            self.assert_stops_with(
                self.start(extra_env={"HOME": home, "XDG_CACHE_HOME": os.path.join(home, ".cache")}),
                f"its sandbox needs the home directory {home}, which does not exist and cannot be made "
                "(Read-only file system (os error 30)); make it")

    def test_the_engines_switch_runs_pages_unconfined_at_the_users_choice(self):
        self.hide_from_usr_bin("bwrap")
        product = self.start(extra_env={OFF_SWITCH: "1"})
        report = self.wait_for_report("panel")
        self.assertEqual(report["api"], APP_NAME)
        pid = self.the_web_process(product)
        self.assertEqual(namespaces(pid)["mnt"], namespaces(product.pid)["mnt"])
        self.assertEqual(status_fields(pid, "Seccomp")["Seccomp"], "0")


if __name__ == "__main__":
    harness.main()
