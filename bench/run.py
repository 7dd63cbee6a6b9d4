#!/usr/bin/python3
"""Benchmarks of velmo-desktop against floor programs, in one run.

    /usr/bin/python3 -B bench/run.py --build-dir <build> [--quick]
                     [--only invoke,burst,startup,sandbox,streaming,hold,call] [--json FILE]

Each figure is measured for the shell and for a floor that does only the raw
work underneath it, alternating the two on the same machine in the same run,
and reported as the median of the runs and the ratio shell / floor. These
machines are shared and noisy; the ratio is the figure, not the times.

    invoke      sequential awaited calls of a cheap built-in service from the
                panel's https page; µs per call. Floor: velmo-bench-floor on
                the same page, answering every call with the build's version.
    burst       bursts of 1000 calls of the same service made at once and
                awaited together (Promise.all), so that they queue in both
                processes; µs per call. Floor: as for invoke.
    start-up    from just before the process is spawned to the server
                receiving the report that the local page has loaded. Shell:
                the velmo-bench-startup build (the start-up page as its own
                local page); floor: the same bytes from the floor's scheme.
                Both run their page processes in the engine's sandbox.
                With it, the memory both use then: the proportional set
                size (PSS) of the program and of every process below it
                (the engine's page and network processes, the sandbox's and
                the bus proxy's), summed.
    sandbox     the sandbox's own cost: the start-up above of the shell
                with its sandbox against the same shell with the engine's
                switch WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1.
    streaming   a page streams an installer in base64 chunks (1 MiB, then
                64 KiB), each sent after the previous answer; MB/s of
                installer bytes. Floor: the same calls answered with a count.
    hold        main-loop time of one 1 MiB chunk in the shell (JSON parse and
                command), from velmo-bench-chunk-hold, against a 16 ms frame.
    call        the UI process's own work for one call (fields, caller, access
                check, payload, answer), from velmo-bench-call: no window, no
                floor; the part of the invoke figure that is the shell's alone.

Everything runs inside the end-to-end harness's private namespaces: a test
CA, https pages on loopback behind a proxy, Xvfb with openbox, and a private
TMPDIR whose downloads are removed after every run.
"""

import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import time
from dataclasses import dataclass

BENCH_DIR = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(BENCH_DIR)
E2E_DIR = os.path.join(ROOT, "tests", "e2e")
sys.path.insert(0, E2E_DIR)
# The harness belongs to the tests; leave no byte code in their folder.
sys.dont_write_bytecode = True

from harness.display import Display  # noqa: E402
from harness.fakebin import FakeBin  # noqa: E402
from harness.processes import descendants  # noqa: E402
from harness.product import PANEL, Product  # noqa: E402
from harness.sandbox import Sandbox, reexec_inside_namespaces  # noqa: E402
from harness.servers import Log, Network, Sites  # noqa: E402

INVOKE_COMMAND = "shell.app.version"
# performance.now() ticks in whole milliseconds in the engine, so a batch
# must take many of them.
INVOKE_BATCHES = 5
BURST_CALLS = 1000
INSTALLER = "bench.AppImage"
MIB = 1 << 20
FRAME_BUDGET_MS = 16.0
# Time for the maximised window to settle before a page starts timing.
SETTLE_MS = 300

SHELL = "velmo-desktop"
SHELL_STARTUP = "velmo-bench-startup"
FLOOR = "velmo-bench-floor"
HOLD = "velmo-bench-chunk-hold"
CALL = "velmo-bench-call"


@dataclass(frozen=True)
class Settings:
    runs: int               # runs of each program, per figure
    stream_runs: int
    invoke_warmup: int
    invoke_calls: int
    stream_mib: int
    stream_warmup_chunks: int
    hold_chunks: int
    call_batches: int
    burst_warmup: int       # bursts before the clock starts
    bursts_per_batch: int
    burst_batches: int


FULL = Settings(runs=9, stream_runs=5, invoke_warmup=500, invoke_calls=5000,
                stream_mib=100, stream_warmup_chunks=4, hold_chunks=100, call_batches=200,
                burst_warmup=3, bursts_per_batch=5, burst_batches=7)
QUICK = Settings(runs=3, stream_runs=2, invoke_warmup=200, invoke_calls=2000,
                 stream_mib=20, stream_warmup_chunks=2, hold_chunks=30, call_batches=50,
                 burst_warmup=2, bursts_per_batch=5, burst_batches=3)


class BenchError(RuntimeError):
    pass


