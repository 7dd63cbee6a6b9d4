"""End-to-end test harness: the real product in a real window, reaching
https test origins through a proxy, inside private namespaces."""

from .accessibility import plain
from .files import home_with_downloads, listing
from .product import APP_ID, PACKAGE_SETTINGS, PANEL, PANEL_ORIGIN, PANEL_TARGET, sanitizer_env
from .servers import Hangup, Sites, Stream
from .testcase import E2ETestCase, build_dir, build_setting, main, scratch_dir
from .window import uniform_colour, wait_until

__all__ = ["APP_ID", "E2ETestCase", "Hangup", "PACKAGE_SETTINGS", "PANEL", "PANEL_ORIGIN", "PANEL_TARGET", "Sites", "Stream", "build_dir",
           "build_setting", "home_with_downloads", "listing", "main", "plain", "sanitizer_env", "scratch_dir", "uniform_colour", "wait_until"]
