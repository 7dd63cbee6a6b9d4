"""The panel comes back when its web process dies, until a process that dies
again and again shows that reloading does not help."""

import os
import signal
import sys
import time

import harness
from harness import PANEL, PANEL_TARGET
from harness.processes import web_processes

APP_NAME = "Velmo-water-utilities"
# "Within a few seconds": an upper bound that says the shell did not wait
# for the user, not a speed measure.
BACK_WITHIN = 15
# How long a window that is given up is watched for a load all the same.
QUIET_FOR = 6

# Each document reports that it runs, with the page API's answer and the
# bridge script's mark.
_PAGE = """<!doctype html>
<meta charset="utf-8"><title>panel</title>
<script>
"use strict";
(async function () {
  let api;
  try {
    api = await window.__VELMO_SHELL__.invoke("shell.app.name", {});
  } catch (error) {
    api = "failed: " + String(error);
  }
  await fetch("/__result", {method: "POST", body: JSON.stringify(
      {name: "panel", api, bridge: window.__VELMO_DESKTOP_BRIDGE_INSTALLED__ === true})});
})();
</script>
"""


class LostWebProcess(harness.E2ETestCase):
    @classmethod
    def sites(cls):
        sites = harness.Sites()
        sites.add(PANEL, _PAGE)
        return sites

    def wait_for_panel(self, start, timeout):
        item = self.network.results.wait_for(
            lambda r: isinstance(r["report"], dict) and r["report"].get("name") == "panel",
            timeout, start=start)
        return item and item["report"]

    def kill_web_process(self, product):
        pids = harness.wait_until(lambda: web_processes(product.pid), 10)
        self.assertTrue(pids, "no web process found")
        for pid in pids:
            os.kill(pid, signal.SIGKILL)
        return pids

    def test_the_panel_is_loaded_again_until_its_process_has_died_three_times_in_a_minute(self):
        product = self.start()
        window = self.x.wait_for_window(product.pid)
        self.assertEqual(self.wait_for_panel(0, 60), {"name": "panel", "api": APP_NAME, "bridge": True})

        times = []
        for kill in (1, 2):
            with self.subTest(kill=kill):
                results = len(self.network.results)
                killed = self.kill_web_process(product)
                at = time.monotonic()
                report = self.wait_for_panel(results, BACK_WITHIN)
                times.append(time.monotonic() - at)
                self.assertEqual(report, {"name": "panel", "api": APP_NAME, "bridge": True},
                                 f"the panel did not answer within {BACK_WITHIN} s of kill {kill}")
                self.assertFalse(set(killed) & set(web_processes(product.pid)))
        sys.stderr.write("from the kill to the panel answering again: "
                         + ", ".join(f"{t:.2f} s" for t in times) + "\n")

        results, requests = len(self.network.results), len(self.network.requests)
        self.kill_web_process(product)
        time.sleep(QUIET_FOR)
        self.assertIsNone(self.wait_for_panel(results, 0), "the panel was loaded a fourth time")
        self.assertIsNone(self.network.requests.wait_for(lambda r: r["target"] == PANEL_TARGET, 0, start=requests))
        self.assertTrue(product.running())

        lines = [l for l in product.stderr().splitlines() if l.startswith("the web process")]
        self.assertEqual(lines, [f'the web process of window "main" crashed; loading {PANEL} again'] * 2 + [
            'the web process of window "main" crashed; it has ended 3 times within a minute, '
            "so the window is left as it is"])

        # The user's close is no crash: nothing more is said, and the end is normal.
        self.x.close(window)
        self.assertEqual(product.wait(20), 0)
        self.assertEqual(len([l for l in product.stderr().splitlines() if l.startswith("the web process")]), 3)


# After its report the panel opens a frame whose answer redirects to a
# local file: the engine ends the web process that asked for it.
_REDIRECTING_PAGE = _PAGE.replace("})();", """  const frame = document.createElement("iframe");
  frame.src = "/redirect";
  document.documentElement.appendChild(frame);
})();""")


class EngineEndsTheWebProcess(harness.E2ETestCase):
    @classmethod
    def sites(cls):
        sites = harness.Sites()
        sites.add(PANEL, _REDIRECTING_PAGE)
        sites.add("https://app.velmo.example/redirect", "", status=302,
                  headers={"Location": "file:///etc/passwd"})
        return sites

    def panel_reports(self):
        return [r["report"] for r in self.network.results.items()
                if isinstance(r["report"], dict) and r["report"].get("name") == "panel"]

    def test_a_redirect_to_a_local_file_costs_the_panel_one_reload(self):
        product = self.start()
        self.x.wait_for_window(product.pid)
        redirected = self.network.requests.wait_for(lambda r: r["target"] == "/redirect", 60)
        self.assertIsNotNone(redirected, "the frame never asked for its page")
        # From now on the frame gets a page: only the first document dies.
        self.network.sites.add("https://app.velmo.example/redirect", "<!doctype html>frame")
        reloaded = harness.wait_until(lambda: len(self.panel_reports()) >= 2, BACK_WITHIN)
        self.assertTrue(reloaded, f"the panel did not come back: {product.stderr()}")
        self.assertEqual(self.panel_reports(), [{"name": "panel", "api": APP_NAME, "bridge": True}] * 2)
        lines = [l for l in product.stderr().splitlines() if l.startswith("the web process")]
        self.assertEqual(len(lines), 1, product.stderr())
        self.assertTrue(lines[0].endswith(f"; loading {PANEL} again"), lines[0])

if __name__ == "__main__":
    harness.main()
