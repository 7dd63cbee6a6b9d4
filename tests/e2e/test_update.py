"""Self-update from a real page: the installer streamed in base64 chunks
through the page API, the progress events, the checks before the hand-off
(with and without the vendor's key), the start of the installer and the end
of the shell.

The panel page obeys orders (harness/puppet.py): each order is a list of
page API calls; the page answers with what each call gave and with every
progress event that arrived meanwhile, so the test can look at the download
directory between two orders.
"""

import base64
import json
import os
import random
import stat
import subprocess
import threading
import time

import harness
from harness import PANEL, steps
from harness.puppet import Puppet, calls_page

PROGRESS = "velmo://update-progress"
# Time the page waits after its calls for their progress events to arrive.
EVENT_SETTLE_MS = 300
# The shell is to end 900 ms after a hand-off; the upper bound only says
# "soon", it is no speed measure.
EXIT_AT_LEAST = 0.9
EXIT_AT_MOST = 5.0
# How long the stand-in installer outlives the shell.
INSTALLER_LIFE = 3


# A stand-in installer: it writes down its pid, how it was started and its own
# mode, then lives on for a while after the shell has ended.
_INSTALLER = f"""#!/bin/sh
log="$FAKE_LOG.installer"
echo $$ > "$log.pid.new" && mv "$log.pid.new" "$log.pid"
printf '%s\\0' "$0" "$@" > "$log.argv"
stat -c %a "$0" > "$log.mode"
sleep {INSTALLER_LIFE}
echo done > "$log.done"
"""
INSTALLER_SIZE = 200
INSTALLER = (_INSTALLER + "#" * (INSTALLER_SIZE - len(_INSTALLER) - 1) + "\n").encode()
# 1 byte of 200 is 0.5 %, 199 bytes 99.5 %: both halves round away from zero.
INSTALLER_CHUNKS = (1, 99, 99, 1)

# The build that trusts an update key, and that key's secret half: a minisign
# key pair made when the build tree was configured (tests/CMakeLists.txt).
SIGNED_VARIANT = "velmo-desktop-signed-updates"
BUILD_KEY = os.path.join("test-update-key", "update.key")
# An ELF program, as a real AppImage is, that writes down its argument vector
# (tests/e2e/helpers/installer.cpp).
ELF_INSTALLER = "velmo-e2e-installer"
SIGNED_CHUNK = 16 * 1024
SIGNATURE_REQUIRED = "signature required"
BAD_SIGNATURE = "bad signature"
NOT_AN_UPDATE = "not an update for this program"
# What a release is signed as: the program, its version, the machine.
MACHINE = os.uname().machine


def newer_release():
    """The trusted comment of the next major release after the build's."""
    major = int(harness.build_setting("CMAKE_PROJECT_VERSION").split(".")[0])
    return f"velmo-desktop {major + 1}.0 {MACHINE}"

# The staging directory on a tmpfs of its own: this much room, of which a
# filler file takes FILLER_SIZE, so that the installer meets a full disk
# inside its seventh chunk (at 65536 of 100000 bytes).
SMALL_DISK = 128 * 1024
FILLER_SIZE = 64 * 1024
FULL_DISK_INSTALLER_SIZE = 100000
FULL_DISK_CHUNK = 10000
NO_SPACE = "No space left on device (os error 28)"


def b64(data):
    return base64.b64encode(data).decode()


def resolved(value):
    return {"outcome": "resolved", "value": value}


def rejected(text):
    return {"outcome": "rejected", "value": text}


def progress(received, total, percent):
    return f'{{"received":{received},"total":{total},"percent":{percent}}}'


def begin(filename, total=None):
    args = {"filename": filename}
    if total is not None:
        args["total"] = total
    return ["velmo_update_begin", args]


def chunk(data):
    return ["velmo_update_chunk", {"data": data}]


INSTALL = ["velmo_update_install", {}]


def install_with(signature):
    return ["velmo_update_install", {"signature": signature}]


def chunks_of(data, size):
    return [chunk(b64(data[at:at + size])) for at in range(0, len(data), size)]


def counts_of(data, size):
    """What the chunks of chunks_of(data, size) answer, one by one."""
    return [resolved(min(at + size, len(data))) for at in range(0, len(data), size)]


