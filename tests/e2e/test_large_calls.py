"""Calls with large payloads, seen from real pages in the real window.

A payload above the size the web process asks about first stays in the web
process until the shell has said the call may be made. A stranger framed by
the panel gets the usual refusal for its large calls, and the panel's own
calls keep answering; the panel's large calls still arrive whole, in the
order the panel made them. A stranger that first replaces every built-in the
page API could consult still has its large calls refused without their
payloads reaching the UI process.
"""

import os
import time

import harness
from harness import PANEL, steps

FRAME = "https://evil.test/p/large-calls"
APP_NAME = "Velmo-water-utilities"
INSTALLER = "large.AppImage"
# Well above the size asked about first, well below anything slow.
LARGE = 4 << 20
REPORT_TIMEOUT = 90

_CALL = r"""
  const plain = value => { try { return JSON.parse(JSON.stringify(value)); } catch (e) { return String(value); } };
  const call = (command, args) => Promise.resolve().then(() => window.__VELMO_SHELL__.invoke(command, args)).then(
    value => ({outcome: "resolved", value: plain(value)}),
    error => ({outcome: "rejected", value: plain(error)}));
"""

# Each row: the payload the stranger's large call carries.
_FRAME = """<!doctype html><meta charset="utf-8"><title>stranger</title><body><script>
(async () => {
  %(call)s
  const big = %(large)d;
  const rows = {
    "string": {data: "A".repeat(big)},
    "array buffer": new Uint8Array(big).fill(65).buffer,
    "typed array": new Uint8Array(big),
    "unknown command": {data: "A".repeat(big)},
  };
  const results = {};
  for (const [row, payload] of Object.entries(rows))
    results[row] = await call(row === "unknown command" ? "no_such_command" : "velmo_update_chunk", payload);
  parent.postMessage({stranger: results}, "*");
})();
</script></body>"""

_PANEL = """<!doctype html><meta charset="utf-8"><title>panel</title><body><script>
(async () => {
  %(call)s
  const results = {};
  const stranger = new Promise(resolve => addEventListener("message", e => {
    if (e.data && e.data.stranger) resolve(e.data.stranger);
  }));
  const frame = document.createElement("iframe");
  frame.src = "%(frame)s";
  document.body.appendChild(frame);
  // The panel keeps calling while the stranger's calls are refused.
  let answered = 0, last = null, done = false;
  const meanwhile = (async () => {
    while (!done) { last = await call("shell.app.name", {}); answered++; }
  })();
  results.stranger = await Promise.race([stranger, new Promise(r => setTimeout(() => r("no report"), 60000))]);
  done = true;
  await meanwhile;
  results.meanwhile = {answered, last};

  // Large calls of the panel: a large chunk and a small one made without
  // waiting must be stored in that order, and a second large one asks no
  // more than the first.
  const big = %(large)d;
  results.begin = await call("velmo_update_begin", {filename: "%(installer)s"});
  const order = [call("velmo_update_chunk", {data: "QUJD".repeat(big / 4)}),
                 call("velmo_update_chunk", {data: "REVG"}),
                 call("velmo_update_chunk", {data: "R0hJ".repeat(big / 4)})];
  results.chunks = await Promise.all(order);
  results.after = await call("shell.app.name", {});
  await fetch("/__result", {method: "POST", body: JSON.stringify({name: "panel", results})});
})();
</script></body>"""


def refusal(command):
    return {"outcome": "rejected", "value": f"Command {command} not allowed by ACL"}


