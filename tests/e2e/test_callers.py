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

import os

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

  // Leaving for a slow stranger, the panel is still judged as itself.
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

        # The trusted panel, through pushState and while it leaves.
        allowed = {"outcome": "resolved", "value": APP_NAME}
        for key in ("shell.app.name", "after pushState", "while leaving"):
            with self.subTest(row="panel: " + key):
                self.assertEqual(panel[key], allowed)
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
# (the bare domain's child kept a reference to its API); a sub-domain page
# that relaxed nothing, or set its domain to its own host, keeps its rights.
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
""")


class RelaxedDomains(harness.E2ETestCase):
    @classmethod
    def sites(cls):
        sites = harness.Sites()
        sites.add("*" + HELPER_PATH, _HELPER, "text/javascript; charset=utf-8")
        fill = {"bare": BARE, "sub": SUB}
        sites.add(PANEL, _page("panel", f'location.replace("{BARE}/p/bare-top");'))
        sites.add(BARE + "/p/bare-top", _BARE_TOP % fill)
        sites.add(SUB + "/p/relaxing-child", _RELAXING_CHILD)
        sites.add(SUB + "/p/relaxing-top", _RELAXING_TOP % fill)
        sites.add(BARE + "/p/bare-child", _BARE_CHILD)
        sites.add("https://y.velmo.example/p/unrelaxed", _UNRELAXED)
        return sites

    def test_a_relaxed_domain_has_that_domains_rights(self):
        tmpdir = os.path.join(self.world.dir, "tmp")
        os.makedirs(tmpdir)
        self.start(tmpdir=tmpdir)
        bare_top = self.wait_for_report("bare top", REPORT_TIMEOUT)["results"]
        relaxing_top = self.wait_for_report("relaxing top", REPORT_TIMEOUT)["results"]
        unrelaxed = self.wait_for_report("unrelaxed", REPORT_TIMEOUT)["results"]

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

        directory = os.path.join(tmpdir, "velmo-update")
        self.assertEqual(sorted(os.listdir(directory)) if os.path.isdir(directory) else [], [],
                         "download files planted through a relaxed domain")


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
  // Any new document lets the shell let go of the ones that are gone.
  document.body.appendChild(document.createElement("iframe"));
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


if __name__ == "__main__":
    harness.main()
