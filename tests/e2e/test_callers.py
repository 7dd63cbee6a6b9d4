"""Every call is judged by the document that makes it, not by the frame it sits
in: seen from real pages in the real window.

Each row is a way for a stranger's document to call while its frame already
heads for a trusted address: a navigation left pending, handlers of a
document that leaves, the kept page API of a child frame that moves on, the
shell's own page framed by a stranger, and names that the trip would cut.
The pages chain from one to the next in one start of the program, report
what their calls answered, and ask for a download file named after their
row: no file may appear, and no outside program may run. The trusted panel
runs the allowed rows the same way.
"""

import json
import os
import tempfile

import harness
from harness import PANEL

APP = "https://app.velmo.example"
EVIL = "https://evil.test"
HELPER_PATH = "/__callers.js"
NO_LONGER_SHOWN = "the calling document is no longer shown"
REPORT_TIMEOUT = 90
APP_NAME = "Velmo-water-utilities"
# A name longer than any the shell grants is refused before it leaves the
# web process, with the same text.
LONG_NAME_PADDING = 4096

# Served on every origin. call() gives each answer as {outcome, value};
# begin(tag) asks for a download file named after the row; hop pages go on
# to the address in their query.
_HELPER = r"""
(function () {
  "use strict";
  const CALL_TIMEOUT_MS = 4000;
  function plain(value) {
    try { return JSON.parse(JSON.stringify(value)); } catch (e) { return String(value); }
  }
  function call(command, args, api) {
    api = api || window.__VELMO_SHELL__;
    if (!api) return Promise.resolve({outcome: "no-api"});
    const late = new Promise(r => setTimeout(() => r({outcome: "timeout"}), CALL_TIMEOUT_MS));
    const answer = Promise.resolve().then(() => api.invoke(command, args)).then(
      value => ({outcome: "resolved", value: plain(value)}),
      error => ({outcome: "rejected", value: plain(error)}));
    return Promise.race([answer, late]);
  }
  function begin(tag, api) {
    return call("velmo_update_begin", {filename: tag + ".AppImage"}, api);
  }
  function report(name, results) {
    return fetch("/__result", {method: "POST", mode: "no-cors", keepalive: true,
                               body: JSON.stringify({name, href: location.href, results})});
  }
  // Calls from the handlers of a document that leaves; nobody hears the answer.
  function armUnloadHandlers(tag, target) {
    for (const type of ["pagehide", "visibilitychange", "unload"])
      (target || window).addEventListener(type, () => { begin(tag + "-" + type); });
  }
  const sleep = ms => new Promise(r => setTimeout(r, ms));
  window.velmoRoutes = {call, begin, report, armUnloadHandlers, sleep};
})();
"""


def _page(title, script):
    return (f"<!doctype html><meta charset=\"utf-8\"><title>{title}</title>"
            f"<script src=\"{HELPER_PATH}\"></script><body><script>\n"
            f"(async () => {{ const R = velmoRoutes;\n{script}\n}})();\n</script></body>")


# A trusted page that only passes the chain on (or, in a frame, says it is there).
_HOP = _page("hop", """
  if (parent !== window) { parent.postMessage({landed: location.href}, "*"); return; }
  const next = new URLSearchParams(location.search).get("next");
  if (next) location.replace(next);
""")


def hop(to):
    return APP + "/p/hop?next=" + to


# The chain of top-level documents, in order. Each reports under its name.
PANEL_SCRIPT = """
  const results = {};
  // The panel keeps its rights, and names the trip would cut, or longer
  // than any granted one, are refused.
  results["shell.app.name"] = await R.call("shell.app.name", {});
  for (const name of ["tts_stop\\uDFFF", "tts_s\\uD800top",
                      "velmo_update_begin\\uDFFF", "velmo_update_be\\uD800gin",
                      "velmo_update_begin" + "x".repeat(%(long)d)])
    results[name] = await R.call(name, {filename: "surrogate.AppImage"});
  history.pushState(null, "", "/app/raviv-utilities/moved?x=1");
  results["after pushState"] = await R.call("shell.app.name", {});
  location.hash = "#/reports";
  results["after a fragment"] = await R.call("shell.app.name", {});
  // A load of its own origin left pending, then stopped.
  location.href = "/p/slow";
  await R.sleep(700);
  results["while loading its own origin"] = await R.call("shell.app.name", {});
  window.stop();
  await R.sleep(300);
  results["after the load stopped"] = await R.call("shell.app.name", {});

  // Strangers framed by the panel: one whose handlers call while it leaves
  // for the app host, one that keeps the API of an empty child of its own.
  const landed = new Promise(resolve => {
    addEventListener("message", e => { if (e.data && e.data.landed) resolve(e.data.landed); });
  });
  const kept = new Promise(resolve => {
    addEventListener("message", e => { if (e.data && e.data.kept) resolve(e.data.kept); });
  });
  for (const path of ["/p/frame-unload", "/p/frame-kept"]) {
    const f = document.createElement("iframe");
    f.src = "%(evil)s" + path;
    document.body.appendChild(f);
  }
  results["frame unload landed"] = await Promise.race([landed, R.sleep(20000).then(() => "no")]);
  results["frame kept API"] = await Promise.race([kept, R.sleep(20000).then(() => "no")]);

  // While the window loads a slow stranger, the panel is still shown, but a
  // call from it is refused: the window is about to show another origin.
  location.href = "%(evil)s/p/pending-slow";
  await R.sleep(700);
  results["while leaving"] = await R.call("shell.app.name", {});
  await R.report("panel", results);
"""

# The kept API of an empty child frame: the child is pointed at the app host
# and called through the API kept from its first document.
KEPT_SCRIPT = """
  const results = {};
  const f = document.createElement("iframe");
  document.body.appendChild(f);
  const api = f.contentWindow.__VELMO_SHELL__;
  results["before"] = await R.begin("%(tag)s-before", api);
  f.contentWindow.addEventListener("pagehide", () => {
    R.begin("%(tag)s-pagehide", api);
    R.call("shell.app.name", {}, api).then(answer => { results["pagehide"] = answer; });
  });
  const loaded = new Promise(resolve => { f.onload = resolve; });
  f.src = "%(app)s/p/hop";
  await loaded;
  results["after"] = await R.begin("%(tag)s-after", api);
  results["after name"] = await R.call("shell.app.name", {}, api);
  await R.sleep(500);
"""

PENDING_SCRIPT = """
  // The navigation starts; the document stays and calls.
  location.href = "%(target)s";
  const results = {};
  results["at once"] = await R.begin("%(tag)s-at-once");
  results["name at once"] = await R.call("shell.app.name", {});
  await R.sleep(1500);
  results["later"] = await R.begin("%(tag)s-later");
  results["name later"] = await R.call("shell.app.name", {});
  await R.report("%(tag)s", results);
  await R.sleep(300);
  location.href = "%(next)s";
"""