class _TimedLog(Log):
    """The server's result log, with the moment each result arrived."""

    def append(self, item):
        super().append(dict(item, received_at=time.monotonic()))


def page(name, config):
    with open(os.path.join(BENCH_DIR, "pages", name), encoding="utf-8") as source:
        text = source.read()
    marker = "/*CONFIG*/ null"
    if marker not in text:
        raise BenchError(f"pages/{name} has no {marker} to fill in")
    return text.replace(marker, json.dumps(config))


def cache_value(build_dir, name):
    """A setting of the build as CMake keeps it in the build's cache, or None."""
    try:
        with open(os.path.join(build_dir, "CMakeCache.txt"), encoding="utf-8") as lines:
            for line in lines:
                if line.startswith(name + ":"):
                    return line.split("=", 1)[1].strip()
    except FileNotFoundError:
        pass
    return None


class World:
    """The harness's sandbox, servers and display, shared by every run."""

    def __init__(self, build_dir, keep_paths=()):
        self.build_dir = build_dir
        # What shell.app.version answers: the project(VERSION) the build was
        # configured with, which the floor answers too.
        self.version = cache_value(build_dir, "CMAKE_PROJECT_VERSION")
        self.sandbox = Sandbox(keep_paths=(build_dir, BENCH_DIR, E2E_DIR, sys.executable, *keep_paths))
        self.sites = Sites()
        self.network = Network(self.sandbox.ca, self.sites)
        self.network.results = _TimedLog()
        self.display = Display(self.sandbox.path("display"))
        self.fakebin = FakeBin(self.sandbox.path("fakebin"))
        self._runs = 0

    def binary(self, name):
        return os.path.join(self.build_dir, "bin", name)

    def run_page(self, binary, args=(), *, timeout, with_tmpdir=False, check_tmpdir=None, extra_env=None,
                 on_report=None):
        """Starts a program, waits for the first report its page sends, stops
        it. Returns the report and the seconds from spawn to its arrival.
        With with_tmpdir the program gets a TMPDIR of its own, handed to
        check_tmpdir once the program has stopped and removed after.
        on_report(product) runs when the report has come, before the stop."""
        self._runs += 1
        tmpdir = self.sandbox.path(f"tmp-{self._runs}") if with_tmpdir else None
        if tmpdir:
            os.makedirs(tmpdir, mode=0o700)
        seen = len(self.network.results)
        started = time.monotonic()
        product = Product(self.binary(binary), display=self.display, network=self.network,
                          fakebin=self.fakebin, work_dir=self.sandbox.path("runs"),
                          args=args, tmpdir=tmpdir, extra_env=extra_env)
        try:
            item = self.network.results.wait_for(lambda r: True, timeout, start=seen)
            if item is None:
                raise BenchError(f"no report within {timeout} s\n{product.summary()}\n"
                                 f"{self.network.summary()}")
            report = item["report"]
            if not isinstance(report, dict) or "error" in report:
                raise BenchError(f"the page failed: {report!r}\n{product.summary()}")
            if on_report:
                on_report(product)
            product.stop()
            if check_tmpdir:
                check_tmpdir(tmpdir)
            return report, item["received_at"] - started
        finally:
            product.stop()
            if tmpdir:
                shutil.rmtree(tmpdir, ignore_errors=True)

    def close(self):
        # The sandbox needs no closing: its mounts and processes end with the
        # namespaces when this process does.
        self.display.close()
        self.network.close()


def alternate(runs, shell_run, floor_run):
    """Runs both `runs` times, swapping which goes first every round so that
    a drift of the machine falls on both alike."""
    shell, floor = [], []
    for round_ in range(runs):
        order = [(shell, shell_run), (floor, floor_run)]
        if round_ % 2:
            order.reverse()
        for results, run in order:
            results.append(run(round_))
    return shell, floor


def progress(text):
    print(text, flush=True)


@dataclass
class Figure:
    name: str
    unit: str
    shell: float
    floor: float
    goal: float | None  # None: measured, with no goal to hold it to
    higher_is_better: bool

    @property
    def ratio(self):
        return self.shell / self.floor

    @property
    def met(self):
        if self.goal is None:
            return None
        return self.ratio >= self.goal if self.higher_is_better else self.ratio <= self.goal


