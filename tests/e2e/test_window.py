"""The main window of the default build: what opens, its sizes, and how
closing it ends the program."""

import harness
from harness import PANEL, PANEL_ORIGIN, PANEL_TARGET, pages

TITLE = "آب و فاضلاب"
# The panel page is this colour edge to edge, so a screenshot tells whether
# the window shows it.
PANEL_COLOUR = (32, 96, 160)
INITIAL_SIZE = (1280, 800)
MINIMUM_SIZE = (480, 360)


class MainWindow(harness.E2ETestCase):
    @classmethod
    def sites(cls):
        sites = harness.Sites()
        sites.add(PANEL, pages.solid_page("panel", PANEL_COLOUR))
        return sites

    def wait_for_panel_request(self, after=0):
        """Wait for a request of the panel address, the query included,
        beyond the first `after` requests the server saw."""
        return self.network.requests.wait_for(
            lambda r: r["origin"] == PANEL_ORIGIN
            and r["target"] == PANEL_TARGET, 30, start=after)

    def test_opens_one_maximised_window_on_the_panel_with_fixed_sizes(self):
        product = self.start()
        window = self.x.wait_for_window(product.pid)

        self.assertEqual(self.x.title(window), TITLE)
        self.assertTrue(harness.wait_until(lambda: self.x.is_maximised(window), 10),
                        f"never maximised; state: {self.x.states(window)}")
        self.assertIsNotNone(self.wait_for_panel_request(), "the panel address was never requested")
        shown = harness.wait_until(
            lambda: harness.uniform_colour(self.x.screenshot(window)[2]) == PANEL_COLOUR, 20)
        self.assertTrue(shown, "the window never showed the panel page")
        self.assertEqual(self.x.visible_windows(product.pid), [window])
        self.assertEqual(self.x.managed_windows(product.pid), [window])

        self.x.unmaximise(window)
        restored = harness.wait_until(lambda: self.x.inner_size(window) == INITIAL_SIZE, 10)
        self.assertTrue(restored, f"un-maximised inner size is {self.x.inner_size(window)}")

        self.assertEqual(self.x.minimum_size(window), MINIMUM_SIZE)
        self.x.request_size(window, 100, 100)
        # The manager answers the request with a size the hints allow; wait
        # for that answer, then look.
        harness.wait_until(lambda: self.x.inner_size(window) != INITIAL_SIZE, 5)
        width, height = self.x.inner_size(window)
        self.assertGreaterEqual(width, MINIMUM_SIZE[0])
        self.assertGreaterEqual(height, MINIMUM_SIZE[1])

    def test_closing_the_window_ends_with_status_0(self):
        # The program takes no command-line arguments: neither its own option
        # parsing nor the toolkit's may act on them.
        for args in ([], ["--foo", "bar"], ["--help"], ["--display=:99"]):
            with self.subTest(args=args):
                seen = len(self.network.requests)
                product = self.start(args=args)
                window = self.x.wait_for_window(product.pid)
                self.assertIsNotNone(self.wait_for_panel_request(after=seen))
                self.x.close(window)
                self.assertEqual(product.wait(20), 0)


if __name__ == "__main__":
    harness.main()