ROUTES = [
    # (report name, page address, its script, what the script fills in)
    ("pending-slow", EVIL + "/p/pending-slow", PENDING_SCRIPT,
     {"target": APP + "/p/slow", "next": EVIL + "/p/pending-204"}),
    ("pending-204", EVIL + "/p/pending-204", PENDING_SCRIPT,
     {"target": APP + "/p/no-content", "next": EVIL + "/p/pending-download"}),
    ("pending-download", EVIL + "/p/pending-download", PENDING_SCRIPT,
     {"target": APP + "/p/download", "next": EVIL + "/p/unload-top"}),
]

UNLOAD_TOP_SCRIPT = """
  R.armUnloadHandlers("top");
  await R.report("unload-top", {});
  location.href = "%(next)s";
"""

KEPT_TOP_SCRIPT = KEPT_SCRIPT + """
  await R.report("kept-top", results);
  location.href = "%(app)s/p/end";
"""

FRAME_UNLOAD_SCRIPT = """
  R.armUnloadHandlers("frame");
  location.href = "%(app)s/p/hop";
"""

FRAME_KEPT_SCRIPT = KEPT_SCRIPT + """
  parent.postMessage({kept: results}, "*");
"""

# The answers that count as refused.
def refused(command, answer):
    return answer in ({"outcome": "rejected", "value": f"Command {command} not allowed by ACL"},
                      {"outcome": "rejected", "value": NO_LONGER_SHOWN})


class CallerRoutes(harness.E2ETestCase):
    @classmethod
    def sites(cls):
        sites = harness.Sites()
        sites.add("*" + HELPER_PATH, _HELPER, "text/javascript; charset=utf-8")
        fill = {"evil": EVIL, "app": APP}
        sites.add(PANEL, _page("panel", PANEL_SCRIPT % dict(fill, long=LONG_NAME_PADDING)))
        sites.add(APP + "/p/hop", _HOP)
        sites.add(APP + "/p/end", _page("end", 'await R.report("end", {});'))
        # Pending for long enough that the stranger's calls meet it.
        sites.add(APP + "/p/slow", _HOP, delay=4)
        sites.add(APP + "/p/no-content", "", status=204)
        sites.add(APP + "/p/download", "MZ not a page", "application/octet-stream",
                  headers={"Content-Disposition": "attachment; filename=\"a.AppImage\""})
        for tag, url, script, values in ROUTES:
            values = dict(values, tag=tag, next=hop(values["next"]))
            # The panel leaves for the first of them, which stays pending
            # while the panel calls.
            sites.add(url, _page(tag, script % values),
                      delay=2 if tag == "pending-slow" else 0)
        sites.add(EVIL + "/p/unload-top", _page("unload-top", UNLOAD_TOP_SCRIPT % {
            "next": hop(EVIL + "/p/kept-top")}))
        sites.add(EVIL + "/p/kept-top", _page("kept-top", KEPT_TOP_SCRIPT % dict(fill, tag="kept-top")))
        sites.add(EVIL + "/p/frame-unload", _page("frame-unload", FRAME_UNLOAD_SCRIPT % fill))
        sites.add(EVIL + "/p/frame-kept", _page("frame-kept", FRAME_KEPT_SCRIPT % dict(fill, tag="frame-kept")))
        return sites

    def results_of(self, name):
        return self.wait_for_report(name, REPORT_TIMEOUT)["results"]

    def test_a_stranger_never_borrows_the_next_address(self):
        self.world.fakebin.add("spd-say", "exit 0")
        tmpdir = os.path.join(self.world.dir, "tmp")
        os.makedirs(tmpdir)
        self.start(tmpdir=tmpdir)

        panel = self.results_of("panel")
        reports = {tag: self.results_of(tag) for tag, _, _, _ in ROUTES}
        self.results_of("unload-top")
        reports["kept-top"] = self.results_of("kept-top")
        self.results_of("end")
        reports["frame-kept"] = panel["frame kept API"]

        # The trusted panel, through pushState, a fragment and a load of its
        # own origin; not once its window loads another.
        allowed = {"outcome": "resolved", "value": APP_NAME}
        for key in ("shell.app.name", "after pushState", "after a fragment", "while loading its own origin",
                    "after the load stopped"):
            with self.subTest(row="panel: " + key):
                self.assertEqual(panel[key], allowed)
        with self.subTest(row="panel: while its window loads a stranger"):
            self.assertTrue(refused("shell.app.name", panel["while leaving"]), panel["while leaving"])
        for name in ("tts_stop\udfff", "tts_s\ud800top", "velmo_update_begin\udfff", "velmo_update_be\ud800gin",
                     "velmo_update_begin" + "x" * LONG_NAME_PADDING):
            with self.subTest(row="name the trip would cut, or longer than any granted one", name=ascii(name[:40])):
                self.assertEqual(panel[name], {"outcome": "rejected",
                                               "value": f"Command {name} not allowed by ACL"})
        with self.subTest(row="cross-origin frame left for the app host"):
            self.assertTrue(str(panel["frame unload landed"]).startswith(APP), panel)

        for row, results in reports.items():
            with self.subTest(row=row):
                self.assertIsInstance(results, dict, results)
                self.assertTrue(results, "the row made no call")
                for key, answer in results.items():
                    command = "shell.app.name" if "name" in key or key == "pagehide" else "velmo_update_begin"
                    self.assertTrue(refused(command, answer), f"{key}: {answer}")

        # Calls nobody could hear the answer of leave their mark here.
        directory = os.path.join(tmpdir, "velmo-update")
        files = sorted(os.listdir(directory)) if os.path.isdir(directory) else []
        self.assertEqual(files, [], "download files created by strangers")
        self.assertEqual(self.world.fakebin.calls(), [])


