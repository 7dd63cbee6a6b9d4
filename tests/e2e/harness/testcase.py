"""The frame of every end-to-end test file: command line, the private
namespaces, the world a test class runs in, and diagnostics on failure.

A test file ends with `harness.main()` and is run as

    /usr/bin/python3 tests/e2e/test_<area>.py --build-dir <build> [unittest args]

It exits 77 when every test was skipped (ctest's SKIP_RETURN_CODE).
"""

import argparse
import os
import sys
import unittest

from .accessibility import Accessibility
from .display import Display
from .fakebin import FakeBin
from .product import Product
from .sandbox import Sandbox, reexec_inside_namespaces
from .servers import Network, Sites
from .window import X

E2E_DIR = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# The source tree: tests build the package from it and read its files.
SOURCE_DIR = os.path.dirname(os.path.dirname(E2E_DIR))
SKIPPED = 77
_session = None


class _Session:
    def __init__(self, build_dir):
        self.build_dir = os.path.abspath(build_dir)
        self.sandbox = Sandbox(keep_paths=(self.build_dir, SOURCE_DIR, sys.executable))

    def binary(self, name):
        return os.path.join(self.build_dir, "bin", name)


def build_dir():
    """The build tree the tests were started for."""
    return _session.build_dir


def build_setting(name):
    """A setting of the build tree as its CMake cache holds it, or None."""
    with open(os.path.join(_session.build_dir, "CMakeCache.txt"), encoding="utf-8") as cache:
        for line in cache:
            if line.startswith(name + ":"):
                return line.split("=", 1)[1].rstrip("\n")
    return None


def scratch_dir(name):
    """A new empty directory on the private /tmp."""
    path = _session.sandbox.path(name)
    os.makedirs(path)
    return path


class World:
    """What one test class runs in: a display, the network, fake programs."""

    def __init__(self, name, sites):
        self.dir = scratch_dir(name)
        self.network = Network(_session.sandbox.ca, sites)
        try:
            self.display = Display(os.path.join(self.dir, "display"))
        except BaseException:
            self.network.close()
            raise
        self.x = X(self.display)
        self.a11y = Accessibility(self.display)
        self.fakebin = FakeBin(os.path.join(self.dir, "fakebin"))

    def start(self, binary, **options):
        return Product(binary, display=self.display, network=self.network,
                       fakebin=self.fakebin, work_dir=self.dir, **options)

    def close(self):
        self.display.close()
        self.network.close()


class E2ETestCase(unittest.TestCase):
    """Subclasses describe their pages in `sites()`; every test of the class
    shares one world built from them."""

    @classmethod
    def sites(cls):
        return Sites()

    @classmethod
    def setUpClass(cls):
        cls.world = World(cls.__name__, cls.sites())
        cls.addClassCleanup(cls.world.close)
        cls.network = cls.world.network
        cls.x = cls.world.x
        cls.a11y = cls.world.a11y

    def setUp(self):
        self._products = []

    def binary(self, name):
        """Path of a built variant. A missing one fails the test, unless
        VELMO_E2E_ALLOW_MISSING=1 lets it skip."""
        path = _session.binary(name)
        if not os.access(path, os.X_OK):
            if os.environ.get("VELMO_E2E_ALLOW_MISSING") == "1":
                self.skipTest(f"{path} is not built")
            self.fail(f"{path} is not built (set VELMO_E2E_ALLOW_MISSING=1 to skip)")
        return path

    def start(self, variant="velmo-desktop", **options):
        """Start a built variant; it is stopped when the test ends."""
        return self.start_program(self.binary(variant), **options)

    def start_program(self, path, **options):
        product = self.world.start(path, **options)
        self._products.append(product)
        self.addCleanup(product.stop)
        return product

    def wait_for_report(self, name, timeout=60, missing=None):
        """The first report that a page posted under `name`; the test fails
        when none has come within `timeout` seconds."""
        report = self.network.wait_for_result(lambda r: isinstance(r, dict) and r.get("name") == name, timeout)
        self.assertIsNotNone(report, missing or f"no report from {name!r}")
        return report

    def diagnostics(self):
        parts = [p.summary() for p in getattr(self, "_products", [])]
        parts.append(self.network.summary())
        calls = self.world.fakebin.calls()
        if calls:
            parts.append("outside programs called: " + repr(calls))
        return "\n\n".join(parts)


class _DiagnosingResult(unittest.TextTestResult):
    """Prints what the product and the servers said after a failing test."""

    def startTest(self, test):
        self._failed = False
        super().startTest(test)

    def addFailure(self, test, err):
        self._failed = True
        super().addFailure(test, err)

    def addError(self, test, err):
        self._failed = True
        super().addError(test, err)

    def addSubTest(self, test, subtest, err):
        if err is not None:
            self._failed = True
        super().addSubTest(test, subtest, err)

    def stopTest(self, test):
        super().stopTest(test)
        if self._failed and hasattr(test, "diagnostics"):
            self.stream.write(f"\n===== diagnostics of {test.id()} =====\n")
            try:
                self.stream.write(test.diagnostics() + "\n")
            except Exception as error:  # a broken world must not hide the failure
                self.stream.write(f"(no diagnostics: {error})\n")
            self.stream.write("=" * 40 + "\n")
            self.stream.flush()


def main():
    parser = argparse.ArgumentParser(add_help=False)
    parser.add_argument("--build-dir", required=True)
    options, unittest_args = parser.parse_known_args()
    reexec_inside_namespaces(sys.argv)

    global _session
    _session = _Session(options.build_dir)
    runner = unittest.TextTestRunner(resultclass=_DiagnosingResult, verbosity=2)
    program = unittest.main(module="__main__", argv=[sys.argv[0], *unittest_args],
                            testRunner=runner, exit=False)
    result = program.result
    if not result.wasSuccessful():
        sys.exit(1)
    if result.skipped and len(result.skipped) >= result.testsRun:
        sys.exit(SKIPPED)
    sys.exit(0)
