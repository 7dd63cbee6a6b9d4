"""The shell's own pages, in a build that embeds pages of its own
(local-pages/), use their own files as pages from the network use a web
server's: whole, in ranges, by names that need escaping, played as sound
and video, and downloaded by their links into the Downloads folder; and a
page from the network can do none of that with them."""

import json
import os
import subprocess

import harness
from harness import steps

REPORT_TIMEOUT = 60
LOCAL_PAGES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "local-pages")
# Where the local index page goes on to (see local-pages/index.html).
START = "https://app.velmo.example/__local-start"
# local-pages/ also holds two seconds of sound, tone.ogg (a 440 Hz tone,
# Vorbis), and of video, clip.webm (a test picture, VP8), made with
# GStreamer's test sources and encoders.
REPORT = "report.csv"
PERSIAN = "گزارش ماه.csv"
USERS_OWN = b"the user's own report\n"
TEXT = "text/plain; charset=utf-8"

# What files.html asks of its own files: (path, Range, method) and what a
# web server answers: (status, type, length, Content-Range, Accept-Ranges, body).
ASKED = [
    (("report.csv", None, "GET"), (200, "text/csv", "23", None, "bytes", "month,litres\n1,42\n2,40\n")),
    (("report.csv", "bytes=0-4", "GET"), (206, "text/csv", "5", "bytes 0-4/23", "bytes", "month")),
    (("report.csv", "bytes=-3", "GET"), (206, "text/csv", "3", "bytes 20-22/23", "bytes", "40\n")),
    (("report.csv", "bytes=999-", "GET"), (416, TEXT, None, "bytes */23", "bytes", "")),
    (("report.csv", None, "HEAD"), (200, "text/csv", "23", None, "bytes", "")),
    ((PERSIAN, None, "GET"), (200, "text/csv", "24", None, "bytes", "ماه,لیتر\n۱,۴۲\n")),
    # An escaped character names what it stands for, but an escaped "/"
    # names no file.
    (("%2E/report%2Ecsv", None, "GET"), (200, "text/csv", "23", None, "bytes", "month,litres\n1,42\n2,40\n")),
    (("a%2Freport.csv", None, "GET"), (404, TEXT, None, None, None, "/a%2Freport.csv was not found\n")),
]
FIELDS = ("status", "content-type", "content-length", "content-range", "accept-ranges", "body")


def own_file(name):
    with open(os.path.join(LOCAL_PAGES, name), "rb") as file:
        return file.read()


# A page from the network, where the local page was sent, that reaches for
# the shell's files.
STRANGER = "https://evil.test/p/borrows-local-files"
_STRANGER_PAGE = """<!doctype html><meta charset="utf-8"><title>stranger</title><script>
(async () => {
  const report = {name: "stranger"};
  try {
    await fetch("velmo-app://localhost/report.csv");
    report.fetched = "read";
  } catch (e) {
    report.fetched = e.name;
  }
  const sound = new Audio();
  sound.muted = true;
  report.played = await new Promise(resolve => {
    setTimeout(() => resolve("timeout"), 30000);
    sound.addEventListener("error", () => resolve("error " + sound.error.code));
    sound.addEventListener("playing", () => resolve("playing"));
    sound.src = "velmo-app://localhost/tone.ogg";
    sound.play().catch(() => {});
  });
  await fetch("/__result", {method: "POST", body: JSON.stringify(report)});
})();
</script>"""


class OwnFiles(harness.E2ETestCase):
    @classmethod
    def sites(cls):
        sites = harness.Sites()
        sites.add(STRANGER, _STRANGER_PAGE)
        return sites

    def start_files_page(self, home=None):
        """The local-pages build on files.html, under a run name of its own:
        reports and go-aheads stay for the world's life."""
        run = self._testMethodName
        self.network.sites.add(START, json.dumps(f"files.html?run={run}"), "application/json")
        product = self.start("velmo-desktop-local-pages", home=home)
        report = self.wait_for_report(f"own files {run}", REPORT_TIMEOUT)
        return product, report, run

    def wait_for_download_lines(self, product, count):
        """The program's lines about downloads, once there are `count`."""
        def lines():
            found = [line for line in product.stderr().splitlines() if line.startswith("download ")]
            return found if len(found) >= count else None

        found = harness.wait_until(lines, REPORT_TIMEOUT)
        self.assertIsNotNone(found, f"{count} lines about downloads never came")
        return found

    def test_the_pages_read_their_own_files_whole_in_ranges_and_by_escaped_names(self):
        _, report, _ = self.start_files_page()
        seen = {(f["path"], f["range"], f["method"]): tuple(f.get(name) for name in FIELDS)
                for f in report["fetched"]}
        for asked, answer in ASKED:
            with self.subTest(asked=asked):
                self.assertEqual(seen.get(asked), answer)

    def test_the_pages_play_their_own_sound_and_video_and_seek_in_them(self):
        _, report, _ = self.start_files_page()
        for path in ("tone.ogg", "clip.webm"):
            with self.subTest(path=path):
                self.assertEqual(report["played"][path], {"duration": 2, "seeked": True, "outcome": "ended"})

    def test_a_page_from_the_network_can_neither_read_nor_play_the_shells_files(self):
        self.network.sites.add(START, json.dumps(STRANGER), "application/json")
        self.start("velmo-desktop-local-pages")
        report = self.wait_for_report("stranger", REPORT_TIMEOUT)
        self.assertEqual((report["fetched"], report["played"]), ("TypeError", "error 4"))

    def test_links_download_the_pages_own_files_under_free_names(self):
        home, downloads = harness.home_with_downloads(self._testMethodName, {REPORT: USERS_OWN})
        product, _, run = self.start_files_page(home)
        go = steps.Steps(self.network).go
        go(f"{run}-1")
        self.wait_for_download_lines(product, 1)
        go(f"{run}-2")
        lines = self.wait_for_download_lines(product, 2)

        self.assertEqual(lines, [f"download saved: {downloads}/report (1).csv",
                                 f"download saved: {downloads}/{PERSIAN}"])
        self.assertEqual(harness.listing(downloads), {REPORT: USERS_OWN, "report (1).csv": own_file(REPORT),
                                              PERSIAN: own_file(PERSIAN)})

    def test_a_download_into_a_folder_that_cannot_be_written_says_why_and_leaves_nothing(self):
        home, downloads = harness.home_with_downloads(self._testMethodName, {REPORT: USERS_OWN})
        # Root in the test's namespace writes through any permission bits; a
        # read-only mount stops everyone.
        subprocess.run(["mount", "--bind", downloads, downloads], check=True)
        self.addCleanup(subprocess.run, ["umount", downloads], check=True)
        subprocess.run(["mount", "-o", "remount,bind,ro", downloads], check=True)
        product, _, run = self.start_files_page(home)
        steps.Steps(self.network).go(f"{run}-1")

        lines = self.wait_for_download_lines(product, 1)
        self.assertEqual(lines, [f"download failed: {downloads}/report (1).csv: Read-only file system"])
        self.assertEqual(harness.listing(downloads), {REPORT: USERS_OWN})


if __name__ == "__main__":
    harness.main()