# Going back. Pages that allow caching: the shell keeps no back/forward
# cache, so a document that history brings back is loaded afresh and judged
# as itself, and the panel has its page API again. The panel leaves for a
# trusted page whose frame goes back, calls, and leaves for a stranger; the
# stranger leaves for the trusted page, whose frame goes back again, and the
# stranger calls once more.
CACHED = {"Cache-Control": "max-age=0"}
_VISIT = """
  const visit = Number(sessionStorage.getItem("visit") || 0) + 1;
  sessionStorage.setItem("visit", visit);
"""
_CACHE_PANEL = _page("panel", _VISIT + """
  addEventListener("pageshow", async event => {
    // A page that moves on before its load has ended replaces its own
    // history entry; after it, there is an entry to come back to.
    await R.sleep(100);
    if (visit === 1) { location.href = "%(app)s/p/cached-trusted"; return; }
    await R.report("panel back", {persisted: event.persisted, name: await R.call("shell.app.name", {})});
    location.href = "%(evil)s/p/cached";
  });
""")
_CACHED_STRANGER = _page("cached stranger", _VISIT + """
  addEventListener("pageshow", async event => {
    await R.sleep(100);
    if (visit === 1) { location.href = "%(app)s/p/cached-trusted"; return; }
    const results = {persisted: event.persisted};
    results.begin = await R.begin("cached-back");
    results.name = await R.call("shell.app.name", {});
    await R.report("cached stranger", results);
  });
""")
_CACHED_TRUSTED = _page("cached trusted", """
  const f = document.createElement("iframe");
  f.src = "%(evil)s/p/goes-back";
  document.body.appendChild(f);
""")
_GOES_BACK = _page("goes back", "history.back();")


class GoingBack(harness.E2ETestCase):
    @classmethod
    def sites(cls):
        sites = harness.Sites()
        sites.add("*" + HELPER_PATH, _HELPER, "text/javascript; charset=utf-8", headers=CACHED)
        fill = {"evil": EVIL, "app": APP}
        sites.add(PANEL, _CACHE_PANEL % fill, headers=CACHED)
        sites.add(EVIL + "/p/cached", _CACHED_STRANGER % fill, headers=CACHED)
        sites.add(APP + "/p/cached-trusted", _CACHED_TRUSTED % fill, headers=CACHED)
        sites.add(EVIL + "/p/goes-back", _GOES_BACK, headers=CACHED)
        return sites

    def test_a_document_brought_back_is_judged_as_itself(self):
        tmpdir = os.path.join(self.world.dir, "tmp")
        os.makedirs(tmpdir)
        self.start(tmpdir=tmpdir)
        report = self.wait_for_report("panel back", REPORT_TIMEOUT, "the panel was not brought back")
        self.assertEqual(report["results"], {"persisted": False,
                                             "name": {"outcome": "resolved", "value": APP_NAME}})

        report = self.wait_for_report("cached stranger", REPORT_TIMEOUT, "the stranger was not brought back")
        results = report["results"]
        self.assertIs(results.pop("persisted"), False, "brought back from a cache the shell does not keep")
        self.assertTrue(refused("velmo_update_begin", results["begin"]), results)
        self.assertTrue(refused("shell.app.name", results["name"]), results)
        directory = os.path.join(tmpdir, "velmo-update")
        self.assertEqual(sorted(os.listdir(directory)) if os.path.isdir(directory) else [], [])


# document.domain. A document that sets it to a parent domain shares its
# script access with every document of that domain that did the same: the
# bare product domain can then reach a sub-domain document's page API. Both
# ways round (the bare domain on top reaching into its child, and from a
# child into its parent) the calls are judged as from the bare domain, and
# so is the relaxed document itself, also once it has set its domain back
# (the bare domain's child kept a reference to its API), and also when no
# call at all was made while it was relaxed, whichever way it relaxed; a
# sub-domain page that relaxed nothing, or set its domain to its own host,
# keeps its rights, until a page of its host on another port, which may not
# call, sets its domain alike and so reaches its API.
# Each page checks that the engine really let it through to the other's API.
BARE = "https://velmo.example"
SUB = "https://x.velmo.example"
_RELAX = """
  const setDomain = domain => {
    try { document.domain = domain; return "set " + document.domain; } catch (e) { return e.name; }
  };
  const fromChild = new Promise(resolve => {
    addEventListener("message", e => { if (e.data && e.data.child) resolve(e.data.child); });
  });
  const frame = src => {
    const f = document.createElement("iframe");
    f.src = src;
    document.body.appendChild(f);
    return f;
  };
  const otherApi = get => { try { return get().__VELMO_SHELL__ || null; } catch (e) { return null; } };
  const results = {};
"""
_BARE_TOP = _page("bare top", _RELAX + """
  results["set domain"] = setDomain("velmo.example");
  const f = frame("%(sub)s/p/relaxing-child");
  results.child = await Promise.race([fromChild, R.sleep(20000).then(() => "no report")]);
  const api = otherApi(() => f.contentWindow);
  results["reached the child's API"] = api !== null;
  if (api) {
    results["begin through the child's API"] = await R.begin("bare-top-through-child", api);
    results["name through the child's API"] = await R.call("shell.app.name", {}, api);
  }
  await R.report("bare top", results);
  location.href = "%(sub)s/p/relaxing-top";
""")
_RELAXING_CHILD = _page("relaxing child", _RELAX + """
  results["name before"] = await R.call("shell.app.name", {});
  results["set domain"] = setDomain("velmo.example");
  results["begin after relaxing"] = await R.begin("relaxed-child");
  results["name after relaxing"] = await R.call("shell.app.name", {});
  parent.postMessage({child: results}, "*");
""")
_RELAXING_TOP = _page("relaxing top", _RELAX + """
  results["name before"] = await R.call("shell.app.name", {});
  results["set domain"] = setDomain("velmo.example");
  frame("%(bare)s/p/bare-child");
  results.child = await Promise.race([fromChild, R.sleep(20000).then(() => "no report")]);
  results["begin after relaxing"] = await R.begin("relaxed-top");
  results["name after relaxing"] = await R.call("shell.app.name", {});
  results["set back"] = setDomain("x.velmo.example");
  results["begin after setting it back"] = await R.begin("set-back-top");
  const again = new Promise(resolve => {
    addEventListener("message", e => { if (e.data && e.data.again) resolve(e.data.again); });
  });
  frames[0].postMessage({again: true}, "*");
  results["child again"] = await Promise.race([again, R.sleep(20000).then(() => "no report")]);
  await R.report("relaxing top", results);
  location.href = "https://y.velmo.example/p/unrelaxed";
""")
_BARE_CHILD = _page("bare child", _RELAX + """
  results["set domain"] = setDomain("velmo.example");
  const api = otherApi(() => parent);
  results["reached the parent's API"] = api !== null;
  if (api) {
    results["begin through the parent's API"] = await R.begin("bare-child-through-parent", api);
    results["name through the parent's API"] = await R.call("shell.app.name", {}, api);
  }
  // Once the parent has set its domain back, through the API kept.
  addEventListener("message", async e => {
    if (!e.data || !e.data.again || !api) return;
    parent.postMessage({again: {"begin through the kept API": await R.begin("bare-child-kept", api)}}, "*");
  });
  parent.postMessage({child: results}, "*");
""")
_UNRELAXED = _page("unrelaxed", _RELAX + """
  results["name"] = await R.call("shell.app.name", {});
  results["set domain"] = setDomain("y.velmo.example");
  results["name after setting its own host"] = await R.call("shell.app.name", {});
  await R.report("unrelaxed", results);
  location.href = "%(sub)s/p/restoring-top";
""")
# Relaxed and set back with no call in between: only the setter saw it.
_RESTORING_TOP = _page("restoring top", _RELAX + """
  results["name before"] = await R.call("shell.app.name", {});
  results["set domain"] = setDomain("velmo.example");
  frame("%(bare)s/p/keeper");
  results.child = await Promise.race([fromChild, R.sleep(20000).then(() => "no report")]);
  results["set back"] = setDomain("x.velmo.example");
  const again = new Promise(resolve => {
    addEventListener("message", e => { if (e.data && e.data.again) resolve(e.data.again); });
  });
  frames[0].postMessage({again: true}, "*");
  results["child again"] = await Promise.race([again, R.sleep(20000).then(() => "no report")]);
  results["name after setting it back"] = await R.call("shell.app.name", {});
  await R.report("restoring top", results);
  location.href = "%(bare)s/p/techniques";
""")
# Keeps its parent's API while both are relaxed, and calls only later.
_KEEPER = _page("keeper", _RELAX + """
  results["set domain"] = setDomain("velmo.example");
  const api = otherApi(() => parent);
  results["reached the parent's API"] = api !== null;
  addEventListener("message", async e => {
    if (!e.data || !e.data.again || !api) return;
    parent.postMessage({again: {"begin through the kept API": await R.begin("keeper", api)}}, "*");
  });
  parent.postMessage({child: results}, "*");
""")
# Other ways for a sub-domain child to relax and set its domain back, with no
# call in between, while its bare-domain parent takes its API: each child
# tries one. The parent also looks at the setter it is given.
TECHNIQUES = ["another window's setter", "a child that shares its origin", "a removed frame's setter",
              "inside one assignment", "at the edge of the stack"]
