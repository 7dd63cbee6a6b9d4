"""The shell's own words in the user's language: under a Persian locale
the find bar and the download notices speak Persian, run right to left and
write numbers in Persian digits, while a file's name keeps its own
direction; in a language without a catalogue, and in C.UTF-8, they speak
the English of every other test. What pages read (answers, error texts,
refusals) is the same in every locale.

Read through the accessibility tree, as a screen reader reads the window."""

import json
import os

import harness
from harness import desktop

PANEL = harness.PANEL
REPORT_TIMEOUT = 60
WIDGET_TIMEOUT = 30
PERSIAN = {"LANG": "fa_IR.UTF-8"}
CSV = b"month,litres\n1,42\n"
LRM, RLM = "\u200e", "\u200f"

# "فانوس" (lantern) twice.
FIND_PAGE = """<!doctype html><html lang="fa" dir="rtl"><meta charset="utf-8"><title>panel</title>
<body><p>یک فانوس کنار در.</p><p>چیز دیگری اینجا نیست.</p><p>باز هم فانوس.</p>
<script>fetch("/__result", {method: "POST", body: JSON.stringify({name: "find-page"})});</script></body>"""

DOWNLOAD_PAGE = """<!doctype html><meta charset="utf-8"><title>panel</title>
<a id="d" tabindex="-1" download="report.csv" href="/files/report.csv">report.csv</a>
<script>document.getElementById("d").click();</script>"""

# What a page receives for calls that fail in each way a call can.
CALLS_PAGE = """<!doctype html><meta charset="utf-8"><title>panel</title><script>
(async () => {
  const calls = [["TTS_STOP", {}], ["shell.nothing", {}], ["tts_speak", {}], ["tts_speak", {text: 5}],
                 ["velmo_update_chunk", {data: "AAAA"}], ["velmo_update_begin", {filename: "a.txt"}],
                 ["velmo_update_begin", {filename: "a.deb"}], ["shell.app.name", {}]];
  const answers = [];
  for (const [name, args] of calls) {
    try {
      answers.push({name, resolved: await window.__VELMO_SHELL__.invoke(name, args)});
    } catch (e) {
      answers.push({name, rejected: e});
    }
  }
  await fetch("/__result", {method: "POST", body: JSON.stringify({name: "answers", answers})});
})();
</script>"""


def find_bar_words(language):
    english = {"entry": "Find in page", "previous": "Previous match", "next": "Next match",
               "close": "Close find bar", "count": "1 of 2"}
    persian = {"entry": "جستجو در صفحه", "previous": "مورد قبلی", "next": "مورد بعدی",
               "close": "بستن نوار جستجو", "count": "۱ از ۲"}
    return persian if language == "fa" else english


class FindBar(harness.E2ETestCase):
    @classmethod
    def sites(cls):
        sites = harness.Sites()
        sites.add(PANEL, FIND_PAGE)
        return sites

    def test_the_find_bar_speaks_the_users_language_in_its_direction(self):
        # The only keyboard layout is Persian: Ctrl and the key of F (which
        # types "ب") opens the bar, the word is typed in Persian, and Ctrl
        # and the key of R reloads.
        self.x.set_keyboard_layouts("ir")
        self.addCleanup(self.x.set_keyboard_layouts, "us")
        for env, language, right_to_left in (({"LANG": "C.UTF-8"}, "en", False), (PERSIAN, "fa", True),
                                             # No catalogue for German: English, as GTK's own German is.
                                             (dict(PERSIAN, LANGUAGE="de"), "en", False)):
            with self.subTest(env=env):
                words = find_bar_words(language)
                start = len(self.network.results)
                product = self.start(extra_env=env)
                window = self.x.wait_for_window(product.pid)
                self.assertIsNotNone(self.network.results.wait_for(
                    lambda r: r["report"] == {"name": "find-page"}, REPORT_TIMEOUT, start=start))
                self.x.press(window, "ctrl+Arabic_beh")
                entry = self.a11y.wait_for(product.pid, lambda ws: [w for w in ws if w.showing and w["role"] == "text"
                                                                    and "focused" in w["states"]],
                                           WIDGET_TIMEOUT, "the focused find entry")[0]
                self.assertEqual(entry["name"], words["entry"])
                self.x.type(window, "فانوس")
                self.a11y.wait_for(product.pid, lambda ws: [w for w in ws if w.showing and w["role"] == "label"
                                                            and w["name"] == words["count"]],
                                   WIDGET_TIMEOUT, f"the count {words['count']!r}")
                buttons = {w["name"]: w for w in self.a11y.showing(product.pid, role="push button")}
                for key in ("previous", "next", "close"):
                    self.assertIn(words[key], buttons)
                # Right to left, the entry comes first at the right, its
                # buttons to its left.
                entry_x = entry["extents"][0]
                previous_x = buttons[words["previous"]]["extents"][0]
                self.assertEqual(entry_x > previous_x, right_to_left, (entry["extents"], buttons[words["previous"]]))
                # Back in the page, Ctrl and the key of R ("ق") loads it again.
                self.x.press(window, "Escape")
                start = len(self.network.results)
                self.x.press(window, "ctrl+Arabic_qaf")
                self.assertIsNotNone(self.network.results.wait_for(
                    lambda r: r["report"] == {"name": "find-page"}, REPORT_TIMEOUT, start=start), "Ctrl+R did not reload")
                self.x.close(window)
                self.assertEqual(product.wait(20), 0)


