"""No document outlives its frame: whatever the shell keeps of a document
that called (in the web process and in the UI) goes when the document goes,
and the engine can collect it as it would without the shell.

What a page can see of that: a FinalizationRegistry in the page counts the
windows of its frames that the engine collected; the web process's memory
across reloads of a page that holds a large array; and the UI process's
memory, where each listener keeps its event's name, across documents that
listened under very long names and went.
"""

import json
import time

import harness
from harness import PANEL, steps
from harness.processes import resident_mib, web_processes

APP = "https://app.velmo.example"
REPORT_TIMEOUT = 120
# Of each kind of document that went, the share the engine must have
# collected: its collector scans the stack conservatively, so a few may stay.
COLLECTED_AT_LEAST = 0.9

# Calls, listens, and tells its parent.
_CALLER = """<!doctype html><meta charset="utf-8"><title>caller</title><script>
(async () => {
  const api = window.__VELMO_SHELL__;
  const settle = promise => promise.then(() => "resolved", () => "rejected");
  const called = await settle(api.invoke("shell.app.name", {}));
  const listened = await settle(api.listen("probe", () => {}));
  parent.postMessage({called, listened}, "*");
})();
</script>"""
_NO_SCRIPT = "<!doctype html><meta charset=\"utf-8\"><title>no script</title><p>no script runs here"

# Each kind of document that goes: where it is loaded, how it goes, and what
# the page can hold weakly of its window (a frame of another origin shows
# only its window proxy, which lives as long as the window it was last for).
KINDS = {
    "removed after calling": {"src": APP + "/p/caller", "goes": "removed", "count": 50},
    "removed after calling, another origin that may call": {
        "src": "https://x.velmo.example/p/caller", "goes": "removed", "count": 50},
    "removed after calling, refused": {"src": "https://evil.test/p/caller", "goes": "removed", "count": 50},
    # One frame, each of whose documents goes for the next one.
    "navigated away after calling": {"src": APP + "/p/caller", "goes": "navigated", "count": 50},
    # The next document runs no script, so the shell never binds it.
    "followed by a document that runs no script": {
        "src": APP + "/p/caller", "goes": "to a document without script", "count": 50},
}

_PANEL = """<!doctype html><meta charset="utf-8"><title>documents that go</title><body><script>
(async () => {
  const KINDS = %(kinds)s;
  const sleep = ms => new Promise(resolve => setTimeout(resolve, ms));
  const collected = {};
  // Kept where the page can still reach it: a registry that is collected
  // itself never calls back.
  window.registry = new FinalizationRegistry(kind => { collected[kind]++; });
  const message = frame => new Promise(resolve => {
    addEventListener("message", function heard(e) {
      if (e.source !== frame.contentWindow) return;
      removeEventListener("message", heard);
      resolve(e.data);
    });
  });
  const loaded = frame => new Promise(resolve => { frame.onload = resolve; });
  const answers = {};
  for (const [kind, how] of Object.entries(KINDS)) {
    collected[kind] = 0;
    answers[kind] = {};
    const note = answer => {
      const key = answer.called + ", " + answer.listened;
      answers[kind][key] = (answers[kind][key] || 0) + 1;
    };
    const hold = frame => {
      let held;
      try { held = frame.contentWindow.Object; } catch (e) { held = frame.contentWindow; }
      registry.register(held, kind);
    };
    if (how.goes === "navigated") {
      const frame = document.createElement("iframe");
      let answered = message(frame);
      frame.src = how.src;
      document.body.appendChild(frame);
      for (let i = 0; i < how.count; i++) {
        note(await answered);
        hold(frame);
        answered = message(frame);
        frame.contentWindow.location.replace(how.src + "?" + i);
      }
      note(await answered);
      frame.remove();
      continue;
    }
    for (let i = 0; i < how.count; i++) {
      const frame = document.createElement("iframe");
      const answered = message(frame);
      frame.src = how.src;
      document.body.appendChild(frame);
      note(await answered);
      hold(frame);
      if (how.goes === "removed") {
        frame.remove();
      } else {
        const next = loaded(frame);
        frame.contentWindow.location.replace("/p/no-script");
        await next;
      }
    }
  }
  const total = Object.values(KINDS).reduce((sum, how) => sum + how.count, 0);
  const sum = () => Object.values(collected).reduce((a, b) => a + b, 0);
  for (let round = 0; round < 300 && sum() < total; round++) {
    new Array(1e6).fill({});
    await sleep(50);
  }
  await fetch("/__result", {method: "POST", body: JSON.stringify({name: "collected", collected, answers})});
})();
</script></body>"""


