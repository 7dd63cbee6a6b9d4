"""The desktop bridge in the real window: the panel's speech messages, who is
answered, and the exact "spd-say" runs they lead to.

The panel page obeys orders (harness/puppet.py): post these window messages,
open these iframes, count the pongs that come back. A fake "spd-say" first
on PATH records every run; the real "which" finds it there.

Messages that must run nothing are followed, in the same order, by a speak
that must run: the shell handles calls one at a time in the order they
come, so when that speak's runs are the next ones recorded, nothing before
it ran.
"""

import os
import subprocess
import time

import harness
from harness import PANEL, PANEL_ORIGIN, steps
from harness.puppet import Puppet

FRAME_PATH = "/speech-frame"
# Not in the run's certificate: a host that ends with the product domain's
# letters without the dot before them.
LOOK_ALIKE = "evilvelmo.example"
# The first answer needs the probe; later ones are quick. Silence is judged
# over SETTLE_MS.
FIRST_PONG_WAIT_MS = 20000
SETTLE_MS = 1000
CALLS_TIMEOUT = 20
RESYNC_SECONDS = 2
FRAMES_TIMEOUT = 60

PING = {"type": "velmo.tts.ping"}
STOP = {"type": "velmo.tts.stop"}

_PAGE = """<!doctype html>
<meta charset="utf-8"><title>speech</title>
<script>
// The first script of the document: what the bridge left on the window.
window.velmoAtStart = {
  desktop: window.__VELMO_DESKTOP__,
  installed: window.__VELMO_DESKTOP_BRIDGE_INSTALLED__,
  globals: Object.getOwnPropertyNames(window).filter(n => n.startsWith("__VELMO")).sort(),
};
</script>
<script src="%(steps)s"></script>
<script>
"use strict";
(async function () {
  // One number per document of this tab, so that a reload gets new steps.
  const documentNumber = Number(sessionStorage.getItem("velmo-e2e-document") || 0) + 1;
  sessionStorage.setItem("velmo-e2e-document", String(documentNumber));
  const prefix = "doc" + documentNumber + "-";

  // Only the bridge's own pong: the page posts look-alikes with more keys.
  const pongs = [];
  addEventListener("message", event => {
    const data = event.data;
    if (data && typeof data === "object" && data.type === "velmo.tts.pong"
        && Object.keys(data).length === 1)
      pongs.push({origin: event.origin, fromSelf: event.source === window});
  });

  async function pongsAfter(before, order) {
    const deadline = Date.now() + (order.wait || 0);
    while (pongs.length - before < (order.pongs || 0) && Date.now() < deadline)
      await velmoSteps.sleep(20);
    await velmoSteps.sleep(order.settle || 0);
    return pongs.slice(before);
  }

  await velmoSteps.reach(prefix + "loaded", velmoAtStart);
  velmoSteps.obey(prefix, async order => {
    if (order.reload) {
      location.reload();
      return new Promise(() => {});
    }
    const before = pongs.length;
    // The panel posts to its parent, which for the top page is itself.
    for (const message of order.post || []) parent.postMessage(message, "*");
    for (const frame of order.frames || []) {
      const iframe = document.createElement("iframe");
      if (frame.sandbox) iframe.setAttribute("sandbox", frame.sandbox);
      iframe.src = frame.src;
      document.body.appendChild(iframe);
    }
    return {pongs: await pongsAfter(before, order)};
  });
})();
</script>
"""

# An iframe that pings its parent (and, with ?speak, asks it to speak and to
# stop), counts the pongs it gets and POSTs them to its own origin's server.
_FRAME = """<!doctype html>
<meta charset="utf-8"><title>frame</title>
<script>
"use strict";
(async function () {
  const id = decodeURIComponent(location.hash.slice(1));
  const pongs = [];
  addEventListener("message", event => {
    const data = event.data;
    if (data && data.type === "velmo.tts.pong")
      pongs.push({origin: event.origin, fromParent: event.source === parent,
                  keys: Object.keys(data)});
  });
  parent.postMessage({type: "velmo.tts.ping"}, "*");
  if (location.search.includes("speak")) {
    parent.postMessage({type: "velmo.tts.speak", text: "from " + id}, "*");
    parent.postMessage({type: "velmo.tts.stop"}, "*");
  }
  const sleep = ms => new Promise(resolve => setTimeout(resolve, ms));
  for (let waited = 0; !pongs.length && waited < %(wait)d; waited += 20) await sleep(20);
  await sleep(%(settle)d);
  fetch("/__result", {method: "POST", mode: "no-cors",
                      body: JSON.stringify({frame: id, pongs})});
})();
</script>
"""


def speak(text, **options):
    return {"type": "velmo.tts.speak", "text": text, **options}


def spoken(text, rate="0", lang="fa"):
    """The runs of one spoken text: the cancel, then the speech itself."""
    return [CANCEL, ["spd-say", "-r", rate, "-l", lang, "--", text]]