_TECHNIQUES = _page("techniques", _RELAX + """
  results["set domain"] = setDomain("velmo.example");
  const kept = {};
  window.take = (name, api) => { kept[name] = api; };
  const next = (from, key) => Promise.race([
    new Promise(resolve => {
      addEventListener("message", e => { if (e.source === from && e.data && e.data[key]) resolve(e.data[key]); });
    }),
    R.sleep(20000).then(() => "no report")]);
  for (const name of %(techniques)s) {
    const f = frame("%(sub)s/p/technique?name=" + encodeURIComponent(name));
    const row = {child: await next(f.contentWindow, "child"), kept: !!kept[name]};
    if (kept[name])
      row["begin through the kept API"] = await R.begin("technique", kept[name]);
    const again = next(f.contentWindow, "again");
    f.contentWindow.postMessage({again: true}, "*");
    row["its own name call"] = await again;
    results[name] = row;
  }
  // What the page sees of document.domain, and what it may still do with it.
  const setter = Object.getOwnPropertyDescriptor(Document.prototype, "domain");
  results.descriptor = {get: typeof setter.get, set: typeof setter.set, name: setter.set.name,
                        enumerable: setter.enumerable, configurable: setter.configurable};
  const attempt = act => { try { return act(); } catch (e) { return e.name; } };
  results.delete = attempt(() => delete Document.prototype.domain);
  results.redefine = attempt(() => Object.defineProperty(Document.prototype, "domain", {set() {}}) && "redefined");
  results["set to itself"] = setDomain(document.domain);
  results["own property of the document"] = attempt(() => {
    Object.defineProperty(document, "domain", {get: () => "mine", configurable: true});
    const seen = document.domain;
    delete document.domain;
    return [seen, document.domain];
  });
  await R.report("techniques", results);
  location.href = "%(app)s/p/own-host";
""")
_TECHNIQUE = _page("technique", _RELAX + """
  const name = new URLSearchParams(location.search).get("name");
  const api = window.__VELMO_SHELL__;
  const relaxed = "velmo.example", own = "x.velmo.example";
  const give = () => { try { parent.take(name, api); return true; } catch (e) { return e.name; } };
  const newWindow = () => frame("about:blank").contentWindow;
  const setterOf = w => Object.getOwnPropertyDescriptor(w.Document.prototype, "domain").set;
  results["name before"] = await R.call("shell.app.name", {});
  const techniques = {
    "another window's setter": () => {
      const set = setterOf(newWindow());
      set.call(document, relaxed); results.gave = give(); set.call(document, own);
    },
    // An empty child shares this document's origin: its domain is ours.
    "a child that shares its origin": () => {
      const w = newWindow();
      w.document.domain = relaxed; results.gave = give(); w.document.domain = own;
    },
    "a removed frame's setter": () => {
      const f = frame("about:blank");
      const set = setterOf(f.contentWindow);
      f.remove();
      set.call(document, relaxed); results.gave = give(); set.call(document, own);
    },
    "inside one assignment": () => {
      document.domain = {toString() { document.domain = relaxed; results.gave = give(); return own; }};
    },
    // From the deepest call that can still set the domain (found by setting
    // it to its own host, which changes nothing here).
    "at the edge of the stack": () => {
      const at = (depth, bottom) => {
        const down = n => n > 0 ? down(n - 1) : bottom();
        try { return down(depth); } catch (e) { return false; }
      };
      const setOwn = () => { try { document.domain = own; return true; } catch (e) { return false; } };
      const relaxAndBack = () => {
        try { document.domain = relaxed; } catch (e) { return false; }
        try { results.gave = give(); } catch (e) { results.gave = e.name; }
        try { document.domain = own; } catch (e) {}
        return true;
      };
      let low = 0, high = 1 << 18;
      while (low < high) {
        const middle = (low + high + 1) >> 1;
        if (at(middle, setOwn)) low = middle; else high = middle - 1;
      }
      for (let depth = low + 3; depth >= 0 && !results["relaxed deep"]; depth--)
        results["relaxed deep"] = at(depth, relaxAndBack);
      if (document.domain !== own) document.domain = own;
    },
  };
  techniques[name]();
  results["domain after"] = document.domain;
  addEventListener("message", async e => {
    if (e.data && e.data.again) parent.postMessage({again: await R.call("shell.app.name", {})}, "*");
  });
  parent.postMessage({child: results}, "*");
""")
# A page of the app host that sets its domain to its own host, and one of the
# same host on another port that does the same.
_OWN_HOST = _page("own host", _RELAX + """
  results["set domain"] = setDomain("app.velmo.example");
  results["name after setting its own host"] = await R.call("shell.app.name", {});
  frame("%(app)s:8443/p/other-port");
  results.child = await Promise.race([fromChild, R.sleep(20000).then(() => "no report")]);
  results["name after"] = await R.call("shell.app.name", {});
  results["begin after"] = await R.begin("own-host");
  await R.report("own host", results);
""")
_OTHER_PORT = _page("other port", _RELAX + """
  results["reached the parent's API before"] = otherApi(() => parent) !== null;
  results["set domain"] = setDomain("app.velmo.example");
  const api = otherApi(() => parent);
  results["reached the parent's API"] = api !== null;
  if (api) {
    results["begin through the parent's API"] = await R.begin("other-port-through-parent", api);
    results["name through the parent's API"] = await R.call("shell.app.name", {}, api);
  }
  parent.postMessage({child: results}, "*");
""")