class LargeCalls(harness.E2ETestCase):
    @classmethod
    def sites(cls):
        sites = harness.Sites()
        fill = {"call": _CALL, "large": LARGE, "frame": FRAME, "installer": INSTALLER}
        sites.add(PANEL, _PANEL % fill)
        sites.add(FRAME, _FRAME % fill)
        return sites

    def test_refused_without_its_payload_and_allowed_whole(self):
        tmpdir = os.path.join(self.world.dir, "tmp")
        os.makedirs(tmpdir)
        self.start(tmpdir=tmpdir)
        report = self.wait_for_report("panel", REPORT_TIMEOUT, "no report from the panel")
        results = report["results"]

        stranger = results["stranger"]
        self.assertIsInstance(stranger, dict, stranger)
        for row in ("string", "array buffer", "typed array"):
            with self.subTest(row=row):
                self.assertEqual(stranger.get(row), refusal("velmo_update_chunk"))
        with self.subTest(row="unknown command"):
            self.assertEqual(stranger.get("unknown command"), refusal("no_such_command"))

        allowed = {"outcome": "resolved", "value": APP_NAME}
        self.assertGreater(results["meanwhile"]["answered"], 0)
        self.assertEqual(results["meanwhile"]["last"], allowed)
        self.assertEqual(results["after"], allowed)

        path = os.path.join(tmpdir, "velmo-update", INSTALLER)
        self.assertEqual(results["begin"], {"outcome": "resolved", "value": path})
        third = LARGE * 3 // 4
        self.assertEqual(results["chunks"], [{"outcome": "resolved", "value": v}
                                             for v in (third, third + 3, 2 * third + 3)])
        with open(path, "rb") as stored:
            self.assertEqual(stored.read(), b"ABC" * (LARGE // 4) + b"DEF" + b"GHI" * (LARGE // 4))


# A stranger that has replaced what a page API written in script would ask
# to tell a buffer from text and to measure it. Made before the test reads
# the UI process's peak, so that only the calls count.
TAMPERED_FRAME = "https://evil.test/p/tampered"
TAMPERED_LARGE = 64 << 20
# What the UI process's peak may grow by while the three calls are refused:
# far less than one payload.
PEAK_GROWTH_MIB = 16

_TAMPERED = """<!doctype html><meta charset="utf-8"><title>tampered</title>
<script src="%(steps)s"></script><body><script>
(async () => {
  const big = %(large)d;
  const text = "A".repeat(big);
  text.charCodeAt(big - 1);  // a flat string, not a rope
  const rows = {"string": text, "array buffer": new Uint8Array(big).fill(65).buffer,
                "typed array": new Uint8Array(big).fill(65)};
  const stringify = JSON.stringify;
  const reach = (step, data) => { JSON.stringify = stringify; return velmoSteps.reach(step, data); };
  const tamper = () => {
    Object.defineProperty(ArrayBuffer, Symbol.hasInstance, {value: () => true, configurable: true});
    ArrayBuffer.isView = () => true;
    Object.prototype.toJSON = () => text;
    JSON.stringify = () => "{}";
  };
  await reach("tampered-ready");
  await velmoSteps.waitFor("tampered-ready");
  const results = {};
  for (const [row, payload] of Object.entries(rows)) {
    tamper();
    try {
      results[row] = {outcome: "resolved", value: await window.__VELMO_SHELL__.invoke("velmo_update_chunk", payload)};
    } catch (error) {
      results[row] = {outcome: "rejected", value: typeof error === "string" ? error : String(error)};
    }
  }
  delete Object.prototype.toJSON;
  await reach("tampered-done", results);
})();
</script></body>"""


def status_mib(pid, field):
    """A memory figure of /proc/<pid>/status (VmHWM, VmRSS), in MiB."""
    with open(f"/proc/{pid}/status", encoding="ascii") as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1]) / 1024
    raise AssertionError(f"no {field} for process {pid}")


def peak_mib(pid):
    """The peak resident memory of a process so far, in MiB."""
    return status_mib(pid, "VmHWM")


def settled_resident_mib(pid, quiet=1.5, limit=20.0):
    """The resident memory once it has stayed within a MiB for `quiet` seconds."""
    deadline = time.monotonic() + limit
    resident = status_mib(pid, "VmRSS")
    since = time.monotonic()
    while time.monotonic() < deadline and time.monotonic() - since < quiet:
        time.sleep(0.1)
        now = status_mib(pid, "VmRSS")
        if abs(now - resident) > 1:
            resident, since = now, time.monotonic()
    return resident


def settled_peak_mib(pid, quiet=1.5, limit=15.0):
    """The peak once it has stopped rising for `quiet` seconds.

    Right after a page reports, the UI process is still drawing the new
    window and its frames (several MiB of buffers under Xvfb), which would
    count against the calls measured after it."""
    deadline = time.monotonic() + limit
    peak = peak_mib(pid)
    since = time.monotonic()
    while time.monotonic() < deadline and time.monotonic() - since < quiet:
        time.sleep(0.1)
        now = peak_mib(pid)
        if now != peak:
            peak, since = now, time.monotonic()
    return peak


class TamperedBuiltins(harness.E2ETestCase):
    @classmethod
    def sites(cls):
        sites = harness.Sites()
        steps.add_routes(sites)
        sites.add(PANEL, f'<!doctype html><meta charset="utf-8"><title>panel</title>'
                         f'<iframe src="{TAMPERED_FRAME}"></iframe>')
        sites.add(TAMPERED_FRAME, _TAMPERED % {"steps": steps.STEPS_PATH, "large": TAMPERED_LARGE})
        return sites

    def test_the_page_world_cannot_make_a_large_call_small(self):
        tmpdir = os.path.join(self.world.dir, "tmp")
        os.makedirs(tmpdir)
        product = self.start(tmpdir=tmpdir)
        turns = steps.Steps(self.network)
        turns.reached("tampered-ready", REPORT_TIMEOUT)
        before = settled_peak_mib(product.pid)
        turns.go("tampered-ready")
        results = turns.reached("tampered-done", REPORT_TIMEOUT)
        growth = peak_mib(product.pid) - before

        for row in ("string", "array buffer", "typed array"):
            with self.subTest(row=row):
                self.assertEqual(results.get(row), refusal("velmo_update_chunk"))
        self.assertLess(growth, PEAK_GROWTH_MIB, f"the UI process's peak grew by {growth:.1f} MiB")
        self.assertFalse(os.path.exists(os.path.join(tmpdir, "velmo-update")))


