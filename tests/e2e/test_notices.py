"""What a user sees of a page's downloads: a notice at the window's bottom
edge for each one that finished or failed, naming the file as it was saved,
with a way to open it and to show it in its folder.

The notice is read and used through the accessibility tree and the
keyboard; the default application and the file manager are stand-ins of
the test's (harness/desktop.py)."""

import contextlib
import os
import subprocess
import threading
import time
from urllib.parse import unquote, urlsplit

import harness
from harness import desktop, steps

PANEL = harness.PANEL
REPORT_TIMEOUT = 60
WIDGET_TIMEOUT = 30
# The notice closes by itself after some seconds (10); this is how long the
# test waits for that at most, and how long it watches a notice stay open.
CLOSES_WITHIN = 30
HELD_FOR = 13
CSV = b"month,litres\n1,42\n"
MINIMUM_SIZE = (480, 360)
MISSING_APPLICATION = "io.velmo.test.NobodyAnswers"
USERS_OWN = b"the user's own report\n"


def download_page(*names, step=None):
    """A page that downloads /files/<name> as <name>, one after the other;
    with `step`, it waits for the test's go-ahead between two. Nothing in it
    takes the keyboard: Tab leaves it at once."""
    links = "".join(f'<a id="d{i}" tabindex="-1" download="{n}" href="/files/{n}">{n}</a>'
                    for i, n in enumerate(names))
    return f"""<!doctype html><meta charset="utf-8"><title>downloads</title>
<script src="{steps.STEPS_PATH}"></script><body>{links}<script>
"use strict";
(async () => {{
  for (let i = 0; i < {len(names)}; i++) {{
    if (i > 0 && {'true' if step else 'false'}) {{
      await velmoSteps.reach("{step}-" + i);
      await velmoSteps.waitFor("{step}-" + i);
    }}
    document.getElementById("d" + i).click();
  }}
}})();
</script></body>"""


def home_with_downloads(name, *, configured=True, read_only=False):
    """A home whose download directory already holds a report.csv of the
    user's, so that the page's report.csv is saved as "report (1).csv"."""
    home = harness.scratch_dir(f"home-{name}")
    downloads = os.path.join(home, "Downloads")
    os.makedirs(os.path.join(home, ".config"))
    os.makedirs(downloads)
    if configured:
        with open(os.path.join(home, ".config", "user-dirs.dirs"), "w") as dirs:
            dirs.write('XDG_DOWNLOAD_DIR="$HOME/Downloads"\n')
    with open(os.path.join(downloads if configured else home, "report.csv"), "wb") as own:
        own.write(USERS_OWN)
    return home, downloads if configured else home


def file_of(uri):
    parts = urlsplit(uri)
    return parts.scheme, unquote(parts.path)


