"""What the window keeps of a user's data: cookies between runs, and files
in the Downloads folder, which a page's downloads must never destroy."""

import contextlib
import os
import sqlite3
import subprocess
import threading

import harness
from harness import PANEL, PANEL_TARGET

COOKIE_STORE = os.path.join(".local", "share", "velmo-desktop", "cookies.sqlite")
REPORT_TIMEOUT = 60

_COOKIE_PAGE = """<!doctype html>
<meta charset="utf-8"><title>cookies</title>
<script>
"use strict";
(async function () {
  const seen = document.cookie;
  // Set by responses, the way a sign-in sets them.
  await fetch("/login", {cache: "no-store"});
  await fetch("/session", {cache: "no-store"});
  if (!seen) document.cookie = "script=yes; Max-Age=86400; Path=/; Secure";
  await fetch("/__result", {method: "POST", body: JSON.stringify(
      {name: "cookies", seen, after: document.cookie})});
})();
</script>
"""

# Two downloads of one name at once: one by a link with a download
# attribute, one by a frame whose response is an attachment.
_DOWNLOAD_PAGE = """<!doctype html>
<meta charset="utf-8"><title>downloads</title>
<a id="link" download="report.csv" href="/files/first">report</a>
<iframe id="frame"></iframe>
<script>
"use strict";
document.getElementById("link").click();
document.getElementById("frame").src = "/files/second";
fetch("/__result", {method: "POST", body: JSON.stringify({name: "downloads started"})});
</script>
"""
FIRST = b"first download\n"
SECOND = b"second download\n"
USERS_OWN = b"the user's own numbers\n"
# The name the page downloads, and the one the engine would give its
# unfinished file for the first free name.
USERS_FILES = ("report.csv", "report (1).csv.wkdownload")
USERS_DOWNLOADS = dict.fromkeys(USERS_FILES, USERS_OWN)


def stored_cookies(store):
    """Names of the cookies in the store, read while the program runs."""
    if not os.path.isfile(store):
        return f"no cookie store at {store}"
    with contextlib.closing(sqlite3.connect(f"file:{store}?mode=ro", uri=True)) as db:
        return sorted(name for (name,) in db.execute("SELECT name FROM moz_cookies"))


class Cookies(harness.E2ETestCase):
    @classmethod
    def sites(cls):
        sites = harness.Sites()
        sites.add(PANEL, _COOKIE_PAGE)
        sites.add("https://app.velmo.example/login", "",
                  headers={"Set-Cookie": "kept=yes; Max-Age=86400; Path=/; Secure"})
        sites.add("https://app.velmo.example/session", "",
                  headers={"Set-Cookie": "session=yes; Path=/; Secure"})
        return sites

    def run_once(self, home=None):
        """Start, wait for the page's report, close the window like a user."""
        results, requests = len(self.network.results), len(self.network.requests)
        product = self.start(home=home)
        window = self.x.wait_for_window(product.pid)
        report = self.network.results.wait_for(
            lambda r: isinstance(r["report"], dict) and r["report"].get("name") == "cookies",
            REPORT_TIMEOUT, start=results)
        self.assertIsNotNone(report, "the page never reported its cookies")
        panel = self.network.requests.wait_for(lambda r: r["target"] == PANEL_TARGET, 0, start=requests)
        # The engine writes a cookie into the store as it takes it, not at the end.
        stored = stored_cookies(os.path.join(product.home, COOKIE_STORE))
        # Closed as soon as the cookies are set: the store must be written by
        # the time the program has ended.
        self.x.close(window)
        self.assertEqual(product.wait(20), 0)
        self.assertNotIn("web process", product.stderr())
        return product, report["report"], panel["cookie"], stored

    def test_a_persistent_cookie_outlives_the_run_and_a_session_cookie_does_not(self):
        first, report, sent, stored = self.run_once()
        self.assertEqual(report["seen"], "")
        self.assertIsNone(sent)
        self.assertEqual(sorted(report["after"].split("; ")), ["kept=yes", "script=yes", "session=yes"])
        self.assertEqual(stored, ["kept", "script"])

        _, report, sent, _ = self.run_once(home=first.home)
        self.assertEqual(sorted(sent.split("; ")), ["kept=yes", "script=yes"])
        self.assertEqual(sorted(report["seen"].split("; ")), ["kept=yes", "script=yes"])


def download_lines(product, prefix):
    return [line for line in product.stderr().splitlines() if line.startswith(prefix)]


