#!/usr/bin/python3
"""What one refused large call costs the shell.

    /usr/bin/python3 -B bench/refused_call.py --build-dir <build> [--mib 512] [--runs 3]
                     [--kind string|buffer]

A cross-origin https iframe inside the panel (an untrusted document whose
origin is not opaque) makes one call of a command it may not use, with a
payload of --mib MiB: a string argument, or an ArrayBuffer. Meanwhile the
panel keeps making trusted calls, one after another. Measured per run:

    UI peak     the UI process's peak resident memory (VmHWM) after the run,
                and how far it rose above its peak before the call
    stall       the longest a trusted call of the panel waited for its
                answer while the refused call was under way
    refused in  from the iframe's invoke() to its rejection

The panel and the iframe share one web process and its main thread, so the
stall includes what that process spends on the payload before it leaves.
"""

import argparse
import json
import os
import statistics
import sys

BENCH_DIR = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, BENCH_DIR)

import run as bench  # noqa: E402  (also puts the harness on the path)
from harness import steps  # noqa: E402
from harness.product import Product  # noqa: E402
from harness.sandbox import reexec_inside_namespaces  # noqa: E402

FRAME = "https://evil.test/p/refused-large"
COMMAND = "velmo_update_chunk"
TRUSTED = bench.INVOKE_COMMAND

_PANEL = """<!doctype html><meta charset="utf-8"><title>refused call</title>
<script src="%(steps)s"></script><body><script>
(async () => {
  const CONFIG = %(config)s;
  const api = window.__VELMO_SHELL__;
  const now = () => performance.now();
  const frame = document.createElement("iframe");
  const ready = new Promise(resolve => addEventListener("message", e => {
    if (e.data && e.data.ready) resolve();
  }));
  frame.src = CONFIG.frame;
  document.body.appendChild(frame);
  await ready;
  await velmoSteps.reach("baseline-" + CONFIG.run);
  await velmoSteps.waitFor("baseline-" + CONFIG.run);

  const refused = new Promise(resolve => addEventListener("message", e => {
    if (e.data && e.data.refused !== undefined) resolve(e.data);
  }));
  let done = false, calls = 0, longest = 0, answer = null;
  const trusted = (async () => {
    while (!done) {
      const began = now();
      answer = await api.invoke(CONFIG.trusted, {});
      longest = Math.max(longest, now() - began);
      calls++;
    }
  })();
  await velmoSteps.sleep(200);
  frame.contentWindow.postMessage({go: true}, "*");
  const result = await refused;
  // The trusted calls go on a little, so that one waiting behind the
  // refused call is counted.
  await velmoSteps.sleep(500);
  done = true;
  await trusted;
  await velmoSteps.reach("measured-" + CONFIG.run,
                         {refused: result.refused, refused_ms: result.ms,
                          stall_ms: longest, trusted_calls: calls, trusted_answer: answer});
})().catch(e => velmoSteps.reach("measured-" + %(run)d, {error: String(e)}));
</script></body>"""

_FRAME = """<!doctype html><meta charset="utf-8"><title>stranger</title><body><script>
(async () => {
  const CONFIG = %(config)s;
  const api = window.__VELMO_SHELL__;
  // Made before the panel starts timing: what the page spends on its own
  // payload is not the shell's cost.
  let payload;
  if (CONFIG.kind === "buffer") {
    payload = new Uint8Array(CONFIG.bytes).fill(65).buffer;
  } else {
    payload = "A".repeat(CONFIG.bytes);
    payload.charCodeAt(CONFIG.bytes - 1);  // a flat string, not a rope
  }
  addEventListener("message", async e => {
    if (!e.data || !e.data.go) return;
    const began = performance.now();
    let refused;
    try {
      refused = {resolved: await api.invoke(CONFIG.command, payload)};
    } catch (error) {
      refused = error;
    }
    parent.postMessage({refused, ms: performance.now() - began}, "*");
  });
  parent.postMessage({ready: true}, "*");
})();
</script></body>"""


def memory(pid):
    fields = {}
    with open(f"/proc/{pid}/status", encoding="ascii") as status:
        for line in status:
            key, _, value = line.partition(":")
            if key in ("VmHWM", "VmRSS"):
                fields[key] = int(value.split()[0]) / 1024  # MiB
    return fields


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build-dir", default=os.path.join(bench.ROOT, "build"))
    parser.add_argument("--mib", type=int, default=512)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--kind", choices=("string", "buffer"), default="string")
    options = parser.parse_args()
    build_dir = os.path.abspath(options.build_dir)
    if not os.access(os.path.join(build_dir, "bin", bench.SHELL), os.X_OK):
        sys.exit(f"refused_call: no {bench.SHELL} in {build_dir}/bin")
    reexec_inside_namespaces(sys.argv)

    world = bench.World(build_dir)
    steps.add_routes(world.sites)
    turns = steps.Steps(world.network)
    frame_config = {"command": COMMAND, "kind": options.kind, "bytes": options.mib * bench.MIB}
    world.sites.add(FRAME, _FRAME % {"config": json.dumps(frame_config)})
    rows = []
    try:
        for number in range(options.runs):
            config = {"run": number, "frame": FRAME, "trusted": TRUSTED}
            world.sites.add(bench.PANEL, _PANEL % {"steps": steps.STEPS_PATH, "config": json.dumps(config),
                                                   "run": number})
            product = Product(world.binary(bench.SHELL), display=world.display, network=world.network,
                              fakebin=world.fakebin, work_dir=world.sandbox.path("runs"))
            try:
                turns.reached(f"baseline-{number}", timeout=120, abandon=lambda: None if product.running()
                              else "the shell ended")
                before = memory(product.pid)
                turns.go(f"baseline-{number}")
                report = turns.reached(f"measured-{number}", timeout=300,
                                       abandon=lambda: None if product.running() else "the shell ended")
                after = memory(product.pid)
            except AssertionError as error:
                sys.exit(f"refused_call: {error}\n{product.summary()}")
            finally:
                product.stop()
            if "error" in report:
                sys.exit(f"refused_call: the page failed: {report['error']}")
            row = dict(report, hwm_before=before["VmHWM"], hwm_after=after["VmHWM"],
                       rise=after["VmHWM"] - before["VmHWM"])
            rows.append(row)
            bench.progress(f"  run {number + 1}: UI peak {row['hwm_after']:7.1f} MiB (+{row['rise']:.1f}), "
                           f"stall {row['stall_ms']:7.0f} ms, refused in {row['refused_ms']:7.0f} ms "
                           f"({row['trusted_calls']} trusted calls answered {row['trusted_answer']!r}); "
                           f"refusal {row['refused']!r}")
    finally:
        world.close()

    def median(key):
        return statistics.median(row[key] for row in rows)

    print(f"\none refused {options.mib} MiB {options.kind} call from a cross-origin iframe, "
          f"medians of {len(rows)} runs:")
    print(f"  UI process peak (VmHWM)   {median('hwm_after'):8.1f} MiB  (+{median('rise'):.1f} MiB over "
          f"its peak before the call)")
    print(f"  panel's longest wait      {median('stall_ms'):8.0f} ms")
    print(f"  refused call answered in  {median('refused_ms'):8.0f} ms")


if __name__ == "__main__":
    main()