class Minisign:
    """Key pairs and signatures made by the minisign tool, in `directory`."""

    def __init__(self, directory):
        self._directory = directory
        self._files = 0

    def make_key(self, name):
        """A new key pair without a password; returns the secret key's path."""
        secret = os.path.join(self._directory, name + ".key")
        self._run("-G", "-W", "-p", os.path.join(self._directory, name + ".pub"), "-s", secret)
        return secret

    def sign(self, secret, data, comment=None):
        """The .minisig text of `data` signed with the secret key at `secret`,
        as `comment` (by default a newer release of this program)."""
        self._files += 1
        path = os.path.join(self._directory, f"signed-{self._files}")
        with open(path, "wb") as file:
            file.write(data)
        self._run("-S", "-s", secret, "-m", path, "-x", path + ".minisig", "-t", comment or newer_release())
        with open(path + ".minisig") as signature:
            return signature.read()

    @staticmethod
    def _run(*arguments):
        subprocess.run(["minisign", *arguments], check=True, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def altered_line(signature, index, edit):
    lines = signature.split("\n")
    lines[index] = edit(lines[index])
    return "\n".join(lines)


def other_base64_symbol(line, at):
    """`line` with the symbol at `at` replaced by another one: still base64
    of as many bytes, and one of them different."""
    return line[:at] + ("B" if line[at] == "A" else "A") + line[at + 1:]


def flip_byte(path, offset):
    with open(path, "r+b") as file:
        file.seek(offset)
        byte = file.read(1)
        file.seek(offset)
        file.write(bytes([byte[0] ^ 0xFF]))


class ExitWatch:
    """Notes when the shell ends, and whether the installer whose pid the
    file names was still running (not even a zombie) at that moment."""

    def __init__(self, product, pid_file):
        self.exited_at = None
        self.alive_at_exit = None
        self._product = product
        self._pid_file = pid_file
        self._thread = threading.Thread(target=self._watch, daemon=True)
        self._thread.start()

    def _watch(self):
        self._product.process.wait()
        self.exited_at = time.time()
        pid = harness.wait_until(lambda: _read_pid(self._pid_file), 10)
        self.alive_at_exit = pid is not None and _is_running(pid)

    def join(self, timeout):
        self._thread.join(timeout)
        return not self._thread.is_alive()


def _read_pid(path):
    try:
        with open(path) as pid_file:
            return int(pid_file.read())
    except (FileNotFoundError, ValueError):
        return None


def _is_running(pid):
    try:
        with open(f"/proc/{pid}/stat") as status:
            state = status.read().rpartition(")")[2].split()[0]
    except FileNotFoundError:
        return False
    return state not in ("Z", "X")


def _read(path):
    with open(path, "rb") as file:
        return file.read()


class Update(harness.E2ETestCase):
    @classmethod
    def sites(cls):
        sites = harness.Sites()
        steps.add_routes(sites)
        return sites

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.world.fakebin.add("xdg-open", "exit 0")
        cls._runs = 0

    def start_panel(self, variant="velmo-desktop", tmpdir=None):
        """Start the shell on a page of its own and a TMPDIR of its own (a
        new directory unless `tmpdir` is given); returns the product, the
        page and the staging directory."""
        type(self)._runs += 1
        prefix = f"run{self._runs}-"
        self.network.sites.add(PANEL, calls_page(prefix, PROGRESS))
        if tmpdir is None:
            tmpdir = os.path.join(self.world.dir, f"tmp-{self._runs}")
            os.makedirs(tmpdir)
        product = self.start(variant, tmpdir=tmpdir)
        return product, Puppet(self.network, prefix, product), os.path.join(tmpdir, "velmo-update")

    def small_disk(self, size):
        """A directory on a tmpfs of `size` bytes of its own; it goes with
        the test's mount namespace."""
        type(self)._runs += 1
        path = os.path.join(self.world.dir, f"disk-{self._runs}")
        os.makedirs(path)
        subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={size},mode=0700", "tmpfs", path],
                       check=True, stderr=subprocess.PIPE)
        self.addCleanup(subprocess.run, ["umount", "--lazy", path], stderr=subprocess.DEVNULL)
        return path

    def run_calls(self, page, calls, expected, settle=EVENT_SETTLE_MS):
        """Run calls on the page and compare their outcomes with expected.
        Returns the page's report: "answers" (with "at", the page's clock
        in ms when each call was made) and "events", the progress payloads
        that arrived meanwhile."""
        report = page.run({"calls": calls, "settle": settle})
        self.assertNotIn("error", report)
        outcomes = [{k: a[k] for k in ("outcome", "value")} for a in report["answers"]]
        self.assertEqual(outcomes, expected, f"calls: {calls}")
        return report

    def assert_progress(self, events, expected):
        """events: payload texts; expected: progress() texts. The values
        are compared first; the text as written (key order, no spaces) on
        its own, so that a wrong order does not stop the scenario."""
        self.assertEqual([json.loads(e) for e in events], [json.loads(e) for e in expected])
        with self.subTest("payload text"):
            self.assertEqual(events, expected)

    def test_refusals_lose_nothing_and_keep_the_shell_then_a_deb_goes_to_the_opener(self):
        product, page, directory = self.start_panel()
        fakebin = self.world.fakebin
        calls_before = len(fakebin.calls())

        with self.subTest("nothing begun"):
            report = self.run_calls(page, [INSTALL, chunk("QUJD")],
                                    [rejected("no download in progress")] * 2)
            self.assertEqual(report["events"], [])
            self.assertFalse(os.path.exists(directory), "a chunk or install made the directory")

        with self.subTest("too few, then too many bytes"):
            partial = os.path.join(directory, "velmo-update.deb")
            report = self.run_calls(
                page,
                [begin("velmo-update.deb", 6), INSTALL, chunk("QUJD"), INSTALL,
                 chunk("REVGRw"), INSTALL],
                [resolved(partial), rejected("incomplete download"), resolved(3),
                 rejected("size mismatch"), resolved(7), rejected("size mismatch")])
            self.assert_progress(report["events"], [progress(3, 6, 50), progress(7, 6, 100)])
            self.assertEqual(_read(partial), b"ABCDEFG")

        with self.subTest("file deleted between two chunks"):
            removed = os.path.join(directory, "removed.deb")
            report = self.run_calls(page, [begin("removed.deb"), chunk("QUJD")],
                                    [resolved(removed), resolved(3)])
            self.assert_progress(report["events"], [progress(3, 0, -1)])
            self.assertEqual(_read(removed), b"ABC")
            os.remove(removed)
            report = self.run_calls(page, [chunk("REVG"), INSTALL],
                                    [rejected("No such file or directory (os error 2)"),
                                     rejected("incomplete download")])
            self.assertEqual(report["events"], [])
            self.assertFalse(os.path.exists(removed), "the deleted installer came back")

        with self.subTest("an installer that cannot be executed"):
            setup = os.path.join(directory, "SETUP.EXE")
            report = self.run_calls(
                page, [begin("SETUP.EXE", 3), chunk("QUJD"), INSTALL, INSTALL],
                [resolved(setup), resolved(3)] + [rejected("Permission denied (os error 13)")] * 2)
            self.assert_progress(report["events"], [progress(3, 3, 100)])
            self.assertEqual(stat.S_IMODE(os.stat(setup).st_mode) & 0o111, 0,
                             "the .exe was made executable")
            # Well past the hand-off's exit delay: a failed start must not end it.
            time.sleep(EXIT_AT_LEAST + 1)
            self.assertTrue(product.running(), "the shell ended after a failed start")
            self.run_calls(page, [["shell.app.name", {}]], [resolved("Velmo-water-utilities")],
                           settle=0)

        self.assertEqual(fakebin.calls()[calls_before:], [], "a refused install started something")
        self.assertEqual(sorted(os.listdir(directory)), ["SETUP.EXE", "velmo-update.deb"])

        with self.subTest("a .deb goes to the opener"):
            package = os.path.join(directory, "velmo_2.0_amd64.deb")
            self.run_calls(page, [begin("velmo_2.0_amd64.deb", 4), chunk(b64(b"VELM"))],
                           [resolved(package), resolved(4)])
            # A build without an update key reads no signature, so not even
            # one of the wrong type is refused.
            self.run_calls(page, [install_with(5)], [resolved(package)], settle=0)
            self.assertEqual(product.wait(EXIT_AT_MOST + 10), 0)
            self.assertEqual(fakebin.calls()[calls_before:], [["xdg-open", package]])
            self.assertEqual(_read(package), b"VELM")

    def test_appimage_is_started_as_is_and_outlives_the_shell(self):
        product, page, directory = self.start_panel()
        log = self.world.fakebin.log_path + ".installer"
        name = "Velmo-2.0-x86_64.AppImage"
        path = os.path.join(directory, name)

        calls, expected, offset = [begin(name, INSTALLER_SIZE)], [resolved(path)], 0
        for size in INSTALLER_CHUNKS:
            calls.append(chunk(b64(INSTALLER[offset:offset + size])))
            offset += size
            expected.append(resolved(offset))
        report = self.run_calls(page, calls, expected)
        self.assert_progress(report["events"], [
            progress(1, 200, 1), progress(100, 200, 50), progress(199, 200, 100),
            progress(200, 200, 100)])
        self.assertEqual(_read(path), INSTALLER)

        watch = ExitWatch(product, log + ".pid")
        report = self.run_calls(page, [INSTALL], [resolved(path)], settle=0)
        called_at = report["answers"][0]["at"] / 1000

        self.assertEqual(product.wait(EXIT_AT_MOST + 10), 0)
        self.assertTrue(watch.join(15))
        after = watch.exited_at - called_at
        self.assertGreaterEqual(after, EXIT_AT_LEAST, "the shell ended too soon")
        self.assertLessEqual(after, EXIT_AT_MOST, "the shell ended late")
        self.assertTrue(watch.alive_at_exit, "the installer did not outlive the shell")

        with open(log + ".argv", "rb") as argv:
            self.assertEqual(argv.read().split(b"\0")[:-1], [path.encode()])
        with open(log + ".mode") as mode:
            self.assertEqual(mode.read().strip(), "755")
        self.assertIsNotNone(harness.wait_until(lambda: os.path.exists(log + ".done"),
                                                INSTALLER_LIFE + 10),
                             "the installer never finished")

    def test_a_chunk_that_finds_the_disk_full_leaves_the_file_as_it_was(self):
        disk = self.small_disk(SMALL_DISK)
        filler = os.path.join(disk, "filler")
        with open(filler, "wb") as file:
            file.write(b"\0" * FILLER_SIZE)
        product, page, directory = self.start_panel(tmpdir=disk)
        name = "velmo_2.0_amd64.deb"
        path = os.path.join(directory, name)
        installer = random.Random(16).randbytes(FULL_DISK_INSTALLER_SIZE)
        pieces = chunks_of(installer, FULL_DISK_CHUNK)
        counts = counts_of(installer, FULL_DISK_CHUNK)

        # Six chunks fit; the seventh finds the disk full after some of its
        # bytes went in.
        report = self.run_calls(page, [begin(name, len(installer)), *pieces[:7]],
                                [resolved(path), *counts[:6], rejected(NO_SPACE)])
        self.assertEqual(len(report["events"]), 6, "a failed chunk emitted progress")
        self.assertEqual(os.path.getsize(path), 6 * FULL_DISK_CHUNK, "a failed chunk left bytes behind")
        self.run_calls(page, [INSTALL], [rejected("size mismatch")], settle=0)

        os.remove(filler)
        report = self.run_calls(page, pieces[6:], counts[6:])
        self.assertEqual(len(report["events"]), 4)
        self.assertEqual(_read(path), installer)
        calls_before = len(self.world.fakebin.calls())
        self.run_calls(page, [INSTALL], [resolved(path)], settle=0)
        self.assertEqual(product.wait(EXIT_AT_MOST + 10), 0)
        self.assertEqual(self.world.fakebin.calls()[calls_before:], [["xdg-open", path]])

    def test_with_a_key_only_the_vendors_signature_of_these_bytes_starts_the_installer(self):
        minisign = Minisign(harness.scratch_dir(f"{self._testMethodName}-keys"))
        vendor = os.path.join(harness.build_dir(), BUILD_KEY)
        installer = _read(self.binary(ELF_INSTALLER))
        signature = minisign.sign(vendor, installer)
        log = self.world.fakebin.log_path + ".elf-installer.argv"
        calls_before = len(self.world.fakebin.calls())
        product, page, directory = self.start_panel(SIGNED_VARIANT)
        name = "Velmo-2.0-x86_64.AppImage"
        path = os.path.join(directory, name)
        pieces = chunks_of(installer, SIGNED_CHUNK)
        counts = counts_of(installer, SIGNED_CHUNK)
        half = len(pieces) // 2

        with self.subTest("the completeness test comes first"):
            self.run_calls(page, [begin(name, len(installer)), install_with(signature), *pieces[:half],
                                  INSTALL, install_with(signature)],
                           [resolved(path), rejected("incomplete download"), *counts[:half],
                            rejected("size mismatch"), rejected("size mismatch")])

        with self.subTest("a refused check keeps the download: more chunks, then a check that passes"):
            self.run_calls(page, [begin(name), *pieces[:half], install_with(signature)],
                           [resolved(path), *counts[:half], rejected(BAD_SIGNATURE)])
            self.run_calls(page, pieces[half:], counts[half:])
            self.assertEqual(_read(path), installer)

        comment_line = 2
        signature_line = 1
        refusals = {
            "no signature": (INSTALL, SIGNATURE_REQUIRED),
            "a null signature": (install_with(None), SIGNATURE_REQUIRED),
            "a signature that is not text": (
                install_with(5), "invalid args `signature` for command `velmo_update_install`: "
                                 "invalid type: integer `5`, expected a string"),
            "an empty text": (install_with(""), BAD_SIGNATURE),
            "signed by another key": (
                install_with(minisign.sign(minisign.make_key("other"), installer)), BAD_SIGNATURE),
            "a signature of other bytes": (
                install_with(minisign.sign(vendor, installer[:-1] + bytes([installer[-1] ^ 1]))),
                BAD_SIGNATURE),
            "the text cut short": (install_with(signature[:len(signature) // 2]), BAD_SIGNATURE),
            "the signature altered": (
                install_with(altered_line(signature, signature_line,
                                          lambda line: other_base64_symbol(line, 40))),
                BAD_SIGNATURE),
            "the trusted comment altered": (
                install_with(altered_line(signature, comment_line, lambda line: line + "!")),
                BAD_SIGNATURE),
        }
        # Signed by the vendor, but no update of the running version: an old
        # installer handed back by a page must not take the shell back.
        version = harness.build_setting("CMAKE_PROJECT_VERSION")
        other_machine = "aarch64" if MACHINE != "aarch64" else "x86_64"
        for case, comment in {"an older version": f"velmo-desktop 0 {MACHINE}",
                              "the same version": f"velmo-desktop {version} {MACHINE}",
                              "the same version, written longer": f"velmo-desktop {version}.0 {MACHINE}",
                              "another product's name": f"velmo-other 2.0 {MACHINE}",
                              "no version": f"velmo-desktop {MACHINE}",
                              "another machine": f"velmo-desktop 2.0 {other_machine}",
                              "two spaces": f"velmo-desktop  2.0 {MACHINE}"}.items():
            refusals[case] = (install_with(minisign.sign(vendor, installer, comment)), NOT_AN_UPDATE)
        for case, (call, text) in refusals.items():
            with self.subTest(case):
                self.run_calls(page, [call], [rejected(text)], settle=0)

        with self.subTest("the file changed on disk after it was signed"):
            flip_byte(path, len(installer) // 2)
            self.run_calls(page, [install_with(signature)], [rejected(BAD_SIGNATURE)], settle=0)
            flip_byte(path, len(installer) // 2)

        # Well past the hand-off's exit delay: a refused install must not end it.
        time.sleep(EXIT_AT_LEAST + 1)
        self.assertTrue(product.running(), "the shell ended after a refused install")
        self.assertFalse(os.path.exists(log), "a refused installer was started")
        self.assertEqual(self.world.fakebin.calls()[calls_before:], [], "a refused install started something")
        self.assertEqual(stat.S_IMODE(os.stat(path).st_mode) & 0o111, 0,
                         "a refused AppImage was made executable")

        with self.subTest("the vendor's signature of these bytes, which nothing rewrites once started"):
            self.run_calls(page, [install_with(signature), begin(name), pieces[0], begin("other.deb")],
                           [resolved(path), *[rejected("installer already started")] * 3], settle=0)
            self.assertEqual(_read(path), installer)
            self.assertEqual(product.wait(EXIT_AT_MOST + 10), 0)
            self.assertIsNotNone(harness.wait_until(lambda: os.path.exists(log), 10),
                                 "the installer never started")
            self.assertEqual(_read(log).split(b"\0")[:-1], [path.encode()])


if __name__ == "__main__":
    harness.main()