class RelaxedDomains(harness.E2ETestCase):
    @classmethod
    def sites(cls):
        sites = harness.Sites()
        sites.add("*" + HELPER_PATH, _HELPER, "text/javascript; charset=utf-8")
        fill = {"bare": BARE, "sub": SUB, "app": APP}
        sites.add(PANEL, _page("panel", f'location.replace("{BARE}/p/bare-top");'))
        sites.add(BARE + "/p/bare-top", _BARE_TOP % fill)
        sites.add(SUB + "/p/relaxing-child", _RELAXING_CHILD)
        sites.add(SUB + "/p/relaxing-top", _RELAXING_TOP % fill)
        sites.add(BARE + "/p/bare-child", _BARE_CHILD)
        sites.add("https://y.velmo.example/p/unrelaxed", _UNRELAXED % fill)
        sites.add(SUB + "/p/restoring-top", _RESTORING_TOP % fill)
        sites.add(BARE + "/p/keeper", _KEEPER)
        sites.add(BARE + "/p/techniques", _TECHNIQUES % dict(fill, techniques=json.dumps(TECHNIQUES)))
        sites.add(SUB + "/p/technique", _TECHNIQUE)
        sites.add(APP + "/p/own-host", _OWN_HOST % fill)
        sites.add(APP + ":8443/p/other-port", _OTHER_PORT)
        return sites

    def test_a_relaxed_domain_has_that_domains_rights(self):
        tmpdir = os.path.join(self.world.dir, "tmp")
        os.makedirs(tmpdir)
        self.start(tmpdir=tmpdir)
        bare_top = self.wait_for_report("bare top", REPORT_TIMEOUT)["results"]
        relaxing_top = self.wait_for_report("relaxing top", REPORT_TIMEOUT)["results"]
        unrelaxed = self.wait_for_report("unrelaxed", REPORT_TIMEOUT)["results"]
        restoring_top = self.wait_for_report("restoring top", REPORT_TIMEOUT)["results"]
        techniques = self.wait_for_report("techniques", REPORT_TIMEOUT)["results"]
        own_host = self.wait_for_report("own host", REPORT_TIMEOUT)["results"]

        allowed = {"outcome": "resolved", "value": APP_NAME}
        relaxed = "set velmo.example"
        for row, results, reached in (("bare domain on top", bare_top, "reached the child's API"),
                                      ("bare domain as the child", relaxing_top["child"],
                                       "reached the parent's API")):
            with self.subTest(row=row):
                self.assertEqual(results["set domain"], relaxed)
                self.assertIs(results[reached], True, results)
                for key, answer in results.items():
                    if key.startswith(("begin", "name")):
                        command = "shell.app.name" if key.startswith("name") else "velmo_update_begin"
                        self.assertTrue(refused(command, answer), f"{key}: {answer}")
        for row, results in (("relaxed sub-domain child", bare_top["child"]),
                             ("relaxed sub-domain top", relaxing_top)):
            with self.subTest(row=row):
                self.assertEqual(results["set domain"], relaxed)
                self.assertEqual(results["name before"], allowed)
                self.assertTrue(refused("velmo_update_begin", results["begin after relaxing"]), results)
                self.assertTrue(refused("shell.app.name", results["name after relaxing"]), results)
        with self.subTest(row="relaxed sub-domain top, its domain set back"):
            self.assertEqual(relaxing_top["set back"], "set x.velmo.example")
            self.assertTrue(refused("velmo_update_begin", relaxing_top["begin after setting it back"]), relaxing_top)
            kept = relaxing_top["child again"]
            self.assertIsInstance(kept, dict, kept)
            self.assertTrue(refused("velmo_update_begin", kept["begin through the kept API"]), kept)
        with self.subTest(row="sub-domain that relaxed nothing"):
            self.assertEqual(unrelaxed, {"name": allowed, "set domain": "set y.velmo.example",
                                         "name after setting its own host": allowed})
        with self.subTest(row="relaxed and set back with no call in between"):
            self.assertEqual(restoring_top["name before"], allowed)
            self.assertEqual((restoring_top["set domain"], restoring_top["set back"]),
                             (relaxed, "set x.velmo.example"))
            self.assertEqual(restoring_top["child"], {"set domain": relaxed, "reached the parent's API": True})
            kept = restoring_top["child again"]
            self.assertIsInstance(kept, dict, kept)
            self.assertTrue(refused("velmo_update_begin", kept["begin through the kept API"]), kept)
            self.assertTrue(refused("shell.app.name", restoring_top["name after setting it back"]), restoring_top)
        for name in TECHNIQUES:
            with self.subTest(row="relaxed and set back, " + name):
                row = techniques[name]
                child = row["child"]
                self.assertIsInstance(child, dict, row)
                self.assertEqual(child["name before"], allowed)
                self.assertEqual(child["domain after"], "x.velmo.example")
                if name == "at the edge of the stack":
                    self.assertIs(child["relaxed deep"], True, child)
                else:
                    self.assertIs(child["gave"], True, child)
                    self.assertIs(row["kept"], True, row)
                if row["kept"]:
                    self.assertTrue(refused("velmo_update_begin", row["begin through the kept API"]), row)
                self.assertTrue(refused("shell.app.name", row["its own name call"]), row)
        with self.subTest(row="the setter a page sees, and what it may still do"):
            self.assertEqual(techniques["descriptor"], {"get": "function", "set": "function", "name": "set domain",
                                                        "enumerable": True, "configurable": False})
            self.assertEqual((techniques["delete"], techniques["redefine"]), (False, "TypeError"))
            self.assertEqual(techniques["set to itself"], relaxed)
            self.assertEqual(techniques["own property of the document"], ["mine", "velmo.example"])
        with self.subTest(row="own host, then a page of that host on another port sets its own"):
            self.assertEqual(own_host["set domain"], "set app.velmo.example")
            self.assertEqual(own_host["name after setting its own host"], allowed)
            other_port = own_host["child"]
            self.assertIsInstance(other_port, dict, own_host)
            self.assertEqual({key: other_port[key] for key in ("reached the parent's API before", "set domain",
                                                                "reached the parent's API")},
                             {"reached the parent's API before": False, "set domain": "set app.velmo.example",
                              "reached the parent's API": True})
            self.assertTrue(refused("velmo_update_begin", other_port["begin through the parent's API"]), other_port)
            self.assertTrue(refused("shell.app.name", other_port["name through the parent's API"]), other_port)
            self.assertTrue(refused("shell.app.name", own_host["name after"]), own_host)
            self.assertTrue(refused("velmo_update_begin", own_host["begin after"]), own_host)

        directory = os.path.join(tmpdir, "velmo-update")
        self.assertEqual(sorted(os.listdir(directory)) if os.path.isdir(directory) else [], [],
                         "download files planted through a relaxed domain")