# A cancel leaves a mark while it runs; a speech that starts while the mark is
# there was started before the cancel had ended. A speech notes that it has
# looked, so that the test lets the next cancel start only after that.
_FAKE_SPD_SAY = """\
if [ "$1" = -C ]; then
    touch "$FAKE_LOG.cancelling"
    sleep 0.2
    rm -f "$FAKE_LOG.cancelling"
else
    sleep 0.05
    if [ -e "$FAKE_LOG.cancelling" ]; then echo "$*" >> "$FAKE_LOG.overlaps"; fi
    echo looked >> "$FAKE_LOG.looked"
fi
"""
CANCEL = ["spd-say", "-C"]

CUT_AND_TRIMMED = "a" * 395
# Spaces on both sides of the 400th unit: cutting first, then trimming, leaves
# only the a's; trimming first would keep "   bb".
LONG_TEXT = "  " + CUT_AND_TRIMMED + "   " + "b" * 100
# 500 UTF-16 units in 250 characters: cut by units, 200 of them are left.
FACE = "\U0001F600"

SPEAK_CASES = [
    # (what the page posts, the runs it must lead to)
    ("default language and rate", speak("سلام دنیا"), spoken("سلام دنیا")),
    ("rate above 2 is 1.0", speak("rate 2.5", lang="fa-IR", rate=2.5), spoken("rate 2.5")),
    ("rate 2 is kept", speak("rate 2", rate=2, lang="en_US"), spoken("rate 2", "100", "en")),
    ("slow rate", speak("rate 0.5", rate=0.5, lang="de"), spoken("rate 0.5", "-50", "de")),
    ("rate as text is 1.0", speak("rate text", rate="1.5"), spoken("rate text")),
    ("empty language is passed", speak("no language", lang=""), spoken("no language", lang="")),
    ("text that looks like an option", speak("-C"), spoken("-C")),
    ("500 characters", speak(LONG_TEXT), spoken(CUT_AND_TRIMMED)),
    ("characters outside the BMP", speak(FACE * 250), spoken(FACE * 200)),
    # The cut falls in the middle of a pair: the half left over reaches the
    # client as U+FFFD instead of costing the whole speech.
    ("a pair cut in half", speak("a" + FACE * 250), spoken("a" + FACE * 199 + "\ufffd")),
]

# None of these may be answered or run anything.
MALFORMED = [
    "velmo.tts.ping",
    42,
    None,
    {"type": 42},
    {"type": ["velmo.tts.ping"]},
    {"type": "VELMO.TTS.PING"},
    {"type": "velmo.tts.pong", "from": "the page"},
    {"type": "velmo.tts.unknown", "text": "unknown"},
    speak("   \n\t  "),
    speak(42),
    {"type": "velmo.tts.speak"},
]

ANSWERED_FRAMES = ["https://a.b.velmo.example", "https://velmo.example",
                   "https://localhost:{tls_port}"]
IGNORED_FRAMES = ["https://evil.test", "https://app.velmo.example.evil.test",
                  f"https://{LOOK_ALIKE}"]
# Same host as the panel, but an opaque origin: its messages come from "null".
SANDBOXED_FRAME = "sandboxed"

BRIDGE_GLOBALS = ["__VELMO_DESKTOP_BRIDGE_INSTALLED__", "__VELMO_DESKTOP__", "__VELMO_SHELL__"]
OWN_PONG = {"origin": PANEL_ORIGIN, "fromSelf": True}
FRAME_PONG = {"origin": PANEL_ORIGIN, "fromParent": True, "keys": ["type"]}


def speech_sites():
    sites = harness.Sites()
    steps.add_routes(sites)
    sites.add(PANEL, _PAGE % {"steps": steps.STEPS_PATH})
    sites.add("*" + FRAME_PATH, _FRAME % {"wait": 3000, "settle": SETTLE_MS})
    return sites


