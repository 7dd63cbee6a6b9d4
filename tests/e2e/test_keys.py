"""The keys a desktop user presses in the main window: reload, find, print,
back and forward, close. Each acts only when the page did not take the key
for itself, and no key reaches past a page that did.

Keys come from the keyboard through the X server; reloads are counted by the
server, the find bar is read from the accessibility tree."""

import json
import time

import harness
from harness import steps

PANEL = harness.PANEL
PANEL_TARGET = harness.PANEL_TARGET
OTHER = "https://app.velmo.example/other"
REPORT_TIMEOUT = 60
WIDGET_TIMEOUT = 30
# Long enough for a key that wrongly acted to reach the server or show a
# bar; how long a key is watched for doing nothing.
QUIET_FOR = 2
FIND_ENTRY = "Find in page"
MINIMUM_SIZE = (480, 360)

# Every document reports that it runs, and every key it sees, with whether it
# took the key for itself (preventDefault).
_KEYS_SCRIPT = """
"use strict";
const documentId = Math.random().toString(36).slice(2);
const keep = new Set(%(keep)s);
function report(event, data) {
  return fetch("/__result", {method: "POST", cache: "no-store", body: JSON.stringify(
      Object.assign({name: "keys", event, document: documentId, href: location.href}, data))});
}
addEventListener("keydown", e => {
  if (["Control", "Shift", "Alt", "Meta"].includes(e.key)) return;
  const key = (e.ctrlKey ? "ctrl+" : "") + (e.altKey ? "alt+" : "") + (e.shiftKey ? "shift+" : "") + e.key;
  const kept = keep.has(key);
  if (kept) e.preventDefault();
  report("key", {key, kept});
});
report("loaded", {});
"""


def keys_page(title, body="", keep=(), extra=""):
    """A page that reports its keys and keeps those in `keep` ("ctrl+r",
    "alt+ArrowLeft", as the page names them)."""
    return (f"<!doctype html><meta charset=\"utf-8\"><title>{title}</title>{extra}"
            f"<body>{body}<script>{_KEYS_SCRIPT % {'keep': json.dumps(list(keep))}}</script></body>")


# "lantern" twice, in two cases: a case-sensitive search finds one.
_FIND_BODY = ('<p id="first">A lantern by the door.</p><p>Nothing else here.</p>'
              '<p id="second">The LANTERN again.</p>')
# After the go-ahead "grow-<document>", the page gains a third one; after
# "where-<document>-<n>", it says which paragraph its selection is in.
_GROW = f"""<script src="{steps.STEPS_PATH}"></script><script>
addEventListener("load", () => {{
  velmoSteps.waitFor("grow-" + documentId).then(() => {{
    document.body.insertAdjacentHTML("beforeend", '<p id="third">A third lantern.</p>');
    report("grown", {{}});
  }});
  (async () => {{
    for (let n = 0; ; n++) {{
      await velmoSteps.waitFor("where-" + documentId + "-" + n);
      const selection = getSelection();
      const node = selection.rangeCount ? selection.getRangeAt(0).startContainer : null;
      report("selection", {{n, paragraph: node && node.parentElement ? node.parentElement.id : null,
                            text: selection.toString()}});
    }}
  }})();
}});
</script>"""


_GO_ON = f"""<script>
addEventListener("keydown", e => {{ if (e.key === "g") location.href = {json.dumps(OTHER)}; }});
</script>"""