class Notice(harness.E2ETestCase):
    @classmethod
    def sites(cls):
        sites = harness.Sites()
        sites.add(PANEL, DOWNLOAD_PAGE)
        sites.add("https://app.velmo.example/files/report.csv", CSV, "text/csv")
        return sites

    def test_a_download_notice_in_persian_names_the_file_apart_and_opens_it(self):
        home = harness.scratch_dir("persian-home")
        downloads = os.path.join(home, "Downloads")
        os.makedirs(downloads)
        os.makedirs(os.path.join(home, ".config"))
        with open(os.path.join(home, ".config", "user-dirs.dirs"), "w") as dirs:
            dirs.write('XDG_DOWNLOAD_DIR="$HOME/Downloads"\n')
        viewer = self.world.fakebin.add("csv-viewer")
        desktop.register_default_application(home, "csv-viewer.desktop", viewer, ["text/csv"])
        product = self.start(home=home, extra_env=PERSIAN)
        self.x.wait_for_window(product.pid)

        def shown(widgets):
            bars = [w for w in widgets if w.showing and w["role"] == "info bar"]
            if not bars:
                return None
            path = bars[0]["path"]
            return [w for w in widgets if w["path"][:len(path)] == path and w.showing]
        notice = self.a11y.wait_for(product.pid, shown, WIDGET_TIMEOUT, "a notice")
        [bar] = [w for w in notice if w["role"] == "info bar"]
        # The name, left to right and apart, then the Persian sentence.
        self.assertEqual(bar["name"], "\u2066report.csv\u2069 در \u2068Downloads\u2069 ذخیره شد")
        labels = [w for w in notice if w["role"] == "label"]
        self.assertEqual([w["name"] for w in labels], [LRM + "report.csv", RLM + " در \u2068Downloads\u2069 ذخیره شد"])
        name, sentence = labels
        self.assertGreater(name["extents"][0], sentence["extents"][0], "the name is not at the right of the sentence")
        self.assertEqual(sorted(w["name"] for w in notice if w["role"] == "push button"),
                         sorted(["بستن", "نمایش در پوشه", "باز کردن"]))

        self.a11y.wait_for(product.pid, lambda ws: [w for w in ws if w.showing and w["name"] == "باز کردن"
                                                    and "sensitive" in w["states"]], WIDGET_TIMEOUT, "Open armed")
        before = len(self.world.fakebin.calls())
        self.a11y.act(product.pid, "push button", "باز کردن")
        self.assertTrue(harness.wait_until(lambda: self.world.fakebin.calls()[before:], 10), "Open started nothing")
        self.assertEqual(self.world.fakebin.calls()[before:], [["csv-viewer", os.path.join(downloads, "report.csv")]])
        # What the program says on standard error stays English.
        self.assertIn(f"download saved: {os.path.join(downloads, 'report.csv')}", product.stderr())


class PageTexts(harness.E2ETestCase):
    @classmethod
    def sites(cls):
        sites = harness.Sites()
        sites.add(PANEL, CALLS_PAGE)
        return sites

    def test_what_a_page_reads_is_the_same_in_every_locale(self):
        # German is a language the C library speaks: its error texts would
        # be German if the program let them be.
        # The staging directory cannot be made inside a file: begin fails
        # with the system's error text.
        not_a_directory = os.path.join(harness.scratch_dir("tmp"), "file")
        with open(not_a_directory, "w"):
            pass
        answers = {}
        for locale in ({"LANG": "C.UTF-8"}, dict(PERSIAN, LANGUAGE="fa:de")):
            start = len(self.network.results)
            product = self.start(extra_env=locale, tmpdir=os.path.join(not_a_directory, "tmp"))
            item = self.network.results.wait_for(lambda r: r["report"].get("name") == "answers", REPORT_TIMEOUT,
                                                  start=start)
            self.assertIsNotNone(item, "the page never answered")
            answers[json.dumps(locale)] = item["report"]["answers"]
            product.stop()
        english, persian = answers.values()
        self.assertEqual(persian, english)
        rejected = {a["name"]: a.get("rejected") for a in english}
        self.assertEqual(rejected["TTS_STOP"], "Command TTS_STOP not allowed by ACL")
        self.assertIn("(os error ", [a for a in english if a["name"] == "velmo_update_begin"][-1]["rejected"])


if __name__ == "__main__":
    harness.main()