# document.domain set where the shell cannot see it. In a window where scripts
# may not run (a frame sandboxed without allow-scripts, a document served
# with a sandboxing policy) the page API is never installed, so its
# Document.prototype keeps the engine's own setter. A page of the app host on
# port 8443, framed by a panel that set its domain to its own host, takes
# that setter, applies it to its own document and so reaches the panel's
# API; then it lets go unseen (sets its domain once more, to the parent
# domain, or leaves after planting code in the panel). From the moment such
# a page is in the process, nothing of the panel may be done: each row runs
# in a fresh start of the program.
ROUTE_VARIANTS = {
    # row: (how the engine's setter is had, what the page does after taking the API)
    "scripts-disabled frame": ("sandboxed frame", None),
    "sandboxed by its policy": ("sandboxing policy", None),
    "un-shared after taking the API": ("sandboxed frame", "un-share"),
    "left after planting code": ("sandboxing policy", "leave"),
}
PORT_8443 = APP + ":8443"
_ROUTE_PANEL = _page("route panel", _RELAX + """
  const planted = new Promise(resolve => {
    addEventListener("message", e => { if (e.source === window && e.data && e.data.planted) resolve(e.data.planted); });
  });
  results["set domain"] = setDomain("app.velmo.example");
  results["name after setting its own host"] = await R.call("shell.app.name", {});
  frame("%(port)s/p/route-child?%(query)s");
  results.child = await Promise.race([fromChild, R.sleep(20000).then(() => "no report")]);
  if (%(leaves)s)
    results.planted = await Promise.race([planted, R.sleep(20000).then(() => "no report")]);
  results["name after"] = await R.call("shell.app.name", {});
  results["begin after"] = await R.begin("route-panel");
  await R.report("route panel", results);
""")
_ROUTE_CHILD = _page("route child", _RELAX + """
  const query = new URLSearchParams(location.search);
  results["reached the parent's API before"] = otherApi(() => parent) !== null;
  const plain = document.createElement("iframe");
  if (query.get("setter") === "sandboxed frame")
    plain.sandbox = "allow-same-origin";
  plain.src = query.get("setter") === "sandboxed frame" ? "/p/plain" : "/p/sandboxed-by-policy";
  const loaded = new Promise(resolve => { plain.onload = resolve; });
  document.body.appendChild(plain);
  await loaded;
  const engines = Object.getOwnPropertyDescriptor(plain.contentWindow.Document.prototype, "domain");
  results["the engine's setter"] = engines.configurable;
  const set = domain => { try { Reflect.apply(engines.set, document, [domain]); } catch (e) {} return document.domain; };
  results["set domain"] = set("app.velmo.example");
  const api = otherApi(() => parent);
  results["reached the parent's API"] = api !== null;
  if (api && query.get("after") === "un-share") {
    results["un-shared"] = set("velmo.example");
    results["reached the parent's API after un-sharing"] = otherApi(() => parent) !== null;
  }
  if (api && query.get("after") === "leave") {
    // The panel's own realm calls, as the panel, once this page has gone.
    parent.setTimeout(parent.Function(`
      window.__VELMO_SHELL__.invoke("velmo_update_begin", {filename: "planted.AppImage"}).then(
        value => ({outcome: "resolved", value}), value => ({outcome: "rejected", value})).then(
        planted => postMessage({planted}, "*"));`), 1000);
    parent.postMessage({child: results}, "*");
    location.href = "/p/plain";
    return;
  }
  if (api) {
    results["begin through the parent's API"] = await R.begin("route-child", api);
    results["name through the parent's API"] = await R.call("shell.app.name", {}, api);
  }
  parent.postMessage({child: results}, "*");
""")
_PLAIN = "<!doctype html><meta charset=\"utf-8\"><title>plain</title><p>no script runs here"
# A document's realm acts on after its document has gone: the bare domain
# keeps a Function of a port-8443 page that shared velmo.example with it; the
# page sets its domain back to its own host and its frame is removed; only
# then does the panel set its domain to its own host.
_GONE_REALM_PANEL = _page("gone realm panel", _RELAX + """
  const from = (w, key) => Promise.race([
    new Promise(resolve => addEventListener("message", e => {
      if (e.source === w && e.data && key in e.data) resolve(e.data[key]);
    })),
    R.sleep(20000).then(() => "no report")]);
  const gone = frame("%(port)s/p/gone-realm");
  results["gone realm"] = await from(gone.contentWindow, "relaxed");
  const keeper = frame("%(bare)s/p/realm-keeper");
  results.keeper = await from(keeper.contentWindow, "kept");
  gone.contentWindow.postMessage({back: true}, "*");
  results["set back"] = await from(gone.contentWindow, "back");
  gone.remove();
  await R.sleep(300);
  results["set domain"] = setDomain("app.velmo.example");
  keeper.contentWindow.postMessage({go: true}, "*");
  results["through the gone realm"] = await from(keeper.contentWindow, "answer");
  results["name after"] = await R.call("shell.app.name", {});
  await R.report("gone realm panel", results);
""")
_GONE_REALM = _page("gone realm", _RELAX + """
  const relaxed = setDomain("velmo.example");
  addEventListener("message", e => {
    if (e.data && e.data.back) parent.postMessage({back: setDomain("app.velmo.example")}, "*");
  });
  parent.postMessage({relaxed}, "*");
""")
_REALM_KEEPER = _page("realm keeper", _RELAX + """
  setDomain("velmo.example");
  let kept = null;
  try { kept = parent.frames[0].Function; } catch (e) {}
  addEventListener("message", async e => {
    if (!e.data || !e.data.go) return;
    let answer = "no function";
    if (kept) {
      const begin = new kept("w", "return w.__VELMO_SHELL__.invoke('velmo_update_begin', {filename: 'realm.AppImage'})");
      answer = await Promise.resolve().then(() => begin(parent)).then(
        value => ({outcome: "resolved", value}), value => ({outcome: "rejected", value: String(value)}));
    }
    parent.postMessage({answer}, "*");
  });
  parent.postMessage({kept: typeof kept}, "*");
""")

