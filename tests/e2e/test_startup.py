"""How builds with other panel addresses start: the placeholder page, or a
fatal stop before any window."""

import signal
import time

import harness
from harness import PANEL, pages

TITLE = "آب و فاضلاب"
# Served at the panel address, so that a build which wrongly went to the
# network would show colour instead of a blank page.
PANEL_COLOUR = (160, 32, 64)
# Long enough for a wrongly started load to reach the proxy and paint.
SETTLE_SECONDS = 3
FATAL_PREFIX = "invalid VELMO_PANEL_URL: "
# The address velmo-desktop-odd-url is built with (tests/CMakeLists.txt), as
# the URL standard serialises it: spaces and quotes percent-encoded, "{"
# and "}" too in the path, a backslash read as "/" in the path but kept in
# the query and the fragment, the Persian letters as UTF-8, the rest as it
# was written.
ODD_PATH = ("/app/odd%20path/%22quoted%22/back;semi$dollar@VELMO_APP_HOST@$%7BVELMO_APP_HOST%7D"
            "/%D8%A2%D8%A8")
ODD_QUERY = "?standalone=1&q=%22a%20b%22\\c;d??=e"
ODD_FRAGMENT = "#/reports/%22x%20y%22\\z"
ODD_PAGE = """<!doctype html><meta charset="utf-8"><title>odd</title>
<script>
fetch("/__result", {method: "POST", body: JSON.stringify({name: "odd-panel", href: location.href})});
</script>
"""


class StartUp(harness.E2ETestCase):
    @classmethod
    def sites(cls):
        sites = harness.Sites()
        sites.add(PANEL, pages.solid_page("panel", PANEL_COLOUR))
        sites.add("https://app.velmo.example" + ODD_PATH, ODD_PAGE)
        return sites

    def test_an_address_with_every_character_a_build_could_mangle_opens_exactly(self):
        product = self.start("velmo-desktop-odd-url")
        report = self.wait_for_report("odd-panel", 60, "the page at the serialised address never reported")
        self.assertEqual(report["href"], "https://app.velmo.example" + ODD_PATH + ODD_QUERY + ODD_FRAGMENT)
        # What went over the wire: the path and the query, the fragment stays
        # in the window.
        targets = [r["target"] for r in self.network.requests.items()
                   if r["origin"] == "https://app.velmo.example" and r["method"] == "GET"]
        self.assertEqual(targets, [ODD_PATH + ODD_QUERY])
        self.x.close(self.x.wait_for_window(product.pid))
        self.assertEqual(product.wait(20), 0)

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

    def test_an_update_key_that_is_not_a_minisign_key_aborts_at_start(self):
        # Built with 56 characters of base64 that carry a signature's tag
        # (tests/CMakeLists.txt): it configures, but cannot check anything.
        proxied_before = len(self.network.proxied)
        product = self.start("velmo-desktop-bad-update-key")
        self.assertEqual(product.wait(30), -signal.SIGABRT)
        self.assertEqual(product.stderr().partition("\n")[0],
                         "error while running velmo desktop shell: VELMO_UPDATE_PUBLIC_KEY: "
                         "not a minisign public key: its algorithm tag is not \"Ed\"")
        self.assertEqual(self.network.proxied.items()[proxied_before:], [])


if __name__ == "__main__":
    harness.main()
