"""Takes the README's screenshot: the real program on a stand-in panel page,
served at the default panel address inside the end-to-end sandbox.

    /usr/bin/python3 docs/screenshot.py --build-dir build

writes build/screenshot.png (copy it to docs/screenshot.png).
"""

import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))

import harness  # noqa: E402
from harness import PANEL  # noqa: E402

STAND_IN = """<!doctype html>
<html lang="fa" dir="rtl"><head><meta charset="utf-8"><title>panel</title>
<style>
  body { font-family: sans-serif; margin: 0; background: #f4f7fb; color: #17324d; }
  header { background: #1565c0; color: white; padding: 18px 32px; font-size: 22px; }
  main { padding: 32px; display: grid; grid-template-columns: repeat(3, 1fr); gap: 24px; }
  .card div { direction: ltr; text-align: right; }
  .card { background: white; border-radius: 10px; padding: 24px; box-shadow: 0 1px 4px #0002; }
  .card h2 { margin: 0 0 12px; font-size: 18px; }
  code { direction: ltr; display: inline-block; }
</style></head>
<body>
<header>raviv-utilities — stand-in panel page</header>
<main>
  <div class="card"><h2>desktop shell</h2><div id="desktop">…</div></div>
  <div class="card"><h2>application</h2><div id="app">…</div></div>
  <div class="card"><h2>speech</h2><div id="speech">ping sent, waiting for pong…</div></div>
</main>
<script>
  document.getElementById("desktop").textContent =
      window.__VELMO_DESKTOP__ ? "__VELMO_DESKTOP__ = true" : "not on the desktop";
  const shell = window.__VELMO_SHELL__;
  Promise.all([shell.invoke("shell.app.name", {}), shell.invoke("shell.app.version", {})])
      .then(([name, version]) => { document.getElementById("app").textContent = name + " " + version; });
  addEventListener("message", (event) => {
    if (event.data && event.data.type === "velmo.tts.pong")
      document.getElementById("speech").textContent = "native speech available (pong)";
  });
  postMessage({ type: "velmo.tts.ping" }, "*");
</script>
</body></html>
"""


class Screenshot(harness.E2ETestCase):
    @classmethod
    def sites(cls):
        sites = harness.Sites()
        sites.add(PANEL, STAND_IN)
        return sites

    def test_take(self):
        self.world.fakebin.add("spd-say")
        product = self.start()
        self.x.wait_for_window(product.pid)
        time.sleep(4)
        out = os.path.join(harness.testcase._session.build_dir, "screenshot.png")
        subprocess.run(["import", "-window", "root", "-resize", "50%", out],
                       env=self.world.display.env, check=True)
        print("wrote", out)


if __name__ == "__main__":
    harness.main()
