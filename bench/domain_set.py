#!/usr/bin/python3
"""What a page pays to set document.domain.

    /usr/bin/python3 -B bench/domain_set.py --build-dir <build> [--frames 0,20,50] [--runs 3]

The panel sets document.domain to its own host again and again, first alone,
then with more and more iframes in its page (every other one of another
origin); µs per setting. Each setting has the shell read, for every document
of the web process, its domain and the windows of the page it may script,
so the cost grows with the square of the number of frames. The floor sets
it with the engine's own setter, and measures nothing of the shell's.
"""

import argparse
import json
import os
import statistics
import sys

BENCH_DIR = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, BENCH_DIR)

import run as bench  # noqa: E402  (also puts the harness on the path)
from harness.sandbox import reexec_inside_namespaces  # noqa: E402

FRAMES = ["https://evil.test/p/frame", "https://app.velmo.example/p/frame"]

_PANEL = """<!doctype html><meta charset="utf-8"><title>document.domain</title><body><script>
(async () => {
  const CONFIG = %(config)s;
  const report = body => fetch("/__result", {method: "POST", mode: "no-cors", body: JSON.stringify(body)});
  try {
    await new Promise(resolve => addEventListener("load", () => setTimeout(resolve, CONFIG.settle_ms)));
    const host = location.hostname;
    // performance.now() ticks in whole milliseconds here: each batch sets
    // the domain for as long as batch_ms.
    const batch = () => {
      const start = performance.now();
      let sets = 0;
      while (performance.now() - start < CONFIG.batch_ms) {
        document.domain = host;
        sets++;
      }
      return (performance.now() - start) * 1000 / sets;
    };
    const rows = [];
    let added = 0;
    for (const count of CONFIG.frames) {
      for (; added < count; added++) {
        const frame = document.createElement("iframe");
        frame.src = CONFIG.frame_urls[added %% CONFIG.frame_urls.length];
        const loaded = new Promise(resolve => { frame.onload = resolve; });
        document.body.appendChild(frame);
        await loaded;
      }
      const batches = [batch(), batch(), batch()].sort((a, b) => a - b);
      rows.push({frames: count, us_per_set: batches[1]});
    }
    await report({bench: "domain", rows});
  } catch (error) {
    await report({bench: "domain", error: String(error)});
  }
})();
</script></body>"""

_FRAME = "<!doctype html><meta charset=\"utf-8\"><title>frame</title><p>a frame"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build-dir", default=os.path.join(bench.ROOT, "build"))
    parser.add_argument("--frames", default="0,20,50")
    parser.add_argument("--runs", type=int, default=3)
    options = parser.parse_args()
    build_dir = os.path.abspath(options.build_dir)
    for name in (bench.SHELL, bench.FLOOR):
        if not os.access(os.path.join(build_dir, "bin", name), os.X_OK):
            sys.exit(f"domain_set: no {name} in {build_dir}/bin (build the target velmo-bench)")
    frames = sorted(int(count) for count in options.frames.split(","))
    reexec_inside_namespaces(sys.argv)

    world = bench.World(build_dir)
    config = {"frames": frames, "frame_urls": FRAMES, "batch_ms": 100, "settle_ms": bench.SETTLE_MS}
    world.sites.add(bench.PANEL, _PANEL % {"config": json.dumps(config)})
    for url in FRAMES:
        world.sites.add(url, _FRAME)

    def run(binary, args, label):
        def once(round_):
            report, _ = world.run_page(binary, args, timeout=300)
            figures = {row["frames"]: row["us_per_set"] for row in report["rows"]}
            bench.progress(f"  {label:5} run {round_ + 1}: " + ", ".join(
                f"{count} frames {figures[count]:9.1f} µs" for count in frames))
            return figures
        return once

    try:
        shell, floor = bench.alternate(options.runs, run(bench.SHELL, (), "shell"),
                                       run(bench.FLOOR, (bench.PANEL,), "floor"))
    except bench.BenchError as error:
        sys.exit(f"domain_set: {error}")
    finally:
        world.close()

    print(f"\nsetting document.domain, µs per setting, medians of {options.runs} runs:")
    print(f"  {'frames':>6}  {'shell':>10}  {'floor':>8}")
    for count in frames:
        print(f"  {count:6}  {statistics.median(r[count] for r in shell):10.1f}  "
              f"{statistics.median(r[count] for r in floor):8.1f}")


if __name__ == "__main__":
    main()