class GoneDocuments(harness.E2ETestCase):
    @classmethod
    def sites(cls):
        sites = harness.Sites()
        sites.add(PANEL, _PANEL % {"kinds": json.dumps(KINDS)})
        for origin in (APP, "https://x.velmo.example", "https://evil.test"):
            sites.add(origin + "/p/caller", _CALLER)
        sites.add(APP + "/p/no-script", _NO_SCRIPT, headers={"Content-Security-Policy": "sandbox allow-same-origin"})
        return sites

    def test_the_engine_collects_the_documents_that_went(self):
        self.start()
        report = self.wait_for_report("collected", REPORT_TIMEOUT)
        for kind, how in KINDS.items():
            with self.subTest(kind=kind):
                # Every one of them called as the shell judged it.
                expected = "rejected, rejected" if "refused" in kind else "resolved, resolved"
                calls = how["count"] + (1 if how["goes"] == "navigated" else 0)
                self.assertEqual(report["answers"][kind], {expected: calls})
                self.assertGreaterEqual(report["collected"][kind], COLLECTED_AT_LEAST * how["count"],
                                        report["collected"])


# A panel that holds a large array, calls and listens, and reloads itself.
# The web process's memory is read once the engine's own use has levelled
# off (it grows by some hundred MiB over the first loads, as without the
# shell), and again thirty loads later: the previous panels must have gone.
HELD_MIB = 32
WARM_LOAD = 10
LAST_LOAD = WARM_LOAD + 30
# Between the two readings the engine alone moves by some 50 MiB either
# way, up to 150 on a busy machine, where its collector runs late; a panel
# kept per load would add 960.
GROWTH_AT_MOST_MIB = 8 * HELD_MIB
_RELOADING = """<!doctype html><meta charset="utf-8"><title>reloading</title>
<script src="%(steps)s"></script><script>
(async () => {
  const load = Number(sessionStorage.getItem("load") || 0) + 1;
  sessionStorage.setItem("load", load);
  window.held = new Array(%(entries)d).fill(0.5);
  const api = window.__VELMO_SHELL__;
  const called = await api.invoke("shell.app.name", {}).then(() => "resolved", () => "rejected");
  await api.listen("probe", () => {});
  if (load === %(warm)d || load === %(last)d) {
    // Garbage enough for the collector to run before the reading.
    for (let round = 0; round < 20; round++) {
      new Array(1e6).fill({});
      await new Promise(resolve => setTimeout(resolve, 50));
    }
    await velmoSteps.reach("load-" + load, {called});
    await velmoSteps.waitFor("load-" + load);
  }
  if (load < %(last)d)
    location.reload();
})();
</script>"""


class ReloadedPanel(harness.E2ETestCase):
    @classmethod
    def sites(cls):
        sites = harness.Sites()
        steps.add_routes(sites)
        sites.add(PANEL, _RELOADING % {"steps": steps.STEPS_PATH, "entries": HELD_MIB * 131072,
                                       "warm": WARM_LOAD, "last": LAST_LOAD})
        return sites

    def web_process_mib(self, product):
        return sum(filter(None, map(resident_mib, web_processes(product.pid))))

    def test_reloads_do_not_keep_the_previous_panels(self):
        product = self.start()
        turns = steps.Steps(self.network)
        readings = {}
        for load in (WARM_LOAD, LAST_LOAD):
            self.assertEqual(turns.reached(f"load-{load}", REPORT_TIMEOUT), {"called": "resolved"})
            readings[load] = self.web_process_mib(product)
            turns.go(f"load-{load}")
        self.assertLessEqual(readings[LAST_LOAD] - readings[WARM_LOAD], GROWTH_AT_MOST_MIB, readings)


