"""A page and its test taking turns.

Some scenarios need the test to act between two things a page does: look at
what an outside program recorded, delete a file. The page
tells the test it reached a step by POSTing {"step": name, "data": ...} to
/__result, then waits until the test publishes the step's go-ahead at
/__go/<name> on every origin; the go-ahead may carry JSON for the page.

Step names are the page's to choose; they must be unique within one world,
because reports and go-aheads stay for the world's life.

In the page (the script is served at STEPS_PATH on every origin):

    await velmoSteps.reach("chunk-sent", {path});    // report
    const said = await velmoSteps.waitFor("chunk-sent");  // wait for the go-ahead
    velmoSteps.obey(prefix, async order => report);  // see puppet.py
"""

import json
import time

STEPS_PATH = "/__steps.js"
GO_PATH = "/__go/"
# Longer than any step a test waits for: a page that waits in vain must not
# give up before the test has failed and printed its diagnostics.
PAGE_WAIT_MS = 120000
# How often a wait asks whether to give up.
_ABANDON_SLICE = 0.5

_SCRIPT = """\
// Reports steps to the test and waits for its go-ahead.
(function () {
  "use strict";
  const GO = %(go)s;
  const WAIT_MS = %(wait)d;
  const sleep = ms => new Promise(resolve => setTimeout(resolve, ms));

  async function reach(name, data) {
    await fetch("/__result", {method: "POST", cache: "no-store",
                              body: JSON.stringify({step: name, data: data === undefined ? null : data})});
  }

  async function waitFor(name) {
    const deadline = Date.now() + WAIT_MS;
    while (Date.now() < deadline) {
      try {
        const answer = await fetch(GO + encodeURIComponent(name), {cache: "no-store"});
        if (answer.ok) return JSON.parse(await answer.text());
      } catch (e) {
        // The server is busy or the connection dropped: ask again.
      }
      await sleep(100);
    }
    throw new Error("no go-ahead for step " + name);
  }

  window.velmoSteps = {
    reach,
    waitFor,
    sleep,
    // The page side of harness/puppet.py: carry out order after order.
    async obey(prefix, carryOut) {
      for (let number = 0; ; number++) {
        const order = await waitFor(prefix + "order-" + number);
        let report;
        try {
          report = await carryOut(order);
        } catch (e) {
          report = {error: String(e)};
        }
        await reach(prefix + "report-" + number, report);
      }
    },
  };
})();
"""


def script():
    return _SCRIPT % {"go": json.dumps(GO_PATH), "wait": PAGE_WAIT_MS}


def add_routes(sites):
    sites.add("*" + STEPS_PATH, script(), "text/javascript; charset=utf-8")


class Steps:
    def __init__(self, network):
        self._network = network

    def reached(self, name, timeout=60, abandon=None):
        """The data the page sent with step `name`. Fails when it has not
        come after timeout, or as soon as abandon() gives a reason."""
        def sent(item):
            return isinstance(item["report"], dict) and item["report"].get("step") == name

        deadline = time.monotonic() + timeout
        while True:
            item = self._network.results.wait_for(
                sent, max(0, min(_ABANDON_SLICE, deadline - time.monotonic())))
            reason = abandon() if item is None and abandon is not None else None
            if item is None and (reason or time.monotonic() >= deadline):
                # A report may have come in just before the reason.
                item = self._network.results.wait_for(sent, 0)
                if item is None:
                    raise AssertionError(f"the page never reached step {name!r}"
                                         + (f": {reason}" if reason else ""))
            if item is not None:
                return item["report"].get("data")

    def go(self, name, data=None):
        """Let the page go on from step `name`, giving it `data`."""
        self._network.sites.add("*" + GO_PATH + name, json.dumps(data),
                                "application/json")
