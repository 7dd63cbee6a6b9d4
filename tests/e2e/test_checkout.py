"""The suite holds wherever a checkout lies: a copy of this one, under a
directory in /tmp that only its owner may enter and at a path with a space
in it, passes the package test and the Wayland test, and builds a package
that is byte for byte the one this tree builds.

    /usr/bin/python3 -B tests/e2e/test_checkout.py --build-dir <build>

/tmp is where the harness hides the host's files from the tests, so the
harness must keep this copy visible; a directory only its owner may enter
is what sway's unprivileged user cannot reach. The copy gets the sources
and, as its build tree, copies of the two programs the tests start and of
the extension; its package is built from scratch in that tree, while this
tree builds its own in <build>/package-release."""

import argparse
import filecmp
import glob
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

import harness

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
BUILD_DIR = None
PROGRAMS = ("velmo-desktop", "velmo-desktop-empty-url")
PACKAGE_SETTINGS = harness.PACKAGE_SETTINGS
# Each package build: the other end-to-end tests run beside this one.
JOBS = "4"


def copy_sources(source, target):
    """The checkout's files, without its build trees, its history and the
    editor's index (.cache)."""
    def leave_out(directory, names):
        return {name for name in names
                if name in (".git", ".cache", "__pycache__")
                or os.path.isfile(os.path.join(directory, name, "CMakeCache.txt"))}
    shutil.copytree(source, target, symlinks=True, ignore=leave_out)


def copy_programs(build_dir, target):
    """What the copy's tests start: the programs, and the extension where
    they look for it, beside them as in a build tree."""
    os.makedirs(os.path.join(target, "bin"))
    for name in PROGRAMS:
        shutil.copy2(os.path.join(build_dir, "bin", name), os.path.join(target, "bin"))
    extensions = glob.glob(os.path.join(build_dir, "lib", "**", "web-extensions"), recursive=True)
    if len(extensions) != 1:
        raise AssertionError(f"no single extension directory in {build_dir}/lib: {extensions}")
    shutil.copytree(extensions[0], os.path.join(target, os.path.relpath(extensions[0], build_dir)))


def tail(text, limit=6000):
    return text if len(text) <= limit else "[...]\n" + text[-limit:]


class Checkout(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.private = tempfile.mkdtemp(prefix="velmo-checkout-", dir="/tmp")
        os.chmod(cls.private, 0o700)
        cls.addClassCleanup(shutil.rmtree, cls.private, True)
        cls.copy = os.path.join(cls.private, "a checkout")
        copy_sources(ROOT, cls.copy)
        cls.copy_build = os.path.join(cls.copy, "build")
        copy_programs(BUILD_DIR, cls.copy_build)
        # This tree's own package, built while the copy's tests run.
        cls.own_log = open(os.path.join(cls.private, "package.log"), "w+")
        cls.addClassCleanup(cls.own_log.close)
        cls.own_build = subprocess.Popen(
            [os.path.join(ROOT, "scripts", "package.sh"), *PACKAGE_SETTINGS], stdout=subprocess.PIPE, stderr=cls.own_log, text=True,
            env=dict(os.environ, VELMO_JOBS=JOBS,
                     VELMO_PACKAGE_BUILD_DIR=os.path.join(BUILD_DIR, "package-release")))
        cls.addClassCleanup(cls.stop, cls.own_build)

    @staticmethod
    def stop(process):
        if process.poll() is None:
            process.kill()
            process.wait()
        process.stdout.close()

    def run_copys_test(self, name):
        ran = subprocess.run([sys.executable, "-B", os.path.join(self.copy, "tests", "e2e", name),
                              "--build-dir", self.copy_build], capture_output=True, text=True)
        self.assertEqual(ran.returncode, 0, f"{name} failed in {self.copy}:\n{tail(ran.stdout + ran.stderr)}")

    def own_package(self):
        out, _ = self.own_build.communicate()
        self.own_log.seek(0)
        self.assertEqual(self.own_build.returncode, 0, "scripts/package.sh failed:\n" + tail(self.own_log.read()))
        return out.strip().splitlines()[-1]

    def test_the_package_test_passes_and_its_package_is_this_trees(self):
        self.run_copys_test("test_package.py")
        copied = glob.glob(os.path.join(self.copy_build, "package-release", "*.deb"))
        self.assertEqual(len(copied), 1, copied)
        own = self.own_package()
        self.assertEqual(os.path.basename(copied[0]), os.path.basename(own))
        self.assertTrue(filecmp.cmp(copied[0], own, shallow=False),
                        f"{copied[0]} and {own} differ")

    def test_the_wayland_test_passes(self):
        self.run_copys_test("test_wayland.py")


if __name__ == "__main__":
    parser = argparse.ArgumentParser(add_help=False)
    parser.add_argument("--build-dir", required=True)
    options, rest = parser.parse_known_args()
    BUILD_DIR = os.path.abspath(options.build_dir)
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)
