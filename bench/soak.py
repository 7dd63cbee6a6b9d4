#!/usr/bin/python3
"""Memory over a long session of the panel's own kind of work.

    /usr/bin/python3 -B bench/soak.py --build-dir <build> [--quick] [--minutes M] [--json FILE]

The shell and the floor show the same page side by side, for ten minutes
(three with --quick): small calls ten times a second, an event emitted and
heard every second, document.domain set to the page's own host every five
seconds, two frames a second (of a host that may call and of one that may
not) that each call and listen once and are removed, and a reload of the
page, which holds an 8 MiB array, every 45-60 s (15-20 s with --quick).
Every five seconds the resident memory of each program's UI process and of
its web process is read from /proc; the figure is each one's slope in MiB
per minute after the first minute (half a minute with --quick), when the
caches have filled, as the median of the slopes between every two samples.
The goal: the shell's web process at most 1 MiB per minute above the
floor's, its UI process flat (at most 0.5 MiB per minute above the
floor's).
"""

import argparse
import json
import os
import statistics
import sys
import time

BENCH_DIR = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, BENCH_DIR)

import run as bench  # noqa: E402  (also puts the harness on the path)
from harness.processes import resident_mib, web_processes  # noqa: E402
from harness.product import Product  # noqa: E402
from harness.sandbox import reexec_inside_namespaces  # noqa: E402

FRAME_URLS = ["https://x.velmo.example/soak/frame", "https://evil.test/soak/frame"]
SAMPLE_S = 5
PAGE_SLACK_MIB_PER_MIN = 1.0
UI_SLACK_MIB_PER_MIN = 0.5

_FRAME = """<!doctype html><meta charset="utf-8"><title>soak frame</title><script>
(async () => {
  const api = window.__VELMO_SHELL__;
  const settle = promise => promise.then(() => true, () => false);
  await settle(api.invoke("shell.app.version", {}));
  if (api.listen)
    await settle(api.listen("velmo://soak", () => {}));
  parent.postMessage({soakFrame: true}, "*");
})();
</script>"""


class Settings:
    def __init__(self, quick, minutes):
        self.minutes = minutes if minutes else (3 if quick else 10)
        self.warmup_s = 30 if quick else 60
        self.page = {"call_ms": 100, "emit_ms": 1000, "domain_ms": 5000, "frame_ms": 500,
                     "frame_urls": FRAME_URLS, "reload_s": [15, 20] if quick else [45, 60],
                     "ballast_mib": 8, "heartbeat_ms": 5000}


def sample(product):
    """The resident MiB of the program itself and of its web processes (all
    of them: a lost one is replaced)."""
    web = [mib for mib in map(resident_mib, web_processes(product.pid)) if mib is not None]
    return {"ui": resident_mib(product.pid), "web": sum(web) if web else None}


def slope(points):
    """The slope of (minute, MiB) points in MiB per minute: the median of the
    slopes between every two of them (Theil and Sen). A memory that grows
    shows in most of them; a step that happens once (the UI process of either
    program takes some 8 MiB in one go at some moment, shell or floor) only
    in the pairs that straddle it, and the web process's collector's saw
    teeth cancel out."""
    points = [(t, mib) for t, mib in points if mib is not None]
    slopes = sorted((b_mib - a_mib) / (b_t - a_t)
                    for i, (a_t, a_mib) in enumerate(points) for b_t, b_mib in points[i + 1:] if b_t > a_t)
    return statistics.median(slopes) if slopes else None


def page_work(results, program):
    """The page's own counts, summed over its loads (the last heartbeat of each)."""
    loads = {}
    for item in results.items():
        report = item["report"]
        if isinstance(report, dict) and report.get("soak") == program:
            loads[report["load"]] = report
    keys = ("calls", "answered", "refused", "frames", "frame_calls", "events")
    total = {key: sum(load[key] for load in loads.values()) for key in keys}
    total["loads"] = len(loads)
    return total


