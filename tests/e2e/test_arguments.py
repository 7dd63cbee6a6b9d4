"""What crosses for a call's arguments, seen from real pages in the real
window: a DataView goes as the bytes it views, as a typed array does, and
arguments that have no JSON text (a BigInt, a cycle, a toJSON that throws)
reject the call with a string, as every failure does: the refusal for a
name the caller may not call, a text that says why otherwise. The calls
around such a call are made in their order.
"""

import os

import harness
from harness import PANEL

FRAME = "https://evil.test/p/arguments"
REPORT_TIMEOUT = 60
NOT_JSON = "arguments are not JSON"

# Each answer with the kind of its value, so that an Error object cannot
# pass for a string.
_CALL = r"""
  const shell = window.__VELMO_SHELL__;
  const seen = value => ({type: typeof value, value: value === null || typeof value === "string"
      || typeof value === "boolean" || typeof value === "number" ? value : String(value)});
  const call = (command, args) => shell.invoke(command, args).then(
    value => Object.assign({outcome: "resolved"}, seen(value)),
    error => Object.assign({outcome: "rejected"}, seen(error)));
  const cycle = {};
  cycle.self = cycle;
  const unwritable = {toJSON() { throw new Error("no"); }};
"""

_FRAME = """<!doctype html><meta charset="utf-8"><title>stranger</title><script>
(async () => {
  %(call)s
  parent.postMessage({stranger: {
    "a BigInt": await call("tts_speak", {text: 1n}),
    "a cycle": await call("velmo_update_begin", cycle),
  }}, "*");
})();
</script>"""

_PANEL = """<!doctype html><meta charset="utf-8"><title>panel</title><body><script>
(async () => {
  %(call)s
  const results = {};
  const bytes = new Uint8Array([65, 66, 67, 68, 69, 70]).buffer;
  results["a DataView for a keyed command"] = await call("velmo_update_chunk", new DataView(bytes, 1, 3));
  results["a DataView for a command without keys"] = await call("tts_available", new DataView(bytes));
  results["a BigInt"] = await call("tts_speak", {text: "hi", rate: 1n});
  results["a cycle"] = await call("velmo_update_begin", cycle);
  results["a toJSON that throws"] = await call("tts_stop", unwritable);
  results["a refused name"] = await call("TTS_STOP", {text: 1n});
  results["a name that is not a string"] = await call({toString() { throw new Error("no"); }}, {});
  // Made without waiting: the calls around it keep their order.
  results.order = await Promise.all([
    call("velmo_update_begin", {filename: "order.deb"}), call("velmo_update_chunk", {data: "QUJD"}),
    call("velmo_update_chunk", {data: 2n}), call("velmo_update_chunk", {data: "REVG"})]);
  // An event's payload is sent on whole: kept to the depth the shell
  // reads, and with integers of any length as the numbers they are.
  const nested = depth => { let v = 1; for (let i = 0; i < depth; i++) v = [v]; return v; };
  const depthOf = v => { let d = 0; for (; Array.isArray(v); v = v[0]) d++; return d; };
  const heard = [];
  await shell.listen("deep", message => heard.push(message.payload));
  results["emit 511 levels"] = await call("shell.event.emit", {event: "deep", payload: nested(511)});
  results["emit 512 levels"] = await call("shell.event.emit", {event: "deep", payload: nested(512)});
  results["emit a long integer"] = await call("shell.event.emit", {event: "deep", payload: {n: -1e19}});
  await new Promise(resolve => setTimeout(resolve, 300));
  results.heard = heard.map(payload => Array.isArray(payload) ? {depth: depthOf(payload)} : payload);
  const frame = document.createElement("iframe");
  frame.src = "%(frame)s";
  results.stranger = await new Promise(resolve => {
    addEventListener("message", e => { if (e.data && e.data.stranger) resolve(e.data.stranger); });
    document.body.appendChild(frame);
  });
  await fetch("/__result", {method: "POST", body: JSON.stringify({name: "panel", results})});
})();
</script></body>"""


def resolved(value):
    kinds = {str: "string", int: "number", bool: "boolean", type(None): "object"}
    return {"outcome": "resolved", "type": kinds[type(value)], "value": value}


def rejected(text):
    return {"outcome": "rejected", "type": "string", "value": text}


def refusal(command):
    return rejected(f"Command {command} not allowed by ACL")


class Arguments(harness.E2ETestCase):
    @classmethod
    def sites(cls):
        sites = harness.Sites()
        fill = {"call": _CALL, "frame": FRAME}
        sites.add(PANEL, _PANEL % fill)
        sites.add(FRAME, _FRAME % fill)
        return sites

    def test_every_argument_crosses_as_what_it_is_or_fails_with_a_string(self):
        self.world.fakebin.add("spd-say", "exit 0")
        tmpdir = os.path.join(self.world.dir, "tmp")
        os.makedirs(tmpdir)
        self.start(tmpdir=tmpdir)
        results = self.wait_for_report("panel", REPORT_TIMEOUT)["results"]

        expected = {
            "a DataView for a keyed command": rejected(
                "invalid args `data` for command `velmo_update_chunk`: command velmo_update_chunk expected a "
                "value for key data but the IPC call used a bytes payload"),
            "a DataView for a command without keys": resolved(True),
            "a BigInt": rejected(NOT_JSON),
            "a cycle": rejected(NOT_JSON),
            "a toJSON that throws": rejected(NOT_JSON),
            "a refused name": refusal("TTS_STOP"),
            "a name that is not a string": rejected("command name is not a string"),
        }
        for row, answer in expected.items():
            with self.subTest(row=row):
                self.assertEqual(results.get(row), answer)
        with self.subTest("events"):
            self.assertEqual(results["emit 511 levels"], resolved(None))
            self.assertEqual(results["emit 512 levels"], rejected("event payload nested deeper than 511 levels"))
            self.assertEqual(results["emit a long integer"], resolved(None))
            self.assertEqual(results["heard"], [{"depth": 511}, {"n": -1e19}])
        installer = os.path.join(tmpdir, "velmo-update", "order.deb")
        self.assertEqual(results["order"], [resolved(installer), resolved(3), rejected(NOT_JSON), resolved(6)])
        with open(installer, "rb") as stored:
            self.assertEqual(stored.read(), b"ABCDEF")
        self.assertEqual(results["stranger"], {"a BigInt": refusal("tts_speak"),
                                               "a cycle": refusal("velmo_update_begin")})
        # Neither the BigInt's speech nor the stop went as a call.
        self.assertEqual([argv for argv in self.world.fakebin.calls() if argv[0] == "spd-say"], [])


if __name__ == "__main__":
    harness.main()