class KeysTestCase(harness.E2ETestCase):
    @classmethod
    def sites(cls):
        sites = harness.Sites()
        steps.add_routes(sites)
        sites.add(PANEL, keys_page("panel"))
        return sites

    def serve_panel(self, page):
        self.network.sites.add(PANEL, page)

    def wait_for_keys_report(self, start, timeout=REPORT_TIMEOUT, **fields):
        def matches(report):
            return (isinstance(report, dict) and report.get("name") == "keys"
                    and all(report.get(k) == v for k, v in fields.items()))
        item = self.network.results.wait_for(lambda r: matches(r["report"]), timeout, start=start)
        self.assertIsNotNone(item, f"no report {fields} from the page")
        return item["report"]

    def start_on_panel(self):
        """The program, its window, and the first document's report."""
        start = len(self.network.results)
        product = self.start()
        window = self.x.wait_for_window(product.pid)
        loaded = self.wait_for_keys_report(start, event="loaded")
        return product, window, loaded["document"]

    def press_and_wait_for_load(self, window, keys, old_document, target=PANEL_TARGET):
        """Press keys; the load they cause (a new document's report) and its
        request."""
        results, requests = len(self.network.results), len(self.network.requests)
        self.x.press(window, *keys)
        def new_document(report):
            return (isinstance(report, dict) and report.get("event") == "loaded"
                    and report.get("document") != old_document)
        item = self.network.results.wait_for(lambda r: new_document(r["report"]), REPORT_TIMEOUT, start=results)
        self.assertIsNotNone(item, f"{keys} loaded nothing")
        request = self.network.requests.wait_for(lambda r: r["target"] == target, 0, start=requests)
        self.assertIsNotNone(request, f"{keys} loaded {item['report']['href']}, not {target}")
        return item["report"], request

    def panel_requests(self):
        return sum(1 for r in self.network.requests.items() if r["target"] == PANEL_TARGET)

    def find_entry(self, product):
        return self.a11y.showing(product.pid, role="text", name=FIND_ENTRY)


class Reload(KeysTestCase):
    def test_reload_keys_load_the_page_again_and_the_shifted_ones_skip_the_caches(self):
        product, window, document = self.start_on_panel()
        # How a request asks the caches on the way: a plain reload revalidates,
        # one that bypasses them asks for a fresh copy.
        for keys, bypass in ((["F5"], False), (["ctrl+r"], False),
                             (["shift+F5"], True), (["ctrl+shift+r"], True)):
            with self.subTest(keys=keys):
                report, request = self.press_and_wait_for_load(window, keys, document)
                document = report["document"]
                self.assertEqual(request["cache_control"] == "no-cache", bypass, request)
                self.assertEqual(request["pragma"] == "no-cache", bypass, request)

    def test_a_page_keeps_the_keys_it_handles_itself(self):
        self.serve_panel(keys_page("keeper", _FIND_BODY, keep=["ctrl+r", "ctrl+f", "ctrl+p", "ctrl+w"]))
        product, window, document = self.start_on_panel()
        before = self.panel_requests()
        for key in ("ctrl+r", "ctrl+f", "ctrl+p", "ctrl+w"):
            start = len(self.network.results)
            self.x.press(window, key)
            self.wait_for_keys_report(start, event="key", key=key, kept=True, document=document)
        time.sleep(QUIET_FOR)
        self.assertEqual(self.panel_requests(), before, "a key the page kept reloaded it")
        self.assertEqual(self.find_entry(product), [], "a key the page kept opened the find bar")
        self.assertEqual(self.x.visible_windows(product.pid), [window], "a key the page kept opened a window")
        self.assertTrue(product.running(), "a key the page kept closed the window")
        # The same keys, not kept, act.
        self.serve_panel(keys_page("panel"))
        self.press_and_wait_for_load(window, ["F5"], document)

    def test_reload_brings_back_a_panel_that_failed_to_load(self):
        self.serve_panel(harness.Hangup())
        product = self.start()
        window = self.x.wait_for_window(product.pid)
        self.assertIsNotNone(self.network.requests.wait_for(lambda r: r["target"] == PANEL_TARGET, 30),
                             "the panel was never asked for")
        # The engine's own error page is up once the engine gave up on the panel.
        time.sleep(QUIET_FOR)
        self.serve_panel(keys_page("panel"))
        self.press_and_wait_for_load(window, ["ctrl+r"], None)