def soak(world, settings):
    world.sites.add(bench.PANEL, bench.page("soak.html", settings.page))
    for url in FRAME_URLS:
        world.sites.add(url, _FRAME)
    programs = {
        "shell": Product(world.binary(bench.SHELL), display=world.display, network=world.network,
                         fakebin=world.fakebin, work_dir=world.sandbox.path("soak-shell")),
        "floor": Product(world.binary(bench.FLOOR), display=world.display, network=world.network,
                         fakebin=world.fakebin, work_dir=world.sandbox.path("soak-floor"),
                         args=[bench.PANEL + "&soak=floor"]),
    }
    samples = {name: [] for name in programs}
    began = time.monotonic()
    try:
        while (elapsed := time.monotonic() - began) < settings.minutes * 60:
            for name, product in programs.items():
                if not product.running():
                    raise bench.BenchError(f"the {name} ended\n{product.summary()}")
                samples[name].append((elapsed / 60, sample(product)))
            bench.progress(f"  {elapsed:5.0f} s  " + "   ".join(
                f"{name} UI {_mib(s[-1][1]['ui'])} web {_mib(s[-1][1]['web'])}" for name, s in samples.items()))
            time.sleep(SAMPLE_S - (time.monotonic() - began) % SAMPLE_S)
    finally:
        for product in programs.values():
            product.stop()
    figures = {}
    for name, points in samples.items():
        after_warmup = [(t, s) for t, s in points if t * 60 >= settings.warmup_s]
        if len(after_warmup) < 3:
            raise bench.BenchError(f"too few samples after the warm-up: run for longer than {settings.warmup_s} s")
        figures[name] = {
            kind: {"first_mib": after_warmup[0][1][kind], "last_mib": after_warmup[-1][1][kind],
                   "mib_per_min": slope([(t, s[kind]) for t, s in after_warmup]),
                   "samples": [(round(t, 3), s[kind]) for t, s in points]}
            for kind in ("ui", "web")}
        page = page_work(world.network.results, name)
        if not page["answered"]:
            raise bench.BenchError(f"the page in the {name} answered no call\n{world.network.summary()}")
        figures[name]["page"] = page
    return figures


def _mib(value):
    return f"{value:7.1f} MiB" if value is not None else "      —   "


def judge(figures):
    shell, floor = figures["shell"], figures["floor"]
    goals = []
    for kind, slack in (("web", PAGE_SLACK_MIB_PER_MIN), ("ui", UI_SLACK_MIB_PER_MIN)):
        have, base = shell[kind]["mib_per_min"], floor[kind]["mib_per_min"]
        if have is None or base is None:
            goals.append((kind, None))
        else:
            goals.append((kind, have <= max(base, 0.0) + slack))
    return goals


def print_report(figures, settings):
    print(f"\nmemory over {settings.minutes} minutes, side by side, from the end of the first "
          f"{settings.warmup_s} s")
    print(f"  {'program':7}  {'process':7}  {'first':>9}  {'last':>9}  {'slope':>12}")
    for name, figure in figures.items():
        for kind in ("ui", "web"):
            row = figure[kind]
            rate = row["mib_per_min"]
            print(f"  {name:7}  {kind:7}  {_mib(row['first_mib'])}  {_mib(row['last_mib'])}  "
                  + (f"{rate:+7.2f} MiB/min" if rate is not None else "        —"))
    for name, figure in figures.items():
        page = figure["page"]
        print(f"  {name} page: {page['loads']} loads, {page['calls']} calls ({page['answered']} answered, "
              f"{page['refused']} refused), {page['frames']} frames ({page['frame_calls']} called), "
              f"{page['events']} events heard")
    for kind, met in judge(figures):
        goal = (f"within {PAGE_SLACK_MIB_PER_MIN:.1f} MiB/min of the floor's" if kind == "web"
                else f"flat (within {UI_SLACK_MIB_PER_MIN:.1f} MiB/min of the floor's)")
        verdict = "—" if met is None else ("met" if met else "MISSED")
        print(f"  shell {kind} process {goal}: {verdict}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build-dir", default=os.path.join(bench.ROOT, "build"))
    parser.add_argument("--quick", action="store_true", help="three minutes, reloads every 15-20 s")
    parser.add_argument("--minutes", type=float, help="how long, instead of 10 (3 with --quick)")
    parser.add_argument("--json", metavar="FILE", help="also write the figures to FILE")
    options = parser.parse_args()
    build_dir = os.path.abspath(options.build_dir)
    for name in (bench.SHELL, bench.FLOOR):
        if not os.access(os.path.join(build_dir, "bin", name), os.X_OK):
            sys.exit(f"soak: no {name} in {build_dir}/bin (build the target velmo-bench)")
    json_path = options.json and os.path.abspath(options.json)
    if json_path:
        open(json_path, "a").close()
    reexec_inside_namespaces(sys.argv)

    settings = Settings(options.quick, options.minutes)
    world = bench.World(build_dir, keep_paths=[json_path] if json_path else [])
    try:
        figures = soak(world, settings)
    except bench.BenchError as error:
        sys.exit(f"soak: {error}")
    finally:
        world.close()
    print_report(figures, settings)
    if json_path:
        with open(json_path, "w", encoding="utf-8") as out:
            json.dump({"minutes": settings.minutes, "figures": figures}, out, indent=2)
            out.write("\n")


if __name__ == "__main__":
    main()