class SpeechBridge(harness.E2ETestCase):
    @classmethod
    def sites(cls):
        return speech_sites()

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.world.fakebin.add("spd-say", _FAKE_SPD_SAY)

    def setUp(self):
        super().setUp()
        self.seen = 0

    def _looked(self):
        try:
            with open(self.world.fakebin.log_path + ".looked") as looked:
                return len(looked.readlines())
        except FileNotFoundError:
            return 0

    def expect_runs(self, runs):
        """The runs recorded since the last call must be exactly `runs`."""
        fakebin = self.world.fakebin
        harness.wait_until(lambda: len(fakebin.calls()) >= self.seen + len(runs), CALLS_TIMEOUT)
        calls = fakebin.calls()
        new = calls[self.seen:]
        if new != runs:
            # Let stray runs come in, so that they are blamed on this step
            # and not on the next.
            time.sleep(RESYNC_SECONDS)
            calls = fakebin.calls()
            new = calls[self.seen:]
        self.seen = len(calls)
        speeches = sum(1 for call in calls if call != CANCEL)
        harness.wait_until(lambda: self._looked() >= speeches, CALLS_TIMEOUT)
        self.assertEqual(new, runs)

    def assert_loaded(self, page):
        at_start = page.reached("loaded")
        self.assertEqual(at_start, {"desktop": True, "installed": True, "globals": BRIDGE_GLOBALS})

    def frames(self):
        """id -> (iframe, whether the panel's bridge answers it). Every
        frame pings the panel; the ignored ones also speak and stop."""
        frames = {}
        for origin in ANSWERED_FRAMES:
            origin = origin.format(tls_port=self.network.tls_port)
            frames[origin] = ({"src": f"{origin}{FRAME_PATH}#{origin}"}, True)
        for origin in IGNORED_FRAMES:
            frames[origin] = ({"src": f"{origin}{FRAME_PATH}?speak#{origin}"}, False)
        frames[SANDBOXED_FRAME] = ({"src": f"{PANEL_ORIGIN}{FRAME_PATH}?speak#{SANDBOXED_FRAME}",
                                    "sandbox": "allow-scripts"}, False)
        return frames

    def frame_pongs(self, frame_id):
        item = self.network.results.wait_for(
            lambda r: isinstance(r["report"], dict) and r["report"].get("frame") == frame_id,
            FRAMES_TIMEOUT)
        self.assertIsNotNone(item, f"no report from the frame {frame_id}")
        return item["report"]["pongs"]

    def test_messages_from_the_panel_and_its_frames(self):
        product = self.start()
        page = Puppet(self.network, "doc1-", product)
        self.assert_loaded(page)

        with self.subTest("first ping: one pong; stop before it and all before its answer run nothing"):
            report = page.run({"post": [STOP, PING, PING, speak("too early"), STOP], "pongs": 1,
                               "wait": FIRST_PONG_WAIT_MS, "settle": SETTLE_MS})
            self.assertEqual(report["pongs"], [OWN_PONG])
            page.run({"post": [speak("after the answer")]})
            self.expect_runs(spoken("after the answer"))

        for name, message, runs in SPEAK_CASES:
            with self.subTest(name):
                page.run({"post": [message]})
                self.expect_runs(runs)

        with self.subTest("stop once speech is known to be there"):
            page.run({"post": [STOP]})
            self.expect_runs([CANCEL])

        with self.subTest("malformed messages"):
            report = page.run({"post": MALFORMED + [speak("after the malformed")],
                               "settle": SETTLE_MS})
            self.assertEqual(report["pongs"], [])
            self.expect_runs(spoken("after the malformed"))

        with self.subTest("frames"):
            frames = self.frames()
            page.run({"frames": [frame for frame, _ in frames.values()]})
            for frame_id, (_, answered) in frames.items():
                with self.subTest(frame=frame_id):
                    self.assertEqual(self.frame_pongs(frame_id), [FRAME_PONG] if answered else [])
            page.run({"post": [speak("after the frames")]})
            self.expect_runs(spoken("after the frames"))

        with self.subTest("reload: installed again, once"):
            page.tell({"reload": True})
            page = Puppet(self.network, "doc2-", product)
            self.assert_loaded(page)
            report = page.run({"post": [PING], "pongs": 1, "wait": FIRST_PONG_WAIT_MS,
                               "settle": SETTLE_MS})
            self.assertEqual(report["pongs"], [OWN_PONG])
            page.run({"post": [speak("after the reload")]})
            self.expect_runs(spoken("after the reload"))

        self.assertFalse(os.path.exists(self.world.fakebin.log_path + ".overlaps"),
                         "speech started before its cancel had ended")


def _hide_installed_speech_client():
    """Lay a file that cannot be executed over a real spd-say on the search
    path; the mount exists only in the test's own namespace."""
    blank = None
    for directory in ("/usr/bin", "/bin"):
        path = os.path.join(directory, "spd-say")
        if not os.path.exists(path):
            continue
        if blank is None:
            blank = os.path.join(harness.scratch_dir("no-spd-say"), "spd-say")
            open(blank, "w").close()
        subprocess.run(["mount", "--bind", blank, path], check=True)


class NoSpeechClient(harness.E2ETestCase):
    @classmethod
    def sites(cls):
        return speech_sites()

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        _hide_installed_speech_client()

    def test_no_pong_ever_in_that_document(self):
        product = self.start()
        page = Puppet(self.network, "doc1-", product)
        self.assertEqual(page.reached("loaded")["desktop"], True)
        # The first wait is long enough for the probe to answer.
        report = page.run({"post": [PING, speak("nobody to speak")], "settle": 3000})
        self.assertEqual(report["pongs"], [])
        report = page.run({"post": [PING], "settle": SETTLE_MS})
        self.assertEqual(report["pongs"], [])
        self.assertEqual(self.world.fakebin.calls(), [])


if __name__ == "__main__":
    harness.main()
