"""A page that does what the test tells it, one order at a time.

The page fetches order number n (a go-ahead of harness/steps.py), carries it
out and reports back; the test looks at the world between two orders. So a
whole scenario, with the test's own actions in between, runs in one
document, and the expectations stay in the test.

The page runs `velmoSteps.obey(prefix, async order => report)` (the
script of harness/steps.py); what an order may contain is for that page's
own script to decide. This side only numbers the orders and collects the
reports.
"""

import json

from .steps import STEPS_PATH, Steps

_CALLS_PAGE = """<!doctype html>
<meta charset="utf-8"><title>panel</title>
<script src="%(steps)s"></script>
<script>
"use strict";
(async function () {
  const PREFIX = %(prefix)s;
  const shell = window.__VELMO_SHELL__;
  const events = [];
  const plain = value => value === undefined ? {undefined: true}
      : value instanceof Error ? {error: String(value)} : JSON.parse(JSON.stringify(value));
  async function call(command, args) {
    const at = Date.now();
    try {
      return {outcome: "resolved", value: plain(await shell.invoke(command, args)), at};
    } catch (error) {
      return {outcome: "rejected", value: plain(error), at};
    }
  }
  try {
    // The payload as text, so that its key order is seen too.
    await shell.listen(%(event)s, message => events.push(JSON.stringify(message.payload)));
  } catch (error) {
    await velmoSteps.reach(PREFIX + "broken", String(error));
    return;
  }
  velmoSteps.obey(PREFIX, async order => {
    const answers = [];
    for (const [command, args] of order.calls) answers.push(await call(command, args));
    if (order.settle) await velmoSteps.sleep(order.settle);
    return {answers, events: events.splice(0)};
  });
})();
</script>
"""


def calls_page(prefix, event):
    """A page whose orders are lists of page API calls, [command, args]
    each: it answers with what each call gave ({outcome, value, at}, "at"
    the page's clock in ms when it was made) and, as "events", the
    payloads of `event` that arrived meanwhile, as text."""
    return _CALLS_PAGE % {"steps": STEPS_PATH, "prefix": json.dumps(prefix), "event": json.dumps(event)}


class Puppet:
    def __init__(self, network, prefix, product=None):
        """prefix: unique among the puppets of one world; the page uses the
        same one for its step names. product: when given, waiting for a
        report ends as soon as the product has ended."""
        self._steps = Steps(network)
        self._prefix = prefix
        self._product = product
        self._next = 0

    def tell(self, order):
        """Give the page its next order without waiting for a report (an
        order that ends the document, say)."""
        self._steps.go(f"{self._prefix}order-{self._next}", order)
        self._next += 1

    def run(self, order, timeout=60):
        """Give the page its next order and return its report."""
        number = self._next
        self.tell(order)
        return self.reached(f"report-{number}", timeout)

    def reached(self, name, timeout=60):
        """The data of the page's step `name` (an order's report, or one the
        page sends on its own)."""
        return self._steps.reached(self._prefix + name, timeout, self._product_ended)

    def _product_ended(self):
        if self._product is not None and not self._product.running():
            return "the program has ended"
        return None