def tree_pss_kib(root):
    """The PSS of process `root` and of every process below it, in KiB."""
    total = 0
    for pid in (root, *descendants(root)):
        try:
            with open(f"/proc/{pid}/smaps_rollup") as rollup:
                total += next(int(line.split()[1]) for line in rollup if line.startswith("Pss:"))
        except (FileNotFoundError, ProcessLookupError, StopIteration):
            pass  # gone meanwhile, or a kernel thread's
    return total


# ---- the figures ------------------------------------------------------------

def per_call_medians(world, settings, bench, page_name, config, calls):
    """Serves the page at the panel's address and has the shell and the floor
    load it in turn; the medians of their µs per call of INVOKE_COMMAND."""
    world.sites.add(PANEL, page(page_name, config))
    timeout = 60 + calls / 200

    def run(binary, args, label):
        def once(round_):
            report, _ = world.run_page(binary, args, timeout=timeout)
            if report.get("value") != world.version:
                raise BenchError(f"{label} answered {report.get('value')!r}, not {world.version!r}")
            progress(f"  {bench:10} {label:5} run {round_ + 1}: {report['us_per_call']:8.1f} µs per call")
            return report["us_per_call"]
        return once

    shell, floor = alternate(settings.runs, run(SHELL, (), "shell"), run(FLOOR, (PANEL,), "floor"))
    return statistics.median(shell), statistics.median(floor)


def bench_invoke(world, settings):
    config = {"command": INVOKE_COMMAND, "warmup": settings.invoke_warmup,
              "calls": settings.invoke_calls, "batches": INVOKE_BATCHES, "settle_ms": SETTLE_MS}
    shell, floor = per_call_medians(world, settings, "invoke", "invoke.html", config, settings.invoke_calls)
    return Figure(f"invoke round trip ({settings.invoke_calls} calls)", "µs", shell, floor, 1.15, False)


def bench_burst(world, settings):
    config = {"command": INVOKE_COMMAND, "burst_calls": BURST_CALLS, "warmup_bursts": settings.burst_warmup,
              "bursts_per_batch": settings.bursts_per_batch, "batches": settings.burst_batches,
              "settle_ms": SETTLE_MS}
    calls = BURST_CALLS * settings.bursts_per_batch * (settings.burst_batches + settings.burst_warmup)
    shell, floor = per_call_medians(world, settings, "burst", "burst.html", config, calls)
    return Figure(f"burst of {BURST_CALLS} calls at once", "µs", shell, floor, 1.25, False)


def startup_runs(world, settings, shell, floor, name):
    """Start-up of two programs, alternating, after a warm-up start of
    each: shell and floor are (label, binary, args, extra_env). Returns the
    milliseconds and the PSS in KiB of each run, for each of the two."""
    def run(label, binary, args, extra_env):
        def once(round_):
            pss = []
            report, seconds = world.run_page(binary, args, timeout=60, extra_env=extra_env,
                                             on_report=lambda product: pss.append(tree_pss_kib(product.pid)))
            if report.get("bench") != "startup":
                raise BenchError(f"{label}: unexpected report {report!r}")
            run_name = "warm-up" if round_ is None else f"run {round_ + 1}"
            progress(f"  {name:10} {label:5} {run_name}: {seconds * 1000:8.1f} ms, {pss[0] / 1024:6.1f} MiB "
                     f"(load event {report['loaded_ms']:.0f} ms after navigation start)")
            return seconds * 1000, pss[0]
        return once

    shell_run, floor_run = run(*shell), run(*floor)
    # The first start of either may read the engine's libraries from disk;
    # it does not count.
    shell_run(None)
    floor_run(None)
    return alternate(settings.runs, shell_run, floor_run)


def bench_startup(world, settings):
    shell, floor = startup_runs(world, settings, ("shell", SHELL_STARTUP, (), None),
                                ("floor", FLOOR, ("--local",), None), "start-up")
    return [Figure("start-up to local page loaded", "ms",
                   statistics.median(t for t, _ in shell), statistics.median(t for t, _ in floor), 1.05, False),
            Figure("memory (PSS) at that moment", "MiB",
                   statistics.median(p for _, p in shell) / 1024, statistics.median(p for _, p in floor) / 1024,
                   None, False)]


def bench_sandbox(world, settings):
    confined, unconfined = startup_runs(world, settings, ("on", SHELL_STARTUP, (), None),
                                        ("off", SHELL_STARTUP, (), {"WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS": "1"}),
                                        "sandbox")
    # "shell" is the sandbox on, "floor" the same program with it off.
    return [Figure("shell start-up, sandbox on / off", "ms",
                   statistics.median(t for t, _ in confined), statistics.median(t for t, _ in unconfined),
                   None, False),
            Figure("shell memory (PSS), sandbox on / off", "MiB",
                   statistics.median(p for _, p in confined) / 1024,
                   statistics.median(p for _, p in unconfined) / 1024, None, False)]