class Downloads(harness.E2ETestCase):
    @classmethod
    def sites(cls):
        sites = harness.Sites()
        sites.add(PANEL, _DOWNLOAD_PAGE)
        sites.add("https://app.velmo.example/files/first", FIRST, "application/octet-stream")
        sites.add("https://app.velmo.example/files/second", SECOND, "text/csv",
                  headers={"Content-Disposition": 'attachment; filename="report.csv"'})
        return sites

    def start_and_wait_for_lines(self, home, prefix):
        product = self.start(home=home)
        self.x.wait_for_window(product.pid)
        lines = harness.wait_until(lambda: len(download_lines(product, prefix)) >= 2, REPORT_TIMEOUT)
        self.assertTrue(lines, f"two lines beginning {prefix!r} never came")
        return product, download_lines(product, prefix)

    def test_two_downloads_of_a_taken_name_leave_two_new_files_and_the_users_own(self):
        home, downloads = harness.home_with_downloads(self._testMethodName, USERS_DOWNLOADS)
        product, lines = self.start_and_wait_for_lines(home, "download saved: ")

        found = harness.listing(downloads)
        for name in USERS_FILES:
            self.assertEqual(found.pop(name), USERS_OWN)
        self.assertEqual(sorted(found), ["report (2).csv", "report (3).csv"])
        self.assertEqual(sorted(found.values()), sorted([FIRST, SECOND]))
        self.assertEqual(sorted(lines), [f"download saved: {downloads}/report (2).csv",
                                         f"download saved: {downloads}/report (3).csv"])

    def test_downloads_into_a_directory_that_cannot_be_written_touch_nothing(self):
        home, downloads = harness.home_with_downloads(self._testMethodName, USERS_DOWNLOADS)
        # The test runs as root in its namespace, and root writes through any
        # permission bits; a read-only mount stops everyone.
        subprocess.run(["mount", "--bind", downloads, downloads], check=True)
        self.addCleanup(subprocess.run, ["umount", downloads], check=True)
        subprocess.run(["mount", "-o", "remount,bind,ro", downloads], check=True)

        product, lines = self.start_and_wait_for_lines(home, "download failed: ")
        self.assertEqual(harness.listing(downloads), dict.fromkeys(USERS_FILES, USERS_OWN))
        # The second download finds the first one's name still held, or
        # free again once the first has failed: either is a free name.
        free_names = [f"{downloads}/report ({number}).csv" for number in (2, 3)]
        for line in lines:
            self.assertTrue(any(line.startswith(f"download failed: {name}: ") for name in free_names), line)
        self.assertNotIn("download saved", product.stderr())


_UNFINISHED_PAGE = """<!doctype html>
<meta charset="utf-8"><title>download</title>
<a id="link" download="report.csv" href="/files/unfinished">report</a>
<script>document.getElementById("link").click();</script>
"""
UNFINISHED_LENGTH = 1 << 20
UNFINISHED_SENT = 64 << 10


class UnfinishedDownloads(harness.E2ETestCase):
    """A download that stops half-way, by the program's end or by the
    server's, leaves nothing of its own behind."""

    @classmethod
    def sites(cls):
        cls.cut = threading.Event()

        def pieces():
            yield b"x" * UNFINISHED_SENT
            cls.cut.wait(REPORT_TIMEOUT)

        sites = harness.Sites()
        sites.add(PANEL, _UNFINISHED_PAGE)
        sites.add("https://app.velmo.example/files/unfinished",
                  harness.Stream(UNFINISHED_LENGTH, pieces), "application/octet-stream")
        return sites

    def setUp(self):
        super().setUp()
        self.cut.clear()
        # The server's thread must not outlive the world blocked.
        self.addCleanup(self.cut.set)

    def start_download(self):
        home, downloads = harness.home_with_downloads(self._testMethodName, USERS_DOWNLOADS)
        product = self.start(home=home)
        window = self.x.wait_for_window(product.pid)
        # Wherever the engine writes the first bytes, they are in a new file.
        started = harness.wait_until(
            lambda: any(data for name, data in harness.listing(downloads).items() if name not in USERS_FILES),
            REPORT_TIMEOUT)
        self.assertTrue(started, f"the download never began to write: {harness.listing(downloads)}")
        return product, window, downloads, os.path.join(downloads, "report (2).csv")

    def test_closing_the_window_during_a_download_removes_its_file(self):
        product, window, downloads, partial = self.start_download()
        self.x.close(window)
        self.assertEqual(product.wait(20), 0)
        self.assertEqual(harness.listing(downloads), dict.fromkeys(USERS_FILES, USERS_OWN))
        self.assertEqual(download_lines(product, "download "),
                         [f"download failed: {partial}: the program ended before the download was finished"])

    def test_a_transfer_cut_short_removes_its_file(self):
        product, window, downloads, partial = self.start_download()
        self.cut.set()
        failed = harness.wait_until(lambda: download_lines(product, "download failed: "), REPORT_TIMEOUT)
        self.assertTrue(failed, "the cut transfer was never reported")
        self.assertTrue(failed[0].startswith(f"download failed: {partial}: "), failed)
        self.assertEqual(harness.listing(downloads), dict.fromkeys(USERS_FILES, USERS_OWN))
        self.assertTrue(product.running())


if __name__ == "__main__":
    harness.main()