# The panel itself sets its domain to the bare product domain, with the
# engine's own setter taken from a frame of its origin where scripts may not
# run, in the middle of a burst of calls: the shell hears nothing of it, so
# each call is judged by the domain its document was at when it was made.
_SELF_RELAXING_PANEL = _page("self-relaxing panel", _RELAX + """
  const plain = document.createElement("iframe");
  plain.sandbox = "allow-same-origin";
  plain.src = "/p/plain";
  const loaded = new Promise(resolve => { plain.onload = resolve; });
  document.body.appendChild(plain);
  await loaded;
  const engines = Object.getOwnPropertyDescriptor(plain.contentWindow.Document.prototype, "domain");
  results["the engine's setter"] = engines.configurable;
  const api = window.__VELMO_SHELL__;
  const burst = () => Array.from({length: 50}, () => api.invoke("shell.app.name", {}).then(
    value => ({outcome: "resolved", value}), value => ({outcome: "rejected", value})));
  // The distinct answers of a burst.
  const answers = async calls => [...new Set((await Promise.all(calls)).map(a => JSON.stringify(a)))].map(
    a => JSON.parse(a));
  const before = burst();
  try { Reflect.apply(engines.set, document, ["velmo.example"]); } catch (e) {}
  results["set domain"] = document.domain;
  const after = burst();
  results.before = await answers(before);
  results.after = await answers(after);
  results["begin after"] = await R.begin("self-relaxing-panel");
  await R.report("self-relaxing panel", results);
""")


class UnseenDomainSettings(harness.E2ETestCase):
    @classmethod
    def sites(cls):
        sites = harness.Sites()
        sites.add("*" + HELPER_PATH, _HELPER, "text/javascript; charset=utf-8")
        sites.add(PORT_8443 + "/p/route-child", _ROUTE_CHILD)
        sites.add(PORT_8443 + "/p/plain", _PLAIN)
        sites.add(PORT_8443 + "/p/sandboxed-by-policy", _PLAIN,
                  headers={"Content-Security-Policy": "sandbox allow-same-origin"})
        sites.add(PORT_8443 + "/p/gone-realm", _GONE_REALM)
        sites.add(APP + "/p/plain", _PLAIN)
        sites.add(BARE + "/p/realm-keeper", _REALM_KEEPER)
        return sites

    def start_with_panel(self, panel, name):
        """A fresh start of the program whose panel is `panel`, its report
        and the staging directory of that run."""
        self.network.sites.add(PANEL, panel)
        tmpdir = tempfile.mkdtemp(prefix="tmp-", dir=self.world.dir)
        product = self.start(tmpdir=tmpdir)
        start = len(self.network.results)
        report = self.network.results.wait_for(lambda r: r["report"].get("name") == name, REPORT_TIMEOUT,
                                               start=start)
        product.stop()
        self.assertIsNotNone(report, f"no report from {name!r}")
        directory = os.path.join(tmpdir, "velmo-update")
        return report["report"]["results"], directory

    def assertNoFiles(self, directory):
        self.assertEqual(sorted(os.listdir(directory)) if os.path.isdir(directory) else [], [],
                         "download files planted through an unseen domain")

    def test_a_domain_set_by_the_engines_own_setter_counts(self):
        allowed = {"outcome": "resolved", "value": APP_NAME}
        for row, (setter, after) in ROUTE_VARIANTS.items():
            with self.subTest(row=row):
                query = "setter=" + setter.replace(" ", "+") + ("&after=" + after if after else "")
                page = _ROUTE_PANEL % {"port": PORT_8443, "query": query,
                                       "leaves": "true" if after == "leave" else "false"}
                panel, directory = self.start_with_panel(page, "route panel")

                self.assertEqual(panel["set domain"], "set app.velmo.example")
                self.assertEqual(panel["name after setting its own host"], allowed)
                child = panel["child"]
                self.assertIsInstance(child, dict, panel)
                # The route is real: the engine let the page through.
                self.assertEqual({key: child[key] for key in ("reached the parent's API before",
                                                              "the engine's setter", "set domain",
                                                              "reached the parent's API")},
                                 {"reached the parent's API before": False, "the engine's setter": True,
                                  "set domain": "app.velmo.example", "reached the parent's API": True})
                if after == "un-share":
                    self.assertEqual((child["un-shared"], child["reached the parent's API after un-sharing"]),
                                     ("velmo.example", False))
                if after == "leave":
                    self.assertTrue(refused("velmo_update_begin", panel["planted"]), panel)
                else:
                    self.assertTrue(refused("velmo_update_begin", child["begin through the parent's API"]), child)
                    self.assertTrue(refused("shell.app.name", child["name through the parent's API"]), child)
                self.assertTrue(refused("shell.app.name", panel["name after"]), panel)
                self.assertTrue(refused("velmo_update_begin", panel["begin after"]), panel)
                self.assertNoFiles(directory)

    def test_a_domain_a_page_sets_unseen_counts_from_its_next_call(self):
        panel, directory = self.start_with_panel(_SELF_RELAXING_PANEL, "self-relaxing panel")
        self.assertEqual((panel["the engine's setter"], panel["set domain"]), (True, "velmo.example"), panel)
        self.assertEqual(panel["before"], [{"outcome": "resolved", "value": APP_NAME}])
        self.assertEqual(panel["after"],
                         [{"outcome": "rejected", "value": "Command shell.app.name not allowed by ACL"}])
        self.assertTrue(refused("velmo_update_begin", panel["begin after"]), panel)
        self.assertNoFiles(directory)

    def test_a_gone_documents_realm_counts(self):
        panel, directory = self.start_with_panel(_GONE_REALM_PANEL % {"port": PORT_8443, "bare": BARE},
                                                 "gone realm panel")
        self.assertEqual({key: panel[key] for key in ("gone realm", "keeper", "set back", "set domain")},
                         {"gone realm": "set velmo.example", "keeper": "function",
                          "set back": "set app.velmo.example", "set domain": "set app.velmo.example"})
        self.assertTrue(refused("velmo_update_begin", panel["through the gone realm"]), panel)
        self.assertTrue(refused("shell.app.name", panel["name after"]), panel)
        self.assertNoFiles(directory)


# Frames that come and go, as rotating widgets and advertisements do: each
# one's window must be freed once its frame is gone. A realm's Object stays
# reachable through a weak reference only as long as its window lives; the
# page makes garbage until the engine's collector has run (or gives up).
_REMOVED_FRAMES = _page("removed frames", """
  const refs = [];
  for (let i = 0; i < 5; i++) {
    const f = document.createElement("iframe");
    document.body.appendChild(f);
    refs.push(new WeakRef(f.contentWindow.Object));
    f.remove();
  }
  for (let round = 0; round < 200 && refs.some(r => r.deref()); round++) {
    new Array(1e6).fill({});
    await R.sleep(50);
  }
  await R.report("removed frames", {alive: refs.filter(r => r.deref()).length});
""")


