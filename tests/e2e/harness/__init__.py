"""End-to-end test harness: the real product in a real window, reaching
https test origins through a proxy, inside private namespaces."""

from .product import PANEL, PANEL_ORIGIN, PANEL_TARGET
from .servers import Hangup, Sites, Stream
from .testcase import E2ETestCase, build_dir, main, scratch_dir
from .window import uniform_colour, wait_until

__all__ = ["E2ETestCase", "Hangup", "PANEL", "PANEL_ORIGIN", "PANEL_TARGET", "Sites", "Stream", "build_dir",
           "main", "scratch_dir", "uniform_colour", "wait_until"]
