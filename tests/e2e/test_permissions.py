"""Who may call native commands, seen from real pages in the real window.

Each page probes the page API itself (local-pages/probe.js), POSTs what came
back to its own origin and goes on to the next page, so one start of the
program visits every origin. "Allowed" means not refused with the permission
text: a program command may still answer "not found" or anything else.
"""

import json
import time

import harness
from harness import PANEL, pages

APP_NAME = "Velmo-water-utilities"
BUILTIN = "shell.app.name"
PROGRAM = "tts_available"
WRONG_CASE = "TTS_STOP"
# Each call may wait a few seconds before the probe gives up on it.
REPORT_TIMEOUT = 90

ALLOWED, REFUSED = "allowed", "refused"

# Top-level pages, visited in this order. {plain_port} is filled in once the
# plain server listens.
PAGES = [
    ("panel", PANEL, ALLOWED),
    ("explicit port 443", "https://app.velmo.example:443/p/port-443", ALLOWED),
    ("two-label sub-domain", "https://a.b.velmo.example/p/sub-domain", ALLOWED),
    ("bare product domain", "https://velmo.example/p/bare", REFUSED),
    ("http on the app host", "http://app.velmo.example/p/http", REFUSED),
    ("port 8443", "https://app.velmo.example:8443/p/port-8443", REFUSED),
    ("look-alike host", "https://app.velmo.example.evil.test/p/look-alike", REFUSED),
    ("http on loopback", "http://127.0.0.1:{plain_port}/p/loopback", REFUSED),
]

# Frames inside the (allowed) panel page: none of them is the panel.
FRAMES = [
    ("cross-origin", "https://evil.test" + pages.FRAME_PATH + "cross-origin", None),
    ("sandboxed", pages.FRAME_PATH + "sandboxed", "allow-scripts"),
    # Sandboxed by its own response rather than by the frame's attribute.
    ("sandboxed-by-policy", pages.FRAME_PATH + "sandboxed-by-policy", None),
    ("data", pages.data_url(pages.frame_page("data", inline=True)), None),
]


def refusal(command):
    return {"outcome": "rejected", "value": f"Command {command} not allowed by ACL"}


class Probing(harness.E2ETestCase):
    def assert_allowed(self, results):
        self.assertEqual(results.get(BUILTIN), {"outcome": "resolved", "value": APP_NAME})
        program = results.get(PROGRAM, {})
        self.assertIn(program.get("outcome"), ("resolved", "rejected"), program)
        self.assertNotEqual(program, refusal(PROGRAM))

    def assert_refused(self, results):
        self.assertEqual(results.get(BUILTIN), refusal(BUILTIN))
        self.assertEqual(results.get(PROGRAM), refusal(PROGRAM))

    def assert_verdict(self, verdict, results):
        (self.assert_allowed if verdict == ALLOWED else self.assert_refused)(results)
        # Names are compared exactly, wherever the call comes from.
        self.assertEqual(results.get(WRONG_CASE), refusal(WRONG_CASE))


class RemotePages(Probing):
    @classmethod
    def sites(cls):
        sites = harness.Sites()
        pages.add_probe_routes(
            sites, [frame_id for frame_id, _, _ in FRAMES],
            frame_headers={"sandboxed-by-policy": {"Content-Security-Policy": "sandbox allow-scripts"}})
        return sites

    def visit_all(self):
        urls = [url.format(plain_port=self.network.plain_port) for _, url, _ in PAGES]
        for index, (name, _, _) in enumerate(PAGES):
            next_url = urls[index + 1] if index + 1 < len(urls) else None
            frames = FRAMES if index == 0 else ()
            self.network.sites.add(urls[index],
                                   pages.probe_page(name, next_url=next_url, frames=frames))
        self.start()
        reports = {}
        for name, _, _ in PAGES:
            reports[name] = self.wait_for_report(name, REPORT_TIMEOUT)
        return urls, reports

    def test_only_the_product_origins_may_call(self):
        urls, reports = self.visit_all()
        for (name, _, verdict), url in zip(PAGES, urls):
            with self.subTest(page=name, url=url, verdict=verdict):
                self.assert_verdict(verdict, reports[name]["results"])

        frames = reports["panel"]["frames"]
        for frame_id, _, _ in FRAMES:
            with self.subTest(frame=frame_id):
                report = frames.get(frame_id, {})
                self.assertIn("results", report, report)
                self.assert_verdict(REFUSED, report["results"])


# After its own report the local page goes to this stranger, which frames it
# under its own host and under another one of its scheme, then tries to open
# it at the top.
LOCAL_FRAMES = ["velmo-app://localhost/index.html", "velmo-app://evil.test/index.html"]
FRAMER = "https://evil.test/p/frames-the-local-page"
_FRAMER_PAGE = """<!doctype html><meta charset="utf-8"><title>framer</title><body><script>
  for (const src of %s) {
    const f = document.createElement("iframe");
    f.src = src;
    document.body.appendChild(f);
  }
  setTimeout(async () => {
    await fetch("/__result", {method: "POST", mode: "no-cors", body: JSON.stringify({name: "framer"})});
    location.href = "velmo-app://localhost/index.html";
  }, 6000);
</script></body>"""
# How long the shell's page is given to show up where the stranger opened it.
OPEN_SETTLE = 8


class LocalPage(Probing):
    @classmethod
    def sites(cls):
        sites = harness.Sites()
        sites.add(FRAMER, _FRAMER_PAGE % json.dumps(LOCAL_FRAMES))
        return sites

    def test_the_shells_own_page_may_call_and_no_stranger_may_borrow_it(self):
        self.start("velmo-desktop-local-pages")
        report = self.wait_for_report("local", REPORT_TIMEOUT)
        self.assertFalse(report["href"].startswith(("http:", "https:")), report["href"])
        self.assert_verdict(ALLOWED, report["results"])
        # A missing page is plain text, so no error page of the engine can
        # run script at a local address.
        missing = self.wait_for_report("local missing", REPORT_TIMEOUT)
        self.assertEqual((missing.get("status"), missing.get("type")), (404, "text/plain; charset=utf-8"), missing)

        # Framed by a stranger, under either host, the page does not load or
        # is nobody's; opened by the stranger, it does not load.
        self.wait_for_report("framer", REPORT_TIMEOUT)
        time.sleep(OPEN_SETTLE)
        reports = [r["report"] for r in self.network.results.items() if isinstance(r["report"], dict)]
        for host in ("localhost", "evil.test"):
            with self.subTest(framed_at=host):
                for framed in (r for r in reports if r.get("name") == "local framed at " + host):
                    self.assert_verdict(REFUSED, framed["results"])
        self.assertEqual([r.get("name") for r in reports].count("local"), 1, "the stranger opened the shell's page")


if __name__ == "__main__":
    harness.main()