def bench_streaming(world, settings):
    total = settings.stream_mib * MIB
    sizes = [MIB, 64 * 1024]
    config = {"filename": INSTALLER, "total_bytes": total, "chunk_sizes": sizes,
              "warmup_chunks": settings.stream_warmup_chunks, "settle_ms": SETTLE_MS}
    world.sites.add(PANEL, page("chunks.html", config))

    def stored_everything(tmpdir):
        # The last pass leaves the whole installer behind.
        path = os.path.join(tmpdir, "velmo-update", INSTALLER)
        size = os.path.getsize(path) if os.path.exists(path) else None
        if size != total:
            raise BenchError(f"{path} holds {size} bytes, not {total}")

    def run(binary, args, label):
        def once(round_):
            report, _ = world.run_page(binary, args, timeout=300, with_tmpdir=True,
                                       check_tmpdir=stored_everything if label == "shell" else None)
            runs = {r["chunk_bytes"]: r for r in report["runs"]}
            for size, result in runs.items():
                # The shell answers with the bytes stored so far.
                if label == "shell" and result["last"] != total:
                    raise BenchError(f"the shell stored {result['last']!r} bytes of {total} "
                                     f"in {size}-byte chunks")
            progress(f"  streaming  {label:5} run {round_ + 1}: " + ", ".join(
                f"{_size_name(s)} {runs[s]['mb_per_s']:7.1f} MB/s" for s in sizes))
            return {s: runs[s]["mb_per_s"] for s in sizes}
        return once

    shell, floor = alternate(settings.stream_runs, run(SHELL, (), "shell"),
                             run(FLOOR, ("--count", PANEL), "floor"))
    return [Figure(f"streaming {settings.stream_mib} MiB, {_size_name(s)} chunks", "MB/s",
                   statistics.median(r[s] for r in shell),
                   statistics.median(r[s] for r in floor), 0.8, True)
            for s in sizes]


def bench_hold(world, settings):
    tmpdir = world.sandbox.path("hold")
    os.makedirs(tmpdir, mode=0o700)
    try:
        result = subprocess.run([world.binary(HOLD), "--json", "--chunks", str(settings.hold_chunks)],
                                env=dict(os.environ, TMPDIR=tmpdir), capture_output=True,
                                text=True, timeout=300)
    finally:
        shutil.rmtree(tmpdir, ignore_errors=True)
    if result.returncode != 0:
        raise BenchError(f"{HOLD} failed:\n{result.stderr}")
    hold = json.loads(result.stdout)
    progress(f"  hold       shell: median {hold['median_ms']:.2f} ms (JSON parse "
             f"{hold['parse_median_ms']:.2f} ms), p99 {hold['p99_ms']:.2f} ms, "
             f"max {hold['max_ms']:.2f} ms over {hold['chunks']} chunks")
    return hold


def bench_call(world, settings):
    result = subprocess.run([world.binary(CALL), "--json", "--batches", str(settings.call_batches)],
                            capture_output=True, text=True, timeout=300)
    if result.returncode != 0:
        raise BenchError(f"{CALL} failed:\n{result.stderr}")
    call = json.loads(result.stdout)
    for row in call["rows"]:
        progress(f"  call       {row['name']:13}: median {row['median_us']:.2f} µs, p99 {row['p99_us']:.2f} µs")
    return call


def _size_name(size):
    return f"{size // MIB} MiB" if size % MIB == 0 else f"{size // 1024} KiB"


BENCHES = {
    "invoke": lambda world, settings: [bench_invoke(world, settings)],
    "burst": lambda world, settings: [bench_burst(world, settings)],
    "startup": bench_startup,
    "sandbox": bench_sandbox,
    "streaming": bench_streaming,
    "hold": bench_hold,
    "call": bench_call,
}


# ---- the report -------------------------------------------------------------

