"""The harness itself, checked with the engine's own sample browser: pages
reach the test servers through the proxy over real, verified TLS, the fake
programs record argument vectors exactly, the accessibility tree shows a
program's widgets, and the desktop's stand-ins answer as a desktop would.

When a product test fails and this one passes, the fault is in the product.
"""

import os
import subprocess
import unittest

import harness
from harness import desktop
from harness.fakebin import FakeBin

MINIBROWSER = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser"
# Not in the test certificate: the engine must refuse it.
UNTRUSTED_HOST = "other.test"


def _report_then_go(name, next_url):
    return ("<!doctype html><meta charset=utf-8><body><script>"
            f"fetch('/__result', {{method: 'POST', mode: 'no-cors', "
            f"body: JSON.stringify({{name: '{name}', href: location.href}})}})"
            f".finally(() => {{ location.href = '{next_url}'; }});"
            "</script>")


class EngineThroughTheHarness(harness.E2ETestCase):
    @classmethod
    def sites(cls):
        sites = harness.Sites()
        sites.add("http://app.velmo.example/plain",
                  _report_then_go("plain", "https://app.velmo.example/tls"))
        sites.add("https://app.velmo.example/tls",
                  _report_then_go("tls", f"https://{UNTRUSTED_HOST}/never"))
        sites.add(f"https://{UNTRUSTED_HOST}/never", _report_then_go("untrusted", "about:blank"))
        return sites

    def test_pages_reach_the_servers_over_verified_tls(self):
        if not os.access(MINIBROWSER, os.X_OK):
            self.skipTest(f"{MINIBROWSER} is not installed")
        self.start_program(MINIBROWSER, args=["http://app.velmo.example/plain"])

        for name in ("plain", "tls"):
            report = self.wait_for_report(name, 60, f"no report from the {name} page")
        refused = self.network.handshakes.wait_for(
            lambda h: h["sni"] == UNTRUSTED_HOST, 30)
        self.assertIsNotNone(refused, f"the engine never tried {UNTRUSTED_HOST}")
        self.assertEqual(
            [r for r in self.network.requests.items()
             if r["origin"] == f"https://{UNTRUSTED_HOST}"], [],
            "a name outside the certificate was accepted")
        self.assertEqual(set(self.network.proxied.items()),
                         {"app.velmo.example:80", "app.velmo.example:443",
                          f"{UNTRUSTED_HOST}:443"})


    def test_the_accessibility_tree_shows_the_browsers_widgets(self):
        if not os.access(MINIBROWSER, os.X_OK):
            self.skipTest(f"{MINIBROWSER} is not installed")
        browser = self.start_program(MINIBROWSER, args=["http://app.velmo.example/plain"])
        self.wait_for_report("plain", 60)
        entry = self.a11y.wait_for(browser.pid, lambda widgets: [
            w for w in widgets if w.showing and w["role"] == "text" and "editable" in w["states"]],
            30, "the browser's address entry")
        self.assertTrue(entry)
        # The page's own tree is the web process's, and left out.
        self.assertEqual(self.a11y.showing(browser.pid, role="document web"), [])


class DesktopStandIns(harness.E2ETestCase):
    def test_the_launcher_starts_the_default_application_and_the_file_manager_answers(self):
        home = harness.scratch_dir("desktop-home")
        viewer = self.world.fakebin.add("csv-viewer")
        desktop.register_default_application(home, "csv-viewer.desktop", viewer, ["text/csv"])
        document = os.path.join(home, "a report (1).csv")
        with open(document, "w") as file:
            file.write("a,b\n")
        env = dict(self.world.display.env, HOME=home, FAKE_LOG=self.world.fakebin.log_path)
        env.pop("XDG_DATA_HOME", None)
        env.pop("XDG_CONFIG_HOME", None)
        subprocess.run(["gio", "open", document], env=env, check=True)
        self.assertTrue(harness.wait_until(self.world.fakebin.calls, 10), "nothing was started")
        self.assertEqual(self.world.fakebin.calls(), [["csv-viewer", document]])

        show = ["gdbus", "call", "--session", "--dest", "org.freedesktop.FileManager1",
                "--object-path", "/org/freedesktop/FileManager1",
                "--method", "org.freedesktop.FileManager1.ShowItems", "['file:///a%20b']", "id"]
        manager = desktop.FileManager(self.world.display, harness.scratch_dir("file-manager"))
        try:
            subprocess.run(show, env=self.world.display.env, check=True, capture_output=True)
            self.assertEqual(manager.calls(), [{"method": "ShowItems", "uris": ["file:///a%20b"],
                                                "startup_id": "id"}])
        finally:
            manager.stop()
        gone = subprocess.run(show, env=self.world.display.env, capture_output=True, text=True)
        self.assertNotEqual(gone.returncode, 0, "a file manager still answers after the stand-in left")


class FakePrograms(unittest.TestCase):
    def test_calls_come_back_exactly(self):
        fakebin = FakeBin(harness.scratch_dir("fakebin-check"))
        fakebin.add("spd-say")
        fakebin.add("which", 'echo "$(dirname "$0")/$1"; exit 3')
        env = {"PATH": f"{fakebin.directory}:/usr/bin:/bin", "FAKE_LOG": fakebin.log_path}
        awkward = ["", "two words", "new\nline", "-C", "آب", "$HOME"]

        subprocess.run(["spd-say", *awkward], env=env, check=True)
        which = subprocess.run(["which", "spd-say"], env=env, capture_output=True, text=True)
        subprocess.run(["spd-say"], env=env, check=True)

        self.assertEqual(fakebin.calls(), [["spd-say", *awkward], ["which", "spd-say"],
                                           ["spd-say"]])
        self.assertEqual((which.returncode, which.stdout.strip()),
                         (3, os.path.join(fakebin.directory, "spd-say")))


if __name__ == "__main__":
    harness.main()
