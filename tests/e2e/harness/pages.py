"""Test pages: the probe that calls the page API, and plain fixtures."""

import base64
import html
import json
import os

from .testcase import E2E_DIR

PROBE_PATH = "/__probe.js"
FRAME_PATH = "/__frame/"
_PROBE_SOURCE = os.path.join(E2E_DIR, "local-pages", "probe.js")


def probe_script():
    with open(_PROBE_SOURCE, encoding="utf-8") as source:
        return source.read()


def _document(title, head, body=""):
    return ("<!doctype html>\n<html><head><meta charset=\"utf-8\">"
            f"<title>{html.escape(title)}</title>{head}</head>"
            f"<body>{body}</body></html>\n")


def probe_page(name, *, next_url=None, frames=()):
    """A page that probes, gathers its frames' reports, POSTs them to its own
    origin and goes on to next_url. frames: (id, src, sandbox or None)."""
    options = {"name": name, "next": next_url,
               "frames": [{"id": i, "src": s, "sandbox": b} for i, s, b in frames]}
    return _document(name, f'<script src="{PROBE_PATH}"></script>',
                     f"<script>velmoProbe.page({json.dumps(options)});</script>")


def frame_page(frame_id, *, inline=False):
    """A page for an iframe that probes and reports to its parent. Inline
    carries the probe in the page, for frames that load nothing (data:)."""
    probe = (f"<script>{probe_script()}</script>" if inline
             else f'<script src="{PROBE_PATH}"></script>')
    return _document(frame_id, probe,
                     f"<script>velmoProbe.frame({json.dumps(frame_id)});</script>")


def data_url(document):
    return "data:text/html;base64," + base64.b64encode(document.encode()).decode()


def add_probe_routes(sites, frame_ids=(), frame_headers=None):
    """The probe script and the iframe pages, on every origin.
    frame_headers: {frame id: extra response headers}."""
    sites.add("*" + PROBE_PATH, probe_script(), "text/javascript; charset=utf-8")
    for frame_id in frame_ids:
        sites.add("*" + FRAME_PATH + frame_id, frame_page(frame_id),
                  headers=(frame_headers or {}).get(frame_id))


def solid_page(title, rgb):
    """A page that is one colour edge to edge, to tell from a blank one."""
    colour = "rgb({}, {}, {})".format(*rgb)
    return _document(title, f"<style>html, body {{ margin: 0; height: 100%; "
                            f"background: {colour}; overflow: hidden; }}</style>")
