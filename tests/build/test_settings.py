"""Build settings as a user gives them on the command line: any address the
URL standard takes configures, builds and reaches the program byte for
byte; text that cannot be an address, or an update key that cannot be the
base64 line of a minisign.pub file, stops the configure step with a message
that says why.

    /usr/bin/python3 -B tests/build/test_settings.py --build-dir <build>

Configures a scratch tree inside <build> and compiles only the sources that
carry the address."""

import argparse
import json
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
BUILD_DIR = None
# Everything that could go wrong on the way into C++: a fragment, quotes,
# backslashes, spaces, ";" (CMake's list separator), "$", "${...}" and
# "@...@" (CMake's and configure_file's substitutions), "??=" (an old
# trigraph), "#" (which -D definitions drop) and non-ASCII text.
ODD_ADDRESS = ('https://app.example.com/a b/"q"\\p;s$d@VELMO_APP_HOST@${VELMO_APP_HOST}/آب'
               '?x="1 2"\\y;z??=w#/reports/"r"\\t')
# The base64 line of a minisign.pub file.
UPDATE_KEY = "RWQZek+n7ZggTgJbIFbp0NuwqSXPfjCi9Y3qfZbkSc4b0ATHJoc4H8DP"
KEY_EXPECTED = (b"VELMO_UPDATE_PUBLIC_KEY must be empty or the base64 line of a minisign.pub file "
                b"(its second line, 56 characters of standard base64); ")


class BuildSettings(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tree = tempfile.mkdtemp(prefix="settings-", dir=BUILD_DIR)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tree, ignore_errors=True)

    def configure(self, address, update_key=b""):
        # Every setting given each time: the cache keeps what a run before was given.
        return subprocess.run(
            [b"cmake", b"-S", os.fsencode(ROOT), b"-B", os.fsencode(self.tree), b"-G", b"Ninja",
             b"-DVELMO_BUILD_TESTS=OFF", b"-DVELMO_BUILD_BENCH=ON",
             b"-DVELMO_PANEL_URL=" + _bytes(address), b"-DVELMO_UPDATE_PUBLIC_KEY=" + _bytes(update_key)],
            capture_output=True)

    def test_what_cannot_be_an_address_stops_the_configure_step(self):
        cases = {
            b"https://a.example/\nb": b"VELMO_PANEL_URL holds a control character (byte 0x0A at byte 18)",
            b"https://a.example/\tb": b"VELMO_PANEL_URL holds a control character (byte 0x09 at byte 18)",
            b"https://a.example/\x7f": b"VELMO_PANEL_URL holds a control character (byte 0x7F at byte 18)",
            b"https://a.example/\xff": b"VELMO_PANEL_URL is not UTF-8 text (an ill-formed sequence at byte 18)",
            # Truncated, a surrogate, an overlong "/".
            b"https://a.example/\xd8": b"VELMO_PANEL_URL is not UTF-8 text (an ill-formed sequence at byte 18)",
            b"https://a.example/\xed\xa0\x80": b"VELMO_PANEL_URL is not UTF-8 text (an ill-formed sequence at byte 18)",
            b"https://a.example/x\xc0\xaf": b"VELMO_PANEL_URL is not UTF-8 text (an ill-formed sequence at byte 19)",
        }
        for address, message in cases.items():
            with self.subTest(address=address):
                configured = self.configure(address)
                self.assertNotEqual(configured.returncode, 0)
                self.assertIn(message, configured.stderr.replace(b"\n  ", b" "))

    def test_what_cannot_be_a_minisign_public_key_stops_the_configure_step(self):
        cases = {
            UPDATE_KEY[:-1]: KEY_EXPECTED + b"this one is 55 characters long",
            UPDATE_KEY + "AAAA": KEY_EXPECTED + b"this one is 60 characters long",
            # The whole minisign.pub file, the URL-safe alphabet, padding.
            "untrusted comment: minisign public key 4E2098EDA74F7A19\n" + UPDATE_KEY:
                KEY_EXPECTED + b"this one holds other characters",
            UPDATE_KEY.replace("+", "-"): KEY_EXPECTED + b"this one holds other characters",
            UPDATE_KEY[:-2] + "==": KEY_EXPECTED + b"this one holds other characters",
            " " + UPDATE_KEY: KEY_EXPECTED + b"this one holds other characters",
        }
        for key, message in cases.items():
            with self.subTest(key=key):
                configured = self.configure("https://app.velmo.example/", key)
                self.assertNotEqual(configured.returncode, 0)
                self.assertIn(message, b" ".join(configured.stderr.split()))

    def test_an_odd_address_and_an_update_key_build_and_reach_the_program_exactly(self):
        configured = self.configure(ODD_ADDRESS, UPDATE_KEY)
        self.assertEqual(configured.returncode, 0, configured.stderr.decode(errors="replace"))
        # The program's definition of the address and the benchmark's, each
        # compiled alone with the tree's own command (ninja would first build
        # everything the targets depend on): the literal in the object holds
        # exactly the bytes given, ended by the one NUL the compiler adds.
        with open(os.path.join(self.tree, "compile_commands.json")) as listing:
            commands = {os.path.basename(c["file"]): c for c in json.load(listing)}
        expected = {"velmo-desktop-settings.cpp": (ODD_ADDRESS, UPDATE_KEY),
                    "velmo-bench-url-parse-settings.cpp": (ODD_ADDRESS,)}
        for source, values in expected.items():
            with self.subTest(source=source):
                argv = shlex.split(commands[source]["command"])
                directory = commands[source]["directory"]
                compiled = subprocess.run(argv, cwd=directory, capture_output=True, text=True)
                self.assertEqual(compiled.returncode, 0, compiled.stderr[-4000:])
                with open(os.path.join(directory, argv[argv.index("-o") + 1]), "rb") as output:
                    compiled_bytes = output.read()
                for value in values:
                    self.assertIn(value.encode() + b"\0", compiled_bytes)


