"""End-to-end test harness: the real product in a real window, reaching
https test origins through a proxy, inside private namespaces."""

from .accessibility import plain
from .product import APP_ID, PACKAGE_SETTINGS, PANEL, PANEL_ORIGIN, PANEL_TARGET
from .servers import Hangup, Sites, Stream
from .testcase import E2ETestCase, build_dir, main, scratch_dir
from .window import uniform_colour, wait_until

__all__ = ["APP_ID", "E2ETestCase", "Hangup", "PACKAGE_SETTINGS", "PANEL", "PANEL_ORIGIN", "PANEL_TARGET", "Sites", "Stream", "build_dir",
           "main", "plain", "scratch_dir", "uniform_colour", "wait_until"]