class Closing(KeysTestCase):
    def test_close_keys_end_the_program_with_status_0(self):
        for key in ("ctrl+w", "ctrl+q"):
            with self.subTest(key=key):
                product, window, _ = self.start_on_panel()
                self.x.press(window, key)
                self.assertEqual(product.wait(20), 0)


class Printing(KeysTestCase):
    def test_ctrl_p_opens_the_print_dialog_for_the_page(self):
        product, window, _ = self.start_on_panel()
        self.x.press(window, "ctrl+p")
        self.a11y.wait_for(product.pid, lambda ws: [w for w in ws if w.showing and w["role"] == "dialog"],
                           WIDGET_TIMEOUT, "the print dialog")
        dialogs = [w for w in self.x.visible_windows(product.pid) if w != window]
        self.assertEqual(len(dialogs), 1, "one print dialog")
        self.x.press(dialogs[0], "Escape")
        self.assertTrue(harness.wait_until(lambda: self.x.visible_windows(product.pid) == [window], 10),
                        "Escape did not close the print dialog")
        self.assertTrue(product.running())


class History(KeysTestCase):
    @classmethod
    def sites(cls):
        sites = super().sites()
        sites.add(OTHER, keys_page("other"))
        return sites

    def test_alt_left_and_right_go_back_and_forward_unless_the_page_keeps_them(self):
        # The panel goes on to another page on "g", as its links do.
        self.serve_panel(keys_page("panel", extra=_GO_ON))
        product, window, document = self.start_on_panel()
        report, _ = self.press_and_wait_for_load(window, ["g"], document, target="/other")
        report, _ = self.press_and_wait_for_load(window, ["alt+Left"], report["document"])
        report, _ = self.press_and_wait_for_load(window, ["alt+Right"], report["document"], target="/other")

        # A page that keeps Alt+Left stays.
        self.network.sites.add(OTHER, keys_page("other", keep=["alt+ArrowLeft"]))
        report, _ = self.press_and_wait_for_load(window, ["F5"], report["document"], target="/other")
        before = self.panel_requests()
        start = len(self.network.results)
        self.x.press(window, "alt+Left")
        self.wait_for_keys_report(start, event="key", key="alt+ArrowLeft", kept=True)
        time.sleep(QUIET_FOR)
        self.assertEqual(self.panel_requests(), before, "Alt+Left went back although the page kept it")


class Find(KeysTestCase):
    def count(self, product, text):
        return self.a11y.wait_for(
            product.pid, lambda ws: [w for w in ws if w.showing and w["role"] == "label" and w["name"] == text],
            WIDGET_TIMEOUT, f"the count {text!r}")

    def selected(self, document):
        """The paragraph the page's selection is in, as the page says."""
        self._asked = getattr(self, "_asked", -1) + 1
        start = len(self.network.results)
        steps.Steps(self.network).go(f"where-{document}-{self._asked}")
        return self.wait_for_keys_report(start, event="selection", n=self._asked)["paragraph"]

    def test_the_find_bar_counts_the_matches_and_moves_between_them(self):
        self.serve_panel(keys_page("find", _FIND_BODY, extra=_GROW))
        product, window, document = self.start_on_panel()
        opened = len(self.network.results)
        self.x.press(window, "ctrl+f")
        self.a11y.wait_for(product.pid, lambda ws: [w for w in ws if w["name"] == FIND_ENTRY and w.showing
                                                    and "focused" in w["states"]],
                           WIDGET_TIMEOUT, "the focused find entry")
        self.x.type(window, "lantern")
        # Case does not matter; Enter moves on, and after the last match
        # comes the first; Shift+Enter moves back, and before the first
        # comes the last.
        self.count(product, "1 of 2")
        self.assertEqual(self.selected(document), "first")
        # The open bar leaves the window its smallest size.
        self.assertEqual(self.x.minimum_size(window), MINIMUM_SIZE)
        for keys, count, paragraph in ((["Return"], "2 of 2", "second"), (["Return"], "1 of 2", "first"),
                                       (["shift+Return"], "2 of 2", "second"),
                                       (["shift+Return"], "1 of 2", "first")):
            with self.subTest(keys=keys):
                self.x.press(window, *keys)
                self.count(product, count)
                self.assertEqual(self.selected(document), paragraph)

        # The page gains a match: the count was of another page, so the
        # search starts again at its first match.
        start = len(self.network.results)
        steps.Steps(self.network).go(f"grow-{document}")
        self.wait_for_keys_report(start, event="grown")
        self.x.press(window, "Return")
        self.count(product, "1 of 3")
        self.assertEqual(self.selected(document), "first")

        self.x.type(window, "s")
        self.count(product, "No matches")

        # Escape closes the bar and gives the keyboard back to the page.
        self.x.press(window, "Escape")
        self.assertTrue(harness.wait_until(lambda: not self.find_entry(product), WIDGET_TIMEOUT),
                        "Escape did not close the find bar")
        start = len(self.network.results)
        self.x.press(window, "k")
        self.wait_for_keys_report(start, event="key", key="k", document=document)
        # The entry kept every key it had: the page saw only Ctrl+F, which it
        # left, and the key after the bar closed.
        seen = [r["report"]["key"] for r in self.network.results.items()[opened:]
                if isinstance(r["report"], dict) and r["report"].get("event") == "key"]
        self.assertEqual(seen, ["ctrl+f", "k"])