class Notices(harness.E2ETestCase):
    @classmethod
    def sites(cls):
        sites = harness.Sites()
        steps.add_routes(sites)
        for name in ("report.csv", "summary.csv"):
            sites.add(f"https://app.velmo.example/files/{name}", CSV, "text/csv")
        sites.add(PANEL, download_page("report.csv"))
        return sites

    def start_with(self, home, page=None, viewer=True, extra_env=None):
        self.network.sites.add(PANEL, page or download_page("report.csv"))
        if viewer:
            program = self.world.fakebin.add("csv-viewer")
            desktop.register_default_application(home, "csv-viewer.desktop", program, ["text/csv"])
        self._calls_before = len(self.world.fakebin.calls())
        product = self.start(home=home, extra_env=extra_env)
        window = self.x.wait_for_window(product.pid)
        return product, window

    def notice(self, product, text):
        """The notice that says `text` (its words, without the marks that
        keep the name's direction apart): its widgets, once it shows."""
        def shown(widgets):
            bars = [w for w in widgets if w.showing and w["role"] == "info bar" and harness.plain(w["name"]) == text]
            if not bars:
                return None
            path = bars[0]["path"]
            return [w for w in widgets if w["path"][:len(path)] == path and w.showing]
        return self.a11y.wait_for(product.pid, shown, WIDGET_TIMEOUT, f"a notice {text!r}")

    def focused_button(self, product):
        return self.a11y.wait_for(product.pid, lambda ws: [w["name"] for w in ws if w.showing
                                                           and w["role"] == "push button" and "focused" in w["states"]],
                                  WIDGET_TIMEOUT, "a focused button of the notice")

    def started(self):
        """What the desktop's launcher started since the program did."""
        return self.world.fakebin.calls()[self._calls_before:]

    def buttons(self, widgets):
        return [w["name"] for w in widgets if w["role"] == "push button"]

    def armed(self, product, name):
        """Waits until the notice's button `name` takes clicks: a moment
        after the notice came."""
        return self.a11y.wait_for(product.pid, lambda ws: [w for w in ws if w.showing and w["role"] == "push button"
                                                           and w["name"] == name and "sensitive" in w["states"]],
                                  WIDGET_TIMEOUT, f"the notice's {name!r} taking clicks")[0]

    def act_when_armed(self, product, name):
        self.armed(product, name)
        self.a11y.act(product.pid, "push button", name)

    def wait_until_no_notice(self, product, timeout):
        return harness.wait_until(lambda: not self.a11y.showing(product.pid, role="info bar"), timeout, interval=0.5)

    def test_a_saved_download_names_its_file_and_opens_it_with_the_default_application(self):
        home, downloads = home_with_downloads(self._testMethodName)
        product, window = self.start_with(home)
        saved = os.path.join(downloads, "report (1).csv")
        notice = self.notice(product, "report (1).csv saved in Downloads")
        self.assertEqual(harness.plain("".join(w["name"] for w in notice if w["role"] == "label")),
                         "report (1).csv saved in Downloads")
        self.assertEqual(sorted(self.buttons(notice)), ["Close", "Open", "Show in Folder"])
        self.assertIn(f"download saved: {saved}", product.stderr())

        # From the page, the keyboard reaches the notice at its close button,
        # where a Tab and an Enter the page had the user press open nothing;
        # Open is one Shift+Tab further on.
        self.armed(product, "Open")
        self.x.press(window, "Tab")
        self.assertEqual(self.focused_button(product), ["Close"])
        self.x.press(window, "shift+Tab", "shift+Tab")
        self.assertEqual(self.focused_button(product), ["Open"])
        # While the keyboard is on it, the notice stays.
        time.sleep(HELD_FOR)
        self.assertTrue(self.a11y.showing(product.pid, role="push button", name="Open"),
                        "the notice closed with the keyboard on it")
        self.x.press(window, "Return")
        self.assertTrue(harness.wait_until(self.started, 10), "Open started nothing")
        self.assertEqual(self.started(), [["csv-viewer", saved]])
        with open(saved, "rb") as file:
            self.assertEqual(file.read(), CSV)
        self.assertTrue(self.wait_until_no_notice(product, 10), "the notice stayed after Open")

    def test_show_in_folder_asks_the_file_manager_for_the_file(self):
        home, downloads = home_with_downloads(self._testMethodName)
        manager = desktop.FileManager(self.world.display, harness.scratch_dir(f"fm-{self._testMethodName}"))
        self.addCleanup(manager.stop)
        product, _ = self.start_with(home)
        self.notice(product, "report (1).csv saved in Downloads")
        self.act_when_armed(product, "Show in Folder")
        self.assertTrue(harness.wait_until(manager.calls, 10), "the file manager was never asked")
        [call] = manager.calls()
        self.assertEqual(call["method"], "ShowItems")
        self.assertEqual([file_of(uri) for uri in call["uris"]],
                         [("file", os.path.join(downloads, "report (1).csv"))])
        self.assertEqual(self.started(), [])

    def test_show_in_folder_opens_the_folder_when_no_file_manager_answers(self):
        home, downloads = home_with_downloads(self._testMethodName)
        folders = self.world.fakebin.add("folder-viewer")
        desktop.register_default_application(home, "folder-viewer.desktop", folders, ["inode/directory"])
        product, _ = self.start_with(home)
        self.notice(product, "report (1).csv saved in Downloads")
        self.act_when_armed(product, "Show in Folder")
        self.assertTrue(harness.wait_until(self.started, 30), "no folder was opened")
        self.assertEqual(self.started(), [["folder-viewer", downloads]])

    def test_open_says_why_when_the_default_application_cannot_start(self):
        home, _ = home_with_downloads(self._testMethodName)
        # The default application is started over the session bus, and no
        # one there answers for it: the launcher fails, and says why.
        desktop.register_default_application(home, f"{MISSING_APPLICATION}.desktop", "/bin/true", ["text/csv"],
                                              bus_activated=True)
        product, _ = self.start_with(home, viewer=False)
        self.notice(product, "report (1).csv saved in Downloads")
        self.act_when_armed(product, "Open")
        failed = self.a11y.wait_for(product.pid, lambda ws: [
            harness.plain(w["name"]) for w in ws if w.showing and w["role"] == "info bar"
            and harness.plain(w["name"]).startswith("report (1).csv could not be opened: ")], WIDGET_TIMEOUT,
            "a failure notice")
        self.assertIn(MISSING_APPLICATION, failed[0])
        self.assertEqual(self.started(), [])

    def test_a_download_into_the_home_names_that_folder(self):
        # Without a download directory the file goes to the home directory,
        # and the notice says the folder's real name.
        home, directory = home_with_downloads(self._testMethodName, configured=False)
        product, _ = self.start_with(home)
        self.notice(product, f"report (1).csv saved in {os.path.basename(home)}")
        self.assertIn(f"download saved: {os.path.join(directory, 'report (1).csv')}", product.stderr())

    def test_a_failed_download_says_why_and_closes_by_itself_once_the_pointer_leaves_it(self):
        home, downloads = home_with_downloads(self._testMethodName)
        # Root in the namespace writes through any permission bits; a
        # read-only mount stops everyone.
        subprocess.run(["mount", "--bind", downloads, downloads], check=True)
        self.addCleanup(subprocess.run, ["umount", downloads], check=True)
        subprocess.run(["mount", "-o", "remount,bind,ro", downloads], check=True)
        product, window = self.start_with(home)
        prefix = f"download failed: {os.path.join(downloads, 'report (1).csv')}: "
        line = harness.wait_until(lambda: [l for l in product.stderr().splitlines() if l.startswith(prefix)],
                                  REPORT_TIMEOUT)
        self.assertTrue(line, "the download never failed")
        reason = line[0][len(prefix):]
        notice = self.notice(product, f"report (1).csv could not be downloaded: {reason}")
        self.assertEqual(self.buttons(notice), ["Close"])
        # However long the reason, the window keeps its smallest size.
        self.assertEqual(self.x.minimum_size(window), MINIMUM_SIZE)
        # While the pointer is on it (at the window's bottom edge), it stays.
        width, height = self.x.inner_size(window)
        self.x.move_pointer(window, width // 3, height - 12)
        time.sleep(HELD_FOR)
        self.assertTrue(self.a11y.showing(product.pid, role="info bar"), "the notice closed under the pointer")
        self.x.move_pointer(window, width // 3, height // 3)
        self.assertTrue(self.wait_until_no_notice(product, CLOSES_WITHIN), "the notice never closed by itself")

    def test_a_newer_notice_replaces_the_older_and_the_close_button_closes_it(self):
        home, downloads = home_with_downloads(self._testMethodName)
        product, window = self.start_with(home, download_page("report.csv", "summary.csv", step="replace"))
        self.notice(product, "report (1).csv saved in Downloads")
        self.armed(product, "Open")
        self.x.press(window, "Tab", "shift+Tab", "shift+Tab")
        self.assertEqual(self.focused_button(product), ["Open"])
        page = steps.Steps(self.network)
        page.reached("replace-1")
        page.go("replace-1")
        self.notice(product, "summary.csv saved in Downloads")
        bars = [w for w in self.a11y.widgets(product.pid) if w.showing and w["role"] == "info bar"]
        self.assertEqual([harness.plain(b["name"]) for b in bars], ["summary.csv saved in Downloads"])
        # The keyboard stays on the notices, where a key meant for the old
        # notice's Open cannot open the new one's file.
        self.assertEqual(self.focused_button(product), ["Close"])
        self.a11y.act(product.pid, "push button", "Close")
        self.assertTrue(self.wait_until_no_notice(product, 10), "the close button left the notice")
        self.assertEqual(self.started(), [])


    def test_clicks_as_the_notice_comes_press_none_of_its_buttons(self):
        # The page chooses when its download's notice comes, and knows where
        # its buttons will be: clicks that keep coming at Open's place, from
        # before the notice slides in until well after, must press nothing.
        # Once it has been seen, a click there opens the file. (Open's place
        # is read from a first notice, closed before the second comes.)
        product, window, downloads, (x, y) = self.second_notice_under_clicks("again", clicking_on_for=2)
        time.sleep(2)
        self.assertEqual(self.started(), [], "a click as the notice came opened the file")
        self.armed(product, "Open")
        self.x.move_pointer(window, x, y // 2)
        self.x.click(window, x, y)
        self.assertTrue(harness.wait_until(self.started, 10), "a click on Open once seen started nothing")
        self.assertEqual(self.started(), [["csv-viewer", os.path.join(downloads, "summary.csv")]])

    def second_notice_under_clicks(self, step, clicking_on_for=0):
        """A notice that slides in under clicks at Open's place (read from a
        first one), which go on for some seconds once it shows: the
        program, its window, the download directory and Open's place."""
        home, downloads = home_with_downloads(self._testMethodName)
        product, window = self.start_with(home, download_page("report.csv", "summary.csv", step=step))
        x, y, second = self.open_place_then_second_notice(product, window, step)
        second()
        with self.clicking(window, x, y):
            self.notice(product, "summary.csv saved in Downloads")
            time.sleep(clicking_on_for)
        return product, window, downloads, (x, y)

    @contextlib.contextmanager
    def clicking(self, window, x, y):
        """Clicks at (x, y) every 0.3 s while the block runs, whatever the
        time the tree takes to read."""
        going = threading.Event()
        going.set()
        def click():
            while going.is_set():
                self.x.click(window, x, y)
                time.sleep(0.3)
        clicker = threading.Thread(target=click)
        clicker.start()
        try:
            yield
        finally:
            going.clear()
            clicker.join()

    def open_place_then_second_notice(self, product, window, step):
        """Open's place, read from a first notice that is then closed, and
        the page's go-ahead for a second notice (report (1).csv, then
        summary.csv, with download_page(..., step=step)). The step's name
        is the test's own: a go-ahead stays given for the tests after it."""
        self.notice(product, "report (1).csv saved in Downloads")
        x, y, width, height = self.armed(product, "Open")["extents"]
        self.act_when_armed(product, "Close")
        self.assertTrue(self.wait_until_no_notice(product, 10), "the close button left the notice")
        page = steps.Steps(self.network)
        page.reached(f"{step}-1")
        return x + width // 2, y + height // 2, lambda: page.go(f"{step}-1")

    def assert_inert(self, product, name):
        self.assertEqual([w for w in self.a11y.showing(product.pid, role="push button", name=name)
                          if "sensitive" in w["states"]], [], f"{name} took clicks already")

    def test_a_press_held_while_the_buttons_were_inert_counts_once_they_arm(self):
        # A press and hold at Open's place as the notice slides in, released
        # only after Open took clicks again: it never was a click on Open.
        # (Clicks at that place as the notice comes keep it inert until the
        # press begins.)
        product, window, downloads, (x, y) = self.second_notice_under_clicks("held-press")
        self.x.button_down(window, x, y)
        try:
            self.assert_inert(product, "Open")
            self.armed(product, "Open")
            time.sleep(1)
        finally:
            self.x.button_up(window)
        time.sleep(2)
        self.assertEqual(self.started(), [], "a press held from before Open armed opened the file")
        # The next press is the user's own.
        self.x.click(window, x, y)
        self.assertTrue(harness.wait_until(self.started, 10), "a click on Open once armed started nothing")
        self.assertEqual(self.started(), [["csv-viewer", os.path.join(downloads, "summary.csv")]])

    def test_a_key_held_from_before_the_buttons_armed_presses_none_of_them(self):
        # Enter goes down in the page before the notice comes and is held,
        # repeating, while a screen reader moves the keyboard onto each of
        # the armed buttons in turn: neither its repeats nor its coming up
        # press them. Pressed anew, it does.
        home, downloads = home_with_downloads(self._testMethodName)
        manager = desktop.FileManager(self.world.display, harness.scratch_dir(f"fm-{self._testMethodName}"))
        self.addCleanup(manager.stop)
        product, window = self.start_with(home, download_page("report.csv", "summary.csv", step="held-key"))
        _, _, second = self.open_place_then_second_notice(product, window, "held-key")
        self.x.key_down(window, "Return")
        try:
            second()
            self.notice(product, "summary.csv saved in Downloads")
            for name in ("Open", "Show in Folder"):
                self.armed(product, name)
                self.a11y.act(product.pid, "push button", name, "focus")
                self.assertEqual(self.focused_button(product), [name])
                time.sleep(1.5)
                self.assertEqual((self.started(), manager.calls()), ([], []), f"a held key pressed {name}")
        finally:
            self.x.key_up(window, "Return")
        time.sleep(2)
        self.assertEqual((self.started(), manager.calls()), ([], []), "a held key's coming up pressed a button")
        self.x.press(window, "Return")
        self.assertTrue(harness.wait_until(manager.calls, 10), "Enter on Show in Folder once armed did nothing")


if __name__ == "__main__":
    harness.main()