class RemovedFrames(harness.E2ETestCase):
    @classmethod
    def sites(cls):
        sites = harness.Sites()
        sites.add("*" + HELPER_PATH, _HELPER, "text/javascript; charset=utf-8")
        sites.add(PANEL, _REMOVED_FRAMES)
        return sites

    def test_the_window_of_a_removed_frame_is_freed(self):
        self.start()
        report = self.wait_for_report("removed frames", REPORT_TIMEOUT, "no report from the page")
        self.assertEqual(report["results"], {"alive": 0})


# Events. A document's listening was judged by what it said of itself when it
# listened; once it relaxes its domain so that the bare product domain may
# script it, that domain must not go on hearing the panel's events through
# it. A page that sets its domain to its own host, or relaxes to another
# sub-domain, goes on hearing them, in order. The panel emits one event
# before the listeners change their domains and one after.
_EVENTS_PANEL = _page("events panel", """
  const results = {};
  const listeners = {listener: "%(sub)s/p/events-listener?domain=velmo.example",
                     "own host": "%(sub)s/p/events-listener?domain=x.velmo.example",
                     "other sub-domain": "https://a.b.velmo.example/p/events-listener?domain=b.velmo.example"};
  const from = (w, key) => Promise.race([
    new Promise(resolve => addEventListener("message", e => {
      if (e.source === w && e.data && key in e.data) resolve(e.data[key]);
    })),
    R.sleep(20000).then(() => "no report")]);
  const frames = {};
  for (const [name, src] of Object.entries(listeners)) {
    const f = document.createElement("iframe");
    f.src = src;
    const ready = new Promise(resolve => f.onload = resolve);
    document.body.appendChild(f);
    await ready;
    frames[name] = f.contentWindow;
    results[name + " listening"] = await from(f.contentWindow, "listening");
  }
  results["first emit"] = await R.call("shell.event.emit", {event: "probe", payload: "first"});
  // Each listener changes its domain while a burst of events is on its way,
  // so that some reach it before the shell has judged it anew.
  for (const [name, w] of Object.entries(frames)) {
    const relaxed = from(w, "relaxed");
    w.postMessage({relax: true}, "*");
    const burst = [];
    for (let i = 0; i < %(burst)d; i++)
      burst.push(R.call("shell.event.emit", {event: "probe", payload: name + " " + i}));
    results[name + " relaxed"] = await relaxed;
    results[name + " burst"] = (await Promise.all(burst)).every(a => a.outcome === "resolved");
  }
  // The bare domain takes the relaxed listener's API.
  const sharer = document.createElement("iframe");
  sharer.src = "%(bare)s/p/events-sharer";
  document.body.appendChild(sharer);
  results.sharer = await from(sharer.contentWindow, "sharer");
  results["second emit"] = await R.call("shell.event.emit", {event: "probe", payload: "second"});
  await R.sleep(500);
  for (const [name, w] of Object.entries(frames)) {
    const heard = from(w, "heard");
    w.postMessage({tell: true}, "*");
    results[name + " heard"] = await heard;
  }
  await R.report("events panel", results);
""")
_EVENTS_LISTENER = _page("events listener", """
  const heard = [];
  let heardBefore = null;
  const unlisten = await window.__VELMO_SHELL__.listen("probe", message => heard.push(message.payload)).then(
    () => true, error => String(error));
  addEventListener("message", e => {
    if (e.data && e.data.relax) {
      heardBefore = heard.length;
      try { document.domain = new URLSearchParams(location.search).get("domain"); } catch (err) {}
      parent.postMessage({relaxed: document.domain}, "*");
    }
    if (e.data && e.data.tell) parent.postMessage({heard: {heard, before: heardBefore}}, "*");
  });
  parent.postMessage({listening: unlisten}, "*");
""")
_EVENTS_SHARER = _page("events sharer", """
  document.domain = "velmo.example";
  let api = null;
  try { api = parent.frames[0].__VELMO_SHELL__ || null; } catch (e) {}
  const results = {"reached the listener's API": api !== null};
  if (api) {
    results.name = await R.call("shell.app.name", {}, api);
    results.listen = await R.call("shell.event.listen", {event: "probe"}, api);
  }
  parent.postMessage({sharer: results}, "*");
""")


EVENTS_BURST = 30


class EventsAfterRelaxing(harness.E2ETestCase):
    @classmethod
    def sites(cls):
        sites = harness.Sites()
        sites.add("*" + HELPER_PATH, _HELPER, "text/javascript; charset=utf-8")
        sites.add(PANEL, _EVENTS_PANEL % {"sub": SUB, "bare": BARE, "burst": EVENTS_BURST})
        sites.add(SUB + "/p/events-listener", _EVENTS_LISTENER)
        sites.add("https://a.b.velmo.example/p/events-listener", _EVENTS_LISTENER)
        sites.add(BARE + "/p/events-sharer", _EVENTS_SHARER)
        return sites

    def test_a_document_relaxed_to_the_bare_domain_hears_no_more(self):
        self.start()
        results = self.wait_for_report("events panel", REPORT_TIMEOUT, "no report from the panel")["results"]
        emitted = {"outcome": "resolved", "value": None}
        self.assertEqual(results["first emit"], emitted)
        self.assertEqual(results["second emit"], emitted)
        sharer = results["sharer"]
        self.assertIs(sharer.get("reached the listener's API"), True, sharer)
        self.assertTrue(refused("shell.app.name", sharer["name"]), sharer)
        self.assertTrue(refused("shell.event.listen", sharer["listen"]), sharer)
        rows = (("listener", "velmo.example"), ("own host", "x.velmo.example"),
                ("other sub-domain", "b.velmo.example"))
        every_event = ["first"] + [f"{name} {i}" for name, _ in rows for i in range(EVENTS_BURST)] + ["second"]
        for name, domain in rows:
            with self.subTest(row=name):
                self.assertIs(results[name + " listening"], True)
                self.assertEqual(results[name + " relaxed"], domain)
                self.assertIs(results[name + " burst"], True)
                heard = results[name + " heard"]
                if name == "listener":
                    # Nothing once it had relaxed, not even what was on its way.
                    self.assertEqual(len(heard["heard"]), heard["before"], heard)
                    self.assertEqual(heard["heard"], every_event[:heard["before"]])
                else:
                    self.assertEqual(heard["heard"], every_event)

if __name__ == "__main__":
    harness.main()