class DefaultAddress(unittest.TestCase):
    """A tree configured again, as scripts/package.sh does with its own."""

    def setUp(self):
        self.tree = tempfile.mkdtemp(prefix="default-address-", dir=BUILD_DIR)
        self.addCleanup(shutil.rmtree, self.tree, True)

    def address_after(self, *settings):
        configured = subprocess.run(
            ["cmake", "-S", ROOT, "-B", self.tree, "-G", "Ninja", "-DVELMO_BUILD_TESTS=OFF",
             "-DVELMO_BUILD_BENCH=OFF", *settings], capture_output=True, text=True)
        self.assertEqual(configured.returncode, 0, configured.stderr)
        # What the program is built to open: its generated definition.
        with open(os.path.join(self.tree, "src", "app", "velmo-desktop-settings.cpp")) as source:
            found = re.search(r'kPanelAddress = "((?:[^"\\]|\\.)*)";', source.read())
        self.assertIsNotNone(found)
        return found.group(1)

    def test_the_default_follows_the_host_until_an_address_is_given(self):
        def panel(host):
            return f"https://{host}/app/raviv-utilities\\?standalone=1"  # "?" is written escaped
        steps = [
            (["-DVELMO_APP_HOST=app.one.example"], panel("app.one.example")),
            (["-DVELMO_APP_HOST=app.two.example"], panel("app.two.example")),
            ([], panel("app.two.example")),
            (["-DVELMO_PANEL_URL=https://panel.example/"], "https://panel.example/"),
            (["-DVELMO_APP_HOST=app.three.example"], "https://panel.example/"),
            ([], "https://panel.example/"),
            # The empty address (the local page) is an address given, too.
            (["-DVELMO_PANEL_URL="], ""),
            (["-DVELMO_APP_HOST=app.four.example"], ""),
        ]
        for settings, expected in steps:
            with self.subTest(settings=settings):
                self.assertEqual(self.address_after(*settings), expected)


def _bytes(text):
    return text if isinstance(text, bytes) else text.encode()


if __name__ == "__main__":
    parser = argparse.ArgumentParser(add_help=False)
    parser.add_argument("--build-dir", required=True)
    options, rest = parser.parse_known_args()
    BUILD_DIR = os.path.abspath(options.build_dir)
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)