class PersianKeyboard(KeysTestCase):
    """Shortcuts are the keys' places, whatever letters the layout in use
    puts there: with a Persian layout first, Ctrl and the key of R gives
    the program Ctrl+ق. Only letters of another script look elsewhere."""

    def test_ctrl_r_reloads_with_a_persian_layout_in_use(self):
        self.x.set_keyboard_layouts("ir,us")
        self.addCleanup(self.x.set_keyboard_layouts, "us")
        product, window, document = self.start_on_panel()
        report, _ = self.press_and_wait_for_load(window, ["ctrl+Arabic_qaf"], document)
        self.assertNotEqual(report["document"], document)

    def test_ctrl_r_reloads_with_only_a_layout_without_latin_letters(self):
        # No layout of the keymap puts a Latin letter on the key of R: its
        # place says which letter it is.
        self.addCleanup(self.x.set_keyboard_layouts, "us")
        product, window, document = self.start_on_panel()
        for layout, letter in (("ir", "Arabic_qaf"), ("ara", "Arabic_qaf"), ("il", "hebrew_resh"),
                               ("gr", "Greek_rho"), ("ru", "Cyrillic_ka")):
            with self.subTest(layout=layout):
                self.x.set_keyboard_layouts(layout)
                report, _ = self.press_and_wait_for_load(window, [f"ctrl+{letter}"], document)
                document = report["document"]

    def test_ctrl_w_closes_with_a_hebrew_layout_in_use(self):
        # Hebrew puts "'" where W is: it is still Ctrl+W.
        self.x.set_keyboard_layouts("il,us")
        self.addCleanup(self.x.set_keyboard_layouts, "us")
        product, window, _ = self.start_on_panel()
        self.x.press(window, "ctrl+apostrophe")
        self.assertEqual(product.wait(20), 0)

    def test_a_latin_layouts_punctuation_is_no_other_layouts_letter(self):
        # With US in use and Dvorak second, the key of "," is Dvorak's "w":
        # Ctrl+comma is the page's, and closes nothing.
        self.x.set_keyboard_layouts("us,us", ",dvorak")
        self.addCleanup(self.x.set_keyboard_layouts, "us")
        product, window, _ = self.start_on_panel()
        self.x.press(window, "ctrl+comma")
        time.sleep(QUIET_FOR)
        self.assertTrue(product.running(), "Ctrl+comma closed the window")


if __name__ == "__main__":
    harness.main()