# Who is calling crosses with every call, refused ones too. A stranger can
# make its own address as long as it likes, with a fragment or as a data:
# document; its calls may cost the UI process no more than refused names do.
# (The engine's own UI process makes copies of a frame's long address
# whether the page calls or not.)
# The panel's own fragment, however long, never decides who calls and
# leaves its rights alone; an address too long to be anyone's is refused.
CALLS_EACH = 20
LONG_FRAME = "https://evil.test/p/long-address"
LONG_ADDRESS = 32 << 20
LONG_SUB = "https://x.velmo.example/p/long-address-sub"

_LONG_PANEL = """<!doctype html><meta charset="utf-8"><title>panel</title>
<script src="%(steps)s"></script><body><script>
(async () => {
  %(call)s
  const results = {};
  location.hash = "/reports/" + "r".repeat(1 << 20);
  results["a long fragment"] = await call("shell.app.name", {});
  const sub = document.createElement("iframe");
  sub.src = "%(sub)s";
  document.body.appendChild(sub);
  results["a long query"] = await new Promise(resolve => addEventListener("message", e => {
    if (e.data && e.data.sub) resolve(e.data.sub);
  }));
  const f = document.createElement("iframe");
  f.src = "%(frame)s";
  document.body.appendChild(f);
  await velmoSteps.reach("long-panel", results);
})();
</script></body>"""

_LONG_SUB = """<!doctype html><meta charset="utf-8"><title>sub</title><body><script>
(async () => {
  %(call)s
  history.replaceState(null, "", "?q=" + "q".repeat(70 * 1024));
  parent.postMessage({sub: await call("shell.app.name", {})}, "*");
})();
</script></body>"""

_LONG_FRAME = """<!doctype html><meta charset="utf-8"><title>stranger</title>
<script src="%(steps)s"></script><body><script>
(async () => {
  %(call)s
  const big = %(large)d, calls = %(calls)d;
  const each = async () => {
    const answers = [];
    for (let i = 0; i < calls; i++) answers.push(await call("shell.app.name", {}));
    return answers;
  };
  // The data: document calls when it is told to, as often as this one.
  const data = "data:text/html," + encodeURIComponent(
      "<script>addEventListener('message', async () => { const a = []; for (let i = 0; i < " + calls + "; i++)" +
      " a.push(await window.__VELMO_SHELL__.invoke('shell.app.name', {}).then(" +
      "v => ({outcome: 'resolved', value: v}), e => ({outcome: 'rejected', value: String(e)})));" +
      " parent.postMessage({data: a}, '*'); });<\\/script>") + "<!--" + "D".repeat(big) + "-->";
  location.hash = "#" + "F".repeat(big);
  const f = document.createElement("iframe");
  f.src = data;
  const loaded = new Promise(resolve => f.onload = resolve);
  document.body.appendChild(f);
  await loaded;
  await velmoSteps.reach("long-ready");
  await velmoSteps.waitFor("long-ready");
  const results = {"a long fragment": await each()};
  const fromData = new Promise(resolve => addEventListener("message", e => {
    if (e.data && e.data.data) resolve(e.data.data);
  }));
  f.contentWindow.postMessage("call", "*");
  results["a long data: address"] = await fromData;
  await velmoSteps.reach("long-done", results);
})();
</script></body>"""


class LongAddresses(harness.E2ETestCase):
    @classmethod
    def sites(cls):
        sites = harness.Sites()
        steps.add_routes(sites)
        fill = {"call": _CALL, "steps": steps.STEPS_PATH, "large": LONG_ADDRESS, "frame": LONG_FRAME,
                "sub": LONG_SUB, "calls": CALLS_EACH}
        sites.add(PANEL, _LONG_PANEL % fill)
        sites.add(LONG_SUB, _LONG_SUB % fill)
        sites.add(LONG_FRAME, _LONG_FRAME % fill)
        return sites

    def test_an_address_costs_no_more_than_a_name(self):
        product = self.start()
        turns = steps.Steps(self.network)
        panel = turns.reached("long-panel", REPORT_TIMEOUT)
        self.assertEqual(panel["a long fragment"], {"outcome": "resolved", "value": APP_NAME})
        self.assertEqual(panel["a long query"], refusal("shell.app.name"))

        # What the UI process holds on to, not its peak: the engine's copies
        # of the addresses left a peak far above what the calls would add.
        turns.reached("long-ready", REPORT_TIMEOUT)
        before = settled_resident_mib(product.pid)
        turns.go("long-ready")
        results = turns.reached("long-done", REPORT_TIMEOUT)
        growth = settled_resident_mib(product.pid) - before
        for row in ("a long fragment", "a long data: address"):
            with self.subTest(row=row):
                self.assertEqual(results.get(row), [refusal("shell.app.name")] * CALLS_EACH)
        self.assertLess(growth, PEAK_GROWTH_MIB, f"the UI process grew by {growth:.1f} MiB")

if __name__ == "__main__":
    harness.main()