def print_table(figures, hold, call):
    rows = [("figure", "shell", "floor", "ratio", "goal", "")]
    for f in figures:
        goal = "—" if f.goal is None else f"{'≥' if f.higher_is_better else '≤'} {f.goal:.2f}×"
        verdict = "" if f.met is None else "met" if f.met else "MISSED"
        rows.append((f.name, f"{f.shell:.1f} {f.unit}", f"{f.floor:.1f} {f.unit}",
                     f"{f.ratio:.2f}×", goal, verdict))
    if hold:
        met = hold["max_ms"] <= FRAME_BUDGET_MS
        rows.append(("main-loop hold, 1 MiB chunk (median / p99 / max)",
                     f"{hold['median_ms']:.1f} / {hold['p99_ms']:.1f} / {hold['max_ms']:.1f} ms",
                     "—", "—", f"max ≤ {FRAME_BUDGET_MS:.0f} ms", "met" if met else "MISSED"))
    for row in (call or {}).get("rows", ()):
        rows.append((f"UI work per call, {row['name']} (median / p99)",
                     f"{row['median_us']:.2f} / {row['p99_us']:.2f} µs", "—", "—", "—", ""))
    widths = [max(len(row[i]) for row in rows) for i in range(len(rows[0]))]
    print()
    for index, row in enumerate(rows):
        print("  ".join(cell.ljust(width) for cell, width in zip(row, widths)).rstrip())
        if index == 0:
            print("  ".join("-" * width for width in widths))


def as_json(figures, hold, call, settings):
    return {
        "settings": settings.__dict__,
        "figures": [dict(name=f.name, unit=f.unit, shell=f.shell, floor=f.floor,
                         ratio=f.ratio, goal=f.goal, met=f.met) for f in figures],
        "hold": hold,
        "call": call,
    }


# ---- the command line -------------------------------------------------------

def check_build(build_dir):
    missing = [name for name in (SHELL, SHELL_STARTUP, FLOOR, HOLD, CALL)
               if not os.access(os.path.join(build_dir, "bin", name), os.X_OK)]
    if missing:
        sys.exit(f"bench: not built in {build_dir}/bin: {', '.join(missing)} "
                 f"(build the target velmo-bench, or use bench/run.sh)")
    # The pages are served at the default panel address; a build opening
    # another one would never load them.
    panel = cache_value(build_dir, "VELMO_PANEL_URL")
    if panel is not None and panel != PANEL:
        sys.exit(f"bench: {build_dir} opens {panel}, not the default {PANEL}")
    if not cache_value(build_dir, "CMAKE_PROJECT_VERSION"):
        sys.exit(f"bench: {build_dir}/CMakeCache.txt holds no CMAKE_PROJECT_VERSION")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build-dir", default=os.path.join(ROOT, "build"))
    parser.add_argument("--quick", action="store_true",
                        help="fewer runs, fewer calls and 20 MiB: about a minute")
    parser.add_argument("--only", metavar="NAMES", default=",".join(BENCHES),
                        help="comma-separated subset of: " + ", ".join(BENCHES))
    parser.add_argument("--json", metavar="FILE", help="also write the figures to FILE")
    options = parser.parse_args()
    chosen = [name.strip() for name in options.only.split(",") if name.strip()]
    unknown = [name for name in chosen if name not in BENCHES]
    if unknown or not chosen:
        parser.error(f"--only: unknown {', '.join(unknown) or 'empty list'}")
    build_dir = os.path.abspath(options.build_dir)
    json_path = options.json and os.path.abspath(options.json)
    check_build(build_dir)
    if json_path:
        open(json_path, "a").close()
    reexec_inside_namespaces(sys.argv)

    settings = QUICK if options.quick else FULL
    began = time.monotonic()
    # The file is bound into the sandbox, so that one under /tmp lands in the
    # real /tmp and not in the sandbox's private one.
    world = World(build_dir, keep_paths=[json_path] if json_path else [])
    figures, hold, call = [], None, None
    try:
        for name in BENCHES:
            if name not in chosen:
                continue
            if name == "hold":
                hold = bench_hold(world, settings)
            elif name == "call":
                call = bench_call(world, settings)
            else:
                figures += BENCHES[name](world, settings)
    except BenchError as error:
        sys.exit(f"bench: {error}")
    finally:
        world.close()

    print_table(figures, hold, call)
    print(f"\n{'quick' if options.quick else 'full'} run, {time.monotonic() - began:.0f} s; "
          f"medians of {settings.runs} runs ({settings.stream_runs} for streaming) of each, "
          f"alternating shell and floor")
    if json_path:
        with open(json_path, "w", encoding="utf-8") as out:
            json.dump(as_json(figures, hold, call, settings), out, indent=2, ensure_ascii=False)
            out.write("\n")


if __name__ == "__main__":
    main()
