"""How builds with other panel addresses start: the placeholder page, or a
fatal stop before any window."""

import signal
import time

import harness
from harness import pages

TITLE = "آب و فاضلاب"
PANEL = "https://app.velmo.example/app/raviv-utilities?standalone=1"
# Served at the panel address, so that a build which wrongly went to the
# network would show colour instead of a blank page.
PANEL_COLOUR = (160, 32, 64)
# Long enough for a wrongly started load to reach the proxy and paint.
SETTLE_SECONDS = 3
FATAL_PREFIX = "invalid VELMO_PANEL_URL: "


class StartUp(harness.E2ETestCase):
    @classmethod
    def sites(cls):
        sites = harness.Sites()
        sites.add(PANEL, pages.solid_page("panel", PANEL_COLOUR))
        return sites

    def test_addresses_not_starting_with_http_show_the_blank_placeholder(self):
        # "" and "HTTPS://..." (the test is case-sensitive) both mean the
        # shell's own empty index page; nothing goes to the network.
        for variant in ("velmo-desktop-empty-url", "velmo-desktop-upper-url"):
            with self.subTest(variant=variant):
                proxied_before = len(self.network.proxied)
                product = self.start(variant)
                window = self.x.wait_for_window(product.pid)
                self.assertEqual(self.x.title(window), TITLE)
                time.sleep(SETTLE_SECONDS)

                self.assertTrue(product.running(), "the program ended by itself")
                self.assertEqual(self.network.proxied.items()[proxied_before:], [])
                width, height, pixels = self.x.screenshot(window)
                self.assertIsNotNone(harness.uniform_colour(pixels),
                                     f"the {width}x{height} content is not blank")
                self.x.close(window)
                self.assertEqual(product.wait(20), 0)

    def test_unparsable_http_addresses_abort_at_start(self):
        cases = {
            "velmo-desktop-bad-httpfoo": "httpfoo",
            "velmo-desktop-bad-nohost": "https://",
            "velmo-desktop-bad-port": "https://app.velmo.example:99999/",
        }
        for variant, address in cases.items():
            with self.subTest(variant=variant, address=address):
                proxied_before = len(self.network.proxied)
                product = self.start(variant)
                status = product.wait(30)

                self.assertEqual(status, -signal.SIGABRT)
                first_line = product.stderr().partition("\n")[0]
                self.assertTrue(first_line.startswith(FATAL_PREFIX), repr(first_line))
                self.assertNotEqual(first_line, FATAL_PREFIX, "no name of the parse failure")
                self.assertEqual(self.network.proxied.items()[proxied_before:], [])


if __name__ == "__main__":
    harness.main()
