"""The programs the shell starts for the user (speech, an installer, the
application a download's notice opens) get the environment the user started
the shell with. What the shell sets in its own environment for the engine's
processes (their cache directory, the media plugin's path and the scheme it
plays, the shader cache switched off on a full disk) reaches none of them,
and what the user set comes through as the user set it.

Each stand-in records its environment as exec handed it over: the fake
programs through harness/fakebin.py, the installer (an ELF program, started
from the descriptor the shell checked) itself."""

import base64
import os
import subprocess

import harness
from harness import PANEL, desktop, steps
from harness.puppet import Puppet, calls_page

ELF_INSTALLER = "velmo-e2e-installer"
CHUNK = 16 * 1024
PLUGINS = "/usr/local/lib/gstreamer-1.0"
# What the launcher of default applications adds of its own.
LAUNCHER_ADDS = ("GIO_LAUNCHED_DESKTOP_FILE", "GIO_LAUNCHED_DESKTOP_FILE_PID")
NO_ROOM = "no room left on the disk of "


def environment_file(path):
    with open(path, "rb") as file:
        entries = file.read().decode("utf-8", "surrogateescape").split("\0")[:-1]
    found = {}
    for entry in entries:
        variable, _, value = entry.partition("=")
        found.setdefault(variable, value)
    return found


def without(environment, *names):
    return {name: value for name, value in environment.items() if name not in names}


class Commands(harness.E2ETestCase):
    """Speech and an installer, in one run per environment the user may
    start the shell with."""

    maxDiff = None

    @classmethod
    def sites(cls):
        sites = harness.Sites()
        steps.add_routes(sites)
        return sites

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.world.fakebin.add("spd-say", "exit 0", environment=True)
        cls._runs = 0

    def full_disk(self):
        """A directory on a tmpfs with no room left; it goes with the test's
        mount namespace."""
        path = harness.scratch_dir(f"full-{self._runs}")
        subprocess.run(["mount", "-t", "tmpfs", "-o", "size=256k", "tmpfs", path], check=True)
        self.addCleanup(subprocess.run, ["umount", "--lazy", path])
        subprocess.run(["dd", "if=/dev/zero", f"of={path}/filler", "bs=4k"], stderr=subprocess.DEVNULL)
        return path

    def run_commands(self, extra_env):
        """Starts the shell, has it speak and start the ELF installer, and
        returns the product and the environments that speech's two runs and
        the installer had."""
        type(self)._runs += 1
        prefix = f"run{self._runs}-"
        self.network.sites.add(PANEL, calls_page(prefix, "velmo://update-progress"))
        tmpdir = harness.scratch_dir(f"tmp-{self._runs}")
        speech_before = len(self.world.fakebin.environments("spd-say"))
        product = self.start(tmpdir=tmpdir, extra_env=extra_env)
        page = Puppet(self.network, prefix, product)
        with open(self.binary(ELF_INSTALLER), "rb") as file:
            installer = file.read()
        name = "Velmo-2.0-x86_64.AppImage"
        chunks = [["velmo_update_chunk", {"data": base64.b64encode(installer[at:at + CHUNK]).decode()}]
                  for at in range(0, len(installer), CHUNK)]
        report = page.run({"calls": [["tts_speak", {"text": "سلام"}],
                                     ["velmo_update_begin", {"filename": name, "total": len(installer)}],
                                     *chunks, ["velmo_update_install", {}]]})
        self.assertEqual({answer["outcome"] for answer in report["answers"]}, {"resolved"}, report["answers"])
        self.assertEqual(product.wait(20), 0, "the shell did not end after the hand-off")
        log = self.world.fakebin.log_path + ".elf-installer.environ"
        self.assertTrue(harness.wait_until(lambda: os.path.exists(log), 10), "the installer never ran")
        speech = self.world.fakebin.environments("spd-say")[speech_before:]
        self.assertEqual(len(speech), 2, "speech ran as the cancel and the speaking")
        environments = {"the cancel of speech": speech[0], "speech": speech[1],
                        "the installer": environment_file(log)}
        os.remove(log)
        return product, environments

    def test_each_program_gets_the_users_environment(self):
        startup_id = "velmo-desktop-1_TIME0"
        # (what the user set or left unset, what the shell must not pass on,
        # whether the shell turns its engine's shader cache off)
        cases = {
            # A plugin path of the user's, to which the shell adds its own.
            "as a session starts it": (lambda: {"GST_PLUGIN_PATH_1_0": PLUGINS}, (), False),
            # No cache directory of the user's, which the shell sets for the
            # page processes; the older plugin path only, which the shell
            # copies to the newer; and the startup id the desktop gave the
            # shell for its own window, which the toolkit takes for it.
            "with less set": (lambda: {"XDG_CACHE_HOME": None, "GST_PLUGIN_PATH": PLUGINS,
                                       "DESKTOP_STARTUP_ID": startup_id}, ("DESKTOP_STARTUP_ID",), False),
            "with the cache on a full disk": (lambda: {"XDG_CACHE_HOME": self.full_disk()}, (), True),
        }
        for case, (extra_env, taken, cache_off) in cases.items():
            with self.subTest(case):
                product, environments = self.run_commands(extra_env())
                noticed = [line for line in product.stderr().splitlines() if line.startswith(NO_ROOM)]
                self.assertEqual(len(noticed), 1 if cache_off else 0, product.stderr())
                for program, environment in environments.items():
                    self.assertEqual(environment, without(product.env, *taken), program)


class DefaultApplication(harness.E2ETestCase):
    """What a download's notice opens."""

    maxDiff = None

    @classmethod
    def sites(cls):
        sites = harness.Sites()
        sites.add("https://app.velmo.example/files/report.csv", b"month,litres\n1,42\n", "text/csv")
        sites.add(PANEL, """<!doctype html><meta charset="utf-8"><title>downloads</title>
<a id="file" download="report.csv" href="/files/report.csv">report.csv</a>
<script>document.getElementById("file").click();</script>""")
        return sites

    def test_the_application_a_notice_opens_gets_the_users_environment(self):
        home, downloads = harness.home_with_downloads(self._testMethodName, {})
        viewer = self.world.fakebin.add("csv-viewer", environment=True)
        desktop.register_default_application(home, "csv-viewer.desktop", viewer, ["text/csv"])
        product = self.start(home=home, extra_env={"GST_PLUGIN_PATH_1_0": PLUGINS, "XDG_CACHE_HOME": None})
        self.a11y.wait_for(product.pid, lambda widgets: [
            w for w in widgets if w.showing and w["role"] == "push button" and w["name"] == "Open"
            and "sensitive" in w["states"]], 30, "a notice whose Open takes clicks")
        self.a11y.act(product.pid, "push button", "Open")
        self.assertTrue(harness.wait_until(lambda: self.world.fakebin.environments("csv-viewer"), 30),
                        "Open started nothing")
        [environment] = self.world.fakebin.environments("csv-viewer")
        self.assertEqual(self.world.fakebin.calls()[-1], ["csv-viewer", os.path.join(downloads, "report.csv")])
        self.assertEqual(without(environment, *LAUNCHER_ADDS), product.env)


if __name__ == "__main__":
    harness.main()