# The UI keeps each listener's event name. A name of 80 MiB is a block of
# its own in the UI process (larger than the program keeps in its heap), so
# the process's memory falls by that much as soon as the listener is
# forgotten, and not otherwise. A frame listens under such a name and is
# removed, then the panel listens under one and reloads; nothing else of the
# page is loaded meanwhile.
NAME_MIB = 80
FORGOTTEN_WITHIN_S = 10
_LONG_NAME = "'velmo://' + 'n'.repeat(%d)" % (NAME_MIB << 20)
_LISTENING_PANEL = """<!doctype html><meta charset="utf-8"><title>listening panel</title>
<script src="%(steps)s"></script><body><script>
(async () => {
  const api = window.__VELMO_SHELL__;
  const listen = () => api.listen(%(name)s, () => {}).then(() => "resolved", error => String(error));
  if (sessionStorage.getItem("reloaded")) {
    await velmoSteps.reach("reloaded");
    return;
  }
  const frame = document.createElement("iframe");
  const listened = new Promise(resolve => addEventListener("message", e => resolve(e.data.listened)));
  frame.src = "/p/listener";
  document.body.appendChild(frame);
  await velmoSteps.reach("frame-listened", {listened: await listened});
  await velmoSteps.waitFor("frame-listened");
  frame.remove();
  await velmoSteps.reach("frame-removed");
  await velmoSteps.waitFor("frame-removed");
  await velmoSteps.reach("panel-listened", {listened: await listen()});
  await velmoSteps.waitFor("panel-listened");
  sessionStorage.setItem("reloaded", "yes");
  location.reload();
})();
</script></body>"""
_LISTENER = """<!doctype html><meta charset="utf-8"><title>listener</title><script>
window.__VELMO_SHELL__.listen(%(name)s, () => {}).then(() => "resolved", error => String(error)).then(
  listened => parent.postMessage({listened}, "*"));
</script>"""


class ListenersOfGoneDocuments(harness.E2ETestCase):
    @classmethod
    def sites(cls):
        sites = harness.Sites()
        steps.add_routes(sites)
        sites.add(PANEL, _LISTENING_PANEL % {"steps": steps.STEPS_PATH, "name": _LONG_NAME})
        sites.add(APP + "/p/listener", _LISTENER % {"name": _LONG_NAME})
        return sites

    @staticmethod
    def settled_mib(pid):
        """The process's memory once the copies a call made have gone: when
        it has not changed for a second."""
        readings = [resident_mib(pid)]
        deadline = time.monotonic() + FORGOTTEN_WITHIN_S
        while time.monotonic() < deadline and (len(readings) < 5 or len(set(readings[-5:])) > 1):
            time.sleep(0.2)
            readings.append(resident_mib(pid))
        return readings[-1]

    def assertForgotten(self, product, listening_mib, what):
        forgotten = harness.wait_until(
            lambda: resident_mib(product.pid) <= listening_mib - 0.75 * NAME_MIB, FORGOTTEN_WITHIN_S)
        self.assertTrue(forgotten, f"the UI still holds the listener of {what}: "
                                   f"{resident_mib(product.pid):.0f} MiB, {listening_mib:.0f} MiB while it listened")

    def test_the_ui_forgets_the_listeners_of_documents_that_went(self):
        # The sanitizers hold freed memory back to catch its later use, so
        # a forgotten listener shows in no reading of a sanitized build.
        if harness.sanitizer_env(self.binary("velmo-desktop")):
            self.skipTest("a sanitized build keeps freed memory in quarantine")
        product = self.start()
        turns = steps.Steps(self.network)
        for listened, gone, what in (("frame-listened", "frame-removed", "a removed frame"),
                                     ("panel-listened", "reloaded", "a reloaded panel")):
            self.assertEqual(turns.reached(listened, REPORT_TIMEOUT), {"listened": "resolved"})
            listening_mib = self.settled_mib(product.pid)
            turns.go(listened)
            turns.reached(gone, REPORT_TIMEOUT)
            self.assertForgotten(product, listening_mib, what)
            turns.go(gone)


if __name__ == "__main__":
    harness.main()
