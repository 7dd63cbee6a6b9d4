"""Takes the README's screenshots: the real program on a stand-in panel page,
served at the default panel address inside the end-to-end sandbox.

    /usr/bin/python3 docs/screenshot.py --build-dir build

writes build/screenshot.png, the find bar and a download notice in English
(build/find-bar.png, build/download-notice.png) and in Persian
(build/find-bar-fa.png, build/download-notice-fa.png), and a Persian notice
of a file whose name runs right to left around a Latin one
(build/notice-name.png); copy them to docs/. The Persian ones need the
locale fa_IR.UTF-8 (scripts/install-deps.sh --test makes it).
"""

import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))

import harness  # noqa: E402
from harness import PANEL  # noqa: E402
from harness import desktop  # noqa: E402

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


PERSIAN = {"LANG": "fa_IR.UTF-8"}
# A name whose first letter is a Hebrew mark that looks like an apostrophe:
# on its own it would run right to left and seem to end in ".pdf".
RIGHT_TO_LEFT_NAME = "\u05f3invoice 2026.pdf\u05f3.desktop"


def downloading(name):
    """The stand-in panel, downloading a report as a panel's export button
    would, under the name `name`."""
    return STAND_IN.replace("</body>", f"""<a id="export" tabindex="-1" download="{name}" href="/files/report.csv"></a>
<script>document.getElementById("export").click();</script>
</body>""")
# At this size the bars' texts are read at the picture's own size.
WINDOW_SIZE = (1280, 800)


def window_shot(test, window, name):
    out = os.path.join(harness.build_dir(), name)
    subprocess.run(["import", "-window", str(window), out], env=test.world.display.env, check=True)
    print("wrote", out)


class Bars(harness.E2ETestCase):
    """The find bar and a download notice, in a window of its first size."""

    @classmethod
    def sites(cls):
        sites = harness.Sites()
        sites.add(PANEL, STAND_IN)
        sites.add("https://app.velmo.example/files/report.csv", b"month,litres\n1,42\n", "text/csv")
        return sites

    def start_window(self, **options):
        self.world.fakebin.add("spd-say")
        product = self.start(**options)
        window = self.x.wait_for_window(product.pid)
        harness.wait_until(lambda: self.x.is_maximised(window), 10)
        self.x.unmaximise(window)
        harness.wait_until(lambda: self.x.inner_size(window) == WINDOW_SIZE, 10)
        return product, window

    def find_bar(self, name, counts, **options):
        self.network.sites.add(PANEL, STAND_IN)
        product, window = self.start_window(**options)
        # "speech" is a card's title and, once the pong came, in its text.
        time.sleep(4)
        self.x.press(window, "ctrl+f")
        self.x.type(window, "speech")
        self.a11y.wait_for(product.pid, lambda ws: [w for w in ws if w.showing and w["name"] == counts[0]], 30,
                           "the count")
        self.x.press(window, "Return")
        self.a11y.wait_for(product.pid, lambda ws: [w for w in ws if w.showing and w["name"] == counts[1]], 30,
                           "the count")
        time.sleep(1)
        window_shot(self, window, name)

    def test_find_bar(self):
        self.find_bar("find-bar.png", ("1 of 2", "2 of 2"))

    def test_find_bar_in_persian(self):
        self.find_bar("find-bar-fa.png", ("۱ از ۲", "۲ از ۲"), extra_env=PERSIAN)

    def test_download_notice(self):
        self.download_notice("download-notice.png", "report.csv")

    def test_download_notice_in_persian(self):
        self.download_notice("download-notice-fa.png", "report.csv", extra_env=PERSIAN)

    def test_notice_of_a_right_to_left_name(self):
        self.download_notice("notice-name.png", RIGHT_TO_LEFT_NAME, extra_env=PERSIAN)

    def download_notice(self, shot, name, **options):
        home = harness.scratch_dir(f"notice-home-{shot}")
        os.makedirs(os.path.join(home, "Downloads"))
        os.makedirs(os.path.join(home, ".config"))
        with open(os.path.join(home, ".config", "user-dirs.dirs"), "w") as dirs:
            dirs.write('XDG_DOWNLOAD_DIR="$HOME/Downloads"\n')
        with open(os.path.join(home, "Downloads", "report.csv"), "w") as own:
            own.write("the user's own\n")
        desktop.register_default_application(home, "viewer.desktop", self.world.fakebin.add("viewer"), ["text/csv"])
        self.network.sites.add(PANEL, downloading(name))
        product, window = self.start_window(home=home, **options)
        self.a11y.wait_for(product.pid, lambda ws: [w for w in ws if w.showing and w["role"] == "info bar"], 30,
                           "the notice")
        # On a fresh window the notice is still sliding in; with the pointer
        # on it, it stays for the picture.
        width, height = WINDOW_SIZE
        self.x.move_pointer(window, width // 2, height - 12)
        time.sleep(2)
        self.x.move_pointer(window, width // 2, height // 2)
        window_shot(self, window, shot)


if __name__ == "__main__":
    harness.main()
